// The game character: behaviour requests and switches, jumps, the life states and messages,
// spawning, respawning and deactivation, and the per-frame step.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// Drives a test character through its public calls and checks the keys, counters, life states and
// body it is left with. Most tests begin with one fixture helper that gives the character a set of
// behaviour keys and respawns it in Idle. The test behaviours are steered by one shared
// BehaviourScript: a test writes what the behaviour should request while entering or updating,
// then reads back what was recorded. A request only sets a pending key; the switch comes when that
// key is applied, after the behaviour's update or by a direct call. Time messages move the life
// states on, while Update runs the frame.
const TypeId kTime('t', 'i', 'm', 'e');

class GameCharacterTest : public ::testing::Test
{
protected:
    GameCharacterTest() : m_SpawnPoint(NewSpawnPoint()), m_Scene(0.0f) {}

    /// A spawn point of default settings (no raycast on spawn) that outlives the characters.
    static SpawnPoint* NewSpawnPoint()
    {
        SpawnPoint* point = new SpawnPoint();
        // Both ownership flags are set while no strong reference exists yet; the fixture's
        // m_SpawnPoint then takes the first one.
        point->m_bManaged = true;
        point->m_bHeapOwned = true;
        return point;
    }

    /// A character with a plain body and the keys Idle, Run, Fall, Jump and JumpStanding.
    TestCharacter* MakeSwitchingCharacter()
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        AddTestBehaviour(definition, "Run", "behaviourTestRun");
        AddTestBehaviour(definition, "Fall", "behaviourTestFall");
        AddTestBehaviour(definition, "Jump", "behaviourTestJump");
        AddTestBehaviour(definition, "JumpStanding", "behaviourTestJumpStanding");
        // The key is known to the definition but its class is registered nowhere, so a switch to
        // it finds no behaviour to make. Tests use it to get a character without a behaviour.
        AddTestBehaviour(definition, "Ghost", "behaviourNotRegistered");
        TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f);
        // The last argument 0 keeps health, score and speeds as the spawn in MakeCharacter set
        // them; only position, facing and behaviour are taken from this call.
        character->Respawn(0.0f, 100.0f, 1, TypeName("Idle"), 0);
        return character;
    }

    // Returning a std::string makes EXPECT_EQ compare the characters of the name instead of
    // pointer values.
    std::string Key(const TypeName& key) { return key.name.CStr(); }

    // Declared before m_Scene on purpose: members are destroyed in reverse order, so the scene and
    // its characters go first and none is left pointing at a deleted spawn point.
    KestStrongRef<SpawnPoint> m_SpawnPoint;
    CharacterWorldFixture m_Scene;
};

} // namespace

TEST_F(GameCharacterTest, RegistersUnderItsFourCCAndItsTypeName)
{
    GameCharacter::RegisterType();  // a second registration is refused; the first stays
    KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create("test", *GameCharacter::StaticType());
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(*GameCharacter::StaticType(), *node->GetType());
    // Create returned a raw pointer and no strong reference was taken, so the test deletes the
    // object itself.
    delete node;
    GameObject* object =
        NodeTypeRegistry<GameObject>::Instance().Create("test", GameCharacter::GetStaticTypeName().id);
    ASSERT_NE(nullptr, object);
    EXPECT_STREQ("GameCharacter", object->GetTypeName());
    delete object;
}

TEST_F(GameCharacterTest, RespawnEntersTheBehaviourOfItsKey)
{
    TestCharacter* character = MakeSwitchingCharacter();
    ASSERT_NE(nullptr, character->GetCurrentBehaviour());
    EXPECT_EQ("Idle", Key(character->GetCurrentKey()));
    // Entering a behaviour uses up the request: the pending key is empty again once Idle is
    // current.
    EXPECT_TRUE(GameCharacter::IsEmptyKey(character->GetPendingKey()));
    EXPECT_TRUE(character->IsActive());
    EXPECT_TRUE(character->IsTouchEnabled());
    EXPECT_EQ(1, character->m_BehaviourChanges);
}

