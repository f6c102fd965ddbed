/*
 * Holds a tree of achievements and sub-groups in one item list and runs the list of achievements
 * that currently receive events. Reading or the Add methods fill the items, BuildIndex then maps
 * Guids to item positions, and SetActive starts the group. The active list holds plain pointers to
 * achievements that the items own, so an achievement must leave the active list before its item
 * lets it go. RefreshActive swaps finished achievements for open ones, while recorded completions
 * wait in a separate list until GetNewlyCompleted clears it. Counts and searches mostly recurse
 * through the sub-groups; activation stays within the group's own achievements.
 */
#include "KestGame/Objects/Achievement/AchievementGroup.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cstring>

namespace
{
const TypeId kGuidId('g', 'u', 'i', 'd');
const TypeId kGroupNameId('m', 'n', 'a', 'm');

// One static instance stands in for every bad index, so a change made through the returned pointer
// would show up for all later callers.
Achievement* SharedEmptyAchievement()
{
    static Achievement s_Empty;
    return &s_Empty;
}

// The cast relies on IsGenerated being true only for a GeneratedAchievement; the test must stay in
// front of it.
bool HasUsesLeft(Achievement* achievement)
{
    return achievement->IsGenerated() && static_cast<GeneratedAchievement*>(achievement)->HasUsesLeft();
}
}  // namespace

AchievementGroup::AchievementGroup() : m_bActive(false), m_Parent(nullptr) {}

// Children may outlive the group through other references. Their back pointer is cleared only if
// it still names this group, so a child that has since moved to another group keeps its new owner.
AchievementGroup::~AchievementGroup()
{
    for (Item& item : m_Items)
    {
        if (item.achievement && item.achievement->GetGroup() == this)
            item.achievement->SetGroup(nullptr);
        if (item.group && item.group->GetParentGroup() == this)
            item.group->SetParentGroup(nullptr);
    }
}

void AchievementGroup::SetGroupName(const char* name)
{
    m_GroupNameText.Assign(name ? name : "");
    // The key is derived from the text, so both must change together. An empty name gives a
    // default key.
    m_GroupName = m_GroupNameText.IsEmpty() ? KestStringRef() : KestStringRef(m_GroupNameText.CStr());
}

void AchievementGroup::VisitProperties(PropertyVisitor* visitor)
{
    uint32_t guid = m_Guid.code;
    visitor->VisitUInt32(&kGuidId, "Guid", "Group number", &guid, 0, 0, 0xFFFFFFFFu, 1);
    m_Guid = TypeId(guid, 0);
    visitor->VisitString(&kGroupNameId, "GroupName", "Group name", &m_GroupNameText);
    if (!visitor->IsReading())
    {
        for (Item& item : m_Items)
        {
            // Items go out in list order, and AddAchievement keeps achievements ahead of
            // sub-groups, which is the order the reading loop below expects.
            if (item.kind == kItemAchievement)
                visitor->VisitChildNode("Achievement", item.achievement.Get());
            else
                visitor->VisitChildNode("AchievementGroup", item.group.Get());
        }
        return;
    }

    SetGroupName(m_GroupNameText.CStr());
    m_Items.clear();
    m_Index.clear();
    // Each pass asks for an achievement first and for a sub-group only when there is none; the
    // loop ends when both are missing. With two achievements and one sub-group, passes one and two
    // add the achievements, pass three the sub-group, and pass four stops.
    for (;;)
    {
        Achievement* achievement =
            ReadAchievementChild<Achievement>(visitor, "Achievement", kAchievementChildAchievement, [this](Achievement* a) { a->SetGroup(this); });
        if (achievement)
        {
            AddAchievement(achievement);
            continue;
        }
        AchievementGroup* group = ReadAchievementChild<AchievementGroup>(
            visitor, "AchievementGroup", kAchievementChildGroup, [this](AchievementGroup* g) { g->SetParentGroup(this); });
        if (!group)
            break;
        AddSubGroup(group);
    }
}

void AchievementGroup::AddAchievement(Achievement* achievement)
{
    if (!achievement)
        return;
    Item item;
    item.achievement = achievement;
    item.kind = kItemAchievement;
    achievement->SetGroup(this);
    // Achievements come before sub-groups.
    size_t at = 0;
    // Inserting behind the last achievement moves only sub-groups, so achievement positions
    // already stored in m_Index stay right.
    while (at < m_Items.size() && m_Items[at].kind == kItemAchievement)
        ++at;
    m_Items.insert(m_Items.begin() + long(at), item);
}

void AchievementGroup::AddSubGroup(AchievementGroup* group)
{
    if (!group)
        return;
    Item item;
    item.group = group;
    item.kind = kItemSubGroup;
    group->SetParentGroup(this);
    m_Items.push_back(item);
}

// An empty group counts as complete. A generated achievement that is complete but has uses left
// still keeps the group open.
bool AchievementGroup::IsComplete()
{
    for (Item& item : m_Items)
    {
        if (item.kind == kItemAchievement)
        {
            Achievement* achievement = item.achievement.Get();
            if (!achievement->IsComplete() || HasUsesLeft(achievement))
                return false;
        }
        else if (!item.group->IsComplete())
            return false;
    }
    return true;
}

