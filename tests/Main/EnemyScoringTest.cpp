// What a player's kill of a vehicle scores in the running game: the real program on data/,
// headless, a hand-set clock and touches only. The series mission of the runner hunt ("Run
// the enemy gauntlet") and of the timed hunt ("Beat the clock and the boss") is played: the
// sights are dragged onto the helicopter (the boss) where it is drawn and Fire and Load are
// tapped until it falls. Its kill raises the hunt's score by its definition's DefaultScore,
// the score pop-up shows that number, and the results' score adds up from the hunt's score
// and the bonuses their rows show.

#include "Main/AimSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const char kScorePopUp[] = "Particles/Score/Score.xml";

struct ScoringCase
{
    const char* mission;
    const char* level;
    const char* enemy;
};

void PrintTo(const ScoringCase& c, std::ostream* out)
{
    *out << c.enemy;
}

/// The first text node in the subtree, or null.
KestSceneNode* FirstTextUnder(KestSceneNode* root)
{
    if (!root || KestFontHandleBase::AsTextNode(root))
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = FirstTextUnder(root->GetChild(i)))
            return found;
    return nullptr;
}

/// The score pop-ups playing now.
std::set<ParticleHandle*> PlayingScorePopUps(ScriptedHunt& hunt)
{
    std::set<ParticleHandle*> out;
    for (const auto& live : hunt.Game()->GetSystems().m_ParticleManager.GetLiveObjects().GetObjects())
    {
        ParticleHandle* particle = static_cast<ParticleHandle*>(live.first);
        ParticleInfo* info = particle->GetParticleInfo();
        if (info && particle->GetState() == kSceneNodePlaying && std::string(info->GetSceneGraphPath()) == kScorePopUp)
            out.insert(particle);
    }
    return out;
}

/// What the step in which the enemy left play did.
struct KillWatch
{
    bool killed = false;
    int32_t score = 0;                // the hunt's score when last looked at
    std::set<ParticleHandle*> popUps; // the score pop-ups playing when last looked at
    int32_t scored = 0;               // what the hunt's score grew by in that step
    std::vector<std::string> shown;   // the texts of the score pop-ups that came in that step
    bool drawn = false;               // one of them is drawn on the screen
    bool outOfView = false;           // one of them came where the view no longer is
};

/// The number a text shows ("1,250" reads 1250), or -1.
int NumberShownBy(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '-')
            digits += c;
        else if (c != ',')
            break;
    return digits.empty() ? -1 : std::atoi(digits.c_str());
}

/// The Guids of the "Hunting Series" missions before the one named.
std::vector<std::string> SeriesMissionsBeforeNamed(const std::string& mission)
{
    return SeriesGuidsBefore([&](const TiXmlElement* entry) {
        const char* name = entry->Attribute("MissionName");
        return name && mission == name;
    });
}

class EnemyScoringTest : public ::testing::TestWithParam<ScoringCase>
{
};

