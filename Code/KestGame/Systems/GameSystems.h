#pragma once
// The game systems the game object owns: one manager per system, built and destroyed with
// the game object. The game object reads their list files at its first start of play, binds
// objects through them and flushes their live sets once per frame.

#include "KestGame/Systems/CameraShakeSystem.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/ExplosionSystem.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/SceneGraphSystem.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "KestGame/Systems/WeaponSystem.h"

class KestCamera;

/// The game object's system managers, in the game object's member order (destroyed in
/// reverse: the scene graphs and camera shakes first, the projectiles last).
struct GameSystems
{
    /// Empty managers; the camera-shake manager clears the shakes of the given world camera.
    explicit GameSystems(KestCamera* worldCamera);

    /// Empties the live sets a level leaves behind: at its exit the particles, explosions,
    /// projectiles and camera shakes (and the weapon definitions kept for carriers); when it
    /// restarts the particles, emitters, explosions, projectiles, camera shakes and weapons.
    void ClearInstances(bool restart);

    ProjectileManager m_ProjectileManager;
    ParticleManager m_ParticleManager;
    EmitterManager m_EmitterManager;
    ExplosionManager m_ExplosionManager;
    WeaponHandleManagerManager m_WeaponHandleManagerManager;
    WeaponManager m_WeaponManager;
    CameraShakeManager m_CameraShakeManager;
    SceneGraphManager m_SceneGraphManager;

private:
    GameSystems(const GameSystems&) = delete;
    GameSystems& operator=(const GameSystems&) = delete;

    /// The prototype factories of the systems' handle classes (projectiles, particles,
    /// emitters, explosions, camera shakes) and of the game's weapon and weapon-handle-manager
    /// classes. None is installed while those classes are missing: the list files are read
    /// and their entries skipped.
    void InstallPrototypeFactories();
};
