// The hunt's play area as a player sees it: nothing that can be shot (a creature, an enemy, a
// vehicle and its crew, what flies: the birds, the helicopters, the super sheep; a range target,
// a soy-milk carton) is drawn behind any of the HUD's boxes (Fire, Load, Gun, the gun boxes, the
// Time and Score boxes, the pause button, the tallies, the coins), wherever the sights take the
// view. The real program on data/, headless, at both window sizes, its clock set by hand and
// nothing but touches: from the title menu into a creature hunt (a herd running the level's
// length), the upper flock's hunt, two enemy hunts (the motorbike, the jeep, the super sheep
// and the helicopter; the tanks with the gunner out of the hatch, the shielded helicopter and
// the boss against the clock) and a range hunt, the sights swept from one end of the view to
// the other and onto whatever is drawn furthest right.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/Objects/DabbetHunterAnimals.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The HUD's buttons and boxes down the right that stand over the play area: Fire, Load,
/// Gun (shown only to a hunter who carries a second gun) and the two gun boxes, each where
/// it is shown.
std::vector<DrawnThing> PlayAreaHudBoxes(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    const std::pair<const char*, KestSceneNode*> nodes[] = {
        {"Fire", hud->GetFireButton().GetButton()},
        {"Load", hud->GetReloadButton().GetButton()},
        {"Gun", hud->GetSwitchButton().GetButton()},
        {"the gun in use's box", hud->GetWeaponBox(1).GetButton()},
        {"the other gun's box", hud->GetWeaponBox(0).GetButton()}};
    std::vector<DrawnThing> out;
    for (const auto& node : nodes)
    {
        DrawnThing thing;
        thing.what = node.first;
        if (node.second && node.second->GetState() == kSceneNodePlaying && node.second->IsWorldVisible() &&
            run.ScreenBoxOf(node.second, &thing.box))
            out.push_back(thing);
    }
    return out;
}

/// Every box the HUD shows over the play area: those down the right and along the bottom,
/// the Time and Score boxes, the pause button, each tally and the coins (the stats bar's
/// counters in the top right).
std::vector<DrawnThing> PlayAreaEveryHudBox(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    std::vector<DrawnThing> out = PlayAreaHudBoxes(run, hud);
    std::vector<std::pair<std::string, KestSceneNode*>> nodes = HudTopStrip(run, hud);
    if (KestSceneNode* grid = hud->GetTallies().GetGrid())
        for (int i = 0; i < grid->GetChildCount(); ++i)
            nodes.push_back({"a tally", grid->GetChild(i)});
    for (const DrawnThing& box : ShownHudBoxes(nodes))
        out.push_back(box);
    return out;
}

/// What can be shot and is drawn on the screen, while a shot can still hit it: every living
/// character but the hunter, whatever it is (a creature, an enemy, a vehicle and its crew, what
/// flies), by its picture; every range target that stands up or is turning up; every soy-milk
/// carton up.
std::vector<DrawnThing> PlayAreaShootables(ScriptedHunt& run)
{
    std::vector<DrawnThing> out;
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    GameCharacter* hunter = run.Game()->GetPlayerCharacter();
    for (GameCharacter* character : ActiveCharacters())
    {
        if (character == hunter || !character->IsActive() || character->GetHealth() < 1)
            continue;
        auto* hunted = NodeCast<DabbetHunterGameCharacter>(character);
        if (hunted && (hunted->IsInKind(HuntKind::Death()) || hunted->IsInKind(HuntKind::DeathEnter())))
            continue;
        // An enemy's wreck (a vehicle burning out) is no longer something to shoot. A bike that
        // spins off stays in: nothing is shot here, so it should never lose its riders and leap.
        if (character->IsInBehaviourKey(TypeName("Death")))
            continue;
        // The tank's gunner inside its tank is not drawn and cannot be hit.
        behaviour* current = character->GetCurrentBehaviour();
        if (!current || current->BlocksFiring() ||
            (NodeCast<DabbetHunterEnemyTank01Gunner>(character) && !character->CanTakeHit(nullptr, nullptr)))
            continue;
        KestSpriteHandle* body = current->GetBodySprite();
        DrawnThing thing;
        if (DrawnBodyOf(run, character, body, screen, &thing))
            out.push_back(thing);
    }
    ForEachLiveObject(TypeId('s', 'g', 't', 'a'), [&](ResourceContainer* resource) {
        auto* target = NodeCast<DabbetHunterShootingGalleryTarget>(resource);
        if (!target || target->GetState() != kSceneNodePlaying ||
            (target->GetTargetState() != DabbetHunterShootingGalleryTarget::kUp &&
             target->GetTargetState() != DabbetHunterShootingGalleryTarget::kFlippingUp))
            return;
        DrawnThing thing;
        thing.what = "a range target";
        if (DrawnBoxOf(target, &thing.box, GetGame()->GetCamera(0)) && BoxesOverlap(thing.box, screen))
            out.push_back(thing);
    });
    ForEachLiveObject(TypeId('s', 'm', 'l', 't'), [&](ResourceContainer* resource) {
        auto* carton = NodeCast<SoyMilkLevelTimerModifier>(resource);
        if (!carton || carton->GetState() != kSceneNodePlaying ||
            carton->GetPickupState() != SoyMilkLevelTimerModifier::kUp)
            return;
        DrawnThing thing;
        thing.what = "a soy-milk carton";
        if (DrawnBoxOf(carton, &thing.box, GetGame()->GetCamera(0)) && BoxesOverlap(thing.box, screen))
            out.push_back(thing);
    });
    return out;
}

