/*
 * Loads the mission table, lays the player's saved contracts and progress over it, feeds game
 * events to the live groups and writes the outcome back. Load has to run first: saving is refused
 * until m_bLoaded is set, and Load ends by choosing the live groups. Game events are packed into
 * structs and go through Dispatch, which hands completions to OnAchievementCompleted. A goal met
 * in an open attempt waits in m_GoalsAwaitingResults until the attempt is settled or dropped.
 * m_Groups holds the tree by strong references, while the live group pointers and both index maps
 * point into it without holding it.
 */
#include "KestGame/Objects/Achievement/MissionManager.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformOnline.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

// The table is read from the bundle and the progress record from the save folder, so the two can
// share a file name without meeting.
const char* const MissionManager::kTableFile = "Missions/Missions.xml";
const char* const MissionManager::kProgressFile = "Missions.xml";
const char* const MissionManager::kActiveFile = "ActiveMissions.xml";

namespace
{
/// Words starting with a digit whole, any other word by its first character; blanks between
/// words (also several in a row) are skipped.
void AppendAbbreviation(std::string* out, const char* text)
{
    // A null text adds nothing. As an example, "Tier 10 Hunt" becomes "T10H": "Tier" gives T, "10"
    // starts with a digit and is kept whole, "Hunt" gives H.
    if (!text)
        return;
    const char* p = text;
    while (*p)
    {
        while (*p == ' ')
            ++p;
        // Trailing blanks end here. Without this test the terminating zero would be taken for a
        // word and pushed into the code as a character.
        if (!*p)
            break;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        // isdigit is undefined for negative values, and a plain char above 127 can be negative,
        // hence the cast.
        if (std::isdigit(static_cast<unsigned char>(*p)))
            out->append(p, size_t(end - p));
        else
            out->push_back(*p);
        p = end;
    }
}

// The IsGenerated test has to come first, since the static_cast is valid only for a
// GeneratedAchievement. WriteProgress uses this to decide whether a done contract gets a completed
// record.
bool IsGeneratedWithUsesLeft(Achievement* achievement)
{
    return achievement->IsGenerated() && static_cast<GeneratedAchievement*>(achievement)->HasUsesLeft();
}
}  // namespace

// ---------------------------------------------------------------------------
// ActiveMissions
// ---------------------------------------------------------------------------

const TypeName& ActiveMissions::StaticTypeName()
{
    // Built on the first call, so it is ready whenever a registry asks for it. StaticType hands
    // out the address of its id, which therefore has to stay the same for the whole run.
    static const TypeName s_Name("ActiveMissionsIdentifier");
    return s_Name;
}

ActiveMissions::~ActiveMissions() {}

void ActiveMissions::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor->IsReading())
    {
        for (KestStrongRef<Achievement>& achievement : m_Achievements)
            visitor->VisitChildNode("Achievement", achievement.Get());
        return;
    }
    m_Achievements.clear();
    // Each child is put under a strong reference before the next one is read, so the list holds
    // everything created so far even when the reading stops early.
    while (Achievement* achievement = ReadAchievementChild<Achievement>(visitor, "Achievement", kAchievementChildAchievement))
        m_Achievements.push_back(KestStrongRef<Achievement>(achievement));
}

bool ActiveMissions::Read()
{
    m_Achievements.clear();
    if (ReadPlayerProgressFile(MissionManager::kActiveFile, this))
        return true;
    // A read that fails part of the way may already have listed some achievements. Emptying the
    // list again means the caller gets the whole file or nothing.
    m_Achievements.clear();
    return false;
}

bool ActiveMissions::Write() { return WriteDescriptiveFileSafely(MissionManager::kActiveFile, "MissionManager", this); }

// ---------------------------------------------------------------------------
// MissionManager
// ---------------------------------------------------------------------------

MissionManager::MissionManager() : m_PersistentGroup(nullptr), m_CurrentGroup(nullptr), m_bLoaded(false) {}

MissionManager::~MissionManager() {}

// The order matters: the waiting goals, the live group pointers and the indexes go first and
// m_Groups last, because its references keep the groups alive. This way no pointer is left into a
// tree that is already released.
void MissionManager::OnLastStrongRelease()
{
    m_GoalsAwaitingResults.clear();
    m_CurrentGroup = nullptr;
    m_PersistentGroup = nullptr;
    m_GroupIndex.clear();
    m_AchievementIndex.clear();
    m_Groups.clear();
}

