#pragma once
// The condition kinds and the event records the mission manager passes to them.
//
// [SECTION] Event records: one per event kind, each naming the condition class that receives it
// [SECTION] Kinds that count events of this game
// [SECTION] Kinds of other games (races, vehicles, blocks): read and written, never counted
// [SECTION] Dispatch of one event to one achievement
//
// Every kind is created by its class name through NodeTypeRegistry<Condition>; text
// properties that name things are interned as keys after reading.

#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/Condition.h"

#include <cfloat>
#include <cstdint>

class CharacterDefinition;
class GameObject;

class CharacterDeathCondition;
class LevelScoreCondition;
class LevelCompleteCondition;
class LevelStartCondition;
class GameObjectDestroyCondition;
class CollectablePickupCondition;
class WeaponUpgradeCondition;
class ProjectileHitCondition;

/// The current level's elapsed time in seconds, as the time-window conditions read it.
typedef float (*ConditionLevelClock)();
/// Installs the clock (null: the default, the current level's clock); answers the previous one.
ConditionLevelClock SetConditionLevelClock(ConditionLevelClock clock);
float GetConditionLevelSeconds();

// ---------------------------------------------------------------------------
// [SECTION] Event records
// ---------------------------------------------------------------------------

struct CharacterDeathEvent
{
    typedef CharacterDeathCondition ConditionType;
    KestStringRef characterName;  // the dead character's definition name
};

struct LevelScoreEvent
{
    typedef LevelScoreCondition ConditionType;
    int32_t score;
    float accuracy;  // percent
};

struct LevelCompleteEvent
{
    typedef LevelCompleteCondition ConditionType;
    float accuracy;
    float timeValue;
};

struct LevelStartEvent
{
    typedef LevelStartCondition ConditionType;
    KestStringRef levelName;
    KestStringRef levelType;
    const char* listDirName;
};

struct GameObjectDestroyEvent
{
    typedef GameObjectDestroyCondition ConditionType;
    KestStringRef localTypeName;
};

struct CollectablePickupEvent
{
    typedef CollectablePickupCondition ConditionType;
    KestStringRef collectableType;
};

struct WeaponUpgradeEvent
{
    typedef WeaponUpgradeCondition ConditionType;
    KestStringRef weaponIdentifier;
    bool fullyUpgraded;
};

struct ProjectileHitEvent
{
    typedef ProjectileHitCondition ConditionType;
    GameObject* owner;
    GameObject* hitObject;
    KestStringRef projectileName;
    float distanceTravelled;
    int32_t bounceCount;
};

// ---------------------------------------------------------------------------
// [SECTION] Kinds that count events of this game
// ---------------------------------------------------------------------------

/// Deaths of characters of one kind, optionally N within a time window.
class CharacterDeathCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(CharacterDeathCondition)

    CharacterDeathCondition();
    void VisitProperties(PropertyVisitor* visitor) override;
    void Reset() override;
    void RestoreSnapshot() override;
    /// The display name of the character definition, null when unknown.
    const char* GetDescription() override;
    /// IconSceneGraphFileName, else the definition's folder + "ContractIconResource.xml".
    const char* GetIconPath() override;
    void Setup(int32_t count, bool accumulative, const char* characterName, float window);
    void HandleEvent(const CharacterDeathEvent& event);

    const char* GetCharacterName() const { return m_CharacterName.CStr(); }
    const KestStringRef& GetCharacterKey() const { return m_CharacterKey; }
    float GetKilledWithinTime() const { return m_KilledWithinTime; }

private:
    CharacterDefinition* FindDefinition() const;

    KestString m_CharacterName;
    KestStringRef m_CharacterKey;
    float m_KilledWithinTime;
    std::vector<float> m_KillTimes;
    std::string m_IconPath;
};

/// A level score (and accuracy) reached.
class LevelScoreCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(LevelScoreCondition)

    LevelScoreCondition();
    void VisitProperties(PropertyVisitor* visitor) override;
    float GetProgress() const override;
    void LoadIcon() override;
    void ReleaseIcon() override;
    const char* GetDescription() override { return "Score Condition"; }
    const char* GetIconPath() override;
    void Setup(int32_t score, int32_t accuracy);
    void HandleEvent(const LevelScoreEvent& event);

    /// The accuracy icon when loaded, else null.
    KestSceneNode* GetAccuracyIcon() { return IconIfLoaded(&m_AccuracyIcon); }
    int32_t GetScore() const { return m_Score; }
    int32_t GetPlayerOneAccuracy() const { return m_PlayerOneAccuracy; }
    int32_t GetCountedAccuracy() const { return m_CountedAccuracy; }

private:
    int32_t m_Score;
    int32_t m_PlayerOneAccuracy;
    int32_t m_LastScore;
    float m_LastAccuracy;
    int32_t m_CountedAccuracy;
    KestSceneNode m_AccuracyIcon;
};

/// A level completed (with accuracy and time thresholds).
class LevelCompleteCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(LevelCompleteCondition)

    LevelCompleteCondition();
    void VisitProperties(PropertyVisitor* visitor) override;
    const char* GetIconPath() override;
    void Setup(int32_t accuracy, float timeValue);
    void HandleEvent(const LevelCompleteEvent& event);
    int32_t GetPlayerOneAccuracy() const { return m_PlayerOneAccuracy; }

private:
    int32_t m_PlayerOneAccuracy;
    float m_TimeRemaining;
};

/// A level started (by list folder, name and type).
class LevelStartCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(LevelStartCondition)

    LevelStartCondition();
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Takes the texts given (null keeps the current ones); only the name and/or type the flags
    /// name take part in matching.
    void Setup(bool useName, bool useType, const char* listDirName, const char* levelName = nullptr,
               const char* levelType = nullptr);
    void HandleEvent(const LevelStartEvent& event);
    const char* GetListDirName() const { return m_ListDirName.CStr(); }

