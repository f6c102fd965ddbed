// The numbers a player reads after and during a hunt agree with what the hunt did: the results'
// score, cash and title, and the coins the hunt left the player, over a mission's first hunt,
// a replay of it and a failed hunt.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const char* const kFailedTitle = "CONTRACT FAILED!";

/// What the results screen shows once it has counted up.
struct ResultsShown
{
    std::string title;
    int score = -1;
    int cash = -1;
    bool titleDrawn = false;
};

int NumberIn(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits.empty() ? -1 : std::stoi(digits);
}

ResultsShown ReadResults(ScriptedHunt& run, DabbetHunterPostHuntState* results)
{
    ResultsShown shown;
    KestSceneNode* root = results->GetButton(DabbetHunterPostHuntState::kButtonHome);
    while (root && root->GetParent())
        root = root->GetParent();
    KestSceneNode* title = FindNode(FindNode(root, TypeId('p', 'a', 'n', 'e')), TypeId('t', 'i', 't', 'l'));
    shown.title = TextOf(title);
    const DrawnElement seen = run.LookFor(title);
    shown.titleDrawn = seen.onScreen && seen.changed > 0.05;
    shown.score = NumberIn(TextOf(results->GetText(DabbetHunterPostHuntState::kTextScore)));
    shown.cash = NumberIn(TextOf(results->GetText(DabbetHunterPostHuntState::kTextCash)));
    return shown;
}

/// The HUD's score box as the player reads it.
int HudScore(DabbetHunterHUD* hud) { return NumberIn(TextOf(hud->GetScoreBox().GetCount())); }

/// Bucks shot until the HUD's score box shows the points (or the hunt ends, or the tries run
/// out); the gun is loaded again whenever it is empty.
void ShootUntilTheScoreShows(ScriptedHunt& run, DabbetHunterHUD* hud, int points, int tries)
{
    for (int i = 0; i < tries && run.TopIs("World") && HudScore(hud) < points; ++i)
    {
        const std::string ammo = TextOf(hud->GetWeaponBox(1).GetAmmoText());
        if (ammo == "RELOAD" || ammo.compare(0, 2, "0/") == 0)
        {
            run.TapNode(hud->GetReloadButton().GetButton());
            run.RunUntil([&]() { return !run.TopIs("World") || TextOf(hud->GetWeaponBox(1).GetAmmoText()) != "RELOADING"; },
                         150);
            continue;
        }
        AimAndFire(run, hud);
    }
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The texts under the node that are shown, not counting the words on its buttons.
void CollectTextsOutsideButtons(KestSceneNode* node, std::vector<KestSceneNode*>* out)
{
    if (!node || !node->IsVisible() || *node->GetType() == *KestButton::StaticType())
        return;
    if (!TextOf(node).empty())
        out->push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectTextsOutsideButtons(node->GetChild(i), out);
}

/// A text under the screen (its buttons' words aside) tells the player's gold, "<gold> gold",
/// and is drawn; the text found, or "" with what was seen.
std::string GoldBalanceShown(ScriptedHunt& run, KestSceneNode* screen, int32_t gold, std::string* seen)
{
    std::vector<KestSceneNode*> texts;
    CollectTextsOutsideButtons(screen, &texts);
    const std::string wanted = std::to_string(gold) + " gold";
    for (KestSceneNode* text : texts)
    {
        const std::string words = Lower(TextOf(text));
        *seen += " \"" + TextOf(text) + "\"";
        if (words.find(wanted) == std::string::npos)
            continue;
        const DrawnElement drawn = run.LookFor(text);
        if (drawn.onScreen && drawn.changed > 0.05)
            return TextOf(text);
    }
    return "";
}

/// The hunt run out: at its limit the offer of more time (which must say how much gold the
/// player has) is declined, then the results are waited for until they have counted up.
void EndTheHunt(ScriptedHunt& run, DabbetHunterPostHuntState** results, bool* offered = nullptr)
{
    *results = nullptr;
    bool ended = false;
    {
        UndrawnStretch undrawn(run);
        ended = run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 150 * 30);
    }
    ASSERT_TRUE(ended) << Lines("the hunt never ended; the top states:", run.TopStates());
    if (offered)
        *offered = run.TopIs("ExtendLevelTimeState");
    if (run.TopIs("ExtendLevelTimeState"))
    {
        auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
        ASSERT_NE(nullptr, offer);
        const int32_t gold = run.Game()->GetActiveInventory()->GetPremiumCurrency();
        std::string seen;
        EXPECT_NE("", GoldBalanceShown(run, &offer->GetAnchors(), gold, &seen))
            << "the offer asks for a gold but does not say the player has " << gold << "; its texts:" << seen;
        ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    }
    auto* shown = WaitFor<DabbetHunterPostHuntState>(run, "LevelWin", 300);
    ASSERT_NE(nullptr, shown) << Lines("the hunt never ended in its results; the top states:", run.TopStates());
    // A rank gained on the way is acknowledged.
    ASSERT_TRUE(run.RunUntil(
        [&]() {
            if (run.TopIs("LevelUpState"))
            {
                run.Frames(30);
                run.Tap(&static_cast<LevelUpState*>(run.Top())->GetAnchors(), TypeId('o', 'k', 'a', 'y'));
                run.Frames(30);
            }
            return shown->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement;
        },
        1800))
        << Lines("the results never finished counting; the top states:", run.TopStates());
    *results = shown;
}

