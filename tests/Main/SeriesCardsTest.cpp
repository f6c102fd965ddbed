// Every series mission as the theme page offers it: on its first card when the player has come
// to it, and on the second or third card while one or two missions before it are still open.
// From whichever card it is started (a touch on the card, the briefing's continue), its hunt
// brings the creatures the mission asks for, and no predator its briefing does not warn of (a
// predator's leap ends the hunt and takes back what it achieved); also when the player has left
// it behind and done the missions after it. The real program on data/, headless, from the
// documents of a player who has done the missions before (those before the theme and the theme's
// first ones but this one), with the coins their rewards paid.

#include "Main/HuntPlaySupport.h"
#include "Main/MissionWalkerSupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"

#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// A series mission started with that many of its theme's series done.
struct CardCase
{
    std::string name;     // the test's name
    std::string mission;  // the series mission's name
    int theme = 0;
    int place = 0;        // its place in the series (0 first)
    int done = 0;         // the theme's series missions done before it is started (the first
                          // ones but the mission itself)
};

void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.name;
}

// A player who has left a mission behind: the theme page keeps offering it (on its first card)
// while he does the missions after it. Every mission before the last band of its theme's
// creatures is also played with sixteen others done, as far as that band (whose creatures hold
// a predator in the second and fourth themes).
const int kLeftBehindDone = 16;
// And a few left behind for fewer: a theme's first mission with the next two done (the leopard's
// band in the second theme), the fourth theme's second with the next seven (the tiger's).
const struct
{
    int theme, place, done;
} kLeftBehind[] = {{1, 0, 2}, {3, 1, 7}};

/// Each series mission of every theme with each progress at which the theme page offers it: its
/// place (first card), one before (second) and two before (third); and each mission before the
/// last band of its theme's creatures left behind while the player did the next sixteen. A new
/// player's first hunt comes straight from the title menu, before the theme page has ever shown:
/// the first theme's cards are played from one mission done on.
std::vector<CardCase> CardCases()
{
    std::vector<CardCase> cases;
    for (int theme = 0; theme < 4; ++theme)
    {
        const std::vector<SeriesMission> series = SeriesMissionsOf(theme);
        for (size_t i = 0; i < series.size(); ++i)
            for (int before = -2; before < 3; ++before)
            {
                int done = before == -1 ? kLeftBehindDone : int(i) - before;
                if (before == -2)
                {
                    done = -1;
                    for (const auto& left : kLeftBehind)
                        if (left.theme == theme && left.place == int(i))
                            done = left.done;
                }
                if (done < (theme == 0 ? 1 : 0) || (before == -1 && int(i) >= kLeftBehindDone))
                    continue;
                CardCase c;
                char prefix[32];
                std::snprintf(prefix, sizeof(prefix), "T%d_%02d_Done%02d_", theme, int(i + 1), done);
                c.name = prefix;
                for (char ch : series[i].name)
                    c.name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                c.mission = series[i].name;
                c.theme = theme;
                c.place = int(i);
                c.done = done;
                cases.push_back(c);
            }
    }
    if (cases.empty())
    {
        CardCase c;
        c.name = "NoMissionTable";
        c.theme = -1;
        cases.push_back(c);
    }
    return cases;
}

std::string DefinitionOf(GameCharacter* character)
{
    CharacterDefinition* definition = character ? character->GetCharacterDefinition() : nullptr;
    return definition && definition->GetName() ? definition->GetName() : "";
}

bool IsAPredator(const std::string& creature)
{
    return !creature.empty() && GetDabbetHunterStoryHooks().IsPredator(creature.c_str());
}

