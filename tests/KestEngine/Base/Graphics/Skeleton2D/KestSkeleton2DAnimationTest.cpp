// The 2D skeleton runtime's animation side: timelines and their curves, events across
// loops, and the animation state's tracks (queueing with delays, completion, listener
// calls, mixing).

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string DataPath(const char* name)
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestEngine/Base/Graphics/Skeleton2D/data/" + name;
}

/// y of the cubic bezier (0,0) (x1,y1) (x2,y2) (1,1) at the given x, solved by bisection.
double BezierAt(double x1, double y1, double x2, double y2, double x)
{
    auto at = [](double p1, double p2, double s) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    double low = 0, high = 1;
    for (int i = 0; i < 60; ++i)
    {
        const double middle = (low + high) / 2;
        (at(x1, x2, middle) < x ? low : high) = middle;
    }
    return at(y1, y2, (low + high) / 2);
}

struct Call
{
    int track;
    int kind;
    std::string event;  // event name for kind 3
    int loopCount;
    bool fromEntry;
};

std::vector<Call> g_Calls;
/// When set, a complete call switches the track to this animation.
const char* g_SwitchOnComplete = nullptr;

void StateListener(KestSkelAnimationState* state, int track, int kind, const KestSkelEvent* event, int loopCount)
{
    g_Calls.push_back({track, kind, event && event->data ? event->data->name : "", loopCount, false});
    if (kind == kKestSkelEventComplete && g_SwitchOnComplete)
        state->SetAnimationByName(track, g_SwitchOnComplete, true);
}

void EntryListener(KestSkelAnimationState*, int track, int kind, const KestSkelEvent* event, int loopCount)
{
    g_Calls.push_back({track, kind, event && event->data ? event->data->name : "", loopCount, true});
}

class Skeleton2DAnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        g_SwitchOnComplete = nullptr;
        KestSkelHost none = {nullptr, nullptr, nullptr};
        KestSkelSetHost(none);
        m_Atlas.reset(KestSkelAtlas::CreateFromFile(DataPath("hero.atlas").c_str()));
        ASSERT_TRUE(m_Atlas);
        KestSkelJson json(m_Atlas.get());
        m_Data.reset(json.ReadSkeletonDataFile(DataPath("hero.json").c_str()));
        ASSERT_TRUE(m_Data) << json.GetError();
        m_Skeleton.reset(new KestSkelSkeleton(m_Data.get()));
        m_StateData.reset(KestSkelAnimationStateData::Create(m_Data.get()));
        m_State.reset(KestSkelAnimationState::Create(m_StateData.get()));
        m_State->listener = &StateListener;
        m_Walk = m_Data->FindAnimation("walk");
        m_Idle = m_Data->FindAnimation("idle");
        ASSERT_TRUE(m_Walk && m_Idle);
    }

    void Frame(float step)
    {
        m_State->Update(step);
        m_State->Apply(*m_Skeleton);
    }

    KestSkelBone& Bone(const char* name) { return *m_Skeleton->FindBone(name); }

    std::unique_ptr<KestSkelAtlas> m_Atlas;
    std::unique_ptr<KestSkelData> m_Data;
    std::unique_ptr<KestSkelSkeleton> m_Skeleton;
    std::unique_ptr<KestSkelAnimationStateData> m_StateData;
    std::unique_ptr<KestSkelAnimationState> m_State;
    const KestSkelAnimation* m_Walk = nullptr;
    const KestSkelAnimation* m_Idle = nullptr;
};

std::string Describe(const std::vector<Call>& calls)
{
    static const char* const kKinds[] = {"start", "end", "complete", "event"};
    std::string text;
    for (const Call& call : calls)
    {
        if (!text.empty())
            text += " ";
        text += call.fromEntry ? "entry:" : "";
        text += (call.kind >= 0 && call.kind < 4) ? kKinds[call.kind] : "?";
        if (call.kind == kKestSkelEventEvent)
            text += ":" + call.event;
        if (call.kind == kKestSkelEventComplete)
            text += ":" + std::to_string(call.loopCount);
    }
    return text;
}
}  // namespace

