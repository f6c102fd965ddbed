/*
 * Runs one level of a level set, from its definition file through play to its save record. Init
 * stores the catalogue data, OnLevelCreate builds the HUD and fade node, OnLevelEnter starts each
 * attempt, and Update moves the camera and the clock until time runs out. Complete or
 * OnLevelFailed then sets the world's phase, and OnLevelExit undoes what the entry switched and
 * destroys the level's objects. The clock flag, the text font and the leaderboard hook are shared
 * by all Level objects, so resetting one level also stops the clock for the others.
 */
#include "KestGame/Objects/Level/Level.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/CameraVolume.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "KestGame/Objects/Level/LevelPaths.h"

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
LeaderboardRegistrationHook g_LeaderboardHook = nullptr;
// One flag for all levels. The constructor calls Reset, so merely creating a Level stops a running
// clock.
bool g_bLevelClockRunning = false;
// Owned here: made by the first LoadLevelTextFont, reused by later levels and freed by
// ReleaseLevelTextFont. It is null outside that span, hence the checks before each use.
KestFontHandle* g_LevelTextFont = nullptr;

/// Copies a text of at most kLevelTextMax characters; a longer one is refused (a cut
/// name would name another level).
bool TakeLevelText(std::string* out, const char* text, const char* what)
{
    // A null text counts as empty and is accepted; a text of exactly kLevelTextMax characters
    // still fits.
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length > size_t(kLevelTextMax))
    {
        KestLog(3, "ERROR: Level %s is %d characters long, more than %d!", what, int(length), int(kLevelTextMax));
        return false;
    }
    out->assign(text, length);
    return true;
}

/// The mode table of "LevelParams" "Mode".
bool FindLevelMode(const char* name, int32_t* mode)
{
    // Names are compared with case. An unknown name leaves the caller's mode as it was, which
    // ReadDefinition relies on.
    static const struct
    {
        const char* name;
        int32_t mode;
    } kModes[] = {{"Default", kLevelModeDefault}, {"Tutorial", kLevelModeTutorial}};
    for (const auto& entry : kModes)
    {
        if (std::strcmp(entry.name, name) == 0)
        {
            *mode = entry.mode;
            return true;
        }
    }
    return false;
}

float EngineFrameSeconds()
{
    EngineCore* engine = GetEngine();
    // Without an engine the frame lasts 0 seconds and the level clock stands still.
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

void SetResourceLoading(bool enabled)
{
    EngineCore* engine = GetEngine();
    if (engine)
        engine->GetResourceTracker()->SetLoadingEnabled(enabled);
}

void ClearLevelTextFont()
{
    if (g_LevelTextFont)
        g_LevelTextFont->ClearPrintCommands();
}
} // namespace

KestFontHandle* GetLevelTextFont()
{
    return g_LevelTextFont;
}

void ReleaseLevelTextFont()
{
    delete g_LevelTextFont;
    // Cleared so that the null checks hold after the release and the next LoadLevelTextFont makes
    // a new handle.
    g_LevelTextFont = nullptr;
}

bool IsLevelClockRunning()
{
    return g_bLevelClockRunning;
}

void SetLevelClockRunning(bool running)
{
    g_bLevelClockRunning = running;
}

LeaderboardRegistrationHook SetLeaderboardRegistrationHook(LeaderboardRegistrationHook hook)
{
    // The previous hook is handed back so that the caller can put it in place again later.
    LeaderboardRegistrationHook previous = g_LeaderboardHook;
    g_LeaderboardHook = hook;
    return previous;
}

bool ReadLeaderboardInfo(LeaderboardInfo* info, const TiXmlElement* element)
{
    const TiXmlElement* child = element ? element->FirstChildElement("LeaderboardInfo") : nullptr;
    if (!info || !child)
    {
        LogError("Could not find 'xmlNodeLeaderboardInfo' node in XML!");
        return false;
    }
    char name[kLevelTextMax + 1] = "";
    GetXmlAttributeText(child, "Name", name, sizeof(name));
    info->name = name;
    int mode = -1;
    // A missing or non-numeric attribute keeps the mode the caller's info already had.
    if (child->QueryIntAttribute("ScoreloopGameMode", &mode) == TIXML_SUCCESS)
        info->scoreloopGameMode = mode;
    // An element with neither a name nor a mode of 0 or more is read successfully but registers
    // nothing.
    if ((!info->name.empty() || info->scoreloopGameMode >= 0) && g_LeaderboardHook)
        g_LeaderboardHook(*info);
    return true;
}

