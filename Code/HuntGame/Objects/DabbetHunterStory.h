#pragma once
// The hunt level ("DabbetHunterStory"), the level class of every hunt: a tile-map file level
// that sorts the map's hunt spawn points into lists by creature and by name, decides at each
// hunt start which creature every spawn point makes (from the mission's roster, its kill
// conditions and its play mode) and which spawn points play at all, brings soy-milk pickups
// and shooting-target generators into play while the hunt runs, pushes the pre-hunt screen
// and the first tutorial, keeps the hunt camera, and ends the hunt once: by time-out
// (after one time-extension offer), by a doe kill or by a predator, through a screen mask to
// the post-hunt screen or the doe or predator pop-up.

#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestGame/Objects/Level/TileMapLevel.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class Achievement;
class AchievementGroup;
class DabbetHunterSpawnPoint;
class GameObject;
class GameState;
class MissionManager;
class TutorialState;

/// The play modes of a hunt mission ("PlayMode").
enum DabbetHunterPlayMode
{
    kPlayModeDefault = 0,
    kPlayModeTargetsDefault = 1,
    kPlayModeTargetsDabbet = 2,
    kPlayModeStampede = 3,
    kPlayModeStampedeEast = 4,
    kPlayModeStampedeWest = 5,
    kPlayModeSeitanFlock = 6,
    kPlayModeSeitanFlockEast = 7,
    kPlayModeSeitanFlockWest = 8,
    kPlayModeSeitanFlockUpper = 9,
    kPlayModeSeitanFlockUpperEast = 10,
    kPlayModeSeitanFlockUpperWest = 11,
};

/// The hunt's creature roster: six creature names, any of them empty.
enum
{
    kHuntRosterSize = 6
};

/// What a mission's hunt information record says.
struct HuntMissionModes
{
    int32_t lightingMode = 0;
    int32_t playMode = 0;
    std::string characterToUse;
};

/// 1 for the small creatures "DabbetDog", "BeanBurger", "Carrot", "RunnerBean", "EggPlant".
bool IsSmallCreature(const TypeName& creature);

/// What the hunt level asks of the hunt game's missions, creature tables and screens. The
/// hunt game installs its answers (SetDabbetHunterStoryHooks); these defaults are the
/// neutral ones of a game without them: no information record, no roster, no predators, no
/// screens.
class DabbetHunterStoryHooks
{
public:
    virtual ~DabbetHunterStoryHooks() {}

    /// The mission's first hunt information record; false without one.
    virtual bool GetMissionModes(Achievement* mission, HuntMissionModes* modes);
    /// The mission's six creature names; false (roster left empty) without the tables.
    virtual bool GetHuntCreatureTypes(Achievement* mission, std::string roster[kHuntRosterSize]);
    /// The creature's definition has a behaviour of the kind "ChargePlayer".
    virtual bool IsPredator(const char* creature);
    /// IsSmallCreature of the name; false for none.
    virtual bool IsSmallCreature(const char* creature);
    /// The start of a hunt reported to the missions (stampede or not).
    virtual void NotifyHuntStarted(MissionManager* missions, bool stampede);
    /// The screens of the hunt's own classes, each set up and ready to push; null when the
    /// game has none (or the set-up refused).
    virtual GameState* CreatePreHuntState();
    virtual GameState* CreateKilledADoeState();
    virtual GameState* CreateKilledByAPredatorState(const TypeName& predator);
    /// The hunt HUD's zoom: a double tap asked for a toggle, the HUD is told the new zoom,
    /// the HUD allows zooming.
    virtual bool IsZoomToggleRequested(HUD* hud);
    virtual void OnZoomChanged(HUD* hud, bool zoomedIn);
    virtual bool IsZoomEnabled(HUD* hud);
    /// Half the width and height of the sights' picture on the HUD; false (the sights' middle
    /// may reach the screen's edge) without one.
    virtual bool GetSightsHalfSize(HUD* hud, Vector2* half);
    /// The sights' middle (HUD units) moved off the HUD's buttons, staying inside reach {left,
    /// bottom, right, top}; unmoved without buttons.
    virtual void KeepSightsClearOfButtons(HUD* hud, Vector2* sights, const float reach[4]);
    /// The top edge of Fire, Load and Gun (where they rest) as a share of the screen's height
    /// from its bottom edge; false without them.
    virtual bool GetButtonsShare(HUD* hud, float* share);
    /// The hunt is over and its end screen closes over it: the HUD puts its aim away.
    virtual void OnHuntEnding(HUD* hud);
};

