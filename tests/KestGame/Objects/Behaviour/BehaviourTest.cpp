// The behaviour base without a character: registration in both registries and the largest
// size, creation in a caller's block (and the refusal of blocks that cannot hold the class),
// heap creation and destruction, identities, the base answers, the control dispatch and the
// chest contact timer.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

/// Counts what the base calls on it.
class behaviourTestWalk : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestWalk, "Walk")

    behaviourTestWalk() { ++s_Constructed; }
    // The count goes up with each instance destroyed, so a test that builds one Walk and hands it
    // to DestroyBehaviour expects exactly 1 here.
    ~behaviourTestWalk() override { ++s_Destroyed; }

    // Counts the entry and then hands every argument on to the base, so the counting does not
    // change what entering does.
    void OnEnter(const Vector2& velocity, bool ignoreGravity, bool leaveGround, bool mirrorBody, bool restartBody,
                 bool fixedRotation, bool faceVelocity) override
    {
        ++s_Entered;
        behaviour::OnEnter(velocity, ignoreGravity, leaveGround, mirrorBody, restartBody, fixedRotation,
                           faceVelocity);
    }
    // The offset of 100 marks gesture entries apart from the plain control constants that the
    // other two handlers push: gesture state 6 is stored as 106.
    void UpdateGestureInput(int32_t gestureState) override { m_Handled.push_back(100 + gestureState); }
    void UpdateJoystickInput() override { m_Handled.push_back(kControlJoystick); }
    void UpdateTiltInput() override { m_Handled.push_back(kControlTilt); }

    // These counters are shared by all instances and survive from test to test, so the fixture
    // zeroes them before each one. m_Handled belongs to the instance and starts empty with each
    // new object.
    static int s_Constructed;
    static int s_Destroyed;
    static int s_Entered;
    std::vector<int> m_Handled;
};
int behaviourTestWalk::s_Constructed = 0;
int behaviourTestWalk::s_Destroyed = 0;
int behaviourTestWalk::s_Entered = 0;

/// A larger class under another key; it takes no input.
class behaviourTestHeavy : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestHeavy, "Heavy")

    bool AcceptsInput() override { return false; }
    // Stays at 0 as long as Update asks AcceptsInput() first, because this class answers false
    // there.
    void UpdateGestureInput(int32_t) override { ++m_Gestures; }

    // Makes the class more than 512 bytes large, so a block sized for it also takes a Walk, and
    // one byte less is enough to have it refused.
    char m_Payload[512] = {};
    int m_Gestures = 0;
};

/// A second class named like the first: its registration is refused.
class behaviourTestWalkImpostor : public behaviour
{
public:
    // Returns the Walk class's own type id, so registration meets a taken name, while the key
    // "Impostor" is still free. The clash is therefore about the class name and not about the key.
    static const TypeId* StaticType() { return behaviourTestWalk::StaticType(); }
    static const TypeName& StaticKeyId()
    {
        // A function-local static is built on the first call and then stays, which is why a
        // reference to it can be returned.
        static const TypeName s_Key("Impostor");
        return s_Key;
    }
    const TypeId* GetType() const override { return StaticType(); }
    const TypeName& GetKeyId() const override { return StaticKeyId(); }
    const char* GetKey() const override { return "Impostor"; }
};

/// A class with constants of its own, set when it is registered; larger than any class the
/// framework registers, so its registration raises the largest size whatever came before.
class behaviourTestConstants : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestConstants, "Constants")

    static void InitialiseConstants()
    {
        // Counted so that a test can tell that running a registration row calls this function
        // exactly once.
        ++s_Initialised;
        s_FlameName = TypeName("TestFlame");
    }
    static int s_Initialised;
    static TypeName s_FlameName;
    // 2048 doubles come to 16384 bytes where a double takes 8. A framework class that outgrew this
    // would break the size checks in the registration step test, and the array would have to grow
    // with it.
    double m_Wide[2048] = {};
};
int behaviourTestConstants::s_Initialised = 0;
TypeName behaviourTestConstants::s_FlameName;

/// A game whose control method the test sets.
class ControlGame : public cGameBase
{
public:
    // The method can be changed between updates on one and the same game object, so a test needs
    // no new game for each control method.
    void Use(int method) { m_ControlMethod = method; }
};

class BehaviourTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        // Registration happens once per process; later tests of the same run find it done.
        static bool s_bRegistered = false;
        // The flag is set before the two registrations, so if one of them fails it is reported in
        // the first test only and not tried again in each later one.
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            EXPECT_TRUE(RegisterBehaviourType<behaviourTestWalk>());
            EXPECT_TRUE(RegisterBehaviourType<behaviourTestHeavy>());
        }
        // Runs before every test, so an expected count such as one destruction covers only what
        // that test did itself.
        behaviourTestWalk::s_Constructed = behaviourTestWalk::s_Destroyed = behaviourTestWalk::s_Entered = 0;
    }

    static const TypeId& WalkId() { return *behaviourTestWalk::StaticType(); }
    static const TypeId& HeavyId() { return *behaviourTestHeavy::StaticType(); }
};

} // namespace

TEST_F(BehaviourTest, RegistrationEntersBothRegistriesAndRaisesTheLargestSize)
{
    // At least, not equal: other classes may have been registered earlier in the process, and the
    // largest size never has to match these two exactly.
    EXPECT_GE(LargestBehaviourSize(), sizeof(behaviourTestHeavy));
    EXPECT_GE(LargestBehaviourSize(), sizeof(behaviourTestWalk));
    EXPECT_GE(LargestBehaviourAlignment(), alignof(behaviourTestHeavy));

    // The lookup goes by the interned class name. The key "Walk" is a separate identity, which the
    // factory reports through GetTypeName() below.
    BehaviourFactoryBase* walk = BehaviourTypeRegistry::Instance().Find(TypeName("behaviourTestWalk").id);
    ASSERT_NE(nullptr, walk);
    // Both registries must hold the same factory object. The cast brings the pointer to the base
    // type the node registry returns, so that the two addresses can be compared.
    EXPECT_EQ(static_cast<NodeFactoryBase<behaviour>*>(walk), NodeTypeRegistry<behaviour>::Instance().Find(WalkId()));
    EXPECT_EQ(TypeName("Walk").id, walk->GetTypeName().id);
    EXPECT_EQ(sizeof(behaviourTestWalk), walk->GetNodeSize());
    EXPECT_EQ(nullptr, BehaviourTypeRegistry::Instance().Find(TypeName("behaviourNeverRegistered").id));

    // A second class under a taken name is refused in both; the first stays.
    KestTestLog log;
    EXPECT_FALSE(RegisterBehaviourType<behaviourTestWalkImpostor>());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    // Finding the pointer fetched before the clash proves that the refused registration did not
    // replace the entry.
    EXPECT_EQ(walk, BehaviourTypeRegistry::Instance().Find(WalkId()));
    EXPECT_EQ(static_cast<NodeFactoryBase<behaviour>*>(walk), NodeTypeRegistry<behaviour>::Instance().Find(WalkId()));
}

TEST_F(BehaviourTest, TheRegistrationStepRunsEveryRowAndSetsEachClassesConstants)
{
    // The registries outlive the test: a repeated run finds the class registered and the
    // size raised already.
    const bool first = BehaviourTypeRegistry::Instance().Find(TypeName("behaviourTestConstants").id) == nullptr;
    // Only the first run can see the size below this class. On a repeated run in the same process
    // it has been raised already, and the assertion would fail.
    if (first)
    {
        ASSERT_LT(LargestBehaviourSize(), sizeof(behaviourTestConstants));
    }
    // Taken as a starting value because the counter is not reset by the fixture and keeps growing
    // over repeated runs.
    const int initialised = behaviourTestConstants::s_Initialised;
    KestTestLog log;
    // The impostor's clash does not stop the row after it; the null row ends the list.
    const BehaviourRegistration rows[] = {&RegisterBehaviourType<behaviourTestWalkImpostor>,
                                          &RegisterBehaviourType<behaviourTestConstants>, nullptr,
                                          &RegisterBehaviourType<behaviourTestWalkImpostor>};
    // One refused row makes the whole result false, yet the rows after it still run. The fourth
    // row lies behind the null entry and is not reached.
    EXPECT_FALSE(RegisterBehaviourTypes(rows));
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    // One more than before, also on a repeated run: the constants are set whenever the row runs,
    // even if the class is registered already.
    EXPECT_EQ(initialised + 1, behaviourTestConstants::s_Initialised);
    EXPECT_STREQ("TestFlame", behaviourTestConstants::s_FlameName.name.CStr());
    EXPECT_EQ(sizeof(behaviourTestConstants), LargestBehaviourSize());

    // The class is created by its interned name, in a block of the raised size.
    std::vector<std::max_align_t> block(LargestBehaviourSize() / sizeof(std::max_align_t) + 1);
    // The block's element type gives it the alignment, and the division plus one rounds its length
    // up. With 16-byte elements a size of 16500 gives 1031 + 1 elements, or 16512 bytes, so the
    // size passed here is always covered.
    behaviour* created = CreateBehaviour(TypeName("behaviourTestConstants").id, block.data(),
                                         LargestBehaviourSize(), nullptr, Vector2());
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(TypeName("Constants").id, created->GetKeyId().id);
    // Has to come before the vector goes out of scope, since the behaviour's destructor runs on
    // memory that the vector owns.
    DestroyBehaviour(created);

    // A list with no rows counts as success, whether it holds just the closing null or there is no
    // list at all.
    const BehaviourRegistration none[] = {nullptr};
    EXPECT_TRUE(RegisterBehaviourTypes(none));
    EXPECT_TRUE(RegisterBehaviourTypes(nullptr));
}

