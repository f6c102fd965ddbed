// The hunt's threaded loading screen on the hunt game: its layout by context, the three covered
// frames before the loader starts, the timers it stops, its tips and their times, the bar's
// segments, the upload reports and a real loader thread running the game's start of play.

#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"

#include "HuntGame/GameStates/Hunt/HuntScreenTestSupport.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
/// The loader's hold at the start of play (see HoldUntilLetGo): the stage it has come to, the
/// frames the test has run, and a let-go for every hold of the test at its end.
struct LoaderHold
{
    std::atomic<int> stage{0};
    std::atomic<int> framesRun{0};
    std::atomic<bool> release{false};
};

/// The hunt game with its services installed, travelling with its own loading screen.
class LoadingHuntGame : public DabbetHunterGame
{
public:
    ~LoadingHuntGame() override { UninstallObjectServices(); }
    void Install() { InstallObjectServices(); }
    LoaderHold m_Hold;
};

/// The loader's hold at the start of play: says it has come there (stage 1), then waits until
/// the test lets it go (stage 2, or the release at the test's end). The wait is bounded by the
/// test's frames, not by time: it gives up only when the test has run no frame for 20000 of its
/// steps in a row (a test that froze while holding it), so a wait for the screen that frames
/// however slowly always runs out before the hold does. A hold that gives up says so.
void HoldUntilLetGo(LoaderHold& hold)
{
    hold.stage = 1;
    const int kStepsWithoutAFrame = 20000;
    int framesSeen = hold.framesRun.load();
    int stepsWithoutAFrame = 0;
    while (hold.stage.load() != 2 && !hold.release.load())
    {
        const int frames = hold.framesRun.load();
        if (frames != framesSeen)
        {
            framesSeen = frames;
            stepsWithoutAFrame = 0;
        }
        else if (++stepsWithoutAFrame > kStepsWithoutAFrame)
        {
            ADD_FAILURE() << "the loader was held at the start of play and never let go";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// A hunt game whose mission loading (part of the start of play) waits until it is let go.
class SlowHuntGame : public LoadingHuntGame
{
protected:
    bool LoadMissions() override
    {
        HoldUntilLetGo(m_Hold);
        return LoadingHuntGame::LoadMissions();
    }
};

/// A node counting the 'time' messages its timer sends.
class SteppedNode : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        if (*message != TypeId('t', 'i', 'm', 'e'))
            return 0;
        ++m_Steps;
        return 1;
    }
    KestTimerLink m_Link;
    int m_Steps = 0;
};

/// A hunt game whose start of play builds a node bound to timer 0 (which the loading screen
/// leaves running), then waits until it is let go.
class BuildingHuntGame : public LoadingHuntGame
{
public:
    ~BuildingHuntGame() override { delete m_Built; }
    SteppedNode* m_Built = nullptr;

protected:
    bool LoadMissions() override
    {
        m_Built = new SteppedNode();
        m_Built->m_Link.Bind(GetEngine()->GetTimer(0), m_Built);
        HoldUntilLetGo(m_Hold);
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
        // A test that ended while its loader was held lets it go: the shutdown joins it.
        if (m_Game)
            m_Game->m_Hold.release = true;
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
    void WriteLayout(const char* base, int tips, float spacing = 10.0f, const std::string& contract = "")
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
              "<scnn Name=\"kill\" numc=\"" + std::to_string(contract.empty() ? 0 : HuntScreenTest::PaneLayoutCount()) +
                  "\">" + contract + "</scnn></KestXMLNodeFile>");
    }
    /// A current group whose one active contract has the conditions given.
    Achievement* LoadContract(const std::string& conditions)
    {
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"40\" GroupName=\"Contracts\">"
              "<Achievement Name=\"Achievement\" Guid=\"400\" MissionName=\"Next hunt\">" +
                  conditions + "</Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
        MissionManager* missions = m_Game->GetMissionManager();
        EXPECT_TRUE(missions->Load());
        missions->SetCurrentGroup(missions->FindGroup("Contracts"));
        AchievementGroup* group = missions->GetCurrentGroup();
        if (!group)
            return nullptr;
        if (group->GetNumActiveAchievements() == 0)
            group->SetActive(true, 1);
        return group->GetActiveAchievement(0);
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
        ++m_Game->m_Hold.framesRun;
    }
    /// Frames (through eachFrame) until the loading screen has gone: at most kFramesWithoutTheLoader
    /// frames while its loader does not work, and frameLimit in all (a loader that never finishes
    /// fails the test). True when the screen went.
    template <typename EachFrame>
    bool FrameUntilTheScreenGoes(EachFrame eachFrame, int frameLimit = 200000)
    {
        const int kFramesWithoutTheLoader = 400;
        int framesWithoutTheLoader = 0;
        int frames = 0;
        while (LoadingScreen* shown = m_Game->FindLoadingScreenState())
        {
            if (!static_cast<DabbetHunterLoadingScreenThreaded*>(shown)->IsLoaderWorking() &&
                ++framesWithoutTheLoader > kFramesWithoutTheLoader)
                return false;
            if (++frames > frameLimit)
            {
                ADD_FAILURE() << "the loading screen's loader still worked after " << frameLimit << " frames";
                return false;
            }
            eachFrame();
            std::this_thread::yield();
        }
        return true;
    }
    /// Waits (a bounded number of steps) until the loader has come to the start of play's hold.
    static bool WaitForTheStartOfPlay(const LoaderHold& hold)
    {
        return KestWaitUntil([&hold]() { return hold.stage.load() == 1; });
    }
    /// A building hunt game in place of the fixture's, with a loading screen to play pushed and
    /// framed four times (its loader let go).
    BuildingHuntGame* StartTheBuildingGame()
    {
        m_Game->RemoveAllStates();
        m_Game.reset();
        BuildingHuntGame* game = new BuildingHuntGame();
        m_Game.reset(game);
        UseGame();
        WriteLayout(kDefault, 0);
        Push(kLoadToPlay);
        for (int i = 0; i < 4; ++i)
            Frame();
        return game;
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

/// A graphics double that takes frame callbacks as the renderer does: its frame update (the
/// frame's end) reports the pending uploads to each callback (the next count it was given,
/// else 0), and once none is pending signals their events and forgets them. It notes each
/// registration: by which thread, with an event or not, with which function, and what the
/// given probe answered then.
class FrameCallbackGraphics : public KestTestGraphics
{
public:
    struct Registration
    {
        std::thread::id thread;
        bool withEvent;
        void (*function)(int);
        bool probed;
    };

    int RegisterFrameCallback(const FrameCallback& record) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Callbacks.push_back(record);
        m_Registrations.push_back(
            Registration{std::this_thread::get_id(), record.event != nullptr, record.function, m_Probe && m_Probe()});
        return 1;
    }
    int RemoveFrameCallback(const RefHolder* event) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const size_t before = m_Callbacks.size();
        m_Callbacks.erase(std::remove_if(m_Callbacks.begin(), m_Callbacks.end(),
                                         [&](const FrameCallback& record) { return record.event == event; }),
                          m_Callbacks.end());
        return int(before - m_Callbacks.size());
    }
    int UpdateFrame() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        int pending = 0;
        if (!m_Pending.empty())
        {
            pending = m_Pending.front();
            m_Pending.erase(m_Pending.begin());
        }
        for (const FrameCallback& callback : m_Callbacks)
        {
            if (callback.function)
                callback.function(pending);
            if (pending == 0 && callback.event && callback.event->object)
                static_cast<KestEventBase*>(callback.event->object)->Signal();
        }
        if (pending == 0)
            m_Callbacks.clear();
        return 1;
    }
    /// The pending counts of the next frame ends, in order (then none pending).
    void SetPending(const std::vector<int>& counts)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Pending = counts;
    }
    void SetProbe(const std::function<bool()>& probe) { m_Probe = probe; }
    std::vector<Registration> Registrations()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Registrations;
    }

