// A vehicle that the player kills goes up in flames where it stood: the real program on
// data/, headless, a hand-set clock and touches only. The series mission that leads to the
// vehicle's level is played; the sights are dragged onto the vehicle where it is drawn and
// Fire and Load are tapped until it goes down. From then on the frames are read back: the
// fireballs (the orange and pale yellow of their art) must show over the place where the
// vehicle is drawn, where nothing of those colours showed before the kill.

#include "Main/AimSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

struct ExplosionCase
{
    const char* mission;
    const char* level;
    const char* enemy;
};

void PrintTo(const ExplosionCase& c, std::ostream* out)
{
    *out << c.enemy;
}

/// The fireball's colours in its art: its orange ball and its pale yellow core.
const unsigned char kFireEdge[3] = {255, 140, 30};
const unsigned char kFireCore[3] = {255, 235, 120};

/// The share of the box's pixels on the last frame that show the fireball's colours.
double FireShare(ScriptedHunt& hunt, const ScreenBox& box)
{
    const SampleGame::Frame frame = hunt.LastFrame();
    return std::max(0.0, ColourShare(frame, box, 0.0f, kFireEdge)) +
           std::max(0.0, ColourShare(frame, box, 0.0f, kFireCore));
}

/// The box grown by margin on every side.
ScreenBox Grown(const ScreenBox& box, float margin)
{
    ScreenBox out = box;
    out.x0 -= margin;
    out.y0 -= margin;
    out.x1 += margin;
    out.y1 += margin;
    return out;
}

class VehicleExplosionTest : public ::testing::TestWithParam<ExplosionCase>
{
};

TEST_P(VehicleExplosionTest, AVehicleThePlayerKillsExplodesWhereItWasDrawn)
{
    const ExplosionCase& c = GetParam();
    const std::vector<std::string> before = SeriesGuidsBefore([&](const TiXmlElement* entry) {
        const char* name = entry->Attribute("MissionName");
        return name && std::string(c.mission) == name;
    });
    ASSERT_FALSE(before.empty()) << "no series mission comes before " << c.mission;
    ScriptedHunt hunt;
    hunt.CaptureFrames(true);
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
    KestStrongRef<GameCharacter> held(enemy);

    // Where it is drawn, followed every frame while it is in play; and how much of the
    // fireball's colours showed there before it was killed.
    ScreenBox last;
    bool boxed = false;
    double fireBefore = 0.0;
    const auto follow = [&]() {
        ScreenBox box;
        if (enemy->IsActive() && hunt.ScreenBoxOf(enemy, &box, world))
        {
            last = box;
            boxed = true;
            if (enemy->GetHealth() > 0)
                fireBefore = std::max(fireBefore, FireShare(hunt, Grown(last, 40.0f)));
        }
    };

    // The sights on its body where it is drawn, Fire; Load once the clip is spent.
    for (int shot = 0; shot < 40 && enemy->GetHealth() > 0 && hunt.TopIs("World"); ++shot)
    {
        WeaponHandle* gun = player->GetWeaponSlot(0).GetActiveWeapon();
        if (gun && gun->GetAmmo() == 0 && !gun->IsChangingCartridge())
        {
            hunt.TapNode(hud->GetReloadButton().GetButton());
            for (int frame = 0; frame < 60 && enemy->GetHealth() > 0; ++frame)
            {
                hunt.Frame();
                follow();
            }
        }
        DragSightsOntoTheBody(hunt, hud, enemy, follow);
        if (enemy->GetHealth() < 1)
            break;
        hunt.TapNode(hud->GetFireButton().GetButton());
        for (int frame = 0; frame < 30 && enemy->GetHealth() > 0; ++frame)
        {
            hunt.Frame();
            follow();
        }
    }
    ASSERT_GT(1, enemy->GetHealth()) << "the rifle never brought down " << c.enemy;
    ASSERT_TRUE(boxed);
    EXPECT_GT(0.02, fireBefore) << "the fireball's colours showed where " << c.enemy << " was before its kill";

    // It goes up in flames as its wreck begins to show: in the second after its kill the
    // fireballs show over the place where it was drawn (while it is, the wreck's).
    double fireAfter = 0.0;
    int burning = 0;
    for (int frame = 0; frame < 30 && hunt.TopIs("World"); ++frame)
    {
        hunt.Frame();
        follow();
        const double share = FireShare(hunt, Grown(last, 40.0f));
        fireAfter = std::max(fireAfter, share);
        burning += share > 0.02 ? 1 : 0;
    }
    EXPECT_LT(0.05, fireAfter) << c.enemy << " went down without an explosion where it was";
    EXPECT_LE(8, burning) << "the explosion of " << c.enemy << " showed on " << burning << " frames only";
}

INSTANTIATE_TEST_SUITE_P(SeriesMissions, VehicleExplosionTest,
                         ::testing::Values(ExplosionCase{"Run the enemy gauntlet", "Enemy Run", "Jeep01"},
                                           ExplosionCase{"Run the enemy gauntlet", "Enemy Run", "Motorbike01"},
                                           ExplosionCase{"Beat the clock and the boss", "Against the Clock",
                                                         "Tank01"}),
                         [](const ::testing::TestParamInfo<ExplosionCase>& info) {
                             return std::string(info.param.enemy);
                         });
}  // namespace
