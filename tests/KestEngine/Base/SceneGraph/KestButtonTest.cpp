/*
 * Plays touches into a test engine and checks how a button reacts, through the messages it sends,
 * the state it reports and the visibility of its child visuals. Touch writes a record into the
 * engine's input and runs one tick; Frames runs further ticks so that the button can act on it.
 * The button comes from the node factory, so the engine types must be registered before it is
 * created. Its "idle" and "down" children are matched to its states by name, and a listener node
 * collects the messages as text.
 */
#include "KestEngine/Base/SceneGraph/KestButton.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/// Records every message it is sent as "sender:message".
class Listener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // Each code is four characters plus a terminator. Short codes keep their padding, which is
        // why the release message is compared as "rel " with a space.
        char s[5], m[5];
        FourCCToString(sender->code, s);
        FourCCToString(message->code, m);
        m_Messages.push_back(std::string(s) + ":" + m);
        return 1;
    }
    std::vector<std::string> m_Messages;
};

TypeId Name(const char* four)
{
    TypeId id;
    id.FourCCFromString(four);
    return id;
}

// Builds a flat square around its own origin, so half = 20 spans -20 to 20 in x and y. The
// ownership flags are set before the first strong reference is taken, and that reference is then
// the one returned.
KestStrongRef<KestSceneNode> MakeVisual(const char* name, float half)
{
    KestSceneNode* node = new KestSceneNode();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    KestStrongRef<KestSceneNode> ref(node);
    node->SetName(Name(name));
    node->SetBounds(Vector3(-half, -half, 0.0f), Vector3(half, half, 0.0f));
    return ref;
}

class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        ASSERT_EQ(m_Engine.IO().Init(), 1);
        // A fixed step of 1/60 second makes times countable in frames: 0.1 second is 6 ticks.
        m_Engine.m_TickAdvance = 1.0 / 60.0;
        m_Button = static_cast<KestButton*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestButton::StaticType()));
        ASSERT_TRUE(m_Button);
        m_Button->SetName(Name("okay"));
        m_Button->SetPosition(100.0f, 100.0f, 0.0f);
        m_Button->SetListener(&m_Listener);
        m_Idle = MakeVisual("idle", 20.0f);
        m_Down = MakeVisual("down", 20.0f);
        m_Idle->SetParent(m_Button.Get());
        m_Down->SetParent(m_Button.Get());
        // Attaching the visuals may already have sent messages; clearing them lets each test
        // compare the complete list from its own first action.
        m_Listener.m_Messages.clear();
    }
    // The listener is a plain fixture member that the button does not own, so it is detached
    // before the members are destroyed.
    void TearDown() override { m_Button->SetListener(nullptr); }

    /// The shell's way of reporting a touch, then one engine frame.
    void Touch(int index, float x, float y, bool down)
    {
        {
            // The inner block ends this scope before the tick. The record is read first and
            // written back, so fields other than position and down keep their values.
            ScopedInputSource source(3);
            TouchRecord record;
            m_Engine.IO().GetTouch(&record, index);
            record.x = x;
            record.y = y;
            record.down = down ? 1 : 0;
            m_Engine.IO().SetTouch(&record, index, 0);
        }
        m_Engine.Tick();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            m_Engine.Tick();
    }

    // Declared first and so destroyed last, after the button and its visuals have been released.
    KestTestEngine m_Engine;
    Listener m_Listener;
    KestStrongRef<KestButton> m_Button;
    KestStrongRef<KestSceneNode> m_Idle;
    KestStrongRef<KestSceneNode> m_Down;
};

using Messages = std::vector<std::string>;