/// Installs the hunt game's answers (null: the neutral ones); answers the previous hooks.
DabbetHunterStoryHooks* SetDabbetHunterStoryHooks(DabbetHunterStoryHooks* hooks);
DabbetHunterStoryHooks& GetDabbetHunterStoryHooks();

/// The hunt level's save record of collectables: a copy of the level's "Completed" flag.
struct CollectableSaveInfo
{
    static const TypeName& GetStaticTypeName();
    bool m_bCompleted = false;
    class DabbetHunterStory* m_pLevel = nullptr;
};

/// What the end of a hunt hands to the covered screen.
struct HuntEndRecord
{
    World* world = nullptr;
    class DabbetHunterStory* level = nullptr;
    KestCamera* results = nullptr;
    bool killedADoe = false;
    bool killedByAPredator = false;
    TypeName predatorType;
};

class DabbetHunterStory : public TileMapFileLevel
{
public:
    DabbetHunterStory();
    ~DabbetHunterStory() override;

    /// The type name "DabbetHunterStory" (also its key in the level-class registry).
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// Registers the class in the level-class and node registries; start-up only.
    static bool RegisterType();

    /// "KilledADoe" and "KilledByAPredator" end the hunt; the rest as the level.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    // -- Lifecycle ------------------------------------------------------------------------
    /// The mission's modes, the map, then the spawn-point and generator lists.
    void OnLevelCreate(World* world) override;
    /// The hunt start: camera to the origin, creatures given, foreground layers for the
    /// lighting, only the play mode's spawn points enabled.
    void ResetCamera(World* world) override;
    /// The hunt reset: timers, flags, zoom, the camera, the first reveal node.
    void OnLevelEnter(World* world) override;
    /// The lists emptied, "NeverDie" off, the reveal nodes dropped.
    void OnLevelExit(World* world) override;
    /// Pre-hunt screen, first tutorial, the level's own update, pickups, generators.
    void Update(World* world) override;
    /// Shooting-gallery hunts make only the "PlayerSpawn" hunt spawn point; other hunts make no
    /// gallery targets.
    bool AcceptsObject(const TypeId& classTypeId, PropertyVisitor* properties) override;
    int ReadSave(const TiXmlElement* element) override;
    /// The level's attributes and an empty "Collectables".
    int WriteSave(TiXmlElement* element) const override;
    const char* GetLevelCompleteStateType() const override { return "DabbetHunterPostHuntState"; }
    const char* GetPauseStateType() const override { return "DabbetHunterPauseMenuState"; }
    /// "DabbetHunterHUD", or the hunt HUD variant the level definition names ("LevelParams"
    /// "HUDType": "DabbetHunterRunnerHUD" or "DabbetHunterTimedModeHUD").
    const char* GetHudType() const override { return m_HudType.c_str(); }
    /// The level's "LevelParams" and "TileMapLevelParams", then the HUD class it names; a
    /// name that is no hunt HUD is logged and the hunt HUD kept.
    bool ReadDefinition(const TiXmlElement* definition) override;
    /// The level-complete analytics, then the level's completion; a hunt completes once.
    void Complete(World* world, int setWorldOutcome, int pauseHud) override;
    /// The first call after the completion starts the end-of-hunt mask and sets the World
    /// waiting; later calls do nothing.
    void UpdateEnded(World* world, KestCamera* hudCamera) override;
    int32_t GetTimeBonus() override { return 0; }
    /// The first pending reveal node still alive (dead ones before it dropped).
    KestStrongRef<TransitionNode> GetFadeNode() const override;
    /// The "WorldBounds" box when the level has one, else the tile layers.
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override;
    float GetFarDepthScale() override;
    float GetNearDepthScale() override;
    void UpdateCamera(World* world) override;
    /// One time-extension offer per hunt while the mission can still be won; then the level's
    /// own time-out.
    void OnTimeUp(World* world) override;
    /// Queues the player's screen-mask reveal node.
    void CreateFadeNode() override;
    /// A map object the hunt's play mode refuses (AcceptsObject) is not made.
    GameObject* CreateMapObject(World* world, const TypeId& type, float x, float y, int32_t width, int32_t height,
                                PropertyVisitor* properties, int flag) override;
    bool AcceptLayerA(const char* name) override;
    bool AcceptLayerB(const char* name) override;
    Vector2 GetCameraFocus() override;

