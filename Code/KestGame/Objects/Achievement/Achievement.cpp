/*
 * Builds achievements from property files or from game code, tracks their completion and protects
 * their state while a level is being played. Reading creates each child through the registry of
 * its kind, marks it as heap-owned and files it in a map by class, after which the argument texts
 * are resolved to conditions. During play, OpenAttempt records a snapshot, and the attempt ends
 * either in GrantRewards, which settles it, or in AbandonAttempt, which rolls it back. Saves made
 * in between go through AttemptStartView, which swaps the snapshot in for its own lifetime.
 * Generated achievements add a count of uses that completion consumes.
 */
#include "KestGame/Objects/Achievement/Achievement.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const TypeId kNameId('N', 'a', 'm', 'e');

/// Appends one conversion "%...d" (flags, width, precision, length modifiers stripped) of value.
void AppendIntegerConversion(std::string* out, const char* start, const char* end, char conversion, int32_t value)
{
    // Rebuild a bounded conversion: flags, width and precision of at most two digits each.
    char conversionText[16];
    size_t n = 0;
    conversionText[n++] = '%';
    const char* p = start + 1;
    // The limit on n stops after five flags, because a format may repeat a flag as often as it
    // likes.
    while (p < end && std::strchr("-+ 0#", *p) && n < 6)
        conversionText[n++] = *p++;
    int digits = 0;
    while (p < end && *p >= '0' && *p <= '9')
    {
        // Digits past the second are skipped but still consumed, so "%123d" becomes "%12d". A
        // width or precision of at most 99 also keeps the output within the 128 characters of
        // text.
        if (digits++ < 2)
            conversionText[n++] = *p;
        ++p;
    }
    if (p < end && *p == '.')
    {
        conversionText[n++] = *p++;
        digits = 0;
        while (p < end && *p >= '0' && *p <= '9')
        {
            if (digits++ < 2)
                conversionText[n++] = *p;
            ++p;
        }
    }
    conversionText[n++] = conversion;
    conversionText[n] = '\0';
    char text[128];
    // These four conversions expect an unsigned argument, so -1 printed with 'u' appears as
    // 4294967295. Since the length modifiers were dropped, a plain int or unsigned is what the
    // rebuilt conversion reads.
    if (conversion == 'u' || conversion == 'x' || conversion == 'X' || conversion == 'o')
        std::snprintf(text, sizeof(text), conversionText, unsigned(value));
    else
        std::snprintf(text, sizeof(text), conversionText, int(value));
    out->append(text);
}
}  // namespace

/// Formats a mission-name format with integer values: "%%" is a percent sign; a conversion
/// made of flags, width, precision, length modifiers and one of d i u x X o takes the next
/// value while values are left; every other conversion, and conversions beyond the values,
/// are copied literally.
void FormatMissionName(std::string* out, const char* format, const int32_t* values, int valueCount)
{
    // Clearing comes before the null test, so a null format gives an empty string and not the text
    // of an earlier call.
    out->clear();
    if (!format)
        return;
    int used = 0;
    const char* p = format;
    while (*p)
    {
        if (*p != '%')
        {
            out->push_back(*p++);
            continue;
        }
        if (p[1] == '%')
        {
            out->push_back('%');
            p += 2;
            continue;
        }
        const char* q = p + 1;
        // The test for the terminator has to come first: strchr also finds the closing zero of its
        // search string, so without it the scan would run past the end of the format.
        while (*q && std::strchr("-+ 0#", *q))
            ++q;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (*q == '.')
        {
            ++q;
            while (*q >= '0' && *q <= '9')
                ++q;
        }
        const char* modifiers = q;
        while (*q && std::strchr("hlqjzt", *q))
            ++q;
        // The value test comes last, so a valid conversion with no value left falls through to the
        // literal copy. With the single value 5, "%d of %d" gives "5 of %d".
        if (*q && std::strchr("diuxXo", *q) && used < valueCount)
        {
            // Passing modifiers as the end cuts off the length letters: "%5ld" with 42 is rebuilt
            // as "%5d" and appends 42 padded to five characters.
            AppendIntegerConversion(out, p, modifiers, *q, values[used++]);
            p = q + 1;
            continue;
        }
        // Not one we format: copy it as it stands.
        out->push_back('%');
        // Only the percent sign is consumed. The characters behind it go round the loop as
        // ordinary text, so "%s" comes out unchanged and no value is used up.
        ++p;
    }
}

