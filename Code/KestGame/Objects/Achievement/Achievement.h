#pragma once
// Achievements (missions and contracts): data-driven goals read from "Missions/Missions.xml".
//
// [SECTION] AchievementInformation: extra data a game attaches to an achievement
// [SECTION] AchievementReward and AchievementActivation: the bases of rewards and activations
// [SECTION] Achievement: conditions, information, rewards, activations and the mission texts
// [SECTION] GeneratedAchievement: an achievement made at run time (a contract)
// [SECTION] ChildNodeHolder: how a reader creates a child whose class the file names
//
// An achievement owns its children by strong reference; its group holds it. Game code never
// touches conditions: it reports events to the mission manager, which passes them on. Every
// class here is created by its class name through the registry of its base class (see
// AchievementRegistration.h). Main thread only.

#include "KestGame/Objects/Achievement/Condition.h"

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class AchievementGroup;

/// Formats a mission-name format with integer values: "%%" is a percent sign; an integer
/// conversion (d i u x X o, with flags, width, precision and length modifiers) takes the next
/// value while values are left; every other conversion is copied as it stands.
void FormatMissionName(std::string* out, const char* format, const int32_t* values, int valueCount);

// ---------------------------------------------------------------------------
// [SECTION] AchievementInformation
// ---------------------------------------------------------------------------

/// "AchievementInformation": games derive from it to attach data to an achievement.
class AchievementInformation : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(AchievementInformation)

    AchievementInformation() {}
    ~AchievementInformation() override {}

    virtual bool IsValid() { return true; }
    /// The icon scene-graph file name, or null when empty.
    virtual const char* GetIconPath() { return m_IconSceneGraphFileName.IsEmpty() ? nullptr : m_IconSceneGraphFileName.CStr(); }

    KestSceneNode* GetIconNode() { return &m_Icon; }
    void SetIconSceneGraphFileName(const char* path) { m_IconSceneGraphFileName.Assign(path); }

protected:
    KestSceneNode m_Icon;
    KestString m_IconSceneGraphFileName;
};

// ---------------------------------------------------------------------------
// [SECTION] AchievementReward and AchievementActivation
// ---------------------------------------------------------------------------

/// "AchievementReward": what completing an achievement pays (the kinds derive from it).
class AchievementReward : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(AchievementReward)

    AchievementReward() {}
    ~AchievementReward() override {}

    /// 'isgf' "IconSceneGraphFileName"; kinds append theirs.
    void VisitProperties(PropertyVisitor* visitor) override;

    virtual void OnCreated() {}
    virtual const char* GetDescription() { return nullptr; }
    /// The icon node when it has children, else null.
    virtual KestSceneNode* GetIcon() { return IconIfLoaded(&m_Icon); }
    virtual void Grant() {}
    /// IconSceneGraphFileName, or null when empty.
    virtual const char* GetIconPath() { return m_IconSceneGraphFileName.IsEmpty() ? nullptr : m_IconSceneGraphFileName.CStr(); }
    virtual void SetCount(int32_t count) { (void)count; }

    KestSceneNode* GetIconNode() { return &m_Icon; }
    void SetIconSceneGraphFileName(const char* path) { m_IconSceneGraphFileName.Assign(path); }

protected:
    KestSceneNode m_Icon;
    KestString m_IconSceneGraphFileName;
};

/// "AchievementActivation": what the player should own before starting (the kinds derive from it).
class AchievementActivation : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(AchievementActivation)

    AchievementActivation() : m_bRequired(true) {}
    ~AchievementActivation() override {}

    /// 'requ' "Required"; kinds append theirs.
    void VisitProperties(PropertyVisitor* visitor) override;

    virtual bool SetRequired(bool required) { m_bRequired = required; return true; }
    virtual const char* GetDescription() { return nullptr; }
    virtual KestSceneNode* GetIcon() { return nullptr; }
    virtual bool IsSatisfied() { return false; }
    /// Names the item a run-time activation asks for (kinds that name an item take it).
    virtual void SetItem(const char* itemGroup, const char* itemName) { (void)itemGroup; (void)itemName; }

    bool IsOptional() const { return !m_bRequired; }
    bool IsRequired() const { return m_bRequired; }

protected:
    bool m_bRequired;
};

typedef std::multimap<TypeId, KestStrongRef<AchievementInformation> > AchievementInformationMap;
typedef std::map<TypeId, KestStrongRef<AchievementReward> > AchievementRewardMap;
typedef std::map<TypeId, KestStrongRef<AchievementActivation> > AchievementActivationMap;

// ---------------------------------------------------------------------------
// [SECTION] Achievement
// ---------------------------------------------------------------------------