/// The goal box of the contract's score as the player reads it, "" when it is not drawn.
std::string GoalBoxShown(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    KestFontHandleBase* text = hud->GetTallies().GetScoreText();
    const DrawnElement drawn = run.LookFor(text);
    return drawn.onScreen && drawn.changed > 0.02 ? TextOf(text) : std::string();
}

/// The share of the goal box's count drawn green (a goal met); -1 when it is not on the screen.
double GoalBoxGreen(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    const SampleGame::Frame frame = run.Redraw();
    ScreenBox box;
    if (frame.Empty() || !ScreenBoxOf(hud->GetTallies().GetScoreText(), &box))
        return -1.0;
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    int total = 0, green = 0;
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
        {
            const unsigned char* p = frame.At(x, y);
            ++total;
            if (p[1] > p[0] + 60 && p[1] > p[2] + 60)
                ++green;
        }
    return total ? double(green) / total : -1.0;
}

/// The first active mission of the current group: the one the hunt is played for.
Achievement* CurrentMission(ScriptedHunt& run)
{
    MissionManager* missions = run.Game()->GetMissionManager();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group ? group->GetActiveAchievement(0) : nullptr;
}

/// The results' Retry, and the hunt it starts with its HUD.
DabbetHunterHUD* Retry(ScriptedHunt& run, DabbetHunterPostHuntState* results)
{
    if (!run.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonRetry)))
        return nullptr;
    // The hunt's briefing comes up again over the new hunt: its way on.
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 1800);
    if (!briefing || !run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')))
        return nullptr;
    if (!run.RunUntil([&]() { return run.TopIs("World") && Hud(run) && !run.Game()->FindLevelWinState(); }, 300))
        return nullptr;
    run.Frames(30);
    return Hud(run);
}
}  // namespace

