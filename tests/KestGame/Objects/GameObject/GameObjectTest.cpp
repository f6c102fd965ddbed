// The game object: health and hits, death logging, accuracy, the per-frame step with its
// kill and destruction wait, trigger listeners, off-screen removal, the scene-graph parts
// and the depth of the root, and depth scaling at level entry.

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Objects/GameObjectTestServices.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The message that carries a time step. Sending it by hand tests the object's answer without going
// through a timer.
const TypeId kTime('t', 'i', 'm', 'e');

/// An emitter as the destruction effects use it: busy while playing.
class TestEmitter : public KestSceneNode
{
public:
    // The declared type is all that sets this class apart from a plain KestSceneNode, so a check
    // for busy effects can only go by it.
    KEST_DECLARE_NODE_TYPE('e', 'm', 'i', 't')
};

/// An explosion, likewise.
class TestExplosion : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'x', 'p', 'l')
};

/// A camera shake, likewise.
class TestCameraShake : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('c', 's', 'h', 'a')
};

/// Services whose terrain ray always hits at a set height and a set object.
class RayCastServices : public TestGameObjectServices
{
public:
    // The arguments are recorded before any return, so a test can inspect the ray even after a
    // miss. On a miss, or without a world, the output arguments are left untouched.
    int RayCastTerrain(World* world, const Vector2& from, const Vector2& delta, bool ignoreWorldBounds,
                       Vector2* hitPoint, GameObject** hitObject) override
    {
        m_From = from;
        m_Delta = delta;
        m_bIgnoreWorldBounds = ignoreWorldBounds;
        if (!world || !m_bHit)
            return 0;
        *hitPoint = Vector2(from.x, m_HitY);
        *hitObject = m_HitObject;
        return 1;
    }
    bool m_bHit = true;
    float m_HitY = 0.0f;
    // Not owned; a test may point it at an object on its stack.
    GameObject* m_HitObject = nullptr;
    Vector2 m_From;
    Vector2 m_Delta;
    bool m_bIgnoreWorldBounds = false;
};

/// Services with a level that keeps score.
class ScoreServices : public TestGameObjectServices
{
public:
    // The doubling makes the level's total differ from the raw points, so a test can tell which of
    // the two is passed on. newScore receives the running total, not the amount just added, and
    // stays untouched when there is no level.
    int AddLevelScore(Level* level, int32_t score, int32_t* newScore) override
    {
        if (!level)
            return 0;
        m_LevelScore += score * 2;  // the level's multiplier
        *newScore = m_LevelScore;
        return 1;
    }
    void ReportLevelScore(int32_t levelScore, float accuracyPercent) override
    {
        m_Reported.push_back(std::make_pair(levelScore, accuracyPercent));
    }
    int ShowScoreParticle(float x, float y, int points, float scale) override
    {
        // Points and scale are stored as one product in z, so a single comparison covers both.
        m_Particles.push_back(Vector3(x, y, float(points) * scale));
        return 1;
    }
    int32_t m_LevelScore = 0;
    std::vector<std::pair<int32_t, float>> m_Reported;
    std::vector<Vector3> m_Particles;
};

/// A node that records the messages it receives.
class TestListener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // The ids are copied because the caller passes only pointers to them.
        m_Senders.push_back(*sender);
        m_Messages.push_back(*message);
        return 1;
    }
    std::vector<TypeId> m_Senders;
    std::vector<TypeId> m_Messages;
};

