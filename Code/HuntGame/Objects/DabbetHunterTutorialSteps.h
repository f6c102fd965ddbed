#pragma once
// The first hunt's tutorial steps: ten page classes the hunt tutorial's file names. A step
// shows its page, may point at a creature's spawn point, restricts the controls while it
// waits, watches the hunt for the action it teaches and, a moment after the goal, moves on
// to the next page. Pages without a goal end through their buttons.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/Tutorials.h"

#include <cstdint>

class WeaponHandle;

/// The common step: the goal watch and the countdown to the next page.
class DabbetHunterTutorialStep : public TutorialPage
{
public:
    enum Phase
    {
        kWaiting = 0,
        kGoalReached = 1,
        kCountingDown = 2,
        kFinished = 3,
    };

    DabbetHunterTutorialStep();
    ~DabbetHunterTutorialStep() override;

    /// The page's load, then the pointer of a pointing step. When the page load fails the
    /// pointing steps and the button-ended pages answer 0, the others 1.
    int Load(const char* dir, int depthOffset, bool blockLowerLayers, const char* filterStateName,
             const TypeId& filterSender, const TypeId& filterMessage) override;
    /// 0 once the page is finished; otherwise the goal watch and the countdown (which sets the
    /// page's next flag when it runs out), then 1.
    int Update() override;

    /// The step's goal; never reached here (the page's buttons end it).
    virtual bool IsGoalReached() { return false; }
    /// Called when the countdown after the goal ends; nothing here.
    virtual void OnGoalComplete() {}
    /// Seconds between the goal and the next page.
    virtual float GetGoalCompleteDelay() { return 0.125f; }

    int32_t GetPhase() const { return m_Phase; }
    float GetCompletionTimer() const { return m_CompletionTimer; }
    const Vector2& GetTargetPosition() const { return m_TargetPosition; }

protected:
    /// The page's own load (a test may fail it).
    virtual int LoadPage(const char* dir, int depthOffset, bool blockLowerLayers, const char* filterStateName,
                         const TypeId& filterSender, const TypeId& filterMessage);
    /// What Load answers when the page load failed.
    virtual int AnswerForFailedLoad() { return 0; }
    /// The spawn point the page points at ("BuckSpawn01", ...), or null for none.
    virtual const char* GetPointerSpawnName() { return nullptr; }
    /// Moves the arena's pointer 'scnn' to the named spawn point; nothing without a pointer,
    /// a World, the spawn points' manager or a spawn point of that name.
    void PlacePointer(const char* spawnName);

    float m_CompletionTimer;
    int32_t m_Phase;
    Vector2 m_TargetPosition;  // the spawn point a pointing step points at
    bool m_bTargetPlaced = false;  // the pointer found its spawn point
};

/// The player's weapon in hand (the first slot's active weapon); null without a player
/// character or weapon.
WeaponHandle* FindPlayerWeapon();
/// A weapon in hand never runs dry during the firing lessons: a playing weapon holding fewer
/// than its cartridge less one shots is refilled to that once its bolt is worked (the round a
/// shot took is seen gone until then).
void TopUpPlayerWeapon();

#define DABBET_TUTORIAL_STEP_NAME(ClassName)                                                                           \
    static const TypeName& GetStaticTypeName()                                                                         \
    {                                                                                                                  \
        static const TypeName s_Name(#ClassName);                                                                      \
        return s_Name;                                                                                                 \
    }                                                                                                                  \
    static const TypeId* StaticType() { return &GetStaticTypeName().id; }                                           \
    const TypeId* GetType() const override { return StaticType(); }                                                    \
    /** The creators in the tutorial-page and node registries under the class name. */                              \
    static bool RegisterType();

/// Drag the crosshair onto the buck's spawn point.
class DabbetHunterTutorialDragControls : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterTutorialDragControls)
    /// The crosshair lies within sqrt(750) of the spawn point; it is then put on the point.
    bool IsGoalReached() override;
    /// Dragging stops once the crosshair is there.
    bool BlocksAiming() override { return m_Phase != kWaiting; }
    bool BlocksZoom() override { return true; }
    /// However the page is left (its goal reached, or passed by a button), the crosshair is
    /// left on the spawn point: the pages after it say the sights are on the buck.
    void OnLeave() override;
    static constexpr float kReachedSquaredDistance = 750.0f;

