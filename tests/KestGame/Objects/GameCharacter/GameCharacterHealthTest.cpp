// Character health: which hits are refused, NeverDie, the ride-on hit, the death log's
// respawn point, flashing without a hit behaviour, the life states under water, respawning
// at a checkpoint or a spawn point, and the health limits.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include "KestGame/Manager/Game/GameSettings.h"

#include "KestEngine/Base/Misc/KestTimer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/// A behaviour that refuses hits.
class behaviourHealthTestShielded : public TestScriptedBehaviour
{
public:
    // The fixture's constructor registers this type, and the definitions then select it by its
    // class name under the key "Shielded".
    KEST_DECLARE_BEHAVIOUR(behaviourHealthTestShielded, "Shielded")
    bool RefusesHits() const override { return true; }
};

/// A behaviour under water.
class behaviourHealthTestSwim : public TestScriptedBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourHealthTestSwim, "Swim")
    bool IsUnderwater() const override { return true; }
};

/// A character with a spawn point of a given placement.
class SpawnedCharacter : public TestCharacter
{
public:
    // On false the outputs are left untouched, so a caller may use them only after true. The flag
    // is off by default, which lets the checkpoint tests run without a spawn point.
    bool GetSpawnPointPlacement(Vector2* centre, float* height, float* direction) override
    {
        if (!m_bHasSpawnPoint)
            return false;
        *centre = m_SpawnCentre;
        *height = m_SpawnHeight;
        *direction = m_SpawnDirection;
        return true;
    }
    bool m_bHasSpawnPoint = false;
    Vector2 m_SpawnCentre;
    float m_SpawnHeight = 0.0f;
    float m_SpawnDirection = 1.0f;
};

/// A character that chooses its own death: "DeathEnter" first, then the framework's choice;
/// it counts the requests its death gets.
class DeathChoosingCharacter : public SpawnedCharacter
{
public:
    // Counts the request and still passes it on, so the real death path runs and a test can check
    // both the count and the resulting state.
    void RequestDeath() override
    {
        ++m_DeathRequests;
        SpawnedCharacter::RequestDeath();
    }
    // The request for "DeathEnter" fails when the definition has no such key, and the base class
    // then makes its own choice. Returning true stops the search, so "DeathEnter" wins even when
    // "Death" is present as well.
    bool TryDeathBehaviour() override
    {
        static const TypeName s_DeathEnter("DeathEnter");
        if (RequestCharacterState(s_DeathEnter, GetCharacterVelocity()))
            return true;
        return SpawnedCharacter::TryDeathBehaviour();
    }

    int m_DeathRequests = 0;
};

