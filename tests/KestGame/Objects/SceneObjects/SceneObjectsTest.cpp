// Game sprites and scene nodes, tutorial boards, target dummies and hold-time nodes: the
// sprite placed from its properties with frame 0's size, "Enable"/"Disable", the gesture
// board, the dummies' names, layer and kill, and the hold time counted in real frame time.

#include "KestGame/Objects/SceneObjects/BoardsAndDummies.h"
#include "KestGame/Objects/SceneObjects/KestGameSprite.h"

#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSpriteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
/// The graphics of the tests: the sheet "Sheet" (frame 0 of 31.5 x 20.4) for any sprite asked for it.
class SheetGraphics : public KestTestGraphics
{
public:
    // The counter goes up before the name is checked, so refused requests count too. A count of 0
    // therefore means the graphics were not asked at all, not just that no sheet was found.
    int CreateSprite(const char* tag, const char* name, ResourceContainer* handle) override
    {
        ++m_Requests;
        if (!m_Sheet || std::string(name) != "Sheet")
            return 0;
        m_Sheet->Bind(handle, tag);
        ApplySpriteSheetSettings(handle);
        return 1;
    }
    KestStrongRef<KestTestSpriteSheet> m_Sheet;
    int m_Requests = 0;
};

/// Services with a control method and a player that counts dummy kills.
class BoardServices : public TestGameObjectServices
{
public:
    int GetControlMethod() override { return m_ControlMethod; }
    // GetControlMethod reads this field at call time, so a test can change the method between two
    // calls to the same object.
    int m_ControlMethod = kControlGesture;
};

// Keeps the reported pointers in order of arrival and holds no reference to them, so a test must
// keep the dummies alive while it compares.
class Owner : public GameObject
{
public:
    void OnTargetDummyKilled(GameObject* dummy) override { m_Killed.push_back(dummy); }
    std::vector<GameObject*> m_Killed;
};

// The node comes back with no holder yet. Both flags are set before the caller puts it into its
// first KestStrongRef, whose release then deletes it.
template <class T>
T* NewManaged()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

class SceneObjectsTest : public KestEngineFixture<SheetGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        // The fixture is built anew for each test, but this static flag lives as long as the
        // process, so TargetDummy is registered once however many tests run.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterManagedObjectType<TargetDummy>();
        }
        // The fractional sizes make rounding visible in the sprite test. A single frame without
        // animation lets a node with no hold time finish at once in the hold-time test.
        KestSheetLayout layout;
        layout.frameCount = 1;
        layout.animated = false;
        layout.frameWidth = 31.5f;
        layout.frameHeight = 20.4f;
        m_Graphics->m_Sheet = KestMakeSheet(layout);
        m_Services.reset(new BoardServices());
        m_Services->m_World = TestWorldToken();
        m_Services->m_Physics = m_Physics.GetBox2DWorld();
    }
    // The bodies go first, while the services and the Box2D world they were made with still exist.
    // Each one leaves its follower before its reference is dropped, and the sheet is released
    // last.
    void BeforeTearDown() override
    {
        for (KestStrongRef<PhysicsGameObject>& object : m_Bodies)
            object->LeaveFollower();
        m_Bodies.clear();
        m_Services.reset();
        m_Graphics->m_Sheet.Reset();
    }

    /// A physics object of class T bound to a definition with a small box body.
    template <class T>
    T* MakeBody()
    {
        // The object enters m_Bodies at once, so a strong reference exists before Bind and Refresh
        // work on it. The returned pointer is borrowed and stays good until BeforeTearDown clears
        // the list.
        T* object = NewManaged<T>();
        m_Bodies.emplace_back(object);
        KestStrongRef<TestDefinition<PhysicsGameObjectInfo>> definition(NewManaged<TestDefinition<PhysicsGameObjectInfo>>());
        definition->ReadXml("<Definition><Physics><Body><Entity Type='Box' Width='10' Height='10' Density='1'/>"
                            "</Body></Physics></Definition>");
        definition->Bind(object, "test");
        object->Refresh(m_Services->FindWorldState(), nullptr);
        return object;
    }

    // Declared before the services and the bodies, so it is destroyed after them: members go in
    // reverse order, and the services hold a pointer into this world.
    PhysicsWorld m_Physics{0.0f, 0.0f};
    std::unique_ptr<BoardServices> m_Services;
    std::vector<KestStrongRef<PhysicsGameObject>> m_Bodies;
};

}  // namespace

