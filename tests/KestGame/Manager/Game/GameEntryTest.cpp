/*
 * Drives the engine's entry calls, GameInit, GameTick and GameShutdown, against a TestGame that
 * records its steps, to check when the game is created, initialised, restarted and destroyed. The
 * fixture installs the game's hooks and a creator function before each test, and the creator
 * leaves its latest game and a running count in two globals that setup resets. Teardown shuts the
 * game down before it puts the previous creator and hooks back.
 */
#include "KestGame/Manager/Game/GameEntry.h"

#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

namespace
{
TestGame* g_Created = nullptr;
int g_Creations = 0;

cGameBase* CreateTestGame()
{
    ++g_Creations;
    // The pointer kept here does not own the game and is not cleared by GameShutdown, so after a
    // shutdown the tests ask GetGameEntryObject instead.
    g_Created = new TestGame();
    return g_Created;
}

/// The game hooks installed as the engine's entry hooks, as the program does.
class GameEntryTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        // Static, so the table's address stays valid for as long as it is installed.
        static const GameEntryHooks hooks = {&GameEntryInit, &GameEntryTick, &GameEntryShutdown};
        m_Previous = SetGameEntryHooks(&hooks);
        m_PreviousCreate = SetGameCreateFunction(&CreateTestGame);
        g_Created = nullptr;
        g_Creations = 0;
    }
    void BeforeTearDown() override
    {
        GameShutdown();
        SetGameCreateFunction(m_PreviousCreate);
        SetGameEntryHooks(m_Previous);
    }

    const GameEntryHooks* m_Previous = nullptr;
    GameCreateFunction m_PreviousCreate = nullptr;
};

TEST_F(GameEntryTest, FirstTickCreatesAndInitialisesTheGameAndLaterTicksUpdateIt)
{
    // Init alone creates no game; that waits for the first tick.
    EXPECT_EQ(1, GameInit());
    EXPECT_EQ(nullptr, GetGameEntryObject());

    EXPECT_EQ(1, GameTick());
    ASSERT_NE(nullptr, g_Created);
    EXPECT_EQ(g_Created, GetGameEntryObject());
    EXPECT_EQ(g_Created, GetGame());
    EXPECT_EQ(1, g_Created->CountStep("init1"));
    // The first frame's update finished the front-end loading screen's start of play.
    LoadingScreen* screen = g_Created->FindLoadingScreenState();
    ASSERT_NE(nullptr, screen);
    EXPECT_TRUE(screen->HasPlayStarted());
    EXPECT_EQ(1, g_Created->CountStep("frontend"));

    EXPECT_EQ(1, GameTick());
    EXPECT_EQ(1, g_Creations);
    EXPECT_EQ(1, g_Created->CountStep("init1"));
    EXPECT_EQ(nullptr, g_Created->FindLoadingScreenState());
    // Two frames' updates and the start of play each rebuilt the control methods.
    EXPECT_EQ(3, g_Created->CountStep("controls"));
}

TEST_F(GameEntryTest, UpdateAnsweringZeroRestartsTheGameInPlace)
{
    ASSERT_EQ(1, GameTick());
    TestGame* game = g_Created;
    // Drops the first tick's steps, so the counts below cover the restart frame alone.
    game->ClearSteps();
    // One answer per update: the 0 triggers shutdown and init0, then the second update in the same
    // tick answers 1, so the tick succeeds.
    game->m_UpdateAnswers = {0, 1};
    EXPECT_EQ(1, GameTick());
    EXPECT_EQ(1, g_Creations);
    std::vector<std::string> steps = game->Steps();
    std::vector<std::string> life;
    for (const std::string& step : steps)
    {
        if (step == "shutdown" || step == "init0" || step == "init1")
            life.push_back(step);
    }
    EXPECT_EQ((std::vector<std::string>{"shutdown", "init0"}), life);
    EXPECT_EQ(2, game->CountStep("controls"));  // two updates in the one frame

    // Here the update after the restart answers 0 as well, and the tick reports 0.
    game->m_UpdateAnswers = {0, 0};
    EXPECT_EQ(0, GameTick());
}

TEST_F(GameEntryTest, ShutdownDestroysTheGameOnceAndTickWithoutACreatorFails)
{
    ASSERT_EQ(1, GameTick());
    GameShutdown();
    EXPECT_EQ(nullptr, GetGameEntryObject());
    EXPECT_EQ(nullptr, GetGame());
    // A repeated shutdown finds no game and must neither fail nor create one.
    GameShutdown();
    EXPECT_EQ(1, g_Creations);

    SetGameCreateFunction(nullptr);
    EXPECT_EQ(0, GameTick());
    EXPECT_EQ(nullptr, GetGameEntryObject());
}
}  // namespace
