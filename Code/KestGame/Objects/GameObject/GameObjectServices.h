#pragma once
// What game objects ask of the game around them.
//
// Game objects call into the game object (cGameBase), its settings, the World state and
// its physics, the level manager and the current level, the mission manager, the World's
// character manager and the online services. Every such call goes through this one table,
// so the objects do not depend on those classes. The base table answers as a game without
// those parts would: no world, no level, no player, everything on screen, nothing shown
// and nothing reported. The game installs its own table at start-up; tests install theirs.

#include "KestEngine/Base/Misc/KestMath.h"

#include <cstdint>
#include <vector>

class b2Joint;
class b2World;
class EmitterHandle;
class GameCharacter;
class GestureHandler;
class HUD;
class KestNode;
class KestJoystick;
class WeaponHandle;
class WeaponHandleManagerHandle;
struct GameSystems;
class PlayerInventory;
struct b2RevoluteJointDef;
struct CameraShake;
struct TypeId;
struct TypeName;
class GameCharacterMgr;
class GameObject;
class KestCamera;
class KestPhysicsFixture;
class ParticleManager;
class CharacterDefinition;
class PropertyVisitor;
class KestSceneNode;
class ResourceContainer;
class Level;
class World;

/// The calls of game objects into the rest of the game, with neutral answers.
class GameObjectServices
{
public:
    virtual ~GameObjectServices() {}