TEST_F(Skeleton2DAnimationTest, TimelinesAtChosenTimes)
{
    const double bezierQuarter = BezierAt(0.25, 0, 0.75, 1, 0.25);
    const double bezierThreeQuarters = BezierAt(0.25, 0, 0.75, 1, 0.75);
    struct Case
    {
        float time;
        bool loop;
        float hipRotation;  // setup 90 + keyed: linear 0 -> 40, stepped 40 until 80 at 1
        double armEase;     // eased 0..1 of the translate keys
        float scaleFactor;  // linear 1 -> 2 (x) and 1 -> 3 (y), times setup scale
        float colour;       // linear 1 -> 0
        const char* attachment;
    };
    const Case cases[] = {
        {0.25f, false, 110, bezierQuarter, 0.25f, 0.75f, "head"},
        {0.5f, false, 130, 0.5, 0.5f, 0.5f, "head2"},
        {0.6f, false, 130, BezierAt(0.25, 0, 0.75, 1, 0.6), 0.6f, 0.4f, "head2"},
        {0.75f, false, 130, bezierThreeQuarters, 0.75f, 0.25f, nullptr},
        {1.5f, false, 170, 1, 1, 0, nullptr},     // past the end: the last keys
        {1.25f, true, 110, bezierQuarter, 0.25f, 0.75f, "head"},  // looping wraps
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "time " << c.time << (c.loop ? " looped" : ""));
        m_Skeleton->SetToSetupPose();
        m_Walk->Apply(*m_Skeleton, -1, c.time, c.loop, nullptr);
        EXPECT_NEAR(c.hipRotation, Bone("hip").rotation, 1e-3);
        // The bezier is sampled in ten steps: close to the exact curve, not equal.
        EXPECT_NEAR(5 + 10 * c.armEase, Bone("arm").x, 0.1);
        EXPECT_NEAR(-10 * c.armEase, Bone("arm").y, 0.1);
        EXPECT_NEAR(2 * (1 + c.scaleFactor), Bone("arm").scaleX, 1e-4);
        EXPECT_NEAR(1 * (1 + 2 * c.scaleFactor), Bone("arm").scaleY, 1e-4);
        const KestSkelSlot& head = *m_Skeleton->FindSlot("head");
        EXPECT_NEAR(c.colour, head.r, 1e-4);
        EXPECT_NEAR(c.colour, head.a, 1e-4);
        if (c.attachment)
            EXPECT_EQ(m_Skeleton->GetAttachment("head", c.attachment), head.attachment);
        else
            EXPECT_EQ(nullptr, head.attachment);
    }
    // The ease-in-out curve is slow at the ends.
    EXPECT_LT(bezierQuarter, 0.2);
    EXPECT_GT(bezierThreeQuarters, 0.8);

    // Before the first key nothing is touched; half mixed moves half way.
    m_Skeleton->SetToSetupPose();
    m_Walk->Mix(*m_Skeleton, -1, 0.25f, false, nullptr, 0.5f);
    EXPECT_NEAR(100, Bone("hip").rotation, 1e-3);
    EXPECT_NEAR(0.875f, m_Skeleton->FindSlot("head")->r, 1e-4);
}

TEST_F(Skeleton2DAnimationTest, RotationTakesTheShortWayRound)
{
    const std::string json = R"({
        "bones": [ { "name": "root" }, { "name": "b", "parent": "root", "rotation": 10 } ],
        "animations": { "turn": { "bones": { "b": { "rotate": [
            { "time": 0, "angle": 160 }, { "time": 1, "angle": -160 } ] } } } }
    })";
    KestSkelJson reader(nullptr);
    std::unique_ptr<KestSkelData> data(reader.ReadSkeletonData(json.c_str(), json.size()));
    ASSERT_TRUE(data) << reader.GetError();
    KestSkelSkeleton skeleton(data.get());
    // 160 to -160 is 40 degrees through 180, not 320 back through 0.
    data->animations[0]->Apply(skeleton, -1, 0.5f, false, nullptr);
    const float rotation = skeleton.bones[1].rotation;
    EXPECT_NEAR(0, std::remainder(rotation - 190.0f, 360.0f), 1e-3) << rotation;
}