TEST_F(ButtonTest, ChildrenBecomeVisualsAndTheBoundsFollowThem)
{
    EXPECT_EQ(m_Button->GetVisual(KestButton::kIdle), m_Idle.Get());
    EXPECT_EQ(m_Button->GetVisual(KestButton::kDown), m_Down.Get());
    EXPECT_TRUE(m_Idle->IsVisible());
    EXPECT_FALSE(m_Down->IsVisible());  // a 'down' child added while idle is hidden
    EXPECT_FLOAT_EQ(m_Button->GetBoundsMin()[0], -20.0f);
    EXPECT_FLOAT_EQ(m_Button->GetBoundsMax()[1], 20.0f);
    // The button stands at 100, 100 with bounds of 20 either way, so it covers 80 to 120: x = 110
    // is inside and x = 130 is outside.
    EXPECT_EQ(m_Button->IsPointInside(110.0f, 90.0f), 1);
    EXPECT_EQ(m_Button->IsPointInside(130.0f, 90.0f), 0);
}

TEST_F(ButtonTest, PressAndReleaseInsideGivesDownReleasedThenIdle)
{
    // The release touch and the extra frame take 2 ticks, about 0.03 second, so the state is still
    // released when checked. Ten more ticks pass the 0.1 second and bring the idle message.
    m_Button->SetReleaseAnimTime(0.1f);
    Touch(0, 105.0f, 95.0f, true);
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down"}));
    EXPECT_TRUE(m_Down->IsVisible());
    EXPECT_FALSE(m_Idle->IsVisible());
    Touch(0, 105.0f, 95.0f, false);
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down", "okay:rel "}));
    EXPECT_EQ(m_Button->GetButtonState(), KestButton::kReleased);
    Frames(10);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down", "okay:rel ", "okay:idle"}));
}

TEST_F(ButtonTest, SlidingOffWhileHeldGivesIdleAndOutsidePressesNothing)
{
    Touch(0, 105.0f, 95.0f, true);
    Frames(1);
    // The touch stays down but leaves the button, which gives idle without a release message in
    // between.
    Touch(0, 200.0f, 200.0f, true);
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down", "okay:idle"}));
    Touch(0, 200.0f, 200.0f, false);
    Frames(2);
    m_Listener.m_Messages.clear();
    // This is a fresh press that begins outside; the earlier touch was lifted and its messages
    // cleared, so the list must stay empty.
    Touch(0, 300.0f, 300.0f, true);
    Frames(2);
    EXPECT_TRUE(m_Listener.m_Messages.empty());
}

TEST_F(ButtonTest, MovingMoreThanFifteenUnitsWhilePressedCancels)
{
    Touch(0, 105.0f, 95.0f, true);
    Frames(1);
    m_Button->SetPosition(110.0f, 100.0f, 0.0f);  // 10 units: still pressed
    Frames(1);
    EXPECT_EQ(m_Button->GetButtonState(), KestButton::kDown);
    // At 120 the button covers x 100 to 140, which still contains the touch at 105. The press
    // therefore ends because of the distance moved, not because the touch slid off.
    m_Button->SetPosition(120.0f, 100.0f, 0.0f);  // 20 units from where the press began
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down", "okay:idle"}));
}

TEST_F(ButtonTest, ASecondTouchOnAPressedButtonSendsNothing)
{
    // An input id of -1 accepts touches of any index. Without it the second touch could be ignored
    // for its index alone, and the test would prove nothing about a button already pressed.
    m_Button->SetInputId(-1);
    Touch(0, 105.0f, 95.0f, true);
    Frames(1);
    Touch(1, 95.0f, 105.0f, true);
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:down"}));
}

TEST_F(ButtonTest, AssignCameraReachesNestedButtonsForCamerasOnly)
{
    KestStrongRef<KestSceneNode> root(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    KestStrongRef<KestSceneNode> middle(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    middle->SetParent(root.Get());
    m_Button->SetParent(middle.Get());
    KestStrongRef<KestCamera> camera(static_cast<KestCamera*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestCamera::StaticType())));
    EXPECT_EQ(KestButton::AssignCamera(root.Get(), camera.Get()), 1);
    EXPECT_EQ(m_Button->GetCamera(), camera.Get());
    // A null camera is refused with 0, and the button keeps the camera it was given before.
    EXPECT_EQ(KestButton::AssignCamera(root.Get(), nullptr), 0);
    EXPECT_EQ(m_Button->GetCamera(), camera.Get());
    // Detaches the button from the local parents before they are released at the end of the test.
    m_Button->SetParent(nullptr);
}