void MissionManager::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor->IsReading())
    {
        for (KestStrongRef<AchievementGroup>& group : m_Groups)
            visitor->VisitChildNode("AchievementGroup", group.Get());
        return;
    }
    // Both pointers lead into the list cleared below, so they are dropped before it. The index
    // maps are not rebuilt here; Load does that with BuildIndexes once the table is read.
    m_CurrentGroup = nullptr;
    m_PersistentGroup = nullptr;
    m_Groups.clear();
    while (AchievementGroup* group = ReadAchievementChild<AchievementGroup>(visitor, "AchievementGroup", kAchievementChildGroup))
        m_Groups.push_back(KestStrongRef<AchievementGroup>(group));
}

// Each step builds on the one before. The indexes need the table, the saved contracts and the
// record are matched to it by Guid, new contracts are drawn only when the progress is in place,
// and the live groups are chosen last, from the finished state. The result is true even when there
// is no table.
bool MissionManager::Load()
{
    // 1. The table. A manager loaded before is not loaded while its table is read again: a
    // contract of the table is not to be generated as it is read.
    m_bLoaded = false;
    m_GoalsAwaitingResults.clear();
    KestFileSystem* fs = GetMainFileSystem();
    if (fs && fs->FileExists(kTableFile, FileLocationBundle))
    {
        DescriptiveXmlReader reader;
        reader.ReadFile(kTableFile, FileLocationBundle, this);
    }
    else
        KestLog(2, "No %s; there are no missions", kTableFile);
    m_bLoaded = true;

    // 2. 3. A generated achievement of the table is made for the player's progress, so it
    // waits until the player's files are applied.
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([](Achievement* a) {
            if (!a->IsGenerated())
                a->OnLoaded();
        });
    BuildIndexes();

    // 4. 5. 6. The player's files. A contract his save holds done is drawn anew for the theme
    // his progress shows, so not while "ActiveMissions.xml" is read (the progress is not
    // applied yet) but with the table's below.
    std::vector<Achievement*> saved;
    m_bLoaded = false;
    ApplyActiveMissions(&saved);
    m_bLoaded = true;
    // Emptied before reading, so that a missing file does not leave the record of an earlier load
    // to be applied a second time.
    m_Progress.Clear();
    ReadProgress();
    ApplyProgress();
    // The table's generated achievements that the player's save did not replace, and those it
    // holds done; the others stay as saved.
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([&saved](Achievement* a) {
            // The comparison is by pointer, which works because ApplyActiveMissions lists the very
            // objects it put into the tree. A contract in the list and not complete is skipped;
            // one in the list but complete, or one not in the list, goes on to be generated.
            if (!a->IsGenerated() ||
                (std::find(saved.begin(), saved.end(), a) != saved.end() && !a->IsComplete()))
                return;
            a->OnLoaded();
            a->ResolveRequirements();
        });
    // Writes the contracts just drawn, so that once they are on disk the next load reads the same
    // ones back instead of drawing others.
    SaveProgress();

    // 7. 8. 9.
    m_SeenFlags.assign(size_t(SeenFlagCount() > 0 ? SeenFlagCount() : 0), false);
    if (!m_Groups.empty())
        SetCurrentGroup(m_Groups.front().Get());
    // Comes after SetCurrentGroup on purpose of order: if the first group is itself the one named
    // "Persistent", it is activated twice and the -1 given here is what stays.
    if (AchievementGroup* persistent = FindGroup("Persistent"))
        SetPersistentGroup(persistent);
    return true;
}

void MissionManager::BuildIndexes()
{
    // Emptied first, so no pointer from an earlier table survives. The inserts below leave an
    // existing key alone, so when a Guid occurs twice the first one met keeps the entry, in line
    // with the first match FindAchievementByGuid returns.
    m_AchievementIndex.clear();
    m_GroupIndex.clear();
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
    {
        m_GroupIndex.insert(std::make_pair(group->GetGuid().code, group.Get()));
        group->ForEachAchievement([this](Achievement* a) {
            if (a->GetGuid().code != 0xFFFFFFFFu)
                m_AchievementIndex.insert(std::make_pair(a->GetGuid().code, a));
        });
        group->ForEachSubGroup(
            [this](AchievementGroup* g) { m_GroupIndex.insert(std::make_pair(g->GetGuid().code, g)); });
        // A failure here is only logged. Loading goes on, and the group stays in the list.
        if (!group->BuildIndex())
            KestLog(2, "Mission group '%s' repeats a Guid or has an unresolved requirement",
                    group->GetGroupName());
    }
}

