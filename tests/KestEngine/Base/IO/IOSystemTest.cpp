#include "KestEngine/Base/IO/IOSystem.h"

#include "Support/KestSpriteTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class IOSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Engine.Init(0, 0);
        ASSERT_EQ(m_IO.Init(), 1);
    }

    /// A platform report for touch index: the shell's way (read, change, write back unconverted).
    void Report(int index, float x, float y, bool down)
    {
        ScopedInputSource source(3);
        TouchRecord record;
        m_IO.GetTouch(&record, index);
        record.x = x;
        record.y = y;
        record.down = down ? 1 : 0;
        m_IO.SetTouch(&record, index, 0);
    }
    /// A tap of touch 0 at (x, y): down, one frame at now, up, one frame just after.
    void Tap(float x, float y, float now)
    {
        Report(0, x, y, true);
        m_IO.Update(now);
        m_Double.push_back(m_IO.WasDoubleTapped(0));
        m_Triple.push_back(m_IO.WasTripleTapped(0));
        Report(0, x, y, false);
        m_IO.Update(now + 0.01f);
    }

    KestTestEngine m_Engine;
    IOSystem& m_IO = m_Engine.IO();
    std::vector<int> m_Double;
    std::vector<int> m_Triple;
};

TEST_F(IOSystemTest, ADownBecomesBeganForOneFrameAndAnUpEndedForOne)
{
    Report(1, 10, 20, true);
    EXPECT_EQ(m_IO.WasTouchBegan(1), 0);  // flags change only in Update
    m_IO.Update(1.0f);
    EXPECT_EQ(m_IO.WasTouchBegan(1), 1);
    m_IO.Update(1.1f);
    EXPECT_EQ(m_IO.WasTouchBegan(1), 0);
    Report(1, 10, 20, false);
    m_IO.Update(1.2f);
    EXPECT_EQ(m_IO.WasTouchEnded(1), 1);
    m_IO.ClearTouchEnded(1);
    EXPECT_EQ(m_IO.WasTouchEnded(1), 0);

    TouchRecord record;
    m_IO.GetTouch(&record, 1);
    EXPECT_EQ(record.upToDown, 1u);
    EXPECT_EQ(record.downToUp, 1u);
    EXPECT_EQ(m_Engine.Keyboard().m_Updates, 3);
}

TEST_F(IOSystemTest, TapsCloseInTimeAndPlaceBecomeDoubleAndTripleTaps)
{
    m_IO.SetTapDistance(40.0f);
    Tap(100, 100, 10.0f);
    Tap(100, 100, 10.2f);
    Tap(100, 100, 10.4f);
    // The second is a double tap; the third is not (the last tap time was reset) but it
    // is a triple tap, 0.4 s after the first.
    EXPECT_EQ(m_Double, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m_Triple, (std::vector<int>{0, 0, 1}));
}

TEST_F(IOSystemTest, TapsTooFarApartInTimeAreSingleTaps)
{
    m_IO.SetTapDistance(40.0f);
    Tap(100, 100, 20.0f);
    Tap(100, 100, 20.3f);
    EXPECT_EQ(m_Double, (std::vector<int>{0, 0}));
}

TEST_F(IOSystemTest, TapsInTheFirstFractionOfASecondAreNotTakenForRepeats)
{
    // "Never" must not read as a tap at time 0: the first tap after the clock's start
    // is one tap, whatever the time.
    m_IO.SetTapDistance(40.0f);
    Tap(0, 0, 0.05f);
    EXPECT_EQ(m_Double, std::vector<int>{0});
    EXPECT_EQ(m_Triple, std::vector<int>{0});
    Tap(0, 0, 0.25f);  // a real second tap 0.2 s later
    EXPECT_EQ(m_Double, (std::vector<int>{0, 1}));
    EXPECT_EQ(m_Triple, (std::vector<int>{0, 0}));
}

struct DistanceCase
{
    float factor;
    float contentScale;
    bool counts;
};

