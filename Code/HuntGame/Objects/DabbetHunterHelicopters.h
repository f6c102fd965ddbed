#pragma once
// The hunt's helicopters. Each flies to a point near the right edge of the view at a height
// that changes in timed phases (or follows a flying player), climbs over terrain ahead and
// over ground vehicles, throws up dust near the ground, and when shot down spins until its
// first solid contact (or, killed outright, explodes at once). They are never removed for
// drifting behind the player.
// - Heli01 does not fire itself: it carries a gunner that fires only at a flying player and
//   falls out when the helicopter goes down;
// - the shielded helicopter alternates 3 s under its shield (out of reach, silent) with 5 s
//   of bursts, and always holds at the right edge;
// - the boss fires pairs at the player.

#include "HuntGame/Objects/DabbetHunterEnemy.h"

class KestSpriteHandle;

/// The helicopters' base (type 'hbas'): flight, ground dust and the spin down.
class DabbetHunterEnemyHeliBase : public DabbetHunterEnemy, public TypedInfoAccessor<DabbetHunterEnemyHeliBaseInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('h', 'b', 'a', 's')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyHeliBaseInfo)

    /// Height phases: two timed hover heights, then following a flying player.
    enum
    {
        kPhaseHighStart = 0,
        kPhaseHigh = 1,
        kPhaseLowStart = 2,
        kPhaseLow = 3,
        kPhaseFollowStart = 4,
        kPhaseFollow = 5,
    };
    /// A killing hit of this much damage or more destroys the helicopter without a spin.
    static constexpr int32_t kOutrightDamage = 350;

    DabbetHunterEnemyHeliBase();

    /// A killing hit of 350 or more skips the spin; then the enemy's hit.
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override;
    /// While going down, the first solid contact requests the death; else the enemy's decision.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    /// The hunt enemy's spawn and the health bar at the class's offset.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    using DabbetHunterEnemy::Update;
    /// The hunt enemy's update, the flight while alive (the crash check while it goes down),
    /// then the ground dust.
    bool Update(World* world) override;
    /// The hunt enemy's activation: bar shown, rotor started, the flight from where it is.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// "HeliSpinDeath" when its definition has one and it was not killed outright.
    bool TryDeathBehaviour() override;
    bool IsRemovedWhenLeftBehind() override { return false; }

    /// The "GroundDust" emitter follows the ground below while it is near.
    virtual void UpdateGroundDust(World* world);
    /// One step of the flight towards the target point; initial starts at the wanted velocity.
    virtual void UpdateFlight(bool initial);
    /// While it goes down: once its fall has reached the ground (from where its middle was a
    /// step ago to its bottom now), its death is requested, so it explodes and its kill counts
    /// even where contacts cannot stop it (the ground's fixtures report no contact to it, and
    /// the boss and the shielded helicopter refuse every contact). Whether it crashed.
    bool UpdateCrash(World* world);
    /// Where the health bar sits, relative to the helicopter.
    virtual const Vector3& GetHealthBarOffset();

    const Vector2& GetTargetPoint() const { return m_TargetPoint; }
    int32_t GetPhase() const { return m_Phase; }
    float GetPhaseTimer() const { return m_PhaseTimer; }
    float GetHoverHeight() const { return m_HoverHeight; }
    float GetTerrainHoldTimer() const { return m_TerrainHoldTimer; }
    bool IsShotDownOutright() const { return m_bShotDownOutright; }

    /// The player's definition says it is an air vehicle.
    static bool IsFlying(GameCharacter* player);
    /// The character as a helicopter, or null.
    static DabbetHunterEnemyHeliBase* AsHelicopter(GameCharacter* character);

private:
    /// The target's height from the terrain ahead, the ground below and the phase.
    void UpdateHeightTarget(World* world, GameCharacter* player);
    /// The target's x near the right edge of the view.
    void UpdateEdgeTarget(GameCharacter* player);
    /// Where the open part of the view lets the target go: its highest and lowest y and its
    /// leftmost and rightmost x (unbounded without a hunt HUD).
    struct OpenViewLimits
    {
        float highest;
        float lowest;
        float leftmost;
        float rightmost;
    };
    /// The target kept in the open part of the view (when a hunt HUD shows): lowered so that
    /// the helicopter and its rotor stay under the HUD's top boxes (but no lower than 36 over
    /// the ground), and left of the HUD's column on the right, where the sights reach it.
    void KeepUnderTheHud(World* world, OpenViewLimits* limits);
    /// The target raised over a ground vehicle beneath it, as far as the view allows: where it
    /// has no room that high, the helicopter keeps as high as it can beside the vehicle.
    void ClearGroundVehicles(const OpenViewLimits& limits);
    /// The target kept clear of the places of the helicopters that come before this one
    /// (Heli01, then the shielded one, then the boss).
    void KeepApart(const OpenViewLimits& limits);
    /// The target kept where the helicopters after this one (active and alive) find room beside
    /// it in the view, each on the side it is on: they keep beside it rather than over it, and
    /// neither flies through the other (a ground vehicle's clearance gives way to this).
    void LeaveRoomForLaterOnes(const OpenViewLimits& limits);
    /// Where all it draws lies, the health bar with it at its own place over it whether shown
    /// or not, in world units.
    DrawnExtent DrawnWithBar();
    /// Whether all it draws lies beyond the view's left or right edge (false without a screen).
    bool IsOutOfSight();
    /// How far it reaches up over its position (all it draws, or its body).
    float GetDrawnHeight();
    /// The health bar shown while the helicopter and its bar lie whole across the view (when a
    /// hunt HUD shows), drawn lower where it would reach in among the HUD's boxes: never alone,
    /// nor behind the boxes.
    void ShowHealthBarInView();
    /// Half the helicopter's width: its current behaviour's picture's, else its body's.
    float GetHalfWidth();

    Vector2 m_TargetPoint;
    float m_TerrainHoldTimer;
    float m_EdgeHoldTimer;
    float m_PhaseTimer;
    float m_HoverHeight;
    int32_t m_Phase;
    bool m_bShotDownOutright;
    Vector2 m_PlayerScreenPoint;
};

