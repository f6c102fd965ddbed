// The doe and predator pop-ups over a running hunt: the predator's name and icon, the
// layout's text for an unknown kind, the aiming overlays hidden, continue refused while the
// page opens, and the hunt level's hooks that make them.

#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "HuntScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Drives the two outcome pop-ups from creation to removal over a hunt world. The fixture writes
// small layout files and one known creature, `DabbetHunterStoryAnswers` makes a pop-up from them,
// and `PushMade` stacks it above `m_World`. Tests then read its node tree or send it messages
// while frames run. Layouts and creatures have to be written before the pop-up is made, so a test
// that wants another layout overwrites the file first.
const TypeId kOutcomeCont('c', 'o', 'n', 't');
}

class DabbetHunterOutcomePopUpsTest : public HuntScreenTest
{
protected:
    void AfterSetUp() override
    {
        HuntScreenTest::AfterSetUp();
        // The last argument of `Node` is its number of direct children: two under "titl", the text
        // and the icon. The "old " child marks an untouched icon, so a test can tell a replaced
        // icon from the layout's own.
        const std::string title = Node("scnn", "titl", Text("text") + Node("scnn", "icon", Node("scnn", "old "), 1), 2);
        // The nesting page, "fail", "titl" is the path that `Title` walks; change both together.
        Write("UI/KilledByAPredatorState/MiddleCenter.xml",
              HuntHudNodeFile(Node("sudn", "page", Node("sion", "fail", title, 1), 1)));
        Write("UI/KilledByAPredatorState/BottomCenter.xml", HuntHudNodeFile(Node("sion", "slid")));
        Write("UI/KilledADoeState/MiddleCenter.xml", HuntHudNodeFile(Node("sudn", "page")));
        Write("UI/KilledADoeState/BottomCenter.xml", HuntHudNodeFile(Node("sion", "slid")));
        // Wolf is the only creature defined here, which is what makes "Yeti" unknown in a later
        // test.
        WriteCreatures({"Wolf"});
        Write("Character/Wolf/FullScaleIconResource.xml", HuntHudNodeFile(Node("scnn", "wolf")));
    }
    GameState* PushMade(GameState* state)
    {
        // A gtest ASSERT cannot be used in a function that returns a value, so a null state is
        // recorded as a failure without ending the test.
        EXPECT_NE(nullptr, state);
        m_Game->PushState(state, kPlaceAbove, m_World);
        return state;
    }
    // Works for the predator's layout only: the doe's page is written without a "fail" node.
    static KestSceneNode* Title(HuntPopUpState* state)
    {
        return ScreenSupport::Child(ScreenSupport::Child(state->GetPage(), TypeId('f', 'a', 'i', 'l')),
                                    TypeId('t', 'i', 't', 'l'));
    }
};

TEST_F(DabbetHunterOutcomePopUpsTest, ThePredatorPopUpNamesTheCreatureAndShowsItsIcon)
{
    DabbetHunterStoryAnswers answers(nullptr);
    auto* state = static_cast<DabbetHunterKilledByAPredatorState*>(
        PushMade(answers.CreateKilledByAPredatorState(TypeName("Wolf"))));
    EXPECT_EQ("DabbetHunterKilledByAPredatorState", std::string(state->GetName()));
    KestSceneNode* title = Title(state);
    ASSERT_NE(nullptr, title);
    EXPECT_EQ("You were killed by a Wolf!",
              TextOf(KestFontHandleBase::AsTextNode(ScreenSupport::Child(title, TypeId('t', 'e', 'x', 't')))));
    KestSceneNode* icon = ScreenSupport::Child(title, TypeId('i', 'c', 'o', 'n'));
    EXPECT_NE(nullptr, ScreenSupport::Child(icon, TypeId('w', 'o', 'l', 'f')));
    // Finding "wolf" alone would also pass if the icon were added beside the old one; this shows
    // that it took its place.
    EXPECT_EQ(nullptr, ScreenSupport::Child(icon, TypeId('o', 'l', 'd', ' ')));
}