TEST_F(IOSystemTest, TheTapDistanceDecidesWhetherASecondTapContinuesTheSequence)
{
    const DistanceCase cases[] = {
        {20.0f, 1.0f, false},  // 30 units away: the sequence restarts
        {40.0f, 1.0f, true},
        {20.0f, 2.0f, true},   // the distance is in screen units times the display scale
        {0.0f, 1.0f, false},   // no tap distance: no double taps at all
    };
    float now = 100.0f;
    for (const DistanceCase& c : cases)
    {
        m_Engine.Graphics().m_ContentScale = c.contentScale;
        m_IO.SetTapDistance(c.factor);
        m_Double.clear();
        Tap(500, 500, now);  // far from everything before
        Tap(530, 500, now + 0.1f);
        EXPECT_EQ(m_Double[1], c.counts ? 1 : 0) << c.factor << " x " << c.contentScale;
        now += 10.0f;
    }
}

TEST_F(IOSystemTest, InitSetsTheTapDistanceFromTheDisplayScale)
{
    m_Engine.Graphics().m_ContentScale = 2.0f;
    m_IO.Init();
    EXPECT_EQ(m_IO.GetTapDistance(), 40.0f);
}

TEST_F(IOSystemTest, DragsAreSmoothedWhileDownAndClearedOnRelease)
{
    Report(0, 0, 0, true);
    m_IO.Update(1.0f);
    Report(0, 10, 0, true);
    m_IO.Update(1.1f);
    float velocity[2], total[2];
    m_IO.GetTouchVelocity(velocity, 0);
    m_IO.GetTouchDragTotal(total, 0);
    EXPECT_FLOAT_EQ(velocity[0], 7.0f);  // 0.3 x 0 + 0.7 x 10
    EXPECT_FLOAT_EQ(total[0], 7.0f);
    Report(0, 20, 0, true);
    m_IO.Update(1.2f);
    m_IO.GetTouchVelocity(velocity, 0);
    m_IO.GetTouchDragTotal(total, 0);
    EXPECT_FLOAT_EQ(velocity[0], 9.1f);
    EXPECT_FLOAT_EQ(total[0], 16.1f);

    Report(0, 20, 0, false);
    m_IO.Update(1.3f);
    m_IO.GetTouchVelocity(velocity, 0);
    m_IO.GetTouchDragTotal(total, 0);
    EXPECT_EQ(velocity[0], 0.0f);
    EXPECT_EQ(total[0], 0.0f);
}

TEST_F(IOSystemTest, TwoFingersPanAndPinchAndReleasingReturnsTowardsRest)
{
    Report(0, 100, 100, true);
    Report(1, 200, 100, true);
    m_IO.Update(1.0f);
    // Both move right by 10 and spread from 100 to 150 apart.
    Report(0, 90, 100, true);
    Report(1, 240, 100, true);
    m_IO.Update(1.1f);
    float pan[2];
    m_IO.GetPanVelocity(pan);
    EXPECT_FLOAT_EQ(pan[0], 0.7f * 0.5f * (-10.0f + 40.0f));
    EXPECT_NEAR(m_IO.GetPinchScale(), 0.3f * 1.0f + 0.7f * 1.5f, 1e-3f);
    float scale = m_IO.GetPinchScale();

    // A ratio of 20 is clamped to 10, one of 0.01 to 0.1.
    Report(0, 0, 100, true);
    Report(1, 3000, 100, true);
    m_IO.Update(1.2f);
    EXPECT_NEAR(m_IO.GetPinchScale(), 0.3f * scale + 0.7f * 10.0f, 1e-2f);
    scale = m_IO.GetPinchScale();
    Report(1, 30, 100, true);
    m_IO.Update(1.3f);
    EXPECT_NEAR(m_IO.GetPinchScale(), 0.3f * scale + 0.7f * 0.1f, 1e-3f);
    scale = m_IO.GetPinchScale();

    // Releasing both: the pan total goes to 0 and the scale moves 70 % of the way to 1.
    Report(0, 0, 100, false);
    Report(1, 30, 100, false);
    m_IO.Update(1.4f);
    float total[2];
    m_IO.GetPanTotal(total);
    EXPECT_EQ(total[0], 0.0f);
    EXPECT_EQ(total[1], 0.0f);
    EXPECT_NEAR(m_IO.GetPinchScale(), 0.3f * scale + 0.7f, 1e-5f);
}

