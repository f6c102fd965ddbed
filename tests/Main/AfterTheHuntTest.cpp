// What comes after a hunt and around it, looked for on the picture: a seasoned player's
// theme select with its mission cards, XP bar and energy cells over a backdrop; the shop it
// opens and leaves; the hunt run to its time limit, the offer of more time and the results
// with their ways on. Each screen's frame is written as a PNG into "AfterTheHunt" beside the
// test program.

#include "Main/BoardCardSupport.h"
#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// Writes the last frame as <step>.png into the run's folder.
void Snapshot(ScriptedHunt& hunt, const std::string& step)
{
    const std::string folder = FramesFolder("AfterTheHunt");
    EXPECT_TRUE(WritePNG(folder + "/" + step + ".png", hunt.Redraw())) << step;
}

/// The node's art is drawn: on the screen, a good share of its box changes when it is hidden.
void ExpectDrawn(ScriptedHunt& hunt, KestSceneNode* node, const char* what, double share = 0.2, const char* art = nullptr)
{
    ASSERT_NE(nullptr, node) << what << " is missing";
    const DrawnElement found = hunt.LookFor(node, art);
    EXPECT_TRUE(found.onScreen) << what << " lies off the screen";
    EXPECT_GE(found.changed, share) << what << " is not drawn (box " << found.box.x0 << "," << found.box.y0 << " - "
                                    << found.box.x1 << "," << found.box.y1 << ")";
    if (art)
    {
        EXPECT_GE(found.matchesArt, 0.5) << what << " does not show " << art;
    }
}

bool Overlap(const ScreenBox& a, const ScreenBox& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

/// The body a generated contract's card carries under its picture: for a kill contract the
/// line(s) naming each creature with its count ("4 BUCK, 3 DOG"), for a score contract the
/// score's digits; drawn on the card, clear of the reward under them.
void ExpectTheContractsBody(ScriptedHunt& hunt, Achievement* contract, KestSceneNode* button)
{
    KestSceneNode* card = button ? button->GetParent() : nullptr;  // the card's 'rotz'
    ASSERT_NE(nullptr, card);
    const std::vector<CharacterDeathCondition*> kills = contract->GetChildrenOfType<CharacterDeathCondition>();
    const std::vector<LevelScoreCondition*> scores = contract->GetChildrenOfType<LevelScoreCondition>();
    ScreenBox cardBox, rewardBox;
    ASSERT_TRUE(hunt.ScreenBoxOf(button, &cardBox));
    ASSERT_TRUE(hunt.ScreenBoxOf(FindNode(FindNode(card->GetParent(), TypeId('r', 'e', 'w', 'a')), TypeId('t', 'e', 'x', 't')),
                                 &rewardBox));
    std::vector<KestSceneNode*> lines;
    std::string expected, shown;
    if (!kills.empty())
    {
        ASSERT_LE(kills.size(), 3u);
        KestSceneNode* body = FindNode(card, TypeId('m', 'c', 'k', char('0' + kills.size())));
        ASSERT_NE(nullptr, body) << "a contract on " << kills.size() << " kind(s) of creature has no body";
        for (CharacterDeathCondition* kill : kills)
        {
            CharacterDefinition* definition =
                hunt.Game()->GetCharacterResourceManager().FindDefinition(TypeName(kill->GetCharacterName()));
            ASSERT_NE(nullptr, definition) << kill->GetCharacterName();
            std::string name = definition->GetDisplayName();
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::toupper(c)); });
            expected += (expected.empty() ? "" : ", ") + std::to_string(kill->GetTargetCount()) + " " + name;
        }
        KestSceneNode* counts = FindNode(body, TypeId('e', 'c', 'o', 'u'));
        for (char line = '0'; line < '3'; ++line)
        {
            KestSceneNode* text = FindNode(counts, TypeId('t', 'e', 'x', line));
            if (!text || !text->IsVisible() || TextOf(text).empty())
                continue;
            lines.push_back(text);
            shown += (shown.empty() ? "" : " ") + TextOf(text);
        }
    }
    else
    {
        ASSERT_FALSE(scores.empty()) << "the sample's contracts ask for kills or a score";
        KestSceneNode* digits = FindNode(FindNode(card, TypeId('m', 'c', 's', 'c')), TypeId('s', 'c', 'o', 'r'));
        ASSERT_NE(nullptr, digits) << "a score contract has no body";
        expected = std::to_string(scores.front()->GetScore());
        for (char digit = '0'; digit < '4'; ++digit)
        {
            KestSceneNode* text = FindNode(digits, TypeId('i', 't', 'e', digit));
            if (text && !TextOf(text).empty())
            {
                lines.push_back(text);
                shown += TextOf(text);
            }
        }
    }
    EXPECT_EQ(expected, shown) << "the card's body";
    ASSERT_FALSE(lines.empty()) << "the card's body prints nothing";
    for (KestSceneNode* line : lines)
    {
        ExpectDrawn(hunt, line, ("the body's \"" + TextOf(line) + "\"").c_str(), 0.05);
        ScreenBox box;
        ASSERT_TRUE(hunt.ScreenBoxOf(line, &box));
        // Print of a few pixels is not read at 480x320.
        EXPECT_GE(box.Height(), 4.0f) << TextOf(line);
        EXPECT_TRUE(box.x0 >= cardBox.x0 && box.x1 <= cardBox.x1 && box.y0 >= cardBox.y0 && box.y1 <= cardBox.y1)
            << "\"" << TextOf(line) << "\" runs off its card";
        EXPECT_FALSE(Overlap(box, rewardBox)) << "\"" << TextOf(line) << "\" lies on the card's reward";
    }
}