TEST_F(DabbetHunterOutcomePopUpsTest, AnUnknownPredatorLeavesTheLayoutsTextAndIcon)
{
    DabbetHunterStoryAnswers answers(nullptr);
    auto* state = static_cast<HuntPopUpState*>(PushMade(answers.CreateKilledByAPredatorState(TypeName("Yeti"))));
    KestSceneNode* title = Title(state);
    EXPECT_EQ("", TextOf(KestFontHandleBase::AsTextNode(ScreenSupport::Child(title, TypeId('t', 'e', 'x', 't')))));
    EXPECT_NE(nullptr, ScreenSupport::Child(ScreenSupport::Child(title, TypeId('i', 'c', 'o', 'n')), TypeId('o', 'l', 'd', ' ')));
}

TEST_F(DabbetHunterOutcomePopUpsTest, TheDoePopUpHidesTheAimAndClosesOnlyOnceOpen)
{
    DabbetHunterHUD* hud = MakeHud();
    ASSERT_NE(nullptr, hud);
    ASSERT_NE(nullptr, hud->GetCrosshairNormal());
    // Shown first, so that finding it hidden below can only come from the pop-up.
    KestSceneNode::SetVisible(hud->GetCrosshairNormal(), true);
    DabbetHunterStoryAnswers answers(nullptr);
    auto* state = static_cast<HuntPopUpState*>(PushMade(answers.CreateKilledADoeState()));
    EXPECT_EQ("DabbetHunterKilledADoeState", std::string(state->GetName()));
    // No frame has run since the push, so the crosshair is hidden as the pop-up enters the stack.
    EXPECT_FALSE(hud->GetCrosshairNormal()->IsVisible());
    EXPECT_TRUE(state->BlocksLowerStates());
    // The same message is sent twice in this test: here it leaves the phase at opening, and once
    // the page waits it closes the pop-up.
    state->HandleMessage(&kOutcomeCont, &ButtonReleaseMessageId());
    EXPECT_EQ(HuntPopUpState::kPhaseOpening, state->GetPhase());
    // Both conditions are needed before continue is sent: the waiting phase and the bar fully in.
    // `FramesUntil` gives a negative number when they never hold together.
    ASSERT_GE(FramesUntil([&] { return state->GetPhase() == HuntPopUpState::kPhaseWaiting &&
                                       HasPanelArrivedIn(state->GetContinueBar()); }),
              0);
    state->HandleMessage(&kOutcomeCont, &ButtonReleaseMessageId());
    ASSERT_GE(FramesUntil([&] { return !OnStack(state); }), 0);
}

TEST_F(DabbetHunterOutcomePopUpsTest, EachPopUpHoldsItsLayoutInItsOwnTree)
{
    // A walk of the screen's tree (what finds a screen's nodes) reaches its page and its bar.
    DabbetHunterStoryAnswers answers(nullptr);
    GameState* made[] = {PushMade(answers.CreateKilledADoeState()),
                         PushMade(answers.CreateKilledByAPredatorState(TypeName("Wolf")))};
    for (GameState* state : made)
    {
        auto* popUp = static_cast<HuntPopUpState*>(state);
        ASSERT_NE(nullptr, popUp->GetPage()) << state->GetName();
        EXPECT_EQ(popUp->GetPage(), state->FindChild(TypeId('p', 'a', 'g', 'e'), 1, TypeId())) << state->GetName();
        EXPECT_EQ(popUp->GetContinueBar(), state->FindChild(TypeId('s', 'l', 'i', 'd'), 1, TypeId()))
            << state->GetName();
    }
}

TEST_F(DabbetHunterOutcomePopUpsTest, APopUpWithoutItsPageFinishesAtItsFirstStep)
{
    // Replaces the fixture's layout before the pop-up is made; its root is "none", so no "page"
    // can be found.
    Write("UI/KilledADoeState/MiddleCenter.xml", HuntHudNodeFile(Node("scnn", "none")));
    DabbetHunterStoryAnswers answers(nullptr);
    auto* state = static_cast<HuntPopUpState*>(PushMade(answers.CreateKilledADoeState()));
    // With no page to show, the states below must keep running, and the limit of two frames proves
    // that the pop-up does not linger.
    EXPECT_FALSE(state->BlocksLowerStates());
    EXPECT_GE(FramesUntil([&] { return !OnStack(state); }, 2), 0);
}
