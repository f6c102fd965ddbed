/*
 * Answers the questions game objects ask of their surroundings by passing them on to the game
 * object and what it reaches: the World's physics and characters, the level manager, camera,
 * inventory, missions and input. Objects call through one installed GameObjectServices table,
 * which cGameBase creates on first use, installs and later takes out again. Many answers are ints
 * used as yes or no, and much of the code settles what to answer when a World, level, camera or
 * settings object is absent. That fallback differs from call to call.
 */
#include "KestGame/Manager/Game/GameBaseServices.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObject.h"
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

// Compares transformed corners with plus and minus w instead of dividing by it. With w = 2, a box
// spanning x from -3 to -1 counts as on screen, since -1 >= -2, while one from -5 to -3 does not.
// Touching the edge counts as on screen. Only two corners are transformed, so the screen matrix
// must keep the minimum corner below the maximum in both axes. Depth is not tested.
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
    // A positive margin widens the box on both sides, so a node just outside the view still
    // passes; a null margin tests the bare bounds.
    if (margin)
    {
        minimum = Vector3(minimum.x - margin[0], minimum.y - margin[1], minimum.z - margin[2]);
        maximum = Vector3(maximum.x + margin[0], maximum.y + margin[1], maximum.z + margin[2]);
    }
    return IsBoxOnScreen(minimum, maximum);
}

// Tests only whether the node's right-hand edge has passed the left border, so a node far off to
// the right still answers 1. With w = 1, an edge at -0.5 gives 1 and one at -1.5 gives 0.
int cGameBase::IsNotLeftOfScreen(KestSceneNode* node, const float margin[3]) const
{
    if (!node)
        return 0;
    Vector3 minimum, maximum;
    node->CalculateBounds(minimum, maximum);
    // Only the maximum corner takes the margin, because the minimum plays no part in this test.
    if (margin)
        maximum = Vector3(maximum.x + margin[0], maximum.y + margin[1], maximum.z + margin[2]);
    float x, y;
    ScreenXY(m_ScreenMatrix, maximum, &x, &y);
    return x >= -m_ScreenMatrix.m[15] ? 1 : 0;
}

// The table is made on the first request and kept by the game object, so later calls return the
// same pointer. UninstallObjectServices relies on that when it compares tables.
GameObjectServices* cGameBase::GetObjectServices()
{
    if (!m_ObjectServices)
        m_ObjectServices.reset(CreateObjectServices());
    return m_ObjectServices.get();
}

// The caller takes ownership; GetObjectServices puts the result straight into its owning member.
GameObjectServices* cGameBase::CreateObjectServices()
{
    return new GameBaseServices(this);
}

void cGameBase::InstallObjectServices()
{
    // Only the process's game object answers the game objects (a second game object, as
    // tests make, leaves the table alone, so no table outlives its game).
    if (m_bServicesInstalled || GetGame() != this)
        return;
    // The table that was active before is remembered so that uninstalling can put it back. The
    // flag keeps a second call from recording this game's own table as the previous one.
    m_PreviousServices = SetGameObjectServices(GetObjectServices());
    m_bServicesInstalled = true;
}

