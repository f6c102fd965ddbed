// The virtual pad: the button map and the edges of the device, the axis range, the level
// deactivation, the layout's parts and the left stick's axes, the gauge colours, and the
// creation of the control system by type.

#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Ids have four characters, so the short names are padded with spaces; 'A' without its padding
// would be a different id.
const TypeId kControlTime('t', 'i', 'm', 'e');
const TypeId kDown('d', 'o', 'w', 'n');
const TypeId kRelease('r', 'e', 'l', ' ');
const TypeId kA('A', ' ', ' ', ' ');
const TypeId kX('X', ' ', ' ', ' ');
const TypeId kB('B', ' ', ' ', ' ');
const TypeId kLevel('l', 'e', 'v', 'l');
const TypeId kDeactivate('d', 'a', 'c', 't');
const TypeId kControlTest('t', 'e', 's', 't');

// Holds a stick named 'lsti' whose input bounds end at (240, 320), the left half of the screen. It
// names no layout of its own and so loads the default one.
const char kLeftLayout[] = "<KestXMLNodeFile Version=\"1\"><sion Name=\"slid\"/><vast Name=\"lsti\" imax=\"240\" "
                           "imay=\"320\" dzon=\"0.15\"/></KestXMLNodeFile>";
// The 'swuc' primitive inside button B is the gauge. Its sclx of 40 becomes the full size and its
// posy of 50 the full position, and the gauge test counts on both. There is no stick on this side.
const char kRightLayout[] = "<KestXMLNodeFile Version=\"1\"><sion Name=\"slid\" numc=\"1\"><butt Name=\"B   \" "
                            "numc=\"1\"><prim Name=\"swuc\" posy=\"50\" sclx=\"40\"/></butt></sion></KestXMLNodeFile>";
const char kControlStickLayout[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"stic\" numc=\"2\"><spri Name=\"base\"/>"
                            "<spri Name=\"stic\"/></scnn></KestXMLNodeFile>";

/// A joystick whose player character has a gauge fraction.
class GaugeJoystick : public VirtualJoystick
{
public:
    // Handed out exactly as set, so a test can pass a value above 1 and see the joystick clamp it.
    float m_Fraction = 1.0f;

protected:
    bool GetPlayerGaugeFraction(float* fraction) override
    {
        *fraction = m_Fraction;
        return true;
    }
};

// The joystick tests call Init after this set-up has written the layouts, and then send 'time'
// messages to step the stick and the joystick separately.
class VirtualControlSystemTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        m_Game.reset(new cGameBase());
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        // Both corner layouts and the stick's own layout must exist before Init, which loads the
        // corners and through them the stick.
        Write("UI//HUD//VirtualControlSystem//BottomLeft.xml", kLeftLayout);
        Write("UI//HUD//VirtualControlSystem//BottomRight.xml", kRightLayout);
        Write("UI/HUD/AnalogueStick/AnalogueStick.xml", kControlStickLayout);
    }
    void BeforeTearDown() override
    {
        Touch(0, 0, false);
        m_Game.reset();
    }
    // Sets touch 0 only; the stick picks it up at its own next step.
    void Touch(float x, float y, bool down)
    {
        TouchRecord record;
        record.x = x;
        record.y = y;
        record.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    }

    std::unique_ptr<cGameBase> m_Game;
};

// The device is driven by messages alone, with no joystick or layout around it.
TEST_F(VirtualControlSystemTest, DeviceButtonsEdgesAndAxes)
{
    VirtualJoystickDevice device;
    ASSERT_TRUE(device.Init());
    EXPECT_EQ(10, device.GetButtonCount());
    EXPECT_EQ(10, device.GetAxisCount());
    EXPECT_EQ(0, VirtualJoystickDevice::ButtonIndexOf(kA));
    EXPECT_EQ(2, VirtualJoystickDevice::ButtonIndexOf(kX));
    EXPECT_EQ(5, VirtualJoystickDevice::ButtonIndexOf(kB));

    // A tap on 'A   ': newly pressed for one step, pressed while held, released one step after.
    device.HandleMessage(&kA, &kDown);
    // The second argument selects the question: 0 asks whether the button is held, 1 whether it
    // was pressed since the last step. On the press itself 2 also answers yes and 3 answers no.
    EXPECT_EQ(1, device.IsButtonPressed(0, 1));
    EXPECT_EQ(1, device.IsButtonPressed(0, 0));
    EXPECT_EQ(1, device.IsButtonPressed(0, 2));
    EXPECT_EQ(0, device.IsButtonPressed(0, 3));
    // The step clears the 'newly pressed' edge but leaves the button held.
    device.HandleMessage(&kControlTest, &kControlTime);
    EXPECT_EQ(0, device.IsButtonPressed(0, 1));
    EXPECT_EQ(1, device.IsButtonPressed(0, 0));
    device.HandleMessage(&kA, &kRelease);
    EXPECT_EQ(1, device.WasButtonReleased(0));
    device.HandleMessage(&kControlTest, &kControlTime);
    EXPECT_EQ(0, device.WasButtonReleased(0));

    // Two buttons go down with no step between them, and each keeps its own state.
    device.HandleMessage(&kX, &kDown);
    device.HandleMessage(&kB, &kDown);
    EXPECT_EQ(1, device.IsButtonPressed(2, 0));
    EXPECT_EQ(1, device.IsButtonPressed(5, 0));
    // Index 3 is a real button that nobody pressed. 10, 11 and -1 lie outside the ten buttons and
    // must answer 0 as well.
    for (int index : {3, 10, 11, -1})
        EXPECT_EQ(0, device.IsButtonPressed(index, 0)) << index;
    // Runs two past the last axis: 10 and 11 are out of range and must read as 0.
    for (int axis = 0; axis < 12; ++axis)
        EXPECT_EQ(0.0f, device.GetAxis(axis)) << axis;
}

