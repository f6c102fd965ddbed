#pragma once
// The game's settings: audio volumes, the world gravity, the debug switches shown in the
// debug menu, tilt ranges, start-up switches and the tuning values read by the player's
// behaviours, the gesture handler, the character manager and the loading screen.
//
// One instance exists, inside the game's own object; a process-wide pointer reaches it.
// A game's own settings class derives from this one and changes some defaults.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <string>

class GameCharacter;

/// The level that Init starts directly when it exists (empty: none).
struct DirectStartRecord
{
    char levelListName[256];
    TypeId levelSetType;
    KestStringRef levelName;

    DirectStartRecord() : levelSetType() { levelListName[0] = 0; }
    bool IsEmpty() const { return levelListName[0] == 0 && levelName.GetHash() == KestStringRef().GetHash(); }
};

/// The rewarded-video offers: the placement identifier each offer shows its videos from on
/// the outside video service (five digits, a hyphen, ten digits; assigned by the service),
/// and the largest amount one granted video may give (a larger amount is refused).
struct VideoOfferSettings
{
    std::string energyPlacement = "20731-1000000001";
    std::string levelTimePlacement = "20731-1000000002";
    std::string freeGoldPlacement = "20731-1000000003";
    int32_t maxEnergyRefills = 50;
    int32_t maxSeconds = 300;
    int32_t maxGold = 500;
};

/// The game settings node.
class GameSettings : public KestNode
{
public:
    GameSettings();
    ~GameSettings() override;

    /// The debug menu's and node files' properties, in their fixed order.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The "Gravity" value.
    virtual float GetGravity() { return m_Gravity; }
    /// 1 when "Gesture particles" is on and the game's current control method is Gesture.
    virtual bool ShowGestureParticles();
    virtual const DirectStartRecord& GetDirectStart() { return m_DirectStart; }
    /// The pair (123.0, 700.0) of the jump tuning.
    virtual void GetJumpPair(float* first, float* second);
    virtual bool RunnerJumpOnce() { return false; }
    virtual bool DampRunEntry() { return true; }
    virtual float GetGestureUpThreshold() { return GestureUpThreshold; }
    virtual bool IsQueryA() { return true; }
    virtual bool StopOnLanding() { return true; }
    virtual bool IsQueryB() { return true; }
    virtual bool TapAirSpecial(GameCharacter* character);
    virtual bool UpSwipeAlwaysAirSpecial(GameCharacter* character);
    virtual bool IsRunnerQuery() { return false; }
    virtual bool WallControlsEnabled() { return true; }
    virtual bool AllowsWallGrab() { return true; }
    virtual bool KnockBackOnHit() { return true; }
    virtual bool UseTakeHitVolumes() { return false; }
    virtual bool IsQueryC() { return true; }

