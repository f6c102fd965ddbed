// Every creature of the sample's roster in the running game: the real program on data/,
// headless, a hand-set clock and touches only. For each definition the hunt level's own
// spawn point brings the creature into the sample meadow (its definition loaded by the
// game's character catalogue, as a level that names it does); the test sees it there by its
// definition name, looks for its art on the frame, and shoots it by dragging the sights and
// tapping Fire until the HUD's tally counts it and the level's score moves by its score;
// before that it is left alone a while, and must stay shown with its legs moving through
// whatever its behaviours choose. A
// predator is then provoked by a shot beside it twice: the first one charging is shot and
// tallied; the second, left alone, crosses the meadow's lower strip and leaps at the hunter,
// which ends the hunt with the "KilledByAPredator" pop-up drawn on the frame, and its Go on
// leads back to the theme select. A doe's kill ends the hunt with the doe's pop-up. The
// creatures' drawn pictures are compared at the end: no two alike.

#include "Main/DrawnTargetSupport.h"
#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

enum Ending
{
    kHuntGoesOn,     // the kill is tallied and scored; the hunt goes on
    kDoePopUp,       // the kill ends the hunt with the doe's pop-up
    kPredatorPopUp,  // the kill is tallied; a second one, provoked, leaps and ends the hunt
};

struct RosterCase
{
    const char* name;
    const char* art;  // a picture of its running (or flying) east-facing sheet
    Ending ending;
};

const RosterCase kRoster[] = {
    {"DabbetDoe", "Character/Dabbets/DabbetDoe/RunEastSheet.png", kDoePopUp},
    {"DabbetBuck", "Character/Dabbets/DabbetBuck/RunEastSheet.png", kHuntGoesOn},
    {"DabbetGolden", "Character/Dabbets/DabbetGolden/RunEastSheet.png", kHuntGoesOn},
    {"DabbetOryx", "Character/Dabbets/DabbetOryx/RunEastSheet.png", kHuntGoesOn},
    {"DabbetDisguise", "Character/Dabbets/DabbetDisguise/RunEastSheet.png", kHuntGoesOn},
    {"DabbetUnicorn", "Character/Dabbets/DabbetUnicorn/RunEastSheet.png", kHuntGoesOn},
    {"DabbetBuffalo", "Character/Dabbets/DabbetBuffalo/RunEastSheet.png", kHuntGoesOn},
    {"DabbetFourHornedGoat", "Character/Dabbets/DabbetFourHornedGoat/RunEastSheet.png", kHuntGoesOn},
    {"DabbetZebra", "Character/Dabbets/DabbetZebra/RunEastSheet.png", kHuntGoesOn},
    {"DabbetBoar", "Character/Dabbets/DabbetBoar/RunEastSheet.png", kHuntGoesOn},
    {"DabbetRhino", "Character/Dabbets/DabbetRhino/RunEastSheet.png", kHuntGoesOn},
    {"DabbetLeopard", "Character/Dabbets/DabbetLeopard/RunEastSheet.png", kPredatorPopUp},
    {"DabbetTiger", "Character/Dabbets/DabbetTiger/RunEastSheet.png", kPredatorPopUp},
    {"DabbetDog", "Character/Dabbets/DabbetDog/RunEastSheet.png", kHuntGoesOn},
    {"SeitanBird", "Character/Dabbets/SeitanBird/FlyEastSheet.png", kHuntGoesOn},
    {"BeanBurger", "Character/Dabbets/BeanBurger/RunEastSheet.png", kHuntGoesOn},
    {"Carrot", "Character/Dabbets/Carrot/RunEastSheet.png", kHuntGoesOn},
    {"RunnerBean", "Character/Dabbets/RunnerBean/RunEastSheet.png", kHuntGoesOn},
    {"EggPlant", "Character/Dabbets/EggPlant/RunEastSheet.png", kHuntGoesOn},
};

/// The drawn creature as a coarse picture: the mean colour of each cell of a grid over its
/// screen box, the pixels its art does not change counted black.
struct Likeness
{
    static const int kCells = 8;
    float rgb[kCells][kCells][3] = {};

