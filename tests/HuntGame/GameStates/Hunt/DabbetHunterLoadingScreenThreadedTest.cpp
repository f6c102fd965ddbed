// The hunt's threaded loading screen on the hunt game: its layout by context, the three covered
// frames before the loader starts, the timers it stops, its tips and their times, the bar's
// segments, the upload reports and a real loader thread running the game's start of play.

#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{
/// The hunt game with its services installed, travelling with its own loading screen.
class LoadingHuntGame : public DabbetHunterGame
{
public:
    ~LoadingHuntGame() override { UninstallObjectServices(); }
    void Install() { InstallObjectServices(); }
};

/// A hunt game whose mission loading (part of the start of play) waits until it is let go.
class SlowHuntGame : public LoadingHuntGame
{
public:
    std::atomic<int> m_Stage{0};

protected:
    bool LoadMissions() override
    {
        m_Stage = 1;
        while (m_Stage.load() != 2)
            std::this_thread::yield();
        return LoadingHuntGame::LoadMissions();
    }
};

const char kSplash[] = "UI/LoadingScreens/LoadingScreenSplash";
const char kFrontend[] = "UI/LoadingScreens/LoadingScreenFrontend";
const char kDefault[] = "UI/LoadingScreens/LoadingScreenDefault";

class LoadingScreenThreadedTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterHuntGameTypes();
        RegisterTestLevelClass();
        InitThemeSelectProgressTable();
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        m_Game.reset(new LoadingHuntGame());
        UseGame();
    }
    void BeforeTearDown() override
    {
        if (m_Game)
            m_Game->RemoveAllStates();
        m_Game.reset();
        // Every loader this test made has left.
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    }
    /// The game object is one at a time: the test lets the old one go before making the next.
    void UseGame()
    {
        m_Game->Install();
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    }

    /// A layout of the base: tips in the middle centre, the bar (100 wide, segments spaced as
    /// given) and the contract node in the bottom centre.
    void WriteLayout(const char* base, int tips, float spacing = 10.0f)
    {
        std::string tipNodes;
        for (int i = 0; i < tips; ++i)
            tipNodes += "<scnn Name=\"tip" + std::to_string(i) + "\"/>";
        Write(std::string(base) + "MiddleCenter.xml",
              "<KestXMLNodeFile Version=\"1\"><scnn Name=\"grid\" numc=\"" + std::to_string(tips) + "\">" + tipNodes +
                  "</scnn></KestXMLNodeFile>");
        Write(std::string(base) + "BottomCenter.xml",
              "<KestXMLNodeFile Version=\"1\"><prim Name=\"inne\" npri=\"1\" six0=\"50\"/>"
              "<grid Name=\"grid\" spax=\"" + std::to_string(spacing) + "\" numc=\"1\"><scnn Name=\"item\"/></grid>"
              "<scnn Name=\"kill\"/></KestXMLNodeFile>");
    }

    /// A screen set up and pushed as the hunt game's GoTo does.
    DabbetHunterLoadingScreenThreaded* Push(int destination, bool first = false)
    {
        DabbetHunterLoadingScreenThreaded* screen = new DabbetHunterLoadingScreenThreaded(first);
        screen->Setup(destination);
        m_Game->PushState(screen, kPlaceTop);
        return screen;
    }
    /// One engine frame of 1/32 s, then the state list.
    void Frame()
    {
        m_Engine->m_TickAdvance = 1.0 / 32.0;
        m_Engine->Tick();
        m_Game->UpdateStates();
    }
    /// Runs the screen to phase 4 (four updates) and waits until its loader has finished.
    void StartAndWaitForTheLoader(DabbetHunterLoadingScreenThreaded* screen)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(1, screen->Update());
        ASSERT_EQ(DabbetHunterLoadingScreenThreaded::kPhaseLoading, screen->GetPhase());
        ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    }
    bool TimersEnabled(bool expected)
    {
        for (int index : {1, 2, 3, 5, 6})
            if (m_Engine->GetTimer(index)->IsEnabled() != expected)
                return false;
        return m_Engine->GetTimer(0)->IsEnabled() && m_Engine->GetTimer(4)->IsEnabled();
    }

    std::unique_ptr<LoadingHuntGame> m_Game;
    int m_FreeThreads = 0;
};

