// The numbers a player reads for the mission being hunted, on the real program on data/,
// headless, its clock set by hand, touches only: the HUD's tallies under the pause button, the
// pause menu's contract and the theme page's contract pane read the same count, a long-played
// save's hunt still counts and pays, the score goal of an enemy hunt counts its wrecks, every
// tally's text lies inside its box at both window sizes, and a theme whose series is done
// shows no contract.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace HuntTally
{
using namespace SampleGame;

const TypeId kBox('b', 'o', 'x', ' ');
const TypeId kCount('c', 'o', 'u', 'n');

/// Where the node's own pixels lie on the frame: the box (engine pixels) of the pixels that
/// change when it alone is hidden, looked for a little around its own box; false when it
/// changes none.
bool DrawnExtent(ScriptedHunt& run, KestSceneNode* node, ScreenBox* out)
{
    ScreenBox around;
    if (!node || !run.ScreenBoxOf(node, &around))
        return false;
    const auto [shown, hidden] = run.DrawWithAndWithout(node);
    KestGraphics* graphics = GetEngineGraphics();
    if (shown.Empty() || hidden.Empty() || !graphics)
        return false;
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    const float margin = 0.5f * around.Width() + 8.0f;
    const int x0 = std::max(0, int(std::floor((around.x0 - margin) * scale)));
    const int x1 = std::min(shown.width, int(std::ceil((around.x1 + margin) * scale)));
    const int y0 = std::max(0, int(std::floor((around.y0 - 8.0f) * scale)));
    const int y1 = std::min(shown.height, int(std::ceil((around.y1 + 8.0f) * scale)));
    int lx = x1, ly = y1, hx = x0 - 1, hy = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                continue;
            lx = std::min(lx, x);
            ly = std::min(ly, y);
            hx = std::max(hx, x);
            hy = std::max(hy, y);
        }
    if (hx < lx)
        return false;
    *out = ScreenBox{float(lx) / scale, float(ly) / scale, float(hx + 1) / scale, float(hy + 1) / scale};
    return true;
}

/// Every tally the HUD shows (each item of the grid under the pause button, whatever it
/// counts): its count is drawn and lies inside the box drawn under it.
::testing::AssertionResult EveryTallyTextInsideItsBox(ScriptedHunt& run, DabbetHunterHUD* hud, int* checked)
{
    KestSceneNode* grid = hud->GetTallies().GetGrid();
    if (!grid)
        return ::testing::AssertionFailure() << "the HUD has no tallies";
    std::vector<std::string> faults;
    *checked = 0;
    for (int i = 0; i < grid->GetChildCount(); ++i)
    {
        KestSceneNode* item = grid->GetChild(i);
        if (!item || !item->IsVisible())
            continue;
        KestSceneNode* box = FindNode(item, kBox);
        KestSceneNode* count = FindNode(item, kCount);
        const std::string text = TextOf(count);
        ScreenBox boxOnScreen, printed;
        if (!box || !count || text.empty() || !run.ScreenBoxOf(box, &boxOnScreen))
            continue;
        ++*checked;
        if (!DrawnExtent(run, count, &printed))
        {
            faults.push_back("\"" + text + "\" is not drawn");
            continue;
        }
        const float slack = 0.5f;
        if (printed.x0 < boxOnScreen.x0 - slack || printed.x1 > boxOnScreen.x1 + slack ||
            printed.y0 < boxOnScreen.y0 - slack || printed.y1 > boxOnScreen.y1 + slack)
            faults.push_back("\"" + text + "\" is drawn over x " + std::to_string(int(printed.x0)) + ".." +
                             std::to_string(int(printed.x1)) + ", past its box's x " +
                             std::to_string(int(boxOnScreen.x0)) + ".." + std::to_string(int(boxOnScreen.x1)));
    }
    if (faults.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Lines("tallies that run past their box:", faults);
}

/// The HUD's pause button tapped; the menu once its strip is over and its rows have counted up.
DabbetHunterPauseMenuState* Pause(ScriptedHunt& run)
{
    DabbetHunterHUD* hud = Hud(run);
    if (!hud || !run.TapNode(hud->GetPauseButton()))
        return nullptr;
    if (!run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30))
        return nullptr;
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    if (!menu || !run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60))
        return nullptr;
    run.Frames(60);
    return menu;
}

