// Going from screen to screen as a player does, at both window sizes: the screen left takes
// all it drew with it (its tutorial bubble and the stats bar over it too); a tutorial bubble
// the player has dismissed stays away, on a later visit and after a restart; a pop-up over a
// screen leaves that screen drawn beside its panel; a bubble lies across no panel's border; and
// the contracts board reads the same whichever way it was reached. Frames of the screens go
// to "ScreenHandOver" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

void HandOverSnapshot(ScriptedHunt& run, const std::string& step)
{
    EXPECT_TRUE(WritePNG(FramesFolder("ScreenHandOver") + "/" + step + ".png", run.Redraw())) << step;
}

bool HandOverOnPage(ScriptedHunt& run, int page)
{
    return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == page;
}

LayoutPart HandOverTitleMenu(ScriptedHunt& run)
{
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
    return {"the title menu", &menu->GetAnchors(), nullptr};
}

KestSceneNode* HandOverThemeAnchors(ScriptedHunt& run) { return &FrontEnd(run)->GetThemeSelectPage().GetAnchors(); }

/// The top of the node tree that holds the node.
KestSceneNode* HandOverRootOf(KestSceneNode* node)
{
    while (node && node->GetParent())
        node = node->GetParent();
    return node;
}

/// The theme select's Back, to the title menu settled.
void HandOverBack(ScriptedHunt& run)
{
    ASSERT_TRUE(run.Tap(HandOverThemeAnchors(run), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(run.RunUntil([&]() { return HandOverOnPage(run, kPageMainMenu); }, 120))
        << Lines("Back did not lead to the title menu; the top states:", run.TopStates());
    run.Frames(60);
}

/// The title menu's Play, to the theme select settled.
void HandOverPlay(ScriptedHunt& run)
{
    ASSERT_TRUE(run.Tap(HandOverTitleMenu(run).root, TypeId('p', 'l', 'a', 'y')));
    ASSERT_TRUE(run.RunUntil([&]() { return HandOverOnPage(run, kPageThemeSelect); }, 300))
        << Lines("Play did not lead to the theme select; the top states:", run.TopStates());
    run.Frames(90);
}

// ---------------------------------------------------------------------------
// The theme select left for the title menu
// ---------------------------------------------------------------------------

TEST(ScreenHandOverTest, BackFromTheThemeSelectLeavesNothingOfItOnTheTitleMenu)
{
    // One series mission done: the theme select puts up "A contract waits here.".
    if (!RunAtEachWindowSize([](const std::string& documents) { WriteCompletedSeriesMissions(documents, 1); },
                             [](ScriptedHunt& run, const std::string& size) {
                                 run.SetDrawing(false);
                                 DisclaimerState* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
                                 ASSERT_NE(nullptr, disclaimer);
                                 ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
                                 ASSERT_TRUE(run.RunUntil(
                                     [&]() { return HandOverOnPage(run, kPageMainMenu) && run.TopIs("FrontEndStateBase"); }, 300));
                                 run.Frames(30);
                                 // The title menu as first seen: what it draws is its own.
                                 const ScreenLeft titleMenu(run, EveryDrawnTree());
                                 HandOverPlay(run);
                                 if (HasFatalFailure())
                                     return;
                                 ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) != nullptr; }, 120))
                                     << "no bubble on the theme select";
                                 run.Frames(40);
                                 HandOverSnapshot(run, size + "_theme_select_with_bubble");
                                 const ScreenLeft left(run, EveryDrawnTree());
                                 ASSERT_LT(10u, left.DrawnCount());
                                 HandOverBack(run);
                                 if (HasFatalFailure())
                                     return;
                                 HandOverSnapshot(run, size + "_title_menu");
                                 EXPECT_TRUE(left.NothingLeftOn(run, {HandOverTitleMenu(run)}, &titleMenu)) << "at " << size;
                             }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// A bubble dismissed stays away
// ---------------------------------------------------------------------------

/// From the theme select to the machine guns of the shop: their first-purchase bubble is up
/// unless it was dismissed before.
void HandOverToTheMachineGuns(ScriptedHunt& run)
{
    ASSERT_TRUE(run.Tap(HandOverThemeAnchors(run), TypeId('s', 'h', 'o', 'p')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(run, "WeaponShopSelectCategoryState", 120);
    ASSERT_NE(nullptr, shop) << Lines("no shop; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.Game()->FindStateByName("WeaponShopState") != nullptr; }, 300));
    run.Frames(90);
}

/// Out of the shop's machine guns to the theme select.
void HandOverOutOfTheShop(ScriptedHunt& run)
{
    auto* list = static_cast<WeaponShopState*>(run.Game()->FindStateByName("WeaponShopState"));
    ASSERT_NE(nullptr, list);
    ASSERT_TRUE(run.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    auto* shop = WaitFor<WeaponShopSelectCategoryState>(run, "WeaponShopSelectCategoryState", 120);
    ASSERT_NE(nullptr, shop) << Lines("the machine guns were not left; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("FrontEndStateBase") && HandOverOnPage(run, kPageThemeSelect); }, 120))
        << Lines("the shop was not left; the top states:", run.TopStates());
    run.Frames(60);
}

TEST(ScreenHandOverTest, ADismissedBubbleStaysAwayOnLaterVisitsAndAfterARestart)
{
    std::string saved;
    const bool ran = RunAtEachWindowSize(
        [](const std::string& documents) { WriteCompletedSeriesMissions(documents, 1); },
        [&](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            int32_t energy = 0;
            OpenTheThemeSelect(run, &energy);
            if (HasFatalFailure())
                return;
            DismissedBubbles dismissed;
            ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) != nullptr; }, 120)) << "no bubble on the theme select";
            run.Frames(40);
            ASSERT_TRUE(dismissed.Dismiss(run)) << "the theme select's bubble was not dismissed";
            // Left and come back to: the theme select stays clear.
            HandOverBack(run);
            HandOverPlay(run);
            if (HasFatalFailure())
                return;
            HandOverSnapshot(run, size + "_theme_select_again");
            EXPECT_TRUE(dismissed.NoneCameBack(run, "the theme select again at " + size));

            // The machine guns' first-purchase bubble, dismissed; the machine guns again.
            HandOverToTheMachineGuns(run);
            if (HasFatalFailure())
                return;
            ASSERT_NE(nullptr, TutorialOf(run)) << "no bubble over the machine guns";
            ASSERT_TRUE(dismissed.Dismiss(run)) << "the machine guns' bubble was not dismissed";
            HandOverOutOfTheShop(run);
            HandOverToTheMachineGuns(run);
            if (HasFatalFailure())
                return;
            HandOverSnapshot(run, size + "_machine_guns_again");
            EXPECT_TRUE(dismissed.NoneCameBack(run, "the machine guns again at " + size));
            EXPECT_LE(2u, dismissed.Texts().size()) << "the two bubbles' words";
            HandOverOutOfTheShop(run);
            if (HasFatalFailure())
                return;

            // The player's documents as the game left them, into a new start of the program.
            const std::string documents = run.Documents();
            run.Stop();
            ScriptedHunt again;
            again.CaptureFrames(true);
            ASSERT_TRUE(again.Start(
                [&](const std::string& folder) {
                    for (const auto& entry : fs::directory_iterator(documents))
                        if (entry.is_regular_file())
                            fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(),
                                          fs::copy_options::overwrite_existing);
                },
                size == "480" ? 480 : 960, size == "480" ? 320 : 640));
            again.SetDrawing(false);
            OpenTheThemeSelect(again, &energy);
            if (HasFatalFailure())
                return;
            again.Frames(60);
            HandOverSnapshot(again, size + "_theme_select_after_a_restart");
            EXPECT_TRUE(dismissed.NoneCameBack(again, "the theme select after a restart at " + size));
            HandOverToTheMachineGuns(again);
            if (HasFatalFailure())
                return;
            EXPECT_TRUE(dismissed.NoneCameBack(again, "the machine guns after a restart at " + size));
        });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// A contract hunt run out: the offer of time, the rank gained, the board again
// ---------------------------------------------------------------------------

/// The first contract of the meadow's board, its hunt one experience point short of the next
/// rank, let run out: the offer of more time over the hunt and the rank pop-up over the
/// results each leave the screen beneath drawn; then the board reached again by Home and by
/// the title menu's Play reads as it does through the Contracts tab.
TEST(ScreenHandOverTest, PopUpsLeaveTheScreenBeneathDrawnAndTheBoardReadsTheSameEveryWay)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            int32_t energy = 0;
            OpenTheThemeSelect(run, &energy);
            if (HasFatalFailure())
                return;
            auto themePart = [&]() { return LayoutPart{"the theme select", HandOverThemeAnchors(run), nullptr}; };
            // The board through its tab, as it reads.
            ASSERT_TRUE(run.Tap(HandOverThemeAnchors(run), TypeId('b', 'b', 'o', 'a')));
            run.Frames(60);
            while (TutorialOf(run))
                ASSERT_TRUE(DismissedBubbles().Dismiss(run));
            ASSERT_EQ(1, SelectedHuntKind);
            HandOverSnapshot(run, size + "_board_through_contracts");
            const ScreenReading throughTheTab(ScreenLayout(run, {themePart()}));

            // Its first contract, run out.
            ASSERT_TRUE(run.Tap(HandOverThemeAnchors(run), TypeId('b', 'u', 't', '0')));
            auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
            ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
            ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
            PlayerInventory* inventory = run.Game()->GetActiveInventory();
            const int32_t rank = inventory->GetXPLevel();
            inventory->AddXP(run.Game()->GetXpForLevel(rank) - inventory->GetXPPoints() - 1, false);
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 200 * 30))
                << Lines("the hunt never ended; the top states:", run.TopStates());
            auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 60);
            ASSERT_NE(nullptr, offer) << "no offer of more time for the open contract";
            HandOverSnapshot(run, size + "_time_is_up");
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            KestSceneNode* offerPage = FindNode(&offer->GetAnchors(), TypeId('p', 'a', 'g', 'e'));
            const ScreenLayout timeIsUp(run, {{"the offer of time", &offer->GetAnchors(), FindNode(offerPage, TypeId('p', 'a', 'n', 'e'))},
                                              {"the hunt's HUD", HandOverRootOf(hud->GetPauseButton()), nullptr}});
            EXPECT_TRUE(timeIsUp.LeavesBeneathDrawn(0)) << "\"Time is up\" at " << size;
            ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));

            auto* rankUp = WaitFor<LevelUpState>(run, "LevelUpState", 1800);
            ASSERT_NE(nullptr, rankUp) << Lines("no rank gained; the top states:", run.TopStates());
            run.Frames(30);
            HandOverSnapshot(run, size + "_rank_up");
            auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindStateByName("LevelWin"));
            ASSERT_NE(nullptr, results);
            const ScreenLayout rankUpOver(
                run, {{"the rank pop-up", &rankUp->GetAnchors(), FindNode(&rankUp->GetAnchors(), TypeId('b', 'a', 'c', 'k'))},
                      {"the results", HandOverRootOf(results->GetButton(DabbetHunterPostHuntState::kButtonHome)), nullptr}});
            EXPECT_TRUE(rankUpOver.LeavesBeneathDrawn(0)) << "\"Rank up!\" at " << size;
            ASSERT_TRUE(run.Tap(&rankUp->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; },
                                     1800));
            run.Frames(30);

            // Home: the board again, as through its tab.
            ASSERT_TRUE(run.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonHome)));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("FrontEndStateBase") && HandOverOnPage(run, kPageThemeSelect); }, 900))
                << Lines("Home did not lead to the board; the top states:", run.TopStates());
            run.Frames(90);
            ASSERT_EQ(1, SelectedHuntKind);
            HandOverSnapshot(run, size + "_board_after_home");
            EXPECT_TRUE(ReadsAlike(throughTheTab, "through Contracts", ScreenReading(ScreenLayout(run, {themePart()})), "after Home"))
                << "at " << size;
            // The title menu's Play: the same.
            HandOverBack(run);
            HandOverPlay(run);
            if (HasFatalFailure())
                return;
            ASSERT_EQ(1, SelectedHuntKind);
            HandOverSnapshot(run, size + "_board_after_play");
            EXPECT_TRUE(ReadsAlike(throughTheTab, "through Contracts", ScreenReading(ScreenLayout(run, {themePart()})), "after Play"))
                << "at " << size;
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// The first results' bubble
// ---------------------------------------------------------------------------