// Runs first: the hunt game's first loading screen of the process is its first screen.
TEST_F(LoadingScreenThreadedTest, TheHuntGameTravelsWithThisScreenAndOnlyTheProcesssFirstIsTheFirstScreen)
{
    WriteLayout(kSplash, 1);
    WriteLayout(kDefault, 2);
    ASSERT_EQ(1, m_Game->GoTo(kLoadToPlay));
    DabbetHunterLoadingScreenThreaded* first =
        NodeCast<DabbetHunterLoadingScreenThreaded>(m_Game->GetTopState());
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(first->IsFirstScreen());
    EXPECT_EQ(1, first->GetTipCount());  // the splash layout, also on the way to a level
    EXPECT_FALSE(first->LoadsOnMainThread());

    ASSERT_EQ(1, m_Game->GoTo(kLoadToPlay));
    DabbetHunterLoadingScreenThreaded* second =
        NodeCast<DabbetHunterLoadingScreenThreaded>(m_Game->GetTopState());
    ASSERT_NE(nullptr, second);
    EXPECT_FALSE(second->IsFirstScreen());
    EXPECT_EQ(2, second->GetTipCount());
    // Both loaders still wait for their start: removing the screens lets them leave unloaded.
    m_Game->RemoveAllStates();
    ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    EXPECT_FALSE(m_Game->HasPlayStartLoaded());
}

TEST_F(LoadingScreenThreadedTest, TheLayoutFollowsTheFirstScreenFlagAndTheDestination)
{
    WriteLayout(kSplash, 1);
    WriteLayout(kFrontend, 2);
    WriteLayout(kDefault, 3);
    struct Case
    {
        bool first;
        int destination;
        int tips;
    } cases[] = {{true, kLoadToPlay, 1}, {true, kLoadToFrontEnd, 1}, {false, kLoadToFrontEnd, 2},
                 {false, kLoadToPlay, 3}, {false, kLoadToTest4, 3}};
    for (const Case& c : cases)
    {
        DabbetHunterLoadingScreenThreaded* screen = Push(c.destination, c.first);
        EXPECT_EQ(c.tips, screen->GetTipCount()) << c.first << " " << c.destination;
        EXPECT_EQ(!c.first, screen->IsContextLayout());
        EXPECT_EQ(c.destination, screen->GetDestination());
        EXPECT_NE(nullptr, screen->GetContractNode());
        // Only the first tip plays.
        EXPECT_EQ(0, screen->GetTipIndex());
        for (int i = 0; i < screen->GetTipCount(); ++i)
            EXPECT_EQ(i == 0, screen->GetTip(i)->GetState() == kSceneNodePlaying) << i;
        m_Game->RemoveAllStates();
    }
}

TEST_F(LoadingScreenThreadedTest, ARealLoaderRunsTheStartOfPlayAfterThreeCoveredFramesWithTheTimersOff)
{
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    EXPECT_EQ(LoadingScreen::kStatusKeep, screen->GetStatus());
    // Nothing finished may be deleted before the screen covers the display.
    EXPECT_FALSE(screen->CanReleaseFinishedStates());

    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(1, screen->Update());
        EXPECT_TRUE(screen->CanReleaseFinishedStates());
        EXPECT_EQ(kSceneNodePaused, m_Game->GetCamera(0)->GetState());
        EXPECT_EQ(kSceneNodePaused, m_Game->GetCamera(1)->GetState());
        EXPECT_TRUE(TimersEnabled(true));
    }
    // Three frames drawn: the loader has not been started.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LT(ThreadServices::GetFreeThreadCount(), m_FreeThreads);
    EXPECT_EQ(1, screen->Update());
    EXPECT_TRUE(TimersEnabled(false));

    // The loader runs the game's start of play: the game data once, then a World at the bottom.
    ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
    ASSERT_NE(nullptr, m_Game->FindWorldState());
    EXPECT_EQ(m_Game->FindWorldState(), m_Game->GetStates().front());

    // Without tips the first phase-4 frame after the signal finishes the screen.
    EXPECT_EQ(0, screen->Update());
    EXPECT_EQ(LoadingScreen::kStatusDone, screen->GetStatus());
    EXPECT_EQ(DabbetHunterLoadingScreenThreaded::kPhaseFinished, screen->GetPhase());
    EXPECT_TRUE(TimersEnabled(true));
    EXPECT_EQ(kSceneNodePlaying, m_Game->GetCamera(0)->GetState());
    EXPECT_EQ(kSceneNodePlaying, m_Game->GetCamera(1)->GetState());
    EXPECT_EQ(0, screen->Update());
}

TEST_F(LoadingScreenThreadedTest, TheStateListTakesTheFinishedScreenAwayWhileTheMainThreadKeepsFraming)
{
    WriteLayout(kFrontend, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToFrontEnd);
    (void)screen;
    // The main thread frames on while the loader works (the race the thread checker watches).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_Game->FindLoadingScreenState() && std::chrono::steady_clock::now() < deadline)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(nullptr, m_Game->FindLoadingScreenState());
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
}