protected:
    const char* GetPointerSpawnName() override { return "BuckSpawn01"; }
    /// The crosshair of the current level's HUD in world coordinates; false without a HUD.
    virtual bool FindCrosshair(Vector2* position);
    /// Puts the current level's crosshair on the spawn point; nothing without a HUD.
    void SettleCrosshairOnTarget();
};

/// Double-tap to zoom in on the buck.
class DabbetHunterDoubleTapZoomIn : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterDoubleTapZoomIn)
    /// The page's show, then the HUD's top-centre panel slides in.
    int Show() override;
    bool IsGoalReached() override;
    bool BlocksAiming() override { return true; }

protected:
    const char* GetPointerSpawnName() override { return "BuckSpawn01"; }
};

/// Press fire to shoot the buck: the goal is a wounded creature.
class DabbetHunterPressFireToShoot : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterPressFireToShoot)
    /// The page's show, then only the fire button on.
    int Show() override;
    bool IsGoalReached() override;
    bool BlocksZoom() override { return true; }

protected:
    const char* GetPointerSpawnName() override { return "BuckSpawn01"; }
};

/// Fire again to kill the buck.
class DabbetHunterPressFireAgainToKill : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterPressFireAgainToKill)
    /// The page's show, then only the fire button on.
    int Show() override;
    bool IsGoalReached() override;
    bool BlocksZoom() override { return true; }

protected:
    const char* GetPointerSpawnName() override { return "BuckSpawn01"; }
};

/// Double-tap to zoom out again.
class DabbetHunterDoubleTapZoomOut : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterDoubleTapZoomOut)
    bool IsGoalReached() override;
    bool BlocksAiming() override { return true; }

protected:
    int AnswerForFailedLoad() override { return 1; }
};

/// Reload: the hint hides while the cartridge changes; the goal is a full cartridge.
class DabbetHunterPressReload : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterPressReload)
    /// The page's show, then the fire and reload buttons on and the third information panel.
    int Show() override;
    bool IsGoalReached() override;
    bool BlocksAiming() override { return true; }
    bool BlocksZoom() override { return true; }

protected:
    int AnswerForFailedLoad() override { return 1; }
};

/// Kill a second buck; the hunt completes two seconds later. The page's Go and the frame's OK
/// do the same: the tutorial ends (the hunt's clock runs again) and the hunt level goes on
/// watching for the second buck.
class DabbetHunterKillFinalBuck : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterKillFinalBuck)
    /// The page's show, its words for the bucks still to come.
    int Show() override;
    /// The step's update; the words follow a buck that falls while the page shows.
    int Update() override;
    /// The release of 'hide' or 'okay' hands the watch to the hunt level; 'hide' then ends
    /// the page as 'okay' does.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    bool IsGoalReached() override;
    /// The hunt level completes (once per hunt); nothing outside a hunt level.
    void OnGoalComplete() override;
    float GetGoalCompleteDelay() override { return 2.0f; }
    /// The states below stand only while the page plays.
    bool BlocksLowerLayers() override { return GetState() == kSceneNodePlaying; }

protected:
    int AnswerForFailedLoad() override { return 1; }
    /// The page's words for one buck more ('one ') show once a buck has fallen, those for two
    /// ('two ') before; a page without both keeps its words.
    void ShowWordsForBucksToCome();
};

/// How to switch weapons; ended by its button.
class DabbetHunterSwitchWeapon : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterSwitchWeapon)
    bool BlocksAiming() override { return true; }
    bool BlocksZoom() override { return true; }
};

/// A warning not to shoot does, pointing at the doe; ended by its button.
class DabbetHunterDoeWarning : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterDoeWarning)
    bool BlocksAiming() override { return true; }
    bool BlocksZoom() override { return true; }

protected:
    const char* GetPointerSpawnName() override { return "DoeSpawn01"; }
};

/// Offers to restart the level: its okay button retries the level, then ends the page.
class DabbetHunterRestartLevel : public DabbetHunterTutorialStep
{
public:
    DABBET_TUTORIAL_STEP_NAME(DabbetHunterRestartLevel)
    /// The release of 'okay' retries the level once; then the page's handling.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    bool BlocksAiming() override { return true; }
    bool BlocksZoom() override { return true; }
};

#undef DABBET_TUTORIAL_STEP_NAME
