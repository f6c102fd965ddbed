/*
 * Carries one level through its life: taking the old level out, bringing the new one in, playing
 * it and releasing it. Initialise does the exchange under the game lock and leaves physics
 * deactivated; OnLevelEnter then loads and places what the level needs, and Update starts time and
 * physics once the World is active. Play itself runs from 'time' messages through HandleTime and
 * PlayFrame, while Update eases the time scale and acts on m_Phase, which decides whether the
 * World stays. Activation messages pause and resume the World's clock and physics together. The
 * level's own work goes through small wrappers that accept a null level.
 */
#include "KestGame/GameStates/World.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/GameSystems.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// A message with this id plays one frame, unless the game state sender sent it.
const TypeId kTimeId('t', 'i', 'm', 'e');
const TypeId kPauseButtonId('p', 'a', 'u', 's');

/// The default gravity (pixels per second squared) without game settings.
const float kDefaultGravity = 850.0f;

// The constructor negates the result, so the default of 850 reaches the physics as -850.
float GravityOfSettings()
{
    GameSettings* settings = GetGameSettings();
    return settings ? settings->GetGravity() : kDefaultGravity;
}

/// Releases the game lock on every way out of a scope.
struct LockRelease
{
    // Null when the World has no owner; otherwise the lock must already be held when it is stored
    // here, because the destructor unlocks it unconditionally.
    KestCriticalSectionBase* lock;
    ~LockRelease()
    {
        if (lock)
            lock->Unlock();
    }
};

// Update calls this in every frame of the failed and ended phases, before the level's own work for
// that phase. Without an engine it does nothing.
void EnableLoading()
{
    EngineCore* engine = GetEngine();
    if (engine)
        engine->GetResourceTracker()->SetLoadingEnabled(true);
}
} // namespace

// ---------------------------------------------------------------------------
// World: construction and release
// ---------------------------------------------------------------------------

World::World()
    : GameState("World"),
      m_Phase(kPhasePlaying),
      m_LoadedLevel(nullptr),
      m_bHasLoadedLevel(false),
      m_TargetTimeScale(1.0f),
      m_CurrentTimeScale(1.0f),
      m_Physics(new WorldPhysics(0.0f, -GravityOfSettings())),
      m_bLevelTiming(false),
      m_LevelTime(0.0f),
      m_TimingBarScale(2.0f),
      m_SetInfluenceSection("GameObjectsSetInfluence"),
      m_CharactersSection("Characters"),
      m_CollectablesSection("Collectables"),
      m_ProjectilesSection("Projectiles"),
      m_bReleased(false)
{
    // A World can be built without an engine; it then has no timer bound and its time control
    // governs none.
    if (GetEngine())
    {
        m_Timer.BindEngineTimer(3, this);
        m_TimeControl.SetAffectsTimer(3, true);
    }
    m_Physics->GetPhysicsWorld().BindEngineTimer();
    // The gate is a static function, so it receives this World as an untyped pointer and casts it
    // back to World.
    m_Physics->SetStepGate(&World::MayStepPhysics, this);
    // The list holds addresses of member sections and owns nothing. The object system receives it
    // when a level is created and when one is left.
    m_ProfileList.push_back(&m_CharactersSection);
    m_ProfileList.push_back(&m_CollectablesSection);
    m_ProfileList.push_back(&m_ProjectilesSection);

    // The debug lines hang under the physics debug node; contacts draw their normals into them
    // while they play, and every update starts them afresh.
    KestPrimitiveHandle* lines = new KestPrimitiveHandle();
    lines->m_bManaged = true;
    lines->m_bHeapOwned = true;
    m_DebugLines = lines;
    if (KestGraphics* graphics = GetEngineGraphics())
        graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, lines);
    lines->SetRenderLayer(0);
    lines->SetPosition(0.0f, 0.0f, 0.0f);
    // Without a physics module the lines simply stay without a parent.
    if (KestPhysicsModule* module = GetPhysicsModule())
        lines->SetParent(module->GetDebugSceneNode());
    lines->UpdateDepthSort();
    // The listener is given the lines here and must be given null before they go, which the
    // release does first.
    m_Physics->GetContactListener().SetDebugLines(lines);
}

// Covers a World deleted without an earlier release; after one, m_bReleased makes this call return
// at once. Called from a destructor, it runs World's own version even for a derived class.
World::~World()
{
    OnLastStrongRelease();
}