TEST_F(LoadingScreenThreadedTest, EachTipShowsForAtLeastItsTimeAndTheLastForFourTenths)
{
    WriteLayout(kDefault, 3);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    StartAndWaitForTheLoader(screen);
    // The loader is done at once: the tips alone keep the screen up.
    m_Engine->SetFrameDeltaTicks(0);
    const double frame = 1.0 / 32.0;
    double shown = 0.0;
    int switches = 0;
    int tip = screen->GetTipIndex();
    for (int i = 0; i < 1000; ++i)
    {
        m_Engine->m_TickAdvance = frame;
        m_Engine->Tick();
        const int answer = screen->Update();
        shown += frame;
        if (screen->GetTipIndex() != tip)
        {
            ++switches;
            tip = screen->GetTipIndex();
            EXPECT_EQ(kSceneNodePaused, screen->GetTip(tip - 1)->GetState());
            EXPECT_EQ(kSceneNodePlaying, screen->GetTip(tip)->GetState());
        }
        if (answer == 0)
            break;
    }
    EXPECT_EQ(2, switches);
    EXPECT_EQ(LoadingScreen::kStatusDone, screen->GetStatus());
    // 1.25 + 1.25 + 0.4 s, each switch in the first frame past its time.
    EXPECT_NEAR(1.25 + 1.25 + 0.4, shown, 3.5 * frame);
    EXPECT_GE(shown, 1.25 + 1.25 + 0.4);
}

TEST_F(LoadingScreenThreadedTest, TheBarGainsSegmentsByProgressAndNeverLosesThem)
{
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    KestGridNode* grid = screen->GetSegmentGrid();
    ASSERT_NE(nullptr, grid);
    // The template left the grid.
    EXPECT_EQ(0, grid->GetChildCount());

    screen->SetProgress(0.5f);
    screen->UpdateProgressBar();  // 100 wide, a segment every 10: room for 10
    EXPECT_EQ(5, grid->GetChildCount());
    {
        KestScopedLock lock(grid->GetChildren().GetLock());
        for (RefList<KestSceneNode>::Iterator it = grid->GetChildren().Begin(); !it.AtEnd(); it.Next())
            EXPECT_TRUE(it.Get()->IsVisible());
    }
    screen->SetProgress(0.2f);
    screen->UpdateProgressBar();
    EXPECT_EQ(5, grid->GetChildCount());
    screen->SetProgress(0.66f);
    screen->UpdateProgressBar();
    EXPECT_EQ(7, grid->GetChildCount());  // 6.6 rounds to 7
    m_Game->RemoveAllStates();

    // A grid without a positive spacing gets no segments (and no division by zero).
    WriteLayout(kDefault, 0, 0.0f);
    screen = Push(kLoadToPlay);
    screen->SetProgress(1.0f);
    screen->UpdateProgressBar();
    EXPECT_EQ(0, screen->GetSegmentGrid()->GetChildCount());
}

TEST_F(LoadingScreenThreadedTest, UploadReportsMoveTheProgressFromTwoThirdsOnly)
{
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    // Below 0.66 the report only records the first count.
    screen->SetProgress(0.5f);
    UploadProgressCallback(10);
    EXPECT_EQ(10, screen->GetInitialUploadCount());
    EXPECT_FLOAT_EQ(0.5f, screen->GetProgress());
    screen->SetProgress(0.66f);
    UploadProgressCallback(5);
    EXPECT_FLOAT_EQ(0.83f, screen->GetProgress());
    UploadProgressCallback(0);
    EXPECT_FLOAT_EQ(1.0f, screen->GetProgress());
    m_Game->RemoveAllStates();

    // A first report of nothing pending at 0.66 or more completes the bar.
    screen = Push(kLoadToPlay);
    screen->SetProgress(0.7f);
    UploadProgressCallback(0);
    EXPECT_FLOAT_EQ(1.0f, screen->GetProgress());
    m_Game->RemoveAllStates();

    // Another class's "LoadingScreen" is left alone, and so is a stack without one.
    UploadProgressCallback(3);
    LoadingScreen* other = new TestLoadingScreen();
    other->SetProgress(0.7f);
    m_Game->PushState(other, kPlaceTop);
    UploadProgressCallback(0);
    EXPECT_FLOAT_EQ(0.7f, other->GetProgress());
}

TEST_F(LoadingScreenThreadedTest, AScreenDeletedWhileItsLoaderRunsTheStartOfPlayLeavesItNothingFreed)
{
    m_Game->RemoveAllStates();
    m_Game.reset();
    SlowHuntGame* game = new SlowHuntGame();
    m_Game.reset(game);
    UseGame();
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    for (int i = 0; i < 4; ++i)
        screen->Update();
    while (game->m_Stage.load() != 1)
        std::this_thread::yield();
    // The screen goes (a shutdown) while its start of play runs: the deletion waits for the
    // start of play, which uses the screen, and the loader's signals reach its own events.
    std::thread release([game]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        game->m_Stage = 2;
    });
    m_Game->RemoveAllStates();
    release.join();
    EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
}
} // namespace