TEST_F(BehaviourTest, ParameterDumpWritesABlockPerRegisteredClass)
{
    // A zero handle is refused, and the dump reports that by returning false.
    EXPECT_FALSE(DumpBehaviourParameters(0));
    KestFileSystem* files = GetMainFileSystem();
    FileHandle handle = files->Open("behaviours.txt", OpenModeWrite, FileLocationBundle, 0);
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(DumpBehaviourParameters(handle));
    // Closed before the text is read back by a separate path, so that everything written is in the
    // file by then.
    files->Close(&handle);

    const std::string text = KestReadFile(m_Dir / "behaviours.txt");
    size_t blocks = 0;
    // Each class's block ends in one closing tag, so counting "</" counts the blocks. The search
    // goes on two characters further, past the match just found.
    for (size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 2))
        ++blocks;
    EXPECT_EQ(BehaviourTypeRegistry::Instance().GetFactories().size(), blocks);
    EXPECT_GE(blocks, 2u);
    EXPECT_EQ(0, behaviourTestWalk::s_Entered);  // made without an owner: never entered
}

TEST_F(BehaviourTest, IdentitiesAreStaticAndInterned)
{
    behaviourTestWalk walk;
    EXPECT_EQ(walk.GetType(), walk.GetType());
    EXPECT_EQ(TypeName("behaviourTestWalk").id, *walk.GetType());
    EXPECT_STREQ("behaviourTestWalk", KestStringRef::FindString(walk.GetType()->code));
    // Compares addresses, not values: the virtual getter has to return the same static object as
    // the class function.
    EXPECT_EQ(&walk.GetKeyId(), &behaviourTestWalk::StaticKeyId());
    EXPECT_EQ(TypeName("Walk").id, walk.GetKeyId().id);
    EXPECT_STREQ("Walk", walk.GetKey());
    EXPECT_EQ(TypeName("behaviour").id, *behaviour::StaticType());
}

TEST_F(BehaviourTest, CreationBuildsInTheBlockWithoutEnteringWhenOwnerless)
{
    // A plain byte array is only guaranteed an alignment of 1, so without alignas the creation
    // below could be refused for its alignment.
    alignas(std::max_align_t) unsigned char block[sizeof(behaviourTestHeavy) + 16];
    behaviour* created = CreateBehaviour(WalkId(), block, sizeof(block), nullptr, Vector2(3.0f, 0.0f));
    ASSERT_NE(nullptr, created);
    // The object starts at the first byte of the block, so the block's address and the behaviour's
    // address are the same.
    EXPECT_EQ(static_cast<void*>(block), static_cast<void*>(created));
    EXPECT_EQ(WalkId(), *created->GetType());
    EXPECT_TRUE(created->m_bManaged);
    // Not heap-owned means that DestroyBehaviour runs the destructor and leaves the memory to the
    // caller, which is what lets this stack block be used again below.
    EXPECT_FALSE(created->m_bHeapOwned);
    EXPECT_EQ(nullptr, created->GetOwner());
    EXPECT_EQ(0, behaviourTestWalk::s_Entered);  // no owner, no OnEnter

    DestroyBehaviour(created);
    EXPECT_EQ(1, behaviourTestWalk::s_Destroyed);

    // The same block takes the next class.
    created = CreateBehaviour(HeavyId(), block, sizeof(block), nullptr, Vector2());
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(HeavyId(), *created->GetType());
    DestroyBehaviour(created);

    // The block is good here, so the null result comes from the unknown id alone.
    EXPECT_EQ(nullptr, CreateBehaviour(TypeName("behaviourNeverRegistered").id, block, sizeof(block), nullptr,
                                       Vector2()));
    DestroyBehaviour(nullptr);
}