// The name is built on the first call and lives until the program ends, so the returned address
// stays valid and can be passed as a sender.
const TypeId* World::StaticType()
{
    static const TypeName s_Name("World");
    return &s_Name.id;
}

// Physics may step unless the owner has a loading screen up. A World without an owner may step at
// any time.
bool World::MayStepPhysics(void* world)
{
    World* self = static_cast<World*>(world);
    return !(self->m_Owner && self->m_Owner->FindLoadingScreenState());
}

void World::OnLastStrongRelease()
{
    // The state list releases a World before it deletes it: the release runs once.
    if (m_bReleased)
        return;
    // Set before any work, so that a release triggered from within this one returns at once.
    m_bReleased = true;
    // The listener lets go of the lines before they leave the scene, so no later contact draws
    // into them.
    m_Physics->GetContactListener().SetDebugLines(nullptr);
    if (m_DebugLines)
        m_DebugLines->SetParent(nullptr);
    m_Physics->RemoveListeners();
    // Read before the level manager is told to forget its last level, since with an owner the
    // answer comes from there.
    Level* previous = GetPreviousLevel();
    LevelExit(previous);
    if (previous)
        LevelOnExit(previous);
    m_GameObjectSystem.OnLastStrongRelease();
    m_CharacterMgr.OnLastStrongRelease();
    if (m_Owner)
    {
        m_Owner->GetLevelMgr().ForgetLastLevel();
        m_Owner->OnWorldReleased(this);
    }
    // Cleared even without an owner, so GetPreviousLevel cannot hand out the released level from
    // the World's own record.
    m_LoadedLevel = nullptr;
    m_bHasLoadedLevel = false;
}

void World::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitChildNode("PhysicsWorld", &m_Physics->GetPhysicsWorld());
    visitor->VisitChildNode("GameObjectSystem", &m_GameObjectSystem);
    visitor->VisitChildNode("CharacterMgr", &m_CharacterMgr);
    visitor->VisitChildNode("Load Times", &m_LoadTimers);
}

// ---------------------------------------------------------------------------
// Level life
// ---------------------------------------------------------------------------

Level* World::GetCurrentLevel()
{
    // Null without an owner. Update takes a null level as the end of the World and returns 0.
    return m_Owner ? m_Owner->GetLevelMgr().GetCurrentLevel() : nullptr;
}

// With an owner the level manager's answer counts, even when it is null; the World's own record
// serves only a World without one. Initialise renews both records near its end, so until then this
// still names the outgoing level.
Level* World::GetPreviousLevel()
{
    if (m_Owner)
        return m_Owner->GetLevelMgr().GetLastLevel();
    return m_bHasLoadedLevel ? m_LoadedLevel : nullptr;
}

// Prepares the current level for play and returns false when there is none or it could not be
// created. Success leaves physics deactivated; OnLevelEnter must follow to set the entering phase,
// in which Update wakes it.
bool World::Initialise()
{
    // Held until the function returns, on every path, so an Update on another thread fails its
    // TryLock and skips the frame.
    cGameBase::ScopedGameLock lock(m_Owner);
    EngineCore* engine = GetEngine();
    if (engine && engine->GetGraphics())
        engine->GetGraphics()->ResetLoadTimers();
    if (KestAudio* audio = GetSoundHandleAudio())
        audio->ResetLoadTimers();
    m_LoadTimers.ResetAll();
    m_LoadTimers.Start("Initialise");

    m_LevelTime = 0.0f;
    m_bLevelTiming = false;
    m_TargetTimeScale = 1.0f;
    m_CurrentTimeScale = 1.0f;
    ResetGestureTrail();

    Level* current = GetCurrentLevel();
    Level* previous = GetPreviousLevel();
    bool reload = false;
    if (m_Owner)
    {
        // Loading comes before the inventory is read, so the life count tested below is the one
        // after the load.
        m_Owner->LoadGame(1);
        PlayerInventory* inventory = m_Owner->GetActiveInventory();
        // A count of 0 is reset here, before the level starts.
        if (inventory && inventory->GetLifeCount() == 0)
            m_Owner->ResetLives(inventory);
        reload = m_Owner->IsLevelReloadRequested();
    }

    if (!current)
    {
        // Nothing to play: whatever the previous level left goes, and the set-up fails.
        m_LoadTimers.Start("LevelExit");
        LevelExit(previous);
        m_LoadTimers.Stop("LevelExit");
        m_LoadTimers.Stop("Initialise");
        return false;
    }
    // Going from level A to level B runs LevelExit(A), OnLevelCreate(B) and LevelRestart(B).
    // Playing A again skips the exit and the creation and only restarts it, unless a reload was
    // requested.
    if (current != previous || reload)
    {
        m_LoadTimers.Start("LevelExit");
        LevelExit(previous);
        m_LoadTimers.Stop("LevelExit");
        m_LoadTimers.Start("LevelCreate");
        const bool created = OnLevelCreate(current);
        m_LoadTimers.Stop("LevelCreate");
        // Returning here skips the records below, so the previous level stays on record.
        if (!created)
        {
            m_LoadTimers.Stop("Initialise");
            return false;
        }
    }
    m_LoadTimers.Start("LevelRestart");
    LevelRestart(current);
    m_LoadTimers.Stop("LevelRestart");
    // The records change only now because the exit and the asset loading above compare against the
    // previous level.
    m_LoadedLevel = current;
    m_bHasLoadedLevel = true;
    if (m_Owner)
        m_Owner->GetLevelMgr().RememberCurrentLevel();
    m_LoadTimers.Stop("Initialise");
    // Until the level starts, nothing steps.
    SendToPhysics(GameStateDeactivateId());
    return true;
}

