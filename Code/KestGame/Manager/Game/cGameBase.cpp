/*
 * Drives the game object from start-up to shutdown: it sets up the cameras and the game lock,
 * picks the first screen, and then updates the clock, controls, states and pop-ups each frame.
 * Screen changes go through a loading screen; when that is ready to load, OnLoadingScreenFinished
 * calls StartPlay, which loads the game data the first time and then shows the front end, the
 * game-complete screen or a level. StartPlay holds the game lock throughout, while Update only
 * tries it and skips its guarded parts when it is taken. Init must run before play, since it
 * creates that lock, and the destructor ends the loader before it takes apart anything the loader
 * could reach.
 */
#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/GameStates/ProgressScreen.h"

#include "KestEngine/Base/Online/KestOnline.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/UpdateFileStateBase.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "Platform/PlatformOfferWall.h"
#include "Platform/PlatformOnline.h"

#include <cmath>
#include <cstring>
#include <tinyxml.h>

namespace
{
// Set by the first game constructed and cleared only by that same game's destructor, so GetGame
// answers null before and after its life.
cGameBase* g_Game = nullptr;

/// Whether the inventory still holds the item, or the weapon item whose upgrade track it is.
/// Queued imports are kept as pointers, and a later read of the inventory replaces its items.
bool HoldsImport(PlayerInventory* inventory, const InventoryItem* item, const InventoryItemUpgrade* track)
{
    // Only addresses are compared, so item and track may point at objects that no longer exist;
    // neither is dereferenced here. A null inventory, or null for both pointers, gives false.
    for (int i = 0; inventory && i < PlayerInventory::kCategoryCount; ++i)
        for (InventoryItem* held : inventory->GetCategory(i)->GetItemList())
        {
            if (item && held == item)
                return true;
            // The cast is skipped when no track is asked for, and an item that is not a weapon
            // gives null, which ends the track loop before it starts.
            InventoryItemWeapon* weapon = track ? NodeCast<InventoryItemWeapon>(held) : nullptr;
            for (int stat = 0; weapon && stat < InventoryItemWeapon::kTrackCount; ++stat)
                if (weapon->GetTrack(stat) == track)
                    return true;
        }
    return false;
}

/// The catalogue's leaderboards are registered with the online services as they are read.
void RegisterCatalogueLeaderboard(const LeaderboardInfo& info)
{
    GetActiveOnline().SetLeaderboardGameMode(info.name.c_str(), info.scoreloopGameMode);
}

// A method's id is its index here: GetControlMethodId and GetControlMethodNameOf convert both ways
// through this table, so its order has to stay that of the kControl constants.
const char* const kControlMethodNames[kControlMethodCount] = {"Gesture", "VirtualPad", "Joystick", "Keyboard", "Tilt"};

// Copied index by index into m_MessageNames by the constructor, so an entry's position is its
// message's number.
const char* const kMessageNames[cGameBase::kMessageNameCount] = {
    "Life",          "ResetLives",   "ResetContinues",
    "ResetEnergyRefill", "ResetCoins", "ResetPremiumCurrency",
    "ResetHearts",   "DisplayCoinAndContinueTotal", "DisableCoinAndContinueTotal",
    "Continue",      "Coin",         "CashNote",
    "Magnet"};

// Loaded in this order into the UI sounds' slots.
struct UISoundFile
{
    // Index into m_UISounds. The table's own order decides only the order of loading, not where a
    // sound ends up.
    int slot;
    const char* path;
};
const UISoundFile kUISoundFiles[cGameBase::kUISoundCount] = {
    {cGameBase::kSoundGUIOpen, "audio//effects//UI//GUIOpen.ogg"},
    {cGameBase::kSoundSlideInCounter, "audio//effects//HUD//SlideInCounter.ogg"},
    {cGameBase::kSoundSlideOutCounter, "audio//effects//HUD//SlideOutCounter.ogg"},
    {cGameBase::kSoundButtonPress, "audio//effects//Buttons//ButtonPress.ogg"},
    {cGameBase::kSoundDenied, "audio//effects//Buttons//Denied.ogg"},
    {cGameBase::kSoundClose, "audio//effects//Buttons//Close.ogg"},
    {cGameBase::kSoundSlideSound, "audio//effects//UI//SlideSound.ogg"},
    {cGameBase::kSoundCountdown5, "audio//effects//UI//HUD//5.ogg"},
    {cGameBase::kSoundCountdown4, "audio//effects//UI//HUD//4.ogg"},
    {cGameBase::kSoundCountdown3, "audio//effects//UI//HUD//3.ogg"},
    {cGameBase::kSoundCountdown2, "audio//effects//UI//HUD//2.ogg"},
    {cGameBase::kSoundCountdown1, "audio//effects//UI//HUD//1.ogg"},
};

// The HUD cameras are fitted to this reference screen (landscape; portrait swaps it).
const float kReferenceLong = 480.0f;
const float kReferenceShort = 320.0f;
// How long the bottom state must have been in place before IsBottomStateSettled reports it
// settled.
const float kSettledSeconds = 1.5f;

KestAudio* GetAudio()
{
    return GetSoundHandleAudio();
}

bool IsAvailable(const std::vector<int>& methods, int method)
{
    for (int available : methods)
    {
        if (available == method)
            return true;
    }
    return false;
}
}  // namespace

// ---------------------------------------------------------------------------
// Control-method names and global access
// ---------------------------------------------------------------------------

int GetControlMethodId(const char* name)
{
    // The match is exact and case-sensitive. A null or unknown name gives -1, which
    // SetControlMethodByName turns into the gesture method.
    if (!name)
        return -1;
    for (int i = 0; i < kControlMethodCount; ++i)
    {
        if (std::strcmp(kControlMethodNames[i], name) == 0)
            return i;
    }
    return -1;
}

const char* GetControlMethodNameOf(int method)
{
    return method >= 0 && method < kControlMethodCount ? kControlMethodNames[method] : nullptr;
}