// ---------------------------------------------------------------------------
// Construction and the catalogue
// ---------------------------------------------------------------------------

Level::Level()
    : m_Mode(kLevelModeDefault),
      m_EntryFee(0),
      m_bCompleted(false),
      m_bEnded(false),
      m_bAttempted(false),
      m_bUnlocked(false),
      m_ResetValue(0),
      m_ElapsedTime(0.0f),
      m_LevelDuration(-1.0f),
      m_TimeLimit(-1.0f),
      m_CompletionTime(0.0f),
      m_ScoreMultiplier(1),
      m_Score(0),
      m_HiScore(0),
      m_ContinuesUsed(0),
      m_ContinuesOfferedAndNotUsed(0),
      m_ContinuesOfferedAndNotAffordable(0),
      m_RestartCount(-1),
      m_Set(nullptr),
      m_LevelFlag(0),
      m_EntryCounter(0),
      m_bTutorialShown(false),
      m_QuotaMetTime(0.0f),
      m_QuotaTimeLeft(0.0f),
      m_bQuotaMet(false),
      m_HorizontalSpeed(0.0f),
      m_bRewardDialogsWereEnabled(false),
      m_bRewardDialogsSaved(false),
      m_bEntryFlag(false)
{
    // Reset clears only the score counters; the run, entry and death counters get their first
    // values here.
    std::fill(m_ScoreCounters, m_ScoreCounters + 4, 0);
    std::fill(m_RunCounters, m_RunCounters + 5, 0);
    std::fill(m_EntryCounters, m_EntryCounters + 3, 0);
    std::fill(m_DeathCounts, m_DeathCounts + 2, 0);
    Reset();
}

Level::~Level()
{
    // The camera volumes are raw pointers, so they must be freed here for a level that was never
    // exited. After a normal exit the lists are already empty and a second pass does no harm,
    // though it does stop the current music track again.
    DestroyObjects(GetGameObjectServices()->FindWorldState());
    m_pFadeNode.Reset();
}

const TypeId* Level::StaticType()
{
    static const TypeId s_Type(Fnv1aString("Level"), 0);
    return &s_Type;
}

void Level::VisitProperties(PropertyVisitor* visitor)
{
    KestNode::VisitProperties(visitor);
    visitor->VisitChildNode("Load Times", &m_LoadTimes);
}

int Level::Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
                int32_t entryFee, bool unlocked)
{
    if (!set)
    {
        LogError("Needs to be part of a level set");
        return 0;
    }
    // A text that is too long ends Init before the fee, the set or the duration is stored; texts
    // taken before it keep their new values.
    if (!TakeLevelText(&m_Path, path, "path") || !TakeLevelText(&m_Name, name, "name") ||
        !TakeLevelText(&m_MusicTrackName, musicTrackName, "music track name"))
        return 0;
    (void)unlocked;
    m_EntryFee = entryFee;
    // Every level starts locked; the save or the entry-level rule unlocks it.
    m_bUnlocked = false;
    m_Set = set;
    m_LevelDuration = m_TimeLimit = duration;
    // The result is not checked: a level without a readable definition still initialises and keeps
    // its current mode.
    LoadDefinition();
    return 1;
}

// Returns false when the path does not fit or the file cannot be opened. A file that opens but
// does not parse is only logged and still returns true.
bool Level::LoadDefinition()
{
    char path[kLevelPathBufferSize];
    if (!FormatLevelPath(path, sizeof(path), "%sDefinition.xml", m_Path.c_str()))
        return false;
    KestFileSystem* files = GetMainFileSystem();
    FileHandle file = files ? files->Open(path, OpenModeRead, FileLocationBundle, 1) : FileHandle();
    if (!file)
    {
        LogError("Definition.xml doesn't exist!");
        ReportMissingGameFile(path);  // which level's file, once in the run
        return false;
    }
    TiXmlDocument document;
    const bool parsed = KestXmlLoadFromHandle(&document, file, nullptr, path);
    // Closed before the parse result is looked at, so that both outcomes release the file.
    files->Close(&file);
    if (!parsed)
    {
        KestXmlLogParseFailure(path, &document);
        return true;
    }
    const TiXmlElement* definition = document.FirstChildElement("Definition");
    if (definition)
        ReadDefinition(definition);
    return true;
}