/// A new player's first hunt, its tutorial passed through the frame's buttons and its time let
/// run out: "Every shot is scored here." over the results lies across no border of theirs;
/// dismissed, it does not come back over the results of Again.
TEST(ScreenHandOverTest, TheFirstResultsBubbleLiesClearOfTheResultsPanel)
{
    if (!RunAtEachWindowSize(nullptr, [](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            int32_t energy = 0;
            PlayFromTheTitleMenu(run, &energy);
            if (HasFatalFailure())
                return;
            auto* preHunt = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
            ASSERT_NE(nullptr, preHunt) << "no briefing before the first hunt";
            ASSERT_TRUE(run.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
            ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) && !PageClass(run).empty(); }, 300))
                << "no tutorial over the first hunt";
            run.Frames(40);
            while (TutorialOf(run))
                ASSERT_TRUE(DismissedBubbles().Dismiss(run)) << PageClass(run);
            // The HUD's smallest figures: the least a text a player must read is printed at.
            ASSERT_NE(nullptr, Hud(run));
            KestSceneNode* hudRoot = Hud(run)->GetPauseButton();
            while (hudRoot && hudRoot->GetParent())
                hudRoot = hudRoot->GetParent();
            const float least = SmallestFigures(run, {"the HUD", hudRoot, nullptr});
            ASSERT_LT(0.0f, least) << "the HUD draws no figure";
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 125 * 30))
                << "the first hunt did not end at its limit";
            if (run.TopIs("ExtendLevelTimeState"))
            {
                run.Frames(30);
                ASSERT_TRUE(run.Tap(&static_cast<ExtendLevelTimeState*>(run.Top())->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            ASSERT_TRUE(run.RunUntil([&]() { return run.Game()->FindStateByName("LevelWin") != nullptr; }, 600));
            auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindStateByName("LevelWin"));
            ASSERT_TRUE(run.RunUntil(
                [&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement && TutorialOf(run); },
                2400))
                << "no bubble over the first results";
            run.Frames(40);
            HandOverSnapshot(run, size + "_first_results");
            TutorialState* tutorial = TutorialOf(run);
            KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
            KestSceneNode* resultsPage = FindNode(&results->GetAnchors(), TypeId('p', 'a', 'g', 'e'));
            const ScreenLayout screen(run, {{"the bubble", tutorial, FindNode(frame, TypeId('p', 'a', 'n', 'e'))},
                                            {"the results", &results->GetAnchors(),
                                             FindNode(resultsPage, TypeId('b', 'a', 'c', 'k'))}});
            EXPECT_TRUE(screen.PanelsClearOfBorders()) << "at " << size;
            EXPECT_TRUE(screen.Readable(least)) << "at " << size;
            const ScreenLayout words(run, {{"the bubble's words", tutorial->GetCurrentPage(), nullptr}});
            EXPECT_FALSE(words.Elements().empty()) << "the bubble's words are not drawn";
            EXPECT_TRUE(words.Readable(least)) << "at " << size;
            EXPECT_TRUE(TutorialBubbleClearOf(run, &results->GetAnchors(), ("the first results at " + size).c_str()));
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
