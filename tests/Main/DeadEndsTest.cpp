// Screens a player reaches and must be able to leave, as a seasoned player meets them: the
// real program on data/, headless, its clock set by hand, touches between frames, the ways
// out looked for on the frame read back from GL. 'On' after a hunt leads back to the theme
// select; more time bought for a gold lets the hunt go on; the theme select goes back to the
// title menu from either mode; a swipe over the mission cards starts no hunt.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const TypeId kDeadEndBack('b', 'a', 'c', 'k');
const TypeId kDeadEndPlay('p', 'l', 'a', 'y');

KestSceneNode* ThemeSelectLayout(ScriptedHunt& hunt)
{
    return &FrontEnd(hunt)->GetThemeSelectPage().GetAnchors();
}

bool ShowsFrontEndPage(ScriptedHunt& hunt, int32_t page)
{
    return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == page && hunt.TopIs("FrontEndStateBase");
}

/// The button is drawn where it lies: a good share of its box changes when it is hidden.
void ExpectButtonDrawn(ScriptedHunt& hunt, KestSceneNode* button, const std::string& what)
{
    ASSERT_NE(nullptr, button) << what << " is missing";
    const DrawnElement found = hunt.LookFor(button);
    EXPECT_TRUE(found.onScreen) << what << " lies off the screen";
    EXPECT_GE(found.changed, 0.2) << what << " is not drawn";
}

/// The theme select's Hunt!, the briefing passed: the hunt is on.
void StartTheHunt(ScriptedHunt& hunt)
{
    ASSERT_TRUE(hunt.Tap(ThemeSelectLayout(hunt), kDeadEndPlay));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 300));
}

/// The hunt run to its limit: the offer of more time on top, settled.
ExtendLevelTimeState* RunToTheOffer(ScriptedHunt& hunt)
{
    if (!hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, 130 * 30))
        return nullptr;
    return WaitFor<ExtendLevelTimeState>(hunt, "ExtendLevelTimeState", 30);
}
}  // namespace

TEST(DeadEndsTest, OnAfterAHuntLeadsBackToTheThemeSelect)
{
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    StartTheHunt(hunt);
    if (HasFatalFailure())
        return;
    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(hunt, 130 * 30, &results);
    if (HasFatalFailure())
        return;
    // Every sample level is the last of its set: 'On' has no next level to go to.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    ASSERT_EQ(nullptr, hunt.Game()->GetLevelMgr().GetNextLevel(false));
    KestSceneNode* on = results->GetButton(DabbetHunterPostHuntState::kButtonPlay);
    ExpectButtonDrawn(hunt, on, "the results' On");
    ASSERT_TRUE(hunt.TapNode(on));
    ASSERT_TRUE(hunt.RunUntil([&]() { return ShowsFrontEndPage(hunt, kPageThemeSelect); }, 900))
        << Lines("'On' never came back to the theme select; the top states:", hunt.TopStates());
    for (const std::string& state : hunt.TopStates())
        EXPECT_NE("GameComplete", state);
    // The theme select takes the next hunt again.
    hunt.Frames(60);
    ExpectButtonDrawn(hunt, FindButton(ThemeSelectLayout(hunt), kDeadEndPlay), "the theme select's Hunt!");
    ExpectACleanRun(hunt);
}

TEST(DeadEndsTest, AGoldForMoreTimeLetsTheHuntGoOn)
{
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    inventory->AddPremiumCurrency(2, 0);
    const int32_t gold = inventory->GetPremiumCurrency();
    StartTheHunt(hunt);
    if (HasFatalFailure())
        return;
    ExtendLevelTimeState* offer = RunToTheOffer(hunt);
    ASSERT_NE(nullptr, offer) << Lines("no offer of more time; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('u', 'g', 'o', 'l')));
    EXPECT_EQ(gold - 1, inventory->GetPremiumCurrency());
    // The confirmation names the time bought and holds the way back into the hunt.
    KestSceneNode* confirmation = FindNode(&offer->GetAnchors(), TypeId('v', 'c', 'o', 'm'));
    ASSERT_NE(nullptr, confirmation);
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->GetPhase() == 5; }, 120)) << "the confirmation never came in";
    hunt.Frames(10);
    EXPECT_EQ("25 seconds!", TextOf(FindNode(confirmation, TypeId('t', 'x', 't', '2'))));
    KestSceneNode* back = FindButton(confirmation, kDeadEndBack);
    ExpectButtonDrawn(hunt, back, "the confirmation's way back into the hunt");
    ASSERT_TRUE(hunt.TapNode(back));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120))
        << Lines("the hunt did not go on; the top states:", hunt.TopStates());
    // The hunt plays on with the time bought: it is still on a few seconds later.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    EXPECT_GT(level->GetTimeRemaining(), 20.0f);
    hunt.Frames(5 * 30);
    EXPECT_TRUE(hunt.TopIs("World")) << Lines("the hunt stopped; the top states:", hunt.TopStates());
    EXPECT_GT(level->GetTimeRemaining(), 15.0f);
    ExpectACleanRun(hunt);
}

