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

    // The switch run (position, value); every other position keeps the framework's value.
    // Among them: diagonal swipes make air specials (7), the music is on (12), taps and holds
    // are gestures (13, 14), gestures take the full screen (18), no gesture particles (50) and
    // no splash screens (67).
    static const struct
    {
        int position;
        bool on;
    } kSwitches[] = {
        {7, true},   {8, false},  {9, false},  {10, false}, {11, false}, {12, true},  {13, true},
        {14, true},  {15, false}, {16, false}, {17, false}, {18, true},  {19, false}, {20, true},
        {21, true},  {22, true},  {23, true},  {24, false}, {25, true},  {27, false}, {29, false},
        {30, true},  {31, true},  {37, false}, {40, false}, {50, false}, {55, false}, {56, false},
        {57, true},  {58, true},  {59, false}, {60, true},  {62, false}, {63, false}, {67, false},
    };
    for (const auto& entry : kSwitches)
        m_SwitchRun[entry.position] = entry.on;
    // The World's skip switch: a touch ends the level where the pause check is off.
    SkipLevelOnTouch = true;
    // The player's movement vector is fixed, not scaled by the swipe.
    SwipeJumpScaling = 0;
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
