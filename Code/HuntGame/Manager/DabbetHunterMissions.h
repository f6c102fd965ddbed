#pragma once
// The hunt's mission nodes and the mission manager that counts them.
//
// [SECTION] Play modes
// [SECTION] Node classes: the weapon activation, the two conditions, the level information
// [SECTION] Hunt events: a shooting-range hit and a level start, walked over the live groups
// [SECTION] DabbetHunterMissionManager
//
// Mission files and "ActiveMissions.xml" create the four node classes by their class names
// (RegisterHuntMissionTypes). The two hunt events reach any mission manager through the free
// functions below, so a caller holding the game's MissionManager needs no cast. Main thread.

#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

class DabbetHunterLevelStartCondition;
class ShootingGalleryTargetHitCondition;

// ---------------------------------------------------------------------------
// [SECTION] Play modes
// ---------------------------------------------------------------------------

/// The play modes a level runs in; their names are the start-up mode tables' (HuntStartupTables.h).
enum HuntPlayMode
{
    kHuntPlayDefault = 0,
    kHuntPlayTargetsDefault = 1,
    kHuntPlayTargetsDabbet = 2,
    kHuntPlayStampede = 3,
    kHuntPlayStampedeEast = 4,
    kHuntPlayStampedeWest = 5,
    kHuntPlaySeitanFlockEast = 7,
    kHuntPlaySeitanFlockWest = 8,
    kHuntPlaySeitanFlockUpperEast = 10,
    kHuntPlaySeitanFlockUpperWest = 11,
};

// ---------------------------------------------------------------------------
// [SECTION] Node classes
// ---------------------------------------------------------------------------

/// A weapon requirement with an icon of its own: the stat it asks for, else its category.
class DabbetHunterWeaponAchievementActivation : public WeaponAchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(DabbetHunterWeaponAchievementActivation)
    /// Enters the class in the registries mission files create it through.
    static bool RegisterType();

    /// The base's properties; reading reloads the icon.
    void VisitProperties(PropertyVisitor* visitor) override;
    KestSceneNode* GetIcon() override { return &m_IconScene; }

    /// The icon file the requirement shows, or null (a category outside the five).
    const char* GetIconFile() const;

private:
    void LoadIconScene();

    KestSceneNode m_IconScene;
};

/// What a shooting-range target reports of a hit.
struct ShootingGalleryHit
{
    typedef ShootingGalleryTargetHitCondition ConditionType;
    bool bullseye;
    TypeName targetType;
};

/// What a level start reports to the hunt's level-start conditions.
struct HuntLevelStartEvent
{
    typedef DabbetHunterLevelStartCondition ConditionType;
    bool stampede;
};

/// Hits on shooting-range targets of one kind (any kind with DirName empty), optionally
/// bullseyes only, optionally all of them within a time window.
class ShootingGalleryTargetHitCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(ShootingGalleryTargetHitCondition)
    /// Enters the class in the registries mission files create it through.
    static bool RegisterType();

    ShootingGalleryTargetHitCondition();

    /// The base's properties, 'breq' "BullseyeRequired", 'hwit' "HitsWithinTime", 'dnam'
    /// "DirName"; reading resolves the target.
    void VisitProperties(PropertyVisitor* visitor) override;
    void Reset() override;
    void RestoreSnapshot() override;
    /// DisplayName, or null when the target's definition gave none.
    const char* GetDescription() override { return m_DisplayName.empty() ? nullptr : m_DisplayName.c_str(); }
    const char* GetIconPath() override;

    virtual void Init(int32_t count, bool accumulative, const char* dirName, bool bullseyeRequired,
                      float hitsWithinTime);
    void OnHit(const ShootingGalleryHit& hit);
    void HandleEvent(const ShootingGalleryHit& hit) { OnHit(hit); }

    const TypeName& GetTargetType() const { return m_TargetType; }
    const char* GetDirName() const { return m_DirName.CStr(); }
    bool IsBullseyeRequired() const { return m_bBullseyeRequired; }

