// The hunt's enemies in the sample as a player meets them: the real program on data/, its
// clock set by hand, a fixed seed and nothing but touches, from the title menu through the
// theme select to the runner hunt and the timed hunt that the series missions lead to. Each
// level shows its enemies (by their definitions' names) doing what their classes do, their
// shots striking the hunter in his high seat (his blood and the damage shown on the frame; he
// stays put and outlasts them), one of them shot and scored, the HUD variant's rule (no
// contract tally) and the results after.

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
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <ostream>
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
    return SeriesGuidsBefore([&](const TiXmlElement* mission) {
        const char* level = mission->Attribute("LevelName");
        return level && levelName == level;
    });
}

/// Every active character of the World by its definition's name.
std::map<std::string, std::vector<GameCharacter*>> ActiveByName()
{
    std::map<std::string, std::vector<GameCharacter*>> out;
    for (GameCharacter* character : ActiveCharacters())
        out[character->GetNameId().name.CStr()].push_back(character);
    return out;
}

/// What an enemy shows of its attack in the sample's hunts (the hunter waits in his high seat
/// and never flies).
enum class Attack
{
    kNone,                // the worm and the sheep: nothing but their movement
    kAimsAhead,           // the player is on its right: both slots aim straight ahead, nothing fires
    kFlames,              // the flamethrower starts its weapon once near the view's right edge
    kArms,                // the rocket soldier arms near the view's right edge and aims ahead
    kFliesLeft,           // the super sheep flies left at 275 above the ground
    kFireRhythm,          // its fire timer is set again after a shot request (a shot handled)
    kIdlesAgainstWalker,  // the helicopter gunner idles (and bombs) against a player on foot
    kHatchCycle,          // the tank gunner climbs out, fires its bursts and climbs in again
    kShieldCycle,         // the shield holds off every hit for a while, then drops
};

struct EnemyCase
{
    const char* name;
    Attack attack;
    /// Shot by the player's character at the end of its checks (crews go with their vehicle).
    bool destroy;
    /// The vehicle a crew member rides (null for the others).
    const char* vehicle = nullptr;
    /// The name of the projectile its weapon launches (null for the unarmed): the enemy
    /// carries the weapon in its first slot, playing.
    const char* projectile = nullptr;
    /// Whether it fires in the sample's hunts: one of its projectiles leaves it and flies (the
    /// helicopter gunner shoots only at a flying hunter: it carries its gun and launches none).
    bool fires = false;
    /// Whether one of its shots is seen to strike the hunter (the mortar lobs short of him).
    bool strikes = false;
    /// The projectile it drops besides (the helicopter gunner's bomb), or null.
    const char* drops = nullptr;
};

/// How far a dropped bomb is seen to fall at least: the helicopter flies low under the HUD's
/// boxes at 480x320 (down to 36 over the ground), so its bomb meets the ground soon.
const float kBombFall = 20.0f;

struct LevelCase
{
    const char* level;
    const char* hud;
    /// The enemy that the sights are dragged onto and the fire button shoots.
    const char* shot;
    std::vector<EnemyCase> enemies;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.level;
}

/// Where the character's body box middle shows on the HUD.
Vector2 HudMiddle(GameCharacter* character)
{
    return BodyMiddleOnHud(character);
}

GameCharacter* FirstActive(const char* name)
{
    const auto all = ActiveByName();
    const auto found = all.find(name);
    return found == all.end() || found->second.empty() ? nullptr : found->second.front();
}

int CreatureKills(DabbetHunterHUD* hud)
{
    std::vector<CreatureTally> tallies;
    hud->GetTallies().CollectCreatureTallies(&tallies, 2);
    int kills = 0;
    for (const CreatureTally& tally : tallies)
        kills += tally.kills;
    return kills;
}