class GameCharacterHealthTest : public ::testing::Test
{
protected:
    GameCharacterHealthTest() : m_Scene(0.0f)
    {
        // gtest constructs a new fixture for each test, but the behaviour types need registering
        // once per process, hence the static flag.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourHealthTestShielded>();
            RegisterBehaviourType<behaviourHealthTestSwim>();
        }
        // This is the single step the timer takes in these tests. Bound characters keep seeing a
        // frame of 0.1 s, so the number of Update calls divided by ten is the time passed in
        // seconds.
        m_Timer.Update(0.1f);
    }

    /// A definition of 30 health, 2 s of invulnerability, a body 80 high and the keys given.
    CharacterDefinition* NewDefinition(const std::vector<const char*>& keys)
    {
        CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 40.0f, 80.0f, CharacterFilter()));
        definition->m_DefaultHealth = 30;
        definition->m_InvulnerabilityTime = 2.0f;
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        AddTestBehaviour(definition, "Shielded", "behaviourHealthTestShielded");
        AddTestBehaviour(definition, "Swim", "behaviourHealthTestSwim");
        // The extra keys share the idle type because the tests look at which key is pending, not
        // at what the behaviour does. Which keys exist decides whether a hit or death switches
        // behaviour or falls back to flashing and the life states.
        for (const char* key : keys)
            AddTestBehaviour(definition, key, "behaviourTestIdle");
        return definition;
    }

    // The scene takes the definition and the character into its own lists, so the returned pointer
    // is for use only and must not be deleted. The type parameter lets a test supply a subclass
    // with its own death choice.
    template <class T = SpawnedCharacter>
    T* MakeCharacter(CharacterDefinition* definition, bool player, const char* key = "Idle")
    {
        m_Scene.m_Definitions.emplace_back(definition);
        T* character = new T();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Scene.m_Characters.emplace_back(character);
        character->SetParent(&m_Scene.m_Layer);
        character->Init("Hero", Vector2(0.0f, 100.0f), 0.0f, 1, definition, player, nullptr);
        character->BindTimer(&m_Timer);
        // The switch happens at once, so the character starts with its behaviour running.
        // IsSwitchPending can then tell a switch caused by the test from the initial one.
        character->SwitchBehaviourNow(TypeName(key));
        return character;
    }

    // The hit has no attacking object, only a kind and names, so it never counts as a kill by the
    // player. One zero vector serves all three vector arguments because these tests do not depend
    // on where the hit lands.
    void Hit(GameCharacter* character, int32_t damage, int instant = 0, int logDeath = 0)
    {
        const Vector2 at(0.0f, 0.0f);
        static const TypeId kKind('p', 'r', 'o', 'j');
        character->TakeHit(nullptr, &kKind, "Bullet", instant, damage, 0, &at, &at, &at, logDeath, "Enemy", "Bullet");
    }

    void TearDown() override
    {
        // Characters hold the address of the fixture's timer, so it is taken back before the
        // fixture is destroyed.
        for (KestStrongRef<TestCharacter>& character : m_Scene.m_Characters)
            character->BindTimer(nullptr);
    }

    KestTimer m_Timer;
    CharacterWorldFixture m_Scene;
};

} // namespace

TEST_F(GameCharacterHealthTest, RefusedHitsAndDebugInvincibility)
{
    SpawnedCharacter* character = MakeCharacter(NewDefinition({}), false);
    EXPECT_EQ(1, character->CanTakeHit(nullptr, nullptr));
    character->SetHealth(0);
    EXPECT_EQ(1, character->CanTakeHit(nullptr, nullptr));  // health is not consulted
    character->SetHealth(30);

    Hit(character, 5);
    EXPECT_TRUE(character->IsRecentlyHit());
    character->StartInvulnerability(false);
    EXPECT_EQ(0, character->CanTakeHit(nullptr, nullptr));

    // One refusal at a time, each on a fresh character.
    for (int reason = 0; reason < 4; ++reason)
    {
        // The four reasons are: already hit this frame, a behaviour that refuses, invulnerability,
        // and suppressed hits. A fresh character each time keeps one reason from hiding another.
        SpawnedCharacter* other = MakeCharacter(NewDefinition({}), false, reason == 1 ? "Shielded" : "Idle");
        if (reason == 0)
            Hit(other, 1);
        else if (reason == 2)
            other->StartInvulnerability(false);
        else if (reason == 3)
            other->SuppressHits();
        EXPECT_EQ(0, other->CanTakeHit(nullptr, nullptr)) << reason;
        // Health is read here instead of assuming 30, because for reason 0 the first hit has
        // already gone through and left 29.
        const int32_t before = other->GetHealth();
        Hit(other, 1);
        EXPECT_EQ(before, other->GetHealth()) << reason;
        Hit(other, 1, 1);  // an instant hit takes everything anyway
        EXPECT_EQ(0, other->GetHealth()) << reason;
    }
    // (With "TakeHit" in the set the first hit starts no invulnerability.)
    SpawnedCharacter* several = MakeCharacter(NewDefinition({"TakeHit"}), false);
    // With this flag the second hit of the frame is no longer refused for being recent: 30 - 1 - 1
    // = 28.
    several->GetCharacterDefinition()->m_bAllowMultipleHitsOnTheSameFrame = true;
    Hit(several, 1);
    Hit(several, 1);
    EXPECT_EQ(28, several->GetHealth());

    GameSettings settings;
    // The settings object lives on the stack, so the previous pointer is kept and put back before
    // the test returns; otherwise the global would point to a dead object.
    GameSettings* previous = SetGameSettings(&settings);
    settings.m_bInvincibility = true;
    SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
    EXPECT_EQ(0, player->CanTakeHit(nullptr, nullptr));
    EXPECT_EQ(1, several->CanTakeHit(nullptr, nullptr) || several->IsRecentlyHit());
    SetGameSettings(previous);
}

