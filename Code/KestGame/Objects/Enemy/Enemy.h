#pragma once
// The framework's hostile character.
//
// [SECTION] EnemyRoamBoxCalculator: the stretch of level an enemy patrols
// [SECTION] Enemy: roaming, noticing the player, aiming and firing, contact reactions
//
// An enemy measures its roam box from the level's tiles when it spawns and turns about at
// its ends and at walls; it notices the player through its sensor fixture "RoamBox", aims
// its weapons at the player (leading a moving target) and fires with a cooldown; it reacts
// to being stomped, rammed or slid into and hurts the player on contact. Its behaviours end
// themselves through OnBehaviourFinished, which chooses the next key. Games derive their
// soldiers and vehicles from it, so its operations stay virtual.

#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <cstdint>

struct PhysicsContactRecord;

// ---------------------------------------------------------------------------
// [SECTION] EnemyRoamBoxCalculator
// ---------------------------------------------------------------------------

/// The roam box of an enemy, measured by ray casts from its spawn position.
class EnemyRoamBoxCalculator
{
public:
    EnemyRoamBoxCalculator() : left(0.0f), bottom(0.0f), right(0.0f), top(0.0f) {}
    virtual ~EnemyRoamBoxCalculator() {}
    virtual const char* GetTypeName() const { return "EnemyRoamBoxCalculator"; }

    /// Measures the box from start for a character height h: the ground block under start,
    /// the nearest wall faces on either side up to the height, and the floor blocks that
    /// continue the ground towards them. False (box unchanged) without a World or without
    /// ground under start.
    bool Calculate(const Vector2& start, float height);

    float left;    // x
    float bottom;  // y
    float right;   // x
    float top;     // y
};

// ---------------------------------------------------------------------------
// [SECTION] Enemy
// ---------------------------------------------------------------------------

/// A hostile character (type 'enem', type name "Enemy").
class Enemy : public GameCharacter
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'n', 'e', 'm')

    /// The fire cooldown that follows a shot, seconds.
    static constexpr float kFireCooldown = 2.0f;
    /// Beyond this distance (and always for "SoldierMortar") a sighted player is fired on.
    static constexpr float kFireDistance = 600.0f;

    Enemy();
    ~Enemy() override;

    /// The type name "Enemy".
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// 'enem' in the node registry and "Enemy" in the game-object registry, then the name id
    /// "RoamBox". False when either id was taken.
    static bool RegisterType();
    /// The name id of the sensor fixture "RoamBox".
    static const TypeName& RoamBoxNameId();

    // -- Overridden operations -----------------------------------------------------------
    Enemy* AsEnemy() override { return this; }
    /// The character's hit; then an enemy that survives a hit from behind turns to face the
    /// attacker when its definition says so (cooldown 0 facing left, 1.0 facing right).
    void TakeHit(KestNode* attacker, const TypeId* hitKind, const char* source, int instant, int32_t damage,
                 int fromPlayer, const Vector2* attackerPosition, const Vector2* hitPosition,
                 const Vector2* direction, int logDeath, const char* category, const char* name) override;
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The contact record of the enemy's side through OnEnemyPreSolve.
    int OnPreSolve(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                   b2Contact* contact, const b2Manifold* oldManifold) override;
    bool Init(const char* instanceName, const Vector2& position, float angle, int32_t facing,
              CharacterDefinition* definition, bool playerControlled, SpawnPoint* spawnPoint) override;
    /// The character's spawn, then the roam box from the new position; fire request, burst
    /// count, cooldown and sight cleared.
    bool Spawn(const Vector2& position, float angle, int32_t facing) override;
    /// The character's update; when it ran, UpdateWeapons and CheckRoamBoxEdges.
    bool Update(World* world) override;
    using GameCharacter::Update;
    void Respawn(float x, float y, int32_t facing, const TypeName& behaviourKey, int replace) override;
    /// The enemy behaviour chain: the key that follows a behaviour that finished.
    void OnBehaviourFinished() override;
    /// The character's parts, then the "RoamBox" fixture (null without one).
    void FindBodyParts() override;

    // -- Added operations ------------------------------------------------------------------
    /// The cooldown, then the aim at a player in front (while the burst count is 0) or
    /// straight ahead, then the requested shot.
    virtual void UpdateWeapons();
    /// Both slots aim at the player, leading it by the intercept of the first slot's launch force.
    virtual void AimAtPlayer();
    /// A walking or dashing enemy with a spawn point turns at the ends of its roam box.
    virtual void CheckRoamBoxEdges();

    /// The player entered the "RoamBox" sensor.
    void ContactPlayer(GameCharacter* player);
    /// Records the player and, unless cooling down, aims at it and requests a shot when it is far.
    void TargetPlayer(GameCharacter* player);
    /// A bomb ("Projectiles/Bomb/Definition.xml") falls from the enemy, while there is a World.
    void DropBomb();
    /// The enemy's contact decisions (see Enemy.cpp); false disables the contact.
    bool OnEnemyPreSolve(PhysicsContactRecord& record);

    // -- State -------------------------------------------------------------------------------
    bool IsFireRequested() const { return m_bFireRequest; }
    float GetFireCooldown() const { return m_FireCooldown; }
    void SetFireCooldown(float seconds) { m_FireCooldown = seconds; }
    int32_t GetBurstCount() const { return m_BurstCount; }
    void SetBurstCount(int32_t count) { m_BurstCount = count; }
    bool SeesPlayer() const { return m_bSeesPlayer; }
    const Vector2& GetTargetPosition() const { return m_TargetPosition; }
    const Vector2& GetTargetVelocity() const { return m_TargetVelocity; }
    KestPhysicsFixture* GetRoamBoxFixture() const { return m_RoamBoxFixture.Get(); }
    EnemyRoamBoxCalculator& GetRoamBox() { return m_RoamBox; }
    /// The definition's CharacterType is "LandVehicle" or "AirVehicle".
    static bool IsVehicle(GameCharacter* character);

protected:
    /// The spawn point's "ShouldIgnoreRoamArea" (false, the spawn point's default).
    virtual bool SpawnPointIgnoresRoamArea();
    /// The kill by a stomp, slide, side contact or run-over: the enemy's own instant hit.
    void KillByContact(bool fromPlayer);
    /// The player's hit by the enemy's contact damage.
    void HurtPlayer(GameCharacter* player);
    /// The current behaviour turns the enemy round; sight lost.
    void TurnAtObstacle();
    /// Requests "Walk" while dashing.
    void StopDash();
    /// The display name the hit logs carry ("Enemy" without a definition).
    const char* GetLogName() const;
    /// Whether the instance name is the given text.
    bool IsNamed(const char* name) const;

    bool m_bFireRequest;
    Vector2 m_TargetPosition;
    Vector2 m_TargetVelocity;
    float m_FireCooldown;
    int32_t m_BurstCount;
    bool m_bSeesPlayer;
    KestWeakRef<KestPhysicsFixture> m_RoamBoxFixture;
    EnemyRoamBoxCalculator m_RoamBox;
};