/// A rating offer or the request to send notices over the theme select put off, as a player
/// would; a fatal failure when the page stays covered.
void UncoverTheThemeSelect(ScriptedHunt& hunt)
{
    for (int frame = 0; frame < 600 && !hunt.TopIs("FrontEndStateBase"); ++frame)
    {
        if (DeclineTheNoticeRequest(hunt))
            continue;
        if (hunt.TopIs("RateMyAppState"))
        {
            hunt.Frames(30);
            ASSERT_TRUE(hunt.Tap(&static_cast<NoticeState*>(hunt.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e')));
            ASSERT_TRUE(hunt.RunUntil([&]() { return !hunt.TopIs("RateMyAppState"); }, 120));
            continue;
        }
        hunt.Frame();
    }
    ASSERT_TRUE(hunt.TopIs("FrontEndStateBase")) << Lines("the theme select is covered; the top states:", hunt.TopStates());
    hunt.Frames(30);
}

/// The count the mission has of its one goal ("2/5": two of five).
std::string MissionCount(Achievement* mission)
{
    std::vector<CharacterDeathCondition*> kills = mission->GetChildrenOfType<CharacterDeathCondition>();
    if (kills.size() != 1)
        return "(no single kill goal)";
    return std::to_string(kills[0]->GetTargetCount() - kills[0]->GetRemainingCount()) + "/" +
           std::to_string(kills[0]->GetTargetCount());
}

// ---------------------------------------------------------------------------
// A long-played save
// ---------------------------------------------------------------------------

/// A player who has hunted long: the persistent "Twenty bucks" done, the first four series
/// missions done, and two of the five bucks "Five bucks in all" asks for counted in hunts
/// before.
void WriteALongPlayedSave(const std::string& documents)
{
    std::string items;
    std::vector<std::string> done = FirstSeriesMissions(4);
    done.push_back("320");  // "Twenty bucks"
    for (const std::string& guid : done)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid + "\" Complete=\"true\"/>";
    items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"109\" Complete=\"false\">"
             "<AchievementSaveDataCondition Name=\"AchievementSaveDataCondition\" "
             "ConditionName=\"CharacterDeathCondition\" Count=\"3\"/></AchievementSaveDataItem>";
    ASSERT_TRUE(KestWriteFile((fs::path(documents) / "Missions.xml").string(),
                              "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">"
                              "<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">" + items +
                                  "</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>\n"));
}

void HuntTheLongPlayedSave(ScriptedHunt& hunt, const std::string& size)
{
    SCOPED_TRACE(size);
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(UncoverTheThemeSelect(hunt));
    AchievementGroup* persistent = hunt.Game()->GetMissionManager()->FindGroup("Persistent");
    ASSERT_NE(nullptr, persistent);
    ASSERT_TRUE(persistent->IsComplete()) << "the save's \"Twenty bucks\" is not done";
    Achievement* mission = hunt.Game()->GetMissionManager()->FindAchievementByGuid(109);
    ASSERT_NE(nullptr, mission);
    ASSERT_STREQ("Five bucks in all", mission->GetMissionName());

    // The theme page's contract shows the count the save left.
    KestSceneNode* pageCount = FrontEnd(hunt)->GetThemeSelectPage().GetContractPane().GetRow(0).GetValueText();
    EXPECT_EQ("2/5", TextOf(pageCount));
    EXPECT_GT(hunt.LookFor(pageCount).changed, 0.05) << "the theme page's count is not drawn";

    // Hunt!, the briefing, the hunt.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_EQ(mission, HudWidget::GetActiveContract());
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(30);
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    const int32_t coinsBefore = inventory->GetCoins();

    // The buck tally starts where the save left the mission, drawn where a player reads it.
    KestFontHandleBase* tally = hud->GetTallies().GetCreatureText(TypeName("DabbetBuck").id);
    ASSERT_NE(nullptr, tally) << "the HUD has no buck tally";
    EXPECT_EQ("2/5", MissionCount(mission));
    EXPECT_EQ(MissionCount(mission), TextOf(tally));
    EXPECT_GT(hunt.LookFor(tally).changed, 0.05) << "the buck tally is not drawn";

    // The pause menu reads the same count.
    DabbetHunterPauseMenuState* menu = Pause(hunt);
    ASSERT_NE(nullptr, menu) << Lines("no pause menu; the top states:", hunt.TopStates());
    EXPECT_EQ(TextOf(tally), TextOf(menu->GetContractPane().GetRow(0).GetValueText()));
    EXPECT_GT(hunt.LookFor(menu->GetContractPane().GetRow(0).GetValueText()).changed, 0.05)
        << "the pause menu's count is not drawn";
    ASSERT_TRUE(hunt.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
    hunt.Frames(30);

    // Bucks shot until the quota is met: after each kill the HUD shows the mission's count.
    StatusPanel& status = hud->GetStatusPanel();
    int kills = BuckKills(hud);
    // Only the frames the checks look at are drawn.
    UndrawnStretch undrawn(hunt);
    for (int shot = 0; shot < 24 && status.GetState() != StatusPanel::kRewardShown && hunt.TopIs("World"); ++shot)
    {
        DragSightsTo(hunt, hud, [&](Vector2* at) { return FindBuck(hud, at); }, 600);
        if (DoeInTheSights(hud))
        {
            hunt.Frames(20);
            continue;
        }
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kRewardShown || BuckKills(hud) > kills; }, 70);
        if (BuckKills(hud) > kills)
        {
            kills = BuckKills(hud);
            hunt.Frame();
            EXPECT_EQ(MissionCount(mission), TextOf(tally)) << "after " << kills << " bucks this hunt";
            EXPECT_EQ(std::to_string(std::min(5, 2 + kills)) + "/5", MissionCount(mission))
                << "the mission did not count the hunt's bucks";
        }
    }
    ASSERT_EQ(StatusPanel::kRewardShown, status.GetState())
        << "the quota was never met; bucks shot " << kills << ", the mission's count " << MissionCount(mission);
    hunt.Frames(15);
    EXPECT_TRUE(mission->IsComplete());
    EXPECT_EQ("5/5", TextOf(tally));
    // "Quota met" and the coins the mission pays, on the frame.
    EXPECT_GT(hunt.LookFor(FindNode(status.GetQuotaSlide(), TypeId('t', 'e', 'x', 't'))).changed, 0.05)
        << "the quota met is not drawn";
    EXPECT_EQ("+200", TextOf(status.GetRewardText()));
    EXPECT_GT(hunt.LookFor(status.GetRewardText()).changed, 0.05) << "the coins are not drawn";
    int checked = 0;
    EXPECT_TRUE(EveryTallyTextInsideItsBox(hunt, hud, &checked));
    EXPECT_GE(checked, 1) << "no tally was looked at";

    // The results pay it.
    DabbetHunterPostHuntState* results = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 200 * 30, &results));
    hunt.Frames(30);
    EXPECT_NE("CONTRACT FAILED!", TextOf(results->GetTitle()));
    EXPECT_EQ(200, results->GetContractCoinReward());
    EXPECT_GE(inventory->GetCoins(), coinsBefore + 200) << "the mission's 200 coins were not paid";
    ExpectACleanRun(hunt);
}