    /// Mean absolute difference per channel over the cells.
    float DistanceTo(const Likeness& other) const
    {
        float sum = 0.0f;
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += std::fabs(rgb[y][x][c] - other.rgb[y][x][c]);
        return sum / float(kCells * kCells * 3);
    }
};

/// The fatal failures of the test so far (the cases run in one test: a case that failed
/// must not stop the ones after it).
int FatalFailures()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int count = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        count += result->GetTestPartResult(i).fatally_failed() ? 1 : 0;
    return count;
}

/// From the title menu through the theme select and the briefing into the hunt.
void EnterTheHunt(ScriptedHunt& hunt)
{
    int32_t energy = 0;
    const int failuresBefore = FatalFailures();
    PlayFromTheTitleMenu(hunt, &energy);
    if (FatalFailures() != failuresBefore)
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect; },
                              300));
    hunt.Frames(60);
    // The next mission is the range's; the second card's ("Five bucks in all") is a hunt on
    // the meadow.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
    DabbetHunterPreHuntState* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << "no briefing before the hunt";
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120));
    ASSERT_NE(nullptr, Hud(hunt));
}

DabbetHunterStory* StoryOf(ScriptedHunt& hunt)
{
    Level* level = hunt.Game() ? hunt.Game()->GetLevelMgr().GetCurrentLevel() : nullptr;
    return level ? NodeCast<DabbetHunterStory>(level) : nullptr;
}

/// The active creatures of that definition.
std::vector<DabbetHunterGameCharacter*> CreaturesNamed(const char* name)
{
    std::vector<DabbetHunterGameCharacter*> found;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        const CharacterDefinition* definition = creature->GetCharacterDefinition();
        if (definition && definition->GetName() && std::string(definition->GetName()) == name &&
            creature->GetNameId().id == TypeName(name).id)
            found.push_back(creature);
    }
    return found;
}

/// The meadow cleared of its own creatures (its spawn points make no more), then the
/// creature brought in by the level's first buck spawn point, moved under the middle of the
/// screen (on the ground, or as high as the HUD's height given), in the behaviour given
/// (running unless told); the creature, or null.
DabbetHunterGameCharacter* BringIn(ScriptedHunt& hunt, const char* name, float hudHeight = -1.0f,
                                   const char* behaviour = "Run")
{
    DabbetHunterStory* story = StoryOf(hunt);
    World* world = hunt.Game()->FindWorldState();
    if (!story || !world || story->GetBuckSpawnPoints().empty())
        return nullptr;
    for (DabbetHunterSpawnPoint* point : story->GetAllSpawnPoints())
        point->m_MaxActiveInLevel = 0;
    for (GameCharacter* character : ActiveCharacters())
        character->Deactivate(true);
    hunt.Frames(2);

    // As a level whose spawn point names the creature: its definition's art loaded first.
    {
        // The level's loading has ended: the engine loads nothing unless asked to, as it is
        // asked to while a level loads.
        ScopedLoadingEnabled loading(true);
        hunt.Game()->GetCharacterResourceManager().LoadDefinitions({name}, false);
    }
    DabbetHunterSpawnPoint* point = story->GetBuckSpawnPoints()[0];
    // The meadow's first buck stands still for the tutorial's arrow, made at the foot of its
    // point: here the point's creature runs, made where the point stands (on the ground).
    const Vector2 ground = point->GetSpawnPosition();
    point->m_SpawnBehaviour = TypeName(behaviour);
    point->m_bCreateAtSpawnPointBase = false;
    // Left of the middle: a bird flies above it between the pause button and the time box.
    const Vector2 middle = hunt.Game()->HudToWorld(Vector2(110.0f, hudHeight < 0.0f ? 160.0f : hudHeight));
    const float xy[2] = {middle.x, hudHeight < 0.0f ? ground.y : middle.y};
    point->SetPosition2D(xy);
    point->SetCharacterName(name);
    // The HUD counts what the level's spawn points make, as it does at the hunt's start.
    Hud(hunt)->GetTallies().Reset(world);
    GameCharacter* spawned = point->SpawnCharacter(1);
    hunt.Frames(2);
    return spawned ? NodeCast<DabbetHunterGameCharacter>(spawned) : nullptr;
}