/// How far one enemy has come through its checks.
struct Progress
{
    GameCharacter* character = nullptr;
    Vector2 first;
    float moved = 0.0f;
    float lastCooldown = 0.0f;
    bool attacked = false;
    bool shieldHeld = false;  // seen refusing hits under its shield
    std::vector<std::string> kinds;  // the behaviour kinds it went through, in order
    bool hit = false;
    int hitFrame = 0;
    bool destroyed = false;
    bool fellWithVehicle = false;
    int32_t scoreBefore = 0;
    bool armed = false;           // its first slot's playing weapon launches its projectile
    bool fired = false;           // a projectile of its weapon left it
    float travelled = 0.0f;       // the farthest one of them has flown
    float dropped = 0.0f;         // the farthest its dropped projectile has fallen
    int strikes = 0;              // its shots that struck the hunter
};

/// One projectile in flight: the name of the character that launched it and where it left.
struct Flight
{
    std::string owner;
    const GameObject* shooter = nullptr;  // compared only, never read through
    float age = 0.0f;                     // the projectile's age when last seen
    Vector2 start;
    Vector2 last;
    bool flying = true;
    int32_t damage = 0;
};

bool Contains(const std::vector<std::string>& kinds, const char* kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

/// One frame's look at an enemy's attack.
void LookAtAttack(Attack attack, GameCharacter* character, Progress* p)
{
    Enemy* enemy = static_cast<Enemy*>(character);
    const Vector2 aim = character->GetWeaponSlotAimDirection(0);
    const bool ahead = aim.x == float(character->GetFacing()) && aim.y == 0.0f;
    switch (attack)
    {
    case Attack::kNone:
        p->attacked = true;
        break;
    case Attack::kAimsAhead:
        p->attacked = p->attacked || (ahead && enemy->GetFireCooldown() <= 0.0f && p->moved > 10.0f);
        break;
    case Attack::kFlames:
        if (auto* flames = NodeCast<DabbetHunterEnemySoldierFlamethrower>(character))
            p->attacked = p->attacked || flames->GetFlameState() == 4;
        break;
    case Attack::kArms:
        if (auto* rockets = NodeCast<DabbetHunterEnemySoldierRPG>(character))
            p->attacked = p->attacked || (rockets->GetFiringState() == 1 && ahead);
        break;
    case Attack::kFliesLeft:
    {
        const Vector2 velocity = character->GetCharacterVelocity();
        p->attacked = p->attacked || (std::fabs(velocity.x + 275.0f) < 5.0f && character->GetWorldPosition()[1] > 57.0f);
        break;
    }
    case Attack::kFireRhythm:
        p->attacked = p->attacked || enemy->GetFireCooldown() > p->lastCooldown + 0.01f;
        break;
    case Attack::kIdlesAgainstWalker:
        if (auto* gunner = NodeCast<DabbetHunterEnemyHeli01Gunner>(character))
        {
            EXPECT_FALSE(Contains(p->kinds, "Heli01GunnerShoot")) << "the gunner shot at a hunter on foot";
            p->attacked = p->attacked || (gunner->GetFiringState() == 3 && Contains(p->kinds, "Heli01GunnerPullLever"));
        }
        break;
    case Attack::kHatchCycle:
        if (auto* gunner = NodeCast<DabbetHunterEnemyTank01Gunner>(character))
        {
            const auto exit = std::find(p->kinds.begin(), p->kinds.end(), "TankGunnerExitHatch");
            const auto shoot = std::find(exit, p->kinds.end(), "TankGunnerShoot");
            const auto enter = std::find(shoot, p->kinds.end(), "TankGunnerEnterHatch");
            p->attacked = p->attacked || (enter != p->kinds.end() && gunner->GetBurstSeries() >= 1) ||
                          (enter != p->kinds.end() && Contains(p->kinds, "TankGunnerIdleInTank"));
        }
        break;
    case Attack::kShieldCycle:
        if (auto* heli = NodeCast<DabbetHunterEnemyShieldedHeli01>(character))
        {
            GameCharacter* player = GetGame()->GetPlayerCharacter();
            static const TypeId kShot('p', 'r', 'o', 'j');
            if (heli->GetShieldState() == 1)
            {
                EXPECT_EQ(0, heli->CanTakeHit(player, &kShot)) << "the shield let a hit through";
                p->shieldHeld = true;
            }
            p->attacked = p->attacked || (p->shieldHeld && heli->GetShieldState() == 3 &&
                                          heli->CanTakeHit(player, &kShot) != 0 &&
                                          enemy->GetFireCooldown() > p->lastCooldown + 0.01f);
        }
        break;
    }
    p->lastCooldown = enemy->GetFireCooldown();
}

/// The particle of the scene graph playing nearest the point (within reach), or null.
ParticleHandle* ParticleNear(ScriptedHunt& hunt, const char* sceneGraph, const Vector2& point, float reach)
{
    ParticleHandle* nearest = nullptr;
    float best = reach;
    for (const auto& live : hunt.Game()->GetSystems().m_ParticleManager.GetLiveObjects().GetObjects())
    {
        ParticleHandle* particle = static_cast<ParticleHandle*>(live.first);
        ParticleInfo* info = particle->GetParticleInfo();
        const float* at = particle->GetWorldPosition();
        const float d = std::hypot(at[0] - point.x, at[1] - point.y);
        if (info && particle->GetState() == kSceneNodePlaying && std::string(info->GetSceneGraphPath()) == sceneGraph &&
            d < best)
        {
            best = d;
            nearest = particle;
        }
    }
    return nearest;
}

/// The first text node in the subtree, or null.
KestSceneNode* TextNodeIn(KestSceneNode* root)
{
    if (!root || KestFontHandleBase::AsTextNode(root))
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = TextNodeIn(root->GetChild(i)))
            return found;
    return nullptr;
}

