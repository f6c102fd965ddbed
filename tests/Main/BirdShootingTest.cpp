// Birds shot in the running game: the real program on data/, headless, a hand-set clock and
// touches only. A player enters the series mission of a theme that first asks for birds the way
// the theme select offers it, drags the sights onto a flock's flight line a little ahead of a
// bird and holds them still, taps Fire as the bird drawn in the sky comes under them (and Load
// when the rifle is empty), and the mission's tally of birds counts each one shot until the
// mission is complete: at either window size, with the sights' zoom off and on.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

// Named apart: the test files of the folder are compiled together in batches.
namespace BirdShooting
{
using namespace SampleGame;

/// The place of the named mission in the theme's series, or -1.
int SeriesPlaceOf(int theme, const std::string& title)
{
    TiXmlDocument document;
    if (!document.LoadFile((fs::path(kDataFolder) / "Missions/Missions.xml").string().c_str()))
        return -1;
    const std::vector<std::string> series = SeriesGuidsOf(theme);
    int found = -1;
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* element) {
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            const char* name = child->Attribute("MissionName");
            const char* guid = child->Attribute("Guid");
            for (size_t i = 0; name && guid && title == name && i < series.size(); ++i)
                if (series[i] == guid)
                    found = int(i);
            walk(child);
        }
    };
    walk(document.RootElement());
    return found;
}

/// A bird still in flight: not shot, not falling.
bool Flying(DabbetHunterGameCharacter* bird)
{
    return bird && bird->IsActive() && bird->GetHealth() > 0 && !bird->IsInKind(HuntKind::DeathFallEnter()) &&
           !bird->IsInKind(HuntKind::DeathFall()) && !bird->IsInKind(HuntKind::Death());
}

/// Where the middle of the bird's picture (its current body sprite) is in the world, that many
/// seconds on at its present velocity; false when it shows none.
bool DrawnMiddle(DabbetHunterGameCharacter* bird, float ahead, Vector2* at)
{
    behaviour* current = bird ? bird->GetCurrentBehaviour() : nullptr;
    KestSpriteHandle* body = current ? current->GetBodySprite() : nullptr;
    if (!body || !body->IsWorldVisible())
        return false;
    const float* bounds = body->GetWorldBounds();
    if (!(bounds[3] > bounds[0] && bounds[4] > bounds[1]))
        return false;
    const Vector2 velocity = bird->GetCharacterVelocity();
    *at = Vector2(0.5f * (bounds[0] + bounds[3]) + velocity.x * ahead, 0.5f * (bounds[1] + bounds[4]) + velocity.y * ahead);
    return true;
}

/// The same on the HUD, as the sights count.
bool DrawnMiddleOnHud(DabbetHunterGameCharacter* bird, float ahead, Vector2* at)
{
    Vector2 world;
    if (!DrawnMiddle(bird, ahead, &world))
        return false;
    *at = GetGame()->WorldToScreen(world);
    return true;
}

/// The flying bird drawn in the open view nearest to the sights, held weakly.
KestWeakRef<DabbetHunterGameCharacter> BirdInView(DabbetHunterHUD* hud)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    KestWeakRef<DabbetHunterGameCharacter> chosen;
    float best = 0.0f;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        Vector2 at;
        if (creature->GetNameId().id != TypeName("SeitanBird").id || !Flying(creature) ||
            !DrawnMiddleOnHud(creature, 0.0f, &at) || at.x < 40.0f || at.x > 440.0f || at.y < 20.0f ||
            at.y > 300.0f)
            continue;
        const float distance = (at.x - sights.x) * (at.x - sights.x) + (at.y - sights.y) * (at.y - sights.y);
        if (!chosen.Get() || distance < best)
        {
            chosen = creature;
            best = distance;
        }
    }
    return chosen;
}

struct BirdMission
{
    const char* name;
    int theme;
    const char* mission;
    bool zoomed;  // the sights' zoom on (two quick taps) before the first shot
};

void PrintTo(const BirdMission& c, std::ostream* out)
{
    *out << c.name;
}

const BirdMission kBirdMissions[] = {
    {"GeeseHeadingEast", 0, "Geese heading east", false},
    {"GeeseHeadingEastZoomed", 0, "Geese heading east", true},
    {"BirdsOverhead", 1, "Birds overhead", false},
    {"BirdsOverheadZoomed", 1, "Birds overhead", true},
};

class BirdShootingTest : public ::testing::TestWithParam<BirdMission>
{
};

