/*
 * Turns requests from game objects into calls on one cGameBase, so that those objects depend on
 * the table alone and not on the game. A call starts from m_Game or the shared settings, steps to
 * the World, the current level, its HUD or the active inventory, and acts there. Those targets
 * come and go with the level flow, so they are looked up during the call and not stored here. When
 * a target is absent, the call does nothing, returns 0 or null, or hands over to the base class's
 * answer.
 */
#pragma once
// The game's table of the calls game objects make into the game, answered by the game
// object (cGameBase): its World state with its physics and its characters, its cameras,
// its settings, its level manager and the platform's analytics. The game object installs
// it at Init and takes it out at Shutdown; what no class answers yet keeps the neutral
// answer of GameObjectServices.

#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <string>

// Only pointers to these two classes appear below, so declaring them is enough and users of this
// header do not pull in the game or the HUD.
class cGameBase;
class HUD;

// Keeps no game state of its own beyond the text member at the end. A new override must allow for
// there being no World, level, HUD or inventory, because objects can ask while none is up.
class GameBaseServices : public GameObjectServices
{
public:
    // Only stores the pointer and calls nothing on the game, so the game need not be fully set up
    // when this is built.
    explicit GameBaseServices(cGameBase* game) : m_Game(game) {}

    World* FindWorldState() override;
    int IsNotLeftOfScreen(GameObject* object, const float extra[3]) override;
    int IsNodeOnScreen(GameObject* object, const float extra[3]) override;
    int IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum) override;
    int UseTakeHitVolumes() override;
    /// The game settings' AllowsWallGrab; 1 without settings.
    int AllowsWallGrab() override;
    int GetControlMethod() override;
    Level* GetCurrentLevel() override;
    void GetLevelIndices(int32_t* themeIndex, int32_t* levelIndex) override;
    void LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values, int count) override;
    int CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle) override;
    // The World's characters.
    GameObject* GetPlayerCharacter() override;
    GameCharacterMgr* GetCharacterMgr() override;
    int GetPlayFrame() override;
    // The player's controls.
    // The World's physics.
    b2World* GetPhysicsWorld(World* world) override;
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override;
    b2Joint* CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition) override;
    void DestroyJoint(World* world, b2Joint* joint) override;
    void ForgetFixture(World* world, KestPhysicsFixture* fixture) override;
    int QueryCircle(World* world, const Vector2& centre, float radius, uint32_t maskFilter, uint32_t categoryFilter,
                    std::vector<GameObject*>* objects) override;
    int IsWorldStateActive(World* world) override;
    // Weapons, projectiles and explosions.
    GameSystems* GetGameSystems() override;
    WeaponHandle* NewWeaponHandle() override;
    int ShouldLoadWeaponSceneGraphs() override;
    WeaponHandleManagerHandle* NewWeaponHandleManager() override;
    int CreateWeapon(const char* tag, const char* name, WeaponHandle* weapon, GameObject* owner) override;
    PlayerInventory* GetPlayerInventory() override;
    void ReportProjectileHit(GameObject* owner, GameObject* target, const char* projectileName, float value,
                             int32_t bounces) override;

    // Particles, emitters and camera shakes.
    ParticleManager* GetParticleManager() override;
    KestCamera* GetWorldCamera() override;
    int CreateCameraShake(const char* tag, const char* name, ResourceContainer* node) override;
    int ShakeWorldCamera(const CameraShake& shake) override;
    // Both GetGravity overloads are overridden in this class. Overriding just one would hide the
    // other from callers holding a GameBaseServices.
    void GetGravity(float* value, Vector2* direction) override;
    int CreateEmitter(const char* tag, const char* path, EmitterHandle* emitter) override;
    int IsGameOfType(const TypeName& typeName) override;
    // Level objects made by other level objects.
    GameObject* CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                  PropertyVisitor* properties) override;
    int GetWorldStatus(World* world) override;
    // Collectables.
    int SendLevelMessage(const TypeId& message, const TypeId& sender) override;
    void RequestPlayerBehaviour(const TypeName& key) override;
    int IsPlayerCharacterNamed(const TypeName& name) override;
    KestSceneNode* CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                  const Vector3& acceleration, int value, KestSceneNode* parent, bool attach) override;

    // Floating numbers, the energy hint.
    int ShowScoreParticle(float x, float y, int points, float scale) override;
    int ShowDamageParticle(float x, float y, int amount, float scale) override;
    int ShowEnergyRefillHint() override;
    // The enemies' questions.
    float GetGravity() override;
    int IsCurrentLevelInRunnerSet() override;
    int GetLevelPlayerRunSpeed(float* speed) override;
    int IsPointInWorldView(const Vector2& point) override;
    int IsSphereInWorldView(const Vector3& centre, float radius) override;
    int GetScreenFarCornerInWorld(Vector2* corner) override;
    int IsNotRightOfScreen(KestSceneNode* node, const float margin[3]) override;
    Vector2 PixelToWorld(const Vector2& pixel) override;
    Vector2 WorldToScreen(const Vector2& point) override;
    Vector2 HudToWorld(const Vector2& point) override;

    // The level's calls.
    int IsLevelClockHeld() override;
    int IsAimingBlockedByTutorial() override;
    void PlayMusicTrack(const char* name) override;
    void StopMusicTrack() override;
    int SetRewardPopUps(int on) override;
    void CountLevelCompleted() override;
    void CountLevelFailed() override;
    const char* GetPlayTimeLabel() override;
    const char* GetPlayerName() override;
    void SetWorldZoomTarget(float target, float halfLife) override;
    void SetWorldZoomNow(float zoom) override;
    int IsKeyDown(int key) override;
    void ReportLevelStart(const char* levelName, const char* levelType, const char* directory) override;
    void ReportLevelComplete(float accuracyPercent, float timeRemaining) override;
    void DrainCompletedAchievements() override;
    // Spawn points.
    int IsCharacterTestStateUp() override;
    const char* GetPlayerCharacterText() override;
    void SetInventoryPlayerName(const char* name) override;
    CharacterDefinition* FindCharacterDefinition(const TypeName& name) override;
    // The player's aiming and controls, the enemies' projectiles (GameBaseServicesAiming.cpp).
    KestJoystick* GetPlayerJoystick(GameCharacter* character) override;
    int IsAimingSwitchOn() override;
    int ReadAimTouch(int index, Vector2* point) override;
    GameObject* FindNearestLiveObject(const Vector2& point, float squaredLimit) override;
    GameObject* FindLiveObjectAbove(const Vector2& point, int side,
                                    const std::vector<GameObject*>* exclusions) override;
    GameObject* FindLiveObjectAhead(const Vector2& sideReference, int side, const Vector2& origin,
                                    const Vector2& direction, bool ignoreX,
                                    const std::vector<GameObject*>* exclusions) override;
    int LaunchProjectile(const char* path, GameObject* owner, const Vector2& position, const Vector2& direction,
                         const Vector2& velocity) override;

    // Missions, the current level, its score, music, camera and pause (GameBaseServicesLevel.cpp).
    void ReportObjectDestroyed(uint32_t typeNameHash) override;
    void ReportLevelScore(int32_t levelScore, float accuracyPercent) override;
    // Takes only the id. The text the mission manager needs is recovered from the table of
    // interned names by the id's hash.
    void ReportCharacterDeath(const TypeId& definitionName) override;
    void ReportCollectablePickup(const TypeName& typeName) override;
    void IncrementKilledCount() override;
    int TakeTargetDummyNumber() override;
    int GetTargetDummyCount() override;
    // Returns 0 and leaves newScore alone without a level. Otherwise newScore, which may be null,
    // gets the total after the addition and not the points added.
    int AddLevelScore(Level* level, int32_t score, int32_t* newScore) override;
    void AddLevelDeath(Level* level) override;
    // The scale comes back through the pointer, and the return value only says whether there was a
    // level to ask. On 0 the caller's scale is unchanged, so set a default before the call.
    int GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale) override;
    // Without a level the base class's answer is used, not a fixed 0.
    int GetLevelFlag(Level* level) override;
    // The level reports four bounds, of which top and bottom are dropped. Either output may be
    // null, and neither is written when the result is 0.
    int GetLevelWorldBounds(Level* level, float* left, float* right) override;
    void ReplayLevelMusic(Level* level) override;
    // Only raises a request flag in the shared level camera state, so the camera has not moved yet
    // when this returns.
    void JumpLevelCameraToPlayer(Level* level) override;
    void HoldAchievementReports(int hold) override;

    // The World: physics queries, messages, time control, emitters (GameBaseServicesWorld.cpp).
    int RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                       Vector2* hitPoint, GameObject** hitObject) override;
    int FixtureOverlapsCircle(World* world, KestPhysicsFixture* fixture, const Vector2& centre, float radius) override;
    void RecordRespawnFrame(World* world) override;
    void SendWorldMessage(World* world, const TypeId& message, const TypeId& sender) override;
    float GetWorldTimeFactor(World* world) override;
    void ForgetTouchingObject(World* world, GameObject* object) override;
    KestSceneNode* LoadEmitter(const char* tag, const char* path) override;

    // The player's character, inventory, lives, switching and controls (GameBaseServicesPlayer.cpp).
    int RequestStartLevel(int startOption) override;
    int ReturnToFrontEnd(int page) override;
    // Tells a missing inventory from an empty one: the maximum health and life count calls below
    // return 0 when there is no inventory, which looks the same as a real count of 0.
    int HasPlayerInventory() override;
    // Hashes the name and looks the item up by that id. A null name, no inventory and an unknown
    // item all end in the base class's answer, which then decides what the outputs hold. Either
    // output may be null.
    int FindPlayerInventoryItem(const char* name, int32_t* count, int* hasCountLeft) override;
    int32_t GetPlayerInventoryMaxHealth() override;
    int32_t GetPlayerLifeCount() override;
    void UsePlayerLife() override;
    // The two names must mean the same character: nameId is checked against the World before
    // anything changes, while name goes into the inventory, after which the game is asked for its
    // player again. The old player's speed, target and climb target are read before it is
    // deactivated. An empty behaviour is replaced by the spawn behaviour of the new character's
    // definition. When old and new are the same character, its target is kept and not cleared.
    int SwitchPlayerCharacter(const char* name, const TypeName& nameId, const Vector2& at,
                              const TypeName& behaviour) override;

    // The current level's HUD (GameBaseServicesHud.cpp).
    int SendLevelHudMessage(const TypeId& message, const TypeId& sender) override;
    // Returns 1 only if the HUD accepted the item, so 0 can mean no HUD or a refusal. worldStart
    // is in World coordinates and is converted here; callers must not convert it first.
    int AddHudFlyingItem(GameObject* player, const char* spriteName, const float tint[4], const TypeId& itemId,
                         const Vector2& worldStart, const Vector2& scale, int32_t amount) override;
    // Writes both axes in every case, so neither pointer may be null. A stick at rest and no stick
    // both give 0, 0; the return value tells them apart.
    int GetHudStickAxes(float* x, float* y) override;
    void SetHudStickActive(int on) override;
    // A result of 1 means the point was written, not that a finger is down. It returns 0, with the
    // point untouched, only when there is no input system.
    int GetHudTouchPoint(Vector2* point) override;
    /// The current level's HUD (through the World state), or null.
    HUD* FindLevelHud();

private:
    // Borrowed, not owned. The calls use it without a null check, so it must be valid for as long
    // as this table is installed.
    cGameBase* m_Game;
    // Held as a member so that a pointer into the text outlives the call that returns it, until
    // the string next changes or this object is destroyed.
    std::string m_PlayTimeLabel;
};