TEST_F(BehaviourTest, BlocksThatCannotHoldTheClassAreRefused)
{
    alignas(std::max_align_t) unsigned char block[sizeof(behaviourTestHeavy) + 16];
    struct Case
    {
        const char* what;
        void* memory;
        size_t size;
    };
    // Each row breaks one condition. The first is a single byte short. The misaligned one still
    // has sizeof(behaviourTestHeavy) + 15 bytes, so it is refused for its address and not for its
    // size.
    const Case cases[] = {
        {"too small", block, sizeof(behaviourTestHeavy) - 1},
        {"no block", nullptr, 0},
        {"no block with a size", nullptr, sizeof(block)},
        {"misaligned", block + 1, sizeof(block) - 1},
    };
    for (const Case& c : cases)
    {
        // Refilled for every case, so that a single byte written by a refused creation shows up in
        // the loop below.
        memset(block, 0xA5, sizeof(block));
        KestTestLog log;
        EXPECT_EQ(nullptr, CreateBehaviour(HeavyId(), c.memory, c.size, nullptr, Vector2())) << c.what;
        EXPECT_TRUE(log.Contains("does not fit the character's behaviour block")) << c.what;
        // Nothing was built there.
        for (size_t i = 0; i < sizeof(block); ++i)
            ASSERT_EQ(0xA5, block[i]) << c.what << " byte " << i;
    }
    EXPECT_EQ(0, behaviourTestWalk::s_Constructed);
}

TEST_F(BehaviourTest, HeapBehavioursOwnTheirMemory)
{
    behaviour* created = CreateBehaviourOnHeap(WalkId(), nullptr, Vector2());
    ASSERT_NE(nullptr, created);
    EXPECT_TRUE(created->m_bHeapOwned);
    EXPECT_TRUE(created->m_bManaged);
    DestroyBehaviour(created);  // freed: the sanitizer build reports a leak otherwise
    EXPECT_EQ(1, behaviourTestWalk::s_Destroyed);
    EXPECT_EQ(nullptr, CreateBehaviourOnHeap(TypeName("behaviourNeverRegistered").id, nullptr, Vector2()));
}

TEST_F(BehaviourTest, BaseAnswersTheTableDefaults)
{
    behaviourTestWalk walk;
    PhysicsContactRecord contact = {};
    EXPECT_FALSE(walk.KeepContact(contact));
    EXPECT_FALSE(walk.IsUnderwater());
    EXPECT_FALSE(walk.BlocksFiring());
    EXPECT_FALSE(walk.IsIdle());
    EXPECT_FALSE(walk.ReservedFlag1() || walk.ReservedFlag2() || walk.ReservedFlag3() || walk.ReservedFlag4());
    EXPECT_FALSE(walk.IsAirborne() || walk.IsHovering() || walk.IsStandingJump());
    EXPECT_FALSE(walk.IsSlamming() || walk.IsSuperSlam() || walk.CameraFollowFlag());
    EXPECT_FALSE(walk.BlendsVelocity() || walk.UsesAnalogueStick() || walk.KeepsChestContact());
    EXPECT_FALSE(walk.RefusesHits() || walk.ReservedFlag5());
    EXPECT_TRUE(walk.CanSwitchTo(TypeName("Run").id));
    EXPECT_TRUE(walk.AcceptsGestures());
    EXPECT_TRUE(walk.ReservedFlag6());
    EXPECT_TRUE(walk.HarmsOnContact());
    EXPECT_TRUE(walk.AcceptsInput());
    EXPECT_FLOAT_EQ(0.25f, walk.GetRotationHalfLife());
    EXPECT_FLOAT_EQ(90.0f, walk.GetArmAngleOffset());
    // Filled with ones so that the zeros expected afterwards must have been written by the call.
    float position[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    walk.GetOwnerWorldPosition(position);
    EXPECT_FLOAT_EQ(0.0f, position[0] + position[1] + position[2] + position[3]);
    // Without an owner the turn is refused and nothing else happens.
    EXPECT_FALSE(walk.TurnAround(true, true));
}

TEST_F(BehaviourTest, MeshHandleIsMadeOnFirstUseAndGoesWithTheBehaviour)
{
    behaviour* walk = CreateBehaviourOnHeap(WalkId(), nullptr, Vector2());
    ASSERT_NE(nullptr, walk);
    KestMeshHandle* mesh = walk->GetMeshHandle();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, walk->GetMeshHandle());
    // A weak reference does not keep the mesh alive, so it turns null once the behaviour has let
    // go of its own reference.
    KestWeakRef<KestMeshHandle> watch(mesh);
    DestroyBehaviour(walk);
    EXPECT_EQ(nullptr, watch.Get());
}