bool Level::ReadDefinition(const TiXmlElement* definition)
{
    const TiXmlElement* params = definition ? definition->FirstChildElement("LevelParams") : nullptr;
    if (!params)
        return true;
    const char* mode = params->Attribute("Mode");
    // A missing "Mode" becomes an empty name, which matches no entry and leaves m_Mode alone.
    FindLevelMode(mode ? mode : "", &m_Mode);
    return true;
}

// Goes back to the state before any save was read: the level is locked again and its high score is
// gone until ReadSave restores them. The limit of -1 stands for no time limit, as AdvanceClock
// only acts on limits above 0.
void Level::Reset()
{
    m_bCompleted = m_bEnded = m_bAttempted = m_bUnlocked = false;
    m_ContinuesUsed = m_ContinuesOfferedAndNotUsed = m_ContinuesOfferedAndNotAffordable = 0;
    std::fill(m_ScoreCounters, m_ScoreCounters + 4, 0);
    m_ResetValue = 0;
    m_ElapsedTime = 0.0f;
    m_LevelDuration = m_TimeLimit = -1.0f;
    m_CompletionTime = 0.0f;
    m_Score = 0;
    m_HiScore = 0;
    m_ScoreMultiplier = 1;
    g_bLevelClockRunning = false;
    ClearLevelTextFont();
}

// ---------------------------------------------------------------------------
// Lifecycle
// ---------------------------------------------------------------------------

void Level::OnLevelCreate(World* world)
{
    GameSettings* settings = GetGameSettings();
    if (world && settings)
    {
        b2World* physics = world->GetPhysics().GetBox2DWorld();
        // Gravity is the strength times the direction, divided by 30: a strength of 300 along (0,
        // -1) gives (0, -10).
        if (physics)
            physics->SetGravity(b2Vec2(settings->GetGravity() * settings->m_GravityDirection[0] / 30.0f,
                                       settings->GetGravity() * settings->m_GravityDirection[1] / 30.0f));
    }
    m_LoadTimes.ResetAll();
    m_LoadTimes.Start("ConvertAssetsFromSource");
    m_LoadTimes.Stop("ConvertAssetsFromSource");
    LoadLevelTextFont();
    m_LoadTimes.Start("CreateHud");
    CreateHud(world);
    m_LoadTimes.Stop("CreateHud");
    CreateFadeNode();
    std::fill(m_RunCounters, m_RunCounters + 5, 0);
    // Only the second death count is cleared here. OnLevelEnter clears the first, so the first
    // counts one attempt and the second goes on across restarts.
    m_DeathCounts[1] = 0;
    // The first restart raises this to 0, so OnLevelRestart returns a number counted from 0.
    m_RestartCount = -1;
}

void Level::LoadLevelTextFont()
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine && engine->GetGraphics() ? engine->GetGraphics() : GetEngineGraphics();
    if (!graphics)
        return;
    if (!g_LevelTextFont)
        g_LevelTextFont = new KestFontHandle();
    // On failure the handle stays allocated, so later code still finds it non-null, but its render
    // layer is not set.
    if (graphics->CreateFont(KEST_ALLOC_TAG, "Fonts//AgentOrange.fnt", g_LevelTextFont) != 1)
        return;
    g_LevelTextFont->SetRenderLayer(0);
}

float Level::GetPlayerAccuracyPercent() const
{
    GameObject* player = GetGameObjectServices()->GetPlayerCharacter();
    // The accuracy is scaled by 100, so 0.75 becomes 75; without a player character it is 0.
    return player ? player->GetAccuracy() * 100.0f : 0.0f;
}

void Level::CreateHud(World* world)
{
    m_pHud.Reset();
    // GetHudType names the class to create. An unregistered type leaves m_pHud null, and the level
    // then runs without a HUD.
    HUD* hud = NodeTypeRegistry<HUD>::Instance().Create(KEST_ALLOC_TAG, TypeId(Fnv1aString(GetHudType()), 0));
    if (!hud)
        return;
    m_pHud = hud;
    (void)world;
    hud->Init(0);
}

