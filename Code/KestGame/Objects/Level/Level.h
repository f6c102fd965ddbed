#pragma once
// The level record: the base of every level kind.
//
// A level belongs to one level set, knows its data path, name, music track, time limit and
// entry fee, reads its "%sDefinition.xml", keeps the player's progress (unlocked, completed,
// attempted, high score, continues, passed checkpoints) and reads and writes it as its
// "Level" save element. While it is played the World drives it: create, restart, enter,
// update every frame, complete or fail, exit. It runs the level clock and the time limit,
// computes the end-of-level score, raises the level's analytics events and owns its HUD,
// its camera volumes, its screen fade and its scene root. Level classes are created by
// class name through NodeTypeRegistry<Level>; the tile-map levels and the hunt game's
// levels derive from this class.

#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/Objects/Transition/FadeInOutNode.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KestCamera;
class CameraVolume;
class LevelSet;
class TiXmlElement;
class World;

/// Longest name, path or track text a level keeps (the catalogue's buffers hold 256 bytes).
enum { kLevelTextMax = 255 };

/// A leaderboard named by a catalogue entry.
struct LeaderboardInfo
{
    std::string name;
    int32_t scoreloopGameMode = -1;
};

/// Registers a leaderboard with the online services; the game connects it at start-up.
typedef void (*LeaderboardRegistrationHook)(const LeaderboardInfo& info);
/// Sets the hook (null: leaderboards are read but registered nowhere); answers the previous one.
LeaderboardRegistrationHook SetLeaderboardRegistrationHook(LeaderboardRegistrationHook hook);

/// Reads the element's "LeaderboardInfo" child ("Name", "ScoreloopGameMode") into info and
/// registers a leaderboard that has a name or a mode of 0 or more. A missing child is logged
/// and answers false; info is then unchanged.
bool ReadLeaderboardInfo(LeaderboardInfo* info, const TiXmlElement* element);

/// The level modes of "LevelParams" "Mode".
enum LevelMode
{
    kLevelModeDefault = 0,
    kLevelModeTutorial = 1,
};

/// The level clock runs only while this is set: the level's entry clears it and the
/// tile-map level sets it once its entry is complete.
bool IsLevelClockRunning();
void SetLevelClockRunning(bool running);

class KestFontHandle;
/// The level text font ("Fonts//AgentOrange.fnt") all levels share; null until a level has
/// loaded it.
KestFontHandle* GetLevelTextFont();
/// Lets the shared level text font go (before the graphics system goes).
void ReleaseLevelTextFont();

/// The level record.
class Level : public KestNode
{
public:
    /// A passed checkpoint's grid position.
    typedef std::pair<int32_t, int32_t> CheckPoint;

    Level();
    /// The level's objects and HUD go, then its fade node and scene.
    ~Level() override;