TEST_F(GameCharacterHealthTest, NeverDieSparesAllButExactOrInstantHits)
{
    m_Scene.m_Services.m_bInventory = true;
    m_Scene.m_Services.m_Items["NeverDie"] = std::make_pair(1, 1);
    // Health is 30 in each case. 29 would leave 1 and 31 would overshoot, and both are spared in
    // full; exactly 30 kills, and so does an instant hit of 5. The comparison is with equality,
    // not with "at least".
    const struct
    {
        int32_t damage;
        int instant;
        int32_t health;
    } cases[] = {{29, 0, 30}, {31, 0, 30}, {30, 0, 0}, {5, 1, 0}};
    for (const auto& c : cases)
    {
        SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
        ASSERT_TRUE(player->IsNeverDieActive());
        Hit(player, c.damage, c.instant);
        EXPECT_EQ(c.health, player->GetHealth()) << c.damage;
        // The definition has no "Death" behaviour, so a fatal hit shows up as the requested life
        // state.
        EXPECT_EQ(c.health == 0 ? int(GameCharacter::kLifeDeathRequested) : int(GameCharacter::kLifeAlive),
                  player->GetLifeState())
            << c.damage;
    }
    // An entry with zeros does not activate NeverDie, so ordinary arithmetic returns: 30 - 29 = 1.
    m_Scene.m_Services.m_Items["NeverDie"] = std::make_pair(0, 0);
    SpawnedCharacter* spent = MakeCharacter(NewDefinition({}), true);
    EXPECT_FALSE(spent->IsNeverDieActive());
    Hit(spent, 29);
    EXPECT_EQ(1, spent->GetHealth());
}

TEST_F(GameCharacterHealthTest, RideOnHitHandsOverAndDealsNothing)
{
    CharacterDefinition* definition = NewDefinition({});
    definition->m_bIsRideOn = true;
    SpawnedCharacter* mount = MakeCharacter(definition, true);
    // The hit becomes a request to hand over: no health is lost and the mount is not marked as
    // recently hit. The request lasts until the next Update clears it.
    Hit(mount, 10);
    EXPECT_EQ(30, mount->GetHealth());
    EXPECT_TRUE(mount->IsRideOnHandOverRequested());
    EXPECT_FALSE(mount->IsRecentlyHit());
    mount->Update(m_Scene.m_Services.FindWorldState());
    EXPECT_FALSE(mount->IsRideOnHandOverRequested());
}

TEST_F(GameCharacterHealthTest, LoggedDeathReportsTheCheckpointTile)
{
    SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
    // Checkpoint A is the one reported. Its tile is found by dividing by 32 and dropping the
    // fraction: 1000 / 32 = 31.25 gives 31 and 500 / 32 = 15.625 gives 15, joined as "31.15". B at
    // (64, 64) would give different numbers.
    player->SetCheckpointA(Vector2(1000.0f, 500.0f), 1, "A");
    player->SetCheckpointB(Vector2(64.0f, 64.0f), 1, nullptr);
    Hit(player, 30, 0, 1);
    ASSERT_FALSE(m_Scene.m_Services.m_Events.empty());
    const TestGameObjectServices::Event& event = m_Scene.m_Services.m_Events[0];
    EXPECT_EQ("Death", event.name);
    std::string position;
    for (const auto& pair : event.pairs)
    {
        if (pair.first == "Position")
            position = pair.second;
    }
    EXPECT_EQ("31.15", position);
    EXPECT_EQ(0, player->GetHealth());
}