    // -- The hunt ---------------------------------------------------------------------------
    /// Ends the hunt at once as a completion with (1, 1): the one way every ending (time-out,
    /// doe, predator, the tutorial's own end) completes a hunt. False, changing nothing, when
    /// the hunt has ended already.
    bool EndHuntOnce(World* world);
    /// The first hunt's last tutorial page put away: the second buck still ends the hunt,
    /// delay seconds after it falls. A negative delay stops the watch (each hunt starts so).
    void WatchForFinalBuck(float delay) { m_FinalBuckDelay = delay; }
    float GetFinalBuckDelay() const { return m_FinalBuckDelay; }
    /// A doe kill (predator false) or the player's death by a predator: the mission is
    /// reported failed, the progress of the hunt undone and the hunt ended once.
    bool EndHuntByKill(World* world, bool predator);
    /// The doe limit for the player's progress in the first theme's hunting series.
    int32_t GetDoeBand();
    /// Gives every spawn point its creature for the mission (conditions considered when asked).
    void AssignHuntCreatures(Achievement* mission, bool useConditions);
    /// The point brings a predator the mission's briefing does not warn of: a hunt, of any
    /// mission, that does not ask for the predator (such a point is left off at the hunt's start).
    static bool BringsUnwarnedPredator(Achievement* mission, DabbetHunterSpawnPoint* point);
    /// Brings a paused soy-milk pickup into play (forced: also past the count limit).
    void SpawnTimerPickup(World* world, bool force);
    /// Plays one more shooting-target generator (forced: also past the count limit).
    void StartTargetGenerator(bool force);
    /// Pushes "Tutorials/DragControls" above the World.
    bool PushTutorial(World* world, const char* directory);
    /// The camera corner for the zoom (Part of the camera step; also the parallax focus).
    Vector2 ComputeCameraTarget(float zoom);
    /// The tile-layer bounds (the base's, never the "WorldBounds" box).
    void GetTileLayerBounds(float* top, float* bottom, float* left, float* right);

    // -- State ------------------------------------------------------------------------------
    int32_t GetPlayMode() const { return m_PlayMode; }
    void SetPlayMode(int32_t mode) { m_PlayMode = mode; }
    int32_t GetLightingMode() const { return m_LightingMode; }
    void SetLightingMode(int32_t mode) { m_LightingMode = mode; }
    int32_t GetControlScheme() const { return m_ControlScheme; }
    void SetControlScheme(int32_t scheme) { m_ControlScheme = scheme; }
    float GetZoom() const { return m_Zoom; }
    void SetZoom(float zoom) { m_Zoom = zoom; }
    const Vector2& GetCameraPosition() const { return m_CameraPosition; }
    bool IsTimeExtensionOffered() const { return m_bTimeExtensionOffered; }
    bool HasKilledADoe() const { return m_bKilledADoe; }
    bool WasKilledByAPredator() const { return m_bKilledByAPredator; }
    bool IsPreHuntShown() const { return m_bPreHuntShown; }
    int32_t GetTimerPickupsShown() const { return m_TimerPickupsShown; }
    float GetNextTimerPickupTime() const { return m_NextTimerPickupTime; }
    int32_t GetTargetGeneratorsStarted() const { return m_TargetGeneratorsStarted; }
    float GetNextTargetGeneratorTime() const { return m_NextTargetGeneratorTime; }
    const CollectableSaveInfo& GetCollectableSaveInfo() const { return m_CollectableSaveInfo; }
    size_t GetPendingTransitionCount() const { return m_PendingTransitionNodes.size(); }
    /// The camera's focus state, which charging predators write.
    HuntCameraFocus& GetCameraFocusState() { return m_CameraFocus; }
    /// The predator that killed the player (its behaviour writes it).
    void SetPredatorType(const TypeName& type) { m_PredatorType = type; }
    const TypeName& GetPredatorType() const { return m_PredatorType; }

    typedef std::vector<DabbetHunterSpawnPoint*> SpawnPointList;
    const SpawnPointList& GetDoeSpawnPoints() const { return m_DoeSpawnPoints; }
    const SpawnPointList& GetBuckSpawnPoints() const { return m_BuckSpawnPoints; }
    const SpawnPointList& GetGoldenSpawnPoints() const { return m_GoldenSpawnPoints; }
    const SpawnPointList& GetRhinoSpawnPoints() const { return m_RhinoSpawnPoints; }
    const SpawnPointList& GetDogSpawnPoints() const { return m_DogSpawnPoints; }
    const SpawnPointList& GetDefaultSpawnPoints() const { return m_DefaultSpawnPoints; }
    const SpawnPointList& GetStampedeWestSpawnPoints() const { return m_StampedeWestSpawnPoints; }
    const SpawnPointList& GetStampedeEastSpawnPoints() const { return m_StampedeEastSpawnPoints; }
    const SpawnPointList& GetFlockEastSpawnPoints() const { return m_FlockEastSpawnPoints; }
    const SpawnPointList& GetFlockWestSpawnPoints() const { return m_FlockWestSpawnPoints; }
    const SpawnPointList& GetFlockUpperEastSpawnPoints() const { return m_FlockUpperEastSpawnPoints; }
    const SpawnPointList& GetFlockUpperWestSpawnPoints() const { return m_FlockUpperWestSpawnPoints; }
    const SpawnPointList& GetAllSpawnPoints() const { return m_AllSpawnPoints; }
    const std::vector<GameObject*>& GetTargetGenerators() const { return m_TargetGenerators; }

