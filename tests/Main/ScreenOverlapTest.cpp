// The screens a player reads, each read whole on the picture at both window sizes: every text
// and button drawn, none printed over another, none running off its button, its panel or the
// screen, nothing of the screen below seen through a pop-up's panel. The screens that show a
// contract are read with the largest one the board can offer (three kinds of creature with
// the longest names). Each screen's frame is written as a PNG into "ScreenOverlap" beside the
// test program.

#include "Main/BoardCardSupport.h"
#include "Main/DrawnTargetSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

void OverlapSnapshot(ScriptedHunt& run, const std::string& step)
{
    const std::string folder = FramesFolder("ScreenOverlap");
    EXPECT_TRUE(WritePNG(folder + "/" + step + ".png", run.Redraw())) << step;
}

/// The two frames' pixels differ there, as an eye tells them apart (by 24 over the channels).
bool PixelsDiffer(const Frame& a, const Frame& b, int x, int y)
{
    const unsigned char* p = a.At(x, y);
    const unsigned char* q = b.At(x, y);
    return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 24;
}

/// The player's stats bar over the front end, as a part of a screen.
LayoutPart StatsBarPart(ScriptedHunt& run)
{
    auto* node = static_cast<PlayerStatsBarNode*>(
        FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('p', 's', 'b', 'a')));
    PlayerStatsBarState* stats = node ? node->GetStatsBarState() : nullptr;
    return {"the stats bar", stats ? static_cast<KestSceneNode*>(&stats->GetAnchors()) : nullptr, nullptr};
}

LayoutPart ThemeSelectPart(ScriptedHunt& run)
{
    return {"the theme select", &FrontEnd(run)->GetThemeSelectPage().GetAnchors(), nullptr};
}

/// The top of the node tree that holds the node.
KestSceneNode* RootOf(KestSceneNode* node)
{
    while (node && node->GetParent())
        node = node->GetParent();
    return node;
}

bool OnThemeSelect(ScriptedHunt& run)
{
    return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect && run.TopIs("FrontEndStateBase");
}

/// The roster's creatures with the longest display names, longest first.
std::vector<CharacterDefinition*> LongestNamedCreatures(ScriptedHunt& run, size_t count)
{
    CharacterResourceManager& creatures = run.Game()->GetCharacterResourceManager();
    std::vector<CharacterDefinition*> all;
    for (size_t i = 0; i < creatures.GetDefinitionCount(); ++i)
    {
        CharacterDefinition* definition = creatures.GetDefinitionByIndex(i);
        // Creatures a contract may ask for: the hunt's own, with a contract icon.
        if (definition && definition->GetDisplayName()[0] && !definition->m_IconPath.IsEmpty() &&
            std::string(definition->GetName()) != "DabbetDoe")
            all.push_back(definition);
    }
    std::stable_sort(all.begin(), all.end(), [](CharacterDefinition* a, CharacterDefinition* b) {
        return std::string(a->GetDisplayName()).size() > std::string(b->GetDisplayName()).size();
    });
    all.resize(std::min(all.size(), count));
    return all;
}

/// The contract's goals (kills, a score, targets) taken away.
void ForgetTheGoals(Achievement* contract)
{
    ConditionMap& conditions = contract->GetConditions();
    for (auto it = conditions.begin(); it != conditions.end();)
    {
        const TypeId& type = it->first;
        if (type == *CharacterDeathCondition::StaticType() || type == *LevelScoreCondition::StaticType() ||
            type == *ShootingGalleryTargetHitCondition::StaticType())
            it = conditions.erase(it);
        else
            ++it;
    }
}

/// The contract made to ask for a score, and nothing else; its words say so.
void AskForAScore(Achievement* contract, int32_t score)
{
    ForgetTheGoals(contract);
    ASSERT_NE(nullptr, contract->AddLevelScoreCondition(score, 0));
    contract->SetMissionName(("Score " + std::to_string(score) + " points").c_str());
}

/// The contract made to ask for a two-figure number of each creature, and nothing else; its
/// words say so ("Kill 12 Four-Horned Goats, 13 ...").
void AskFor(ScriptedHunt& run, Achievement* contract, const std::vector<std::string>& creatures)
{
    ForgetTheGoals(contract);
    int count = 12;
    std::string words;
    for (const std::string& creature : creatures)
    {
        CharacterDefinition* definition =
            run.Game()->GetCharacterResourceManager().FindDefinition(TypeName(creature.c_str()));
        ASSERT_NE(nullptr, definition) << creature;
        words += (words.empty() ? "Kill " : ", ") + std::to_string(count) + " " + definition->GetDisplayName() + "s";
        ASSERT_NE(nullptr, contract->AddCharacterDeathCondition(creature.c_str(), count++, false)) << creature;
    }
    contract->SetMissionName(words.c_str());
}

/// From the start to the theme select of a seasoned player.
void ToTheThemeSelect(ScriptedHunt& run)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(run.RunUntil([&]() { return OnThemeSelect(run); }, 300))
        << Lines("no theme select; the top states:", run.TopStates());
    run.Frames(60);
}

/// From the start to the bounty board of a seasoned player, its tutorial passed.
void ToTheBountyBoard(ScriptedHunt& run)
{
    ToTheThemeSelect(run);
    if (::testing::Test::HasFatalFailure())
        return;
    TapIntoTheBountyBoard(run);
}