private:
    std::mutex m_Lock;
    std::vector<FrameCallback> m_Callbacks;
    std::vector<int> m_Pending;
    std::vector<Registration> m_Registrations;
    std::function<bool()> m_Probe;
};

// The first loading screen of the game is its first screen.
TEST_F(LoadingScreenThreadedTest, TheHuntGameTravelsWithThisScreenAndOnlyTheGamesFirstIsTheFirstScreen)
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

TEST_F(LoadingScreenThreadedTest, OnTheWayIntoAHuntThePaneCountsUpTheComingContractWhileTheTipsShow)
{
    WriteLayout(kDefault, 3, 10.0f, HuntScreenTest::PaneLayout());
    WriteLayout(kFrontend, 3, 10.0f, HuntScreenTest::PaneLayout());
    Achievement* contract = LoadContract(
        "<Condition Name=\"LevelScoreCondition\" Guid=\"2\" CountStored=\"1\" Count=\"1\" Score=\"500\"/>"
        "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"4\" CountStored=\"4\" Count=\"4\" "
        "BullseyeRequired=\"true\" Accumulative=\"true\"/>");
    ASSERT_NE(nullptr, contract);
    contract->FindConditionByGuid(4)->SetRemainingCount(1);  // 3 of 4 bullseyes from earlier hunts

    // To the front end: the pane is bound but shows nothing.
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToFrontEnd);
    DabbetHunterContractPane& empty = screen->GetContractPane();
    EXPECT_NE(nullptr, empty.GetRow(0).GetItem());
    EXPECT_FALSE(empty.IsAnimating());
    for (int row = 0; row < DabbetHunterContractPane::kRowCount; ++row)
        EXPECT_FALSE(empty.GetRow(row).IsPresent()) << row;
    m_Game->RemoveAllStates();
    ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));

    screen = Push(kLoadToPlay);
    DabbetHunterContractPane& pane = screen->GetContractPane();
    EXPECT_EQ(DabbetHunterContractPane::kModeLoadingScreen, pane.GetMode());
    ContractObjectiveRow& points = pane.GetRow(0);
    ContractObjectiveRow& bullseyes = pane.GetRow(1);
    ASSERT_TRUE(points.IsPresent());
    ASSERT_TRUE(bullseyes.IsPresent());
    EXPECT_FALSE(pane.GetRow(2).IsPresent());
    // (This fixture's graphics load no fonts: the rows' values are read, not their texts.)
    EXPECT_EQ(ContractObjectiveRow::kKindPoints, points.GetKind());
    EXPECT_EQ(500, points.GetTarget());
    EXPECT_EQ(ContractObjectiveRow::kKindDefaultTarget, bullseyes.GetKind());
    EXPECT_EQ(4, bullseyes.GetTarget());
    EXPECT_EQ(0, bullseyes.GetValue());
    // The first row opens with the screen, the next one waits for it.
    EXPECT_TRUE(pane.IsAnimating());
    EXPECT_TRUE(points.GetOpenView()->IsVisible());
    EXPECT_FALSE(bullseyes.GetOpenView()->IsVisible());

    // The screen's own frames drive the count while the loader runs and the tips keep it up.
    int frames = 0;
    while (!pane.IsDone() && frames < 200)
    {
        m_Engine->m_TickAdvance = 1.0 / 32.0;
        m_Engine->Tick();
        ASSERT_EQ(1, screen->Update()) << frames;
        ++frames;
    }
    EXPECT_TRUE(pane.IsDone());
    EXPECT_LT(frames, 40);  // 0.25 s, then each row's 0.1 s steps: well inside the first tip
    EXPECT_TRUE(bullseyes.GetOpenView()->IsVisible());
    EXPECT_EQ(3, bullseyes.GetValue());
    EXPECT_EQ(3, bullseyes.GetTotal());
    // Short of an accumulative target: the progress mark, not the fail mark.
    EXPECT_TRUE(bullseyes.GetProgressMark()->IsVisible());
    EXPECT_FALSE(bullseyes.GetFailMark()->IsVisible());
    ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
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