TEST_F(BehaviourTest, ControlInputReachesTheHandlerOfTheGamesMethod)
{
    // The game is not passed to the behaviours, whose Update finds it by itself, so it has to stay
    // alive for as long as they are updated.
    ControlGame game;
    struct Case
    {
        int method;
        std::vector<int> handled;
        bool unsupported;
    };
    const Case cases[] = {
        {kControlGesture, {106}, false},  // the gesture state of an ownerless behaviour: none (6)
        {kControlVirtualPad, {kControlJoystick}, false},  // the pad goes through the joystick's handler
        {kControlJoystick, {kControlJoystick}, false},
        {kControlTilt, {kControlTilt}, false},
        {kControlKeyboard, {}, true},
    };
    for (const Case& c : cases)
    {
        game.Use(c.method);
        behaviourTestWalk walk;
        KestTestLog log;
        walk.Update(nullptr);
        walk.Update(nullptr);
        // Two updates must give the case's entries twice over: {106} becomes {106, 106}, and the
        // keyboard's empty list stays empty.
        std::vector<int> twice = c.handled;
        twice.insert(twice.end(), c.handled.begin(), c.handled.end());
        EXPECT_EQ(twice, walk.m_Handled) << "method " << c.method;
        int unsupported = 0;
        // Counts exact messages, so the keyboard case must log once for each of its two updates
        // and the other methods not at all.
        for (const KestTestLog::Entry& entry : log.m_Entries)
            unsupported += entry.message == "Control Method not supported!";
        EXPECT_EQ(c.unsupported ? 2 : 0, unsupported) << "method " << c.method;
    }

    // A behaviour that takes no input handles nothing.
    game.Use(kControlGesture);
    behaviourTestHeavy heavy;
    heavy.Update(nullptr);
    EXPECT_EQ(0, heavy.m_Gestures);
}

TEST_F(BehaviourTest, ChestContactTimerCountsDownThenCountsTheContact)
{
    KestSceneNode chestNode;
    KestSceneNode otherNode;
    KestSceneNode* chest = &chestNode;
    KestSceneNode* other = &otherNode;
    ChestContactTimer timer;
    // Set before Reset(), which loads the remaining time from the duration.
    timer.duration = 0.2f;
    timer.Reset();
    timer.Start(chest, Vector2(10.0f, 20.0f));
    EXPECT_TRUE(timer.active);
    EXPECT_FLOAT_EQ(0.2f, timer.remaining);

    // The remaining time goes from 0.2 to 0.075 and then to -0.05. The 0.05 left over is not
    // credited to the contact, so elapsed is still 0 after the second step.
    timer.Update(0.125f);
    timer.Update(0.125f);  // the countdown ends below zero
    EXPECT_FLOAT_EQ(0.0f, timer.elapsed);
    timer.Update(0.125f);  // then the contact's time counts
    timer.Update(0.125f);
    EXPECT_FLOAT_EQ(0.25f, timer.elapsed);
    EXPECT_FALSE(timer.expired);

    // Only the chest being tracked is cleared; a call for another node leaves the contact alone.
    timer.ClearIfChest(other);
    EXPECT_EQ(chest, timer.chest.Get());
    timer.ClearIfChest(chest);
    EXPECT_EQ(nullptr, timer.chest.Get());

    // A reset starts the countdown again and forgets the contact.
    timer.Start(chest, Vector2(10.0f, 20.0f));
    timer.Reset();
    EXPECT_FALSE(timer.active);
    EXPECT_FLOAT_EQ(0.2f, timer.remaining);
    EXPECT_FLOAT_EQ(0.0f, timer.position.x);
    // This step takes the countdown from 0.2 to -0.05 but does not yet expire the timer. Expiry
    // needs a further update that finds the countdown over and no active contact.
    timer.Update(0.25f);
    EXPECT_FALSE(timer.expired);
    timer.Update(0.25f);  // neither counting down nor active
    EXPECT_TRUE(timer.expired);
    EXPECT_EQ(nullptr, timer.chest.Get());
    EXPECT_FLOAT_EQ(0.0f, timer.elapsed);
}