TEST_F(IOSystemTest, TouchesThatWereTogetherDoNotMakeAHugePinch)
{
    Report(0, 50, 50, true);
    Report(1, 50, 50, true);
    m_IO.Update(1.0f);
    Report(1, 60, 50, true);
    m_IO.Update(1.1f);
    EXPECT_NEAR(m_IO.GetPinchScale(), 1.0f, 1e-6f);
}

TEST_F(IOSystemTest, HeldTimeAddsTheEngineFrameDelta)
{
    m_Engine.SetFrameDeltaTicks(250000000);  // a quarter of a second per frame
    Report(0, 1, 1, true);
    m_IO.Update(1.0f);
    EXPECT_EQ(m_IO.IsTouchHeldFor(0, 0.25f), 1);
    EXPECT_EQ(m_IO.IsTouchHeldFor(0, 0.3f), 0);
    Report(1, 2, 2, true);
    m_IO.Update(1.25f);
    EXPECT_EQ(m_IO.IsTouchHeldFor(0, 0.5f), 1);
    EXPECT_EQ(m_IO.AreTwoTouchesHeldFor(0.25f), 1);
    EXPECT_EQ(m_IO.AreTwoTouchesHeldFor(0.5f), 0);
    m_IO.SetActiveTouch(1);
    EXPECT_EQ(m_IO.IsTouchHeldFor(-1, 0.25f), 1);
    Report(0, 1, 1, false);
    m_IO.Update(1.5f);
    EXPECT_EQ(m_IO.IsTouchHeldFor(0, 0.0f), 0);
}

TEST_F(IOSystemTest, TouchDownFollowsTheLatestReportOfEachTouch)
{
    EXPECT_EQ(m_IO.IsTouchDown(0), 0);
    Report(2, 3, 3, true);
    // The down flag is the report itself: no Update needed, unlike began and ended.
    EXPECT_EQ(m_IO.IsTouchDown(2), 1);
    EXPECT_EQ(m_IO.IsTouchDown(0), 0);
    m_IO.SetActiveTouch(2);
    EXPECT_EQ(m_IO.IsTouchDown(-1), 1);
    EXPECT_EQ(m_IO.IsTouchDown(3), 0);
    EXPECT_EQ(m_IO.IsTouchDown(-2), 0);
    m_IO.SetMinimumSource(4);
    EXPECT_EQ(m_IO.IsTouchDown(2), 0);  // blocked
    m_IO.SetMinimumSource(0);
    Report(2, 3, 3, false);
    EXPECT_EQ(m_IO.IsTouchDown(2), 0);
}

TEST_F(IOSystemTest, WhileBlockedEveryQueryAnswersNothingAndReportsAreIgnored)
{
    Report(0, 5, 5, true);
    m_IO.Update(1.0f);
    m_IO.SetMinimumSource(4);
    EXPECT_EQ(m_IO.WasTouchBegan(0), 0);
    EXPECT_EQ(m_IO.IsTouchHeldFor(0, 0.0f), 0);
    EXPECT_EQ(m_IO.GetPinchScale(), 0.0f);
    float v[2] = {9, 9};
    m_IO.GetTouchVelocity(v, 0);
    EXPECT_EQ(v[0], 0.0f);
    TouchRecord record;
    record.x = 77;
    m_IO.GetTouch(&record, 0);
    EXPECT_EQ(record.x, 77.0f);  // untouched

    Report(0, 5, 5, false);  // source 3 is below the minimum 4
    m_IO.SetMinimumSource(0);
    m_IO.GetTouch(&record, 0);
    EXPECT_EQ(record.down, 1);
}