/// Reads screens at each window size: the player's documents written by prepare, the program
/// brought by reach (none: from its start) to where read looks. The screens are drawn when
/// looked at (the checks redraw them), not on the way. Skips without headless OpenGL.
void ReadAtEachSize(void (*prepare)(const std::string& documents), void (*reach)(ScriptedHunt& run),
                    const std::function<void(ScriptedHunt& run, const std::string& size)>& read)
{
    if (!RunAtEachWindowSize(prepare, [&](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            if (reach)
                reach(run);
            if (!::testing::Test::HasFatalFailure())
                read(run, size);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

/// What a kill or target contract's card on the board says, read on the frame: its lines each
/// drawn tall enough to read, the gaps between them alike and their middle at the card's middle,
/// beside the creatures' or the target's icons. Every fault a line; none for a card that asks
/// for no kills and no targets.
std::vector<std::string> CardLinesReadEvenly(const ScreenLayout& screen, DabbetHunterFrontEndPageThemeSelect& page,
                                             int slot)
{
    const std::string what = "card " + std::to_string(slot);
    Achievement* mission = page.GetBoard().GetCardMission(slot);
    KestSceneNode* button = FindNode(&page.GetAnchors(), TypeId('b', 'u', 't', char('0' + slot)));
    if (!mission || !button ||
        (mission->GetChildrenOfType<CharacterDeathCondition>().empty() &&
         (!mission->GetChildrenOfType<LevelScoreCondition>().empty() ||
          mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().empty())))
        return {};
    KestSceneNode* counts = FindNode(button->GetParent(), TypeId('e', 'c', 'o', 'u'));
    ScreenBox card;
    if (!counts || !ScreenBoxOf(button, &card))
        return {what + ": no lines of what it asks for"};
    KestGraphics* graphics = GetEngineGraphics();
    const float k = graphics ? float(graphics->GetScreenHeight(5)) / 320.0f : 1.0f;
    std::vector<std::string> faults;
    std::vector<ScreenBox> drawn;
    for (int i = 0; i < 3; ++i)
        if (const LaidOutElement* e = screen.Find(FindNode(counts, TypeId('t', 'e', 'x', char('0' + i)))))
        {
            if (e->box.Height() < kReadableTextHeight * k - 0.5f)
                faults.push_back(what + ": \"" + LayoutDetail::AllText(e->node) + "\" is drawn " +
                                 std::to_string(e->box.Height() / k) + " pixels high");
            drawn.push_back(e->box);
        }
    if (drawn.empty())
        return {what + ": no line is drawn"};
    // Boxes run up the screen: the top line has the highest y.
    std::sort(drawn.begin(), drawn.end(), [](const ScreenBox& a, const ScreenBox& b) { return a.y0 > b.y0; });
    for (size_t i = 2; i < drawn.size(); ++i)
    {
        const float before = drawn[i - 2].y0 - drawn[i - 1].y0, after = drawn[i - 1].y0 - drawn[i].y0;
        if (std::fabs(before - after) > 1.5f * k)
            faults.push_back(what + ": its lines lie " + std::to_string(before / k) + " and " + std::to_string(after / k) +
                             " pixels apart");
    }
    const float middle = 0.5f * (drawn.front().y1 + drawn.back().y0) - 0.5f * (card.y0 + card.y1);
    if (std::fabs(middle) > 3.0f * k)
        faults.push_back(what + ": its lines' middle lies " + std::to_string(middle / k) + " pixels off the card's");
    return faults;
}

// ---------------------------------------------------------------------------
// The front end
// ---------------------------------------------------------------------------

TEST(ScreenOverlapFrontEndTest, TheExtrasPageAndALockedThemeReadClearly)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, nullptr, [](ScriptedHunt& run, const std::string& size) {
            // The extras over the title menu.
            DisclaimerState* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
            ASSERT_NE(nullptr, disclaimer);
            ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil(
                [&]() { return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageMainMenu && run.TopIs("FrontEndStateBase"); },
                300));
            run.Frames(30);
            auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('e', 'x', 't', 'r')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEnd(run)->GetTopPageId() == kPageExtras; }, 60));
            run.Frames(30);
            OverlapSnapshot(run, size + "_extras");
            auto* extras = static_cast<DabbetHunterFrontEndPageExtras*>(FrontEnd(run)->GetTopPage());
            EXPECT_TRUE(ScreenIsTidy(run, {{"the extras", &extras->GetAnchors(),
                                            FindNode(extras->GetPanel(), TypeId('p', 'a', 'n', 'e'))}}));
            ASSERT_TRUE(run.Tap(&extras->GetAnchors(), TypeId('w', 'c', 'l', 'o')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEnd(run)->GetTopPageId() == kPageMainMenu; }, 120));
            run.Frames(20);

            // The next theme, locked while the meadow's series is open: why, in words that end.
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return OnThemeSelect(run); }, 300));
            run.Frames(60);
            ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('r', 'i', 'g', 'h')));
            run.Frames(60);
            OverlapSnapshot(run, size + "_locked_theme");
            KestSceneNode* lock = FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('l', 'o', 'c', 'k'));
            ASSERT_NE(nullptr, lock);
            ASSERT_TRUE(lock->IsWorldVisible()) << "the second theme is not locked";
            const ScreenLayout page(run, {ThemeSelectPart(run), StatsBarPart(run)});
            EXPECT_TRUE(page.Tidy());
            // The reason is drawn, a sentence that ends.
            std::string reason;
            for (int i = 0; i < lock->GetChildCount(); ++i)
                if (page.Find(lock->GetChild(i)))
                    reason += (reason.empty() ? "" : " ") + LayoutDetail::AllText(lock->GetChild(i));
            ASSERT_FALSE(reason.empty()) << "the lock gives no reason";
            EXPECT_EQ('.', reason.back()) << "the lock reads \"" << reason << "\"";
            // The contract beside it is the locked theme's own (its first open mission, with
            // that mission's reward), not the one of the theme the player came from.
            MissionManager* missions = run.Game()->GetMissionManager();
            AchievementGroup* theme = missions->FindGroup("Theme 1");
            ASSERT_NE(nullptr, theme);
            AchievementGroup* series = theme->FindSubGroup("Hunting Series");
            ASSERT_NE(nullptr, series);
            EXPECT_EQ(series, missions->GetCurrentGroup()) << "the pane shows another theme's contract";
            Achievement* own = nullptr;
            for (int i = 0; i < series->CountAchievements() && !own; ++i)
                if (!series->GetAchievement(i)->IsComplete())
                    own = series->GetAchievement(i);
            ASSERT_NE(nullptr, own);
            int32_t reward = 0;
            for (auto& entry : own->GetRewards())
                if (CoinAchievementReward* coins = NodeCast<CoinAchievementReward>(entry.second.Get()))
                    reward = coins->GetCount();
            EXPECT_EQ(reward, FrontEnd(run)->GetThemeSelectPage().GetContractPane().GetCoinReward());
        });
}

TEST(ScreenOverlapFrontEndTest, TheContractsBoardIsTitledAsTheBoardWhicheverThemePageItIsOpenedFrom)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheThemeSelect, [](ScriptedHunt& run, const std::string& size) {
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            KestSceneNode* titles = FindNode(&page.GetAnchors(), TypeId('t', 'n', 'a', 'm'));
            KestSceneNode* themeName = FindNode(titles, TypeId('n', 'a', 'm', 'e'));
            KestSceneNode* boardTitle = FindNode(titles, TypeId('b', 'o', 'u', 'n'));
            ASSERT_NE(nullptr, themeName);
            ASSERT_NE(nullptr, boardTitle) << "the layout gives the board no title";
            // The second theme's page, then its way to the contracts.
            ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('r', 'i', 'g', 'h')));
            run.Frames(60);
            const std::string theme = TextOf(themeName);
            ASSERT_EQ(run.Game()->GetLevelMgr().GetLevelLists()[1]->GetDisplayName(), theme);
            EXPECT_LE(0.05, run.LookFor(themeName).changed) << "the theme's name is not drawn over its page";
            EXPECT_GT(0.01, run.LookFor(boardTitle).changed) << "the board's title is drawn over a theme's page";
            TapIntoTheBountyBoard(run);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(OnThemeSelect(run)) << Lines("the board is not on top; the top states:", run.TopStates());
            OverlapSnapshot(run, size + "_board_from_" + theme);
            // The board's own title heads it, not the name of the page it was opened from.
            EXPECT_EQ("Contracts", TextOf(boardTitle));
            EXPECT_LE(0.05, run.LookFor(boardTitle).changed) << "the board's title is not drawn";
            EXPECT_GT(0.01, run.LookFor(themeName).changed) << "\"" << TextOf(themeName) << "\" heads the board";
            // Back to the hunts: the theme's name again.
            ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('t', 'h', 'e', 'm')));
            run.Frames(60);
            EXPECT_LE(0.05, run.LookFor(themeName).changed) << "the theme's name did not come back";
            EXPECT_GT(0.01, run.LookFor(boardTitle).changed) << "the board's title stays over the hunts";
        });
}

// ---------------------------------------------------------------------------
// The largest contract on every screen that shows it
// ---------------------------------------------------------------------------