/// "Achievement": a mission of a group.
class Achievement : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(Achievement)

    Achievement();
    ~Achievement() override;

    /// Guid, MissionCategory, MissionName, MissionCompleteText, Arg0-2, MissionIconPath,
    /// GameCenterName, then the children ("Condition", "AchievementInformation",
    /// "AchievementReward", "AchievementActivation"); reading also takes LevelListDirName,
    /// LevelSetType and LevelName, makes the mission icon and resolves the arguments.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// An activation scan met the achievement already complete (nothing here).
    virtual void OnFoundComplete() {}
    /// Called once "Missions/Missions.xml" has been read (nothing here).
    virtual void OnLoaded() {}
    virtual bool IsGenerated() const { return false; }
    /// Loads the icons of the conditions, information nodes and rewards.
    virtual void Activate();
    /// Releases those icons.
    virtual void Deactivate();

    /// True once every condition is complete (cached; an achievement without conditions is complete).
    bool IsComplete();
    void SetComplete(bool complete) { m_bComplete = complete; }
    bool WasCompleteAtAttemptStart() const { return m_bCompleteAtAttemptStart; }
    void SetCompleteAtAttemptStart(bool complete) { m_bCompleteAtAttemptStart = complete; }

    const TypeId& GetGuid() const { return m_Guid; }
    void SetGuid(uint32_t code) { m_Guid = TypeId(code, 0); }
    /// The mission name with the argument conditions' remaining counts filled in (when Arg0
    /// is set); only integer conversions up to the set arguments are formatted, anything
    /// else is shown literally.
    const char* GetMissionName();
    /// The mission name text as read.
    const char* GetMissionNameFormat() const { return m_MissionName.CStr(); }
    const char* GetMissionCategory() const { return m_MissionCategory.CStr(); }
    const char* GetMissionCompleteText() const { return m_MissionCompleteText.CStr(); }
    const char* GetMissionIconPath() const { return m_MissionIconPath.CStr(); }
    /// The Game Center name, or null when empty.
    const char* GetGameCenterName() const { return m_GameCenterName.IsEmpty() ? nullptr : m_GameCenterName.CStr(); }
    const char* GetLevelListDirName() const { return m_LevelListDirName.CStr(); }
    const KestStringRef& GetLevelSetType() const { return m_LevelSetType; }
    const char* GetLevelName() const { return m_LevelName.CStr(); }
    /// Takes the level the other names (its list, set and name) when this names none: a mission
    /// read back from the player's files, which keep no level, plays the table's.
    void TakeLevelFrom(const Achievement& other);
    KestSceneNode* GetMissionIcon() const { return m_MissionIcon.Get(); }
    void SetMissionName(const char* text) { m_MissionName.Assign(text); }
    void SetMissionCategory(const char* text) { m_MissionCategory.Assign(text); }
    void SetMissionCompleteText(const char* text) { m_MissionCompleteText.Assign(text); }
    void SetGameCenterName(const char* text) { m_GameCenterName.Assign(text); }
    /// Sets an argument text (index 0-2; the decimal Guid of a condition); ResolveArguments applies it.
    void SetArgument(int index, const char* text);
    /// Resolves Arg0-2 to conditions of this achievement (unset when empty or not found).
    void ResolveArguments();
    Condition* GetArgumentCondition(int index) const;

    AchievementGroup* GetGroup() const { return m_Group; }
    void SetGroup(AchievementGroup* group) { m_Group = group; }
    int32_t GetAttempts() const { return m_Attempts; }
    void SetAttempts(int32_t attempts) { m_Attempts = attempts; }
    void IncrementAttempts() { ++m_Attempts; }

    /// False without conditions; else true when every condition is Accumulative.
    bool AreAllConditionsAccumulative() const;
    /// True when some Accumulative condition is below its target.
    bool HasProgressToSave() const;
    Condition* FindConditionByGuid(uint32_t number) const;
    /// Resolves every condition's requirements against this achievement's conditions by
    /// class (a later condition of a class replaces an earlier one); false when one failed.
    bool ResolveRequirements();

    ConditionMap& GetConditions() { return m_Conditions; }
    const ConditionMap& GetConditions() const { return m_Conditions; }
    AchievementInformationMap& GetInformation() { return m_Information; }
    AchievementRewardMap& GetRewards() { return m_Rewards; }
    const AchievementRewardMap& GetRewards() const { return m_Rewards; }
    AchievementActivationMap& GetActivations() { return m_Activations; }
    const AchievementActivationMap& GetActivations() const { return m_Activations; }
    ConditionMap::iterator begin() { return m_Conditions.begin(); }
    ConditionMap::iterator end() { return m_Conditions.end(); }
    /// The conditions stored under T's type name (T derives from Condition).
    template <class T>
    std::vector<T*> GetChildrenOfType() const
    {
        std::vector<T*> out;
        auto range = m_Conditions.equal_range(*T::StaticType());
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(static_cast<T*>(it->second.Get()));
        return out;
    }
    /// The information nodes stored under T's type name.
    template <class T>
    std::vector<T*> GetInformationOfType() const
    {
        std::vector<T*> out;
        auto range = m_Information.equal_range(*T::StaticType());
        for (auto it = range.first; it != range.second; ++it)
            out.push_back(static_cast<T*>(it->second.Get()));
        return out;
    }

    /// Adds a child under its class type name (the achievement holds it).
    void AddCondition(Condition* condition);
    void AddInformation(AchievementInformation* information);
    void AddReward(AchievementReward* reward);
    void AddActivation(AchievementActivation* activation);

    /// Grant on every reward, in map order. What it paid settles the attempt (SettleAttempt):
    /// from then on a save writes the achievement as it stands.
    void GrantRewards();

    /// Level entered: resets the non-accumulative conditions unless complete at the previous attempt's start.
    void ResetForAttempt();
    /// Opens the attempt (a level entered): remembers the completion and every condition's
    /// remaining count as the attempt found them (consecutive ones without progress restart).
    /// The attempt is open from here until it is settled or abandoned.
    void OpenAttempt();
    /// Abandoned attempt: back to how the attempt found it (nothing when complete at the
    /// attempt's start). The attempt stays open: it may still be played on or retried.
    void RestoreToSnapshot();

    /// True from OpenAttempt until the attempt's result is settled or the attempt abandoned.
    /// While it is open, a completion or progress of the attempt is not the player's yet: a save
    /// writes the achievement as it stood when the attempt began (AttemptStartView).
    bool IsAttemptOpen() const { return m_bAttemptOpen; }
    /// The attempt's result is decided and paid: saves write the achievement as it stands.
    void SettleAttempt() { m_bAttemptOpen = false; }
    /// The attempt ends without its result (play left it unpaid): back to the snapshot, closed.
    void AbandonAttempt();

    /// While one lives, the achievement holds what it held when its open attempt began (its
    /// completion and every condition's remaining count), which is what a save made during the
    /// attempt writes; the attempt's own state is put back when it goes. Nothing changes for an
    /// achievement without an open attempt, one complete as it began, or one the attempt has
    /// not moved.
    class AttemptStartView
    {
    public:
        explicit AttemptStartView(Achievement* achievement);
        ~AttemptStartView();
        AttemptStartView(AttemptStartView&& other) noexcept;
        AttemptStartView(const AttemptStartView&) = delete;
        AttemptStartView& operator=(const AttemptStartView&) = delete;
        AttemptStartView& operator=(AttemptStartView&&) = delete;

        /// True when the achievement was put back for the save.
        bool IsShowingTheStart() const { return m_Achievement != nullptr; }

    private:
        Achievement* m_Achievement;
        bool m_bComplete;
        std::vector<std::pair<int32_t, bool>> m_Conditions;
    };

    // Builders for contracts made by game code; each returns the new child.
    Condition* AddCharacterDeathCondition(const char* characterName, int32_t count, bool accumulative);
    Condition* AddLevelScoreCondition(int32_t score, int32_t accuracy);
    Condition* AddLevelStartCondition(bool useName, bool useType, const char* listDirName);
    AchievementActivation* AddPlayerInventoryActivation(const char* itemGroup, const char* itemName);
    AchievementReward* AddCoinReward(int32_t amount);