// Matches each saved contract to the table by Guid and swaps it into the group in place of the
// table's own. It needs BuildIndexes to have run, because it corrects the index entry of each
// contract it swaps.
void MissionManager::ApplyActiveMissions(std::vector<Achievement*>* placed)
{
    ActiveMissions active;
    active.Read();
    for (size_t i = 0; i < active.GetCount(); ++i)
    {
        Achievement* loaded = active.Get(i);
        Achievement* table = FindAchievementByGuid(loaded->GetGuid().code);
        // A saved contract whose Guid the table does not know is left out. WriteProgress lists
        // only contracts found in the tree, so it is gone from the file after the next write.
        if (!table || !table->GetGroup())
            continue;
        KestStrongRef<Achievement> keep(table);  // the group lets go of it in the swap
        loaded->TakeLevelFrom(*table);
        if (table->GetGroup()->ReplaceAchievement(table, loaded))
        {
            // The local node lets go of its achievements on return, so the raw pointers listed
            // here count on the group holding the one it took in.
            if (placed)
                placed->push_back(loaded);
            // BuildIndexes stored the table's achievement under this Guid, and that one may be
            // released once keep goes out of scope. ApplyProgress looks achievements up through
            // this index next, so the entry must point to the replacement.
            std::map<uint32_t, Achievement*>::iterator found = m_AchievementIndex.find(loaded->GetGuid().code);
            if (found != m_AchievementIndex.end())
                found->second = loaded;
            loaded->ResolveRequirements();
        }
    }
}

bool MissionManager::ReadProgress() { return m_Progress.Read(kProgressFile); }

void MissionManager::ApplyProgress()
{
    // WriteProgress stores a complete group as a single Guid without records for its achievements,
    // so SetAllComplete has to bring them all back.
    for (const std::unique_ptr<AchievementGroupSaveDataItem>& item : m_Progress.m_CompletedGroups)
        if (AchievementGroup* group = FindGroupByGuid(item->m_Guid))
            group->SetAllComplete();
    for (const std::unique_ptr<AchievementSaveDataItem>& item : m_Progress.m_Achievements)
    {
        Achievement* achievement = FindIndexedAchievement(item->m_Guid);
        if (!achievement)
            continue;
        // A completed record is written without conditions, so there are no counts to restore.
        if (item->m_bComplete)
        {
            achievement->SetComplete(true);
            continue;
        }
        for (const std::unique_ptr<AchievementSaveDataCondition>& saved : item->m_Conditions)
        {
            // No count was stored for this condition, so it keeps the one it has.
            if (saved->m_Count == kAchievementCountNotRecorded)
                continue;
            ConditionMap& conditions = achievement->GetConditions();
            auto range = conditions.equal_range(saved->GetConditionName().id);
            for (auto it = range.first; it != range.second; ++it)
            {
                // Only the count comes back: a condition restored at 0 completes at its next event.
                Condition* condition = it->second.Get();
                const bool complete = condition->IsComplete();
                condition->SetRemainingCount(int32_t(saved->m_Count));
                condition->SetComplete(complete);
            }
        }
    }
}

bool MissionManager::SaveProgress()
{
    if (!m_bLoaded)
        return false;
    // A mission paid on its own (its reward settled its attempt) is stamped in the save that writes it.
    ReleaseSettledGoals();
    // HasLoadedSave is asked first, and the && keeps SaveGame from running before the player's
    // save is read, when it would replace that save with a state not built from it. Only a result
    // of 1 counts as success.
    if (cGameBase* game = GetGame())
        return game->HasLoadedSave() && game->SaveGame() == 1;
    return WriteProgress();
}