TEST_F(IOSystemTest, ConvertedReportsGoThroughTheGlobalTransform)
{
    Matrix4 transform = Matrix4::MakeScale(2.0f, 2.0f, 1.0f);
    transform.At(3, 0) = 10.0f;
    transform.At(3, 1) = -100.0f;
    m_Engine.Graphics().SetGlobalTransform(transform);
    TouchRecord record;
    record.rawX = 3.3f;
    record.rawY = 4.2f;
    record.down = 1;
    {
        ScopedInputSource source(3);
        m_IO.SetTouch(&record, 2, 1);
    }
    // x = 3.3 * 2 + 10 = 16.6 -> 17; y = 4.2 * 2 - 100 = -91.6 -> -91 (toward zero), negated.
    EXPECT_EQ(record.x, 17.0f);
    EXPECT_EQ(record.y, 91.0f);
    TouchRecord stored;
    m_IO.GetTouch(&stored, 2);
    EXPECT_EQ(stored.x, 17.0f);
    EXPECT_EQ(stored.y, 91.0f);
    EXPECT_EQ(stored.rawX, 3.3f);

    KestTestLog log;
    m_IO.SetTouch(&record, 3, 0);
    EXPECT_TRUE(log.Contains("not tracked"));
}

TEST_F(IOSystemTest, ReportsMadeWhileAStateIsPushedComeBackWithPopState)
{
    Report(0, 1, 1, true);
    m_IO.Update(1.0f);
    IOInputState other;
    other.pinchScale = 2.0f;
    m_IO.PushState(other);
    EXPECT_EQ(m_IO.GetPinchScale(), 2.0f);
    {
        KestTestLog log;
        m_IO.PushState(other);  // a second push would lose the saved state
        EXPECT_TRUE(log.Contains("already pushed"));
    }
    Report(0, 1, 1, false);
    TouchRecord record;
    m_IO.GetTouch(&record, 0);
    EXPECT_EQ(record.down, 0);  // the pushed state never had the touch
    EXPECT_EQ(m_IO.PopState(), 0);
    EXPECT_FALSE(m_IO.HasSavedState());
    EXPECT_EQ(m_IO.GetPinchScale(), 1.0f);
    m_IO.Update(1.1f);
    EXPECT_EQ(m_IO.WasTouchEnded(0), 1);
    EXPECT_EQ(m_IO.PopState(), 0);  // nothing pushed: nothing happens
}

/// A graphics system that shows one sprite sheet under the name "Pointer.png" and refuses others.
class PointerGraphics : public KestTestGraphics
{
public:
    int CreateSprite(const char* tag, const char* name, ResourceContainer* handle) override
    {
        ++m_SpriteRequests;
        if (!name || std::string(name) != "Pointer.png")
            return KestTestGraphics::CreateSprite(tag, name, handle);
        m_Sheet->Bind(handle, tag);
        ApplySpriteSheetSettings(handle);
        return 1;
    }
    int m_SpriteRequests = 0;
    KestStrongRef<KestTestSpriteSheet> m_Sheet = KestMakeSheet<>(KestSheetLayout());
};

class IOSystemPointerTest : public ::testing::Test
{
protected:
    static KestTestEngineOptions Options(KestGraphics* graphics)
    {
        KestTestEngineOptions options;
        options.graphics = graphics;
        return options;
    }
    void SetUp() override { m_Engine.Init(0, 0); }

    void Report(float x, float y)
    {
        ScopedInputSource source(3);
        TouchRecord record;
        record.x = x;
        record.y = y;
        record.down = 1;
        m_IO.SetTouch(&record, 0, 0);
    }
    static std::vector<float> Position(KestSpriteHandle* sprite)
    {
        return {sprite->GetPosition()[0], sprite->GetPosition()[1], sprite->GetPosition()[2]};
    }
    int ShownOnPointerLayer() { return m_Graphics.GetLayerList(29)->GetCount(); }

    PointerGraphics m_Graphics;  // outlives the engine and the pointer it bound
    KestTestEngine m_Engine{Options(&m_Graphics)};
    IOSystem& m_IO = m_Engine.IO();
};