/// The theme select's contract pane: each objective row's icon, name and count drawn one row
/// under the other, nothing lying on anything else or on the page's buttons given, inside the
/// screen; its reward too.
void ExpectTheContractPaneReadable(ScriptedHunt& hunt, DabbetHunterContractPane& pane,
                                   const std::vector<std::pair<std::string, KestSceneNode*>>& clearOf = {})
{
    struct Part
    {
        std::string what;
        ScreenBox box;
    };
    std::vector<Part> parts;
    KestGraphics* graphics = GetEngineGraphics();
    const float width = float(graphics->GetScreenWidth(5)), height = float(graphics->GetScreenHeight(5));
    auto add = [&](KestSceneNode* node, const std::string& what) {
        ExpectDrawn(hunt, node, what.c_str(), 0.05);
        Part part{what, ScreenBox()};
        ASSERT_TRUE(hunt.ScreenBoxOf(node, &part.box)) << what;
        EXPECT_TRUE(part.box.x0 >= 0.0f && part.box.y0 >= 0.0f && part.box.x1 <= width && part.box.y1 <= height)
            << what << " runs off the screen";
        parts.push_back(part);
    };
    int rows = 0;
    for (int r = 0; r < 6; ++r)
    {
        ContractObjectiveRow& row = pane.GetRow(r);
        if (!row.IsPresent())
            continue;
        ++rows;
        const std::string name = "row " + std::to_string(r) + " ";
        EXPECT_FALSE(TextOf(row.GetTitleText()).empty()) << name << "has no name";
        // What is asked: the count alone, or done/asked for an objective that adds up.
        const std::string count = TextOf(row.GetValueText()), target = std::to_string(row.GetTarget());
        EXPECT_TRUE(count == target || (count.size() > target.size() &&
                                        count.compare(count.size() - target.size() - 1, std::string::npos, "/" + target) == 0))
            << name << "count \"" << count << "\", asked " << target;
        add(row.GetIconNode(), name + "icon");
        add(row.GetTitleText(), name + "name \"" + TextOf(row.GetTitleText()) + "\"");
        add(row.GetValueText(), name + "count \"" + TextOf(row.GetValueText()) + "\"");
    }
    EXPECT_LT(0, rows) << "the pane shows no objective";
    KestSceneNode* facts = pane.GetInfoGrid();
    for (int i = 0; facts && i < facts->GetChildCount(); ++i)
        add(FindNode(facts->GetChild(i), TypeId('i', 'c', 'o', 'n')), "the fact about the hunt " + std::to_string(i));
    add(pane.GetRewardText(), "the reward \"" + TextOf(pane.GetRewardText()) + "\"");
    ASSERT_NE(nullptr, pane.GetRewardText()->GetParent());
    add(FindNode(pane.GetRewardText()->GetParent(), TypeId('i', 'c', 'o', 'n')), "the reward's coin");
    for (size_t a = 0; a < parts.size(); ++a)
        for (size_t b = a + 1; b < parts.size(); ++b)
            EXPECT_FALSE(Overlap(parts[a].box, parts[b].box)) << parts[a].what << " lies on " << parts[b].what;
    for (const auto& other : clearOf)
    {
        ScreenBox box;
        ASSERT_TRUE(hunt.ScreenBoxOf(other.second, &box)) << other.first;
        for (const Part& part : parts)
            EXPECT_FALSE(Overlap(part.box, box)) << part.what << " lies on " << other.first;
    }
}

