// The hunt game's settings as the running hunt game publishes them: the hunt's defaults, the
// gravity of runner levels and the player behaviours' queries.

#include "HuntGame/Manager/DabbetHunterGameSettings.h"
#include "HuntGame/Objects/HuntLevelLinks.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{
/// The hunt game with its services table installed, as its Init installs it.
class ServicedHuntGame : public DabbetHunterGame
{
public:
    // Construction and destruction pair the install with its removal, so resetting m_Game is
    // enough to take the services table away with the game.
    ServicedHuntGame() { InstallObjectServices(); }
    ~ServicedHuntGame() override { UninstallObjectServices(); }
};

class DabbetHunterGameSettingsTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        // The base fixture is set up first, and the types and the level class are registered
        // before the game is made and the catalogue is read, so that both find their classes.
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterTestLevelClass();
        m_Game.reset(new ServicedHuntGame());
        Write("Levels/Levels.xml", TestCatalogueXml());
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    }
    // The game is destroyed before the base fixture is taken down. A test that has already reset
    // the pointer is no problem, since resetting an empty one does nothing.
    void BeforeTearDown() override { m_Game.reset(); }
    // Makes a catalogue level current without pushing a world or a loading screen, which is enough
    // for the settings' queries. A failed ASSERT here leaves this helper but not the calling test,
    // whose body runs on with the earlier level.
    void PlayLevel(const char* set, const char* name)
    {
        Level* level = m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId(set), name);
        ASSERT_NE(nullptr, level);
        m_Game->GetLevelMgr().SetCurrentLevel(level);
    }

    std::unique_ptr<DabbetHunterGame> m_Game;
};
} // namespace