bool PlayAreaBodyBox(ScriptedHunt& run, GameCharacter* character, ScreenBox* box);

/// A vehicle with a health bar (on the ground or in the air); null for any other character.
DabbetHunterEnemy* PlayAreaBarredVehicle(GameCharacter* character)
{
    if (auto* jeep = NodeCast<DabbetHunterEnemyJeep01>(character))
        return jeep;
    if (auto* tank = NodeCast<DabbetHunterEnemyTank01>(character))
        return tank;
    if (auto* mini = NodeCast<DabbetHunterEnemyMiniTrackTank01>(character))
        return mini;
    if (auto* bike = NodeCast<DabbetHunterEnemyMotorbike01>(character))
        return bike;
    return DabbetHunterEnemyHeliBase::AsHelicopter(character);
}

/// The gauge of the character's health bar on the screen, while the bar shows; false otherwise.
bool PlayAreaGaugeBox(ScriptedHunt& run, GameCharacter* character, ScreenBox* box)
{
    HealthBar* bar = &character->GetHealthBar();
    // The gauge is the bar's primitive node, its one child.
    KestSceneNode* gauge = bar->GetChildCount() > 0 ? bar->GetChild(0) : nullptr;
    if (!gauge || !bar->IsWorldVisible() || bar->GetState() != kSceneNodePlaying ||
        !run.ScreenBoxOf(gauge, box, GetGame()->GetCamera(0)))
        return false;
    // The node's bounds reach from its origin to the gauge (100 by 20 around its centre): the
    // gauge is the top 20 of them, as wide as they are.
    box->y0 = box->y1 - box->Width() * 20.0f / 100.0f;
    return true;
}

/// Watches the frames: each shootable thing drawn is checked against the HUD's boxes.
class PlayAreaWatch
{
public:
    PlayAreaWatch(ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& where, bool bars = false)
        : m_Run(run), m_Hud(hud), m_Where(where), m_WatchesBars(bars)
    {
    }

    void Look()
    {
        const std::vector<DrawnThing> hudBoxes = PlayAreaEveryHudBox(m_Run, m_Hud);
        if (m_WatchesBars)
            LookAtBars(hudBoxes);
        float column = 1e9f;
        for (const DrawnThing& box : PlayAreaHudBoxes(m_Run, m_Hud))
            column = std::min(column, box.box.x0);
        for (const DrawnThing& thing : PlayAreaShootables(m_Run))
        {
            if (m_LeavesOut && m_LeavesOut(thing))
                continue;
            ++m_Seen;
            // Drawn where the HUD's buttons and boxes stand: right of the leftmost of them.
            if (thing.box.x1 > column)
                ++m_SeenOnTheRight;
            for (const DrawnThing& box : hudBoxes)
            {
                if (!BoxesOverlap(thing.box, box.box))
                    continue;
                ++m_Hidden;
                if (m_Faults.size() < 12)
                    m_Faults.push_back(m_Where + ": " + thing.what + " " + DescribeBox(thing.box) + " is behind " +
                                       box.what + " " + DescribeBox(box.box));
            }
        }
    }

    void Frames(int count)
    {
        for (int i = 0; i < count && m_Run.TopIs("World"); ++i)
        {
            m_Run.Frame();
            Look();
        }
    }

    /// What the watch leaves out of its count (the rest is watched against every box).
    void LeaveOut(const std::function<bool(const DrawnThing&)>& leftOut) { m_LeavesOut = leftOut; }
    int Seen() const { return m_Seen; }
    int SeenOnTheRight() const { return m_SeenOnTheRight; }
    int Hidden() const { return m_Hidden; }
    const std::vector<std::string>& Faults() const { return m_Faults; }
    int BarsSeen() const { return m_BarsSeen; }
    int BarFaultCount() const { return m_BarFaultCount; }
    const std::vector<std::string>& BarFaults() const { return m_BarFaults; }

private:
    /// Each vehicle's health bar drawn on the screen stands clear of every HUD box and under
    /// the screen's top; a helicopter drawn whole on the screen, clear of the boxes and alive,
    /// shows its bar.
    void LookAtBars(const std::vector<DrawnThing>& hudBoxes)
    {
        KestGraphics* graphics = GetEngineGraphics();
        const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
        for (GameCharacter* character : ActiveCharacters())
        {
            DabbetHunterEnemy* vehicle = PlayAreaBarredVehicle(character);
            if (!vehicle)
                continue;
            const std::string name = character->GetNameId().name.CStr();
            ScreenBox gauge;
            const bool shown = PlayAreaGaugeBox(m_Run, character, &gauge) && BoxesOverlap(gauge, screen);
            if (shown)
            {
                ++m_BarsSeen;
                if (gauge.y1 > screen.y1 + 0.5f)
                    BarFault(name + "'s bar " + DescribeBox(gauge) + " is cut by the screen's top edge");
                for (const DrawnThing& box : hudBoxes)
                    if (BoxesOverlap(gauge, box.box))
                        BarFault(name + "'s bar " + DescribeBox(gauge) + " is behind " + box.what + " " +
                                 DescribeBox(box.box));
            }
            ScreenBox body;
            int& inView = m_HeliInView[name];
            if (!DabbetHunterEnemyHeliBase::AsHelicopter(character) || !PlayAreaBodyBox(m_Run, character, &body) ||
                body.x0 < screen.x0 || body.x1 > screen.x1 || body.y0 < screen.y0 || body.y1 > screen.y1)
            {
                inView = 0;
                continue;
            }
            bool clear = true;
            for (const DrawnThing& box : hudBoxes)
                clear = clear && !BoxesOverlap(body, box.box);
            inView = clear ? inView + 1 : 0;
            // The bar follows the view a step behind as the view scrolls a helicopter in.
            if (!shown && inView > 3)
                BarFault(name + " " + DescribeBox(body) + " is whole in view, clear of the HUD, and shows no health bar",
                         true);
        }
    }