TEST_F(Skeleton2DAnimationTest, EventsFireOncePerPassAcrossLoops)
{
    KestSkelTrackEntry* entry = m_State->SetAnimation(0, m_Walk, true);
    ASSERT_TRUE(entry);
    for (int i = 0; i < 8; ++i)
        Frame(0.25f);
    EXPECT_EQ("start event:step event:step event:shout event:step complete:1 event:step event:shout event:step complete:2",
              Describe(g_Calls));
    // Keyed values override the event's defaults.
    const KestSkelTimeline& events = m_Walk->timelines.back();
    ASSERT_EQ(KestSkelTimelineKind::Event, events.kind);
    EXPECT_EQ(1, events.events[0].intValue);
    EXPECT_EQ("left", events.events[0].stringValue);
    EXPECT_EQ(7, events.events[1].intValue);
    EXPECT_EQ("right", events.events[1].stringValue);
    EXPECT_FLOAT_EQ(0.5f, events.events[1].floatValue);

    // Straight through the animation's own call: a wrap reports the tail, then the head.
    std::vector<const KestSkelEvent*> fired;
    m_Walk->Apply(*m_Skeleton, 0.75f, 1.25f, true, &fired);
    ASSERT_EQ(2u, fired.size());
    EXPECT_EQ("shout", fired[0]->data->name);
    EXPECT_FLOAT_EQ(0, fired[1]->time);
}

TEST_F(Skeleton2DAnimationTest, NonLoopingEntryCompletesOnceThenLeavesItsTrackHoldingItsPose)
{
    KestSkelTrackEntry* entry = m_State->SetAnimation(0, m_Walk, false);
    ASSERT_TRUE(entry);
    entry->listener = &EntryListener;
    for (int i = 0; i < 4; ++i)
        Frame(0.25f);
    // The entry's own listener hears each call before the state's.
    EXPECT_EQ("start entry:event:step event:step entry:event:step event:step entry:event:shout event:shout "
              "entry:complete:1 complete:1",
              Describe(g_Calls));
    // Shown to its end: still current for this frame.
    EXPECT_EQ(entry, m_State->GetCurrent(0));
    g_Calls.clear();
    // The next update ends it (nothing is queued behind it); the pose stays at its end.
    for (int i = 0; i < 3; ++i)
        Frame(0.25f);
    EXPECT_EQ("entry:end end", Describe(g_Calls));
    EXPECT_EQ(nullptr, m_State->GetCurrent(0));
    EXPECT_NEAR(170, Bone("hip").rotation, 1e-3);
}

TEST_F(Skeleton2DAnimationTest, QueuedEntryStartsAfterItsDelay)
{
    KestSkelTrackEntry* walk = m_State->SetAnimation(0, m_Walk, false);
    KestSkelTrackEntry* idle = m_State->AddAnimation(0, m_Idle, true, 0);
    ASSERT_TRUE(walk && idle);
    // Delay 0 means "when the one before ends": its duration minus the mix (none here).
    EXPECT_FLOAT_EQ(1, idle->delay);
    EXPECT_EQ(idle, walk->next);
    for (int i = 0; i < 4; ++i)
    {
        Frame(0.25f);
        EXPECT_EQ(walk, m_State->GetCurrent(0)) << "frame " << i;
    }
    g_Calls.clear();
    m_State->Update(0.25f);
    EXPECT_EQ(idle, m_State->GetCurrent(0));
    EXPECT_FLOAT_EQ(0, idle->time);
    EXPECT_EQ("end start", Describe(g_Calls));
    m_State->Apply(*m_Skeleton);
    EXPECT_NEAR(0, Bone("hip").rotation, 1e-3);
    // The idle animation's draw order puts the glow first.
    EXPECT_EQ(m_Skeleton->FindSlot("glow"), m_Skeleton->drawOrder[0]);
    EXPECT_EQ(m_Skeleton->FindSlot("body"), m_Skeleton->drawOrder[1]);
}

