/*
 * Holds the game's tunable values, fills them with framework defaults and offers some of them to a
 * property visitor for reading or editing. One object at a time is installed as the current
 * settings through a global pointer that does not own it. The constructor does not install the
 * object, so SetGameSettings must be called before GetGameSettings answers it. The gesture query
 * also depends on the game object's control method, while the last two queries answer a fixed no.
 */
#include "KestGame/Manager/Game/GameSettings.h"

#include "KestGame/Manager/Game/cGameBase.h"

#include <algorithm>

namespace
{
GameSettings* g_GameSettings = nullptr;

// Over the 0 to 1 ranges used below, a step of 0.02 gives 50 steps from end to end.
const float kVolumeStep = 0.02f;
const float kTiltStep = 0.02f;
}  // namespace

GameSettings* GetGameSettings()
{
    return g_GameSettings;
}

GameSettings* SetGameSettings(GameSettings* settings)
{
    // Handing back the previous object lets a caller install another for a while and then restore
    // it. Neither object is deleted.
    GameSettings* previous = g_GameSettings;
    g_GameSettings = settings;
    return previous;
}

// Several of these values are repeated as defaults in VisitProperties: tutorials on, volumes 1,
// gravity 850, tilt range 1 and tilt middle 0. Change both places together.
GameSettings::GameSettings()
    : m_bTutorialsEnabled(true),
      m_MasterVolume(1.0f),
      m_MusicVolume(1.0f),
      m_SfxVolume(1.0f),
      m_TuningInt4(0),
      m_Gravity(850.0f),
      SwipeJumpMinX(108.0f),
      SwipeJumpMinY(365.0f),
      SwipeJumpMaxX(123.0f),
      SwipeJumpMaxY(270.0f),
      GestureHoldTime(0.5f),
      GestureTapTime(0.16f),
      GestureSidewaysThreshold(0.4f),
      GestureUpThreshold(0.9f),
      GestureDownThreshold(-0.7f),
      m_TuningFloat(0.0459559f),
      m_TuningInt5(0)
{
    m_TuningInts[0] = 0;
    m_TuningInts[1] = -1;
    m_TuningInts[2] = 0;
    // A vector of length 1, held apart from the 850 in m_Gravity.
    m_GravityDirection[0] = 0.0f;
    m_GravityDirection[1] = -1.0f;
    const float eight[4] = {0.0f, 350.0f, 350.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        m_TuningFloats8[i] = eight[i];
    for (int i = 0; i < 3; ++i)
    {
        m_TiltRange[i] = 1.0f;
        m_TiltRangeMid[i] = 0.0f;
    }
    const uint8_t text[4] = {255, 255, 255, 255};
    // Differs from the text colour only in its last byte, 55 against 255.
    const uint8_t shadow[4] = {255, 255, 255, 55};
    for (int i = 0; i < 4; ++i)
    {
        m_LoadingTextColour[i] = text[i];
        m_LoadingShadowColour[i] = shadow[i];
    }
    m_Switches2[0] = m_Switches2[1] = false;
    const float thirteen[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.05f, 0.65f, 3.0f, 0.03f};
    for (int i = 0; i < 8; ++i)
        m_TuningFloats13[i] = thirteen[i];
    // The switch run: off but for the framework's ones.
    std::fill(m_SwitchRun, m_SwitchRun + kSwitchRunLength, false);
    // These positions are set after the fill, which would otherwise switch them off again. Nothing
    // checks the index, so each must stay below kSwitchRunLength; the highest here is 67.
    static const int kOn[] = {11, 12, 19, 20, 21, 22, 48, 50, 51, 52, 53, 67};
    for (int position : kOn)
        m_SwitchRun[position] = true;
    m_JumpPair[0] = 123.0f;
    m_JumpPair[1] = 700.0f;
    m_Counts[0] = 25;
    m_Counts[1] = 25;
}

GameSettings::~GameSettings()
{
    // Only the installed object clears the pointer. Destroying one that has already been replaced
    // leaves its successor in place, and destroying the current one makes GetGameSettings answer
    // null instead of a dangling pointer.
    if (g_GameSettings == this)
        g_GameSettings = nullptr;
}

void GameSettings::VisitProperties(PropertyVisitor* visitor)
{
    // The ids are static, so they are built once, on the first visit, and the addresses given to
    // the visitor stay valid after this method returns.
    static const TypeId kDebugCamera("dcmo");
    static const TypeId kMusicVolume("musv");
    static const TypeId kSfxVolume("sfxv");
    static const TypeId kGravity("grav");
    static const TypeId kAllObjectInfo("acif");
    static const TypeId kAllCharacterInfo("acin");
    static const TypeId kCollectableInfo("cifl");
    static const TypeId kObjectInfo("cinf");
    static const TypeId kTimingBars("timb");
    static const TypeId kTutorials("tuto");
    static const TypeId kGestureParticles("gpar");
    static const TypeId kTiltRange[3] = {TypeId("tlrx"), TypeId("tlry"), TypeId("tlrz")};
    static const TypeId kTiltMid[3] = {TypeId("tlmx"), TypeId("tlmy"), TypeId("tlmz")};
    static const char* const kTiltRangeNames[3] = {"TiltRangeX", "TiltRangeY", "TiltRangeZ"};
    static const char* const kTiltMidNames[3] = {"TiltRangeMidX", "TiltRangeMidY", "TiltRangeMidZ"};
    static const TypeId kInvincibility("ivcb");

    // Each visit passes the address of the live member, so a value the visitor writes there
    // changes this object directly.
    visitor->VisitBool(&kDebugCamera, "Debug Camera Mode", "Debug Camera Mode", &m_bDebugCameraMode, false, false);
    visitor->VisitFloat(&kMusicVolume, "MusicVolume", "MusicVolume", &m_MusicVolume, 1.0f, 0.0f, 1.0f, kVolumeStep);
    visitor->VisitFloat(&kSfxVolume, "SfxVolume", "SfxVolume", &m_SfxVolume, 1.0f, 0.0f, 1.0f, kVolumeStep);
    // After the member come its default, 850, then the limits -1000 and 10000 and the step of 10.
    visitor->VisitFloat(&kGravity, "Gravity", "Gravity", &m_Gravity, 850.0f, -1000.0f, 10000.0f, 10.0f);
    visitor->VisitBool(&kAllObjectInfo, "All GameObjectHandle Info", "All GameObjectHandle Info",
                       &m_bAllGameObjectHandleInfo, false, false);
    visitor->VisitBool(&kAllCharacterInfo, "All Character Info", "All Character Info", &m_bAllCharacterInfo, false,
                       false);
    visitor->VisitBool(&kCollectableInfo, "Collectable Info", "Collectable Info", &m_bCollectableInfo, false, false);
    visitor->VisitBool(&kObjectInfo, "GameObjectHandle Info", "GameObjectHandle Info", &m_bGameObjectHandleInfo,
                       false, false);
    visitor->VisitBool(&kTimingBars, "Timing bars", "Timing bars", &m_bTimingBars, false, false);
    visitor->VisitBool(&kTutorials, "Tutorials enabled", "Tutorials enabled", &m_bTutorialsEnabled, true, false);
    visitor->VisitBool(&kGestureParticles, "Gesture particles", "Gesture particles", &m_bGestureParticles, true,
                       false);
    // The id, the name and the member share one index, so the arrays must keep the same x, y, z
    // order: i = 1 pairs "tlry" with "TiltRangeY" and m_TiltRange[1].
    for (int i = 0; i < 3; ++i)
        visitor->VisitFloat(&kTiltRange[i], kTiltRangeNames[i], kTiltRangeNames[i], &m_TiltRange[i], 1.0f, 0.0f,
                            1.0f, kTiltStep);
    for (int i = 0; i < 3; ++i)
        visitor->VisitFloat(&kTiltMid[i], kTiltMidNames[i], kTiltMidNames[i], &m_TiltRangeMid[i], 0.0f, 0.0f, 1.0f,
                            kTiltStep);
    visitor->VisitBool(&kInvincibility, "Debug Invincibility", "Debug Invincibility", &m_bInvincibility, false, false);
}

bool GameSettings::ShowGestureParticles()
{
    cGameBase* game = GetGame();
    // The game is tested before its control method is asked for, so without a game object the
    // answer is false even with the switch on.
    return m_bGestureParticles && game && game->GetControlMethod() == kControlGesture;
}

void GameSettings::GetJumpPair(float* first, float* second)
{
    // Either pointer may be null to skip that half. The constructor's pair is 123 and 700.
    if (first)
        *first = m_JumpPair[0];
    if (second)
        *second = m_JumpPair[1];
}

bool GameSettings::TapAirSpecial(GameCharacter* character)
{
    (void)character;
    // The character is not read, so the answer is no for each one, null included.
    return false;
}

bool GameSettings::UpSwipeAlwaysAirSpecial(GameCharacter* character)
{
    (void)character;
    // Likewise a fixed no, whichever character is passed.
    return false;
}
