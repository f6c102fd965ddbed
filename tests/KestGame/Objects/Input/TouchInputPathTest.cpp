// The player's controls read through the engine's input system: a drag delivered the way
// the shell delivers the mouse (EngineTouchBegan / Moved / Ended, then the IO update)
// makes a screen-mode swipe, deflects the analogue stick, and a button of the pad layout
// reports its press to the virtual joystick.

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Input/AnalogueStick.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Sender and message of a hand-made step: a 'time' message runs one frame of the stick or the
// joystick.
const TypeId kTest('t', 'e', 's', 't');
const TypeId kTime('t', 'i', 'm', 'e');

// Touches enter through the engine's own calls here, so each one needs an IOUpdate before the
// handler or the stick can read it.
class TouchInputPathTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        // Has to be set before ResetGestureArea, which reads it to choose screen mode.
        m_Settings.FullScreenGestures = 1;
        m_PreviousSettings = SetGameSettings(&m_Settings);
        m_Game.reset(new cGameBase());
        // Both cameras get the same 480 by 320 view, so a touch has the same coordinates whichever
        // camera a control reads it through.
        for (int camera = 0; camera < 2; ++camera)
            m_Game->GetCamera(camera)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        Write("UI/HUD/AnalogueStick/AnalogueStick.xml",
              "<KestXMLNodeFile Version=\"1\"><scnn Name=\"stic\" numc=\"2\"><spri Name=\"base\"/>"
              "<spri Name=\"stic\"/></scnn></KestXMLNodeFile>");
    }
    // The touches are ended and that end is carried through an IO update while the game still
    // exists. The previous settings go back last, since the installed ones are a member of this
    // fixture.
    void BeforeTearDown() override
    {
        EngineEndAllTouches();
        IOUpdate();
        PurgeFlaggedEntries();
        m_Game.reset();
        SetGameSettings(m_PreviousSettings);
    }
    // Update takes a running time and not a frame length, so the clock is moved on by one frame
    // before each call.
    void IOUpdate()
    {
        m_Now += 1.0f / 60.0f;
        m_Engine->IO().Update(m_Now);
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
    std::unique_ptr<cGameBase> m_Game;
    float m_Now = 1.0f;
};

// One drag feeds two independent readers, the gesture handler and the stick, and neither takes the
// touch away from the other.
TEST_F(TouchInputPathTest, MouseDragSwipesDeflectsTheStickAndPressesAPadButton)
{
    GestureHandler handler;
    handler.ResetGestureArea();
    ASSERT_TRUE(handler.ScreenMode);
    AnalogueStick stick;
    stick.Init();
    stick.Play();

    // The press at the middle of the screen is the start point for both: the handler begins its
    // gesture there and the stick takes it as its centre.
    EngineTouchBegan("mouse", 240.0f, 160.0f);
    IOUpdate();
    handler.TrackTouch(0, handler.GetCamera());
    EXPECT_EQ(GestureHandler::None, handler.Update(1.0f / 60.0f));
    stick.HandleMessage(&kTest, &kTime);
    EXPECT_EQ(1, stick.GetTracking());

    // 100 straight up is long enough for a swipe and also beyond the stick's travel of 35, so one
    // move gives SwipeUp and a full Y axis with X at 0.
    EngineTouchMoved("mouse", 240.0f, 260.0f);
    IOUpdate();
    handler.TrackTouch(0, handler.GetCamera());
    EXPECT_EQ(GestureHandler::SwipeUp, handler.Update(1.0f / 60.0f));
    stick.HandleMessage(&kTest, &kTime);
    EXPECT_NEAR(1.0f, stick.GetAxisY(), 1e-3f);
    EXPECT_NEAR(0.0f, stick.GetAxisX(), 1e-3f);

    EngineTouchEnded("mouse");
    IOUpdate();
    stick.HandleMessage(&kTest, &kTime);
    EXPECT_EQ(0, stick.GetTracking());
    EXPECT_EQ(0.0f, stick.GetAxisY());

    // A pad button tells its listener, the joystick, which turns it into a pressed button.
    VirtualJoystick joystick;
    joystick.Init();
    KestButton* button = new KestButton();
    // Both flags are set before SetParent so that the parent's child list owns the heap button,
    // and the test never deletes it.
    button->m_bManaged = true;
    button->m_bHeapOwned = true;
    // The name picks the device button: 'A' padded with three spaces is index 0.
    button->SetName(TypeId('A', ' ', ' ', ' '));
    button->SetParent(joystick.GetAnchor(0, 2));
    // Without a listener the state change below would not reach the joystick.
    button->SetListenerRecursive(&joystick);
    button->SetButtonState(KestButton::kDown);
    EXPECT_EQ(1, joystick.GetDevice().IsButtonPressed(0, 1));
    // This step ends the 'newly pressed' edge. The release comes after it and is checked before
    // another step, because the release edge lasts only one.
    joystick.HandleMessage(&kTest, &kTime);
    button->SetButtonState(KestButton::kReleased);
    EXPECT_EQ(1, joystick.GetDevice().WasButtonReleased(0));
}

} // namespace