TEST_F(Skeleton2DAnimationTest, AddAnimationDelayRule)
{
    m_StateData->defaultMix = 0.25f;
    struct Case
    {
        float given;
        float expected;
    };
    // <= 0: added to the previous entry's duration minus the mix; > 0: as given.
    const Case cases[] = {{0, 0.75f}, {-0.25f, 0.5f}, {0.3f, 0.3f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given);
        m_State->SetAnimation(0, m_Walk, false);
        KestSkelTrackEntry* entry = m_State->AddAnimation(0, m_Idle, false, c.given);
        ASSERT_TRUE(entry);
        EXPECT_FLOAT_EQ(c.expected, entry->delay);
    }
    // On an empty track the entry is current at once, without delay.
    KestSkelTrackEntry* first = m_State->AddAnimationByName(2, "walk", true, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, m_State->GetCurrent(2));
    EXPECT_FLOAT_EQ(0, first->delay);
    EXPECT_EQ(3u, m_State->tracks.size());
    EXPECT_EQ(nullptr, m_State->GetCurrent(1));
}

TEST_F(Skeleton2DAnimationTest, MixingBlendsFromThePreviousEntry)
{
    ASSERT_TRUE(m_StateData->SetMix("walk", "idle", 0.5f));
    EXPECT_FLOAT_EQ(0.5f, m_StateData->GetMix(m_Walk, m_Idle));
    EXPECT_FLOAT_EQ(0, m_StateData->GetMix(m_Idle, m_Walk));
    m_State->SetAnimation(0, m_Walk, true);
    Frame(0.25f);
    EXPECT_NEAR(110, Bone("hip").rotation, 1e-3);

    KestSkelTrackEntry* idle = m_State->SetAnimationByName(0, "idle", true);
    ASSERT_TRUE(idle);
    ASSERT_TRUE(idle->previous);
    EXPECT_FLOAT_EQ(0.5f, idle->mixDuration);
    // Walk at 0.5 poses 130; idle (0) is mixed in half way.
    Frame(0.25f);
    EXPECT_NEAR(65, Bone("hip").rotation, 1e-3);
    // Mix done: idle alone, and the walk entry is let go.
    Frame(0.25f);
    EXPECT_NEAR(0, Bone("hip").rotation, 1e-3);
    EXPECT_EQ(nullptr, idle->previous);
}

TEST_F(Skeleton2DAnimationTest, TimeScalesAndTrackLimits)
{
    KestSkelTrackEntry* entry = m_State->SetAnimation(0, m_Walk, true);
    entry->timeScale = 2;
    m_State->timeScale = 0.5f;
    m_State->Update(0.25f);
    EXPECT_FLOAT_EQ(0.25f, entry->time);

    EXPECT_EQ(nullptr, m_State->GetCurrent(-1));
    EXPECT_EQ(nullptr, m_State->GetCurrent(7));
    KestTestLog log;
    EXPECT_EQ(nullptr, m_State->SetAnimation(-1, m_Walk, true));
    EXPECT_EQ(nullptr, m_State->SetAnimationByName(0, "run", true));
    EXPECT_TRUE(log.Contains("unknown animation \"run\""));
    EXPECT_EQ(nullptr, m_State->AddAnimation(0, nullptr, true, 0));
    EXPECT_EQ(entry, m_State->GetCurrent(0));

    g_Calls.clear();
    m_State->ClearTrack(0);
    EXPECT_EQ(nullptr, m_State->GetCurrent(0));
    EXPECT_EQ("end", Describe(g_Calls));
    m_State->ClearTracks();
    m_State->ClearTrack(40);
}