KestSceneNode* ThemeSelectAnchors(ScriptedHunt& hunt)
{
    return &FrontEnd(hunt)->GetThemeSelectPage().GetAnchors();
}

/// A seasoned player's theme select: its backdrop, the mission board's cards and the stats bar
/// drawn; its shop opens and is left again.
void CheckTheThemeSelect(ScriptedHunt& hunt, const std::string& size)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(90);
    Snapshot(hunt, size + "_01_theme_select");
    KestSceneNode* anchors = ThemeSelectAnchors(hunt);
    // A card on the series board for each open mission of the theme (two of five are left),
    // each with its button.
    KestSceneNode* board = FindNode(anchors, TypeId('m', 't', 'h', 'e'));
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(3, board->GetChildCount());
    const int cards = 2;
    for (int slot = 0; slot < cards; ++slot)
    {
        const TypeId name('b', 'u', 't', char('0' + slot));
        ExpectDrawn(hunt, FindButton(board, name), ("card " + std::to_string(slot)).c_str(), 0.2,
                    "UI/FrontEnd/Themes/Card.png");
    }
    // The backdrop behind the page, the stats bar's XP bar and energy cells over it.
    ExpectDrawn(hunt, FindNode(anchors, TypeId('b', 'a', 'c', 'k')), "the theme select's backdrop", 0.2);
    // The shop: the weapon categories over a cover, left by its 'back' for the theme select.
    ASSERT_TRUE(hunt.Tap(anchors, TypeId('s', 'h', 'o', 'p')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("WeaponShopSelectCategoryState"); }, 60));
    hunt.Frames(30);
    Snapshot(hunt, size + "_02_weapon_shop");
    auto* shop = static_cast<WeaponShopSelectCategoryState*>(hunt.Top());
    KestSceneNode* back = FindButton(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k'));
    ExpectDrawn(hunt, back, "the shop's way back", 0.3, "UI/Buttons/Button.png");
    ExpectDrawn(hunt, FindNode(back, TypeId('t', 'e', 'x', 't')), "the words on the shop's way back", 0.1);
    ASSERT_TRUE(hunt.TapNode(back));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; }, 120))
        << Lines("the shop was not left; the top states:", hunt.TopStates());
    auto* statsNode = static_cast<PlayerStatsBarNode*>(FindNode(anchors, TypeId('p', 's', 'b', 'a')));
    ASSERT_NE(nullptr, statsNode);
    PlayerStatsBarState* stats = statsNode->GetStatsBarState();
    ASSERT_NE(nullptr, stats);
    ASSERT_NE(nullptr, stats->GetCellGrid());
    ASSERT_LT(0, stats->GetCellGrid()->GetChildCount());
    ExpectDrawn(hunt, stats->GetCellGrid()->GetChild(0), "an energy cell", 0.3, "UI/FrontEnd/EnergyCell.png");
    // The XP bar: a gold fill on a dark track, clear of the series progress under the theme.
    KestSceneNode* xpBar = FindNode(&stats->GetAnchors(), TypeId('p', 'r', 'o', 'g'));
    ExpectDrawn(hunt, xpBar, "the XP bar", 0.5);
    ScreenBox bar, progress;
    ASSERT_TRUE(hunt.ScreenBoxOf(xpBar, &bar));
    KestSceneNode* progressText = FindNode(FindNode(anchors, TypeId('p', 'p', 'a', 'n')), TypeId('t', 'e', 'x', 't'));
    ASSERT_TRUE(hunt.ScreenBoxOf(progressText, &progress));
    EXPECT_FALSE(Overlap(bar, progress)) << "the XP bar lies on the series progress";
    // No card lies on another, on the theme's picture, on the progress text, on the mode switch
    // or on the play button.
    ScreenBox play, picture, mode;
    ASSERT_TRUE(hunt.ScreenBoxOf(FindButton(anchors, TypeId('p', 'l', 'a', 'y')), &play));
    ASSERT_TRUE(hunt.ScreenBoxOf(FindNode(FindNode(anchors, TypeId('p', 'a', 'g', '0')), TypeId('p', 'i', 'c', 't')),
                                 &picture));
    ASSERT_TRUE(hunt.ScreenBoxOf(FindButton(anchors, TypeId('b', 'b', 'o', 'a')), &mode));
    for (int slot = 0; slot < cards; ++slot)
    {
        ScreenBox card;
        ASSERT_TRUE(hunt.ScreenBoxOf(FindButton(board, TypeId('b', 'u', 't', char('0' + slot))), &card));
        EXPECT_FALSE(Overlap(card, progress)) << "card " << slot << " lies on the series progress";
        EXPECT_FALSE(Overlap(card, play)) << "card " << slot << " lies on the play button";
        EXPECT_FALSE(Overlap(card, bar)) << "card " << slot << " lies on the XP bar";
        EXPECT_FALSE(Overlap(card, picture)) << "card " << slot << " lies on the theme's picture";
        EXPECT_FALSE(Overlap(card, mode)) << "card " << slot << " lies on the mode switch";
    }
    // The contract pane beside the board, clear of the page's buttons.
    ExpectTheContractPaneReadable(hunt, FrontEnd(hunt)->GetThemeSelectPage().GetContractPane(),
                                  {{"the shop button", FindButton(anchors, TypeId('s', 'h', 'o', 'p'))},
                                   {"the play button", FindButton(anchors, TypeId('p', 'l', 'a', 'y'))},
                                   {"the next theme's arrow", FindButton(anchors, TypeId('r', 'i', 'g', 'h'))}});
}
}  // namespace