// Tests shape the definition through Info() and then call MakeObject. Settings that act at binding
// or level entry must be made before that call; those read on every step or hit can also be
// changed on a living object. Time moves only through Step, which updates the timer the object is
// bound to.
class GameObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Memory.Init();
        m_PreviousMemory = SetMemFileSystem(&m_Memory);
        m_Definition = new TestDefinition<GameObjectInfo>();
        // The prototype is filled in memory, so no scene-graph file is needed. This has to happen
        // before an object is bound, because each object gets its own parts from it.
        BuildTestPrototype(m_Definition->GetInfo().GetPrototype());
    }
    void TearDown() override
    {
        // The object goes first, while its definition and the memory file system are still in
        // place. Once bound, the definition is no longer the fixture's to delete. m_bBound records
        // that and stays true after the object is gone.
        m_Object.Reset();
        // A definition no object took is still ours.
        if (m_Definition && !m_bBound)
            delete m_Definition;
        SetMemFileSystem(m_PreviousMemory);
    }

    GameObjectInfo& Info() { return m_Definition->GetInfo(); }

    /// A bound, refreshed object at full health, playing on the test timer.
    GameObject* MakeObject()
    {
        m_Object.Set(new GameObject());
        // Both flags mark the object as heap-allocated and reference-managed, so that dropping the
        // strong reference in TearDown ends its life.
        m_Object->m_bManaged = true;
        m_Object->m_bHeapOwned = true;
        m_Definition->Bind(m_Object.Get(), "test");
        m_bBound = true;
        // With no engine present, the Refresh below leaves this timer bound and Step drives the
        // object. When a KestTestEngine is alive, Refresh moves the object to one of the engine's
        // timers instead.
        m_Object->BindTimer(&m_Timer);
        // Refresh fills the health from the definition, and OnLevelEnter then starts the object
        // playing.
        m_Object->Refresh(nullptr, nullptr);
        m_Object->OnLevelEnter(nullptr, nullptr);
        return m_Object.Get();
    }
    void Step(float dt) { m_Timer.Update(dt); }
    static TypeName Name(const char* text) { return TypeName(text); }

    MemFileSystem m_Memory;
    KestFileSystem* m_PreviousMemory = nullptr;
    TestGameObjectServices m_Services;
    TestDefinition<GameObjectInfo>* m_Definition = nullptr;
    bool m_bBound = false;
    KestTimer m_Timer;
    KestStrongRef<GameObject> m_Object;
};

}  // namespace

// ---------------------------------------------------------------------------
// Health, hits and accuracy
// ---------------------------------------------------------------------------

TEST_F(GameObjectTest, HealthIsClampedBetweenZeroAndTheDefault)
{
    GameObject* object = MakeObject();
    EXPECT_EQ(100, object->GetHealth());
    // 90 + 50 is cut to the default of 100, and 100 - 200 is cut to 0.
    object->SetHealth(90);
    object->AddHealth(50);
    EXPECT_EQ(100, object->GetHealth());
    object->AddHealth(-200);
    EXPECT_EQ(0, object->GetHealth());

    // Without a definition the ceiling is 0, and nothing lowers health or destroys.
    GameObject unbound;
    unbound.SetHealth(30);
    unbound.AddHealth(5);
    EXPECT_EQ(0, unbound.GetHealth());
    // SetHealth does not clamp: 30 stands although the ceiling is 0, whereas AddHealth above
    // turned 30 + 5 into 0.
    unbound.SetHealth(30);
    unbound.ReduceHealth(10);
    EXPECT_EQ(30, unbound.GetHealth());
    EXPECT_EQ(0, unbound.CanTakeHit(nullptr, nullptr));
    unbound.SetHealth(0);
    EXPECT_EQ(0, unbound.ShouldDestroy());
}

TEST_F(GameObjectTest, WithoutCanReduceHealthHitsNeverDestroy)
{
    Info().m_bCanReduceHealth = false;
    GameObject* object = MakeObject();
    Vector2 at(0.0f, 0.0f);
    // The number after the weapon name is the instant-hit switch, followed by the damage. The
    // number after the three vectors is the log-death switch, and the last two arguments are
    // category and name. Both hits here would be deadly: the first takes the full 100, and the
    // second is instant.
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, nullptr, nullptr);
    object->TakeHit(nullptr, nullptr, "gun", 1, 5, 1, &at, &at, &at, 1, nullptr, nullptr);
    EXPECT_EQ(100, object->GetHealth());
    EXPECT_EQ(0, object->ShouldDestroy());
    EXPECT_FALSE(object->IsPendingRemoval());
}

