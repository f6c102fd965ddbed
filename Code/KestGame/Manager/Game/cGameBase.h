#pragma once
// The game object of the framework.
//
// [SECTION] Control methods
// [SECTION] cGameBase: start-up, cameras, the per-frame update, the start of play,
//           asset groups, the state finders, settings and control methods
// [SECTION] Steps served by other classes
// [SECTION] Global access
//
// One cGameBase exists per process (the game's own class derives from it through cGame),
// reached through GetGame(). It owns the stack of game states (its GameStateList part),
// the four cameras and their camera set, the UI sounds, the asset groups and the game
// lock, starts the program up (Init), runs the per-frame update in a fixed order under
// try-locks of the game lock (Update) and performs the start of play (StartPlay), which
// loads every data table once and then sets up the World state.
//
// Threads: everything runs on the main thread except StartPlay when the threaded loading
// screen runs it on its loader thread. StartPlay holds the game lock from start to end;
// Update only try-locks it, so the states keep updating while the loader works and the
// guarded steps wait for a frame in which the lock is free.

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/LoadingScreen.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/GameStateList.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Manager/Game/GameBaseServices.h"
#include "KestGame/Manager/Game/GameEventLog.h"
#include "KestGame/Manager/Game/GameFlow.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/SaveFailureNotice.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Manager/MusicMgr/MusicMgr.h"
#include "KestGame/Systems/GameSystems.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AchievementEntry;
class KestOnline;
class KestJoystick;
class Achievement;
class WeaponHandle;
class WeaponHandleManagerHandle;
class GameCharacter;
class InventoryItem;
class Level;
class MissionManager;
class CharacterTestState;
class TiXmlElement;

// ---------------------------------------------------------------------------
// [SECTION] Control methods
// ---------------------------------------------------------------------------

/// How the player steers.
enum ControlMethod
{
    kControlGesture = 0,
    kControlVirtualPad = 1,
    kControlJoystick = 2,
    kControlKeyboard = 3,
    kControlTilt = 4,
    kControlMethodCount = 5,
};

/// The id of a control method name ("Gesture" ... "Tilt", exact case); -1 for another text.
int GetControlMethodId(const char* name);
/// The name of a control method id; null outside 0-4.
const char* GetControlMethodNameOf(int method);

/// The player character's kind as the control methods see it.
enum PlayerControlKind
{
    kNoPlayerCharacter = -1,
    kOrdinaryPlayer = 0,
    kUnderwaterPlayer = 1,  ///< its definition has HasUnderwaterAbility
};

/// The weapon rules a game answers through cGameBase::GetGameSwitch.
enum GameSwitch
{
    /// One weapon is carried: the weapon screens fill the primary slot only.
    kGameSwitchSingleWeaponEquip = 0,
    /// No hand slot is chosen: the weapon screens show each category's first choice as equipped.
    kGameSwitchSkipHandSlotChoice = 1,
    /// The player's weapons follow the inventory's first choices: new and imported weapons
    /// become first choice, and weapon activations test the first choice of their category.
    kGameSwitchRefreshWeaponsFromInventory = 2,
};

// ---------------------------------------------------------------------------
// [SECTION] cGameBase
// ---------------------------------------------------------------------------

/// The game object.
class cGameBase : public KestNode, public GameStateList, public MusicMgrHost, public LevelAnalyticsSink
{
public:
    enum
    {
        kCameraCount = 4,
        kUISoundCount = 12,
        kAssetGroupCount = 6,
        /// The asset-group index that means none.
        kAssetGroupNone = 6,
        kAssetGroupResident = 0,
        kAssetGroupFrontEnd = 1,
        kAssetGroupPlay = 2,
        kMessageNameCount = 13,
    };

    /// The UI sounds in the order the game keeps them.
    enum UISound
    {
        kSoundSlideInCounter = 0,
        kSoundSlideOutCounter,
        kSoundButtonPress,
        kSoundDenied,
        kSoundClose,
        kSoundGUIOpen,
        kSoundSlideSound,
        kSoundCountdown5,
        kSoundCountdown4,
        kSoundCountdown3,
        kSoundCountdown2,
        kSoundCountdown1,
    };

    /// Every member with its initial value; nothing is loaded. Becomes the game GetGame() answers.
    cGameBase();
    /// Deletes the profile HUD, releases the game lock and destroys the members in reverse,
    /// the state list (with the states waiting for deferred deletion) last.
    ~cGameBase() override;

    /// Holds the game lock of a game (when it has one) for a scope; a null game holds nothing.
    class ScopedGameLock
    {
    public:
        explicit ScopedGameLock(cGameBase* game);
        ~ScopedGameLock();

    private:
        KestCriticalSectionBase* m_Lock;
    };

    // -- KestNode -----------------------------------------------------------------
    /// Shutdown.
    void OnLastStrongRelease() override { Shutdown(); }
    /// The type name "cGameBase".
    static const TypeName& StaticTypeName();
    const TypeId* GetType() const override { return &StaticTypeName().id; }
    /// Each state as a child under its name (bottom first), then "GameSettings".
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Life ---------------------------------------------------------------------
    /// Ends the loading screen's loader thread first (EndLoader), then deletes the profile HUD
    /// and removes the achievement-progress listener.
    virtual void Shutdown();
    /// Waits for the loader thread of the loading screen on the stack, if one still runs a
    /// start of play: the game's shutdown and destruction call it before taking down anything
    /// that start of play reaches (main thread).
    void EndLoader();
    /// Start-up (the argument is ignored): clocks, the game lock, the cameras, the level
    /// lists and the first screen; registers the achievement-progress listener. Answers 1.
    virtual int Init(int firstTime);
    /// The per-frame update; answers 1.
    virtual int Update();
    /// The start of play for a finished loading screen (or none). Answers 0 on every path.
    int StartPlay(LoadingScreen* screen);
    /// The character definitions, the resident asset group and the twelve UI sounds; 1.
    virtual int LoadResidentAssets();
    /// Does nothing here; the game sets its player's data.
    virtual void OnGameLoaded() {}

