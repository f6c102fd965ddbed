/*
 * Exercises timers that turn a frame's delta into a scaled step and announce it to the nodes bound
 * to them. Controls attached to a timer multiply into its factor, Update stores delta times factor
 * as the step, and a positive step goes out as a 'time' message to the bound nodes, newest binding
 * first. Receivers may bind, unbind or delete nodes while the message is going round. Bindings
 * made inside a loader scope are held by a batch and take no part until it is published. The last
 * tests cover tick conversion and a control without an engine.
 */
#include "KestEngine/Base/Misc/KestTimer.h"

#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const TypeId kTime('t', 'i', 'm', 'e');

/// A node bound to a timer that counts its 'time' messages.
class TimedNode : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        if (*message != kTime)
            return 0;
        ++m_Count;
        m_LastSender = *sender;
        // -1 marks a message that came while the link had no timer; it cannot be taken for a sent
        // step, since those are positive.
        m_LastStep = m_Link.GetTimer() ? m_Link.GetTimer()->GetStep() : -1.0f;
        if (m_Order)
            m_Order->push_back(m_Id);
        // Runs last, so the count and the order are already recorded when the callback changes
        // bindings.
        if (m_OnTime)
            m_OnTime();
        return 1;
    }

    // Goes with the node, and the binding with it, which the tests that delete bound nodes depend
    // on.
    KestTimerLink m_Link;
    int m_Count = 0;
    int m_Id = 0;
    TypeId m_LastSender;
    float m_LastStep = 0.0f;
    std::vector<int>* m_Order = nullptr;
    std::function<void()> m_OnTime;
};

class KestTimerTest : public ::testing::Test
{
protected:
    KestTestEngine m_Engine;
};

TEST_F(KestTimerTest, ControlsScaleTheStepAndBoundNodesReceiveTimeFromTheTimer)
{
    KestTimer* timer = m_Engine.GetTimer(4);
    timer->SetName(TypeId('t', 'm', '0', '4'));
    TimedNode node;
    node.m_Link.Bind(timer, &node);
    TimeScaleControl half, quarter;
    half.SetScale(0.5f);
    quarter.SetScale(0.5f);
    half.SetAffectsTimer(4, true);
    quarter.SetAffectsTimer(4, true);

    timer->Update(0.02f);
    // Both controls hold 0.5 and their factors multiply: 0.5 * 0.5 = 0.25, and 0.02 * 0.25 =
    // 0.005.
    EXPECT_FLOAT_EQ(timer->GetFactor(), 0.25f);
    EXPECT_FLOAT_EQ(timer->GetStep(), 0.005f);
    ASSERT_EQ(node.m_Count, 1);
    EXPECT_EQ(node.m_LastSender, TypeId('t', 'm', '0', '4'));
    EXPECT_FLOAT_EQ(node.m_LastStep, 0.005f);
}

struct StepCase
{
    float scale;
    bool paused;
    float dt;
    float step;
    bool sends;
};

TEST_F(KestTimerTest, OnlyAPositiveStepSendsTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const StepCase cases[] = {
        {1.0f, false, 0.02f, 0.02f, true},
        {2.0f, false, 0.01f, 0.02f, true},
        {-1.0f, false, 0.02f, -0.02f, false},  // a negative scale runs time backwards: silent
        {0.0f, false, 0.02f, 0.0f, false},
        {1.0f, true, 0.02f, 0.0f, false},      // a paused control makes the factor 0
        {1.0f, false, 0.0f, 0.0f, false},      // the first frame has no delta
    };
    for (const StepCase& c : cases)
    {
        // Made inside the loop, so it leaves timer 9 at the end of each case and its scale does
        // not multiply into the next.
        TimeScaleControl control;
        control.SetScale(c.scale);
        if (c.paused)
            control.Pause();
        control.SetAffectsTimer(9, true);
        TimedNode node;
        node.m_Link.Bind(m_Engine.GetTimer(9), &node);
        m_Engine.GetTimer(9)->Update(c.dt);
        EXPECT_FLOAT_EQ(m_Engine.GetTimer(9)->GetStep(), c.step) << "scale " << c.scale;
        EXPECT_EQ(node.m_Count, c.sends ? 1 : 0) << "scale " << c.scale << " paused " << c.paused;
    }
    TimedNode node;
    node.m_Link.Bind(m_Engine.GetTimer(9), &node);
    // With the controls gone the factor is 1 and the step is NaN. NaN > 0 is false, so the check
    // must ask for a positive step, not rule out zero and below.
    m_Engine.GetTimer(9)->Update(nan);
    EXPECT_EQ(node.m_Count, 0);
}