// Empties the World of a level: objects first, then characters, then the system instances, and the
// level's own exit last. A null previous level skips only that last step.
void World::LevelExit(Level* previous)
{
    if (m_Owner)
    {
        if (GameState* test = m_Owner->FindCharacterTestState())
            SetCharacterTestLevelExit(test);
    }
    m_GameObjectSystem.OnLevelExit(&m_ProfileList);
    m_CharacterMgr.OnLevelExit(this, previous);
    if (m_Owner)
        m_Owner->ClearSystemInstances(false);
    // Intersections still waiting for DispatchIntersections may name objects that have just left,
    // so they are dropped.
    m_Physics->ClearIntersections();
    if (previous)
        LevelOnExit(previous);
}

// Resident assets load first so that the characters, the level and the objects created after them
// can use them. Only a null level makes it return false.
bool World::OnLevelCreate(Level* level)
{
    if (!level)
        return false;
    m_LoadTimers.Start("LoadPersistantAssets");
    LoadPersistantAssets(level, GetPreviousLevel());
    m_LoadTimers.Stop("LoadPersistantAssets");
    m_LoadTimers.Start("CharMgrOnLevelCreate");
    m_CharacterMgr.OnLevelCreate(this);
    m_LoadTimers.Stop("CharMgrOnLevelCreate");
    m_LoadTimers.Start("LevelOnLevelCreate");
    LevelOnCreate(level);
    m_LoadTimers.Stop("LevelOnLevelCreate");
    m_GameObjectSystem.OnLevelCreate(&m_ProfileList);
    if (m_Owner)
        m_Owner->ResetLevelOffer();
    return true;
}

// Keeps three nested asset groups: 3 for the level list, 4 for the level set and 5 for the level.
// A group is swapped only when its scope changes: moving to another level of the same set keeps 3
// and 4 and replaces 5, and reloading the same level of a set keeps all three.
void World::LoadPersistantAssets(Level* level, Level* previous)
{
    if (!m_Owner || !level)
        return;
    LevelMgr& levels = m_Owner->GetLevelMgr();
    LevelList* list = levels.GetCurrentLevelList();
    LevelSet* set = level->GetLevelSet();
    LevelSet* previousSet = previous ? previous->GetLevelSet() : nullptr;
    char path[512];
    if (list && (!previous || !previousSet || previousSet->GetLevelList() != (set ? set->GetLevelList() : nullptr)))
    {
        m_Owner->UnloadAssetGroup(3);
        // snprintf returns the length the full path needs, so 511 characters fit the buffer and
        // 512 do not. A path that was cut off is never loaded; the group has already been unloaded
        // by then and stays empty.
        const int length = std::snprintf(path, sizeof(path), "Levels//%s//ResidentAssets.xml", list->GetDirectoryName());
        if (length > 0 && size_t(length) < sizeof(path))
            m_Owner->LoadAssetGroup(path, 3);
        else
            KestLog(3, "World: resident asset path of level list '%s' is too long", list->GetDirectoryName());
    }
    // The set's path includes the directory of the list, so both must be present. Without either,
    // group 4 is left as it was.
    if (list && set && (!previous || previousSet != set))
    {
        m_Owner->UnloadAssetGroup(4);
        const int length = std::snprintf(path, sizeof(path), "Levels//%s//%s//ResidentAssets.xml",
                                         list->GetDirectoryName(), set->GetSetType());
        if (length > 0 && size_t(length) < sizeof(path))
            m_Owner->LoadAssetGroup(path, 4);
        else
            KestLog(3, "World: resident asset path of level set '%s' is too long", set->GetSetType());
    }
    // The path is joined to the file name without a separator, so it must end in one: "Levels/A/"
    // gives "Levels/A/ResidentAssets.xml". A level without a path leaves group 5 as it was.
    const char* prefix = level->GetPath();
    if (level != previous && prefix && prefix[0])
    {
        m_Owner->UnloadAssetGroup(5);
        const int length = std::snprintf(path, sizeof(path), "%sResidentAssets.xml", prefix);
        if (length > 0 && size_t(length) < sizeof(path))
            m_Owner->LoadAssetGroup(path, 5);
        else
            KestLog(3, "World: resident asset path of level '%s' is too long", level->GetLevelName());
    }
}