TEST(ScreenOverlapContractTest, TheLargestContractFitsTheBoardTheBriefingTheTalliesAndThePause)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheThemeSelect, [](ScriptedHunt& run, const std::string& size) {
            // The contracts of the meadow's board made the largest: three kinds, the longest names.
            std::vector<std::string> longest;
            for (CharacterDefinition* creature : LongestNamedCreatures(run, 3))
                longest.push_back(creature->GetName());
            ASSERT_EQ(3u, longest.size());
            AchievementGroup* themeGroup = run.Game()->GetMissionManager()->FindGroup("Theme 0");
            ASSERT_NE(nullptr, themeGroup);
            AchievementGroup* board = themeGroup->FindSubGroup("Contract Hunt 1/2");
            ASSERT_NE(nullptr, board);
            // The first one asks for a score instead: its card shows the score's digits and
            // marks, the contract pane its goal.
            ASSERT_LE(2, board->CountAchievements());
            AskForAScore(board->GetAchievement(0), 750);
            for (int i = 1; i < board->CountAchievements(); ++i)
                AskFor(run, board->GetAchievement(i), longest);
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            TapIntoTheBountyBoard(run);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(OnThemeSelect(run)) << Lines("the board is not on top; the top states:", run.TopStates());
            OverlapSnapshot(run, size + "_bounty_board");
            // The cards: the score's and the largest contract's.
            int scoreCard = -1, largestCard = -1;
            for (int card = 0; card < 3; ++card)
                if (Achievement* mission = page.GetBoard().GetCardMission(card))
                {
                    if (!mission->GetChildrenOfType<LevelScoreCondition>().empty())
                        scoreCard = card;
                    else if (largestCard < 0 && mission->GetChildrenOfType<CharacterDeathCondition>().size() == 3u)
                        largestCard = card;
                }
            ASSERT_LE(0, scoreCard) << "no card of the board asks for a score";
            ASSERT_LE(0, largestCard) << "no card of the board asks for three kinds of creature";
            // The cards hold it whole, the score's card too, the contract pane beside them too;
            // the largest contract's three lines read.
            const ScreenLayout boardRead(run, {ThemeSelectPart(run), StatsBarPart(run)});
            EXPECT_TRUE(boardRead.Tidy()) << "the bounty board";
            EXPECT_TRUE(LayoutDetail::Verdict(CardLinesReadEvenly(boardRead, page, largestCard))) << "the largest contract's card";

            // The briefing of its hunt covers the hunt and holds the time and three objectives.
            ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('b', 'u', 't', char('0' + largestCard))));
            auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
            ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
            run.Frames(20);
            OverlapSnapshot(run, size + "_briefing");
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            KestSceneNode* briefingPage = briefing->GetItemGrid();
            while (briefingPage && !(briefingPage->GetName() == TypeId('p', 'a', 'g', 'e')))
                briefingPage = briefingPage->GetParent();
            const ScreenLayout told(run, {{"the briefing", briefingPage, FindNode(briefingPage, TypeId('b', 'a', 'c', 'k'))},
                                          {"the briefing's way on", briefing->GetContinueBar(), nullptr},
                                          {"the HUD", RootOf(hud->GetPauseButton()), nullptr}});
            EXPECT_TRUE(told.Tidy()) << "the briefing";
            // The briefing tells the contract itself: none of the hunt's tallies shows beside it.
            ASSERT_EQ(3, hud->GetTallies().GetGrid()->GetChildCount());
            for (int i = 0; i < 3; ++i)
                EXPECT_GT(0.001, run.LookFor(hud->GetTallies().GetGrid()->GetChild(i)).changed)
                    << "tally " << i + 1 << " is drawn beside the briefing";
            // The time and each objective's number are told what they are.
            for (int slot = 0; slot < 4; ++slot)
            {
                KestSceneNode* item = FindNode(briefing->GetItemGrid(), TypeId('i', 't', '0', char('0' + slot)));
                ASSERT_NE(nullptr, item);
                const LaidOutElement* number = told.Find(FindNode(item, TypeId('t', 'e', 'x', 't')));
                ASSERT_NE(nullptr, number) << "slot " << slot << " shows no number";
                const LaidOutElement* caption = told.Find(FindNode(item, TypeId('t', 'i', 't', 'l')));
                EXPECT_NE(nullptr, caption) << "\"" << LayoutDetail::AllText(number->node) << "\" has no caption";
            }

            // The hunt's tallies hold the three kinds, one counter each.
            ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
            run.Frames(30);
            OverlapSnapshot(run, size + "_tallies");
            ASSERT_EQ(3, hud->GetTallies().GetGrid()->GetChildCount());
            for (int i = 0; i < 3; ++i)
                EXPECT_LT(0.02, run.LookFor(FindNode(hud->GetTallies().GetGrid()->GetChild(i), TypeId('i', 'c', 'o', 'n'))).changed)
                    << "tally " << i << " shows no icon";
            EXPECT_TRUE(ScreenIsTidy(run, {{"the HUD", RootOf(hud->GetPauseButton()), nullptr}})) << "the hunt";

            // The pause menu's contract pane.
            ASSERT_TRUE(run.RunUntil([&]() { return hud->GetPausePanel() && hud->GetPausePanel()->IsIn(); }, 150));
            ASSERT_TRUE(run.TapNode(hud->GetPauseButton()));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30));
            auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
            ASSERT_NE(nullptr, menu);
            ASSERT_TRUE(run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90));
            run.Frames(30);
            OverlapSnapshot(run, size + "_pause");
            EXPECT_TRUE(ScreenIsTidy(run, {{"the pause menu", &menu->GetAnchors(), nullptr}})) << "the pause menu";
        });
}

// ---------------------------------------------------------------------------
// After the hunt: the results, and a rank gained
// ---------------------------------------------------------------------------

TEST(ScreenOverlapResultsTest, TheRankUpPopUpAndTheResultsReadClearly)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheThemeSelect, [](ScriptedHunt& run, const std::string& size) {
            ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
            ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
            ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
            // One point short of the next rank: the hunt's XP brings it.
            PlayerInventory* inventory = run.Game()->GetActiveInventory();
            const int32_t rank = inventory->GetXPLevel();
            inventory->AddXP(run.Game()->GetXpForLevel(rank) - inventory->GetXPPoints() - 1, false);
            ASSERT_EQ(rank, inventory->GetXPLevel());
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 200 * 30))
                << Lines("the hunt never ended; the top states:", run.TopStates());
            if (run.TopIs("ExtendLevelTimeState"))
            {
                auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
                ASSERT_NE(nullptr, offer);
                ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            auto* rankUp = WaitFor<LevelUpState>(run, "LevelUpState", 1800);
            ASSERT_NE(nullptr, rankUp) << Lines("no rank gained; the top states:", run.TopStates());
            run.Frames(30);
            OverlapSnapshot(run, size + "_rank_up");
            auto* results = static_cast<DabbetHunterPostHuntState*>(run.Game()->FindStateByName("LevelWin"));
            ASSERT_NE(nullptr, results);
            KestSceneNode* rankPanel = FindNode(&rankUp->GetAnchors(), TypeId('b', 'a', 'c', 'k'));
            const ScreenLayout popUp(run, {{"the rank pop-up", &rankUp->GetAnchors(), rankPanel},
                                           {"the results", RootOf(results->GetButton(DabbetHunterPostHuntState::kButtonHome)), nullptr}});
            EXPECT_TRUE(popUp.Tidy()) << "the rank pop-up over the results";
            // What the pop-up says is drawn, every line of it, and the gold with its picture.
            std::string said;
            for (const LaidOutElement& element : popUp.Elements())
                if (element.part == 0 && element.text)
                    said += LayoutDetail::AllText(element.node) + " | ";
            for (KestSceneNode* text : {static_cast<KestSceneNode*>(rankUp->GetText(0)),
                                        static_cast<KestSceneNode*>(rankUp->GetText(1)),
                                        static_cast<KestSceneNode*>(rankUp->GetText(2)),
                                        rankUp->GetIconText() ? rankUp->GetIconText()->GetParent() : nullptr})
                EXPECT_NE(nullptr, popUp.Find(text)) << "a line of the rank pop-up is not drawn; it reads: " << said;
            EXPECT_EQ("X" + std::to_string(rankUp->GetGold()), LayoutDetail::AllText(rankUp->GetIconText()));

            ASSERT_TRUE(run.Tap(&rankUp->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; },
                                     1800));
            run.Frames(30);
            OverlapSnapshot(run, size + "_results");
            EXPECT_TRUE(ScreenIsTidy(run, {{"the results", RootOf(results->GetButton(DabbetHunterPostHuntState::kButtonHome)), nullptr}})) << "the results";
            // The hunt's HUD has left the screen to the results: none of its boxes is drawn.
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            for (const auto& box : HudBoxNodes(hud, true))
                EXPECT_GT(0.01, run.LookFor(box.second).changed) << box.first << " is drawn over the results";

            // Each verdict a done contract can give, read whole inside the panel.
            KestSceneNode* panel = FindNode(results->GetPage(), TypeId('b', 'a', 'c', 'k'));
            ASSERT_NE(nullptr, panel);
            size_t longest = 0;
            for (size_t i = 1; i < GetContractCompletionTextCount(); ++i)
                if (std::strlen(GetContractCompletionText(i)) > std::strlen(GetContractCompletionText(longest)))
                    longest = i;
            for (size_t i = 0; i < GetContractCompletionTextCount(); ++i)
            {
                const std::string verdict = GetContractCompletionText(i);
                EXPECT_TRUE(results->ShowDescription(verdict.c_str())) << verdict;
                if (i == longest)
                    OverlapSnapshot(run, size + "_results_verdict");
                LayoutPart page{"the results' panel", results->GetPage(), panel};
                page.says = verdict;
                EXPECT_TRUE(ScreenIsTidy(run, {page, {"the results' ways on", RootOf(results->GetButton(DabbetHunterPostHuntState::kButtonHome)), nullptr}}))
                    << "the verdict \"" << verdict << "\"";
            }
        });
}
}  // namespace

// ---------------------------------------------------------------------------
// The board's contract cards read at every size
// ---------------------------------------------------------------------------