TEST_F(GameObjectTest, AnInstantHitTakesTheWholeHealthEvenWhenHitsAreRefused)
{
    Info().m_bCanTakeHit = false;
    GameObject* object = MakeObject();
    Vector2 at(0.0f, 0.0f);
    object->TakeHit(nullptr, nullptr, "gun", 0, 30, 1, &at, &at, &at, 0, nullptr, nullptr);
    EXPECT_EQ(100, object->GetHealth());  // refused

    // An instant hit passes over m_bCanTakeHit and ignores its own damage of 5, taking all 100
    // points.
    object->TakeHit(nullptr, nullptr, "gun", 1, 5, 1, &at, &at, &at, 0, nullptr, nullptr);
    EXPECT_EQ(0, object->GetHealth());
    // The hit only marks the object for removal and pauses 'main'. The kill itself waits for the
    // next step.
    EXPECT_TRUE(object->IsPendingRemoval());
    EXPECT_EQ(kSceneNodePaused, object->GetMainNode()->GetState());

    // Nothing is left to take.
    object->TakeHit(nullptr, nullptr, "gun", 1, 5, 1, &at, &at, &at, 0, nullptr, nullptr);
    EXPECT_EQ(0, object->GetHealth());
}

TEST_F(GameObjectTest, AHitMovesTheTakeHitChildrenToTheHitPointAndPlaysThem)
{
    GameObject* object = MakeObject();
    object->SetPosition(100.0f, 50.0f);
    ASSERT_NE(nullptr, object->GetTakeHitNode());
    // The node stays paused after level entry until a hit plays it.
    EXPECT_EQ(kSceneNodePaused, object->GetTakeHitNode()->GetState());
    Vector2 hit(130.0f, 40.0f);
    Vector2 direction(1.0f, 0.0f);
    // The children receive the hit point relative to the object: (130 - 100, 40 - 50) = (30, -10).
    object->TakeHit(nullptr, nullptr, "gun", 0, 10, 1, &hit, &hit, &direction, 0, nullptr, nullptr);
    EXPECT_EQ(90, object->GetHealth());
    EXPECT_EQ(kSceneNodePlaying, object->GetTakeHitNode()->GetState());
    for (int i = 0; i < 2; ++i)
    {
        float x, y;
        object->GetTakeHitNode()->GetChild(i)->GetPosition(x, y);
        EXPECT_FLOAT_EQ(30.0f, x);
        EXPECT_FLOAT_EQ(-10.0f, y);
    }
}

TEST_F(GameObjectTest, ADeathIsLoggedAsTwoEventsWithTheTileOfThePosition)
{
    m_Services.m_Theme = 2;
    m_Services.m_LevelIndex = 5;
    GameObject* object = MakeObject();
    object->SetPosition(-40.0f, 70.0f);
    Vector2 at(0.0f, 0.0f);

    // Damage equal to the health is a death; the events need both category and name.
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, nullptr, "Boar");
    // Reset restores the health to 100, so the next hit of 100 is a new death and not a hit on a
    // dead object.
    object->Reset();
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, "Animal", nullptr);
    EXPECT_TRUE(m_Services.m_Events.empty());
    object->Reset();
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, "Animal", "Boar");

    ASSERT_EQ(2u, m_Services.m_Events.size());
    // The first event holds all the pairs. "2.5" is theme 2 and level 5 joined by a dot, and
    // "-1.2" is likewise tile -1 in x and tile 2 in y, not a decimal number.
    const TestGameObjectServices::Event& full = m_Services.m_Events[0];
    EXPECT_EQ("Death", full.name);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"ThemeLevelIndex", "2.5"}, {"ThemeIndex", "2"},      {"Category", "Animal"},
        {"Name", "Boar"},           {"Instant Hit", "False"}, {"Position", "-1.2"}};
    EXPECT_EQ(expected, full.pairs);
    const TestGameObjectServices::Event& level = m_Services.m_Events[1];
    EXPECT_EQ("Death 2.5", level.name);
    // The second event carries "2.5" in its name, so it has the same pairs without the two index
    // entries at the front.
    expected.erase(expected.begin(), expected.begin() + 2);
    EXPECT_EQ(expected, level.pairs);

    // An instant hit with log-death set logs whatever the damage, as an instant one.
    m_Services.m_Events.clear();
    object->Reset();
    // One point of damage against 100 health: the death comes from the instant switch alone.
    object->TakeHit(nullptr, nullptr, "gun", 1, 1, 1, &at, &at, &at, 1, "Animal", "Boar");
    ASSERT_EQ(2u, m_Services.m_Events.size());
    // Pair 4, counted from 0, is "Instant Hit".
    EXPECT_EQ("True", m_Services.m_Events[0].pairs[4].second);
}