TEST_F(KestTimerTest, PausingAControlSilencesOnlyTheTimersItAffects)
{
    TimeScaleControl control;
    control.SetAffectsTimer(3, true);
    TimedNode onThree, onZero;
    onThree.m_Link.Bind(m_Engine.GetTimer(3), &onThree);
    onZero.m_Link.Bind(m_Engine.GetTimer(0), &onZero);

    control.Pause();
    m_Engine.GetTimer(3)->Update(0.02f);
    m_Engine.GetTimer(0)->Update(0.02f);
    EXPECT_EQ(m_Engine.GetTimer(3)->GetFactor(), 0.0f);
    EXPECT_EQ(onThree.m_Count, 0);
    EXPECT_EQ(onZero.m_Count, 1);

    control.Resume();
    m_Engine.GetTimer(3)->Update(0.02f);
    EXPECT_EQ(onThree.m_Count, 1);
}

TEST_F(KestTimerTest, DisabledTimerKeepsItsLastFiguresAndSendsNothing)
{
    KestTimer* timer = m_Engine.GetTimer(2);
    TimeScaleControl control;
    control.SetScale(0.5f);
    control.SetAffectsTimer(2, true);
    TimedNode node;
    node.m_Link.Bind(timer, &node);
    timer->Update(0.04f);
    timer->Disable();
    control.SetScale(3.0f);
    // Skipped as a whole: neither the delta nor the new scale reaches the stored figures, which
    // stay at 0.04 * 0.5 = 0.02.
    timer->Update(0.1f);
    EXPECT_FLOAT_EQ(timer->GetStep(), 0.02f);
    EXPECT_FLOAT_EQ(timer->GetFactor(), 0.5f);
    EXPECT_EQ(node.m_Count, 1);
    timer->Enable();
    timer->Update(0.1f);
    // Only this frame's delta counts, 0.1 * 3 = 0.3; time passed while disabled is not made up.
    EXPECT_FLOAT_EQ(timer->GetStep(), 0.3f);
    EXPECT_EQ(node.m_Count, 2);
}

TEST_F(KestTimerTest, AffectedTimersListEachControlOnceAndLoseItWhenItGoes)
{
    std::unique_ptr<TimeScaleControl> control(new TimeScaleControl());
    control->SetAffectsTimer(5, true);
    control->SetAffectsTimer(5, true);
    EXPECT_EQ(m_Engine.GetTimer(5)->CountControl(control.get()), 1);
    control->SetAffectsTimer(5, false);
    EXPECT_EQ(m_Engine.GetTimer(5)->CountControl(control.get()), 0);

    // Indexes outside 0-31 change nothing (timer 0 stands for every bad index elsewhere).
    control->SetAffectsTimer(32, true);
    control->SetAffectsTimer(-1, true);
    EXPECT_FALSE(control->AffectsTimer(32));
    // GetTimer turns a bad index into timer 0, so without a range check of its own the control
    // would have landed there.
    EXPECT_EQ(m_Engine.GetTimer(0)->GetControlCount(), 0u);

    control->SetAffectsTimer(1, true);
    control->SetAffectsTimer(7, true);
    EXPECT_EQ(m_Engine.GetTimer(1)->GetControlCount(), 1u);
    control.reset();
    EXPECT_EQ(m_Engine.GetTimer(1)->GetControlCount(), 0u);
    EXPECT_EQ(m_Engine.GetTimer(7)->GetControlCount(), 0u);
}

TEST_F(KestTimerTest, OutOfRangeTimerNumbersGiveTimerZero)
{
    for (int index : {32, 40, -1, -100})
        EXPECT_EQ(m_Engine.GetTimer(index), m_Engine.GetTimer(0)) << index;
    EXPECT_NE(m_Engine.GetTimer(31), m_Engine.GetTimer(0));
}