TEST_F(LoadingScreenThreadedTest, AHuntLoadedIntoTheWorldThatLivesLoadsOnTheMainThreadWhichStepsIt)
{
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* first = Push(kLoadToPlay);
    EXPECT_FALSE(first->LoadsOnMainThread());
    for (int frame = 0; frame < 4; ++frame)
        first->Update();
    ASSERT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
    World* world = static_cast<World*>(m_Game->FindWorldState());
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(0, first->Update());

    // The hunt again: the World's level and HUD are reset where the main thread steps them.
    DabbetHunterLoadingScreenThreaded* again = Push(kLoadToPlay);
    EXPECT_TRUE(again->LoadsOnMainThread());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(1, again->Update());
    EXPECT_EQ(m_FreeThreads, ThreadServices::GetFreeThreadCount()) << "a loader thread was started";
    // The fourth frame runs the start of play here; the next one finishes the screen.
    EXPECT_EQ(1, again->Update());
    EXPECT_EQ(m_FreeThreads, ThreadServices::GetFreeThreadCount());
    EXPECT_EQ(world, m_Game->FindWorldState());
    EXPECT_EQ(0, again->Update());
    EXPECT_EQ(LoadingScreen::kStatusDone, again->GetStatus());
}

TEST_F(LoadingScreenThreadedTest, TheStateListTakesTheFinishedScreenAwayWhileTheMainThreadKeepsFraming)
{
    WriteLayout(kFrontend, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToFrontEnd);
    (void)screen;
    // The main thread frames on while the loader works (the race the thread checker watches).
    EXPECT_TRUE(FrameUntilTheScreenGoes([this]() { Frame(); }));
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
    ASSERT_TRUE(WaitForTheStartOfPlay(game->m_Hold)) << "the loader never came to the start of play";
    // The screen goes (a shutdown) while its start of play runs: the deletion waits for the
    // start of play, which uses the screen, and the loader's signals reach its own events.
    std::thread release([game]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        game->m_Hold.stage = 2;
    });
    m_Game->RemoveAllStates();
    release.join();
    // The deletion joined the loader: its thread record is free without waiting.
    EXPECT_GE(ThreadServices::GetFreeThreadCount(), m_FreeThreads);
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
}