TEST(ScreenOverlapBoardTest, TheContractCardsLinesReadAtAReadableSizeEvenlySpacedBesideTheirIcons)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheBountyBoard, [](ScriptedHunt& run, const std::string& size) {
            OverlapSnapshot(run, size + "_board_rows");
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            const ScreenLayout screen(run, {ThemeSelectPart(run), StatsBarPart(run)});
            EXPECT_TRUE(screen.Tidy()) << "the bounty board";
            // Each card's kill lines (one, two and three kinds of creature on the sample's board).
            std::vector<std::string> faults;
            int killCards = 0;
            for (int slot = 0; slot < 3; ++slot)
            {
                Achievement* mission = page.GetBoard().GetCardMission(slot);
                killCards += mission && !mission->GetChildrenOfType<CharacterDeathCondition>().empty() ? 1 : 0;
                const std::vector<std::string> card = CardLinesReadEvenly(screen, page, slot);
                faults.insert(faults.end(), card.begin(), card.end());
            }
            EXPECT_LT(0, killCards) << "no card of the board asks for kills";
            EXPECT_TRUE(LayoutDetail::Verdict(faults)) << "at " << size;
        });
}

namespace
{
/// A target contract of the board: what it asks and what its card must say.
struct TargetContract
{
    const char* target;
    bool bullseyes;
    int count;
    const char* says;
};

/// The contract made to ask for hits on one kind of target, and nothing else.
void AskForTargets(Achievement* contract, const TargetContract& asked)
{
    ForgetTheGoals(contract);
    auto* condition = new ShootingGalleryTargetHitCondition();
    condition->m_bManaged = true;
    condition->m_bHeapOwned = true;
    condition->Init(asked.count, false, asked.target, asked.bullseyes, FLT_MAX);
    contract->AddCondition(condition);
    contract->SetMissionName(("Shoot " + std::to_string(asked.count) + " " + asked.target).c_str());
}

/// The resource of the first sprite below node (the node too), or null.
KestResourceBase* PictureOf(KestSceneNode* node)
{
    if (!node)
        return nullptr;
    if (KestSpriteHandle* sprite = AsSpriteHandle(node))
        return sprite->GetResource();
    for (int i = 0; i < node->GetChildCount(); ++i)
        if (KestResourceBase* picture = PictureOf(node->GetChild(i)))
            return picture;
    return nullptr;
}

void CollectSprites(KestSceneNode* node, std::vector<KestSpriteHandle*>* out)
{
    if (!node || !node->IsVisible())
        return;
    if (KestSpriteHandle* sprite = AsSpriteHandle(node))
        out->push_back(sprite);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectSprites(node->GetChild(i), out);
}

/// The pictures a player sees in the middle of the node's drawn box: of the sprites below it,
/// those whose hiding changes the frame there.
std::vector<KestSpriteHandle*> SeenPictures(ScriptedHunt& run, KestSceneNode* node)
{
    std::vector<KestSpriteHandle*> sprites, seen;
    CollectSprites(node, &sprites);
    ScreenBox box;
    KestGraphics* graphics = GetEngineGraphics();
    if (sprites.empty() || !ScreenBoxOf(node, &box) || !graphics)
        return seen;
    const Frame shown = run.Redraw();
    if (shown.Empty())
        return seen;
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    // The middle third of the box, clear of the pictures' round edges.
    const int x0 = int((box.x0 + box.Width() / 3.0f) * scale), x1 = int((box.x1 - box.Width() / 3.0f) * scale);
    const int y0 = int((box.y0 + box.Height() / 3.0f) * scale), y1 = int((box.y1 - box.Height() / 3.0f) * scale);
    for (KestSpriteHandle* sprite : sprites)
    {
        KestSceneNode::SetVisible(sprite, false);
        const Frame hidden = run.Redraw();
        KestSceneNode::SetVisible(sprite, true);
        int changed = 0;
        for (int y = std::max(0, y0); y <= std::min(shown.height - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(shown.width - 1, x1); ++x)
            {
                const unsigned char* a = shown.At(x, y);
                const unsigned char* b = hidden.At(x, y);
                changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24 ? 1 : 0;
            }
        if (changed > 0)
            seen.push_back(sprite);
    }
    run.Redraw();
    return seen;
}

std::string PictureName(KestResourceBase* picture)
{
    return picture ? picture->GetName() : "nothing";
}
}  // namespace

TEST(ScreenOverlapBoardTest, ATargetContractsCardSaysHowManyOfWhichTargetBesideThePictureItsHuntShows)
{
    // The three kinds of target contract: plain targets, bullseyes, a named target.
    const TargetContract contracts[] = {
        {"Target", false, 12, "12 TARGETS"},
        {"Target", true, 6, "6 BULLSEYES"},
        {"Buck", false, 8, "8 BUCK"},
    };
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheThemeSelect, [&](ScriptedHunt& run, const std::string& size) {
            AchievementGroup* themeGroup = run.Game()->GetMissionManager()->FindGroup("Theme 0");
            ASSERT_NE(nullptr, themeGroup);
            AchievementGroup* board = themeGroup->FindSubGroup("Contract Hunt 1/2");
            ASSERT_NE(nullptr, board);
            ASSERT_LE(3, board->CountAchievements());
            for (int i = 0; i < 3; ++i)
                AskForTargets(board->GetAchievement(i), contracts[i]);
            TapIntoTheBountyBoard(run);
            if (HasFatalFailure())
                return;
            OverlapSnapshot(run, size + "_board_targets");
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            const ScreenLayout screen(run, {ThemeSelectPart(run), StatsBarPart(run)});
            EXPECT_TRUE(screen.Tidy()) << "the bounty board of target contracts";
            for (int slot = 0; slot < 3; ++slot)
            {
                // The board lays its contracts on the cards in order.
                Achievement* mission = page.GetBoard().GetCardMission(slot);
                ASSERT_EQ(board->GetAchievement(slot), mission);
                const TargetContract* asked = &contracts[slot];
                SCOPED_TRACE(std::string("the card of ") + asked->says + " at " + size);
                KestSceneNode* button = FindNode(&page.GetAnchors(), TypeId('b', 'u', 't', char('0' + slot)));
                ASSERT_NE(nullptr, button);
                KestSceneNode* body = FindNode(button->GetParent(), TypeId('m', 'c', 't', 'a'));
                ASSERT_NE(nullptr, body) << "the card has no target body";
                // It says what it asks for, drawn, at the size and spacing the kill cards read at.
                std::string says;
                const LaidOutElement* line = nullptr;
                if (KestSceneNode* counts = FindNode(body, TypeId('e', 'c', 'o', 'u')))
                    for (int i = 0; i < 3; ++i)
                        if (const LaidOutElement* e = screen.Find(FindNode(counts, TypeId('t', 'e', 'x', char('0' + i)))))
                        {
                            says += (says.empty() ? "" : " ") + LayoutDetail::AllText(e->node);
                            line = line ? line : e;
                        }
                EXPECT_EQ(asked->says, LayoutDetail::Words(says)) << "the card's drawn words";
                EXPECT_TRUE(LayoutDetail::Verdict(CardLinesReadEvenly(screen, page, slot)));
                // Beside the target's picture: right of it, level with it.
                KestSceneNode* target = FindNode(FindNode(body, TypeId('r', 'o', 't', 'z')), TypeId('t', 'a', 'r', 'g'));
                ScreenBox picture;
                ASSERT_TRUE(target && ScreenBoxOf(target, &picture)) << "the card shows no target picture";
                if (line)
                {
                    EXPECT_GE(line->box.x0, picture.x1 - 1.0f) << "the words do not stand right of the picture";
                    EXPECT_TRUE(line->box.y0 < picture.y1 && line->box.y1 > picture.y0)
                        << "the words do not stand level with the picture";
                }
                // The picture seen is the one the contract's rows show in its briefing and its
                // pause menu.
                Condition* objective = mission->GetChildrenOfType<ShootingGalleryTargetHitCondition>().front();
                // A contract's icons are loaded as it is played; this one's is loaded here.
                if (!objective->GetIcon())
                    objective->LoadIcon();
                KestResourceBase* huntPicture = PictureOf(objective->GetIcon());
                ASSERT_NE(nullptr, huntPicture) << "the objective has no picture";
                const std::vector<KestSpriteHandle*> seen = SeenPictures(run, target);
                ASSERT_FALSE(seen.empty()) << "nothing is seen of the target's picture";
                for (KestSpriteHandle* sprite : seen)
                    EXPECT_EQ(huntPicture, sprite->GetResource())
                        << "the card shows " << PictureName(sprite->GetResource()) << " where the hunt shows "
                        << PictureName(huntPicture);
            }
        });
}

