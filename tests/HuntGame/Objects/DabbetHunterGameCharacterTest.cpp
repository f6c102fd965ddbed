// The hunt character on a stepped physics world with a level that has bounds and depth
// scales: the body box's corners and the depth scale, the per-spawn resets, creatures leaving
// the level's ends, the death chosen by kind, the kill reports, the texts and the blood at
// the depth scale, and hits refused while running with the knife.

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"

#include "HuntGame/Objects/DabbetBehaviours.h"

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "HuntGame/Objects/AdoptingCharacterMgr.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/ManagerRegistration.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

// Checks the hunt character against a real Box2D world while the services around it record what it
// asks for. The fixture registers types and behaviours and points the services at its own physics
// world and level; Make then builds a character from a definition, gives it a body and activates
// it. A test sets inputs on the services or the level, calls the character, and reads its getters
// or the lists the services filled. Those lists grow until a test clears them. The services hold
// raw pointers, so a test that lends them a local object resets the pointer at its end.
KEST_TEST_BEHAVIOUR(behaviourTestRunKnife, "RunKnife")
KEST_TEST_BEHAVIOUR(behaviourTestJumpAtPlayer, "JumpAtPlayer")
KEST_TEST_BEHAVIOUR(behaviourTestStampede, "Stampede")

namespace
{

/// The behaviour classes whose kind the character asks about, registered before any
/// character is made (so the behaviour block fits them).
void RegisterKindBehaviours()
{
    // The fixture's constructor runs once for each test, so this flag lets the registration
    // through once per process. Without it the second test would register the same classes again.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterBehaviourType<behaviourTestRunKnife>();
    RegisterBehaviourType<behaviourTestJumpAtPlayer>();
    RegisterBehaviourType<behaviourTestStampede>();
    RegisterHuntBehaviours();
}

/// The recording behaviour of the key's own kind where the test has one, else the idle one.
const char* BehaviourClassFor(const std::string& key)
{
    // The key is the kind a character is asked about, and the returned text names a registered
    // behaviour class. "Stampede" gets behaviourTestStampede, while "Death" or "RunPanic" gets the
    // idle class, which is enough where a test looks only at the key that was chosen.
    if (key == "RunKnife")
        return "behaviourTestRunKnife";
    if (key == "JumpAtPlayer")
        return "behaviourTestJumpAtPlayer";
    if (key == "Stampede")
        return "behaviourTestStampede";
    return "behaviourTestIdle";
}

/// A level 1000 wide and 320 high whose depth scales run from near at the bottom to far at
/// the top.
class BandLevel : public Level
{
public:
    // The four pointers share one type, so a swapped pair would still compile: the order is top,
    // bottom, left, right. The level-exit cases are measured against the ends at 0 and 1000, and
    // the depth band against the 320.
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 320.0f;
        *bottom = 0.0f;
        *left = 0.0f;
        *right = 1000.0f;
    }
    float GetNearDepthScale() override { return m_Near; }
    float GetFarDepthScale() override { return m_Far; }

    // A test can set both fields to one value, and the scale then no longer depends on where the
    // creature stands: 0.5 at both ends gives 0.5 everywhere between.
    float m_Near = 1.0f;
    float m_Far = 0.5f;
};

// One score or damage text as it was asked for: its number, its drawing scale and its position.
// Both kinds use this type but go into separate lists.
struct TextShown
{
    int value;
    float scale;
    Vector2 at;
};