// The switch leaves the pending key empty when it returns, so whatever OnEnter requested on the
// way is wiped. A behaviour that wants to move on at once has to ask from its update instead.
TEST_F(GameCharacterTest, ARequestMadeByOnEnterIsLost)
{
    TestCharacter* character = MakeSwitchingCharacter();
    BehaviourScript::Get().requestOnEnter = "Run";
    character->SwitchBehaviourNow(TypeName("Fall"));
    EXPECT_EQ("Fall", Key(character->GetCurrentKey()));
    EXPECT_TRUE(GameCharacter::IsEmptyKey(character->GetPendingKey()));
    // Cleared so that the Update below could only reach Run through a request left over from the
    // enter.
    BehaviourScript::Get().requestOnEnter.clear();
    ASSERT_TRUE(character->Update(TestWorldToken()));
    EXPECT_EQ("Fall", Key(character->GetCurrentKey()));
}

TEST_F(GameCharacterTest, ARequestMadeInUpdateTakesEffectRightAfterItAndTheLastOneCounts)
{
    TestCharacter* character = MakeSwitchingCharacter();
    BehaviourScript& script = BehaviourScript::Get();
    // Drops the entry recorded when the helper respawned into Idle, so the list counts only the
    // switches of this Update.
    script.entered.clear();
    // Both requests come from a single update. Run overwrites Fall in the pending key, so the
    // character goes straight from Idle to Run and Fall is never entered, which is why the
    // previous key is still Idle.
    script.requestOnUpdate = {"Fall", "Run"};
    ASSERT_TRUE(character->Update(TestWorldToken()));
    EXPECT_EQ("Run", Key(character->GetCurrentKey()));
    ASSERT_EQ(1u, script.entered.size());  // only the last request was applied
    EXPECT_EQ("Run", script.entered[0]);
    EXPECT_EQ("Idle", Key(character->GetPreviousKey()));
}

// The behaviour tries to apply its own request from inside its update. Switching there would
// replace the object whose method is still running, so the apply hands back the current behaviour
// and leaves the key pending until UpdateBehaviour has returned from that update.
TEST_F(GameCharacterTest, ApplyingWhileTheBehaviourUpdatesLeavesTheRequestPending)
{
    TestCharacter* character = MakeSwitchingCharacter();
    // Kept for a pointer comparison only; it must not be used after the switch to Run.
    behaviour* idle = character->GetCurrentBehaviour();
    BehaviourScript& script = BehaviourScript::Get();
    script.requestOnUpdate = {"Run"};
    script.applyDuringUpdate = true;
    character->UpdateBehaviour(TestWorldToken());
    EXPECT_EQ(idle, script.appliedDuringUpdate);
    EXPECT_EQ("Run", script.pendingAfterApply);
    EXPECT_EQ("Run", Key(character->GetCurrentKey()));  // applied once the Update was over
}

// The two histories part at Fall. Idle to Run records Idle in both, and Run to Fall records Run in
// both. Fall to Idle then moves the previous key to Fall but leaves the other one at Run, so a
// landing can still tell what came before the fall.
TEST_F(GameCharacterTest, LeavingFallKeepsTheLastKeyOtherThanFallWhileThePreviousKeyFollows)
{
    TestCharacter* character = MakeSwitchingCharacter();
    character->SwitchBehaviourNow(TypeName("Run"));
    EXPECT_EQ("Idle", Key(character->GetLastKeyOtherThanFall()));
    character->SwitchBehaviourNow(TypeName("Fall"));
    EXPECT_EQ("Run", Key(character->GetLastKeyOtherThanFall()));
    EXPECT_EQ("Run", Key(character->GetPreviousKey()));
    character->SwitchBehaviourNow(TypeName("Idle"));
    EXPECT_EQ("Run", Key(character->GetLastKeyOtherThanFall()));
    EXPECT_EQ("Fall", Key(character->GetPreviousKey()));
}