private:
    /// The target's type from DirName and its display name from its definition file.
    void ResolveTarget();

    std::string m_IconPath;
    TypeName m_TargetType;
    KestString m_DirName;
    std::string m_DisplayName;
    bool m_bBullseyeRequired;
    float m_HitsWithinTime;
    std::vector<float> m_HitTimes;
};

/// Levels started as a stampede.
class DabbetHunterLevelStartCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(DabbetHunterLevelStartCondition)
    /// Enters the class in the registries mission files create it through.
    static bool RegisterType();

    DabbetHunterLevelStartCondition() : m_bIsStampede(false) {}

    /// The base's properties, then 'ista' "IsStampede".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Counts a stampede level start when the condition asks for one.
    void HandleEvent(const HuntLevelStartEvent& event);

    bool IsStampede() const { return m_bIsStampede; }

private:
    bool m_bIsStampede;
};

/// How a mission is played: play mode, lighting mode and the character to use.
class DabbetHunterLevelAchievementInformation : public AchievementInformation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(DabbetHunterLevelAchievementInformation)
    /// Enters the class in the registries mission files create it through.
    static bool RegisterType();

    DabbetHunterLevelAchievementInformation() : m_LightingMode(1), m_PlayMode(kHuntPlayDefault) {}

    /// 'pmod' "PlayMode" and 'lmod' "LightingMode" by name, then 'ctus' "CharacterToUse".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The icon path when set, else the scene of the lighting and play-mode items.
    const char* GetIconPath() override;

    bool Init(int32_t playMode, int32_t lightingMode, const char* characterName);
    /// A name the table lacks leaves the mode unchanged.
    void SetPlayModeByName(const char* name);
    void SetLightingModeByName(const char* name);
    /// The first name of the table with the mode's value, or null.
    const char* GetPlayModeName() const;
    const char* GetLightingModeName() const;

    int32_t GetPlayMode() const { return m_PlayMode; }
    int32_t GetLightingMode() const { return m_LightingMode; }
    const char* GetCharacterToUse() const { return m_CharacterToUse.CStr(); }
    const TypeName& GetCharacterType() const { return m_CharacterType; }

private:
    void SetCharacter(const char* name);

    int32_t m_LightingMode;
    int32_t m_PlayMode;
    KestString m_CharacterToUse;
    TypeName m_CharacterType;
};

// ---------------------------------------------------------------------------
// [SECTION] Hunt events
// ---------------------------------------------------------------------------

/// A hit on a shooting-range target, passed to the target-hit conditions of the manager's
/// persistent group, then of its current group; nothing without a manager.
void ReportShootingGalleryHit(MissionManager* manager, int bullseye, const TypeName& targetType);
void DispatchTargetHit(MissionManager* manager, const ShootingGalleryHit& hit);
/// A level start, passed the same way to the hunt's level-start conditions; only a stampede
/// start counts.
void DispatchLevelStart(MissionManager* manager, bool stampede);
/// The current group's first active mission is played as a stampede (its first level
/// information names a stampede play mode).
bool IsStampedeContract(MissionManager* manager);

// ---------------------------------------------------------------------------
// [SECTION] DabbetHunterMissionManager
// ---------------------------------------------------------------------------

/// The hunt's mission manager: the save slot keeps the attempts of the open series missions.
class DabbetHunterMissionManager : public MissionManager
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// Up to three open missions of the "Hunting Series" of the first theme whose series is
    /// unfinished (complete groups and "Persistent" skipped); always true.
    bool CollectActiveAchievements(std::vector<Achievement*>* out) override;

    void DispatchTargetHit(const ShootingGalleryHit& hit) { ::DispatchTargetHit(this, hit); }
    void DispatchLevelStart(bool stampede) { ::DispatchLevelStart(this, stampede); }
};

/// Enters a mission node class under its class name in the registry of its base and in the
/// general one (parameter documentation, plain node files); a class already there stays.
template <class T, class Base>
bool RegisterHuntMissionType()
{
    const bool own = NodeTypeRegistry<Base>::Instance().Find(*T::StaticType()) || RegisterNodeType<T, Base>();
    const bool general =
        NodeTypeRegistry<KestNode>::Instance().Find(*T::StaticType()) || RegisterNodeType<T, KestNode>();
    return own && general;
}