    // -- State list -----------------------------------------------------------------
    /// What follows the end of a state (by its name); 1 removes it from the stack.
    int OnStateFinished(GameState* state) override;
    /// 0 (keep) while the loading screen asks to be kept; once ready it starts play and
    /// is kept; any other status removes it.
    virtual int OnLoadingScreenFinished(LoadingScreen* screen);
    /// Pushes a loading screen for the destination at the top; 1.
    virtual int GoTo(int destination);
    /// The loading screen GoTo sets up (a game may show its own).
    virtual LoadingScreen* CreateLoadingScreen();
    /// Leaves for the front end (page 0 keeps the page to open); 1.
    virtual int ReturnToFrontEnd(int page);
    /// 0 when a "LevelWin" or "CoinsAwardedState" exists, else 1 unless an "ExtendLevelTimeState" exists.
    virtual int CanShowPlayerStats();
    /// 1 when the gate answers 1 and the bottom state has been in its state at least 1.5 s.
    virtual int IsBottomStateSettled();
    /// Whether the import-complete pop-up may show now (front end on its import page, or a weapon screen on top).
    int IsImportNoticeAllowed();

    // -- State finders: the first state from the bottom with that name, or null ----------
    World* FindWorldState() const { return static_cast<World*>(FindStateByName("World")); }
    LoadingScreen* FindLoadingScreenState() const
    {
        return static_cast<LoadingScreen*>(FindStateByName("LoadingScreen"));
    }
    GameState* FindCharacterTestState() const { return FindStateByName("CharacterTestState"); }
    /// Opens the character test screen of the game's own class (GetCharacterTestStateType)
    /// at the top of the stack, set up; null (logged) when no such class is registered.
    CharacterTestState* OpenCharacterTestState();
    GameState* FindPauseMenuState() const { return FindStateByName("PauseMenu"); }
    GameState* FindRateMyAppState() const { return FindStateByName("RateMyAppState"); }
    GameState* FindFrontEndState() const { return FindStateByName("FrontEndStateBase"); }
    GameState* FindWeaponShopWithUpgradeState() const { return FindStateByName("WeaponShopWithUpgradeState"); }
    GameState* FindCurrentWeaponsState() const { return FindStateByName("CurrentWeaponsState"); }
    GameState* FindCurrentWeaponsWithUpgradeState() const { return FindStateByName("CurrentWeaponsWithUpgradeState"); }
    GameState* FindWeaponShopSelectCategoryState() const { return FindStateByName("WeaponShopSelectCategoryState"); }
    GameState* FindWeaponShopState() const { return FindStateByName("WeaponShopState"); }
    GameState* FindShopState() const { return FindStateByName("ShopState"); }
    GameState* FindFadeState() const { return FindStateByName("FadeState"); }
    GameState* FindCoinsAwardedState() const { return FindStateByName("CoinsAwardedState"); }
    GameState* FindExtendLevelTimeState() const { return FindStateByName("ExtendLevelTimeState"); }
    GameState* FindTutorialState() const { return FindStateByName("TutorialState"); }
    GameState* FindMaskScreenState() const { return FindStateByName("MaskScreenState"); }
    GameState* FindAchievementDisplayState() const { return FindStateByName("AchievementDisplayState"); }
    GameState* FindPlayerStatsBarState() const { return FindStateByName("PlayerStatsBarState"); }
    GameState* FindUpdateWeaponsState() const { return FindStateByName("UpdateWeaponsState"); }
    GameState* FindUpdateCharactersState() const { return FindStateByName("UpdateCharactersState"); }
    GameState* FindGetCurrencyState() const { return FindStateByName("GetCurrencyState"); }
    GameState* FindOutOfEnergyState() const { return FindStateByName("OutOfEnergyState"); }
    GameState* FindExperienceLevelNotMetState() const { return FindStateByName("ExperienceLevelNotMetState"); }
    GameState* FindAchievementNotificationState() const { return FindStateByName("AchievementNotificationState"); }
    GameState* FindLevelWinState() const { return FindStateByName("LevelWin"); }
    GameState* FindImportCompleteState() const { return FindStateByName("ImportCompleteState"); }
    GameState* FindLevelFailState() const { return FindStateByName("LevelFail"); }

    // -- Game systems (cGameBaseSystems.cpp) ---------------------------------------------
    // Each binds a new empty object to the named definition through its system's manager:
    // 1 when bound, 0 when the manager gives no definition (nothing bound).
    virtual int CreateProjectile(const char* tag, const char* name, GameObject* object);
    /// With a scene graph given, a copy of it replaces the particle's graph.
    virtual int CreateParticle(const char* tag, const char* name, GameObject* object, KestSceneNode* sceneGraph);
    virtual int CreateExplosion(const char* tag, const char* name, GameObject* object);
    /// The definition's scene graph is loaded first; a weapon that is not stopped gets the owner.
    virtual int CreateWeapon(const char* tag, const char* name, GameObject* weapon, KestNode* owner);
    virtual int CreateWeaponHandleManager(const char* tag, const char* name, GameObject* object);
    virtual int CreateCameraShake(const char* tag, const char* name, ResourceContainer* node);
    virtual int CreateEmitter(const char* tag, const char* name, GameObject* object);
    virtual int CreateSceneGraph(const char* tag, const char* name, SceneGraphHandle* handle);
    GameSystems& GetSystems() { return m_Systems; }
    /// Empties the systems' live objects at a level's exit, or (restart) when it restarts.
    void ClearSystemInstances(bool restart) { m_Systems.ClearInstances(restart); }