TEST_F(KestTimerTest, NodesAreToldNewestBindingFirstAndHoldersWithoutOwnerAreSkipped)
{
    std::vector<int> order;
    TimedNode a, b, c;
    a.m_Id = 1;
    b.m_Id = 2;
    c.m_Id = 3;
    for (TimedNode* n : {&a, &b, &c})
    {
        n->m_Order = &order;
        n->m_Link.Bind(m_Engine.GetTimer(6), n);
    }
    RefHolder ownerless;
    ownerless.Assign(m_Engine.GetTimer(6), kRefStrong);
    m_Engine.GetTimer(6)->Update(0.01f);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    ownerless.Unlink(kRefStrong);

    // Rebinding releases the old link first.
    b.m_Link.Bind(m_Engine.GetTimer(8), &b);
    order.clear();
    m_Engine.GetTimer(6)->Update(0.01f);
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST_F(KestTimerTest, ReceiversChangingTheBindingsDuringTheBroadcastDoNotBreakIt)
{
    // Five nodes, told 5, 4, 3, 2, 1. Node 4 drops its own binding, node 3 drops node 2's
    // (the next one to be told), and node 3 destroys node 1 outright.
    KestTimer* timer = m_Engine.GetTimer(10);
    std::vector<int> order;
    // Plain pointers, because node 1 is deleted in the middle of a broadcast and the others by
    // hand at the end.
    TimedNode* nodes[5];
    for (int i = 0; i < 5; ++i)
    {
        nodes[i] = new TimedNode();
        nodes[i]->m_Id = i + 1;
        nodes[i]->m_Order = &order;
        nodes[i]->m_Link.Bind(timer, nodes[i]);
    }
    TimedNode* n1 = nodes[0];
    TimedNode* n2 = nodes[1];
    TimedNode* n3 = nodes[2];
    TimedNode* n4 = nodes[3];
    n4->m_OnTime = [n4]() { n4->m_Link.Unbind(); };
    // n1 is captured by reference so that the callback can clear it after the delete; n2 and n3
    // are copied.
    n3->m_OnTime = [n2, n3, &n1]() {
        n2->m_Link.Unbind();
        delete n1;
        n1 = nullptr;
        n3->m_OnTime = nullptr;
    };
    timer->Update(0.01f);
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(n2->m_Count, 0);

    // What is left bound keeps being told, once each.
    order.clear();
    timer->Update(0.01f);
    EXPECT_EQ(order, (std::vector<int>{5, 3}));
    delete n2;
    delete n3;
    delete n4;
    // Node 5 has no name of its own; node 1 is already gone, so nodes[0] must not be touched.
    delete nodes[4];
}

TEST_F(KestTimerTest, ANodeBoundDuringTheBroadcastIsToldFromTheNextFrame)
{
    KestTimer* timer = m_Engine.GetTimer(11);
    TimedNode late, early;
    early.m_Link.Bind(timer, &early);
    early.m_OnTime = [&]() { late.m_Link.Bind(timer, &late); };
    timer->Update(0.01f);
    // New bindings go to the front of the order, which this broadcast has already passed.
    EXPECT_EQ(late.m_Count, 0);
    early.m_OnTime = nullptr;
    timer->Update(0.01f);
    EXPECT_EQ(late.m_Count, 1);
    EXPECT_EQ(early.m_Count, 2);
}

TEST_F(KestTimerTest, NodesALoaderBindsAreSteppedOnlyOnceItsBatchIsPublished)
{
    KestTimer* timer = m_Engine.GetTimer(12);
    KestStrongRef<KestLoadBatch> batch(new KestLoadBatch());
    TimedNode* built[3] = {};
    std::atomic<bool> done{false};
    // The loader builds and binds while the main thread steps the timer: nothing it binds is
    // told (the thread checker would see the race otherwise).
    std::thread loader([&]() {
        // Bindings made on this thread while the scope lives go to the batch instead of the
        // timer's broadcast.
        KestLoaderScope scope(batch.Get());
        for (TimedNode*& node : built)
        {
            node = new TimedNode();
            node->m_Link.Bind(timer, node);
            // HandleMessage writes this field too, so a message at this moment would be a data
            // race.
            node->m_LastStep = 5.0f;  // still being built after its binding
        }
        // Rebound to another timer and back: still held, once.
        built[1]->m_Link.Bind(m_Engine.GetTimer(13), built[1]);
        built[1]->m_Link.Bind(timer, built[1]);
        // One goes before the load ends: its held binding goes with it.
        delete built[2];
        built[2] = nullptr;
        done = true;
    });
    while (!done.load())
        timer->Update(0.01f);
    loader.join();
    // The end of the loader thread does not release the bindings; that takes Publish.
    timer->Update(0.01f);
    m_Engine.GetTimer(13)->Update(0.01f);
    EXPECT_EQ(built[0]->m_Count, 0);
    EXPECT_EQ(built[1]->m_Count, 0);
    EXPECT_TRUE(built[0]->m_Link.IsHeld());
    EXPECT_EQ(built[0]->m_Link.GetTimer(), timer);
    // built[0] and built[1]; the three Bind calls of built[1] count once, and built[2] took its
    // entry along.
    EXPECT_EQ(batch->GetHeldTimerLinkCount(), 2u);

    // Bound again on the main thread, a node leaves the batch and is told at once.
    TimedNode mainBound;
    {
        // The scope decides, not the thread: here the main thread makes a held binding.
        KestLoaderScope scope(batch.Get());
        mainBound.m_Link.Bind(timer, &mainBound);
    }
    mainBound.m_Link.Bind(timer, &mainBound);
    EXPECT_FALSE(mainBound.m_Link.IsHeld());
    EXPECT_EQ(batch->GetHeldTimerLinkCount(), 2u);
    timer->Update(0.01f);
    EXPECT_EQ(mainBound.m_Count, 1);
    EXPECT_EQ(built[0]->m_Count, 0);

    batch->Publish();
    EXPECT_TRUE(batch->IsPublished());
    EXPECT_EQ(batch->GetHeldTimerLinkCount(), 0u);
    timer->Update(0.01f);
    EXPECT_EQ(built[0]->m_Count, 1);
    EXPECT_EQ(built[1]->m_Count, 1);
    EXPECT_EQ(mainBound.m_Count, 2);
    EXPECT_FALSE(built[0]->m_Link.IsHeld());
    m_Engine.GetTimer(13)->Update(0.01f);
    // Its binding to timer 13 ended with the Bind back to timer 12, so publishing does not revive
    // it.
    EXPECT_EQ(built[1]->m_Count, 1);
    delete built[0];
    delete built[1];
}

TEST(KestTimebaseTest, TicksConvertWithTheTimebase)
{
    // A 24 MHz tick: numerator 125, denominator 3 nanoseconds per tick.
    EXPECT_DOUBLE_EQ(TicksToSeconds(24000000, 125, 3), 1.0);
    EXPECT_EQ(SecondsToTicks(1.0, 125, 3), 24000000);
    EXPECT_EQ(SecondsToTicks(0.5, 1, 1), 500000000);
    // A zero term is taken as 1/1 rather than dividing by zero.
    EXPECT_DOUBLE_EQ(TicksToSeconds(1000000000, 0, 0), 1.0);
    SetTimebase(125, 3);
    EXPECT_DOUBLE_EQ(TimebaseTicksToSeconds(24000000), 1.0);
    EXPECT_EQ(TimebaseSecondsToTicks(2.0), 48000000);
    // The timebase is shared by the whole process, so it does not stay at 125/3 for later tests.
    SetTimebase(1, 1);
    EXPECT_TRUE(EnsureTimebaseReady());
}

TEST(KestTimeScaleControlTest, WithoutAnEngineAControlChangesNothingAndSaysSo)
{
    KestTestLog log;
    TimeScaleControl control;
    // TEST without the fixture: no engine exists, so there is no timer to attach to. The control's
    // own factor still works, 1 by default and 0 when paused.
    control.SetAffectsTimer(4, true);
    EXPECT_FALSE(control.AffectsTimer(4));
    EXPECT_TRUE(log.Contains("no engine"));
    EXPECT_FLOAT_EQ(control.GetFactor(), 1.0f);
    control.Pause();
    EXPECT_EQ(control.GetFactor(), 0.0f);
}
} // namespace