TEST_F(LoadingScreenThreadedTest, WhatTheStartOfPlayBindsToATimerIsSteppedOnlyOnceTheScreenHasSeenTheLoaderDone)
{
    BuildingHuntGame* game = StartTheBuildingGame();
    ASSERT_TRUE(WaitForTheStartOfPlay(game->m_Hold)) << "the loader never came to the start of play";
    // Timer 0 runs through the load, but the node the loader is building is not told.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(0, game->m_Built->m_Steps);
    EXPECT_TRUE(game->m_Built->m_Link.IsHeld());
    game->m_Hold.stage = 2;
    ASSERT_TRUE(FrameUntilTheScreenGoes([this, game]() {
        // Published in a frame's state update, after that frame's timer step.
        const bool held = game->m_Built->m_Link.IsHeld();
        Frame();
        if (held)
        {
            EXPECT_EQ(0, game->m_Built->m_Steps);
        }
    }));
    // The screen saw the loader done, joined it and published what it built.
    EXPECT_GE(ThreadServices::GetFreeThreadCount(), m_FreeThreads);
    EXPECT_FALSE(game->m_Built->m_Link.IsHeld());
    const int steps = game->m_Built->m_Steps;
    Frame();
    EXPECT_EQ(steps + 1, game->m_Built->m_Steps);
}

TEST_F(LoadingScreenThreadedTest, ALoaderThatNeverFinishesFailsTheWaitForTheScreenRatherThanHangIt)
{
    BuildingHuntGame* game = StartTheBuildingGame();
    ASSERT_TRUE(WaitForTheStartOfPlay(game->m_Hold)) << "the loader never came to the start of play";
    // The loader holds at the start of play: the wait gives up and says so.
    ::testing::TestPartResultArray failures;
    bool gone = true;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        gone = FrameUntilTheScreenGoes([this]() { Frame(); }, 2000);
    }
    EXPECT_FALSE(gone);
    ASSERT_EQ(1, failures.size());
    EXPECT_NE(std::string::npos, std::string(failures.GetTestPartResult(0).message()).find("loader still worked"))
        << failures.GetTestPartResult(0).message();
    // Let go, it finishes and the screen goes.
    game->m_Hold.stage = 2;
    EXPECT_TRUE(FrameUntilTheScreenGoes([this]() { Frame(); }));
}
} // namespace

namespace
{
/// The screen with a renderer that ends each frame by its frame callbacks.
class LoadingScreenFrameEndTest : public LoadingScreenThreadedTest
{
protected:
    KestTestGraphics* NewGraphics() override { return new FrameCallbackGraphics(); }
    FrameCallbackGraphics& Renderer() { return static_cast<FrameCallbackGraphics&>(*m_Graphics); }
    /// Waits (a bounded number of steps) while the screen's loader works without a frame, as a
    /// run on a hand-set clock does between frames.
    bool WaitWhileTheLoaderWorks(DabbetHunterLoadingScreenThreaded* screen)
    {
        for (int step = 0; step < 50000000 && screen->IsLoaderWorking(); ++step)
            std::this_thread::yield();
        return !screen->IsLoaderWorking();
    }
    /// One frame of the game (its states, then the renderer's frame end), then a wait while a
    /// loader works without a frame.
    void GameFrame()
    {
        Frame();
        Renderer().UpdateFrame();
        if (LoadingScreen* shown = m_Game->FindLoadingScreenState())
            WaitWhileTheLoaderWorks(static_cast<DabbetHunterLoadingScreenThreaded*>(shown));
    }
};

// The update that starts the loading lets the loader go; the loader runs the start of play
// (which makes the World) and then registers the one frame callback of the load itself, with
// its event and the upload report. The uploads pending at the next frame ends move the bar
// from two thirds to the whole, and the screen finishes in the first update after the frame
// in which none was pending.
TEST_F(LoadingScreenFrameEndTest, TheLoaderRegistersItsCallbackAfterTheStartOfPlayAndFinishesWithTheUploads)
{
    const std::thread::id main = std::this_thread::get_id();
    Renderer().SetProbe([this]() { return m_Game->FindWorldState() != nullptr; });
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_EQ(1, screen->Update());
        Renderer().UpdateFrame();
    }
    EXPECT_TRUE(Renderer().Registrations().empty()) << "a frame callback was registered before the loading started";
    EXPECT_EQ(1, screen->Update());
    EXPECT_EQ(DabbetHunterLoadingScreenThreaded::kPhaseLoading, screen->GetPhase());
    // Let go by the update itself: no frame has to end for the start of play to run.
    ASSERT_TRUE(WaitWhileTheLoaderWorks(screen));
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
    const std::vector<FrameCallbackGraphics::Registration> registered = Renderer().Registrations();
    ASSERT_EQ(1u, registered.size()) << "the load registered other frame callbacks than its own";
    EXPECT_NE(main, registered[0].thread) << "the main thread registered the load's callback";
    EXPECT_TRUE(registered[0].withEvent);
    EXPECT_EQ(&UploadProgressCallback, registered[0].function);
    EXPECT_TRUE(registered[0].probed) << "the callback was registered before the World was made";