// ---------------------------------------------------------------------------
// AchievementReward and AchievementActivation
// ---------------------------------------------------------------------------

void AchievementReward::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId isgfId('i', 's', 'g', 'f');
    visitor->VisitString(&isgfId, "IconSceneGraphFileName", "Icon scene graph", &m_IconSceneGraphFileName);
}

void AchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId requId('r', 'e', 'q', 'u');
    visitor->VisitBool(&requId, "Required", "Required (else recommended)", &m_bRequired, true, false);
}

// ---------------------------------------------------------------------------
// ChildNodeHolder
// ---------------------------------------------------------------------------

KestNode* CreateAchievementChild(AchievementChildKind kind, const TypeId& classId)
{
    // Each kind has its own registry, so a class name is found only among the classes of the base
    // that the caller will cast to. That is what the static_casts in ReadChildren and in the
    // builders rely on. The new node is not yet marked as managed or heap-owned; the caller does
    // that before storing it.
    switch (kind)
    {
    case kAchievementChildCondition:
        return NodeTypeRegistry<Condition>::Instance().Create("KestEngine/Base/Misc/KestNodeIO", classId);
    case kAchievementChildInformation:
        return NodeTypeRegistry<AchievementInformation>::Instance().Create("KestEngine/Base/Misc/KestNodeIO",
                                                                          classId);
    case kAchievementChildReward:
        return NodeTypeRegistry<AchievementReward>::Instance().Create("KestEngine/Base/Misc/KestNodeIO", classId);
    case kAchievementChildActivation:
        return NodeTypeRegistry<AchievementActivation>::Instance().Create("KestEngine/Base/Misc/KestNodeIO",
                                                                         classId);
    case kAchievementChildAchievement:
        return NodeTypeRegistry<Achievement>::Instance().Create("KestEngine/Base/Misc/KestNodeIO", classId);
    case kAchievementChildGroup:
        return NodeTypeRegistry<AchievementGroup>::Instance().Create("KestEngine/Base/Misc/KestNodeIO", classId);
    case kAchievementChildNode:
        return NodeTypeRegistry<KestNode>::Instance().Create("KestEngine/Base/Misc/KestNodeIO", classId);
    }
    return nullptr;
}

ChildNodeHolder::ChildNodeHolder(AchievementChildKind kind, KestNode* child) : m_Kind(kind), m_Child(child) {}

ChildNodeHolder::~ChildNodeHolder() {}

// Writing passes straight through to the child. Reading takes the class name first, creates the
// child from it and then lets the child read its own properties from the same element. GetChild
// stays null when the name is empty or unknown, and list readers take that as the end of the list.
void ChildNodeHolder::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor->IsReading())
    {
        if (m_Child)
            m_Child->VisitProperties(visitor);
        return;
    }
    visitor->VisitString(&kNameId, "Name", "Class name", &m_Name);
    if (m_Name.IsEmpty())
        return;
    KestNode* child = CreateAchievementChild(m_Kind, TypeName(m_Name.CStr()).id);
    if (!child)
    {
        KestLog(2, "No class named '%s' can be read here; the rest of the list is not read", m_Name.CStr());
        return;
    }
    m_Child = child;
    // The hook runs before the child reads itself, so a group or parent set there is already in
    // place during the child's VisitProperties.
    TakeChild(child);
    child->m_bManaged = true;
    child->m_bHeapOwned = true;
    child->VisitProperties(visitor);
}

void RequirementHolder::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor->IsReading())
    {
        m_Requirement.VisitProperties(visitor);
        return;
    }
    visitor->VisitString(&kNameId, "Name", "Class name", &m_Name);
    if (m_Name.IsEmpty())
        return;
    // Set only after a name was read, so a caller looping over elements can tell a real
    // requirement from the default one left when none remains.
    m_bFound = true;
    m_Requirement.VisitProperties(visitor);
}