    // -- Type ids and switches a game replaces ----------------------------------------
    virtual TypeId GetFrontEndStateType() { return TypeName("FrontEndStateBase").id; }
    virtual TypeId GetGameCompleteStateType() { return TypeName("GameCompleteState").id; }
    virtual TypeId GetCharacterTestStateType() { return TypeName("CharacterTestState").id; }
    virtual TypeId GetSpawnPointType() { return TypeId('s', 'p', 'o', 'i'); }
    virtual TypeId GetPlayerCharacterType() { return TypeId('g', 'c', 'h', 'a'); }
    /// The weapon rules (0 each here): kGameSwitchSingleWeaponEquip, kGameSwitchSkipHandSlotChoice,
    /// kGameSwitchRefreshWeaponsFromInventory.
    virtual int GetGameSwitch(int index) { (void)index; return 0; }
    virtual TypeId GetWeaponType() { return TypeId('w', 'e', 'a', 'p'); }
    virtual TypeId GetWeaponHandleManagerType() { return TypeId('w', 'h', 'm', 'h'); }
    virtual TypeId GetProfileHUDType() { return TypeName("PlayerHUD").id; }
    /// The profile HUD (the coin total and the experience level over every screen); null
    /// before it is made or when it could not be.
    PlayerHUD* GetProfileHUD() const;
    /// Whether weapon definitions load their scene graphs (when read and when equipped); 1.
    virtual int ShouldLoadWeaponSceneGraphs() { return 1; }
    /// The four front-end unload switches (index 0-3); 1.
    virtual int GetFrontEndUnloadSwitch(int index) { (void)index; return 1; }
    /// The weapon slots the player fills, one page each on the current-weapons screen.
    virtual int GetTuningCount() { return 2; }
    virtual float GetPremiumCurrencyCoinValue() { return 50.0f; }
    virtual float GetRewardFactor() { return 1.0f; }
    virtual int GetExperienceBase() { return 100; }
    virtual MissionManager* GetMissionManager() { return nullptr; }
    virtual float GetVersionNumber() { return m_VersionNumber; }
    virtual void EmptyHook() {}
    /// The UI sound of a pressed button (its id; the default id when the screen names none):
    /// the button-press sound for every button here.
    virtual void PlayButtonSound(const TypeId& buttonId = TypeId());
    /// The countdown sound of "Five", "Four", "Three", "Two" or "One".
    virtual void PlayCountdownSound(const char* name);
    virtual int GetSettledGate() { return 0; }
    virtual int GetSecondSwitch() { return 0; }
    /// 1 when the current level's set is of type "Runner".
    virtual int IsPlayingRunnerLevel();
    /// The same question under the name the game's hunt code asks it; one answer for both.
    int IsRunnerLevel() { return IsPlayingRunnerLevel(); }
    virtual int GetCharacterSwitch1() { return 0; }
    virtual int UsesBehaviourEnergy() { return 0; }
    virtual int GetCharacterSwitch3() { return 1; }
    virtual int GetXpForLevel(int level) { (void)level; return 100; }
    virtual int IsMissionProgressShown() { return 1; }
    /// An online achievement's progress: a mission the mission manager knows is announced at
    /// progress 1 or more, then the mission progress is saved; other names are ignored.
    virtual void OnMissionProgress(const char* name, float progress);
    /// The mission manager's current mission for the analytics context: its display name and
    /// attempts; false without a current mission group or its first achievement.
    virtual bool GetAnalyticsMission(std::string* displayName, int* attempts);
    /// The mission manager's achievement of that Game Center name, or null.
    virtual Achievement* FindMissionAchievement(const char* name);
    virtual void EmptyHook2() {}
    virtual int GetFrontEndPageAfterLevel() { return 0; }
    /// The audio listener at the world camera's view centre, facing (0, 0, -1), up (0, 1, 0).
    virtual void UpdateAudioListener();
    virtual int GetSwitchAfterListener() { return 1; }

    // -- Control methods ---------------------------------------------------------------
    /// Recomputes the available methods, then validates the current one.
    virtual void RebuildControlMethods();
    /// Makes sure the current method is available.
    virtual void ValidateControlMethod();
    /// Selects the available method after the current one (wrapping).
    virtual void NextControlMethod(int save);
    /// 1 when the method is available (and selected), else 0.
    int SetControlMethod(int method, int save);
    /// Rebuild, then select Gesture without saving; its result.
    int ResetControlMethods();
    int GetControlMethod() const { return m_ControlMethod; }
    const std::vector<int>& GetControlMethods() const { return m_ControlMethods; }
    bool IsJoystickConnectedFlag() const { return m_bJoystickConnected; }
    /// The engine's first input device (the hardware joystick), or null.
    KestJoystick* GetHardwareJoystick() const;
    /// The current method's name.
    const char* GetControlMethodName() const { return GetControlMethodNameOf(m_ControlMethod); }
    /// Selects by name without saving: "" selects nothing; an unknown name selects Gesture.
    int SetControlMethodByName(const char* name);
    int GetStoredControlMethod(int playerKind) const
    {
        return playerKind == kUnderwaterPlayer ? m_StoredUnderwaterMethod : m_StoredOtherMethod;
    }
    /// Switches the music volume between 0 and 1.0.
    void ToggleMusic();
    /// Switches the effects volume between 0 and 1.0.
    void ToggleSfx();

    // -- Asset groups, cameras, clock ---------------------------------------------------
    /// Reads the node file into the group (index 6: nothing); 1 when read.
    int LoadAssetGroup(const char* file, int index);
    /// Unloads the group's node and removes its children (index 6: nothing).
    void UnloadAssetGroup(int index);
    KestSceneNode* GetAssetGroup(int index) { return index >= 0 && index < kAssetGroupCount ? &m_AssetGroups[index] : nullptr; }
    /// Fits the four cameras to the graphics system's screen and registers the camera set.
    void SetupCameras();
    KestCamera* GetCamera(int index) { return index >= 0 && index < kCameraCount ? &m_Cameras[index] : nullptr; }
    KestViewport& GetCameraSet() { return m_CameraSet; }
    const Matrix4& GetScreenMatrix() const { return m_ScreenMatrix; }
    /// Adds minutes to the clock offset, then saves.
    void AdvanceClock(int minutes);
    void SetClockOffset(int seconds) { m_ClockOffset = seconds; }
    int GetClockOffset() const { return m_ClockOffset; }
    time_t GetGameClock() const { return m_GameClock.load(std::memory_order_relaxed); }
    time_t GetInstallTime() const { return m_InstallTime; }
    float GetTotalPlayTime() const { return m_TotalPlayTime; }
    /// The total play time at the last mission completion (seconds).
    float GetLastMissionCompleteTime() const { return m_LastMissionCompleteTime; }
    void SetLastMissionCompleteTime(float playTime) { m_LastMissionCompleteTime = playTime; }
    /// The game lock (null before Init or without thread-primitive factories).
    KestCriticalSectionBase* GetGameLock() const { return static_cast<KestCriticalSectionBase*>(m_GameLock.object); }
    const std::string& GetAppStoreId() const { return m_AppStoreId; }
    KestSfxHandle& GetUISound(int index) { return m_UISounds[index]; }
    /// The player character of the World's character manager; null without a World.
    virtual GameCharacter* GetPlayerCharacter();
    /// The character catalogue ("CharacterResourceMgr" in the debug menu).
    CharacterResourceManager& GetCharacterResourceManager() { return m_CharacterResourceManager; }