    // The earlier loading brought the bar to two thirds; four uploads wait, then two, then none.
    screen->SetProgress(DabbetHunterLoadingScreenThreaded::kUploadProgressStart);
    Renderer().SetPending({4, 2});
    const float expected[] = {0.66f, 0.83f};
    for (float progress : expected)
    {
        Renderer().UpdateFrame();
        EXPECT_EQ(4, screen->GetInitialUploadCount());
        EXPECT_NEAR(progress, screen->GetProgress(), 1e-5f);
        EXPECT_FALSE(screen->IsLoaderWorking());
        EXPECT_EQ(1, screen->Update()) << "the screen went while uploads were pending";
    }
    Renderer().UpdateFrame();
    EXPECT_FLOAT_EQ(1.0f, screen->GetProgress());
    ASSERT_TRUE(WaitWhileTheLoaderWorks(screen));
    EXPECT_EQ(0, screen->Update());
    EXPECT_EQ(LoadingScreen::kStatusDone, screen->GetStatus());
    EXPECT_EQ(1u, Renderer().Registrations().size());
}

// A screen removed in the frame whose update started its loader: the start of play it uses
// the screen for is waited for, and the loader leaves without waiting for the uploads.
TEST_F(LoadingScreenFrameEndTest, AScreenGoneInTheFrameThatStartsItsLoaderWaitsOnlyForTheStartOfPlay)
{
    WriteLayout(kDefault, 0);
    DabbetHunterLoadingScreenThreaded* screen = Push(kLoadToPlay);
    for (int frame = 0; frame < 4; ++frame)
        EXPECT_EQ(1, screen->Update());
    m_Game->RemoveAllStates();
    EXPECT_GE(ThreadServices::GetFreeThreadCount(), m_FreeThreads);
    EXPECT_TRUE(m_Game->HasPlayStartLoaded());
    Renderer().UpdateFrame();
}

// The game may go somewhere again while a loading screen waits for its uploads (GoTo refuses
// no second one): each screen's loader is let go by its own screen, whichever of them the
// upload reports reach, and both screens go.
TEST_F(LoadingScreenFrameEndTest, ASecondLoadingScreenOverTheFirstLoadsAndBothGo)
{
    WriteLayout(kDefault, 0);
    WriteLayout(kFrontend, 0);
    DabbetHunterLoadingScreenThreaded* first = Push(kLoadToPlay);
    for (int frame = 0; frame < 4; ++frame)
        GameFrame();
    ASSERT_EQ(DabbetHunterLoadingScreenThreaded::kPhaseLoading, first->GetPhase());
    ASSERT_TRUE(m_Game->HasPlayStartLoaded());
    // The first screen's uploads take ten more frames.
    Renderer().SetPending(std::vector<int>(10, 3));
    DabbetHunterLoadingScreenThreaded* second = Push(kLoadToFrontEnd);
    ASSERT_NE(first, second);
    EXPECT_FALSE(second->LoadsOnMainThread());
    int frames = 0;
    for (; frames < 400 && m_Game->FindLoadingScreenState(); ++frames)
        GameFrame();
    EXPECT_EQ(nullptr, m_Game->FindLoadingScreenState()) << "a loading screen stayed for " << frames << " frames";
}
} // namespace