TEST_P(BirdShootingTest, BirdsAimedAtWhereTheyAreDrawnFallAndTheMissionCompletes)
{
    const BirdMission& c = GetParam();
    const int place = SeriesPlaceOf(c.theme, c.mission);
    ASSERT_LE(0, place) << "no series mission \"" << c.mission << "\" in theme " << c.theme;
    if (!RunAtEachWindowSize([&](const std::string& documents) { WriteSeriesProgress(documents, c.theme, place); },
                             [&](ScriptedHunt& run, const std::string& size) {
        SCOPED_TRACE("at " + size + " wide");
        // Only the frames the checks look at are drawn (by LookFor).
        run.SetDrawing(false);
        EnterTheSelectedHunt(run);
        if (HasFatalFailure())
            return;
        AchievementGroup* group = run.Game()->GetMissionManager()->GetCurrentGroup();
        ASSERT_NE(nullptr, group);
        Achievement* mission = group->GetActiveAchievement(0);
        ASSERT_NE(nullptr, mission);
        ASSERT_STREQ(c.mission, mission->GetMissionName());
        DabbetHunterHUD* hud = Hud(run);
        ASSERT_NE(nullptr, hud);
        ASSERT_TRUE(run.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));

        // The player holds the sights still on a bird's flight line a little ahead of it and taps
        // Fire as the bird comes under them (a shot tapped now leaves three frames on).
        const float kShotLeaves = 3.0f * float(kFrameSeconds);
        if (c.zoomed)
        {
            DoubleTap(run);
            run.Frames(30);
            ASSERT_TRUE(hud->IsZoomCrosshairVisible()) << "two quick taps did not zoom in";
        }
        int frame = 0;
        int shots = 0;
        const int kLimit = 150 * 30;
        while (frame < kLimit && !mission->IsComplete() && run.TopIs("World"))
        {
            KestWeakRef<DabbetHunterGameCharacter> bird = BirdInView(hud);
            Vector2 line;
            if (!bird.Get() || !DrawnMiddle(bird.Get(), 1.0f, &line))
            {
                run.Frame();
                ++frame;
                continue;
            }
            WeaponHandle* gun = HudWidget::GetActiveWeapon();
            if (gun && gun->GetAmmo() == 0)
            {
                run.TapNode(hud->GetReloadButton().GetButton());
                run.Frames(60);
                frame += 62;
                continue;
            }
            int dragged = 0;
            const bool held = DragSightsTo(run, hud, [&](Vector2* at) {
                ++dragged;
                *at = GetGame()->WorldToScreen(line);
                return Flying(bird.Get());
            }, 25);
            frame += dragged + 2;
            if (!held)
                continue;
            // Still sights; the bird comes on.
            Vector2 sights;
            hud->GetCrosshairPosition(&sights, 1);
            const float heading = bird->GetCharacterVelocity().x;
            bool under = false;
            for (int wait = 0; wait < 60 && !under && Flying(bird.Get()); ++wait, ++frame)
            {
                Vector2 middle;
                under = DrawnMiddleOnHud(bird.Get(), kShotLeaves, &middle) && (middle.x - sights.x) * heading >= 0.0f;
                if (!under)
                    run.Frame();
            }
            if (!under)
                continue;
            // The bird is drawn on the frame under the sights as Fire is tapped.
            behaviour* current = bird->GetCurrentBehaviour();
            const DrawnElement drawn = run.LookFor(current ? current->GetBodySprite() : nullptr,
                                                   "Character/Dabbets/SeitanBird/FlyEastSheet.png",
                                                   GetGame()->GetCamera(0));
            float x = 0.0f;
            float y = 0.0f;
            ASSERT_TRUE(TouchPointOf(sights, &x, &y));
            ASSERT_TRUE(drawn.onScreen && drawn.changed > 0.05 && drawn.matchesArt > 0.3)
                << "the bird is not drawn where the sights wait for it";
            ASSERT_TRUE(x >= drawn.box.x0 && x <= drawn.box.x1 && y >= drawn.box.y0 && y <= drawn.box.y1)
                << "the sights (" << x << "," << y << ") are off the bird drawn at (" << drawn.box.x0 << ","
                << drawn.box.y0 << " - " << drawn.box.x1 << "," << drawn.box.y1 << ")";
            const int before = KillsOf(hud, "SeitanBird");
            run.TapNode(hud->GetFireButton().GetButton());
            ++shots;
            run.Frames(60);
            frame += 62;
            ASSERT_LT(before, KillsOf(hud, "SeitanBird"))
                << "shot " << shots << " with the sights still where a bird was drawn crossing them left the tally at "
                << before;
        }
        EXPECT_TRUE(mission->IsComplete()) << "\"" << c.mission << "\" was not complete after " << shots
                                           << " shots; the tally: " << KillsOf(hud, "SeitanBird");
        std::cout << size << " wide, \"" << c.mission << "\": " << KillsOf(hud, "SeitanBird") << " birds in "
                  << shots << " shots, " << frame / 30 << " s\n";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

INSTANTIATE_TEST_SUITE_P(SeriesBirdMissions, BirdShootingTest, ::testing::ValuesIn(kBirdMissions),
                         [](const ::testing::TestParamInfo<BirdMission>& info) {
                             return std::string(info.param.name);
                         });
}  // namespace BirdShooting