cGameBase* GetGame()
{
    return g_Game;
}

const TypeName& cGameBase::StaticTypeName()
{
    static const TypeName s_Name("cGameBase");
    return s_Name;
}

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

cGameBase::cGameBase()
    : m_WorldZoom(1.0f),
      m_WorldZoomTarget(1.0f),
      m_WorldZoomHalfLife(0.8f),
      m_RateLastOfferTime(GetEngineCalendarSeconds()),
      m_PushLastOfferTime(0),
      m_bJoystickConnected(false),
      m_ControlMethod(kControlGesture),
      m_StoredUnderwaterMethod(kControlGesture),
      m_StoredOtherMethod(kControlGesture),
      m_VersionNumber(1.0f),
      m_LoadedSaveVersion(1.0f),
      m_NextPlayTimeMilestone(-1),
      m_TotalPlayTime(0.0f),
      m_StartOption(1),
      m_bLevelStartUnderWay(0),
      m_bStartRequested(0),
      m_FirstPlayStartByte(1),
      m_bXmlViewer(false),
      m_bTestMode(false),
      m_NextSplashScreen(0),
      m_FrontEndLevelListIndex(-1),
      m_bRewardPopUps(false),
      m_GameClock(0),
      m_ClockOffset(0),
      m_ClockShift(0),
      m_ClockShiftOffset(0),
      m_ClockShiftTime(0),
      m_InstallTime(0),
      m_bFirstPlayStartDone(false),
      m_bProgressListenerAdded(false),
      m_ProgressListenerOnline(nullptr),
      m_bCamerasAdded(false),
      m_PreviousServices(nullptr),
      m_bServicesInstalled(false),
      m_SlotNumber(0),
      m_bHaveRequestedPushAccess(false),
      m_PushOfferCount(0),
      m_RateUserResponse(0),
      m_RatePromptCount(0),
      m_LastMissionCompleteTime(0.0f),
      m_bAnalyticsRegistered(false),
      m_bPushNotificationsRegistered(false)
{
    // Buttons a loader thread builds (a hunt's HUD) hold the cameras while the main thread's
    // states take and drop theirs.
    for (KestCamera& camera : m_Cameras)
        camera.MarkShared();
    // The level camera and the characters' ledge probe start as at the program's start: what
    // a game plays follows from the game alone, whatever game ran before it in the process.
    ResetLevelCameraState();
    GameCharacter::ResetLedgeProbeLength();
    m_LevelMgr.SetAnalyticsSink(this);
    m_LevelMgr.SetPlayTimeLabels(&m_PlayTimeLabels);
    FillPlayTimeLabels(&m_PlayTimeLabels);
    m_MusicMgr.SetHost(this);
    for (int i = 0; i < kMessageNameCount; ++i)
        m_MessageNames[i] = KestStringRef(kMessageNames[i]);
    m_TestText[0] = 0;
    m_TestStateText[0] = 0;
    m_TestEndStateName[0] = 0;
    GameStateList::Init();
    // A game made while another exists does not replace it as the global one.
    if (!g_Game)
        g_Game = this;
}

cGameBase::~cGameBase()
{
    // The loader may still be pushing states and filling the game, so it has to be finished before
    // the World and the state list are taken down below.
    EndLoader();
    World* world = FindWorldState();
    if (world)
    {
        ForgetLevelOfWorld(world);
        // The World's characters point at definitions of the catalogue, which goes before
        // the state list: they go first, while the game still answers them.
        world->GetCharacterMgr().RemoveAllCharacters();
    }
    // The states release what they registered while the game they reach is whole (the
    // World's release exits its level and reaches the level manager).
    RemoveAllStates();
    // Downloads that update screens left running reach the engine's services: they end first.
    UpdateFileStateBase::JoinLeftRounds();
    // The loading screens' shared sprite and screen root go before the graphics system.
    LoadingScreen::ReleaseSharedResources();
    ReleaseLevelTextFont();
    m_SaveFailureNotice.Release();
    // The game's own class has already gone: run the base's shutdown, not a derived one.
    cGameBase::Shutdown();
    // The lock is created by Init, so a game destroyed without having been initialised has none to
    // release.
    if (m_GameLock.object)
    {
        DestroyCriticalSectionFor(&m_GameLock);
        m_GameLock.Unlink(kRefStrong);
    }
    m_CameraSet.SetActive(false);
    if (g_Game == this)
        g_Game = nullptr;
}

void cGameBase::EndLoader()
{
    // Found under the stack lock, waited for outside it: the loader pushes states as it goes.
    if (LoadingScreen* screen = FindLoadingScreenState())
        screen->EndLoader();
}

void cGameBase::Shutdown()
{
    // Asked for here as well as in the destructor, because Shutdown can also be called by itself,
    // and the HUD, listener and services below must not go while a loader still runs.
    EndLoader();
    if (m_ProfileHUD)
        m_ProfileHUD.Reset();
    RemoveProgressListener();
    UninstallObjectServices();
}

void cGameBase::VisitProperties(PropertyVisitor* visitor)
{
    for (GameState* state : m_States)
        visitor->VisitChildNode(state->GetName(), state);
    GameSettings* settings = GetGameSettings();
    if (settings)
        visitor->VisitChildNode("GameSettings", settings);
}

// Never returns null: without the real settings it hands out one set of defaults shared by the
// whole process. A value written through it, as ToggleMusic does, then stays in that shared set.
GameSettings* cGameBase::Settings()
{
    GameSettings* settings = GetGameSettings();
    if (settings)
        return settings;
    static GameSettings s_Defaults;
    return &s_Defaults;
}

// ---------------------------------------------------------------------------
// The game lock
// ---------------------------------------------------------------------------

cGameBase::ScopedGameLock::ScopedGameLock(cGameBase* game) : m_Lock(game ? game->GetGameLock() : nullptr)
{
    // The lock pointer is fetched once in the constructor and kept, so the destructor releases
    // exactly what was taken. A null game, or one whose lock is not yet created, makes the scope
    // do nothing.
    if (m_Lock)
        m_Lock->Lock();
}

