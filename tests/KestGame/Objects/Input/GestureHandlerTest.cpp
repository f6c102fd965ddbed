// The gesture handler: the four swipe classes and the exact thresholds, taps, holds, one
// gesture per touch, the time outside the area, a frame of zero seconds, the owner's area
// set-up, and the particle trail's spacing.

#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

class GestureHandlerTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        m_Settings.GestureTapEnabled = 1;
        m_Settings.GestureHoldEnabled = 1;
        m_PreviousSettings = SetGameSettings(&m_Settings);
        m_Handler.reset(new GestureHandler());
        m_Handler->ResetGestureArea();  // character mode around (0, 0), no game: screen units
    }
    void BeforeTearDown() override
    {
        m_Handler.reset();
        Touch(0.0f, 0.0f, false);
        SetGameSettings(m_PreviousSettings);
    }

    void Touch(float x, float y, bool down)
    {
        TouchRecord record;
        record.x = x;
        record.y = y;
        record.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    }

    /// One frame: the touch, the tracking, the update.
    int Frame(float x, float y, bool down, float seconds = 1.0f / 60.0f)
    {
        Touch(x, y, down);
        m_Handler->TrackTouch(0, m_Handler->GetCamera());
        return m_Handler->Update(seconds);
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
    std::unique_ptr<GestureHandler> m_Handler;
};

