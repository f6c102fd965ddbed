// The creatures each series hunt brings: the predators its mission names and no others (a
// predator's leap ends the hunt and takes back what the hunt achieved), no more of them than
// the mission asks for in one hunt, and a calm crowd about the view the hunt opens on.
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// A series mission as data/Missions/Missions.xml has it.
struct RosterMission
{
    std::string guid;
    std::string name;
    std::string playMode;             // "" for none
    std::string levelSet;
    std::map<std::string, int> kills;  // the creatures its briefing names, and how many
    bool needsAGun = false;            // it starts only with a gun the player must buy first
};

std::vector<RosterMission> RosterSeriesOf(int theme)
{
    std::vector<RosterMission> series;
    ForEachSeriesMission(theme, [&](const TiXmlElement* child) {
        RosterMission mission;
        mission.guid = child->Attribute("Guid");
        mission.name = child->Attribute("MissionName");
        mission.levelSet = child->Attribute("LevelSetType") ? child->Attribute("LevelSetType") : "";
        for (const TiXmlElement* part = child->FirstChildElement(); part; part = part->NextSiblingElement())
        {
            const char* name = part->Attribute("Name");
            if (!name)
                continue;
            if (std::string(name) == "CharacterDeathCondition" && part->Attribute("CharacterName"))
            {
                int count = 0;
                part->QueryIntAttribute("Count", &count);
                mission.kills[part->Attribute("CharacterName")] += count;
            }
            if (std::string(part->Value()) == "AchievementActivation")
                mission.needsAGun = true;
            if (std::string(name) == "DabbetHunterLevelAchievementInformation" && part->Attribute("PlayMode"))
                mission.playMode = part->Attribute("PlayMode");
        }
        series.push_back(mission);
    });
    return series;
}

/// A creature whose kill or leap ends the hunt: one that charges the hunter.
bool EndsTheHunt(const TypeName& creature)
{
    static const TypeName kCharge("ChargePlayer");
    CharacterDefinition* definition = GetGame()->GetCharacterResourceManager().FindDefinition(creature);
    return definition && definition->GetBehaviourSet().count(kCharge.id) != 0;
}

/// How many creatures the point may have about at once.
int RosterHeldBy(const SpawnPoint* point)
{
    int held = std::min(point->m_NumCharactersInPool, point->m_SpawnMax);
    if (point->m_MaxOfTypeActiveInLevel != -1)
        held = std::min(held, point->m_MaxOfTypeActiveInLevel);
    return held;
}

// At most this many creatures the mission does not ask for about the view a hunt opens on
// (within a screen's width of it either side): a calm background to what it asks for.
const int kRosterCalmCrowd = 14;

/// The view's edges in the world: the screen's left and right.
void RosterViewEdges(float* left, float* right)
{
    KestGraphics* graphics = GetEngineGraphics();
    *left = GetGame()->PixelToWorld(Vector2(0.0f, 0.0f)).x;
    *right = GetGame()->PixelToWorld(Vector2(float(graphics->GetScreenWidth(5)), 0.0f)).x;
}

/// The hunt the documents bring up, entered as a player does; its level's enabled spawn points
/// checked against the mission.
void CheckRosterSpawnPoints(ScriptedHunt& run, int theme, size_t place, const RosterMission& mission)
{
    SCOPED_TRACE("theme " + std::to_string(theme) + ", series " + std::to_string(place + 1) + " \"" + mission.name +
                 "\"");
    EnterTheSelectedHunt(run);
    if (::testing::Test::HasFatalFailure())
        return;
    AchievementGroup* group = run.Game()->GetMissionManager()->GetCurrentGroup();
    ASSERT_NE(nullptr, group);
    ASSERT_NE(nullptr, group->GetActiveAchievement(0));
    ASSERT_EQ(mission.name, group->GetActiveAchievement(0)->GetMissionName());
    Level* level = run.Game()->GetLevelMgr().GetCurrentLevel();
    DabbetHunterStory* story = level ? NodeCast<DabbetHunterStory>(level) : nullptr;
    ASSERT_NE(nullptr, story);

    float left = 0.0f, right = 0.0f;
    RosterViewEdges(&left, &right);
    const float width = right - left;
    int crowd = 0;
    std::map<std::string, int> predators;  // predator -> how many the hunt can bring
    for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
    {
        if (!point->GetOnLevelEnterEnable() || point->m_bIsPlayer)
            continue;
        const TypeName& creature = point->GetCharacterToCreateNameId();
        const std::string name = creature.name.CStr() ? creature.name.CStr() : "";
        const float x = point->GetWorldPosition()[0];
        if (x > left - width && x < right + width && mission.kills.count(name) == 0)
            crowd += RosterHeldBy(point);
        if (!EndsTheHunt(creature))
            continue;
        // A point with no spawn limit makes them without end.
        const int made = point->m_SpawnMax;
        predators[name] = made == INT_MAX || predators[name] == INT_MAX ? INT_MAX : predators[name] + made;
    }
    for (const auto& entry : predators)
    {
        const auto named = mission.kills.find(entry.first);
        EXPECT_NE(named, mission.kills.end())
            << entry.first << " comes into the hunt, but its mission does not name it";
        if (named != mission.kills.end())
        {
            EXPECT_LE(entry.second, named->second)
                << "more " << entry.first << "s come into the hunt than its mission asks for ("
                << (entry.second == INT_MAX ? std::string("no end") : std::to_string(entry.second)) << ")";
        }
    }
    EXPECT_LE(crowd, kRosterCalmCrowd) << crowd << " creatures the mission does not ask for about the opening view";
    std::cout << "theme " << theme << ", series " << place + 1 << " \"" << mission.name << "\": " << crowd
              << " others about the view, " << predators.size() << " kinds of predator\n";
}

