/*
 * Gives the hunt's variants of the framework's level objects their type names and registry
 * creators, and holds the little behaviour they add. Most of that is the weapon handle's spread: a
 * launched projectile passes to FireShots, which takes a radius from the depth of the shooter's
 * target and sends each shot through LaunchShot to the projectile system. The spawn point adds two
 * properties that are both read and written by one visiting method. The registration methods
 * answer whether their registrations succeeded.
 */
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"

#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <cstdlib>
#include <cstring>

namespace
{
/// The C library's rand() in [0, 1).
float RandomUnit()
{
    return float(double(std::rand()) * (1.0 / 2147483648.0));
}
} // namespace

// ---------------------------------------------------------------------------
// Spawn point
// ---------------------------------------------------------------------------

const TypeName& DabbetHunterSpawnPoint::GetStaticTypeName()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid for its callers.
    static const TypeName s_Name("DabbetHunterSpawnPoint");
    return s_Name;
}

bool DabbetHunterSpawnPoint::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterSpawnPoint>();
}

void DabbetHunterSpawnPoint::VisitProperties(PropertyVisitor* visitor)
{
    SpawnPoint::VisitProperties(visitor);
    // One pass serves both directions: when writing, the text is filled from the field before the
    // visit; when reading, it starts empty, so a property that supplies no text leaves the field
    // as it was.
    const bool reading = visitor->IsReading();
    KestString direction;
    if (!reading)
    {
        // A direction without a name is written as "Invalid" rather than as an empty text, which a
        // later read would take as "keep the present direction".
        const char* name = GetCompassDirectionName(m_CompassDirection);
        direction.Assign(name ? name : "Invalid");
    }
    static const TypeName s_Compass("CompassDirection");
    visitor->VisitString(&s_Compass.id, "CompassDirection", "CompassDirection", &direction);
    if (reading && direction.CStr() && direction.CStr()[0])
    {
        // "Num" counts the directions; it is no direction a creature can face.
        const int32_t named = FindCompassDirection(direction.CStr());
        // A text that names no usable direction resets the field to kCompassInvalid; only an empty
        // text keeps the old value.
        m_CompassDirection = IsCompassDirection(named) ? named : int32_t(kCompassInvalid);
    }
    static const TypeName s_Restrict("RestrictEnvironmentMovement");
    visitor->VisitBool(&s_Restrict.id, "RestrictEnvironmentMovement", "RestrictEnvironmentMovement",
                       &m_bRestrictEnvironmentMovement, false, false);
}

// ---------------------------------------------------------------------------
// Trigger volume, terrain effect, virtual controls
// ---------------------------------------------------------------------------

const TypeName& DabbetHunterTriggerVolume::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterTriggerVolume");
    return s_Name;
}

bool DabbetHunterTriggerVolume::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterTriggerVolume>();
}

float DabbetHunterTriggerVolume::RearmMessages()
{
    ArmMessages();
    // A 0 does not prove that there are no messages, since a configured delay of 0 gives the same
    // answer.
    return HasMessages() ? m_HUDMessageTriggerDelay : 0.0f;
}

const TypeName& DabbetHunterTerrainEffectObject::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterTerrainEffectObject");
    return s_Name;
}

bool DabbetHunterTerrainEffectObject::RegisterType()
{
    return RegisterGameObjectCreators<DabbetHunterTerrainEffectObject>();
}

const TypeId* DabbetHunterVirtualControlSystem::StaticType()
{
    static const TypeName s_Type("DabbetHunterVirtualControlSystem");
    return &s_Type.id;
}

bool DabbetHunterVirtualControlSystem::RegisterType()
{
    bool registered = RegisterNodeType<DabbetHunterVirtualControlSystem, VirtualControlSystem>();
    // The call stands left of the && so that the scene node registration runs even when the first
    // one failed; the other order would skip it.
    registered = RegisterSceneNodeType<DabbetHunterVirtualControlSystem>() && registered;
    return registered;
}