    // -- Flags and queues ---------------------------------------------------------------
    /// While set, offer-wall rewards become a coins-awarded pop-up; answers the previous value.
    bool SetRewardPopUpFlag(bool on);
    bool GetRewardPopUpFlag() const { return m_bRewardPopUps; }
    /// The world zoom the level camera steers: the target and the half-life the game blends
    /// towards it with, or the zoom set at once.
    void SetWorldZoomTarget(float target, float halfLife)
    {
        m_WorldZoomTarget = target;
        m_WorldZoomHalfLife = halfLife;
    }
    void SetWorldZoomNow(float zoom) { m_WorldZoom = m_WorldZoomTarget = zoom; }
    float GetWorldZoom() const { return m_WorldZoom; }
    float GetWorldZoomTarget() const { return m_WorldZoomTarget; }
    uint8_t GetStartOption() const { return m_StartOption; }
    bool IsLevelStartUnderWay() const { return m_bLevelStartUnderWay != 0; }
    void SetLevelStartUnderWay(bool on) { m_bLevelStartUnderWay = on ? 1 : 0; }
    /// A finished import: an item, or the upgrade track whose next level arrived.
    void QueueImportComplete(InventoryItem* first, InventoryItemUpgrade* second);
    void QueueAchievementAnnouncement(Achievement* achievement);
    size_t GetImportQueueSize() const { return m_ImportQueue.size(); }
    size_t GetAnnouncementQueueSize() const { return m_AnnouncementQueue.size(); }
    bool HasPlayStartLoaded() const { return m_bFirstPlayStartDone; }
    /// The page the next front end opens on (0: its own choice); the front end clears it.
    int GetFrontEndPageToOpen() const { return m_FrontEndPageToOpen; }
    void SetFrontEndPageToOpen(int page) { m_FrontEndPageToOpen = page; }
    /// The level list the front end opens on: the list of the level last won or lost when the
    /// level-end screen went home; -1 until then.
    int32_t GetFrontEndLevelListIndex() const { return m_FrontEndLevelListIndex; }
    void SetFrontEndLevelListIndex(int32_t index) { m_FrontEndLevelListIndex = index; }

    // -- Inventory and shop -------------------------------------------------------------
    /// The inventory every purchase and save goes through; null before the first load.
    PlayerInventory* GetActiveInventory() const { return m_ActiveInventory; }
    PlayerInventory& GetDefaultInventory() { return m_DefaultInventory; }
    PlayerInventory& GetUserInventory() { return m_UserInventory; }
    Shop& GetShop() { return m_Shop; }
    /// The ten category names and the weapon category's item type.
    void InitInventoryCategories(PlayerInventory* inventory);
    /// Sets the "Life" count to the inventory's starting lives.
    void ResetLives(PlayerInventory* inventory);
    /// Plans the "energy recharged" notification for the item "EnergyRefill".
    void ScheduleEnergyNotification(InventoryItem* item);
    /// Whether new and imported weapons become first choice of their category.
    int GetFirstChoiceWeaponSwitch() { return GetGameSwitch(kGameSwitchRefreshWeaponsFromInventory); }

    // -- Level catalogue, game flow, music ---------------------------------------------
    LevelMgr& GetLevelMgr() { return m_LevelMgr; }
    GameFlow& GetGameFlow() { return m_GameFlow; }
    MusicMgr& GetMusicMgr() { return m_MusicMgr; }
    /// What the player is told when a save fails (SaveGame reports to it).
    SaveFailureNotice& GetSaveFailureNotice() { return m_SaveFailureNotice; }
    GameEventLog& GetEventLog() { return m_EventLog; }
    /// Stores the start option; unless a start is under way, requests the start and starts. 1.
    virtual int RequestStartLevel(int startOption);
    /// While set, the World's next set-up exits and creates the level even when it is the
    /// level it has set up already.
    bool IsLevelReloadRequested() const { return m_bLevelReloadRequested; }
    void SetLevelReloadRequested(bool on) { m_bLevelReloadRequested = on; }
    /// Whether the World may pause the level now, on the player's touch or at its own first
    /// frames (the one pause gate; 1 in the framework).
    virtual int IsPauseAllowed() { return 1; }
    /// Called when the World is released (its level and systems are gone).
    virtual void OnWorldReleased(World* world) { (void)world; }
    /// Starts the requested level: through the pre-level flow, else a loading screen for play.
    virtual void StartLevel();
    /// The pre-level flow of the current level; 1 when it chose and started another level.
    virtual int StartLevelFromFlow();
    /// The answer to a pop-up's "okay" during a mission: the level starts again.
    virtual void RetryLevel();
    /// After a won level: the next level, or the game-complete screen.
    virtual void GoToNextLevel();
    /// Chooses the level after the current one (with the flow's unlocks) and makes it current;
    /// 0 when the game is complete.
    virtual int FindNextLevel();
    /// 1 when the world box is in view of the screen matrix (camera 0 and the camera set).
    int IsBoxOnScreen(const Vector3& minimum, const Vector3& maximum) const;
    /// IsBoxOnScreen of the node's world bounds grown by the margin on every side (null: none).
    int IsNodeOnScreen(KestSceneNode* node, const float margin[3]) const;
    /// 1 when the right edge of the node's bounds, grown by the margin, is right of the view's left edge.
    int IsNotLeftOfScreen(KestSceneNode* node, const float margin[3]) const;
    /// The table through which game objects reach this game: the one CreateObjectServices
    /// made, on first use.
    GameObjectServices* GetObjectServices();
    /// Makes the game's table of answers to its game objects (a GameBaseServices). A game that
    /// answers some calls its own way returns its own table, derived from GameBaseServices.
    virtual GameObjectServices* CreateObjectServices();
    /// The band's depth range of the game objects (see the free GetLayerDepthRange).
    bool GetLayerDepthRange(int band, int32_t* minZ, int32_t* maxZ) const;
    // MusicMgrHost
    bool IsMusicEnabled() override;
    bool IsLoadingScreenShown() override { return FindLoadingScreenState() != nullptr; }
    // LevelAnalyticsSink: the platform's analytics.
    void SendEvent(const char* eventName, const char* const* keys, const char* const* values, int count) override;
    /// The play-time label table the level manager reports from.
    PlayTimeLabelTable& GetPlayTimeLabelTable() { return m_PlayTimeLabels; }

