// Leaving a hunt on the hunt game: the pause menu's quit or the results' way home sends the
// player through the loading screen to a hunt front end that opens the title menu and the
// theme select on top of its root page.

#include "FrontEndTestSupport.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameTestStates.h"

namespace
{
/// The hunt game with the framework's instant loading screen and its services installed.
class LeavingHuntGame : public DabbetHunterGame
{
public:
    LeavingHuntGame() { InstallObjectServices(); }
    ~LeavingHuntGame() override { UninstallObjectServices(); }
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    using cGameBase::OnPauseMenuFinished;
    using cGameBase::OnLevelWinFinished;
};

/// A finished hunt screen whose player chose to go home (status 4).
class HomeChosenState : public GameState
{
public:
    HomeChosenState() : GameState("Finished") {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
    int GetStatus() override { return 4; }
};

class LeaveHuntTest : public FrontEndTest
{
protected:
    void AfterSetUp() override
    {
        FrontEndTest::AfterSetUp();
        m_Game.reset();
        m_Game.reset(new LeavingHuntGame());
        DisclaimerPushed = true;  // a new game starts without it; its own test lets it show
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        m_Game->PushState(new World(), kPlaceBottom);
    }
};

TEST_F(LeaveHuntTest, LeavingAHuntOpensTheRootTheTitleMenuAndTheThemeSelect)
{
    HomeChosenState pauseMenu;
    HomeChosenState results;
    LeavingHuntGame* game = static_cast<LeavingHuntGame*>(m_Game.get());
    int (LeavingHuntGame::*const ways[])(GameState*) = {&LeavingHuntGame::OnPauseMenuFinished,
                                                        &LeavingHuntGame::OnLevelWinFinished};
    GameState* screens[] = {&pauseMenu, &results};
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE(way);
        (game->*ways[way])(screens[way]);
        EXPECT_EQ(kPageThemeSelect, m_Game->GetFrontEndPageToOpen());
        ASSERT_NE(nullptr, m_Game->FindLoadingScreenState());
        // The loading screen starts the front end and leaves; the front end's first update
        // uncovered opens the pages.
        EXPECT_LE(0, FramesUntil([&] { return m_Game->FindLoadingScreenState() == nullptr; }, 10, true));
        DabbetHunterFrontEndState* frontEnd = FindHuntFrontEnd(m_Game.get());
        ASSERT_NE(nullptr, frontEnd);
        EXPECT_EQ(0, m_Game->GetFrontEndPageToOpen());
        Frames(1);
        EXPECT_EQ((std::vector<int>{29, 1, 11}), PageIds(frontEnd));
        EXPECT_EQ(kPageThemeSelect, frontEnd->GetTopPageId());
        EXPECT_EQ(nullptr, m_Game->FindWorldState());
        m_Game->RemoveState(frontEnd);
        Frames(1);
    }
}
}  // namespace