// ---------------------------------------------------------------------------
// The HUD while the gun reloads
// ---------------------------------------------------------------------------

TEST(ScreenOverlapHudTest, TheGunBoxReadsClearlyWhileItsGunReloads)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &EnterTheMissionsHunt, [](ScriptedHunt& run, const std::string& size) {
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
            run.Frames(30);
            // One shot, then Load: the gun in use's box says so while the gun reloads.
            KestFontHandleBase* rounds = hud->GetWeaponBox(1).GetAmmoText();
            ASSERT_NE(nullptr, rounds);
            ASSERT_TRUE(run.TapNode(hud->GetFireButton().GetButton()));
            run.Frames(45);
            ASSERT_TRUE(run.TapNode(hud->GetReloadButton().GetButton()));
            ASSERT_TRUE(run.RunUntil([&]() { return TextOf(rounds) == "RELOADING"; }, 30)) << "the box reads " << TextOf(rounds);
            OverlapSnapshot(run, size + "_reloading");
            const ScreenLayout screen(run, {{"the HUD", RootOf(hud->GetPauseButton()), nullptr}});
            EXPECT_NE(nullptr, screen.Find(rounds)) << "\"RELOADING\" is not drawn";
            EXPECT_TRUE(screen.Tidy()) << "the HUD while the gun reloads";
        });
}

// ---------------------------------------------------------------------------
// The facts about a hunt beside its contract read at every size
// ---------------------------------------------------------------------------

namespace
{
/// The least height, in pixels of a 320-high screen, a capital of the words under a fact is
/// drawn with: as tall as the capitals of the HUD's smallest words and figures.
const float kFactCapitalHeight = 7.0f;

/// The height of the word's first letter (each word of a fact starts with a capital) as drawn:
/// the rows of the first run of columns the word draws in, on the frame, in frame pixels. The
/// whole word's box would count the tails of letters such as "y" and "p" too.
int CapitalRows(const LaidOutElement& e)
{
    const int width = e.x1 - e.x0;
    const int height = e.y1 - e.y0;
    if (width <= 0 || height <= 0 || e.changed.size() < size_t(width) * size_t(height))
        return 0;
    auto inked = [&](int x, int y) { return e.changed[size_t(y) * size_t(width) + size_t(x)] != 0; };
    int low = height, high = -1;
    bool started = false;
    for (int x = 0; x < width; ++x)
    {
        bool any = false;
        for (int y = 0; y < height; ++y)
            if (inked(x, y))
            {
                any = true;
                low = std::min(low, y);
                high = std::max(high, y);
            }
        if (started && !any)
            break;
        started = started || any;
    }
    return high >= low ? high - low + 1 : 0;
}

/// The words under each fact about the hunt the contract pane shows (its time of day, its kind
/// of hunt), read on the frame: each drawn with capitals tall enough to read. The words are part
/// of the fact's picture, so each is read on its own. Every fault a line; counts the facts drawn.
std::vector<std::string> FactsReadable(ScriptedHunt& run, DabbetHunterContractPane& pane, int* drawn)
{
    KestGraphics* graphics = GetEngineGraphics();
    const float k = graphics ? float(graphics->GetScreenHeight(5)) / 320.0f : 1.0f;
    const float frameScale = graphics && graphics->GetScreenWidth(5) > 0 && !run.LastFrame().Empty()
                                 ? float(run.LastFrame().width) / float(graphics->GetScreenWidth(5))
                                 : 1.0f;
    std::vector<std::string> faults;
    KestSceneNode* grid = pane.GetInfoGrid();
    for (int i = 0; grid && i < grid->GetChildCount(); ++i)
    {
        KestSceneNode* fact = grid->GetChild(i);
        // The grid's own template waits hidden; its copies are the facts.
        if (!fact || fact->GetName() == TypeId('i', 't', 'e', 'm') || !fact->IsVisible())
            continue;
        KestSceneNode* words = FindNode(FindNode(fact, TypeId('i', 'c', 'o', 'n')), TypeId('n', 'a', 'm', 'e'));
        const ScreenLayout alone(run, {{"the fact's words", words, nullptr}});
        const LaidOutElement* e = alone.Find(words);
        if (!e)
        {
            faults.push_back("fact " + std::to_string(i) + " shows no words");
            continue;
        }
        ++*drawn;
        const float capital = float(CapitalRows(*e)) / frameScale / k;
        if (capital < kFactCapitalHeight - 0.5f)
            faults.push_back("\"" + LayoutDetail::AllText(e->node) + "\" is drawn with capitals " +
                             std::to_string(capital) + " pixels high, under " + std::to_string(kFactCapitalHeight));
    }
    return faults;
}
}  // namespace

TEST(ScreenOverlapContractTest, TheHuntsFactsBesideTheContractReadAtAReadableSize)
{
    ReadAtEachSize(&WriteThreeCompletedSeriesMissions, &ToTheBountyBoard, [](ScriptedHunt& run, const std::string& size) {
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            AchievementGroup* group = run.Game()->GetMissionManager()->GetCurrentGroup();
            Achievement* contract = group ? group->GetActiveAchievement(0) : nullptr;
            ASSERT_NE(nullptr, contract) << "the board shows no contract";
            std::vector<DabbetHunterLevelAchievementInformation*> records =
                contract->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
            ASSERT_FALSE(records.empty()) << "the contract tells nothing of its hunt";
            // Each time of day with a kind of hunt: the longest words of each among them.
            const struct
            {
                int32_t playMode, lighting;
                const char* what;
            } kFacts[] = {{kHuntPlayTargetsDefault, 1, "day_range"},
                          {kHuntPlayStampede, 4, "spotter_stampede"},
                          {kHuntPlaySeitanFlockEast, 2, "dusk_flock"},
                          {kHuntPlayTargetsDabbet, 3, "night_targets"}};
            for (const auto& facts : kFacts)
            {
                ASSERT_TRUE(records.front()->Init(facts.playMode, facts.lighting, nullptr));
                page.GetContractPane().Fill(DabbetHunterContractPane::kModeBountyBoard);
                run.Frames(30);
                OverlapSnapshot(run, size + "_facts_" + facts.what);
                int drawn = 0;
                EXPECT_TRUE(LayoutDetail::Verdict(FactsReadable(run, page.GetContractPane(), &drawn)))
                    << facts.what << " at " << size;
                EXPECT_EQ(2, drawn) << facts.what << ": the time of day and the kind of hunt are not both drawn";
                EXPECT_TRUE(ScreenIsTidy(run, {ThemeSelectPart(run), StatsBarPart(run)}))
                    << "the bounty board with the facts " << facts.what;
            }
        });
}

// ---------------------------------------------------------------------------
// The HUD of a hunter with two guns
// ---------------------------------------------------------------------------

namespace
{
/// A seasoned player who carries the Field Gun beside the rifle.
void WriteAPlayerWithTwoGuns(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    WriteInventoryWithTheFieldGun(documents);
}
}  // namespace