bool MissionManager::WriteProgress()
{
    // A manager that never read the player's files would write empty ones over them.
    if (!m_bLoaded)
        return false;
    // A level's attempt that is not settled is not the player's yet: the record and the
    // contracts are gathered with each achievement it moved as it was when the level began.
    std::vector<Achievement::AttemptStartView> attemptStart;
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([&attemptStart](Achievement* a) {
            // Each view is moved into attemptStart, which lives until the function returns, so the
            // record and the contracts below are both gathered while the views are in force.
            // Moving the vector into a narrower scope would let the unsettled state of the attempt
            // into the files.
            if (a->IsAttemptOpen())
            {
                Achievement::AttemptStartView view(a);
                if (view.IsShowingTheStart())
                    attemptStart.push_back(std::move(view));
            }
        });
    m_Progress.Clear();
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
    {
        // A complete top-level group is stored as one entry: a group of five done missions gives
        // one Guid instead of five records. ApplyProgress expands it again.
        if (group->IsComplete())
        {
            m_Progress.AddCompletedGroup(group->GetGuid().code);
            continue;
        }
        group->ForEachAchievement([this](Achievement* a) {
            if (a->IsComplete())
            {
                // A done contract with uses left gets no completed record, so ApplyProgress will
                // not mark it done. It is still written with the other contracts below, and Load
                // draws it anew if it was saved as complete.
                if (!IsGeneratedWithUsesLeft(a))
                    m_Progress.AddAchievement(a->GetGuid().code, true);
                return;
            }
            if (!a->HasProgressToSave())
                return;
            AchievementSaveDataItem* record = m_Progress.AddAchievement(a->GetGuid().code, false);
            // The map is keyed by the type's id alone. A TypeName is made from the id to get the
            // text that the record stores.
            for (auto& entry : a->GetConditions())
            {
                const TypeName name(entry.first);
                record->m_Conditions.emplace_back(new AchievementSaveDataCondition(
                    name.name.CStr(), uint32_t(entry.second->GetRemainingCount())));
            }
        });
        // Runs after the walk over the achievements, because it replaces records that walk has
        // added. For a complete sub-group with three recorded missions, one group entry is added
        // and the three single records are taken out again.
        group->ForEachSubGroup([this](AchievementGroup* sub) {
            if (!sub->IsComplete())
                return;
            m_Progress.AddCompletedGroup(sub->GetGuid().code);
            const int count = sub->CountAchievements();
            for (int i = 0; i < count; ++i)
            {
                Achievement* a = sub->GetAchievement(i);
                if (a->GetGroup() == sub)  // the shared empty achievement matches no record
                    m_Progress.RemoveAchievement(a->GetGuid().code);
            }
        });
    }
    const bool progress = m_Progress.Write(kProgressFile);

    ActiveMissions active;
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([&active](Achievement* a) {
            if (a->IsGenerated())
                active.Add(a);
        });
    // Written whether or not the progress file succeeded. Folding both calls into the return
    // expression would skip the contracts after a failed first write.
    const bool contracts = active.Write();
    return progress && contracts;
}

AchievementGroup* MissionManager::GetGroup(int index) const
{
    return index < 0 || size_t(index) >= m_Groups.size() ? nullptr : m_Groups[size_t(index)].Get();
}

void MissionManager::SetCurrentGroup(AchievementGroup* group)
{
    // A group that is also the persistent one stays active, or its achievements would stop hearing
    // events. Passing null only clears the current group.
    if (m_CurrentGroup && m_CurrentGroup != m_PersistentGroup)
        m_CurrentGroup->SetActive(false, 0);
    m_CurrentGroup = group;
    if (group)
        group->SetActive(true, 1);
}

void MissionManager::SetPersistentGroup(AchievementGroup* group)
{
    // The mirror of SetCurrentGroup: the old group is left alone while it still serves as the
    // current one.
    if (m_PersistentGroup && m_PersistentGroup != m_CurrentGroup)
        m_PersistentGroup->SetActive(false, 0);
    m_PersistentGroup = group;
    // -1 makes all open achievements of the group active, where the current group passes 1 to
    // offer a single mission.
    if (group)
        group->SetActive(true, -1);
}

AchievementGroup* MissionManager::FindGroup(const char* name) const
{
    // strcmp must not be given null. Only top-level groups are compared, and the case has to
    // match.
    if (!name)
        return nullptr;
    for (const KestStrongRef<AchievementGroup>& group : m_Groups)
        if (std::strcmp(group->GetGroupName(), name) == 0)
            return group.Get();
    return nullptr;
}

AchievementGroup* MissionManager::FindGroupByGuid(uint32_t number) const
{
    std::map<uint32_t, AchievementGroup*>::const_iterator found = m_GroupIndex.find(number);
    return found == m_GroupIndex.end() ? nullptr : found->second;
}

bool MissionManager::RefreshCurrentGroup() { return m_CurrentGroup ? m_CurrentGroup->RefreshActive() : false; }

// Asks the groups themselves instead of m_AchievementIndex, so it does not depend on the index
// being up to date. FindIndexedAchievement is the quicker lookup in the map.
Achievement* MissionManager::FindAchievementByGuid(uint32_t number) const
{
    for (const KestStrongRef<AchievementGroup>& group : m_Groups)
        if (Achievement* found = group->FindAchievementByGuid(number))
            return found;
    return nullptr;
}