TEST_F(GameObjectTest, AccuracyIsHitsOverShots)
{
    GameObject object;
    // With no shots recorded the result is 0, not a division by zero. Three hits and one miss then
    // give 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(0.0f, object.GetAccuracy());
    for (int i = 0; i < 3; ++i)
        object.RecordHit();
    object.RecordMiss();
    EXPECT_FLOAT_EQ(0.75f, object.GetAccuracy());
}

// ---------------------------------------------------------------------------
// The per-frame step, death and removal
// ---------------------------------------------------------------------------

TEST_F(GameObjectTest, APausedObjectIgnoresTimeAndUnknownMessagesAreAnswered)
{
    GameObject* object = MakeObject();
    object->Pause();
    Vector2 at(0.0f, 0.0f);
    object->SetHealth(10);
    // A paused object still takes hits and can be marked for removal; only its time stands still.
    object->TakeHit(nullptr, nullptr, "gun", 0, 10, 1, &at, &at, &at, 0, nullptr, nullptr);
    ASSERT_TRUE(object->IsPendingRemoval());
    // The answer 0 shows that the step was not taken, so the pending kill stays pending.
    EXPECT_EQ(0, object->HandleMessage(&kTime, &kTime));
    EXPECT_TRUE(object->IsPendingRemoval());  // not killed
    EXPECT_EQ(kSceneNodePaused, object->GetState());

    const TypeId other('a', 'b', 'c', 'd');
    EXPECT_EQ(1, object->HandleMessage(&other, &other));
    const TypeId hide('h', 'i', 'd', 'e');
    EXPECT_EQ(1, object->HandleMessage(&other, &hide));
    EXPECT_TRUE(object->IsVisible());  // the scene node's handling is not reached
}

TEST_F(GameObjectTest, ADestroyedObjectIsKilledOnItsNextStepAndPausesWhenItsDestructionHasPlayedOut)
{
    Info().m_DefaultScore = 25;
    GameObject* object = MakeObject();
    TestEmitter* emitter = AddTestNode<TestEmitter>(object->GetDestructionNode(), "emit");
    // The emitter is paused by hand, so finding it playing after the kill shows that playing
    // 'dest' reached its children.
    emitter->Pause();
    Vector2 at(0.0f, 0.0f);
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, nullptr, nullptr);
    ASSERT_TRUE(object->IsPendingRemoval());
    // The destruction is reported by the kill, not by the hit that caused it.
    EXPECT_TRUE(m_Services.m_Destroyed.empty());

    Step(0.1f);  // the kill: 'dest' plays, with its emitter
    EXPECT_FALSE(object->IsPendingRemoval());
    ASSERT_EQ(1u, m_Services.m_Destroyed.size());
    EXPECT_EQ(GameObject::GetStaticTypeName().id.code, m_Services.m_Destroyed[0]);
    EXPECT_EQ(kSceneNodePaused, object->GetMainNode()->GetState());
    EXPECT_EQ(kSceneNodePlaying, object->GetDestructionNode()->GetState());
    EXPECT_EQ(kSceneNodePlaying, emitter->GetState());
    // The playing emitter alone keeps the object alive here: once it stops, the next step pauses
    // the object.
    EXPECT_EQ(0, GameObject::IsSubtreeFinished(object->GetDestructionNode()));
    EXPECT_EQ(kSceneNodePlaying, object->GetState());

    Step(0.1f);
    EXPECT_EQ(kSceneNodePlaying, object->GetState());  // still waiting
    emitter->Stop();
    Step(0.1f);
    EXPECT_EQ(kSceneNodePaused, object->GetState());
    // The waiting steps must not report the destruction again.
    EXPECT_EQ(1u, m_Services.m_Destroyed.size());
}