cGameBase::ScopedGameLock::~ScopedGameLock()
{
    if (m_Lock)
        m_Lock->Unlock();
}

// Succeeds when there is no lock yet, so code that runs before Init is not held back. Each success
// needs one UnlockGame, and a failure needs none.
bool cGameBase::TryLockGame()
{
    KestCriticalSectionBase* lock = GetGameLock();
    return !lock || lock->TryLock();
}

void cGameBase::UnlockGame()
{
    KestCriticalSectionBase* lock = GetGameLock();
    if (lock)
        lock->Unlock();
}

// ---------------------------------------------------------------------------
// Init and the cameras
// ---------------------------------------------------------------------------

int cGameBase::Init(int firstTime)
{
    (void)firstTime;
    const time_t now = GetEngineCalendarSeconds();
    m_InstallTime = now;
    // The clock starts on the plain calendar time; the offset is added from the first
    // UpdateGameClock on.
    m_GameClock.store(now, std::memory_order_relaxed);
    m_PushLastOfferTime = now;

    // Created once, so a repeated Init keeps the lock that others may already be holding.
    if (!m_GameLock.object)
        CreateCriticalSectionFor(KEST_ALLOC_TAG, &m_GameLock);

    EngineCore* engine = GetEngine();
    if (engine && engine->GetDebugMenu())
        engine->GetDebugMenu()->AddNode("KestGame", this);
    KestFileSystem* files = GetMainFileSystem();
    // Static because the search path belongs to the file system and not to one game: a second game
    // in the process does not add it again. The flag stays false when adding fails, so a later
    // Init tries once more.
    static bool s_bLiveDataAdded = false;
    if (files && !s_bLiveDataAdded)
        s_bLiveDataAdded = files->AddSearchPath(FileLocationBundle, "LiveData", FileLocationBundle) == 1;

    SetupCameras();
    InstallObjectServices();
    SetLeaderboardRegistrationHook(&RegisterCatalogueLeaderboard);
    LoadLevelLists("Levels//Levels.xml");

    // The first screen.
    GameSettings* settings = Settings();
    Level* directStart = nullptr;
    // The first screen is chosen in order: the test level, the level named in the settings, the
    // splash screens, the front end. The second condition also looks the level up, so a name that
    // matches no level falls through to the splash screens instead of stopping the start.
    if (m_bTestMode)
    {
        World* world = FindWorldState();
        if (world)
            world->SetPhase(World::kPhaseLeaveToFrontEnd);
        GoTo(kLoadToTest4);
    }
    else if (!settings->GetDirectStart().IsEmpty() &&
             (directStart = FindDirectStartLevel(settings->GetDirectStart())) != nullptr)
    {
        MakeCurrentLevel(directStart);
        m_StartOption = 0;
        RequestStartLevel(0);
    }
    else if (settings->m_bSplashScreens)
    {
        GameState* splash = LoadNextSplashScreen(&m_NextSplashScreen);
        // Without a splash screen to show, the front end is opened at once, so that the state
        // stack is not left without a screen.
        if (splash)
            PushState(splash, kPlaceTop);
        else
            ReturnToFrontEnd(1);
    }
    else
    {
        ReturnToFrontEnd(1);
    }

    AddProgressListener();
    return 1;
}

void cGameBase::SetupCameras()
{
    // Fits the cameras to the current screen. It can be called again after a size change: the
    // bounds are worked out afresh, while the cameras are added to the set only once.
    KestGraphics* graphics = GetEngineGraphics();
    const int width = graphics ? graphics->GetScreenWidth(5) : 0;
    const int height = graphics ? graphics->GetScreenHeight(5) : 0;
    const int width1 = graphics ? graphics->GetScreenWidth(1) : 0;
    const int height1 = graphics ? graphics->GetScreenHeight(1) : 0;
    if (width <= 0 || height <= 0 || width1 <= 0 || height1 <= 0)
    {
        // Bounds from a zero size would divide by zero: the cameras keep what they had.
        KestLog(3, "cGameBase: screen size %dx%d (kind 1 %dx%d) cannot fit the cameras; keeping their bounds", width,
                height, width1, height1);
    }

    const float w = float(width);
    const float h = float(height);
    const bool landscape = width >= height;
    // Portrait swaps the reference sides: 480 by 320 with a ratio of 1.5 becomes 320 by 480 with a
    // ratio of about 0.667.
    const float refW = landscape ? kReferenceLong : kReferenceShort;
    const float refH = landscape ? kReferenceShort : kReferenceLong;
    const float reference = refW / refH;

    const bool fit = width > 0 && height > 0 && width1 > 0 && height1 > 0;
    float worldTop = h;
    float hudBounds[4] = {0.0f, refW, 0.0f, refH};
    if (fit)
    {
        const float aspect1 = float(width1) / float(height1);
        const float aspect5 = w / h;
        // c is the kind 1 aspect divided by the kind 5 aspect, but at most 1. With 960x640 for
        // kind 5 and 800x640 for kind 1 it is 1.25 / 1.5 = 0.833, so worldTop becomes 640 / 0.833
        // = 768, and 960 by 768 has the 1.25 aspect of kind 1. When kind 1 is as wide or wider,
        // worldTop stays at h.
        const float c = aspect1 < aspect5 ? (h * float(width1)) / (w * float(height1)) : 1.0f;
        worldTop = h / c;
        const float aspect = w / h;
        // Finds the largest area of the reference shape that fits the screen, then widens the HUD
        // bounds equally on both sides to cover the rest. At 1280x720, xFit is 1080, dx is 480 /
        // 0.84375 - 480 = 88.9, and the HUD runs from -44.4 to 524.4 across and 0 to 320 up. At
        // 1024x768 the height grows instead: yFit is 682.7, dy is 40, and the HUD runs from -20 to
        // 340 up.
        const float xFit = aspect > reference ? h * reference : w;
        const float yFit = aspect <= reference ? w / reference : h;
        const float dx = refW / (xFit / w) - refW;
        const float dy = refH / (yFit / h) - refH;
        hudBounds[0] = -dx / 2.0f;
        hudBounds[1] = refW + dx / 2.0f;
        hudBounds[2] = -dy / 2.0f;
        hudBounds[3] = refH + dy / 2.0f;
    }

    const bool firstSetUp = !m_bCamerasAdded;
    m_bCamerasAdded = true;
    for (int i = 0; i < kCameraCount; ++i)
    {
        KestCamera& camera = m_Cameras[i];
        // Camera i ends up with render layer i alone, so a layer's number also says which camera
        // draws it.
        for (int layer = 0; layer < KestCamera::kRenderLayerCount; ++layer)
            camera.SetLayerEnabled(layer, false);
        camera.SetLayerEnabled(i, true);
        camera.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        if (fit)
        {
            // Cameras 0 and 2 work in screen pixels, w units across; the others work in the
            // reference units of the HUD. Camera 0 is fitted again every frame by UpdateCameras
            // while the zoom setting is on.
            if (i == 0 || i == 2)
                camera.SetOrthographic(0.0f, w, 0.0f, worldTop);
            else
                camera.SetOrthographic(hudBounds[0], hudBounds[1], hudBounds[2], hudBounds[3]);
        }
        camera.Play();
        if (firstSetUp)
            m_CameraSet.AddCamera(&camera);
    }
    const float noColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    m_CameraSet.SetClearColour(false, noColour);
    m_CameraSet.SetClearDepth(false, 0.0f);
    m_CameraSet.SetActive(true);
}

