// Screens a player reaches and must be able to leave, as a seasoned player meets them: the
// real program on data/, headless, its clock set by hand, touches between frames, the ways
// out looked for on the frame read back from GL. 'On' after a hunt leads back to the theme
// select; more time bought for a gold lets the hunt go on; the theme select goes back to the
// title menu from either mode; a swipe over the mission cards starts no hunt. A button that
// cannot act now says so: it is drawn faded (too little money, nothing to hunt) or not drawn
// while it does nothing (the pause button under the pause menu, Gun with one gun). The frames
// of the screens met are written into "DeadEnds/<test>" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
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

/// The share of the button's drawn pixels in the colours of the sample's button face: high
/// for a button drawn as usable, low for one drawn faded.
double ButtonFaceShare(ScriptedHunt& hunt, KestSceneNode* button)
{
    const DrawnElement found = hunt.LookFor(button, "UI/Buttons/Button.png");
    EXPECT_GE(found.changed, 0.05) << "the button is not drawn at all";
    return found.matchesArt;
}

/// Not drawn: nothing of the node's box changes when it is hidden.
bool NotDrawn(ScriptedHunt& hunt, KestSceneNode* node)
{
    const DrawnElement found = hunt.LookFor(node);
    return !found.onScreen || found.changed < 0.01;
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

/// Every button under the node that is playing and shown.
void CollectShownButtons(KestSceneNode* node, std::vector<KestSceneNode*>* out)
{
    if (!node || node->GetState() != kSceneNodePlaying || !node->IsVisible())
        return;
    if (NodeCast<KestButton>(node))
        out->push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectShownButtons(node->GetChild(i), out);
}

/// The button lies whole on the screen and on no other button shown under the root.
void ExpectClearOfTheOtherButtons(ScriptedHunt& hunt, KestSceneNode* root, KestSceneNode* button)
{
    ScreenBox box;
    ASSERT_TRUE(hunt.ScreenBoxOf(button, &box));
    KestGraphics* graphics = GetEngineGraphics();
    EXPECT_TRUE(box.x0 >= 0.0f && box.y0 >= 0.0f && box.x1 <= float(graphics->GetScreenWidth(5)) &&
                box.y1 <= float(graphics->GetScreenHeight(5)))
        << "the button runs off the screen";
    std::vector<KestSceneNode*> others;
    CollectShownButtons(root, &others);
    for (KestSceneNode* other : others)
    {
        ScreenBox b;
        if (other == button || !hunt.ScreenBoxOf(other, &b))
            continue;
        EXPECT_FALSE(box.x0 < b.x1 && b.x0 < box.x1 && box.y0 < b.y1 && b.y0 < box.y1)
            << "the button lies on '" << TypeName(other->GetName()).name.CStr() << "'";
    }
}

/// The theme select left by its way back, in the hunting series and on the bounty board,
/// and come back to by the title menu's 'play'; each screen's frame written into "DeadEnds".
void LeaveTheThemeSelectFromEitherMode(ScriptedHunt& hunt, const std::string& size)
{
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (testing::Test::HasFatalFailure())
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
        WritePNG(FramesFolder("DeadEnds") + "/" + size + (SelectedHuntKind == 1 ? "_bounty_board" : "_theme_select") + ".png",
                 hunt.Redraw());
        ExpectButtonDrawn(hunt, back, "the theme select's way back");
        ExpectClearOfTheOtherButtons(hunt, ThemeSelectLayout(hunt), back);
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
}
}  // namespace