// ---------------------------------------------------------------------------
// Achievement
// ---------------------------------------------------------------------------

Achievement::Achievement()
    : m_Attempts(0), m_bCompleteAtAttemptStart(false), m_bComplete(false), m_bAttemptOpen(false), m_Group(nullptr)
{
    m_ArgConditions[0] = m_ArgConditions[1] = m_ArgConditions[2] = nullptr;
}

Achievement::~Achievement()
{
    // These are plain pointers to conditions that m_Conditions holds, so they are dropped before
    // the map releases its references.
    m_ArgConditions[0] = m_ArgConditions[1] = m_ArgConditions[2] = nullptr;
    m_Conditions.clear();
    m_Information.clear();
    m_Rewards.clear();
    m_Activations.clear();
    m_MissionIcon.Reset();
}

void Achievement::TakeLevelFrom(const Achievement& other)
{
    // Having either a folder or a level name counts as having a level, and then nothing is copied,
    // so the result does not mix two levels. A set type alone does not count: it is overwritten
    // along with the other two.
    if (!m_LevelListDirName.IsEmpty() || !m_LevelName.IsEmpty())
        return;
    m_LevelListDirName.Assign(other.m_LevelListDirName.CStr());
    m_LevelSetType = other.m_LevelSetType;
    m_LevelName.Assign(other.m_LevelName.CStr());
}

// Reading depends on the order: the icon needs the path, and the arguments can be resolved only
// once the conditions they refer to have been read. The level properties are visited only when
// reading, so a written achievement carries none, and TakeLevelFrom can supply them after it is
// read back.
void Achievement::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId guidId('g', 'u', 'i', 'd'), mcatId('m', 'c', 'a', 't'), mnamId('m', 'n', 'a', 'm'),
        mcteId('m', 'c', 't', 'e'), mipaId('m', 'i', 'p', 'a'), gcnaId('g', 'c', 'n', 'a'), lldnId('l', 'l', 'd', 'n'),
        lstyId('l', 's', 't', 'y'), lnamId('l', 'n', 'a', 'm');
    const bool reading = visitor->IsReading();
    visitor->VisitUInt32(&guidId, "Guid", "Guid", &m_Guid.code, m_Guid.code, 0u, 0xFFFFFFFFu, 1u);
    visitor->VisitString(&mcatId, "MissionCategory", "Mission category", &m_MissionCategory);
    visitor->VisitString(&mnamId, "MissionName", "Mission name (printf format)", &m_MissionName);
    visitor->VisitString(&mcteId, "MissionCompleteText", "Mission complete text", &m_MissionCompleteText);
    visitor->VisitString(&mnamId, "Arg0", "Guid of the first argument condition", &m_Args[0]);
    visitor->VisitString(&mnamId, "Arg1", "Guid of the second argument condition", &m_Args[1]);
    visitor->VisitString(&mnamId, "Arg2", "Guid of the third argument condition", &m_Args[2]);
    visitor->VisitString(&mipaId, "MissionIconPath", "Mission icon path", &m_MissionIconPath);
    visitor->VisitString(&gcnaId, "GameCenterName", "Game Center name", &m_GameCenterName);

    if (!reading)
    {
        // The answer is not used; the call is made for its side effect of setting m_bComplete when
        // every condition is complete.
        IsComplete();
        WriteChildren(visitor);
        return;
    }

    visitor->VisitString(&lldnId, "LevelListDirName", "Level list folder", &m_LevelListDirName);
    KestString levelSetType;
    visitor->VisitString(&lstyId, "LevelSetType", "Level set type", &levelSetType);
    // A missing or empty type keeps the value the achievement already has.
    if (!levelSetType.IsEmpty())
        m_LevelSetType = KestStringRef(levelSetType.CStr());
    visitor->VisitString(&lnamId, "LevelName", "Level name", &m_LevelName);
    MakeMissionIcon();
    ReadChildren(visitor);
    ResolveArguments();
}