TEST_F(GameCharacterHealthTest, HitsFlashOrSwitchAndDeathsUseTheLifeStatesUnderWater)
{
    SpawnedCharacter* plain = MakeCharacter(NewDefinition({"Death"}), false);
    Hit(plain, 10);
    EXPECT_EQ(20, plain->GetHealth());
    EXPECT_TRUE(plain->IsFlashing());
    EXPECT_FLOAT_EQ(2.0f, plain->GetInvulnerabilityTimer());
    // Fades out over 0.6 s and back in over the next 0.6 s (the phase passes 0 by a hair,
    // so the turn takes one frame more), and ends opaque after the 2 s.
    std::vector<float> opacity;
    // Each frame takes 0.1 / 0.6 off the opacity: 1 - 0.1667 = 0.8333 after the first and 0.5
    // after the third. The 40 frames cover 4 s, well past the 2 s of invulnerability, so the last
    // value is the resting one.
    for (int frame = 0; frame < 40; ++frame)
    {
        plain->Update(m_Scene.m_Services.FindWorldState());
        opacity.push_back(plain->GetOpacity());
    }
    EXPECT_NEAR(0.8333333f, opacity[0], 1e-4f);
    EXPECT_NEAR(0.5f, opacity[2], 1e-4f);
    EXPECT_NEAR(0.0f, opacity[6], 1e-4f);
    EXPECT_NEAR(1.0f, opacity[13], 1e-4f);
    EXPECT_LT(opacity[16], 1.0f);  // still invulnerable: fading again
    EXPECT_FLOAT_EQ(0.0f, plain->GetInvulnerabilityTimer());
    EXPECT_FLOAT_EQ(1.0f, opacity.back());

    SpawnedCharacter* hurt = MakeCharacter(NewDefinition({"TakeHit"}), false);
    // With "TakeHit" available the hit asks for that behaviour and leaves the invulnerability
    // timer at 0, in contrast to the flashing character above.
    Hit(hurt, 10);
    EXPECT_FLOAT_EQ(0.0f, hurt->GetInvulnerabilityTimer());
    EXPECT_TRUE(hurt->IsSwitchPending(TypeName("TakeHit")));

    // A lethal hit with "Death": the behaviour takes over.
    Hit(plain, 30, 1);
    EXPECT_TRUE(plain->IsSwitchPending(TypeName("Death")));
    EXPECT_EQ(int(GameCharacter::kLifeAlive), plain->GetLifeState());

    // Under water without "UnderWaterDeath": the life states, even with "Death".
    SpawnedCharacter* diver = MakeCharacter(NewDefinition({"Death"}), false, "Swim");
    Hit(diver, 30, 1);
    EXPECT_EQ(int(GameCharacter::kLifeDeathRequested), diver->GetLifeState());
    EXPECT_FALSE(diver->IsSwitchPending(TypeName("Death")));
}