// "Score 300 in one hunt": a hunt without a shot fails it (the results say so and pay only the
// hunt's cash); a replay that scores 300 completes it and pays its reward once; a replay after
// that pays the reward no more.
TEST(HuntNumbersTest, TheResultsPayWhatTheHuntEarned)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    run.SetDrawing(false);
    DabbetHunterHUD* hud =
        StartInMissionHunt(run, [](const std::string& documents) { WriteCompletedSeriesMissions(documents, 1); });
    if (!hud)
        return;
    Achievement* mission = CurrentMission(run);
    ASSERT_NE(nullptr, mission);
    ASSERT_STREQ("Score 300 in one hunt", mission->GetMissionName());
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    const int kReward = 120;

    // The first hunt: one buck, 100 of the 300. The goal box shows the score against the goal.
    run.Frames(60);
    EXPECT_EQ("0/300", GoalBoxShown(run, hud)) << "the goal box shows no progress (it reads \""
                                               << TextOf(hud->GetTallies().GetScoreText()) << "\")";
    int32_t coins = inventory->GetCoins();
    ShootUntilTheScoreShows(run, hud, 100, 20);
    ASSERT_EQ(100, HudScore(hud)) << Lines("no buck shot; the top states:", run.TopStates());
    EXPECT_EQ("100/300", GoalBoxShown(run, hud));
    const double unmet = GoalBoxGreen(run, hud);
    EXPECT_LE(0.0, unmet);
    EXPECT_GT(0.002, unmet) << "the goal box looks met at 100 of 300";
    // Some gold to pay for more time with: the offer at the limit tells how much.
    inventory->AddPremiumCurrency(3, 0);
    DabbetHunterPostHuntState* results = nullptr;
    bool offered = false;
    ASSERT_NO_FATAL_FAILURE(EndTheHunt(run, &results, &offered));
    EXPECT_TRUE(offered) << Lines("no offer of more time for the open mission; the top states:", run.TopStates());
    ResultsShown shown = ReadResults(run, results);
    EXPECT_EQ(100, results->GetBaseScore());
    EXPECT_LE(100, shown.score);
    EXPECT_EQ(results->GetCash(), shown.cash);
    EXPECT_EQ(kFailedTitle, shown.title) << "a failed mission's results do not say it failed";
    EXPECT_TRUE(shown.titleDrawn);
    EXPECT_EQ(coins + shown.cash, inventory->GetCoins()) << "a failed hunt paid coins";
    EXPECT_FALSE(mission->IsComplete());

    // A replay that scores the 300: the goal box counts the points up, and tells the player
    // when the goal is met.
    hud = Retry(run, results);
    ASSERT_NE(nullptr, hud) << Lines("Retry did not replay the hunt; the top states:", run.TopStates());
    coins = inventory->GetCoins();
    ShootUntilTheScoreShows(run, hud, 300, 60);
    ASSERT_LE(300, HudScore(hud)) << Lines("the bucks shot did not make 300; the top states:", run.TopStates());
    const int scored = HudScore(hud);
    EXPECT_EQ(std::to_string(scored) + "/300", GoalBoxShown(run, hud));
    WritePNG(FramesFolder("HuntNumbers") + "/goal_met.png", run.Redraw());
    // Met, the goal box turns green.
    EXPECT_LT(0.01, GoalBoxGreen(run, hud)) << "the goal box does not tell the goal is met";
    ASSERT_NO_FATAL_FAILURE(EndTheHunt(run, &results));
    shown = ReadResults(run, results);
    EXPECT_LE(scored, shown.score);
    EXPECT_NE(kFailedTitle, shown.title);
    EXPECT_TRUE(shown.titleDrawn);
    EXPECT_EQ(coins + kReward + shown.cash, inventory->GetCoins()) << "the completed mission's reward, once";

    // Played again, without a shot: the mission was paid already.
    hud = Retry(run, results);
    ASSERT_NE(nullptr, hud) << Lines("Retry did not replay the hunt; the top states:", run.TopStates());
    coins = inventory->GetCoins();
    ASSERT_NO_FATAL_FAILURE(EndTheHunt(run, &results));
    shown = ReadResults(run, results);
    EXPECT_EQ(0, results->GetBaseScore());
    EXPECT_EQ(0, results->GetTimeBonusSeconds()) << "no goal was met in the replay";
    EXPECT_EQ(results->GetCash(), shown.cash);
    EXPECT_NE(kFailedTitle, shown.title);
    EXPECT_EQ(coins + shown.cash, inventory->GetCoins()) << "a replay paid the reward again";
    ExpectACleanRun(run);
}

// A seasoned player's theme page and the shop over it show his gold beside his cash: the stats
// bar's gold balance.
TEST(HuntNumbersTest, TheThemePageShowsTheGold)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (HasFatalFailure())
        return;
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    inventory->AddPremiumCurrency(7, 0);
    run.Frames(60);
    auto* bar = static_cast<PlayerStatsBarState*>(run.Game()->FindPlayerStatsBarState());
    ASSERT_NE(nullptr, bar) << "no stats bar over the theme page";
    KestSceneNode* root = bar->GetAnchors().FindAnchor(4, 0);
    KestSceneNode* gold = FindNode(FindNode(root, TypeId('g', 'o', 'l', 'd')), TypeId('t', 'e', 'x', 't'));
    ASSERT_NE(nullptr, gold) << "the stats bar has no gold balance";
    EXPECT_EQ(std::to_string(inventory->GetPremiumCurrency()), TextOf(gold));
    const DrawnElement drawn = run.LookFor(gold);
    EXPECT_TRUE(drawn.onScreen && drawn.changed > 0.05) << "the gold balance is not drawn";
    KestSceneNode* gem = FindNode(FindNode(root, TypeId('g', 'o', 'l', 'd')), TypeId('i', 'c', 'o', 'n'));
    const DrawnElement gemDrawn = run.LookFor(gem);
    EXPECT_TRUE(gemDrawn.onScreen && gemDrawn.changed > 0.2) << "the gold balance has no gem beside it";
    WritePNG(FramesFolder("HuntNumbers") + "/theme_page_gold.png", run.Redraw());
    // The shop over the theme page: the gold stays in sight, clear of the shop's buttons.
    ASSERT_TRUE(run.Tap(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('s', 'h', 'o', 'p')));
    ASSERT_NE(nullptr, WaitFor<GameState>(run, "WeaponShopSelectCategoryState", 300))
        << Lines("the shop did not open; the top states:", run.TopStates());
    const DrawnElement inShop = run.LookFor(gold);
    EXPECT_TRUE(inShop.onScreen && inShop.changed > 0.05) << "the gold is not drawn in the shop";
    const DrawnElement gemInShop = run.LookFor(gem);
    EXPECT_TRUE(gemInShop.onScreen && gemInShop.changed > 0.2) << "the gold's gem is not drawn in the shop";
    WritePNG(FramesFolder("HuntNumbers") + "/shop_gold.png", run.Redraw());
    ExpectACleanRun(run);
}