/// The middle of the creature's body box in HUD space.
bool MiddleOf(DabbetHunterGameCharacter* creature, Vector2* at)
{
    if (!creature || !creature->IsActive())
        return false;
    *at = BodyMiddleOnHud(creature);
    return true;
}

/// Where the creature's middle will be when a shot fired now leaves: the sights are let go
/// and Fire tapped over the next frames, so a running creature is led by that much.
bool AheadOf(DabbetHunterGameCharacter* creature, Vector2* at)
{
    if (!MiddleOf(creature, at))
        return false;
    const Vector2 velocity = creature->GetCharacterVelocity();
    const Vector2 now = GetGame()->WorldToScreen(Vector2(0.0f, 0.0f));
    const Vector2 later = GetGame()->WorldToScreen(Vector2(velocity.x * 3.0f * kFrameSeconds,
                                                           velocity.y * 3.0f * kFrameSeconds));
    at->x += later.x - now.x;
    at->y += later.y - now.y;
    return true;
}

/// The creature cannot be hit now (underground, hidden): the sights wait away from it.
bool Unhittable(DabbetHunterGameCharacter* creature)
{
    DabbetBehaviourBase* behaviour = creature ? creature->GetCreatureBehaviour() : nullptr;
    return behaviour && behaviour->RefusesHits();
}

/// Sights on the creature, then a tap on Fire, until done answers true or the tries are spent.
void ShootUntil(ScriptedHunt& hunt, DabbetHunterHUD* hud, DabbetHunterGameCharacter* creature,
                const std::function<bool()>& done, int tries)
{
    for (int i = 0; i < tries && !done() && hunt.TopIs("World"); ++i)
    {
        if (Unhittable(creature))
        {
            // A hidden egg plant or a planted carrot comes out when the sights are away.
            DragSightsTo(hunt, hud, [&](Vector2* at) {
                if (!MiddleOf(creature, at))
                    return false;
                at->x += at->x < 240.0f ? 150.0f : -150.0f;
                return true;
            }, 120);
            hunt.RunUntil([&]() { return !Unhittable(creature) || done(); }, 240);
            continue;
        }
        DragSightsTo(hunt, hud, [&](Vector2* at) { return AheadOf(creature, at); }, 400, [&]() { return done(); });
        if (done() || !hunt.TopIs("World"))
            break;
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(30);
    }
}