/// The documents of a player who has done every series before the theme and the theme's first
/// done missions but the one of that place, with the sample's starting inventory and the coins
/// those missions' rewards paid on top of its coins.
void WriteDoneAround(const std::string& documents, int theme, int place, int done)
{
    WriteWalkerProgress(documents, theme, 0);
    std::vector<std::string> guids;
    int coins = 0;
    for (int t = 0; t <= theme; ++t)
    {
        const std::vector<SeriesMission> series = SeriesMissionsOf(t);
        int count = 0;
        for (size_t i = 0; i < series.size() && (t < theme || count < done); ++i)
        {
            if (t == theme && int(i) == place)
                continue;
            guids.push_back(series[i].guid);
            ++count;
            if (t == theme)
                coins += series[i].reward;
        }
    }
    WriteCompletedMissions(documents, guids);
    const std::string path = (fs::path(documents) / "Inventory.xml").string();
    TiXmlDocument inventory;
    ASSERT_TRUE(inventory.LoadFile(path.c_str()));
    TiXmlElement* coin = inventory.RootElement()->FirstChildElement("Inventory")->FirstChildElement("coin");
    ASSERT_NE(nullptr, coin);
    int start = 0;
    coin->FirstChildElement("x0")->QueryIntAttribute("ItemCount", &start);
    coin->FirstChildElement("x0")->SetAttribute("ItemCount", start + coins);
    ASSERT_TRUE(inventory.SaveFile(path.c_str()));
}

/// An offer to rate the game, the notice request or a front-end tutorial page is passed; true
/// when one was.
bool PassWhatComesBetween(ScriptedHunt& run)
{
    return DeclineTheNoticeRequest(run) || PassATutorialPage(run) || PutOffTheRating(run);
}

