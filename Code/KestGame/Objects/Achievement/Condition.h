#pragma once
// The base of every achievement condition: what must happen, and how often.
//
// [SECTION] ConditionRequirement: names another condition that must be complete first
// [SECTION] Condition: counting, per-attempt snapshot, requirements and icon
//
// A condition counts down from its target to 0; when it reaches 0 it is complete. The
// mission manager passes each game event to the conditions of the event's kind (see
// ConditionKinds.h); the condition's own handler decides whether the event matches, and
// counting is always Decrement. Main thread only.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <map>
#include <vector>

class Condition;

/// The conditions of one achievement by class type name (several of one class may coexist).
typedef std::multimap<TypeId, KestStrongRef<Condition> > ConditionMap;

/// The allocation tag of every node made by the achievement system.
#define KEST_ACHIEVEMENT_ALLOC_TAG "KestGame/Objects/Achievement"

/// Declares the class-name type of an achievement-system class: TypeName (interned class
/// name), StaticType and GetType.
#define KEST_DECLARE_ACHIEVEMENT_TYPE(ClassName)                                                                       \
    static const TypeName& StaticTypeName()                                                                            \
    {                                                                                                                  \
        static const TypeName s_TypeName(#ClassName);                                                                  \
        return s_TypeName;                                                                                             \
    }                                                                                                                  \
    static const TypeId* StaticType() { return &StaticTypeName().id; }                                                 \
    const TypeId* GetType() const override { return StaticType(); }

// ---------------------------------------------------------------------------
// [SECTION] ConditionRequirement
// ---------------------------------------------------------------------------

/// "ConditionRequirement": the class name of another condition of the same achievement.
class ConditionRequirement : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(ConditionRequirement)

    ConditionRequirement() {}
    ConditionRequirement(const ConditionRequirement& other);
    ConditionRequirement& operator=(const ConditionRequirement& other);

    void VisitProperties(PropertyVisitor* visitor) override;

    /// Sets the text and interns it as the key.
    void SetRequirement(const char* className);
    const char* GetRequirement() const { return m_Requirement.CStr(); }
    const KestStringRef& GetKey() const { return m_Key; }

private:
    KestString m_Requirement;
    KestStringRef m_Key;
};

// ---------------------------------------------------------------------------
// [SECTION] Condition
// ---------------------------------------------------------------------------

/// "Condition": the counting base of the condition kinds.
class Condition : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(Condition)

    Condition();
    ~Condition() override;

    /// Guid, CountStored, Count, Accumulative, Consecutive, IconSceneGraphFileName, then the
    /// requirements. After reading, Consecutive forces Accumulative and Reset runs.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// complete := false; remaining := snapshot := target.
    virtual void Reset();
    /// remaining := snapshot; complete exactly when the snapshot is 0.
    virtual void RestoreSnapshot();
    /// True when every required condition is complete (true when there are none).
    virtual bool AreRequirementsMet() const;
    /// The share done in this attempt, (snapshot - remaining) / snapshot; 0 with a snapshot of 0.
    virtual float GetProgress() const;
    /// The icon node when it has children, else null.
    virtual KestSceneNode* GetIcon();
    /// Empties the icon node and loads the file named by GetIconPath into it (when set).
    virtual void LoadIcon();
    /// Empties the icon node.
    virtual void ReleaseIcon();
    /// Text for the user interface; null here.
    virtual const char* GetDescription() { return nullptr; }
    /// IconSceneGraphFileName, or null when empty.
    virtual const char* GetIconPath();

    /// One matching event: a remaining count of 1 or less becomes 0 and the condition is
    /// complete; otherwise it drops by 1.
    void Decrement();
    /// Guid := next engine random number; remaining := target := count.
    void Setup(int32_t count, bool accumulative);
    /// Fills the required conditions from the requirements' keys looked up in the map (class
    /// type name → condition). False at the first key not found (what was found is kept).
    bool ResolveRequirements(const std::map<TypeId, Condition*>& conditionsByType);

    bool IsComplete() const { return m_bComplete; }
    bool IsAccumulative() const { return m_bAccumulative; }
    bool IsConsecutive() const { return m_bConsecutive; }
    int32_t GetRemainingCount() const { return m_Count; }
    int32_t GetTargetCount() const { return m_CountStored; }
    int32_t GetSnapshotCount() const { return m_SnapshotCount; }
    /// Sets the remaining count (saved progress); complete follows (count 0 or less).
    void SetRemainingCount(int32_t count);
    void SetSnapshotCount(int32_t count) { m_SnapshotCount = count; }
    void SetComplete(bool complete) { m_bComplete = complete; }
    const TypeId& GetGuid() const { return m_Guid; }
    void SetGuid(uint32_t code) { m_Guid = TypeId(code, 0); }
    void SetIconSceneGraphFileName(const char* path) { m_IconSceneGraphFileName.Assign(path); }

    const std::vector<ConditionRequirement>& GetRequirements() const { return m_Requirements; }
    void AddRequirement(const char* className);
    const std::vector<Condition*>& GetRequiredConditions() const { return m_RequiredConditions; }

protected:
    /// Decreases the remaining count n times by the Decrement rule.
    void DecrementTimes(int n);

    KestSceneNode m_Icon;
    KestString m_IconSceneGraphFileName;
    TypeId m_Guid;
    int32_t m_Count;
    int32_t m_CountStored;
    int32_t m_SnapshotCount;
    bool m_bAccumulative;
    bool m_bConsecutive;
    bool m_bComplete;
    std::vector<ConditionRequirement> m_Requirements;
    std::vector<Condition*> m_RequiredConditions;
};

/// Loads an XML node file (scene graph) into the node after emptying it; false when it
/// could not be read (the node then stays empty).
bool LoadAchievementIcon(KestSceneNode* icon, const char* path);
/// The node when it has children, else null.
KestSceneNode* IconIfLoaded(KestSceneNode* icon);
