// The confirmation pop-ups: answers count only once the panel is in; 'no  ' finishes without
// the callback, 'yes ' calls it once after the slide-out with the pop-up still above its
// caller; a confirmation created by type works without a layout.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/ConfirmExitToLevelSelectState.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/GameStatesRegistration.h"

#include <gtest/gtest.h>

namespace
{
const TypeId kYes('y', 'e', 's', ' ');
const TypeId kQuitNo('n', 'o', ' ', ' ');

struct CallbackRecord
{
    cGameBase* game = nullptr;
    GameState* caller = nullptr;
    ConfirmationState* popUp = nullptr;
    int calls = 0;
    bool popUpAboveCaller = false;
    bool panelOut = false;
};

void Confirmed(void* context)
{
    CallbackRecord* record = static_cast<CallbackRecord*>(context);
    ++record->calls;
    record->popUpAboveCaller = record->game->IsStateBefore(record->caller, record->popUp) == 1;
    record->panelOut = HasPanelArrivedOut(record->popUp->GetPanel());
}

class ConfirmQuitLevelStateTest : public PopUpStatesTest
{
protected:
    ConfirmQuitLevelState* Ask(CallbackRecord* record)
    {
        WriteAnchor("UI/ConfirmQuitLevelState/ConfirmQuitLevelState", "MiddleCenter", "<sion Name=\"page\"/>");
        AskingState* caller = new AskingState();
        m_Game->PushState(caller, kPlaceTop);
        ConfirmQuitLevelState* popUp = new ConfirmQuitLevelState();
        popUp->Setup(&Confirmed, record);
        m_Game->PushState(popUp, kPlaceAbove, caller);
        record->game = m_Game.get();
        record->caller = caller;
        record->popUp = popUp;
        return popUp;
    }
};
} // namespace

TEST_F(ConfirmQuitLevelStateTest, NoSlidesOutAndFinishesWithoutTheCallback)
{
    CallbackRecord record;
    ConfirmQuitLevelState* popUp = Ask(&record);
    KestSceneNode* panel = popUp->GetPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(HasPanelArrivedOut(panel));  // hidden until its first update
    // Answers while the panel comes in (phases 0 to 2) are ignored.
    int slidingFrames = 0;
    const int frames = FramesUntil([&] {
        if (popUp->GetPhase() >= 3)
            return true;
        slidingFrames += IsPanelSliding(panel) ? 1 : 0;
        popUp->HandleMessage(&kYes, &ButtonReleaseMessageId());
        EXPECT_EQ(ConfirmationState::kAnswerNone, popUp->GetAnswer()) << popUp->GetPhase();
        return false;
    });
    ASSERT_GT(frames, 10);
    EXPECT_GT(slidingFrames, 10);
    ASSERT_EQ(3, popUp->GetPhase());
    EXPECT_TRUE(HasPanelArrivedIn(panel));
    popUp->HandleMessage(&kQuitNo, &ButtonReleaseMessageId());
    EXPECT_EQ(ConfirmationState::kAnswerNo, popUp->GetAnswer());
    Frames(1);
    EXPECT_TRUE(OnStack(popUp));  // sliding out
    EXPECT_TRUE(IsPanelSliding(panel));
    EXPECT_GT(FramesUntil([&] { return !OnStack(popUp); }), 10);
    EXPECT_EQ(0, record.calls);
}

TEST_F(ConfirmQuitLevelStateTest, YesCallsBackOnceAfterTheSlideOutAboveTheCaller)
{
    CallbackRecord record;
    ConfirmQuitLevelState* popUp = Ask(&record);
    ASSERT_GE(FramesUntil([&] { return popUp->GetPhase() == 3; }), 0);
    popUp->HandleMessage(&kYes, &ButtonReleaseMessageId());
    popUp->HandleMessage(&kYes, &ButtonReleaseMessageId());  // one answer only
    Frames(1);
    EXPECT_EQ(0, record.calls);  // not while the panel slides out
    EXPECT_GT(FramesUntil([&] { return !OnStack(popUp); }), 10);
    EXPECT_EQ(1, record.calls);
    EXPECT_TRUE(record.popUpAboveCaller);
    EXPECT_TRUE(record.panelOut);
}

TEST_F(ConfirmQuitLevelStateTest, AConfirmationCreatedByTypeRunsWithoutItsLayout)
{
    RegisterGameStateTypes();
    GameState* created = CreateGameState("ConfirmExitToLevelSelectState");
    ASSERT_NE(nullptr, created);
    ConfirmExitToLevelSelectState* confirm = static_cast<ConfirmExitToLevelSelectState*>(created);
    m_Game->PushState(confirm, kPlaceTop);
    Frames(3);  // no panel: nothing to wait for, never a crash
    EXPECT_EQ(3, confirm->GetPhase());
    confirm->HandleMessage(&kQuitNo, &ButtonReleaseMessageId());
    Frames(3);
    EXPECT_FALSE(OnStack(confirm));

    // Set up like the quit confirmation, with its own layout.
    WriteAnchor("UI/ConfirmExitToLevelSelectState/ConfirmExitToLevelSelectState", "MiddleCenter",
                "<sion Name=\"page\"/>");
    ConfirmExitToLevelSelectState own;
    own.Setup(nullptr, nullptr);
    EXPECT_NE(nullptr, own.GetPanel());
}