TEST(ScreenOverlapHudTest, BothGunBoxesReadClearlyWhicheverGunIsInUse)
{
    ReadAtEachSize(&WriteAPlayerWithTwoGuns, &EnterTheMissionsHunt, [](ScriptedHunt& run, const std::string& size) {
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
            ASSERT_TRUE(run.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
            run.Frames(30);
            // The other gun's box names it beside "SELECT"; then Gun, and the other one is named.
            WeaponBox& other = hud->GetWeaponBox(0);
            std::vector<std::string> named;
            for (int turn = 0; turn < 2; ++turn)
            {
                ASSERT_NE(nullptr, other.GetShownWeapon()) << "the other gun's box shows no gun";
                const std::string name = TextOf(other.GetNameText());
                named.push_back(name);
                EXPECT_EQ("SELECT", TextOf(other.GetAmmoText())) << name;
                OverlapSnapshot(run, size + "_other_gun_" + std::to_string(turn));
                const ScreenLayout screen(run, {{"the HUD", RootOf(hud->GetPauseButton()), nullptr}});
                EXPECT_NE(nullptr, screen.Find(other.GetNameText())) << "\"" << name << "\" is not drawn";
                EXPECT_NE(nullptr, screen.Find(other.GetAmmoText())) << "\"SELECT\" is not drawn beside " << name;
                EXPECT_TRUE(screen.Tidy()) << "the HUD with " << name << " in the other gun's box";
                if (turn == 0)
                {
                    WeaponHandle* before = HudWidget::GetActiveWeapon();
                    ASSERT_TRUE(run.TapNode(hud->GetSwitchButton().GetButton()));
                    ASSERT_TRUE(run.RunUntil([&]() { return HudWidget::GetActiveWeapon() != before; }, 30))
                        << "Gun did not change the gun in use";
                    run.Frames(15);
                }
            }
            EXPECT_NE(named.front(), named.back()) << "the other gun's box named " << named.front() << " both times";
        });
}

// ---------------------------------------------------------------------------
// The shop: the stats bar over it keeps counting
// ---------------------------------------------------------------------------

namespace
{
/// A seasoned player with five of ten energy refills: the next one is on its way.
void WriteAPlayerWaitingForEnergy(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    WriteSaveFile(documents, "Inventory.xml",
        "<Inventory Version=\"2\" "
        "PlayerName=\"DabbetHunter\" StartingLives=\"3\" InitialisedInventory=\"true\">"
        "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"2500\"/></coin>"
        "<eref Name=\"eref\"><x0 ItemName=\"EnergyRefill\" ItemCount=\"5\"/></eref>"
        "<weap Name=\"weap\"><x0 ItemName=\"SniperRifle\" ItemCount=\"1\" Equipped=\"RightPrimary\"/></weap>"
        "</Inventory>");
}
}  // namespace

TEST(ScreenOverlapShopTest, TheEnergyCountdownRunsOnWhileTheShopIsOpen)
{
    if (!RunAtEachWindowSize(&WriteAPlayerWaitingForEnergy, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            ToTheThemeSelect(run);
            if (HasFatalFailure())
                return;
            auto* statsNode = static_cast<PlayerStatsBarNode*>(
                FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('p', 's', 'b', 'a')));
            ASSERT_NE(nullptr, statsNode);
            PlayerStatsBarState* stats = statsNode->GetStatsBarState();
            ASSERT_NE(nullptr, stats);
            ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('s', 'h', 'o', 'p')));
            auto* shop = WaitFor<WeaponShopSelectCategoryState>(run, "WeaponShopSelectCategoryState", 90);
            ASSERT_NE(nullptr, shop);
            // The refill counts down on the game's calendar, which runs with the hand-set clock.
            const std::string before = LayoutDetail::AllText(stats->GetTimerText());
            run.Frames(90);
            OverlapSnapshot(run, size + "_shop_countdown");
            const std::string after = LayoutDetail::AllText(stats->GetTimerText());
            EXPECT_NE(before, after) << "the time to the next energy stands at " << before;
            const ScreenLayout screen(run, {StatsBarPart(run), {"the shop", &shop->GetAnchors(), nullptr}});
            EXPECT_NE(nullptr, screen.Find(stats->GetTimerText())) << "the time to the next energy is not drawn over the shop";
            EXPECT_TRUE(screen.Tidy()) << "the shop under the stats bar";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// Every text a player must read, at the size of the HUD's smallest figures and against its
// ground; the panels hold their words over whatever lies behind them
// ---------------------------------------------------------------------------

namespace
{
/// Into the missions' hunt, its HUD settled (its pause button in): the HUD (out). A fatal
/// failure when there is no hunt.
void IntoTheHunt(ScriptedHunt& run, DabbetHunterHUD** hud)
{
    EnterTheMissionsHunt(run);
    if (::testing::Test::HasFatalFailure())
        return;
    *hud = Hud(run);
    ASSERT_NE(nullptr, *hud) << Lines("no hunt; the top states:", run.TopStates());
    ASSERT_TRUE(run.RunUntil([&]() { return (*hud)->GetPausePanel() && (*hud)->GetPausePanel()->IsIn(); }, 150));
    run.Frames(30);
}

/// Into the hunt (see IntoTheHunt), and the height the HUD's smallest figures are printed at
/// (see SmallestFigures). A fatal failure when there is no hunt or no figure.
void IntoTheHuntReadingItsFigures(ScriptedHunt& run, DabbetHunterHUD** hud, float* least)
{
    IntoTheHunt(run, hud);
    if (::testing::Test::HasFatalFailure())
        return;
    *least = SmallestFigures(run, {"the HUD", RootOf((*hud)->GetPauseButton()), nullptr});
    ASSERT_LT(0.0f, *least) << "the HUD draws no figure";
}

/// The hunt paused by its button, the menu's strip in: the menu, or null (a failure).
DabbetHunterPauseMenuState* PauseTheHunt(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    if (!run.TapNode(hud->GetPauseButton()) || !run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30))
    {
        ADD_FAILURE() << Lines("the hunt did not pause; the top states:", run.TopStates());
        return nullptr;
    }
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    if (!menu || !run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90))
    {
        ADD_FAILURE() << "the pause menu did not come in";
        return nullptr;
    }
    return menu;
}
}  // namespace

TEST(ScreenOverlapReadingTest, ThePauseMenuAndTheResultsReadAtTheHudsSizeWithNothingOfTheHuntThroughTheirPanels)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            DabbetHunterHUD* hud = nullptr;
            float least = 0.0f;
            IntoTheHuntReadingItsFigures(run, &hud, &least);
            if (HasFatalFailure())
                return;

            // The pause menu, over the hunt and its HUD.
            DabbetHunterPauseMenuState* menu = PauseTheHunt(run, hud);
            ASSERT_NE(nullptr, menu);
            run.Frames(30);
            OverlapSnapshot(run, size + "_reading_pause");
            EXPECT_TRUE(ScreenLayout(run, {{"the pause menu", &menu->GetAnchors(), nullptr}}).Readable(least));
            EXPECT_TRUE(NothingShowsThrough(run, "the pause menu", FindNode(&menu->GetAnchors(), TypeId('b', 'a', 'c', 'k'))));
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 120)) << Lines("no way back; the top states:", run.TopStates());

            // The results, over the hunt as it ended.
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 200 * 30))
                << Lines("the hunt never ended; the top states:", run.TopStates());
            if (run.TopIs("ExtendLevelTimeState"))
            {
                auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
                ASSERT_NE(nullptr, offer);
                ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            auto* results = WaitFor<DabbetHunterPostHuntState>(run, "LevelWin", 600);
            ASSERT_NE(nullptr, results) << Lines("no results; the top states:", run.TopStates());
            ASSERT_TRUE(run.RunUntil([&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; },
                                     1800));
            run.Frames(30);
            OverlapSnapshot(run, size + "_reading_results");
            KestSceneNode* panel = FindNode(results->GetPage(), TypeId('b', 'a', 'c', 'k'));
            EXPECT_TRUE(ScreenLayout(run, {{"the results", results->GetPage(), panel}}).Readable(least));
            EXPECT_TRUE(NothingShowsThrough(run, "the results", panel));
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(ScreenOverlapReadingTest, TheBoardsLargestContractAndTheShopsGunPageReadAtTheHudsSize)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            // The HUD's figures, read in the hunt; then home to the theme select.
            DabbetHunterHUD* hud = nullptr;
            float least = 0.0f;
            IntoTheHuntReadingItsFigures(run, &hud, &least);
            if (HasFatalFailure())
                return;
            DabbetHunterPauseMenuState* menu = PauseTheHunt(run, hud);
            ASSERT_NE(nullptr, menu);
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('h', 'o', 'm', 'e')));
            ASSERT_TRUE(run.RunUntil([&]() { return OnThemeSelect(run); }, 900))
                << Lines("Home did not lead to the theme select; the top states:", run.TopStates());
            run.Frames(60);

            // The board with its largest contract: three kinds, the longest names.
            std::vector<std::string> longest;
            for (CharacterDefinition* creature : LongestNamedCreatures(run, 3))
                longest.push_back(creature->GetName());
            ASSERT_EQ(3u, longest.size());
            AchievementGroup* board = run.Game()->GetMissionManager()->FindGroup("Theme 0")->FindSubGroup("Contract Hunt 1/2");
            ASSERT_NE(nullptr, board);
            for (int i = 0; i < board->CountAchievements(); ++i)
                AskFor(run, board->GetAchievement(i), longest);
            TapIntoTheBountyBoard(run);
            if (HasFatalFailure())
                return;
            OverlapSnapshot(run, size + "_reading_board");
            EXPECT_TRUE(ScreenLayout(run, {ThemeSelectPart(run), StatsBarPart(run)}).Readable(least)) << "the bounty board";

            // The shop's page of a kind of gun: its stats, their upgrades, its price.
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('t', 'h', 'e', 'm')));
            run.Frames(60);
            ASSERT_TRUE(run.Tap(&page.GetAnchors(), TypeId('s', 'h', 'o', 'p')));
            auto* shop = WaitFor<WeaponShopSelectCategoryState>(run, "WeaponShopSelectCategoryState", 90);
            ASSERT_NE(nullptr, shop) << Lines("no shop; the top states:", run.TopStates());
            run.Frames(30);
            OverlapSnapshot(run, size + "_reading_categories");
            EXPECT_TRUE(ScreenLayout(run, {StatsBarPart(run), {"the shop", &shop->GetAnchors(), nullptr}}).Readable(least))
                << "the shop's kinds of gun";
            ASSERT_TRUE(run.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '0')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("WeaponShopState") || run.TopIs("TutorialState"); }, 120))
                << Lines("no guns; the top states:", run.TopStates());
            for (int page = 0; page < 4 && run.TopIs("TutorialState"); ++page)
            {
                ASSERT_TRUE(run.TapNode(NodeCast<TutorialState>(run.Top())->GetFrameButton(true)));
                run.Frames(40);
            }
            auto* guns = WaitFor<WeaponShopState>(run, "WeaponShopState", 120);
            ASSERT_NE(nullptr, guns) << Lines("no guns; the top states:", run.TopStates());
            run.Frames(30);
            OverlapSnapshot(run, size + "_reading_guns");
            EXPECT_TRUE(ScreenLayout(run, {StatsBarPart(run), {"the guns", &guns->GetAnchors(), nullptr}}).Readable(least))
                << "the shop's guns";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// The theme select's series cards stand apart