    /// Up to six of each kind of fault are kept: bars out of place, bars missing.
    void BarFault(const std::string& what, bool missing = false)
    {
        ++m_BarFaultCount;
        int& kept = missing ? m_MissingKept : m_MisplacedKept;
        if (kept < 6)
        {
            ++kept;
            m_BarFaults.push_back(m_Where + ": " + what);
        }
    }

    ScriptedHunt& m_Run;
    DabbetHunterHUD* m_Hud;
    std::string m_Where;
    std::function<bool(const DrawnThing&)> m_LeavesOut;
    bool m_WatchesBars;
    std::map<std::string, int> m_HeliInView;  // by name: the looks in a row it was whole in the open view
    int m_BarsSeen = 0;
    int m_BarFaultCount = 0;
    int m_MisplacedKept = 0;
    int m_MissingKept = 0;
    std::vector<std::string> m_BarFaults;
    int m_Seen = 0;
    int m_SeenOnTheRight = 0;
    int m_Hidden = 0;
    std::vector<std::string> m_Faults;
};

/// The shootable thing drawn furthest right, its middle in HUD space; false without one.
bool PlayAreaRightmost(ScriptedHunt& run, Vector2* at)
{
    const std::vector<DrawnThing> things = PlayAreaShootables(run);
    if (things.empty())
        return false;
    const DrawnThing* right = &things.front();
    for (const DrawnThing& thing : things)
        if (thing.box.x1 > right->box.x1)
            right = &thing;
    // Engine pixels (origin bottom left) to the HUD's space: the touch point's inverse.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    if (!TouchPointOf(Vector2(0.0f, 0.0f), &x0, &y0) || !TouchPointOf(Vector2(100.0f, 100.0f), &x1, &y1) ||
        x1 == x0 || y1 == y0)
        return false;
    *at = Vector2((right->box.CentreX() - x0) * 100.0f / (x1 - x0), (right->box.CentreY() - y0) * 100.0f / (y1 - y0));
    return true;
}

/// The sights swept across the view: held at its right end low and high, onto the thing
/// furthest right, then to the left end; every frame watched.
void PlayAreaSweep(ScriptedHunt& run, DabbetHunterHUD* hud, PlayAreaWatch& watch, int rounds)
{
    // Far past the screen's edge: the sights stop at the edge of the HUD and the view with them.
    const Vector2 goals[] = {Vector2(5000.0f, 90.0f), Vector2(5000.0f, 200.0f), Vector2(-5000.0f, 120.0f)};
    for (int round = 0; round < rounds && run.TopIs("World"); ++round)
    {
        for (const Vector2& goal : goals)
        {
            DragSightsTo(run, hud, [&](Vector2* at) {
                watch.Look();
                *at = goal;
                return run.TopIs("World");
            }, 90);
            watch.Frames(60);
            if (goal.x > 0.0f)
            {
                DragSightsTo(run, hud, [&](Vector2* at) {
                    watch.Look();
                    return run.TopIs("World") && PlayAreaRightmost(run, at);
                }, 120);
                watch.Frames(30);
            }
        }
    }
}

struct PlayAreaCase
{
    const char* name;  // the hunt: the herd's (a stampede), the enemy run, the tanks' (against the clock), the range
    int missionsDone;  // the series missions before the hunt's own
};