TEST(AfterTheHuntTest, TheThemeSelectShowsItsCardsAndStatsOverABackdrop)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& hunt, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            hunt.SetDrawing(false);
            CheckTheThemeSelect(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}


TEST(AfterTheHuntTest, TheBountyBoardShowsItsContractOnACard)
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
    // The mode switch to the contracts; the board's tutorial pages, if any, passed by their buttons.
    TapIntoTheBountyBoard(hunt);
    if (HasFatalFailure())
        return;
    Snapshot(hunt, "480_03_bounty_board");
    KestSceneNode* board = FindNode(ThemeSelectAnchors(hunt), TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(hunt)->GetThemeSelectPage();
    for (int slot = 0; slot < 3; ++slot)
    {
        SCOPED_TRACE("card " + std::to_string(slot));
        Achievement* contract = page.GetBoard().GetCardMission(slot);
        ASSERT_NE(nullptr, contract);
        ASSERT_TRUE(contract->IsGenerated());
        KestSceneNode* button = FindButton(board, TypeId('b', 'u', 't', char('0' + slot)));
        ExpectDrawn(hunt, button, "the contract's card", 0.2, "UI/FrontEnd/Themes/Card.png");
        ExpectTheContractsBody(hunt, contract, button);
    }
    ExpectTheContractPaneReadable(hunt, page.GetContractPane(),
                                  {{"the play button", FindButton(ThemeSelectAnchors(hunt), TypeId('p', 'l', 'a', 'y'))}});
    // The contract asking for the most kinds of creature, hunted: the pause menu lists its
    // objectives one under the other, clear of the menu's switches.
    int chosen = 0;
    size_t kinds = 0;
    for (int slot = 0; slot < 3; ++slot)
    {
        const size_t count = page.GetBoard().GetCardMission(slot)->GetChildrenOfType<CharacterDeathCondition>().size();
        if (count > kinds)
        {
            kinds = count;
            chosen = slot;
        }
    }
    ASSERT_LE(2u, kinds) << "no contract on the board asks for two kinds of creature";
    ASSERT_TRUE(hunt.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + chosen)))));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing before the contract's hunt; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 300));
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_TRUE(hunt.RunUntil([&]() { return hud->GetPausePanel() && hud->GetPausePanel()->IsIn(); }, 150))
        << "the pause button never slid in";
    ASSERT_TRUE(hunt.TapNode(hud->GetPauseButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("PauseMenu"); }, 30));
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(hunt.Top());
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(hunt.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90));
    hunt.Frames(30);
    Snapshot(hunt, "480_04_contract_pause");
    KestSceneNode* switches = FindNode(&menu->GetAnchors(), TypeId('a', 'u', 'd', 'i'));
    ASSERT_NE(nullptr, switches);
    ExpectTheContractPaneReadable(hunt, menu->GetContractPane(), {{"the sound and music switches", switches}});
    ExpectACleanRun(hunt);
}

