/*
 * Checks the game object from its cameras and first screen through the per-frame update and the
 * start of play to control methods and audio. The fixture gives every test a fresh TestGame, which
 * logs its steps by name, while the test states write to a separate event list; tests clear these
 * logs and then compare what one call adds. Where a bare state stack is needed after Init, the
 * states it pushed are removed first. In the threaded tests a loader thread runs StartPlay while
 * the test thread calls Update, and atomic phase values hold each side at a known point.
 */
#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "Platform/PlatformOfferWall.h"
#include "KestEngine/Base/EngineCore.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace
{
class GameTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, CountingFileSystem>
{
protected:
    // The game gets the address of the fixture's event list, so states made by it and states made
    // by a test can write to one sequence.
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        GetPlatformOnline().Reset();
        GetPlatformOfferWall().Reset();
        m_Game.reset(new TestGame());
        m_Game->m_StateEvents = &m_Events;
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// Writes an asset-group node file holding one scene node.
    void WriteAssetGroup(const std::string& name)
    {
        Write(name, "<KestXMLNodeFile Version=\"1\"><scnn Name=\"asset\"/></KestXMLNodeFile>");
    }

    // The names run from the bottom of the stack to the top, so the last one is the state in
    // front.
    std::vector<std::string> StateNames()
    {
        std::vector<std::string> names;
        for (GameState* state : m_Game->GetStates())
            names.push_back(state->GetName());
        return names;
    }

    // Declared before the game, because the game and its states hold a pointer to it and must be
    // gone before it is.
    StateEvents m_Events;
    std::unique_ptr<TestGame> m_Game;
};

// ---------------------------------------------------------------------------
// Cameras
// ---------------------------------------------------------------------------

struct CameraCase
{
    // The world bounds are expected of cameras 0 and 2, the hud bounds of cameras 1 and 3.
    int width;
    int height;
    CameraBounds world;
    CameraBounds hud;
};

// A failed ASSERT in here leaves this helper but not the test that called it, so the remaining
// cameras are still checked. The small tolerance allows for the division by the screen scale.
void ExpectBounds(KestCamera* camera, const CameraBounds& expected, const char* what)
{
    CameraBounds bounds;
    ASSERT_EQ(1, camera->GetOrthographic(bounds));
    EXPECT_NEAR(expected.left, bounds.left, 1e-3f) << what;
    EXPECT_NEAR(expected.right, bounds.right, 1e-3f) << what;
    EXPECT_NEAR(expected.bottom, bounds.bottom, 1e-3f) << what;
    EXPECT_NEAR(expected.top, bounds.top, 1e-3f) << what;
}

TEST_F(GameTest, CamerasFitTheScreenAndDrawOneLayerEach)
{
    // The world view takes the screen size as it is, while the hud view fits a 480 by 320 area and
    // shows more on the longer side. For 1136x640 the scale is 2, so 568 units fit across and the
    // spare 88 are split into 44 on each side: -44 to 524. For 1024x768 the width decides: 360
    // units fit down, and the spare 40 give -20 to 340.
    const CameraCase cases[] = {
        {480, 320, CameraBounds(0, 480, 320, 0), CameraBounds(0, 480, 320, 0)},
        {1136, 640, CameraBounds(0, 1136, 640, 0), CameraBounds(-44, 524, 320, 0)},
        {1024, 768, CameraBounds(0, 1024, 768, 0), CameraBounds(0, 480, 340, -20)},
    };
    for (const CameraCase& c : cases)
    {
        m_Graphics->m_Width = c.width;
        m_Graphics->m_Height = c.height;
        // One game is set up for three sizes in turn, so SetupCameras has to work the bounds out
        // again at every call and not just at the first.
        m_Game->SetupCameras();
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ExpectBounds(m_Game->GetCamera(0), c.world, (size + " camera 0").c_str());
        ExpectBounds(m_Game->GetCamera(2), c.world, (size + " camera 2").c_str());
        ExpectBounds(m_Game->GetCamera(1), c.hud, (size + " camera 1").c_str());
        ExpectBounds(m_Game->GetCamera(3), c.hud, (size + " camera 3").c_str());
    }
    for (int i = 0; i < cGameBase::kCameraCount; ++i)
    {
        // A camera draws the layer with its own number and no other; camera 1, for example,
        // answers true for layer 1 alone.
        for (int layer = 0; layer < KestCamera::kRenderLayerCount; ++layer)
            EXPECT_EQ(layer == i, m_Game->GetCamera(i)->IsLayerEnabled(layer)) << "camera " << i << " layer " << layer;
        EXPECT_EQ(2, m_Game->GetCamera(i)->GetState());
    }
    float colour[4];
    float depth;
    EXPECT_FALSE(m_Game->GetCameraSet().GetClearColour(colour));
    EXPECT_FALSE(m_Game->GetCameraSet().GetClearDepth(&depth));
    EXPECT_TRUE(m_Game->GetCameraSet().IsActive());
    const std::vector<KestViewport*>& active = m_Graphics->GetActiveViewports();
    EXPECT_NE(active.end(), std::find(active.begin(), active.end(), &m_Game->GetCameraSet()));
}

// One side of zero is enough to refuse the fit. The second call must leave the bounds of the first
// one standing, since a scale taken from a width of 0 would give no usable view.
TEST_F(GameTest, ZeroScreenSizeKeepsTheCameraBounds)
{
    m_Graphics->m_Width = 1136;
    m_Graphics->m_Height = 640;
    m_Game->SetupCameras();
    // Created after the first, successful setup, so the message looked for below belongs to the
    // second call.
    KestTestLog log;
    m_Graphics->m_Width = 0;
    m_Game->SetupCameras();
    ExpectBounds(m_Game->GetCamera(0), CameraBounds(0, 1136, 640, 0), "camera 0");
    ExpectBounds(m_Game->GetCamera(1), CameraBounds(-44, 524, 320, 0), "camera 1");
    EXPECT_TRUE(log.Contains("cannot fit the cameras"));
}

// ---------------------------------------------------------------------------
// Init and Update
// ---------------------------------------------------------------------------

// What one game leaves is its own: the next game object of the process starts from nothing of
// it (the page its front end opens on, the count of killed players, the level camera).
TEST_F(GameTest, ANewGameStartsFromNoneOfTheStateAnEarlierGameLeft)
{
    m_Game->SetFrontEndPageToOpen(11);
    m_Game->SetKilledCharacterCount(4);
    // The level camera's state is reached through a free function and not through the game, so it
    // does not vanish with the game object by itself.
    GetLevelCameraState().position = Vector3(300.0f, 40.0f, 0.0f);
    // The old game is destroyed in a statement of its own. With the next line alone, the new game
    // would be constructed while the old one was still alive.
    m_Game.reset();
    m_Game.reset(new TestGame());
    EXPECT_EQ(0, m_Game->GetFrontEndPageToOpen());
    EXPECT_EQ(0, m_Game->GetKilledCharacterCount());
    EXPECT_EQ(0.0f, GetLevelCameraState().position.x);
    EXPECT_EQ(0.0f, GetLevelCameraState().position.y);
}

// Init leaves three things behind that are checked here: the lock, a loading screen bound for the
// front end, and a progress listener on the online services.
TEST_F(GameTest, InitCreatesTheGameLockAndGoesToTheFrontEnd)
{
    EXPECT_EQ(1, m_Game->Init(1));
    EXPECT_NE(nullptr, m_Game->GetGameLock());
    LoadingScreen* loading = m_Game->FindLoadingScreenState();
    ASSERT_NE(nullptr, loading);
    EXPECT_EQ(kLoadToFrontEnd, loading->GetDestination());
    EXPECT_EQ(1, m_Game->GetFrontEndPageToOpen());
    // The listener sits on the running engine's online services, not on the stand-in.
    KestOnline* online = GetEngine()->GetOnline();
    ASSERT_NE(nullptr, online);
    EXPECT_EQ(online, &GetActiveOnline());
    EXPECT_EQ(1u, online->GetProgressListenerCount());
    EXPECT_EQ(0u, GetPlatformOnline().GetProgressListenerCount());

    // The listener reaches the game; Shutdown removes it.
    online->SetAchievementProgress("Hunter", 40.0f);
    // The step text holds the name and value that arrived, which shows that the listener passes
    // the call on to this game.
    EXPECT_EQ(1, m_Game->CountStep("progress:Hunter:40"));
    m_Game->Shutdown();
    // The online object belongs to the engine and is still there after Shutdown, so a listener
    // left on it would point to a game that has ended.
    EXPECT_EQ(0u, online->GetProgressListenerCount());
}

class SplashGame : public TestGame
{
public:
    int m_Splashes = 0;

protected:
    // Hands out a splash screen while the counter lasts and then nullptr, which tells the game
    // that there are no more. The caller's index moves on only when a screen was really made.
    GameState* LoadNextSplashScreen(int* nextIndex) override
    {
        if (m_Splashes == 0)
            return nullptr;
        --m_Splashes;
        ++*nextIndex;
        return new TestState("SplashScreen", nullptr);
    }
};

TEST_F(GameTest, FirstScreenIsASplashScreenWhenThereIsOneElseTheFrontEnd)
{
    // The second case has the switch on but no screen to show, the third has a screen but the
    // switch off. Both must fall through to the loading screen.
    struct Case
    {
        bool splashSwitch;
        int splashes;
        const char* expected;
    } cases[] = {
        {true, 1, "SplashScreen"},
        {true, 0, "LoadingScreen"},
        {false, 1, "LoadingScreen"},
    };
    for (const Case& c : cases)
    {
        SplashGame game;
        game.m_Settings.m_bSplashScreens = c.splashSwitch;
        game.m_Splashes = c.splashes;
        EXPECT_EQ(1, game.Init(1));
        ASSERT_EQ(1u, game.GetStates().size());
        EXPECT_STREQ(c.expected, game.GetTopState()->GetName()) << c.splashSwitch << " " << c.splashes;
    }
}

// Compares a whole frame with the free lock, step by step. The order matters because a change of
// order in Update shows up here as a changed list.
TEST_F(GameTest, UpdateRunsItsStepsInOrderWhileTheLockIsFree)
{
    ASSERT_EQ(1, m_Game->Init(1));
    // The loading screen from Init would begin the start of play at its first update and add steps
    // of its own, so it makes way for a plain recording state.
    m_Game->RemoveAllStates();
    m_Game->PushState(new TestState("S", &m_Events), kPlaceTop);
    m_Game->m_Settings.m_bTimingSwitch = true;
    for (int i = 0; i < 4; ++i)
        m_Engine->Tick();  // the engine is running from its fourth frame
    ASSERT_EQ(EngineCore::kRunRunning, m_Engine->GetRunState());
    // Drops whatever Init and the ticks logged, so the two lists below describe a single frame.
    m_Game->ClearSteps();
    m_Events.clear();

    EXPECT_EQ(1, m_Game->Update());
    EXPECT_EQ((std::vector<std::string>{"controls", "music", "camera", "timing", "flush:particles",
                                        "flush:explosions", "flush:emitters", "flush:camerashakes",
                                        "flush:projectiles", "flush:weapons", "playtime"}),
              m_Game->Steps());
    EXPECT_EQ((std::vector<std::string>{"S:ract", "S:update"}), m_Events);
}

// While a loader holds the lock, Update must still animate the states but leave everything else
// alone. Coins and the pop-up flag are set up beforehand so that a frame with the free lock would
// have something visible to do.
TEST_F(GameTest, UpdateOnlyUpdatesTheStatesWhileAnotherThreadHoldsTheGameLock)
{
    ASSERT_EQ(1, m_Game->Init(1));
    m_Game->RemoveAllStates();
    m_Game->PushState(new TestState("S", &m_Events), kPlaceTop);
    m_Game->SetRewardPopUpFlag(true);
    GetPlatformOfferWall().AddCoins(10);
    m_Game->ClearSteps();

    // The phase is 1 once the helper holds the lock and 2 when the test lets it go. The test waits
    // for 1, so Update cannot run before the lock is really taken.
    std::atomic<int> phase{0};
    std::thread holder([&]() {
        m_Game->GetGameLock()->Lock();
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        m_Game->GetGameLock()->Unlock();
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    // Update must try the lock and not wait for it. If it waited, phase 2 would never be reached
    // and the test would hang.
    EXPECT_EQ(1, m_Game->Update());
    EXPECT_EQ(1, m_Game->Update());
    phase = 2;
    holder.join();

    EXPECT_TRUE(m_Game->Steps().empty());
    // Two frames give two updates but a single "S:ract", which comes once before the state's first
    // update.
    EXPECT_EQ((std::vector<std::string>{"S:ract", "S:update", "S:update"}), m_Events);
    EXPECT_EQ(10, GetPlatformOfferWall().TakeCoins(0));
}

// A second reward must not cover the one the player is looking at, so its pop-up goes directly
// below the coins-awarded state on top.
TEST_F(GameTest, OfferWallRewardGoesBelowACoinsAwardedStateOnTop)
{
    ASSERT_EQ(1, m_Game->Init(1));
    m_Game->RemoveAllStates();
    m_Game->PushState(new TestState("S", &m_Events), kPlaceTop);
    GameState* shown = new TestState("CoinsAwardedState", &m_Events);
    m_Game->PushState(shown, kPlaceTop);

    // Without the flag the coins wait.
    GetPlatformOfferWall().AddCoins(25);
    m_Game->Update();
    EXPECT_EQ(0, m_Game->CountStep("coins:3:25:2:0"));

    m_Game->SetRewardPopUpFlag(true);
    m_Game->Update();
    // The coins from the earlier frame are still waiting and are picked up now. The 25 in the step
    // text is their number.
    EXPECT_EQ(1, m_Game->CountStep("coins:3:25:2:0"));
    EXPECT_EQ((std::vector<std::string>{"S", "CoinsAwardedState", "CoinsAwardedState"}), StateNames());
    EXPECT_EQ(shown, m_Game->GetTopState());
    EXPECT_EQ(0, GetPlatformOfferWall().TakeCoins(0));

    // With no coins-awarded state on the stack the pop-up goes on top.
    m_Game->RemoveAllStates();
    // The pop-up flag is still set from above, so new coins alone are enough to bring the next
    // pop-up.
    GetPlatformOfferWall().AddCoins(5);
    m_Game->Update();
    EXPECT_EQ((std::vector<std::string>{"CoinsAwardedState"}), StateNames());
}

// Coins may leave the offer wall only once the pop-up that awards them exists; otherwise a failed
// pop-up would lose them.
TEST_F(GameTest, OfferWallCoinsStayWhenTheirPopUpCannotBeMade)
{
    ASSERT_EQ(1, m_Game->Init(1));
    m_Game->SetRewardPopUpFlag(true);
    m_Game->m_bMakePopUps = false;
    GetPlatformOfferWall().AddCoins(30);
    m_Game->Update();
    // TakeCoins(0) answers the number waiting without removing any, so the 30 coins are still
    // there for the Update that follows.
    EXPECT_EQ(30, GetPlatformOfferWall().TakeCoins(0));
    m_Game->m_bMakePopUps = true;
    m_Game->Update();
    EXPECT_EQ(0, GetPlatformOfferWall().TakeCoins(0));
    EXPECT_NE(nullptr, m_Game->FindCoinsAwardedState());
}

// The offset is in seconds, but just its whole minutes count: 90 / 60 is 1, so the game clock runs
// 60 seconds ahead.
TEST_F(GameTest, ClockOffsetMovesTheGameClockByWholeMinutes)
{
    m_Game->SetClockOffset(90);
    // The real clock may tick during Update, so it is read on both sides of the call and the
    // result has to lie between the two.
    const time_t before = GetEngine()->GetClock()->GetCalendarSeconds();
    m_Game->Update();
    const time_t after = GetEngine()->GetClock()->GetCalendarSeconds();
    EXPECT_GE(m_Game->GetGameClock(), before + 60);
    EXPECT_LE(m_Game->GetGameClock(), after + 60);

    // The shift is kept between frames, but a new offset counts from the next frame on.
    for (int offset : {-150, 0, 3600})
    {
        m_Game->SetClockOffset(offset);
        const time_t from = GetEngine()->GetClock()->GetCalendarSeconds();
        m_Game->Update();
        const time_t to = GetEngine()->GetClock()->GetCalendarSeconds();
        EXPECT_GE(m_Game->GetGameClock(), from + offset / 60 * 60) << offset;
        EXPECT_LE(m_Game->GetGameClock(), to + offset / 60 * 60) << offset;
    }
}

TEST_F(GameTest, AnotherThreadReadsTheGameClockWhileTheFramesStepIt)
{
    // A loader thread stamps what it makes with the game clock while the main thread's frames
    // step it: every read is a whole time of this run.
    m_Game->Update();
    const time_t start = GetEngine()->GetClock()->GetCalendarSeconds();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    bool whole = true;
    std::thread loader([&]() {
        // The second condition makes sure of at least one read, even if the thread starts after
        // all the frames are over and stop is already set.
        while (!stop.load() || reads.load() == 0)
        {
            const time_t clock = m_Game->GetGameClock();
            // Both clocks count whole seconds and may tick between two readings, so one second of
            // slack is allowed on either side. A half-written value would fall far outside. The
            // flag needs no atomic, since it is read after the join.
            if (clock < start - 1 || clock > GetEngine()->GetClock()->GetCalendarSeconds() + 1)
                whole = false;
            reads.fetch_add(1);
        }
    });
    for (int frame = 0; frame < 30; ++frame)
        m_Game->Update();
    stop = true;
    loader.join();
    EXPECT_TRUE(whole);
    EXPECT_LT(0, reads.load());
}

// The finders go by a state's name, which is why a plain TestState can play the part of a
// level-win screen. With two of that name the search starts at the bottom and stops at the first.
TEST_F(GameTest, FindersAnswerTheBottomMostMatchAndPlayerStatsFollowThePopUps)
{
    TestState* first = new TestState("LevelWin", nullptr);
    m_Game->PushState(new TestState("World", nullptr), kPlaceTop);
    m_Game->PushState(first, kPlaceTop);
    m_Game->PushState(new TestState("LevelWin", nullptr), kPlaceTop);
    EXPECT_EQ(first, m_Game->FindLevelWinState());
    // Either a level-win or an extend-time state anywhere on the stack holds the player statistics
    // back; with an empty stack they may be shown.
    EXPECT_EQ(0, m_Game->CanShowPlayerStats());
    m_Game->RemoveAllStates();
    m_Game->PushState(new TestState("ExtendLevelTimeState", nullptr), kPlaceTop);
    EXPECT_EQ(0, m_Game->CanShowPlayerStats());
    m_Game->RemoveAllStates();
    EXPECT_EQ(1, m_Game->CanShowPlayerStats());
}

TEST_F(GameTest, AssetGroupsLoadAndUnloadAndSixMeansNone)
{
    WriteAssetGroup("Group.xml");
    // The answer 0 alone could also mean a failed read. The count on the next line shows that the
    // file was not even opened.
    EXPECT_EQ(0, m_Game->LoadAssetGroup("Group.xml", cGameBase::kAssetGroupNone));
    EXPECT_EQ(0, m_Main.Count("Group.xml"));
    m_Game->UnloadAssetGroup(cGameBase::kAssetGroupNone);

    EXPECT_EQ(1, m_Game->LoadAssetGroup("Group.xml", 4));
    EXPECT_EQ(1, m_Game->GetAssetGroup(4)->GetChildCount());
    m_Game->UnloadAssetGroup(4);
    EXPECT_EQ(0, m_Game->GetAssetGroup(4)->GetChildCount());

    KestTestLog log;
    // This file was never written, so the load fails and must leave the group without children.
    EXPECT_EQ(0, m_Game->LoadAssetGroup("Missing.xml", 3));
    EXPECT_EQ(0, m_Game->GetAssetGroup(3)->GetChildCount());
}

// Lets a test open and close the gate by a field, so that the time condition can be checked apart
// from it.
class SettledGame : public TestGame
{
public:
    int GetSettledGate() override { return m_Gate; }
    int m_Gate = 1;
};

TEST_F(GameTest, BottomStateSettlesAfterOneAndAHalfSecondsWhenTheGateIsOpen)
{
    SettledGame game;
    EXPECT_EQ(0, game.IsBottomStateSettled());
    TestState* bottom = new TestState("Bottom", nullptr);
    game.PushState(bottom, kPlaceTop);
    // 1.4 seconds are too few, and the further 0.1 brings the time to 1.5, which is enough. The
    // gate is open during both checks, so time alone makes the difference.
    bottom->AddTimeInState(1.4f);
    EXPECT_EQ(0, game.IsBottomStateSettled());
    bottom->AddTimeInState(0.1f);
    EXPECT_EQ(1, game.IsBottomStateSettled());
    // A closed gate wins even though the state has been there long enough.
    game.m_Gate = 0;
    EXPECT_EQ(0, game.IsBottomStateSettled());
}

TEST_F(GameTest, AdvancingTheClockAddsMinutesAndSaves)
{
    m_Game->SetClockOffset(30);
    m_Game->AdvanceClock(2);
    // The argument is in minutes and the offset in seconds: 30 + 2 * 60 = 150.
    EXPECT_EQ(150, m_Game->GetClockOffset());
    EXPECT_EQ(1, m_Game->CountStep("save"));
}

// ---------------------------------------------------------------------------
// Start of play
// ---------------------------------------------------------------------------

TEST_F(GameTest, SecondStartOfPlayReadsNoTableAgain)
{
    Write("AppConfig.xml", "<AppConfig><iTunesId value=\"123456\"/></AppConfig>");
    WriteAssetGroup("ResidentAssets.xml");
    ASSERT_EQ(1, m_Game->Init(1));
    LoadingScreen* screen = m_Game->FindLoadingScreenState();
    ASSERT_NE(nullptr, screen);
    m_Game->ClearSteps();

    EXPECT_EQ(0, m_Game->StartPlay(screen));
    EXPECT_EQ("123456", m_Game->GetAppStoreId());
    EXPECT_EQ(1, m_Main.Count("AppConfig.xml"));
    EXPECT_EQ(1, m_Main.Count("ResidentAssets.xml"));
    EXPECT_EQ(1, m_Game->GetAssetGroup(cGameBase::kAssetGroupResident)->GetChildCount());
    EXPECT_TRUE(GetPlatformOnline().IsStarted());
    EXPECT_TRUE(m_Game->GetRewardPopUpFlag());
    // The saved game comes after the tables and missions, and the front end comes last, when
    // everything before it has been loaded.
    EXPECT_EQ((std::vector<std::string>{"controls", "weapons", "shop", "weaponmanagers", "inventories", "gameflow",
                                        "missions", "loadgame", "musiclist", "frontend"}),
              m_Game->Steps());

    // This puts up a new loading screen, which is why the screen is looked up again below instead
    // of using the earlier pointer.
    m_Game->ReturnToFrontEnd(1);
    m_Game->ClearSteps();
    EXPECT_EQ(0, m_Game->StartPlay(m_Game->FindLoadingScreenState()));
    EXPECT_EQ(1, m_Main.Count("AppConfig.xml"));
    EXPECT_EQ(1, m_Main.Count("ResidentAssets.xml"));
    EXPECT_EQ((std::vector<std::string>{"frontend"}), m_Game->Steps());
}

// Both destinations load the shared data if needed and then stop: no front end, no save and no
// World. The first pass does the loading and the second finds it done, hence the single read of
// AppConfig.xml.
TEST_F(GameTest, TestDestinationsReturnRightAfterTheFirstLoading)
{
    Write("AppConfig.xml", "<AppConfig><iTunesId value=\"1\"/></AppConfig>");
    for (int destination : {kLoadToTest3, kLoadToTest4})
    {
        LoadingScreen screen;
        screen.Setup(destination);
        m_Game->ClearSteps();
        EXPECT_EQ(0, m_Game->StartPlay(&screen));
        EXPECT_EQ(0, m_Game->CountStep("frontend"));
        EXPECT_EQ(0, m_Game->CountStep("save"));
        EXPECT_EQ(nullptr, m_Game->FindWorldState());
    }
    EXPECT_EQ(1, m_Main.Count("AppConfig.xml"));
}

TEST_F(GameTest, PlayWithoutAWorldLoadsThePlayAssetsAndPutsANewWorldAtTheBottom)
{
    WriteAssetGroup("PlayAssets.xml");
    ASSERT_EQ(1, m_Game->Init(1));
    // Removes the loading screen bound for the front end, so the one found after GoTo is the one
    // bound for play.
    m_Game->RemoveAllStates();
    m_Game->GoTo(kLoadToPlay);
    LoadingScreen* screen = m_Game->FindLoadingScreenState();
    ASSERT_NE(nullptr, screen);
    m_Game->ClearSteps();

    EXPECT_EQ(0, m_Game->StartPlay(screen));
    // The World goes in below the loading screen, which stays on top until it leaves by itself.
    EXPECT_EQ((std::vector<std::string>{"World", "LoadingScreen"}), StateNames());
    EXPECT_EQ(1, m_Main.Count("PlayAssets.xml"));
    EXPECT_EQ(1, m_Game->GetAssetGroup(cGameBase::kAssetGroupPlay)->GetChildCount());
    // Without a current level the World sets nothing up: no level start, no save.
    EXPECT_EQ(World::kPhasePlaying, m_Game->FindWorldState()->GetPhase());
    EXPECT_EQ(0, m_Game->CountStep("save"));
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());

    // With the World there, a second start neither loads the play assets nor makes another World.
    EXPECT_EQ(0, m_Game->StartPlay(screen));
    EXPECT_EQ(1, m_Main.Count("PlayAssets.xml"));
    EXPECT_EQ((std::vector<std::string>{"World", "LoadingScreen"}), StateNames());
}

// Stands for a World whose set-up goes wrong, so the path after a failed Initialise can be run.
class FailingWorld : public World
{
public:
    bool Initialise() override { return false; }
};

TEST_F(GameTest, FailedWorldInitialiseSkipsTheSaveButEndsTheLevelStart)
{
    m_Game->PushState(new FailingWorld(), kPlaceTop);
    // Set by hand, because no level start was requested here. The test is about StartPlay taking
    // the flag back even when the World fails.
    m_Game->SetLevelStartUnderWay(true);
    EXPECT_EQ(0, m_Game->StartPlay(nullptr));
    EXPECT_EQ(0, m_Game->CountStep("save"));
    // A start left under way would refuse every later level start.
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    // The World is moved on to its playing phase despite the failure, so it does not stay stuck in
    // its set-up.
    EXPECT_EQ(World::kPhasePlaying, m_Game->FindWorldState()->GetPhase());
}

// The screen needs two frames: the first update runs the whole start of play, and the second takes
// the finished screen off the stack.
TEST_F(GameTest, LoadingScreenStartsPlayThenLeavesThroughTheStateList)
{
    ASSERT_EQ(1, m_Game->Init(1));
    EXPECT_EQ(1, m_Game->Update());
    LoadingScreen* screen = m_Game->FindLoadingScreenState();
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->HasPlayStarted());
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
    EXPECT_EQ(1, m_Game->CountStep("frontend"));
    EXPECT_EQ(1, m_Game->Update());
    EXPECT_EQ(nullptr, m_Game->FindLoadingScreenState());
}

// The start of play on a loader thread holds the game lock through its loading: the main
// thread's updates meanwhile only update the states.
class SlowLoadingGame : public TestGame
{
public:
    // 0 before loading, 1 while the loader thread waits inside LoadMissions, 2 when the test lets
    // it go on.
    std::atomic<int> m_Phase{0};

protected:
    // Parks the loader in the middle of StartPlay, where it holds the game lock, so the test can
    // run frames at a known moment. The real step then follows as usual.
    bool LoadMissions() override
    {
        m_Phase = 1;
        while (m_Phase.load() != 2)
            std::this_thread::yield();
        return TestGame::LoadMissions();
    }
};

TEST_F(GameTest, ThreadedStartOfPlayHoldsTheGameLockWhileTheStatesKeepUpdating)
{
    std::unique_ptr<SlowLoadingGame> game(new SlowLoadingGame());
    // The fixture's game is destroyed before Init runs on this one, and the global settings are
    // then pointed at this game's own.
    m_Game.reset();
    SetGameSettings(&game->m_Settings);
    ASSERT_EQ(1, game->Init(1));
    game->RemoveAllStates();
    TestState* animating = new TestState("Animating", &m_Events, false);
    game->PushState(animating, kPlaceTop);
    LoadingScreen* screen = new TestLoadingScreen();
    screen->Setup(kLoadToPlay);
    game->PushState(screen, kPlaceTop);

    std::atomic<bool> loaded{false};
    std::thread loader([&]() {
        game->StartPlay(screen);
        loaded = true;
    });
    // Once phase 1 is seen, the loader is inside StartPlay and the lock is taken. Without this
    // wait the frames below might find it free.
    while (game->m_Phase.load() != 1)
        std::this_thread::yield();
    // The loader is parked and logs nothing meanwhile, so the step list can be cleared and read
    // here without a clash.
    game->ClearSteps();
    const int updatesBefore = animating->m_Updates;
    EXPECT_EQ(1, game->Update());
    EXPECT_EQ(1, game->Update());
    // Two frames, two updates: the state on screen keeps moving although the lock is held.
    EXPECT_EQ(updatesBefore + 2, animating->m_Updates);
    EXPECT_EQ(0, game->CountStep("controls"));
    EXPECT_EQ(0, game->CountStep("music"));
    game->m_Phase = 2;
    // The main thread keeps running its frames while the loader finishes.
    while (!loaded.load())
        game->Update();
    loader.join();

    // The loader put a World at the bottom; without a current level it has nothing to play
    // and finishes at its first update on the main thread.
    game->Update();
    EXPECT_EQ(nullptr, game->FindWorldState());
    game->ClearSteps();
    game->Update();
    // With the loader finished the lock is free, and the steps that were skipped during loading
    // come back.
    EXPECT_EQ(1, game->CountStep("controls"));
    game.reset();
}

// A World that the loader thread sets up slowly: the main thread's updates meanwhile leave it
// alone, and it plays once it is set up.
class WaitingWorld : public World
{
public:
    explicit WaitingWorld(std::atomic<int>* updatesWhileSettingUp) : m_pUpdatesWhileSettingUp(updatesWhileSettingUp) {}

    // Runs from 0 to 3: the loader has entered Initialise at 1, the test lets it go on at 2, and
    // the base class has finished setting up at 3.
    std::atomic<int> m_Stage{0};
    // Kept by the game: the World may finish and go with the main thread's next update.
    std::atomic<int>* m_pUpdatesWhileSettingUp;

    bool Initialise() override
    {
        m_Stage = 1;
        while (m_Stage.load() != 2)
            std::this_thread::yield();
        const bool ready = World::Initialise();
        // Set after World::Initialise has returned, so an update that arrives during the real
        // set-up is counted as too early as well.
        m_Stage = 3;
        return ready;
    }
    int Update() override
    {
        // Counts calls that come too early instead of failing on the spot, so the test can check
        // the total after the threads have joined.
        if (m_Stage.load() != 3)
            ++*m_pUpdatesWhileSettingUp;
        return World::Update();
    }
};

class WaitingWorldGame : public TestGame
{
public:
    // Written on the loader thread and read on the test thread, so the pointer is atomic. It can
    // outlast the World it points to.
    std::atomic<WaitingWorld*> m_World{nullptr};
    std::atomic<int> m_UpdatesWhileSettingUp{0};

protected:
    // Gives the World the address of the game's counter, which stays valid after the World has
    // been removed.
    World* CreateWorldState() override
    {
        WaitingWorld* world = new WaitingWorld(&m_UpdatesWhileSettingUp);
        m_World = world;
        return world;
    }
};

TEST_F(GameTest, AWorldSettingUpOnTheLoaderThreadIsNotUpdatedUntilItIsSetUp)
{
    std::unique_ptr<WaitingWorldGame> game(new WaitingWorldGame());
    m_Game.reset();
    SetGameSettings(&game->m_Settings);
    ASSERT_EQ(1, game->Init(1));
    game->RemoveAllStates();
    LoadingScreen* screen = new TestLoadingScreen();
    screen->Setup(kLoadToPlay);
    game->PushState(screen, kPlaceTop);

    std::atomic<bool> loaded{false};
    std::thread loader([&]() {
        game->StartPlay(screen);
        loaded = true;
    });
    // The pointer is tested first, so the stage is read only once a World exists. Stage 1 then
    // means that the loader is waiting inside Initialise.
    while (!game->m_World.load() || game->m_World.load()->m_Stage.load() != 1)
        std::this_thread::yield();
    WaitingWorld* world = game->m_World.load();
    // These frames run while the World is on the stack but half set up. An update reaching it now
    // would raise the counter that is checked at the end.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, game->Update());
    EXPECT_EQ(world, game->FindWorldState());  // on the stack all along
    EXPECT_FALSE(world->IsActive());
    // The last time the test follows this pointer: from here on the World may finish and be
    // destroyed by any update, so afterwards only its address is compared.
    world->m_Stage = 2;
    while (!loaded.load())
        game->Update();
    loader.join();
    EXPECT_EQ(0, game->m_UpdatesWhileSettingUp.load());
    EXPECT_FALSE(game->IsStateSettingUp(world));  // compares the address only

    // Set up (without a level to play): its first update on the main thread finishes it (the
    // loop above may already have run it).
    game->Update();
    EXPECT_EQ(nullptr, game->FindWorldState());
    game.reset();
}

// ---------------------------------------------------------------------------
// Control methods and toggles
// ---------------------------------------------------------------------------

TEST_F(GameTest, AvailableControlMethodsFollowThePlayerAndTheJoystick)
{
    // VirtualPad comes first in all cases, Joystick second if one is connected, and the last place
    // is Tilt for an underwater player and Gesture for the others. The order matters, as
    // NextControlMethod walks through the list.
    struct Case
    {
        int player;
        bool joystick;
        std::vector<int> expected;
    } cases[] = {
        {kNoPlayerCharacter, false, {kControlVirtualPad, kControlGesture}},
        {kNoPlayerCharacter, true, {kControlVirtualPad, kControlJoystick, kControlGesture}},
        {kOrdinaryPlayer, false, {kControlVirtualPad, kControlGesture}},
        {kUnderwaterPlayer, false, {kControlVirtualPad, kControlTilt}},
        {kUnderwaterPlayer, true, {kControlVirtualPad, kControlJoystick, kControlTilt}},
    };
    for (const Case& c : cases)
    {
        m_Game->m_PlayerKind = c.player;
        m_Game->m_bJoystick = c.joystick;
        // The joystick is asked about during the rebuild, so a change takes effect in the list and
        // in the flag at this call.
        m_Game->RebuildControlMethods();
        EXPECT_EQ(c.expected, m_Game->GetControlMethods()) << c.player << " " << c.joystick;
        EXPECT_EQ(c.joystick, m_Game->IsJoystickConnectedFlag());
    }
}

// When the current method disappears, the choice falls to the player's stored method, then to
// Gesture, then to VirtualPad. Each kind of player has a stored method of its own, so a switch
// between players can bring back an earlier choice.
TEST_F(GameTest, LostControlMethodFallsBackAndTellsThePauseMenu)
{
    TestState* pause = new TestState("PauseMenu", nullptr);
    m_Game->PushState(pause, kPlaceTop);

    // The player's stored method comes first.
    m_Game->m_PlayerKind = kOrdinaryPlayer;
    m_Game->m_bJoystick = true;
    m_Game->RebuildControlMethods();
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlVirtualPad, 0));
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlJoystick, 0));
    EXPECT_EQ(kControlJoystick, m_Game->GetStoredControlMethod(kOrdinaryPlayer));
    m_Game->m_bJoystick = false;
    m_Game->ClearSteps();
    // Joystick was both the current and the stored method, so neither can be kept and the second
    // fallback is used.
    m_Game->RebuildControlMethods();
    // Stored Joystick is gone too: Gesture, saved.
    EXPECT_EQ(kControlGesture, m_Game->GetControlMethod());
    EXPECT_EQ(1, m_Game->CountStep("save"));
    const TypeName refresh("ControlRefresh");
    // The pause menu lists the control methods' state on screen, so it gets exactly one refresh
    // message for the change.
    ASSERT_EQ(1u, pause->m_Other.size());
    EXPECT_EQ(refresh.id.code, pause->m_Other[0]);

    // An underwater player has no Gesture. Its slot still holds Gesture (stored before
    // there was a player), so VirtualPad, saved, is the last resort.
    m_Game->m_PlayerKind = kUnderwaterPlayer;
    m_Game->m_bJoystick = false;
    m_Game->ClearSteps();
    m_Game->RebuildControlMethods();
    EXPECT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_EQ(1, m_Game->CountStep("save"));

    // Once it has chosen Tilt, a return to it finds the stored Tilt, without saving.
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlTilt, 0));
    m_Game->m_PlayerKind = kOrdinaryPlayer;
    m_Game->RebuildControlMethods();
    m_Game->m_PlayerKind = kUnderwaterPlayer;
    // Cleared after the switch to the ordinary player, so only the return to the underwater player
    // is examined for saves.
    m_Game->ClearSteps();
    m_Game->RebuildControlMethods();
    EXPECT_EQ(kControlTilt, m_Game->GetControlMethod());
    EXPECT_EQ(0, m_Game->CountStep("save"));
}