    /// The spawn points of the play mode's list; mode 3, 6 and 9 draw west or east.
    const SpawnPointList* ChoosePlayModeList(int32_t mode);
    /// Sorts the live hunt spawn points and generators into the lists.
    void BuildSpawnLists();
    void ClearSpawnLists();

    /// The mask's covered step: the doe or predator pop-up or the post-hunt state.
    static void EndHuntLevel(void* record);
    /// The mask sprite of the end of the hunt for the player (or the default).
    void GetEndMaskSprite(char* out, size_t size) const;
    /// Whether the level is the last of its set and its theme's outro exists.
    bool HasThemeOutro() const;

private:
    /// The current group's first active mission, or null.
    Achievement* GetCurrentMission() const;
    /// The first theme's hunting series has a complete mission.
    bool HasCompletedHuntingSeries() const;
    /// Logs the level-complete events of the completion to come.
    void LogLevelComplete();
    /// Whether the camera step runs: a World, a first tile layer with content, no character
    /// test up and a hunt HUD (or one of its variants).
    bool StepsHuntCamera(World* world);
    /// Sets the world camera to the hunt's view at the zoom with its lower-left corner there
    /// (the margins hidden off its sides).
    void FrameWorldCamera(const Vector2& corner, float zoom);

    bool m_bTimeExtensionOffered;
    /// The HUD class the hunt creates (GetHudType).
    std::string m_HudType;
    HuntCameraFocus m_CameraFocus;
    int32_t m_ControlScheme;
    int32_t m_LightingMode;
    int32_t m_PlayMode;
    CollectableSaveInfo m_CollectableSaveInfo;
    TypeName m_PredatorType;
    bool m_bKilledADoe;
    bool m_bKilledByAPredator;
    /// The hunt has been completed (its one ending has run); cleared at each entry.
    bool m_bHuntEnded;
    /// The end-of-hunt mask has been pushed for this ending.
    bool m_bEndScreenStarted;
    int32_t m_TimerPickupsShown;
    float m_NextTimerPickupTime;
    int32_t m_TargetGeneratorsStarted;
    float m_NextTargetGeneratorTime;
    bool m_bWorldBoundsCached;
    float m_WorldBounds[4];
    bool m_bPreHuntShown;
    Vector2 m_CameraPosition;
    float m_Zoom;
    /// What the end-of-hunt mask hands to its covered step (the level outlives the mask).
    HuntEndRecord m_EndRecord;
    /// Reveal nodes waiting to be played; reading the first drops the dead ones before it.
    mutable std::list<KestStrongRef<TransitionNode>> m_PendingTransitionNodes;
    /// The tutorial this hunt pushed, abandoned when the hunt is left.
    KestWeakRef<TutorialState> m_Tutorial;
    mutable KestLazyCriticalSection m_PendingLock;
    std::map<std::pair<int32_t, int32_t>, int32_t> m_DoeBands;
    SpawnPointList m_DoeSpawnPoints;
    SpawnPointList m_BuckSpawnPoints;
    SpawnPointList m_GoldenSpawnPoints;
    SpawnPointList m_RhinoSpawnPoints;
    SpawnPointList m_DogSpawnPoints;
    SpawnPointList m_DefaultSpawnPoints;
    SpawnPointList m_StampedeWestSpawnPoints;
    SpawnPointList m_StampedeEastSpawnPoints;
    SpawnPointList m_FlockEastSpawnPoints;
    SpawnPointList m_FlockWestSpawnPoints;
    SpawnPointList m_FlockUpperEastSpawnPoints;
    SpawnPointList m_FlockUpperWestSpawnPoints;
    SpawnPointList m_AllSpawnPoints;
    std::vector<GameObject*> m_TargetGenerators;
    int32_t m_TutorialCountdown;
    int32_t m_PreHuntCountdown;
    float m_FinalBuckDelay;  // seconds from the second buck to the hunt's end; negative: no watch
};

/// The level as the hunt level, or null.
DabbetHunterStory* AsDabbetHunterStory(Level* level);
