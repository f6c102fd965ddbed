#pragma once
// The turret: a fixed gun emplacement whose aim angle turns inside limits and decides when it
// fires; it fires through the weapon sets of its mesh resource container.
//
// [SECTION] TurretMode and its name map
// [SECTION] TurretInfo: the definition record
// [SECTION] Turret ('turr')
//
// Angles: a in degrees stands for the direction (-sin a, cos a): 0 is +Y and the angle grows
// counter-clockwise. "RotationClockMax" bounds the growing side, "RotationAntiClockMax" the
// other. Modes: "TrackPlayer" turns towards the player's character inside the tracking volume
// and fires when the aim is within the firing range; "PingPong" sweeps between the limits and
// fires at each turn; "None" stands still and fires at every readiness.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SceneObjects/TypedInfoAccessor.h"

#include <cstdint>
#include <string>

class KestSpriteHandle;
class MeshResourceContainer;

// ---------------------------------------------------------------------------
// [SECTION] TurretMode
// ---------------------------------------------------------------------------

enum TurretMode : int32_t
{
    kTurretModeNone = 0,
    kTurretModeTrackPlayer = 1,
    kTurretModePingPong = 2,
};

/// Fills the name map ("None", "TrackPlayer", "PingPong") once; the start-up registration runs it.
void BuildTurretModeMap();
/// The mode of the name; None for a name the map does not hold (or null).
int32_t TurretModeFromName(const char* name);

// ---------------------------------------------------------------------------
// [SECTION] TurretInfo
// ---------------------------------------------------------------------------

/// The turret definition record (type name "TurretInfo"): the physics record, then
/// "TurretInfo" > "Params" and its "Projectile" "Path".
class TurretInfo : public PhysicsGameObjectInfo
{
public:
    TurretInfo();

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// 0 only without a root; a missing "TurretInfo" or "Params" keeps the defaults (1).
    int Read(const TiXmlElement* root) override;

    int32_t m_Mode;
    std::string m_ProjectilePath;
    bool m_bReturnToInitialPostTracking;
    float m_ReturnToInitialPostTrackingWaitTime;  // seconds
    float m_AngularChangeDegPerSec;
    float m_InitialRotationDirection;
    float m_RotationClockMax;      // degrees
    float m_RotationAntiClockMax;  // degrees
    int32_t m_FireAmount;
    float m_FireRate;
    float m_ReloadTime;  // seconds
    float m_TurretAngularFiringRange;  // degrees
};

// ---------------------------------------------------------------------------
// [SECTION] Turret
// ---------------------------------------------------------------------------

/// A gun emplacement (type 'turr', type name "Turret").
class Turret : public KinematicPhysicsGameObject, public TypedInfoAccessor<TurretInfo>
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'u', 'r', 'r')
    typedef TurretInfo InfoType;

    /// Fire states: reload starts, reloading, ready, the shot, settling.
    enum FireState
    {
        kFireStart = 0,
        kFireReloading = 1,
        kFireReady = 2,
        kFireShot = 3,
        kFireSettle = 4,
    };
    /// Tracking states (TrackPlayer).
    enum TrackingState
    {
        kTrackingIdle = 0,
        kTrackingActive = 1,
        kTrackingLost = 2,
        kTrackingReturning = 3,
    };

    Turret();
    ~Turret() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    TurretInfo* GetTurretInfo() const { return static_cast<TurretInfo*>(m_Definition); }

    /// GameObject's handling; always 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// GameObject's reset; the aim back to the initial direction (the barrel turned to it),
    /// the sweep sign and tracking state from the definition; fire state 0.
    void Reset() override;
    /// The physics Play, the muzzle flash paused, one update at once, then every weapon set of
    /// the container started ("Buzz" looping on track 0 of the mesh) with cycling off.
    void Play() override;
    /// The kinematic refresh, then the "TrackingVolume" fixture of the own body.
    int Refresh(World* world, Level* level) override;
    /// While playing: GameObject's update, the aim step of the mode, the fire step. 1.
    int Update(World* world, Level* level) override;
    /// GameObject's parts, then 'main' > 'base' > barrel 'turr' > flash 'mfla'; the initial
    /// direction from the barrel sheet's rotation.
    void BindSceneGraph() override;
    /// The player's character inside the tracking volume: tracked at its position.
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The player's character left the tracking volume: lost (or idle when it does not return).
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    int CanBeTargeted() const override { return m_Health > 0 ? 1 : 0; }

    /// Not while triggered or while 'main' is paused; the mode's condition otherwise.
    bool CanFire();

    int32_t GetFireState() const { return m_FireState; }
    int32_t GetTrackingState() const { return m_TrackingState; }
    float GetAimAngle() const { return m_AimAngle; }
    float GetInitialAngle() const { return m_InitialAngle; }
    const Vector2& GetAimDirection() const { return m_AimDirection; }
    bool IsInRange() const { return m_bInRange; }
    float GetFireTimer() const { return m_FireTimer; }
    int GetShotCount() const { return m_ShotCount; }
    KestPhysicsFixture* GetTrackingVolume() const { return m_TrackingVolume.Get(); }
    KestSpriteHandle* GetBarrel() const { return m_Barrel.Get(); }
    /// The container the turret fires through, or null.
    MeshResourceContainer* GetContainer() const;

protected:
    void UpdateTracking();
    void UpdatePingPong();
    void UpdateFire(World* world, Level* level);
    /// The container's weapon update (nothing without one).
    void UpdateContainerWeapons();
    float StepSeconds() const;
    /// The turn towards the direction at the turret's speed (never past it); answers the
    /// angle a to the direction before the turn, in radians, and the step in *step.
    float TurnTowards(const Vector2& direction, float* step) const;
    void SetAim(float degrees);
    /// The player's character (category Character and the game's player), else false.
    bool IsPlayerCharacter(GameObject* other) const;

    KestStrongRef<KestSpriteHandle> m_Barrel;
    KestStrongRef<KestSpriteHandle> m_MuzzleFlash;
    KestStrongRef<KestSceneNode> m_Base;
    KestWeakRef<KestPhysicsFixture> m_TrackingVolume;
    int32_t m_FireState;
    Vector2 m_TargetPosition;
    Vector2 m_InitialDirection;
    Vector2 m_AimDirection;
    float m_InitialAngle;
    float m_AimAngle;
    float m_SweepSign;
    int32_t m_TrackingState;
    bool m_bInRange;
    float m_FireTimer;
    float m_ReturnTimer;
    int m_ShotCount;
};
