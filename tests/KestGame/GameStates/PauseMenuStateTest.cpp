// The pause menu: what saves, the quit confirmation, retry, the status it finishes with,
// input while sliding, inactive or held back by a filter, "ControlRefresh", the control
// tutorials.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/GameStates/World.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
const TypeId kQuit('q', 'u', 'i', 't');
const TypeId kSfx('s', 'f', 'x', ' ');

/// A menu that may refuse the retry and tells the status it finished with.
class TestMenu : public PauseMenuState
{
public:
    ~TestMenu() override { s_LastStatus = m_Status; }
    static int s_LastStatus;
    bool CanRetry() override { return m_bRetry; }
    int m_bRetry = true;
};

int TestMenu::s_LastStatus = -1;

/// A message filter that swallows everything, as a tutorial page waiting for another state does.
int SwallowAll(void* context, GameState*, const TypeId*, const TypeId*)
{
    ++*static_cast<int*>(context);
    return 1;
}

class PauseMenuStateTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        WriteAnchor("UI//PauseScreen//PauseMenu", "MiddleLeft",
                    "<scnn Name=\"scnn\" numc=\"1\"><sion Name=\"slid\"/></scnn>");
        WriteAnchor("UI/ConfirmQuitLevelState/ConfirmQuitLevelState", "MiddleCenter", "<sion Name=\"page\"/>");
        m_Below = new AskingState("Below");
        m_Game->PushState(m_Below, kPlaceTop);
    }
    TestMenu* Open()
    {
        TestMenu* menu = new TestMenu();
        menu->Setup();
        m_Game->PushState(menu, kPlaceTop);
        static_cast<CountingGame*>(m_Game.get())->m_Saves = 0;
        return menu;
    }
    bool Saved() { return Saves() > 0; }
    /// Steps until the menu's panels have slid in; false when they never arrive.
    bool ArriveIn(TestMenu* menu)
    {
        return FramesUntil([&] { return HasPanelArrivedIn(menu->GetPanel(0, 1)); }) > 0;
    }
    /// Steps until the menu has slid out and finished; false when it never does.
    bool SlideOutAndFinish()
    {
        return FramesUntil([&] { return m_Game->FindPauseMenuState() == nullptr; }) > 0;
    }
    int Release(GameState* state, const char* button)
    {
        const TypeId id(button[0], button[1], button[2], button[3]);
        return state->HandleMessage(&id, &ButtonReleaseMessageId());
    }

    AskingState* m_Below = nullptr;
};
} // namespace

TEST_F(PauseMenuStateTest, OpeningAndClosingOrTogglingTwiceSavesNothingAChangeSavesOnce)
{
    TestMenu* menu = Open();
    ASSERT_NE(nullptr, menu->GetPanel(0, 1));
    EXPECT_EQ(1, m_Game->GetFrontEndPageToOpen());
    ASSERT_TRUE(ArriveIn(menu));
    EXPECT_EQ(1, Release(menu, "sfx "));
    EXPECT_EQ(1, Release(menu, "sfx "));
    EXPECT_EQ(1, Release(menu, "play"));
    EXPECT_EQ(PauseMenuState::kStatusPlay, menu->GetStatus());
    Frames(1);
    EXPECT_EQ(menu, m_Game->FindPauseMenuState());  // still sliding out
    ASSERT_TRUE(SlideOutAndFinish());
    EXPECT_FALSE(Saved());

    menu = Open();
    ASSERT_TRUE(ArriveIn(menu));
    Release(menu, "sfx ");
    Release(menu, "play");
    ASSERT_TRUE(SlideOutAndFinish());
    EXPECT_EQ(1, Saves());
    m_Game->ToggleSfx();  // back as it was
}

TEST_F(PauseMenuStateTest, QuitAsksFirstNoKeepsTheMenuYesGoesHome)
{
    TestMenu* menu = Open();
    ASSERT_TRUE(ArriveIn(menu));
    KestTestLog log;
    EXPECT_EQ(1, Release(menu, "quit"));
    ConfirmationState* confirm = static_cast<ConfirmationState*>(m_Game->FindStateByName("ConfirmQuitLevelState"));
    ASSERT_NE(nullptr, confirm);
    EXPECT_EQ(1, m_Game->IsStateBefore(menu, confirm));
    ASSERT_GT(FramesUntil([&] { return confirm->GetPhase() == 3; }), 0);
    Release(confirm, "no  ");
    ASSERT_GT(FramesUntil([&] { return m_Game->FindStateByName("ConfirmQuitLevelState") == nullptr; }), 0);
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
    EXPECT_EQ(menu, m_Game->FindPauseMenuState());

    Release(menu, "quit");
    confirm = static_cast<ConfirmationState*>(m_Game->FindStateByName("ConfirmQuitLevelState"));
    ASSERT_NE(nullptr, confirm);
    ASSERT_GT(FramesUntil([&] { return confirm->GetPhase() == 3; }), 0);
    Release(confirm, "yes ");
    TestMenu::s_LastStatus = -1;
    // The answer reaches the menu as the pop-up finishes; the menu then slides out and finishes with 4.
    ASSERT_GT(FramesUntil([&] { return m_Game->FindStateByName("ConfirmQuitLevelState") == nullptr; }), 0);
    EXPECT_EQ(PauseMenuState::kStatusHome, menu->GetStatus());
    EXPECT_EQ(menu, m_Game->FindPauseMenuState());
    ASSERT_TRUE(SlideOutAndFinish());
    EXPECT_EQ(PauseMenuState::kStatusHome, TestMenu::s_LastStatus);
}

