#pragma once
// The hunt's ground vehicles and the crews that ride them. The vehicles drive by the enemy
// drive behaviours of their definitions and throw up dust while on the ground:
// - the jeep fires bursts of three shots;
// - the tank fires single shots and between them sends its gunner out of the hatch for two
//   bursts; the gunner cannot be hit while it sits inside;
// - the motorbike carries a rider and a gunner; with both gone it spins, leaps and explodes,
//   and without its rider it neither leaps gaps nor survives landing from a jump;
// - the mini track tank lobs shells up and to the left, steeper and harder at a flying player.
// A crew member is a character of its own that the vehicle activates beside itself and joins
// to its body; it dies with the vehicle and goes with it.

#include "HuntGame/Objects/DabbetHunterEnemy.h"

/// The base of the vehicles (type 'vbas'): ground dust.
class DabbetHunterEnemyLandVehicleBase : public DabbetHunterEnemy,
                                         public TypedInfoAccessor<DabbetHunterEnemyLandVehicleBaseInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('v', 'b', 'a', 's')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyLandVehicleBaseInfo)

    DabbetHunterEnemyLandVehicleBase();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    using DabbetHunterEnemy::Update;
    /// The hunt enemy's update, then the ground dust.
    bool Update(World* world) override;
    /// The "GroundDust" emitter pauses in the air; on the ground, once it has paused by itself,
    /// it starts again after a short delay with a new limit and a rate that grows with speed.
    virtual void UpdateGroundDust(World* world);
    /// In the air it rises no higher than the lowest of the HUD's boxes across the view: the
    /// strip along the top, the tallies under the pause button and the gun boxes down the right.
    /// A picture that turns as it flies (a wreck spinning off) counts with the height its turn
    /// may reach. Rising to them, it goes on along their bottom edge and falls from there.
    void KeepUnderTheHudsBoxes();

    float GetDustTimer() const { return m_DustTimer; }

private:
    float m_DustTimer;
};

/// The jeep (type 'jeep'): bursts of three shots.
class DabbetHunterEnemyJeep01 : public DabbetHunterEnemyLandVehicleBase,
                                public TypedInfoAccessor<DabbetHunterEnemyJeep01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('j', 'e', 'e', 'p')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyJeep01Info)

    static const BurstRhythm kRhythm;

    DabbetHunterEnemyJeep01();

    /// The vehicle's spawn, its health bar; the first burst after 2 s.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// Bursts, asked for only while on the ground.
    void UpdateWeapons() override;
};

/// The tank (type 'peta').
class DabbetHunterEnemyTank01 : public DabbetHunterEnemyLandVehicleBase,
                                public TypedInfoAccessor<DabbetHunterEnemyTank01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 't', 'a')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyTank01Info)

    /// Firing states.
    enum
    {
        kStart = 0,
        kRearm = 1,
        kFiring = 2,
        kHatchStart = 3,
        kHatchDelay = 4,
        kGunnerOut = 5,
    };
    static constexpr float kFirstDelay = 2.0f;
    static constexpr float kPause = 2.0f;
    static constexpr float kPauseWithGunner = 3.0f;
    static constexpr float kHatchWait = 2.0f;

    DabbetHunterEnemyTank01();
    ~DabbetHunterEnemyTank01() override;

    /// The vehicle's spawn, its health bar; the first shot after 2 s.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation; the gunner climbs in at the hatch.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// The character's deactivation; an active gunner goes with the tank.
    void Deactivate(bool informSpawnPoint) override;
    /// The character's death; an active gunner dies with the tank.
    bool TryDeathBehaviour() override;
    /// Single shots; after each one an active gunner is sent out of the hatch.
    void UpdateWeapons() override;

    int32_t GetFiringState() const { return m_FiringState; }
    GameCharacter* GetGunner() const { return m_Gunner.Get(); }

private:
    bool IsGunnerActive() const { return IsCrewActive(m_Gunner.Get()); }

    int32_t m_FiringState;
    float m_HatchDelay;
    KestWeakRef<GameCharacter> m_Gunner;
};