// ---------------------------------------------------------------------------

TEST(ScreenOverlapFrontEndTest, TheThemesSeriesCardsStandApartAndReadClearly)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            ToTheThemeSelect(run);
            if (HasFatalFailure())
                return;
            OverlapSnapshot(run, size + "_series_cards");
            EXPECT_TRUE(ScreenIsTidy(run, {ThemeSelectPart(run), StatsBarPart(run)})) << "the theme select";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// The tips over the theme select and the board leave the contract whole
// ---------------------------------------------------------------------------

namespace
{
/// Two series missions done: the board's tip comes up over the theme select.
void WriteTwoCompletedSeriesMissions(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 2);
}

/// The tip shown now as a part of the screen: the tutorial (its frame and its page) on its
/// strip.
LayoutPart TipPart(ScriptedHunt& run)
{
    TutorialState* tutorial = TutorialOf(run);
    KestSceneNode* frame = tutorial ? tutorial->GetFrameButton(true) : nullptr;
    while (frame && !(frame->GetName() == TypeId('m', 'a', 'i', 'n')))
        frame = frame->GetParent();
    return {"the tip", tutorial, FindNode(frame, TypeId('p', 'a', 'n', 'e'))};
}
}  // namespace

TEST(ScreenOverlapContractTest, TheTipsOverTheThemeSelectAndTheBoardLeaveTheContractWhole)
{
    if (!RunAtEachWindowSize(&WriteTwoCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            int32_t energy = 0;
            PlayFromTheTitleMenu(run, &energy);
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(run.RunUntil([&]() { return OnThemeSelect(run) || TutorialOf(run); }, 300));
            ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) != nullptr; }, 300)) << "no tip over the theme select";
            // The contract beside it made the largest: three kinds, the longest names.
            std::vector<std::string> longest;
            for (CharacterDefinition* creature : LongestNamedCreatures(run, 3))
                longest.push_back(creature->GetName());
            AchievementGroup* group = run.Game()->GetMissionManager()->GetCurrentGroup();
            Achievement* contract = group ? group->GetActiveAchievement(0) : nullptr;
            ASSERT_NE(nullptr, contract) << "the theme select shows no contract";
            AskFor(run, contract, longest);
            DabbetHunterContractPane& pane = FrontEnd(run)->GetThemeSelectPage().GetContractPane();
            pane.Fill(DabbetHunterContractPane::kModeBountyBoard);
            pane.ShowAllRows(0, 0);
            run.Frames(60);
            OverlapSnapshot(run, size + "_tip_theme_select");
            EXPECT_TRUE(ScreenIsTidy(run, {TipPart(run), ThemeSelectPart(run), StatsBarPart(run)})) << "the board's tip";

            // Put away; then the board, its tip over it, its contracts made the largest too.
            ASSERT_TRUE(run.TapNode(TutorialOf(run)->GetFrameButton(true)));
            ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) == nullptr; }, 120)) << "the tip stays";
            run.Frames(40);
            AchievementGroup* board = run.Game()->GetMissionManager()->FindGroup("Theme 0")->FindSubGroup("Contract Hunt 1/2");
            ASSERT_NE(nullptr, board);
            for (int i = 0; i < board->CountAchievements(); ++i)
                AskFor(run, board->GetAchievement(i), longest);
            ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'b', 'o', 'a')));
            ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) != nullptr; }, 300))
                << Lines("no tip over the board; the top states:", run.TopStates());
            run.Frames(60);
            OverlapSnapshot(run, size + "_tip_board");
            EXPECT_TRUE(ScreenIsTidy(run, {TipPart(run), ThemeSelectPart(run), StatsBarPart(run)})) << "the board with its tip";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// The zoomed view leaves the HUD whole
// ---------------------------------------------------------------------------

TEST(ScreenOverlapHudTest, TheZoomedViewLeavesEveryTallyAndButtonOfTheHudWhole)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            // The screens are drawn when looked at (the checks redraw them), not on the way.
            run.SetDrawing(false);
            DabbetHunterHUD* hud = nullptr;
            IntoTheHunt(run, &hud);
            if (HasFatalFailure())
                return;
            DoubleTap(run);
            run.Frames(30);
            ASSERT_TRUE(hud->IsZoomCrosshairVisible()) << "two taps did not look closer";
            // The sights taken as far up and left as they go, toward the tallies.
            for (int drag = 0; drag < 3; ++drag)
                run.Drag(300.0f, 100.0f, 60.0f, 300.0f, 20);
            run.Frames(10);
            OverlapSnapshot(run, size + "_zoomed");
            // The scope's view (by day or lit for the dark) lies under the HUD: where a box or a
            // button draws, hiding the scope changes nothing.
            for (KestSceneNode* scope : {hud->GetZoomCrosshair(), hud->GetZoomTorchCrosshair()})
            {
                ASSERT_NE(nullptr, scope);
                const auto [shown, hidden] = run.DrawWithAndWithout(scope);
                ASSERT_FALSE(shown.Empty());
                for (const auto& box : HudBoxNodes(hud, true))
                {
                    if (!box.second || !box.second->IsWorldVisible())
                        continue;
                    // The box's own pixels, as drawn with the scope put away.
                    const bool seen = scope->IsVisible();
                    KestSceneNode::SetVisible(scope, false);
                    const auto [withBox, withoutBox] = run.DrawWithAndWithout(box.second);
                    KestSceneNode::SetVisible(scope, seen);
                    int covered = 0;
                    for (int y = 0; y < shown.height; ++y)
                        for (int x = 0; x < shown.width; ++x)
                            covered += PixelsDiffer(withBox, withoutBox, x, y) && PixelsDiffer(shown, hidden, x, y) ? 1 : 0;
                    EXPECT_EQ(0, covered) << "the scope's view lies over " << box.first;
                }
            }
            EXPECT_TRUE(ScreenIsTidy(run, {{"the HUD", RootOf(hud->GetPauseButton()), nullptr}})) << "the zoomed view";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// Through the scope, the creatures in its ring stay clear of Fire, Load and Gun