/// The share of the frame's pixels in the node's box on the screen that are blood red.
double BloodShare(ScriptedHunt& hunt, KestSceneNode* node, KestCamera* camera)
{
    ScreenBox box;
    const Frame frame = hunt.Redraw();
    KestGraphics* graphics = GetEngineGraphics();
    if (!hunt.ScreenBoxOf(node, &box, camera) || frame.Empty() || !graphics)
        return 0.0;
    const float scale = float(frame.width) / float(graphics->GetScreenWidth(5));
    int total = 0;
    int red = 0;
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
        {
            const unsigned char* pixel = frame.At(x, y);
            ++total;
            if (pixel[0] > 100 && pixel[0] > pixel[1] + 60 && pixel[0] > pixel[2] + 60)
                ++red;
        }
    return total ? double(red) / total : 0.0;
}

/// A shot has just struck the hunter: the frame shows it by him (in the view the hunt opened
/// on, moved down out from under the HUD's boxes over his high seat): his blood, red, and the
/// damage it dealt.
void ExpectTheStrikeShown(ScriptedHunt& hunt, const Vector2& hunter, int32_t lost)
{
    const float reach = 240.0f;
    KestCamera* world = GetGame()->GetCamera(0);
    ParticleHandle* blood = ParticleNear(hunt, "Particles/Blood/CharacterHit/Scene.xml", hunter, reach);
    ASSERT_NE(nullptr, blood) << "the strike drew no blood by the hunter";
    const DrawnElement bled = hunt.LookFor(blood, nullptr, world);
    EXPECT_TRUE(bled.onScreen) << "the hunter's blood is off the screen";
    EXPECT_GT(bled.changed, 0.1) << "the hunter's blood is not drawn";
    EXPECT_GT(BloodShare(hunt, blood, world), 0.2) << "the hunter's blood is not drawn red";
    ParticleHandle* damage = ParticleNear(hunt, "Particles/Damage/Scene.xml", hunter, reach);
    ASSERT_NE(nullptr, damage) << "the damage is not shown by the hunter";
    EXPECT_EQ("-" + std::to_string(lost) + "HP", TextOf(TextNodeIn(damage)));
    const DrawnElement shown = hunt.LookFor(damage, nullptr, world);
    EXPECT_TRUE(shown.onScreen) << "the damage by the hunter is off the screen";
    EXPECT_GT(shown.changed, 0.02) << "the damage by the hunter is not drawn";
}