TEST(AfterTheHuntTest, TheTimeUpOfferAndTheResultsAreDrawnAndLeadHome)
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
    // A gold to pay with: the offer's gold button is drawn as usable.
    hunt.Game()->GetActiveInventory()->AddPremiumCurrency(1, 0);
    ASSERT_TRUE(hunt.Tap(ThemeSelectAnchors(hunt), TypeId('p', 'l', 'a', 'y')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    if (!preHunt)
        Snapshot(hunt, "hunt_00_no_briefing");
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));

    // Nothing hunted: at the limit, with the contract open, more time is offered.
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, 130 * 30))
        << Lines("the hunt never ended; the top states:", hunt.TopStates());
    auto* offer = WaitFor<ExtendLevelTimeState>(hunt, "ExtendLevelTimeState", 30);
    ASSERT_NE(nullptr, offer) << Lines("no offer of more time; the top states:", hunt.TopStates());
    Snapshot(hunt, "hunt_01_extra_time");
    for (const TypeId& name : {TypeId('u', 'g', 'o', 'l'), TypeId('b', 'a', 'c', 'k')})
        ExpectDrawn(hunt, FindButton(&offer->GetAnchors(), name), "a button of the offer", 0.3, "UI/Buttons/Button.png");
    ExpectDrawn(hunt, FindNode(&offer->GetAnchors(), TypeId('p', 'a', 'n', 'e')), "the offer's panel", 0.3);
    // The offer leaves the hunt in sight: the HUD's corners show around its panel (the ones the
    // HUD itself puts away at the limit aside).
    if (DabbetHunterHUD* hud = Hud(hunt))
    {
        int shown = 0;
        for (KestSceneNode* corner : std::vector<KestSceneNode*>{hud->GetScoreBox().GetNode(), hud->GetTimerBox().GetNode(), hud->GetPauseButton(),
                                      hud->GetFireButton().GetButton()})
        {
            const DrawnElement seen = hunt.LookFor(corner);
            shown += seen.onScreen && seen.changed > 0.01 ? 1 : 0;
        }
        EXPECT_LE(2, shown) << "the HUD is hidden under the offer: " << shown << " of its four corners show";
    }
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));

    // The results, once counted: every way on drawn with its art, over a panel with captions.
    auto* results = WaitFor<DabbetHunterPostHuntState>(hunt, "LevelWin", 300);
    ASSERT_NE(nullptr, results) << Lines("no results; the top states:", hunt.TopStates());
    hunt.Frames(45);
    Snapshot(hunt, "hunt_02_results_counting");
    // The results page is drawn as it counts: its title over its panel.
    {
        KestSceneNode* root = results->GetButton(DabbetHunterPostHuntState::kButtonHome);
        while (root && root->GetParent())
            root = root->GetParent();
        KestSceneNode* pane = FindNode(root, TypeId('p', 'a', 'n', 'e'));
        ExpectDrawn(hunt, FindNode(pane, TypeId('t', 'i', 't', 'l')), "the results' title", 0.2);
        // (The panel lets the hunt show through: its colours are not the picture's own.)
        ExpectDrawn(hunt, FindNode(pane, TypeId('b', 'a', 'c', 'k')), "the results' panel", 0.5);
    }
    ASSERT_TRUE(hunt.RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; }, 1800));
    hunt.Frames(30);
    Snapshot(hunt, "hunt_03_results");
    const int ways[] = {DabbetHunterPostHuntState::kButtonHome, DabbetHunterPostHuntState::kButtonRetry,
                        DabbetHunterPostHuntState::kButtonPlay};
    std::vector<ScreenBox> boxes;
    for (int way : ways)
    {
        KestSceneNode* button = results->GetButton(way);
        ExpectDrawn(hunt, button, ("results button " + std::to_string(way)).c_str(), 0.3, "UI/Buttons/Button.png");
        ExpectDrawn(hunt, FindNode(button, TypeId('t', 'e', 'x', 't')), ("the words on results button " + std::to_string(way)).c_str(), 0.1);
        ScreenBox box;
        ASSERT_TRUE(hunt.ScreenBoxOf(button, &box));
        // Whole on the 480x320 screen, none on another.
        EXPECT_GE(box.x0, 0.0f) << way;
        EXPECT_LE(box.x1, 480.0f) << way;
        for (const ScreenBox& other : boxes)
            EXPECT_FALSE(Overlap(box, other)) << way;
        boxes.push_back(box);
    }
    ASSERT_TRUE(hunt.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonHome)));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect && hunt.TopIs("FrontEndStateBase"); },
        900)) << Lines("'home' never came back to the theme select; the top states:", hunt.TopStates());
    hunt.Frames(60);
    Snapshot(hunt, "hunt_04_home");
    ExpectACleanRun(hunt);
}