TEST_F(IOSystemPointerTest, TheFirstShowMakesThePointerOnTheTopLayerWithItsPivot)
{
    EXPECT_EQ(nullptr, m_IO.GetPointerSprite());
    m_IO.Update(1.0f);  // no pointer yet: nothing to move

    EXPECT_EQ(1, m_IO.ShowPointerSprite("Pointer.png", 3.0f, 5.0f));
    KestSpriteHandle* pointer = m_IO.GetPointerSprite();
    ASSERT_NE(nullptr, pointer);
    EXPECT_EQ(kSceneNodePlaying, pointer->GetState());
    EXPECT_EQ(29u, pointer->GetRenderLayer());
    EXPECT_EQ(100000, pointer->GetSortPriority());
    EXPECT_EQ((std::vector<float>{100, 100, 0}), Position(pointer));
    EXPECT_EQ((std::vector<float>{1, 1}), (std::vector<float>{pointer->GetScale()[0], pointer->GetScale()[1]}));
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    pointer->GetPivot(&pivotX, &pivotY);
    EXPECT_EQ(3.0f, pivotX);
    EXPECT_EQ(5.0f, pivotY);
    EXPECT_EQ(1, ShownOnPointerLayer());

    // A second show keeps the one handle.
    EXPECT_EQ(1, m_IO.ShowPointerSprite("Pointer.png", 1.0f, 2.0f));
    EXPECT_EQ(pointer, m_IO.GetPointerSprite());
    EXPECT_EQ(1, ShownOnPointerLayer());
    EXPECT_EQ(2, m_Graphics.m_SpriteRequests);
}

TEST_F(IOSystemPointerTest, ThePointerFollowsTouchZeroPausesAndStaysOutOfThePushedState)
{
    ASSERT_EQ(1, m_IO.ShowPointerSprite("Pointer.png", 0.0f, 0.0f));
    KestSpriteHandle* pointer = m_IO.GetPointerSprite();
    Report(40, 60);
    EXPECT_EQ((std::vector<float>{100, 100, 0}), Position(pointer));  // moved only by Update
    m_IO.Update(1.0f);
    EXPECT_EQ((std::vector<float>{40, 60, 0}), Position(pointer));

    // The pointer is no part of the input state: a push and a pop leave it where it is,
    // and it follows the state that is current.
    IOInputState other;
    other.current[0].x = 7;
    other.current[0].y = 9;
    m_IO.PushState(other);
    EXPECT_EQ(pointer, m_IO.GetPointerSprite());
    m_IO.Update(1.1f);
    EXPECT_EQ((std::vector<float>{7, 9, 0}), Position(pointer));
    m_IO.PopState();
    EXPECT_EQ(pointer, m_IO.GetPointerSprite());
    m_IO.Update(1.2f);
    EXPECT_EQ((std::vector<float>{40, 60, 0}), Position(pointer));

    m_IO.PausePointerSprite();
    EXPECT_EQ(kSceneNodePaused, pointer->GetState());
    EXPECT_EQ(0, ShownOnPointerLayer());
}

TEST_F(IOSystemPointerTest, AnImageThatCannotBeShownAnswersTheFailure)
{
    KestTestLog log;
    EXPECT_EQ(0, m_IO.ShowPointerSprite("NoSuchPointer.png", 0.0f, 0.0f));
    ASSERT_NE(nullptr, m_IO.GetPointerSprite());
    EXPECT_NE(kSceneNodePlaying, m_IO.GetPointerSprite()->GetState());
    EXPECT_EQ(0, ShownOnPointerLayer());
    m_IO.PausePointerSprite();
    Report(40, 60);
    m_IO.Update(1.0f);  // still moved, never shown
    EXPECT_EQ((std::vector<float>{40, 60}),
              (std::vector<float>{m_IO.GetPointerSprite()->GetPosition()[0], m_IO.GetPointerSprite()->GetPosition()[1]}));

    // Without a pointer, pausing does nothing.
    IOSystem plain(nullptr);
    plain.PausePointerSprite();
    EXPECT_EQ(nullptr, plain.GetPointerSprite());
}

TEST(IOSystemPinchSqrtTest, TheFastRootIsCloseToTheTrueOne)
{
    for (float x : {1.0f, 2.0f, 100.0f, 22500.0f, 1e6f})
        EXPECT_NEAR(IOSystem::PinchSqrt(x), std::sqrt(x), std::sqrt(x) * 0.01f) << x;
}
} // namespace