    /// The type id of the base class {hash of "Level", 0}; a level class registers under the
    /// hash of its own class name (RegisterLevelClass).
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// From the World: 'dact' and 'ract' go on to the HUD, "LevelFailed" fails the level.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The node's properties, then the child "Load Times".
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Catalogue ----------------------------------------------------------------------
    /// Stores the texts (each at most kLevelTextMax characters; longer ones are refused),
    /// the duration (the time limit, -1 for none), the entry fee and the owning set, then
    /// reads the definition file. Answers 0 and logs "Needs to be part of a level set"
    /// without a set. A level always starts locked: the catalogue's unlocked value is offered
    /// to derived classes but the record does not take it.
    virtual int Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
                     int32_t entryFee, bool unlocked);
    /// Clears the progress and the attempt (the constructor runs it).
    virtual void Reset();

    // -- Lifecycle, driven by the World -------------------------------------------------
    /// The physics world's gravity from the settings, the HUD, a new fade node, the run counters.
    virtual void OnLevelCreate(World* world);
    /// The camera position goes to the origin.
    virtual void ResetCamera(World* world);
    /// A new attempt: clock, score, music, HUD, mission and analytics events; resource
    /// loading stays off until the exit.
    virtual void OnLevelEnter(World* world);
    /// The fade goes out at once, the HUD restarts; answers the new restart count.
    virtual int OnLevelRestart(World* world);
    /// Resource loading back on, the objects destroyed, the reward pop-ups restored.
    virtual void OnLevelExit(World* world);
    /// Music stopped; camera volumes, owned nodes and the HUD deleted; the scene emptied.
    virtual void DestroyObjects(World* world);
    /// One frame: the camera, then the level clock by the engine's frame time.
    virtual void Update(World* world);
    /// Runs before the World's frame work; nothing here.
    virtual void PreUpdate(World* world) { (void)world; }
    /// Every World update while the level has failed; nothing here.
    virtual void UpdateFailed(World* world) { (void)world; }
    /// Every World update while the level has ended, with the HUD camera; nothing here.
    virtual void UpdateEnded(World* world, KestCamera* hudCamera)
    {
        (void)world;
        (void)hudCamera;
    }
    /// Whether the map object of the type with these properties is created; true here.
    virtual bool AcceptsObject(const TypeId& classTypeId, PropertyVisitor* properties);
    virtual float GetLevelDuration() { return m_LevelDuration; }

    // -- Progress -----------------------------------------------------------------------
    /// Reads the "Level" save element: 0 for a null element.
    virtual int ReadSave(const TiXmlElement* element);
    /// Writes the "Level" save element: 0 for a null element.
    virtual int WriteSave(TiXmlElement* element) const;

    virtual bool IsRunnerLevel() const;
    /// The type name of the level-complete state PushLevelCompleteState makes.
    virtual const char* GetLevelCompleteStateType() const { return "LevelWinState"; }
    virtual const char* GetPauseStateType() const { return "PauseMenuState"; }
    virtual const char* GetHudType() const { return "HUD"; }

    /// Ends the attempt as completed; setWorldOutcome 1 sets the World's phase to ended (4), pauseHud
    /// 1 pauses the HUD.
    virtual void Complete(World* world, int setWorldOutcome, int pauseHud);
    /// The failure counters grow and the World's outcome becomes 2.
    virtual void OnLevelFailed(World* world);
    /// Creates the pause state of GetPauseStateType through NodeTypeRegistry<PauseMenuState>,
    /// sets it up and pushes it on top of the World's game; false when it cannot be made.
    virtual bool PushPauseState(World* world);
    /// Creates the level-complete state of GetLevelCompleteStateType through
    /// NodeTypeRegistry<LevelWinState>, sets it up with the results camera and pushes it right
    /// above the World; false when it cannot be made.
    bool PushLevelCompleteState(World* world, KestCamera* results);
    /// The arrival count (or the settings' override) x 50000.
    virtual int32_t GetCountBonus();
    virtual int32_t GetSecondBonus() { return 0; }
    /// 20000 at 0 s falling to 0 at 60 s.
    virtual int32_t GetTimeBonus();
    /// The level's screen transition: the fade node CreateFadeNode made, or whatever transition
    /// a level class keeps instead (a screen mask); empty when there is none. The restart and
    /// the level objects that wait on the screen fade ask this, never the member.
    virtual KestStrongRef<TransitionNode> GetFadeNode() const { return KestStrongRef<TransitionNode>(m_pFadeNode.Get()); }
    virtual void PlayMusic();
    /// (top, bottom, left, right) of the world; all 0 here.
    virtual void GetWorldBounds(float* top, float* bottom, float* left, float* right);
    virtual float GetFarDepthScale() { return 1.0f; }
    virtual float GetNearDepthScale() { return 1.0f; }
    /// Moves the camera; nothing here.
    virtual void UpdateCamera(World* world) { (void)world; }
    /// The clock ran out: the HUD hears "LevelTimeUp" (while it still shows) and the level
    /// completes.
    virtual void OnTimeUp(World* world);
    /// Tells the level's HUD, when there is one, that the time is up.
    void TellHudTimeUp();
    virtual bool ForwardsReactivationToHud() const { return true; }
    /// A new fade node replaces the level's.
    virtual void CreateFadeNode();
    /// Adds the bonuses to the score and raises the high score; answers the score.
    virtual int32_t UpdateScore();
    /// Runs at the start of OnLevelEnter; nothing here.
    virtual void OnLevelEntryHook(World* world) { (void)world; }
    /// Runs when the player leaves the level-complete screen; nothing here.
    virtual void OnLevelCompleteScreenLeft() {}
    /// Reads "LevelParams" "Mode" of the definition element.
    virtual bool ReadDefinition(const TiXmlElement* definition);
    /// Reads "%sDefinition.xml" of the path; false (defaults kept) when it cannot be read.
    virtual bool LoadDefinition();

    // -- The clock ----------------------------------------------------------------------
    /// The clock's step by dt seconds (what Update does with the frame time): stands still
    /// while the clock is stopped or held, runs out once past the time limit.
    void AdvanceClock(World* world, float dt);
    /// -1 without a time limit, else the seconds left (0 at the least).
    float GetTimeRemaining() const;

    // -- Checkpoints and camera volumes ------------------------------------------------
    bool HasPassedCheckPoint(int32_t x, int32_t y) const;
    /// Appends the pair unless it is already there.
    void AddPassedCheckPoint(int32_t x, int32_t y);
    const std::vector<CheckPoint>& GetPassedCheckPoints() const { return m_PassedCheckPoints; }
    /// A camera volume with its top-left corner at (x, y) of the size, its properties read
    /// from the reader (when given); answers it.
    CameraVolume* AddCameraVolume(const float position[2], int32_t width, int32_t height, PropertyVisitor* properties,
                                  int32_t priority);
    const std::vector<CameraVolume*>& GetCameraVolumes() const { return m_CameraVolumes; }
    /// The player picked play, retry or home on the level-complete screen.
    void OnLeaveLevelCompleteScreen() { OnLevelCompleteScreenLeft(); }
    /// The depth scale of a height: near at the bottom - below, far at the top - above; the
    /// ratio between them is written to ratio when given.
    float GetScaleForWorldPosY(float below, float above, float y, float* ratio);
    int32_t GetLevelFlag() const { return m_LevelFlag; }
    void SetLevelFlag(int32_t flag) { m_LevelFlag = flag; }
    bool ReadLeaderboardInfo(const TiXmlElement* element) { return ::ReadLeaderboardInfo(&m_Leaderboard, element); }

    // -- Accessors ----------------------------------------------------------------------
    const char* GetLevelName() const { return m_Name.c_str(); }
    const char* GetPath() const { return m_Path.c_str(); }
    const char* GetMusicTrackName() const { return m_MusicTrackName.c_str(); }
    float GetDuration() const { return m_LevelDuration; }
    int32_t GetEntryFee() const { return m_EntryFee; }
    LevelSet* GetLevelSet() const { return m_Set; }
    int32_t GetMode() const { return m_Mode; }

    bool IsUnlocked() const { return m_bUnlocked; }
    void SetUnlocked(bool unlocked) { m_bUnlocked = unlocked; }
    bool IsCompleted() const { return m_bCompleted; }
    void SetCompleted(bool completed) { m_bCompleted = completed; }
    bool IsEnded() const { return m_bEnded; }
    bool IsAttempted() const { return m_bAttempted; }
    void SetAttempted(bool attempted) { m_bAttempted = attempted; }
    int32_t GetHiScore() const { return m_HiScore; }
    void SetHiScore(int32_t score) { m_HiScore = score; }
    int32_t GetScore() const { return m_Score; }
    void SetScore(int32_t score) { m_Score = score; }
    int32_t GetScoreMultiplier() const { return m_ScoreMultiplier; }
    void SetScoreMultiplier(int32_t multiplier) { m_ScoreMultiplier = multiplier; }
    /// The score grows by points x the score multiplier (held within 32 bits); answers the new score.
    int32_t AddScore(int32_t points);
    /// A player-character death: both death counters grow by one.
    void AddDeath();
    /// Deaths in the current attempt (0, zeroed at entry) and since the level was created (1,
    /// kept over restarts); 0 for any other index.
    int32_t GetDeathCount(int index) const { return index >= 0 && index < 2 ? m_DeathCounts[index] : 0; }
    float GetElapsedTime() const { return m_ElapsedTime; }
    void SetElapsedTime(float seconds) { m_ElapsedTime = seconds; }
    float GetTimeLimit() const { return m_TimeLimit; }
    float GetCompletionTime() const { return m_CompletionTime; }
    /// A tutorial page was shown during this attempt (cleared at each entry).
    bool IsTutorialShown() const { return m_bTutorialShown; }
    void SetTutorialShown(bool shown) { m_bTutorialShown = shown; }
    /// The level time (seconds) at which the contract's quota was met, as the HUD recorded it
    /// (0 at each entry).
    float GetQuotaMetTime() const { return m_QuotaMetTime; }
    /// The HUD recorded the quota met in this attempt (a quota met at level time 0 included).
    bool IsQuotaMet() const { return m_bQuotaMet; }
    /// Forgets the quota-met record: nothing met yet in this attempt.
    void ClearQuotaMet()
    {
        m_bQuotaMet = false;
        m_QuotaMetTime = 0.0f;
        m_QuotaTimeLeft = 0.0f;
    }
    /// Records the level time of the quota and the seconds the clock showed left then (the
    /// limit of that moment: time added later, such as an extension bought at the time-up,
    /// is not time left when the quota was met).
    void SetQuotaMetTime(float seconds)
    {
        m_bQuotaMet = true;
        m_QuotaMetTime = seconds;
        m_QuotaTimeLeft = m_TimeLimit > 0.0f ? std::max(0.0f, m_TimeLimit - seconds) : 0.0f;
    }
    /// The seconds left on the clock when the quota was met (0 at each entry).
    float GetQuotaTimeLeft() const { return m_QuotaTimeLeft; }
    /// The level's horizontal speed (0 at each entry): the base speed of what moves with the
    /// player through the level.
    float GetHorizontalSpeed() const { return m_HorizontalSpeed; }
    void SetHorizontalSpeed(float speed) { m_HorizontalSpeed = speed; }
    int32_t GetRestartCount() const { return m_RestartCount; }
    int32_t GetBonusCount() const { return m_ScoreCounters[2]; }
    void SetBonusCount(int32_t count) { m_ScoreCounters[2] = count; }
    /// The arrival target (0), the second threshold (1), the arrival count (2) and the extra
    /// count (3); 0 for any other index.
    int32_t GetScoreCounter(int index) const { return index >= 0 && index < 4 ? m_ScoreCounters[index] : 0; }
    void SetScoreCounter(int index, int32_t value)
    {
        if (index >= 0 && index < 4)
            m_ScoreCounters[index] = value;
    }
    /// -1 for none.
    void SetTimeLimit(float seconds) { m_TimeLimit = seconds; }
    int32_t GetContinuesUsed() const { return m_ContinuesUsed; }
    void SetContinuesUsed(int32_t count) { m_ContinuesUsed = count; }
    int32_t GetContinuesOfferedAndNotUsed() const { return m_ContinuesOfferedAndNotUsed; }
    void SetContinuesOfferedAndNotUsed(int32_t count) { m_ContinuesOfferedAndNotUsed = count; }
    int32_t GetContinuesOfferedAndNotAffordable() const { return m_ContinuesOfferedAndNotAffordable; }
    void SetContinuesOfferedAndNotAffordable(int32_t count) { m_ContinuesOfferedAndNotAffordable = count; }
    LeaderboardInfo& GetLeaderboardInfo() { return m_Leaderboard; }
    const LeaderboardInfo& GetLeaderboardInfo() const { return m_Leaderboard; }
    HUD* GetHud() const { return m_pHud.Get(); }
    KestSceneNode& GetSceneRoot() { return m_SceneRoot; }
    KestLoadTimerGroup& GetLoadTimes() { return m_LoadTimes; }
    /// Keeps a node for the level until DestroyObjects (a node already under the id goes).
    void AddOwnedNode(const TypeId& id, KestNode* node);
    KestNode* FindOwnedNode(const TypeId& id) const;

