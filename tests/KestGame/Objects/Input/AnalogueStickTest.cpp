// The analogue stick: the dead zone and the travel limit, lifting, grabbing only inside
// the input bounds, the highest qualifying touch, the default layout path, a layout without
// parts, and creation by type from a layout file.

#include "KestGame/Objects/Input/AnalogueStick.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

// A group named 'stic' holding two sprites, the base and a knob that is also named 'stic'. A stick
// with no path of its own loads it, so GetBaseSprite and GetKnobSprite have something to find.
const char kStickLayout[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"stic\" numc=\"2\"><spri Name=\"base\"/>"
                            "<spri Name=\"stic\"/></scnn></KestXMLNodeFile>";

// Each test builds its own stick and drives it by hand: Touch sets the finger, Tick runs one step.
// Nothing moves the stick between ticks.
class AnalogueStickTest : public KestGameObjectFixture
{
protected:
    // Types are registered before any layout is loaded, because the last test has a layout create
    // its stick by type. Camera 1 spans 480 by 320, so a touch offset of 10 moves the knob by 10.
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        m_Game.reset(new cGameBase());
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        Write("UI/HUD/AnalogueStick/AnalogueStick.xml", kStickLayout);
    }
    // Lifts touches 0 to 2, the only indices these tests use, before the game goes away.
    void BeforeTearDown() override
    {
        for (int i = 0; i < 3; ++i)
            Touch(i, 0, 0, false);
        m_Game.reset();
    }

    // Overwrites the whole record of one touch in the engine's input. The stick sees it at the
    // next Tick, so two calls for one index without a Tick between them leave only the second.
    void Touch(int index, float x, float y, bool down)
    {
        TouchRecord record;
        record.x = x;
        record.y = y;
        record.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&record, index, 0);
    }
    // One step of the stick, run by a 'time' message; the sender 'test' is just an identity for
    // the call.
    static void Tick(AnalogueStick& stick)
    {
        static const TypeId kSender('t', 'e', 's', 't');
        static const TypeId kTime('t', 'i', 'm', 'e');
        stick.HandleMessage(&kSender, &kTime);
    }
    /// A stick initialised from the default layout and playing.
    void Prepare(AnalogueStick& stick)
    {
        stick.Init();
        stick.Play();
    }

    std::unique_ptr<cGameBase> m_Game;
};

// The expected axes come from a travel of 35 and a dead zone of 5.25, which is 0.15 of it. The
// axis is (distance - 5.25) / 29.75, so it starts at 0 on the rim of the dead zone and reaches 1
// at full travel.
TEST_F(AnalogueStickTest, DeadZoneTravelAndLift)
{
    AnalogueStick stick;
    Prepare(stick);
    ASSERT_NE(nullptr, stick.GetKnobSprite());
    ASSERT_NE(nullptr, stick.GetBaseSprite());
    EXPECT_FLOAT_EQ(35.0f, stick.GetMaxTravel());

    // The first tick with the finger down makes (100, 100) the stick's centre, so the axes are
    // still 0.
    Touch(0, 100, 100, true);
    Tick(stick);
    EXPECT_EQ(1, stick.GetTracking());
    EXPECT_TRUE(stick.IsVisible());
    EXPECT_EQ(0.0f, stick.GetAxisX());

    // Axis and knob are checked apart because the dead zone affects only the axis: 5 away is under
    // 5.25 and gives 0, yet the knob moves 5. At 100 up the distance is cut to 35, and (35 - 5.25)
    // / 29.75 = 1.
    struct Case
    {
        const char* name;
        float dx, dy, axisX, axisY, knobX, knobY;
    } cases[] = {
        {"10 right", 10, 0, (10.0f - 5.25f) / 29.75f, 0, 10, 0},
        {"5 away: dead", 5, 0, 0, 0, 5, 0},
        {"10 left", -10, 0, -(10.0f - 5.25f) / 29.75f, 0, -10, 0},
        {"100 up: full", 0, 100, 0, 1, 0, 35},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The finger is not lifted between cases, so each offset is measured from the first touch
        // at (100, 100) and not from the case before.
        Touch(0, 100 + c.dx, 100 + c.dy, true);
        Tick(stick);
        EXPECT_NEAR(c.axisX, stick.GetAxisX(), 1e-4f);
        EXPECT_NEAR(c.axisY, stick.GetAxisY(), 1e-4f);
        float x = 0, y = 0;
        stick.GetKnobSprite()->GetPosition(x, y);
        EXPECT_NEAR(c.knobX, x, 1e-3f);
        EXPECT_NEAR(c.knobY, y, 1e-3f);
    }

    Touch(0, 100, 135, false);
    Tick(stick);
    EXPECT_EQ(0, stick.GetTracking());
    EXPECT_FALSE(stick.IsVisible());
    EXPECT_EQ(0.0f, stick.GetAxisX());
    EXPECT_EQ(0.0f, stick.GetAxisY());
}

