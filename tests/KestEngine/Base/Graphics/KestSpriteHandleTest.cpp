// The sprite handle: every playback mode with the worked examples, the engine timer that
// steps it, pivots and bounds, locator nodes in world space, hit tests against frames and
// collision masks, the sprite cast and the properties. Sheets are built in memory.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestResources.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

const TypeId kTimeMessage("time");

class KestSpriteHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSpriteTypes();
        KestTestEngineOptions options;
        options.threads = &m_Threading.m_Linux;
        m_Engine = new KestTestEngine(options);
    }
    void TearDown() override { delete m_Engine; }

    /// Binds the handle to a fresh sheet of n animated frames (16 x 16, no texture file).
    KestStrongRef<KestTestSpriteSheet> Bind(KestSpriteHandle& handle, const KestSheetLayout& layout)
    {
        KestStrongRef<KestTestSpriteSheet> sheet = KestMakeSheet(layout);
        sheet->Bind(&handle, "test");
        return sheet;
    }
    KestStrongRef<KestTestSpriteSheet> BindFrames(KestSpriteHandle& handle, int frames)
    {
        KestSheetLayout layout;
        layout.frameCount = frames;
        return Bind(handle, layout);
    }
    KestRecordingSpriteInstance* InstanceOf(KestSpriteHandle& handle)
    {
        return static_cast<KestRecordingSpriteInstance*>(handle.GetSpriteInstance());
    }

    KestTestThreading m_Threading;
    KestTestEngine* m_Engine = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Playback
// ---------------------------------------------------------------------------

TEST_F(KestSpriteHandleTest, PlaybackModesStepOneFrameAtATime)
{
    struct Case
    {
        int mode;
        int frames;
        int startFrame;
        std::vector<int> expected;  // CurrentFrame after each step
        int finalStatus;
    };
    const std::vector<Case> cases = {
        {kSpriteForwardOnce, 3, 0, {1, 2, 2, 2}, 0},      // stays on the last frame
        {kSpriteForwardLoop, 3, 0, {1, 2, 0, 1}, 1},
        {kSpriteBackwardOnce, 3, 2, {1, 0, 0, 0}, 0},     // stays on the first frame
        {kSpriteBackwardLoop, 3, 2, {1, 0, 2, 1}, 1},
        {kSpriteForwardReturn, 3, 0, {1, 2, 0, 0}, 0},    // ends on frame 0
        {kSpriteBackwardReturn, 3, 2, {1, 0, 2, 2}, 0},   // ends on the last frame
        {kSpritePingPongOnce, 3, 0, {1, 2, 2, 1, 0, 0, 0}, 0},
        {kSpritePingPongLoop, 3, 0, {1, 2, 2, 1, 0, 0, 1, 2, 2}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        KestSpriteHandle handle;
        KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, c.frames);
        handle.SetPlaybackMode(c.mode);
        handle.SetCurrentFrame(c.startFrame);
        handle.SetAnimationSpeed(1.0f);
        handle.SetAnimationStatus(1);
        std::vector<int> seen;
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            // A step a little over the speed: one whole frame, the remainder kept.
            handle.UpdateAnimation(1.001f);
            seen.push_back(handle.GetCurrentFrame());
        }
        EXPECT_EQ(c.expected, seen);
        EXPECT_EQ(c.finalStatus, handle.GetAnimationStatus());
    }
}

TEST_F(KestSpriteHandleTest, PingPongOnceStopsAfterItsLastStep)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 3);
    handle.SetPlaybackMode(kSpritePingPongOnce);
    handle.SetAnimationSpeed(0.1f);
    handle.SetAnimationStatus(1);
    std::vector<int> seen;
    std::vector<int> status;
    for (int i = 0; i < 6; ++i)
    {
        handle.UpdateAnimation(0.1001f);
        seen.push_back(handle.GetCurrentFrame());
        status.push_back(handle.GetAnimationStatus());
    }
    EXPECT_EQ(std::vector<int>({1, 2, 2, 1, 0, 0}), seen);
    EXPECT_EQ(std::vector<int>({1, 1, 1, 1, 1, 0}), status);
    EXPECT_EQ(1, handle.GetFrameStep());
}

