// A theme's trophy creatures hunted as a player meets them: the real program on data/, its
// clock set by hand, a fixed seed and nothing but touches. A player whose series has come to
// one of the theme's three trophy positions (2, 7 and 16: the creature rows its trophy hunts
// use) plays the series' next hunt from the theme select; the trophy creature of that
// position (the one its "Trophy Hunt" mission asks for) comes onto the meadow, is drawn, falls
// to the rifle and is tallied and scored, and the hunt's results follow, with no error line.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The series positions whose creature rows a theme's first, second and third trophy hunt use.
const int kTrophyPositions[] = {2, 7, 16};

/// The creatures the "Trophy Hunt" missions of "Theme 0" ask for, in order.
std::vector<std::string> TrophyCreatures()
{
    std::vector<std::string> creatures;
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return creatures;
    std::function<void(const TiXmlElement*, bool, bool)> walk = [&](const TiXmlElement* element, bool theme0,
                                                                     bool trophy) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* group = child->Attribute("GroupName");
            const bool inTheme0 = theme0 || (group && std::string(group) == "Theme 0");
            const bool inTrophy = trophy || (inTheme0 && group && std::string(group) == "Trophy Hunt");
            const char* name = child->Attribute("Name");
            const char* creature = child->Attribute("CharacterName");
            if (inTrophy && name && std::string(name) == "CharacterDeathCondition" && creature)
                creatures.push_back(creature);
            walk(child, inTheme0, inTrophy);
        }
    };
    walk(document.RootElement(), false, false);
    return creatures;
}

/// The first active creature of that definition, or null.
DabbetHunterGameCharacter* TrophyOnTheMeadow(const std::string& name)
{
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        if (creature->GetHealth() > 0 && creature->GetNameId().id == TypeName(name.c_str()).id)
            return creature;
    }
    return nullptr;
}

/// Where the creature's body box middle shows on the HUD.
bool TrophyMiddle(DabbetHunterGameCharacter* creature, Vector2* at)
{
    if (!creature || !creature->IsActive() || creature->GetHealth() < 1)
        return false;
    *at = BodyMiddleOnHud(creature);
    return true;
}

class TrophyHuntTest : public ::testing::TestWithParam<int>
{
};

TEST_P(TrophyHuntTest, TheTrophyCreatureComesFallsToTheRifleAndTheResultsFollow)
{
    const int index = GetParam();
    const int position = kTrophyPositions[index];
    const std::vector<std::string> trophies = TrophyCreatures();
    ASSERT_EQ(3u, trophies.size()) << "theme 0 has no three trophy hunts";
    const std::string trophy = trophies[size_t(index)];

    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start([&](const std::string& documents) { WriteCompletedSeriesMissions(documents, position); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    // A series this far on brings the offer to rate the game: not now.
    if (hunt.RunUntil([&]() { return hunt.TopIs("RateMyAppState"); }, 120))
    {
        auto* offer = WaitFor<RateMyAppState>(hunt, "RateMyAppState", 60);
        ASSERT_NE(nullptr, offer);
        ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('n', 'o', ' ', ' ')));
    }
    // The theme select's own tutorial pages, if any, passed by their buttons.
    for (int page = 0; page < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++page)
    {
        TutorialState* tutorial = TutorialOf(hunt);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last)));
        hunt.Frames(40);
    }
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("FrontEndStateBase"); }, 120))
        << Lines("the theme select never settled; the top states:", hunt.TopStates());
    hunt.Frames(30);

    // The series' next hunt: its play button, the briefing, the meadow.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing before the hunt; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);

    // The trophy creature comes onto the meadow by itself.
    DabbetHunterGameCharacter* found = nullptr;
    ASSERT_TRUE(hunt.RunUntil([&]() { return (found = TrophyOnTheMeadow(trophy)) != nullptr; }, 60 * 30))
        << trophy << " never came onto the meadow";
    // Held weakly: once it has fallen it leaves play and its pool may let it go.
    KestWeakRef<DabbetHunterGameCharacter> creature(found);

    // Sights on it (the view follows them) and it is drawn there; Fire until it falls.
    const int32_t worth = found->GetCharacterDefinition()->m_DefaultScore;
    const int32_t scoreBefore = level->GetScore();
    const int killsBefore = KillsOf(hud, trophy.c_str());
    bool drawn = false;
    const auto fallen = [&]() { return KillsOf(hud, trophy.c_str()) > killsBefore; };
    for (int tries = 0; tries < 40 && !fallen() && creature.Get() && hunt.TopIs("World"); ++tries)
    {
        DragSightsTo(hunt, hud, [&](Vector2* at) { return TrophyMiddle(creature.Get(), at); }, 400,
                     [&]() { return fallen(); });
        if (fallen() || !creature.Get())
            break;
        DabbetBehaviourBase* way = creature->GetCreatureBehaviour();
        if (!drawn && way && way->GetBodySprite())
        {
            const DrawnElement seen = hunt.LookFor(way->GetBodySprite(), nullptr, GetGame()->GetCamera(0));
            drawn = seen.onScreen && seen.changed > 0.1;
        }
        if (!DoeInTheSights(hud))
            hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(30);
    }
    EXPECT_TRUE(drawn) << trophy << " was never drawn under the sights";
    ASSERT_TRUE(hunt.TopIs("World")) << Lines("the hunt ended; the top states:", hunt.TopStates());
    EXPECT_EQ(killsBefore + 1, KillsOf(hud, trophy.c_str())) << "the rifle never brought down " << trophy;
    EXPECT_LE(scoreBefore + worth, level->GetScore()) << trophy << " was not scored";

    // The hunt runs out; its results count up.
    DabbetHunterPostHuntState* postHunt = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 150 * 30, &postHunt));
    EXPECT_LE(scoreBefore + worth, level->GetScore());
    ExpectACleanRun(hunt);
}

INSTANTIATE_TEST_SUITE_P(Theme0, TrophyHuntTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "SeriesPosition" + std::to_string(kTrophyPositions[info.param]);
                         });
}  // namespace
