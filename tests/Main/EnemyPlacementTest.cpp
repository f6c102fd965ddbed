// Where the flyers and the vehicles' crews show in the running game, checked on the drawn frame:
// the real program on data/, its clock set by hand, a fixed seed and nothing but touches, from
// the title menu into the series mission that plays the mode, at each window size. A flock
// crosses the open sky under the HUD's top boxes and a bird under the sights' centre falls to
// the shot; the helicopters of the timed hunt hover in the open part of the view with their
// health bars, and a hit on the boss shows on its bar; the tank and the motorbike stand on the
// ground with their crews at their seats, and the crews go down with the wrecked bike.

#include "Main/DrawnTargetSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/DisplayNodes/HealthBar.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// A series mission of the first theme that plays the mode.
bool PlaysMode(const TiXmlElement* mission, const char* mode)
{
    const TiXmlElement* info = mission->FirstChildElement("AchievementInformation");
    const char* theme = mission->Attribute("LevelListDirName");
    return info && info->Attribute("PlayMode") && std::string(mode) == info->Attribute("PlayMode") && theme &&
           std::string(theme) == "Theme0";
}

/// A series mission on the level of that name.
bool PlaysLevel(const TiXmlElement* mission, const char* level)
{
    return mission->Attribute("LevelName") && std::string(level) == mission->Attribute("LevelName");
}

/// The player's documents with the series done up to the first mission that answers true: the
/// theme select opens on it.
std::function<void(const std::string&)> SeriesDoneBefore(const std::function<bool(const TiXmlElement*)>& isIt)
{
    const std::vector<std::string> before = SeriesGuidsBefore(isIt);
    EXPECT_FALSE(before.empty()) << "no series mission plays it";
    return [before](const std::string& documents) { WriteCompletedMissions(documents, before); };
}

/// The body played in the mission's hunt at each window size, from the title menu through the
/// theme select's Hunt! and the briefing. False when the machine has no headless GL context.
bool PlayTheMissionAtEachSize(const std::function<bool(const TiXmlElement*)>& isIt,
                              const std::function<void(ScriptedHunt&, const std::string& size)>& body)
{
    const std::function<void(const std::string&)> prepare = SeriesDoneBefore(isIt);
    if (::testing::Test::HasFailure())
        return true;
    return RunAtEachWindowSize(prepare, [&](ScriptedHunt& hunt, const std::string& size) {
        SCOPED_TRACE("at " + size + " wide");
        EnterTheSelectedHunt(hunt);
        if (!::testing::Test::HasFatalFailure())
            body(hunt, size);
        if (!::testing::Test::HasFatalFailure())
            ExpectACleanRun(hunt);
    });
}

/// The lowest edge on the screen of the HUD's boxes along its top: the time and score boxes
/// and the pause button.
float UnderTheTopBoxes(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    float lowest = 1e9f;
    for (KestSceneNode* node : {hud->GetTimerBox().GetNode(), hud->GetScoreBox().GetNode(),
                                static_cast<KestSceneNode*>(hud->GetPauseButton())})
    {
        ScreenBox box;
        if (hunt.ScreenBoxOf(node, &box))
            lowest = std::min(lowest, box.y0);
    }
    return lowest;
}

/// Where the character's health bar is drawn on the screen, in engine pixels (the frame about
/// the bar's level).
ScreenBox BarBox(GameCharacter* character)
{
    HealthBar& bar = character->GetHealthBar();
    const float* at = bar.GetWorldPosition();
    const Vector2 low =
        WorldToPixels(Vector2(at[0] + bar.m_X - 0.5f * bar.m_DimensionX, at[1] + bar.m_Y - 0.5f * bar.m_DimensionY));
    const Vector2 high =
        WorldToPixels(Vector2(at[0] + bar.m_X + 0.5f * bar.m_DimensionX, at[1] + bar.m_Y + 0.5f * bar.m_DimensionY));
    ScreenBox box;
    box.x0 = std::min(low.x, high.x);
    box.x1 = std::max(low.x, high.x);
    box.y0 = std::min(low.y, high.y);
    box.y1 = std::max(low.y, high.y);
    return box;
}

std::string Describe(const ScreenBox& box)
{
    return "(" + std::to_string(int(box.x0)) + "," + std::to_string(int(box.y0)) + " - " + std::to_string(int(box.x1)) +
           "," + std::to_string(int(box.y1)) + ")";
}