/// The character services, with the level's own bounds and depth scale, and the texts,
/// particles and level messages recorded.
class HuntServices : public CharacterTestServices
{
public:
    int GetScaleForWorldPosY(Level* level, float bottomY, float height, float sortY, float* scale) override
    {
        // The question is recorded before the level is looked at, so it counts even when there is
        // no level. In that case the result is 0 and the caller's scale is left untouched.
        m_ScaleAsked.push_back(Vector3(bottomY, height, sortY));
        if (!level)
            return 0;
        *scale = level->GetScaleForWorldPosY(bottomY, height, sortY, nullptr);
        return 1;
    }
    int GetLevelWorldBounds(Level* level, float* left, float* right) override
    {
        if (!level)
            return 0;
        // The level writes through all four pointers, so top and bottom need somewhere to go
        // although the caller wants just the two ends.
        float top = 0.0f;
        float bottom = 0.0f;
        level->GetWorldBounds(&top, &bottom, left, right);
        return 1;
    }
    int SendLevelMessage(const TypeId& message, const TypeId& sender) override
    {
        // The message is recorded with or without a level; the return value alone tells the caller
        // whether there was one.
        m_LevelMessages.push_back(std::make_pair(message, sender));
        return m_Level ? 1 : 0;
    }
    int ShowScoreParticle(float x, float y, int points, float scale) override
    {
        m_Scores.push_back(TextShown{points, scale, Vector2(x, y)});
        return 1;
    }
    int ShowDamageParticle(float x, float y, int amount, float scale) override
    {
        m_Damages.push_back(TextShown{amount, scale, Vector2(x, y)});
        return 1;
    }
    KestSceneNode* CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                  const Vector3& acceleration, int value, KestSceneNode* parent, bool attach) override
    {
        // The base call keeps the record of the particle, and its return value is dropped. The
        // caller gets a node owned by this class instead, so a scale set on it afterwards can be
        // read back by index: the first particle since the last clear is m_ParticleNodes[0].
        CharacterTestServices::CreateParticle(path, position, velocity, acceleration, value, parent, attach);
        m_ParticleNodes.emplace_back(new KestSceneNode());
        return m_ParticleNodes.back().get();
    }
    KestCamera* GetWorldCamera() override { return m_Camera; }
    PlayerInventory* GetPlayerInventory() override { return m_Inventory; }
    GameCharacterMgr* GetCharacterMgr() override { return m_Characters; }
    // One key at most counts as held down. The starting value of -1 means none, as long as callers
    // ask for codes of zero or more.
    int IsKeyDown(int key) override { return key == m_KeyDown ? 1 : 0; }
    int IsAimingBlockedByTutorial() override { return m_bAimingBlocked ? 1 : 0; }
    WeaponHandle* NewWeaponHandle() override
    {
        // The handle leaves here as a raw pointer, so it is marked as managed and on the heap,
        // just as Make marks its characters.
        WeaponHandle* weapon = new WeaponHandle();
        weapon->m_bManaged = true;
        weapon->m_bHeapOwned = true;
        return weapon;
    }
    int CreateWeapon(const char*, const char* name, WeaponHandle*, GameObject*) override
    {
        // Keeps the path and reports success without loading anything. The tests can therefore
        // count the weapons and check their order, but the handle itself stays as it came.
        m_WeaponsMade.push_back(name);
        return 1;
    }

    std::vector<Vector3> m_ScaleAsked;
    std::vector<std::pair<TypeId, TypeId>> m_LevelMessages;
    std::vector<TextShown> m_Scores;
    std::vector<TextShown> m_Damages;
    std::vector<std::unique_ptr<KestSceneNode>> m_ParticleNodes;
    KestCamera* m_Camera = nullptr;
    PlayerInventory* m_Inventory = nullptr;
    std::vector<std::string> m_WeaponsMade;
    GameCharacterMgr* m_Characters = nullptr;
    int m_KeyDown = -1;
    bool m_bAimingBlocked = false;
};

/// The weapons the catalogue knows, by name.
class TestWeaponCatalogue : public InventoryWeaponCatalogue
{
public:
    // Installs itself as the current catalogue and remembers the one before, which the destructor
    // puts back. Two of these must therefore end in the reverse order of their making, as locals
    // do.
    TestWeaponCatalogue() { m_Previous = SetInventoryWeaponCatalogue(this); }
    ~TestWeaponCatalogue() override { SetInventoryWeaponCatalogue(m_Previous); }
    const char* FindWeaponPath(uint32_t identifier) override
    {
        // Null means that the weapon is unknown. Otherwise the pointer belongs to the string in
        // the map and is valid until that entry is changed or removed.
        std::map<uint32_t, std::string>::const_iterator it = m_Paths.find(identifier);
        return it == m_Paths.end() ? nullptr : it->second.c_str();
    }
    std::map<uint32_t, std::string> m_Paths;
    InventoryWeaponCatalogue* m_Previous;
};

/// The body box of the hunt's creatures: 40 x 60 pixels centred at (1, 2) physics units.
std::string HuntBodyBox()
{
    // Pixels become physics units at 30 to 1. In pixels the lower-left corner is (30 - 20, 60 -
    // 30) = (10, 30) and the upper-right one is (30 + 20, 60 + 30) = (50, 90). Expected values in
    // many tests rest on these numbers, so a new size here means working them out again.
    return "<Entity Type='Box' Name='BodyBox' Width='40' Height='60' OffsetX='30' OffsetY='60' Density='1'>" +
           CharacterFilter() + "</Entity>";
}