protected:
    /// Reads the children of one element name through the registry of its kind.
    void ReadChildren(PropertyVisitor* visitor);
    void WriteChildren(PropertyVisitor* visitor);
    void MakeMissionIcon();

    int32_t m_Attempts;
    KestString m_LevelListDirName;
    KestStringRef m_LevelSetType;
    KestString m_LevelName;
    TypeId m_Guid;
    KestString m_MissionIconPath;
    KestString m_MissionName;
    KestString m_MissionCompleteText;
    KestString m_Args[3];
    Condition* m_ArgConditions[3];
    std::string m_FormattedMissionName;
    KestString m_MissionCategory;
    KestString m_GameCenterName;
    KestStrongRef<KestSceneNode> m_MissionIcon;
    ConditionMap m_Conditions;
    AchievementInformationMap m_Information;
    AchievementRewardMap m_Rewards;
    AchievementActivationMap m_Activations;
    bool m_bCompleteAtAttemptStart;
    bool m_bComplete;
    bool m_bAttemptOpen;
    AchievementGroup* m_Group;
};

// ---------------------------------------------------------------------------
// [SECTION] GeneratedAchievement
// ---------------------------------------------------------------------------

/// "GeneratedAchievement": a contract made at run time; Number counts its remaining uses
/// (-1: unlimited).
class GeneratedAchievement : public Achievement
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(GeneratedAchievement)

    GeneratedAchievement();
    ~GeneratedAchievement() override;

    /// The achievement's properties, then 'numb' "Number".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// When ConsumeUse answers true, writes the active missions file.
    void OnFoundComplete() override;
    /// When complete, ConsumeUse.
    void OnLoaded() override;
    bool IsGenerated() const override { return true; }

    /// Number > 0 or Number = -1.
    virtual bool HasUsesLeft() const;
    /// Decreases a positive Number; answers whether a new contract was made (never here).
    virtual bool ConsumeUse();

    int32_t GetNumber() const { return m_Number; }
    void SetNumber(int32_t number) { m_Number = number; }
    uint64_t GetSeed() const { return m_Seed; }
    void SetSeed(uint64_t seed) { m_Seed = seed; }

    /// A reward amount near base: base × (0.5u + 0.75) to the nearest 10 (5 rounds up), × 0.75.
    static float RandomiseAmount(int32_t base);
    /// The same with the uniform value given (0 ≤ u < 1).
    static float RandomiseAmountWith(int32_t base, float u);