Achievement* MissionManager::FindIndexedAchievement(uint32_t number) const
{
    std::map<uint32_t, Achievement*>::const_iterator found = m_AchievementIndex.find(number);
    return found == m_AchievementIndex.end() ? nullptr : found->second;
}

Achievement* MissionManager::FindAchievementByName(const char* gameCenterName) const
{
    for (const KestStrongRef<AchievementGroup>& group : m_Groups)
        if (Achievement* found = group->FindAchievementByGameCenterName(gameCenterName))
            return found;
    return nullptr;
}

int MissionManager::CountCompletedAchievements() const
{
    int count = 0;
    for (const KestStrongRef<AchievementGroup>& group : m_Groups)
        count += group->CountCompletedAchievements();
    return count;
}

int MissionManager::CountCompletedGroups() const
{
    int count = 0;
    // The group itself is counted on top of what it reports: a complete group whose own count is 2
    // adds 3.
    for (const KestStrongRef<AchievementGroup>& group : m_Groups)
        count += (group->IsComplete() ? 1 : 0) + group->CountCompletedGroups();
    return count;
}

// Collects the groups from the achievement upwards, then writes them from the top down. With the
// groups "Tier 0" and "High Seas" and the category "Mission 12", the pieces "T0.", "HS." and "M12"
// join to "T0.HS.M12".
std::string MissionManager::GetMissionDisplayName(Achievement* achievement)
{
    if (!achievement)
        return std::string();
    std::vector<AchievementGroup*> chain;
    for (AchievementGroup* group = achievement->GetGroup(); group; group = group->GetParentGroup())
        chain.push_back(group);
    std::string code;
    // The index is unsigned, so it is tested before it is lowered: for two groups the body sees 1,
    // then 0, and the loop ends without using a wrapped value.
    for (size_t i = chain.size(); i-- > 0;)
    {
        AppendAbbreviation(&code, chain[i]->GetGroupName());
        code.push_back('.');
    }
    AppendAbbreviation(&code, achievement->GetMissionCategory());

    char text[2048];
    // snprintf cuts the text at 2047 characters and still ends it with a zero, so a very long name
    // is shortened. A missing name becomes empty text because %s must not be given null.
    if (IncludeMissionNameInDisplayName())
    {
        const char* name = achievement->GetMissionName();
        snprintf(text, sizeof(text), "%s : %s", code.c_str(), name ? name : "");
    }
    else
        snprintf(text, sizeof(text), "%s", code.c_str());
    return text;
}

bool MissionManager::GetNewlyCompleted(std::vector<Achievement*>* out, bool clear)
{
    return m_CurrentGroup ? m_CurrentGroup->GetNewlyCompleted(out, clear) : false;
}

// Fills only the first count entries; the rest of the array stays unset. A group in both roles is
// listed once, otherwise OnLevelEnter would reset it and open its attempts twice.
int MissionManager::GetLiveGroups(AchievementGroup* out[2]) const
{
    int count = 0;
    if (m_CurrentGroup)
        out[count++] = m_CurrentGroup;
    if (m_PersistentGroup && m_PersistentGroup != m_CurrentGroup)
        out[count++] = m_PersistentGroup;
    return count;
}

void MissionManager::OnLevelEnter()
{
    AchievementGroup* groups[2];
    const int count = GetLiveGroups(groups);
    for (int i = 0; i < count; ++i)
        for (Achievement* a : groups[i]->GetActiveAchievements())
        {
            // The reset comes before the opening, so the attempt starts from the cleared state and
            // not from what an earlier one left.
            a->ResetForAttempt();
            a->OpenAttempt();
        }
    if (m_CurrentGroup)
        for (Achievement* a : m_CurrentGroup->GetActiveAchievements())
            a->IncrementAttempts();
}

void MissionManager::RestoreUnsavedProgress()
{
    // What a settled result paid keeps its effects; the goals of the attempt left without its
    // result are forgotten with it.
    ReleaseSettledGoals();
    // Has to stand between the release above and the abandoning below. ReleaseSettledGoals knows a
    // settled goal only by its attempt no longer being open, so a goal still listed after the
    // attempts are closed would pass for a paid one.
    m_GoalsAwaitingResults.clear();
    // Left without its result: whatever the attempt met was never paid. Every achievement is
    // asked, not only the live groups' active ones: a refresh takes a met mission off its
    // group's active list.
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([](Achievement* a) { a->AbandonAttempt(); });
    AchievementGroup* groups[2];
    const int count = GetLiveGroups(groups);
    for (int i = 0; i < count; ++i)
        for (Achievement* a : groups[i]->GetActiveAchievements())
            a->ResetForAttempt();
}

