// Animations of the 2D skeleton runtime: curves, timelines, animations, mix durations
// and the track-based animation state.
//
// [SECTION] Curves
// [SECTION] Timelines
// [SECTION] Animations
// [SECTION] Animation state data
// [SECTION] Animation state

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
/// Tracks beyond this are refused: an index that large is a caller's mistake, not a layer.
const int kMaxTracks = 1024;

// Brings an angle into -180..180, so a difference between two angles describes the shorter way
// round: 190 becomes -170 and -350 becomes 10. An infinite angle becomes NaN in fmod; NaN fails
// both loop tests and is returned as it is.
float WrapDegrees(float angle)
{
    // Past this, taking off 360 may leave the float unchanged and the loops below never end.
    if (!(std::fabs(angle) < 1.0e6f))
        angle = std::fmod(angle, 360.0f);
    while (angle > 180)
        angle -= 360;
    while (angle < -180)
        angle += 360;
    return angle;
}

/// Frame number (1 .. count - 1) of the first frame whose time is past time; the caller
/// has made sure frames[0] <= time < the last frame's time.
int FindNextFrame(const std::vector<float>& frames, int stride, float time)
{
    const int count = static_cast<int>(frames.size()) / stride;
    // The answer stays within low..high throughout. Starting at 1 guarantees that a previous frame
    // exists, which callers read as frame - 1.
    int low = 1, high = count - 1;
    while (low < high)
    {
        const int middle = (low + high) / 2;
        // The strict comparison puts a time that equals a key into the segment starting at that
        // key. With times 0, 1, 2, 3 and time 1, high drops to 2, then low rises to 2, and frame 2
        // is returned.
        if (frames[middle * stride] > time)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

/// Linear position of time between frame - 1 and frame, 0..1.
float FramePercent(const std::vector<float>& frames, int stride, int frame, float time)
{
    const float previousTime = frames[(frame - 1) * stride];
    const float frameTime = frames[frame * stride];
    const float span = frameTime - previousTime;
    // Two keys at the same time would divide by zero. The later key wins; a NaN span takes this
    // path too.
    if (!(span > 0))
        return 1;
    const float percent = (time - previousTime) / span;
    return percent < 0 ? 0 : (percent > 1 ? 1 : percent);
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Curves
// ---------------------------------------------------------------------------

int KestSkelTimeline::FrameStride() const
{
    // Frames lie flat in one array, each starting with its time. Rotate and flips add one value,
    // translate and scale x and y, IK its mix and bend direction, colour four channels.
    // Attachment, event and draw order frames hold only the time; their values sit in separate
    // arrays under the same frame number.
    switch (kind)
    {
    case KestSkelTimelineKind::Rotate:
    case KestSkelTimelineKind::FlipX:
    case KestSkelTimelineKind::FlipY:
        return 2;
    case KestSkelTimelineKind::Translate:
    case KestSkelTimelineKind::Scale:
    case KestSkelTimelineKind::IkConstraint:
        return 3;
    case KestSkelTimelineKind::Color:
        return 5;
    case KestSkelTimelineKind::Attachment:
    case KestSkelTimelineKind::Event:
    case KestSkelTimelineKind::DrawOrder:
        return 1;
    }
    // A kind outside the list still gets a stride above zero, because FrameCount divides by it.
    return 1;
}

int KestSkelTimeline::FrameCount() const
{
    // The integer division ignores an incomplete frame at the end of the array.
    return static_cast<int>(frames.size()) / FrameStride();
}

namespace
{
void EnsureCurves(std::vector<float>& curves, int frame, int frameCount)
{
    // Room is made for whichever is larger, the whole timeline or the requested frame, so curves
    // may be set in any order and even before the frames are filled in. The array only grows,
    // which keeps curves set earlier.
    const size_t needed = static_cast<size_t>(std::max(frame + 1, frameCount)) * kKestSkelBezierSize;
    if (curves.size() < needed)
        curves.resize(needed, 0.0f);
}
}  // namespace

void KestSkelTimeline::SetLinear(int frame)
{
    // A negative frame would turn into a huge index once cast to size_t.
    if (frame < 0)
        return;
    EnsureCurves(curves, frame, FrameCount());
    // Only the type slot is written. Samples left by an earlier SetCurve may remain behind it,
    // since GetCurvePercent returns on this type before reading them.
    curves[static_cast<size_t>(frame) * kKestSkelBezierSize] = kKestSkelCurveLinear;
}

void KestSkelTimeline::SetStepped(int frame)
{
    if (frame < 0)
        return;
    EnsureCurves(curves, frame, FrameCount());
    curves[static_cast<size_t>(frame) * kKestSkelBezierSize] = kKestSkelCurveStepped;
}

// Replaces the curve between this frame and the next with a bezier. The control points are in
// units of the segment: x is the share of its time, y the share of its change in value.
void KestSkelTimeline::SetCurve(int frame, float cx1, float cy1, float cx2, float cy2)
{
    if (frame < 0)
        return;
    EnsureCurves(curves, frame, FrameCount());
    // Sample the cubic bezier (0,0) (cx1,cy1) (cx2,cy2) (1,1) at 9 inner points by forward
    // differences; GetCurvePercent interpolates linearly between them.
    const float subdiv1 = 1.0f / 10, subdiv2 = subdiv1 * subdiv1, subdiv3 = subdiv2 * subdiv1;
    const float pre1 = 3 * subdiv1, pre2 = 3 * subdiv2, pre4 = 6 * subdiv2, pre5 = 6 * subdiv3;
    // These are the polynomial coefficients of the curve: with c1 and c2 as control values,
    // position at t is 3t*c1 + 3t²*tmp1 + t³*tmp2. Control points at 1/3 and 2/3 make both terms
    // zero, leaving a constant step of 0.1, which is a straight line.
    const float tmp1x = -cx1 * 2 + cx2, tmp1y = -cy1 * 2 + cy2;
    const float tmp2x = (cx1 - cx2) * 3 + 1, tmp2y = (cy1 - cy2) * 3 + 1;
    // First, second and third differences for a step of 0.1. The third is constant for a cubic, so
    // each later sample costs additions only.
    float dfx = cx1 * pre1 + tmp1x * pre2 + tmp2x * subdiv3;
    float dfy = cy1 * pre1 + tmp1y * pre2 + tmp2y * subdiv3;
    float ddfx = tmp1x * pre4 + tmp2x * pre5, ddfy = tmp1y * pre4 + tmp2y * pre5;
    const float dddfx = tmp2x * pre5, dddfy = tmp2y * pre5;
    // The start point (0,0) is not stored; the first sample is the one at t = 0.1, which equals
    // the first difference.
    float x = dfx, y = dfy;
    size_t i = static_cast<size_t>(frame) * kKestSkelBezierSize;
    const size_t n = i + kKestSkelBezierSize;
    // The first slot of a frame's block holds the curve type, and the x, y pairs fill the rest.
    curves[i++] = kKestSkelCurveBezier;
    for (; i < n; i += 2)
    {
        curves[i] = x;
        curves[i + 1] = y;
        // The order matters: each difference is advanced with the next higher one before that one
        // takes its own step. Updating ddfx first would shift every later sample off the curve.
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        x += dfx;
        y += dfy;
    }
}

// Turns the linear position within a segment into the eased one. The curve belongs to the frame
// that starts the segment, which is why Apply passes frame - 1.
float KestSkelTimeline::GetCurvePercent(int frame, float percent) const
{
    const size_t start = static_cast<size_t>(frame) * kKestSkelBezierSize;
    // A frame for which no curve block was allocated is interpolated linearly.
    if (frame < 0 || start + kKestSkelBezierSize > curves.size())
        return percent;
    const float type = curves[start];
    if (type == kKestSkelCurveLinear)
        return percent;
    // Zero keeps the value of the segment's first key until the next key is reached.
    if (type == kKestSkelCurveStepped)
        return 0;
    size_t i = start + 1;
    const size_t n = start + kKestSkelBezierSize;
    float x = 0;
    for (; i < n; i += 2)
    {
        x = curves[i];
        // Finds the first sample at or past percent and interpolates from the one before it.
        // Between samples (0.2, 0.1) and (0.3, 0.2), a percent of 0.25 gives 0.1 + 0.1 * 0.05 /
        // 0.1 = 0.15.
        if (x >= percent)
        {
            float previousX = 0, previousY = 0;
            // The first sample has the type slot in front of it, not another pair, so its left
            // neighbour is the implied start (0,0).
            if (i != start + 1)
            {
                previousX = curves[i - 2];
                previousY = curves[i - 1];
            }
            const float span = x - previousX;
            // Samples that share an x would divide by zero, so the y of the sample found is used
            // directly.
            if (!(span > 0))
                return curves[i + 1];
            return previousY + (curves[i + 1] - previousY) * (percent - previousX) / span;
        }
    }
    // Past the last sample: the curve ends at (1, 1).
    const float y = curves[n - 1];
    // Guards the division below when the last sample already lies at x = 1 or beyond.
    if (!(1 - x > 0))
        return 1;
    return y + (1 - y) * (percent - x) / (1 - x);
}

// ---------------------------------------------------------------------------
// [SECTION] Timelines
// ---------------------------------------------------------------------------

namespace
{
/// Index of the keyed value that holds at time for timelines that switch at keys
/// (attachment, draw order, flip); -1 before the first key.
int HeldFrame(const std::vector<float>& frames, int stride, float time)
{
    const int count = static_cast<int>(frames.size()) / stride;
    if (count == 0 || time < frames[0])
        return -1;
    // Handled here because FindNextFrame needs a time before the last key. From the last key on,
    // its value is held for good.
    if (time >= frames[(count - 1) * stride])
        return count - 1;
    // The frame before the next one is the one in force: with keys at 0, 1 and 2, time 1.5 finds
    // next frame 2 and returns 1.
    return FindNextFrame(frames, stride, time) - 1;
}
}  // namespace

// Poses the skeleton for one time. Bone, colour and IK values move from what the skeleton holds
// now towards the keyed value by alpha, so 1 replaces the pose and less blends with whatever was
// applied before. Before its first key a timeline leaves its target alone, apart from finishing a
// wrapped loop. A lastTime greater than time means that the loop wrapped, and indices outside the
// skeleton's arrays are skipped.
void KestSkelTimeline::Apply(KestSkelSkeleton& skeleton, float lastTime, float time,
                             std::vector<const KestSkelEvent*>* firedEvents, float alpha) const
{
    const int stride = FrameStride();
    const int count = FrameCount();
    // Without this check, last would be negative and index in front of the array.
    if (count == 0)
        return;
    const int last = (count - 1) * stride;
    const int boneCount = static_cast<int>(skeleton.bones.size());
    const int slotCount = static_cast<int>(skeleton.slots.size());

    switch (kind)
    {
    case KestSkelTimelineKind::Rotate:
    {
        if (time < frames[0] || boneIndex < 0 || boneIndex >= boneCount)
            return;
        KestSkelBone& bone = skeleton.bones[boneIndex];
        // Keyed rotations are offsets from the setup pose, so the same key suits bones with
        // different rest angles.
        const float setup = bone.data ? bone.data->rotation : 0;
        if (time >= frames[last])
        {
            // Wrapping the difference turns the bone the short way. From -170 towards 170 the raw
            // difference is 340, wrapped to -20, so alpha 0.5 gives -180 and not 0.
            bone.rotation += WrapDegrees(setup + frames[last + 1] - bone.rotation) * alpha;
            return;
        }
        const int frame = FindNextFrame(frames, stride, time);
        const float previous = frames[(frame - 1) * stride + 1];
        const float percent = GetCurvePercent(frame - 1, FramePercent(frames, stride, frame, time));
        // The step between two keys also goes the short way: from 170 to -170 is +20, passing
        // through 180. A turn of more than 180 degrees therefore needs keys in between.
        const float amount = WrapDegrees(frames[frame * stride + 1] - previous);
        bone.rotation += WrapDegrees(setup + (previous + amount * percent) - bone.rotation) * alpha;
        return;
    }
    case KestSkelTimelineKind::Translate:
    case KestSkelTimelineKind::Scale:
    {
        if (time < frames[0] || boneIndex < 0 || boneIndex >= boneCount)
            return;
        KestSkelBone& bone = skeleton.bones[boneIndex];
        float valueX, valueY;
        if (time >= frames[last])
        {
            valueX = frames[last + 1];
            valueY = frames[last + 2];
        }
        else
        {
            const int frame = FindNextFrame(frames, stride, time);
            const float previousX = frames[(frame - 1) * stride + 1];
            const float previousY = frames[(frame - 1) * stride + 2];
            const float percent = GetCurvePercent(frame - 1, FramePercent(frames, stride, frame, time));
            valueX = previousX + (frames[frame * stride + 1] - previousX) * percent;
            valueY = previousY + (frames[frame * stride + 2] - previousY) * percent;
        }
        if (kind == KestSkelTimelineKind::Translate)
        {
            // Keyed positions are added to the setup position, while keyed scales are multiplied
            // with the setup scale.
            const float setupX = bone.data ? bone.data->x : 0, setupY = bone.data ? bone.data->y : 0;
            bone.x += (setupX + valueX - bone.x) * alpha;
            bone.y += (setupY + valueY - bone.y) * alpha;
        }
        else
        {
            // Keyed scales multiply the setup scale.
            const float setupX = bone.data ? bone.data->scaleX : 1, setupY = bone.data ? bone.data->scaleY : 1;
            bone.scaleX += (setupX * valueX - bone.scaleX) * alpha;
            bone.scaleY += (setupY * valueY - bone.scaleY) * alpha;
        }
        return;
    }
    case KestSkelTimelineKind::Color:
    {
        if (time < frames[0] || slotIndex < 0 || slotIndex >= slotCount)
            return;
        // Keyed colours are absolute; unlike the bone values they do not build on a setup value.
        float value[4];
        if (time >= frames[last])
        {
            for (int c = 0; c < 4; ++c)
                value[c] = frames[last + 1 + c];
        }
        else
        {
            const int frame = FindNextFrame(frames, stride, time);
            const float percent = GetCurvePercent(frame - 1, FramePercent(frames, stride, frame, time));
            for (int c = 0; c < 4; ++c)
            {
                const float previous = frames[(frame - 1) * stride + 1 + c];
                value[c] = previous + (frames[frame * stride + 1 + c] - previous) * percent;
            }
        }
        KestSkelSlot& slot = skeleton.slots[slotIndex];
        // At full alpha the keyed colour is assigned directly, so it arrives exactly, and an alpha
        // above 1 cannot push it past the key.
        if (alpha < 1)
        {
            slot.r += (value[0] - slot.r) * alpha;
            slot.g += (value[1] - slot.g) * alpha;
            slot.b += (value[2] - slot.b) * alpha;
            slot.a += (value[3] - slot.a) * alpha;
        }
        else
        {
            slot.r = value[0];
            slot.g = value[1];
            slot.b = value[2];
            slot.a = value[3];
        }
        return;
    }
    case KestSkelTimelineKind::Attachment:
    case KestSkelTimelineKind::FlipX:
    case KestSkelTimelineKind::FlipY:
    {
        // Keys switch the value when they are reached; between keys a value set by other
        // means is left alone.
        if (time < frames[0])
        {
            // The loop wrapped and the first key is still ahead, so keys between lastTime and the
            // end of the loop would be missed. A call with a time past every key applies the last
            // one if it is due; alpha has no effect on these kinds.
            if (lastTime > time)
                Apply(skeleton, lastTime, static_cast<float>(INT_MAX), nullptr, 0);
            return;
        }
        // After a wrap every key up to time counts as new. With the old lastTime kept, the held
        // key would look as if it had already been applied.
        if (lastTime > time)
            lastTime = -1;
        const int frame = HeldFrame(frames, stride, time);
        // A key older than lastTime was switched on by an earlier call. A key at 1.0 takes effect
        // when going from 0.9 to 1.1 and is skipped when going from 1.1 to 1.2.
        if (frame < 0 || frames[frame * stride] < lastTime)
            return;
        if (kind == KestSkelTimelineKind::Attachment)
        {
            if (slotIndex < 0 || slotIndex >= slotCount)
                return;
            // A key with no name, or an empty one, passes null to the slot instead of looking up
            // an attachment.
            const std::string* name = frame < static_cast<int>(attachmentNames.size()) ? &attachmentNames[frame] : nullptr;
            skeleton.slots[slotIndex].SetAttachment(
                (name && !name->empty()) ? skeleton.GetAttachment(slotIndex, name->c_str()) : nullptr);
        }
        else if (boneIndex >= 0 && boneIndex < boneCount)
        {
            const bool flip = frames[frame * stride + 1] != 0;
            if (kind == KestSkelTimelineKind::FlipX)
                skeleton.bones[boneIndex].flipX = flip;
            else
                skeleton.bones[boneIndex].flipY = flip;
        }
        return;
    }
    // Collects the keys with lastTime < key <= time. Across consecutive calls, where one call's
    // time is the next one's lastTime, each key is reported once.
    case KestSkelTimelineKind::Event:
    {
        // A null list asks for the pose without events, as for the outgoing animation of a mix.
        if (!firedEvents)
            return;
        if (lastTime > time)
        {
            // Looped past the end: the events after lastTime, then those from the start.
            Apply(skeleton, lastTime, static_cast<float>(INT_MAX), firedEvents, alpha);
            // The recursive call has reported the tail of the loop. With lastTime below zero, the
            // code below continues from the first key: in a loop of 2 seconds going from 1.9 to
            // 0.1, keys after 1.9 come first, then those up to 0.1.
            lastTime = -1;
        }
        // Checked after a wrap too: when every key lies before -1, nothing follows lastTime.
        if (lastTime >= frames[last])
            return;
        if (time < frames[0])
            return;
        int frame;
        if (lastTime < frames[0])
            frame = 0;
        else
        {
            // The checks above guarantee that lastTime lies between the first and last key, as
            // FindNextFrame requires. It returns the first key past lastTime, so a key exactly at
            // lastTime is not repeated.
            frame = FindNextFrame(frames, stride, lastTime);
            // Keys sharing a time all fire together.
            const float frameTime = frames[frame];
            while (frame > 0 && frames[frame - 1] == frameTime)
                --frame;
        }
        // Event data may be shorter than the list of times; keys without data are not reported.
        const int eventCount = std::min(count, static_cast<int>(events.size()));
        // The list receives pointers into this timeline's own events, so they are usable only
        // while those stay in place.
        for (; frame < eventCount && time >= frames[frame]; ++frame)
            firedEvents->push_back(&events[frame]);
        return;
    }
    case KestSkelTimelineKind::DrawOrder:
    {
        // No lastTime test here: the held order is written again on each call, so it replaces
        // changes made to the draw order in between.
        const int frame = HeldFrame(frames, stride, time);
        if (frame < 0)
            return;
        const std::vector<int>* order = frame < static_cast<int>(drawOrders.size()) ? &drawOrders[frame] : nullptr;
        if (skeleton.drawOrder.size() != skeleton.slots.size())
            return;
        // A key without a complete order restores the order in which the slots are stored.
        if (!order || order->size() != skeleton.slots.size())
        {
            for (int i = 0; i < slotCount; ++i)
                skeleton.drawOrder[i] = &skeleton.slots[i];
            return;
        }
        for (int i = 0; i < slotCount; ++i)
        {
            // Entry i names the slot drawn at position i: an order of 2, 0, 1 puts slot 2 first.
            // An index outside the slots falls back to the slot stored at that position.
            const int index = (*order)[i];
            skeleton.drawOrder[i] = (index >= 0 && index < slotCount) ? &skeleton.slots[index] : &skeleton.slots[i];
        }
        return;
    }
    case KestSkelTimelineKind::IkConstraint:
    {
        if (time < frames[0] || ikConstraintIndex < 0 ||
            ikConstraintIndex >= static_cast<int>(skeleton.ikConstraints.size()))
            return;
        KestSkelIkConstraint& ik = skeleton.ikConstraints[ikConstraintIndex];
        if (time >= frames[last])
        {
            ik.mix += (frames[last + 1] - ik.mix) * alpha;
            // The direction is a choice between two sides and cannot be blended, so it is set
            // whatever the alpha. Zero counts as positive.
            ik.bendDirection = frames[last + 2] < 0 ? -1 : 1;
            return;
        }
        const int frame = FindNextFrame(frames, stride, time);
        const float previousMix = frames[(frame - 1) * stride + 1];
        const float percent = GetCurvePercent(frame - 1, FramePercent(frames, stride, frame, time));
        const float mix = previousMix + (frames[frame * stride + 1] - previousMix) * percent;
        ik.mix += (mix - ik.mix) * alpha;
        // The mix is interpolated, but the direction stays that of the key already passed and
        // changes when the next key is reached.
        ik.bendDirection = frames[(frame - 1) * stride + 2] < 0 ? -1 : 1;
        return;
    }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Animations
// ---------------------------------------------------------------------------

void KestSkelAnimation::Apply(KestSkelSkeleton& skeleton, float lastTime, float time, bool loop,
                              std::vector<const KestSkelEvent*>* events) const
{
    Mix(skeleton, lastTime, time, loop, events, 1);
}

void KestSkelAnimation::Mix(KestSkelSkeleton& skeleton, float lastTime, float time, bool loop,
                            std::vector<const KestSkelEvent*>* events, float alpha) const
{
    // A zero duration skips the wrap, since fmodf by zero yields NaN.
    if (loop && duration > 0)
    {
        // Both times are wrapped separately, which is how timelines learn of a new round: with
        // duration 2, going from 3.9 to 4.1 becomes lastTime 1.9 and time 0.1.
        time = fmodf(time, duration);
        // A fresh entry's lastTime (-1) must stay before 0 so keys at 0 fire.
        if (lastTime > 0)
            lastTime = fmodf(lastTime, duration);
    }
    // Timelines run in stored order, so where two write the same value, the later one works on the
    // result of the earlier.
    for (const KestSkelTimeline& timeline : timelines)
        timeline.Apply(skeleton, lastTime, time, events, alpha);
}

// ---------------------------------------------------------------------------
// [SECTION] Animation state data
// ---------------------------------------------------------------------------

KestSkelAnimationStateData* KestSkelAnimationStateData::Create(const KestSkelData* data)
{
    if (!data)
    {
        KestLog(3, "Animation state data: no skeleton data");
        return nullptr;
    }
    return new KestSkelAnimationStateData(data);
}

KestSkelAnimationStateData::KestSkelAnimationStateData(const KestSkelData* data) : skeletonData(data)
{
}

bool KestSkelAnimationStateData::SetMix(const char* fromName, const char* toName, float duration)
{
    const KestSkelAnimation* from = skeletonData ? skeletonData->FindAnimation(fromName) : nullptr;
    const KestSkelAnimation* to = skeletonData ? skeletonData->FindAnimation(toName) : nullptr;
    if (!from || !to)
    {
        // When both names are unknown, only the first is reported.
        KestLog(3, "Animation state data: unknown animation \"%s\"",
                !from ? (fromName ? fromName : "(null)") : (toName ? toName : "(null)"));
        return false;
    }
    SetMix(from, to, duration);
    return true;
}

// A mix applies in one direction: from A to B says nothing about B to A. Setting a pair again
// replaces its duration, so each pair is stored at most once.
void KestSkelAnimationStateData::SetMix(const KestSkelAnimation* from, const KestSkelAnimation* to, float duration)
{
    for (Mix& mix : m_Mixes)
    {
        if (mix.from == from && mix.to == to)
        {
            mix.duration = duration;
            return;
        }
    }
    m_Mixes.push_back(Mix{from, to, duration});
}

float KestSkelAnimationStateData::GetMix(const KestSkelAnimation* from, const KestSkelAnimation* to) const
{
    for (const Mix& mix : m_Mixes)
    {
        if (mix.from == from && mix.to == to)
            return mix.duration;
    }
    // Pairs without a duration of their own share the default.
    return defaultMix;
}

// ---------------------------------------------------------------------------
// [SECTION] Animation state
// ---------------------------------------------------------------------------
// Listeners may change the tracks while they are being called. Entries dropped in the
// meantime go to m_Disposed and are freed when the outermost public call returns, so a
// pointer the running code still holds stays valid.

KestSkelAnimationState* KestSkelAnimationState::Create(KestSkelAnimationStateData* stateData)
{
    if (!stateData)
    {
        KestLog(3, "Animation state: no state data");
        return nullptr;
    }
    return new KestSkelAnimationState(stateData);
}

KestSkelAnimationState::KestSkelAnimationState(KestSkelAnimationStateData* stateData) : data(stateData)
{
}

KestSkelAnimationState::~KestSkelAnimationState()
{
    // Entries still playing or queued are released without end events.
    for (KestSkelTrackEntry* entry : tracks)
        DisposeChain(entry);
    tracks.clear();
    // FlushDisposed does nothing while the depth is above zero, so it is reset to make sure the
    // entries are deleted here.
    m_Depth = 0;
    FlushDisposed();
}

// Queues an entry and the ones it is mixing from for deletion. Nothing is freed yet, so callers
// may go on reading the entry until the depth returns to zero.
void KestSkelAnimationState::DisposeEntry(KestSkelTrackEntry* entry)
{
    while (entry)
    {
        // The same entry can be dropped along two routes; listed twice, it would be deleted twice.
        if (std::find(m_Disposed.begin(), m_Disposed.end(), entry) != m_Disposed.end())
            return;
        m_Disposed.push_back(entry);
        entry = entry->previous;
    }
}

// Drops an entry with everything queued behind it, where DisposeEntry alone follows only the mix
// links.
void KestSkelAnimationState::DisposeChain(KestSkelTrackEntry* entry)
{
    while (entry)
    {
        KestSkelTrackEntry* next = entry->next;
        DisposeEntry(entry);
        entry = next;
    }
}

void KestSkelAnimationState::FlushDisposed()
{
    if (m_Depth > 0)
        return;
    std::vector<KestSkelTrackEntry*> doomed;
    // The list is emptied before the deletions start, so the loop runs over a vector that nothing
    // else changes.
    doomed.swap(m_Disposed);
    for (KestSkelTrackEntry* entry : doomed)
        delete entry;
}

// The entry's own listener hears of it before the state's. Either may replace or clear tracks, so
// callers compare the track with their entry again before relying on it; the raised depth keeps
// the entry allocated meanwhile.
void KestSkelAnimationState::Notify(int trackIndex, KestSkelTrackEntry* entry, int kind, const KestSkelEvent* event,
                                    int loopCount)
{
    if (entry && entry->listener)
        entry->listener(this, trackIndex, kind, event, loopCount);
    if (listener)
        listener(this, trackIndex, kind, event, loopCount);
}

bool KestSkelAnimationState::ExpandToIndex(int index)
{
    if (index < 0 || index >= kMaxTracks)
    {
        KestLog(3, "Animation state: track %d is out of range", index);
        return false;
    }
    // New tracks start empty. The resize may move the array, so tracks are looked up again by
    // index and not held by reference across calls.
    if (static_cast<int>(tracks.size()) <= index)
        tracks.resize(index + 1, nullptr);
    return true;
}

// Makes entry the one playing on the track and takes ownership of it. The entry it replaces gets
// its end event, then is either kept as the source of a mix or dropped. Callers raise m_Depth
// first, because current is still read after its listener has run.
void KestSkelAnimationState::SetCurrent(int index, KestSkelTrackEntry* entry)
{
    if (!ExpandToIndex(index))
    {
        DisposeEntry(entry);
        return;
    }
    KestSkelTrackEntry* current = tracks[index];
    if (current)
    {
        KestSkelTrackEntry* previous = current->previous;
        // Cutting both links leaves the outgoing entry on its own: the mix chain never gets longer
        // than one, and the queue continues only through the new entry.
        current->previous = nullptr;
        current->next = nullptr;
        // Detached before the listener runs, so what it does to the track cannot reach them.
        tracks[index] = nullptr;
        Notify(index, current, kKestSkelEventEnd, nullptr, 0);
        // The entry being set wins over anything the end listener put on the track.
        if (tracks[index])
        {
            DisposeChain(tracks[index]);
            tracks[index] = nullptr;
        }

        entry->mixDuration = data ? data->GetMix(current->animation, entry->animation) : 0;
        if (entry->mixDuration > 0)
        {
            entry->mixTime = 0;
            // While a mix is under way, mix from whichever of the two is closer.
            if (previous && current->mixDuration > 0 && current->mixTime / current->mixDuration < 0.5f)
            {
                // If A to B takes 0.4 s and C arrives at 0.1 s, the mix stands at 0.25 and C mixes
                // from A. At 0.3 s it would stand at 0.75 and C would mix from B.
                entry->previous = previous;
                // From here on previous means the entry that lost out, so the disposal below drops
                // current in this case.
                previous = current;
            }
            else
                entry->previous = current;
        }
        else
            DisposeEntry(current);
        if (previous)
            DisposeEntry(previous);
    }
    // Stored before the start event, so a listener asking for the current entry gets the new one.
    tracks[index] = entry;
    Notify(index, entry, kKestSkelEventStart, nullptr, 0);
}

// Moves the clocks and starts queued entries, without touching a skeleton. Both starting the next
// entry and removing a finished one depend on lastTime, which only Apply advances, so the two
// calls are meant to alternate.
void KestSkelAnimationState::Update(float delta)
{
    ++m_Depth;
    delta *= timeScale;
    // The size is read again on each pass, as a listener may add tracks.
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        KestSkelTrackEntry* current = tracks[i];
        if (!current)
            continue;
        current->time += delta * current->timeScale;
        if (current->previous)
        {
            // The mix advances at the outgoing entry's speed: while that entry's timeScale is 0,
            // the mix stands still.
            const float previousDelta = delta * current->previous->timeScale;
            current->previous->time += previousDelta;
            current->mixTime += previousDelta;
        }
        KestSkelTrackEntry* next = current->next;
        if (next)
        {
            // Starts once the current entry has been shown up to the delay.
            next->time = current->lastTime - next->delay;
            // The overshoot is carried over: with a delay of 1 and a lastTime of 1.03, the next
            // entry starts at 0.03. Since lastTime is not wrapped, a delay can span several rounds
            // of a looping entry.
            if (next->time >= 0)
                SetCurrent(static_cast<int>(i), next);
        }
        else if (!current->loop && current->lastTime >= current->endTime)
        {
            // A one-shot shown to its end with nothing queued behind it leaves its track; the
            // skeleton keeps the last pose it was given.
            ClearTrack(static_cast<int>(i));
        }
    }
    if (--m_Depth == 0)
        FlushDisposed();
}

// Poses the skeleton track by track in rising order, so a higher track blends over the result of
// the lower ones. Each track is posed first and then reports its events and completion, so its
// listeners see the pose already in place.
void KestSkelAnimationState::Apply(KestSkelSkeleton& skeleton)
{
    ++m_Depth;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        KestSkelTrackEntry* current = tracks[i];
        if (!current || !current->animation)
            continue;
        // One buffer serves every track, so it has to be emptied for each.
        m_Events.clear();
        float time = current->time;
        float lastTime = current->lastTime;
        if (!current->loop)
        {
            // Held at its end until the next update takes it off its track, so its keys
            // (events above all) are not passed again.
            time = std::min(time, current->endTime);
            lastTime = std::min(lastTime, current->endTime);
        }
        KestSkelTrackEntry* previous = current->previous;
        if (!previous)
        {
            if (current->mix >= 1)
                current->animation->Apply(skeleton, lastTime, time, current->loop, &m_Events);
            else
                current->animation->Mix(skeleton, lastTime, time, current->loop, &m_Events, current->mix);
        }
        else
        {
            // The incoming animation's share grows with the mix: 0.1 s into a 0.4 s mix with full
            // weight gives 0.25.
            float alpha = current->mixDuration > 0 ? current->mixTime / current->mixDuration * current->mix : 1;
            float previousTime = previous->time;
            if (!previous->loop && previousTime > previous->endTime)
                previousTime = previous->endTime;
            // The outgoing pose goes down at full strength first, and the incoming animation is
            // blended over it. Passing the same time twice keeps it from crossing keys, so an
            // attachment or flip changes only when its key sits exactly there.
            if (previous->animation)
                previous->animation->Apply(skeleton, previousTime, previousTime, previous->loop, nullptr);
            if (alpha >= 1)
            {
                alpha = 1;
                // The incoming animation now covers the outgoing one completely. No event is sent,
                // because SetCurrent reported the end when the mix began.
                current->previous = nullptr;
                DisposeEntry(previous);
            }
            current->animation->Mix(skeleton, lastTime, time, current->loop, &m_Events, alpha);
        }

        // Events first, in key order; a listener that changes the track ends this track's report.
        const std::vector<const KestSkelEvent*> fired(m_Events);
        bool changed = false;
        // Runs over a copy, because a listener that calls Apply on this state would refill
        // m_Events.
        for (const KestSkelEvent* event : fired)
        {
            Notify(static_cast<int>(i), current, kKestSkelEventEvent, event, 0);
            // The pointer comparison is reliable because dropped entries stay allocated while the
            // depth is raised, so a new entry cannot reuse the address.
            if (i >= tracks.size() || tracks[i] != current)
            {
                changed = true;
                break;
            }
        }
        if (changed)
            continue;

        const float endTime = current->endTime;
        bool complete;
        // A loop completes when the wrapped time falls back: with endTime 2, going from 1.9 to 2.1
        // compares 1.9 with 0.1. A one-shot completes on the step that first reaches its end.
        if (current->loop)
            complete = endTime > 0 && fmodf(current->lastTime, endTime) > fmodf(time, endTime);
        else
            complete = current->lastTime < endTime && time >= endTime;
        if (complete)
        {
            // Counts rounds since the entry started: time 4.1 with endTime 2 gives 2. An entry of
            // no length counts as one round.
            const float loops = endTime > 0 ? time / endTime : 1;
            // Converting a float too large for an int is undefined, so the count is capped first.
            const int loopCount = loops >= static_cast<float>(INT_MAX) ? INT_MAX : static_cast<int>(loops);
            Notify(static_cast<int>(i), current, kKestSkelEventComplete, nullptr, loopCount);
            if (i >= tracks.size() || tracks[i] != current)
                continue;
        }
        // Stores the running time, not the clamped one. An entry queued with a delay longer than
        // the current animation could otherwise never start.
        current->lastTime = current->time;
    }
    if (--m_Depth == 0)
        FlushDisposed();
}

// Ends every track in rising order. The raised depth postpones the freeing until the last one has
// been reported.
void KestSkelAnimationState::ClearTracks()
{
    ++m_Depth;
    for (size_t i = 0; i < tracks.size(); ++i)
        ClearTrack(static_cast<int>(i));
    if (--m_Depth == 0)
        FlushDisposed();
}

void KestSkelAnimationState::ClearTrack(int trackIndex)
{
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size()))
        return;
    KestSkelTrackEntry* current = tracks[trackIndex];
    if (!current)
        return;
    ++m_Depth;
    // The track is emptied before the end event, so an animation the listener sets there survives,
    // unlike in SetCurrent. Entries still waiting in the queue are dropped without events of their
    // own.
    tracks[trackIndex] = nullptr;
    Notify(trackIndex, current, kKestSkelEventEnd, nullptr, 0);
    DisposeChain(current);
    if (--m_Depth == 0)
        FlushDisposed();
}

// Replaces what plays on a track at once, mixing if a duration is set for the pair. The state owns
// the returned entry and deletes it after it has left the track and any mix.
KestSkelTrackEntry* KestSkelAnimationState::SetAnimation(int trackIndex, const KestSkelAnimation* animation, bool loop)
{
    if (!animation)
    {
        KestLog(3, "Animation state: no animation to set on track %d", trackIndex);
        return nullptr;
    }
    if (!ExpandToIndex(trackIndex))
        return nullptr;
    ++m_Depth;
    KestSkelTrackEntry* current = tracks[trackIndex];
    if (current)
    {
        // The queue behind the current entry is dropped.
        DisposeChain(current->next);
        current->next = nullptr;
    }
    KestSkelTrackEntry* entry = new KestSkelTrackEntry();
    entry->animation = animation;
    entry->loop = loop;
    // The end is copied per entry, so the shared animation stays untouched when one entry's
    // endTime differs.
    entry->endTime = animation->duration;
    SetCurrent(trackIndex, entry);
    if (--m_Depth == 0)
        FlushDisposed();
    return entry;
}

KestSkelTrackEntry* KestSkelAnimationState::SetAnimationByName(int trackIndex, const char* animationName, bool loop)
{
    const KestSkelAnimation* animation =
        (data && data->skeletonData) ? data->skeletonData->FindAnimation(animationName) : nullptr;
    if (!animation)
    {
        KestLog(3, "Animation state: unknown animation \"%s\"", animationName ? animationName : "(null)");
        return nullptr;
    }
    return SetAnimation(trackIndex, animation, loop);
}

// Queues an animation behind everything already on the track. The delay is measured on the clock
// of the entry in front of it, not from the moment of this call.
KestSkelTrackEntry* KestSkelAnimationState::AddAnimation(int trackIndex, const KestSkelAnimation* animation, bool loop,
                                                         float delay)
{
    if (!animation)
    {
        KestLog(3, "Animation state: no animation to add on track %d", trackIndex);
        return nullptr;
    }
    if (!ExpandToIndex(trackIndex))
        return nullptr;
    KestSkelTrackEntry* entry = new KestSkelTrackEntry();
    entry->animation = animation;
    entry->loop = loop;
    entry->endTime = animation->duration;

    KestSkelTrackEntry* last = tracks[trackIndex];
    if (last)
    {
        // Walks to the end of the queue, so entries play in the order they were added.
        while (last->next)
            last = last->next;
        last->next = entry;
    }
    else
        tracks[trackIndex] = entry;

    // A delay of zero or less counts back from the end of the entry in front, less the mix, so the
    // mix finishes as that entry ends. With endTime 2, a mix of 0.2 and delay 0, the result is
    // 1.8; delay -0.5 gives 1.3.
    if (delay <= 0)
    {
        if (last)
            delay += last->endTime - (data ? data->GetMix(last->animation, animation) : 0);
        else
            delay = 0;
    }
    entry->delay = delay;
    return entry;
}

KestSkelTrackEntry* KestSkelAnimationState::AddAnimationByName(int trackIndex, const char* animationName, bool loop,
                                                               float delay)
{
    const KestSkelAnimation* animation =
        (data && data->skeletonData) ? data->skeletonData->FindAnimation(animationName) : nullptr;
    if (!animation)
    {
        KestLog(3, "Animation state: unknown animation \"%s\"", animationName ? animationName : "(null)");
        return nullptr;
    }
    return AddAnimation(trackIndex, animation, loop, delay);
}

// Returns null for an empty track as well as for an index out of range, and unlike the setters
// does not create the track.
KestSkelTrackEntry* KestSkelAnimationState::GetCurrent(int trackIndex) const
{
    if (trackIndex < 0 || trackIndex >= static_cast<int>(tracks.size()))
        return nullptr;
    return tracks[trackIndex];
}