int DabbetHunterVirtualControlSystem::Init()
{
    VirtualControlSystem::Init();
    return 1;
}

// ---------------------------------------------------------------------------
// Weapon handle
// ---------------------------------------------------------------------------

const TypeName& DabbetHunterWeaponHandle::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterWeaponHandle");
    return s_Name;
}

bool DabbetHunterWeaponHandle::RegisterType()
{
    bool registered = RegisterNodeType<DabbetHunterWeaponHandle, WeaponHandle>(*StaticType());
    // As with the virtual controls, the second registration is tried whatever the first answered.
    registered = RegisterGameObjectCreators<DabbetHunterWeaponHandle>() && registered;
    return registered;
}

int DabbetHunterWeaponHandle::OnProjectileLaunched(GameObject* projectile, GameObject* owner,
                                                   const Vector2& position, const Vector2& direction,
                                                   const Vector2& velocity, const Vector2& target)
{
    (void)projectile;
    (void)direction;
    // The owner goes in twice: as the shooter, whose target decides the spread, and as the owner
    // of the new projectiles. The launched direction is dropped because each extra shot gets one
    // of its own.
    return FireShots(owner, owner, position, 0, velocity, target);
}

float DabbetHunterWeaponHandle::SpreadRadiusForDepthScale(float scale)
{
    // g is the share of distance: 0 at a scale of 1 or more, 1 at a scale of 0 or below. A scale
    // of 0.4 gives g = 0.6 and a radius of 50 * 0.6 + 25 * 0.4 = 40; a scale of 1.5 is held at 1
    // and gives 25.
    const float g = scale <= 0.0f ? 1.0f : 1.0f - (scale < 1.0f ? scale : 1.0f);
    return 50.0f * g + 25.0f * (1.0f - g);
}

int DabbetHunterWeaponHandle::FireShots(GameObject* shooter, GameObject* projectileOwner, const Vector2& start,
                                        int extra, const Vector2& velocity, const Vector2& aimPoint)
{
    (void)extra;
    WeaponInfo* info = GetWeaponInfo();
    if (!info || info->m_ShotPerProjectile == 0)
        return 0;
    const char* path = info->GetProjectilePath();
    if (!path[0])
        return 1;

    // The radius stays 0 unless the weapon is a shotgun, the shooter has a target and the current
    // level is a hunt story. The shots then all aim at the aim point itself, though their start
    // directions still differ.
    float radius = 0.0f;
    GameObject* target = shooter ? shooter->GetTarget() : nullptr;
    if (info->m_Category == kWeaponCategoryShotgun && target)
    {
        if (DabbetHunterStory* story = AsDabbetHunterStory(GetGameObjectServices()->GetCurrentLevel()))
        {
            // Terrain effects lie on the ground under the aim; their own depth says nothing.
            const float y = NodeCast<DabbetHunterTerrainEffectObject>(target) ? aimPoint.y : target->GetYSortPosition().y;
            radius = SpreadRadiusForDepthScale(story->GetScaleForWorldPosY(1.0f, 1.0f, y, nullptr));
        }
    }

    for (int32_t n = 0; n < info->m_ShotPerProjectile; ++n)
    {
        // The same random direction serves as the shot's direction and as its offset from the aim
        // point. The offset is the full radius, so shots land on the rim of the circle and not
        // inside it: with a radius of 40, each aims 40 units away from the aim point.
        const Vector2 d = Vector2::FromAngleDegrees(360.0f * RandomUnit());
        LaunchShot(path, projectileOwner, start, d, velocity, aimPoint + d * radius);
    }
    return 1;
}

void DabbetHunterWeaponHandle::LaunchShot(const char* path, GameObject* owner, const Vector2& start,
                                          const Vector2& direction, const Vector2& velocity, const Vector2& target)
{
    // The system keeps the new projectile; the shot needs nothing more of it.
    KestStrongRef<GameObject> shot(CreateProjectile(path, owner, start, direction, velocity, target));
}