TEST_F(GameObjectTest, ADyingObjectWithoutADestructionNodePausesInTheStepThatKillsIt)
{
    // The child is taken from the prototype before MakeObject, because the object's own parts are
    // made from it there.
    m_Definition->GetInfo().GetPrototype()->GetChild(1)->SetParent(nullptr);  // no 'dest'
    GameObject* object = MakeObject();
    ASSERT_EQ(nullptr, object->GetDestructionNode());
    Vector2 at(0.0f, 0.0f);
    object->TakeHit(nullptr, nullptr, "gun", 0, 100, 1, &at, &at, &at, 0, nullptr, nullptr);
    // With nothing to wait for, one step both kills the object and pauses it.
    Step(0.1f);
    EXPECT_EQ(kSceneNodePaused, object->GetState());
}

TEST_F(GameObjectTest, FullRemovalCountsFromTheLastTimeTheObjectLeftTheView)
{
    Info().m_OffScreenRemovalType = kOffScreenRemovalFull;
    Info().m_OffScreenTimeBeforeRemoval = 2.0f;
    GameObject* object = MakeObject();
    m_Services.m_bOnScreen = false;
    // Three steps of 0.5 make 1.5 seconds, still under the limit of 2.0.
    for (int i = 0; i < 3; ++i)
        Step(0.5f);  // 1.5 s off screen
    m_Services.m_bOnScreen = true;
    Step(0.5f);
    // A single step on screen clears the count. Without that, the next three steps would bring it
    // to 3.0 and the object would be gone too early.
    EXPECT_FLOAT_EQ(0.0f, object->GetOffScreenTime());
    m_Services.m_bOnScreen = false;
    for (int i = 0; i < 3; ++i)
        Step(0.5f);
    EXPECT_EQ(kSceneNodePlaying, object->GetState());  // 1.5 s since it left again
    // The fourth step brings the count to exactly 2.0, which is already enough: the limit is
    // inclusive.
    Step(0.5f);
    EXPECT_EQ(kSceneNodePaused, object->GetState());
    EXPECT_FLOAT_EQ(2.0f, object->GetOffScreenTime());
}

TEST_F(GameObjectTest, TheOffScreenFlagIsKeptOnlyWhenTheDefinitionAsks)
{
    GameObject* object = MakeObject();
    m_Services.m_bOnScreen = false;
    Step(0.1f);
    EXPECT_EQ(0, object->IsOffScreen());
    // The definition is read on every step, so the switch works on an object that is already
    // playing.
    Info().m_bPerformOffScreenCheck = true;
    Step(0.1f);
    EXPECT_EQ(1, object->IsOffScreen());
    m_Services.m_bOnScreen = true;
    Step(0.1f);
    EXPECT_EQ(0, object->IsOffScreen());
}

// ---------------------------------------------------------------------------
// Triggers
// ---------------------------------------------------------------------------

TEST_F(GameObjectTest, TriggerMessagesReachEveryLiveListenerAndDropTheDestroyedOnes)
{
    GameObject* object = MakeObject();
    TestListener kept;
    KestStrongRef<TestListener> gone(new TestListener());
    gone->m_bManaged = true;
    gone->m_bHeapOwned = true;
    object->AddTriggerListener(&kept);
    object->AddTriggerListener(gone.Get());
    // The list does not keep its listeners alive, so this ends the listener while its entry is
    // still there. The next trigger message has to cope with that entry.
    gone.Reset();

    const TypeId sender('a', 'b', 'c', 'd');
    const TypeName on("TriggerOn");
    EXPECT_EQ(1, object->HandleMessage(&sender, &on.id));
    EXPECT_EQ(1, object->IsTriggered());
    ASSERT_EQ(1u, kept.m_Messages.size());
    EXPECT_EQ(on.id, kept.m_Messages[0]);
    // Listeners see the object's own type as the sender, not the sender of the message that set
    // off the trigger.
    EXPECT_EQ(*GameObject::StaticType(), kept.m_Senders[0]);
    // The dead entry was removed while the message was being passed on.
    EXPECT_EQ(1, object->GetTriggerListeners().GetList().GetNodeCount());

    // Calling SetTriggered directly notifies the listeners just as a message does.
    object->SetTriggered(0);
    EXPECT_EQ(0, object->IsTriggered());
    ASSERT_EQ(2u, kept.m_Messages.size());
    EXPECT_EQ(TypeName("TriggerOff").id, kept.m_Messages[1]);

    const TypeName added("ListenerAdded");
    EXPECT_FALSE(object->IsListenerAdded());
    object->HandleMessage(&sender, &added.id);
    EXPECT_TRUE(object->IsListenerAdded());
    // The listener on the stack dies before the fixture releases the object, so its entry is
    // removed first.
    object->GetTriggerListeners().Clear();
}