// ---------------------------------------------------------------------------
// Per-frame update
// ---------------------------------------------------------------------------

void cGameBase::UpdateGameClock()
{
    const time_t now = GetEngineCalendarSeconds();
    // The offset moves the local calendar time by whole minutes; mktime turns that back into
    // a time (a daylight-saving change in between counts). glibc's mktime reads the time-zone
    // rules on every call, so the shift is worked out again only when the offset changes or a
    // minute has passed, not every frame.
    if (m_ClockOffset != m_ClockShiftOffset || now < m_ClockShiftTime || now - m_ClockShiftTime >= 60)
    {
        // Zero first, so that if either time conversion fails the game runs on the unshifted time
        // rather than on an old shift.
        m_ClockShift = 0;
        struct tm parts;
        if (localtime_r(&now, &parts))
        {
            // The minutes may leave the range 0 to 59, since mktime carries them into hours and
            // days: an offset of 5400 seconds adds 90, and 10:15 becomes 11:45.
            parts.tm_min += m_ClockOffset / 60;
            const time_t moved = std::mktime(&parts);
            if (moved != time_t(-1))
                m_ClockShift = moved - now;
        }
        m_ClockShiftOffset = m_ClockOffset;
        m_ClockShiftTime = now;
    }
    // An atomic store, so other threads can read the time without the game lock. Relaxed order
    // promises them nothing about any other member.
    m_GameClock.store(now + m_ClockShift, std::memory_order_relaxed);
}

void cGameBase::UpdateCameras()
{
    GameSettings* settings = Settings();
    // The zoom stands still while a pause menu is on the stack.
    if (settings->m_bCameraZoom && !FindPauseMenuState())
    {
        EngineCore* engine = GetEngine();
        const float frame = engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
        // Exponential easing that does not depend on the frame rate: the distance to the target
        // halves every m_WorldZoomHalfLife seconds. With the initial 0.8, a frame of 0.8 seconds
        // closes half the gap and one of 0.016 closes about 1.4 percent. Without an engine the
        // frame is 0 and the zoom stays put.
        const float blend = 1.0f - std::pow(2.0f, -frame / m_WorldZoomHalfLife);
        m_WorldZoom += (m_WorldZoomTarget - m_WorldZoom) * blend;
        KestGraphics* graphics = GetEngineGraphics();
        const int width = graphics ? graphics->GetScreenWidth(5) : 0;
        const int height = graphics ? graphics->GetScreenHeight(5) : 0;
        // The zoom divides the visible area: at zoom 2 on 1280x720 the camera shows 240 units
        // across and 720 * 480 / (1280 * 2) = 135 up. A size or zoom of zero is kept out because
        // it would divide by zero.
        if (width > 0 && height > 0 && m_WorldZoom > 0.0f)
            m_Cameras[0].SetOrthographic(0.0f, kReferenceLong / m_WorldZoom, 0.0f,
                                         float(height) * kReferenceLong / (float(width) * m_WorldZoom));
    }
    UpdateAudioListener();
    // Worked out after the zoom, so the matrix matches the bounds camera 0 has in this frame.
    Matrix4::Multiply(m_ScreenMatrix, m_Cameras[0].GetViewProjectionMatrix(), m_CameraSet.GetWorldMatrix());
}