class DabbetHunterGameCharacterTest : public ::testing::Test
{
protected:
    DabbetHunterGameCharacterTest() : m_Physics(0.0f, 0.0f)
    {
        // Definitions name their behaviour classes by text, so the types are registered before
        // anything is built from a definition.
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        RegisterTestBehaviours();
        RegisterKindBehaviours();
        m_Services.m_World = TestWorldToken();
        // The services get one physics world in two forms, the Box2D world and its wrapper. Both
        // must come from m_Physics, or bodies would be made in a world that the test doesn't step.
        m_Services.m_Physics = m_Physics.GetBox2DWorld();
        m_Services.m_WorldPhysics = &m_Physics;
        // The level is a plain member of the fixture and not a heap object, so its lifetime must
        // not depend on references to it.
        m_Level.m_bManaged = false;
        m_Services.m_Level = &m_Level;
        BehaviourScript::Get().Reset();
    }
    ~DabbetHunterGameCharacterTest() override
    {
        // Characters are detached from their follower and from the layer while the physics world,
        // the services and the level still exist. The list is cleared afterwards, so the fixture's
        // references end here and not during the destruction of its members.
        for (KestStrongRef<DabbetHunterGameCharacter>& character : m_Characters)
        {
            character->LeaveFollower();
            character->SetParent(nullptr);
        }
        m_Characters.clear();
    }

    /// A definition with the entities as its body and the keys as its behaviours.
    CharacterDefinition* Definition(const std::string& entities, const std::vector<const char*>& keys)
    {
        // The fixture owns the definition from here on, so the raw pointer stays valid for the
        // whole test. A test may change its fields, such as the default score, before passing it
        // to Make.
        CharacterDefinition* definition = NewCharacterDefinition(entities);
        m_Definitions.emplace_back(definition);
        for (const char* key : keys)
            AddTestBehaviour(definition, key, BehaviourClassFor(key));
        return definition;
    }

    /// A hunt character of the definition, with its body built and active at (x, y).
    DabbetHunterGameCharacter* Make(CharacterDefinition* definition, float x, float y, const char* name = "DabbetBuck",
                                    bool player = false)
    {
        DabbetHunterGameCharacter* character = new DabbetHunterGameCharacter();
        // Both flags are set before m_Characters takes the first strong reference, which from then
        // on keeps the character alive. The returned raw pointer is valid until the fixture ends.
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Characters.emplace_back(character);
        character->SetParent(&m_Layer);
        // EXPECT is used because ASSERT returns without a value and won't compile in a method that
        // has a result. After a failed Init the steps below still run.
        EXPECT_TRUE(character->Init(name, Vector2(x, y), 0.0f, 1, definition, player, nullptr));
        // The order matters: the body is built, the position is set again with the body in place,
        // and then the body node and the character are activated. GetBodyNode is used without a
        // null check, so the body must exist by then.
        character->CreateCharacterBody(Vector2(x, y), nullptr);
        const float xy[2] = {x, y};
        character->SetPosition2D(xy);
        character->GetBodyNode()->Activate();
        character->SetActive(true);
        return character;
    }

    DabbetHunterGameCharacter* MakeCreature(float x, float y, const std::vector<const char*>& keys,
                                            const char* name = "DabbetBuck")
    {
        return Make(Definition(HuntBodyBox(), keys), x, y, name);
    }

    // Members are destroyed from the last to the first, so the references to characters go before
    // the definitions they use, and the physics world goes last. Keep this order when adding a
    // member.
    WorldPhysics m_Physics;
    HuntServices m_Services;
    BandLevel m_Level;
    KestSceneNode m_Layer;
    std::vector<std::unique_ptr<CharacterDefinition>> m_Definitions;
    std::vector<KestStrongRef<DabbetHunterGameCharacter>> m_Characters;
};

// ---------------------------------------------------------------------------
// Body box, depth scale and sorting
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, BodyBoxGivesTheCornersAndTheDepthScale)
{
    DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, {"Idle"});
    EXPECT_FLOAT_EQ(creature->GetBottomLeft().x, 10.0f);
    EXPECT_FLOAT_EQ(creature->GetBottomLeft().y, 30.0f);
    EXPECT_FLOAT_EQ(creature->GetTopRight().x, 50.0f);
    EXPECT_FLOAT_EQ(creature->GetTopRight().y, 90.0f);

    // Cleared so that the count of one covers just the question GetDepthScale asks, and not
    // questions asked while the character was being made.
    m_Services.m_ScaleAsked.clear();
    // The band runs from 0 - 30 = -30 to 320 - 12 = 308, which is 338 long. The sorting position
    // 100 lies 130 into it, about 0.385 of the way, so the scale is 1 - 0.5 * 0.385, about 0.808.
    const float scale = creature->GetDepthScale();
    ASSERT_EQ(m_Services.m_ScaleAsked.size(), 1u);
    EXPECT_FLOAT_EQ(m_Services.m_ScaleAsked[0].x, 30.0f);  // the lower-left corner's y
    EXPECT_FLOAT_EQ(m_Services.m_ScaleAsked[0].y, 12.0f);  // a fifth of the box's height
    EXPECT_FLOAT_EQ(m_Services.m_ScaleAsked[0].z, 100.0f); // the sorting position's y
    // Band from -30 to 308: 130 / 338 of the way from near (1) to far (0.5).
    EXPECT_NEAR(scale, 1.0f - 0.5f * 130.0f / 338.0f, 1e-5f);

    // Without a "BodyBox" the corners are the definition's and nothing is scaled.
    DabbetHunterGameCharacter* plain =
        Make(Definition(BoxEntity("Torso", 20.0f, 40.0f, CharacterFilter()), {"Idle"}), 300.0f, 100.0f);
    // The torso is 40 high and centred on the origin, hence -20 and 20. The empty list further
    // down shows that the scale of 1 is answered without asking the services.
    EXPECT_FLOAT_EQ(plain->GetBottomLeft().y, -20.0f);
    EXPECT_FLOAT_EQ(plain->GetTopRight().y, 20.0f);
    m_Services.m_ScaleAsked.clear();
    EXPECT_FLOAT_EQ(plain->GetDepthScale(), 1.0f);
    EXPECT_TRUE(m_Services.m_ScaleAsked.empty());
}