TEST_F(GameTest, SelectingCyclingAndNamingControlMethods)
{
    m_Game->m_bJoystick = true;
    m_Game->RebuildControlMethods();  // VirtualPad, Joystick, Gesture
    ASSERT_EQ(kControlGesture, m_Game->GetControlMethod());

    m_Game->ClearSteps();
    // Choosing the method that is already current succeeds but saves nothing, although the second
    // argument is 1.
    EXPECT_EQ(1, m_Game->SetControlMethod(kControlGesture, 1));
    EXPECT_EQ(0, m_Game->CountStep("save"));
    // Tilt is not in the list of this player, so the call answers 0 and the choice stays as it
    // was.
    EXPECT_EQ(0, m_Game->SetControlMethod(kControlTilt, 1));
    // Gesture is the last of the three, so the step wraps round to VirtualPad. The argument 1
    // makes the change save.
    m_Game->NextControlMethod(1);
    EXPECT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_EQ(1, m_Game->CountStep("save"));
    m_Game->NextControlMethod(0);
    EXPECT_EQ(kControlJoystick, m_Game->GetControlMethod());
    EXPECT_STREQ("Joystick", m_Game->GetControlMethodName());

    EXPECT_EQ(0, m_Game->SetControlMethodByName(""));
    EXPECT_EQ(kControlJoystick, m_Game->GetControlMethod());
    // An unknown name is not refused: the call answers 1 and selects Gesture.
    EXPECT_EQ(1, m_Game->SetControlMethodByName("Nonsense"));
    EXPECT_EQ(kControlGesture, m_Game->GetControlMethod());
    EXPECT_EQ(1, m_Game->SetControlMethodByName("VirtualPad"));
    EXPECT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_EQ(1, m_Game->ResetControlMethods());
    EXPECT_EQ(kControlGesture, m_Game->GetControlMethod());
}