TEST_F(GameCharacterHealthTest, RespawnAtCheckpointOrSpawnPoint)
{
    SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
    // The body is 80 high, so its feet lie 40 below the character's position. Respawning puts the
    // feet, not the centre, on the target: checkpoint A at y 500 places the character at 540.
    const float foot = std::fabs(player->GetBottomLeft().y);
    ASSERT_FLOAT_EQ(40.0f, foot);
    player->SetHealth(0);
    player->SetCheckpointA(Vector2(1000.0f, 500.0f), -1, "A");
    player->SetCheckpointB(Vector2(2000.0f, 700.0f), 1, "B");
    player->SetPreferCheckpointB(false);
    player->RespawnAfterDeath();
    EXPECT_EQ(30, player->GetHealth());
    EXPECT_TRUE(player->IsFlashing());
    EXPECT_FLOAT_EQ(1000.0f, player->GetWorldPosition()[0]);
    EXPECT_FLOAT_EQ(500.0f + foot, player->GetWorldPosition()[1]);
    EXPECT_EQ(-1, player->GetFacing());
    EXPECT_TRUE(player->IsSwitchPending(TypeName("Idle")));
    ASSERT_EQ(1u, m_Scene.m_Services.m_WorldMessages.size());
    EXPECT_EQ(TypeName("CheckPointSpawn").id, m_Scene.m_Services.m_WorldMessages[0]);

    // Record B replaces A when preferred (the framework's switch); the preference is used up.
    player->SetPreferCheckpointB(true);
    player->RespawnAfterDeath();
    EXPECT_FLOAT_EQ(2000.0f, player->GetWorldPosition()[0]);
    EXPECT_FALSE(player->GetPreferCheckpointB());

    SpawnedCharacter* spawned = MakeCharacter(NewDefinition({}), true);
    spawned->m_bHasSpawnPoint = true;
    spawned->m_SpawnCentre = Vector2(300.0f, 200.0f);
    spawned->m_SpawnHeight = 64.0f;
    // Only the sign of the direction counts: -2 becomes a facing of -1. The spawn height is halved
    // to find the ground, 200 - 64 / 2 = 168.
    spawned->m_SpawnDirection = -2.0f;
    spawned->RespawnAfterDeath();
    // The feet 32 below the spawn point's centre.
    EXPECT_FLOAT_EQ(300.0f, spawned->GetWorldPosition()[0]);
    EXPECT_FLOAT_EQ(200.0f - 32.0f, spawned->GetWorldPosition()[1] - foot);
    EXPECT_EQ(-1, spawned->GetFacing());

    // Without lives the level starts again and the character stays where it is.
    m_Scene.m_Services.m_bInventory = true;
    m_Scene.m_Services.m_Lives = 0;
    spawned->SetHealth(0);
    const float xy[2] = {5.0f, 6.0f};
    spawned->SetPosition2D(xy);
    spawned->RespawnAfterDeath();
    EXPECT_FLOAT_EQ(5.0f, spawned->GetWorldPosition()[0]);
}

TEST_F(GameCharacterHealthTest, HealthLimitsIncludeTheInventoryHearts)
{
    m_Scene.m_Services.m_bInventory = true;
    // The hearts are added to the definition's 30 for the player only, giving 50. Adding 100 stops
    // at that limit, adding -100 stops at 0, and losing 25 of 50 gives the fraction 0.5.
    m_Scene.m_Services.m_InventoryHealth = 20;
    SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
    SpawnedCharacter* enemy = MakeCharacter(NewDefinition({}), false);
    EXPECT_EQ(50, player->GetMaxHealth());
    EXPECT_EQ(30, enemy->GetMaxHealth());
    player->AddHealth(100);
    enemy->AddHealth(100);
    EXPECT_EQ(50, player->GetHealth());
    EXPECT_EQ(30, enemy->GetHealth());
    enemy->AddHealth(-100);
    EXPECT_EQ(0, enemy->GetHealth());
    player->ReduceHealth(25);
    EXPECT_FLOAT_EQ(0.5f, player->GetHealthFraction());
    EXPECT_EQ(TypeName("HeartUpdate").id, m_Scene.m_Services.m_HudMessages.back());

    // With a default of 0 the enemy's maximum is 0 as well. The fraction must come out as 0 here
    // instead of dividing 10 by zero.
    enemy->GetCharacterDefinition()->m_DefaultHealth = 0;
    enemy->SetHealth(10);
    EXPECT_FLOAT_EQ(0.0f, enemy->GetHealthFraction());
}