/// From the theme page through the mission's card (the page searched for the card that offers
/// it) and its briefing into its hunt: a mission that must be hunted with a gun the player has
/// not got sends him to the shop, where he buys the first gun of its category and comes back to
/// tap the card again. *slot is the card it was offered on.
void StartFromItsCard(ScriptedHunt& run, const CardCase& c, int* slot)
{
    *slot = -1;
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterPreHuntState* briefing = nullptr;
    bool bought = false;
    int sinceTap = 1000;
    for (int frame = 0; frame < 6000 && !briefing; ++frame, ++sinceTap)
    {
        if (PassWhatComesBetween(run))
            continue;
        if (run.TopIs("WeaponShopSelectCategoryState"))
        {
            run.Frames(30);
            auto* shop = static_cast<WeaponShopSelectCategoryState*>(run.Top());
            if (!bought)
            {
                ASSERT_TRUE(run.Tap(shop->GetCategoryGrid(), TypeId('b', '0', '0', '1')));
            }
            else
            {
                ASSERT_TRUE(run.Tap(&shop->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            run.Frames(60);
            continue;
        }
        if (run.TopIs("WeaponShopState"))
        {
            run.Frames(30);
            auto* list = static_cast<WeaponShopState*>(run.Top());
            if (!bought)
            {
                KestSceneNode* stats =
                    FindNode(&list->GetAnchors(), TypeId('i', 't', 'e', 'm'), WeaponStatsPanel::StaticType());
                ASSERT_TRUE(run.Tap(FindNode(stats, TypeId('c', 'a', 's', 'h')), TypeId('c', 'a', 's', 'h')))
                    << "the gun's price cannot be tapped";
                bought = true;
                run.Frames(30);
            }
            ASSERT_TRUE(run.Tap(&list->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            run.Frames(60);
            continue;
        }
        if (sinceTap > 600 && run.TopIs("FrontEndStateBase") && FrontEnd(run) &&
            FrontEnd(run)->GetTopPageId() == kPageThemeSelect)
        {
            sinceTap = 0;
            run.Frames(30);
            DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
            // The series' cards (the bounty board's are 'mbou').
            KestSceneNode* board = FindNode(&page.GetAnchors(), TypeId('m', 't', 'h', 'e'));
            ASSERT_NE(nullptr, board);
            std::string offered;
            *slot = -1;
            for (int card = 0; card < 3; ++card)
            {
                Achievement* mission = page.GetBoard().GetCardMission(card);
                const std::string name = mission && mission->GetMissionName() ? mission->GetMissionName() : "";
                offered += " \"" + name + "\"";
                if (*slot < 0 && name == c.mission)
                    *slot = card;
            }
            ASSERT_LE(0, *slot) << "the theme page does not offer \"" << c.mission << "\"; its cards:" << offered;
            ASSERT_TRUE(run.TapNode(FindButton(board, TypeId('b', 'u', 't', char('0' + *slot)))))
                << "card " << *slot << " cannot be tapped";
            continue;
        }
        if (run.TopIs("DabbetHunterPreHuntState"))
        {
            run.Frames(30);
            briefing = static_cast<DabbetHunterPreHuntState*>(run.Top());
            break;
        }
        run.Frame();
    }
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return (run.TopIs("World") || run.TopIs("TutorialState")) && Hud(run); }, 300))
        << Lines("the briefing led to no hunt; the top states:", run.TopStates());
}

class SeriesCardsTest : public ::testing::TestWithParam<CardCase>
{
};

TEST_P(SeriesCardsTest, TheHuntBringsWhatTheMissionAsksForAndNoPredatorItDoesNotWarnOf)
{
    const CardCase& c = GetParam();
    ASSERT_LE(0, c.theme) << "no series mission was read from the sample's mission table (is the test run from build/?)";
    ScriptedHunt run;
    // Nothing here is judged on the picture: the frames are not drawn.
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteDoneAround(documents, c.theme, c.place, c.done); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int slot = -1;
    StartFromItsCard(run, c, &slot);
    if (HasFatalFailure())
        return;
    MissionManager* missions = run.Game()->GetMissionManager();
    Achievement* mission = missions->GetCurrentGroup() ? missions->GetCurrentGroup()->GetActiveAchievement(0) : nullptr;
    ASSERT_NE(nullptr, mission);
    ASSERT_EQ(c.mission, mission->GetMissionName() ? mission->GetMissionName() : "")
        << "card " << slot << " started another mission";

    // What the briefing asks for.
    std::set<std::string> asked;
    for (CharacterDeathCondition* condition : mission->GetChildrenOfType<CharacterDeathCondition>())
        if (condition->GetCharacterName())
            asked.insert(condition->GetCharacterName());

    // No point of the hunt's level that plays brings a predator the mission does not ask for:
    // such a point would bring one at any time of the hunt.
    Level* level = run.Game()->GetLevelMgr().GetCurrentLevel();
    if (DabbetHunterStory* story = level ? AsDabbetHunterStory(level) : nullptr)
    {
        for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
        {
            const std::string creature = point->GetCharacterToCreateNameId().name.CStr()
                                             ? point->GetCharacterToCreateNameId().name.CStr()
                                             : "";
            if (point->GetOnLevelEnterEnable() && !point->m_bIsPlayer && IsAPredator(creature))
            {
                EXPECT_TRUE(asked.count(creature))
                    << point->GetName().CStr() << " brings " << creature << ", which the briefing does not warn of";
            }
        }
    }

    // The hunt watched until each creature asked for has come into play, for a minute of play at
    // most; whatever comes meanwhile is noted. A tutorial page over the hunt is passed.
    const int kMinute = 60 * 30;
    std::set<std::string> came;
    int frame = 0;
    int allAt = asked.empty() ? 0 : -1;
    for (; frame < kMinute && allAt < 0; ++frame)
    {
        if (run.TopIs("TutorialState"))
        {
            TutorialState* tutorial = TutorialOf(run);
            if (tutorial && !tutorial->IsDone())
                run.TapNode(tutorial->GetFrameButton(false));
            run.Frames(10);
            frame += 10;
        }
        if (!run.TopIs("World") && !run.TopIs("TutorialState"))
            break;
        run.Frame();
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            came.insert(DefinitionOf(creature));
        bool all = true;
        for (const std::string& creature : asked)
            all = all && came.count(creature);
        if (all)
            allAt = frame;
    }
    for (const std::string& creature : asked)
        EXPECT_TRUE(came.count(creature)) << creature << ", which \"" << c.mission << "\" asks for, never came into play in "
                                          << frame / 30 << " s (started from card " << slot + 1 << " with " << c.done
                                          << " done)";
    for (const std::string& creature : came)
        if (IsAPredator(creature))
        {
            EXPECT_TRUE(asked.count(creature)) << creature << " came into the hunt; the briefing does not warn of it";
        }
    EXPECT_FALSE(run.Game()->FindStateByName("DabbetHunterKilledByAPredatorState"));
    std::cout << c.name << ": card " << slot + 1 << ", everything asked for in play after " << allAt / 30.0f
              << " s\n";
}

INSTANTIATE_TEST_SUITE_P(EveryCard, SeriesCardsTest, ::testing::ValuesIn(CardCases()),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return info.param.name; });
}  // namespace