TEST(HuntTallyTest, ALongPlayedSavesHuntCountsAlikeOnTheThemePageTheHudThePauseMenuAndTheMissionAndPays)
{
    if (!RunAtEachWindowSize(&WriteALongPlayedSave, &HuntTheLongPlayedSave))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// An enemy hunt's score goal, and every tally inside its box
// ---------------------------------------------------------------------------

/// A series mission of an enemy hunt: its score goal and an enemy it brings.
struct EnemyHunt
{
    const char* mission;
    const char* enemy;
    int goal;
};

void PrintTo(const EnemyHunt& c, std::ostream* out)
{
    *out << c.mission;
}

/// Every series mission before the one named done: its hunt comes next.
void WriteAHunterBefore(const std::string& documents, const std::string& mission)
{
    WriteCompletedMissions(documents, SeriesGuidsBefore([&](const TiXmlElement* entry) {
                               const char* name = entry->Attribute("MissionName");
                               return name && mission == name;
                           }));
}

/// The sights on the enemy where it is drawn, Fire (Load once the clip is spent), until it has
/// no health left or the shots run out.
void ShootDown(ScriptedHunt& hunt, DabbetHunterHUD* hud, GameCharacter* enemy)
{
    GameCharacter* player = hunt.Game()->GetPlayerCharacter();
    for (int shot = 0; shot < 40 && enemy->GetHealth() > 0 && hunt.TopIs("World"); ++shot)
    {
        WeaponHandle* gun = player ? player->GetWeaponSlot(0).GetActiveWeapon() : nullptr;
        if (gun && gun->GetAmmo() == 0 && !gun->IsChangingCartridge())
        {
            hunt.TapNode(hud->GetReloadButton().GetButton());
            hunt.Frames(60);
        }
        DragSightsTo(hunt, hud, [&](Vector2* at) {
            if (!enemy->IsActive() || enemy->GetHealth() < 1)
                return false;
            *at = BodyMiddleOnHud(enemy, 3.0f * float(kFrameSeconds));
            return true;
        }, 300);
        if (enemy->GetHealth() < 1)
            break;
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(30);
    }
}

void ReadTheEnemyHuntsScoreGoal(ScriptedHunt& hunt, const std::string& size, const EnemyHunt& c)
{
    SCOPED_TRACE(size);
    hunt.SetDrawing(false);
    EnterTheSelectedHunt(hunt);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    ASSERT_NE(nullptr, HudWidget::GetActiveContract());
    ASSERT_STREQ(c.mission, HudWidget::GetActiveContract()->GetMissionName());
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    KestFontHandleBase* goal = hud->GetTallies().GetScoreText();
    ASSERT_NE(nullptr, goal) << "the hunt shows no score goal";
    const std::string of = "/" + std::to_string(c.goal);
    hunt.Frames(2);
    EXPECT_EQ(std::to_string(level->GetScore()) + of, TextOf(goal));

    GameCharacter* enemy = WaitForEnemyInView(hunt, hud, c.enemy);
    ASSERT_NE(nullptr, enemy) << c.enemy << " never came into view";
    KestStrongRef<GameCharacter> held(enemy);
    const int32_t points = enemy->GetCharacterDefinition()->m_DefaultScore;
    const int32_t before = level->GetScore();
    ShootDown(hunt, hud, enemy);
    ASSERT_GT(1, enemy->GetHealth()) << "the rifle never brought " << c.enemy << " down";
    ASSERT_TRUE(hunt.RunUntil([&]() { return level->GetScore() >= before + points; }, 20 * 30))
        << c.enemy << "'s fall never scored; the hunt's score " << level->GetScore();
    hunt.Frames(2);

    // The score goal counts what the Score box counts.
    hunt.SetDrawing(true);
    const std::string score = std::to_string(level->GetScore());
    EXPECT_EQ(score + of, TextOf(goal));
    EXPECT_GT(hunt.LookFor(goal).changed, 0.02) << "the score goal is not drawn";
    int checked = 0;
    EXPECT_TRUE(EveryTallyTextInsideItsBox(hunt, hud, &checked));
    EXPECT_GE(checked, 1) << "no tally was looked at";
    WritePNG(FramesFolder("HuntTally") + "/" + size + "_score_goal.png", hunt.Redraw());
}

class EnemyHuntTallyTest : public ::testing::TestWithParam<EnemyHunt>
{
};

TEST_P(EnemyHuntTallyTest, TheScoreGoalCountsTheWrecksAndEveryTallyLiesInsideItsBoxAtBothSizes)
{
    const EnemyHunt c = GetParam();
    if (!RunAtEachWindowSize([&](const std::string& documents) { WriteAHunterBefore(documents, c.mission); },
                             [&](ScriptedHunt& hunt, const std::string& size) {
                                 ReadTheEnemyHuntsScoreGoal(hunt, size, c);
                             }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

INSTANTIATE_TEST_SUITE_P(SeriesEnemyHunts, EnemyHuntTallyTest,
                         ::testing::Values(EnemyHunt{"Run the enemy gauntlet", "Heli01", 500},
                                           EnemyHunt{"Beat the clock and the boss", "HeliBoss01", 1000}),
                         [](const ::testing::TestParamInfo<EnemyHunt>& info) {
                             return std::string(info.index == 0 ? "Runner" : "Timed");
                         });

// ---------------------------------------------------------------------------
// A theme whose series is done
// ---------------------------------------------------------------------------

void WriteTheFirstThemeDone(const std::string& documents) { WriteSeriesProgress(documents, 1, 0); }

void ReadTheDoneThemesPane(ScriptedHunt& hunt, const std::string& size)
{
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_NO_FATAL_FAILURE(UncoverTheThemeSelect(hunt));
    DabbetHunterContractPane& pane = FrontEnd(hunt)->GetThemeSelectPage().GetContractPane();
    // The second theme's first mission is offered with its contract and its coins.
    ASSERT_EQ(1, SelectedThemeIndex) << size;
    EXPECT_EQ("CONTRACT", TextOf(pane.GetTitle())) << size;
    EXPECT_GT(hunt.LookFor(pane.GetRewardText()).changed, 0.02) << size << ": the contract's coins are not drawn";

    // Back to the first theme, its series done: no contract, no coins.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('l', 'e', 'f', 't')));
    hunt.Frames(30);
    ASSERT_EQ(0, SelectedThemeIndex) << size << Lines(" the top states:", hunt.TopStates());
    const std::string title = TextOf(pane.GetTitle());
    EXPECT_TRUE(title.empty() || hunt.LookFor(pane.GetTitle()).changed < 0.01)
        << size << ": the done theme's pane still reads \"" << title << "\"";
    EXPECT_LT(hunt.LookFor(pane.GetRewardText()).changed, 0.01)
        << size << ": the done theme's pane still shows \"" << TextOf(pane.GetRewardText()) << "\"";
    for (int row = 0; row < DabbetHunterContractPane::kRowCount; ++row)
        EXPECT_FALSE(pane.GetRow(row).IsPresent()) << size << ": row " << row << " shows a goal";
    WritePNG(FramesFolder("HuntTally") + "/" + size + "_done_theme.png", hunt.Redraw());
}

TEST(HuntTallyTest, AThemeWhoseSeriesIsDoneShowsNoContractOnItsPage)
{
    if (!RunAtEachWindowSize(&WriteTheFirstThemeDone, [](ScriptedHunt& hunt, const std::string& size) {
            ReadTheDoneThemesPane(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace HuntTally