// ---------------------------------------------------------------------------

namespace
{
/// The character is still one of the World's (a creature shot or gone is let go).
bool StillActive(GameCharacter* character)
{
    for (GameCharacter* active : ActiveCharacters())
        if (active == character)
            return true;
    return false;
}

/// The frame pixels of the creature's picture ({drawn, of them under a button}), as the frame
/// shows them: drawn with the buttons (A), without them (B) and without them and the creature
/// (C), a pixel is the creature's where B and C differ, and a button's where A and B do.
std::pair<int, int> PictureUnderTheButtons(ScriptedHunt& run, GameCharacter* creature,
                                           const std::vector<KestSceneNode*>& buttons)
{
    behaviour* current = creature->GetCurrentBehaviour();
    KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
    if (!body)
        return {0, 0};
    const Frame withButtons = run.Redraw();
    for (KestSceneNode* button : buttons)
        KestSceneNode::SetVisible(button, false);
    const Frame withoutButtons = run.Redraw();
    KestSceneNode::SetVisible(body, false);
    const Frame withoutEither = run.Redraw();
    KestSceneNode::SetVisible(body, true);
    for (KestSceneNode* button : buttons)
        KestSceneNode::SetVisible(button, true);
    run.Redraw();
    if (withButtons.Empty() || withoutButtons.Empty() || withoutEither.Empty())
        return {0, 0};
    std::pair<int, int> out(0, 0);
    for (int y = 0; y < withButtons.height; ++y)
        for (int x = 0; x < withButtons.width; ++x)
            if (PixelsDiffer(withoutButtons, withoutEither, x, y))
            {
                ++out.first;
                out.second += PixelsDiffer(withButtons, withoutButtons, x, y) ? 1 : 0;
            }
    return out;
}
}  // namespace

// Zoomed in, the sights follow one creature after another across the hunt as a player's finger
// does, two of every three the creature walking nearest the bottom right corner, each for three
// seconds: from the moment the sights first rest on the creature followed, it and every other
// creature whose picture's middle lies inside the scope's ring are drawn clear of Fire, Load
// and Gun along the bottom edge (not a hundredth of a picture under them), as the frame shows.
TEST(ScreenOverlapHudTest, ThroughTheScopeNoCreatureInItsRingIsDrawnUnderAButton)
{
    int looked = 0;
    int followed = 0;
    // "Five bucks in all": the meadow's herds walk its whole band.
    const auto prepare = [](const std::string& documents) { WriteSeriesProgress(documents, 0, 4); };
    if (!RunAtEachWindowSize(prepare, [&](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            EnterTheSelectedHunt(run);
            if (HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            run.Frames(60);
            DoubleTap(run);
            run.Frames(30);
            ASSERT_TRUE(hud->IsZoomCrosshairVisible()) << "two taps did not look closer";
            std::vector<KestSceneNode*> buttons;
            for (KestSceneNode* button : {static_cast<KestSceneNode*>(hud->GetFireButton().GetButton()),
                                          static_cast<KestSceneNode*>(hud->GetReloadButton().GetButton()),
                                          static_cast<KestSceneNode*>(hud->GetSwitchButton().GetButton())})
                if (button && button->IsWorldVisible())
                    buttons.push_back(button);
            ASSERT_FALSE(buttons.empty()) << "no buttons along the bottom edge";
            std::vector<std::string> faults;
            int covered = 0;
            float most = 0.0f;
            int frame = 0;
            // The sights' middle lies on the creature's picture box.
            auto inTheSights = [&](GameCharacter* creature) {
                ScreenBox box;
                if (!PictureBox(run, creature, &box))
                    return false;
                const Vector2 a = HudPointOfPixel(box.x0, box.y0);
                const Vector2 b = HudPointOfPixel(box.x1, box.y1);
                Vector2 sights;
                hud->GetCrosshairPosition(&sights, 1);
                return sights.x > std::min(a.x, b.x) && sights.x < std::max(a.x, b.x) && sights.y > std::min(a.y, b.y) &&
                       sights.y < std::max(a.y, b.y);
            };
            // The creature's picture's middle lies inside the scope's ring.
            KestSceneNode* scope = hud->GetZoomCrosshair();
            ASSERT_TRUE(scope && scope->GetChildCount() == 1);
            auto inTheRing = [&](GameCharacter* creature) {
                ScreenBox ring, box;
                if (!run.ScreenBoxOf(scope->GetChild(0), &ring) || !PictureBox(run, creature, &box))
                    return false;
                const float dx = box.CentreX() - ring.CentreX(), dy = box.CentreY() - ring.CentreY();
                return dx * dx + dy * dy < 0.25f * ring.Width() * ring.Width();
            };
            // Every other frame once the sights have reached the creature they follow, each
            // creature whose picture's middle lies inside the ring, read on the frame.
            auto look = [&](GameCharacter* followed, bool* reached) {
                *reached = *reached || inTheSights(followed);
                if (++frame % 2 != 0 || !*reached)
                    return;
                for (GameCharacter* creature : ActiveCharacters())
                {
                    if (creature == run.Game()->GetPlayerCharacter() || creature->GetHealth() < 1 || !inTheRing(creature))
                        continue;
                    const auto [drawn, under] = PictureUnderTheButtons(run, creature, buttons);
                    looked += drawn > 0 ? 1 : 0;
                    if (drawn > 0)
                        most = std::max(most, float(under) / float(drawn));
                    if (under * 100 <= drawn)
                        continue;
                    ++covered;
                    if (faults.size() >= 6)
                        continue;
                    const float* at = creature->GetWorldPosition();
                    faults.push_back(size + ": " + creature->GetNameId().name.CStr() + " at (" + std::to_string(int(at[0])) +
                                     "," + std::to_string(int(at[1])) + "), in the scope's ring, has " +
                                     std::to_string(under) + " of its " + std::to_string(drawn) +
                                     " pixels drawn under a button");
                    OverlapSnapshot(run, size + "_scope_under_a_button_" + std::to_string(faults.size()));
                }
            };
            UndrawnStretch undrawn(run);
            for (int round = 0; round < 48 && run.TopIs("World") && hud->IsZoomCrosshairVisible(); ++round)
            {
                std::vector<GameCharacter*> living;
                for (GameCharacter* character : ActiveCharacters())
                    if (character != run.Game()->GetPlayerCharacter() && character->GetHealth() > 0)
                        living.push_back(character);
                if (living.empty())
                {
                    run.Frames(30);
                    continue;
                }
                GameCharacter* creature = living[size_t(round * 7) % living.size()];
                if (round % 3 != 0)
                    for (GameCharacter* other : living)
                    {
                        const Vector2 a = BodyMiddleOnHud(other);
                        const Vector2 b = BodyMiddleOnHud(creature);
                        if ((480.0f - a.x) + a.y < (480.0f - b.x) + b.y)
                            creature = other;
                    }
                ++followed;
                bool reached = false;
                // Three seconds on it: the finger lifts when the sights arrive and lands again as
                // the creature walks on.
                for (int held = 0; held < 90 && StillActive(creature) && run.TopIs("World");)
                    DragSightsTo(run, hud, [&](Vector2* at) {
                        if (++held > 90 || !StillActive(creature) || creature->GetHealth() < 1 || !run.TopIs("World"))
                            return false;
                        look(creature, &reached);
                        // Drawn, the World may have let it go.
                        if (!StillActive(creature))
                            return false;
                        *at = BodyMiddleOnHud(creature);
                        return true;
                    }, 90);
            }
            EXPECT_EQ(0, covered) << Lines("creatures in the scope's ring drawn under Fire, Load or Gun:", faults);
            std::printf("[ figures ] at %s: at most %.1f%% of a picture in the scope's ring drawn under a button\n",
                        size.c_str(), 100.0f * most);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    EXPECT_LT(500, looked) << "pictures in the scope's ring read on the frame";
    std::printf("[ figures ] %d creatures followed through the scope, %d pictures in its ring read on the frame\n",
                followed, looked);
}
