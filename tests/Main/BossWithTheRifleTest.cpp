// "Beat the clock and the boss" with the gun a player has when it is offered, the rifle: the
// real program on data/, headless, its clock set by hand and nothing but touches, at both
// window sizes. Fire pressed again while the bolt is worked says "Wait..." on the frame and
// fires once the bolt is done; shots with the sights on the boss bring it down well inside the
// hunt's time, its points in the Score box.

#include "Main/AimSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <string>

namespace BossWithTheRifle
{
using namespace SampleGame;

/// The series done up to the timed enemy hunt: the rifle is the player's only gun.
void WriteAHunterAtTheTimedHunt(const std::string& documents)
{
    WriteCompletedMissions(documents, SeriesGuidsBefore([](const TiXmlElement* entry) {
                               const char* name = entry->Attribute("MissionName");
                               return name && std::string("Beat the clock and the boss") == name;
                           }));
}

/// The number a text shows ("2,150" reads 2150), or -1.
int ScoreShownBy(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ',')
            break;
    return digits.empty() ? -1 : std::atoi(digits.c_str());
}

TEST(BossWithTheRifleTest, TheRifleBringsTheBossDownInTimeAndAPressDuringTheBoltSaysWait)
{
    const bool ran = RunAtEachWindowSize(WriteAHunterAtTheTimedHunt, [&](ScriptedHunt& hunt, const std::string& size) {
        hunt.SetDrawing(false);
        ASSERT_NO_FATAL_FAILURE(EnterTheSelectedHunt(hunt));
        DabbetHunterHUD* hud = Hud(hunt);
        ASSERT_NE(nullptr, hud);
        Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
        ASSERT_NE(nullptr, level);
        GameCharacter* player = hunt.Game()->GetPlayerCharacter();
        ASSERT_NE(nullptr, player);
        WeaponHandle* rifle = player->GetWeaponSlot(0).GetActiveWeapon();
        ASSERT_TRUE(rifle && rifle->GetWeaponInfo());
        ASSERT_EQ("Meadow Rifle", rifle->GetWeaponInfo()->m_Name) << "the hunt is not played with the rifle";
        KestButton* fire = hud->GetFireButton().GetButton();

        GameCharacter* boss = WaitForEnemyInView(hunt, hud, "HeliBoss01");
        ASSERT_NE(nullptr, boss) << "the boss never came at " << size;
        KestStrongRef<GameCharacter> held(boss);
        const int32_t points = boss->GetCharacterDefinition()->m_DefaultScore;
        const int32_t scoreBefore = level->GetScore();
        const auto onTheBoss = [&]() {
            DragSightsOntoTheBody(hunt, hud, boss);
        };

        // Shots pressed once the bolt is done, the sights on the boss. The first is pressed
        // again at once: the screen says to wait, and that press is the next round, fired as
        // the bolt is done.
        bool waitShown = false;
        int shots = 0;
        for (; shots < 24 && boss->IsActive() && boss->GetHealth() > 0 && hunt.TopIs("World"); ++shots)
        {
            if (rifle->GetAmmo() == 0)
            {
                ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
                hunt.Frames(60);
            }
            onTheBoss();
            if (!boss->IsActive() || boss->GetHealth() < 1)
                break;
            ASSERT_TRUE(hunt.TapNode(fire));
            hunt.Frames(4);
            if (shots == 0)
            {
                const int32_t rounds = rifle->GetAmmo();
                ASSERT_TRUE(hunt.TapNode(fire));
                hunt.Frames(2);
                const DrawnElement wait = hunt.LookFor(hud->GetStatusText());
                waitShown = TextOf(hud->GetStatusText()) == "Wait..." && wait.onScreen && wait.changed > 0.08;
                EXPECT_EQ(rounds, rifle->GetAmmo()) << "a press during the bolt shot at once at " << size;
                onTheBoss();
                ASSERT_TRUE(hunt.RunUntil([&]() { return rifle->GetAmmo() != rounds; }, 90))
                    << "the press during the bolt never shot at " << size;
                ++shots;
            }
            hunt.Frames(80);
        }
        EXPECT_TRUE(waitShown) << "Fire pressed during the bolt did not say to wait at " << size;
        ASSERT_GT(1, boss->GetHealth()) << "the rifle did not bring the boss down in " << shots << " shots at "
                                        << size;
        EXPECT_LT(30.0f, level->GetTimeRemaining()) << "the boss fell with little time left at " << size;
        hunt.Frames(60);
        const int shown = ScoreShownBy(TextOf(hud->GetScoreBox().GetCount()));
        EXPECT_LE(scoreBefore + points, shown) << "the Score box does not show the boss's points at " << size;
        EXPECT_GT(hunt.LookFor(hud->GetScoreBox().GetNode()).changed, 0.1) << "the Score box is not drawn at " << size;
    });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace BossWithTheRifle