/// The likeness of the creature as drawn now: the frame with and without it.
bool LikenessOf(ScriptedHunt& hunt, KestSceneNode* creature, Likeness* out)
{
    ScreenBox box;
    if (!hunt.ScreenBoxOf(creature, &box, GetGame()->GetCamera(0)))
        return false;
    const auto [shown, hidden] = hunt.DrawWithAndWithout(creature);
    if (shown.Empty() || hidden.Empty())
        return false;
    const float scale = float(shown.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    const int x0 = int(std::floor(box.x0 * scale));
    const int x1 = int(std::ceil(box.x1 * scale));
    const int y0 = int(std::floor(box.y0 * scale));
    const int y1 = int(std::ceil(box.y1 * scale));
    if (x1 <= x0 || y1 <= y0)
        return false;
    float count[Likeness::kCells][Likeness::kCells] = {};
    *out = Likeness();
    for (int y = std::max(0, y0); y < std::min(shown.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(shown.width, x1); ++x)
        {
            const int cx = (x - x0) * Likeness::kCells / (x1 - x0);
            const int cy = (y - y0) * Likeness::kCells / (y1 - y0);
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            const bool changed = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24;
            count[cy][cx] += 1.0f;
            for (int c = 0; c < 3; ++c)
                out->rgb[cy][cx][c] += changed ? float(a[c]) : 0.0f;
        }
    for (int y = 0; y < Likeness::kCells; ++y)
        for (int x = 0; x < Likeness::kCells; ++x)
            for (int c = 0; c < 3; ++c)
                out->rgb[y][x][c] = count[y][x] > 0.0f ? out->rgb[y][x][c] / count[y][x] : 0.0f;
    return true;
}

/// High on the meadow, in HUD units: far from the hunter's strip at the bottom.
const float kHighOnTheMeadow = 280.0f;
/// Where the sights wait for a charging predator, in HUD units: above the hunter's strip.
const float kOnItsWay = 120.0f;
/// The sights' place on the predator's body when Fire goes, as shares of its height above
/// its middle.
const float kChestLow = 0.1f;
const float kChestHigh = 0.35f;

/// A full clip, then a shot just below the creature (not at it) until it charges; whether it
/// does.
bool Provoke(ScriptedHunt& hunt, DabbetHunterHUD* hud, DabbetHunterGameCharacter* predator)
{
    hunt.TapNode(hud->GetReloadButton().GetButton());
    hunt.Frames(120);
    const auto charging = [&]() { return predator->IsInKind(HuntKind::ChargePlayer()); };
    for (int shot = 0; shot < 6 && !charging() && hunt.TopIs("World"); ++shot)
    {
        DragSightsTo(hunt, hud, [&](Vector2* at) {
            if (!MiddleOf(predator, at))
                return false;
            at->y -= 60.0f;
            return true;
        }, 400);
        // An empty rifle loads on the first tap.
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.RunUntil(charging, 30);
    }
    return charging();
}

/// The sights wait on a charging predator's way down, below it, and Fire goes as it runs into
/// them, until done answers true.
void ShootOnItsWay(ScriptedHunt& hunt, DabbetHunterHUD* hud, DabbetHunterGameCharacter* predator,
                   const std::function<bool()>& done)
{
    DragSightsTo(hunt, hud, [&](Vector2* at) {
        if (!MiddleOf(predator, at))
            return false;
        at->y = kOnItsWay;
        return true;
    }, 120, done);
    for (int frame = 0; frame < 600 && !done() && hunt.TopIs("World"); ++frame)
    {
        Vector2 ahead;
        Vector2 sights;
        if (!AheadOf(predator, &ahead))
            break;
        hud->GetCrosshairPosition(&sights, 1);
        // The shot counts on the drawn body: coming head first, its chest meets the sights.
        const float height = predator->GetTopRight().y - predator->GetBottomLeft().y;
        const float above = sights.y - ahead.y;
        if (above > kChestLow * height && above < kChestHigh * height && std::fabs(ahead.x - sights.x) < 8.0f)
        {
            hunt.TapNode(hud->GetFireButton().GetButton());
            for (int wait = 0; wait < 6 && !done(); ++wait)
                hunt.Frame();
            continue;
        }
        hunt.Frame();
    }
}

/// The element drawn on the frame: a share of its box changes when it is hidden, and (with
/// art) what is drawn there is mostly in the art's colours.
::testing::AssertionResult ShownOnTheFrame(ScriptedHunt& hunt, KestSceneNode* node, const char* what, const char* art,
                                           double share)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": no node";
    const DrawnElement found = hunt.LookFor(node, art);
    if (!found.onScreen)
        return ::testing::AssertionFailure() << what << ": off the screen";
    if (found.changed < share || (art && found.matchesArt < 0.6))
        return ::testing::AssertionFailure() << what << ": not drawn: " << int(found.changed * 100)
                                             << "% of its box is its own, " << int(found.matchesArt * 100)
                                             << "% of that in its art's colours";
    return ::testing::AssertionSuccess();
}

/// One creature's hunt, from the start of the program to its end; its likeness recorded.
void HuntTheCreature(const RosterCase& creatureCase, std::map<std::string, Likeness>* likenesses, bool* skipped)
{
    const char* name = creatureCase.name;
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
    {
        *skipped = true;
        return;
    }
    EnterTheHunt(hunt);
    DabbetHunterHUD* hud = Hud(hunt);
    if (!hud || !hunt.TopIs("World"))
    {
        ADD_FAILURE() << Lines("the hunt never started; the top states:", hunt.TopStates());
        return;
    }

    // In the meadow, known by its definition's name, running.
    DabbetHunterGameCharacter* creature = BringIn(hunt, name);
    ASSERT_NE(nullptr, creature) << "the spawn point made no " << name;
    ASSERT_EQ(1u, CreaturesNamed(name).size());
    ASSERT_NE(nullptr, creature->GetCreatureBehaviour()) << name << " has no behaviour";
    EXPECT_TRUE(creature->IsInKind(HuntKind::Run())) << name << " does not run";
    // A predator is one that can charge the hunter.
    EXPECT_EQ(creatureCase.ending == kPredatorPopUp,
              creature->GetCharacterDefinition()->HasBehaviour(HuntKind::ChargePlayer().id))
        << name;

    // Drawn: hiding it changes its box on the screen, in its own art's colours.
    // Its body (a bird's shadow lies on the ground far below it).
    KestSpriteHandle* body = creature->GetCreatureBehaviour()->GetBodySprite();
    ASSERT_NE(nullptr, body) << name << " shows no body";
    const DrawnElement drawn = hunt.LookFor(body, creatureCase.art, GetGame()->GetCamera(0));
    EXPECT_TRUE(drawn.onScreen) << name << " is not on the screen";
    EXPECT_GT(drawn.changed, 0.1) << name << " is not drawn";
    EXPECT_GT(drawn.matchesArt, 0.5) << name << " is not drawn in its art's colours";
    Likeness likeness;
    EXPECT_TRUE(LikenessOf(hunt, body, &likeness)) << name << " has no box on the screen";
    (*likenesses)[name] = likeness;

    // Left alone a while it goes its own ways: always shown, its legs (or wings) moving.
    std::map<std::string, int> kinds;
    int bodiless = 0;
    int moves = 0;
    KestSpriteHandle* last = nullptr;
    int lastFrame = -1;
    for (int frame = 0; frame < 450 && creature->IsActive(); ++frame)
    {
        hunt.Frame();
        DabbetBehaviourBase* now = creature->GetCreatureBehaviour();
        KestSpriteHandle* shown = now ? now->GetBodySprite() : nullptr;
        if (!shown)
        {
            ++bodiless;
            continue;
        }
        ++kinds[now->GetKey()];
        if (shown == last && shown->GetCurrentFrame() != lastFrame)
            ++moves;
        last = shown;
        lastFrame = shown->GetCurrentFrame();
    }
    std::string ways;
    for (const auto& kind : kinds)
        ways += " " + kind.first + " " + std::to_string(kind.second);
    EXPECT_TRUE(creature->IsActive()) << name << " left the meadow;" << ways;
    EXPECT_EQ(0, bodiless) << name << " went unseen;" << ways;
    EXPECT_LT(20, moves) << name << " hardly moved its legs;" << ways;

    // Shot by touches: tallied by the HUD and scored by the level; a doe's kill ends the hunt.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    const int32_t scoreBefore = level->GetScore();
    const int32_t worth = creature->GetCharacterDefinition()->m_DefaultScore;
    const std::string shownName = creature->GetCharacterDefinition()->GetDisplayName();
    ShootUntil(hunt, hud, creature, [&]() { return KillsOf(hud, name) > 0 || !hunt.TopIs("World"); }, 40);
    if (creatureCase.ending == kDoePopUp)
    {
        EXPECT_NE(nullptr, WaitFor<GameState>(hunt, "DabbetHunterKilledADoeState", 300))
            << Lines("no doe pop-up; the top states:", hunt.TopStates());
        ExpectACleanRun(hunt);
        return;
    }
    EXPECT_EQ(1, KillsOf(hud, name)) << name << " was not tallied";
    EXPECT_EQ(scoreBefore + worth, level->GetScore()) << name << " was not scored";
    ASSERT_TRUE(hunt.TopIs("World")) << Lines("the hunt ended; the top states:", hunt.TopStates());

    if (creatureCase.ending == kPredatorPopUp)
    {
        hunt.Frames(30);
        // One brought in high on the meadow and provoked charges; shot on its way, it falls
        // and is tallied, and the hunt goes on.
        DabbetHunterGameCharacter* charger = BringIn(hunt, name, kHighOnTheMeadow);
        ASSERT_NE(nullptr, charger);
        const int killsBefore = KillsOf(hud, name);
        const int32_t scoreBeforeTheCharge = level->GetScore();
        ASSERT_TRUE(Provoke(hunt, hud, charger)) << name << " did not charge";
        std::string attacking;
        ShootOnItsWay(hunt, hud, charger, [&]() {
            DabbetBehaviourBase* way = charger->GetCreatureBehaviour();
            if (way && (charger->IsInKind(HuntKind::ChargePlayer()) || charger->IsInKind(HuntKind::JumpAtPlayer())))
                attacking = way->GetKey();
            return KillsOf(hud, name) > killsBefore || !hunt.TopIs("World");
        });
        ASSERT_TRUE(hunt.TopIs("World")) << name << " was not shot in its charge; its last way " << attacking
                                         << Lines("; the top states:", hunt.TopStates());
        EXPECT_EQ(killsBefore + 1, KillsOf(hud, name)) << name << " shot in its charge was not tallied";
        EXPECT_EQ(scoreBeforeTheCharge + worth, level->GetScore()) << name << " shot in its charge was not scored";
        EXPECT_FALSE(attacking.empty()) << name << " was shot, but not in its charge";
        DabbetHunterStory* story = StoryOf(hunt);
        ASSERT_NE(nullptr, story);
        EXPECT_FALSE(story->WasKilledByAPredator());

        // Another, provoked and left alone, crosses the strip below the creatures' band and
        // leaps at the hunter: the hunt ends with the predator's pop-up.
        hunt.Frames(30);
        DabbetHunterGameCharacter* predator = BringIn(hunt, name, kHighOnTheMeadow);
        ASSERT_NE(nullptr, predator);
        const int killsBeforeTheLeap = KillsOf(hud, name);
        ASSERT_TRUE(Provoke(hunt, hud, predator)) << name << " did not charge";
        ASSERT_TRUE(hunt.RunUntil([&]() { return predator->IsInKind(HuntKind::JumpAtPlayer()) || !hunt.TopIs("World"); },
                                  600))
            << name << " never leapt; it is in " << (predator->GetCreatureBehaviour() ? predator->GetCreatureBehaviour()->GetKey() : "nothing");
        auto* popUp = WaitFor<DabbetHunterKilledByAPredatorState>(hunt, "DabbetHunterKilledByAPredatorState", 900);
        ASSERT_NE(nullptr, popUp) << Lines("no predator pop-up; the top states:", hunt.TopStates());
        EXPECT_TRUE(story->WasKilledByAPredator());
        EXPECT_EQ(TypeName(name).id, popUp->GetPredator().id);
        EXPECT_EQ(killsBeforeTheLeap, KillsOf(hud, name)) << "the leaping " << name << " was counted as a kill";
        hunt.Frames(30);
        KestSceneNode* page = popUp->GetPage();
        ASSERT_NE(nullptr, page);
        EXPECT_TRUE(ShownOnTheFrame(hunt, FindNode(page, TypeId('b', 'a', 'c', 'k')), "the predator pop-up's panel",
                                    "UI/Panels/PanelSolid.png", 0.5));
        KestSceneNode* text = FindNode(page, TypeId('t', 'e', 'x', 't'));
        EXPECT_TRUE(ShownOnTheFrame(hunt, text, "the predator pop-up's text", nullptr, 0.05));
        const KestFontHandleBase* font = NodeCast<KestFontHandleBase>(text);
        const TextPrintCommand* line = font ? font->GetPrintCommand(0) : nullptr;
        const std::string said = line && line->text ? std::string(line->text, size_t(line->length)) : "";
        EXPECT_EQ("You were killed by a " + shownName + "!", said);
        const std::string icon = std::string("Character/Dabbets/") + name + "/FullScaleIcon.png";
        EXPECT_TRUE(ShownOnTheFrame(hunt, FindNode(page, TypeId('i', 'c', 'o', 'n')), "the predator pop-up's icon",
                                    icon.c_str(), 0.1));
        EXPECT_TRUE(WritePNG(FramesFolder("CreatureRoster") + "/" + name + "KilledTheHunter.png", hunt.Redraw()));
        // The pop-up reads whole, its way on clear of its panel.
        EXPECT_TRUE(ScreenIsTidy(hunt, {{"the predator pop-up", page, FindNode(page, TypeId('b', 'a', 'c', 'k'))},
                                        {"its way on", popUp->GetContinueBar(), nullptr}}))
            << name << "'s pop-up";
        // The aiming overlays are put away under the pop-up; Go on leads back to the themes.
        EXPECT_FALSE(hud->GetCrosshairNormal() && hud->GetCrosshairNormal()->IsWorldVisible()) << "the sights still show";
        KestSceneNode* goOn = FindButton(popUp->GetContinueBar(), TypeId('c', 'o', 'n', 't'));
        ASSERT_TRUE(ShownOnTheFrame(hunt, goOn, "the predator pop-up's Go on", "UI/Buttons/Button.png", 0.3));
        ASSERT_TRUE(hunt.TapNode(goOn));
        // No results of the hunt on the way: the front end opens on the theme select.
        bool results = false;
        ASSERT_TRUE(hunt.RunUntil([&]() {
            results = results || hunt.TopIs("LevelWin");
            return FrontEnd(hunt) && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect && hunt.TopIs("FrontEndStateBase");
        }, 900)) << Lines("Go on never reached the theme select; the top states:", hunt.TopStates());
        EXPECT_FALSE(results) << "the hunt's results were shown after the predator's attack";
        EXPECT_EQ(nullptr, hunt.Game()->FindWorldState()) << "the hunt outlived its predator";
    }
    ExpectACleanRun(hunt);
}

TEST(CreatureRosterTest, EveryCreatureOfTheRosterRunsInTheMeadowIsDrawnAndFallsToTheRifle)
{
    // CREATURE_ROSTER_ONLY=<name>[,<name>...] plays those creatures alone, in the roster's order.
    const char* only = std::getenv("CREATURE_ROSTER_ONLY");
    const std::string chosen = only ? "," + std::string(only) + "," : "";
    std::map<std::string, Likeness> likenesses;
    for (const RosterCase& creatureCase : kRoster)
    {
        if (only && chosen.find("," + std::string(creatureCase.name) + ",") == std::string::npos)
            continue;
        SCOPED_TRACE(creatureCase.name);
        bool skipped = false;
        HuntTheCreature(creatureCase, &likenesses, &skipped);
        if (skipped)
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    }

    // No two creatures look alike on the screen.
    for (auto a = likenesses.begin(); a != likenesses.end(); ++a)
        for (auto b = std::next(a); b != likenesses.end(); ++b)
        {
            EXPECT_GT(a->second.DistanceTo(b->second), 6.0f) << a->first << " and " << b->first << " look alike";
        }
}
/// One creature of the kind brought in standing, shot at count places of its drawn picture in
/// turn from the first given, by touches, a fresh one for each place; the places a shot
/// missed, in words. *runs answers whether the kind never stands (a bird, a vegetable): its
/// places are not shot at (its picture changes under the sights as it goes).
std::vector<std::string> MissesOnThePicture(ScriptedHunt& hunt, DabbetHunterHUD* hud, const char* name, size_t first,
                                            size_t count, bool zoomed, bool* runs)
{
    std::vector<std::string> misses;
    *runs = false;
    size_t place = first;
    for (int attempt = 0; attempt < 12 && place < first + count; ++attempt)
    {
        if (!hunt.TopIs("World"))
        {
            misses.push_back(std::string(name) + ": the hunt ended before place " + std::to_string(place));
            return misses;
        }
        if (hud->IsZoomCrosshairVisible() != zoomed)
        {
            DoubleTap(hunt);
            hunt.Frames(10);
        }
        DabbetHunterGameCharacter* creature = BringIn(hunt, name, -1.0f, "BreatheNoExit");
        if (!creature)
        {
            misses.push_back(std::string("the spawn point made no ") + name);
            return misses;
        }
        hunt.Frames(20);
        *runs = creature->IsInKind(HuntKind::Run());
        if (*runs)
            return misses;
        DrawnPicture picture;
        const DabbetBehaviourBase* way = creature->GetCreatureBehaviour();
        if (!DrawPictureOf(hunt, creature, &picture))
            continue;
        // A HUD pixel inside the picture's edge: the sights stand within half of one.
        const std::vector<PlaceOnThePicture> places =
            PlacesOnThePicture(picture, int(std::ceil(picture.scale * PixelsPerHudPixel())));
        if (place >= places.size())
            return misses;
        const PlaceOnThePicture& target = places[place];
        Vector2 offset;
        if (!OffsetOfPixel(creature, target.pixel, picture.scale, &offset))
            continue;
        const Vector2 drawnAt = HudPointOfPixel(target.pixel.x / picture.scale, target.pixel.y / picture.scale);
        // A full gun, so that Fire shoots at once.
        WeaponHandle* gun = FindPlayerWeapon();
        if (gun && gun->GetAmmo() < 2)
        {
            hunt.TapNode(hud->GetReloadButton().GetButton());
            hunt.RunUntil([&]() { return gun->GetAmmo() == gun->GetCartridgeSize(); }, 300);
        }
        hunt.Frames(45);
        const bool onIt = DragSightsTo(
            hunt, hud,
            [&](Vector2* at) {
                if (!creature->IsActive())
                    return false;
                *at = AimAhead(creature, offset, 3.0f * float(kFrameSeconds));
                return true;
            },
            300, nullptr, 0.5f);
        if (!onIt)
            continue;
        const int32_t health = creature->GetHealth();
        // It went another way meanwhile (startled, it runs): its picture is another, and the
        // place is looked for again.
        if (creature->GetCreatureBehaviour() != way)
            continue;
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(6);
        if (creature->GetHealth() >= health)
            misses.push_back(std::string(name) + ": a shot on " + target.what + " (drawn at " +
                             std::to_string(int(drawnAt.x)) + "," + std::to_string(int(drawnAt.y)) + " on the HUD, " +
                             std::to_string(picture.w) + "x" + std::to_string(picture.h) + " frame pixels) missed");
        ++place;
        attempt = 0;
        hunt.Frames(30);
    }
    if (place == first)
        misses.push_back(std::string(name) + " was never shot at");
    return misses;
}

TEST(CreatureRosterTest, EveryCreatureIsHitOnItsBackItsEndsAndItsEdgesAsDrawn)
{
    // CREATURE_ROSTER_ONLY=<name>[,<name>...] shoots at those creatures alone.
    const char* only = std::getenv("CREATURE_ROSTER_ONLY");
    const std::string chosen = only ? "," + std::string(only) + "," : "";
    std::vector<std::string> misses;
    int shot = 0;
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
        for (const RosterCase& creatureCase : kRoster)
        {
            if (only && chosen.find("," + std::string(creatureCase.name) + ",") == std::string::npos)
                continue;
            const std::string at = " at " + std::to_string(size.first) + "x" + std::to_string(size.second);
            // A doe's kill ends the hunt: its places are shot at one hunt each.
            const size_t each = creatureCase.ending == kDoePopUp ? 1 : kPlacesOnThePicture;
            for (const bool zoomed : {false, true})
                for (size_t place = 0; place < kPlacesOnThePicture; place += each)
                {
                    ScriptedHunt hunt;
                    // Only the frames the checks look at are drawn (by Redraw).
                    hunt.CaptureFrames(true);
                    hunt.SetDrawing(false);
                    if (!hunt.Start(&WriteThreeCompletedSeriesMissions, size.first, size.second))
                        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
                    EnterTheHunt(hunt);
                    DabbetHunterHUD* hud = Hud(hunt);
                    ASSERT_TRUE(hud && hunt.TopIs("World"))
                        << Lines("the hunt never started; the top states:", hunt.TopStates());
                    bool runs = false;
                    for (const std::string& missed :
                         MissesOnThePicture(hunt, hud, creatureCase.name, place, each, zoomed, &runs))
                        misses.push_back(missed + (zoomed ? " through the scope" : "") + at);
                    ExpectACleanRun(hunt);
                    if (runs)
                        break;
                    shot += int(each);
                }
        }
    EXPECT_TRUE(misses.empty()) << Lines("shots where the creature is drawn that missed:", misses);
    EXPECT_LT(250, shot) << "places shot at";
    std::printf("[ figures ] %d places shot at on the standing creatures' pictures\n", shot);
}
}  // namespace
