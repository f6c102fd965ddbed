/*
 * Holds the one pointer through which game objects reach the rest of the game, and the base
 * table's default answers. Callers fetch the current table with GetGameObjectServices and call its
 * virtual methods; a game or test swaps in a derived table with SetGameObjectServices. Many
 * defaults here only return a fixed value, but some do real work: the character queries go through
 * the virtual GetCharacterMgr, the frame and accelerometer reads go to the engine, and the node
 * checks cast the node they are given. A derived table that overrides just GetCharacterMgr
 * therefore gets working character queries without overriding them too.
 */
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"  // Required for: the gesture handlers
#include "KestGame/Manager/GameCharacterMgr/ScreenToWorld.h"

#include "KestEngine/Base/EngineCore.h"  // Required for: the orientation tracker
#include "KestGame/Objects/LevelObjects/LevelObjects.h"  // Required for: the treasure chest
#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

namespace
{

// The table is built on the first call, so code that runs during static initialisation can already
// ask for it. There is one instance for the whole program, and its target dummy count keeps
// growing across every use of it.
GameObjectServices& NeutralServices()
{
    static GameObjectServices s_Neutral;
    return s_Neutral;
}

// A plain, non-owning pointer: nothing here deletes the table, so whoever installs one must keep
// it alive until another takes its place. Null stands for the neutral table.
GameObjectServices* g_Services = nullptr;

}  // namespace

GameObjectServices* GetGameObjectServices()
{
    return g_Services ? g_Services : &NeutralServices();
}

GameObjectServices* SetGameObjectServices(GameObjectServices* services)
{
    // Read before the assignment, or the old table would be lost. The result is never null: the
    // first install gets the neutral table back, and passing that pointer in again later restores
    // the same behaviour as passing null.
    GameObjectServices* previous = GetGameObjectServices();
    g_Services = services;
    return previous;
}

int GameObjectServices::GetPlayFrame()
{
    // The engine can exist without a World, so the counter may still advance here; 0 is the answer
    // only when there is no engine either.
    EngineCore* engine = GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

// Without a game there is no camera to leave: objects count as on screen, so nothing is
// removed or flagged by a view that does not exist.

int GameObjectServices::IsNotLeftOfScreen(GameObject* object, const float extra[3])
{
    (void)object;
    (void)extra;
    return 1;
}

int GameObjectServices::IsNodeOnScreen(GameObject* object, const float extra[3])
{
    (void)object;
    (void)extra;
    return 1;
}

int GameObjectServices::IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum)
{
    (void)minimum;
    (void)maximum;
    return 1;
}

int GameObjectServices::ShowScoreParticle(float x, float y, int points, float scale)
{
    (void)x;
    (void)y;
    (void)points;
    (void)scale;
    return 0;
}

void GameObjectServices::ReportLevelScore(int32_t levelScore, float accuracyPercent)
{
    (void)levelScore;
    (void)accuracyPercent;
}

// Both outputs get -1, which cannot be taken for a real index such as 0, the first theme or level.
// Either pointer may be null when the caller wants just the other value.
void GameObjectServices::GetLevelIndices(int32_t* themeIndex, int32_t* levelIndex)
{
    if (themeIndex)
        *themeIndex = -1;
    if (levelIndex)
        *levelIndex = -1;
}

// newScore is left unwritten, so a caller must test the returned 0 before it reads the value.
int GameObjectServices::AddLevelScore(Level* level, int32_t score, int32_t* newScore)
{
    (void)level;
    (void)score;
    (void)newScore;
    return 0;
}

// As with AddLevelScore, the output stays as the caller left it; a caller that sets scale to 1
// beforehand keeps 1.
int GameObjectServices::GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale)
{
    (void)level;
    (void)bottomY;
    (void)height;
    (void)sortY;
    (void)scale;
    return 0;
}

// A miss writes neither hitPoint nor hitObject, so they mean something only after a return of 1.
int GameObjectServices::RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                                       Vector2* hitPoint, GameObject** hitObject)
{
    (void)world;
    (void)from;
    (void)delta;
    (void)ignoreWorldBounds;
    (void)hitPoint;
    (void)hitObject;
    return 0;
}

int GameObjectServices::RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                                       GameObject** hitObject)
{
    (void)world;
    (void)from;
    (void)delta;
    (void)hitPoint;
    (void)hitObject;
    return 0;
}

b2Joint* GameObjectServices::CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition)
{
    (void)world;
    (void)definition;
    return nullptr;
}

// Gives the strength and a unit direction separately: 850 times (0, -1) is the vector (0, -850),
// so y grows upwards. Keep the 850 equal to the one the overload without parameters returns in the
// header. Either pointer may be null.
void GameObjectServices::GetGravity(float* value, Vector2* direction)
{
    if (value)
        *value = 850.0f;
    if (direction)
        *direction = Vector2(0.0f, -1.0f);
}

int GameObjectServices::ShakeWorldCamera(const CameraShake& shake)
{
    (void)shake;
    return 0;
}

int GameObjectServices::FixtureOverlapsCircle(World* world, KestPhysicsFixture* fixture, const Vector2& centre,
                                              float radius)
{
    (void)world;
    (void)fixture;
    (void)centre;
    (void)radius;
    return 0;
}

void GameObjectServices::LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values,
                                           int count)
{
    (void)name;
    (void)keys;
    (void)values;
    (void)count;
}

// A node that is not a HoldTimeNode counts as finished, so a caller waiting for the 1 is not held
// up by it.
int GameObjectServices::IsHoldTimeSpriteFinished(KestSceneNode* node)
{
    if (HoldTimeNode* hold = NodeCast<HoldTimeNode>(node))
        return hold->IsFinished() ? 1 : 0;
    return 1;
}