TEST_F(AnalogueStickTest, GrabsOnlyInsideBoundsAndTakesTheHighestTouch)
{
    AnalogueStick stick;
    // Set before the first tick, since the bounds decide whether a touch may grab the stick.
    stick.m_InputBoundsMax = Vector2(240.0f, 320.0f);  // the left half
    Prepare(stick);

    Touch(0, 300, 100, true);  // down outside
    Tick(stick);
    EXPECT_EQ(0, stick.GetTracking());
    Touch(0, 100, 100, true);  // the same touch slid inside: the step looks again each frame
    Touch(0, 300, 100, true);
    Tick(stick);
    EXPECT_EQ(0, stick.GetTracking());
    Touch(0, 0, 0, false);

    // Touches 0 and 2 both lie left of x = 240 and touch 1 at 400 does not, so the choice is
    // between 0 and 2 and the higher index wins.
    Touch(0, 50, 50, true);
    Touch(1, 400, 50, true);  // outside
    Touch(2, 60, 60, true);
    Tick(stick);
    EXPECT_EQ(1, stick.GetTracking());
    EXPECT_EQ(2, stick.GetTrackedTouch());

    // A level deactivation releases it.
    static const TypeId kLevel('l', 'e', 'v', 'l');
    static const TypeId kDeactivate('d', 'a', 'c', 't');
    EXPECT_EQ(1, stick.HandleMessage(&kLevel, &kDeactivate));
    EXPECT_EQ(0, stick.GetTracking());

    // Disabled: no step at all.
    stick.Deactivate();
    // Touches 0 and 2 are still down inside the bounds, so tracking stays 0 because the stick is
    // disabled and not for want of a finger.
    Tick(stick);
    EXPECT_EQ(0, stick.GetTracking());
}

TEST_F(AnalogueStickTest, LayoutWithoutPartsStillGivesAxes)
{
    Write("UI/HUD/Bare.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"none\"/></KestXMLNodeFile>");
    AnalogueStick stick;
    // The path has to be in place before Prepare, because Init loads the layout it names.
    stick.m_ResourcePath.Assign("UI/HUD/Bare.xml");
    Prepare(stick);
    EXPECT_EQ(nullptr, stick.GetStickGroup());
    EXPECT_EQ(nullptr, stick.GetKnobSprite());
    Touch(0, 100, 100, true);
    Tick(stick);
    // 100 to the right is well past the travel, so the axis is cut to 1 even with no knob to move.
    Touch(0, 200, 100, true);
    Tick(stick);
    EXPECT_NEAR(1.0f, stick.GetAxisX(), 1e-4f);
}

TEST_F(AnalogueStickTest, CreatedByTypeFromALayoutFileWithProperties)
{
    // Properties are read in their declared order.
    Write("UI/HUD/Hud.xml", "<KestXMLNodeFile Version=\"1\"><vast Name=\"lsti\" imix=\"20\" imax=\"200\" "
                            "dzon=\"0.25\"/></KestXMLNodeFile>");
    KestSceneNode root;
    ASSERT_EQ(1, root.LoadXml("UI/HUD/Hud.xml"));
    // The search asks for both the name and the stick's type, which is what justifies the
    // static_cast below.
    KestSceneNode* node = root.FindChild(TypeId('l', 's', 't', 'i'), 0, *AnalogueStick::StaticType());
    ASSERT_NE(nullptr, node);
    AnalogueStick* stick = static_cast<AnalogueStick*>(node);
    EXPECT_FLOAT_EQ(0.25f, stick->m_Deadzone);
    EXPECT_FLOAT_EQ(20.0f, stick->m_InputBoundsMin.x);
    EXPECT_FLOAT_EQ(200.0f, stick->m_InputBoundsMax.x);
    EXPECT_TRUE(stick->m_ResourcePath.IsEmpty());
    EXPECT_EQ(1, stick->Init());  // the empty path loads the default layout
    EXPECT_NE(nullptr, stick->GetKnobSprite());
    // Takes the loaded stick out of the tree; node and stick must not be used after this.
    root.RemoveAllChildren();
}

} // namespace