void Achievement::WriteChildren(PropertyVisitor* visitor)
{
    // The writer names each element after the child's class ("Name"), which reading needs.
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        visitor->VisitChildNode("Condition", it->second.Get());
    for (AchievementInformationMap::iterator it = m_Information.begin(); it != m_Information.end(); ++it)
        visitor->VisitChildNode("AchievementInformation", it->second.Get());
    for (AchievementRewardMap::iterator it = m_Rewards.begin(); it != m_Rewards.end(); ++it)
        visitor->VisitChildNode("AchievementReward", it->second.Get());
    for (AchievementActivationMap::iterator it = m_Activations.begin(); it != m_Activations.end(); ++it)
        visitor->VisitChildNode("AchievementActivation", it->second.Get());
}

void Achievement::ReadChildren(PropertyVisitor* visitor)
{
    // Reading replaces the children held so far. The argument pointers go first because clearing
    // m_Conditions may free what they point to; ResolveArguments sets them again after the read.
    m_ArgConditions[0] = m_ArgConditions[1] = m_ArgConditions[2] = nullptr;
    m_Conditions.clear();
    m_Information.clear();
    m_Rewards.clear();
    m_Activations.clear();
    static const char* const kElements[4] = {"Condition", "AchievementInformation", "AchievementReward",
                                             "AchievementActivation"};
    static const AchievementChildKind kKinds[4] = {kAchievementChildCondition, kAchievementChildInformation,
                                                   kAchievementChildReward, kAchievementChildActivation};
    for (int kind = 0; kind < 4; ++kind)
    {
        for (;;)
        {
            // A fresh holder for each element starts with no name and no child, so a null child
            // after the visit means that nothing more of this kind can be read. The kinds are read
            // one after another, in the order of kElements.
            ChildNodeHolder holder(kKinds[kind]);
            visitor->VisitChildNode(kElements[kind], &holder);
            KestNode* child = holder.GetChild();
            if (!child)
                break;
            switch (kKinds[kind])
            {
            case kAchievementChildCondition:
                AddCondition(static_cast<Condition*>(child));
                break;
            case kAchievementChildInformation:
                AddInformation(static_cast<AchievementInformation*>(child));
                break;
            case kAchievementChildReward:
                AddReward(static_cast<AchievementReward*>(child));
                break;
            case kAchievementChildActivation:
                AddActivation(static_cast<AchievementActivation*>(child));
                break;
            default:  // an achievement reads only its four kinds
                break;
            }
        }
    }
}

void Achievement::MakeMissionIcon()
{
    // The old icon is released before the early returns, so an empty path or missing graphics
    // leaves the achievement without an icon and not with a stale one.
    m_MissionIcon.Reset();
    if (m_MissionIconPath.IsEmpty())
        return;
    EngineCore* engine = GetEngine();
    // Without an engine object the graphics are asked for directly, and only when that fails too
    // is the icon skipped.
    KestGraphics* graphics = engine ? engine->GetGraphics() : GetEngineGraphics();
    if (!graphics)
        return;
    KestSpriteHandle* sprite = new KestSpriteHandle();
    sprite->m_bManaged = true;
    sprite->m_bHeapOwned = true;
    m_MissionIcon = sprite;
    // A failure is only logged. The sprite handle stays in m_MissionIcon, so a non-null
    // GetMissionIcon does not prove that an image was loaded.
    if (!graphics->CreateSprite(KEST_ACHIEVEMENT_ALLOC_TAG, m_MissionIconPath.CStr(), sprite))
        KestLog(3, "Could not make the mission icon %s", m_MissionIconPath.CStr());
}

// Information and rewards without an icon path are skipped. The icons are loaded into nodes that
// the children own, and Deactivate empties those nodes again. The mission icon is not part of
// this: it is made on reading and lasts until it is replaced or the achievement is destroyed.
void Achievement::Activate()
{
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        it->second->LoadIcon();
    for (AchievementInformationMap::iterator it = m_Information.begin(); it != m_Information.end(); ++it)
        if (const char* path = it->second->GetIconPath())
            LoadAchievementIcon(it->second->GetIconNode(), path);
    for (AchievementRewardMap::iterator it = m_Rewards.begin(); it != m_Rewards.end(); ++it)
        if (const char* path = it->second->GetIconPath())
            LoadAchievementIcon(it->second->GetIconNode(), path);
}