// Uses left are ignored here, so this can equal CountAchievements while IsComplete still answers
// false.
int AchievementGroup::CountCompletedAchievements()
{
    int count = 0;
    for (Item& item : m_Items)
    {
        if (item.kind == kItemAchievement)
            count += item.achievement->IsComplete() ? 1 : 0;
        else
            count += item.group->CountCompletedAchievements();
    }
    return count;
}

int AchievementGroup::CountAchievements() const
{
    int count = 0;
    for (const Item& item : m_Items)
        count += item.kind == kItemAchievement ? 1 : item.group->CountAchievements();
    return count;
}

// The group itself is not counted, only those below it at any depth. A complete sub-group that
// holds two complete sub-groups adds 3.
int AchievementGroup::CountCompletedGroups()
{
    int count = 0;
    for (Item& item : m_Items)
        if (item.kind == kItemSubGroup)
            count += (item.group->IsComplete() ? 1 : 0) + item.group->CountCompletedGroups();
    return count;
}

// The index is a position in the item list, not a running number over the tree. A sub-group's
// position gives the shared empty achievement, as an index out of range does.
Achievement* AchievementGroup::GetAchievement(int index) const
{
    if (index < 0 || size_t(index) >= m_Items.size() || m_Items[size_t(index)].kind != kItemAchievement)
        return SharedEmptyAchievement();
    return m_Items[size_t(index)].achievement.Get();
}

// Compares pointers, not Guids, and looks only at the group's own items, not into sub-groups.
int AchievementGroup::IndexOfAchievement(const Achievement* achievement) const
{
    for (size_t i = 0; i < m_Items.size(); ++i)
        if (m_Items[i].kind == kItemAchievement && m_Items[i].achievement.Get() == achievement)
            return int(i);
    return -1;
}

Achievement* AchievementGroup::GetActiveAchievement(int index) const
{
    return index < 0 || size_t(index) >= m_Active.size() ? nullptr : m_Active[size_t(index)];
}

// Walks the tree instead of using m_Index, so it also works before BuildIndex and reaches
// sub-groups. The first match in item order wins.
Achievement* AchievementGroup::FindAchievementByGuid(uint32_t number) const
{
    for (const Item& item : m_Items)
    {
        Achievement* found = nullptr;
        if (item.kind == kItemAchievement)
            found = item.achievement->GetGuid().code == number ? item.achievement.Get() : nullptr;
        else
            found = item.group->FindAchievementByGuid(number);
        if (found)
            return found;
    }
    return nullptr;
}

Achievement* AchievementGroup::FindAchievementByGameCenterName(const char* name) const
{
    if (!name)
        return nullptr;
    for (const Item& item : m_Items)
    {
        Achievement* found = nullptr;
        if (item.kind == kItemAchievement)
        {
            const char* own = item.achievement->GetGameCenterName();
            found = own && std::strcmp(own, name) == 0 ? item.achievement.Get() : nullptr;
        }
        else
            found = item.group->FindAchievementByGameCenterName(name);
        if (found)
            return found;
    }
    return nullptr;
}

// Tests IsComplete alone, so it can return null while a generated achievement with uses left still
// holds the group open.
Achievement* AchievementGroup::FindFirstIncomplete() const
{
    for (const Item& item : m_Items)
    {
        Achievement* found = nullptr;
        if (item.kind == kItemAchievement)
            found = item.achievement->IsComplete() ? nullptr : item.achievement.Get();
        else
            found = item.group->FindFirstIncomplete();
        if (found)
            return found;
    }
    return nullptr;
}

// Searches direct sub-groups only; a deeper one has to be looked up from its own parent.
AchievementGroup* AchievementGroup::FindSubGroup(const char* name) const
{
    if (!name)
        return nullptr;
    for (const Item& item : m_Items)
        if (item.kind == kItemSubGroup && std::strcmp(item.group->GetGroupName(), name) == 0)
            return item.group.Get();
    return nullptr;
}

void AchievementGroup::SetAllComplete()
{
    for (Item& item : m_Items)
    {
        if (item.kind == kItemAchievement)
            item.achievement->SetComplete(true);
        else
            item.group->SetAllComplete();
    }
}

// Results are appended without emptying the caller's list first. With a null list the call just
// tells whether anything is waiting, and clears it if asked.
bool AchievementGroup::GetNewlyCompleted(std::vector<Achievement*>* out, bool clear)
{
    if (m_NewlyCompleted.empty())
        return false;
    if (out)
        for (uint32_t guid : m_NewlyCompleted)
        {
            // The index covers this group's own achievements. Other Guids, such as those in
            // sub-groups, are searched through the tree, and null is appended when nothing
            // matches.
            std::map<uint32_t, int>::const_iterator found = m_Index.find(guid);
            Achievement* achievement = nullptr;
            if (found != m_Index.end() && m_Items[size_t(found->second)].kind == kItemAchievement)
                achievement = m_Items[size_t(found->second)].achievement.Get();
            else
                achievement = FindAchievementByGuid(guid);
            out->push_back(achievement);
        }
    if (clear)
        m_NewlyCompleted.clear();
    return true;
}