TEST_F(SceneObjectsTest, AGameSpriteShowsItsSheetWhereItsPropertiesSay)
{
    // Without a filename Refresh still succeeds, and the sprite has its timer and its child handle
    // afterwards, but no sheet is requested.
    KestStrongRef<KestGameSprite> empty(NewManaged<KestGameSprite>());
    EXPECT_EQ(1, empty->Refresh(nullptr, nullptr));
    EXPECT_EQ(m_Engine->GetTimer(3), empty->GetBoundTimer());
    EXPECT_EQ(10, empty->GetDimensionsW());  // nothing loaded: the defaults stay
    EXPECT_EQ(0, m_Graphics->m_Requests);
    EXPECT_EQ(0, empty->CanBeTargeted());
    // The same question through a base pointer gets the sprite's own answer only if the call is
    // virtual; a method that merely hid the base one would pass the check above and fail here.
    GameObject* asObject = empty.Get();  // as the aim searches ask
    EXPECT_EQ(0, asObject->CanBeTargeted());
    ASSERT_NE(nullptr, empty->GetSprite());
    EXPECT_EQ(static_cast<KestSceneNode*>(empty.Get()), empty->GetSprite()->GetParent());

    KestStrongRef<KestGameSprite> sprite(NewManaged<KestGameSprite>());
    sprite->SetFilename("Sheet");
    sprite->SetOffset(3.0f, -4.0f);
    sprite->SetZDepth(12.0f);
    sprite->SetAlpha(0.25f);
    sprite->SetSpriteTimerId(5);
    sprite->SetPosition(100.0f, 50.0f);
    ASSERT_EQ(1, sprite->Refresh(nullptr, nullptr));
    KestSpriteHandle* handle = sprite->GetSprite();
    float x, y, z;
    handle->GetPosition(x, y, z);
    // The handle stands at position plus offset: 100 + 3 = 103 and 50 - 4 = 46. Its z is the depth
    // alone.
    EXPECT_FLOAT_EQ(103.0f, x);
    EXPECT_FLOAT_EQ(46.0f, y);
    EXPECT_FLOAT_EQ(12.0f, z);
    EXPECT_FLOAT_EQ(0.25f, handle->GetTintColour()[3]);
    EXPECT_EQ(5u, handle->GetTimerId());
    // Nobody called Play on the handle; Refresh leaves it running.
    EXPECT_EQ(kSceneNodePlaying, handle->GetState());
    EXPECT_EQ(32, sprite->GetDimensionsW());  // 31.5 rounds up
    EXPECT_EQ(20, sprite->GetDimensionsH());  // 20.4 rounds down

    // A second refresh loads the sheet again and places the sprite from the new position.
    sprite->SetPosition(0.0f, 0.0f);
    // The handle fetched earlier is read again below, so Refresh has to keep the same one. Its
    // place is worked out afresh, 0 + 3 = 3; adding the offset to the old place would give 106.
    ASSERT_EQ(1, sprite->Refresh(nullptr, nullptr));
    EXPECT_EQ(2, m_Graphics->m_Requests);
    handle->GetPosition(x, y, z);
    EXPECT_FLOAT_EQ(3.0f, x);
    EXPECT_FLOAT_EQ(-4.0f, y);
}