void Achievement::Deactivate()
{
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        it->second->ReleaseIcon();
    for (AchievementInformationMap::iterator it = m_Information.begin(); it != m_Information.end(); ++it)
        it->second->GetIconNode()->RemoveAllChildren();
    for (AchievementRewardMap::iterator it = m_Rewards.begin(); it != m_Rewards.end(); ++it)
        it->second->GetIconNode()->RemoveAllChildren();
}

// The answer is remembered once it is true, and the conditions are not consulted again until
// something clears m_bComplete, as SetComplete, RestoreToSnapshot and AttemptStartView can. Code
// that sets conditions back must therefore clear the flag as well if the achievement should count
// as open again.
bool Achievement::IsComplete()
{
    if (m_bComplete)
        return true;
    for (ConditionMap::const_iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (!it->second->IsComplete())
            return false;
    m_bComplete = true;
    return true;
}

void Achievement::SetArgument(int index, const char* text)
{
    if (index >= 0 && index < 3)
        m_Args[index].Assign(text ? text : "");
}

Condition* Achievement::GetArgumentCondition(int index) const
{
    return index >= 0 && index < 3 ? m_ArgConditions[index] : nullptr;
}

void Achievement::ResolveArguments()
{
    for (int i = 0; i < 3; ++i)
    {
        // Cleared first, so an argument that is empty, not a number or without a matching
        // condition ends up unset even if it was resolved before.
        m_ArgConditions[i] = nullptr;
        if (m_Args[i].IsEmpty())
            continue;
        char* end = nullptr;
        const unsigned long number = std::strtoul(m_Args[i].CStr(), &end, 10);
        // strtoul leaves end at the start of the text when it finds no number. It stops at the
        // first character that does not fit, so "12x" is taken as 12.
        if (end == m_Args[i].CStr())
            continue;
        m_ArgConditions[i] = FindConditionByGuid(uint32_t(number));
        // Reserves room for the name plus some space for the numbers, so that formatting it later
        // seldom has to grow the string.
        if (m_ArgConditions[i])
            m_FormattedMissionName.reserve(size_t(m_MissionName.Length()) + 32);
    }
}

// Arguments count only without gaps: the third is ignored while the second is unset, because the
// values are handed out to the conversions from left to right. The numbers are remaining counts
// read at the time of the call, so the text follows the player's progress. A formatted result
// points into m_FormattedMissionName and is overwritten by the next call, so copy it if it must
// last.
const char* Achievement::GetMissionName()
{
    if (!m_ArgConditions[0])
        return m_MissionName.CStr();
    int32_t values[3] = {m_ArgConditions[0]->GetRemainingCount(), 0, 0};
    int count = 1;
    if (m_ArgConditions[1])
    {
        values[1] = m_ArgConditions[1]->GetRemainingCount();
        count = 2;
        if (m_ArgConditions[2])
        {
            values[2] = m_ArgConditions[2]->GetRemainingCount();
            count = 3;
        }
    }
    FormatMissionName(&m_FormattedMissionName, m_MissionName.CStr(), values, count);
    return m_FormattedMissionName.c_str();
}

bool Achievement::AreAllConditionsAccumulative() const
{
    if (m_Conditions.empty())
        return false;
    for (ConditionMap::const_iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (!it->second->IsAccumulative())
            return false;
    return true;
}

// Progress means a remaining count below the target: with a target of 10, a remaining count of 7
// answers true and 10 answers false. Conditions that do not accumulate are passed over, since
// ResetForAttempt starts them afresh.
bool Achievement::HasProgressToSave() const
{
    for (ConditionMap::const_iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (it->second->IsAccumulative() && it->second->GetRemainingCount() < it->second->GetTargetCount())
            return true;
    return false;
}

Condition* Achievement::FindConditionByGuid(uint32_t number) const
{
    for (ConditionMap::const_iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (it->second->GetGuid().code == number)
            return it->second.Get();
    return nullptr;
}

bool Achievement::ResolveRequirements()
{
    // The table is filled completely before any condition is resolved, so a condition may require
    // one that comes later in the map.
    std::map<TypeId, Condition*> byType;
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        byType[it->first] = it->second.Get();
    bool resolved = true;
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (!it->second->ResolveRequirements(byType))
            resolved = false;
    return resolved;
}

void Achievement::AddCondition(Condition* condition)
{
    if (condition)
        m_Conditions.insert(ConditionMap::value_type(*condition->GetType(), KestStrongRef<Condition>(condition)));
}

void Achievement::AddInformation(AchievementInformation* information)
{
    // The information map is a multimap, so several nodes of one class are kept side by side, and
    // GetInformationOfType returns them all.
    if (information)
        m_Information.insert(AchievementInformationMap::value_type(
            *information->GetType(), KestStrongRef<AchievementInformation>(information)));
}

void Achievement::AddReward(AchievementReward* reward)
{
    // Rewards are held one for each class: adding a second of the same class replaces the first.
    // AddActivation works the same way.
    if (reward)
        m_Rewards[*reward->GetType()] = reward;
}

void Achievement::AddActivation(AchievementActivation* activation)
{
    if (activation)
        m_Activations[*activation->GetType()] = activation;
}

// Each call grants every reward again, so call it once for a completion. The attempt is closed
// even when there are no rewards, after which AbandonAttempt no longer rolls anything back.
void Achievement::GrantRewards()
{
    for (AchievementRewardMap::iterator it = m_Rewards.begin(); it != m_Rewards.end(); ++it)
        it->second->Grant();
    // Paid: the completion is the player's, and the save that writes the payment writes it.
    SettleAttempt();
}

// Must run before OpenAttempt, for two reasons: it tests the flag left by the previous attempt,
// which OpenAttempt overwrites, and the snapshot taken there should hold the counts after this
// reset.
void Achievement::ResetForAttempt()
{
    if (m_bCompleteAtAttemptStart)
        return;
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        if (!it->second->IsAccumulative())
            it->second->Reset();
}

void Achievement::OpenAttempt()
{
    m_bCompleteAtAttemptStart = m_bComplete;
    m_bAttemptOpen = true;
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
    {
        Condition* condition = it->second.Get();
        // The snapshot still holds the count from the start of the previous attempt, so a
        // remaining count that is not below it means that attempt made no progress and the streak
        // is broken. With a snapshot of 3, a remaining count of 3 resets the condition, while 2
        // keeps the streak and becomes the new snapshot.
        if (condition->IsConsecutive() && condition->GetRemainingCount() >= condition->GetSnapshotCount())
            condition->Reset();
        else
            condition->SetSnapshotCount(condition->GetRemainingCount());
    }
}

void Achievement::RestoreToSnapshot()
{
    if (m_bCompleteAtAttemptStart)
        return;
    // The remembered answer has to go along with the counts, or IsComplete would go on reporting
    // the completion that is being undone.
    m_bComplete = false;
    for (ConditionMap::iterator it = m_Conditions.begin(); it != m_Conditions.end(); ++it)
        it->second->RestoreSnapshot();
}

void Achievement::AbandonAttempt()
{
    // A settled attempt is closed, so abandoning it afterwards leaves the paid result as it is.
    if (!m_bAttemptOpen)
        return;
    RestoreToSnapshot();
    m_bAttemptOpen = false;
}

Achievement::AttemptStartView::AttemptStartView(Achievement* achievement) : m_Achievement(nullptr), m_bComplete(false)
{
    // An achievement complete at the start needs no view, because the attempt cannot change what a
    // save should say about it. A null achievement is accepted and gives an inactive view.
    if (!achievement || !achievement->m_bAttemptOpen || achievement->m_bCompleteAtAttemptStart)
        return;
    // Only an achievement the attempt moved is touched: the save right after a level start
    // (on the loader's thread) finds each as it began and changes nothing.
    bool moved = achievement->m_bComplete;
    for (ConditionMap::iterator it = achievement->m_Conditions.begin(); it != achievement->m_Conditions.end(); ++it)
    {
        const Condition* condition = it->second.Get();
        // A condition stands as it began when its count equals the snapshot and it is complete
        // exactly when that snapshot is 0. With a snapshot of 2, a remaining count of 1 has moved,
        // and so has a count of 2 marked complete.
        if (condition->GetRemainingCount() != condition->GetSnapshotCount() ||
            condition->IsComplete() != (condition->GetSnapshotCount() == 0))
            moved = true;
    }
    if (!moved)
        return;
    m_Achievement = achievement;
    m_bComplete = achievement->m_bComplete;
    m_Conditions.reserve(achievement->m_Conditions.size());
    for (ConditionMap::iterator it = achievement->m_Conditions.begin(); it != achievement->m_Conditions.end(); ++it)
    {
        Condition* condition = it->second.Get();
        // The values are stored by position in the map, and the destructor puts them back in the
        // same order. Conditions must not be added or removed while the view lives, and the
        // achievement must outlive it.
        m_Conditions.emplace_back(condition->GetRemainingCount(), condition->IsComplete());
        // As RestoreSnapshot puts it back, without what a kind keeps of the attempt beside its count.
        condition->SetRemainingCount(condition->GetSnapshotCount());
        condition->SetComplete(condition->GetSnapshotCount() == 0);
    }
    // False is the true starting value here, because achievements complete at the start have
    // already returned above.
    achievement->m_bComplete = false;
}

Achievement::AttemptStartView::AttemptStartView(AttemptStartView&& other) noexcept
    : m_Achievement(other.m_Achievement), m_bComplete(other.m_bComplete), m_Conditions(std::move(other.m_Conditions))
{
    // The view moved from must become inactive; otherwise both destructors would write to the
    // achievement, and the first would end the view too early.
    other.m_Achievement = nullptr;
}

Achievement::AttemptStartView::~AttemptStartView()
{
    if (!m_Achievement)
        return;
    // Restored from the saved copy whatever happened in between: writing the achievement calls
    // IsComplete, which may have set the flag from the snapshot values.
    m_Achievement->m_bComplete = m_bComplete;
    size_t i = 0;
    for (ConditionMap::iterator it = m_Achievement->m_Conditions.begin();
         it != m_Achievement->m_Conditions.end() && i < m_Conditions.size(); ++it, ++i)
    {
        it->second->SetRemainingCount(m_Conditions[i].first);
        it->second->SetComplete(m_Conditions[i].second);
    }
}

namespace
{
// Makes a node with both ownership flags set, ready for a strong reference. The caller must hand
// it to one of the Add methods, which takes that reference.
template <class T>
T* NewHeapChild()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}
}  // namespace

// The achievement holds the condition once it is added, so the caller must not delete the returned
// pointer. The builders do not resolve anything: after adding conditions and calling SetArgument,
// call ResolveArguments, and ResolveRequirements if conditions depend on one another.
Condition* Achievement::AddCharacterDeathCondition(const char* characterName, int32_t count, bool accumulative)
{
    CharacterDeathCondition* condition = NewHeapChild<CharacterDeathCondition>();
    condition->Setup(count, accumulative, characterName, FLT_MAX);
    AddCondition(condition);
    return condition;
}

Condition* Achievement::AddLevelScoreCondition(int32_t score, int32_t accuracy)
{
    LevelScoreCondition* condition = NewHeapChild<LevelScoreCondition>();
    condition->Setup(score, accuracy);
    AddCondition(condition);
    return condition;
}

Condition* Achievement::AddLevelStartCondition(bool useName, bool useType, const char* listDirName)
{
    LevelStartCondition* condition = NewHeapChild<LevelStartCondition>();
    condition->Setup(useName, useType, listDirName);
    AddCondition(condition);
    return condition;
}

// The class is looked up by name, so this code needs no definition of it; the result is null when
// no such class is registered. The item reaches the concrete class through the virtual SetItem. A
// second call replaces the activation added by the first.
AchievementActivation* Achievement::AddPlayerInventoryActivation(const char* itemGroup, const char* itemName)
{
    static const TypeName kClass("PlayerInventoryAchievementActivation");
    AchievementActivation* activation =
        static_cast<AchievementActivation*>(CreateAchievementChild(kAchievementChildActivation, kClass.id));
    if (!activation)
        return nullptr;
    activation->m_bManaged = true;
    activation->m_bHeapOwned = true;
    activation->SetItem(itemGroup, itemName);
    AddActivation(activation);
    return activation;
}

// Amounts do not add up, because a new coin reward replaces the earlier one: calls with 50 and
// then 30 leave a single reward of 30. Null is returned when the class is not registered.
AchievementReward* Achievement::AddCoinReward(int32_t amount)
{
    static const TypeName kClass("CoinAchievementReward");
    AchievementReward* reward =
        static_cast<AchievementReward*>(CreateAchievementChild(kAchievementChildReward, kClass.id));
    if (!reward)
        return nullptr;
    reward->m_bManaged = true;
    reward->m_bHeapOwned = true;
    reward->SetCount(amount);
    AddReward(reward);
    return reward;
}

// ---------------------------------------------------------------------------
// GeneratedAchievement
// ---------------------------------------------------------------------------

GeneratedAchievement::GeneratedAchievement() : m_Number(-1), m_Seed(0) {}

GeneratedAchievement::~GeneratedAchievement() {}

void GeneratedAchievement::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId numbId('n', 'u', 'm', 'b');
    Achievement::VisitProperties(visitor);
    visitor->VisitInt32(&numbId, "Number", "Uses left (-1: unlimited)", &m_Number, -1, -1, INT32_MAX, 1);
    // A contract that is read already complete uses up one use. While the mission table is still
    // loading this is left to OnLoaded, which runs after the table has been read, so the use is
    // not taken twice. The test comes after the base class has read the conditions that IsComplete
    // looks at.
    if (visitor->IsReading() && IsMissionTableLoaded() && IsComplete())
        ConsumeUse();
}

void GeneratedAchievement::OnFoundComplete()
{
    // ConsumeUse answers false in this class, so the save happens only for a derived class whose
    // override reports a new contract.
    if (ConsumeUse())
        WriteActiveMissionsFile();
}

void GeneratedAchievement::OnLoaded()
{
    if (IsComplete())
        ConsumeUse();
}

bool GeneratedAchievement::HasUsesLeft() const { return m_Number > 0 || m_Number == -1; }

// Counts down to 0 and stops there: 2 becomes 1, 1 becomes 0, and then HasUsesLeft answers false.
// The unlimited value -1 is not positive and so stays as it is.
bool GeneratedAchievement::ConsumeUse()
{
    if (m_Number > 0)
        --m_Number;
    return false;
}

namespace
{
MissionManager* GameMissionManager()
{
    cGameBase* game = GetGame();
    return game ? game->GetMissionManager() : nullptr;
}
}  // namespace

bool GeneratedAchievement::IsMissionTableLoaded() const
{
    MissionManager* manager = GameMissionManager();
    // Without a game or a manager the table counts as not loaded, so reading a contract then
    // consumes nothing.
    return manager && manager->IsLoaded();
}

void GeneratedAchievement::WriteActiveMissionsFile()
{
    // The manager writes the player's progress and active-missions files together.
    if (MissionManager* manager = GameMissionManager())
        manager->SaveProgress();
}

float GeneratedAchievement::RandomiseAmountWith(int32_t base, float u)
{
    // For a base of 100 and u = 0.25 the factor is 0.875 and x is 87.5; the remainder 7.5 rounds
    // it up to 90, and the result is 67.5. The rounding comes before the last factor, so the
    // result need not be a multiple of 10 or even whole. Small bases can vanish: a base of 3 gives
    // at most 3.75, which rounds to 0.
    float x = float(base) * (0.5f * u + 0.75f);
    const float r = std::fmod(x, 10.0f);
    x = r < 5.0f ? x - r : x + (10.0f - r);
    return x * 0.75f;
}

float GeneratedAchievement::RandomiseAmount(int32_t base) { return RandomiseAmountWith(base, KestRandom::NextFloat()); }
