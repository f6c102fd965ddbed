/*
 * Sets up the game's system managers and later empties them. Construction hands the camera-shake
 * manager its camera, then gives four managers a function that makes their prototypes. Two of
 * those functions construct a handle directly, while the weapon ones ask the game services for the
 * object.
 */
#include "KestGame/Systems/GameSystems.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

namespace
{
template <class Handle>
ResourceContainer* NewPrototype(void*)
{
    return new Handle();
}

/// The game's weapon class (cGameBase::NewWeaponHandle).
ResourceContainer* NewWeaponPrototype(void*)
{
    // The services are looked up on each call, so they must exist by the first prototype request,
    // not when the factory is installed.
    return GetGameObjectServices()->NewWeaponHandle();
}

/// The game's weapon-handle-manager class (cGameBase::NewWeaponHandleManager).
ResourceContainer* NewWeaponHandleManagerPrototype(void*)
{
    return GetGameObjectServices()->NewWeaponHandleManager();
}
}  // namespace

GameSystems::GameSystems(KestCamera* worldCamera)
{
    m_CameraShakeManager.SetWorldCamera(worldCamera);
    InstallPrototypeFactories();
}

// With restart false, emitter instances are left untouched and the weapon manager gets
// ReleaseCarrierDefinitions instead of ClearInstances; the other four managers are cleared either
// way.
void GameSystems::ClearInstances(bool restart)
{
    m_ParticleManager.ClearInstances();
    if (restart)
        m_EmitterManager.ClearInstances();
    m_ExplosionManager.ClearInstances();
    m_ProjectileManager.ClearInstances();
    m_CameraShakeManager.ClearInstances();
    if (restart)
        m_WeaponManager.ClearInstances();
    else
        m_WeaponManager.ReleaseCarrierDefinitions();  // the level ends
}

void GameSystems::InstallPrototypeFactories()
{
    m_ExplosionManager.SetPrototypeFactory(&NewPrototype<ExplosionHandle>, nullptr);
    m_ProjectileManager.SetPrototypeFactory(&NewPrototype<ProjectileHandle>, nullptr);
    m_WeaponManager.SetPrototypeFactory(&NewWeaponPrototype, nullptr);
    m_WeaponHandleManagerManager.SetPrototypeFactory(&NewWeaponHandleManagerPrototype, nullptr);
}