TEST_F(SceneObjectsTest, AGameSceneNodeIsSwitchedByEnableAndDisable)
{
    KestGameSceneNode* node = MakeBody<KestGameSceneNode>();
    EXPECT_EQ(0, node->CanBeTargeted());
    // Each message is sent twice to show that repeating it is harmless: it still returns 1, and
    // node and body stay as they were.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(1, node->HandleMessage(&EnableMessage().id, &EnableMessage().id));
        EXPECT_EQ(kSceneNodePlaying, node->GetState());
        EXPECT_EQ(1, node->IsBodyActive());
    }
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(1, node->HandleMessage(&DisableMessage().id, &DisableMessage().id));
        EXPECT_EQ(kSceneNodePaused, node->GetState());
        EXPECT_EQ(0, node->IsBodyActive());
    }
    // Only the code of the message counts.
    const TypeId enable(EnableMessage().id.code, 7);
    // The loop above left the node paused, so the playing state below can only come from this
    // message.
    node->HandleMessage(&enable, &enable);
    EXPECT_EQ(kSceneNodePlaying, node->GetState());
}

TEST_F(SceneObjectsTest, AGestureBoardShowsOnlyUnderGestureControl)
{
    TutorialBoard* board = MakeBody<TutorialBoard>();
    board->SetShowsGestureControls(true);
    for (int method : {kControlVirtualPad, kControlJoystick, kControlKeyboard, kControlTilt})
    {
        m_Services->m_ControlMethod = method;
        // Pausing first clears any playing state, so the check after Play shows that this call was
        // refused.
        board->Pause();
        board->Play();
        EXPECT_NE(kSceneNodePlaying, board->GetState()) << method;
        // Enable must pass the same control check as Play, or a message could show the board under
        // the wrong controls.
        board->HandleMessage(&EnableMessage().id, &EnableMessage().id);
        EXPECT_NE(kSceneNodePlaying, board->GetState()) << method;
    }
    m_Services->m_ControlMethod = kControlGesture;
    board->Play();
    EXPECT_EQ(kSceneNodePlaying, board->GetState());

    TutorialBoard* plain = MakeBody<TutorialBoard>();
    // Without the gesture flag the control method does not matter, so the board plays even under
    // tilt.
    m_Services->m_ControlMethod = kControlTilt;
    plain->Play();
    EXPECT_EQ(kSceneNodePlaying, plain->GetState());
    EXPECT_EQ(0, plain->CanBeTargeted());
}

