#pragma once
// The World state ("World"): the state that plays a level, at the bottom of the stack
// while a level runs.
//
// [SECTION] World: construction, level life, per-frame work, time scale, physics queries
//
// The World owns what exists only while a level runs: the physics world (stepped by engine
// timer 1 at the World's time scale), the level's game objects (its game-object system),
// its live characters (its character manager), the level clock and the load timers. The
// game object drives it: Initialise sets the current level up (exit of the previous one,
// creation, restart), OnLevelEnter starts it, and the phase tells the World what to do in
// its Update. Engine timer 3 brings the World its 'time' message, on which, while active,
// the level plays a frame: intersections, characters, the level clock, the level's own
// update and the pause-input check. The physics callbacks go to the game objects through
// WorldPhysics.
//
// The level's own operations (its exit, creation, restart, entry, update, end and pause,
// its HUD) go through the protected Level* calls below, which a derived World may adapt.
//
// Threads: Initialise and OnLevelEnter hold the game lock; Update only tries it and skips
// the frame while a loader thread holds it. Everything else runs on the main thread.

#include "KestEngine/Base/Graphics/KestGraph.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

#include <memory>
#include <vector>

class HUD;
class KestCamera;
class Level;

// ---------------------------------------------------------------------------
// [SECTION] World
// ---------------------------------------------------------------------------

/// The state that plays a level.
class World : public GameState
{
public:
    /// Phases (the World's status).
    enum Phase
    {
        kPhaseEntering = 0,
        kPhasePlaying = 1,
        kPhaseFailed = 2,
        kPhaseHeld = 3,
        kPhaseEnded = 4,
        kPhaseWaiting = 5,
        kPhaseLeaveToGameComplete = 6,
        kPhaseLeaveToFrontEnd = 7,
    };

    /// The physics world with gravity (0, -Gravity of the game settings), bound to engine
    /// timer 1; the World bound to engine timer 3; the profile sections "Characters",
    /// "Collectables" and "Projectiles" in the profile list.
    World();
    /// Runs the release (once) and destroys the members.
    ~World() override;

    /// The interned name "World".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// The release, once: listeners out of the physics world, the level exit (the previous
    /// level's exit a second time), the objects and characters released, the level
    /// manager's previous level forgotten and the game's level-release hook.
    void OnLastStrongRelease() override;
    /// 'time' (engine timer 3), ('GMAN','dact'), ('GMAN','ract') and "CheckPointSpawn"; 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// "PhysicsWorld", "GameObjectSystem", "CharacterMgr" and "Load Times" as children.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The phase.
    int GetStatus() override { return m_Phase; }
    /// Eases the time scale, then under the game lock acts on the phase. 1 while another
    /// thread holds the lock; 0 (finished) without a current level or in phase 6 or 7.
    int Update() override;

    /// Level set-up under the game lock: exit of the previous level and creation of the
    /// current one when they differ (or a reload was requested), then the restart. False
    /// when there is no level to set up.
    virtual bool Initialise();
    /// The start of the level under the game lock; the phase becomes 0 (entering).
    virtual void OnLevelEnter();

    // -- Time scale ------------------------------------------------------------------------
    /// The scale asked for this frame (it falls back to 1.0 after every update).
    void SetTargetTimeScale(float scale) { m_TargetTimeScale = scale; }
    /// Target and current scale 1.0, applied at once.
    void ResetTimeScale();
    float GetTargetTimeScale() const { return m_TargetTimeScale; }
    float GetCurrentTimeScale() const { return m_CurrentTimeScale; }
    /// The control of engine timer 3 (paused while the World is inactive).
    TimeScaleControl& GetTimeControl() { return m_TimeControl; }

    // -- Physics queries (pixels) ----------------------------------------------------------
    int RayCast(PhysicsRayCastResult* result, PhysicsRayCastFilter* filter, const Vector2& start,
                const Vector2& delta);
    int RayCastDefault(PhysicsRayCastResult* result, const Vector2& start, const Vector2& delta);
    void QueryBox(std::vector<GameObject*>* out, const Vector2& lower, const Vector2& upper, uint32_t maskFilter,
                  uint32_t categoryFilter);
    void QueryCircle(std::vector<PhysicsObjectDistance>* out, const Vector2& centre, float radius,
                     uint32_t maskFilter, uint32_t categoryFilter);
    bool OverlapsCircle(KestPhysicsFixture* fixture, const Vector2& centre, float radius);

    // -- Profile sections ------------------------------------------------------------------
    void AddProfileSection(ProfileSection* section);
    void RemoveProfileSection(ProfileSection* section);
    const std::vector<ProfileSection*>& GetProfileList() const { return m_ProfileList; }
    /// The contact-normal lines under the physics debug node (drawn into while they play).
    KestPrimitiveHandle* GetDebugLines() const { return m_DebugLines.Get(); }

    int GetPhase() const { return m_Phase; }
    void SetPhase(int phase) { m_Phase = phase; }
    /// The level the World has set up (null before one was).
    Level* GetLoadedLevel() const { return m_LoadedLevel; }
    /// Forgets the level it has set up (the level manager is going away).
    void ForgetLoadedLevel()
    {
        m_LoadedLevel = nullptr;
        m_bHasLoadedLevel = false;
    }
    /// The level's physics world.
    WorldPhysics& GetPhysics() { return *m_Physics; }
    /// The level's game objects.
    GameObjectSystem& GetGameObjectSystem() { return m_GameObjectSystem; }
    /// The level's live characters.
    GameCharacterMgr& GetCharacterMgr() { return m_CharacterMgr; }
    KestLoadTimerGroup& GetLoadTimers() { return m_LoadTimers; }