namespace
{
/// The standing buck's head on the HUD: the middle of the head as the sample draws it (a head
/// centred 56 across and 7 down the 64 x 48 picture of a buck facing east, mirrored facing
/// west), from the drawn sprite's place on the screen.
bool StandingBuckHead(Vector2* at, DabbetHunterGameCharacter** buck, Vector2* world = nullptr)
{
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        if (creature->GetNameId().id != TypeName("DabbetBuck").id || creature->GetHealth() < 1 ||
            !creature->IsInKind(HuntKind::BreatheNoExit()))
            continue;
        for (const KestWeakRef<KestSpriteHandle>& held : creature->GetMaskedSprites())
        {
            KestSpriteHandle* sprite = held.Get();
            if (!sprite || !sprite->IsWorldVisible())
                continue;
            const float* bounds = sprite->GetWorldBounds();
            const KestSceneNode* direction = sprite->GetParent();
            const TypeId name = direction ? direction->GetName() : TypeId();
            const bool west = name == TypeId('w', 'e', 's', 't') || name == TypeId('n', 'w', 'e', 's') ||
                              name == TypeId('s', 'w', 'e', 's');
            const float across = west ? 1.0f - 56.0f / 64.0f : 56.0f / 64.0f;
            const float up = 1.0f - 7.0f / 48.0f;
            const Vector2 point(bounds[0] + across * (bounds[3] - bounds[0]), bounds[1] + up * (bounds[4] - bounds[1]));
            *at = GetGame()->WorldToScreen(point);
            if (world)
                *world = point;
            *buck = creature;
            return true;
        }
    }
    return false;
}
}  // namespace

// The sights' centre on the head of the buck that stands in view as the hunt starts, then
// Fire: the buck falls, the HUD's score shows its points.
TEST(HuntNumbersTest, AShotOnTheBucksHeadKillsIt)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    run.SetDrawing(false);
    DabbetHunterHUD* hud =
        StartInMissionHunt(run, [](const std::string& documents) { WriteCompletedSeriesMissions(documents, 1); });
    if (!hud)
        return;
    run.Frames(30);
    Vector2 head;
    DabbetHunterGameCharacter* buck = nullptr;
    ASSERT_TRUE(run.RunUntil([&]() { return StandingBuckHead(&head, &buck); }, 300)) << "no buck stands in view";
    for (int shot = 0; shot < 2 && KillsOf(hud, "DabbetBuck") == 0; ++shot)
    {
        ASSERT_TRUE(DragSightsTo(run, hud, [&](Vector2* at) { return StandingBuckHead(at, &buck); }, 600))
            << "the sights never came onto the buck's head";
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        Vector2 world;
        ASSERT_TRUE(StandingBuckHead(&head, &buck, &world));
        ASSERT_LT(std::fabs(sights.x - head.x), 4.0f);
        ASSERT_LT(std::fabs(sights.y - head.y), 4.0f);
        // The point aimed at is the drawn buck's own.
        bool inRect = false, inFrame = false, onSolidPixel = false;
        buck->HitTestSprites(world, &inRect, &inFrame, &onSolidPixel);
        EXPECT_TRUE(onSolidPixel) << "the sights are not on the drawn buck";
        run.TapNode(hud->GetFireButton().GetButton());
        run.Frames(30);
    }
    EXPECT_EQ(1, KillsOf(hud, "DabbetBuck")) << "two shots on the buck's head, no kill";
    EXPECT_EQ(100, HudScore(hud)) << "the score box does not show the buck's points";
    WritePNG(FramesFolder("HuntNumbers") + "/head_shot.png", run.Redraw());
}