// Runs on every successful set-up, after a fresh creation as well as on a replay, so whatever must
// be reset for each attempt belongs here rather than in OnLevelCreate.
void World::LevelRestart(Level* level)
{
    m_CharacterMgr.OnLevelRestart(this, level);
    LevelOnRestart(level);
    if (m_Owner)
        m_Owner->ClearSystemInstances(true);
    m_Physics->ClearIntersections();
}

// Puts the level into play after Initialise, holding the game lock throughout. Character
// definitions must be loaded before the objects enter, and the objects enter before the characters
// and the level itself. The entering phase is set last, so Update starts time only when all of it
// is in place.
void World::OnLevelEnter()
{
    cGameBase::ScopedGameLock lock(m_Owner);
    Level* level = GetCurrentLevel();
    // When the owner names no level, the one Initialise recorded is entered instead.
    if (!level && m_bHasLoadedLevel)
        level = m_LoadedLevel;
    LevelResetCamera(level);
    if (m_Owner)
    {
        if (GameState* test = m_Owner->FindCharacterTestState())
            SetCharacterTestLevelExit(test);
    }
    char breadcrumb[96];
    // The breadcrumb reads "-1,-1" when there is no owner to ask.
    int theme = -1;
    int index = -1;
    if (m_Owner)
    {
        theme = m_Owner->GetLevelMgr().GetCurrentListIndex();
        index = m_Owner->GetLevelMgr().GetCurrentLevelIndex();
    }
    std::snprintf(breadcrumb, sizeof(breadcrumb), "World : OnLevelEnter : %d,%d", theme, index);
    LeaveBreadcrumb(breadcrumb);
    if (m_Owner)
    {
        if (MissionManager* missions = m_Owner->GetMissionManager())
            missions->OnLevelEnter();
    }
    // The level's spawn points and treasure chests exist now: the characters they bring in
    // need their definitions loaded before the objects enter the level and spawn them. The
    // character viewer keeps the definitions it shows (its spawn points make nothing).
    if (m_Owner && !m_Owner->FindCharacterTestState())
        m_GameObjectSystem.LoadCharacterDefinitions(m_Owner->GetSpawnPointType());
    // Counts the frames PlayFrame has run since this level was entered.
    m_PlayFrames = 0;
    m_GameObjectSystem.EnterLevel(this, level);
    m_CharacterMgr.OnLevelEnter(this, level);
    // The shots and particles of the level's busiest moments are made now, not while it is
    // played.
    if (m_Owner && level && !m_Owner->FindCharacterTestState())
    {
        // Skipped for the character viewer and without a level.
        GameSystems& systems = m_Owner->GetSystems();
        systems.m_ProjectileManager.KeepReady(ProjectileManager::kReadyPerKind);
        systems.m_ParticleManager.KeepReady(ParticleManager::kReadyPerKind);
    }
    LevelOnEnter(level);
    m_Phase = kPhaseEntering;
}

// Stores the number of the next frame: at frame count 120 it records 121, and without an engine 1.
void World::RecordRespawnFrame()
{
    EngineCore* engine = GetEngine();
    m_RespawnFrame = (engine ? engine->GetFrameCount() : 0) + 1;
}