    /// The level's pause operation with the World (the HUD's 'paus' button).
    void PauseLevel() { LevelPause(GetCurrentLevel()); }
    /// The current level's HUD, or null.
    HUD* GetCurrentLevelHUD() { return GetLevelHUD(GetCurrentLevel()); }

    // -- Level clock ---------------------------------------------------------------------
    void SetLevelTiming(bool on) { m_bLevelTiming = on; }
    bool IsLevelTiming() const { return m_bLevelTiming; }
    float GetLevelTime() const { return m_LevelTime; }
    void SetLevelTime(float seconds) { m_LevelTime = seconds; }

    /// The frames the current level has played (PlayFrame), from 0 at its entry: what counts
    /// frames in a hunt counts these, never the engine's, which also counts every frame a
    /// load took.
    int GetPlayFrame() const { return m_PlayFrames; }

    // -- Respawning ----------------------------------------------------------------------
    /// The player respawned: the next engine frame is the respawn frame.
    void RecordRespawnFrame();
    /// The frame recorded last (-1 until the player first respawned).
    int GetRespawnFrame() const { return m_RespawnFrame; }

protected:
    // -- The World's own steps --------------------------------------------------------------
    /// The level manager's current level.
    virtual Level* GetCurrentLevel();
    /// The level the level manager recorded as set up last.
    virtual Level* GetPreviousLevel();
    /// Exit of the previous level: objects, characters, the systems' live instances, the
    /// intersections, then the previous level's own exit.
    virtual void LevelExit(Level* previous);
    /// Creation of the current level: resident assets, characters, the level's own creation,
    /// the objects; false without a level.
    virtual bool OnLevelCreate(Level* level);
    /// The asset groups 3, 4 and 5 of the level's list, set and path prefix.
    virtual void LoadPersistantAssets(Level* level, Level* previous);
    /// Restart: characters, the level's own restart, the systems' live instances, the
    /// intersections.
    virtual void LevelRestart(Level* level);
    /// One playing frame ('time' while active with a current level).
    virtual void PlayFrame(Level* level);
    /// The pause-input check of every playing frame.
    virtual void CheckPauseInput(Level* level);
    /// Leaves a crash-report breadcrumb (logged here).
    virtual void LeaveBreadcrumb(const char* text);
    /// Tells the character viewer on the stack that the level it shows goes.
    virtual void SetCharacterTestLevelExit(GameState* characterTestState);  // with the character test screen

    // -- The level's own operations ---------------------------------------------------------
    virtual void LevelOnExit(Level* level);
    virtual void LevelOnCreate(Level* level);
    virtual void LevelOnRestart(Level* level);
    virtual void LevelResetCamera(Level* level);
    /// The level's enter step (analytics, HUD, level clock).
    virtual void LevelOnEnter(Level* level);
    virtual void LevelPreUpdate(Level* level);
    virtual void LevelUpdate(Level* level);
    /// The failed-level step of phase 2.
    virtual void LevelFailed(Level* level);
    /// The ended-level step of phase 4 with the HUD camera.
    virtual void LevelEnded(Level* level, KestCamera* hudCamera);
    /// The level's end operation (the skip path passes 1, 1, 1): the level completes, and
    /// with setPhase 1 the World's phase becomes 4.
    virtual void LevelEnd(Level* level, int success, int setPhase, int skip);
    /// The level's pause operation: creates, sets up and pushes its pause menu.
    virtual void LevelPause(Level* level);
    virtual void LevelHandleMessage(Level* level, const TypeId* sender, const TypeId* message);
    /// The level's HUD, or null.
    virtual HUD* GetLevelHUD(Level* level);

    int m_Phase;
    Level* m_LoadedLevel;
    bool m_bHasLoadedLevel;

private:
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// Current += HalfLifeBlend(0.05, frame) x (target - current); target := 1; applied.
    void UpdateTimeScale();
    void ApplyTimeScale();
    void HandleTime();
    /// Sends a message to the physics world with the World's type name as sender.
    void SendToPhysics(const TypeId& message);
    /// The World can step its physics now (no loading screen on the stack).
    static bool MayStepPhysics(void* world);

    KestTimerLink m_Timer;
    TimeScaleControl m_TimeControl;
    float m_TargetTimeScale;
    float m_CurrentTimeScale;
    std::unique_ptr<WorldPhysics> m_Physics;
    GameCharacterMgr m_CharacterMgr;
    GameObjectSystem m_GameObjectSystem;
    bool m_bLevelTiming;
    float m_LevelTime;
    std::vector<ProfileSection*> m_ProfileList;
    float m_TimingBarScale;
    ProfileSection m_SetInfluenceSection;
    ProfileSection m_CharactersSection;
    ProfileSection m_CollectablesSection;
    ProfileSection m_ProjectilesSection;
    KestLoadTimerGroup m_LoadTimers;
    KestStrongRef<KestPrimitiveHandle> m_DebugLines;
    bool m_bReleased;
    int m_RespawnFrame = -1;
    int m_PlayFrames = 0;
};