TEST_F(PauseMenuStateTest, ButtonsCountOnlyWhileActiveAndStillControlRefreshAlways)
{
    TestMenu* menu = Open();
    Frames(1);
    ASSERT_TRUE(menu->IsTransitioning());  // the panels slide in
    EXPECT_EQ(0, Release(menu, "play"));
    ASSERT_TRUE(ArriveIn(menu));
    EXPECT_FALSE(menu->IsTransitioning());
    menu->SetActive(false);
    EXPECT_EQ(0, Release(menu, "play"));
    static const TypeName s_Refresh("ControlRefresh");
    EXPECT_EQ(1, menu->HandleMessage(&cGameBase::StaticTypeName().id, &s_Refresh.id));
    menu->SetActive(true);

    // A message filter holds the buttons back, but neither "ControlRefresh" nor the activation messages.
    int offered = 0;
    m_Game->AddMessageFilter(&SwallowAll, &offered);
    EXPECT_EQ(1, Release(menu, "play"));
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
    EXPECT_EQ(1, offered);
    EXPECT_EQ(1, menu->HandleMessage(&cGameBase::StaticTypeName().id, &s_Refresh.id));
    menu->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    EXPECT_EQ(1, offered);
    m_Game->RemoveMessageFilter(&SwallowAll, &offered);

    // No retry allowed: only the decision is reported; the menu stays open.
    menu->m_bRetry = false;
    EXPECT_EQ(1, Release(menu, "retr"));
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
    EXPECT_FALSE(menu->IsTransitioning());
    menu->m_bRetry = true;
    EXPECT_EQ(1, Release(menu, "retr"));
    EXPECT_EQ(PauseMenuState::kStatusRetry, menu->GetStatus());
    EXPECT_TRUE(menu->IsTransitioning());
    EXPECT_EQ(0, Release(menu, "play"));  // ignored while sliding out
    EXPECT_EQ(PauseMenuState::kStatusRetry, menu->GetStatus());
}

TEST_F(PauseMenuStateTest, ConfigureControlsSlidesOutThenPushesTheControlTutorialsAboveTheWorld)
{
    /// A World that stays without a level.
    class StayingWorld : public World
    {
    public:
        int Update() override { return 1; }
    };
    Write("Tutorials/Controls/Tutorials.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials>"
                                              "<Tutorial Name=\"Move\"/></Tutorials></KestXMLDescriptiveNodeFile>");
    StayingWorld* world = new StayingWorld();
    m_Game->PushState(world, kPlaceBottom);
    TestMenu* menu = Open();
    ASSERT_TRUE(ArriveIn(menu));
    EXPECT_EQ(1, Release(menu, "ccrp"));
    EXPECT_EQ(PauseMenuState::kStatusControls, menu->GetStatus());
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());  // not before the menu has slid out
    ASSERT_TRUE(SlideOutAndFinish());
    EXPECT_EQ(PauseMenuState::kStatusControls, TestMenu::s_LastStatus);
    GameState* tutorial = m_Game->FindTutorialState();
    ASSERT_NE(nullptr, tutorial);
    EXPECT_EQ(1, m_Game->IsStateBefore(world, tutorial));
    m_Game->RemoveAllStates();
}

TEST_F(PauseMenuStateTest, AControlMethodWithoutPollingIsReportedWhileTheMenuIsOpen)
{
    TestMenu* menu = Open();
    ASSERT_TRUE(ArriveIn(menu));
    static_cast<CountingGame*>(m_Game.get())->ForceControlMethod(kControlKeyboard);
    KestTestLog log;
    Frames(1);
    EXPECT_TRUE(log.Contains("Control Method not supported!"));
    static_cast<CountingGame*>(m_Game.get())->ForceControlMethod(kControlGesture);
}

TEST_F(PauseMenuStateTest, TheLayoutItReadsPlaysSoThatItIsDrawn)
{
    // Nodes read from a layout stand still (and are not drawn) until played.
    WriteAnchor("UI//PauseScreen//PauseMenu", "MiddleCenter",
                "<scnn Name=\"pane\" numc=\"1\"><scnn Name=\"text\"/></scnn>");
    TestMenu* menu = Open();
    KestSceneNode* pane = menu->GetAnchors().FindAnchor(2, 1)->FindChild(TypeId('p', 'a', 'n', 'e'), 0, TypeId());
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(kSceneNodePlaying, pane->GetState());
    EXPECT_EQ(kSceneNodePlaying, pane->FindChild(TypeId('t', 'e', 'x', 't'), 0, TypeId())->GetState());
}