TEST_F(Skeleton2DAnimationTest, ListenerMayReplaceTheEntryItIsToldAbout)
{
    g_SwitchOnComplete = "idle";
    m_State->SetAnimation(0, m_Walk, false);
    for (int i = 0; i < 6; ++i)
        Frame(0.25f);
    ASSERT_TRUE(m_State->GetCurrent(0));
    EXPECT_EQ(m_Idle, m_State->GetCurrent(0)->animation);
    EXPECT_EQ("start event:step event:step event:shout complete:1 end start", Describe(g_Calls));
}

TEST_F(Skeleton2DAnimationTest, IkTimelineSetsMixAndBend)
{
    const KestSkelAnimation* crouch = m_Data->FindAnimation("crouch");
    ASSERT_TRUE(crouch);
    m_Skeleton->SetToSetupPose();
    crouch->Apply(*m_Skeleton, -1, 0, false, nullptr);
    KestSkelIkConstraint& ik = *m_Skeleton->FindIkConstraint("legIK");
    EXPECT_EQ(-1, ik.bendDirection);
    EXPECT_FLOAT_EQ(1, ik.mix);
    m_Skeleton->UpdateWorldTransform();
    EXPECT_LT(Bone("lower").worldX, -20);
    crouch->Apply(*m_Skeleton, -1, 0.25f, false, nullptr);
    EXPECT_FLOAT_EQ(0.5f, ik.mix);
    // The setup pose brings the constraint's own values back.
    m_Skeleton->SetBonesToSetupPose();
    EXPECT_EQ(1, ik.bendDirection);
}

TEST_F(Skeleton2DAnimationTest, EventKeysBeforeTimeZeroAreNeverReadPastTheirEnd)
{
    // A lone event key at a negative time: after a loop wraps, nothing may be read beyond it.
    const std::string json = R"({
        "bones": [ { "name": "root" } ],
        "events": { "hit": {} },
        "animations": { "swing": {
            "bones": { "root": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } },
            "events": [ { "time": -2, "name": "hit" } ] } }
    })";
    KestSkelJson reader(nullptr);
    std::unique_ptr<KestSkelData> data(reader.ReadSkeletonData(json.c_str(), json.size()));
    ASSERT_TRUE(data) << reader.GetError();
    KestSkelSkeleton skeleton(data.get());
    const KestSkelAnimation& swing = *data->animations[0];
    ASSERT_FLOAT_EQ(1, swing.duration);
    std::vector<const KestSkelEvent*> fired;
    swing.Apply(skeleton, 0.9f, 1.1f, true, &fired);
    swing.Apply(skeleton, 1.5f, 0.5f, false, &fired);
    EXPECT_TRUE(fired.empty());
}

TEST_F(Skeleton2DAnimationTest, HugeKeyedAnglesStillEndTheFrame)
{
    // Subtracting whole turns no longer changes angles this large: the pose must still finish.
    const std::string json = R"({
        "bones": [ { "name": "root" }, { "name": "b", "parent": "root", "rotation": 1e20 } ],
        "animations": { "spin": { "bones": { "b": { "rotate": [
            { "time": 0, "angle": 0 }, { "time": 1, "angle": 3e30 } ] } } } }
    })";
    KestSkelJson reader(nullptr);
    std::unique_ptr<KestSkelData> data(reader.ReadSkeletonData(json.c_str(), json.size()));
    ASSERT_TRUE(data) << reader.GetError();
    KestSkelSkeleton skeleton(data.get());
    const KestSkelAnimation& spin = *data->animations[0];
    spin.Apply(skeleton, -1, 0.5f, false, nullptr);
    spin.Apply(skeleton, -1, 2.0f, false, nullptr);
    skeleton.UpdateWorldTransform();
    EXPECT_TRUE(std::isfinite(skeleton.bones[1].rotation));
    EXPECT_TRUE(std::isfinite(skeleton.bones[1].m00));
}