class EnemyRosterTest : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P(EnemyRosterTest, TheLevelsEnemiesAppearActAndFall)
{
    const LevelCase& c = GetParam();
    const std::vector<std::string> before = SeriesMissionsBefore(c.level);
    ASSERT_FALSE(before.empty()) << "no series mission leads to " << c.level;
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start([&](const std::string& documents) { WriteCompletedMissions(documents, before); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (HasFatalFailure())
        return;
    // The series' next mission is the level's: the theme select's play starts it.
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    // A series this far on brings the offer to rate the game: not now.
    if (hunt.RunUntil([&]() { return hunt.TopIs("RateMyAppState"); }, 120))
    {
        auto* offer = WaitFor<RateMyAppState>(hunt, "RateMyAppState", 60);
        ASSERT_NE(nullptr, offer);
        ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('n', 'o', ' ', ' ')));
        ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("FrontEndStateBase"); }, 300));
        hunt.Frames(30);
    }
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << Lines("no briefing before the hunt; the top states:", hunt.TopStates());
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    ASSERT_STREQ(c.level, level->GetLevelName());
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(TypeName(c.hud).id, *hud->GetType()) << "the level plays with another HUD";
    EXPECT_TRUE(level->IsRunnerLevel() == (std::string(c.hud) == "DabbetHunterRunnerHUD"));

    // One enemy shot as a player shoots: the sights dragged onto it, the fire button tapped
    // until it falls; its score counts, the variant HUD tallies no kill.
    ASSERT_TRUE(hunt.RunUntil([&]() { return FirstActive(c.shot) != nullptr; }, 300))
        << c.shot << " never came";
    GameCharacter* target = FirstActive(c.shot);
    const int32_t startScore = level->GetScore();
    for (int tries = 0; tries < 12 && target->GetHealth() > 0; ++tries)
    {
        // A walking target: near enough is within a few pixels of its middle.
        DragSightsTo(hunt, hud, [&](Vector2* at) {
            if (!target->IsActive() || target->GetHealth() < 1)
                return false;
            *at = HudMiddle(target);
            return true;
        }, 300, [&]() {
            Vector2 sights;
            hud->GetCrosshairPosition(&sights, 1);
            const Vector2 middle = HudMiddle(target);
            return std::fabs(sights.x - middle.x) < 8.0f && std::fabs(sights.y - middle.y) < 8.0f;
        });
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(30);
    }
    EXPECT_GT(1, target->GetHealth()) << "the rifle never brought down " << c.shot
                                          << Lines(" the top states:", hunt.TopStates());
    EXPECT_EQ(startScore + target->GetCharacterDefinition()->m_DefaultScore, level->GetScore());
    EXPECT_EQ(0, CreatureKills(hud)) << "a runner or timed-mode HUD tallies no kill";

    // The sights back at the view's left: the camera follows them off the spawn points (a spawn
    // point makes its enemy only while it is out of view).
    DragSightsTo(hunt, hud, [&](Vector2* at) {
        *at = Vector2(30.0f, 160.0f);
        return true;
    }, 600);

    // Every other enemy: it comes, moves, attacks as its class does, then a killing shot of the
    // hunter's brings it down (its crew with it) and scores.
    GameCharacter* player = hunt.Game()->GetPlayerCharacter();
    ASSERT_NE(nullptr, player);
    static const TypeId kShot('p', 'r', 'o', 'j');
    std::map<std::string, Progress> progress;
    std::map<GameObject*, Flight> flights;
    int32_t expectedScore = level->GetScore();
    // The hunter in his seat: his body where the enemies aim, his health what their shots take.
    const float* seat = player->GetWorldPosition();
    const Vector2 hunterMiddle(seat[0] + 0.5f * (player->GetBottomLeft().x + player->GetTopRight().x),
                               seat[1] + 0.5f * (player->GetBottomLeft().y + player->GetTopRight().y));
    const int32_t fullHealth = player->GetHealth();
    int32_t hunterHealth = fullHealth;
    int strikes = 0;
    bool strikeShown = false;
    for (int frame = 0; frame < 40 * 30; ++frame)
    {
        hunt.Frame();
        EXPECT_NEAR(hunterMiddle.y, player->GetWorldPosition()[1] + 0.5f * (player->GetBottomLeft().y +
                                                                            player->GetTopRight().y), 0.5f)
            << "the hunter left his seat";
        const int32_t lastHealth = hunterHealth;
        const bool struck = player->GetHealth() < hunterHealth;
        hunterHealth = player->GetHealth();
        // The enemies' projectiles: each seen leaving its enemy and flying.
        ProjectileManager& projectiles = hunt.Game()->GetSystems().m_ProjectileManager;
        for (const auto& live : projectiles.GetLiveObjects().GetObjects())
        {
            ProjectileHandle* projectile = static_cast<ProjectileHandle*>(live.first);
            ProjectileInfo* info = projectile->GetProjectileInfo();
            GameObject* owner = projectile->GetOwner();
            if (!info || !owner)
                continue;
            const float* at = projectile->GetWorldPosition();
            auto found = flights.find(projectile);
            // Projectiles are kept for reuse and freed memory is handed out again: the same
            // address fired again (its age started over, or by another shooter) is a new flight.
            if (found != flights.end() &&
                (projectile->GetAge() < found->second.age || found->second.shooter != owner))
            {
                flights.erase(found);
                found = flights.end();
            }
            if (found == flights.end())
            {
                if (owner->GetCategoryBits() != kCategoryCharacter)
                    continue;
                GameCharacter* shooter = static_cast<GameCharacter*>(owner);
                Flight flight;
                flight.owner = shooter->GetNameId().name.CStr();
                flight.shooter = owner;
                flight.start = Vector2(at[0], at[1]);
                flight.damage = projectile->GetDamage();
                found = flights.emplace(projectile, flight).first;
            }
            Flight& flight = found->second;
            flight.age = projectile->GetAge();
            flight.last = Vector2(at[0], at[1]);
            flight.flying = projectile->GetPhase() == 0;
            for (const EnemyCase& e : c.enemies)
            {
                if (flight.owner != e.name)
                    continue;
                Progress& p = progress[e.name];
                const float flown = std::hypot(at[0] - flight.start.x, at[1] - flight.start.y);
                if (e.drops && info->m_Name == e.drops && flight.flying)
                    p.dropped = std::max(p.dropped, flown);
                if (!e.projectile || info->m_Name != e.projectile)
                    continue;
                p.fired = true;
                if (flight.flying)
                    p.travelled = std::max(p.travelled, flown);
            }
        }
        // A blow to the hunter: the shot that struck is the one by him that deals what he lost
        // (the nearest of those).
        if (struck)
        {
            ++strikes;
            const int32_t lost = lastHealth - player->GetHealth();
            const Flight* striker = nullptr;
            float best = 60.0f;
            for (const auto& flight : flights)
            {
                const float d = std::hypot(flight.second.last.x - hunterMiddle.x, flight.second.last.y - hunterMiddle.y);
                if (flight.second.damage == lost && d < best)
                {
                    best = d;
                    striker = &flight.second;
                }
            }
            if (striker)
                ++progress[striker->owner].strikes;
            // What the player sees of it, while it shows: the blood where he sits and the damage
            // over him, drawn on the frame.
            if (!strikeShown)
            {
                strikeShown = true;
                ExpectTheStrikeShown(hunt, hunterMiddle, lost);
            }
        }
        for (auto it = flights.begin(); it != flights.end();)
            it = projectiles.GetLiveObjects().GetObjects().count(static_cast<GameObject*>(it->first)) ? std::next(it)
                                                                                                       : flights.erase(it);
        // A character is read only while it is about: a destroyed one may be gone for good.
        std::set<GameCharacter*> about;
        for (const auto& named : ActiveByName())
            about.insert(named.second.begin(), named.second.end());
        const auto gone = [&](GameCharacter* character) {
            return !about.count(character) || character->GetHealth() < 1 || !character->IsActive();
        };
        bool all = true;
        for (const EnemyCase& e : c.enemies)
        {
            Progress& p = progress[e.name];
            all = all && p.attacked && p.moved >= 20.0f && (!e.destroy || p.destroyed) &&
                  (!e.vehicle || p.fellWithVehicle) && (!e.projectile || p.armed) && (!e.fires || p.travelled >= 40.0f) &&
                  (!e.strikes || p.strikes > 0) && (!e.drops || p.dropped >= kBombFall);
            // A crew member is killed with its vehicle (seen half a second after the vehicle's
            // killing shot, before a respawned vehicle brings it back).
            if (e.vehicle && p.character && !p.fellWithVehicle && progress[e.vehicle].hit &&
                frame == progress[e.vehicle].hitFrame + 15)
                p.fellWithVehicle = gone(p.character);
            if (p.hit)
            {
                if (!p.destroyed && gone(p.character))
                    p.destroyed = true;
                continue;
            }
            GameCharacter* character = p.character && about.count(p.character) && p.character->IsActive() ? p.character
                                                                               : FirstActive(e.name);
            if (!character)
                continue;
            const float* at = character->GetWorldPosition();
            if (!p.character)
            {
                p.character = character;
                p.first = Vector2(at[0], at[1]);
            }
            p.moved = std::max(p.moved, std::hypot(at[0] - p.first.x, at[1] - p.first.y));
            const char* kind = character->GetCurrentBehaviour() ? character->GetCurrentBehaviour()->GetKey() : "";
            if (p.kinds.empty() || p.kinds.back() != kind)
                p.kinds.push_back(kind);
            LookAtAttack(e.attack, character, &p);
            if (e.projectile && !p.armed)
            {
                WeaponHandle* weapon = character->GetWeaponSlot(0).GetActiveWeapon();
                WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
                ProjectileInfo* launched =
                    info ? projectiles.FindProjectileInfo(info->GetProjectilePath()) : nullptr;
                p.armed = weapon && weapon->GetState() == kSceneNodePlaying && launched && launched->m_Name == e.projectile;
            }
            if (e.destroy && p.attacked && p.moved >= 20.0f && character->GetHealth() > 0 &&
                (!e.fires || p.travelled >= 40.0f) && (!e.strikes || p.strikes > 0))
            {
                ASSERT_NE(0, character->CanTakeHit(player, &kShot)) << e.name << " refuses the shot";
                p.scoreBefore = level->GetScore();
                character->TakeHit(player, &kShot, "Bullet", 0, character->GetHealth(), 1, nullptr, nullptr, nullptr,
                                   1, nullptr, nullptr);
                p.hit = true;
                p.hitFrame = frame;
                expectedScore += character->GetCharacterDefinition()->m_DefaultScore;
            }
        }
        if (all)
            break;
    }
    hunt.Frames(30);
    for (const EnemyCase& e : c.enemies)
    {
        const Progress& p = progress[e.name];
        std::string kinds;
        for (const std::string& kind : p.kinds)
            kinds += " " + kind;
        EXPECT_NE(nullptr, p.character) << e.name << " never appeared";
        EXPECT_GE(p.moved, 20.0f) << e.name << " never moved";
        EXPECT_TRUE(p.attacked) << e.name << " never showed its attack; its kinds:" << kinds;
        if (e.destroy)
        {
            EXPECT_TRUE(p.destroyed) << e.name << " did not fall to a killing shot";
        }
        if (e.projectile)
        {
            EXPECT_TRUE(p.armed) << e.name << " does not carry the weapon that launches " << e.projectile;
        }
        if (e.fires)
        {
            EXPECT_TRUE(p.fired) << e.name << " never fired its " << e.projectile;
            EXPECT_GE(p.travelled, 40.0f) << e.name << "'s " << e.projectile << " never flew";
        }
        else if (e.projectile)
        {
            EXPECT_FALSE(p.fired) << e.name << " fired its " << e.projectile << " where its rule holds its fire";
        }
        if (e.strikes)
        {
            EXPECT_GT(p.strikes, 0) << e.name << "'s " << e.projectile << " never struck the hunter";
        }
        if (e.drops)
        {
            EXPECT_GE(p.dropped, kBombFall) << e.name << "'s " << e.drops << " never fell";
        }
    }
    for (const EnemyCase& e : c.enemies)
    {
        if (e.vehicle)
        {
            EXPECT_TRUE(progress[e.name].fellWithVehicle) << e.name << " outlived its " << e.vehicle;
        }
    }
    // The hunter took the blows in his seat and outlasted them.
    EXPECT_TRUE(strikeShown) << "no enemy shot struck the hunter";
    EXPECT_LT(player->GetHealth(), fullHealth);
    EXPECT_GT(player->GetHealth(), 0) << "the enemies' fire killed the hunter";
    EXPECT_EQ(GameCharacter::kLifeAlive, player->GetLifeState());
    EXPECT_LE(expectedScore, level->GetScore()) << "the kills were not all scored";
    EXPECT_EQ(0, CreatureKills(hud)) << "a runner or timed-mode HUD tallies no kill";

    // The results: the hunt runs out (more time declined), its own results screen counts up.
    DabbetHunterPostHuntState* postHunt = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunToTheResults(hunt, 100 * 30, &postHunt));
    EXPECT_LE(expectedScore, level->GetScore());
    ExpectACleanRun(hunt);
}

