// The level camera: active volumes (edges inside, the earlier of equal priorities), the snap
// after entry and the blending after it, the look-ahead, the map limits, the zoom targets,
// the frozen camera of a dying player and the player kept inside the map.

#include "KestGame/Objects/Level/LevelCamera.h"

#include "KestGame/Objects/Level/CameraVolume.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Drives StepLevelCamera one step at a time and compares the result, and the camera state kept
// between steps, with values worked out by hand. Each test changes the subject, the map or the
// volumes and then calls Step, which always uses a 480 x 320 view. The camera state is global, so
// SetUp resets it before each test.
class LevelCameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLevelCameraState();
        m_Map.left = 0.0f;
        m_Map.bottom = 0.0f;
        m_Map.right = 2000.0f;
        m_Map.top = 1000.0f;
        m_Subject.position = Vector2(1000.0f, 500.0f);
        // The extents are offsets from the position, so the player spans x 990 to 1010 here.
        m_Subject.lowerLeftX = -10.0f;
        m_Subject.upperRightX = 10.0f;
    }

    CameraVolume* AddVolume(float x, float y, int w, int h, int priority)
    {
        // The volumes are held by unique_ptr, so the raw pointers in m_Volumes stay valid when
        // m_Owned grows.
        m_Owned.emplace_back(new CameraVolume(x, y, w, h, priority));
        m_Volumes.push_back(m_Owned.back().get());
        return m_Volumes.back();
    }

    LevelCameraResult Step(float dt = 0.1f)
    {
        LevelCameraResult result;
        StepLevelCamera(GetLevelCameraState(), m_Volumes, m_Subject, m_Map, 480.0f, 320.0f, dt, &result);
        return result;
    }

    std::vector<std::unique_ptr<CameraVolume>> m_Owned;
    std::vector<CameraVolume*> m_Volumes;
    LevelCameraSubject m_Subject;
    LevelCameraMap m_Map;
};

TEST_F(LevelCameraTest, VolumeEdgesAreInsideAndEqualPrioritiesKeepTheEarlier)
{
    // x and y give the upper left corner and the height runs downwards: this volume covers 0 to
    // 100 on both axes, the second x 50 to 150.
    CameraVolume* first = AddVolume(0.0f, 100.0f, 100, 100, 100);
    CameraVolume* second = AddVolume(50.0f, 100.0f, 100, 100, 100);
    EXPECT_EQ(GetActiveCameraVolume(m_Volumes, Vector2(75.0f, 50.0f)), first);
    EXPECT_EQ(GetActiveCameraVolume(m_Volumes, Vector2(150.0f, 0.0f)), second);  // a corner
    EXPECT_EQ(GetActiveCameraVolume(m_Volumes, Vector2(150.1f, 0.0f)), nullptr);
    // The lower number wins: 5 beats 100 although this volume was added last.
    CameraVolume* preferred = AddVolume(60.0f, 100.0f, 10, 10, 5);
    EXPECT_EQ(GetActiveCameraVolume(m_Volumes, Vector2(65.0f, 95.0f)), preferred);
    EXPECT_EQ(first->m_Centre.x, 50.0f);
    EXPECT_EQ(first->m_Centre.y, 50.0f);
}

TEST_F(LevelCameraTest, FirstStepAfterEntrySnapsLaterStepsBlend)
{
    GetLevelCameraState().snapRequested = true;
    LevelCameraResult result = Step();
    EXPECT_TRUE(result.cameraMoved);
    // The camera position is the lower left corner of the view, so centring the subject takes off
    // half of 480 and half of 320.
    EXPECT_EQ(result.position.x, 1000.0f - 240.0f);
    EXPECT_EQ(result.position.y, 500.0f - 160.0f);
    EXPECT_TRUE(result.zoomNow);
    EXPECT_FLOAT_EQ(result.zoomTarget, 0.37f);
    EXPECT_FLOAT_EQ(result.zoomHalfLife, 0.8f);
    EXPECT_FALSE(GetLevelCameraState().snapRequested);

    m_Subject.position.x += 100.0f;
    result = Step();
    EXPECT_FALSE(result.zoomNow);
    // The goal is now 1100 - 240 = 860. One step of 0.1 must leave the old 760 without reaching
    // it.
    EXPECT_GT(result.position.x, 760.0f);
    EXPECT_LT(result.position.x, 860.0f);
}

