// The hunt's front end on the game's state list: created by the game's front-end type and set
// up, its page stack moved only by the pages' requests once per frame (opening, closing with
// replacements, the page below entered again only when it had been paused), a blocking state
// above it stopping all page work, a finish request winning, the disclaimer once per run, and
// the game-complete state under the hunt's type.

#include "FrontEndTestSupport.h"

#include "KestGame/GameStates/LevelEndStates.h"

namespace
{
const TypeId kFrontEndSett('s', 'e', 't', 't');
const TypeId kTrop('t', 'r', 'o', 'p');
const TypeId kFrontEndDone('d', 'o', 'n', 'e');

using DabbetHunterFrontEndStateTest = FrontEndTest;

TEST_F(DabbetHunterFrontEndStateTest, GoingToTheFrontEndLeavesASetUpHuntFrontEndBelowTheLoadingScreen)
{
    LoadingScreen* screen = new LoadingScreen();
    m_Game->PushState(screen, kPlaceTop);
    ASSERT_EQ(1, Game()->ShowFrontEnd(screen, 0));

    ASSERT_EQ(2u, m_Game->GetStates().size());
    DabbetHunterFrontEndState* frontEnd = NodeCast<DabbetHunterFrontEndState>(m_Game->GetStates().front());
    ASSERT_NE(nullptr, frontEnd);
    EXPECT_EQ(screen, m_Game->GetTopState());
    EXPECT_EQ(frontEnd, m_Game->FindFrontEndState());
    EXPECT_STREQ("FrontEndStateBase", frontEnd->GetName());
    EXPECT_FALSE(frontEnd->BlocksLowerStates());
    // Set up: the root page is open and playing, every other page paused.
    EXPECT_EQ((std::vector<int>{29}), PageIds(frontEnd));
    EXPECT_EQ(kSceneNodePlaying, frontEnd->FindPage(kPageRoot)->GetState());
    EXPECT_EQ(kSceneNodePaused, frontEnd->FindPage(kPageMainMenu)->GetState());
    EXPECT_EQ(29, frontEnd->GetTopPageId());
}

TEST_F(DabbetHunterFrontEndStateTest, TheGameCompleteScreenIsTheHuntsAndDoesNotBlock)
{
    ASSERT_EQ(1, Game()->ShowGameComplete());
    GameState* top = m_Game->GetTopState();
    ASSERT_NE(nullptr, NodeCast<DabbetHunterGameCompleteState>(top));
    EXPECT_STREQ("GameComplete", top->GetName());
    EXPECT_FALSE(top->BlocksLowerStates());
}

TEST_F(DabbetHunterFrontEndStateTest, ReturningWithPage11OpensTitleMenuThenThemeSelect)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageThemeSelect);
    ASSERT_NE(nullptr, frontEnd);
    EXPECT_EQ(0, m_Game->GetFrontEndPageToOpen());
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1, 11}), PageIds(frontEnd));
    // The title menu does not stay playing under a page it did not open for itself.
    EXPECT_EQ(kSceneNodePaused, frontEnd->FindPage(kPageMainMenu)->GetState());
    EXPECT_EQ(kSceneNodePlaying, frontEnd->FindPage(kPageThemeSelect)->GetState());
    EXPECT_EQ(11, frontEnd->GetTopPageId());

    // Active only from the frame after its entry.
    FrontEndPageBase* themeSelect = frontEnd->FindPage(kPageThemeSelect);
    EXPECT_FALSE(themeSelect->IsActive());
    EXPECT_FALSE(frontEnd->FindPage(kPageMainMenu)->IsActive());
    Frame(1.0 / 32.0);
    EXPECT_TRUE(themeSelect->IsActive());

    // The queued notices may show on the idle theme select, not on the settings page.
    EXPECT_TRUE(IsHuntFrontEndOnImportPage(m_Game.get()));
    themeSelect->RequestPage(kPageSettings);
    Frames(1);
    EXPECT_EQ(6, frontEnd->GetTopPageId());
    EXPECT_FALSE(IsHuntFrontEndOnImportPage(m_Game.get()));
}