void Level::CreateFadeNode()
{
    FadeInOutNode* fade = new FadeInOutNode();
    fade->m_bManaged = true;
    fade->m_bHeapOwned = true;
    m_pFadeNode = fade;
}

void Level::ResetCamera(World* world)
{
    (void)world;
    GetLevelCameraState().position = Vector3(0.0f, 0.0f, 0.0f);
}

void Level::GetAnalyticsIndices(int32_t* theme, int32_t* level) const
{
    *theme = -1;
    *level = -1;
    // The outputs already hold -1, which remains wherever the services write nothing.
    GetGameObjectServices()->GetLevelIndices(theme, level);
}

// Starts one attempt, on the first entry and again on each restart. The state of the previous
// attempt is cleared before the HUD is told and the start is reported, so neither sees old values.
void Level::OnLevelEnter(World* world)
{
    GameObjectServices* services = GetGameObjectServices();
    LevelCameraState& camera = GetLevelCameraState();
    camera.debugMode = 0;
    if (GameSettings* settings = GetGameSettings())
        settings->m_bDebugCameraMode = false;
    services->DrainCompletedAchievements();

    // Runs ahead of the resets below, so whatever it writes to the clock, the score or the entry
    // counters is overwritten.
    OnLevelEntryHook(world);
    m_bEntryFlag = false;
    std::fill(m_EntryCounters, m_EntryCounters + 3, 0);
    m_EntryCounter = 0;
    g_bLevelClockRunning = false;
    m_ElapsedTime = 0.0f;
    // The quota-met time belongs to one attempt: an earlier attempt's must not earn this one a
    // time bonus.
    ClearQuotaMet();
    // Fetched again for each attempt, so a limit changed during the last one does not carry over.
    m_TimeLimit = GetLevelDuration();
    m_Score = 0;
    m_ScoreMultiplier = 1;
    m_bEnded = false;
    m_bTutorialShown = false;
    m_HorizontalSpeed = 0.0f;
    camera.snapRequested = true;
    // Counter 2 feeds the count bonus and must start at 0. Counters 0 and 1 are left alone and
    // survive a restart.
    m_ScoreCounters[2] = m_ScoreCounters[3] = 0;
    m_DeathCounts[0] = 0;

    PlayMusic();
    ClearLevelTextFont();
    // Undoes the Pause that DestroyObjects applied when the previous level was left.
    if (g_LevelTextFont)
        g_LevelTextFont->Play();
    if (m_pHud)
        m_pHud->OnLevelEnter(world);

    const LevelList* list = m_Set ? m_Set->GetLevelList() : nullptr;
    const char* typeName = KestStringRef::FindString(GetType()->code);
    services->ReportLevelStart(m_Name.c_str(), typeName ? typeName : "", list ? list->GetDirectoryName() : "");

    int32_t theme = -1;
    int32_t index = -1;
    GetAnalyticsIndices(&theme, &index);
    char eventName[64];
    char themeLevel[32];
    // Theme 2 and level 5 give "2.5" here and "Level 2.5 Enter" below; unknown indices show up as
    // "-1.-1".
    std::snprintf(themeLevel, sizeof(themeLevel), "%d.%d", int(theme), int(index));
    std::snprintf(eventName, sizeof(eventName), "Level %d.%d Enter", int(theme), int(index));
    {
        const char* keys[] = {"PlayTime", "PlayerName"};
        const char* values[] = {services->GetPlayTimeLabel(), services->GetPlayerName()};
        services->LogAnalyticsEvent(eventName, keys, values, 2);
    }
    const char* keys[] = {"ThemeLevelIndex", "PlayerName"};
    const char* values[] = {themeLevel, services->GetPlayerName()};
    services->LogAnalyticsEvent("LevelEnter", keys, values, 2);
    // m_bAttempted is written to the save, so these events go out once per save record, not once
    // per run of the game.
    if (!m_bAttempted)
    {
        services->LogAnalyticsEvent("LevelEnterFirstTime", keys, values, 2);
        std::snprintf(eventName, sizeof(eventName), "Level %d.%d EnterFirstTime", int(theme), int(index));
        services->LogAnalyticsEvent(eventName, nullptr, nullptr, 0);
        m_bAttempted = true;
    }

    services->HoldAchievementReports(1);
    // A restart enters again without an exit: the switch saved at the first entry stays the
    // one the exit restores.
    const bool wereEnabled = services->SetRewardPopUps(0) != 0;
    // Suppose the pop-ups were on at the first entry, which saves true and turns them off. A
    // restart finds them off, and without this test it would save false, so the exit would leave
    // them off for good.
    if (!m_bRewardDialogsSaved)
        m_bRewardDialogsWereEnabled = wereEnabled;
    m_bRewardDialogsSaved = true;

    UpdateCamera(world);
    // Comes last, once the entry has done its own loading. OnLevelExit switches loading back on
    // before anything else.
    SetResourceLoading(false);
}