int cGameBase::Update()
{
    // A loader thread that holds the game lock is reading the save into the game (the clock's
    // offset among it): the frame then updates the states only, and the clock, like every
    // other part of the game, waits for the load.
    if (TryLockGame())
    {
        UpdateGameClock();
        RebuildControlMethods();
        UpdateMusic();
        UpdateCameras();
        m_Cameras[1].SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        EngineCore* engine = GetEngine();
        if (engine && engine->TakeOfferWallFinished(1))
            m_MusicMgr.LowerSuspensionCount();
        if (UsesBehaviourEnergy())
        {
            World* world = FindWorldState();
            // Taken a second time inside the hold from the top of the frame, with an UnlockGame of
            // its own; the outer hold is released separately below.
            if (world && TryLockGame())
            {
                UpdateWorldCharacters(world);
                UnlockGame();
            }
        }
        UnlockGame();
    }

    // Runs between the two guarded parts and without the lock, so a loading screen goes on
    // updating while the loader works. The lock is tried afresh afterwards: a loader that starts
    // in between makes this frame skip the second part only.
    UpdateStates();

    if (!TryLockGame())
        return 1;

    if (m_bRewardPopUps)
        ShowOfferWallReward();

    // One notice at a time, newest first. The entry leaves the queue before it is shown, so one
    // that PushImportCompleteState turns down, such as an item that is not a weapon, is dropped
    // and not tried again.
    if (IsImportNoticeAllowed() && !m_ImportQueue.empty() && !FindImportCompleteState())
    {
        const std::pair<InventoryItem*, InventoryItemUpgrade*> entry = m_ImportQueue.back();
        m_ImportQueue.pop_back();
        PushImportCompleteState(entry.first, entry.second);
    }

    // Unlike the imports, an achievement stays queued until its notification exists, so a failed
    // creation is tried again next frame. A null entry is just discarded. Only one entry is dealt
    // with per frame, the newest first.
    if (!m_AnnouncementQueue.empty() && !FindAchievementNotificationState())
    {
        Achievement* achievement = m_AnnouncementQueue.back();
        if (!achievement)
        {
            m_AnnouncementQueue.pop_back();
        }
        else
        {
            GameState* notification = CreateAchievementNotificationState(achievement);
            if (notification)
            {
                m_AnnouncementQueue.pop_back();
                PushState(notification, kPlaceBottom);
            }
        }
    }

    if (Settings()->m_bTimingSwitch)
        UpdateTiming();

    // Words about the saves wait out a loading screen: the screen after it is where they are read.
    m_SaveFailureNotice.Update(GetCamera(1), FindLoadingScreenState() != nullptr);

    FlushDeadParticles();
    FlushDeadExplosions();
    FlushDeadEmitters();
    FlushDeadCameraShakes();
    FlushDeadProjectiles();
    FlushDeadWeapons();

    EngineCore* engine = GetEngine();
    // Only frames in which the engine is running count as play time.
    if (engine && engine->GetRunState() == EngineCore::kRunRunning)
    {
        m_TotalPlayTime += float(engine->TicksToSeconds(engine->GetFrameDeltaTicks()));
        ReportPlayTime();
    }

    UnlockGame();
    return 1;
}

void cGameBase::ShowOfferWallReward()
{
    PlatformOfferWall& offerWall = GetPlatformOfferWall();
    // Look first and take the coins only once their pop-up exists, so that a pop-up that
    // cannot be made leaves the reward for a later frame.
    const int pending = offerWall.TakeCoins(0);
    // The amount was only looked at so far; the call with 1 below is the one that claims it.
    if (pending == 0)
        return;
    GameState* award = CreateCoinsAwardedState(3, pending, 2, 0);
    if (!award)
        return;
    const int coins = offerWall.TakeCoins(1);
    (void)coins;
    // When a coins award is already on the stack, the new one goes below the top state instead of
    // covering it.
    PushState(award, FindCoinsAwardedState() ? kPlaceBelowTop : kPlaceTop);
}

// Returns the former setting, so that a caller can switch the pop-ups off for a while and then put
// back what was there.
bool cGameBase::SetRewardPopUpFlag(bool on)
{
    const bool previous = m_bRewardPopUps;
    m_bRewardPopUps = on;
    return previous;
}

void cGameBase::QueueImportComplete(InventoryItem* first, InventoryItemUpgrade* second)
{
    // The queue holds plain pointers and owns nothing. They may go stale before their turn, which
    // is why PushImportCompleteState looks them up in the inventory first.
    m_ImportQueue.push_back(std::make_pair(first, second));
}

// Each pointer is searched for in the active inventory before it is cast or used, because the item
// may have been replaced since it was queued. Returns 0, showing nothing, when neither a held
// weapon nor a held upgrade track is left. If both are there, the weapon is the one announced.
int cGameBase::PushImportCompleteState(InventoryItem* first, InventoryItemUpgrade* second)
{
    // Only an arrived weapon or upgrade level is announced; other items arrive silently.
    InventoryItemWeapon* weapon =
        HoldsImport(m_ActiveInventory, first, nullptr) ? NodeCast<InventoryItemWeapon>(first) : nullptr;
    if (!weapon && !HoldsImport(m_ActiveInventory, nullptr, second))
        return 0;
    ImportCompleteState* state = new ImportCompleteState();
    if (weapon)
        state->SetupItem(weapon);
    else
        state->Setup(second);
    PushState(state, kPlaceAbove);
    return 1;
}

void cGameBase::QueueAchievementAnnouncement(Achievement* achievement)
{
    m_AnnouncementQueue.push_back(achievement);
}

// ---------------------------------------------------------------------------
// Start of play
// ---------------------------------------------------------------------------

int cGameBase::ReadAppConfig()
{
    // The file is optional: without it the app store id stays empty.
    KestFileSystem* files = GetMainFileSystem();
    if (!files || !files->FileExists("AppConfig.xml", FileLocationBundle))
        return 0;
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, "AppConfig.xml", FileLocationBundle))
        return 0;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "AppConfig") != 0)
    {
        KestLog(3, "AppConfig.xml: no 'AppConfig' root");
        return 0;
    }
    const TiXmlElement* element = root->FirstChildElement("iTunesId");
    const char* value = element ? element->Attribute("value") : nullptr;
    // A file with the right root but no id clears the id and still counts as read; 0 is returned
    // only for a missing file, one that cannot be loaded, or one with another root.
    m_AppStoreId = value ? value : "";
    return 1;
}

void cGameBase::SetDefaultLighting()
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return;
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float position[4] = {0.4f, 0.6f, -1.0f, 0.0f};
    const float lightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float lightDiffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    graphics->SetAmbientColour(ambient);
    graphics->SetLightPosition(0, position);
    graphics->SetLightAmbient(0, lightAmbient);
    graphics->SetLightDiffuse(0, lightDiffuse);
}