    // -- The game object -----------------------------------------------------------------
    /// The World state (cGameBase::FindWorldState), or null.
    virtual World* FindWorldState() { return nullptr; }
    /// The player character (cGameBase::GetPlayerCharacter), or null.
    virtual GameObject* GetPlayerCharacter() { return nullptr; }
    /// The World state's live-character manager, or null without a World.
    virtual GameCharacterMgr* GetCharacterMgr() { return nullptr; }
    /// The frames the current level has played (World::GetPlayFrame); without a World, the
    /// engine's frame counter.
    virtual int GetPlayFrame();
    /// cGameBase::IsNotLeftOfScreen: the right edge of the object's bounds, enlarged by
    /// extra, lies right of the camera's left clip edge. 1 without a game.
    virtual int IsNotLeftOfScreen(GameObject* object, const float extra[3]);
    /// cGameBase::IsNodeOnScreen: the object's bounds, enlarged by extra, overlap the view.
    /// 1 without a game.
    virtual int IsNodeOnScreen(GameObject* object, const float extra[3]);
    /// cGameBase::IsBoxOnScreen for a world box. 1 without a game.
    virtual int IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum);
    /// The game's score particle at a world position; 1 when shown, 0 without a game.
    virtual int ShowScoreParticle(float x, float y, int points, float scale);
    /// The game settings' UseTakeHitVolumes; 0 without settings.
    virtual int UseTakeHitVolumes() { return 0; }
    /// The game's current control method (cGameBase::GetControlMethod: 0 gesture, 1 virtual
    /// pad, 2 joystick, 3 keyboard, 4 tilt); -1 without a game.
    virtual int GetControlMethod() { return -1; }
    /// The game settings' AllowsWallGrab; 1 as the framework's settings have it.
    virtual int AllowsWallGrab() { return 1; }
    /// A shake of the game's world camera (KestCamera::AddShake); 0 without a camera.
    virtual int ShakeWorldCamera(const CameraShake& shake);

    // -- Missions ----------------------------------------------------------------------
    /// The mission manager is told that an object of this type name was destroyed.
    virtual void ReportObjectDestroyed(uint32_t typeNameHash) { (void)typeNameHash; }
    /// The mission manager is told the new level score and the player's accuracy (percent).
    virtual void ReportLevelScore(int32_t levelScore, float accuracyPercent);

    // -- Level manager and the current level -------------------------------------------
    /// The current level (LevelMgr), or null.
    virtual Level* GetCurrentLevel() { return nullptr; }
    /// The current level set (theme) index and level index; -1 and -1 without a level manager.
    virtual void GetLevelIndices(int32_t* themeIndex, int32_t* levelIndex);
    /// Level::AddScore: the level's score grows by score x its multiplier; 1 with the new
    /// level score in newScore, 0 (nothing added) without a level.
    virtual int AddLevelScore(Level* level, int32_t score, int32_t* newScore);
    /// Level::GetScaleForWorldPosY; 1 with the scale, 0 (no scaling) without a level.
    virtual int GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale);

    // -- The level's own calls into the game ----------------------------------------------
    /// The tutorial or the character test state is on the state stack: the level clock stands.
    virtual int IsLevelClockHeld() { return 0; }
    /// The current page of the tutorial on the state stack blocks aiming; 0 without one.
    virtual int IsAimingBlockedByTutorial() { return 0; }
    /// MusicMgr::PlayTrack and StopTrack.
    virtual void PlayMusicTrack(const char* name) { (void)name; }
    virtual void StopMusicTrack() {}
    /// Sets the game's reward pop-up switch and answers its previous value (0 without a game).
    virtual int SetRewardPopUps(int on)
    {
        (void)on;
        return 0;
    }
    /// The level manager counts one more completed level; the game's failure counters grow.
    virtual void CountLevelCompleted() {}
    virtual void CountLevelFailed() {}
    /// The player's name and the play-time range label of the level analytics; "" here.
    virtual const char* GetPlayerName() { return ""; }
    virtual const char* GetPlayTimeLabel() { return ""; }
    /// The mission manager: the level starts (name, level type, level list directory), the
    /// level is complete, the list of newly completed achievements is drained.
    virtual void ReportLevelStart(const char* levelName, const char* levelType, const char* directory)
    {
        (void)levelName;
        (void)levelType;
        (void)directory;
    }
    virtual void ReportLevelComplete(float accuracyPercent, float timeRemaining)
    {
        (void)accuracyPercent;
        (void)timeRemaining;
    }
    virtual void DrainCompletedAchievements() {}
    /// Online achievement reports are held while a level is played.
    virtual void HoldAchievementReports(int hold) { (void)hold; }
    /// The settings' override of the level's arrival count (0: none).
    virtual int32_t GetBonusCountOverride() { return 0; }
    /// An input key (engine key code) is down; 0 without input.
    virtual int IsKeyDown(int key)
    {
        (void)key;
        return 0;
    }
    /// The game's world camera, or null.
    virtual KestCamera* GetWorldCamera() { return nullptr; }
    /// The game's world zoom: its target and half-life, or the zoom set at once.
    virtual void SetWorldZoomTarget(float target, float halfLife)
    {
        (void)target;
        (void)halfLife;
    }
    virtual void SetWorldZoomNow(float zoom) { (void)zoom; }

    // -- Spawn points ---------------------------------------------------------------------
    /// The "CharacterTestState" state is on the state stack; 0 without a game.
    virtual int IsCharacterTestStateUp() { return 0; }
    /// The inventory's player-character text (its vehicle name when set, else its player
    /// name), or null without an inventory.
    virtual const char* GetPlayerCharacterText() { return nullptr; }
    /// PlayerInventory::SetPlayerName; nothing without an inventory.
    virtual void SetInventoryPlayerName(const char* name) { (void)name; }
    /// The character catalogue's definition of the name (CharacterResourceManager::
    /// FindDefinition), or null.
    virtual CharacterDefinition* FindCharacterDefinition(const TypeName& name)
    {
        (void)name;
        return nullptr;
    }

    // -- The World state -----------------------------------------------------------------
    /// The World's Box2D world, or null.
    virtual b2World* GetPhysicsWorld(World* world)
    {
        (void)world;
        return nullptr;
    }
    /// World::RayCast from a point by a delta against fixtures in the Terrain category; 1 with
    /// the nearest hit point and the object hit (or null), 0 when nothing was hit.
    virtual int RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                               Vector2* hitPoint, GameObject** hitObject);
    /// World::FixtureOverlapsCircle; 0 without a world.
    virtual int FixtureOverlapsCircle(World* world, KestPhysicsFixture* fixture, const Vector2& centre, float radius);
    /// World::RayCastDefault from a point by a delta over the default categories (19); 1 with
    /// the nearest hit point and the object hit (null for a body without a game object), 0
    /// when nothing was hit or without a world.
    virtual int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                               GameObject** hitObject);
    /// A revolute joint in the World's physics world; null without a world.
    virtual b2Joint* CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition);
    /// The World's physics world destroys a joint it still holds.
    virtual void DestroyJoint(World* world, b2Joint* joint)
    {
        (void)world;
        (void)joint;
    }
    /// The World forgets a destroyed fixture (its contacts are left out).
    virtual void ForgetFixture(World* world, KestPhysicsFixture* fixture)
    {
        (void)world;
        (void)fixture;
    }
    /// Every character of the World's character manager touching the object forgets it.
    virtual void ForgetTouchingObject(World* world, GameObject* object)
    {
        (void)world;
        (void)object;
    }

    // -- Characters: game systems, the player's inventory, respawning and reports --------
    /// cGameBase::CreateEmitter: binds the emitter to the emitter definition at the path; 1
    /// when bound, 0 (the emitter stays empty) without a game.
    virtual int CreateEmitter(const char* tag, const char* path, EmitterHandle* emitter);
    /// The game's particle system makes a particle of the definition at the position, moving
    /// with velocity and acceleration, under parent when given; the particle system keeps it
    /// alive. Null (none made) without a game.
    virtual KestSceneNode* CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                          const Vector3& acceleration, int value, KestSceneNode* parent, bool attach);
    /// cGameBase::NewWeaponHandle: a new empty weapon object (managed, heap-owned), or null
    /// without a game.
    virtual WeaponHandle* NewWeaponHandle() { return nullptr; }
    /// cGameBase::ShouldLoadWeaponSceneGraphs: whether weapon definitions load their scene
    /// graphs; 1 without a game.
    virtual int ShouldLoadWeaponSceneGraphs() { return 1; }
    /// cGameBase::CreateWeapon: binds the weapon to the named catalogue weapon for the owner;
    /// 1 when bound, 0 without a game.
    virtual int CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner);
    /// cGameBase::SpawnDamageParticle at a world position; 1 when shown, 0 without a game.
    virtual int ShowDamageParticle(float x, float y, int amount, float scale);
    /// cGameBase::ShowEnergyRefillHint; 1 when shown, 0 without a game.
    virtual int ShowEnergyRefillHint() { return 0; }
    /// cGameBase::RequestStartLevel; 0 (nothing started) without a game.
    virtual int RequestStartLevel(int startOption)
    {
        (void)startOption;
        return 0;
    }
    /// cGameBase::ReturnToFrontEnd with the page; 0 without a game.
    virtual int ReturnToFrontEnd(int page)
    {
        (void)page;
        return 0;
    }
    /// 1 while the player has an inventory (PlayerInventory); 0 without one.
    virtual int HasPlayerInventory() { return 0; }
    /// PlayerInventory::FindItem by name: 1 when the inventory holds it, with its count and
    /// whether InventoryItem::HasCountLeft answers true; 0 without an inventory or item.
    virtual int FindPlayerInventoryItem(const char* name, int32_t* count, int* hasCountLeft);
    /// PlayerInventory::GetMaxHealth (the hearts the inventory adds); 0 without one.
    virtual int32_t GetPlayerInventoryMaxHealth() { return 0; }
    /// PlayerInventory::GetLifeCount; 0 without an inventory.
    virtual int32_t GetPlayerLifeCount() { return 0; }
    /// PlayerInventory::UseLife; nothing without an inventory.
    virtual void UsePlayerLife() {}
    /// The settings' respawn switch: characters come back after dying (1, as both games set it).
    virtual int RespawnsAfterDeath() { return 1; }
    /// The settings' checkpoint-respawn switch (1, as both games set it).
    virtual int RespawnsAtCheckpoints() { return 1; }
    /// The settings' free-respawn switch: the player comes back at its respawn position
    /// without lives or checkpoints (0, as both games set it).
    virtual int RespawnsFreely() { return 0; }
    /// The current level's HUD receives the message from sender; 0 without a level or HUD.
    virtual int SendLevelHudMessage(const TypeId& message, const TypeId& sender);
    /// MissionManager::OnCharacterDeath with the definition's name id.
    virtual void ReportCharacterDeath(const TypeId& definitionName) { (void)definitionName; }
    /// The game's killed count ("NumKilled") grows by one.
    virtual void IncrementKilledCount() {}
    /// The number the next target dummy's name carries ("TargetDummy_%d"), taken: one count
    /// for the whole game, across its levels. Without a game, this table's own count.
    virtual int TakeTargetDummyNumber() { return m_TargetDummyCount++; }
    virtual int GetTargetDummyCount() { return m_TargetDummyCount; }
    /// Both death counters of the level grow by one.
    virtual void AddLevelDeath(Level* level) { (void)level; }
    /// The level plays its music track again.
    virtual void ReplayLevelMusic(Level* level) { (void)level; }
    /// The settings' level-exit switch: exits count arrivals only while it is on (on here).
    virtual int AreLevelExitsEnabled() { return 1; }
    /// The level camera jumps to the player at its next step.
    virtual void JumpLevelCameraToPlayer(Level* level) { (void)level; }
    /// The World records the next engine frame as its respawn frame.
    virtual void RecordRespawnFrame(World* world) { (void)world; }
    /// The World state receives the message (its game-object system passes it on).
    virtual void SendWorldMessage(World* world, const TypeId& message, const TypeId& sender);

    // -- Enemies and their behaviours ------------------------------------------------------
    /// The game settings' "Gravity" (850, as the framework's settings have it).
    virtual float GetGravity() { return 850.0f; }
    /// LevelMgr::IsCurrentLevelInRunnerSet: 1 when the current level's set is a runner set.
    virtual int IsCurrentLevelInRunnerSet() { return 0; }
    /// The current level's player run speed (its horizontal speed, Level::GetHorizontalSpeed);
    /// 0 (none given) without a current level.
    virtual int GetLevelPlayerRunSpeed(float* speed)
    {
        (void)speed;
        return 0;
    }
    /// KestCamera::IsPointVisible of the world camera (camera 0); 0 without a camera.
    virtual int IsPointInWorldView(const Vector2& point)
    {
        (void)point;
        return 0;
    }
    /// The sphere is at least partly in the world camera's view (KestCamera::SphereInFrustum
    /// answers a distance, not 0); 1 without a camera (no view to leave).
    virtual int IsSphereInWorldView(const Vector3& centre, float radius)
    {
        (void)centre;
        (void)radius;
        return 1;
    }
    /// PixelToWorld of the screen size (the world point at the screen's far corner); 0 without
    /// a game.
    virtual int GetScreenFarCornerInWorld(Vector2* corner)
    {
        (void)corner;
        return 0;
    }
    /// cGameBase::IsNotRightOfScreen: the left edge of the node's bounds, moved left by margin,
    /// lies left of the camera's right clip edge; 0 for no node, 1 without a game.
    virtual int IsNotRightOfScreen(KestSceneNode* node, const float margin[3])
    {
        (void)margin;
        return node ? 1 : 0;
    }
    /// cGameBase::PixelToWorld, WorldToScreen (world to HUD camera) and HudToWorld. Without a
    /// game there are no cameras to convert between: the point comes back as it is.
    virtual Vector2 PixelToWorld(const Vector2& pixel) { return pixel; }
    virtual Vector2 WorldToScreen(const Vector2& point) { return point; }
    virtual Vector2 HudToWorld(const Vector2& point) { return point; }
    /// The game's projectile manager launches a projectile of the definition at path, owned by
    /// owner, from position along direction with the owner's velocity, its speed and damage
    /// taken from the definition; 1 when one left, 0 without a projectile system.
    virtual int LaunchProjectile(const char* path, GameObject* owner, const Vector2& position,
                                 const Vector2& direction, const Vector2& velocity)
    {
        (void)path;
        (void)owner;
        (void)position;
        (void)direction;
        (void)velocity;
        return 0;
    }

    // -- Online services ---------------------------------------------------------------
    /// An analytics event with count key/value pairs.
    virtual void LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values, int count);

    // -- Effect nodes whose classes are elsewhere ----------------------------------------
    /// A hold-time sprite ('pahs') is finished: not playing, or neither animating nor holding.
    virtual int IsHoldTimeSpriteFinished(KestSceneNode* node);
    /// A slide transition ('sion') is finished.
    virtual int IsSlideTransitionFinished(KestSceneNode* node);
    /// The game object's emitter loader: a new emitter bound to the emitter definition at the
    /// path, heap-owned and managed (the caller's strong reference keeps it), or null. Null
    /// without a game.
    virtual KestSceneNode* LoadEmitter(const char* tag, const char* path)
    {
        (void)tag;
        (void)path;
        return nullptr;
    }

    // -- The player's controls -------------------------------------------------------------
    /// The joystick the player character's behaviours read: the HUD's virtual pad while the
    /// control method is "VirtualPad", the engine's joystick (its first input device) while it
    /// is "Joystick"; null otherwise and without either.
    virtual KestJoystick* GetPlayerJoystick(GameCharacter* character)
    {
        (void)character;
        return nullptr;
    }
    /// The gesture handler of a character of the World's character manager; null without one.
    virtual GestureHandler* GetGestureHandler(GameCharacter* character);
    /// Touch 0 read through the screen camera (camera 1): 1 while it is down, with its point
    /// in that camera's coordinates (also given while it is up).
    virtual int ReadPlayerTouch(Vector2* point);
    /// The accelerometer reading (the engine's orientation tracker, filter stage 0); zero
    /// without an engine.
    virtual Vector3 GetAccelerometer();
    /// The deflection of the current level HUD's analogue stick; 0 (and no deflection)
    /// without a level, HUD or stick.
    virtual int GetHudStickAxes(float* x, float* y)
    {
        *x = 0.0f;
        *y = 0.0f;
        return 0;
    }
    /// The current level HUD's analogue stick is activated (on) or deactivated; nothing
    /// without a level, HUD or stick.
    virtual void SetHudStickActive(int on) { (void)on; }
    /// The current level's range of run speeds for the running animation's scale; 0 when
    /// the level gives none.
    virtual int GetLevelRunSpeedRange(float* minimum, float* maximum)
    {
        (void)minimum;
        (void)maximum;
        return 0;
    }

    // -- Treasure chests ('tche') ------------------------------------------------------------
    /// The node is a TreasureChest waiting open (state 5), so it can be entered; 0 for any
    /// other node.
    virtual int IsTreasureChestOpen(KestNode* chest);
    /// TreasureChest::PlayCloseAnimation (the lid closes over the character coming down);
    /// nothing for any other node.
    virtual void OpenTreasureChest(KestNode* chest);
    /// TreasureChest::SetChestState (6: the character is inside); nothing for any other node.
    virtual void SetTreasureChestState(KestNode* chest, int state);

    // -- Game systems --------------------------------------------------------------------
    /// The game's particle manager, or null without a game.
    virtual ParticleManager* GetParticleManager() { return nullptr; }
    /// cGameBase::CreateCameraShake: binds a camera-shake node to the named definition; 1
    /// when bound, 0 (nothing bound) without a game.
    virtual int CreateCameraShake(const char* tag, const char* name, ResourceContainer* node)
    {
        (void)tag;
        (void)name;
        (void)node;
        return 0;
    }
    /// The factor of the World's time-scale control (0 while it is paused); 1 without one.
    virtual float GetWorldTimeFactor(World* world)
    {
        (void)world;
        return 1.0f;
    }
    /// The game settings' "Gravity" value and direction; 850 downwards without settings.
    virtual void GetGravity(float* value, Vector2* direction);
    /// 1 when the game object's type name is the given one ("PlatformerGame"); 0 without a game.
    virtual int IsGameOfType(const TypeName& typeName)
    {
        (void)typeName;
        return 0;
    }
    /// Level::GetLevelFlag of the level; without a level (or a level that cannot tell) the flag
    /// counts as set (1).
    virtual int GetLevelFlag(Level* level)
    {
        (void)level;
        return 1;
    }
    /// The current touch converted into HUD-camera coordinates (cGameBase::PixelToHud); 0 (no
    /// point) without a game.
    virtual int GetHudTouchPoint(Vector2* point)
    {
        (void)point;
        return 0;
    }
    // -- Collectables ----------------------------------------------------------------------
    /// A line for the online services' diagnostic text log; nothing without them.
    virtual void LogOnlineDiagnostic(const char* text) { (void)text; }
    /// The mission manager's collectable-pickup event, keyed by the interned type name.
    virtual void ReportCollectablePickup(const TypeName& typeName) { (void)typeName; }
    // -- The hunt's missions (answered by the hunt game's table) ------------------------------
    /// A hit on a shooting-range target goes to the mission manager's target-hit conditions;
    /// nothing without a game that keeps them.
    virtual void ReportShootingGalleryHit(int bullseye, const TypeName& targetType)
    {
        (void)bullseye;
        (void)targetType;
    }
    /// Appends the creature name of every open kill condition of the current group's first
    /// active mission; nothing without a game that keeps them.
    virtual void CollectOpenKillTargets(std::vector<TypeName>* out) { (void)out; }
    /// Appends the target type of every open target-hit condition of the current group's first
    /// active mission, in condition order; nothing without a game that keeps them.
    virtual void CollectWantedTargetTypes(std::vector<TypeName>* out) { (void)out; }
    /// HUD::AddFlyingItem of the current level's HUD for a seeking fly-to-HUD item of the
    /// player's (start point in world units); 0 (nothing shown) without a level or HUD.
    virtual int AddHudFlyingItem(GameObject* player, const char* spriteName, const float tint[4], const TypeId& itemId,
                                 const Vector2& worldStart, const Vector2& scale, int32_t amount)
    {
        (void)player;
        (void)spriteName;
        (void)tint;
        (void)itemId;
        (void)worldStart;
        (void)scale;
        (void)amount;
        return 0;
    }
    /// The current level receives the message from sender; 0 without a level.
    virtual int SendLevelMessage(const TypeId& message, const TypeId& sender)
    {
        (void)message;
        (void)sender;
        return 0;
    }
    /// 1 when the player's character definition has the name; 0 without a player.
    virtual int IsPlayerCharacterNamed(const TypeName& name)
    {
        (void)name;
        return 0;
    }
    /// The player becomes the World's character of the name at the point, keeping its speed,
    /// target and controls, spawned with the behaviour (its definition's default when the
    /// behaviour is the default name); 1 when switched, 0 without a World or such character.
    virtual int SwitchPlayerCharacter(const char* name, const TypeName& nameId, const Vector2& at,
                                      const TypeName& behaviour)
    {
        (void)name;
        (void)nameId;
        (void)at;
        (void)behaviour;
        return 0;
    }
    /// GameCharacter::RequestCharacterState of the player with the key and its velocity;
    /// nothing without a player.
    virtual void RequestPlayerBehaviour(const TypeName& key) { (void)key; }
    /// GameObjectSystem::CreateGameObject of the World: a level object of the type at (x, y)
    /// (absolute, size 0 x 0, not entered by name) with the properties; null without a World.
    virtual GameObject* CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                          PropertyVisitor* properties)
    {
        (void)world;
        (void)type;
        (void)level;
        (void)x;
        (void)y;
        (void)properties;
        return nullptr;
    }
    /// GameState::GetStatus of the World state (0 until play has started); 0 without one.
    virtual int GetWorldStatus(World* world)
    {
        (void)world;
        return 0;
    }
    /// The current level's world bounds on x; 0 (none) without a level.
    virtual int GetLevelWorldBounds(Level* level, float* left, float* right)
    {
        (void)level;
        (void)left;
        (void)right;
        return 0;
    }
    /// cGameBase::CreateSceneGraph: binds a scene-graph handle to the named shared graph
    /// through the game's scene-graph system; 1 when bound, 0 (nothing bound) here.
    virtual int CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle)
    {
        (void)tag;
        (void)name;
        (void)handle;
        return 0;
    }

    // -- Weapons, projectiles and explosions ----------------------------------------------
    /// The game object's system managers (cGameBase::GetSystems), or null without a game.
    virtual GameSystems* GetGameSystems() { return nullptr; }
    /// cGameBase::NewWeaponHandleManager: a new empty weapon handle manager of the game's
    /// class (managed, heap-owned), or null without a game.
    virtual WeaponHandleManagerHandle* NewWeaponHandleManager() { return nullptr; }
    /// The game's active player inventory, or null.
    virtual PlayerInventory* GetPlayerInventory() { return nullptr; }
    /// Whether the World state is active (no pop-up covers it); 1 without a World.
    virtual int IsWorldStateActive(World* world)
    {
        (void)world;
        return 1;
    }
    /// World::QueryCircle: appends the game objects whose fixtures (mask & maskFilter,
    /// category & categoryFilter, collision type not None) overlap the circle, in the query's
    /// order; how many were appended. 0 without a World.
    virtual int QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter,
                            uint32_t categoryFilter, std::vector<GameObject*>* objects);
    /// The mission manager is told of a projectile's hit (MissionManager::OnProjectileHit).
    virtual void ReportProjectileHit(GameObject* owner, GameObject* target, const char* projectileName,
                                     float value, int32_t bounces);

    // -- The player's aiming: the switch, the touches and the live targets ------------------
    /// The game settings' aiming switch; off (0) without settings, as is their default.
    virtual int IsAimingSwitchOn() { return 0; }
    /// Touch index (0 or 1) read through the screen camera (camera 1): 1 while it is down,
    /// with its point; 0 (no touch, point untouched) without input.
    virtual int ReadAimTouch(int index, Vector2* point)
    {
        (void)index;
        (void)point;
        return 0;
    }
    /// GameObjectSystem::FindNearestObject of the World; null without a World.
    virtual GameObject* FindNearestLiveObject(const Vector2& point, float squaredLimit)
    {
        (void)point;
        (void)squaredLimit;
        return nullptr;
    }
    /// GameObjectSystem::FindObjectAbove of the World; null without a World.
    virtual GameObject* FindLiveObjectAbove(const Vector2& point, int side, const std::vector<GameObject*>* exclusions)
    {
        (void)point;
        (void)side;
        (void)exclusions;
        return nullptr;
    }
    /// GameObjectSystem::FindObjectAhead of the World; null without a World.
    virtual GameObject* FindLiveObjectAhead(const Vector2& sideReference, int side, const Vector2& origin,
                                            const Vector2& direction, bool ignoreX,
                                            const std::vector<GameObject*>* exclusions)
    {
        (void)sideReference;
        (void)side;
        (void)origin;
        (void)direction;
        (void)ignoreX;
        (void)exclusions;
        return nullptr;
    }
    /// The queries of the character manager (GetCharacterMgr); null without one.
    virtual GameCharacter* FindNearestLiveCharacter(const Vector2& point, float maxDistanceSq, GameCharacter* seeker,
                                                    const std::vector<GameCharacter*>& exclusions);
    virtual GameCharacter* FindLiveCharacterOverhead(GameCharacter* seeker, const Vector2& origin,
                                                     const std::vector<GameCharacter*>& exclusions);
    virtual GameCharacter* FindLiveCharacterAlong(GameCharacter* seeker, const Vector2& origin,
                                                  const Vector2& direction, bool verticalOnly,
                                                  const std::vector<GameCharacter*>& exclusions);
    /// The character manager's character of the instance name (active or not); null without one.
    virtual GameCharacter* FindLiveCharacter(const TypeName& name);

private:
    int m_TargetDummyCount = 0;
};

/// The installed table (the neutral one until another is installed); never null.
GameObjectServices* GetGameObjectServices();
/// Installs a table (null puts the neutral one back) and answers the one it replaces.
GameObjectServices* SetGameObjectServices(GameObjectServices* services);