int Level::OnLevelRestart(World* world)
{
    // The fade node may be missing, in which case the restart goes on without a fade.
    if (KestStrongRef<TransitionNode> transition = GetFadeNode())
        transition->Start(TransitionNode::kDirectionOut, 1);
    if (m_pHud)
        m_pHud->OnLevelRestart(world);
    m_RestartCount += 1;
    return m_RestartCount;
}

void Level::OnLevelExit(World* world)
{
    SetResourceLoading(true);
    DestroyObjects(world);
    GameObjectServices* services = GetGameObjectServices();
    // An exit with no entry before it has nothing saved and leaves the pop-up switch alone.
    if (m_bRewardDialogsSaved)
        services->SetRewardPopUps(m_bRewardDialogsWereEnabled ? 1 : 0);
    m_bRewardDialogsSaved = false;
    // The entry held the online achievement reports for the play; they go out again now.
    services->HoldAchievementReports(0);
}

void Level::DestroyObjects(World* world)
{
    (void)world;
    ClearLevelTextFont();
    if (g_LevelTextFont)
        g_LevelTextFont->Pause();
    GetGameObjectServices()->StopMusicTrack();
    // The level owns these volumes through raw pointers, so clearing the list alone would leak
    // them. Pointers returned by AddCameraVolume are invalid from here on.
    for (CameraVolume* volume : m_CameraVolumes)
        delete volume;
    m_CameraVolumes.clear();
    m_OwnedNodes.clear();
    m_pHud.Reset();
    m_SceneRoot.RemoveAllChildren();
}

void Level::AddOwnedNode(const TypeId& id, KestNode* node)
{
    // A second node under the same id replaces the first.
    m_OwnedNodes[id] = node;
}

KestNode* Level::FindOwnedNode(const TypeId& id) const
{
    auto found = m_OwnedNodes.find(id);
    return found == m_OwnedNodes.end() ? nullptr : found->second.Get();
}

void Level::Update(World* world)
{
    // The camera follows even while the clock is stopped or held.
    UpdateCamera(world);
    AdvanceClock(world, EngineFrameSeconds());
}

void Level::AdvanceClock(World* world, float dt)
{
    if (!g_bLevelClockRunning)
        return;
    GameObjectServices* services = GetGameObjectServices();
    // A hold stops only the counting; the debug key and the time-up test below still work.
    if (!services->IsLevelClockHeld())
        m_ElapsedTime += dt;
    // Debug key 'C' runs the clock out.
    if (services->IsKeyDown(67))
        m_ElapsedTime = m_TimeLimit + 0.1f;
    // Limits of 0 or less never run out, and the limit itself is still in time. m_bEnded keeps
    // later frames from completing the level again and adding its bonuses twice.
    if (m_TimeLimit > 0.0f && m_TimeLimit < m_ElapsedTime && !m_bEnded)
        OnTimeUp(world);
}

bool Level::AcceptsObject(const TypeId& classTypeId, PropertyVisitor* properties)
{
    (void)classTypeId;
    (void)properties;
    return true;
}

bool Level::IsRunnerLevel() const
{
    // False for a level without a set.
    return m_Set && m_Set->GetTypeName().id == TypeId(Fnv1aString("Runner"), 0);
}

// ---------------------------------------------------------------------------
// Ending, score
// ---------------------------------------------------------------------------

void Level::OnTimeUp(World* world)
{
    // The HUD hears it before the completion pauses it, so that the time-up is shown as the
    // hunt closes.
    TellHudTimeUp();
    Complete(world, 1, 1);
}