TEST_F(DabbetHunterGameCharacterTest, SortingKeepsTheStoredGroundPositionWhileItsFlagIsSet)
{
    DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, {"Idle"});
    EXPECT_EQ(creature->IsYSortEnabled(), 1);
    EXPECT_FLOAT_EQ(creature->GetYSortPosition().y, 100.0f);
    // While a ground position is stored, a creature leaping at y 180 still sorts at 40, where it
    // left the ground. Clearing it makes sorting follow the real position again.
    creature->StoreGroundPosition(Vector2(300.0f, 40.0f));
    const float xy[2] = {300.0f, 180.0f};  // leaping
    creature->SetPosition2D(xy);
    EXPECT_FLOAT_EQ(creature->GetYSortPosition().y, 40.0f);
    creature->ClearStoredGroundPosition();
    EXPECT_FLOAT_EQ(creature->GetYSortPosition().y, 180.0f);
}

// ---------------------------------------------------------------------------
// Spawning
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, SpawnResetsDirectionAndGroundAndRespawnClearsTheFlag)
{
    DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, {"Idle"});
    EXPECT_EQ(creature->GetDirection(), DabbetHunterGameCharacter::kDirectionInvalid);
    // Direction and ground position get values that Spawn has to replace, so the checks below
    // can't pass just because nothing had changed.
    creature->SetDirection(3);
    creature->StoreGroundPosition(Vector2(5.0f, 5.0f));

    ASSERT_TRUE(creature->Spawn(Vector2(420.0f, 60.0f), 0.0f, 1));
    EXPECT_EQ(creature->GetDirection(), DabbetHunterGameCharacter::kDirectionInvalid);
    EXPECT_FLOAT_EQ(creature->GetOffLevelTime(), 0.0f);
    ASSERT_TRUE(creature->IsGroundPositionStored());  // only an activation clears the flag
    // The flag outlives Spawn but the position behind it doesn't: the stored (5, 5) has become the
    // spawn point (420, 60).
    EXPECT_FLOAT_EQ(creature->GetYSortPosition().x, 420.0f);
    EXPECT_FLOAT_EQ(creature->GetYSortPosition().y, 60.0f);

    creature->Respawn(420.0f, 60.0f, 1, TypeName("Idle"), 0);
    EXPECT_FALSE(creature->IsGroundPositionStored());
}

// ---------------------------------------------------------------------------
// The level's ends
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, CreaturesThatHaveWhollyLeftTheLevelAreDeactivated)
{
    struct Case
    {
        // The box is scaled by depth before it is compared with the ends. At y 100 the scale is
        // about 0.808, so at x 1005 the box begins at 1005 + 10 * 0.808, about 1013, and is out.
        // At x 990 it begins at about 998 and is still in. At x -20 its right edge is at -20 + 50
        // * 0.808, about 20.
        float x;
        bool player;
        bool stampede;
        bool deactivateOnExit;
        bool gone;
    } cases[] = {
        {-60.0f, false, false, true, true},     // box wholly left of 0
        {-20.0f, false, false, true, false},    // box still straddles the left end
        {1060.0f, false, false, true, true},    // box wholly right of 1000
        {1005.0f, false, false, true, true},    // past the right end, box from 1013 on
        {990.0f, false, false, true, false},    // box still straddles the right end
        {-60.0f, false, true, true, false},     // stampeding past the end
        {-60.0f, true, false, true, false},     // the player
        {-60.0f, false, false, false, false},   // the definition keeps it
    };
    for (const Case& c : cases)
    {
        // Each definition has both kinds, so the stampede case differs from the first one by the
        // current behaviour and not by what the creature could do.
        CharacterDefinition* definition = Definition(HuntBodyBox(), {"Idle", "Stampede"});
        definition->m_bDeactivateOnWorldBoundExit = c.deactivateOnExit;
        DabbetHunterGameCharacter* creature = Make(definition, c.x, 100.0f, "DabbetBuck", c.player);
        if (c.stampede)
            creature->SwitchBehaviourNow(TypeName("Stampede"));
        // A single update decides the matter; the creature doesn't have to stay outside for some
        // time first.
        creature->Update(TestWorldToken());
        EXPECT_EQ(!creature->IsActive(), c.gone) << "x " << c.x << " player " << c.player << " stampede " << c.stampede;
        if (c.gone)
        {
            // The side is checked just for creatures that went: -60 has to read as left, 1060 and
            // 1005 as right.
            EXPECT_EQ(creature->IsOffLeft(), c.x < 0.0f) << "x " << c.x;
        }
    }
}