TEST_F(KestSpriteHandleTest, SeveralFramesInOneStep)
{
    // Mode 1, four frames at 0.1 s: after 0.35 s frame 3 shows with 0.05 s gathered.
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
    handle.SetPlaybackMode(kSpriteForwardLoop);
    handle.SetAnimationSpeed(0.1f);
    handle.SetAnimationStatus(1);
    handle.UpdateAnimation(0.35f);
    EXPECT_EQ(3, handle.GetCurrentFrame());
    EXPECT_NEAR(0.05f, handle.GetAnimationTime(), 1e-5f);

    // A whole number of turns (1.0 s at 0.25 s on four frames) changes no frame and keeps
    // all the time gathered.
    KestSpriteHandle whole;
    KestStrongRef<KestTestSpriteSheet> wholeSheet = BindFrames(whole, 4);
    whole.SetPlaybackMode(kSpriteForwardLoop);
    whole.SetCurrentFrame(1);
    whole.SetAnimationSpeed(0.25f);
    whole.SetAnimationStatus(1);
    whole.UpdateAnimation(1.0f);
    EXPECT_EQ(1, whole.GetCurrentFrame());
    EXPECT_FLOAT_EQ(1.0f, whole.GetAnimationTime());

    // A time no larger than the speed only gathers.
    whole.SetAnimationTime(0.0f);
    whole.UpdateAnimation(0.25f);
    EXPECT_EQ(1, whole.GetCurrentFrame());
    EXPECT_FLOAT_EQ(0.25f, whole.GetAnimationTime());
}

TEST_F(KestSpriteHandleTest, NothingStepsWithoutAnAnimatedRunningSheet)
{
    struct Case
    {
        const char* label;
        bool animated;
        int status;
        float speed;
        int frames;
    };
    for (const Case& c : {Case{"not animated", false, 1, 0.1f, 4}, Case{"stopped", true, 0, 0.1f, 4},
                          Case{"speed 0", true, 1, 0.0f, 4}, Case{"negative speed", true, 1, -1.0f, 4},
                          Case{"no frames", true, 1, 0.1f, 0}})
    {
        SCOPED_TRACE(c.label);
        KestSpriteHandle handle;
        KestSheetLayout layout;
        layout.frameCount = c.frames;
        layout.animated = c.animated;
        KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
        handle.SetPlaybackMode(kSpriteForwardLoop);
        handle.SetCurrentFrame(0);
        handle.SetAnimationSpeed(c.speed);
        handle.SetAnimationStatus(c.status);
        EXPECT_EQ(1, handle.UpdateAnimation(0.35f));
        EXPECT_EQ(0, handle.GetCurrentFrame());
        EXPECT_EQ(0.0f, handle.GetAnimationTime());
    }
    KestSpriteHandle unbound;
    unbound.SetAnimationSpeed(0.1f);
    unbound.SetAnimationStatus(1);
    EXPECT_EQ(1, unbound.UpdateAnimation(1.0f));
    EXPECT_EQ(0, unbound.GetCurrentFrame());
}

TEST_F(KestSpriteHandleTest, AHugeStepOnATinySpeedStaysInRange)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 5);
    handle.SetPlaybackMode(kSpriteForwardLoop);
    handle.SetAnimationSpeed(1e-30f);
    handle.SetAnimationStatus(1);
    handle.UpdateAnimation(1e6f);
    EXPECT_GE(handle.GetCurrentFrame(), 0);
    EXPECT_LT(handle.GetCurrentFrame(), 5);
}

TEST_F(KestSpriteHandleTest, AFrameFromAFileFarOutsideTheSheetStepsWithoutOverflow)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
    handle.SetPlaybackMode(kSpriteForwardOnce);
    handle.SetCurrentFrame(INT32_MAX);
    handle.SetAnimationSpeed(0.1f);
    handle.SetAnimationStatus(1);
    handle.UpdateAnimation(0.35f);
    EXPECT_EQ(3, handle.GetCurrentFrame());  // past the end: the last frame, stopped
    EXPECT_EQ(0, handle.GetAnimationStatus());
}

