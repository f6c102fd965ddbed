#include "KestGame/Systems/GameSystems.h"

GameSystems::GameSystems(KestCamera* worldCamera)
{
    m_CameraShakeManager.SetWorldCamera(worldCamera);
    InstallPrototypeFactories();
}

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
}

void GameSystems::InstallPrototypeFactories()
{
}
