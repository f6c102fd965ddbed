/*
 * Tests the orientation tracker, the request mailbox, the scoped input source and the input
 * devices' type names. Samples enter the tracker through AddSample and pass its filter stages;
 * Update then picks one of four orientations from the filtered gravity and sends 'orio' to the
 * linked listener if that orientation is allowed. The orientation tests therefore settle the
 * filter first and call Update afterwards. The scoped source is tried against a test engine's
 * input system, the other objects on their own.
 */
#include "KestEngine/Base/IO/KestInput.h"

#include "KestEngine/Base/IO/IOSystem.h"
#include "Support/KestTestEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/// Counts the 'orio' messages it is told through its holder on the tracker.
class OrientationListener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // Other messages go uncounted, and the answer is 1 either way.
        if (*message == TypeId('o', 'r', 'i', 'o'))
        {
            ++m_Count;
            // The sender is the name given with SetName ('ornt' below), copied because the check
            // comes after the call has ended.
            m_Sender = *sender;
        }
        return 1;
    }
    RefHolder m_Holder;
    int m_Count = 0;
    TypeId m_Sender;
};

/// Drives filter stage 3 to the sample (ten samples leave 0.01^10 of the old value).
void Settle(OrientationTracker& tracker, const Vector3& sample)
{
    for (int i = 0; i < 10; ++i)
        tracker.AddSample(sample);
}

