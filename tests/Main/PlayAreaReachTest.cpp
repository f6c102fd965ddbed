// What can be shot stays clear of the HUD's boxes in the hunts the sweeps of the play area do not
// play: the real program on data/, headless, a hand-set clock and nothing but touches.
//
// - A contract that asks for three kinds of creature shows three tallies; the sights start its
//   hunt clear of every one of them, at both window sizes.
// - A soy-milk carton, from the moment it rises out of the ground until it has sunk, stands clear
//   of Load, Fire and Gun at the bottom right, in a hunt of every story level a series mission
//   plays, at both window sizes.
// - The creatures of every series hunt of every theme, wherever they wander up to the far end
//   of their band, are drawn clear of the boxes along the top (the Time and Score boxes, the
//   pause button, the tallies, the coins) and of Fire, Load and Gun in the bottom right corner,
//   in the opening view and with the view swept to either end of the level, at both window
//   sizes.

#include "Main/BoardCardSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The tallies shown, in the grid's order.
std::vector<DrawnThing> ReachTallies(DabbetHunterHUD* hud)
{
    std::vector<std::pair<std::string, KestSceneNode*>> nodes;
    if (KestSceneNode* grid = hud->GetTallies().GetGrid())
        for (int i = 0; i < grid->GetChildCount(); ++i)
            nodes.push_back({"tally " + std::to_string(i + 1), grid->GetChild(i)});
    return ShownHudBoxes(nodes);
}

/// The boxes along the top: the Time and Score boxes, the pause button, the tallies, the coins.
std::vector<DrawnThing> ReachTopBoxes(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    std::vector<DrawnThing> out = ShownHudBoxes(HudTopStrip(run, hud));
    for (const DrawnThing& tally : ReachTallies(hud))
        out.push_back(tally);
    return out;
}

/// A contract of the bounty board the player's save keeps: three of each of three kinds of the
/// meadow's creatures, on its first level by day.
void ReachWriteThreeKindContract(const std::string& documents)
{
    std::string conditions;
    int guid = 77001;
    for (const char* creature : {"DabbetBuck", "DabbetGolden", "DabbetOryx"})
        conditions += "<Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(guid++) +
                      "\" CountStored=\"3\" Count=\"3\" CharacterName=\"" + creature + "\" />";
    ASSERT_TRUE(KestWriteFile(
        (fs::path(documents) / "ActiveMissions.xml").string(),
        "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager "
        "Name=\"ActiveMissionsIdentifier\"><Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"152\" "
        "MissionCategory=\"Contract\" MissionName=\"Kill 3 Bucks, 3 Golden Dabbets, 3 Oryxs\" "
        "MissionCompleteText=\"Well done.\" Number=\"-1\" RandomSeed=\"1\">"
        "<Condition Name=\"LevelStartCondition\" Guid=\"0\" ListDirName=\"Theme0\" />" + conditions +
        "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"Default\" "
        "LightingMode=\"Day\" />"
        "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"300\" />"
        "<AchievementActivation Name=\"DabbetHunterWeaponAchievementActivation\" Required=\"true\" "
        "WeaponCategory=\"Sniper Rifle\" />"
        "<AchievementActivation Name=\"PlayerInventoryAchievementActivation\" Required=\"true\" ItemGroup=\"eref\" "
        "ItemName=\"EnergyRefill\" />"
        "</Achievement></MissionManager></KestXMLDescriptiveNodeFile>\n"));
}

/// From the title menu to the bounty board's card of three kinds and through its briefing into
/// its hunt (the rating offer put off and the board's tutorial passed on the way); the frames on
/// the way are not drawn.
void ReachEnterTheThreeKindContract(ScriptedHunt& run)
{
    UndrawnStretch undrawn(run);
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    if (run.RunUntil([&]() { return run.TopIs("RateMyAppState"); }, 120))
    {
        run.Frames(30);
        ASSERT_TRUE(run.Tap(&static_cast<NoticeState*>(run.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e')));
        ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("FrontEndStateBase"); }, 300));
        run.Frames(30);
    }
    KestSceneNode* anchors = &FrontEnd(run)->GetThemeSelectPage().GetAnchors();
    TapIntoTheBountyBoard(run);
    if (::testing::Test::HasFatalFailure())
        return;
    run.Frames(30);
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    KestSceneNode* board = FindNode(anchors, TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    int chosen = -1;
    for (int slot = 0; slot < 3 && chosen < 0; ++slot)
    {
        Achievement* card = page.GetBoard().GetCardMission(slot);
        if (card && card->GetChildrenOfType<CharacterDeathCondition>().size() == 3)
            chosen = slot;
    }
    ASSERT_LE(0, chosen) << "no card of three kinds on the board";
    ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + chosen)))));
    DabbetHunterPreHuntState* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 300));
}