void cGameBase::ApplyAudioVolumes()
{
    KestAudio* audio = GetAudio();
    if (!audio)
        return;
    GameSettings* settings = Settings();
    audio->SetMasterVolume(settings->m_MasterVolume);
    // Muting sends 0 to the audio without touching the stored volume, so the player's level is
    // still there once the flag is cleared.
    audio->SetMusicVolume(settings->m_bMusicMuted ? 0.0f : settings->m_MusicVolume);
    audio->SetSfxVolume(settings->m_bSfxMuted ? 0.0f : settings->m_SfxVolume);
}

// Runs once, from the first StartPlay and under its game lock. The order matters: the save files
// are prepared before the inventories are read, and the HUD is made after them because it takes
// the active inventory.
void cGameBase::LoadGameDataOnce()
{
    ReadAppConfig();
    // The list of methods has to exist first, since SetControlMethod refuses a method that is not
    // on it. The 0 asks for no save: the player's own game is read only by LoadGame further down,
    // and saving before that would write defaults.
    RebuildControlMethods();
    SetControlMethod(kControlGesture, 0);
    GetPlatformOnline().Start();
    m_bRewardPopUps = true;
    LoadWeaponList("Weapons//Weapons.xml");
    LoadShop("Shop//Shop.xml");
    LoadWeaponManagerList("Weapons//WeaponManagers.xml");
    SetDefaultLighting();
    PrepareSaveFiles();
    LoadInventories(0);
    PlayerHUD* hud = CreateProfileHUD("UI//ProfileHUD//ProfileHUD");
    // A HUD that could not be made is not fatal: the holder stays as it was and loading goes on.
    if (hud)
        m_ProfileHUD = hud;
    m_FirstPlayStartByte = 0;
    LoadGameFlow("Levels//GameFlow.xml");
    LoadCameraShakeList();
    LoadParticleList();
    LoadEmitterList();
    LoadExplosionList();
    LoadProjectileList();
    UnlockStartLevels(Settings()->m_bSaveEnabled);
    LoadResidentAssets();
    LoadMissions();
    ApplyAudioVolumes();
    LoadGame(0);
    RegisterAnalytics();
    ApplyCharacterUnlocks();
    LoadMusic();
    OnGameLoaded();
}

PlayerHUD* cGameBase::GetProfileHUD() const { return NodeCast<PlayerHUD>(m_ProfileHUD.Get()); }

PlayerHUD* cGameBase::CreateProfileHUD(const char* path)
{
    // Created by type through the registry, so that a game can supply its own HUD class through
    // GetProfileHUDType.
    PlayerHUD* hud = NodeTypeRegistry<PlayerHUD>::Instance().Create(KEST_ALLOC_TAG, GetProfileHUDType());
    if (!hud)
    {
        LogError("The profile HUD could not be created!");
        return nullptr;
    }
    // Without an inventory there are no coins or level to show: the HUD stays empty.
    if (m_ActiveInventory)
        hud->Init(path, m_ActiveInventory);
    return hud;
}

World* cGameBase::CreateWorldState()
{
    return new World();
}

int cGameBase::StartPlay(LoadingScreen* screen)
{
    // The whole start of play holds the game lock: the main thread only try-locks it, so
    // its guarded steps (control methods, music, cameras, pop-ups) wait while its states
    // keep updating.
    ScopedGameLock lock(this);
    // Whatever way the start of play ends, the level start it served is over: a start left
    // under way would refuse every later level start.
    struct ClearStartUnderWay
    {
        uint8_t& flag;
        ~ClearStartUnderWay() { flag = 0; }
    } clearStart = {m_bLevelStartUnderWay};
    // The loaders report their progress to this screen while it runs.
    ProgressScreenScope progressScreen(screen);
    EngineCore* engine = GetEngine();
    if (engine)
        engine->GetResourceTracker()->SetLoadingEnabled(true);

    if (!m_bFirstPlayStartDone)
    {
        // Set before the loading and not after it, so the data is loaded once however that loading
        // turns out.
        m_bFirstPlayStartDone = true;
        LoadGameDataOnce();
    }

    // The front end, the game-complete screen and the two test destinations end here without a
    // World. Any other destination, or no screen at all, goes on to start a level.
    if (screen)
    {
        switch (screen->GetDestination())
        {
        case kLoadToTest3:
        case kLoadToTest4:
            return 0;
        case kLoadToGameComplete:
            ShowGameComplete();
            return 0;
        case kLoadToFrontEnd:
            ShowFrontEnd(screen, 1);
            return 0;
        default:
            break;
        }
    }

    // The World is on the stack while it sets its level up (the level's objects find it
    // there), but the main thread's state updates leave it alone until it is set up.
    World* world = FindWorldState();
    if (world)
        BeginStateSetUp(world);
    else
    {
        // Loaded only together with a new World; a level started while a World is still on the
        // stack goes on with the group already loaded.
        LoadAssetGroup("PlayAssets.xml", kAssetGroupPlay);
        world = CreateWorldState();
        // Marked as being set up before it is pushed: once it is on the stack the main thread
        // could update it, and its level does not exist yet.
        BeginStateSetUp(world);
        PushState(world, kPlaceBottom);
    }
    // Ends the set-up on every way out, a failed Initialise included; otherwise the World would
    // stay shut out of the updates. Being declared last, it is destroyed first, so this happens
    // while the game lock is still held.
    struct EndSetUp
    {
        GameStateList* list;
        World* world;
        ~EndSetUp() { list->EndStateSetUp(world); }
    } endSetUp = {this, world};
    // A level that cannot be set up is neither entered nor saved. The guards above still clear the
    // start flag and end the set-up.
    if (!world || !world->Initialise())
        return 0;
    world->OnLevelEnter();
    // Cleared here and not left to the guard, so that SaveGame already runs with the level start
    // over.
    m_bLevelStartUnderWay = 0;
    SaveGame();
    return 0;
}