/// The helicopter with a gunner (type 'pehe').
class DabbetHunterEnemyHeli01 : public DabbetHunterEnemyHeliBase, public TypedInfoAccessor<DabbetHunterEnemyHeli01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'h', 'e')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyHeli01Info)

    DabbetHunterEnemyHeli01();
    ~DabbetHunterEnemyHeli01() override;

    /// The helicopter's activation with its gunner aboard.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// The gunner does the firing.
    void UpdateWeapons() override {}
    /// The helicopter's death; the gunner falls out with a spin, else dies with it.
    bool TryDeathBehaviour() override;
    /// The character's dying, with a terrain explosion.
    void BeginDying() override;
    const Vector3& GetHealthBarOffset() override;

    GameCharacter* GetGunner() const { return m_Gunner.Get(); }

private:
    KestWeakRef<GameCharacter> m_Gunner;
};

/// Heli01's gunner (type 'pehg'): pairs at a flying player only.
class DabbetHunterEnemyHeli01Gunner : public DabbetHunterEnemy,
                                      public TypedInfoAccessor<DabbetHunterEnemyHeli01GunnerInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'h', 'g')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyHeli01GunnerInfo)

    /// Firing states.
    enum
    {
        kStartShooting = 0,
        kShooting = 1,
        kStartIdling = 2,
        kIdling = 3,
    };
    /// The player's kill score for a gunner falling from its helicopter.
    static constexpr int32_t kFallingKillScore = 1000;

    DabbetHunterEnemyHeli01Gunner();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation; shooting at a flying player, else idling.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// A body only while it falls.
    int IsBodyActive() override;
    /// Hit only while it falls.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    /// The player's kill scores 1000; then the enemy's hit.
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override;
    bool IsRemovedWhenLeftBehind() override { return false; }
    void UpdateWeapons() override;

    int32_t GetFiringState() const { return m_FiringState; }

private:
    bool IsFalling() const;

    int32_t m_FiringState;
};

/// The shielded helicopter (type 'pesh').
class DabbetHunterEnemyShieldedHeli01 : public DabbetHunterEnemyHeliBase,
                                        public TypedInfoAccessor<DabbetHunterEnemyShieldedHeli01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 's', 'h')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyShieldedHeli01Info)

    /// Shield states.
    enum
    {
        kRaise = 0,
        kRaised = 1,
        kLower = 2,
        kLowered = 3,
    };
    static constexpr float kShieldTime = 3.0f;
    static constexpr float kOpenTime = 5.0f;

    DabbetHunterEnemyShieldedHeli01();
    ~DabbetHunterEnemyShieldedHeli01() override;

    /// The enemy's set-up, then the shield's sprite from the "ShieldedHeliShield" effect node.
    bool Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
              CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint) override;
    /// The helicopter's activation, the shield going up.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// Never while the shield is up.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    using DabbetHunterEnemyHeliBase::Update;
    /// The helicopter's update, then the shield.
    bool Update(World* world) override;
    /// Pairs while the shield is down; straight ahead otherwise.
    void UpdateWeapons() override;
    void OnBeginContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    void OnEndContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    void OnIntersection(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    /// Every contact disabled.
    int OnPreSolve(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*, const b2Manifold*) override
    {
        return 0;
    }
    const Vector3& GetHealthBarOffset() override;

    int32_t GetShieldState() const { return m_ShieldState; }
    float GetShieldTimer() const { return m_ShieldTimer; }
    KestSpriteHandle* GetShieldSprite() const { return m_ShieldSprite.Get(); }

private:
    void UpdateShield();
    /// The shield's sprite restarted in the playback mode.
    void PlayShield(int mode);

    KestWeakRef<KestSpriteHandle> m_ShieldSprite;
    float m_ShieldTimer;
    int32_t m_ShieldState;
};

/// The boss helicopter (type 'hbos'): pairs at the player.
class DabbetHunterEnemyHeliBoss01 : public DabbetHunterEnemyHeliBase,
                                    public TypedInfoAccessor<DabbetHunterEnemyHeliBoss01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('h', 'b', 'o', 's')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyHeliBoss01Info)

    static const BurstRhythm kRhythm;

    DabbetHunterEnemyHeliBoss01();

    /// The helicopter's spawn; the first pair after 2 s.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    void UpdateWeapons() override;
    void OnBeginContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    void OnEndContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    void OnIntersection(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override {}
    /// Every contact disabled.
    int OnPreSolve(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*, const b2Manifold*) override
    {
        return 0;
    }
    const Vector3& GetHealthBarOffset() override;
};