// ---------------------------------------------------------------------------
// Scene graph, depth and properties
// ---------------------------------------------------------------------------

TEST_F(GameObjectTest, EachObjectHasItsOwnPartsAndTheRootDepthFollowsZDepth)
{
    Info().m_ZDepth = -1.0f;
    GameObject* object = MakeObject();
    KestSceneNode* root = object->GetSceneGraphRoot();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(object, root->GetParent());
    // The root is the object's own and not the shared prototype, so changing its depth does not
    // touch other objects.
    EXPECT_NE(Info().GetPrototype(), root);
    EXPECT_EQ(root, object->GetMainNode()->GetParent());
    EXPECT_EQ(0, object->HasZDepth());
    EXPECT_FLOAT_EQ(0.0f, root->GetPosition()[2]);

    Info().m_ZDepth = 40.0f;
    // A changed ZDepth reaches the root only when BindSceneGraph runs again, and the root stays
    // the same node.
    object->BindSceneGraph();
    EXPECT_EQ(1, object->HasZDepth());
    EXPECT_FLOAT_EQ(40.0f, root->GetPosition()[2]);
}

TEST_F(GameObjectTest, TheNameIdFollowsTheNameAndCornersComeFromTheDimensions)
{
    GameObject* object = MakeObject();
    object->SetInstanceName("WorldBounds");
    EXPECT_EQ(TypeName("WorldBounds").id, object->GetNameId().id);
    EXPECT_EQ(std::string("WorldBounds"), object->GetName().CStr());
    EXPECT_EQ(10, object->GetDimensionsW());
    // The position is the centre of a 10 x 10 box, so the corner lies 5 to the left and 5 below.
    // The base position further down moves only in y: 30 - 5 = 25.
    Vector2 bottomLeft = object->GetBottomLeft();
    EXPECT_FLOAT_EQ(-5.0f, bottomLeft.x);
    EXPECT_FLOAT_EQ(-5.0f, bottomLeft.y);
    object->SetPosition(20.0f, 30.0f);
    Vector2 base = object->GetBasePosition();
    EXPECT_FLOAT_EQ(20.0f, base.x);
    EXPECT_FLOAT_EQ(25.0f, base.y);
    Vector2 centre = object->GetCentre();
    EXPECT_FLOAT_EQ(30.0f, centre.y);
}

TEST_F(GameObjectTest, ScalingOnlyAtInitIsAppliedAtLevelEntryOnly)
{
    // Set before MakeObject, whose OnLevelEnter is the moment when this scale is applied.
    Info().m_bApplyScalingBasedOnWorldPosYOnlyAtInit = true;
    m_Services.UseEmptyLevel();
    m_Services.m_DepthScale = 0.5f;
    GameObject* object = MakeObject();
    EXPECT_FLOAT_EQ(0.5f, object->GetScale()[0]);
    EXPECT_FLOAT_EQ(0.5f, object->GetScale()[1]);
    m_Services.m_DepthScale = 0.25f;
    // The service now offers 0.25, but a step must leave the 0.5 from level entry alone.
    Step(0.1f);
    EXPECT_FLOAT_EQ(0.5f, object->GetScale()[0]);

    // With both switches on, the per-step one prevails and the next step takes up 0.25.
    Info().m_bApplyScalingBasedOnWorldPosY = true;
    Step(0.1f);
    EXPECT_FLOAT_EQ(0.25f, object->GetScale()[0]);
}