TEST_F(VirtualControlSystemTest, LayoutPartsStickAxesAndDeactivation)
{
    VirtualJoystick joystick;
    ASSERT_EQ(1, joystick.Init());
    ASSERT_NE(nullptr, joystick.GetLeftStick());
    // Null because the right layout has no stick, which the joystick has to tolerate.
    EXPECT_EQ(nullptr, joystick.GetRightStick());
    EXPECT_NE(nullptr, joystick.GetLeftSlide());
    ASSERT_NE(nullptr, joystick.GetRightSlide());
    ASSERT_NE(nullptr, joystick.GetGauge());
    EXPECT_FLOAT_EQ(40.0f, joystick.GetGaugeFullSize());
    EXPECT_FALSE(joystick.GetLeftStick()->IsEnabled());  // hidden controls: the sticks are off

    // The left stick steers axes 0 and 1 once it is active and playing.
    AnalogueStick* stick = joystick.GetLeftStick();
    // Init leaves the stick disabled, so it needs Activate as well as Play before it reacts to a
    // step.
    stick->Activate();
    stick->Play();
    // The first touch sets the centre and the second lies 100 above it, beyond the travel, for a Y
    // axis of 1.
    Touch(100, 100, true);
    stick->HandleMessage(&kControlTest, &kControlTime);
    Touch(100, 200, true);
    stick->HandleMessage(&kControlTest, &kControlTime);
    // The joystick copies the stick's axes into its device on its own step, so this must follow
    // the stick's step: X goes to axis 0 and Y to axis 1.
    joystick.HandleMessage(&kControlTest, &kControlTime);
    EXPECT_NEAR(1.0f, joystick.GetDevice().GetAxis(1), 1e-4f);
    EXPECT_EQ(0.0f, joystick.GetDevice().GetAxis(0));
    EXPECT_EQ(0.0f, joystick.GetDevice().GetAxis(2));

    // A level deactivation while a button is held releases it without a 'rel '.
    joystick.HandleMessage(&kA, &kDown);
    EXPECT_EQ(1, joystick.GetDevice().IsButtonPressed(0, 0));
    // Sent to the joystick, which clears its held buttons and also makes the stick let go,
    // although the finger is still down.
    EXPECT_EQ(1, joystick.HandleMessage(&kLevel, &kDeactivate));
    EXPECT_EQ(0, joystick.GetDevice().IsButtonPressed(0, 0));
    EXPECT_EQ(0, stick->GetTracking());
    // The device takes the released axes on this step. The stick is not stepped in between, so it
    // has no chance to grab the finger again.
    joystick.HandleMessage(&kControlTest, &kControlTime);
    EXPECT_EQ(0.0f, joystick.GetDevice().GetAxis(1));
}

TEST_F(VirtualControlSystemTest, GaugeGreenWhenFullRedBelow)
{
    GaugeJoystick joystick;
    joystick.Init();
    KestPrimitiveHandle* gauge = joystick.GetGauge();
    ASSERT_NE(nullptr, gauge);

    joystick.m_Fraction = 0.5f;
    // Half of 40 shows 20. The position moves with the size, to 20 + (50 - 40) = 30, so position
    // minus size stays 10 as in the full gauge and that end does not move.
    joystick.UpdateGauge(false);
    EXPECT_FLOAT_EQ(20.0f, joystick.GetGaugeShown());
    EXPECT_FLOAT_EQ(20.0f, gauge->GetScale()[1]);
    EXPECT_FLOAT_EQ(20.0f + (50.0f - 40.0f), gauge->GetPosition()[1]);
    // Checked before the next UpdateGauge; the later checks fetch the colour again instead of
    // reusing this pointer.
    const float* red = gauge->GetTintColour();
    EXPECT_EQ(1.0f, red[0]);
    EXPECT_EQ(0.0f, red[1]);

    joystick.m_Fraction = 2.0f;  // clamped to full
    joystick.UpdateGauge(false);
    EXPECT_FLOAT_EQ(40.0f, joystick.GetGaugeShown());
    EXPECT_EQ(1.0f, gauge->GetTintColour()[1]);

    joystick.m_Fraction = 0.25f;
    // Shown size and target part here: the gauge shows 40, while the target still follows the real
    // fraction, 0.25 * 40 = 10.
    joystick.UpdateGauge(true);  // shown full and green whatever the fraction
    EXPECT_FLOAT_EQ(40.0f, joystick.GetGaugeShown());
    EXPECT_FLOAT_EQ(10.0f, joystick.GetGaugeTarget());
    EXPECT_EQ(1.0f, gauge->GetTintColour()[1]);
}

TEST_F(VirtualControlSystemTest, CreatedByTypeName)
{
    // Create returns a base pointer; the cast holds because the type asked for is
    // VirtualControlSystem itself.
    VirtualControlSystem* system = static_cast<VirtualControlSystem*>(
        NodeTypeRegistry<VirtualControlSystem>::Instance().Create("test", *VirtualControlSystem::StaticType()));
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(1, system->Init());
    EXPECT_NE(nullptr, system->GetJoystick().GetLeftStick());
    system->ResetControls();
    EXPECT_EQ(1.0f, system->GetJoystick().GetGaugeShown());
    // The strong reference is taken only when the checks on the object are done. Reset gives it
    // up, so system must not be used afterwards.
    KestStrongRef<VirtualControlSystem> holder(system);
    holder.Reset();
    // The type is looked up through the registry of the base class KestNode, so it has to be
    // registered there too, and it stays registered after the instance is let go.
    EXPECT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(*VirtualControlSystem::StaticType()));
}

} // namespace