// ---------------------------------------------------------------------------
// Death and kills
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, DeathIsChosenByKind)
{
    struct Case
    {
        // The cases fix an order of preference: DeathFallEnter, then DeathEnter, then
        // FallOffScreenDeath if the creature is in JumpAtPlayer, then Death. DeathEnter wins even
        // during a leap, and a leaping creature without FallOffScreenDeath falls back to Death.
        std::vector<const char*> keys;
        bool leaping;
        const char* death;  // null: none, the character stays death-requested
    } cases[] = {
        {{"Idle", "DeathFallEnter", "DeathEnter", "Death"}, false, "DeathFallEnter"},
        {{"Idle", "DeathEnter", "Death", "FallOffScreenDeath", "JumpAtPlayer"}, true, "DeathEnter"},
        {{"Idle", "Death", "FallOffScreenDeath", "JumpAtPlayer"}, true, "FallOffScreenDeath"},
        {{"Idle", "Death", "FallOffScreenDeath", "JumpAtPlayer"}, false, "Death"},
        {{"Idle", "Death", "JumpAtPlayer"}, true, "Death"},
        {{"Idle", "JumpAtPlayer"}, true, nullptr},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, c.keys);
        creature->SwitchBehaviourNow(TypeName(c.leaping ? "JumpAtPlayer" : "Idle"));
        creature->RequestDeath();
        if (c.death)
        {
            // A chosen death is pending at first, and the character counts as alive until the
            // switch is made. When there is nothing to choose, the request stays visible in the
            // life state instead.
            EXPECT_STREQ(creature->GetPendingKey().name.CStr(), c.death);
            EXPECT_EQ(creature->GetLifeState(), GameCharacter::kLifeAlive) << c.death;
        }
        else
        {
            EXPECT_EQ(creature->GetLifeState(), GameCharacter::kLifeDeathRequested);
        }
    }
}

TEST_F(DabbetHunterGameCharacterTest, AKilledDoeIsReportedToTheLevelWithItsScoreAtTheDepthScale)
{
    // Equal scales at both ends make the expected 0.5 independent of the creature's height in the
    // level.
    m_Level.m_Near = 0.5f;
    m_Level.m_Far = 0.5f;
    const char* names[] = {"DabbetDoe", "DabbetBuck"};
    for (const char* name : names)
    {
        m_Services.m_LevelMessages.clear();
        m_Services.m_Scores.clear();
        CharacterDefinition* definition = Definition(HuntBodyBox(), {"Idle"});
        definition->m_DefaultScore = 250;
        definition->m_bCanDisplayPointsTextOnDeath = true;
        DabbetHunterGameCharacter* creature = Make(definition, 300.0f, 100.0f, name);
        creature->OnKilled();

        ASSERT_EQ(m_Services.m_Scores.size(), 1u) << name;
        EXPECT_EQ(m_Services.m_Scores[0].value, 250);
        EXPECT_FLOAT_EQ(m_Services.m_Scores[0].scale, 0.5f);
        // The text is raised by the full box height, 100 + 60 = 160. The depth scale applies to
        // the text's size and not to this distance, which would otherwise give 130.
        EXPECT_FLOAT_EQ(m_Services.m_Scores[0].at.y, 160.0f);  // raised by the box's 60
        // Both creatures show their score, but the message to the level depends on the name: the
        // buck sends none.
        const bool doe = std::string(name) == "DabbetDoe";
        ASSERT_EQ(m_Services.m_LevelMessages.size(), doe ? 1u : 0u) << name;
        if (doe)
        {
            EXPECT_EQ(m_Services.m_LevelMessages[0].first, TypeName("KilledADoe").id);
            EXPECT_EQ(m_Services.m_LevelMessages[0].second, TypeId("pgch"));
        }
    }
}

TEST_F(DabbetHunterGameCharacterTest, DamageTextAtTheDepthScale)
{
    m_Level.m_Near = 0.75f;
    m_Level.m_Far = 0.75f;
    DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, {"Idle"});
    creature->ShowDamage(12);
    ASSERT_EQ(m_Services.m_Damages.size(), 1u);
    EXPECT_EQ(m_Services.m_Damages[0].value, 12);
    EXPECT_FLOAT_EQ(m_Services.m_Damages[0].scale, 0.75f);
}