TEST_F(KestSpriteHandleTest, PlaybackModeSetsTheSharedSheetFlags)
{
    KestSpriteHandle a;
    KestSpriteHandle b;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(a, 4);
    sheet->Bind(&b, "test");
    struct Case
    {
        int mode;
        int step;
        bool looping;
        bool returnToStart;
    };
    for (const Case& c : {Case{0, 1, false, false}, Case{1, 1, true, false}, Case{2, -1, false, false},
                          Case{3, -1, true, false}, Case{4, 1, false, true}, Case{5, -1, false, true},
                          Case{6, 1, false, false}, Case{7, 1, true, false}, Case{8, -1, false, false},
                          Case{-1, -1, false, false}})
    {
        SCOPED_TRACE(c.mode);
        a.SetPlaybackMode(c.mode);
        EXPECT_EQ(c.step, a.GetFrameStep());
        // The other handle of the same sheet sees the sheet's flags change.
        EXPECT_EQ(c.looping, b.GetSheet()->Looping);
        EXPECT_EQ(c.returnToStart, b.GetSheet()->ReturnToStart);
    }
}

TEST_F(KestSpriteHandleTest, BindingABackwardHandleStartsOnTheLastFrame)
{
    KestSpriteHandle handle;
    handle.SetPlaybackMode(kSpriteBackwardLoop);
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 6);
    EXPECT_EQ(5, handle.GetCurrentFrame());
    handle.SetCurrentFrame(2);
    handle.ResetFrame();
    EXPECT_EQ(5, handle.GetCurrentFrame());
    handle.SetPlaybackMode(kSpriteForwardLoop);
    handle.ResetFrame();
    EXPECT_EQ(0, handle.GetCurrentFrame());
}

// ---------------------------------------------------------------------------
// Timers and messages
// ---------------------------------------------------------------------------

TEST_F(KestSpriteHandleTest, APlayingHandleStepsOnItsTimer)
{
    struct Case
    {
        uint32_t timerId;
        int timerUsed;
    };
    for (const Case& c : {Case{2, 2}, Case{31, 31}, Case{32, 0}, Case{40, 0}})
    {
        SCOPED_TRACE(c.timerId);
        KestSpriteHandle handle;
        KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
        handle.SetPlaybackMode(kSpriteForwardLoop);
        handle.SetAnimationSpeed(0.1f);
        handle.SetAutoAnimate(true);
        handle.SetTimerId(c.timerId);
        handle.Play();
        ASSERT_EQ(kSceneNodePlaying, handle.GetState());
        EXPECT_EQ(m_Engine->GetTimer(c.timerUsed), handle.GetBoundTimer());
        EXPECT_EQ(1, handle.GetAnimationStatus());

        // Another timer's step does not reach it; its own does.
        m_Engine->GetTimer(c.timerUsed == 5 ? 6 : 5)->Update(0.35f);
        EXPECT_EQ(0, handle.GetCurrentFrame());
        m_Engine->GetTimer(c.timerUsed)->Update(0.35f);
        EXPECT_EQ(3, handle.GetCurrentFrame());

        // Paused: unbound, and AutoAnimate stops the animation.
        handle.Pause();
        EXPECT_EQ(nullptr, handle.GetBoundTimer());
        EXPECT_EQ(0, handle.GetAnimationStatus());
        m_Engine->GetTimer(c.timerUsed)->Update(0.35f);
        EXPECT_EQ(3, handle.GetCurrentFrame());
    }
}

TEST_F(KestSpriteHandleTest, PlayWithAutoAnimateRestartsFromTheFirstFrame)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
    handle.SetPlaybackMode(kSpriteBackwardOnce);
    handle.SetCurrentFrame(1);
    handle.SetAnimationTime(0.07f);
    handle.SetAutoAnimate(true);
    handle.Play();
    EXPECT_EQ(3, handle.GetCurrentFrame());
    EXPECT_EQ(0.0f, handle.GetAnimationTime());
    EXPECT_EQ(1, handle.GetAnimationStatus());

    // Without AutoAnimate Play leaves the animation as it is.
    KestSpriteHandle manual;
    KestStrongRef<KestTestSpriteSheet> other = BindFrames(manual, 4);
    manual.SetCurrentFrame(2);
    manual.Play();
    EXPECT_EQ(2, manual.GetCurrentFrame());
    EXPECT_EQ(0, manual.GetAnimationStatus());
    manual.RestartAnimation();
    EXPECT_EQ(1, manual.GetAnimationStatus());
}