    // Members in declaration order with their defaults; the unnamed tuning values are read
    // by the behaviours and screens that own their meaning.
    int32_t m_TuningInts[3];
    bool m_bTutorialsEnabled;
    float m_MasterVolume;
    float m_MusicVolume;
    float m_SfxVolume;
    int32_t m_TuningInt4;
    float m_Gravity;
    float m_GravityDirection[2];
    float SwipeJumpMinX;
    float SwipeJumpMinY;
    float SwipeJumpMaxX;
    float SwipeJumpMaxY;
    float m_TuningFloats8[4];
    float m_TiltRange[3];
    float m_TiltRangeMid[3];
    uint8_t m_LoadingTextColour[4];
    uint8_t m_LoadingShadowColour[4];
    bool m_Switches2[2];
    float m_TuningFloats13[8];
    float GestureHoldTime;
    float GestureTapTime;
    float GestureSidewaysThreshold;
    float GestureUpThreshold;
    float GestureDownThreshold;
    /// The switch run: one byte each, from "Debug Camera Mode" (position 0) to "Debug
    /// Invincibility" (position 68) in this order. The names below are views of their
    /// positions; the unnamed positions are game switches that a game's own settings set by
    /// position. Framework values: 1 at 11, 12 (music on), 19 to 22, 48, 50 (gesture
    /// particles), 51 (save), 52, 53 and 67 (splash screens), 0 everywhere else.
    static constexpr int kSwitchRunLength = 69;
    bool m_SwitchRun[kSwitchRunLength];
    bool& m_bDebugCameraMode = m_SwitchRun[0];
    // The debug information switches.
    bool& m_bCollectableInfo = m_SwitchRun[1];
    bool& m_bAllGameObjectHandleInfo = m_SwitchRun[2];
    bool& m_bAllCharacterInfo = m_SwitchRun[3];
    bool& m_bGameObjectHandleInfo = m_SwitchRun[4];
    // Position 5 is reserved.
    bool& AirSideKickOnSwipe = m_SwitchRun[6];
    bool& DiagonalSwipeAirSpecial = m_SwitchRun[7];
    bool& UpSwipeAirSpecial = m_SwitchRun[8];
    bool& HoldForJetPack = m_SwitchRun[9];
    bool& m_bMusicOn = m_SwitchRun[12];
    bool& GestureTapEnabled = m_SwitchRun[13];
    bool& GestureHoldEnabled = m_SwitchRun[14];
    bool& SwipeDoubleJump = m_SwitchRun[15];
    bool& SlamEnabled = m_SwitchRun[16];
    bool& DeepFallAirSpecial = m_SwitchRun[17];
    bool& FullScreenGestures = m_SwitchRun[18];
    bool& m_bTimingSwitch = m_SwitchRun[45];
    bool& m_bTimingBars = m_SwitchRun[49];
    bool& m_bGestureParticles = m_SwitchRun[50];
    bool& m_bSaveEnabled = m_SwitchRun[51];
    bool& m_bCameraZoom = m_SwitchRun[62];
    bool& m_bSwitch4 = m_SwitchRun[63];
    bool& m_bControlMethodLock = m_SwitchRun[64];
    bool& m_bMusicMuted = m_SwitchRun[65];
    bool& m_bSfxMuted = m_SwitchRun[66];
    bool& m_bSplashScreens = m_SwitchRun[67];
    bool& m_bInvincibility = m_SwitchRun[68];
    float m_TuningFloat;
    int32_t m_TuningInt5;
    float m_JumpPair[2];
    DirectStartRecord m_DirectStart;
    int32_t m_Counts[2];  // [0] health per heart slot of the inventory, [1] collision damage of characters
    int32_t GetHealthPerHeartSlot() const { return m_Counts[0]; }

    // The ground behaviours' gesture switches (no property names): a sideways swipe along
    // the run slides; a down swipe stops, slides or rolls (the first that is on); a tap
    // stops a run; an idle character fidgets; swipe jumps scale with the swipe; an idle
    // character on the ground jumps straight up.
    uint8_t SwipeDash = 0;
    uint8_t SwipeDownStops = 0;
    uint8_t SwipeDownSlides = 0;
    uint8_t SwipeDownRolls = 0;
    uint8_t TapStops = 1;
    uint8_t IdleFidget = 0;
    uint8_t SwipeJumpScaling = 0;
    uint8_t NoSidewaysJumpFromIdle = 0;

    // The swipe jump's reference: set with the position of the first such jump; the
    // character manager ages it and clears it once the age reaches the lifetime.
    bool SwipeJumpReferenceSet = false;
    float SwipeJumpReferencePosition[2] = {0.0f, 0.0f};
    float SwipeJumpReferenceAge = 0.0f;
    float SwipeJumpReferenceLifetime = 0.05f;

    // The World's pause-input check: with the check on a touch may open the pause menu in
    // the first frames; with it off any touch pauses, or ends the level when skipping is on.
    bool PauseCheckEnabled = true;
    bool SkipLevelOnTouch = false;

    // The player behaviours' aiming (stick, touch and auto-target): off unless a game turns it on.
    bool AimingEnabled = false;
    VideoOfferSettings VideoOffers;
};

/// The game's settings, or null while none is installed.
GameSettings* GetGameSettings();
/// Installs the settings the process-wide pointer reaches (null clears it); answers the previous.
GameSettings* SetGameSettings(GameSettings* settings);