int cGameBase::LoadResidentAssets()
{
    LoadCharacterDefinitionList();
    LoadAssetGroup("ResidentAssets.xml", kAssetGroupResident);
    KestAudio* audio = GetAudio();
    if (audio)
    {
        // Without audio the slots simply stay unloaded.
        for (const UISoundFile& file : kUISoundFiles)
            audio->LoadSfx(KEST_ALLOC_TAG, file.path, &m_UISounds[file.slot]);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Asset groups, sounds, clock
// ---------------------------------------------------------------------------

int cGameBase::LoadAssetGroup(const char* file, int index)
{
    if (index < 0 || index >= kAssetGroupCount || !file)
        return 0;
    return m_AssetGroups[index].LoadXml(file);
}

void cGameBase::UnloadAssetGroup(int index)
{
    if (index < 0 || index >= kAssetGroupCount)
        return;
    // Stopped before the removal, so that nothing in the group is still running when it is taken
    // out.
    m_AssetGroups[index].Stop();
    m_AssetGroups[index].RemoveAllChildren();
}

void cGameBase::PlayUISound(int index)
{
    // An index out of range is ignored, so callers need not check theirs.
    if (index >= 0 && index < kUISoundCount)
        m_UISounds[index].Play(0.0f, true);
}

void cGameBase::PlayButtonSound(const TypeId& buttonId)
{
    (void)buttonId;
    PlayUISound(kSoundButtonPress);
}

void cGameBase::PlayCountdownSound(const char* name)
{
    static const char* const kNames[5] = {"Five", "Four", "Three", "Two", "One"};
    if (!name)
        return;
    for (int i = 0; i < 5; ++i)
    {
        if (std::strcmp(name, kNames[i]) == 0)
        {
            // Relies on the five countdown slots being consecutive and running downwards from
            // five: "Three" is entry 2, which gives kSoundCountdown5 + 2, the slot of
            // kSoundCountdown3.
            PlayUISound(kSoundCountdown5 + i);
            return;
        }
    }
}

void cGameBase::AdvanceClock(int minutes)
{
    // Kept in seconds and added to earlier calls: 90 minutes adds 5400, and a negative number
    // moves the clock back. The game clock itself follows at the next UpdateGameClock.
    m_ClockOffset += minutes * 60;
    SaveGame();
}

// ---------------------------------------------------------------------------
// State list and screen changes
// ---------------------------------------------------------------------------

int cGameBase::OnLoadingScreenFinished(LoadingScreen* screen)
{
    if (m_bXmlViewer)
        return 0;
    switch (screen->GetStatus())
    {
    case LoadingScreen::kStatusKeep:
        return 0;
    case LoadingScreen::kStatusReadyToLoad:
        // Marked before StartPlay, which does all of its loading inside this call and returns only
        // when it is done.
        screen->SetPlayStarted(true);
        StartPlay(screen);
        return 0;
    default:
        return 1;
    }
}

LoadingScreen* cGameBase::CreateLoadingScreen()
{
    return new LoadingScreen();
}

int cGameBase::GoTo(int destination)
{
    LoadingScreen* screen = CreateLoadingScreen();
    screen->Setup(destination);
    PushState(screen, kPlaceTop);
    return 1;
}

int cGameBase::ReturnToFrontEnd(int page)
{
    // Page 0 means no preference: a page asked for earlier stays the one to open.
    if (page != 0)
        m_FrontEndPageToOpen = page;
    World* world = FindWorldState();
    if (world)
        world->SetPhase(World::kPhaseLeaveToFrontEnd);
    RestoreUnsavedMissionProgress();
    GoTo(kLoadToFrontEnd);
    return 1;
}

int cGameBase::CanShowPlayerStats()
{
    if (FindLevelWinState() || FindCoinsAwardedState())
        return 0;
    return FindExtendLevelTimeState() ? 0 : 1;
}

int cGameBase::IsBottomStateSettled()
{
    // Both conditions have to hold: the gate must be open, and the bottom state must have been
    // there for at least 1.5 seconds. An empty stack is not settled.
    if (GetSettledGate() != 1)
        return 0;
    GameState* bottom = GetBottomState();
    return bottom && bottom->GetTimeInState() >= kSettledSeconds ? 1 : 0;
}

int cGameBase::IsImportNoticeAllowed()
{
    GameState* top = GetTopState();
    // Needed for more than the empty stack: a search that finds no state gives null, and a null
    // top would match it and allow the notice.
    if (!top)
        return 0;
    if (top == FindFrontEndState() && IsFrontEndOnImportPage())
        return 1;
    return (top == FindWeaponShopWithUpgradeState() || top == FindCurrentWeaponsState() ||
            top == FindCurrentWeaponsWithUpgradeState() || top == FindWeaponShopSelectCategoryState() ||
            top == FindWeaponShopState())
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// Control methods
// ---------------------------------------------------------------------------

KestJoystick* cGameBase::GetHardwareJoystick() const
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    // Only the first device counts as the joystick; others are ignored.
    return io && io->GetDeviceCount() >= 1 ? io->GetDevice(0) : nullptr;
}

bool cGameBase::IsJoystickConnected()
{
    return GetHardwareJoystick() != nullptr;
}

void cGameBase::RebuildControlMethods()
{
    // Run every frame the lock is free, so plugging a joystick in or out takes effect at once. The
    // order of the list is the order NextControlMethod steps through, and an underwater player
    // gets tilt in place of gesture.
    m_bJoystickConnected = IsJoystickConnected();
    m_ControlMethods.clear();
    m_ControlMethods.push_back(kControlVirtualPad);
    if (m_bJoystickConnected)
        m_ControlMethods.push_back(kControlJoystick);
    m_ControlMethods.push_back(GetPlayerControlKind() == kUnderwaterPlayer ? kControlTilt : kControlGesture);
    ValidateControlMethod();
}

void cGameBase::ValidateControlMethod()
{
    // Nothing happens while the current method is still offered, so the replacement and the
    // message to the pause menu come only when it has dropped out.
    if (IsAvailable(m_ControlMethods, m_ControlMethod))
        return;
    const int kind = GetPlayerControlKind();
    bool selected = false;
    // Tries the method stored for this kind of player, then gesture, then the virtual pad, which
    // is on every list. If a joystick is pulled out and was also the stored method, gesture takes
    // over and is saved; an underwater player whose stored method is gesture ends up on the
    // virtual pad.
    if (kind != kNoPlayerCharacter)
        selected = SetControlMethod(GetStoredControlMethod(kind), 0) == 1;
    if (!selected)
        selected = SetControlMethod(kControlGesture, 1) == 1;
    if (!selected)
        SetControlMethod(kControlVirtualPad, 1);

    // An open pause menu shows the old method, so it is told to refresh.
    GameState* pauseMenu = FindPauseMenuState();
    if (pauseMenu)
    {
        static const TypeName s_Sender("cGameBase");
        static const TypeName s_Message("ControlRefresh");
        pauseMenu->HandleMessage(&s_Sender.id, &s_Message.id);
    }
}

int cGameBase::SetControlMethod(int method, int save)
{
    // Refused with 0 and nothing changed when the method is not on the current list; -1, an
    // unknown name's id, is turned away here as well.
    if (!IsAvailable(m_ControlMethods, method))
        return 0;
    // A save is made only for a real change, so choosing the current method again writes no files.
    if (method != m_ControlMethod)
    {
        m_ControlMethod = method;
        if (save == 1)
            SaveGame();
    }
    // The choice is remembered separately for underwater and ordinary players, so that
    // ValidateControlMethod can bring back the right one when the player changes. Without a player
    // character it counts for both.
    const int kind = GetPlayerControlKind();
    if (kind == kUnderwaterPlayer)
        m_StoredUnderwaterMethod = method;
    else if (kind == kOrdinaryPlayer)
        m_StoredOtherMethod = method;
    else
        m_StoredUnderwaterMethod = m_StoredOtherMethod = method;
    return 1;
}

void cGameBase::NextControlMethod(int save)
{
    if (m_ControlMethods.empty())
        return;
    size_t index = 0;
    for (size_t i = 0; i < m_ControlMethods.size(); ++i)
    {
        if (m_ControlMethods[i] == m_ControlMethod)
        {
            index = i;
            break;
        }
    }
    // Wraps round at the end: with virtual pad, joystick and gesture offered, gesture at index 2
    // leads to 3 % 3 = 0, the virtual pad. A current method not on the list counts as index 0.
    SetControlMethod(m_ControlMethods[(index + 1) % m_ControlMethods.size()], save);
}

int cGameBase::ResetControlMethods()
{
    RebuildControlMethods();
    // An underwater player is not offered gesture, so this returns 0 for him and leaves the method
    // the rebuild settled on.
    return SetControlMethod(kControlGesture, 0);
}

int cGameBase::SetControlMethodByName(const char* name)
{
    if (!name || !name[0])
        return 0;
    const int method = GetControlMethodId(name);
    // A name that is not in the table counts as gesture, while a null or empty one leaves the
    // method alone. Nothing is saved.
    return SetControlMethod(method < 0 ? kControlGesture : method, 0);
}

void cGameBase::ToggleMusic()
{
    KestAudio* audio = GetAudio();
    GameSettings* settings = Settings();
    const float current = audio ? audio->GetMusicVolume() : settings->m_MusicVolume;
    // Switches between silence and full volume without remembering the level in between: 0.4 goes
    // to 0, and the next call gives 1. The audio's own volume decides where there is one, the
    // setting otherwise.
    const float volume = current == 0.0f ? 1.0f : 0.0f;
    settings->m_MusicVolume = volume;
    if (audio)
        audio->SetMusicVolume(volume);
}

void cGameBase::ToggleSfx()
{
    KestAudio* audio = GetAudio();
    GameSettings* settings = Settings();
    const float current = audio ? audio->GetSfxVolume() : settings->m_SfxVolume;
    // Works as ToggleMusic does, on the effects volume.
    const float volume = current == 0.0f ? 1.0f : 0.0f;
    settings->m_SfxVolume = volume;
    if (audio)
        audio->SetSfxVolume(volume);
}

// ---------------------------------------------------------------------------
// Achievement progress from the online services
// ---------------------------------------------------------------------------

void cGameBase::OnAchievementProgress(void* context, const AchievementEntry* entry, float progress)
{
    // The context is the game that AddProgressListener passed as this, so the listener has to be
    // removed before that game goes; Shutdown sees to it.
    static_cast<cGameBase*>(context)->OnMissionProgress(entry->name, progress);
}

void cGameBase::AddProgressListener()
{
    if (m_bProgressListenerAdded)
        return;
    // Remembered because the active services can change later, and the listener has to be removed
    // from the ones it was added to.
    m_ProgressListenerOnline = &GetActiveOnline();
    m_ProgressListenerOnline->AddProgressListener(&cGameBase::OnAchievementProgress, this);
    m_bProgressListenerAdded = true;
}

void cGameBase::RemoveProgressListener()
{
    if (!m_bProgressListenerAdded)
        return;
    // The services the listener was added to; an engine's services that are no longer the
    // active ones went with their engine, and their listeners with them.
    KestOnline& active = GetActiveOnline();
    // The stored pointer is only compared until it matches services known to be alive; calling
    // through it otherwise could reach an object that went with its engine.
    if (m_ProgressListenerOnline == &active || m_ProgressListenerOnline == &GetPlatformOnline())
        m_ProgressListenerOnline->RemoveProgressListener(&cGameBase::OnAchievementProgress, this);
    // Reset even when there was nothing to remove from, so that a later Init can add the listener
    // again.
    m_ProgressListenerOnline = nullptr;
    m_bProgressListenerAdded = false;
}