class NextFromOutsideGame : public TestGame
{
public:
    // Writes the member directly, because SetControlMethod refuses a method that is not in the
    // list and could not bring about this state.
    void ForceCurrent(int method) { m_ControlMethod = method; }
};

TEST_F(GameTest, NextControlMethodFromAMethodNotInTheListSelectsTheSecond)
{
    NextFromOutsideGame game;
    game.m_bJoystick = true;
    game.RebuildControlMethods();
    game.ForceCurrent(kControlKeyboard);
    game.NextControlMethod(0);
    // Keyboard is not in the list, and the result is as if the search had stopped at position 0:
    // the next one is position 1, which is Joystick in VirtualPad, Joystick, Gesture.
    EXPECT_EQ(kControlJoystick, game.GetControlMethod());
}

// Keeps the volumes, the requested sound names and the listener in plain fields, so a test can
// read back what the game sent without any sound device.
class TestAudio : public KestAudio
{
public:
    int Init() override { return 1; }
    int Update(float) override { return 1; }
    void SetMasterVolume(float volume) override { m_Master = volume; }
    float GetMasterVolume() const override { return m_Master; }
    void SetMusicVolume(float volume) override { m_Music = volume; }
    float GetMusicVolume() const override { return m_Music; }
    void SetSfxVolume(float volume) override { m_Sfx = volume; }
    float GetSfxVolume() const override { return m_Sfx; }
    bool LoadMusic(const char*, const char*, KestAudioHandle*) override { return false; }
    // The name is recorded even though the load is reported as failed, so the order of requests
    // can be checked without real sound files.
    bool LoadSfx(const char*, const char* name, KestAudioHandle*) override
    {
        m_Loaded.push_back(name);
        return false;
    }
    bool LoadSample(const char*, const char*, KestAudioHandle*) override { return false; }
    void SetListener(const float* position, const float* forward, const float* up) override
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Listener[0][i] = position[i];
            m_Listener[1][i] = forward[i];
            m_Listener[2][i] = up[i];
        }
    }
    void GetListener(float*, float*, float*) const override {}
    void ResetLoadTimers() override {}

    float m_Master = 1.0f;
    float m_Music = 1.0f;
    float m_Sfx = 1.0f;
    std::vector<std::string> m_Loaded;
    float m_Listener[3][3] = {};  // position, forward, up
};

