// The game object's side of the game systems: reading their list files, the binding of
// named definitions to new objects, and the per-frame removal of finished objects.

#include "KestGame/Manager/Game/cGameBase.h"

namespace
{
/// The system's list format, read from the given file instead when one is named.
SystemListFormat ListFormatAt(const SystemListFormat& format, const char* path)
{
    // Works on a copy, so the shared kListFormat keeps its own file for the next load. A null path
    // and an empty one both leave that file in place; any other path replaces the copy's file
    // field and nothing else.
    SystemListFormat at = format;
    if (path && path[0])
        at.file = path;
    return at;
}
}  // namespace

// ---------------------------------------------------------------------------
// List files
// ---------------------------------------------------------------------------

bool cGameBase::LoadWeaponList(const char* path)
{
    return m_Systems.m_WeaponManager.ReadListFile(ListFormatAt(WeaponManager::kListFormat, path));
}

bool cGameBase::LoadWeaponManagerList(const char* path)
{
    return m_Systems.m_WeaponHandleManagerManager.ReadListFile(
        ListFormatAt(WeaponHandleManagerManager::kListFormat, path));
}

// Unlike the two weapon lists, this one takes no path: the manager settles the file itself, so a
// caller cannot redirect the load from here. The same holds for the four list loads after it.
bool cGameBase::LoadCameraShakeList()
{
    return m_Systems.m_CameraShakeManager.LoadCameraShakeList();
}

bool cGameBase::LoadParticleList()
{
    return m_Systems.m_ParticleManager.LoadParticleList();
}

bool cGameBase::LoadEmitterList()
{
    return m_Systems.m_EmitterManager.LoadEmitterList();
}

bool cGameBase::LoadExplosionList()
{
    return m_Systems.m_ExplosionManager.LoadExplosionList();
}

bool cGameBase::LoadProjectileList()
{
    return m_Systems.m_ProjectileManager.LoadProjectileList();
}

// ---------------------------------------------------------------------------
// Binding definitions
// ---------------------------------------------------------------------------

int cGameBase::CreateProjectile(const char* tag, const char* name, GameObject* object)
{
    // The manager's int goes back unchanged, as in each binding below, so what the number means is
    // set by the manager and not here.
    return m_Systems.m_ProjectileManager.BindDefinition(tag, name, object);
}

// Inside the class this member hides the free function CreateParticle, so a member function that
// wants the free one has to write ::CreateParticle.
int cGameBase::CreateParticle(const char* tag, const char* name, GameObject* object, KestSceneNode* sceneGraph)
{
    return m_Systems.m_ParticleManager.BindParticle(tag, name, object, sceneGraph);
}

int cGameBase::CreateExplosion(const char* tag, const char* name, GameObject* object)
{
    return m_Systems.m_ExplosionManager.BindDefinition(tag, name, object);
}

// Weapons go through BindWeapon rather than BindDefinition because the owner node has to be passed
// along with the weapon.
int cGameBase::CreateWeapon(const char* tag, const char* name, GameObject* weapon, KestNode* owner)
{
    return m_Systems.m_WeaponManager.BindWeapon(tag, name, weapon, owner);
}

int cGameBase::CreateWeaponHandleManager(const char* tag, const char* name, GameObject* object)
{
    return m_Systems.m_WeaponHandleManagerManager.BindDefinition(tag, name, object);
}

int cGameBase::CreateCameraShake(const char* tag, const char* name, ResourceContainer* node)
{
    return m_Systems.m_CameraShakeManager.BindDefinition(tag, name, node);
}

int cGameBase::CreateEmitter(const char* tag, const char* name, GameObject* object)
{
    return m_Systems.m_EmitterManager.BindDefinition(tag, name, object);
}

int cGameBase::CreateSceneGraph(const char* tag, const char* name, SceneGraphHandle* handle)
{
    return m_Systems.m_SceneGraphManager.BindDefinition(tag, name, handle);
}

// ---------------------------------------------------------------------------
// Finished objects
// ---------------------------------------------------------------------------

void cGameBase::FlushDeadParticles()
{
    // Each system has its own flush and none calls another, so a caller that wants them all
    // cleared must call each one, and the order between systems is the caller's choice.
    m_Systems.m_ParticleManager.FlushDead();
}

void cGameBase::FlushDeadExplosions()
{
    m_Systems.m_ExplosionManager.FlushDead();
}

void cGameBase::FlushDeadEmitters()
{
    m_Systems.m_EmitterManager.FlushDead();
}

void cGameBase::FlushDeadCameraShakes()
{
    m_Systems.m_CameraShakeManager.FlushDead();
}

void cGameBase::FlushDeadProjectiles()
{
    m_Systems.m_ProjectileManager.FlushDead();
}

void cGameBase::FlushDeadWeapons()
{
    m_Systems.m_WeaponManager.FlushDead();
}