void cGameBase::UninstallObjectServices()
{
    if (!m_bServicesInstalled)
        return;
    // Only the table this game installed is taken out; another installed since stays.
    GameObjectServices* installed = m_ObjectServices.get();
    // If the remembered table is this game's own, null is set instead, because restoring it would
    // leave the table installed that is being taken out.
    if (GetGameObjectServices() == installed)
        SetGameObjectServices(m_PreviousServices == installed ? nullptr : m_PreviousServices);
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

// Without settings the answer is no, whereas AllowsWallGrab below answers yes in the same
// situation.
int GameBaseServices::UseTakeHitVolumes()
{
    GameSettings* settings = GetGameSettings();
    return settings && settings->UseTakeHitVolumes() ? 1 : 0;
}

int GameBaseServices::AllowsWallGrab()
{
    GameSettings* settings = GetGameSettings();
    return !settings || settings->AllowsWallGrab() ? 1 : 0;
}

Level* GameBaseServices::GetCurrentLevel()
{
    return m_Game->GetLevelMgr().GetCurrentLevel();
}

// Both indices are -1 when no level is current, so callers can tell that from index 0. Either
// pointer may be null when only the other value is wanted.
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

// The outputs are written only on a hit, so a caller must check the result before using them.
// Either may be null.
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

// Passes the fixture on only when there is both a World and a fixture, so clean-up code may call
// this after its World has gone.
void GameBaseServices::ForgetFixture(World* world, KestPhysicsFixture* fixture)
{
    if (world && fixture)
        world->GetPhysics().ForgetFixture(fixture);
}

int GameBaseServices::CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle)
{
    // The caller hands over a general resource handle, but the game can fill only a scene graph
    // handle; one that does not cast gives 0 and nothing is created.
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

// Null while there is no World state, so callers have to check the result each time they ask.
GameCharacterMgr* GameBaseServices::GetCharacterMgr()
{
    World* world = m_Game->FindWorldState();
    return world ? &world->GetCharacterMgr() : nullptr;
}

// Without a World the base class supplies the frame, so code running outside play still gets a
// number. GetGravity falls back in the same way when there are no settings.
int GameBaseServices::GetPlayFrame()
{
    World* world = m_Game->FindWorldState();
    return world ? world->GetPlayFrame() : GameObjectServices::GetPlayFrame();
}

// ---------------------------------------------------------------------------
// Weapons, floating numbers, the energy hint, the enemies' questions
// ---------------------------------------------------------------------------

WeaponHandle* GameBaseServices::NewWeaponHandle()
{
    return m_Game->NewWeaponHandle();
}

int GameBaseServices::ShouldLoadWeaponSceneGraphs()
{
    return m_Game->ShouldLoadWeaponSceneGraphs();
}

int GameBaseServices::ShowScoreParticle(float x, float y, int points, float scale)
{
    return m_Game->SpawnScoreParticle(Vector2(x, y), points, scale);
}

int GameBaseServices::ShowDamageParticle(float x, float y, int amount, float scale)
{
    return m_Game->SpawnDamageParticle(Vector2(x, y), amount, scale);
}

int GameBaseServices::ShowEnergyRefillHint()
{
    return m_Game->ShowEnergyRefillHint();
}

float GameBaseServices::GetGravity()
{
    GameSettings* settings = GetGameSettings();
    return settings ? settings->GetGravity() : GameObjectServices::GetGravity();
}

int GameBaseServices::IsCurrentLevelInRunnerSet()
{
    return m_Game->GetLevelMgr().IsCurrentLevelInRunnerSet();
}

int GameBaseServices::GetLevelPlayerRunSpeed(float* speed)
{
    // A level that has not been given a speed (every entry clears it) leaves the
    // caller its own: a dismounted rider or a jeep must not be stopped dead.
    Level* level = m_Game->GetLevelMgr().GetCurrentLevel();
    // The comparison is with exactly zero, so a negative speed is passed on like any other. On 0
    // the caller's variable is untouched and can be preset with its own speed.
    if (!level || !speed || level->GetHorizontalSpeed() == 0.0f)
        return 0;
    *speed = level->GetHorizontalSpeed();
    return 1;
}

// The point is placed at depth 0 with a fourth component of 1, which marks it as a position and
// not a direction. Without a camera it counts as not visible.
int GameBaseServices::IsPointInWorldView(const Vector2& point)
{
    KestCamera* camera = m_Game->GetCamera(0);
    const float at[4] = {point.x, point.y, 0.0f, 1.0f};
    return camera && camera->IsPointVisible(at) ? 1 : 0;
}

int GameBaseServices::IsSphereInWorldView(const Vector3& centre, float radius)
{
    KestCamera* camera = m_Game->GetCamera(0);
    // With no camera the sphere counts as visible, the opposite of the point test above, so
    // objects that depend on being in view carry on.
    return !camera || camera->SphereInFrustum(centre, radius) != 0.0f ? 1 : 0;
}

// Converts the pixel at full width and full height to world space; a 1024 by 768 screen gives the
// world position of pixel (1024, 768). On 0 the corner is left unwritten.
int GameBaseServices::GetScreenFarCornerInWorld(Vector2* corner)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !corner)
        return 0;
    *corner = m_Game->PixelToWorld(Vector2(float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))));
    return 1;
}

int GameBaseServices::IsNotRightOfScreen(KestSceneNode* node, const float margin[3])
{
    return m_Game->IsNotRightOfScreen(node, margin);
}

Vector2 GameBaseServices::PixelToWorld(const Vector2& pixel)
{
    return m_Game->PixelToWorld(pixel);
}

Vector2 GameBaseServices::WorldToScreen(const Vector2& point)
{
    return m_Game->WorldToScreen(point);
}

Vector2 GameBaseServices::HudToWorld(const Vector2& point)
{
    return m_Game->HudToWorld(point);
}

// With no World the answer is 0 and the list is left as it was, so entries from an earlier query
// stay in it.
int GameBaseServices::QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter,
                                  uint32_t categoryFilter, std::vector<GameObject*>* objects)
{
    if (!world)
        return 0;
    return world->GetPhysics().QueryCircle(centre, radius, maskFilter, categoryFilter, objects);
}

// An object without a World counts as active, so it isn't held back by a state it does not belong
// to.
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

WeaponHandleManagerHandle* GameBaseServices::NewWeaponHandleManager()
{
    return m_Game->NewWeaponHandleManager();
}

int GameBaseServices::CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner)
{
    return m_Game->CreateWeapon(tag, name, weapon, owner);
}

PlayerInventory* GameBaseServices::GetPlayerInventory()
{
    return m_Game->GetActiveInventory();
}

// Without a mission manager the report is dropped silently, as are the level start and level
// complete reports below.
void GameBaseServices::ReportProjectileHit(GameObject* owner, GameObject* target, const char* projectileName,
                                           float value, int32_t bounces)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnProjectileHit(owner, target, projectileName, value, bounces);
}