TEST_F(LevelCameraTest, DriveBeyondOneLooksAheadInTheFacingDirection)
{
    struct Case
    {
        float drive;
        int facing;
        float goal;
    };
    // A drive of exactly 1 gives no look-ahead. 1.5 and -2 both give 115, so the distance does not
    // grow with the drive.
    const Case cases[] = {{0.0f, 1, 0.0f}, {1.0f, -1, 0.0f}, {1.5f, 1, 115.0f}, {-2.0f, -1, -115.0f}};
    for (const Case& c : cases)
    {
        ResetLevelCameraState();
        m_Subject.drive = c.drive;
        m_Subject.facing = c.facing;
        Step();
        EXPECT_EQ(GetLevelCameraState().offsetGoal.x, c.goal) << c.drive;
        EXPECT_EQ(GetLevelCameraState().offsetGoal.y, 0.0f);
    }
}

TEST_F(LevelCameraTest, NarrowMapKeepsTheCameraAtItsLeftAndVolumesSetZoom)
{
    m_Map.right = 300.0f;  // narrower than the 480 view
    GetLevelCameraState().snapRequested = true;
    // The right limit would be 300 - 480 = -180, which lies left of the map's left edge, so the
    // left edge has to win.
    EXPECT_EQ(Step().position.x, 0.0f);

    m_Map.right = 2000.0f;
    m_Subject.zoomIn = true;
    LevelCameraResult result = Step();
    EXPECT_FLOAT_EQ(result.zoomTarget, 0.36f);
    EXPECT_FLOAT_EQ(result.zoomHalfLife, 0.4f);

    CameraVolume* volume = AddVolume(900.0f, 600.0f, 600, 400, 100);
    volume->m_DefaultZoom = 0.8f;
    GetLevelCameraState().snapRequested = true;
    // The subject still asks for zoomIn, but the volume's own zoom takes precedence. Centring
    // alone would put x at 760, outside the volume's 900 to 1500.
    result = Step();
    EXPECT_EQ(result.volume, volume);
    EXPECT_FLOAT_EQ(result.zoomTarget, 0.8f);
    EXPECT_EQ(result.position.x, 900.0f);  // clamped into the volume
    volume->m_bFocusOnCameraVolumePosition = true;
    // No snap is requested for this step, yet the exact centre is expected: a focused volume
    // places the camera without blending.
    result = Step();
    EXPECT_EQ(result.position.x, 1200.0f - 240.0f);
    EXPECT_EQ(result.position.y, 400.0f - 160.0f);
}

TEST_F(LevelCameraTest, DyingPlayerFreezesTheCameraAndIsNotHeldInTheMap)
{
    GetLevelCameraState().snapRequested = true;
    Step();
    const Vector3 before = GetLevelCameraState().position;
    m_Subject.dying = true;
    m_Subject.position = Vector2(-500.0f, 500.0f);
    LevelCameraResult result = Step();
    EXPECT_FALSE(result.cameraMoved);
    EXPECT_FALSE(result.movePlayer);
    EXPECT_EQ(GetLevelCameraState().position.x, before.x);

    m_Subject.dying = false;
    result = Step();
    EXPECT_TRUE(result.movePlayer);
    // The map's left edge 0 less the extent of -10 gives 10, which puts the player's left side on
    // the edge.
    EXPECT_EQ(result.playerX, 10.0f);
    m_Subject.position.x = 500.0f;
    EXPECT_FALSE(Step().movePlayer);
}
}  // namespace