// ---------------------------------------------------------------------------
// Hits
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, CharactersAndEnemiesCannotHitWhileRunningWithTheKnife)
{
    DabbetHunterGameCharacter* hunter = MakeCreature(300.0f, 100.0f, {"Idle", "RunKnife"});
    const TypeId character("gcha");
    const TypeId enemy("enem");
    const TypeId projectile("proj");
    // This call is the comparison: the same attacker type is accepted while the hunter is idle, so
    // the refusals after the switch come from RunKnife. Projectiles are still accepted then.
    EXPECT_EQ(hunter->CanTakeHit(nullptr, &character), 1);
    hunter->SwitchBehaviourNow(TypeName("RunKnife"));
    ASSERT_TRUE(hunter->IsInKind(TypeName("RunKnife")));
    EXPECT_EQ(hunter->CanTakeHit(nullptr, &character), 0);
    EXPECT_EQ(hunter->CanTakeHit(nullptr, &enemy), 0);
    EXPECT_EQ(hunter->CanTakeHit(nullptr, &projectile), 1);
}

TEST_F(DabbetHunterGameCharacterTest, MissesCount)
{
    DabbetHunterGameCharacter* hunter = MakeCreature(300.0f, 100.0f, {"Idle"});
    hunter->RecordMiss();
    hunter->RecordMiss();
    EXPECT_EQ(hunter->GetMisses(), 2);
}

TEST_F(DabbetHunterGameCharacterTest, HitsBleedAtTheDepthScaleAndSplashTheScreenOnlyLowInTheView)
{
    m_Level.m_Near = 0.5f;
    m_Level.m_Far = 0.5f;
    KestCamera camera;
    // The view is 320 high and starts at -160, so a share becomes y = -160 + share * 320. The
    // limit is a fifth and is itself excluded: 0.2 gives -96 and no splash on the screen, while
    // 0.19 gives -99.2 and one.
    camera.SetOrthographic(-240.0f, 240.0f, -160.0f, 160.0f);
    m_Services.m_Camera = &camera;
    DabbetHunterGameCharacter* creature = MakeCreature(300.0f, 100.0f, {"Idle"});

    struct Case
    {
        float share;  // of the view's height, from its bottom
        bool splash;
    } cases[] = {{0.19f, true}, {0.2f, false}, {0.6f, false}};
    for (const Case& c : cases)
    {
        // Both lists are cleared together so that index 0 means the same particle in each. The
        // positions are not cleared, so the latest one is read with back().
        m_Services.m_Particles.clear();
        m_Services.m_ParticleNodes.clear();
        const Vector2 hit(12.0f, -160.0f + c.share * 320.0f);
        creature->HitReaction(&hit, nullptr, 1);
        ASSERT_EQ(m_Services.m_Particles.size(), c.splash ? 2u : 1u) << c.share;
        EXPECT_EQ(m_Services.m_Particles[0], "Particles/Blood/CharacterHit/Definition.xml");
        EXPECT_FLOAT_EQ(m_Services.m_ParticleNodes[0]->GetScale()[0], 0.5f);
        EXPECT_FLOAT_EQ(m_Services.m_ParticlePositions.back().y, hit.y);
        if (c.splash)
        {
            EXPECT_EQ(m_Services.m_Particles[1], "Particles/Blood/ScreenHit/Definition.xml");
        }
    }
    m_Services.m_Camera = nullptr;
}

TEST_F(DabbetHunterGameCharacterTest, TheHunterStaysWherePutOnlyWhenHisDefinitionKeepsHimOutOfGravity)
{
    // The hunter's behaviour keeps no contact: nothing holds him up. A definition that sets
    // "AlwaysIgnoreGravity" keeps him where his spawn put him (the enemies aim at him there);
    // without it he falls as before.
    m_Physics.GetBox2DWorld()->SetGravity(b2Vec2(0.0f, -45.0f));
    for (bool ignoresGravity : {true, false})
    {
        // No keys are passed, because Definition would map them to test classes. The hunter's real
        // behaviour class is added by hand instead, and the cast below confirms that the switch
        // reached it.
        CharacterDefinition* definition = Definition(HuntBodyBox(), {});
        AddTestBehaviour(definition, "DabbetPlayer", "DabbetPlayerBehaviour");
        definition->m_bAlwaysIgnoreGravity = ignoresGravity;
        DabbetHunterGameCharacter* hunter = Make(definition, 300.0f, 100.0f, "DabbetHunter", true);
        hunter->SwitchBehaviourNow(TypeName("DabbetPlayer"));
        ASSERT_NE(nullptr, NodeCast<DabbetPlayerBehaviour>(hunter->GetCurrentBehaviour()));
        // Sixty steps of a sixtieth make one second. Free fall at 45 units per second squared
        // covers about 22.5 units in that time, some 675 pixels at 30 to a unit, so a hunter who
        // falls from 100 ends far below 0.
        for (int step = 0; step < 60; ++step)
            m_Physics.Step(1.0f / 60.0f);
        const float y = hunter->GetBox2DBody()->GetPosition().y * kPhysicsPixelsPerMetre;
        if (ignoresGravity)
        {
            EXPECT_NEAR(100.0f, y, 0.01f);
        }
        else
        {
            EXPECT_LT(y, 0.0f) << "a hunter in gravity falls";
        }
        // The next hunter is made at the same spot, so this one and its body are switched off
        // first to keep the two from touching.
        hunter->SetActive(false);
        hunter->GetBodyNode()->Deactivate(true);
    }
    m_Physics.GetBox2DWorld()->SetGravity(b2Vec2(0.0f, 0.0f));
}