TEST_F(GestureHandlerTest, SwipeDirectionsAndExactThresholds)
{
    struct Case
    {
        const char* name;
        float dx, dy;
        int expected;
    } cases[] = {
        {"up", 0, 40, GestureHandler::SwipeUp},
        {"45 degrees", 30, 30, GestureHandler::SwipeUpDiagonal},
        {"level, right", 40, 0, GestureHandler::SwipeSideways},
        {"level, left", -40, 0, GestureHandler::SwipeSideways},
        {"down", 0, -40, GestureHandler::SwipeDown},
        {"too short", 0, 20, GestureHandler::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Handler.reset(new GestureHandler());
        m_Handler->ResetGestureArea();
        EXPECT_EQ(GestureHandler::None, Frame(0, 0, true));
        EXPECT_EQ(c.expected, Frame(c.dx, c.dy, true));
        Frame(c.dx, c.dy, false);
    }

    // A direction exactly on a threshold has no class: no code, and the gesture ends.
    struct Exact
    {
        const char* name;
        float dx, dy;
    } exact[] = {{"sideways threshold", 40, 30}, {"up threshold", 30, 40}};
    for (const Exact& e : exact)
    {
        SCOPED_TRACE(e.name);
        m_Handler.reset(new GestureHandler());
        m_Handler->ResetGestureArea();
        m_Handler->SetThresholds(0.8f, 0.6f, -0.7f, 0.5f, 0.16f);  // 3-4-5 directions hit them exactly
        Frame(0, 0, true);
        EXPECT_EQ(GestureHandler::None, Frame(e.dx, e.dy, true));
        EXPECT_EQ(GestureHandler::Idle, m_Handler->State);
        Frame(0, 0, false);
    }
}

TEST_F(GestureHandlerTest, TapHoldAndOneGesturePerTouch)
{
    // A quick lift inside the area, without moving: a tap on the lifting frame.
    EXPECT_EQ(GestureHandler::None, Frame(5, 5, true));
    EXPECT_EQ(GestureHandler::Tap, Frame(5, 5, false));
    Frame(5, 5, false);  // the last code is forgotten on the first frame the touch is up

    // Resting past the hold time: Hold every frame until the finger lifts.
    Frame(10, 10, true);
    int holds = 0;
    for (int i = 0; i < 60; ++i)
        holds += Frame(10, 10, true) == GestureHandler::Hold ? 1 : 0;
    EXPECT_GT(holds, 20);
    EXPECT_EQ(GestureHandler::Hold, Frame(10, 10, true));
    Frame(10, 10, false);  // the lifting frame still runs the tests of the held gesture
    EXPECT_EQ(GestureHandler::None, Frame(10, 10, false));
    EXPECT_EQ(GestureHandler::Idle, m_Handler->State);

    // One gesture per touch: a finger that swipes up and keeps moving swipes once.
    int swipes = 0;
    Frame(0, 0, true);
    for (int i = 1; i <= 10; ++i)
        swipes += Frame(0, 40.0f * float(i), true) == GestureHandler::SwipeUp ? 1 : 0;
    EXPECT_EQ(1, swipes);
    Frame(0, 0, false);
    Frame(0, 0, true);
    EXPECT_EQ(GestureHandler::SwipeUp, Frame(0, 40, true));  // a new touch swipes again
    Frame(0, 0, false);
}

TEST_F(GestureHandlerTest, TouchOutsideTooLongEndsTheGestureAndZeroFrameTimeIsNoVelocity)
{
    Frame(0, 0, true);
    EXPECT_EQ(GestureHandler::Tracking, m_Handler->State);
    // The finger leaves the area (far enough for a swipe, so swipes are switched off by a
    // long swipe distance) and stays outside: the gesture ends without a code.
    m_Handler->MinSwipeDistance = 1000.0f;
    Frame(100, 0, true);
    for (int i = 0; i < 30 && m_Handler->State == GestureHandler::Tracking; ++i)
        Frame(100, 0, true, 0.03f);
    EXPECT_EQ(GestureHandler::Idle, m_Handler->State);
    EXPECT_GE(m_Handler->OutsideTime, 0.6f);
    Frame(0, 0, false);

    // A frame of zero seconds gives no velocity rather than a division by zero.
    m_Handler.reset(new GestureHandler());
    m_Handler->ResetGestureArea();
    Frame(0, 0, true, 0.0f);
    Frame(5, 5, true, 0.0f);
    EXPECT_EQ(0.0f, m_Handler->Velocity.x);
    EXPECT_EQ(0.0f, m_Handler->Velocity.y);
    EXPECT_FALSE(std::isnan(m_Handler->Velocity.x));
}

TEST_F(GestureHandlerTest, AreaSetUpAndTouchDownOutside)
{
    EXPECT_EQ(-70.0f, m_Handler->RegionMin.x);
    EXPECT_EQ(-65.0f, m_Handler->RegionMin.y);
    EXPECT_EQ(70.0f, m_Handler->RegionMax.x);
    EXPECT_EQ(80.0f, m_Handler->RegionMax.y);
    EXPECT_FALSE(m_Handler->ScreenMode);

    // A touch that goes down outside never becomes pressed inside, even when it slides in.
    EXPECT_EQ(GestureHandler::None, Frame(0, 100, true));
    EXPECT_TRUE(m_Handler->GetSlot(0).BeganOutside);
    EXPECT_EQ(GestureHandler::None, Frame(0, 0, true));
    EXPECT_FALSE(m_Handler->GetSlot(0).PressedInside);
    Frame(0, 0, false);

    // Full screen: the whole screen, screen mode, distances scaled to the screen height.
    m_Settings.FullScreenGestures = 1;
    GestureHandler screen;
    screen.ResetGestureArea();
    EXPECT_TRUE(screen.ScreenMode);
    EXPECT_EQ(1, screen.GetCamera());
    EXPECT_EQ(-480.0f, screen.RegionMin.x);
    EXPECT_EQ(320.0f, screen.RegionMax.y);
    EXPECT_FLOAT_EQ(320.0f / 320.0f * 1.0f * 80.0f, screen.MinSwipeDistance);
    EXPECT_FLOAT_EQ(screen.MinSwipeDistance, screen.TapMaxMovement);
}

/// A trail that records where it puts its particles.
class RecordingTrail : public GestureTrail
{
public:
    std::vector<Vector2> m_Points;

protected:
    bool CreateParticle(const Vector2& point) override
    {
        m_Points.push_back(point);
        return true;
    }
};

TEST_F(GestureHandlerTest, TrailLaysParticlesFifteenUnitsApart)
{
    cGameBase game;  // the gesture control method; its world camera maps the screen 1:1
    game.GetCamera(0)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    m_Settings.m_bGestureParticles = true;
    RecordingTrail trail;

    Touch(100, 100, true);
    trail.Update(false);
    ASSERT_EQ(1u, trail.m_Points.size());
    Touch(100, 110, true);  // shorter than the spacing: nothing more
    trail.Update(false);
    EXPECT_EQ(1u, trail.m_Points.size());
    Touch(100, 150, true);
    trail.Update(false);
    ASSERT_EQ(4u, trail.m_Points.size());  // at 115, 130 and 145
    for (size_t i = 1; i < trail.m_Points.size(); ++i)
    {
        const Vector2 d = trail.m_Points[i] - trail.m_Points[i - 1];
        EXPECT_NEAR(15.0f, std::sqrt(d.x * d.x + d.y * d.y), 1e-3f);
    }
    trail.Update(true);  // suppressed: the trail ends
    EXPECT_FALSE(trail.IsActive());

    m_Settings.m_bGestureParticles = false;
    trail.Update(false);
    EXPECT_EQ(4u, trail.m_Points.size());
}

} // namespace