TEST_F(DabbetHunterFrontEndStateTest, ClosingAfterARequestReplacesThePageInItsPlace)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(2);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    ASSERT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    menu->RequestPage(kPageExtras);
    menu->Close(0);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 3}), PageIds(frontEnd));
    FrontEndPageBase* extras = frontEnd->FindPage(kPageExtras);
    EXPECT_EQ(kSceneNodePlaying, extras->GetState());
    EXPECT_EQ(ScreenSupport::EngineFrame(), extras->GetEnteredFrame());
    EXPECT_EQ(kSceneNodePaused, menu->GetState());
    Frame(1.0 / 32.0);
    EXPECT_TRUE(extras->IsActive());
    EXPECT_FALSE(menu->IsActive());
}

TEST_F(DabbetHunterFrontEndStateTest, TwoClosesInOneFrameCloseOnceWithTheFirstReplacement)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    // An id without a page is skipped: the page is closed without a replacement.
    menu->Close(99);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29}), PageIds(frontEnd));

    frontEnd->GetRootPage()->RequestPage(kPageMainMenu);
    Frames(1);
    menu->Close(kPageWeaponShop);
    menu->Close(kPageShop);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 17}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndStateTest, ThePageBelowIsEnteredAgainOnlyWhenItHadBeenPaused)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(2);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    const int entered = menu->GetEnteredFrame();

    // Settings cover a menu that keeps playing: closing them does not enter it again.
    Press(menu, kFrontEndSett);
    Frames(2);
    ASSERT_EQ((std::vector<int>{29, 1, 6}), PageIds(frontEnd));
    EXPECT_EQ(kSceneNodePlaying, menu->GetState());
    Press(frontEnd->FindPage(kPageSettings), kFrontEndDone);
    Frames(1);
    ASSERT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    EXPECT_EQ(entered, menu->GetEnteredFrame());
    EXPECT_EQ(kSceneNodePlaying, menu->GetState());

    // The trophies page covers a paused menu; it closes at once (no achievement display
    // exists) and the menu is played and entered again.
    Frames(3);
    Press(menu, kTrop);
    Frames(1);
    ASSERT_EQ((std::vector<int>{29, 1, 2}), PageIds(frontEnd));
    EXPECT_EQ(kSceneNodePaused, menu->GetState());
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    EXPECT_EQ(kSceneNodePlaying, menu->GetState());
    EXPECT_EQ(ScreenSupport::EngineFrame(), menu->GetEnteredFrame());
}

TEST_F(DabbetHunterFrontEndStateTest, ABlockingStateAboveStopsAllPageWorkUntilItIsGone)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(2);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    AskingState* blocker = new AskingState("Blocker", true);
    menu->RequestPushState(blocker, kPlaceAbove);
    menu->RequestPage(kPageSettings);
    Frames(1);
    ASSERT_EQ(blocker, m_Game->GetTopState());
    // The push stopped the frame's page work: the request waits.
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    Frames(2);
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
    EXPECT_FALSE(menu->IsActive());
    EXPECT_FALSE(frontEnd->FindPage(kPageRoot)->IsActive());

    m_Game->RemoveState(blocker);
    Frames(1);
    EXPECT_EQ((std::vector<int>{29, 1, 6}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndStateTest, AFinishRequestWinsOverPendingPageRequests)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    FrontEndPageBase* menu = frontEnd->FindPage(kPageMainMenu);
    menu->RequestPage(kPageSettings);
    frontEnd->FindPage(kPageRoot)->Close(0);
    menu->RequestFinish();
    EXPECT_EQ(0, frontEnd->Update());
    EXPECT_EQ((std::vector<int>{29, 1}), PageIds(frontEnd));
}

TEST_F(DabbetHunterFrontEndStateTest, TheDisclaimerIsPushedAboveTheFirstFrontEndOnlyOncePerRun)
{
    DisclaimerPushed = false;
    DabbetHunterFrontEndState* first = PushFrontEnd(0);
    AskingState* top = new AskingState("Above", false);
    m_Game->PushState(top, kPlaceTop);
    Frames(1);
    ASSERT_EQ(3u, m_Game->GetStates().size());
    std::vector<GameState*> states(m_Game->GetStates().begin(), m_Game->GetStates().end());
    EXPECT_EQ(first, states[0]);
    EXPECT_STREQ("DisclaimerState", states[1]->GetName());
    EXPECT_TRUE(DisclaimerPushed);

    m_Game->RemoveAllStates();
    PushFrontEnd(0);
    Frames(2);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("DisclaimerState"));
}
}  // namespace