/// The tank's gunner (type 'petg').
class DabbetHunterEnemyTank01Gunner : public DabbetHunterEnemy,
                                      public TypedInfoAccessor<DabbetHunterEnemyTank01GunnerInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 't', 'g')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyTank01GunnerInfo)

    /// Firing states.
    enum
    {
        kStart = 0,
        kFiring = 1,
        kGoIn = 2,
        kWaitOut = 3,
    };
    static const BurstRhythm kRhythm;
    static constexpr float kFirstDelay = 1.0f;
    static constexpr int32_t kBurstsPerOuting = 2;

    DabbetHunterEnemyTank01Gunner();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation; the gunner waits until it is out.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// No body while it sits in the tank.
    int IsBodyActive() override;
    /// Never hit while it sits in the tank.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    /// Out of the hatch: two bursts, then back in.
    void UpdateWeapons() override;
    /// A crew member rides its vehicle until killed and leaves with it: left behind on its
    /// own while the vehicle still shows, it would leave the vehicle bare (a bike without its
    /// two riders crashes).
    bool IsRemovedWhenLeftBehind() override { return false; }

    int32_t GetFiringState() const { return m_FiringState; }
    int32_t GetBurstSeries() const { return m_BurstSeries; }

private:
    bool IsInTank() const;

    int32_t m_BurstSeries;
    int32_t m_FiringState;
};

/// The mini track tank (type 'pemt'): lobbed shells.
class DabbetHunterEnemyMiniTrackTank01 : public DabbetHunterEnemyLandVehicleBase,
                                         public TypedInfoAccessor<DabbetHunterEnemyMiniTrackTank01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'm', 't')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyMiniTrackTank01Info)

    static constexpr float kFirstDelay = 2.0f;
    static constexpr float kPause = 5.0f;

    DabbetHunterEnemyMiniTrackTank01();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// One shell every 5 s from the ground, lobbed by the player's height when it flies.
    void UpdateWeapons() override;
};

/// The motorbike (type 'pemo').
class DabbetHunterEnemyMotorbike01 : public DabbetHunterEnemyLandVehicleBase,
                                     public TypedInfoAccessor<DabbetHunterEnemyMotorbike01Info>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'm', 'o')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyMotorbike01Info)

    /// Crash states.
    enum
    {
        kRiding = 0,
        kCrashing = 2,
    };
    /// The upward push of the crash's leap.
    static constexpr float kCrashLeap = 700.0f;

    DabbetHunterEnemyMotorbike01();
    ~DabbetHunterEnemyMotorbike01() override;

    /// The vehicle's spawn and its health bar.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation with its gunner and rider aboard; the health bar shows.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// The character's deactivation; the active crew goes with the bike.
    void Deactivate(bool informSpawnPoint) override;
    /// The character's death; the active crew dies with the bike.
    bool TryDeathBehaviour() override;
    using DabbetHunterEnemyLandVehicleBase::Update;
    /// The vehicle's update; with both crew members gone the bike crashes.
    bool Update(World* world) override;
    /// Never hit while crashing.
    int CanTakeHit(KestNode* attacker, const TypeId* hitKind) override;
    /// No body while it spins.
    int IsBodyActive() override;
    /// Only with its rider aboard (or without a rider at all).
    bool CanJumpGaps() override;
    /// A riderless bike landing from a jump on a face whose normal points left dies.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;

    GameCharacter* GetGunner() const { return m_Gunner.Get(); }
    GameCharacter* GetRider() const { return m_Rider.Get(); }
    int32_t GetCrashState() const { return m_CrashState; }

private:
    KestWeakRef<GameCharacter> m_Gunner;
    KestWeakRef<GameCharacter> m_Rider;
    int32_t m_CrashState;
};

/// The motorbike's rider (type 'pemr'): the hunt enemy as it is.
class DabbetHunterEnemyMotorbike01Rider : public DabbetHunterEnemy,
                                          public TypedInfoAccessor<DabbetHunterEnemyMotorbike01RiderInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'm', 'r')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyMotorbike01RiderInfo)

    DabbetHunterEnemyMotorbike01Rider();
    /// A crew member rides its vehicle until killed and leaves with it: left behind on its
    /// own while the vehicle still shows, it would leave the vehicle bare (a bike without its
    /// two riders crashes).
    bool IsRemovedWhenLeftBehind() override { return false; }
};

/// The motorbike's gunner (type 'pemg'): bursts to the rear.
class DabbetHunterEnemyMotorbike01Gunner : public DabbetHunterEnemy,
                                           public TypedInfoAccessor<DabbetHunterEnemyMotorbike01GunnerInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 'm', 'g')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemyMotorbike01GunnerInfo)

    static const BurstRhythm kRhythm;

    DabbetHunterEnemyMotorbike01Gunner();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation, always facing left.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    void UpdateWeapons() override;
    /// A crew member rides its vehicle until killed and leaves with it: left behind on its
    /// own while the vehicle still shows, it would leave the vehicle bare (a bike without its
    /// two riders crashes).
    bool IsRemovedWhenLeftBehind() override { return false; }
};
