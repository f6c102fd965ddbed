#include "KestGame/Systems/GameSystemRegistration.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/CameraShake/CameraShakeNode.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/ExplosionSystem.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/SceneGraphSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "KestGame/Systems/WeaponSystem.h"

namespace
{
/// Keeps going after a refused registration so that one clash does not hide the others.
void Note(bool& allRegistered, bool registered)
{
    if (!registered)
        allRegistered = false;
}

// The live-object classes of the camera-shake, emitter, explosion, particle, projectile,
// weapon and weapon-handle-manager systems enter the node registries here, each beside its
// manager, in this order; the emitter and tint name tables are built with their systems.
void RegisterCameraShakeTypes(bool& allRegistered)
{
    Note(allRegistered, RegisterSceneNodeType<CameraShakeNode>());
}

void RegisterEmitterTypes(bool& allRegistered)
{
    Note(allRegistered, RegisterSceneNodeType<EmitterHandle>());
}

void RegisterExplosionTypes(bool& allRegistered)
{
    Note(allRegistered, RegisterGameObjectCreators<ExplosionHandle>());
}

void RegisterParticleTypes(bool& allRegistered)
{
    Note(allRegistered, RegisterGameObjectCreators<ParticleHandle>());
}

void RegisterProjectileTypes(bool& allRegistered)
{
    Note(allRegistered, RegisterGameObjectCreators<ProjectileHandle>());
}

void RegisterWeaponTypes(bool& allRegistered)
{
    // Node files, the level loader and the weapon catalogue's prototypes.
    Note(allRegistered, RegisterGameObjectCreators<WeaponHandle>());
    Note(allRegistered, RegisterNodeType<WeaponHandle, WeaponHandle>(*WeaponHandle::StaticType()));
}

void RegisterWeaponHandleManagerTypes(bool& allRegistered)
{
    // Node files, the level loader and the game's factory (NewWeaponHandleManager).
    Note(allRegistered, RegisterGameObjectCreators<WeaponHandleManagerHandle>());
    Note(allRegistered, RegisterNodeType<WeaponHandleManagerHandle, WeaponHandleManagerHandle>(
                            *WeaponHandleManagerHandle::StaticType()));
}
} // namespace

bool RegisterGameSystemTypes()
{
    bool allRegistered = true;
    RegisterCameraShakeTypes(allRegistered);
    RegisterEmitterTypes(allRegistered);
    BuildEmitterNameTables();
    RegisterSystemManager<ExplosionManager>(TypeId('e', 'x', 'p', 'l'), "ExplosionHandle",
                                            GetGameObjectResourceTypeName().id);
    RegisterExplosionTypes(allRegistered);
    RegisterSystemManager<ParticleManager>(TypeId('p', 'a', 'r', 't'), "ParticleHandle",
                                           ParticleResource::GetStaticTypeName().id);
    RegisterParticleTypes(allRegistered);
    GetTintLerpModeTable();
    RegisterSystemManager<ProjectileManager>(TypeId('p', 'r', 'o', 'j'), "ProjectileHandle",
                                             GetGameObjectResourceTypeName().id);
    RegisterProjectileTypes(allRegistered);
    Note(allRegistered, SceneGraphHandle::RegisterType());
    RegisterSystemManager<WeaponManager>(TypeId('w', 'e', 'a', 'p'), "WeaponHandle",
                                         GetGameObjectResourceTypeName().id);
    RegisterWeaponTypes(allRegistered);
    BuildWeaponNameTables();
    RegisterSystemManager<WeaponHandleManagerManager>(TypeId('w', 'h', 'm', 'h'), "WeaponHandleManagerHandle",
                                                      GetGameObjectResourceTypeName().id);
    RegisterWeaponHandleManagerTypes(allRegistered);
    return allRegistered;
}