TEST_F(KestSpriteHandleTest, TimerBindingFollowsTheTimerId)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
    handle.SetTimerId(3);  // not playing: nothing bound
    EXPECT_EQ(nullptr, handle.GetBoundTimer());
    handle.Play();
    EXPECT_EQ(m_Engine->GetTimer(3), handle.GetBoundTimer());
    handle.SetTimerId(7);
    EXPECT_EQ(m_Engine->GetTimer(7), handle.GetBoundTimer());
    EXPECT_EQ(nullptr, m_Engine->GetTimer(3)->FirstHolder());  // the old binding went

    // A handle without a sheet does not play, so it binds to nothing.
    KestSpriteHandle unbound;
    unbound.Play();
    EXPECT_EQ(kSceneNodeStopped, unbound.GetState());
    EXPECT_EQ(nullptr, unbound.GetBoundTimer());
}

TEST_F(KestSpriteHandleTest, ADestroyedHandleLeavesItsTimer)
{
    KestTimer* timer = m_Engine->GetTimer(2);
    {
        KestSpriteHandle handle;
        KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
        handle.Play();
        ASSERT_EQ(timer, handle.GetBoundTimer());
    }
    EXPECT_EQ(nullptr, timer->FirstHolder());
    timer->Update(0.1f);  // nobody left to tell
}

TEST_F(KestSpriteHandleTest, EveryMessageIsHandledAndHideChangesNothing)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 4);
    const TypeId sender("test");
    for (const char* name : {"hide", "show", "refr", "kill", "time", "zzzz"})
    {
        SCOPED_TRACE(name);
        const TypeId message(name[0], name[1], name[2], name[3]);
        EXPECT_EQ(1, handle.HandleMessage(&sender, &message));
        EXPECT_TRUE(handle.IsVisible());
    }
}

// ---------------------------------------------------------------------------
// Pivots and bounds
// ---------------------------------------------------------------------------