private:
    KestString m_ListDirName;
    KestString m_LevelName;
    KestStringRef m_LevelNameKey;
    KestString m_LevelType;
    KestStringRef m_LevelTypeKey;
};

/// A game object of one local type destroyed (any with the name empty).
class GameObjectDestroyCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(GameObjectDestroyCondition)

    void VisitProperties(PropertyVisitor* visitor) override;
    void HandleEvent(const GameObjectDestroyEvent& event);

private:
    KestString m_LocalTypeName;
    KestStringRef m_Key;
};

/// A collectable of one type picked up (an empty type matches nothing).
class CollectablePickupCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(CollectablePickupCondition)

    void VisitProperties(PropertyVisitor* visitor) override;
    void HandleEvent(const CollectablePickupEvent& event);

private:
    KestString m_CollectableType;
    KestStringRef m_Key;
};

/// A weapon upgraded (optionally to the last level of every track).
class WeaponUpgradeCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(WeaponUpgradeCondition)

    WeaponUpgradeCondition() : m_bIsFullyUpgraded(false) {}
    void VisitProperties(PropertyVisitor* visitor) override;
    void HandleEvent(const WeaponUpgradeEvent& event);

private:
    KestString m_WeaponIdentifier;
    KestStringRef m_Key;
    bool m_bIsFullyUpgraded;
};

/// A projectile hit between the player and another object.
class ProjectileHitCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(ProjectileHitCondition)

    ProjectileHitCondition();
    void VisitProperties(PropertyVisitor* visitor) override;
    void HandleEvent(const ProjectileHitEvent& event);

private:
    bool WithinLimits(const ProjectileHitEvent& event) const;

    bool m_bPlayerIsOwner;
    bool m_bHitSelf;
    bool m_bInterestedInOwnerRider;
    bool m_bInterestedInCollisionObjRider;
    KestString m_ProjectileOwnerName;
    KestStringRef m_OwnerKey;
    KestString m_CollisionObjectName;
    KestStringRef m_CollisionKey;
    KestString m_ProjectileName;
    KestStringRef m_ProjectileKey;
    float m_DistanceTravelled;
    int32_t m_BounceCount;
};

// ---------------------------------------------------------------------------
// [SECTION] Kinds of other games
// ---------------------------------------------------------------------------

class DestructibleBlockBreakCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(DestructibleBlockBreakCondition)
    DestructibleBlockBreakCondition() : m_bRequiresSuperSmash(false), m_bRequiresMegaSmash(false) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    bool m_bRequiresSuperSmash;
    bool m_bRequiresMegaSmash;
};

class StartRaceCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(StartRaceCondition)
    StartRaceCondition() : m_Theme(-1), m_Level(-1) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    int32_t m_Theme;
    KestString m_LevelSet;
    KestStringRef m_LevelSetKey;
    int32_t m_Level;
    KestString m_Vehicle;
    KestStringRef m_VehicleKey;
    KestString m_Rider;
    KestStringRef m_RiderKey;
};

class FinishRaceCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(FinishRaceCondition)
    FinishRaceCondition()
        : m_RequirePosition(-1), m_BetterThanPosition(-1), m_BetterThanTime(-1.0f), m_OvertakeWithinTime(-1.0f)
    {
    }
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    int32_t m_RequirePosition;
    int32_t m_BetterThanPosition;
    float m_BetterThanTime;
    float m_OvertakeWithinTime;
};

class LevelSetCompleteCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(LevelSetCompleteCondition)
    LevelSetCompleteCondition() : m_Theme(-1), m_RequirePosition(-1), m_BetterThanPosition(-1) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    int32_t m_Theme;
    KestString m_LevelSet;
    KestStringRef m_LevelSetKey;
    KestString m_Vehicle;
    KestStringRef m_VehicleKey;
    KestString m_Rider;
    KestStringRef m_RiderKey;
    int32_t m_RequirePosition;
    int32_t m_BetterThanPosition;
};

class MaxVehicleSpeedCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(MaxVehicleSpeedCondition)
    MaxVehicleSpeedCondition() : m_RequireSpeed(-1.0f) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    float m_RequireSpeed;
};

class LevelDistanceCondition : public Condition
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(LevelDistanceCondition)
    LevelDistanceCondition() : m_RequiredDistance(-1.0f) {}
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    float m_RequiredDistance;
};

// ---------------------------------------------------------------------------
// [SECTION] Dispatch
// ---------------------------------------------------------------------------

/// Passes the event to every condition of the event's kind whose requirements are met;
/// answers whether the achievement is complete afterwards. A complete achievement receives
/// nothing (the answer is then true).
template <class Event>
bool DispatchAchievementEvent(Achievement* achievement, const Event& event)
{
    typedef typename Event::ConditionType ConditionType;
    if (!achievement || achievement->IsComplete())
        return achievement != nullptr;
    ConditionMap& conditions = achievement->GetConditions();
    auto range = conditions.equal_range(*ConditionType::StaticType());
    for (auto it = range.first; it != range.second; ++it)
    {
        ConditionType* condition = static_cast<ConditionType*>(it->second.Get());
        if (condition->AreRequirementsMet())
            condition->HandleEvent(event);
    }
    return achievement->IsComplete();
}

/// Registers the fourteen condition kinds in NodeTypeRegistry<Condition> and the general registry.
bool RegisterConditionKinds();
/// Registers Achievement and GeneratedAchievement in the general registry.
bool RegisterAchievementTypes();