TEST(DeadEndsTest, TheThemeSelectGoesBackToTheTitleMenuFromEitherMode)
{
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    for (const TypeId& mode : {TypeId('t', 'h', 'e', 'm'), TypeId('b', 'b', 'o', 'a')})
    {
        if (mode == TypeId('b', 'b', 'o', 'a'))
        {
            // The contracts: the mode switch, its tutorial (if any) passed.
            ASSERT_TRUE(hunt.Tap(ThemeSelectLayout(hunt), mode));
            hunt.Frames(60);
            for (int page = 0; page < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++page)
            {
                TutorialState* tutorial = TutorialOf(hunt);
                const bool last =
                    size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
                ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last)));
                hunt.Frames(40);
            }
            ASSERT_TRUE(hunt.RunUntil([&]() { return ShowsFrontEndPage(hunt, kPageThemeSelect); }, 120));
            hunt.Frames(30);
            ASSERT_EQ(1, SelectedHuntKind);
        }
        SCOPED_TRACE(SelectedHuntKind == 1 ? "on the bounty board" : "in the hunting series");
        KestSceneNode* back = FindButton(ThemeSelectLayout(hunt), kDeadEndBack);
        ExpectButtonDrawn(hunt, back, "the theme select's way back");
        ASSERT_TRUE(hunt.TapNode(back));
        ASSERT_TRUE(hunt.RunUntil([&]() { return ShowsFrontEndPage(hunt, kPageMainMenu); }, 120))
            << Lines("the theme select was not left; the top states:", hunt.TopStates());
        hunt.Frames(30);
        // And in again by the title menu's 'play'.
        auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(hunt)->GetTopPage());
        ASSERT_TRUE(hunt.Tap(&menu->GetAnchors(), kDeadEndPlay));
        ASSERT_TRUE(hunt.RunUntil([&]() { return ShowsFrontEndPage(hunt, kPageThemeSelect); }, 120));
        hunt.Frames(30);
    }
    ExpectACleanRun(hunt);
}

TEST(DeadEndsTest, ASwipeOverTheMissionCardsStartsNoHunt)
{
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    KestSceneNode* board = FindNode(ThemeSelectLayout(hunt), TypeId('m', 't', 'h', 'e'));
    ASSERT_NE(nullptr, board);
    ScreenBox first, second;
    ASSERT_TRUE(hunt.ScreenBoxOf(FindButton(board, TypeId('b', 'u', 't', '0')), &first));
    ASSERT_TRUE(hunt.ScreenBoxOf(FindButton(board, TypeId('b', 'u', 't', '1')), &second));
    // Each drag travels past the swipe distance and ends on a card: from one card to the next
    // and back, and from beside the board onto a card.
    const struct
    {
        const char* what;
        float x0, y0, x1, y1;
    } drags[] = {
        {"from the first card to the second", first.CentreX(), first.CentreY(), second.CentreX(), second.CentreY()},
        {"from the second card to the first", second.CentreX(), second.CentreY(), first.CentreX(), first.CentreY()},
        {"from beside the board onto the second card", second.CentreX() + 120.0f, second.CentreY(), second.CentreX(),
         second.CentreY()},
    };
    ASSERT_GE(second.CentreX() - first.CentreX(), 50.0f) << "the cards lie closer than a swipe";
    for (const auto& drag : drags)
    {
        SCOPED_TRACE(drag.what);
        hunt.Drag(drag.x0, drag.y0, drag.x1, drag.y1, 10);
        hunt.Frames(60);
        EXPECT_EQ(energy, hunt.Game()->GetActiveInventory()->GetEnergyRefills()) << "the swipe took energy";
        EXPECT_TRUE(ShowsFrontEndPage(hunt, kPageThemeSelect)) << Lines("the top states:", hunt.TopStates());
        // Back to the first theme for the next drag.
        while (SelectedThemeIndex > 0 && hunt.Tap(ThemeSelectLayout(hunt), TypeId('l', 'e', 'f', 't')))
            hunt.Frames(30);
    }
    // A tap on a card is a press and a release on it: that starts its hunt.
    ASSERT_TRUE(hunt.Tap(board, TypeId('b', 'u', 't', '0')));
    ASSERT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900))
        << Lines("a tap on a card started no hunt; the top states:", hunt.TopStates());
    EXPECT_EQ(energy - 1, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    ExpectACleanRun(hunt);
}