// Settles first and releases second, because the release passes over goals whose attempt is still
// open. It does not save; the caller's next save writes the result.
void MissionManager::SettleAttempt()
{
    for (KestStrongRef<AchievementGroup>& group : m_Groups)
        group->ForEachAchievement([](Achievement* a) { a->SettleAttempt(); });
    ReleaseSettledGoals();
}

void MissionManager::ReleaseSettledGoals()
{
    // Taken out of the list before any is stamped: a stamp or a report that comes back here
    // finds the list as it should.
    std::vector<MetGoal> settled;
    // The index moves on only when a goal stays. With the goals open, settled, settled, index 0 is
    // kept, index 1 is taken out, the third slides into index 1 and is taken out as well.
    for (size_t i = 0; i < m_GoalsAwaitingResults.size();)
    {
        if (m_GoalsAwaitingResults[i].achievement->IsAttemptOpen())
        {
            ++i;
            continue;
        }
        settled.push_back(std::move(m_GoalsAwaitingResults[i]));
        m_GoalsAwaitingResults.erase(m_GoalsAwaitingResults.begin() + long(i));
    }
    // The strong references in settled keep each achievement alive through its report, though the
    // member list no longer holds it.
    for (MetGoal& goal : settled)
        if (goal.achievement->IsComplete())
            StampAndReportCompletion(goal.achievement.Get(), goal.playTime);
}

// Leaves m_GoalsAwaitingResults as it is. A goal taken back by this is dropped later by the
// IsComplete test in ReleaseSettledGoals, or gets a new play time when it is met again.
void MissionManager::RestoreActiveProgress()
{
    AchievementGroup* groups[2];
    const int count = GetLiveGroups(groups);
    for (int i = 0; i < count; ++i)
        for (Achievement* a : groups[i]->GetActiveAchievements())
            a->RestoreToSnapshot();
}

// The common path of the events below. The group first deals with the whole event and collects the
// Guids it completed; only then is each looked up and passed to OnAchievementCompleted, so that
// handler does not run in the middle of the group's dispatch.
template <class Event>
void MissionManager::Dispatch(const Event& event)
{
    // A group that is both persistent and current counts each event once. A complete group has
    // nothing left to count and is passed over: the other group still hears the event.
    AchievementGroup* groups[2] = {m_PersistentGroup, m_CurrentGroup != m_PersistentGroup ? m_CurrentGroup : nullptr};
    for (AchievementGroup* group : groups)
    {
        if (!group || group->IsComplete())
            continue;
        // A new list for each group, so a Guid is looked up only in the group that reported it.
        std::vector<uint32_t> completed;
        group->DispatchEvent(event, &completed);
        for (uint32_t guid : completed)
            if (Achievement* achievement = group->FindAchievementByGuid(guid))
                OnAchievementCompleted(achievement);
    }
}

void MissionManager::LogMissionComplete(AchievementGroup* group, Achievement* achievement,
                                        std::vector<uint32_t>* completed)
{
    // With either pointer missing nothing is recorded or reported. When both are null, the message
    // names the group.
    if (!group || !achievement)
    {
        KestLog(3, "MissionManager::LogMissionComplete: no %s", group ? "achievement" : "group");
        return;
    }
    group->RecordCompletion(achievement->GetGuid(), completed);
    OnAchievementCompleted(achievement);
}