int GameObjectServices::IsSlideTransitionFinished(KestSceneNode* node)
{
    // Only a slide still in transition gives 0; a failed cast gives 1, the same rule as for
    // hold-time sprites.
    SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(node);
    return (slide && slide->IsTransitioning()) ? 0 : 1;
}

// A game without its systems, inventory, HUD or World makes nothing and shows nothing.

int GameObjectServices::CreateEmitter(const char* tag, const char* path, EmitterHandle* emitter)
{
    (void)tag;
    (void)path;
    (void)emitter;
    return 0;
}

KestSceneNode* GameObjectServices::CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                                  const Vector3& acceleration, int value, KestSceneNode* parent,
                                                  bool attach)
{
    (void)path;
    (void)position;
    (void)velocity;
    (void)acceleration;
    (void)value;
    (void)parent;
    (void)attach;
    return nullptr;
}

int GameObjectServices::CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner)
{
    (void)tag;
    (void)name;
    (void)weapon;
    (void)owner;
    return 0;
}

int GameObjectServices::ShowDamageParticle(float x, float y, int amount, float scale)
{
    (void)x;
    (void)y;
    (void)amount;
    (void)scale;
    return 0;
}

// Unlike the score and scale queries, this one clears its outputs even though it answers 0, so
// they can be read without checking the result. Either may be null.
int GameObjectServices::FindPlayerInventoryItem(const char* name, int32_t* count, int* hasCountLeft)
{
    (void)name;
    if (count)
        *count = 0;
    if (hasCountLeft)
        *hasCountLeft = 0;
    return 0;
}

int GameObjectServices::SendLevelHudMessage(const TypeId& message, const TypeId& sender)
{
    (void)message;
    (void)sender;
    return 0;
}

void GameObjectServices::SendWorldMessage(World* world, const TypeId& message, const TypeId& sender)
{
    (void)world;
    (void)message;
    (void)sender;
}

// The vector is neither cleared nor added to: entries from an earlier query stay in it, and the 0
// counts just what this call appended.
int GameObjectServices::QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter,
                                    uint32_t categoryFilter, std::vector<GameObject*>* objects)
{
    (void)world;
    (void)centre;
    (void)radius;
    (void)maskFilter;
    (void)categoryFilter;
    (void)objects;
    return 0;
}

void GameObjectServices::ReportProjectileHit(GameObject* owner, GameObject* target, const char* projectileName,
                                             float value, int32_t bounces)
{
    (void)owner;
    (void)target;
    (void)projectileName;
    (void)value;
    (void)bounces;
}

GestureHandler* GameObjectServices::GetGestureHandler(GameCharacter* character)
{
    // GetCharacterMgr is virtual, so this asks the installed table's manager. A null character is
    // answered with null here and never reaches the manager.
    GameCharacterMgr* manager = GetCharacterMgr();
    return manager && character ? manager->GetGestureHandler(character) : nullptr;
}

GameCharacter* GameObjectServices::FindNearestLiveCharacter(const Vector2& point, float maxDistanceSq,
                                                            GameCharacter* seeker,
                                                            const std::vector<GameCharacter*>& exclusions)
{
    GameCharacterMgr* manager = GetCharacterMgr();
    return manager ? manager->FindNearestCharacter(point, maxDistanceSq, seeker, exclusions) : nullptr;
}

GameCharacter* GameObjectServices::FindLiveCharacterOverhead(GameCharacter* seeker, const Vector2& origin,
                                                             const std::vector<GameCharacter*>& exclusions)
{
    GameCharacterMgr* manager = GetCharacterMgr();
    return manager ? manager->FindCharacterNearestOverhead(seeker, origin, exclusions) : nullptr;
}

GameCharacter* GameObjectServices::FindLiveCharacterAlong(GameCharacter* seeker, const Vector2& origin,
                                                          const Vector2& direction, bool verticalOnly,
                                                          const std::vector<GameCharacter*>& exclusions)
{
    GameCharacterMgr* manager = GetCharacterMgr();
    return manager ? manager->FindNearestCharacterAlong(seeker, origin, direction, verticalOnly, exclusions)
                   : nullptr;
}

GameCharacter* GameObjectServices::FindLiveCharacter(const TypeName& name)
{
    GameCharacterMgr* manager = GetCharacterMgr();
    return manager ? manager->FindCharacter(name, false) : nullptr;
}

// The point is written whether or not the touch is down, so the return value alone tells if a
// finger is there. The pointer is not checked and must be valid.
int GameObjectServices::ReadPlayerTouch(Vector2* point)
{
    TouchRecord touch;
    ScreenToWorld(&touch, 1, 0);
    *point = Vector2(touch.x, touch.y);
    return touch.down ? 1 : 0;
}

Vector3 GameObjectServices::GetAccelerometer()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetOrientationTracker().GetFiltered(0) : Vector3(0.0f, 0.0f, 0.0f);
}

// -- Treasure chests ---------------------------------------------------------------------

int GameObjectServices::IsTreasureChestOpen(KestNode* chest)
{
    TreasureChest* treasure = NodeCast<TreasureChest>(chest);
    // The condition groups as (treasure && state == kWaiting) ? 1 : 0, so the state is read only
    // after the cast has succeeded.
    return treasure && treasure->GetChestState() == TreasureChest::kWaiting ? 1 : 0;
}

void GameObjectServices::OpenTreasureChest(KestNode* chest)
{
    if (TreasureChest* treasure = NodeCast<TreasureChest>(chest))
        treasure->PlayCloseAnimation();
}

void GameObjectServices::SetTreasureChestState(KestNode* chest, int state)
{
    if (TreasureChest* treasure = NodeCast<TreasureChest>(chest))
        treasure->SetChestState(state);
}