TEST_F(GameObjectTest, LevelEntryPlaysOnlyWhenBothSwitchesAreOn)
{
    GameObject* object = MakeObject();
    EXPECT_EQ(kSceneNodePlaying, object->GetState());
    EXPECT_EQ(kSceneNodePaused, object->GetDestructionNode()->GetState());
    // Either switch is enough to keep the object from playing: first the object's own is off, then
    // only the definition's. Entering the level also pauses an object that was already playing.
    object->SetOnLevelEnterEnable(false);
    object->OnLevelEnter(nullptr, nullptr);
    EXPECT_EQ(kSceneNodePaused, object->GetState());
    object->SetOnLevelEnterEnable(true);
    Info().m_bOnLevelEnterEnable = false;
    object->OnLevelEnter(nullptr, nullptr);
    EXPECT_EQ(kSceneNodePaused, object->GetState());
}

TEST_F(GameObjectTest, CopyingAnObjectThroughTheNodeWriterDoesNotResetIt)
{
    GameObject* object = MakeObject();
    // 42 differs from the default of 100, which a reset or refresh during the visit would bring
    // back.
    object->SetHealth(42);
    // This block is the storage of the memory file, so it has to outlive the handle.
    std::vector<char> block(1 << 20);
    FileHandle handle = m_Memory.OpenMemory(block.data(), uint32_t(block.size()));
    BinaryNodeWriter writer;
    writer.SetFile(handle, &m_Memory);
    writer.VisitChildNode("obj", object);
    writer.Close();
    m_Memory.Close(&handle);
    EXPECT_EQ(42, object->GetHealth());
}

TEST_F(GameObjectTest, LoadRefusesThePlainType)
{
    GameObject object;
    EXPECT_EQ(0, object.Load("Objects/Crate.xml"));
}

TEST_F(GameObjectTest, RefreshBindsTheEngineTimerOfItsIndex)
{
    // The engine must exist before MakeObject refreshes the object, or there would be no engine
    // timer to bind.
    KestTestEngine engine;
    GameObject* object = MakeObject();
    object->Refresh(nullptr, nullptr);
    EXPECT_EQ(engine.GetTimer(3), object->GetBoundTimer());
    object->SetHealth(1);
    engine.GetTimer(3)->Update(0.1f);  // the engine's timer now steps the object
    // A second Refresh brings the health from 1 back to the default of 100.
    object->Refresh(nullptr, nullptr);
    EXPECT_EQ(100, object->GetHealth());

    class FarTimerObject : public GameObject
    {
    public:
        // An index beyond the engine's timers falls back to timer 0.
        int GetTimerIndex() override { return 40; }
    };
    FarTimerObject far;
    far.Refresh(nullptr, nullptr);
    EXPECT_EQ(engine.GetTimer(0), far.GetBoundTimer());
    // The engine is local and dies before TearDown releases the object, so neither object may stay
    // bound to its timers.
    far.BindTimer(nullptr);
    object->BindTimer(nullptr);
}

TEST_F(GameObjectTest, AKillWithAScoreFeedsTheLevelTheMissionsAndTheScoreParticle)
{
    // While it lives, this object receives the calls in place of m_Services; the kills below
    // appear in its own m_Destroyed.
    ScoreServices services;
    GameObject player;
    // One hit and one miss give an accuracy of 0.5, which is reported below as 50 percent.
    player.RecordHit();
    player.RecordMiss();
    services.m_Player = &player;
    services.UseEmptyLevel();
    Info().m_DefaultScore = 30;
    GameObject* object = MakeObject();
    object->SetPosition(50.0f, 60.0f);
    // Kill is called directly, so no hit or step is involved. The level doubles the 30 points to
    // 60, and that total is reported, while the particle shows the raw 30 at the object's
    // position.
    object->Kill();
    EXPECT_EQ(60, services.m_LevelScore);
    ASSERT_EQ(1u, services.m_Reported.size());
    EXPECT_EQ(60, services.m_Reported[0].first);
    EXPECT_FLOAT_EQ(50.0f, services.m_Reported[0].second);
    ASSERT_EQ(1u, services.m_Particles.size());
    EXPECT_FLOAT_EQ(50.0f, services.m_Particles[0].x);
    EXPECT_FLOAT_EQ(60.0f, services.m_Particles[0].y);
    EXPECT_FLOAT_EQ(30.0f, services.m_Particles[0].z);

    // No score, no level work.
    Info().m_DefaultScore = 0;
    // A kill without a score still counts as a destruction, so that list grows to 2 while the
    // particles stay at 1.
    object->Kill();
    EXPECT_EQ(1u, services.m_Particles.size());
    ASSERT_EQ(2u, services.m_Destroyed.size());
}