TEST_F(GameCharacterTest, RefusedRequestsKeepTheEarlierOneAndUnknownClassesLeaveNoBehaviour)
{
    TestCharacter* character = MakeSwitchingCharacter();
    EXPECT_TRUE(character->RequestCharacterState(TypeName("Run"), Vector2(3.0f, 4.0f)));
    // The definition has no Swim key. The refusal must leave both the pending key and its velocity
    // alone, so the enter below still sees x = 3 and not 0.
    EXPECT_FALSE(character->RequestCharacterState(TypeName("Swim"), Vector2(0.0f, 0.0f)));
    EXPECT_EQ("Run", Key(character->GetPendingKey()));
    character->ApplyPendingBehaviour();
    EXPECT_EQ(3.0f, BehaviourScript::Get().enterVelocity.x);

    const int changes = character->m_BehaviourChanges;
    // Created only now, so that it holds nothing but the messages of the switch to Ghost.
    KestTestLog log;
    character->SwitchBehaviourNow(TypeName("Ghost"));
    EXPECT_EQ(nullptr, character->GetCurrentBehaviour());
    // Nothing was entered, so the switch does not count as a behaviour change.
    EXPECT_EQ(changes, character->m_BehaviourChanges);
    // The class the behaviour set names and the character left without a behaviour are told.
    ASSERT_EQ(1u, log.m_Entries.size());
    EXPECT_EQ(3, log.m_Entries[0].level);
    EXPECT_NE(std::string::npos, log.m_Entries[0].message.find("'behaviourNotRegistered'"));
    EXPECT_NE(std::string::npos, log.m_Entries[0].message.find("'Hero'"));
    EXPECT_TRUE(character->Update(TestWorldToken()));  // runs on without a behaviour
}

TEST_F(GameCharacterTest, JumpsRequestByTheirSidewaysSpeedAndCountWhenAccepted)
{
    TestCharacter* character = MakeSwitchingCharacter();
    // With no sideways speed the standing jump is chosen; 50 sideways below chooses the running
    // one, which replaces the pending key. The count goes up per accepted request, so it reaches 2
    // although neither jump has been entered.
    EXPECT_TRUE(character->Jump(Vector2(0.0f, 300.0f)));
    EXPECT_EQ("JumpStanding", Key(character->GetPendingKey()));
    EXPECT_TRUE(character->IsJumpPending());
    EXPECT_EQ(1, character->GetJumpCount());
    EXPECT_TRUE(character->Jump(Vector2(50.0f, 300.0f)));
    EXPECT_EQ("Jump", Key(character->GetPendingKey()));
    EXPECT_EQ(300.0f, character->GetPendingParameter().y);
    EXPECT_EQ(2, character->GetJumpCount());

    // Without the keys the jump is refused and not counted.
    TestCharacter* plain =
        m_Scene.MakeCharacter(NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter())), 0.0f,
                              0.0f, "Plain");
    EXPECT_FALSE(plain->Jump(Vector2(0.0f, 300.0f)));
    EXPECT_EQ(0, plain->GetJumpCount());
}

TEST_F(GameCharacterTest, ADeathRequestRunsBeginDyingAndCanEndInTheSameTimeMessage)
{
    TestCharacter* character = MakeSwitchingCharacter();
    // Setting the state runs nothing by itself. The next time message sees the request, calls
    // BeginDying and here goes on to dead and deactivated before it returns.
    character->SetLifeState(GameCharacter::kLifeDeathRequested);
    EXPECT_EQ(1, character->HandleMessage(&kTime, &kTime));
    EXPECT_EQ(1, character->m_BeginDying);
    EXPECT_EQ(GameCharacter::kLifeDead, character->GetLifeState());
    EXPECT_FALSE(character->IsActive());
    EXPECT_EQ(0, character->HasBody());  // deactivated: the body is gone until the next Respawn
    // Without a spawn point nobody is told.
    EXPECT_EQ(0, character->m_SpawnPointInformed);

    // A dead character gets another time message: BeginDying must not run a second time.
    character->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(1, character->m_BeginDying);
}