    // -- Utilities (cGameBaseUtilities.cpp) ------------------------------------------------
    /// A state-message filter: answers 1 to make the states ignore the message.
    typedef int (*MessageFilter)(void* context, GameState* state, const TypeId* sender, const TypeId* message);
    /// An empty object of the game's weapon type (GetWeaponType) from the weapon-handle
    /// registry, managed and heap-owned; null when the type is not registered.
    WeaponHandle* NewWeaponHandle();
    /// An empty object of the game's weapon-handle-manager type, managed and heap-owned; null
    /// when the type is not registered.
    WeaponHandleManagerHandle* NewWeaponHandleManager();
    /// The floating score: "Particles/NegativeScore/Definition.xml" for a negative score, else
    /// "Particles/Score/Score.xml", showing the score as "%d", drawn at scale times its own
    /// size. 1 when a particle was made.
    virtual int SpawnScoreParticle(const Vector2& position, int score, float scale);
    /// The floating damage number from "Particles/Damage/Definition.xml", scaled the same
    /// way. 1 when made.
    virtual int SpawnDamageParticle(const Vector2& position, int damage, float scale);
    /// A screen pixel in the HUD camera's space (camera 1) and in the world camera's (camera 0).
    Vector2 PixelToHud(const Vector2& pixel);
    Vector2 PixelToWorld(const Vector2& pixel);
    /// A world point in HUD coordinates, and back.
    Vector2 WorldToScreen(const Vector2& point);
    Vector2 HudToWorld(const Vector2& point);
    /// 1 when the left edge of the node's bounds, less the margin, is left of the view's right edge.
    int IsNotRightOfScreen(KestSceneNode* node, const float margin[3]) const;
    int IsPointRightOfScreenLeft(const Vector3& point) const;
    int IsPointAboveScreenBottom(const Vector3& point) const;
    /// Appends a filter; input-taking states drop a message any filter answers 1 for.
    void AddMessageFilter(MessageFilter filter, void* context);
    /// Removes the first equal pair.
    void RemoveMessageFilter(MessageFilter filter, void* context);
    /// Every filter in order; 1 when any answered 1 (0 without filters).
    int FilterStateMessage(GameState* state, const TypeId* sender, const TypeId* message);
    size_t GetMessageFilterCount() const { return m_MessageFilters.size(); }
    /// The current and target zoom, applied to the world camera at once.
    void SetZoom(float zoom);
    void ResetZoom();
    void SetZoomHalfLife(float seconds) { m_WorldZoomHalfLife = seconds; }
    float GetZoom() const { return m_WorldZoom; }
    float GetZoomTarget() const { return m_WorldZoomTarget; }
    /// The current level and its play counter become the offer mark.
    virtual void MarkLevelOffer();
    virtual void ResetLevelOffer();
    /// Whether the current level's offer is due (see LevelOfferSchedule).
    virtual int ShouldOfferForLevel();
    /// The play counter of a level; none is kept by the level records yet (0).
    virtual int32_t GetLevelPlayCounter(Level* level);
    /// 1 when the first achievement of the mission manager's current group has a
    /// character-death condition naming the character (by interned name).
    virtual int IsMissionTarget(const TypeId& characterName);
    /// The energy-refill hint: "EnergyRefillTutorial" (a refill in hand, not rented) or
    /// "NoEnergyRefills" to the level's HUD from "BobSlider"; 0 without a level, HUD,
    /// inventory or "EnergyRefill" item.
    virtual int ShowEnergyRefillHint();
    /// The current level's HUD node; the levels carry no HUD yet (null).
    virtual KestNode* GetCurrentLevelHud();
    /// Whether the level's HUD can take the energy-refill hint now (1 with a HUD).
    virtual int CanLevelHudTakeHint(KestNode* hud) { return hud ? 1 : 0; }
    /// The reward pop-ups flag; answers the previous value.
    bool SetRewardNoticesEnabled(bool on) { return SetRewardPopUpFlag(on); }
    int GetTimingCounter() const { return m_TimingCounter; }