INSTANTIATE_TEST_SUITE_P(
    SampleLevels, EnemyRosterTest,
    ::testing::Values(
        LevelCase{"Enemy Run", "DabbetHunterRunnerHUD", "SoldierRoam",
                  {{"SoldierRPG", Attack::kArms, true, nullptr, "EnemyRocket", true, true},
                   {"SoldierFlamethrower", Attack::kFlames, true, nullptr, "EnemyFlame", true, true},
                   {"Worm", Attack::kNone, true},
                   {"Sheep", Attack::kNone, true},
                   {"SuperSheep", Attack::kFliesLeft, true},
                   {"Jeep01", Attack::kFireRhythm, true, nullptr, "EnemyBullet", true, true},
                   {"Motorbike01Gunner", Attack::kFireRhythm, false, "Motorbike01", "EnemyBullet", true, true},
                   {"Motorbike01Rider", Attack::kNone, false, "Motorbike01"},
                   {"Motorbike01", Attack::kNone, true},
                   {"Heli01Gunner", Attack::kIdlesAgainstWalker, false, "Heli01", "EnemyBullet", false, false, "Bomb"},
                   {"Heli01", Attack::kNone, true}}},
        LevelCase{"Against the Clock", "DabbetHunterTimedModeHUD", "SoldierRoam",
                  {{"Tank01", Attack::kFireRhythm, true, nullptr, "EnemyShell", true, true},
                   {"Tank01Gunner", Attack::kHatchCycle, false, "Tank01", "EnemyBullet", true, true},
                   {"MiniTrackTank01", Attack::kFireRhythm, true, nullptr, "EnemyMortar", true},
                   {"ShieldedHeli01", Attack::kShieldCycle, true, nullptr, "EnemyBullet", true, true},
                   {"HeliBoss01", Attack::kFireRhythm, true, nullptr, "EnemyBossShell", true, true}}}));
}  // namespace