// ---------------------------------------------------------------------------
// Warning icon and weapons
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, AClampedWarningIconStaysWhollyOnTheScreen)
{
    DabbetHunterGameCharacter* wolf = MakeCreature(300.0f, 100.0f, {"Idle"});
    KestSceneNode& icon = wolf->GetWarningIcon();
    // The icon reaches 16 to each side and 8 up and down. On a screen of 480 by 320 its centre is
    // therefore kept within 16 to 464 and 8 to 312, so (-50, 400) becomes (16, 312). Without
    // clamping the point is used as given, even off the screen.
    icon.SetBounds(Vector3(-16.0f, -8.0f, 0.0f), Vector3(16.0f, 8.0f, 0.0f));
    struct Case
    {
        Vector2 point;
        bool clamp;
        Vector2 placed;
    } cases[] = {
        {Vector2(-50.0f, 400.0f), true, Vector2(16.0f, 312.0f)},
        {Vector2(600.0f, -5.0f), true, Vector2(464.0f, 8.0f)},
        {Vector2(240.0f, 160.0f), true, Vector2(240.0f, 160.0f)},
        {Vector2(-50.0f, 400.0f), false, Vector2(-50.0f, 400.0f)},
    };
    for (const Case& c : cases)
    {
        wolf->PlaceWarningIcon(c.point, c.clamp);
        EXPECT_FLOAT_EQ(icon.GetPosition()[0], c.placed.x) << c.point.x;
        EXPECT_FLOAT_EQ(icon.GetPosition()[1], c.placed.y) << c.point.y;
    }
}

TEST_F(DabbetHunterGameCharacterTest, TheHunterCarriesTheWeaponsItsInventoryHasEquipped)
{
    RegisterManagerTypes();  // the inventory's item classes
    TestWeaponCatalogue catalogue;
    catalogue.m_Paths[TypeName("Rifle").id.code] = "Weapons/Rifle.xml";
    catalogue.m_Paths[TypeName("Pistol").id.code] = "Weapons/Pistol.xml";
    catalogue.m_Paths[TypeName("Bow").id.code] = "Weapons/Bow.xml";
    PlayerInventory inventory;
    inventory.GetCategory(PlayerInventory::kCategoryWeapons)->SetTypeText("InventoryItemWeapon");  // as the game sets it
    struct Item
    {
        const char* name;
        // Slots count from 1 here and from 0 on the character, so slot 1 is GetWeaponSlot(0). The
        // bow's slot 3 is not carried, and the phantom shares slot 1 with the rifle but has no
        // path, which leaves two weapons out of four.
        int32_t slot;
    } items[] = {{"Rifle", 1}, {"Pistol", 2}, {"Bow", 3}, {"Phantom", 1}};  // the phantom is in no catalogue
    for (const Item& item : items)
    {
        // The item's class comes from the type text of the category, so that text has to be set
        // before this loop. The cast confirms that the right class was made.
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(
            inventory.FindOrCreateItemAt(PlayerInventory::kCategoryWeapons, TypeName(item.name).id, item.name, 1, false));
        ASSERT_NE(weapon, nullptr) << item.name;
        weapon->SetEquippedSlot(item.slot);
    }
    m_Services.m_Inventory = &inventory;

    DabbetHunterGameCharacter* buck = MakeCreature(300.0f, 100.0f, {"Idle"});
    EXPECT_TRUE(m_Services.m_WeaponsMade.empty());  // creatures carry nothing
    EXPECT_EQ(buck->GetWeaponSlot(0).GetFirstEntry(), nullptr);

    // The buck was made with the same inventory in place, so the difference lies in the character
    // and not in what the services offer.
    DabbetHunterGameCharacter* hunter = Make(Definition(HuntBodyBox(), {"Idle"}), 300.0f, 100.0f, "Hunter", true);
    ASSERT_EQ(m_Services.m_WeaponsMade.size(), 2u);
    EXPECT_EQ(m_Services.m_WeaponsMade[0], "Weapons/Rifle.xml");
    EXPECT_EQ(m_Services.m_WeaponsMade[1], "Weapons/Pistol.xml");
    ASSERT_NE(hunter->GetWeaponSlot(0).GetFirstEntry(), nullptr);
    ASSERT_NE(hunter->GetWeaponSlot(1).GetFirstEntry(), nullptr);
    EXPECT_EQ(hunter->GetWeaponSlot(0).GetFirstEntry()->GetRemainingTime(), WeaponSlotEntry::kUnlimited);

    // A respawn empties the slots and equips again: nothing doubles.
    hunter->Spawn(Vector2(300.0f, 100.0f), 0.0f, 1);
    EXPECT_EQ(m_Services.m_WeaponsMade.size(), 4u);
    m_Services.m_Inventory = nullptr;
}

