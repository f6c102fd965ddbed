#pragma once
// The hunt's enemies that are animals rather than soldiers:
// - the worm, the hunt enemy as it is (everything it does comes from its definition);
// - the sheep, which dies at once, without any push, when it touches a character, and the
//   hunt's own sheep type built on it;
// - the super sheep, a flying sheep that crosses the view from right to left at a fixed
//   speed, keeps near the height the player had when it came, and climbs over what lies ahead.

#include "HuntGame/Objects/DabbetHunterEnemy.h"

/// The worm (type 'worm').
class DabbetHunterWorm : public DabbetHunterEnemy, public TypedInfoAccessor<DabbetHunterWormInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'o', 'r', 'm')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterWormInfo)

    DabbetHunterWorm();
};

/// The sheep (type 'shee').
class Sheep : public DabbetHunterEnemy, public TypedInfoAccessor<SheepInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'h', 'e', 'e')
    DABBET_HUNTER_ENEMY_IDENTITY(SheepInfo)

    Sheep();

    /// Touching a character requests the sheep's death (it explodes at the next step) and
    /// disables the contact; other contacts are the enemy's decision.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
};

/// The hunt's sheep (type 'pshe').
class DabbetHunterSheep : public Sheep, public TypedInfoAccessor<DabbetHunterSheepInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 's', 'h', 'e')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterSheepInfo)

    DabbetHunterSheep();
};

/// The flying sheep (type 'pssh').
class DabbetHunterSuperSheep : public DabbetHunterSheep, public TypedInfoAccessor<DabbetHunterSuperSheepInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 's', 's', 'h')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterSuperSheepInfo)

    /// Flight constants (world units and seconds; y grows upwards).
    static constexpr float kSpeedX = -275.0f;
    static constexpr float kSpeedY = 450.0f;
    static constexpr float kLookAhead = -350.0f;
    static constexpr float kGroundProbe = -10000.0f;
    static constexpr float kMinHeight = 25.0f;
    static constexpr float kHeightBand = 15.0f;
    static constexpr float kClimbHold = 2.0f;
    static constexpr float kVelocityHalfLife = 0.175f;

    DabbetHunterSuperSheep();

    /// The sheep's activation; it takes the player's height as its target and starts
    /// climbing at full speed.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    using DabbetHunterEnemy::Update;
    /// The hunt enemy's update, then the flight.
    bool Update(World* world) override;

    const Vector2& GetFlightTarget() const { return m_FlightTarget; }
    float GetClimbTimer() const { return m_ClimbTimer; }
    bool IsClimbing() const { return m_bClimb; }

private:
    /// Decides to climb or descend and blends the velocity towards the flight's; initial
    /// starts at the wanted velocity.
    void UpdateFlight(bool initial);
    /// The height it keeps to: its flight target's, no higher than the open sky under the
    /// hunt HUD's boxes allows.
    float GetOpenSkyTarget();

    Vector2 m_FlightTarget;
    float m_ClimbTimer;
    bool m_bClimb;
};
