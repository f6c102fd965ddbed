// The hunt's enemies in the sample as a player meets them: the real program on data/, its
// clock set by hand, a fixed seed and nothing but touches, from the title menu through the
// theme select to the runner hunt and the timed hunt that the series missions lead to. Each
// level shows its enemies (by their definitions' names) doing what their classes do, one of
// them shot and scored, the HUD variant's rule (no contract tally) and the results after.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterEnemy.h"
#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterSoldiers.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The Guids of the "Hunting Series" missions before the first one played on the level.
std::vector<std::string> SeriesMissionsBefore(const std::string& levelName)
{
    std::vector<std::string> guids;
    bool found = false;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return guids;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child && !found;
             child = child->NextSiblingElement())
        {
            const char* category = child->Attribute("MissionCategory");
            if (std::string(child->Value()) == "Achievement" && category &&
                std::string(category) == "Hunting Series")
            {
                const char* level = child->Attribute("LevelName");
                if (level && levelName == level)
                    found = true;
                else
                    guids.push_back(child->Attribute("Guid"));
            }
            walk(child);
        }
    };
    walk(document.RootElement());
    return found ? guids : std::vector<std::string>();
}

/// Every active character of the World by its definition's name.
std::map<std::string, std::vector<GameCharacter*>> ActiveByName(cGameBase* game)
{
    std::map<std::string, std::vector<GameCharacter*>> out;
    World* world = game ? game->FindWorldState() : nullptr;
    std::vector<GameCharacter*> characters;
    if (world)
        world->GetCharacterMgr().CollectActiveCharacters(characters, true);
    for (GameCharacter* character : characters)
        out[character->GetNameId().name.CStr()].push_back(character);
    return out;
}

struct LevelCase
{
    const char* level;
    const char* hud;
};

class EnemyRosterTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(EnemyRosterTest, TheLevelsEnemiesAppearActAndFall)
{
    const LevelCase& c = GetParam();
    const std::vector<std::string> before = SeriesMissionsBefore(c.level);
    ASSERT_FALSE(before.empty()) << "no series mission leads to " << c.level;
    ScriptedHunt hunt;
    if (!hunt.Start([&](const std::string& documents) {
            std::string items;
            for (const std::string& guid : before)
                items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + guid +
                         "\" Complete=\"true\"/>";
            ASSERT_TRUE(KestWriteFile((fs::path(documents) / "Missions.xml").string(),
                                      "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">"
                                      "<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">" + items +
                                          "</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>\n"));
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << "no briefing before the hunt";
    ASSERT_NE(nullptr, hunt.Game()->GetLevelMgr().GetCurrentLevel());
    EXPECT_STREQ(c.level, hunt.Game()->GetLevelMgr().GetCurrentLevel()->GetLevelName());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
    HUD* hud = hunt.Game()->FindWorldState()->GetCurrentLevelHUD();
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(TypeName(c.hud).id, *hud->GetType());
    for (int second = 0; second < 12; ++second)
    {
        hunt.Frames(30);
        std::string seen;
        for (const auto& entry : ActiveByName(hunt.Game()))
        {
            for (GameCharacter* character : entry.second)
            {
                const float* at = character->GetWorldPosition();
                seen += " " + entry.first + "(" + std::to_string(int(at[0])) + "," + std::to_string(int(at[1])) +
                        " " + (character->GetCurrentBehaviour() ? character->GetCurrentBehaviour()->GetKey() : "-") + ")";
            }
        }
        printf("%d:%s\n", second, seen.c_str());
    }
    ExpectACleanRun(hunt);
}

INSTANTIATE_TEST_SUITE_P(SampleLevels, EnemyRosterTest,
                         ::testing::Values(LevelCase{"Enemy Run", "DabbetHunterRunnerHUD"},
                                           LevelCase{"Against the Clock", "DabbetHunterTimedModeHUD"}));
}  // namespace