// The sights are where the hunt starts them for its first three seconds: their picture (with
// its ring) lies clear of each of the three tallies. The hunt's opening view settles the sights
// a fifth of the way in from the left, under the pause button, where a column of tallies would
// stand over them.
TEST(PlayAreaReachTallies, TheSightsStartClearOfTheTalliesOfAContractOfThreeKinds)
{
    const bool ran = RunAtEachWindowSize(
        [](const std::string& documents) {
            WriteSeriesProgress(documents, 0, 12);
            ReachWriteThreeKindContract(documents);
        },
        [](ScriptedHunt& run, const std::string& size) {
            ReachEnterTheThreeKindContract(run);
            if (::testing::Test::HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            std::vector<std::string> faults;
            int looked = 0;
            for (int frame = 0; frame < 90 && run.TopIs("World"); ++frame)
            {
                run.Frame();
                const std::vector<DrawnThing> tallies = ReachTallies(hud);
                ScreenBox sights;
                // The HUD slides in over the first frames; the tallies are looked at once in.
                if (tallies.size() != 3 || tallies[0].box.y1 > float(GetEngineGraphics()->GetScreenHeight(5)) ||
                    !DrawnBoxOf(&hud->GetCrosshair(), &sights, ScreenSupport::HudCamera()))
                    continue;
                ++looked;
                for (const DrawnThing& tally : tallies)
                    if (BoxesOverlap(sights, tally.box) && faults.size() < 6)
                        faults.push_back(size + " frame " + std::to_string(frame) + ": the sights " +
                                         DescribeBox(sights) + " are behind " + tally.what + " " +
                                         DescribeBox(tally.box));
            }
            EXPECT_TRUE(WritePNG(FramesFolder("PlayAreaReachTallies-" + size) + "/Start.png", run.Redraw()));
            EXPECT_LT(30, looked) << size << ": three tallies were seen on too few frames";
            EXPECT_TRUE(faults.empty()) << Lines("the sights start behind a tally:", faults);
        });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

/// A series mission as data/Missions/Missions.xml has it.
struct ReachMission
{
    int theme = 0;
    size_t place = 0;  // its place in the theme's series
    std::string name;
    std::string level;
    std::string playMode;
    bool story = false;     // played on a story level
    bool needsAGun = false;  // it starts only with a gun the player must buy first
};

std::vector<ReachMission> ReachSeriesOf(int theme)
{
    std::vector<ReachMission> series;
    ForEachSeriesMission(theme, [&](const TiXmlElement* child) {
        ReachMission mission;
        mission.theme = theme;
        mission.place = series.size();
        mission.name = child->Attribute("MissionName") ? child->Attribute("MissionName") : "";
        mission.level = child->Attribute("LevelName") ? child->Attribute("LevelName") : "";
        mission.story = child->Attribute("LevelSetType") && std::string(child->Attribute("LevelSetType")) == "Story";
        for (const TiXmlElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement())
        {
            const char* name = part->Attribute("Name");
            if (std::string(part->Value()) == "AchievementActivation")
                mission.needsAGun = true;
            if (name && std::string(name) == "DabbetHunterLevelAchievementInformation" && part->Attribute("PlayMode"))
                mission.playMode = part->Attribute("PlayMode");
        }
        series.push_back(mission);
    });
    return series;
}

/// The series hunts a player enters from the theme select: those of the story levels, past the
/// first hunts (which the first tutorials play) and those that ask for a gun to be bought.
std::vector<ReachMission> ReachEnterableSeries(int theme)
{
    std::vector<ReachMission> out;
    for (const ReachMission& mission : ReachSeriesOf(theme))
        if (mission.story && !mission.needsAGun && !(theme == 0 && mission.place < 4))
            out.push_back(mission);
    return out;
}

/// Every soy-milk carton drawn on the screen from the moment it rises until it has sunk again.
std::vector<DrawnThing> ReachCartons()
{
    std::vector<DrawnThing> out;
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    ForEachLiveObject(TypeId('s', 'm', 'l', 't'), [&](ResourceContainer* resource) {
        auto* carton = NodeCast<SoyMilkLevelTimerModifier>(resource);
        const int32_t state = carton ? carton->GetPickupState() : SoyMilkLevelTimerModifier::kDone;
        if (!carton || carton->GetState() != kSceneNodePlaying || state < SoyMilkLevelTimerModifier::kRising ||
            state > SoyMilkLevelTimerModifier::kSinking)
            return;
        DrawnThing thing;
        thing.what = std::string("a soy-milk carton ") +
                     (state == SoyMilkLevelTimerModifier::kRising ? "rising"
                                                                  : state == SoyMilkLevelTimerModifier::kUp ? "up" : "sinking");
        if (DrawnBoxOf(carton, &thing.box, GetGame()->GetCamera(0)) && BoxesOverlap(thing.box, screen))
            out.push_back(thing);
    });
    return out;
}

/// The HUD x of a carton come up (rising or up) whose middle is off the screen; false without
/// one.
bool ReachCartonOutOfView(float* x)
{
    bool found = false;
    ForEachLiveObject(TypeId('s', 'm', 'l', 't'), [&](ResourceContainer* resource) {
        auto* carton = NodeCast<SoyMilkLevelTimerModifier>(resource);
        if (found || !carton || carton->GetState() != kSceneNodePlaying ||
            (carton->GetPickupState() != SoyMilkLevelTimerModifier::kRising &&
             carton->GetPickupState() != SoyMilkLevelTimerModifier::kUp))
            return;
        const float* at = carton->GetWorldPosition();
        const Vector2 onHud = GetGame()->WorldToScreen(Vector2(at[0], at[1]));
        KestCamera* hudCamera = GetGame()->GetCamera(1);
        CameraBounds view;
        if (!hudCamera || !hudCamera->GetOrthographic(view) || (onHud.x >= view.left && onHud.x <= view.right))
            return;
        *x = onHud.x;
        found = true;
    });
    return found;
}

// The view is swept along the level and back, held a while at five places (or drawn to a carton
// come up out of it), until cartons have been seen up a while (a carton's height on the screen does not change as the view moves).
// Cartons come up at random: one hunt may bring none. Every carton of a theme stands at the same
// height over the same ground, so some must have been seen over each theme's levels.
TEST(PlayAreaReachCartons, ASoyMilkCartonStandsClearOfLoadFireAndGunOnEveryStoryLevel)
{
    std::set<std::string> levels;
    for (int theme = 0; theme < 4; ++theme)
    {
        int themeLooks = 0;
        std::vector<std::string> bare;
        for (const ReachMission& mission : ReachEnterableSeries(theme))
        {
            const std::string level = "theme " + std::to_string(theme) + " " + mission.level;
            if (!levels.insert(level).second)
                continue;
            SCOPED_TRACE(level + ", \"" + mission.name + "\"");
            int levelLooks = 0;
            const bool ran = RunAtEachWindowSize(
                [&](const std::string& documents) { WriteSeriesProgress(documents, theme, int(mission.place)); },
                [&](ScriptedHunt& run, const std::string& size) {
                    EnterTheSelectedHunt(run);
                    if (::testing::Test::HasFatalFailure())
                        return;
                    DabbetHunterHUD* hud = Hud(run);
                    ASSERT_NE(nullptr, hud);
                    UndrawnStretch undrawn(run);
                    std::vector<std::string> faults;
                    int looks = 0;
                    // The sights held at the view's near end, a quarter in, the middle, three
                    // quarters in and the far end: the view stands over each carton in turn.
                    const float goals[] = {-5000.0f, 120.0f, 240.0f, 360.0f, 5000.0f, 360.0f, 240.0f, 120.0f};
                    size_t held = 0;
                    for (; run.TopIs("World") && held < 16 && (looks < 20 || held < 5); ++held)
                    {
                        const float goal = goals[held % 8];
                        DragSightsTo(run, hud, [&](Vector2* at) {
                            // A carton come up out of the view draws the sights (and the view)
                            // towards it, as a player's eye would go: when it comes up matters
                            // not.
                            float x = 0.0f;
                            *at = Vector2(ReachCartonOutOfView(&x) ? x : goal, 160.0f);
                            return run.TopIs("World");
                        }, 150);
                        for (int frame = 0; frame < 200 && run.TopIs("World"); ++frame)
                        {
                            run.Frame();
                            const std::vector<DrawnThing> cartons = ReachCartons();
                            if (cartons.empty())
                                continue;
                            ++looks;
                            const std::vector<DrawnThing> buttons =
                                ShownHudBoxes({{"Load", hud->GetReloadButton().GetButton()},
                                            {"Fire", hud->GetFireButton().GetButton()},
                                            {"Gun", hud->GetSwitchButton().GetButton()}});
                            for (const DrawnThing& carton : cartons)
                                for (const DrawnThing& button : buttons)
                                    if (BoxesOverlap(carton.box, button.box) && faults.size() < 6)
                                        faults.push_back(level + " at " + size + ": " + carton.what + " " +
                                                         DescribeBox(carton.box) + " is behind " + button.what +
                                                         " " + DescribeBox(button.box));
                        }
                    }
                    levelLooks += looks;
                    EXPECT_TRUE(faults.empty()) << Lines("drawn behind a button:", faults);
                });
            if (!ran)
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            if (HasFatalFailure())
                return;
            themeLooks += levelLooks;
            if (levelLooks <= 10)
                bare.push_back(level);
        }
        EXPECT_LT(10, themeLooks) << Lines("theme " + std::to_string(theme) + ": no carton was seen up on", bare);
    }
    EXPECT_LE(11u, levels.size()) << "story levels played";
}

/// Each living creature drawn on the screen (the hunter and the birds of the sky aside: they fly
/// in the open sky the HUD's boxes leave), its body's box.
std::vector<DrawnThing> ReachCreatures(ScriptedHunt& run)
{
    std::vector<DrawnThing> out;
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    for (GameCharacter* character : ActiveCharacters())
    {
        if (character == run.Game()->GetPlayerCharacter() || character->GetHealth() < 1)
            continue;
        auto* hunted = NodeCast<DabbetHunterGameCharacter>(character);
        if (!hunted || hunted->IsInKind(HuntKind::Death()) || hunted->IsInKind(HuntKind::DeathEnter()))
            continue;
        behaviour* current = character->GetCurrentBehaviour();
        KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
        DrawnThing thing;
        if (DrawnBodyOf(run, character, body, screen, &thing))
            out.push_back(thing);
    }
    return out;
}

class PlayAreaReachCreatures : public ::testing::TestWithParam<int>
{
};

// Each series hunt is watched for a minute and a half of its time at each window size: half a
// minute in the view it opens on, then with the view swept to the level's far end and back to
// its near end. Every frame each creature drawn lies clear of the boxes along the top and of
// Fire, Load and Gun in the bottom right corner.
TEST_P(PlayAreaReachCreatures, NoCreatureIsDrawnBehindTheBoxesAlongTheTopOrFireLoadAndGun)
{
    const int theme = GetParam();
    int looks = 0;
    int hiddenUnderButtons = 0;
    for (const ReachMission& mission : ReachEnterableSeries(theme))
    {
        for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
        {
            if (mission.playMode == "TargetsDefault" || mission.playMode == "TargetsDabbet")
                continue;
            const std::string where = "theme " + std::to_string(theme) + " " + mission.level + " \"" + mission.name +
                                      "\" at " + std::to_string(size.first);
            ScriptedHunt run;
            run.SetDrawing(false);
            const auto prepare = [&](const std::string& documents) {
                WriteSeriesProgress(documents, theme, int(mission.place));
            };
            if (!run.Start(prepare, size.first, size.second))
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            EnterTheSelectedHunt(run);
            if (HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            run.Frames(60);
            std::vector<std::string> faults;
            std::vector<std::string> underButtons;
            int hidden = 0;
            auto look = [&]() {
                const std::vector<DrawnThing> boxes = ReachTopBoxes(run, hud);
                const std::vector<DrawnThing> buttons = ShownHudBoxes({{"Fire", hud->GetFireButton().GetButton()},
                                                                       {"Load", hud->GetReloadButton().GetButton()},
                                                                       {"Gun", hud->GetSwitchButton().GetButton()}});
                for (const DrawnThing& creature : ReachCreatures(run))
                {
                    ++looks;
                    for (const DrawnThing& box : boxes)
                        if (BoxesOverlap(creature.box, box.box))
                        {
                            ++hidden;
                            if (faults.size() < 4)
                                faults.push_back(where + ": " + creature.what + " " + DescribeBox(creature.box) +
                                                 " is behind " + box.what + " " + DescribeBox(box.box));
                        }
                    for (const DrawnThing& button : buttons)
                        if (BoxesOverlap(creature.box, button.box))
                        {
                            ++hiddenUnderButtons;
                            if (underButtons.size() < 4)
                                underButtons.push_back(where + ": " + creature.what + " " + DescribeBox(creature.box) +
                                                       " is behind " + button.what + " " + DescribeBox(button.box));
                        }
                }
            };
            for (int frame = 0; frame < 900 && run.TopIs("World"); ++frame)
            {
                run.Frame();
                look();
            }
            for (const float goal : {5000.0f, -5000.0f})
            {
                DragSightsTo(run, hud, [&](Vector2* at) {
                    look();
                    *at = Vector2(goal, 160.0f);
                    return run.TopIs("World");
                }, 150);
                for (int frame = 0; frame < 900 && run.TopIs("World"); ++frame)
                {
                    run.Frame();
                    look();
                }
            }
            EXPECT_EQ(0, hidden) << Lines("drawn behind the boxes along the top:", faults);
            EXPECT_TRUE(underButtons.empty()) << Lines("drawn behind Fire, Load or Gun:", underButtons);
        }
    }
    EXPECT_LT(1000, looks) << "creatures looked at";
    std::printf("[ figures ] theme %d: %d creature drawings looked at, %d behind Fire, Load or Gun\n", theme, looks,
                hiddenUnderButtons);
}

INSTANTIATE_TEST_SUITE_P(EveryTheme, PlayAreaReachCreatures, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Theme" + std::to_string(info.param); });
}  // namespace