TEST_F(GameObjectTest, TheYSortPositionComesFromTheTerrainBelowWhenAsked)
{
    RayCastServices services;
    services.m_World = TestWorldToken();
    services.m_HitY = 12.0f;
    GameObject* object = MakeObject();
    object->SetPosition(40.0f, 100.0f);
    EXPECT_FLOAT_EQ(100.0f, object->GetYSortPosition().y);  // not asked

    Info().m_bRayCastDownToTerrainOnYSortPos = true;
    Info().m_bIgnoreWorldBoundsOnYSortPos = true;
    // The ray starts at the object and goes 10000 straight down. Only y is taken from the hit; x
    // remains the object's.
    Vector2 sorted = object->GetYSortPosition();
    EXPECT_FLOAT_EQ(40.0f, sorted.x);
    EXPECT_FLOAT_EQ(12.0f, sorted.y);
    EXPECT_FLOAT_EQ(100.0f, services.m_From.y);
    EXPECT_FLOAT_EQ(-10000.0f, services.m_Delta.y);
    EXPECT_TRUE(services.m_bIgnoreWorldBounds);

    // Terrain that sorts lower than the hit lifts this object just above it.
    GameObject platform;
    // The platform sorts at 5, below the hit height of 12, so the result is 5 + 1 = 6 and not 12.
    platform.SetPosition(0.0f, 5.0f);
    services.m_HitObject = &platform;
    EXPECT_FLOAT_EQ(6.0f, object->GetYSortPosition().y);

    // On a miss the object's own y is used. The same holds below without a world, even though the
    // service is set to hit.
    services.m_bHit = false;
    EXPECT_FLOAT_EQ(100.0f, object->GetYSortPosition().y);
    services.m_World = nullptr;
    services.m_bHit = true;
    EXPECT_FLOAT_EQ(100.0f, object->GetYSortPosition().y);
}

TEST_F(GameObjectTest, ASubtreeIsFinishedWhenNoEffectAnywhereInItStillPlays)
{
    KestSceneNode root;
    // The effects sit at two depths: the explosion directly under the root, the emitter and the
    // shake inside the group. The search therefore has to cover the whole tree.
    KestSceneNode* group = AddTestNode(&root, "grp");
    TestEmitter* emitter = AddTestNode<TestEmitter>(group, "emit");
    TestExplosion* explosion = AddTestNode<TestExplosion>(&root, "expl");
    TestCameraShake* shake = AddTestNode<TestCameraShake>(group, "csha");
    KestSceneNode* plain = AddTestNode(&root, "plan");

    KestSceneNode* effects[] = {emitter, explosion, shake};
    for (KestSceneNode* effect : effects)
    {
        // Paused effects count as finished, not only stopped ones. Each pass starts from this
        // quiet state, so one effect at a time is responsible for the answer.
        root.Pause();
        EXPECT_EQ(1, GameObject::IsSubtreeFinished(&root));
        effect->Play();
        EXPECT_EQ(0, GameObject::IsSubtreeFinished(&root)) << effect->GetType()->code;
        effect->Stop();
        EXPECT_EQ(1, GameObject::IsSubtreeFinished(&root));
    }
    plain->Play();  // a plain node is never busy
    EXPECT_EQ(1, GameObject::IsSubtreeFinished(&root));
    // A null node counts as finished, which fits an object without a destruction node having
    // nothing to wait for.
    EXPECT_EQ(1, GameObject::IsSubtreeFinished(nullptr));
    root.RemoveAllChildren();
}
