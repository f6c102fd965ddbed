/*
 * Counts an achievement condition down to completion and keeps the state that lets an attempt be
 * undone. Setup, or VisitProperties followed by Reset, sets target, remaining and snapshot to the
 * same count; Decrement then lowers the remaining count, and RestoreSnapshot puts it back to the
 * snapshot. Requirements are kept as class names and become pointers only in ResolveRequirements,
 * which has to run again after a read or AddRequirement. The icon helpers at the top load a scene
 * graph into a node and report a node without children as no icon.
 */
#include "KestGame/Objects/Achievement/Condition.h"

#include "KestGame/Objects/Achievement/Achievement.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"

#include <climits>

// ---------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------

bool LoadAchievementIcon(KestSceneNode* icon, const char* path)
{
    if (!icon)
        return false;
    icon->RemoveAllChildren();
    if (!path || !path[0])
        return false;
    XmlNodeReader reader;
    return reader.ReadFile(path, icon, nullptr);
}

KestSceneNode* IconIfLoaded(KestSceneNode* icon)
{
    return icon && icon->GetChildCount() > 0 ? icon : nullptr;
}

// ---------------------------------------------------------------------------
// ConditionRequirement
// ---------------------------------------------------------------------------

ConditionRequirement::ConditionRequirement(const ConditionRequirement& other) : KestNode()
{
    // The base is default-constructed, so a copy takes the text and key but nothing of the
    // KestNode part. std::vector needs this copy when m_Requirements grows.
    m_Requirement.Assign(other.m_Requirement.CStr());
    m_Key = other.m_Key;
}

ConditionRequirement& ConditionRequirement::operator=(const ConditionRequirement& other)
{
    if (this != &other)
    {
        m_Requirement.Assign(other.m_Requirement.CStr());
        m_Key = other.m_Key;
    }
    return *this;
}

void ConditionRequirement::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId requId('r', 'e', 'q', 'u');
    visitor->VisitString(&requId, "Requirement", "Class name of the required condition", &m_Requirement);
    if (visitor->IsReading() && !m_Requirement.IsEmpty())
        m_Key = KestStringRef(m_Requirement.CStr());
}

void ConditionRequirement::SetRequirement(const char* className)
{
    m_Requirement.Assign(className ? className : "");
    m_Key = m_Requirement.IsEmpty() ? KestStringRef() : KestStringRef(m_Requirement.CStr());
}

// ---------------------------------------------------------------------------
// Condition
// ---------------------------------------------------------------------------

Condition::Condition()
    : m_Guid(0u, 0u),
      m_Count(1),
      m_CountStored(1),
      m_SnapshotCount(1),
      m_bAccumulative(false),
      m_bConsecutive(false),
      m_bComplete(false)
{
}

Condition::~Condition() { m_Icon.RemoveAllChildren(); }

void Condition::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId guidId('g', 'u', 'i', 'd'), cstoId('c', 's', 't', 'o'), counId('c', 'o', 'u', 'n'),
        accuId('a', 'c', 'c', 'u'), consId('c', 'o', 'n', 's'), isgfId('i', 's', 'g', 'f');
    const int32_t lowest = int32_t(0x80000001u);
    visitor->VisitUInt32(&guidId, "Guid", "Guid", &m_Guid.code, m_Guid.code, 0u, 0xFFFFFFFFu, 1u);
    visitor->VisitInt32(&cstoId, "CountStored", "Target count", &m_CountStored, 1, lowest, INT32_MAX, 1);
    // CountStored is visited first because its value is the default of Count here.
    visitor->VisitInt32(&counId, "Count", "Remaining count", &m_Count, m_CountStored, lowest, INT32_MAX, 1);
    visitor->VisitBool(&accuId, "Accumulative", "Progress survives between levels", &m_bAccumulative, false, false);
    visitor->VisitBool(&consId, "Consecutive", "Restarts after a level without progress", &m_bConsecutive, false,
                       false);
    visitor->VisitString(&isgfId, "IconSceneGraphFileName", "Icon scene graph", &m_IconSceneGraphFileName);

    if (!visitor->IsReading())
    {
        for (ConditionRequirement& requirement : m_Requirements)
            visitor->VisitChildNode("ConditionRequirement", &requirement);
        return;
    }

    m_Requirements.clear();
    // These pointers belong to the old requirements; ResolveRequirements fills them again.
    m_RequiredConditions.clear();
    for (;;)
    {
        // A fresh holder for each pass; the first one left unfilled marks the end of the list.
        RequirementHolder holder;
        visitor->VisitChildNode("ConditionRequirement", &holder);
        if (!holder.IsFound())
            break;
        m_Requirements.push_back(holder.GetRequirement());
    }
    if (m_bConsecutive)
        m_bAccumulative = true;
    // Reset is virtual: a kind's override runs here, before the kind's own properties are read. It
    // also replaces the Count just read by the target; saved progress comes in through
    // SetRemainingCount.
    Reset();
}

