// The pause menu: what saves, the quit confirmation, retry, the status it finishes with,
// input while sliding or inactive, "ControlRefresh", unsupported control methods.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
const TypeId kQuit('q', 'u', 'i', 't');
const TypeId kSfx('s', 'f', 'x', ' ');

/// A menu that may refuse the retry and slides as the test says.
class TestMenu : public PauseMenuState
{
public:
    ~TestMenu() override { s_LastStatus = m_Status; }
    static int s_LastStatus;
    bool CanRetry() override { return m_bRetry; }
    bool IsTransitioning() override { return m_bSliding || PauseMenuState::IsTransitioning(); }
    int m_bRetry = true;
    bool m_bSliding = false;
};

int TestMenu::s_LastStatus = -1;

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
    EXPECT_EQ(1, cGameBase::GetFrontEndPageToOpen());
    Frames(1);
    EXPECT_EQ(1, Release(menu, "sfx "));
    EXPECT_EQ(1, Release(menu, "sfx "));
    EXPECT_EQ(1, Release(menu, "play"));
    EXPECT_EQ(PauseMenuState::kStatusPlay, menu->GetStatus());
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindPauseMenuState());
    EXPECT_FALSE(Saved());

    menu = Open();
    Frames(1);
    Release(menu, "sfx ");
    Release(menu, "play");
    Frames(1);
    EXPECT_TRUE(Saved());
    m_Game->ToggleSfx();  // back as it was
}

TEST_F(PauseMenuStateTest, QuitAsksFirstNoKeepsTheMenuYesGoesHome)
{
    TestMenu* menu = Open();
    Frames(1);
    KestTestLog log;
    EXPECT_EQ(1, Release(menu, "quit"));
    GameState* confirm = m_Game->FindStateByName("ConfirmQuitLevelState");
    ASSERT_NE(nullptr, confirm);
    EXPECT_EQ(1, m_Game->IsStateBefore(menu, confirm));
    Frames(3);
    Release(confirm, "no  ");
    Frames(4);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("ConfirmQuitLevelState"));
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
    EXPECT_EQ(menu, m_Game->FindPauseMenuState());

    Release(menu, "quit");
    confirm = m_Game->FindStateByName("ConfirmQuitLevelState");
    ASSERT_NE(nullptr, confirm);
    Frames(3);
    Release(confirm, "yes ");
    TestMenu::s_LastStatus = -1;
    Frames(6);
    // The answer reached the menu as the pop-up finished; the menu then finished with 4.
    EXPECT_EQ(nullptr, m_Game->FindStateByName("ConfirmQuitLevelState"));
    EXPECT_EQ(nullptr, m_Game->FindPauseMenuState());
    EXPECT_EQ(PauseMenuState::kStatusHome, TestMenu::s_LastStatus);
}

TEST_F(PauseMenuStateTest, ButtonsCountOnlyWhileActiveAndStillControlRefreshAlways)
{
    TestMenu* menu = Open();
    Frames(1);
    menu->m_bSliding = true;
    EXPECT_EQ(0, Release(menu, "play"));
    menu->m_bSliding = false;
    menu->SetActive(false);
    EXPECT_EQ(0, Release(menu, "play"));
    static const TypeName s_Refresh("ControlRefresh");
    EXPECT_EQ(1, menu->HandleMessage(&cGameBase::StaticTypeName().id, &s_Refresh.id));
    menu->SetActive(true);

    // No retry allowed: only the decision is reported; the menu stays open.
    menu->m_bRetry = false;
    EXPECT_EQ(1, Release(menu, "retr"));
    EXPECT_EQ(PauseMenuState::kStatusOpen, menu->GetStatus());
    menu->m_bRetry = true;
    EXPECT_EQ(1, Release(menu, "retr"));
    EXPECT_EQ(PauseMenuState::kStatusRetry, menu->GetStatus());
}