protected:
    /// True once the mission manager has finished reading "Missions/Missions.xml".
    bool IsMissionTableLoaded() const;
    /// Writes "ActiveMissions.xml" through the mission manager.
    void WriteActiveMissionsFile();

    int32_t m_Number;
    uint64_t m_Seed;
};

// ---------------------------------------------------------------------------
// [SECTION] ChildNodeHolder
// ---------------------------------------------------------------------------

/// Which registry a holder creates its child through: the four children of an achievement,
/// then the mission files' achievements, groups and plain record nodes.
enum AchievementChildKind
{
    kAchievementChildCondition,
    kAchievementChildInformation,
    kAchievementChildReward,
    kAchievementChildActivation,
    kAchievementChildAchievement,
    kAchievementChildGroup,
    kAchievementChildNode,
};

/// A node through which a reader creates one child whose class the element's "Name" names;
/// when writing it writes the child's class name as "Name", then the child's properties.
class ChildNodeHolder : public KestNode
{
public:
    explicit ChildNodeHolder(AchievementChildKind kind, KestNode* child = nullptr);
    ~ChildNodeHolder() override;

    void VisitProperties(PropertyVisitor* visitor) override;
    /// Called with the new child before it reads itself (nothing here).
    virtual void TakeChild(KestNode* child) { (void)child; }

    KestNode* GetChild() const { return m_Child; }
    const char* GetNameText() const { return m_Name.CStr(); }

private:
    AchievementChildKind m_Kind;
    KestString m_Name;
    KestNode* m_Child;
};

/// The requirement form: reads one "ConditionRequirement" element into its embedded requirement.
class RequirementHolder : public KestNode
{
public:
    RequirementHolder() : m_bFound(false) {}
    explicit RequirementHolder(const ConditionRequirement& requirement) : m_bFound(true), m_Requirement(requirement) {}

    void VisitProperties(PropertyVisitor* visitor) override;

    bool IsFound() const { return m_bFound; }
    const ConditionRequirement& GetRequirement() const { return m_Requirement; }

private:
    bool m_bFound;
    KestString m_Name;
    ConditionRequirement m_Requirement;
};

/// Creates a node by class name through the registry of the kind; null when unregistered.
KestNode* CreateAchievementChild(AchievementChildKind kind, const TypeId& classId);

/// A holder that hands each new child to a function before the child reads itself (a list
/// reader sets the owning group or parent there).
template <class Base>
class CallbackChildNodeHolder : public ChildNodeHolder
{
public:
    CallbackChildNodeHolder(AchievementChildKind kind, const std::function<void(Base*)>& onCreated)
        : ChildNodeHolder(kind), m_OnCreated(onCreated)
    {
    }
    void TakeChild(KestNode* child) override
    {
        if (m_OnCreated)
            m_OnCreated(static_cast<Base*>(child));
    }

private:
    std::function<void(Base*)> m_OnCreated;
};

/// The next child of the element name as a new heap node of the class its "Name" names
/// (through the registry of the kind, which must create Base or a class derived from it), or
/// null when no child is left or its "Name" is missing, empty or unregistered; that element is
/// used up either way. The caller owns the node.
template <class Base>
Base* ReadAchievementChild(PropertyVisitor* visitor, const char* elementName, AchievementChildKind kind,
                           const std::function<void(Base*)>& onCreated = std::function<void(Base*)>())
{
    if (!visitor || !visitor->IsReading())
        return nullptr;
    CallbackChildNodeHolder<Base> holder(kind, onCreated);
    visitor->VisitChildNode(elementName, &holder);
    return static_cast<Base*>(holder.GetChild());
}