    // -- Analytics, notifications, rate-the-app (cGameBaseAnalytics.cpp) -----------------
    /// Reports analytics registration and push availability once per player.
    virtual void RegisterAnalytics();
    /// Sends an event with the mission, theme and play-time context added to the parameters
    /// (each unless suppressed); nothing without a current mission.
    void LogAnalyticsEventWithContext(const char* name, std::map<std::string, std::string>& parameters,
                                      bool suppressMission, bool suppressTheme, bool suppressPlayTime,
                                      bool suppressFourth);
    void LogAnalyticsEvent(const char* name);
    /// A shop item bought, importing or imported: two events (nothing without an item).
    virtual void LogShopItemEvent(ShopItem* item, const char* location, bool importing, bool imported);
    /// A shop item's upgrade bought, importing or imported: two events.
    void LogShopItemUpgradeEvent(ShopItem* item, const char* upgrade, int index, const char* location,
                                 bool importing, bool imported);
    /// The label of the greatest table key strictly below the duration's minutes ("0" for none).
    std::string GetPlayTimeRangeLabel(int64_t ticks) const;
    std::string GetTotalPlayTimeRangeLabel() const;
    /// 0 not scheduled, 2 the permission request was shown, else the service's result.
    int ScheduleLocalNotification(const char* id, const char* request, const char* text, time_t when);
    /// The service's result; 0 when it is unavailable.
    int CancelLocalNotification(const char* id);
    /// The permission request's answer: 1 grants it and schedules the remembered notification.
    void OnPushPermissionAnswer(int answer);
    /// 1 when the rating offer was shown above the state; 0 when refused.
    virtual int OfferRateApp(GameState* state);
    virtual void OnRateAppAccepted();
    virtual void OnRateAppDeclined();
    virtual void OnRateAppLater();
    /// The game clock (calendar seconds).
    time_t GetCurrentTime() const { return GetGameClock(); }
    int GetRateUserResponse() const { return m_RateUserResponse; }
    int GetRatePromptCount() const { return m_RatePromptCount; }
    int GetPushOfferCount() const { return m_PushOfferCount; }
    bool HasRequestedPushAccess() const { return m_bHaveRequestedPushAccess; }
    int GetNextPlayTimeMilestone() const { return m_NextPlayTimeMilestone; }
    /// Fills the table with the framework's play-time ranges.
    static void FillPlayTimeLabels(PlayTimeLabelTable* table);

    // -- Save game ---------------------------------------------------------------------
    /// Writes "SaveSlot%d.xml", the mission progress and the inventory under the save-file
    /// store's transaction. 1 when saved; 0 when saving is not allowed or failed (logged).
    virtual int SaveGame();
    /// Reads "SaveSlot%d.xml" (repaired by the store first). 1 when read, or when there is none (a
    /// slot that does not read and has no whole backups is kept aside: a new game); 0 when loading
    /// is not allowed or the slot cannot be read now, and then nothing is saved until a load works.
    virtual int LoadGame(int reload);
    /// Before any file of the save is read (the inventory, the missions): puts the files of the
    /// save back together after a save that did not finish or a damaged slot, so that everything
    /// read afterwards is the progress of one save. LoadGame uses its answer.
    void PrepareSaveFiles();
    /// Writes the active inventory to "Inventory.xml" through a temporary file and a rename;
    /// 1 when written; 0 on failure (logged). Only SaveGame writes it, inside the save's bracket:
    /// a change of the inventory on its own is saved with SaveGame, so that the files of a save
    /// and their backups are always of one moment.
    virtual int SaveInventory();
    /// How the text of a file saved with the slot ("Inventory.xml", "Missions.xml",
    /// "ActiveMissions.xml") reads with the reader the game uses for it: SaveFileSet::kWhole,
    /// kIncomplete (it reads, but not all of it is taken, or it yields nothing) or kDamaged.
    virtual int JudgeSaveFileText(const char* name, const std::vector<uint8_t>& content);
    /// What the start did to the save's files before reading them (empty when nothing).
    const SaveRepair& GetSaveRepair() const { return m_SaveRepair; }
    /// While the start reads the player's files: true with the named file's entry as the save
    /// store read it (the bytes its reader is to parse; none for a part that starts anew). False
    /// when no start holds the files or the file is none of the save's: its reader reads it itself.
    bool FindPreparedSaveFile(const char* name, const SaveFileContents::File** file) const;
    /// The files of the game's save (the slot first) and how each is judged, as the store keeps them.
    static const SaveFileSet* GetSaveFileSet();
    /// Sets up the inventories from the game's default and the player's "Inventory.xml".
    virtual int LoadInventories(int reset);
    /// 0 while saves are held (see ScopedSaveHold), else 1.
    virtual int CanSave() { return m_SavesHeld.load() > 0 ? 0 : 1; }
    /// While one lives, SaveGame writes nothing and answers 0: a change made of steps that each
    /// save on their own (a reward paid, energy refilled) is written once, whole, by the save
    /// made after it. Holds nest.
    class ScopedSaveHold
    {
    public:
        explicit ScopedSaveHold(cGameBase* game) : m_Game(game)
        {
            if (m_Game)
                ++m_Game->m_SavesHeld;
        }
        ~ScopedSaveHold()
        {
            if (m_Game)
                --m_Game->m_SavesHeld;
        }
        ScopedSaveHold(const ScopedSaveHold&) = delete;
        ScopedSaveHold& operator=(const ScopedSaveHold&) = delete;

    private:
        cGameBase* m_Game;
    };
    virtual int CanLoad(int reload) { return reload == 0 ? 1 : 0; }
    virtual void WriteSave(TiXmlElement* root);
    virtual void ReadSave(const TiXmlElement* root);
    virtual void WriteGameBase(TiXmlElement* root);
    virtual void ReadGameBase(const TiXmlElement* root);
    bool HasLoadedSave() const { return m_bLoaded != 0; }
    int GetSlotNumber() const { return m_SlotNumber; }
    float GetLoadedSaveVersion() const { return m_LoadedSaveVersion; }
    /// The count of killed player-controlled characters, kept with the save ("NumKilled").
    int GetKilledCharacterCount() const { return m_KilledCharacters; }
    void SetKilledCharacterCount(int count) { m_KilledCharacters = count; }
    void CountKilledCharacter() { ++m_KilledCharacters; }
    /// The tutorials the player has read to their end, by folder ("Tutorials/BountyBoard"):
    /// the screens that show a tutorial once leave it away from then on. None for a new game;
    /// kept with the save ("Tutorials" > "Dismissed" Folder=..., written only when one was
    /// read). Marking a new one saves the game.
    void MarkTutorialDismissed(const char* folder);
    bool WasTutorialDismissed(const char* folder) const;
    /// The number the next target dummy takes in its name ("TargetDummy_%d"): dummies keep
    /// their numbers across the game's levels.
    int TakeTargetDummyNumber() { return m_TargetDummyCount++; }
    int GetTargetDummyCount() const { return m_TargetDummyCount; }

protected:
    cGameBase* GetStateOwner() override { return this; }