TEST_F(DabbetHunterGameSettingsTest, TheGamePublishesTheHuntsDefaults)
{
    GameSettings* settings = GetGameSettings();
    // Addresses are compared, not values: the published settings are the game's own object, so
    // writing through either pointer changes both views.
    ASSERT_EQ(&m_Game->GetHuntSettings(), settings);
    // The hunt's objects ask the game's links for the level and HUD; without the game, nothing.
    HuntLevelLinks* links = GetHuntLevelLinks();
    // From here on links is just an old address to compare with and must not be called through,
    // and settings has to be fetched again.
    m_Game.reset();
    HuntLevelLinks* neutral = GetHuntLevelLinks();
    EXPECT_NE(links, neutral);
    EXPECT_EQ(0, neutral->SlideInTopCentre());
    // A plain DabbetHunterGame, without the services table, already publishes its settings and
    // links, so neither depends on InstallObjectServices.
    m_Game.reset(new DabbetHunterGame());
    settings = GetGameSettings();
    ASSERT_EQ(&m_Game->GetHuntSettings(), settings);
    EXPECT_NE(neutral, GetHuntLevelLinks());
    EXPECT_FLOAT_EQ(1350.0f, settings->m_Gravity);
    EXPECT_FALSE(settings->m_bGestureParticles);
    const float tilt[3] = {0.1f, 0.1f, 1.0f};
    const float tiltMid[3] = {-0.55f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(tilt[i], settings->m_TiltRange[i]);
        EXPECT_FLOAT_EQ(tiltMid[i], settings->m_TiltRangeMid[i]);
    }
    EXPECT_FLOAT_EQ(256.0f, settings->SwipeJumpMinX);
    EXPECT_FLOAT_EQ(580.0f, settings->SwipeJumpMinY);
    EXPECT_FLOAT_EQ(256.0f, settings->SwipeJumpMaxX);
    EXPECT_FLOAT_EQ(580.0f, settings->SwipeJumpMaxY);
    const float launch[4] = {0.0f, 704.0f, 704.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(launch[i], settings->m_TuningFloats8[i]);
    EXPECT_FLOAT_EQ(0.6f, settings->GestureHoldTime);
    EXPECT_FLOAT_EQ(0.4f, settings->GestureTapTime);
    float first = 0.0f, second = 0.0f;
    settings->GetJumpPair(&first, &second);
    EXPECT_FLOAT_EQ(256.0f, first);
    // The second value is 440, not the 580 of SwipeJumpMinY, so the pair cannot be replaced by the
    // swipe minimums although its first value matches.
    EXPECT_FLOAT_EQ(440.0f, second);
    // No gesture particles under any control method.
    EXPECT_FALSE(settings->ShowGestureParticles());

    m_Game.reset();
    // Without a game the settings are null, unlike the links, which fall back to a neutral object.
    // Code that may run outside a game has to check this pointer.
    EXPECT_EQ(nullptr, GetGameSettings());
}

TEST_F(DabbetHunterGameSettingsTest, RunnerLevelsFallFasterAndTurnTheRunnerQueries)
{
    // The pointer is fetched once and kept across the level changes: the answers below follow the
    // current level at the time of the call.
    GameSettings* settings = GetGameSettings();
    PlayLevel("Story", "J1");
    EXPECT_FLOAT_EQ(1350.0f, settings->GetGravity());
    EXPECT_FALSE(settings->IsRunnerQuery());
    EXPECT_TRUE(settings->WallControlsEnabled());
    EXPECT_TRUE(settings->AllowsWallGrab());
    // The game objects ask through the game's services table.
    GameObjectServices* services = GetGameObjectServices();
    EXPECT_EQ(1, services->AllowsWallGrab());

    PlayLevel("Runner", "JR1");
    EXPECT_FLOAT_EQ(1800.0f, settings->GetGravity());
    EXPECT_TRUE(settings->IsRunnerQuery());
    EXPECT_FALSE(settings->WallControlsEnabled());
    EXPECT_FALSE(settings->AllowsWallGrab());
    EXPECT_EQ(0, services->AllowsWallGrab());
    // The "Gravity" property still reads what was set.
    settings->m_Gravity = 900.0f;
    // The 900 was written while a runner level was current and shows up again on the story level,
    // so the runner's gravity is worked out on reading and does not overwrite m_Gravity.
    PlayLevel("Story", "J1");
    EXPECT_FLOAT_EQ(900.0f, settings->GetGravity());

    EXPECT_TRUE(settings->RunnerJumpOnce());
    EXPECT_FALSE(settings->KnockBackOnHit());
    EXPECT_TRUE(settings->UseTakeHitVolumes());
    EXPECT_TRUE(settings->DampRunEntry());  // gestures
    // The hunt's reset of the controls ends on the virtual pad.
    m_Game->ResetToVirtualPad();
    // Pins the control method first, so that the changed DampRunEntry answer below can be put down
    // to leaving gestures.
    ASSERT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_FALSE(settings->DampRunEntry());
}

TEST_F(DabbetHunterGameSettingsTest, TheHuntSetsItsPositionsOfTheSwitchRunAndLeavesTheRest)
{
    const std::map<int, bool> hunt = {
        {7, true},   {8, false},  {9, false},  {10, false}, {11, false}, {12, true},  {13, true},
        {14, true},  {15, false}, {16, false}, {17, false}, {18, true},  {19, false}, {20, true},
        {21, true},  {22, true},  {23, true},  {24, false}, {25, true},  {27, false}, {29, false},
        {30, true},  {31, true},  {37, false}, {40, false}, {50, false}, {55, false}, {56, false},
        {57, true},  {58, true},  {59, false}, {60, true},  {62, false}, {63, false}, {67, false},
    };
    // A default-built GameSettings supplies the expected values for positions the hunt leaves
    // alone, so a changed framework default needs no edit in the table above.
    const GameSettings framework;
    const GameSettings& settings = m_Game->GetHuntSettings();
    // Stops the test if the run changes length, since the positions in the table would then have
    // to be checked again.
    ASSERT_EQ(69, GameSettings::kSwitchRunLength);
    for (int position = 0; position < GameSettings::kSwitchRunLength; ++position)
    {
        const auto set = hunt.find(position);
        // Position 8 is in the table as false, so false is expected whatever the framework holds;
        // position 26 is absent, so the framework's own value is expected.
        const bool expected = set != hunt.end() ? set->second : framework.m_SwitchRun[position];
        EXPECT_EQ(expected, settings.m_SwitchRun[position]) << "position " << position;
    }
    // The named switches read their positions.
    EXPECT_TRUE(settings.DiagonalSwipeAirSpecial);
    EXPECT_TRUE(settings.m_bMusicOn);
    EXPECT_TRUE(settings.GestureTapEnabled);
    EXPECT_TRUE(settings.GestureHoldEnabled);
    EXPECT_TRUE(settings.FullScreenGestures);
    EXPECT_FALSE(settings.m_bGestureParticles);
    EXPECT_FALSE(settings.m_bSplashScreens);
    EXPECT_TRUE(settings.m_bSaveEnabled);
    // The World's switch after the run is on; its pause check stays the framework's.
    EXPECT_FALSE(framework.SkipLevelOnTouch);
    EXPECT_TRUE(settings.SkipLevelOnTouch);
    EXPECT_TRUE(settings.PauseCheckEnabled);
}