TEST_F(GameCharacterTest, TriggerAndLoadMessagesAreIgnored)
{
    TestCharacter* character = MakeSwitchingCharacter();
    const TypeName messages[3] = {TypeName("TriggerOn"), TypeName("TriggerOff"), TypeName("ListenerAdded")};
    const TypeId refresh('r', 'e', 'f', 'r');
    for (const TypeName& message : messages)
        EXPECT_EQ(1, character->HandleMessage(&kTime, &message.id));
    // The return value is 1 here as it is for a time message, so it does not show whether a
    // message had an effect. The trigger and listener flags checked next do.
    EXPECT_EQ(1, character->HandleMessage(&kTime, &refresh));
    EXPECT_EQ(0, character->IsTriggered());
    EXPECT_FALSE(character->IsListenerAdded());
}

TEST_F(GameCharacterTest, StopAndDeactivateTellsTheSpawnPointOnlyWhileAlive)
{
    TestCharacter* character = MakeSwitchingCharacter();
    SpawnPoint* spawnPoint = m_SpawnPoint.Get();
    // Two calls in a row: the first sets the spawn point, the second passes null.
    character->Init("Hero", Vector2(0.0f, 0.0f), 0.0f, 1, character->GetCharacterDefinition(), false, spawnPoint);
    character->Init("Hero", Vector2(0.0f, 0.0f), 0.0f, 1, character->GetCharacterDefinition(), false, nullptr);
    EXPECT_EQ(spawnPoint, character->GetSpawnPoint());  // a null spawn point keeps the one set

    character->Respawn(0.0f, 0.0f, 1, TypeName("Idle"), 0);
    // Deactivated while dying, the character must not report to its spawn point, so the count
    // stays 0.
    character->SetLifeState(GameCharacter::kLifeDying);
    character->StopAndDeactivate();
    EXPECT_EQ(0, character->m_SpawnPointInformed);

    // Respawn brings the life state back from dying to alive; without that the next deactivation
    // would stay silent as well.
    character->Respawn(0.0f, 0.0f, 1, TypeName("Idle"), 0);
    character->StopAndDeactivate();
    EXPECT_EQ(1, character->m_SpawnPointInformed);
    EXPECT_FALSE(character->IsTouchEnabled());
}

TEST_F(GameCharacterTest, SpawnDrawsTheRunSpeedUnlessAHandOverKeepsIt)
{
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
    definition->m_RunSpeed = 100.0f;
    definition->m_RunSpeedVariationRange = 10.0f;
    // Reseeding with the same value replays the same numbers, so the test can work out the speed
    // beforehand. This holds only while the run speed's two draws are the first calls to rand
    // during the spawn.
    srand(77);
    const int first = rand();
    const int second = rand();
    // The first number gives the sign, plus when even, and the second the share of the range. An
    // even first number and a second of 1073741824 give 100 + 10 * 0.5 = 105; an odd first number
    // gives 95.
    const float expected = 100.0f + 10.0f * (first % 2 == 0 ? 1.0f : -1.0f) * float(double(second) / 2147483648.0);
    srand(77);
    TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(expected, character->GetRunSpeed());
    EXPECT_FLOAT_EQ(definition->m_SprintSpeed, character->GetSprintSpeed());

    // 256 lies outside the 90 to 110 that a draw can give, so finding it or not after a Spawn
    // tells whether the speed was kept or drawn anew.
    character->SetRunSpeed(256.0f);
    character->SetKeepRunSpeed(true);
    character->Spawn(Vector2(0.0f, 0.0f), 0.0f, 1);
    EXPECT_FLOAT_EQ(256.0f, character->GetRunSpeed());
    character->SetKeepRunSpeed(false);
    character->Spawn(Vector2(0.0f, 0.0f), 0.0f, 1);
    EXPECT_NE(256.0f, character->GetRunSpeed());
}