    /// The game's settings, or the defaults while the game has installed none.
    GameSettings* Settings();
    /// Recomputes the game clock from the wall clock and the offset.
    void UpdateGameClock();
    /// The camera zoom, the audio listener and the screen matrix.
    void UpdateCameras();
    /// Takes the game lock without waiting; true when taken (also without a lock).
    bool TryLockGame();
    void UnlockGame();
    /// Whether the input system reports a connected joystick.
    virtual bool IsJoystickConnected();
    /// The player character's kind for the control methods: none, or whether its
    /// definition has HasUnderwaterAbility.
    virtual int GetPlayerControlKind();
    /// The first-call loading of StartPlay (tables, save, services).
    void LoadGameDataOnce();
    /// Creates the World state StartPlay puts at the bottom.
    virtual World* CreateWorldState();
    /// Reads "AppConfig.xml" into the app store id; 1 when read.
    int ReadAppConfig();
    /// Makes this game's table the one game objects call (Init); Shutdown takes it out again.
    void InstallObjectServices();
    void UninstallObjectServices();
    /// The offer wall's coins become a "CoinsAwardedState".
    void ShowOfferWallReward();

    // ---------------------------------------------------------------------------
    // [SECTION] Steps served by other classes
    // ---------------------------------------------------------------------------
    // Each answers neutrally (nothing done, 0 or null) until a class serves it; the callers
    // keep the order of the start-up, save and travel steps.

    // Level catalogue and game flow.
    virtual bool LoadLevelLists(const char* path);
    virtual Level* FindDirectStartLevel(const DirectStartRecord& record);
    virtual void MakeCurrentLevel(Level* level);
    virtual bool LoadGameFlow(const char* path);
    virtual void UnlockStartLevels(bool saveEnabled);
    virtual void ForgetLevelOfWorld(World* world);
    // Screen flow.
    virtual GameState* LoadNextSplashScreen(int* nextIndex);
    virtual int ShowFrontEnd(LoadingScreen* screen, int unload);
    virtual int ShowGameComplete();
    virtual bool IsFrontEndOnImportPage() { return false; }
    virtual int OnPauseMenuFinished(GameState* menu);
    virtual int OnLevelWinFinished(GameState* screen);
    /// The weapon a "LevelWin" screen offers on the way home (empty without one).
    virtual const char* GetLevelWinIncentiveName(GameState* screen);
    /// A "WeaponIncentiveState" for the interned incentive name through the screen registry.
    virtual GameState* CreateWeaponIncentiveState(const KestStringRef& name);
    /// Every achievement of the mission manager's current and persistent groups back to its snapshot.
    virtual void RestoreMissionSnapshots() {}
    /// Unloads every character definition (the first front-end unload switch).
    virtual void UnloadCharacterDefinitions();
    // Save game: the parts whose content other classes own.
    virtual int SaveMissionProgress() { return 1; }
    /// The catalogue's "CharacterResourceManager" element (the definitions' Locked flags).
    virtual void WriteCharacterResources(TiXmlElement* root);
    virtual void ReadCharacterResources(const TiXmlElement* root);
    virtual void WriteAchievements(TiXmlElement* root) { (void)root; }
    virtual void ReadAchievements(const TiXmlElement* root) { (void)root; }
    // Systems, shop, characters, missions, music, HUD.
    virtual bool LoadWeaponList(const char* path);
    /// Reads the shop ("Shop//Shop.xml") from the assets; false when it does not read.
    virtual bool LoadShop(const char* path);
    virtual bool LoadWeaponManagerList(const char* path);
    virtual bool LoadCameraShakeList();
    virtual bool LoadParticleList();
    virtual bool LoadEmitterList();
    virtual bool LoadExplosionList();
    virtual bool LoadProjectileList();
    /// Reads the character catalogue ("Character//CharacterDefinitions.xml").
    virtual bool LoadCharacterDefinitionList();
    /// Unlocks the definitions whose unlock condition holds (after the save was read).
    virtual void ApplyCharacterUnlocks();
    virtual bool LoadMissions() { return false; }
    virtual void RestoreUnsavedMissionProgress() {}
    virtual bool LoadMusic();
    virtual void UpdateMusic();
    /// The profile HUD of GetProfileHUDType from the player-HUD registry, set up with the
    /// layout when there is an active inventory; null when it cannot be created.
    virtual PlayerHUD* CreateProfileHUD(const char* path);
    /// The World's character step inside the game-lock block: the energy recharge.
    virtual void UpdateWorldCharacters(World* world);
    virtual void FlushDeadParticles();
    virtual void FlushDeadExplosions();
    virtual void FlushDeadEmitters();
    virtual void FlushDeadCameraShakes();
    virtual void FlushDeadProjectiles();
    virtual void FlushDeadWeapons();
    // Pop-up states.
    /// A CoinsAwardedState set up with the reward (granted and saved at once).
    virtual GameState* CreateCoinsAwardedState(int kind, int amount, int counter, int showBackground);
    /// An "ImportCompleteState" above the top state for the arrived weapon item, else for the
    /// arrived upgrade track; 1 when one was pushed, 0 when the entry has nothing to show.
    virtual int PushImportCompleteState(InventoryItem* first, InventoryItemUpgrade* second);
    /// An "AchievementNotificationState" set up with the achievement.
    virtual GameState* CreateAchievementNotificationState(Achievement* achievement);
    // Analytics and utilities.
    /// Sends the "Overall Play Time" milestones the total play time has reached.
    virtual void ReportPlayTime();
    /// The debug seconds hand: a counter advancing once a second of engine clock, drawn as a
    /// green circle and hand at the screen centre.
    virtual void UpdateTiming();
    /// Which context the analytics events carry: 0 mission, 1 theme, 2 play time, 3 unused.
    virtual int GetAnalyticsSwitch(int which) { return which == 0 || which == 2 ? 1 : 0; }
    /// A "PushNotificationRequestState" asking with the text; it answers OnPushPermissionAnswer.
    virtual GameState* CreatePushNotificationRequestState(const char* request);
    /// A "RateMyAppState" (set up with 1); it answers OnRateAppAccepted/Declined/Later.
    virtual GameState* CreateRateMyAppState();

