// The hunt camera on a 480 x 320 screen (Kx 9, Ky 6): the crosshair-following families, the
// zoom, worlds narrower than the view, the predator focus and the return, and the thirty
// aiming control scheme names.

#include "HuntGame/Objects/DabbetHunterCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{
/// A world 1000 wide and 320 high seen from a 480 x 320 screen by a family-3 scheme.
HuntCameraFrame Frame(float crosshairX, float crosshairY, float zoom = 1.0f)
{
    HuntCameraFrame frame;
    frame.minX = 0.0f;
    frame.maxX = 1000.0f;
    frame.minY = 0.0f;
    frame.maxY = 320.0f;
    frame.aspect = 480.0f / 320.0f;
    GetHuntCameraMargins(480.0f, 320.0f, &frame.kx, &frame.ky);
    frame.zoom = zoom;
    frame.scheme = 23;
    frame.crosshair = Vector2(crosshairX, crosshairY);
    frame.dt = 1.0f / 30.0f;
    return frame;
}
} // namespace

// The sights stop their half size (32 HUD pixels of a 480 wide HUD; 32 x 462 / 480 in the
// world at zoom 1) in from the screen's edges: held there the camera still comes to the world's
// ends, and a point in the middle of their reach puts it in the middle of its travel.
TEST(HuntCameraTest, FamilyThreeMapsTheSightsShorterReachOntoTheWholeTravel)
{
    HuntCameraFrame frame = Frame(0.0f, 0.0f);
    frame.sightsHalf = Vector2(32.0f, 32.0f);
    frame.hudSize = Vector2(480.0f, 320.0f);
    const float u = 480.0f;
    const float reach = 32.0f * (u - 18.0f) / 480.0f;
    const struct
    {
        float x;
        float cameraX;
    } kCases[] = {
        {9.0f + reach, 0.0f},              // stopped at the left edge of a view at minX
        {991.0f - reach, 1000.0f - u},     // stopped at the right edge of a view at maxX - U
        {500.0f, 0.5f * (1000.0f - u)},    // the middle
        {9.0f, 0.0f},                      // short of the reach: clamped
    };
    for (const auto& c : kCases)
    {
        frame.crosshair = Vector2(c.x, 6.0f);
        EXPECT_NEAR(ComputeHuntCameraTarget(frame, nullptr).x, c.cameraX, 1e-3f) << c.x;
    }
}

