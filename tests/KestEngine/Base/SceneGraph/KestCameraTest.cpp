// The camera: the factory camera's view, view centre, projections, frustum tests,
// shakes, messages and the pixel scale read from the graphics system.

#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Stands in for the engine's clock and screen. Only screen kinds 5 and 1 have a size and any other
// gives 0; with ticks at 0, no time passes until a test sets them.
class FakeServices : public KestCameraServices
{
public:
    int64_t GetFrameDeltaTicks() override { return m_Ticks; }
    int GetScreenWidth(int kind) override { return kind == 5 ? m_W5 : kind == 1 ? m_W1 : 0; }
    int GetScreenHeight(int kind) override { return kind == 5 ? m_H5 : kind == 1 ? m_H1 : 0; }
    int64_t m_Ticks = 0;
    int m_W5 = 320, m_H5 = 480, m_W1 = 480, m_H1 = 320;
};

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture is built anew for each test, but the type is registered only once per
        // process, hence the static flag.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            KestCamera::RegisterType();
        }
        m_Previous = SetCameraServices(&m_Services);
        m_Camera = static_cast<KestCamera*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestCamera::StaticType()));
    }
    void TearDown() override
    {
        // The camera is released while the fake services are still in place. The previous services
        // are then put back, because the fake is a fixture member and must not stay set after it
        // is gone.
        m_Camera.Reset();
        SetCameraServices(m_Previous);
    }

    FakeServices m_Services;
    KestCameraServices* m_Previous = nullptr;
    KestStrongRef<KestCamera> m_Camera;
};

int Visible(KestCamera* camera, float x, float y, float z)
{
    const float p[4] = {x, y, z, 1.0f};
    return camera->IsPointVisible(p);
}

// Builds a shake that moves along x only: the second amplitude and its step are 0, while both axes
// share the period and the floor.
CameraShake Shake(float amplitude, float period, float amplitudeStep, float floor)
{
    CameraShake s;
    s.amplitude[0] = amplitude;
    s.amplitude[1] = 0.0f;
    s.period[0] = s.period[1] = period;
    s.amplitudeStep[0] = amplitudeStep;
    s.amplitudeStep[1] = 0.0f;
    s.periodStep[0] = s.periodStep[1] = 0.0f;
    s.amplitudeFloor[0] = s.amplitudeFloor[1] = floor;
    s.elapsed = 0.0f;
    return s;
}
} // namespace