void World::LeaveBreadcrumb(const char* text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    KestLog(1, "%s", text);
}

// ---------------------------------------------------------------------------
// Per-frame work
// ---------------------------------------------------------------------------

int World::Update()
{
    // Runs before the lock is tried, so the time scale keeps easing in frames that stop right
    // below.
    UpdateTimeScale();
    // While the loader thread sets a level up it holds the game lock: the World waits for
    // a later frame and stays.
    KestCriticalSectionBase* gameLock = m_Owner ? m_Owner->GetGameLock() : nullptr;
    // TryLock does not wait, so the frame is not held up by the loader. A World without an owner
    // has no lock and carries on.
    if (gameLock && !gameLock->TryLock())
        return 1;
    // Built only after the lock was won, so each return below unlocks exactly once.
    LockRelease release = {gameLock};
    if (m_DebugLines)
        m_DebugLines->ClearPrimitives();

    Level* level = GetCurrentLevel();
    if (!level)
        return 0;
    switch (m_Phase)
    {
    case kPhaseEntering:
        // While the World is inactive the phase stays as it is, so the start waits for the first
        // active frame. It undoes the deactivation Initialise sent to the physics and happens
        // once, because the phase moves on.
        if (m_bActive)
        {
            m_TimeControl.Resume();
            SendToPhysics(GameStateReactivateId());
            m_Phase = kPhasePlaying;
        }
        return 1;
    case kPhaseFailed:
        EnableLoading();
        // Stops PlayFrame from adding to the level time; setting it again in each later frame
        // changes nothing.
        m_bLevelTiming = false;
        LevelFailed(level);
        return 1;
    case kPhaseEnded:
        EnableLoading();
        m_bLevelTiming = false;
        // The camera is null when there is no owner.
        LevelEnded(level, m_Owner ? m_Owner->GetCamera(1) : nullptr);
        return 1;
    case kPhaseLeaveToGameComplete:
    case kPhaseLeaveToFrontEnd:
        // Both leaving phases end the World: 0 is the answer that does not keep it, while 1 does.
        return 0;
    default:
        // Playing and waiting need nothing here, because the frame's work comes with the 'time'
        // message.
        return 1;
    }
}

// A requested scale lasts one frame: the target returns to 1 after each use, so slow motion must
// be asked for in every frame it should hold. With a blend of 0.5, a target of 0.5 takes the scale
// from 1 to 0.75; without a new request the next frame takes it to 0.875.
void World::UpdateTimeScale()
{
    // At normal speed with nothing requested, the time controls are left untouched.
    if (m_TargetTimeScale == 1.0f && m_CurrentTimeScale == 1.0f)
        return;
    m_CurrentTimeScale += HalfLifeBlend(0.05f, GetStateFrameSeconds()) * (m_TargetTimeScale - m_CurrentTimeScale);
    m_TargetTimeScale = 1.0f;
    ApplyTimeScale();
}

// Jumps to normal speed without easing. It must apply the scale itself, because UpdateTimeScale
// returns early once both values are 1 and would leave the old scale in the time controls.
void World::ResetTimeScale()
{
    m_TargetTimeScale = 1.0f;
    m_CurrentTimeScale = 1.0f;
    ApplyTimeScale();
}

// The World and the physics have separate time controls; both must get the same scale, or bodies
// would move at a different speed from the rest of play.
void World::ApplyTimeScale()
{
    m_TimeControl.SetScale(m_CurrentTimeScale);
    m_Physics->GetPhysicsWorld().GetTimeControl().SetScale(m_CurrentTimeScale);
}

// Physics gets the World's type as sender, whoever sent the original message.
void World::SendToPhysics(const TypeId& message)
{
    m_Physics->GetPhysicsWorld().HandleMessage(StaticType(), &message);
}