void Level::TellHudTimeUp()
{
    if (m_pHud)
    {
        static const TypeId sender('l', 'e', 'v', 'l');
        static const TypeId timeUp(Fnv1aString("LevelTimeUp"), 0);
        m_pHud->HandleMessage(&sender, &timeUp);
    }
}

// Not guarded against repeats: each call counts a completion and adds the bonuses to the score
// once more, so callers must reach it once per attempt.
void Level::Complete(World* world, int setWorldOutcome, int pauseHud)
{
    GameObjectServices* services = GetGameObjectServices();
    // Tested before m_bCompleted is set below. The flag is saved, so a level completed in an
    // earlier run does not report a first completion again.
    if (!m_bCompleted)
    {
        int32_t theme = -1;
        int32_t index = -1;
        GetAnalyticsIndices(&theme, &index);
        char themeLevel[32];
        std::snprintf(themeLevel, sizeof(themeLevel), "%d.%d", int(theme), int(index));
        const char* keys[] = {"ThemeLevelIndex"};
        const char* values[] = {themeLevel};
        services->LogAnalyticsEvent("LevelCompleteFirstTime", keys, values, 1);
    }
    // The report needs a player for its accuracy. The time it carries is -1 for a level without a
    // limit.
    if (services->GetPlayerCharacter())
        services->ReportLevelComplete(GetPlayerAccuracyPercent(), GetTimeRemaining());
    services->CountLevelCompleted();
    m_bCompleted = true;
    m_bEnded = true;
    m_CompletionTime = m_ElapsedTime;
    // Needs the final m_ElapsedTime, from which the time bonus is worked out.
    UpdateScore();
    if (pauseHud == 1 && m_pHud)
        m_pHud->Pause();
    // Any other value leaves the phase alone, and moving the world on is then up to the caller.
    if (setWorldOutcome == 1 && world)
        world->SetPhase(World::kPhaseEnded);
}

void Level::OnLevelFailed(World* world)
{
    // A failure is counted even without a world. The score and the completion flags stay
    // untouched.
    GetGameObjectServices()->CountLevelFailed();
    if (world)
        world->SetPhase(World::kPhaseFailed);
}

bool Level::PushPauseState(World* world)
{
    cGameBase* game = world ? world->GetOwner() : nullptr;
    if (!game)
        return false;
    // GetPauseStateType names the menu class, so a level type can bring its own. False means that
    // nothing was pushed, because the world, its game or the type was missing.
    PauseMenuState* menu =
        NodeTypeRegistry<PauseMenuState>::Instance().Create(KEST_ALLOC_TAG, TypeId(Fnv1aString(GetPauseStateType()), 0));
    if (!menu)
    {
        KestLog(3, "ERROR: No pause state of type %s!", GetPauseStateType());
        return false;
    }
    menu->Setup();
    game->PushState(menu, kPlaceTop, world);
    return true;
}

bool Level::PushLevelCompleteState(World* world, KestCamera* results)
{
    cGameBase* game = world ? world->GetOwner() : nullptr;
    if (!game)
        return false;
    LevelWinState* state = NodeTypeRegistry<LevelWinState>::Instance().Create(
        KEST_ALLOC_TAG, TypeId(Fnv1aString(GetLevelCompleteStateType()), 0));
    if (!state)
    {
        KestLog(3, "ERROR: No level-complete state of type %s!", GetLevelCompleteStateType());
        return false;
    }
    // The state gets the results camera before it is pushed, so it is set up by the time the game
    // takes it.
    state->Setup(results);
    game->PushState(state, kPlaceAbove, world);
    return true;
}

int32_t Level::AddScore(int32_t points)
{
    // Computed in 64 bits and then clamped, since the product alone can exceed 32. A score of
    // 2147483000 plus 500 points at multiplier 2 would be 2147484000 and stops at 2147483647.
    const int64_t score = int64_t(m_Score) + int64_t(points) * int64_t(m_ScoreMultiplier);
    m_Score = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, score)));
    return m_Score;
}

void Level::AddDeath()
{
    ++m_DeathCounts[0];
    ++m_DeathCounts[1];
}