TEST_F(CameraTest, FactoryCameraSeesTheReferenceScreen)
{
    ASSERT_TRUE(m_Camera);
    EXPECT_NE(AsSceneNode(m_Camera.Get()), nullptr);
    CameraBounds bounds;
    ASSERT_EQ(m_Camera->GetOrthographic(bounds), 1);
    EXPECT_EQ(bounds.top, 480.0f);
    EXPECT_EQ(bounds.bottom, 0.0f);
    EXPECT_EQ(bounds.left, 0.0f);
    EXPECT_EQ(bounds.right, 320.0f);

    // The edges belong to the view: both 0, 0 and 320, 480 are visible, while one unit beyond on
    // either axis is not.
    struct Case
    {
        float x, y;
        int visible;
    } cases[] = {{160, 240, 1}, {-1, 240, 0}, {0, 0, 1}, {320, 480, 1}, {321, 240, 0}, {160, 481, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Visible(m_Camera.Get(), c.x, c.y, 0.0f), c.visible) << c.x << "," << c.y;
    EXPECT_EQ(Visible(m_Camera.Get(), 160, 240, -5000.0f), 1);  // z is not tested

    const Matrix4* camera = m_Camera->GetCameraMatrix();
    // In a 4x4 matrix the indices 0, 5, 10 and 15 form the diagonal, so this loop compares with
    // the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera->m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(CameraTest, ViewCentreFollowsThePosition)
{
    m_Camera->SetPosition(Vector3(100.0f, 50.0f, 0.0f));
    const float* centre = m_Camera->GetViewCentre();
    // In the orthographic view the centre is the position plus half the span: 100 + 320 / 2 = 260
    // and 50 + 480 / 2 = 290. After the switch to perspective below, it is the position itself.
    EXPECT_FLOAT_EQ(centre[0], 260.0f);
    EXPECT_FLOAT_EQ(centre[1], 290.0f);
    EXPECT_FLOAT_EQ(centre[2], 0.0f);
    EXPECT_EQ(Visible(m_Camera.Get(), 99.0f, 100.0f, 0.0f), 0);
    EXPECT_EQ(Visible(m_Camera.Get(), 101.0f, 100.0f, 0.0f), 1);

    m_Camera->SetPerspective(45.0f, 1.5f, 1.0f, 1000.0f);
    centre = m_Camera->GetViewCentre();
    EXPECT_FLOAT_EQ(centre[0], 100.0f);
    EXPECT_FLOAT_EQ(centre[1], 50.0f);
    // Filled with marker values to show that a perspective camera answers 0 and leaves the
    // caller's bounds alone.
    CameraBounds untouched(1, 2, 3, 4);
    EXPECT_EQ(m_Camera->GetOrthographic(untouched), 0);
    EXPECT_EQ(untouched.left, 1.0f);
}

TEST_F(CameraTest, SmallOrthographicSpansUseScaleTwo)
{
    m_Camera->SetOrthographic(0.0f, 1.0f, 0.0f, 1.0f);
    // This pointer is read again after the next SetOrthographic without being fetched anew, so it
    // must refer to the camera's own matrix. The scale is 2 / (right - left), giving 2 for a span
    // of 1 and 0.01 for a span of 200.
    const Matrix4* p = m_Camera->GetProjectionMatrix();
    EXPECT_EQ(p->At(0, 0), 2.0f);
    EXPECT_EQ(p->At(1, 1), 2.0f);
    EXPECT_EQ(p->At(3, 0), -1.0f);
    EXPECT_EQ(p->At(3, 1), -1.0f);
    m_Camera->SetOrthographic(-100.0f, 100.0f, -50.0f, 50.0f);
    EXPECT_FLOAT_EQ(p->At(0, 0), 0.01f);
    EXPECT_FLOAT_EQ(p->At(3, 0), 0.0f);
}

TEST_F(CameraTest, PerspectiveNearPlaneIsAtLeastATenthOfAPercentOfFar)
{
    m_Camera->SetPerspective(90.0f, 1.0f, 0.0f, 1000.0f);  // near 0: uses 1000 / 1000 = 1
    const Matrix4* p = m_Camera->GetProjectionMatrix();
    EXPECT_NEAR(p->At(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(p->At(1, 1), 1.0f, 1e-5f);
    // With near 1 and far 1000 the depth terms are (far + near) / (far - near) = 1001 / 999 and -2
    // * far * near / (far - near) = -2000 / 999.
    EXPECT_NEAR(p->At(2, 2), 1001.0f / 999.0f, 1e-5f);
    EXPECT_EQ(p->At(2, 3), 1.0f);
    EXPECT_NEAR(p->At(3, 2), -2000.0f / 999.0f, 1e-4f);
    EXPECT_EQ(p->At(3, 3), 0.0f);
    EXPECT_TRUE(m_Camera->IsPerspective());
    // A 90 degree view at aspect 1 is as wide to each side as it is deep. At z = 10 it reaches 10,
    // so 5 is inside and 11 is outside.
    EXPECT_EQ(Visible(m_Camera.Get(), 5.0f, -5.0f, 10.0f), 1);
    EXPECT_EQ(Visible(m_Camera.Get(), 11.0f, 0.0f, 10.0f), 0);

    m_Camera->SetPerspective(90.0f, 1.0f, 5.0f, 1000.0f);  // a larger near plane stands
    EXPECT_NEAR(p->At(2, 2), 1005.0f / 995.0f, 1e-5f);

    Matrix4 product;
    // A matrix times its inverse is the identity, which shows that both were rebuilt for the
    // latest projection.
    Matrix4::Multiply(product, m_Camera->GetViewProjectionMatrix(), m_Camera->GetInverseViewProjectionMatrix());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST_F(CameraTest, LookAtBuildsAnOrthonormalBasis)
{
    // The direction and up vectors are neither of unit length nor perpendicular. Up is only
    // scaled, to 0, 1, 0, while the direction loses its y part and becomes 0, 0, 1; their cross
    // product gives a side of 1, 0, 0.
    m_Camera->SetLookAt(Vector3(1, 2, 3), Vector3(0, 1, 1), Vector3(0, 2, 0));
    const Matrix4* m = m_Camera->GetCameraMatrix();
    const float* side = &m->m[0];
    const float* up = &m->m[4];
    const float* dir = &m->m[8];
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(side, side), 1.0f, 1e-4f);
    EXPECT_NEAR(dot(up, up), 1.0f, 1e-4f);
    EXPECT_NEAR(dot(dir, dir), 1.0f, 1e-4f);
    EXPECT_NEAR(dot(side, up), 0.0f, 1e-4f);
    EXPECT_NEAR(dot(up, dir), 0.0f, 1e-4f);
    EXPECT_NEAR(dir[2], 1.0f, 1e-4f);  // bent to be perpendicular to up
    EXPECT_NEAR(side[0], 1.0f, 1e-4f);  // side = up x direction
    EXPECT_EQ(m->m[12], 1.0f);
    EXPECT_EQ(m->m[14], 3.0f);
    // The view undoes the camera matrix.
    Matrix4 product;
    Matrix4::Multiply(product, *m, *m_Camera->GetViewMatrix());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-4f) << i;
}

// The answer is 0 when the sphere lies wholly outside a plane. At x = -5 a radius of 3 reaches
// only -2, but at x = -2 it reaches 1 and counts. The expected distances fit a far plane at
// 100000: 100000 - 10 + 3 = 99993.
TEST_F(CameraTest, SpheresAreTestedAgainstTheSixPlanes)
{
    struct Case
    {
        float x, y, z, radius;
        float expected;  // < 0: expect some positive answer
    } cases[] = {
        {-1000.0f, 240.0f, 0.0f, 10.0f, 0.0f},  // far behind the left plane
        {-5.0f, 240.0f, 10.0f, 3.0f, 0.0f},
        {-2.0f, 240.0f, 10.0f, 3.0f, 99993.0f},  // reaches in: the far distance plus the radius
        {160.0f, 240.0f, 50.0f, 1.0f, 99951.0f},
        {160.0f, 240.0f, -20.0f, 1.0f, 0.0f},  // in front of the near plane
        {160.0f, 600.0f, 50.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(m_Camera->SphereInFrustum(Vector3(c.x, c.y, c.z), c.radius), c.expected, 0.5f)
            << c.x << "," << c.y << "," << c.z;
}

TEST_F(CameraTest, ShakesMoveTheCameraUntilTheyDieOut)
{
    m_Services.m_Ticks = 250000000;  // a quarter of a second per update
    m_Camera->AddShake(Shake(10.0f, 1.0f, -20.0f, 0.0f));
    m_Camera->UpdateView();
    EXPECT_NEAR(m_Camera->GetPosition()[0], 10.0f, 0.02f);  // a quarter period: the sine's top
    EXPECT_EQ(m_Camera->GetShakeCount(), 1);
    // The step is added whole at the update, not scaled by time: 10 - 20 = -10. That is below the
    // floor of 0, and the amplitude then stays there. The third update sits at three quarters of
    // the period, where the sine is -1, so -10 * -1 adds another 10.
    EXPECT_EQ(m_Camera->GetShake(0)->amplitude[0], -10.0f);
    m_Camera->UpdateView();  // half a period: the amplitude is spent, but the phase is not near 0
    EXPECT_EQ(m_Camera->GetShakeCount(), 1);
    m_Camera->UpdateView();
    EXPECT_NEAR(m_Camera->GetPosition()[0], 20.0f, 0.05f);  // the displacement stays in the position
    m_Camera->UpdateView();  // a whole period: phase 0 ends it
    EXPECT_EQ(m_Camera->GetShakeCount(), 0);
    const float x = m_Camera->GetPosition()[0];
    m_Camera->UpdateView();
    // The comparison is exact because no shake is left to add even a small displacement.
    EXPECT_EQ(m_Camera->GetPosition()[0], x);
}

TEST_F(CameraTest, ShakeAtItsFloorEndsAtTheFirstSmallPhase)
{
    m_Services.m_Ticks = 0;
    m_Camera->AddShake(Shake(0.0f, 1.0f, 0.0f, 0.5f));
    m_Camera->AddShake(Shake(1.0f, 0.0f, 0.0f, -1.0f));  // a period of 0 must not poison the position
    m_Camera->SetPosition(Vector3(5.0f, 5.0f, 0.0f));
    // SetPosition updates the view, which drops the first shake: its amplitude 0 is under the
    // floor of 0.5 and its phase is 0. The second stays, since 1 is above -1. With no time
    // elapsed, its phase would be 0 / 0, a NaN that would spread into the position and the view
    // matrix.
    EXPECT_EQ(m_Camera->GetShakeCount(), 1);
    EXPECT_TRUE(std::isfinite(m_Camera->GetPosition()[0]));
    EXPECT_TRUE(std::isfinite(m_Camera->GetViewMatrix()->m[12]));
    m_Camera->ClearShakes();
    EXPECT_EQ(m_Camera->GetShakeCount(), 0);
}

TEST_F(CameraTest, MessagesRefreshTheViewAndHideAnswersZero)
{
    const TypeId sender("test");
    const TypeId hide("hide");
    const TypeId refresh("refr");
    EXPECT_EQ(m_Camera->HandleMessage(&sender, &hide), 0);
    EXPECT_FALSE(m_Camera->IsVisible());

    // The qualified call moves the node through the base class and skips the camera's own update.
    // The view matrix stays old until the refresh message, after which the centre is 50 + 160 =
    // 210.
    m_Camera->KestSceneNode::SetPosition(50.0f, 0.0f, 0.0f);
    EXPECT_EQ(m_Camera->GetViewMatrix()->m[12], 0.0f);  // the view follows only on an update
    EXPECT_EQ(m_Camera->HandleMessage(&sender, &refresh), 1);
    EXPECT_FLOAT_EQ(m_Camera->GetViewMatrix()->m[12], -50.0f);
    EXPECT_FLOAT_EQ(m_Camera->GetViewCentre()[0], 210.0f);
}

TEST_F(CameraTest, PixelScaleComesFromTheScreenSizes)
{
    m_Camera->SetOrthographic(0.0f, 320.0f, 0.0f, 480.0f);
    EXPECT_EQ(m_Camera->GetPixelScaleY(), 1.0f);
    EXPECT_NEAR(m_Camera->GetPixelScaleX(), 320.0f / 480.0f / 1.5f, 1e-5f);

    m_Services.m_W1 = 1024;
    m_Services.m_H1 = 768;  // narrower than 3:2
    // The projection is set again after the sizes change, as the scales are worked out there. For
    // 1024 by 768, a 3:2 picture would be 1024 / 3 * 2 = 682.7 high, and dividing by 768 gives
    // about 0.889.
    m_Camera->SetOrthographic(0.0f, 320.0f, 0.0f, 480.0f);
    EXPECT_NEAR(m_Camera->GetPixelScaleY(), 1024.0f / 3.0f * 2.0f / 768.0f, 1e-5f);
    EXPECT_EQ(m_Camera->GetPixelScaleX(), 1.0f);

    SetCameraServices(nullptr);
    m_Camera->SetOrthographic(0.0f, 100.0f, 0.0f, 100.0f);
    EXPECT_EQ(m_Camera->GetPixelScaleX(), 1.0f);  // unchanged without a graphics system
}

TEST_F(CameraTest, LayerFlagsStayInsideTheirRange)
{
    EXPECT_FALSE(m_Camera->IsLayerEnabled(0));
    // Valid layers run from 0 to 31. Setting 32 or -1 is ignored, and asking for them answers
    // false.
    m_Camera->SetLayerEnabled(31, true);
    m_Camera->SetLayerEnabled(32, true);
    m_Camera->SetLayerEnabled(-1, true);
    EXPECT_TRUE(m_Camera->IsLayerEnabled(31));
    EXPECT_FALSE(m_Camera->IsLayerEnabled(32));
    EXPECT_FALSE(m_Camera->IsLayerEnabled(-1));
}