    // -- Members, in declaration order -----------------------------------------------
    KestCamera m_Cameras[kCameraCount];
    KestViewport m_CameraSet;
    float m_WorldZoom;
    float m_WorldZoomTarget;
    float m_WorldZoomHalfLife;
    KestStringRef m_MessageNames[kMessageNameCount];
    PlayTimeLabelTable m_PlayTimeLabels;
    std::string m_AppStoreId;
    time_t m_RateLastOfferTime;
    time_t m_PushLastOfferTime;
    std::vector<int> m_ControlMethods;
    bool m_bJoystickConnected;
    int m_ControlMethod;
    int m_StoredUnderwaterMethod;
    int m_StoredOtherMethod;
    float m_VersionNumber;
    float m_LoadedSaveVersion;
    int m_NextPlayTimeMilestone;
    KestSfxHandle m_UISounds[kUISoundCount];
    KestSceneNode m_AssetGroups[kAssetGroupCount];
    float m_TotalPlayTime;
    std::vector<std::pair<InventoryItem*, InventoryItemUpgrade*> > m_ImportQueue;
    std::vector<Achievement*> m_AnnouncementQueue;
    KestStrongRef<KestNode> m_ProfileHUD;
    GameSystems m_Systems{&m_Cameras[0]};
    uint8_t m_StartOption;
    uint8_t m_bLevelStartUnderWay;
    uint8_t m_bStartRequested;
    uint8_t m_FirstPlayStartByte;
    bool m_bXmlViewer;
    char m_TestText[256];
    bool m_bTestMode;
    char m_TestStateText[256];
    char m_TestEndStateName[256];
    int m_NextSplashScreen;
    int32_t m_FrontEndLevelListIndex;
    int m_FrontEndPageToOpen = 0;
    int m_KilledCharacters = 0;
    int m_TargetDummyCount = 0;
    std::vector<std::string> m_DismissedTutorials;
    Matrix4 m_ScreenMatrix;
    bool m_bRewardPopUps;
    // Stepped by the main thread each frame; the loader thread reads it (items made while a
    // hunt loads are stamped with it). A value on its own: relaxed loads and stores.
    std::atomic<time_t> m_GameClock;
    int m_ClockOffset;
    // The offset's shift of the calendar time, as last worked out (UpdateGameClock).
    time_t m_ClockShift;
    int m_ClockShiftOffset;
    time_t m_ClockShiftTime;
    time_t m_InstallTime;
    RefHolder m_GameLock;  // strong
    /// The once-per-object loading of StartPlay has run.
    bool m_bFirstPlayStartDone;
    bool m_bProgressListenerAdded;
    KestOnline* m_ProgressListenerOnline;
    bool m_bCamerasAdded;
    bool m_bLevelReloadRequested = false;
    PlayerInventory m_DefaultInventory;
    PlayerInventory m_UserInventory;
    PlayerInventory* m_ActiveInventory = nullptr;
    Shop m_Shop;
    // Level catalogue, flow, music.
    LevelMgr m_LevelMgr;
    GameFlow m_GameFlow;
    MusicMgr m_MusicMgr;
    SaveFailureNotice m_SaveFailureNotice;
    GameEventLog m_EventLog;
    std::unique_ptr<GameObjectServices> m_ObjectServices;
    GameObjectServices* m_PreviousServices;
    bool m_bServicesInstalled;
    // Save game. The flags are written by the start on the loading thread and read by the saves
    // of any thread (under m_SaveMutex, which the start holds while it sets them).
    std::atomic<uint8_t> m_bLoaded{0};
    /// The save-file store's answer for the slot when PrepareSaveFiles ran and LoadGame has not yet.
    int m_SavePrepared = kSaveNotPrepared;
    static const int kSaveNotPrepared = -100;
    /// What the start did to the files of the save before they were read (said to the player once).
    SaveRepair m_SaveRepair;
    /// The save could not be read and is left untouched: nothing is saved this run.
    std::atomic<bool> m_bSaveRefused{false};
    /// The player's files as the store read them at the start, for their readers, until LoadGame
    /// has read the save (loading thread only).
    SaveFileContents m_SaveContents;
    bool m_bSaveContentsHeld = false;
    /// A file of the game's own data that the save depends on (the default inventory) did not
    /// read: nothing is saved this run, so the player's files are never written from it.
    bool m_bGameDataUnreadable = false;
    /// Held by SaveGame: one save at a time, whatever thread asks for it.
    std::recursive_mutex m_SaveMutex;
    /// ScopedSaveHolds alive.
    std::atomic<int> m_SavesHeld{0};
    int m_SlotNumber;
    bool m_bHaveRequestedPushAccess;
    int m_PushOfferCount;
    int m_RateUserResponse;
    int m_RatePromptCount;
    float m_LastMissionCompleteTime;
    bool m_bAnalyticsRegistered;
    bool m_bPushNotificationsRegistered;
    // The notification waiting for the player's permission (not saved).
    std::string m_PendingNotificationId;
    std::string m_PendingNotificationText;
    time_t m_PendingNotificationTime = 0;
    CharacterResourceManager m_CharacterResourceManager;
    // Utilities.
    std::vector<std::pair<MessageFilter, void*> > m_MessageFilters;
    int m_FilterWalkDepth = 0;  // FilterStateMessage calls running; removals then empty entries
    LevelOfferSchedule m_LevelOffers;
    int m_TimingCounter = 0;
    int64_t m_TimingReference = 0;
    bool m_bTimingStarted = false;

private:
    friend class PlayerInventory;

    cGameBase(const cGameBase&) = delete;
    cGameBase& operator=(const cGameBase&) = delete;

    static void OnAchievementProgress(void* context, const AchievementEntry* entry, float progress);
    void AddProgressListener();
    void RemoveProgressListener();
    void ApplyAudioVolumes();
    void SetDefaultLighting();
    void PlayUISound(int index);
};

// ---------------------------------------------------------------------------
// [SECTION] Global access
// ---------------------------------------------------------------------------

/// The game object, or null while there is none.
cGameBase* GetGame();