TEST(HuntCameraTest, FamilyThreeMapsTheCrosshairOntoTheCamerasTravel)
{
    HuntCameraFrame frame = Frame(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(frame.kx, 9.0f);
    EXPECT_FLOAT_EQ(frame.ky, 6.0f);
    const float u = 480.0f;  // 1.5 x 320
    const struct
    {
        float x;
        float y;
        float cameraX;
    } kCases[] = {
        {9.0f, 6.0f, 0.0f},                 // at minX + Kx: the camera at minX
        {991.0f, 6.0f, 1000.0f - u},        // at maxX - Kx: the camera at maxX - U
        {-50.0f, 6.0f, 0.0f},               // outside the margins: clamped
        {500.0f, 6.0f, (491.0f / 982.0f) * (1000.0f - u)},
    };
    for (const auto& c : kCases)
    {
        frame.crosshair = Vector2(c.x, c.y);
        const Vector2 at = ComputeHuntCameraTarget(frame, nullptr);
        EXPECT_NEAR(at.x, c.cameraX, 1e-3f) << c.x;
        EXPECT_FLOAT_EQ(at.y, 0.0f);  // one screen high at zoom 1: no vertical travel
    }

    // Zoom 2 halves the view: the camera travels vertically up to maxY - H / 2.
    HuntCameraFrame zoomed = Frame(991.0f, 314.0f, 2.0f);
    const Vector2 top = ComputeHuntCameraTarget(zoomed, nullptr);
    EXPECT_NEAR(top.x, 1000.0f - 240.0f, 1e-3f);
    EXPECT_NEAR(top.y, 160.0f, 1e-3f);

    // A world narrower than the view keeps the camera at minX.
    HuntCameraFrame narrow = Frame(300.0f, 100.0f);
    narrow.maxX = 400.0f;
    EXPECT_FLOAT_EQ(ComputeHuntCameraTarget(narrow, nullptr).x, 0.0f);
}

// Zoomed in with Fire, Load and Gun shown (their top, the creatures' near line, at 54 of the
// world's 320) and a scope 160 HUD pixels across (its half 37 world units at zoom 2): the view
// stays at the world's bottom while the sights are within a twentieth of the world (16) above
// that line, and from there rises with them to its top; at zoom 1, or without the buttons, the
// line changes nothing.
TEST(HuntCameraTest, ZoomedInTheViewStaysDownWhileTheSightsAreNearTheCreaturesNearLine)
{
    const struct
    {
        float y;
        float zoom;
        bool buttons;
        float cameraY;
    } kCases[] = {
        {40.0f, 2.0f, true, 0.0f},                                      // below the line
        {70.0f, 2.0f, true, 0.0f},                                      // just above it
        {277.0f, 2.0f, true, 160.0f},                                   // as high as they reach
        {200.0f, 2.0f, true, 160.0f * (200.0f - 70.0f) / (277.0f - 70.0f)},
        {70.0f, 2.0f, false, 160.0f * (70.0f - 43.0f) / (277.0f - 43.0f)},  // no buttons
        {70.0f, 1.0f, true, 0.0f},                                      // one screen high: no travel
    };
    for (const auto& c : kCases)
    {
        HuntCameraFrame frame = Frame(500.0f, c.y, c.zoom);
        frame.sightsHalf = Vector2(80.0f, 80.0f);
        frame.hudSize = Vector2(480.0f, 320.0f);
        frame.hasNearLine = c.buttons;
        frame.nearLine = 54.0f;
        EXPECT_NEAR(ComputeHuntCameraTarget(frame, nullptr).y, c.cameraY, 1e-2f)
            << "sights at " << c.y << ", zoom " << c.zoom << (c.buttons ? ", buttons shown" : "");
    }
}

TEST(HuntCameraTest, AWorldNoBiggerThanItsMarginsGivesAFiniteCamera)
{
    // W - 2 Kx = 0 and H - 2 Ky = 0 would divide by zero.
    HuntCameraFrame frame = Frame(9.0f, 6.0f);
    frame.maxX = 18.0f;
    frame.maxY = 12.0f;
    const Vector2 at = ComputeHuntCameraTarget(frame, nullptr);
    EXPECT_TRUE(std::isfinite(at.x));
    EXPECT_TRUE(std::isfinite(at.y));
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    // A world smaller than its margins: a negative divisor, still inside the world.
    frame.maxX = 10.0f;
    frame.maxY = 4.0f;
    const Vector2 small = ComputeHuntCameraTarget(frame, nullptr);
    EXPECT_TRUE(std::isfinite(small.x));
    EXPECT_FLOAT_EQ(small.x, 0.0f);
}

TEST(HuntCameraTest, FamiliesOneAndTwo)
{
    // Family 2 keeps the crosshair in the middle and the camera at the bottom.
    HuntCameraFrame centre = Frame(600.0f, 200.0f);
    centre.scheme = 12;
    const Vector2 middle = ComputeHuntCameraTarget(centre, nullptr);
    EXPECT_FLOAT_EQ(middle.x, 600.0f - 240.0f);
    EXPECT_FLOAT_EQ(middle.y, 0.0f);

    // Family 1 moves by the overshoot past the dead zone, then the clamp.
    HuntCameraFrame dead = Frame(700.0f, 100.0f);
    dead.scheme = 0;
    dead.deadZoneLeft = 100.0f;
    dead.deadZoneRight = 380.0f;
    dead.deadZoneLeftWorldX = 100.0f;
    dead.deadZoneRightWorldX = 380.0f;
    dead.crosshairHudX = 420.0f;
    EXPECT_FLOAT_EQ(ComputeHuntCameraTarget(dead, nullptr).x, 320.0f);
    dead.crosshairHudX = 200.0f;
    EXPECT_FLOAT_EQ(ComputeHuntCameraTarget(dead, nullptr).x, 0.0f);
    // Indices beyond the table leave the camera at the world's corner.
    dead.scheme = 30;
    dead.crosshairHudX = 420.0f;
    EXPECT_FLOAT_EQ(ComputeHuntCameraTarget(dead, nullptr).x, 0.0f);
}

TEST(HuntCameraTest, APredatorsFocusEasesInAndTheReturnEndsNearTheSchemesTarget)
{
    HuntCameraFrame frame = Frame(9.0f, 6.0f);  // the scheme wants x = 0
    frame.dt = 0.25f;                          // one focus half-life
    HuntCameraFocus focus;
    focus.position = Vector2(0.0f, 0.0f);
    focus.focusRequested = true;
    focus.focusPoint = Vector2(640.0f, 100.0f);  // goal x = 640 - 240 = 400
    focus.returning = true;
    Vector2 at = ComputeHuntCameraTarget(frame, &focus);
    EXPECT_NEAR(at.x, 200.0f, 0.5f);  // half the way in one half-life
    EXPECT_FALSE(focus.returning);

    // The predator stops asking: the camera eases back at half-life 0.08 s until within 5.
    focus.focusRequested = false;
    focus.returning = true;
    focus.position = at;
    frame.dt = 0.08f;
    at = ComputeHuntCameraTarget(frame, &focus);
    EXPECT_NEAR(at.x, 100.0f, 0.5f);
    EXPECT_TRUE(focus.returning);
    int steps = 0;
    while (focus.returning && steps < 100)
    {
        focus.position = at;
        at = ComputeHuntCameraTarget(frame, &focus);
        ++steps;
    }
    EXPECT_FALSE(focus.returning);
    EXPECT_LE(std::fabs(at.x), 5.0f);
    EXPECT_EQ(steps, 5);  // 100, 50, 25, 12.5, 6.25, 3.125
}

TEST(HuntCameraTest, ThirtySchemeNamesInThreeFamilies)
{
    EXPECT_STREQ(HuntControlSchemeName(0), "Dabbet Hunter");
    EXPECT_STREQ(HuntControlSchemeName(9), "Dabbet Hunter Stick 5.0");
    EXPECT_EQ(HuntControlSchemeIndex("Dabbet Hunter Stick 5.0"), 9);
    EXPECT_EQ(HuntControlSchemeIndex("Dabbet Hunter 1.5"), 1);
    EXPECT_EQ(HuntControlSchemeIndex("Dabbet Hunter Stick 6.0"), -1);
    EXPECT_EQ(HuntControlSchemeIndex(nullptr), -1);
    EXPECT_EQ(HuntControlSchemeName(30), nullptr);
    EXPECT_EQ(HuntControlSchemeName(-1), nullptr);
    std::set<std::string> names;
    for (int i = 0; i < kHuntControlSchemeCount; ++i)
    {
        ASSERT_NE(HuntControlSchemeName(i), nullptr);
        names.insert(HuntControlSchemeName(i));
        EXPECT_EQ(HuntControlSchemeIndex(HuntControlSchemeName(i)), i);
        EXPECT_EQ(IsHuntStickScheme(i), i % 10 >= 5) << i;
    }
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(kHuntDefaultControlScheme, 20);
}
