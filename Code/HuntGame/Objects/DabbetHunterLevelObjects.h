#pragma once
// The hunt's own types of the framework's level objects, so that the hunt's maps, HUD and
// weapons create them by name: the hunt spawn point (a compass direction and a movement
// restriction for the creatures it makes), the hunt trigger volume, the terrain-effect object,
// the virtual controls and the hunt weapon handle, which spreads the shots of a multi-shot
// weapon on a circle around the aim point that grows with the target's distance.

#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Objects/SceneObjects/KestGameSprite.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <cstdint>

/// The hunt spawn point ('dhsp').
class DabbetHunterSpawnPoint : public SpawnPoint
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'h', 's', 'p')
    typedef DabbetHunterSpawnPointInfo InfoType;

    DabbetHunterSpawnPoint() : m_CompassDirection(kCompassInvalid), m_bRestrictEnvironmentMovement(false) {}
    ~DabbetHunterSpawnPoint() override {}

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// Its creators in the node and game-object registries (the hunt's table enters its manager).
    static bool RegisterType();

    /// The spawn point's properties, then "CompassDirection" (an empty text keeps the
    /// direction) and "RestrictEnvironmentMovement".
    void VisitProperties(PropertyVisitor* visitor) override;

    int32_t m_CompassDirection;
    /// Its creatures may not move through the environment freely (the hunt level sets it at
    /// every hunt start; creature behaviours read it).
    bool m_bRestrictEnvironmentMovement;
};

/// The hunt trigger volume ('ptvo'): the framework's trigger volume under the hunt's type.
class DabbetHunterTriggerVolume : public TriggerVolumeBase
{
public:
    KEST_DECLARE_NODE_TYPE('p', 't', 'v', 'o')
    typedef DabbetHunterTriggerVolumeInfo InfoType;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    static bool RegisterType();

    /// Arms the messages as the framework's volume does; answers the seconds until they go
    /// (0 when neither message pair is configured).
    float RearmMessages();
};

/// The hunt terrain-effect object ('dhte'): a game scene node known by its type, so that the
/// shot spread aims at the aim point rather than at the object's depth.
class DabbetHunterTerrainEffectObject : public KestGameSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'h', 't', 'e')
    typedef DabbetHunterTerrainEffectObjectInfo InfoType;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    static bool RegisterType();
};

/// The hunt's virtual controls (type name "DabbetHunterVirtualControlSystem").
class DabbetHunterVirtualControlSystem : public VirtualControlSystem
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    static bool RegisterType();

    /// The framework's set-up; the HUD keeps the controls whatever that answered, so 1.
    int Init() override;
};

/// The hunt weapon handle ('dhwh').
class DabbetHunterWeaponHandle : public WeaponHandle
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'h', 'w', 'h')

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// Its creators: node registry and weapon-handle registry under 'dhwh', game-object
    /// registry under its name.
    static bool RegisterType();

    /// The extra shots of a launched projectile go through FireShots.
    int OnProjectileLaunched(GameObject* projectile, GameObject* owner, const Vector2& position,
                             const Vector2& direction, const Vector2& velocity, const Vector2& target) override;

    /// Fires the definition's "ShotPerProjectile" shots of its projectile from start with the
    /// velocity, each at a point on the spread circle around the aim point (radius 25 for the
    /// nearest shotgun targets up to 50 for the farthest, 0 for other weapons or without a
    /// target). 0 without a definition or with no shots per projectile; 1 otherwise (also
    /// when the definition names no projectile, nothing fired). extra is not used.
    virtual int FireShots(GameObject* shooter, GameObject* projectileOwner, const Vector2& start, int extra,
                          const Vector2& velocity, const Vector2& aimPoint);

    /// The spread radius for a shotgun target at the depth scale.
    static float SpreadRadiusForDepthScale(float scale);

protected:
    /// One shot of the spread: a projectile of the path through the game's projectile system.
    virtual void LaunchShot(const char* path, GameObject* owner, const Vector2& start, const Vector2& direction,
                            const Vector2& velocity, const Vector2& target);
};