// ---------------------------------------------------------------------------
// The hunter's shot
// ---------------------------------------------------------------------------

TEST_F(DabbetHunterGameCharacterTest, FireIsWantedByTheFireKeyUnlessATutorialPageBlocksAiming)
{
    DabbetHunterGameCharacter* hunter = Make(Definition(HuntBodyBox(), {"Idle"}), 300.0f, 90.0f, "Hunter", true);
    struct Case
    {
        // Key 80 is the one that fires and 81 stands for some other key. The last case holds the
        // right key and is still refused, so the tutorial's block outranks the key.
        int key;
        bool blocked;
        bool wanted;
    } cases[] = {{80, false, true}, {81, false, false}, {80, true, false}};
    for (const Case& c : cases)
    {
        m_Services.m_KeyDown = c.key;
        m_Services.m_bAimingBlocked = c.blocked;
        EXPECT_EQ(hunter->IsFireWanted(), c.wanted) << c.key << " " << c.blocked;
    }
}

TEST_F(DabbetHunterGameCharacterTest, AShotMakesNearbyPredatorsChargeAndOtherCreaturesPanic)
{
    AdoptingCharacterMgr characters;
    m_Services.m_Characters = &characters;
    DabbetHunterGameCharacter* hunter = Make(Definition(HuntBodyBox(), {"Idle", "RunPanic"}), 300.0f, 90.0f, "Hunter", true);
    // The hunter is idle and his definition has RunPanic, so he could react. The empty pending key
    // after the last shot, fired at his own position, is therefore not due to a missing kind.
    hunter->SwitchBehaviourNow(TypeName("Idle"));
    struct Case
    {
        const char* name;
        std::vector<const char*> keys;
        // The reach is 180, compared as squares, with the limit left out: 180 * 180 = 32400 is too
        // far and 32399 is near enough. The wolf has RunPanic too, but ChargePlayer wins. A dead
        // creature and one without a current behaviour stay as they are even 10 away.
        float distanceSq;
        bool alive;
        bool behaving;
        const char* reaction;  // the pending kind afterwards, or null
    } cases[] = {
        {"Wolf", {"Idle", "ChargePlayer", "RunPanic"}, 32399.0f, true, true, "ChargePlayer"},
        {"Buck", {"Idle", "RunPanic"}, 32399.0f, true, true, "RunPanic"},
        {"FarBuck", {"Idle", "RunPanic"}, 32400.0f, true, true, nullptr},
        {"DeadBuck", {"Idle", "RunPanic"}, 100.0f, false, true, nullptr},
        {"StillBuck", {"Idle", "RunPanic"}, 100.0f, true, false, nullptr},
    };
    // Each creature stands 900 from the next with its shot to its left, so the distances
    // are exact and no shot reaches another creature.
    characters.AdoptCharacter(hunter);
    float x = 300.0f;
    for (const Case& c : cases)
    {
        x += 900.0f;
        DabbetHunterGameCharacter* creature = MakeCreature(x, 90.0f, c.keys, c.name);
        if (c.behaving)
            creature->SwitchBehaviourNow(TypeName("Idle"));
        if (!c.alive)
            creature->SetHealth(0);
        // The shot finds creatures through the manager, so each one is adopted before its own
        // shot. Earlier ones stay adopted, but the next shot lands at least 720 away from them.
        characters.AdoptCharacter(creature);
        hunter->AlertCreaturesToShot(Vector2(x - std::sqrt(c.distanceSq), 90.0f));
        if (c.reaction)
        {
            EXPECT_STREQ(creature->GetPendingKey().name.CStr(), c.reaction) << c.name;
        }
        else
        {
            EXPECT_TRUE(GameCharacter::IsEmptyKey(creature->GetPendingKey())) << c.name;
        }
    }
    hunter->AlertCreaturesToShot(Vector2(300.0f, 90.0f));
    EXPECT_TRUE(GameCharacter::IsEmptyKey(hunter->GetPendingKey()));  // the hunter never panics
    m_Services.m_Characters = nullptr;
}

} // namespace