int32_t Level::GetCountBonus()
{
    const int32_t override = GetGameObjectServices()->GetBonusCountOverride();
    // An override of 1 or more replaces the counted value. A count of 3 is worth 150000.
    return (override >= 1 ? override : m_ScoreCounters[2]) * 50000;
}

int32_t Level::GetTimeBonus()
{
    // The bonus falls in a straight line over a fixed 60 seconds, whatever the level's own limit
    // is: 15 seconds elapsed leave 45 and give 15000, and from 60 seconds on it is 0.
    const float t = std::min(60.0f - m_ElapsedTime, 60.0f);
    return t > 0.0f ? int32_t(t / 60.0f * 20000.0f) : 0;
}

int32_t Level::UpdateScore()
{
    // Adds the bonuses on top of the current score, so a second call would count them again. The
    // high score is raised here but never lowered.
    m_Score = m_Score + GetCountBonus() + GetSecondBonus() + GetTimeBonus();
    m_HiScore = std::max(m_HiScore, m_Score);
    return m_Score;
}

void Level::PlayMusic()
{
    GetGameObjectServices()->PlayMusicTrack(m_MusicTrackName.c_str());
}

float Level::GetTimeRemaining() const
{
    // The exact comparison works because -1 is stored as a marker, not calculated. With a limit
    // set the result does not drop below 0.
    if (m_TimeLimit == -1.0f)
        return -1.0f;
    return std::max(0.0f, m_TimeLimit - m_ElapsedTime);
}