/// Plays the selected hunt at each window size: the player's documents written by prepare,
/// the hunt entered and its HUD found before play runs. Skips without headless OpenGL.
void PlayAtEachWindowSize(const std::function<void(const std::string& documents)>& prepare,
                          const std::function<void(ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& size)>& play)
{
    if (!RunAtEachWindowSize(prepare, [&](ScriptedHunt& run, const std::string& size) {
            EnterTheSelectedHunt(run);
            if (::testing::Test::HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            play(run, hud, size);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

/// The documents of a player who has done the first missionsDone series missions.
std::function<void(const std::string& documents)> PlayAreaSeriesDone(int missionsDone)
{
    return [missionsDone](const std::string& documents) { WriteCompletedSeriesMissions(documents, missionsDone); };
}

class PlayAreaTest : public ::testing::TestWithParam<PlayAreaCase>
{
};

TEST_P(PlayAreaTest, NothingThatCanBeShotIsDrawnBehindAnyOfTheHudsBoxes)
{
    const PlayAreaCase hunt = GetParam();
    PlayAtEachWindowSize(PlayAreaSeriesDone(hunt.missionsDone), [&](ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& size) {
            // The HUD slides in and the first creatures come.
            run.Frames(90);
            PlayAreaWatch watch(run, hud, std::string(hunt.name) + " at " + size);
            PlayAreaSweep(run, hud, watch, 4);
            EXPECT_TRUE(WritePNG(FramesFolder(std::string("PlayArea-") + hunt.name + "-" + size) + "/View.png", run.Redraw()));
            EXPECT_EQ(0, watch.Hidden()) << Lines("drawn behind the HUD:", watch.Faults());
            // The sweep showed things where the HUD's column stands, or it proves nothing.
            EXPECT_LT(60, watch.SeenOnTheRight()) << "of " << watch.Seen() << " seen at " << size;
            EXPECT_TRUE(run.TopIs("World")) << Lines("the hunt ended early; the top states:", run.TopStates());
        });
}

/// The body picture of a living character on the screen, through the world camera; false
/// when it is not drawn.
bool PlayAreaBodyBox(ScriptedHunt& run, GameCharacter* character, ScreenBox* box)
{
    if (!character || !character->IsActive() || character->GetHealth() < 1)
        return false;
    behaviour* current = character->GetCurrentBehaviour();
    if (!current || current->BlocksFiring())
        return false;
    KestSpriteHandle* body = current->GetBodySprite();
    return body && body->IsWorldVisible() && run.ScreenBoxOf(body, box, GetGame()->GetCamera(0));
}

/// How often each helicopter was seen: its picture whole on the screen and clear of the HUD's
/// boxes, and its health bar on the screen.
struct BarSightings
{
    int inView = 0;
    int bars = 0;
};

/// Each helicopter's health bar drawn stands under the screen's top edge, clear of the HUD's boxes, just
/// over its character's picture in view (or on it); what is found otherwise goes to faults.
/// Counts, by the helicopter's name, the frames it was seen whole clear of the HUD and those its bar
/// was seen; answers how many bars it saw on the screen.
int Bars(ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& when, std::vector<std::string>* faults,
         std::map<std::string, BarSightings>* sightings)
{
    int seen = 0;
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    // Just over: the tank's stands over its gunner's head out of the hatch.
    const float near = 28.0f * screen.y1 / 320.0f;
    const std::vector<DrawnThing> boxes = PlayAreaEveryHudBox(run, hud);
    for (GameCharacter* character : ActiveCharacters())
    {
        if (!NodeCast<DabbetHunterEnemyHeli01>(character) && !NodeCast<DabbetHunterEnemyShieldedHeli01>(character) &&
            !NodeCast<DabbetHunterEnemyHeliBoss01>(character))
            continue;
        BarSightings& sighting = (*sightings)[character->GetNameId().name.CStr()];
        ScreenBox whole;
        if (PlayAreaBodyBox(run, character, &whole) && whole.x0 >= screen.x0 && whole.x1 <= screen.x1 &&
            whole.y0 >= screen.y0 && whole.y1 <= screen.y1)
        {
            bool clear = true;
            for (const DrawnThing& hudBox : boxes)
                clear = clear && !BoxesOverlap(whole, hudBox.box);
            if (clear)
                ++sighting.inView;
        }
        HealthBar* bar = &character->GetHealthBar();
        ScreenBox box;
        // The gauge is the bar's primitive node, its one child.
        KestSceneNode* gauge = bar->GetChildCount() > 0 ? bar->GetChild(0) : nullptr;
        if (!gauge || !bar->IsWorldVisible() || bar->GetState() != kSceneNodePlaying ||
            !run.ScreenBoxOf(gauge, &box, GetGame()->GetCamera(0)) || !BoxesOverlap(box, screen) ||
            faults->size() >= 8)
            continue;
        // The node's bounds reach from its origin to the gauge (100 by 20 around its centre,
        // which lies over the origin): the gauge is the top 20 of them, as wide as they are.
        box.y0 = box.y1 - box.Width() * 20.0f / 100.0f;
        if (!BoxesOverlap(box, screen))
            continue;
        ++seen;
        ++sighting.bars;
        const std::string what = when + ": " + character->GetNameId().name.CStr() + "'s bar " + DescribeBox(box);
        ScreenBox body;
        if (!PlayAreaBodyBox(run, character, &body) || !BoxesOverlap(body, screen))
            faults->push_back(what + " is drawn without its character in view");
        else if (box.y0 > body.y1 + near || box.y1 < body.y0 || box.x1 < body.x0 || box.x0 > body.x1)
            faults->push_back(what + " is away from its character " + DescribeBox(body));
        else if (box.y1 > screen.y1)
            faults->push_back(what + " is cut by the screen's top edge");
        for (const DrawnThing& hudBox : boxes)
            if (BoxesOverlap(box, hudBox.box))
                faults->push_back(what + " is behind " + hudBox.what);
    }
    return seen;
}

class PlayAreaHelicopters : public ::testing::TestWithParam<PlayAreaCase>
{
};

// In the enemy run Heli01 and its gunner come; against the clock the shielded helicopter and the
// boss fly about the tanks: each one's health bar is drawn just over it while it is in view, and
// never alone, cut by the screen's top or behind a HUD box.
TEST_P(PlayAreaHelicopters, AHelicoptersHealthBarIsDrawnJustOverItInViewOrNotAtAll)
{
    const PlayAreaCase hunt = GetParam();
    PlayAtEachWindowSize(PlayAreaSeriesDone(hunt.missionsDone), [&](ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& size) {
            std::vector<std::string> bars;
            std::map<std::string, BarSightings> sightings;
            int seen = 0;
            for (int frame = 0; frame < 1200 && run.TopIs("World"); ++frame)
            {
                run.Frame();
                seen += Bars(run, hud, std::string(hunt.name) + " at " + size + " frame " + std::to_string(frame), &bars,
                             &sightings);
            }
            EXPECT_TRUE(WritePNG(FramesFolder(std::string("PlayAreaHelicopters-") + hunt.name + "-" + size) + "/End.png",
                                 run.Redraw()));
            EXPECT_LT(100, seen) << hunt.name << " at " << size << ": the helicopters' bars were seen too rarely";
            EXPECT_TRUE(bars.empty()) << Lines("health bars:", bars);
            // Each helicopter that holds in the open view for a while shows its health there most of the time.
            for (const auto& sighting : sightings)
            {
                if (sighting.second.inView < 120)
                    continue;
                EXPECT_LE(sighting.second.inView / 2, sighting.second.bars)
                    << hunt.name << " at " << size << ": " << sighting.first << " was seen whole clear of the HUD in "
                    << sighting.second.inView << " frames, its health bar in " << sighting.second.bars;
            }
        });
}

class PlayAreaVehicleBars : public ::testing::TestWithParam<PlayAreaCase>
{
};

// In the enemy run (the jeep, the bike, the helicopter) and against the clock (the tanks, the
// shielded helicopter, the boss), the sights held at each end of the view, high and low: each
// vehicle's health bar stays under the screen's top and clear of every HUD box, and a
// helicopter drawn whole in the open view is never without its bar.
TEST_P(PlayAreaVehicleBars, EachVehiclesHealthBarShowsClearOfTheHudsBoxes)
{
    const PlayAreaCase hunt = GetParam();
    PlayAtEachWindowSize(PlayAreaSeriesDone(hunt.missionsDone), [&](ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& size) {
            run.Frames(90);
            PlayAreaWatch watch(run, hud, std::string(hunt.name) + " at " + size, true);
            const Vector2 goals[] = {Vector2(5000.0f, 5000.0f), Vector2(5000.0f, -5000.0f), Vector2(0.0f, 160.0f),
                                     Vector2(-5000.0f, 5000.0f), Vector2(-5000.0f, -5000.0f)};
            for (int round = 0; round < 3 && run.TopIs("World"); ++round)
            {
                for (const Vector2& goal : goals)
                {
                    DragSightsTo(run, hud, [&](Vector2* at) {
                        watch.Look();
                        *at = goal;
                        return run.TopIs("World");
                    }, 90);
                    watch.Frames(60);
                }
            }
            EXPECT_TRUE(WritePNG(FramesFolder(std::string("PlayAreaBars-") + hunt.name + "-" + size) + "/View.png", run.Redraw()));
            EXPECT_EQ(0, watch.BarFaultCount()) << Lines("health bars:", watch.BarFaults());
            // Nor is a vehicle in the air (a jeep's jump, a bike's wreck leaping) drawn behind them.
            EXPECT_EQ(0, watch.Hidden()) << Lines("drawn behind the HUD:", watch.Faults());
            // Bars were seen, or this proves nothing.
            EXPECT_LT(100, watch.BarsSeen()) << hunt.name << " at " << size;
        });
}

INSTANTIATE_TEST_SUITE_P(SampleHunts, PlayAreaVehicleBars,
                         ::testing::Values(PlayAreaCase{"EnemyRun", 19}, PlayAreaCase{"Tanks", 20}),
                         [](const ::testing::TestParamInfo<PlayAreaCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SampleHunts, PlayAreaTest,
                         ::testing::Values(PlayAreaCase{"Herd", 5}, PlayAreaCase{"UpperFlock", 15}, PlayAreaCase{"EnemyRun", 19},
                                           PlayAreaCase{"Tanks", 20}, PlayAreaCase{"Range", 3}),
                         [](const ::testing::TestParamInfo<PlayAreaCase>& info) { return std::string(info.param.name); });
/// The enemy run's documents (the series up to it done) with the Field Gun bought and carried
/// beside the rifle.
void PlayAreaWriteTheEnemyRunWithTheFieldGun(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 19);
    WriteInventoryWithTheFieldGun(documents);
}

/// What the Field Gun is aimed at: a motorbike's rider or gunner (shot off, the wreck leaps),
/// else a jeep or a motorbike; of those with their bodies on the screen and health left, the
/// nearest the sights. Null without one.
GameCharacter* PlayAreaVehicleInView(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    GameCharacter* crew = nullptr;
    {
        KestGraphics* graphics = GetEngineGraphics();
        const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
        for (GameCharacter* character : ActiveCharacters())
        {
            ScreenBox body;
            if ((NodeCast<DabbetHunterEnemyMotorbike01Rider>(character) ||
                 NodeCast<DabbetHunterEnemyMotorbike01Gunner>(character)) &&
                PlayAreaBodyBox(run, character, &body) && BoxesOverlap(body, screen))
                crew = character;
        }
    }
    if (crew)
        return crew;
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    GameCharacter* nearest = nullptr;
    float best = 1e9f;
    for (GameCharacter* character : ActiveCharacters())
    {
        ScreenBox body;
        if ((!NodeCast<DabbetHunterEnemyJeep01>(character) && !NodeCast<DabbetHunterEnemyMotorbike01>(character)) ||
            !PlayAreaBodyBox(run, character, &body) || !BoxesOverlap(body, screen))
            continue;
        const float away = std::fabs(BodyMiddleOnHud(character).x - sights.x);
        if (away < best)
        {
            best = away;
            nearest = character;
        }
    }
    return nearest;
}

// The enemy run with the Field Gun in hand: its shells burst about each jeep and motorbike that
// comes into view (a jeep thrown up, a bike's crew shot off and the wreck leaping). Every frame,
// nothing alive or still to be hit, in the air or on the ground, is drawn behind the boxes
// along the top or the gun boxes down the right.
TEST(PlayAreaFieldGun, NothingThrownUpByItsShellsIsDrawnBehindTheHudsBoxes)
{
    PlayAtEachWindowSize(PlayAreaWriteTheEnemyRunWithTheFieldGun, [&](ScriptedHunt& run, DabbetHunterHUD* hud,
                                                                      const std::string& size) {
        run.Frames(60);
        ASSERT_TRUE(run.TapNode(hud->GetSwitchButton().GetButton())) << "no Gun button";
        GameCharacter* player = run.Game()->GetPlayerCharacter();
        ASSERT_NE(nullptr, player);
        ASSERT_TRUE(run.RunUntil(
            [&]() {
                WeaponHandle* gun = player->GetWeaponSlot(0).GetActiveWeapon();
                return gun && gun->GetWeaponInfo() && gun->GetWeaponInfo()->m_Name == "Field Gun";
            },
            60))
            << "the Field Gun is not in the hunter's hands";
        PlayAreaWatch watch(run, hud, "the enemy run with the Field Gun at " + size);
        int shots = 0;
        int frames = 0;
        int airborne = 0;  // frames a jeep or a motorbike was seen off the ground
        const auto look = [&]() {
            watch.Look();
            for (GameCharacter* character : ActiveCharacters())
                if ((NodeCast<DabbetHunterEnemyJeep01>(character) || NodeCast<DabbetHunterEnemyMotorbike01>(character)) &&
                    !character->IsGrounded())
                    ++airborne;
        };
        // A tap as ScriptedHunt's, its two frames watched too.
        const auto tap = [&](KestSceneNode* button) {
            float x = 0.0f;
            float y = 0.0f;
            if (!run.ScreenPoint(button, &x, &y))
                return;
            EngineTouchBegan("tap", x, y);
            run.Frame();
            look();
            EngineTouchEnded("tap");
            run.Frame();
            look();
            frames += 2;
        };
        for (int round = 0; round < 200 && frames < 3000 && run.TopIs("World"); ++round)
        {
            WeaponHandle* gun = player->GetWeaponSlot(0).GetActiveWeapon();
            if (gun && gun->GetAmmo() == 0 && !gun->IsChangingCartridge())
                tap(hud->GetReloadButton().GetButton());
            GameCharacter* vehicle = PlayAreaVehicleInView(run, hud);
            if (!vehicle)
            {
                // None in view: the view swept to the level's far end, then back to its start.
                const float goal = (round / 8) % 2 == 0 ? 5000.0f : -5000.0f;
                DragSightsTo(run, hud, [&](Vector2* at) {
                    look();
                    ++frames;
                    *at = Vector2(goal, 120.0f);
                    return run.TopIs("World") && !PlayAreaVehicleInView(run, hud);
                }, 60);
                continue;
            }
            KestStrongRef<GameCharacter> held(vehicle);
            DragSightsTo(run, hud, [&](Vector2* at) {
                look();
                ++frames;
                if (!vehicle->IsActive() || vehicle->GetHealth() < 1)
                    return false;
                *at = BodyMiddleOnHud(vehicle, 3.0f * float(kFrameSeconds));
                return run.TopIs("World");
            }, 60, nullptr, 10.0f);
            for (int burst = 0; burst < 4 && run.TopIs("World"); ++burst)
            {
                tap(hud->GetFireButton().GetButton());
                ++shots;
                for (int frame = 0; frame < 4 && run.TopIs("World"); ++frame, ++frames)
                {
                    run.Frame();
                    look();
                }
            }
        }
        EXPECT_TRUE(WritePNG(FramesFolder("PlayAreaFieldGun-" + size) + "/End.png", run.Redraw()));
        EXPECT_EQ(0, watch.Hidden()) << Lines("drawn behind the HUD:", watch.Faults());
        // Vehicles were fired at, and things were seen, or this proves nothing.
        EXPECT_LT(40, shots) << size;
        EXPECT_LT(300, watch.Seen()) << size;
        EXPECT_LT(30, airborne) << size << ": the vehicles were seen in the air too rarely";
        std::printf("[ figures ] %s: %d frames watched, %d shots, %d drawn things looked at, %d vehicle frames in the air\n",
                    size.c_str(), frames, shots, watch.Seen(), airborne);
    });
}

/// The pixels in the box where something is drawn over the panel: drawing it changes the frame
/// (shown against without), the panel draws there (without it against neither), and the panel
/// does not change what shows there while it is drawn (shown against the frame without the
/// panel). Four frames of one size.
int PlayAreaPixelsOver(const SampleGame::Frame& shown, const SampleGame::Frame& without,
                       const SampleGame::Frame& noPanel, const SampleGame::Frame& neither, const ScreenBox& box)
{
    for (const SampleGame::Frame* frame : {&without, &noPanel, &neither})
        if (shown.Empty() || frame->width != shown.width || frame->height != shown.height)
            return 0;
    const auto differ = [](const unsigned char* p, const unsigned char* q) {
        return std::abs(p[0] - q[0]) > 6 || std::abs(p[1] - q[1]) > 6 || std::abs(p[2] - q[2]) > 6;
    };
    const float scale = float(shown.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    int over = 0;
    for (int y = std::max(0, int(std::ceil(box.y0 * scale))); y < std::min(shown.height, int(std::floor(box.y1 * scale)));
         ++y)
        for (int x = std::max(0, int(std::ceil(box.x0 * scale)));
             x < std::min(shown.width, int(std::floor(box.x1 * scale))); ++x)
            if (differ(shown.At(x, y), without.At(x, y)) && differ(without.At(x, y), neither.At(x, y)) &&
                !differ(shown.At(x, y), noPanel.At(x, y)))
                ++over;
    return over;
}

class PlayAreaResults : public ::testing::TestWithParam<PlayAreaCase>
{
};

// The enemy hunts run out to their results with the sights held where the vehicles pass: from
// the moment the results screen comes until it has counted up, every few frames, the frame is
// drawn once as it is and once with every vehicle's health bar hidden; nothing changes over the
// results panel.
TEST_P(PlayAreaResults, NoHealthBarOfTheHuntIsDrawnOverTheResultsPanel)
{
    const PlayAreaCase hunt = GetParam();
    PlayAtEachWindowSize(PlayAreaSeriesDone(hunt.missionsDone), [&](ScriptedHunt& run, DabbetHunterHUD* hud, const std::string& size) {
            int huntFrames = 0;
            {
                UndrawnStretch undrawn(run);
                // The view swept along the level and back until the hunt ends.
                for (int round = 0; round < 200 && run.TopIs("World"); ++round)
                {
                    const float goal = round % 2 == 0 ? 5000.0f : -5000.0f;
                    DragSightsTo(run, hud, [&](Vector2* at) {
                        ++huntFrames;
                        *at = Vector2(goal, 200.0f);
                        return run.TopIs("World");
                    }, 120);
                    for (int frame = 0; frame < 90 && run.TopIs("World"); ++frame, ++huntFrames)
                        run.Frame();
                }
                ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); },
                                         200 * 30))
                    << Lines("the hunt never ended; the top states:", run.TopStates());
                if (run.TopIs("ExtendLevelTimeState"))
                {
                    GameState* offer = WaitFor<GameState>(run, "ExtendLevelTimeState", 30);
                    ASSERT_NE(nullptr, offer);
                    ASSERT_TRUE(run.Tap(&static_cast<ExtendLevelTimeState*>(offer)->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
                }
            }
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("LevelWin"); }, 300))
                << Lines("no results; the top states:", run.TopStates());
            ASSERT_EQ(*DabbetHunterPostHuntState::StaticType(), *run.Top()->GetType());
            auto* results = static_cast<DabbetHunterPostHuntState*>(run.Top());
            KestSceneNode* root = results->GetButton(DabbetHunterPostHuntState::kButtonHome);
            while (root && root->GetParent())
                root = root->GetParent();
            KestSceneNode* panel = FindNode(FindNode(root, TypeId('p', 'a', 'n', 'e')), TypeId('b', 'a', 'c', 'k'));
            ASSERT_NE(nullptr, panel);
            int looks = 0;
            int barsOverThePanel = 0;
            std::vector<std::string> faults;
            // From the results' first frame until a while after they have counted up.
            for (int frame = 0; frame < 600; ++frame)
            {
                run.Frame();
                if (frame % 6 != 0)
                    continue;
                ScreenBox back;
                if (!panel->IsWorldVisible() || !run.ScreenBoxOf(panel, &back))
                    continue;
                ++looks;
                // The vehicles' bars shown in the panel's box.
                std::vector<HealthBar*> bars;
                for (GameCharacter* character : ActiveCharacters())
                {
                    ScreenBox gauge;
                    if (PlayAreaBarredVehicle(character) && PlayAreaGaugeBox(run, character, &gauge) &&
                        BoxesOverlap(gauge, back))
                        bars.push_back(&character->GetHealthBar());
                }
                if (bars.empty())
                    continue;
                ++barsOverThePanel;
                // The panel lets the hunt show through: a bar under it changes the frame there
                // too, but the panel changes what it shows. A bar drawn over the panel is a pixel
                // the bar changes and the panel does not, where the panel draws.
                const SampleGame::Frame shown = run.Redraw();
                const auto showBars = [&](bool show) {
                    for (HealthBar* bar : bars)
                        KestSceneNode::SetVisible(bar, show);
                };
                showBars(false);
                const SampleGame::Frame noBars = run.Redraw();
                KestSceneNode::SetVisible(panel, false);
                const SampleGame::Frame neither = run.Redraw();
                showBars(true);
                const SampleGame::Frame noPanel = run.Redraw();
                KestSceneNode::SetVisible(panel, true);
                run.Redraw();
                const int changed = PlayAreaPixelsOver(shown, noBars, noPanel, neither, back);
                if (changed > 0 && faults.size() < 6)
                {
                    faults.push_back(std::string(hunt.name) + " at " + size + ", results frame " + std::to_string(frame) +
                                     ": " + std::to_string(changed) + " pixels of health bars over the panel " +
                                     DescribeBox(back));
                    WritePNG(FramesFolder(std::string("PlayAreaResults-") + hunt.name + "-" + size) + "/Bar" +
                                 std::to_string(frame) + ".png",
                             shown);
                }
            }
            EXPECT_TRUE(faults.empty()) << Lines("drawn over the results:", faults);
            EXPECT_LT(20, looks) << "the results panel was seen too rarely";
            std::printf("[ figures ] %s at %s: %d hunt frames, %d looks at the results panel, %d with a vehicle's bar in its box\n",
                        hunt.name, size.c_str(), huntFrames, looks, barsOverThePanel);
        });
}

INSTANTIATE_TEST_SUITE_P(SampleHunts, PlayAreaResults,
                         ::testing::Values(PlayAreaCase{"EnemyRun", 19}, PlayAreaCase{"Tanks", 20}),
                         [](const ::testing::TestParamInfo<PlayAreaCase>& info) { return std::string(info.param.name); });

/// The first living character of that name drawn on the screen, its body's box; false without
/// one.
bool PlayAreaDrawnNamed(ScriptedHunt& run, const char* name, ScreenBox* box)
{
    KestGraphics* graphics = GetEngineGraphics();
    const ScreenBox screen{0.0f, 0.0f, float(graphics->GetScreenWidth(5)), float(graphics->GetScreenHeight(5))};
    for (GameCharacter* character : ActiveCharacters())
        if (std::string(character->GetNameId().name.CStr()) == name && PlayAreaBodyBox(run, character, box) &&
            BoxesOverlap(*box, screen))
            return true;
    return false;
}

// Against the clock the tank comes with its gunner out of the hatch while the shielded
// helicopter and the boss fly about: where the view has no room to fly well above the tank,
// they hold beside it, not over the gunner, and the two are not gathered in one spot there.
TEST(PlayAreaHelicopters, TheyHoldApartAndNotOverTheTanksGunner)
{
    PlayAtEachWindowSize(PlayAreaSeriesDone(20), [&](ScriptedHunt& run, DabbetHunterHUD*, const std::string& size) {
            int both = 0;
            int gathered = 0;
            int overlapping = 0;
            int inARow = 0;
            int longest = 0;
            std::string longestEnd;
            int withGunner = 0;
            int overGunner = 0;
            std::vector<std::string> faults;
            for (int frame = 0; frame < 1500 && run.TopIs("World"); ++frame)
            {
                run.Frame();
                ScreenBox shielded;
                ScreenBox boss;
                ScreenBox gunner;
                const bool seenShielded = PlayAreaDrawnNamed(run, "ShieldedHeli01", &shielded);
                const bool seenBoss = PlayAreaDrawnNamed(run, "HeliBoss01", &boss);
                const bool seenGunner = PlayAreaDrawnNamed(run, "Tank01Gunner", &gunner);
                // Drawn over each other: their pictures overlap.
                if (seenShielded && seenBoss && BoxesOverlap(shielded, boss))
                {
                    ++overlapping;
                    if (++inARow > longest)
                    {
                        longest = inARow;
                        longestEnd = "frame " + std::to_string(frame) + ": the shielded helicopter " +
                                     DescribeBox(shielded) + ", the boss " + DescribeBox(boss);
                    }
                }
                else
                    inARow = 0;
                if (seenShielded && seenBoss)
                {
                    ++both;
                    // Gathered: the two at one spot (overlapping by half the narrower one's width
                    // or more), over the gunner.
                    const float across = std::min(shielded.x1, boss.x1) - std::max(shielded.x0, boss.x0);
                    const float sharedOverGunner = std::min({shielded.x1, boss.x1, gunner.x1}) -
                                                   std::max({shielded.x0, boss.x0, gunner.x0});
                    if (seenGunner && across >= 0.5f * std::min(shielded.Width(), boss.Width()) &&
                        sharedOverGunner > 0.0f)
                    {
                        ++gathered;
                        if (faults.size() < 6)
                            faults.push_back(size + " frame " + std::to_string(frame) + ": the shielded helicopter " +
                                             DescribeBox(shielded) + " and the boss " + DescribeBox(boss) +
                                             " over the gunner " + DescribeBox(gunner));
                    }
                }
                if (!seenGunner)
                    continue;
                // Over the gunner: across half its picture or more, hovering lower than its own height
                // over it.
                for (const ScreenBox* heli : {seenShielded ? &shielded : nullptr, seenBoss ? &boss : nullptr})
                {
                    if (!heli)
                        continue;
                    ++withGunner;
                    const float across = std::min(heli->x1, gunner.x1) - std::max(heli->x0, gunner.x0);
                    if (across > gunner.Width() * 0.5f && heli->y0 >= gunner.y0 && heli->y0 < gunner.y1 + heli->Height())
                    {
                        ++overGunner;
                        if (faults.size() < 12)
                            faults.push_back(size + " frame " + std::to_string(frame) + ": a helicopter " +
                                             DescribeBox(*heli) + " hovers over the gunner " +
                                             DescribeBox(gunner));
                    }
                }
            }
            EXPECT_TRUE(WritePNG(FramesFolder("PlayAreaHelicoptersApart-" + size) + "/End.png", run.Redraw()));
            // Both come and the gunner with them, or this proves nothing.
            EXPECT_LT(100, both) << size << ": the two helicopters were seen together too rarely";
            EXPECT_LT(100, withGunner) << size << ": the helicopters were seen with the tank's gunner too rarely";
            // Passing each other or the gunner on their way is allowed; holding there is not.
            EXPECT_GE(both / 10, gathered) << Lines("gathered:", faults);
            // Nor are they drawn over each other but as one flies past the other.
            EXPECT_GE(90, longest) << size << ": the two helicopters were drawn over each other for " << longest
                                   << " frames in a row, up to " << longestEnd;
            EXPECT_GE(both / 10, overlapping) << size << ": the two helicopters were drawn over each other in "
                                              << overlapping << " of the " << both << " frames they were seen together";
            EXPECT_GE(withGunner / 10, overGunner) << Lines("over the gunner:", faults);
        });
}

INSTANTIATE_TEST_SUITE_P(SampleHunts, PlayAreaHelicopters,
                         ::testing::Values(PlayAreaCase{"EnemyRun", 19}, PlayAreaCase{"Tanks", 20}),
                         [](const ::testing::TestParamInfo<PlayAreaCase>& info) { return std::string(info.param.name); });
}  // namespace