/// Where the character's body box middle will show on the HUD a few frames on (as a shot
/// fired now leaves), in HUD pixels as the sights count.
Vector2 MiddleAhead(GameCharacter* character)
{
    return BodyMiddleOnHud(character, 3.0f * float(kFrameSeconds));
}


/// How far (HUD pixels) the sights go as a finger lands in the middle of the screen and moves
/// slowly that far to the right, then lifts.
float SightsTravelUnderTheFinger(ScriptedHunt& hunt, DabbetHunterHUD* hud, float along)
{
    float x = 0.0f;
    float y = 0.0f;
    TouchPointOf(Vector2(240.0f, 160.0f), &x, &y);
    EngineTouchBegan("sights", x, y);
    hunt.Frame();
    Vector2 before;
    hud->GetCrosshairPosition(&before, 1);
    TouchPointOf(Vector2(240.0f + along, 160.0f), &x, &y);
    EngineTouchMoved("sights", x, y);
    hunt.Frame();
    Vector2 after;
    hud->GetCrosshairPosition(&after, 1);
    EngineTouchEnded("sights");
    hunt.Frame();
    return after.x - before.x;
}

// ---------------------------------------------------------------------------
// Birds
// ---------------------------------------------------------------------------

class FlockPlacementTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FlockPlacementTest, TheFlockCrossesUnderTheTopBoxesAndABirdInTheSightsFalls)
{
    const char* mode = GetParam();
    float firstTravel = std::nanf("");
    if (!PlayTheMissionAtEachSize([&](const TiXmlElement* mission) { return PlaysMode(mission, mode); },
                                  [&](ScriptedHunt& hunt, const std::string&) {
        DabbetHunterHUD* hud = Hud(hunt);
        ASSERT_NE(nullptr, hud);

        // Every bird drawn on the screen lies wholly under the top boxes and the tallies, in view.
        int looked = 0;
        for (int frame = 0; frame < 8 * 30; ++frame)
        {
            hunt.Frame();
            float ceiling = UnderTheTopBoxes(hunt, hud);
            ScreenBox tallies;
            if (hunt.ScreenBoxOf(hud->GetTallies().GetGrid(), &tallies))
                ceiling = std::min(ceiling, tallies.y0);
            for (GameCharacter* bird : ActiveNamed("SeitanBird"))
            {
                ScreenBox box;
                if (!PictureBox(hunt, bird, &box) || box.x1 < 0.0f || box.x0 > ScreenWide() || bird->GetHealth() < 1)
                    continue;
                ++looked;
                ASSERT_LE(box.y1, ceiling + 0.5f) << "a bird flies behind the HUD's top boxes: " << Describe(box);
                ASSERT_GE(box.y0, 0.0f) << "a bird flies below the screen: " << Describe(box);
            }
        }
        EXPECT_LT(30, looked) << "hardly a bird crossed the view";

        // A finger moving slowly across the screen carries the sights as far at either window
        // size (the aim a player learns holds).
        const float travel = SightsTravelUnderTheFinger(hunt, hud, 6.0f);
        if (std::isnan(firstTravel))
            firstTravel = travel;
        EXPECT_LT(1.0f, travel) << "the sights did not follow the finger";
        EXPECT_NEAR(firstTravel, travel, 0.05f * firstTravel) << "the sights run at another pace under the finger";

        // A bird under the sights' centre falls to the shot: the first shot taken so counts. The
        // player aims at a bird flying fast as at any: the sights held still on its line a while
        // ahead of it, at its body as the frame shows it, and Fire tapped as it comes under them
        // (a shot tapped now leaves three frames on).
        const float kShotLeaves = 3.0f * float(kFrameSeconds);
        const float kLead = 1.0f;
        GameCharacter* bird = nullptr;
        for (int tries = 0; tries < 6 && KillsOf(hud, "SeitanBird") == 0; ++tries)
        {
            ASSERT_TRUE(hunt.RunUntil([&]() {
                for (GameCharacter* candidate : ActiveNamed("SeitanBird"))
                {
                    const Vector2 at = AimAhead(candidate, Vector2(0.0f, 0.0f), kShotLeaves);
                    const Vector2 on = AimAhead(candidate, Vector2(0.0f, 0.0f), kLead);
                    if (candidate->GetHealth() > 0 && at.x > 80.0f && at.x < 330.0f && on.x > 80.0f &&
                        on.x < 400.0f)
                    {
                        bird = candidate;
                        return true;
                    }
                }
                return false;
            }, 30 * 30)) << "no bird came into the open view";
            // Its body as the frame shows it, and the point on its line it comes to in a while.
            Vector2 onTheBody;
            if (!AimOnThePicture(hunt, bird, &onTheBody))
                continue;
            const float* from = bird->GetWorldPosition();
            const Vector2 velocity = bird->GetCharacterVelocity();
            const Vector2 ahead(from[0] + onTheBody.x + velocity.x * kLead, from[1] + onTheBody.y + velocity.y * kLead);
            const auto flying = [&]() { return bird->IsActive() && bird->GetHealth() > 0; };
            if (!DragSightsTo(hunt, hud, [&](Vector2* at) {
                    *at = GetGame()->WorldToScreen(ahead);
                    return flying();
                }, 60, nullptr, 1.0f))
                continue;
            // Still sights; the bird comes on.
            Vector2 sights;
            hud->GetCrosshairPosition(&sights, 1);
            bool under = false;
            for (int wait = 0; wait < 60 && !under && flying(); ++wait)
            {
                under = (AimAhead(bird, onTheBody, kShotLeaves).x - sights.x) * velocity.x >= 0.0f;
                if (!under)
                    hunt.Frame();
            }
            if (!under || !flying() || std::fabs(AimAhead(bird, onTheBody, kShotLeaves).y - sights.y) > 1.0f)
                continue;
            hunt.TapNode(hud->GetFireButton().GetButton());
            hunt.Frames(30);
            EXPECT_EQ(1, KillsOf(hud, "SeitanBird")) << "a shot with a bird under the sights' centre missed it";
            break;
        }
        EXPECT_EQ(1, KillsOf(hud, "SeitanBird")) << "no bird fell to the rifle";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

INSTANTIATE_TEST_SUITE_P(SampleFlocks, FlockPlacementTest, ::testing::Values("SeitanFlockEast", "SeitanFlockUpper"));

// ---------------------------------------------------------------------------
// Helicopters
// ---------------------------------------------------------------------------

/// The box lies wholly on the screen.
bool OnTheScreen(const ScreenBox& box)
{
    return box.x0 >= 0.0f && box.x1 <= ScreenWide() && box.y0 >= 0.0f && box.y1 <= ScreenHigh();
}

TEST(HelicopterPlacementTest, HelicoptersHoverInTheOpenViewAndAHitOnTheBossShows)
{
    static const std::string frames = FramesFolder("EnemyPlacement/Helicopters");
    if (!PlayTheMissionAtEachSize([](const TiXmlElement* mission) { return PlaysLevel(mission, "Against the Clock"); },
                                  [&](ScriptedHunt& hunt, const std::string& size) {
        DabbetHunterHUD* hud = Hud(hunt);
        ASSERT_NE(nullptr, hud);
        ASSERT_TRUE(hunt.RunUntil([&]() { return FirstNamed("ShieldedHeli01") && FirstNamed("HeliBoss01"); }, 30 * 30))
            << "the helicopters never came";
        // Time to fly into place.
        hunt.Frames(6 * 30);

        // Each helicopter with its rotor (and shield): on the screen, under the top boxes and
        // left of the boxes down the right side or under them; the boss's health bar too.
        ScreenBox score;
        ASSERT_TRUE(hunt.ScreenBoxOf(hud->GetScoreBox().GetNode(), &score));
        float columnFoot = score.y0;
        for (int i = 0; i < 2; ++i)
        {
            KestSceneNode* gunBox = hud->GetWeaponBox(i).GetButton();
            ScreenBox box;
            if (gunBox && gunBox->IsWorldVisible() && hunt.ScreenBoxOf(gunBox, &box))
                columnFoot = std::min(columnFoot, box.y0);
        }
        const auto clearOfTheSide = [&](const ScreenBox& box) {
            return box.x1 <= score.x0 + 0.5f || box.y1 <= columnFoot + 0.5f;
        };
        for (int frame = 0; frame < 8 * 30; ++frame)
        {
            hunt.Frame();
            const float ceiling = UnderTheTopBoxes(hunt, hud);
            for (const char* name : {"ShieldedHeli01", "HeliBoss01"})
            {
                GameCharacter* heli = FirstNamed(name);
                ASSERT_NE(nullptr, heli) << name << " left";
                ScreenBox box;
                ASSERT_TRUE(DrawnBoxOf(heli, &box, GetGame()->GetCamera(0), &heli->GetHealthBar()));
                if (std::string(name) == "HeliBoss01")
                {
                    const ScreenBox bar = BarBox(heli);
                    ASSERT_LE(bar.y1, ceiling + 0.5f)
                        << "the boss's bar is under the HUD's top boxes: " << Describe(bar);
                    ASSERT_TRUE(clearOfTheSide(bar)) << "the boss's bar is behind the HUD's right side: " << Describe(bar);
                }
                ASSERT_LE(box.y1, ceiling + 0.5f) << name << " hovers under the HUD's top boxes: " << Describe(box);
                ASSERT_TRUE(clearOfTheSide(box)) << name << " hovers behind the HUD's right side: " << Describe(box);
                ASSERT_GE(box.x0, 0.0f) << name << " is off the screen: " << Describe(box);
                ASSERT_GE(box.y0, 0.0f) << name << " is off the screen: " << Describe(box);
            }
        }

        // The shielded helicopter brought down first (it hovers where the boss does), then a
        // shot at the boss: its health falls, and its bar shows the loss on the frame, in view.
        GameCharacter* player = hunt.Game()->GetPlayerCharacter();
        ASSERT_NE(nullptr, player);
        static const TypeId kShot('p', 'r', 'o', 'j');
        GameCharacter* shielded = FirstNamed("ShieldedHeli01");
        ASSERT_TRUE(hunt.RunUntil([&]() { return shielded->CanTakeHit(player, &kShot) != 0; }, 10 * 30));
        shielded->TakeHit(player, &kShot, "Bullet", 0, shielded->GetHealth(), 1, nullptr, nullptr, nullptr, 1, nullptr,
                          nullptr);
        ASSERT_TRUE(hunt.RunUntil([&]() { return FirstNamed("ShieldedHeli01") == nullptr; }, 10 * 30))
            << "the shielded helicopter stayed";
        GameCharacter* boss = FirstNamed("HeliBoss01");
        ASSERT_NE(nullptr, boss);
        const int32_t full = boss->GetHealth();
        const unsigned char fullColour[3] = {255, 202, 0};
        const unsigned char emptyColour[3] = {255, 24, 0};
        const float inset = 3.0f * PixelsPerHudPixel();
        ScreenBox bar = BarBox(boss);
        EXPECT_TRUE(OnTheScreen(bar)) << "the boss's health bar is off the screen: " << Describe(bar);
        Frame frame = hunt.Redraw();
        EXPECT_GT(ColourShare(frame, bar, inset, fullColour), 0.7) << "the boss's full health bar is not drawn";
        EXPECT_GT(0.02, ColourShare(frame, bar, inset, emptyColour)) << "the unhurt boss's bar shows loss";
        for (int tries = 0; tries < 6 && boss->GetHealth() == full; ++tries)
        {
            DragSightsTo(hunt, hud, [&](Vector2* at) {
                *at = MiddleAhead(boss);
                return boss->IsActive();
            }, 300);
            hunt.TapNode(hud->GetFireButton().GetButton());
            hunt.Frames(30);
        }
        ASSERT_LT(boss->GetHealth(), full) << "no shot hit the boss";
        // The share it lost shows in the bar's empty colour.
        const double lost = double(full - boss->GetHealth()) / double(full);
        bar = BarBox(boss);
        EXPECT_TRUE(OnTheScreen(bar)) << "the boss's health bar is off the screen: " << Describe(bar);
        frame = hunt.Redraw();
        EXPECT_TRUE(WritePNG(frames + "/BossHit_" + size + ".png", frame));
        EXPECT_GT(ColourShare(frame, bar, inset, emptyColour), 0.5 * lost)
            << "the hit does not show on the boss's bar " << Describe(bar) << " lost " << lost << " level "
            << boss->GetHealthBar().GetLevel();
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// Vehicles and their crews
// ---------------------------------------------------------------------------

/// The crew member is drawn at its seat on the vehicle: its picture stands in the vehicle's,
/// its bottom below the vehicle's top and above its bottom, and within its width.
::testing::AssertionResult Seated(ScriptedHunt& hunt, GameCharacter* crew, GameCharacter* vehicle)
{
    ScreenBox seat;
    ScreenBox ride;
    if (!PictureBox(hunt, crew, &seat) || !PictureBox(hunt, vehicle, &ride))
        return ::testing::AssertionFailure() << "no picture";
    if (seat.y0 < ride.y0 || seat.y0 > ride.y1 - 4.0f * PixelsPerHudPixel() || seat.CentreX() < ride.x0 ||
        seat.CentreX() > ride.x1)
        return ::testing::AssertionFailure() << crew->GetNameId().name.CStr() << " " << Describe(seat) << " is not on "
                                             << vehicle->GetNameId().name.CStr() << " " << Describe(ride);
    return ::testing::AssertionSuccess();
}

/// The vehicle's picture stands on the ground: its bottom on the ground's top line.
::testing::AssertionResult OnTheGround(ScriptedHunt& hunt, GameCharacter* vehicle)
{
    ScreenBox box;
    if (!PictureBox(hunt, vehicle, &box))
        return ::testing::AssertionFailure() << "no picture";
    const float ground = WorldToPixels(Vector2(vehicle->GetWorldPosition()[0], 64.0f)).y;
    if (std::fabs(box.y0 - ground) > 4.0f * PixelsPerHudPixel())
        return ::testing::AssertionFailure() << vehicle->GetNameId().name.CStr() << " " << Describe(box)
                                             << " does not stand on the ground at " << ground;
    return ::testing::AssertionSuccess();
}

/// The share of the band along the bottom of the vehicle's picture (its wheels or tracks, a
/// fifth of its height) that the picture changes on the frame: the frame drawn as it stands and
/// with the picture hidden. -1 while the band is not wholly on the screen.
double BottomShown(ScriptedHunt& hunt, GameCharacter* vehicle)
{
    ScreenBox box;
    KestSpriteHandle* body = vehicle->GetCurrentBehaviour() ? vehicle->GetCurrentBehaviour()->GetBodySprite() : nullptr;
    if (!body || !PictureBox(hunt, vehicle, &box))
        return -1.0;
    box.y1 = box.y0 + 0.2f * box.Height();
    if (!OnTheScreen(box))
        return -1.0;
    const Frame shown = hunt.Redraw();
    KestSceneNode::SetVisible(body, false);
    const Frame hidden = hunt.Redraw();
    KestSceneNode::SetVisible(body, true);
    hunt.Redraw();
    const float scale = float(shown.width) / ScreenWide();
    int pixels = 0;
    int changed = 0;
    for (int y = int(std::ceil(box.y0 * scale)); y < int(std::floor(box.y1 * scale)); ++y)
        for (int x = int(std::ceil(box.x0 * scale)); x < int(std::floor(box.x1 * scale)); ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            ++pixels;
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24)
                ++changed;
        }
    return pixels ? double(changed) / pixels : 0.0;
}

TEST(VehicleCrewPlacementTest, TheTanksStandOnTheGroundAndTheGunnerComesOutOfTheHatch)
{
    if (!PlayTheMissionAtEachSize([](const TiXmlElement* mission) { return PlaysLevel(mission, "Against the Clock"); },
                                  [](ScriptedHunt& hunt, const std::string&) {
        ASSERT_TRUE(hunt.RunUntil([&]() { return FirstNamed("Tank01") && FirstNamed("MiniTrackTank01"); }, 30 * 30));
        hunt.Frames(30);
        // Through the tanks' shelling of the ground: the shells leave it, and the tanks on it.
        int gunnerOut = 0;
        bool gunnerShown = false;
        double tracks[2] = {-1.0, -1.0};
        for (int frame = 0; frame < 35 * 30; ++frame)
        {
            hunt.Frame();
            GameCharacter* tank = FirstNamed("Tank01");
            for (GameCharacter* vehicle : {tank, FirstNamed("MiniTrackTank01")})
            {
                if (vehicle)
                {
                    ASSERT_TRUE(OnTheGround(hunt, vehicle)) << "at frame " << frame;
                    if (frame % 15 == 0)
                    {
                        double& best = vehicle == tank ? tracks[0] : tracks[1];
                        best = std::max(best, BottomShown(hunt, vehicle));
                    }
                }
            }
            GameCharacter* gunner = FirstNamed("Tank01Gunner");
            if (tank && gunner && gunner->GetCurrentBehaviour() &&
                std::string(gunner->GetCurrentBehaviour()->GetKey()) == "TankGunnerShoot")
            {
                ++gunnerOut;
                ASSERT_TRUE(Seated(hunt, gunner, tank)) << "at frame " << frame;
                // Out of the hatch and wholly on the screen, the frame shows the gunner.
                ScreenBox box;
                if (!gunnerShown && PictureBox(hunt, gunner, &box) && OnTheScreen(box))
                    gunnerShown = hunt.LookFor(gunner->GetCurrentBehaviour()->GetBodySprite(), nullptr,
                                               GetGame()->GetCamera(0))
                                      .changed > 0.2;
            }
        }
        EXPECT_LT(30, gunnerOut) << "the gunner hardly came out";
        EXPECT_TRUE(gunnerShown) << "the gunner out of the hatch never showed on the screen";
        // Each tank drives into the open view, its tracks drawn over the ground.
        EXPECT_LT(0.3, tracks[0]) << "Tank01's tracks never showed on the screen (" << tracks[0] << ")";
        EXPECT_LT(0.3, tracks[1]) << "MiniTrackTank01's tracks never showed on the screen (" << tracks[1] << ")";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(VehicleCrewPlacementTest, TheBikesCrewRideOnItAndGoDownWithIt)
{
    static const std::string frames = FramesFolder("EnemyPlacement/Bike");
    if (!PlayTheMissionAtEachSize([](const TiXmlElement* mission) { return PlaysLevel(mission, "Enemy Run"); },
                                  [&](ScriptedHunt& hunt, const std::string& size) {
        ASSERT_TRUE(hunt.RunUntil([&]() {
            return FirstNamed("Motorbike01") && FirstNamed("Motorbike01Rider") && FirstNamed("Motorbike01Gunner");
        }, 30 * 30));
        // Landed from where it came in.
        hunt.Frames(30);
        GameCharacter* bike = FirstNamed("Motorbike01");
        GameCharacter* rider = FirstNamed("Motorbike01Rider");
        GameCharacter* gunner = FirstNamed("Motorbike01Gunner");
        ASSERT_TRUE(bike && rider && gunner);
        // Riding on into view, the crew at their seats; once each of the three is wholly on the
        // screen, the frame shows it there.
        std::vector<GameCharacter*> unseen = {bike, rider, gunner};
        for (int frame = 0; frame < 10 * 30 && (frame < 3 * 30 || !unseen.empty()); ++frame)
        {
            hunt.Frame();
            ASSERT_TRUE(OnTheGround(hunt, bike)) << "at frame " << frame;
            ASSERT_TRUE(Seated(hunt, rider, bike)) << "at frame " << frame;
            ASSERT_TRUE(Seated(hunt, gunner, bike)) << "at frame " << frame;
            for (auto it = unseen.begin(); it != unseen.end();)
            {
                ScreenBox box;
                if (PictureBox(hunt, *it, &box) && OnTheScreen(box) &&
                    hunt.LookFor((*it)->GetCurrentBehaviour()->GetBodySprite(), nullptr, GetGame()->GetCamera(0))
                            .changed > 0.2)
                    it = unseen.erase(it);
                else
                    ++it;
            }
        }
        for (GameCharacter* unshown : unseen)
            ADD_FAILURE() << unshown->GetNameId().name.CStr() << " never showed on the screen as the bike rode in";

        // Wrecked by a killing shot: its crew are killed with it and stay on the wreck while
        // they show, and leave play with it.
        GameCharacter* player = hunt.Game()->GetPlayerCharacter();
        ASSERT_NE(nullptr, player);
        static const TypeId kShot('p', 'r', 'o', 'j');
        bike->TakeHit(player, &kShot, "Bullet", 0, bike->GetHealth(), 1, nullptr, nullptr, nullptr, 1, nullptr,
                      nullptr);
        int shown = 0;
        for (int frame = 0; frame < 3 * 30; ++frame)
        {
            hunt.Frame();
            const std::vector<GameCharacter*> about = ActiveCharacters();
            const auto here = [&](GameCharacter* c) { return std::find(about.begin(), about.end(), c) != about.end(); };
            if (!here(bike))
                break;
            if (frame == 10)
            {
                EXPECT_TRUE(WritePNG(frames + "/BikeWreck_" + size + ".png", hunt.Redraw()));
            }
            for (GameCharacter* crew : {rider, gunner})
            {
                if (!here(crew) || !crew->IsActive())
                    continue;
                EXPECT_GT(1, crew->GetHealth()) << crew->GetNameId().name.CStr() << " outlived the bike";
                ++shown;
                ASSERT_TRUE(Seated(hunt, crew, bike)) << "after the wreck, at frame " << frame;
            }
        }
        EXPECT_LT(0, shown) << "the crew never showed on the wreck";
        hunt.Frames(3 * 30);
        const std::vector<GameCharacter*> about = ActiveCharacters();
        for (GameCharacter* crew : {rider, gunner})
            EXPECT_TRUE(std::find(about.begin(), about.end(), crew) == about.end() || !crew->IsActive() ||
                        crew->GetHealth() < 1)
                << crew->GetNameId().name.CStr() << " stayed in play after the wreck";
    }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