TEST_F(GameCharacterTest, ASpawnPointThatCastsDownStandsTheBodyOnTheGroundWhereverItsBoxLies)
{
    // The ground's top at y = 0.
    m_Scene.MakeBlock(0.0f, -50.0f, 2000.0f, 100.0f);
    SpawnPoint* spawnPoint = m_SpawnPoint.Get();
    spawnPoint->m_bRaycastOnSpawn = true;
    struct Case
    {
        float boxOffsetY;  // the body box's middle over the origin (40 high)
        float expectedY;   // the origin once spawned
    };
    // A box about the origin stands the origin 20 over the ground; a box lifted 150 over the
    // origin (a vehicle whose origin lies under its body) sinks the origin 130 under it.
    const Case cases[] = {{0.0f, 20.0f}, {150.0f, -130.0f}};
    for (const Case& test : cases)
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter(), test.boxOffsetY));
        TestCharacter* character = m_Scene.MakeCharacter(definition, 600.0f, 500.0f);
        // MakeCharacter spawned it without this spawn point, so it is set up again with the point
        // that casts down, and the Spawn that follows is the one under test.
        character->Init("Hero", Vector2(600.0f, 500.0f), 0.0f, 1, definition, false, spawnPoint);
        character->Spawn(Vector2(0.0f, 300.0f), 0.0f, 1);
        EXPECT_FLOAT_EQ(test.expectedY, character->GetWorldPosition()[1]) << test.boxOffsetY;
        EXPECT_NEAR(0.0f, character->GetWorldPosition()[1] + character->GetBottomLeft().y, 0.01f) << test.boxOffsetY;
        // The foot offset is the height of the origin over the box's bottom: 20 for the centred
        // box, and -130 for the lifted one, whose bottom lies above its origin.
        EXPECT_FLOAT_EQ(-character->GetBottomLeft().y, character->GetFootOffset()) << test.boxOffsetY;
    }
}

TEST_F(GameCharacterTest, RespawnWithoutReplacingKeepsWhatTheLastSpawnSet)
{
    TestCharacter* character = MakeSwitchingCharacter();
    const CharacterDefinition* definition = character->GetCharacterDefinition();
    EXPECT_EQ(definition->m_DefaultHealth, character->GetHealth());
    EXPECT_EQ(definition->m_DefaultScore, character->GetScore());
    // Values that differ from the defaults, so a respawn that reset them would show.
    character->SetHealth(7);
    character->SetScore(3);
    character->SetRunSpeed(12.0f);
    character->Jump(Vector2(0.0f, 10.0f));
    // Position and facing are always taken from the call; the 0 at the end leaves health, score,
    // run speed and jump count alone.
    character->Respawn(40.0f, 60.0f, -1, TypeName("Idle"), 0);
    EXPECT_EQ(7, character->GetHealth());
    EXPECT_EQ(3, character->GetScore());
    EXPECT_EQ(12.0f, character->GetRunSpeed());
    EXPECT_EQ(1, character->GetJumpCount());
    EXPECT_EQ(-1, character->GetFacing());
    EXPECT_EQ(40.0f, character->GetRespawnPosition().x);

    // With 1 at the end the same call puts back the default health and sets the jump count to
    // zero.
    character->Respawn(40.0f, 60.0f, 1, TypeName("Idle"), 1);
    EXPECT_EQ(definition->m_DefaultHealth, character->GetHealth());
    EXPECT_EQ(0, character->GetJumpCount());
}