namespace
{
int IntAttribute(const TiXmlElement* element, const char* name, int fallback = 0)
{
    int value = fallback;
    return element && element->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? value : fallback;
}
}  // namespace

// Over every creature of the sample: each drawn pixel of each picture a shot is tested against
// (the sheets with a collision mask) above the creature's feet lies in its hit box, head and
// neck included, so that a shot on the drawn animal finds it.
TEST(CreatureHitBoxTest, EveryDrawnPartOfACreatureIsInItsHitBox)
{
    TiXmlDocument catalogue;
    ASSERT_TRUE(catalogue.LoadFile((fs::path(kDataFolder) / "Character/CharacterDefinitions.xml").string().c_str()));
    int checked = 0;
    for (const TiXmlElement* entry = catalogue.RootElement()->FirstChildElement("Definition"); entry;
         entry = entry->NextSiblingElement("Definition"))
    {
        const std::string name = entry->Attribute("Name") ? entry->Attribute("Name") : "";
        std::string folder = entry->Attribute("DirPath") ? entry->Attribute("DirPath") : "";
        for (size_t at = folder.find("//"); at != std::string::npos; at = folder.find("//"))
            folder.replace(at, 2, "/");
        const fs::path dir = fs::path(kDataFolder) / folder;
        if (folder.find("Dabbets") == std::string::npos)
            continue;
        TiXmlDocument definition;
        ASSERT_TRUE(definition.LoadFile((dir / "Definition.xml").string().c_str())) << name;
        TiXmlHandle handle(&definition);
        const TiXmlElement* box = handle.FirstChild("Definition").FirstChild("Params").FirstChild("Physics")
                                      .FirstChild("Body").FirstChild("Entity").ToElement();
        ASSERT_NE(nullptr, box) << name << " has no hit box";
        const float halfW = float(IntAttribute(box, "Width")) * 0.5f;
        const float x0 = float(IntAttribute(box, "OffsetX")) - halfW, x1 = float(IntAttribute(box, "OffsetX")) + halfW;
        const float top = float(IntAttribute(box, "OffsetY")) + float(IntAttribute(box, "Height")) * 0.5f;
        for (const auto& file : fs::directory_iterator(dir))
        {
            const std::string leaf = file.path().filename().string();
            if (leaf.size() < 9 || leaf.compare(leaf.size() - 9, 9, "Sheet.ini") != 0)
                continue;
            TiXmlDocument sheet;
            ASSERT_TRUE(sheet.LoadFile(file.path().string().c_str()));
            if (!sheet.RootElement() || !sheet.RootElement()->Attribute("CollisionMask"))
                continue;
            const std::string stem = leaf.substr(0, leaf.size() - 9);
            TiXmlDocument animation;
            ASSERT_TRUE(animation.LoadFile((dir / (stem + ".ini")).string().c_str())) << stem;
            TiXmlHandle a(&animation);
            const TiXmlElement* frames = a.FirstChild("animation").FirstChild("frames").ToElement();
            const TiXmlElement* pivot = a.FirstChild("animation").FirstChild("attributes").ToElement();
            const int width = IntAttribute(frames, "width"), height = IntAttribute(frames, "height");
            const int pivotX = IntAttribute(pivot, "pivotx", width / 2), pivotY = IntAttribute(pivot, "pivoty");
            Picture picture;
            ASSERT_TRUE(ReadPNG((dir / (stem + "Sheet.png")).string(), &picture)) << stem;
            int outside = 0;
            std::string first;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                {
                    if (picture.At(x, y)[3] < 128)
                        continue;
                    // Up from the pivot, two pixels over the frame's bottom; the hooves under it
                    // stand on the ground the box rests on.
                    const float px = float(x % width) + 0.5f - float(pivotX);
                    const float py = float(height - y) - 0.5f - float(pivotY);
                    if (py < 0.0f)
                        continue;
                    if (px < x0 - 0.5f || px > x1 + 0.5f || py > top + 0.5f)
                    {
                        if (first.empty())
                            first = std::to_string(int(px)) + "," + std::to_string(int(py));
                        ++outside;
                    }
                }
            EXPECT_EQ(0, outside) << name << " " << stem << ": " << outside << " drawn pixels outside the hit box ("
                                  << x0 << ".." << x1 << " by 0.." << top << "), the first at " << first;
            ++checked;
        }
    }
    EXPECT_LT(50, checked) << "too few creature pictures checked";
}