// The level's calls
// ---------------------------------------------------------------------------

int GameBaseServices::IsLevelClockHeld()
{
    // Either state is enough to hold the clock: a tutorial or the character test.
    return m_Game->FindTutorialState() || m_Game->FindCharacterTestState() ? 1 : 0;
}

int GameBaseServices::IsAimingBlockedByTutorial()
{
    // The cast is unchecked, so whatever FindTutorialState returns has to be a TutorialState or
    // null. Aiming is blocked only while there is a current page that asks for it; a tutorial
    // without one leaves aiming free.
    TutorialState* tutorial = static_cast<TutorialState*>(m_Game->FindTutorialState());
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    return page && page->BlocksAiming() ? 1 : 0;
}

void GameBaseServices::PlayMusicTrack(const char* name)
{
    m_Game->GetMusicMgr().PlayTrack(name);
}

void GameBaseServices::StopMusicTrack()
{
    m_Game->GetMusicMgr().StopTrack();
}

int GameBaseServices::SetRewardPopUps(int on)
{
    // Any non-zero value switches the flag on, so 7 works like 1. The answer is what the game's
    // flag setter returns, not simply the value passed in.
    return m_Game->SetRewardPopUpFlag(on != 0) ? 1 : 0;
}

void GameBaseServices::CountLevelCompleted()
{
    m_Game->GetLevelMgr().CountLevelCompleted();
}

void GameBaseServices::CountLevelFailed()
{
    m_Game->GetLevelMgr().CountLevelFailed();
}

const char* GameBaseServices::GetPlayTimeLabel()
{
    // The label is stored in a member because the returned pointer must outlive this call. The
    // next call overwrites it, so a caller that needs the text for longer has to copy it.
    m_PlayTimeLabel = m_Game->GetTotalPlayTimeRangeLabel();
    return m_PlayTimeLabel.c_str();
}

// Never returns null: a missing inventory and a missing name both become an empty string, so the
// result can go straight into text functions.
const char* GameBaseServices::GetPlayerName()
{
    PlayerInventory* inventory = m_Game->GetActiveInventory();
    const char* name = inventory ? inventory->GetPlayerName() : nullptr;
    return name ? name : "";
}

void GameBaseServices::SetWorldZoomTarget(float target, float halfLife)
{
    m_Game->SetWorldZoomTarget(target, halfLife);
}

void GameBaseServices::SetWorldZoomNow(float zoom)
{
    m_Game->SetWorldZoomNow(zoom);
}

// Input may be asked for before the engine, its IO system or a keyboard exists; a gap anywhere in
// that chain reads as key up.
int GameBaseServices::IsKeyDown(int key)
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    KestKeyboard* keyboard = io ? io->GetKeyboard() : nullptr;
    return keyboard && keyboard->IsKeyDown(key, 0) ? 1 : 0;
}

void GameBaseServices::ReportLevelStart(const char* levelName, const char* levelType, const char* directory)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnLevelStart(levelName, levelType, directory);
}

void GameBaseServices::ReportLevelComplete(float accuracyPercent, float timeRemaining)
{
    if (MissionManager* missions = m_Game->GetMissionManager())
        missions->OnLevelComplete(accuracyPercent, timeRemaining);
}

void GameBaseServices::DrainCompletedAchievements()
{
    if (MissionManager* missions = m_Game->GetMissionManager())
    {
        // The list is local and dropped on return, so the call matters only for its effect inside
        // the mission manager. The achievements in it are not deleted here.
        std::vector<Achievement*> drained;
        missions->GetNewlyCompleted(&drained, true);
    }
}

// ---------------------------------------------------------------------------
// Spawn points
// ---------------------------------------------------------------------------

int GameBaseServices::IsCharacterTestStateUp()
{
    return m_Game->FindCharacterTestState() ? 1 : 0;
}

// A vehicle name takes precedence over the player's name: with "Jeep" set the answer is "Jeep",
// with an empty or null vehicle it is the player name. Unlike GetPlayerName this can return null,
// so callers must check.
const char* GameBaseServices::GetPlayerCharacterText()
{
    PlayerInventory* inventory = m_Game->GetActiveInventory();
    if (!inventory)
        return nullptr;
    const char* vehicle = inventory->GetVehicleName();
    return vehicle && vehicle[0] ? vehicle : inventory->GetPlayerName();
}

// Without an active inventory the name is discarded and not kept for later, so the inventory has
// to exist before this is called.
void GameBaseServices::SetInventoryPlayerName(const char* name)
{
    if (PlayerInventory* inventory = m_Game->GetActiveInventory())
        inventory->SetPlayerName(name);
}

// The lookup neither creates a definition nor loads its resources. It gives null for an unknown
// name, and the catalogue keeps ownership of what it returns.
CharacterDefinition* GameBaseServices::FindCharacterDefinition(const TypeName& name)
{
    return m_Game->GetCharacterResourceManager().FindDefinition(name);
}

int GameBaseServices::GetControlMethod()
{
    return m_Game->GetControlMethod();
}