TEST_P(EnemyScoringTest, APlayersKillScoresTheEnemysOwnPointsAndTheResultsAddUpFromTheHuntsScore)
{
    const ScoringCase& c = GetParam();
    const std::vector<std::string> before = SeriesMissionsBeforeNamed(c.mission);
    ASSERT_FALSE(before.empty()) << "no series mission comes before " << c.mission;
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start([&](const std::string& documents) { WriteCompletedMissions(documents, before); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_NO_FATAL_FAILURE(EnterTheSelectedHunt(hunt));
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    ASSERT_STREQ(c.level, level->GetLevelName());
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    GameCharacter* player = hunt.Game()->GetPlayerCharacter();
    ASSERT_NE(nullptr, player);
    KestCamera* world = GetGame()->GetCamera(0);

    GameCharacter* enemy = WaitForEnemyInView(hunt, hud, c.enemy);
    ASSERT_NE(nullptr, enemy) << c.enemy << " never came into view";
    const int32_t points = enemy->GetCharacterDefinition()->m_DefaultScore;
    ASSERT_GT(points, 0);

    // Its kill is watched for every frame: the step in which its kill is counted and what the
    // hunt's score and the score pop-ups did in that step.
    KestStrongRef<GameCharacter> held(enemy);
    KillWatch watch;
    watch.score = level->GetScore();
    watch.popUps = PlayingScorePopUps(hunt);
    const auto look = [&]() {
        const int32_t score = level->GetScore();
        const std::set<ParticleHandle*> popUps = PlayingScorePopUps(hunt);
        // A vehicle's kill is counted as its wreck starts to burn ("Death"); a helicopter's as
        // it explodes and leaves play.
        if (!watch.killed && (!enemy->IsActive() || enemy->IsInBehaviourKey(TypeName("Death"))))
        {
            watch.killed = true;
            watch.scored = score - watch.score;
            for (ParticleHandle* shown : popUps)
                if (!watch.popUps.count(shown))
                {
                    watch.shown.push_back(TextOf(FirstTextUnder(shown)));
                    const DrawnElement drawn = hunt.LookFor(shown, nullptr, world);
                    watch.drawn = watch.drawn || (drawn.onScreen && drawn.changed > 0.01);
                    // A wreck that comes down behind a view the level scrolls on by itself
                    // shows its points where it fell, out of the screen.
                    ScreenBox box;
                    KestGraphics* graphics = GetEngineGraphics();
                    watch.outOfView = watch.outOfView ||
                                      (hunt.ScreenBoxOf(shown, &box, world) &&
                                       (box.x1 <= 0.0f || box.x0 >= float(graphics->GetScreenWidth(5)) ||
                                        box.y1 <= 0.0f || box.y0 >= float(graphics->GetScreenHeight(5))));
                }
        }
        watch.score = score;
        watch.popUps = popUps;
    };

    // The sights on its body where it is drawn, Fire; Load once the clip is spent.
    for (int shot = 0; shot < 30 && enemy->GetHealth() > 0 && hunt.TopIs("World"); ++shot)
    {
        WeaponHandle* gun = player->GetWeaponSlot(0).GetActiveWeapon();
        if (gun && gun->GetAmmo() == 0 && !gun->IsChangingCartridge())
        {
            hunt.TapNode(hud->GetReloadButton().GetButton());
            for (int frame = 0; frame < 60; ++frame)
            {
                hunt.Frame();
                look();
            }
        }
        DragSightsOntoTheBody(hunt, hud, enemy, look);
        look();
        if (enemy->GetHealth() < 1)
            break;
        hunt.TapNode(hud->GetFireButton().GetButton());
        look();
        for (int frame = 0; frame < 30; ++frame)
        {
            hunt.Frame();
            look();
        }
    }
    ASSERT_GT(1, enemy->GetHealth()) << "the rifle never brought down " << c.enemy;

    // It goes down and is gone; its kill scored its points and showed them.
    for (int frame = 0; frame < 20 * 30 && !watch.killed; ++frame)
    {
        hunt.Frame();
        look();
    }
    ASSERT_TRUE(watch.killed) << c.enemy << " went down but its kill was never counted";
    EXPECT_EQ(points, watch.scored) << "the kill of " << c.enemy << " scored another number";
    std::string texts;
    for (const std::string& text : watch.shown)
        texts += " \"" + text + "\"";
    EXPECT_EQ(1u, watch.shown.size()) << "the pop-ups of the kill:" << texts;
    EXPECT_NE(watch.shown.end(), std::find(watch.shown.begin(), watch.shown.end(), std::to_string(points)))
        << "no pop-up showed " << points << "; the pop-ups of the kill:" << texts;
    EXPECT_TRUE(watch.drawn || watch.outOfView) << "the kill's pop-up is not drawn on the screen";
    // The HUD's score box shows the hunt's score.
    const int32_t huntScore = level->GetScore();
    hunt.Frames(2);
    EXPECT_EQ(huntScore, NumberShownBy(TextOf(hud->GetScoreBox().GetCount())));

    // The results: the hunt's score, then the accuracy and time bonuses their rows show.
    DabbetHunterPostHuntState* results = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 200 * 30, &results));
    hunt.Frames(30);
    const int32_t finalScore = level->GetScore();
    EXPECT_EQ(finalScore, results->GetBaseScore()) << "the results did not start from the hunt's score";
    const int accuracy = NumberShownBy(TextOf(results->GetText(DabbetHunterPostHuntState::kTextAccuracy)));
    const int seconds = NumberShownBy(TextOf(results->GetText(DabbetHunterPostHuntState::kTextTime)));
    KestSceneNode* total = results->GetText(DabbetHunterPostHuntState::kTextScore);
    ASSERT_GE(accuracy, 0);
    ASSERT_GE(seconds, 0);
    EXPECT_EQ(finalScore + accuracy * 25 + seconds * 50, NumberShownBy(TextOf(total))) << TextOf(total);
    EXPECT_GT(hunt.LookFor(total).changed, 0.05) << "the results' score is not drawn";
}

INSTANTIATE_TEST_SUITE_P(SeriesMissions, EnemyScoringTest,
                         ::testing::Values(ScoringCase{"Run the enemy gauntlet", "Enemy Run", "Heli01"},
                                           ScoringCase{"Beat the clock and the boss", "Against the Clock",
                                                       "HeliBoss01"}),
                         [](const ::testing::TestParamInfo<ScoringCase>& info) {
                             return std::string(info.param.enemy);
                         });
}  // namespace