TEST_F(ButtonTest, OnlyTheSelectedInputActs)
{
    struct Case
    {
        int inputId;
        int touch;
        bool presses;
    };
    // An id of 0 or more accepts only the touch with that index, while -1 accepts any: id 1
    // answers touch 1 but not touch 0.
    const Case cases[] = {{0, 1, false}, {1, 1, true}, {-1, 2, true}, {1, 0, false}};
    for (const Case& c : cases)
    {
        m_Button->SetInputId(c.inputId);
        m_Listener.m_Messages.clear();
        Touch(c.touch, 105.0f, 95.0f, true);
        Frames(1);
        EXPECT_EQ(!m_Listener.m_Messages.empty() && m_Listener.m_Messages[0] == "okay:down", c.presses)
            << "InputID " << c.inputId << " touch " << c.touch;
        Touch(c.touch, 300.0f, 300.0f, false);
        Frames(1);
        // Puts the button back to idle after the touch was lifted outside it, so each case starts
        // from the same state.
        m_Button->SetButtonState(KestButton::kIdle);
    }
}

TEST_F(ButtonTest, HiddenGivesDisabledAndShownAgainIdle)
{
    KestSceneNode::SetVisible(m_Button.Get(), false);
    Frames(2);
    // Two frames pass while hidden but only one message arrives: the change is reported, not the
    // condition.
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:disa"}));
    KestSceneNode::SetVisible(m_Button.Get(), true);
    Frames(1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:disa", "okay:idle"}));
}

TEST_F(ButtonTest, WithoutAnIdleChildTouchesDoNothing)
{
    KestStrongRef<KestButton> bare(static_cast<KestButton*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestButton::StaticType())));
    Listener listener;
    bare->SetListener(&listener);
    bare->SetBounds(Vector3(-500, -500, 0), Vector3(500, 500, 0));
    // Keeps the bounds set by hand, which surely contain the touch at 10, 10. Silence then comes
    // from the missing idle child and not from a missed hit.
    bare->SetUseChildBounds(false);
    listener.m_Messages.clear();
    Touch(0, 10.0f, 10.0f, true);
    Frames(2);
    EXPECT_TRUE(listener.m_Messages.empty());
    bare->SetListener(nullptr);
}

TEST_F(ButtonTest, StatesOutsideTheVisualsAreRefusedAsIdle)
{
    KestTestLog log;
    for (int state : {4, -1, 1000000})
    {
        // Going to down first makes the result meaningful, since a refused state has to bring the
        // button back to idle rather than find it there.
        m_Button->SetButtonState(KestButton::kDown);
        m_Button->SetButtonState(state);
        EXPECT_EQ(m_Button->GetButtonState(), KestButton::kIdle) << state;
        EXPECT_TRUE(m_Idle->IsVisible());
        EXPECT_FALSE(m_Down->IsVisible());
    }
    EXPECT_TRUE(log.Contains("is not one of 0 to 3"));
    m_Listener.m_Messages.clear();
    // A state read from data is applied by the 'refr' that follows the load.
    const TypeId refresh('r', 'e', 'f', 'r');
    m_Button->SetButtonState(KestButton::kIdle);
    m_Listener.m_Messages.clear();
    // The state is already idle, yet the refresh applies it again and sends its message.
    EXPECT_EQ(m_Button->HandleMessage(&refresh, &refresh), 1);
    EXPECT_EQ(m_Listener.m_Messages, Messages({"okay:idle"}));
}

TEST_F(ButtonTest, CastAcceptsButtonsOnly)
{
    KestSceneNode plain;
    EXPECT_EQ(NodeCast<KestButton>(static_cast<KestNode*>(m_Button.Get())), m_Button.Get());
    EXPECT_EQ(NodeCast<KestButton>(static_cast<KestNode*>(&plain)), nullptr);
}
} // namespace