protected:
    /// Creates the HUD of GetHudType through the HUD registry and sets it up.
    void CreateHud(World* world);
    /// Loads the shared level text font and puts it on render layer 0.
    void LoadLevelTextFont();
    /// The player's accuracy x 100 for the mission manager's level-complete event.
    float GetPlayerAccuracyPercent() const;
    /// The theme and level indices of the analytics events ("%d.%d").
    void GetAnalyticsIndices(int32_t* theme, int32_t* level) const;

    std::vector<CameraVolume*> m_CameraVolumes;
    std::map<TypeId, KestStrongRef<KestNode>> m_OwnedNodes;
    KestStrongRef<HUD> m_pHud;
    int32_t m_Mode;
    KestLoadTimerGroup m_LoadTimes;
    std::string m_Path;
    std::string m_Name;
    std::string m_MusicTrackName;
    int32_t m_EntryFee;
    bool m_bCompleted;
    bool m_bEnded;
    bool m_bAttempted;
    bool m_bUnlocked;
    int32_t m_ResetValue;
    float m_ElapsedTime;
    float m_LevelDuration;
    float m_TimeLimit;
    float m_CompletionTime;
    int32_t m_ScoreMultiplier;
    int32_t m_Score;
    int32_t m_HiScore;
    LeaderboardInfo m_Leaderboard;
    /// The arrival target, a second threshold, the arrival count and the extra count.
    int32_t m_ScoreCounters[4];
    int32_t m_RunCounters[5];
    int32_t m_ContinuesUsed;
    int32_t m_ContinuesOfferedAndNotUsed;
    int32_t m_ContinuesOfferedAndNotAffordable;
    int32_t m_RestartCount;
    KestSceneNode m_SceneRoot;
    LevelSet* m_Set;
    std::vector<CheckPoint> m_PassedCheckPoints;
    int32_t m_EntryCounters[3];
    int32_t m_LevelFlag;
    int32_t m_EntryCounter;
    KestStrongRef<TransitionNode> m_pFadeNode;
    bool m_bTutorialShown;
    float m_QuotaMetTime;
    float m_QuotaTimeLeft;
    bool m_bQuotaMet;
    float m_HorizontalSpeed;
    bool m_bRewardDialogsWereEnabled;
    /// The switch was saved at an entry and not yet restored by the exit.
    bool m_bRewardDialogsSaved;
    bool m_bEntryFlag;
    /// Player-character deaths: of the attempt, of the play since OnLevelCreate.
    int32_t m_DeathCounts[2];
};

/// The id under which a level class is registered and named in the catalogue's "Type".
inline TypeId LevelClassId(const char* className)
{
    return TypeId(Fnv1aString(className), 0);
}

/// Registers level class T under the hash of its class name in NodeTypeRegistry<Level>.
/// Call from a start-up registration function.
template <class T>
bool RegisterLevelClass(const char* className)
{
    return RegisterNodeType<T, Level>(LevelClassId(className));
}