class MissionRosterTest : public ::testing::TestWithParam<int>
{
};

TEST_P(MissionRosterTest, EachSeriesHuntBringsOnlyThePredatorsItsMissionNamesAndACalmCrowd)
{
    const int theme = GetParam();
    const std::vector<RosterMission> series = RosterSeriesOf(theme);
    ASSERT_FALSE(series.empty());
    for (size_t place = 0; place < series.size(); ++place)
    {
        const RosterMission& mission = series[place];
        // The hunts of creatures; the range's hunts make targets only, the other sets their
        // enemies.
        if (mission.levelSet != "Story" || mission.playMode == "TargetsDefault" || mission.playMode == "TargetsDabbet" ||
            mission.needsAGun)
            continue;
        // The first hunts start under the first tutorials (a fresh player's from the title
        // menu, the next ones' theme select with its own): they play the theme's story level
        // as its later hunts do, and are checked with the tutorials.
        if (theme == 0 && place < 4)
            continue;
        ScriptedHunt run;
        // No check looks at the frames: they are not drawn.
        run.SetDrawing(false);
        if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, theme, int(place)); }))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        CheckRosterSpawnPoints(run, theme, place, mission);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTheme, MissionRosterTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Theme" + std::to_string(info.param); });

/// The hunt of the named series mission, played as a player who watches and does not shoot:
/// for that many frames, no predator comes, and the creatures about the view stay few.
void WatchRosterHunt(int theme, const char* name, int frames)
{
    const std::vector<RosterMission> series = RosterSeriesOf(theme);
    size_t place = 0;
    while (place < series.size() && series[place].name != name)
        ++place;
    ASSERT_LT(place, series.size()) << "no series mission \"" << name << "\"";
    ScriptedHunt run;
    // No check looks at the frames: they are not drawn.
    run.SetDrawing(false);
    if (!run.Start([&](const std::string& documents) { WriteSeriesProgress(documents, theme, int(place)); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    EnterTheSelectedHunt(run);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(std::string(name), run.Game()->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0)->GetMissionName());
    std::set<std::string> predators;
    int most = 0;
    for (int frame = 0; frame < frames && run.TopIs("World"); ++frame)
    {
        run.Frame();
        float left = 0.0f, right = 0.0f;
        RosterViewEdges(&left, &right);
        const float width = right - left;
        int about = 0;
        for (GameCharacter* character : ActiveCharacters())
        {
            CharacterDefinition* definition = character->GetCharacterDefinition();
            if (!definition || !definition->GetName() || character->IsPlayer())
                continue;
            if (EndsTheHunt(TypeName(definition->GetName())))
                predators.insert(definition->GetName());
            const float x = character->GetWorldPosition()[0];
            if (x > left - width && x < right + width)
                ++about;
        }
        most = std::max(most, about);
    }
    EXPECT_TRUE(run.TopIs("World")) << Lines("the hunt ended early; the top states:", run.TopStates());
    EXPECT_TRUE(predators.empty()) << "a predator (" << (predators.empty() ? "" : *predators.begin())
                                   << ") came into \"" << name << "\"";
    EXPECT_LE(most, kRosterCalmCrowd) << most << " creatures gathered about the view in \"" << name << "\"";
    std::cout << "\"" << name << "\": at most " << most << " creatures about the view in " << frames / 30 << " s\n";
}

TEST(MissionRosterPlayTest, NoLeopardComesWhileTheUnicornIsHuntedAtEvening)
{
    WatchRosterHunt(1, "A unicorn at evening", 40 * 30);
}

TEST(MissionRosterPlayTest, NoLeopardComesWhileTheBuffaloIsHunted)
{
    WatchRosterHunt(1, "The buffalo of the woods", 40 * 30);
}

TEST(MissionRosterNamesTest, AMissionThatCountsItsCreaturesInItsNameAsksForThatMany)
{
    // "A buck at dusk" asks for one buck, "Three bucks by night" for three: a count word
    // before the name of the creature the mission asks for ("a flock", "a herd" count none).
    const std::map<std::string, int> counts = {{"a", 1}, {"an", 1},    {"one", 1},  {"two", 2},
                                               {"three", 3}, {"four", 4}, {"five", 5}, {"six", 6}};
    auto lower = [](std::string word) {
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return word;
    };
    int named = 0;
    for (int theme = 0; theme < 4; ++theme)
        for (const RosterMission& mission : RosterSeriesOf(theme))
        {
            std::istringstream words(mission.name);
            std::string count, creature;
            words >> count >> creature;
            const auto said = counts.find(lower(count));
            if (said == counts.end() || mission.kills.size() != 1)
                continue;
            // The creature's own word: the last of its name's capitalised parts (DabbetBuck: buck).
            const std::string& asked = mission.kills.begin()->first;
            size_t last = asked.size();
            while (last > 0 && !std::isupper(static_cast<unsigned char>(asked[last - 1])))
                --last;
            const std::string kind = lower(asked.substr(last > 0 ? last - 1 : 0));
            creature = lower(creature);
            if (creature != kind && creature != kind + "s")
                continue;
            ++named;
            EXPECT_EQ(said->second, mission.kills.begin()->second)
                << "\"" << mission.name << "\" (theme " << theme << ") asks for " << mission.kills.begin()->second << " "
                << asked;
        }
    EXPECT_LT(0, named) << "no mission counts its creatures in its name";
}
}  // namespace
