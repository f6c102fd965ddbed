#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Systems/SceneGraphSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponHandleManager.h"

// ---------------------------------------------------------------------------
// The game object's on-screen tests against its screen matrix
// ---------------------------------------------------------------------------

namespace
{
/// X and Y of the point through the screen matrix.
void ScreenXY(const Matrix4& screen, const Vector3& point, float* x, float* y)
{
    Vector4 out;
    TransformPoint(out, screen, point);
    *x = out.x;
    *y = out.y;
}
}  // namespace

int cGameBase::IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum) const
{
    const float w = m_ScreenMatrix.m[15];
    float minX, minY, maxX, maxY;
    ScreenXY(m_ScreenMatrix, minimum, &minX, &minY);
    ScreenXY(m_ScreenMatrix, maximum, &maxX, &maxY);
    return (minX <= w && minY <= w && maxX >= -w && maxY >= -w) ? 1 : 0;
}

int cGameBase::IsNodeOnScreen(KestSceneNode* node, const float margin[3]) const
{
    if (!node)
        return 0;
    Vector3 minimum, maximum;
    node->CalculateBounds(minimum, maximum);
    if (margin)
    {
        minimum = Vector3(minimum.x - margin[0], minimum.y - margin[1], minimum.z - margin[2]);
        maximum = Vector3(maximum.x + margin[0], maximum.y + margin[1], maximum.z + margin[2]);
    }
    return IsBoxOnScreen(minimum, maximum);
}

int cGameBase::IsNotLeftOfScreen(KestSceneNode* node, const float margin[3]) const
{
    if (!node)
        return 0;
    Vector3 minimum, maximum;
    node->CalculateBounds(minimum, maximum);
    if (margin)
        maximum = Vector3(maximum.x + margin[0], maximum.y + margin[1], maximum.z + margin[2]);
    float x, y;
    ScreenXY(m_ScreenMatrix, maximum, &x, &y);
    return x >= -m_ScreenMatrix.m[15] ? 1 : 0;
}

void cGameBase::InstallObjectServices()
{
    // Only the process's game object answers the game objects (a second game object, as
    // tests make, leaves the table alone, so no table outlives its game).
    if (m_bServicesInstalled || GetGame() != this)
        return;
    m_PreviousServices = SetGameObjectServices(&m_ObjectServices);
    m_bServicesInstalled = true;
}

void cGameBase::UninstallObjectServices()
{
    if (!m_bServicesInstalled)
        return;
    // Only the table this game installed is taken out; another installed since stays.
    if (GetGameObjectServices() == &m_ObjectServices)
        SetGameObjectServices(m_PreviousServices == &m_ObjectServices ? nullptr : m_PreviousServices);
    m_PreviousServices = nullptr;
    m_bServicesInstalled = false;
}

// ---------------------------------------------------------------------------
// GameBaseServices
// ---------------------------------------------------------------------------

World* GameBaseServices::FindWorldState()
{
    return m_Game->FindWorldState();
}

int GameBaseServices::IsNotLeftOfScreen(GameObject* object, const float extra[3])
{
    return m_Game->IsNotLeftOfScreen(object, extra);
}

int GameBaseServices::IsNodeOnScreen(GameObject* object, const float extra[3])
{
    return m_Game->IsNodeOnScreen(object, extra);
}

int GameBaseServices::IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum)
{
    return m_Game->IsBoxOnScreen(minimum, maximum);
}

int GameBaseServices::UseTakeHitVolumes()
{
    GameSettings* settings = GetGameSettings();
    return settings && settings->UseTakeHitVolumes() ? 1 : 0;
}

Level* GameBaseServices::GetCurrentLevel()
{
    return m_Game->GetLevelMgr().GetCurrentLevel();
}

void GameBaseServices::GetLevelIndices(int32_t* themeIndex, int32_t* levelIndex)
{
    LevelMgr& levels = m_Game->GetLevelMgr();
    const bool current = levels.GetCurrentLevel() != nullptr;
    if (themeIndex)
        *themeIndex = current ? levels.GetCurrentListIndex() : -1;
    if (levelIndex)
        *levelIndex = current ? levels.GetCurrentLevelIndex() : -1;
}

void GameBaseServices::LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values,
                                         int count)
{
    m_Game->SendEvent(name, keys, values, count);
}

// ---------------------------------------------------------------------------
// The World's physics
// ---------------------------------------------------------------------------

b2World* GameBaseServices::GetPhysicsWorld(World* world)
{
    return world ? world->GetPhysics().GetBox2DWorld() : nullptr;
}

int GameBaseServices::RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                                     GameObject** hitObject)
{
    if (!world)
        return 0;
    PhysicsRayCastResult result;
    if (world->GetPhysics().RayCastDefault(&result, from, delta) <= 0)
        return 0;
    if (hitPoint)
        *hitPoint = result.nearestPoint;
    if (hitObject)
        *hitObject = result.nearestObject;
    return 1;
}

b2Joint* GameBaseServices::CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition)
{
    return world ? world->GetPhysics().CreateRevoluteJoint(definition) : nullptr;
}

void GameBaseServices::DestroyJoint(World* world, b2Joint* joint)
{
    if (world && joint)
        world->GetPhysics().DestroyJoint(joint);
}

void GameBaseServices::ForgetFixture(World* world, KestPhysicsFixture* fixture)
{
    if (world && fixture)
        world->GetPhysics().ForgetFixture(fixture);
}

int GameBaseServices::CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle)
{
    SceneGraphHandle* sceneGraph = NodeCast<SceneGraphHandle>(handle);
    return m_Game && sceneGraph ? m_Game->CreateSceneGraph(tag, name, sceneGraph) : 0;
}

// ---------------------------------------------------------------------------
// The World's characters
// ---------------------------------------------------------------------------

GameObject* GameBaseServices::GetPlayerCharacter()
{
    return m_Game->GetPlayerCharacter();
}

GameCharacterMgr* GameBaseServices::GetCharacterMgr()
{
    World* world = m_Game->FindWorldState();
    return world ? &world->GetCharacterMgr() : nullptr;
}

int GameBaseServices::QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter,
                                  uint32_t categoryFilter, std::vector<GameObject*>* objects)
{
    if (!world)
        return 0;
    return world->GetPhysics().QueryCircle(centre, radius, maskFilter, categoryFilter, objects);
}

int GameBaseServices::IsWorldStateActive(World* world)
{
    return (!world || world->IsActive()) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Weapons, projectiles and explosions
// ---------------------------------------------------------------------------

GameSystems* GameBaseServices::GetGameSystems()
{
    return &m_Game->GetSystems();
}

WeaponHandle* GameBaseServices::NewWeaponHandle()
{
    return NewWeaponOfType(m_Game->GetWeaponType());
}

WeaponHandleManagerHandle* GameBaseServices::NewWeaponHandleManager()
{
    return NewWeaponHandleManagerOfType(m_Game->GetWeaponHandleManagerType());
}

int GameBaseServices::CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner)
{
    return m_Game->CreateWeapon(tag, name, weapon, owner);
}

PlayerInventory* GameBaseServices::GetPlayerInventory()
{
    return m_Game->GetActiveInventory();
}

void GameBaseServices::ReportProjectileHit(GameObject* owner, GameObject* target, const char* projectileName,
                                           float value, int32_t bounces)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnProjectileHit(owner, target, projectileName, value, bounces);
}

int GameBaseServices::GetControlMethod()
{
    return m_Game->GetControlMethod();
}