TEST_F(GameCharacterHealthTest, KillsScoreForThePlayerAndTheLifeStatesRunToDead)
{
    m_Scene.m_Services.UseEmptyLevel();
    SpawnedCharacter* player = MakeCharacter(NewDefinition({}), true);
    // The services must know who the player is, since the kill below is credited by comparing the
    // attacker with that character. The target is set so the test can see it being dropped.
    m_Scene.m_Services.m_Player = player;
    CharacterDefinition* enemyDefinition = NewDefinition({});
    enemyDefinition->m_DefaultScore = 50;
    SpawnedCharacter* enemy = MakeCharacter(enemyDefinition, false);
    SpawnedCharacter* bystander = MakeCharacter(NewDefinition({}), false);
    enemy->Spawn(Vector2(0.0f, 100.0f), 0.0f, 1);
    player->SetTarget(enemy);

    const Vector2 at(0.0f, 0.0f);
    static const TypeId kKind('g', 'c', 'h', 'a');
    // Killed by another character that is not the player: no score.
    bystander->SetHealth(30);
    bystander->TakeHit(enemy, &kKind, "Bite", 0, 30, 0, &at, &at, &at, 0, nullptr, nullptr);
    EXPECT_FALSE(bystander->IsKilledByPlayer());
    // Killed by the player: the player lets go of its target, the level scores.
    enemy->TakeHit(player, &kKind, "Bite", 0, 30, 0, &at, &at, &at, 0, nullptr, nullptr);
    EXPECT_TRUE(enemy->IsKilledByPlayer());
    EXPECT_EQ(nullptr, player->GetTarget());
    ASSERT_EQ(int(GameCharacter::kLifeDeathRequested), enemy->GetLifeState());

    static const TypeId kTime('t', 'i', 'm', 'e');
    // A hit only requests the death; the "time" message carries it out. One message is enough to
    // go from requested to dead, as there is no explosion to wait for.
    enemy->HandleMessage(nullptr, &kTime);
    EXPECT_EQ(1, enemy->m_BeginDying);
    EXPECT_EQ(int(GameCharacter::kLifeDead), enemy->GetLifeState());  // no explosions to wait for
    bystander->HandleMessage(nullptr, &kTime);
    // Both characters are dead by now, but the level holds just the enemy's 50: a death is
    // reported for either one, while the score needs a kill by the player. The deaths are listed
    // in the order the messages were sent.
    EXPECT_EQ(50, m_Scene.m_Services.m_LevelScore);
    // The missions hear the level's new score (a score contract counts kills of characters).
    ASSERT_EQ(1u, m_Scene.m_Services.m_ReportedScores.size());
    EXPECT_EQ(50, m_Scene.m_Services.m_ReportedScores[0].first);
    EXPECT_FLOAT_EQ(player->GetAccuracy() * 100.0f, m_Scene.m_Services.m_ReportedScores[0].second);
    ASSERT_EQ(2u, m_Scene.m_Services.m_Deaths.size());
    EXPECT_EQ(enemyDefinition->GetNameId().id, m_Scene.m_Services.m_Deaths[0]);

    // The player's death counts.
    Hit(player, 30, 1);
    // The player's death also waits for the message before it is counted. It adds nothing to the
    // score, which stays at 50.
    player->HandleMessage(nullptr, &kTime);
    EXPECT_EQ(1, m_Scene.m_Services.m_KilledCount);
    EXPECT_EQ(50, m_Scene.m_Services.m_LevelScore);
}

TEST_F(GameCharacterHealthTest, AFatalHitTakesTheDeathTheCharacterChooses)
{
    // Health runs out: the character's own choice is asked, not the framework's.
    struct Case
    {
        // The keys rank the outcomes: with both present the character's own "DeathEnter" wins,
        // with "Death" alone the framework's choice is used, and with neither no switch is pending
        // and the life state moves to requested.
        std::vector<const char*> keys;
        const char* pending;
        int32_t lifeState;
    } cases[] = {
        {{"Death", "DeathEnter"}, "DeathEnter", GameCharacter::kLifeAlive},
        {{"Death"}, "Death", GameCharacter::kLifeAlive},
        {{}, nullptr, GameCharacter::kLifeDeathRequested},
    };
    for (const Case& c : cases)
    {
        DeathChoosingCharacter* creature = MakeCharacter<DeathChoosingCharacter>(NewDefinition(c.keys), false);
        // A hit that leaves health must not ask for a death at all. The fatal one then has to ask
        // exactly once, so a second request along the way would fail the count.
        Hit(creature, 10);
        EXPECT_EQ(0, creature->m_DeathRequests);
        Hit(creature, 30, 1);
        EXPECT_EQ(1, creature->m_DeathRequests);
        EXPECT_EQ(c.lifeState, creature->GetLifeState()) << c.keys.size();
        if (c.pending)
            EXPECT_TRUE(creature->IsSwitchPending(TypeName(c.pending))) << c.pending;
        else
            EXPECT_TRUE(GameCharacter::IsEmptyKey(creature->GetPendingKey()));
    }
}
