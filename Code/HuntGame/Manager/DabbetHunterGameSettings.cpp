#include "HuntGame/Manager/DabbetHunterGameSettings.h"

#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestGame/Manager/Game/cGameBase.h"

namespace
{
/// 1 while the game plays a level of a runner set; 0 without a game.
bool IsPlayingRunner()
{
    cGameBase* game = GetGame();
    return game && game->IsPlayingRunnerLevel() == 1;
}
} // namespace

DabbetHunterGameSettings::DabbetHunterGameSettings() : RunnerGravity(1800.0f)
{
    m_Gravity = 1350.0f;
    m_bGestureParticles = false;
    const float tilt[3] = {0.1f, 0.1f, 1.0f};
    const float tiltMid[3] = {-0.55f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        m_TiltRange[i] = tilt[i];
        m_TiltRangeMid[i] = tiltMid[i];
    }
    // The movement vector is always (+-256, 580): minimum and maximum are the same.
    SwipeJumpMinX = SwipeJumpMaxX = 256.0f;
    SwipeJumpMinY = SwipeJumpMaxY = 580.0f;
    const float launch[4] = {0.0f, 704.0f, 704.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        m_TuningFloats8[i] = launch[i];
    GestureHoldTime = 0.6f;
    GestureTapTime = 0.4f;

    // The behaviour switches, in member order after the debug information switches.
    AirSideKickOnSwipe = 0;
    DiagonalSwipeAirSpecial = 1;
    UpSwipeAirSpecial = 0;
    HoldForJetPack = 0;
    m_GameSwitches1[0] = 0;
    m_GameSwitches1[1] = 0;
    m_bMusicOn = true;
    GestureTapEnabled = 1;
    GestureHoldEnabled = 1;
    SwipeDoubleJump = 0;
    SlamEnabled = 0;
    DeepFallAirSpecial = 0;
    FullScreenGestures = 1;
    m_GameSwitches2[0] = 0;
    m_GameSwitches2[1] = m_GameSwitches2[2] = m_GameSwitches2[3] = 1;
    // The player's movement vector is fixed, not scaled by the swipe.
    SwipeJumpScaling = 0;
    m_bSplashScreens = false;
}

float DabbetHunterGameSettings::GetGravity()
{
    return IsPlayingRunner() ? RunnerGravity : m_Gravity;
}

void DabbetHunterGameSettings::GetJumpPair(float* first, float* second)
{
    const Vector2& pair = GetHuntJumpPair();
    if (first)
        *first = pair.x;
    if (second)
        *second = pair.y;
}

bool DabbetHunterGameSettings::DampRunEntry()
{
    cGameBase* game = GetGame();
    return game && game->GetControlMethod() == kControlGesture;
}

bool DabbetHunterGameSettings::IsRunnerQuery()
{
    return IsPlayingRunner();
}

bool DabbetHunterGameSettings::WallControlsEnabled()
{
    return !IsPlayingRunner();
}

bool DabbetHunterGameSettings::AllowsWallGrab()
{
    return !IsPlayingRunner();
}