// Analytics are sent at once, even in an open attempt, so a goal taken back and met again is
// logged each time. Only the stamp and the online report wait for the results.
void MissionManager::OnAchievementCompleted(Achievement* achievement)
{
    if (!achievement)
        return;
    // Contracts share one event name, and the GUID and RandomSeed parameters tell them apart.
    const std::string eventName =
        std::string("Mission Complete : ") +
        (achievement->IsGenerated() ? std::string("Programmatic") : GetMissionDisplayName(achievement));
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    // Counted once, so both events below carry the same number.
    const int completed = CountCompletedAchievements();

    PlatformAnalytics::Parameters pairs;
    // 32 characters hold the longest value printed here, a 64-bit seed of up to 20 digits and its
    // terminating zero.
    char text[32];
    snprintf(text, sizeof(text), "%u", unsigned(achievement->GetGuid().code));
    pairs.emplace_back("GUID", text);
    if (achievement->IsGenerated())
    {
        snprintf(text, sizeof(text), "%llu",
                 static_cast<unsigned long long>(static_cast<GeneratedAchievement*>(achievement)->GetSeed()));
        pairs.emplace_back("RandomSeed", text);
    }
    snprintf(text, sizeof(text), "%d", int(achievement->GetAttempts()));
    pairs.emplace_back("Attempts", text);
    snprintf(text, sizeof(text), "%d", completed);
    pairs.emplace_back("MissionsComplete", text);
    snprintf(text, sizeof(text), "%d", CountCompletedGroups());
    pairs.emplace_back("MissionGroupsComplete", text);
    // The label can be missing, and a string must not be made from null, so empty text is sent
    // instead.
    const char* coins = inventory ? inventory->GetCoinBalanceLabel() : nullptr;
    pairs.emplace_back("CoinTotal", coins ? coins : "");
    pairs.emplace_back("PlayTime", game ? game->GetTotalPlayTimeRangeLabel() : std::string());
    PlatformAnalytics& analytics = GetPlatformAnalytics();
    analytics.LogEvent(eventName.c_str(), pairs);
    snprintf(text, sizeof(text), "%d", completed);
    analytics.LogEvent("MissionProgress", "MissionNumber", text);

    // A goal met in an open attempt is not the player's before the results settle it: the
    // stamp (which a save in the middle of the attempt would write) and the online report wait.
    const float playTime = game ? game->GetTotalPlayTime() : 0.0f;
    if (!achievement->IsAttemptOpen())
    {
        StampAndReportCompletion(achievement, playTime);
        return;
    }
    // One achievement has at most one entry, so a goal met several times in an attempt is stamped
    // and reported once.
    for (MetGoal& goal : m_GoalsAwaitingResults)
        if (goal.achievement.Get() == achievement)
        {
            goal.playTime = playTime;  // met again after a restart took it back
            return;
        }
    // The strong reference keeps the achievement alive until the results, and the play time is
    // that of the moment the goal was met, not of the settling.
    m_GoalsAwaitingResults.push_back(MetGoal{KestStrongRef<Achievement>(achievement), playTime});
}

void MissionManager::StampAndReportCompletion(Achievement* achievement, float playTime)
{
    // Works without a game, when only the online report is made. An achievement without a Game
    // Center name is stamped but not reported.
    if (cGameBase* game = GetGame())
        game->SetLastMissionCompleteTime(playTime);
    if (const char* onlineName = achievement->GetGameCenterName())
        ReportOnlineAchievement(onlineName, 100.0f);
}

void MissionManager::ReportOnlineAchievement(const char* name, float percent)
{
    GetActiveOnline().SetAchievementProgress(name, percent);
}

namespace
{
// Null and empty text both become the default reference, so the events carry one form of "no name"
// and no reference is made from null.
KestStringRef Key(const char* text) { return text && text[0] ? KestStringRef(text) : KestStringRef(); }
}  // namespace

void MissionManager::OnProjectileHit(GameObject* owner, GameObject* hitObject, const char* projectileName,
                                     float distanceTravelled, int32_t bounceCount)
{
    ProjectileHitEvent event;
    event.owner = owner;
    event.hitObject = hitObject;
    event.projectileName = Key(projectileName);
    event.distanceTravelled = distanceTravelled;
    event.bounceCount = bounceCount;
    Dispatch(event);
}

void MissionManager::OnCollectablePickup(const char* collectableType)
{
    CollectablePickupEvent event;
    event.collectableType = Key(collectableType);
    Dispatch(event);
}

void MissionManager::OnWeaponUpgrade(const char* weaponIdentifier, bool fullyUpgraded)
{
    WeaponUpgradeEvent event;
    event.weaponIdentifier = Key(weaponIdentifier);
    event.fullyUpgraded = fullyUpgraded;
    Dispatch(event);
}

void MissionManager::OnGameObjectDestroyed(const char* localTypeName)
{
    GameObjectDestroyEvent event;
    event.localTypeName = Key(localTypeName);
    Dispatch(event);
}

void MissionManager::OnCharacterDeath(const char* characterName)
{
    CharacterDeathEvent event;
    event.characterName = Key(characterName);
    Dispatch(event);
}