TEST_F(GameTest, TogglesSwitchBetweenSilenceAndFullVolume)
{
    TestAudio audio;
    // The audio object is global and the one used here lives on the test's stack, so the earlier
    // one is kept and put back at the end.
    KestAudio* previous = GetSoundHandleAudio();
    SetSoundHandleAudio(&audio);
    audio.m_Music = 0.5f;
    m_Game->ToggleMusic();
    EXPECT_FLOAT_EQ(0.0f, audio.m_Music);
    EXPECT_FLOAT_EQ(0.0f, m_Game->m_Settings.m_MusicVolume);
    // Switching on again gives full volume and not the 0.5 from before: the toggle does not
    // remember the old level.
    m_Game->ToggleMusic();
    EXPECT_FLOAT_EQ(1.0f, audio.m_Music);
    EXPECT_FLOAT_EQ(1.0f, m_Game->m_Settings.m_MusicVolume);
    audio.m_Sfx = 0.0f;
    m_Game->ToggleSfx();
    EXPECT_FLOAT_EQ(1.0f, audio.m_Sfx);

    // The start of play gives the settings' volumes to the audio system and loads the UI sounds in order.
    m_Game->m_Settings.m_MasterVolume = 0.75f;
    m_Game->m_Settings.m_bSfxMuted = true;
    m_Game->StartPlay(nullptr);
    EXPECT_FLOAT_EQ(0.75f, audio.m_Master);
    // The music volume comes from the settings, where the last toggle left 1. The muted flag, in
    // contrast, sends 0 for the effects.
    EXPECT_FLOAT_EQ(1.0f, audio.m_Music);
    EXPECT_FLOAT_EQ(0.0f, audio.m_Sfx);
    ASSERT_EQ(12u, audio.m_Loaded.size());
    // The first and the last of the twelve names fix the order of loading. The paths reach the
    // audio system with their doubled slashes unchanged.
    EXPECT_EQ("audio//effects//UI//GUIOpen.ogg", audio.m_Loaded.front());
    EXPECT_EQ("audio//effects//UI//HUD//1.ogg", audio.m_Loaded.back());
    SetSoundHandleAudio(previous);
}

TEST_F(GameTest, TheAudioListenerSitsAtTheWorldCamerasViewCentreLookingIn)
{
    TestAudio audio;
    KestAudio* previous = GetSoundHandleAudio();
    SetSoundHandleAudio(&audio);
    // Naming the base class skips the test game's override, which would otherwise take the call.
    m_Game->cGameBase::UpdateAudioListener();  // the test game's own records the step
    const float* centre = m_Game->GetCamera(0)->GetViewCentre();
    // The rows match the listener's layout of position, forward and up: the view centre, a
    // direction along negative z, and y as up.
    const float expected[3][3] = {{centre[0], centre[1], centre[2]}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(expected[row][i], audio.m_Listener[row][i]) << row << " " << i;
    SetSoundHandleAudio(previous);
}
}  // namespace