bool AchievementGroup::BuildIndex()
{
    bool ok = true;
    m_Index.clear();
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        Item& item = m_Items[i];
        if (item.kind == kItemSubGroup)
        {
            // The call stands before "&& ok" so that an earlier failure does not stop later
            // sub-groups from being indexed.
            ok = item.group->BuildIndex() && ok;
            continue;
        }
        // insert keeps the first entry: with Guid 7 at items 0 and 3, the index stays at 0 and the
        // result is false. Each group has its own map, so a Guid repeated in another group is not
        // noticed.
        if (!m_Index.insert(std::make_pair(item.achievement->GetGuid().code, int(i))).second)
            ok = false;
        ok = item.achievement->ResolveRequirements() && ok;
    }
    return ok;
}

void AchievementGroup::SetActive(bool on, int count)
{
    for (Achievement* achievement : m_Active)
        achievement->Deactivate();
    m_Active.clear();
    m_bActive = on;
    if (on)
        ActivateNext(count);
}

// The position is looked up before anything is switched off, which is what leaves the group
// unchanged on failure. Items before the first one are passed over only now; a later RefreshActive
// starts from item 0 again.
bool AchievementGroup::SetActive(bool on, Achievement* first, int count)
{
    const int index = first ? IndexOfAchievement(first) : -1;
    if (index < 0)
    {
        KestLog(3, "AchievementGroup::SetActive: the first achievement is not in group \"%s\"", GetGroupName());
        return false;
    }
    SetActive(false, 0);
    m_bActive = on;
    if (on)
        ActivateFrom(size_t(index), count);
    return true;
}

int AchievementGroup::ActivateNext(int count)
{
    return ActivateFrom(0, count);
}

// A count of -1 never equals the rising number appended, so the loop runs to the end; 0 needs the
// early return for the same reason. With count 1 and items complete, already active, open, only
// the third is activated.
int AchievementGroup::ActivateFrom(size_t firstItem, int count)
{
    if (count == 0)
        return 0;
    int appended = 0;
    for (size_t i = firstItem; i < m_Items.size(); ++i)
    {
        Item& item = m_Items[i];
        if (item.kind != kItemAchievement)
            continue;
        Achievement* achievement = item.achievement.Get();
        // A top-up after completions starts from the first item again: the ones still
        // active must not be listed (and count events) twice.
        if (std::find(m_Active.begin(), m_Active.end(), achievement) != m_Active.end())
            continue;
        if (achievement->IsComplete())
            achievement->OnFoundComplete();  // a contract may renew itself here
        // Asked again because OnFoundComplete may have reopened the achievement.
        if (achievement->IsComplete())
            continue;
        achievement->Activate();
        m_Active.push_back(achievement);
        if (++appended == count)
            break;
    }
    return appended;
}

// The result tells whether something new was activated, not whether something was dropped. If two
// were complete and one open achievement is left, one is added and the answer is true; if none was
// complete, the count is 0 and nothing is activated. A dropped achievement that renews itself can
// come back at the end of the list.
bool AchievementGroup::RefreshActive()
{
    const int removed = RemoveCompletedActive();
    return ActivateNext(removed) > 0;
}

int AchievementGroup::RemoveCompletedActive()
{
    int removed = 0;
    std::vector<Achievement*> kept;
    for (Achievement* achievement : m_Active)
    {
        if (achievement->IsComplete())
        {
            achievement->Deactivate();
            ++removed;
        }
        else
            kept.push_back(achievement);
    }
    m_Active.swap(kept);
    return removed;
}

bool AchievementGroup::ReplaceAchievement(Achievement* oldAchievement, Achievement* newAchievement)
{
    if (!oldAchievement || !newAchievement)
        return false;
    const int index = IndexOfAchievement(oldAchievement);
    if (index < 0)
        return false;
    // Active entries are redirected before the item is reassigned, since that may destroy the old
    // achievement and leave them dangling. Activate and Deactivate are not called here.
    for (Achievement*& active : m_Active)
        if (active == oldAchievement)
            active = newAchievement;
    newAchievement->SetGroup(this);
    m_Items[size_t(index)].achievement = newAchievement;  // the old one may go here
    return true;
}

// The callback must not add or remove items, because the walk iterates over the item list
// directly.
void AchievementGroup::ForEachAchievement(const std::function<void(Achievement*)>& callback) const
{
    for (const Item& item : m_Items)
    {
        if (item.kind == kItemAchievement)
            callback(item.achievement.Get());
        else
            item.group->ForEachAchievement(callback);
    }
}

// A sub-group is reported before the groups inside it; this group itself is not reported.
void AchievementGroup::ForEachSubGroup(const std::function<void(AchievementGroup*)>& callback) const
{
    for (const Item& item : m_Items)
        if (item.kind == kItemSubGroup)
        {
            callback(item.group.Get());
            item.group->ForEachSubGroup(callback);
        }
}