void MissionManager::OnLevelStart(const char* levelName, const char* levelType, const char* listDirName)
{
    LevelStartEvent event;
    event.levelName = Key(levelName);
    event.levelType = Key(levelType);
    // Unlike the two names above, this text does not go through Key and is handed to the event as
    // it was passed in.
    event.listDirName = listDirName;
    Dispatch(event);
}

void MissionManager::OnLevelComplete(float accuracy, float timeValue)
{
    LevelCompleteEvent event;
    event.accuracy = accuracy;
    event.timeValue = timeValue;
    Dispatch(event);
}

// The one virtual event entry. An override has to call this version for the score to reach the
// groups.
void MissionManager::OnLevelScore(int32_t score, float accuracy)
{
    LevelScoreEvent event;
    event.score = score;
    event.accuracy = accuracy;
    Dispatch(event);
}

bool MissionManager::WriteSaveNode(TiXmlElement* parent)
{
    if (!parent)
        return false;
    TiXmlElement* node = new TiXmlElement(SlotElements::AchievementMgr.tag);
    // LinkEndChild hands the element to its parent, which deletes it with the document, so nothing
    // is freed here. The same holds for the elements linked below.
    parent->LinkEndChild(node);
    std::vector<Achievement*> listed;
    CollectActiveAchievements(&listed);
    for (Achievement* achievement : listed)
    {
        if (!achievement)
            continue;
        TiXmlElement* element = new TiXmlElement(SlotElements::Achievement.tag);
        // The casts fix the stored types to the ones ReadSaveNode reads back, unsigned for the
        // Guid and signed for the attempts.
        WriteSaveField(element, SlotFields::MissionGuid, uint32_t(achievement->GetGuid().code));
        WriteSaveField(element, SlotFields::MissionAttempts, int32_t(achievement->GetAttempts()));
        node->LinkEndChild(element);
    }
    return true;
}

bool MissionManager::ReadSaveNode(const TiXmlElement* parent)
{
    const TiXmlElement* node = parent ? parent->FirstChildElement(SlotElements::AchievementMgr.tag) : nullptr;
    if (!node)
    {
        KestLog(3, "Could not find 'AchievementMgr' node in XML!");
        return false;
    }
    const TiXmlElement* element = node->FirstChildElement(SlotElements::Achievement.tag);
    // WriteSaveNode writes an empty list when no achievement is listed: nothing to restore.
    if (!element)
    {
        // Asks for a child of any name: none at all is an empty list and a success, while children
        // that do not start with an achievement mean a node of another shape and a failure.
        if (!node->FirstChildElement())
            return true;
        KestLog(3, "Could not find 'Achievement' node in XML!");
        return false;
    }
    for (; element; element = element->NextSiblingElement())
    {
        // Set anew for each element, so a field missing from one does not take over the value of
        // the element before it.
        uint32_t guid = 0;
        int32_t attempts = 0;
        ReadSaveField(element, SlotFields::MissionGuid, &guid);
        ReadSaveField(element, SlotFields::MissionAttempts, &attempts);
        // A Guid that the table does not hold is passed over, and the rest of the list is still
        // restored.
        if (Achievement* achievement = FindAchievementByGuid(guid))
            achievement->SetAttempts(attempts);
    }
    return true;
}

bool RegisterMissionManagerTypes()
{
    bool all = RegisterAchievementSaveDataTypes();
    // The table and the active-missions file create achievements through the registry of
    // Achievement; a game registers its own generated classes there too.
    NodeTypeRegistry<Achievement>& achievements = NodeTypeRegistry<Achievement>::Instance();
    // Makes a second call harmless: types already entered are not registered again. The first type
    // stands for both, since they are entered together.
    if (!achievements.Find(*Achievement::StaticType()))
    {
        // The registration stands to the left of &&, so it runs even after an earlier one failed,
        // and all still ends up false.
        all = RegisterNodeType<Achievement, Achievement>() && all;
        all = RegisterNodeType<GeneratedAchievement, Achievement>() && all;
    }
    NodeTypeRegistry<AchievementGroup>& groups = NodeTypeRegistry<AchievementGroup>::Instance();
    if (!groups.Find(*AchievementGroup::StaticType()))
    {
        all = RegisterNodeType<AchievementGroup, AchievementGroup>() && all;
        // The group is entered under KestNode as well as under its own class, so it can be created
        // by name through either registry.
        all = RegisterNodeType<AchievementGroup, KestNode>() && all;
        all = RegisterNodeType<ActiveMissions, KestNode>() && all;
    }
    return all;
}