int Level::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    static const TypeId levl('l', 'e', 'v', 'l');
    static const TypeId dact('d', 'a', 'c', 't');
    static const TypeId ract('r', 'a', 'c', 't');
    static const TypeId failed(Fnv1aString("LevelFailed"), 0);
    // Activation messages count only when the world sends them. They are passed to the HUD with
    // 'levl' as the sender, the one VirtualJoystick tests for.
    const bool fromWorld = sender && *sender == *World::StaticType();
    if (fromWorld && *message == dact)
    {
        if (m_pHud)
            m_pHud->HandleMessage(&levl, &dact);
        return 1;
    }
    if (fromWorld && *message == ract)
    {
        // The message counts as handled even when the HUD is not told.
        if (m_pHud && ForwardsReactivationToHud())
            m_pHud->HandleMessage(&levl, &ract);
        return 1;
    }
    // Unlike the two above, this is accepted from any sender, even a null one.
    if (*message == failed)
    {
        OnLevelFailed(GetGameObjectServices()->FindWorldState());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// World geometry
// ---------------------------------------------------------------------------

void Level::GetWorldBounds(float* top, float* bottom, float* left, float* right)
{
    *top = *bottom = *left = *right = 0.0f;
}

// Blends the near and far depth scales by how high y lies between two lines, the bottom less below
// and the top less above. With bounds 0 to 100 and both margins 20 the lines are -20 and 80, so y
// 30 gives a ratio of 0.5; a near scale of 1.0 and a far scale of 0.6 then give 0.8.
float Level::GetScaleForWorldPosY(float below, float above, float y, float* ratio)
{
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    GetWorldBounds(&top, &bottom, &left, &right);
    const float n = y - (bottom - below);
    const float d = (top - above) - (bottom - below);
    // The zero test avoids dividing by an empty span. The ratio is not clamped, so a y outside the
    // lines goes beyond the near or far scale.
    const float r = (n == 0.0f || d == 0.0f) ? 0.0f : n / d;
    if (ratio)
        *ratio = r;
    const float nearScale = GetNearDepthScale();
    return nearScale - r * (nearScale - GetFarDepthScale());
}

CameraVolume* Level::AddCameraVolume(const float position[2], int32_t width, int32_t height,
                                     PropertyVisitor* properties, int32_t priority)
{
    CameraVolume* volume = new CameraVolume(position[0], position[1], width, height, priority);
    // Applied after construction, so the map's properties can replace the constructor's defaults.
    if (properties)
        volume->VisitProperties(properties);
    // The list owns the volume; the caller gets a borrowed pointer that lasts until
    // DestroyObjects.
    m_CameraVolumes.push_back(volume);
    return volume;
}

// ---------------------------------------------------------------------------
// Progress
// ---------------------------------------------------------------------------

bool Level::HasPassedCheckPoint(int32_t x, int32_t y) const
{
    return std::find(m_PassedCheckPoints.begin(), m_PassedCheckPoints.end(), CheckPoint(x, y)) !=
           m_PassedCheckPoints.end();
}

void Level::AddPassedCheckPoint(int32_t x, int32_t y)
{
    // Keeps each point in the list once, however often it is passed.
    if (!HasPassedCheckPoint(x, y))
        m_PassedCheckPoints.push_back(CheckPoint(x, y));
}

int Level::ReadSave(const TiXmlElement* element)
{
    if (!element)
        return 0;
    // A truth the record does not hold is false; a count it does not hold stays as it is.
    bool unlocked = false;
    ReadSaveField(element, SlotFields::LevelUnlocked, &unlocked);
    m_bUnlocked = unlocked;
    bool completed = false;
    ReadSaveField(element, SlotFields::LevelCompleted, &completed);
    m_bCompleted = completed;
    bool attempted = false;
    ReadSaveField(element, SlotFields::LevelAttempted, &attempted);
    m_bAttempted = attempted;
    int32_t hiScore = 0;
    ReadSaveField(element, SlotFields::LevelHiScore, &hiScore);
    // The better score wins: with 800 in memory a record of 500 changes nothing.
    m_HiScore = std::max(m_HiScore, hiScore);
    ReadSaveField(element, SlotFields::LevelContinuesUsed, &m_ContinuesUsed);
    ReadSaveField(element, SlotFields::LevelContinuesOfferedAndNotUsed, &m_ContinuesOfferedAndNotUsed);
    ReadSaveField(element, SlotFields::LevelContinuesOfferedAndNotAffordable, &m_ContinuesOfferedAndNotAffordable);

    // The record replaces the list, so a record without checkpoints leaves it empty.
    m_PassedCheckPoints.clear();
    const TiXmlElement* passed = element->FirstChildElement(SlotElements::CheckPointsPassed.tag);
    for (const TiXmlElement* point = passed ? passed->FirstChildElement(SlotElements::CheckPoint.tag) : nullptr; point;
         point = point->NextSiblingElement(SlotElements::CheckPoint.tag))
    {
        int32_t x = 0;
        int32_t y = 0;
        // A point that lacks either coordinate is dropped and the rest are still read.
        if (!ReadSaveField(point, SlotFields::CheckPointX, &x) || !ReadSaveField(point, SlotFields::CheckPointY, &y))
            continue;
        m_PassedCheckPoints.push_back(CheckPoint(x, y));
    }
    return 1;
}

int Level::WriteSave(TiXmlElement* element) const
{
    if (!element)
        return 0;
    // ReadSave does not look at the name, so matching a record to its level is left to its caller.
    WriteSaveField(element, SlotFields::LevelName, m_Name.c_str());
    WriteSaveField(element, SlotFields::LevelUnlocked, m_bUnlocked);
    WriteSaveField(element, SlotFields::LevelCompleted, m_bCompleted);
    WriteSaveField(element, SlotFields::LevelAttempted, m_bAttempted);
    WriteSaveField(element, SlotFields::LevelHiScore, m_HiScore);
    WriteSaveField(element, SlotFields::LevelContinuesUsed, m_ContinuesUsed);
    WriteSaveField(element, SlotFields::LevelContinuesOfferedAndNotUsed, m_ContinuesOfferedAndNotUsed);
    WriteSaveField(element, SlotFields::LevelContinuesOfferedAndNotAffordable, m_ContinuesOfferedAndNotAffordable);
    // Linked in place, not copied in: the save builds one document without copies.
    TiXmlElement* passed = new TiXmlElement(SlotElements::CheckPointsPassed.tag);
    // Linking hands the element to its parent, which deletes it, so nothing is freed here. The
    // list element is written even when no checkpoint was passed.
    element->LinkEndChild(passed);
    for (const CheckPoint& point : m_PassedCheckPoints)
    {
        TiXmlElement* child = new TiXmlElement(SlotElements::CheckPoint.tag);
        passed->LinkEndChild(child);
        WriteSaveField(child, SlotFields::CheckPointX, int32_t(point.first));
        WriteSaveField(child, SlotFields::CheckPointY, int32_t(point.second));
    }
    return 1;
}