// Handles frame time, activation changes and checkpoint spawns, and returns 0 in every case. A
// null message is ignored, and the level is informed only when there is one.
int World::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    // A null sender counts as a timer; only the game state sender is turned away from this branch.
    if (*message == kTimeId && (!sender || *sender != GameStateSenderId()))
    {
        HandleTime();
        return 0;
    }
    Level* level = GetCurrentLevel();
    if (IsGameStateReactivation(sender, message))
    {
        // Clock and physics resume before the level hears of it, so its handler already finds them
        // running.
        m_TimeControl.Resume();
        SendToPhysics(GameStateReactivateId());
        if (level)
            LevelHandleMessage(level, StaticType(), message);
        return 0;
    }
    if (IsGameStateDeactivation(sender, message))
    {
        // A blocking state covers the World: no character keeps a touch it began.
        m_CharacterMgr.ClearTouchStates();
        m_TimeControl.Pause();
        SendToPhysics(GameStateDeactivateId());
        // The level sees the World as sender of activation messages, whereas a checkpoint message
        // keeps its original sender.
        if (level)
            LevelHandleMessage(level, StaticType(), message);
        return 0;
    }
    static const TypeName s_CheckPointSpawn("CheckPointSpawn");
    if (*message == s_CheckPointSpawn.id)
    {
        // The objects react to the checkpoint before the level does.
        m_GameObjectSystem.HandleMessage(StaticType(), message);
        if (level)
            LevelHandleMessage(level, sender, message);
        return 0;
    }
    return 0;
}

// An inactive World pauses its clock and plays nothing. The first time message after it becomes
// active resumes the clock and plays a frame.
void World::HandleTime()
{
    if (!m_bActive)
    {
        m_TimeControl.Pause();
        return;
    }
    if (m_TimeControl.IsPaused())
        m_TimeControl.Resume();
    Level* level = GetCurrentLevel();
    if (level)
        PlayFrame(level);
}

// One frame of play, in a fixed order: the level's preparation, the collected physics
// intersections, the characters, then the level's update. Characters therefore act on contacts
// already delivered, and the level sees where they ended up.
void World::PlayFrame(Level* level)
{
    const float frameSeconds = GetStateFrameSeconds();
    ++m_PlayFrames;
    LevelPreUpdate(level);
    m_Physics->DispatchIntersections();
    m_CharactersSection.Begin();
    m_CharacterMgr.Update(this, level);
    m_CharactersSection.End();
    // The level time stands still until level timing is switched on, though frames are counted and
    // played regardless.
    if (m_bLevelTiming)
        m_LevelTime += frameSeconds;
    if (m_Owner)
        m_Owner->GetLevelMgr().UpdatePlayTime();
    UpdateGestureTrail(false);
    LevelUpdate(level);
    // Sorting follows the updates, so the drawing order matches this frame's positions.
    m_GameObjectSystem.DepthSort();
    // Comes after the updates, so a pause takes hold once the frame's play is complete.
    CheckPauseInput(level);
    if (m_Owner)
        m_Owner->EmptyHook();
}

// Looks for a reason to pause: first the virtual controller's button, then either the check after
// an engine reset or, with that check switched off, a plain touch. Without an owner nothing can
// pause.
void World::CheckPauseInput(Level* level)
{
    if (!m_Owner)
        return;
    const int method = m_Owner->GetControlMethod();
    if (method == kControlJoystick)
    {
        // The virtual controller's button 7 is the pause button.
        HUD* hud = GetLevelHUD(level);
        VirtualControlSystem* controls = hud ? hud->GetControlSystem() : nullptr;
        if (controls && controls->GetDevice().IsButtonPressed(7, 0))
        {
            // Passed on as a release of the HUD's own pause button, so both take the same path.
            // Returning here prevents a second pause in the same frame.
            hud->HandleMessage(&kPauseButtonId, &ButtonReleaseMessageId());
            return;
        }
    }
    else if (method == kControlKeyboard || method > kControlTilt)
        LogError("Control Method not supported!");

    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    GameSettings* settings = GetGameSettings();
    // Missing settings count as the check being on.
    const bool pauseCheck = settings ? settings->PauseCheckEnabled : true;
    if (pauseCheck)
    {
        // A pause menu or win screen already showing, or a ban on pausing, keeps the menu shut.
        if (m_Owner->FindPauseMenuState() || m_Owner->FindLevelWinState() || !m_Owner->IsPauseAllowed())
            return;
        // The menu opens in the first frames after the engine's reset (a resume). A touch
        // record carries no interruption status of its own: reading its down flag here would
        // pause the level at every touch of the playfield (a drag of the crosshair), so no
        // touch opens the menu here; the HUD's 'paus' button does.
        if (engine && engine->GetFrameCount() >= 3)
            return;
        LevelPause(level);
        return;
    }
    // Reached only with the pause check off. One touch held down in any slot is enough.
    bool touched = false;
    if (io)
    {
        for (int i = 0; i < IOInputState::kTouchCount; ++i)
        {
            TouchRecord touch;
            io->GetTouch(&touch, i);
            touched = touched || touch.down != 0;
        }
    }
    if (!touched)
        return;
    if (settings && settings->SkipLevelOnTouch)
    {
        LevelEnd(level, 1, 1, 1);
        // Set after LevelEnd, so the waiting phase stands whatever the completion set. Update then
        // does nothing more for the level, yet keeps the World.
        m_Phase = kPhaseWaiting;
        return;
    }
    LevelPause(level);
}

