/*
 * Moves touches across a drag plane in a test engine and checks the resulting offset, the
 * messages, the page markers and the fading of children. The fixture creates the plane through the
 * node factory after registering the engine types, sizes it to the whole 480 by 320 screen and
 * attaches a listener. Touch writes one input record and ticks once, while DragTo presses, holds,
 * jumps to the end point and then runs frames so that the plane can follow. Several tests change
 * the plane directly through the references its getters return, and the next tick or SetPage works
 * with the new values.
 */
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"

#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
class DragListener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        char m[5];
        FourCCToString(message->code, m);
        // A message is kept only if it differs from the last one stored, so a drag lasting many
        // frames still compares as star, drag, stop.
        if (m_Messages.empty() || m_Messages.back() != m)
            m_Messages.push_back(m);
        return 1;
    }
    std::vector<std::string> m_Messages;  // repeats folded
};

class DragPlaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        ASSERT_EQ(m_Engine.IO().Init(), 1);
        m_Engine.m_TickAdvance = 1.0 / 60.0;
        m_Plane = static_cast<KestDragPlane*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestDragPlane::StaticType()));
        ASSERT_TRUE(m_Plane);
        m_Plane->SetBounds(Vector3(0, 0, 0), Vector3(480, 320, 0));
        m_Plane->SetListener(&m_Listener);
        m_Engine.Tick();
    }
    void TearDown() override { m_Plane->SetListener(nullptr); }

    void Touch(int index, float x, float y, bool down)
    {
        {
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
    /// Holds touch 0 at the start point for a few frames, then moves it to the end point.
    void DragTo(float x0, float y0, float x1, float y1, int frames)
    {
        Touch(0, x0, y0, true);
        // The held frames let the drag begin at the start point before the touch jumps; the
        // distance is then measured from there.
        Frames(2);
        Touch(0, x1, y1, true);
        Frames(frames);
    }

    KestTestEngine m_Engine;
    DragListener m_Listener;
    KestStrongRef<KestDragPlane> m_Plane;
};

TEST_F(DragPlaneTest, DragStartsContinuesAndStopsWithinTheExtents)
{
    DragTo(200, 100, 400, 100, 200);
    const Vector3& offset = m_Plane->GetCurrentOffset();
    EXPECT_FLOAT_EQ(offset.x, 100.0f);  // far beyond the extent, held at -ExtentsMin
    EXPECT_FLOAT_EQ(offset.y, 0.0f);
    EXPECT_FLOAT_EQ(m_Plane->GetOffset()[0], 100.0f);
    Touch(0, 400, 100, false);
    Frames(2);
    EXPECT_EQ(m_Listener.m_Messages, std::vector<std::string>({"star", "drag", "stop"}));
    EXPECT_FALSE(m_Plane->IsDragging());

    // The second drag pulls 400 left and 200 up, beyond the limit on both axes, so it checks the
    // opposite x limit and the y limit together.
    DragTo(400, 100, 0, 300, 200);
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().x, -100.0f);
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().y, 100.0f);
}

TEST_F(DragPlaneTest, VerticalAxisNeverMovesX)
{
    m_Plane->SetDragAxis(1);
    // The touch moves 60 in x and 30 in y, so an x offset of 0 shows that the axis setting blocked
    // the larger part of the movement.
    DragTo(100, 100, 160, 130, 5);
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().x, 0.0f);
    EXPECT_GT(m_Plane->GetCurrentOffset().y, 0.0f);
}

TEST_F(DragPlaneTest, TwoFingerDragIgnoresOneTouch)
{
    m_Plane->SetTwoFingerDrag(true);
    DragTo(100, 100, 200, 100, 5);
    EXPECT_FALSE(m_Plane->IsDragging());
    EXPECT_TRUE(m_Listener.m_Messages.empty());
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().x, 0.0f);
}

TEST_F(DragPlaneTest, PagesMarkersAndSetPage)
{
    m_Plane->SetDragAxis(0);
    m_Plane->GetLockSeperation() = Vector3(320, 0, 0);
    m_Plane->GetExtentsMin() = Vector3(0, 0, 0);
    m_Plane->GetExtentsMax() = Vector3(960, 0, 0);
    Frames(1);
    // Pages lie 320 apart over an extent of 960, and both ends count: 960 / 320 + 1 = 4 markers.
    EXPECT_EQ(m_Plane->GetPageMarkers().GetNumPrimitives(), 4);
    EXPECT_FLOAT_EQ(m_Plane->GetPageMarkers().GetPosition()[0], 220.0f);
    EXPECT_FLOAT_EQ(m_Plane->GetPageMarkers().GetPrimitiveAddress(3)->GetPosition()[0], 30.0f);
    m_Plane->SetPage(2);
    // Later pages lie at negative offsets, because the content moves left: 2 * -320 = -640.
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().x, -640.0f);

    // At rest the plane stays where it is, even between pages.
    m_Plane->GetCurrentOffset() = Vector3(-500, 0, 0);
    m_Plane->GetVelocity() = Vector3();
    Frames(10);
    EXPECT_FLOAT_EQ(m_Plane->GetCurrentOffset().x, -500.0f);

    // With a little speed left it glides towards the nearest page.
    m_Plane->GetVelocity() = Vector3(-1.0f, 0, 0);
    Frames(30);
    const float x = m_Plane->GetCurrentOffset().x;
    EXPECT_LT(x, -500.0f);
    EXPECT_GE(x, -640.0f);

    // Without pages the markers go.
    m_Plane->GetLockSeperation() = Vector3();
    Frames(1);
    EXPECT_EQ(m_Plane->GetPageMarkers().GetNumPrimitives(), 0);
}

TEST_F(DragPlaneTest, ChildrenFadeOutsideTheZone)
{
    struct Case
    {
        float distance;
        float childX;
        float opacity;
    };
    // The zone spans x 0..100; the child's centre is at childX.
    const Case cases[] = {{50.0f, 125.0f, 0.5f}, {0.0f, 125.0f, 0.0f}, {50.0f, 50.0f, 1.0f}, {50.0f, 200.0f, 0.0f}};
    KestSceneNode* child = new KestSceneNode();
    child->m_bManaged = true;
    child->m_bHeapOwned = true;
    KestStrongRef<KestSceneNode> keep(child);
    child->SetBounds(Vector3(-5, -5, 0), Vector3(5, 5, 0));
    child->SetParent(m_Plane.Get());
    for (const Case& c : cases)
    {
        m_Plane->SetChildTransparency(1, c.distance, 0.0f, 0.0f, 100.0f, 100.0f);
        child->SetPosition(c.childX, 50.0f, 0.0f);
        // No frame runs in this test; setting the page is what makes the plane work out the
        // child's opacity for the new settings.
        m_Plane->SetPage(0);
        EXPECT_NEAR(child->GetOpacity(), c.opacity, 1e-5f) << c.distance << " " << c.childX;
    }
}

TEST_F(DragPlaneTest, ApproximateRootIsClose)
{
    for (float x : {1.0f, 2.0f, 400.0f, 12345.0f})
        EXPECT_NEAR(KestDragPlane::ApproxSqrt(x), std::sqrt(x), std::sqrt(x) * 1e-3f) << x;
}
} // namespace