TEST(DeadEndsTest, OnAfterAHuntLeadsBackToTheThemeSelect)
{
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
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
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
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
    // A touch that lands on "1 Gold" while the offer still slides in (meant for the hunt)
    // spends nothing and leaves the offer up.
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, 130 * 30));
    ASSERT_TRUE(hunt.TopIs("ExtendLevelTimeState")) << Lines("no offer of more time; the top states:", hunt.TopStates());
    auto* offer = static_cast<ExtendLevelTimeState*>(hunt.Top());
    KestSceneNode* pay = FindButton(&offer->GetAnchors(), TypeId('u', 'g', 'o', 'l'));
    KestSceneNode* page = FindNode(&offer->GetAnchors(), TypeId('p', 'a', 'g', 'e'));
    ASSERT_NE(nullptr, pay);
    ASSERT_TRUE(hunt.RunUntil([&]() { return !NotDrawn(hunt, pay); }, 30)) << "\"1 Gold\" never showed";
    ASSERT_TRUE(IsPanelSliding(page)) << "the offer was at rest at once";
    WritePNG(FramesFolder("DeadEnds") + "/480_more_time_sliding_in.png", hunt.Redraw());
    ASSERT_TRUE(hunt.TapNode(pay));
    hunt.Frames(2);
    EXPECT_EQ(gold, inventory->GetPremiumCurrency()) << "a touch on the offer sliding in paid";
    ASSERT_TRUE(hunt.TopIs("ExtendLevelTimeState")) << Lines("the offer went; the top states:", hunt.TopStates());
    // At rest it takes the touch: one gold, and a second touch on the page leaving pays nothing.
    ASSERT_TRUE(hunt.RunUntil([&]() { return !IsPanelSliding(page); }, 60)) << "the offer never came to rest";
    hunt.Frames(1);
    EXPECT_GE(ButtonFaceShare(hunt, pay), 0.5) << "\"1 Gold\" with gold to pay";
    ASSERT_TRUE(hunt.TapNode(pay));
    EXPECT_EQ(gold - 1, inventory->GetPremiumCurrency());
    hunt.Frames(1);
    ASSERT_FALSE(NotDrawn(hunt, pay)) << "\"1 Gold\" went at once";
    ASSERT_TRUE(hunt.TapNode(pay));
    EXPECT_EQ(gold - 1, inventory->GetPremiumCurrency()) << "the offer leaving took a second gold";
    // The confirmation names the time bought and holds the way back into the hunt.
    KestSceneNode* confirmation = FindNode(&offer->GetAnchors(), TypeId('v', 'c', 'o', 'm'));
    ASSERT_NE(nullptr, confirmation);
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->GetPhase() == 5; }, 120)) << "the confirmation never came in";
    hunt.Frames(10);
    EXPECT_EQ("25 seconds!", TextOf(FindNode(confirmation, TypeId('t', 'x', 't', '2'))));
    KestSceneNode* back = FindButton(confirmation, kDeadEndBack);
    WritePNG(FramesFolder("DeadEnds") + "/480_more_time_bought.png", hunt.Redraw());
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
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& hunt, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            hunt.SetDrawing(false);
            LeaveTheThemeSelectFromEitherMode(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(DeadEndsTest, ASwipeOverTheMissionCardsStartsNoHunt)
{
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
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

TEST(DeadEndsTest, AButtonThatCannotActNowShowsItAndTheOthersAct)
{
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    KestSceneNode* layout = ThemeSelectLayout(hunt);
    KestSceneNode* huntButton = FindButton(layout, kDeadEndPlay);

    // Hunt! on a theme that is still locked is drawn faded, and takes nothing.
    EXPECT_GE(ButtonFaceShare(hunt, huntButton), 0.5) << "Hunt! on the open theme";
    ASSERT_TRUE(hunt.Tap(layout, TypeId('r', 'i', 'g', 'h')));
    hunt.Frames(30);
    ASSERT_EQ(1, SelectedThemeIndex);
    WritePNG(FramesFolder("DeadEnds") + "/480_locked_theme.png", hunt.Redraw());
    EXPECT_LT(ButtonFaceShare(hunt, huntButton), 0.3) << "Hunt! on the locked theme";
    ASSERT_TRUE(hunt.TapNode(huntButton));
    hunt.Frames(15);
    EXPECT_EQ(energy, inventory->GetEnergyRefills());
    ASSERT_TRUE(hunt.Tap(layout, TypeId('l', 'e', 'f', 't')));
    hunt.Frames(30);

    // The shop's pay button for a gun dearer than the coins held is drawn faded and buys nothing.
    if (inventory->GetCoins() > 1000)
        inventory->SpendCoins(inventory->GetCoins() - 1000);
    const int32_t coins = inventory->GetCoins();
    ASSERT_LT(coins, 1500) << "the Field Gun costs 1,500";
    ASSERT_TRUE(hunt.Tap(layout, TypeId('s', 'h', 'o', 'p')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(hunt, "WeaponShopSelectCategoryState", 90);
    ASSERT_NE(nullptr, shop) << Lines("no shop; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
    hunt.Frames(60);
    for (int page = 0; page < 6 && TutorialOf(hunt); ++page)
    {
        ASSERT_TRUE(hunt.TapNode(TutorialOf(hunt)->GetFrameButton(true)));
        hunt.Frames(40);
    }
    auto* list = WaitFor<WeaponShopState>(hunt, "WeaponShopState", 120);
    ASSERT_NE(nullptr, list) << Lines("no machine guns; the top states:", hunt.TopStates());
    KestSceneNode* stats = FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
    KestSceneNode* pay = FindButton(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h'));
    ASSERT_NE(nullptr, pay);
    WritePNG(FramesFolder("DeadEnds") + "/480_gun_too_dear.png", hunt.Redraw());
    EXPECT_LT(ButtonFaceShare(hunt, pay), 0.3) << "the pay button with too few coins";
    ASSERT_TRUE(hunt.TapNode(pay));
    hunt.Frames(15);
    EXPECT_EQ(coins, inventory->GetCoins());
    ASSERT_TRUE(hunt.Tap(&list->GetAnchors(), kDeadEndBack));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("WeaponShopSelectCategoryState"); }, 90));
    hunt.Frames(20);
    ASSERT_TRUE(hunt.Tap(&shop->GetAnchors(), kDeadEndBack));
    ASSERT_TRUE(hunt.RunUntil([&]() { return ShowsFrontEndPage(hunt, kPageThemeSelect); }, 120))
        << Lines("the shop was not left; the top states:", hunt.TopStates());
    hunt.Frames(30);

    // In the hunt, with one gun: no Gun button to press.
    inventory->SpendPremiumCurrency(inventory->GetPremiumCurrency());
    StartTheHunt(hunt);
    if (HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    hunt.Frames(30);
    EXPECT_TRUE(NotDrawn(hunt, hud->GetSwitchButton().GetButton())) << "Gun is drawn with one gun";

    // Under the pause menu the HUD's pause button, which does nothing there, is not drawn; it
    // is back once the hunt goes on.
    ASSERT_TRUE(hunt.RunUntil([&]() { return hud->GetPausePanel() && hud->GetPausePanel()->IsIn(); }, 150));
    ASSERT_TRUE(hunt.TapNode(hud->GetPauseButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("PauseMenu"); }, 30));
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(hunt.Top());
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(hunt.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90));
    hunt.Frames(30);
    WritePNG(FramesFolder("DeadEnds") + "/480_pause_menu.png", hunt.Redraw());
    EXPECT_TRUE(NotDrawn(hunt, hud->GetPauseButton())) << "the pause button shows under the pause menu";
    ASSERT_TRUE(hunt.Tap(&menu->GetAnchors(), kDeadEndPlay));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && hud->GetPausePanel()->IsIn(); }, 120))
        << Lines("the pause button did not come back; the top states:", hunt.TopStates());
    hunt.Frames(10);
    ExpectButtonDrawn(hunt, hud->GetPauseButton(), "the pause button in the hunt");

    // At the limit without gold: "1 Gold" is drawn faded and buys nothing; 'back' goes on.
    ExtendLevelTimeState* offer = RunToTheOffer(hunt);
    ASSERT_NE(nullptr, offer) << Lines("no offer of more time; the top states:", hunt.TopStates());
    KestSceneNode* gold = FindButton(&offer->GetAnchors(), TypeId('u', 'g', 'o', 'l'));
    WritePNG(FramesFolder("DeadEnds") + "/480_more_time_without_gold.png", hunt.Redraw());
    EXPECT_LT(ButtonFaceShare(hunt, gold), 0.3) << "\"1 Gold\" without gold";
    ASSERT_TRUE(hunt.TapNode(gold));
    hunt.Frames(30);
    EXPECT_EQ(2, offer->GetPhase()) << "the offer did not stay";
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), kDeadEndBack));
    ASSERT_NE(nullptr, WaitFor<GameState>(hunt, "LevelWin", 300)) << Lines("no results; the top states:", hunt.TopStates());
    ExpectACleanRun(hunt);
}