TEST(OrientationTrackerTest, TheFilterStagesKeepTheirShareOfThePast)
{
    OrientationTracker tracker;
    for (int i = 0; i < 10; ++i)
        tracker.AddSample(Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(tracker.GetFiltered(0), Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(tracker.GetFiltered(1).y, -(1.0f - std::pow(0.1f, 10.0f)));

    OrientationTracker one;
    one.AddSample(Vector3(2.0f, 0.0f, 0.0f));
    // One sample of 2 on a zero start shows the shares: stage 1 keeps 0.1 of the past and gives
    // 0.9 * 2 = 1.8, stage 2 keeps 0.03 and gives 1.94, stage 3 keeps 0.01 and gives 1.98.
    EXPECT_FLOAT_EQ(one.GetFiltered(1).x, 1.8f);
    EXPECT_FLOAT_EQ(one.GetFiltered(2).x, 1.94f);
    EXPECT_FLOAT_EQ(one.GetFiltered(3).x, 1.98f);
    EXPECT_EQ(one.GetFiltered(7), Vector3());
}

struct OrientationCase
{
    Vector3 gravity;
    int orientation;
};

TEST(OrientationTrackerTest, GravityPicksTheOrientationAndAllowedOnesAreTold)
{
    // The larger of x and y decides by its sign: +x gives 2, -x gives 0, +y gives 3, -y gives 1.
    // In the last row z is as large as x, so the tracker stays at 1, where it starts.
    const OrientationCase cases[] = {
        {Vector3(0.9f, 0.2f, -0.1f), 2},  {Vector3(-0.9f, 0.2f, -0.1f), 0}, {Vector3(0.2f, 0.9f, -0.1f), 3},
        {Vector3(0.2f, -0.9f, -0.1f), 1}, {Vector3(0.5f, 0.5f, 0.0f), 3},   // a tie goes to the y axis
        {Vector3(0.9f, 0.0f, 0.9f), 1},   // face down: the current orientation stays
    };
    for (const OrientationCase& c : cases)
    {
        OrientationTracker tracker;
        tracker.SetName(TypeId('o', 'r', 'n', 't'));
        for (int i = 0; i < 4; ++i)
            tracker.SetAllowed(i, true);
        OrientationListener listener;
        // The owner must be set for a message sent through the holder to reach this listener's
        // HandleMessage.
        listener.m_Holder.owner = &listener;
        listener.m_Holder.Assign(&tracker, kRefWeak);
        Settle(tracker, c.gravity);
        tracker.Update();
        EXPECT_EQ(tracker.GetOrientation(), c.orientation) << c.gravity.x << "," << c.gravity.y;
        // Told on every frame whose candidate is allowed, changed or not.
        EXPECT_EQ(listener.m_Count, 1);
        EXPECT_EQ(listener.m_Sender, TypeId('o', 'r', 'n', 't'));
        tracker.Update();
        EXPECT_EQ(listener.m_Count, 2);
        // The listener is destroyed before the tracker, so its holder is taken off the tracker
        // first.
        listener.m_Holder.Unlink(kRefWeak);
    }
}

TEST(OrientationTrackerTest, ANotAllowedOrientationIsNotTakenAndNobodyIsTold)
{
    OrientationTracker tracker;
    OrientationListener listener;
    listener.m_Holder.owner = &listener;
    listener.m_Holder.Assign(&tracker, kRefWeak);
    Settle(tracker, Vector3(0.9f, 0.2f, -0.1f));
    tracker.Update();  // nothing allowed at construction
    EXPECT_EQ(tracker.GetOrientation(), 1);
    // Gravity asks for 2 here, so allowing 0 changes nothing: the tracker does not fall back to
    // another allowed orientation.
    tracker.SetAllowed(0, true);
    tracker.Update();
    EXPECT_EQ(tracker.GetOrientation(), 1);
    EXPECT_EQ(listener.m_Count, 0);
    listener.m_Holder.Unlink(kRefWeak);
}

TEST(OrientationTrackerTest, RecordingKeepsTheLastHundredAndEightySamples)
{
    OrientationTracker tracker;
    tracker.SetRecording(true);
    for (int i = 1; i <= 200; ++i)
    {
        tracker.AddSample(Vector3(float(i), 0.0f, 0.0f));
        tracker.Update();
    }
    // The count runs on to 200 while the storage wraps after 180 slots: sample 181 overwrites slot
    // 0, sample 200 lands in slot 19, and slot 20 still holds sample 21.
    EXPECT_EQ(tracker.GetHistoryCount(), 200);
    EXPECT_EQ(tracker.GetHistory(0).x, 181.0f);
    EXPECT_EQ(tracker.GetHistory(19).x, 200.0f);
    EXPECT_EQ(tracker.GetHistory(20).x, 21.0f);
}

TEST(PlatformRequestMailboxTest, AResultIsTakenOnce)
{
    KestTestMailbox mailbox;
    EXPECT_EQ(*mailbox.GetType(), TypeId('p', 'n', 'g', 'u'));
    int value = -1;
    KestString text("untouched");
    // With no result waiting, TakeResult answers false and leaves both outputs as they were.
    EXPECT_FALSE(mailbox.TakeResult(value, text));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(mailbox.Request());
    EXPECT_EQ(mailbox.GetState(), PlatformRequestMailbox::kRequested);
    EXPECT_EQ(mailbox.SetResult(7, "abc"), 2);
    EXPECT_TRUE(mailbox.TakeResult(value, text));
    EXPECT_EQ(value, 7);
    EXPECT_STREQ(text.CStr(), "abc");
    EXPECT_EQ(mailbox.GetState(), PlatformRequestMailbox::kIdle);
    EXPECT_FALSE(mailbox.TakeResult(value, text));
}

TEST(ScopedInputSourceTest, TheSourceIsSetForTheScopeAndPutBack)
{
    KestTestEngine engine;
    engine.IO().SetCurrentSource(1);
    {
        // Each guard puts back the source it found, not a fixed one, so nesting gives 1, 3, 5, 3,
        // 1. This form is given no input system, yet acts on the engine's.
        ScopedInputSource guard(3);
        EXPECT_EQ(engine.IO().GetCurrentSource(), 3);
        {
            ScopedInputSource inner(&engine.IO(), 5);
            EXPECT_EQ(engine.IO().GetCurrentSource(), 5);
        }
        EXPECT_EQ(engine.IO().GetCurrentSource(), 3);
    }
    EXPECT_EQ(engine.IO().GetCurrentSource(), 1);
}

TEST(InputDeviceTest, KeyboardAndJoystickCarryTheirTypeNames)
{
    KestTestKeyboard keyboard;
    EXPECT_EQ(keyboard.GetTypeName().id.code, Fnv1aString("KestKeyboard"));
    // Init succeeds although no keyboard is attached, and the text is then an empty string, not
    // null.
    EXPECT_TRUE(keyboard.Init());
    EXPECT_FALSE(keyboard.IsAttached());
    EXPECT_STREQ(keyboard.GetText(), "");
    EXPECT_EQ(KestJoystick::StaticTypeName().id.code, Fnv1aString("KestJoystick"));
}
} // namespace