TEST_F(SceneObjectsTest, TargetDummiesAreNumberedAcrossLevelsAndTellTheirOwner)
{
    Write("Dummy.xml", "<Definition><Physics><Body><Entity Type='Box' Width='10' Height='20' Density='1'/>"
                       "</Body></Physics><TargetDummyInfo><Params/></TargetDummyInfo></Definition>");
    EXPECT_EQ(nullptr, TargetDummy::Spawn(nullptr, TestWorldToken(), 0.0f, 0.0f, "Dummy.xml"));
    // Read after the first refused spawn. The null-name spawns in the loop are refused too, and
    // the names still come out as first and first + 1, so a refused spawn uses up no number.
    const int first = TargetDummy::GetSpawnCount();
    std::vector<std::string> names;
    std::vector<KestStrongRef<TargetDummy>> dummies;
    for (int level = 0; level < 2; ++level)
    {
        GameObjectSystem system;
        // Spawn places the dummy on layer 2147483647. Starting from layer 3 shows that the
        // system's current layer is restored afterwards.
        system.SetCurrentLayer(3);
        EXPECT_EQ(nullptr, TargetDummy::Spawn(&system, TestWorldToken(), 0.0f, 0.0f, nullptr));
        TargetDummy* dummy = TargetDummy::Spawn(&system, TestWorldToken(), 10.0f * float(level), 5.0f, "Dummy.xml");
        ASSERT_NE(nullptr, dummy);
        EXPECT_EQ(3, system.GetCurrentLayer());  // put back
        ASSERT_NE(nullptr, system.FindLayer(2147483647));
        names.push_back(dummy->GetName().CStr());
        // Both lists take a reference before the system lets the dummy go and is itself destroyed
        // at the end of the round. The kill checks use the first list, and teardown needs the
        // second.
        dummies.emplace_back(dummy);
        m_Bodies.emplace_back(dummy);
        system.RemoveGameObject(dummy, 2147483647);
    }
    EXPECT_EQ("TargetDummy_" + std::to_string(first), names[0]);
    EXPECT_EQ("TargetDummy_" + std::to_string(first + 1), names[1]);
    EXPECT_EQ(first + 2, TargetDummy::GetSpawnCount());

    // Kill: the dummy pauses and tells the owner it was attached to.
    KestStrongRef<Owner> owner(NewManaged<Owner>());
    TargetDummy* dummy = dummies[0].Get();
    dummy->Play();
    int joint = 0;
    dummy->Attach(owner.Get(), nullptr);  // no joint: nothing kept
    EXPECT_EQ(nullptr, dummy->GetOwner());
    // The pointer is the address of an int, so Attach and Kill may test it for null but must not
    // read through it.
    dummy->Attach(owner.Get(), reinterpret_cast<b2Joint*>(&joint));
    dummy->Kill();
    EXPECT_EQ(kSceneNodePaused, dummy->GetState());
    ASSERT_EQ(1u, owner->m_Killed.size());
    EXPECT_EQ(static_cast<GameObject*>(dummy), owner->m_Killed[0]);
    dummies[1]->Kill();  // no owner: nobody to tell
    EXPECT_EQ(1u, owner->m_Killed.size());
}

TEST_F(SceneObjectsTest, AHoldTimeNodeHoldsForRealFrameTime)
{
    KestStrongRef<HoldTimeNode> still(NewManaged<HoldTimeNode>());
    m_Graphics->m_Sheet->Bind(still.Get(), "test");
    still->Play();
    EXPECT_TRUE(still->IsFinished());  // hold time 0 and no animation

    KestStrongRef<HoldTimeNode> hold(NewManaged<HoldTimeNode>());
    m_Graphics->m_Sheet->Bind(hold.Get(), "test");
    hold->SetHoldTime(2.0f);
    hold->Play();
    EXPECT_FALSE(hold->IsFinished());
    const TypeId time('t', 'i', 'm', 'e');
    // The message carries no duration; each one adds the engine's current frame delta. Three
    // messages of 0.5 s give 1.5 s, still short of the 2 s hold.
    m_Engine->SetFrameDeltaTicks(TimebaseSecondsToTicks(0.5));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, hold->HandleMessage(&time, &time));
    EXPECT_NEAR(1.5f, hold->GetElapsed(), 1e-3f);
    EXPECT_FALSE(hold->IsFinished());
    hold->Pause();
    EXPECT_TRUE(hold->IsFinished());  // not playing
    hold->HandleMessage(&time, &time);
    EXPECT_NEAR(1.5f, hold->GetElapsed(), 1e-3f);  // a paused node keeps its time
    // Play resumes the count instead of restarting it: 1.5 + 0.5 reaches 2.0 with the next
    // message, which finishes the hold.
    hold->Play();
    hold->HandleMessage(&time, &time);
    EXPECT_TRUE(hold->IsFinished());
    // One more step would give 2.5 if a finished node still counted.
    hold->HandleMessage(&time, &time);
    EXPECT_NEAR(2.0f, hold->GetElapsed(), 1e-3f);  // finished: no more counting
    hold->Reset();
    EXPECT_FLOAT_EQ(0.0f, hold->GetElapsed());
    const TypeId other('a', 'b', 'c', 'd');
    // A message the node does not know returns 0, whereas the time message returned 1.
    EXPECT_EQ(0, hold->HandleMessage(&other, &other));
}