void Condition::Reset()
{
    m_bComplete = false;
    m_Count = m_CountStored;
    m_SnapshotCount = m_CountStored;
}

void Condition::RestoreSnapshot()
{
    m_Count = m_SnapshotCount;
    m_bComplete = (m_SnapshotCount == 0);
}

bool Condition::AreRequirementsMet() const
{
    for (const Condition* required : m_RequiredConditions)
        if (!required->IsComplete())
            return false;
    return true;
}

float Condition::GetProgress() const
{
    // A snapshot of 0 (already complete at the attempt's start) has nothing left to show.
    if (m_SnapshotCount == 0)
        return 0.0f;
    // With a snapshot of 6 and 2 remaining this is 4 / 6, about 0.67. The casts keep it from being
    // an integer division.
    return float(m_SnapshotCount - m_Count) / float(m_SnapshotCount);
}

KestSceneNode* Condition::GetIcon() { return IconIfLoaded(&m_Icon); }

void Condition::LoadIcon()
{
    const char* path = GetIconPath();
    if (path)
        LoadAchievementIcon(&m_Icon, path);
}

void Condition::ReleaseIcon() { m_Icon.RemoveAllChildren(); }

const char* Condition::GetIconPath()
{
    return m_IconSceneGraphFileName.IsEmpty() ? nullptr : m_IconSceneGraphFileName.CStr();
}

void Condition::Decrement()
{
    // Testing for 1 or less keeps the count at 0 when events arrive after completion.
    if (m_Count <= 1)
    {
        m_Count = 0;
        m_bComplete = true;
    }
    else
    {
        --m_Count;
    }
}

void Condition::DecrementTimes(int n)
{
    for (int i = 0; i < n; ++i)
        Decrement();
}

void Condition::Setup(int32_t count, bool accumulative)
{
    m_Guid = TypeId(KestRandom::Next(), 0u);
    m_Count = count;
    m_CountStored = count;
    m_SnapshotCount = count;
    m_bAccumulative = accumulative;
    m_bComplete = false;
}

// The snapshot is not changed, so RestoreSnapshot undoes this value unless SetSnapshotCount is
// given it too. kAchievementCountNotRecorded turned into int32_t is -1 and would mark the
// condition complete, so a caller has to sort it out first.
void Condition::SetRemainingCount(int32_t count)
{
    m_Count = count;
    m_bComplete = (count <= 0);
    if (m_bComplete)
        m_Count = 0;
}

void Condition::AddRequirement(const char* className)
{
    ConditionRequirement requirement;
    requirement.SetRequirement(className);
    m_Requirements.push_back(requirement);
}

// The pointers are not owned and must not outlive the conditions in the map. After false the list
// is short, and AreRequirementsMet looks at that list alone, so with no requirement found it
// returns true; the caller has to heed the result.
bool Condition::ResolveRequirements(const std::map<TypeId, Condition*>& conditionsByType)
{
    m_RequiredConditions.clear();
    for (const ConditionRequirement& requirement : m_Requirements)
    {
        std::map<TypeId, Condition*>::const_iterator found =
            conditionsByType.find(TypeId(requirement.GetKey().GetHash(), 0u));
        if (found == conditionsByType.end())
            return false;
        m_RequiredConditions.push_back(found->second);
    }
    return true;
}