TEST_F(GameCharacterTest, TheHandOverWithoutARiderDoesNothingAndClearsTheRequest)
{
    TestCharacter* character = MakeSwitchingCharacter();
    character->SetPlayer(true);
    character->RequestRideOnHandOver();
    // The request is used up by this Update even though there is no rider to hand over to, and the
    // character stays active and the player.
    ASSERT_TRUE(character->Update(TestWorldToken()));
    EXPECT_FALSE(character->IsRideOnHandOverRequested());
    EXPECT_TRUE(character->IsActive());
    EXPECT_TRUE(character->IsPlayer());
}

TEST_F(GameCharacterTest, UpdateWithoutAWorldDoesNothing)
{
    TestCharacter* character = MakeSwitchingCharacter();
    // A trap: had the behaviour been updated without a world, the character would now be in Run.
    BehaviourScript::Get().requestOnUpdate = {"Run"};
    character->SuppressHits();
    EXPECT_FALSE(character->Update(nullptr));
    EXPECT_EQ("Idle", Key(character->GetCurrentKey()));
    // SuppressHits gives five frames, and the refused Update takes none of them. The next Update
    // with a world takes one, leaving 4.
    EXPECT_EQ(5, character->GetNoHitFrames());
    EXPECT_TRUE(character->Update(TestWorldToken()));
    EXPECT_EQ(4, character->GetNoHitFrames());
}

TEST_F(GameCharacterTest, QueriesThatConsultTheBehaviourAnswerWithoutOneToo)
{
    TestCharacter* character = MakeSwitchingCharacter();
    EXPECT_TRUE(character->IsInBehaviourClass(TypeName("behaviourTestIdle")));
    EXPECT_FALSE(character->IsInBehaviourClass(TypeName("behaviourTestRun")));
    EXPECT_TRUE(character->AcceptsTouchInput());
    EXPECT_FALSE(character->IsFiringBlocked());
    character->SetLifeState(GameCharacter::kLifeDying);
    EXPECT_TRUE(character->IsFiringBlocked());
    character->SetLifeState(GameCharacter::kLifeAlive);
    character->SwitchBehaviourNow(TypeName("Run"));
    character->SwitchBehaviourNow(TypeName("Fall"));
    EXPECT_TRUE(character->WasInBehaviour(TypeName("Run")));
    // Starting from -1 shows that the zeros were written by the call and not just left there.
    float width = -1.0f;
    float height = -1.0f;
    character->GetSpriteExtents(&width, &height);  // the test behaviours have no body sprite
    EXPECT_EQ(0.0f, width);
    EXPECT_EQ(0.0f, height);

    character->StopAndDeactivate();
    EXPECT_FALSE(character->AcceptsTouchInput());
    // Leaves the character without a behaviour; the two queries after it must then answer false
    // instead of asking one.
    character->SwitchBehaviourNow(TypeName("Ghost"));
    EXPECT_FALSE(character->IsFiringBlocked());
    EXPECT_FALSE(character->IsInBehaviourClass(TypeName("behaviourTestIdle")));
}

TEST_F(GameCharacterTest, MovingADeactivatedCharacterLeavesItsBodyOff)
{
    TestCharacter* character = MakeSwitchingCharacter();
    // The character had a body from its respawn; this call makes one that is off, the state a move
    // has to preserve.
    character->CreateCharacterBody(Vector2(0.0f, 100.0f), nullptr);  // built deactivated
    ASSERT_EQ(1, character->HasBody());
    const float to[2] = {50.0f, 80.0f};
    character->SetPosition2D(to);
    EXPECT_FALSE(character->GetBox2DBody()->IsEnabled());
    EXPECT_EQ(0.0f, character->GetBox2DBody()->GetGravityScale());
    // World units are divided by 30 for Box2D, so x = 50 becomes about 1.667. The body moves even
    // though it is disabled.
    EXPECT_NEAR(50.0f / 30.0f, character->GetBox2DBody()->GetPosition().x, 1e-5f);
}