// ---------------------------------------------------------------------------
// Physics queries and profile sections
// ---------------------------------------------------------------------------

int World::RayCast(PhysicsRayCastResult* result, PhysicsRayCastFilter* filter, const Vector2& start,
                   const Vector2& delta)
{
    return m_Physics->RayCast(result, filter, start, delta);
}

int World::RayCastDefault(PhysicsRayCastResult* result, const Vector2& start, const Vector2& delta)
{
    return m_Physics->RayCastDefault(result, start, delta);
}

void World::QueryBox(std::vector<GameObject*>* out, const Vector2& lower, const Vector2& upper, uint32_t maskFilter,
                     uint32_t categoryFilter)
{
    m_Physics->QueryBox(out, lower, upper, maskFilter, categoryFilter);
}

void World::QueryCircle(std::vector<PhysicsObjectDistance>* out, const Vector2& centre, float radius,
                        uint32_t maskFilter, uint32_t categoryFilter)
{
    m_Physics->QueryCircle(out, centre, radius, maskFilter, categoryFilter);
}

bool World::OverlapsCircle(KestPhysicsFixture* fixture, const Vector2& centre, float radius)
{
    return m_Physics->OverlapsCircle(fixture, centre, radius);
}

// Null and sections already listed are ignored, so a section appears once. Only the pointer is
// kept: take the section out before it is destroyed.
void World::AddProfileSection(ProfileSection* section)
{
    if (section && std::find(m_ProfileList.begin(), m_ProfileList.end(), section) == m_ProfileList.end())
        m_ProfileList.push_back(section);
}

void World::RemoveProfileSection(ProfileSection* section)
{
    // Closes the gap and keeps the order of the rest; a section that is not listed changes
    // nothing.
    m_ProfileList.erase(std::remove(m_ProfileList.begin(), m_ProfileList.end(), section), m_ProfileList.end());
}

// ---------------------------------------------------------------------------
// The level's own operations
// ---------------------------------------------------------------------------

void World::LevelOnExit(Level* level)
{
    // The null test here and in the wrappers below lets callers pass on whatever level they hold,
    // even none.
    if (level)
        level->OnLevelExit(this);
}

void World::LevelOnCreate(Level* level)
{
    if (level)
        level->OnLevelCreate(this);
}

void World::LevelOnRestart(Level* level)
{
    if (level)
        level->OnLevelRestart(this);
}

void World::LevelResetCamera(Level* level)
{
    if (level)
        level->ResetCamera(this);
}

void World::LevelOnEnter(Level* level)
{
    if (level)
        level->OnLevelEnter(this);
}

void World::LevelPreUpdate(Level* level)
{
    if (level)
        level->PreUpdate(this);
}

void World::LevelUpdate(Level* level)
{
    if (level)
        level->Update(this);
}

// Runs in every frame of the failed phase, not once at the moment of failure.
void World::LevelFailed(Level* level)
{
    if (level)
        level->UpdateFailed(this);
}

void World::LevelEnded(Level* level, KestCamera* hudCamera)
{
    if (level)
        level->UpdateEnded(this, hudCamera);
}

// Complete takes the phase flag before the success flag, the reverse of the order here: success 0
// with setPhase 1 becomes Complete(this, 1, 0). The skip value is ignored.
void World::LevelEnd(Level* level, int success, int setPhase, int skip)
{
    (void)skip;
    if (level)
        level->Complete(this, setPhase, success);
}

void World::LevelPause(Level* level)
{
    if (level)
        level->PushPauseState(this);
}

// The sender is passed on as given, so each caller decides whether the level sees the World or the
// original sender.
void World::LevelHandleMessage(Level* level, const TypeId* sender, const TypeId* message)
{
    if (level)
        level->HandleMessage(sender, message);
}

// Null for a null level, and the level itself may have no HUD, so callers must test the result.
HUD* World::GetLevelHUD(Level* level)
{
    return level ? level->GetHud() : nullptr;
}