TEST_F(KestSpriteHandleTest, PivotSetsTheSheetAndTheBounds)
{
    KestSpriteHandle handle;
    KestSheetLayout layout;
    layout.frameWidth = 20.0f;
    layout.frameHeight = 10.0f;
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);

    // One-to-one: pixels.
    handle.SetPivot(5.0f, 2.0f);
    ASSERT_FALSE(InstanceOf(handle)->m_Pivots.empty());
    EXPECT_EQ(std::make_pair(5.0f, 2.0f), InstanceOf(handle)->m_Pivots.back());
    EXPECT_FLOAT_EQ(-5.0f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(-2.0f, handle.GetBoundsMin()[1]);
    EXPECT_FLOAT_EQ(15.0f, handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(8.0f, handle.GetBoundsMax()[1]);

    // Frame units: the pivot in pixels is divided by frame 0's size; the pixel mode reaches
    // the sheet first.
    handle.SetOneToOnePixel(false);
    EXPECT_EQ(std::vector<bool>({false}), InstanceOf(handle)->m_PixelModes);
    EXPECT_FLOAT_EQ(0.25f, InstanceOf(handle)->m_Pivots.back().first);
    EXPECT_FLOAT_EQ(0.2f, InstanceOf(handle)->m_Pivots.back().second);
    EXPECT_FLOAT_EQ(-0.25f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(0.75f, handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(0.8f, handle.GetBoundsMax()[1]);
    handle.SetOneToOnePixel(false);  // unchanged: nothing told
    EXPECT_EQ(1u, InstanceOf(handle)->m_PixelModes.size());

    handle.SetOneToOnePixel(true);
    handle.CentrePivot();
    float x, y;
    handle.GetPivot(&x, &y);
    EXPECT_EQ(10.0f, x);
    EXPECT_EQ(5.0f, y);
    EXPECT_FLOAT_EQ(-10.0f, handle.GetBoundsMin()[0]);
}

TEST_F(KestSpriteHandleTest, AStoppedHandleOnlyStoresItsPivot)
{
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = BindFrames(handle, 1);
    const size_t told = InstanceOf(handle)->m_Pivots.size();
    handle.KestSceneNode::Stop();
    handle.SetPivot(3.0f, 4.0f);
    float x, y;
    handle.GetPivot(&x, &y);
    EXPECT_EQ(3.0f, x);
    EXPECT_EQ(told, InstanceOf(handle)->m_Pivots.size());

    KestSpriteHandle unbound;
    unbound.SetPivot(1.0f, 2.0f);  // no sheet: stored only
    unbound.CentrePivot();         // no sheet: nothing
    unbound.GetPivot(&x, &y);
    EXPECT_EQ(1.0f, x);
}

TEST_F(KestSpriteHandleTest, BindingInOneToOneModeTakesFrameZerosBounds)
{
    KestSpriteHandle handle;
    handle.SetPivot(4.0f, 4.0f);  // stored while unbound
    KestSheetLayout layout;
    layout.frameWidth = 12.0f;
    layout.frameHeight = 6.0f;
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
    EXPECT_FLOAT_EQ(-4.0f, handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(8.0f, handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(2.0f, handle.GetBoundsMax()[1]);
    EXPECT_EQ(sheet->GetRenderObject(), handle.GetRenderObject());
}

// ---------------------------------------------------------------------------
// Locators
// ---------------------------------------------------------------------------

TEST_F(KestSpriteHandleTest, LocatorNodesFollowTheFramesInWorldSpace)
{
    KestSpriteHandle handle;
    KestSheetLayout layout;
    layout.frameCount = 3;
    layout.frameWidth = 16.0f;
    layout.frameHeight = 8.0f;
    layout.locators = {{"Muzzle", {{3.0f, 5.0f}, {6.0f, 1.0f}}}};
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
    handle.SetPivot(8.0f, 4.0f);
    handle.SetPosition(100.0f, 50.0f, 0.0f);

    KestSceneNode* muzzle = handle.GetLocatorNode("Muzzle");
    ASSERT_NE(nullptr, muzzle);
    EXPECT_EQ(&handle, muzzle->GetParent());
    EXPECT_EQ(muzzle, handle.GetLocatorNode("Muzzle"));  // made once
    const float* world = muzzle->GetWorldPosition();
    EXPECT_FLOAT_EQ(100.0f + 3.0f - 8.0f, world[0]);
    EXPECT_FLOAT_EQ(50.0f + 5.0f - 4.0f, world[1]);

    // The animation step moves it to the next frame's position.
    handle.SetPlaybackMode(kSpriteForwardLoop);
    handle.SetAnimationSpeed(1.0f);
    handle.SetAnimationStatus(1);
    handle.UpdateAnimation(1.5f);
    ASSERT_EQ(1, handle.GetCurrentFrame());
    world = muzzle->GetWorldPosition();
    EXPECT_FLOAT_EQ(100.0f + 6.0f - 8.0f, world[0]);
    EXPECT_FLOAT_EQ(50.0f + 1.0f - 4.0f, world[1]);

    // Frame 2 has no position of its own: the last one stays.
    handle.UpdateAnimation(1.0f);
    ASSERT_EQ(2, handle.GetCurrentFrame());
    world = muzzle->GetWorldPosition();
    EXPECT_FLOAT_EQ(100.0f + 6.0f - 8.0f, world[0]);

    EXPECT_EQ(nullptr, handle.GetLocatorNode("Absent"));
    KestSpriteHandle unbound;
    EXPECT_EQ(nullptr, unbound.GetLocatorNode("Muzzle"));
}

TEST_F(KestSpriteHandleTest, FlippedAndScaledSheetsMirrorTheirLocators)
{
    struct Case
    {
        uint8_t flags;
        float invScale;
        float x;
        float y;
    };
    // Frame 16 x 8 (in texels), pivot (4, 2), locator (3, 5).
    for (const Case& c : {Case{0, 1.0f, 3.0f - 4.0f, 5.0f - 2.0f},
                          Case{kSpriteFlipX, 1.0f, -(3.0f - (16.0f - 4.0f)), 5.0f - 2.0f},
                          Case{kSpriteFlipY, 1.0f, 3.0f - 4.0f, -(5.0f - (8.0f - 2.0f))},
                          Case{0, 0.5f, 1.5f - 4.0f, 2.5f - 2.0f}})
    {
        SCOPED_TRACE(testing::Message() << int(c.flags) << " scale " << c.invScale);
        KestSpriteHandle handle;
        KestSheetLayout layout;
        layout.frameWidth = 16.0f / c.invScale;
        layout.frameHeight = 8.0f / c.invScale;
        layout.invScaleX = layout.invScaleY = c.invScale;
        layout.flags = c.flags;
        layout.locators = {{"L", {{3.0f, 5.0f}}}};
        KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
        handle.SetPivot(4.0f, 2.0f);
        KestSceneNode* node = handle.GetLocatorNode("L");
        ASSERT_NE(nullptr, node);
        float x, y, z;
        node->GetPosition(x, y, z);
        EXPECT_FLOAT_EQ(c.x, x);
        EXPECT_FLOAT_EQ(c.y, y);
    }
}

// ---------------------------------------------------------------------------
// Hit tests
// ---------------------------------------------------------------------------

namespace
{
/// A mask of an 8 x 4 texture with only pixel (column, row) set.
std::vector<uint8_t> MaskWithPixel(int column, int row, size_t bytes = 4)
{
    std::vector<uint8_t> mask(bytes, 0);
    const int index = column + 8 * row;
    if (size_t(index / 8) < bytes)
        mask[size_t(index / 8)] = uint8_t(1u << (index % 8));
    return mask;
}
}  // namespace

TEST_F(KestSpriteHandleTest, HitTestAgainstBoundsFrameAndMask)
{
    struct Case
    {
        const char* label;
        float x, y;  // world point
        std::vector<uint8_t> mask;
        bool inBounds, inFrame, maskHit;
    };
    // One 8 x 4 frame at (0, 0) of an 8 x 4 texture; the sprite at (100, 100) scaled 2, pivot
    // 0. The mask is stored top row first, so a point near the bottom (y 0.3) reads row
    // R(4 - 0.3 - 1) = 3, and x 2.2 reads column 2.
    const std::vector<Case> cases = {
        {"mask pixel set", 104.4f, 100.6f, MaskWithPixel(2, 3), true, true, true},
        {"neighbour pixel", 106.4f, 100.6f, MaskWithPixel(2, 3), true, true, false},
        {"top row", 104.4f, 106.4f, MaskWithPixel(2, 0), true, true, true},
        {"outside", 99.0f, 100.6f, MaskWithPixel(2, 3), false, false, false},
        {"above", 104.4f, 109.0f, MaskWithPixel(2, 3), false, false, false},
        // On the right edge (px = width) the point counts as inside; the mask column would be
        // the texture's width, which lies outside the mask row: no hit, never the next row.
        {"right edge", 116.0f, 104.0f, MaskWithPixel(0, 2), true, true, false},
        // A mask shorter than the texture reads nothing past its end.
        {"short mask", 104.4f, 100.6f, std::vector<uint8_t>(1, 0xFF), true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        KestSpriteHandle handle;
        KestSheetLayout layout;
        layout.textureWidth = 8;
        layout.textureHeight = 4;
        layout.frameCount = 1;
        layout.frames = {KestFrame(0, 0, 8, 4)};
        layout.mask = c.mask;
        KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
        handle.SetPosition(100.0f, 100.0f, 0.0f);
        handle.SetScale(2.0f, 2.0f);
        KestSpriteHit hit;
        handle.HitTest(c.x, c.y, &hit);
        EXPECT_TRUE(hit.bHasMask);
        EXPECT_EQ(c.inBounds, hit.bInBounds);
        EXPECT_EQ(c.inFrame, hit.bInFrame);
        EXPECT_EQ(c.maskHit, hit.bMaskHit);
    }
}

TEST_F(KestSpriteHandleTest, HitTestUsesTheFramesRectangleOffsetFlipAndPixelMode)
{
    // Frame 1 of a 16 x 8 texture: the rectangle (8, 0) 6 x 8 trimmed from an 8 x 8 frame
    // at offset (2, 0); a point left of the offset is in the bounds but not in the frame.
    KestSheetLayout layout;
    layout.textureWidth = 16;
    layout.textureHeight = 8;
    layout.frameCount = 2;
    layout.frames = {KestFrame(0, 0, 8, 8), KestFrame(8, 0, 6, 8, 2, 0, 8, 8)};
    std::vector<uint8_t> mask(16, 0);
    const int index = (8 + 3) + 16 * 4;  // column U + fx with fx = 3, row 8 - 3.5 - 1 rounded = 4
    mask[size_t(index / 8)] = uint8_t(1u << (index % 8));
    layout.mask = mask;

    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
    handle.SetCurrentFrame(1);
    KestSpriteHit hit;
    handle.HitTest(1.0f, 3.5f, &hit);
    EXPECT_TRUE(hit.bInBounds);
    EXPECT_FALSE(hit.bInFrame);
    handle.HitTest(5.0f, 3.5f, &hit);  // fx = 3
    EXPECT_TRUE(hit.bInFrame);
    EXPECT_TRUE(hit.bMaskHit);

    // Flip x mirrors the point inside the frame: x 3 reads as 8 - 3 = 5.
    KestSpriteHandle flipped;
    layout.flags = kSpriteFlipX;
    KestStrongRef<KestTestSpriteSheet> flippedSheet = Bind(flipped, layout);
    flipped.SetCurrentFrame(1);
    flipped.HitTest(3.0f, 3.5f, &hit);
    EXPECT_TRUE(hit.bMaskHit);

    // Outside one-to-one mode the local point is in frame units (0..1).
    KestSpriteHandle units;
    layout.flags = 0;
    KestStrongRef<KestTestSpriteSheet> unitsSheet = Bind(units, layout);
    units.SetOneToOnePixel(false);
    units.SetCurrentFrame(1);
    units.HitTest(5.0f / 8.0f, 3.5f / 8.0f, &hit);
    EXPECT_TRUE(hit.bMaskHit);

    KestSpriteHandle unbound;
    unbound.HitTest(0.0f, 0.0f, &hit);
    EXPECT_FALSE(hit.bInBounds || hit.bInFrame || hit.bMaskHit || hit.bHasMask);
}

TEST_F(KestSpriteHandleTest, HitTestOnARotatedFrame)
{
    // A frame stored rotated: 4 x 8 in the texture for an 8 x 4 frame. Local (fx, fy) reads
    // column R(U + Width - 1 - fy) and row R(V + Height - fx - 1).
    KestSheetLayout layout;
    layout.textureWidth = 8;
    layout.textureHeight = 8;
    layout.frameCount = 1;
    layout.frames = {KestFrame(0, 0, 4, 8, 0, 0, 8, 4, true)};
    std::vector<uint8_t> mask(8, 0);
    const int column = int(std::round(0.0f + 4.0f - 1.0f - 1.2f));  // fy 1.2 -> 2 (1.8 rounds to 2)
    const int row = int(std::round(0.0f + 8.0f - 6.3f - 1.0f));     // fx 6.3 -> 1 (0.7 rounds to 1)
    const int index = column + 8 * row;
    mask[size_t(index / 8)] = uint8_t(1u << (index % 8));
    layout.mask = mask;
    KestSpriteHandle handle;
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
    KestSpriteHit hit;
    handle.HitTest(6.3f, 1.2f, &hit);
    EXPECT_TRUE(hit.bInFrame);
    EXPECT_TRUE(hit.bMaskHit);
    handle.HitTest(6.3f, 3.2f, &hit);
    EXPECT_FALSE(hit.bMaskHit);
}

// ---------------------------------------------------------------------------
// Types and properties
// ---------------------------------------------------------------------------

namespace
{
class GameSprite : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('r', 's', 'p', 'r')
};
class OtherSprite : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('o', 't', 'h', 'r')
};
}  // namespace

TEST_F(KestSpriteHandleTest, SpriteCastAcceptsTheSpriteLikeTypesOnly)
{
    KestSpriteHandle sprite;
    GameSprite game;
    OtherSprite other;
    KestSceneNode plain;
    EXPECT_EQ(&sprite, AsSpriteHandle(&sprite));
    EXPECT_EQ(nullptr, AsSpriteHandle(&game));  // until its class registers
    ASSERT_TRUE(RegisterSpriteHandleType<GameSprite>());
    EXPECT_EQ(&game, AsSpriteHandle(&game));
    EXPECT_EQ(nullptr, AsSpriteHandle(&other));
    EXPECT_EQ(nullptr, AsSpriteHandle(&plain));
    EXPECT_EQ(nullptr, AsSpriteHandle(nullptr));
    AddSpriteHandleType(*OtherSprite::StaticType());
    EXPECT_EQ(&other, AsSpriteHandle(&other));

    // The node registry makes sprite handles by 'spri'.
    KestNode* made = NodeTypeRegistry<KestNode>::Instance().Create("test", *KestSpriteHandle::StaticType(), nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_NE(nullptr, AsSpriteHandle(made));
    KestStrongRef<KestNode> hold(made);
}

TEST_F(KestSpriteHandleTest, StoppingAnimationsReachesEverySpriteLikeNodeOfTheSubtree)
{
    NodeTypeRegistry<KestNode>& registry = NodeTypeRegistry<KestNode>::Instance();
    KestSceneNode::RegisterType();
    KestStrongRef<KestSpriteHandle> root(AsSpriteHandle(registry.Create("test", *KestSpriteHandle::StaticType(), nullptr)));
    KestStrongRef<KestNode> plain(registry.Create("test", *KestSceneNode::StaticType(), nullptr));
    KestStrongRef<KestSpriteHandle> deep(AsSpriteHandle(registry.Create("test", *KestSpriteHandle::StaticType(), nullptr)));
    // A class derived from the sprite handle that never recorded itself as sprite-like.
    class Unrecorded : public KestSpriteHandle
    {
    public:
        KEST_DECLARE_NODE_TYPE('u', 'n', 'r', 's')
    };
    Unrecorded* made = new Unrecorded;
    made->m_bManaged = true;  // the last holder deletes it, as the registry's nodes
    made->m_bHeapOwned = true;
    KestStrongRef<KestSpriteHandle> unrecorded(made);
    ASSERT_TRUE(root.Get() && plain.Get() && deep.Get());
    AsSceneNode(plain.Get())->SetParent(root.Get());
    deep->SetParent(AsSceneNode(plain.Get()));
    unrecorded->SetParent(AsSceneNode(plain.Get()));
    for (KestSpriteHandle* sprite : {root.Get(), deep.Get(), unrecorded.Get()})
        sprite->SetAnimationStatus(1);

    EXPECT_EQ(1, root->StopSpriteAnimationsRecursive());
    EXPECT_EQ(0, root->GetAnimationStatus());
    EXPECT_EQ(0, deep->GetAnimationStatus());
    EXPECT_EQ(1, unrecorded->GetAnimationStatus());

    // From a node below the root only its own subtree stops.
    root->SetAnimationStatus(1);
    deep->SetAnimationStatus(1);
    EXPECT_EQ(1, AsSceneNode(plain.Get())->StopSpriteAnimationsRecursive());
    EXPECT_EQ(1, root->GetAnimationStatus());
    EXPECT_EQ(0, deep->GetAnimationStatus());
}

TEST_F(KestSpriteHandleTest, PropertiesInOrder)
{
    KestSpriteHandle handle;
    KestPropertyNameVisitor visitor;
    handle.VisitProperties(&visitor);
    const std::vector<std::string> expected = {"CurrentFrame", "PlaybackMode", "AnimationSpeed", "AnimationStatus",
                                               "PivotX",       "PivotY",       "OneToOnePixel",  "AutoAnimate",
                                               "AutoBounds",   "AutoPivot",    "TimerId"};
    ASSERT_GE(visitor.m_Names.size(), expected.size());
    const std::vector<std::string> tail(visitor.m_Names.end() - long(expected.size()), visitor.m_Names.end());
    EXPECT_EQ(expected, tail);
    EXPECT_TRUE(visitor.m_BoolDefaultsMatch);
}

TEST_F(KestSpriteHandleTest, ReadingPropertiesAppliesModePivotAndPixelMode)
{
    KestSpriteHandle handle;
    KestSheetLayout layout;
    layout.frameWidth = 20.0f;
    layout.frameHeight = 10.0f;
    KestStrongRef<KestTestSpriteSheet> sheet = Bind(handle, layout);
    KestMapVisitor reader(true);
    reader.m_Values["Resource"] = "Invalid";  // keep the sheet bound above
    reader.m_Values["PlaybackMode"] = "7";
    reader.m_Values["AutoPivot"] = "1";
    reader.m_Values["OneToOnePixel"] = "1";
    reader.m_Values["TimerId"] = "4";
    const size_t pixelModesBefore = InstanceOf(handle)->m_PixelModes.size();
    handle.VisitProperties(&reader);
    EXPECT_EQ(kSpritePingPongLoop, handle.GetPlaybackMode());
    EXPECT_TRUE(handle.GetSheet()->Looping);
    float x, y;
    handle.GetPivot(&x, &y);
    EXPECT_EQ(10.0f, x);  // half of frame 0
    EXPECT_EQ(5.0f, y);
    EXPECT_EQ(std::make_pair(10.0f, 5.0f), InstanceOf(handle)->m_Pivots.back());
    EXPECT_FLOAT_EQ(-10.0f, handle.GetBoundsMin()[0]);
    // The pixel mode is told to the sheet again, unchanged.
    ASSERT_EQ(pixelModesBefore + 1, InstanceOf(handle)->m_PixelModes.size());
    EXPECT_TRUE(InstanceOf(handle)->m_PixelModes.back());
    EXPECT_EQ(4u, handle.GetTimerId());
}
