#pragma once
// The hunt's foot soldiers. They walk, dash, idle and die by the enemy behaviours of their
// character definitions and fire the weapons of their slots; what differs is when they fire:
// - the RPG soldier arms once it has come near the right edge of the view, then fires every
//   4 s, but only while it faces left with the player on its left;
// - the flamethrower soldier starts its weapon once, when it has come within 50 of that edge;
// - the roaming soldier fires as the framework's enemy does; the first one activated in a
//   run carries the target hint.

#include "HuntGame/Objects/DabbetHunterEnemy.h"

/// The RPG soldier (type 'srpg').
class DabbetHunterEnemySoldierRPG : public DabbetHunterEnemy,
                                    public TypedInfoAccessor<DabbetHunterEnemySoldierRPGInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'r', 'p', 'g')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemySoldierRPGInfo)

    /// Firing states.
    enum
    {
        kWaiting = 0,
        kArmed = 1,
    };
    /// Seconds between two rockets.
    static constexpr float kFireInterval = 4.0f;
    /// How far beyond the view's right edge the soldier arms.
    static const float kArmOffset[3];

    DabbetHunterEnemySoldierRPG();

    /// The hunt enemy's spawn; the first rocket may leave at once.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation; the soldier waits to arm again.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// Arms near the view; armed, fires every 4 s at a player on its left while facing left.
    void UpdateWeapons() override;

    int32_t GetFiringState() const { return m_FiringState; }

private:
    int32_t m_FiringState;
};

/// The flamethrower soldier (type 'pesf').
class DabbetHunterEnemySoldierFlamethrower : public DabbetHunterEnemy,
                                             public TypedInfoAccessor<DabbetHunterEnemySoldierFlamethrowerInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'e', 's', 'f')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemySoldierFlamethrowerInfo)

    /// Flame states.
    enum
    {
        kWaiting = 0,
        kStart = 1,
        kStarted = 3,
        kDone = 4,
    };
    /// How far beyond the view's right edge the soldier starts its flame.
    static const float kStartOffset[3];

    DabbetHunterEnemySoldierFlamethrower();

    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The hunt enemy's activation; the flame waits to start again.
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// Aims, then starts the flame once near the view while its weapon plays.
    void UpdateWeapons() override;

    int32_t GetFlameState() const { return m_FlameState; }

private:
    int32_t m_FlameState;
};

/// The roaming soldier (type 'sroa'): the hunt enemy as it is.
class DabbetHunterEnemySoldierRoam : public DabbetHunterEnemy,
                                     public TypedInfoAccessor<DabbetHunterEnemySoldierRoamInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'r', 'o', 'a')
    DABBET_HUNTER_ENEMY_IDENTITY(DabbetHunterEnemySoldierRoamInfo)

    DabbetHunterEnemySoldierRoam();
};
