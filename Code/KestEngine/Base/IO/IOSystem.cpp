/*
 * Collects touch reports between frames and turns them once per frame into the values game code
 * polls. SetTouch writes the current record at once but only marks began and ended as pending;
 * Update publishes those marks, derives taps, drags, pan and pinch by comparing current with
 * previous, then makes current the new previous. The touch queries read m_State and give zero, or
 * leave their output alone, while the current source is below the minimum. A pushed state takes
 * the place of m_State for queries and Update, while reports go to the saved copy until PopState.
 */
#include "KestEngine/Base/IO/IOSystem.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestTimer.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

// A tap time of "never" must not look like a recent tap. The smallest positive float
// (the value a "never" of almost zero would be) lets taps in the first fraction of a
// second after the clock's start count as double and triple taps.
const float kNeverTapTime = -FLT_MAX;

namespace
{
// Exact equality works because the marker is assigned to the tap arrays and not computed.
bool IsNever(float time)
{
    return time == kNeverTapTime;
}

/// A screen coordinate made whole: + 0.5, truncated toward zero, kept inside int range.
float MakeWhole(float value)
{
    // NaN has to go first: it would fail both range tests below and reach the int cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0.0f;
    float shifted = value + 0.5f;
    // float(INT_MAX) rounds up to 2147483648, one past the largest int, so equality must be caught
    // before the cast too.
    if (shifted >= float(INT_MAX))
        return float(INT_MAX);
    if (shifted <= float(INT_MIN))
        return float(INT_MIN);
    return float(int(shifted));
}

float DistanceSquared(const TouchRecord& a, const TouchRecord& b)
{
    float dx = a.x - b.x;
    float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

double EngineTicksToSeconds(uint64_t ticks)
{
    EngineCore* engine = GetEngine();
    if (engine && engine->GetClock())
        return engine->TicksToSeconds(int64_t(ticks));
    return TimebaseTicksToSeconds(int64_t(ticks));
}

float DisplayScale()
{
    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
    return graphics ? graphics->GetContentScale() : 1.0f;
}
} // namespace

// The tap arrays have no default initialisers in the struct, so without this loop the first tap
// would be compared with indeterminate times.
IOInputState::IOInputState()
{
    for (int i = 0; i < kTouchCount; ++i)
    {
        tapTimes[i][0] = tapTimes[i][1] = kNeverTapTime;
        tripleTapTimes[i][0] = tripleTapTimes[i][1] = tripleTapTimes[i][2] = kNeverTapTime;
    }
}

IOSystem::IOSystem(KestKeyboard* keyboard) : m_Keyboard(keyboard), m_SavedState(nullptr), m_PointerSprite(nullptr)
{
}

// Frees the sprite handle and a state that is still pushed; the keyboard was handed in by the
// caller and is left alone.
IOSystem::~IOSystem()
{
    delete m_PointerSprite;
    delete m_SavedState;
}

// Halving the float's bits and restoring the exponent bias gives a first guess. The sum after it
// is twice a Newton average, and the factor 0.25 in the return makes up for the skipped halving.
// For x = 2 the guess is 1.5, the sum 2.8333, and the result 0.7059 + 0.7083 = 1.4142.
float IOSystem::PinchSqrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = (bits >> 1) + 0x1FC00000u;
    float guess;
    std::memcpy(&guess, &bits, sizeof(guess));
    guess = guess + x / guess;
    return x / guess + guess * 0.25f;
}

int IOSystem::ResolveIndex(int index) const
{
    // SetActiveTouch stores its index unchecked, so the range test has to follow the substitution:
    // an active touch of 7 gives -1.
    if (index == -1)
        index = m_State.activeTouch;
    return (index >= 0 && index < kTouchCount) ? index : -1;
}

int IOSystem::Init()
{
    // Replaces a distance set earlier, so SetTapDistance must be called after Init to last. A
    // display scale of 2 gives 40.
    m_State.tapDistance = DisplayScale() * 20.0f;
    int result = 1;
    // The base has no input devices of its own.
    if (m_Keyboard && !m_Keyboard->Init())
        result = 0;
    return result;
}

void IOSystem::SetTapDistance(float factor)
{
    m_State.tapDistance = factor * DisplayScale();
}

int IOSystem::Update(float now)
{
    if (m_Keyboard)
        m_Keyboard->Update(now);
    int32_t previousSource = m_State.currentSource;
    m_State.currentSource = kInputSourceDeliver;

    IOInputState& s = m_State;
    if (m_PointerSprite)
        m_PointerSprite->SetPosition(s.current[0].x, s.current[0].y);

    EngineCore* engine = GetEngine();
    int64_t frameTicks = engine ? engine->GetFrameDeltaTicks() : 0;
    // A negative delta would wrap to a huge unsigned number when added to heldTicks.
    if (frameTicks < 0)
        frameTicks = 0;

    for (int i = 0; i < kTouchCount; ++i)
    {
        TouchRecord& touch = s.current[i];
        touch.heldTicks = touch.down ? touch.heldTicks + uint64_t(frameTicks) : 0;
        // Copying the marks gives each flag a life of one Update. A touch that went down and up
        // between two Updates shows both flags, with down already 0.
        s.began[i] = s.beganPending[i];
        s.ended[i] = s.endedPending[i];
        s.doubleTapped[i] = 0;
        s.tripleTapped[i] = 0;
    }

    // Taps: a touch that began near the last tap continues the tap sequence.
    for (int i = 0; i < kTouchCount; ++i)
    {
        if (!s.began[i])
            continue;
        const TouchRecord& touch = s.current[i];
        // The last tap position is shared by all touches while the tap times are kept per touch,
        // so a second finger landing near the first one's tap still starts with its own history.
        float dx = touch.x - s.lastTapPosition[0];
        float dy = touch.y - s.lastTapPosition[1];
        float* taps = s.tapTimes[i];
        float* triples = s.tripleTapTimes[i];
        // The comparison is strict, so a tap distance of 0, the default before Init, lets no taps
        // pair up.
        if (dx * dx + dy * dy < s.tapDistance * s.tapDistance)
        {
            taps[0] = taps[1];
            taps[1] = now;
            triples[0] = triples[1];
            triples[1] = triples[2];
            triples[2] = now;
            // With the default windows, nearby taps at 1.0, 1.2 and 1.4 s give a double at 1.2 and
            // a triple at 1.4. Clearing taps[1] after the double keeps the third tap from making
            // another double with the second.
            if (!IsNever(taps[0]) && taps[1] - taps[0] < s.doubleTapTime)
            {
                s.doubleTapped[i] = 1;
                taps[1] = kNeverTapTime;
            }
            if (!IsNever(triples[0]) && now - triples[0] < s.tripleTapTime)
            {
                s.tripleTapped[i] = 1;
                // Entry 0 needs no reset, since the next tap shifts entry 1 over it.
                triples[1] = kNeverTapTime;
                triples[2] = kNeverTapTime;
            }
        }
        else
        {
            // A tap too far away drops the history but counts as the first tap of a new sequence.
            taps[0] = kNeverTapTime;
            taps[1] = now;
            triples[0] = kNeverTapTime;
            triples[1] = kNeverTapTime;
            triples[2] = now;
        }
        s.lastTapPosition[0] = touch.x;
        s.lastTapPosition[1] = touch.y;
    }

    // Drags: smoothed per-frame movement while a touch stays down.
    float movement[kTouchCount][2] = {};
    bool held[kTouchCount];
    for (int i = 0; i < kTouchCount; ++i)
    {
        // Both frames must be down, so the jump from an old position to where a finger lands is
        // not taken as movement.
        held[i] = s.current[i].down && s.previous[i].down;
        float* velocity = s.touchVelocity[i];
        if (held[i])
        {
            movement[i][0] = s.current[i].x - s.previous[i].x;
            movement[i][1] = s.current[i].y - s.previous[i].y;
            // With smoothing 0.3 and a steady movement of 10 per frame, the velocity goes 7, 9.1,
            // 9.73.
            velocity[0] = s.dragSmoothing * velocity[0] + (1.0f - s.dragSmoothing) * movement[i][0];
            velocity[1] = s.dragSmoothing * velocity[1] + (1.0f - s.dragSmoothing) * movement[i][1];
        }
        else
        {
            velocity[0] *= s.releaseSmoothing;
            velocity[1] *= s.releaseSmoothing;
        }
        if (s.current[i].down)
        {
            // The total adds up smoothed velocities, so it trails the finger: those three frames
            // give 25.83, not 30. It is zeroed in the Update that finds the touch up, so code that
            // wants the final drag must keep it from the frame before.
            s.touchDragTotal[i][0] += velocity[0];
            s.touchDragTotal[i][1] += velocity[1];
        }
        else
        {
            s.touchDragTotal[i][0] = 0.0f;
            s.touchDragTotal[i][1] = 0.0f;
        }
    }

    // Pan: the mean movement of the first two touches.
    bool twoHeld = held[0] && held[1];
    for (int axis = 0; axis < 2; ++axis)
    {
        if (twoHeld)
            s.panVelocity[axis] = s.dragSmoothing * s.panVelocity[axis] +
                                  (1.0f - s.dragSmoothing) * 0.5f * (movement[0][axis] + movement[1][axis]);
        else
            s.panVelocity[axis] *= s.releaseSmoothing;
    }
    // Only touch 0 decides here: lifting the second finger keeps the pan total, lifting the first
    // clears it.
    if (s.current[0].down)
    {
        s.panTotal[0] += s.panVelocity[0];
        s.panTotal[1] += s.panVelocity[1];
    }
    else
    {
        s.panTotal[0] = 0.0f;
        s.panTotal[1] = 0.0f;
    }

    // Pinch: the change of the distance between the first two touches, blended in.
    float ratio = 1.0f;
    if (twoHeld)
    {
        float previousSquared = DistanceSquared(s.previous[0], s.previous[1]);
        // Tested on the exact squared distance: the fast root of 0 is a tiny positive
        // number, and dividing by it would read touches that were together as a huge pinch.
        if (previousSquared > 0.0f)
        {
            float previousDistance = PinchSqrt(previousSquared);
            float currentDistance = PinchSqrt(DistanceSquared(s.current[0], s.current[1]));
            ratio = currentDistance / previousDistance;
            // Written as a negated test so that a NaN ratio also ends up at 0.1.
            if (!(ratio >= 0.1f))
                ratio = 0.1f;
            else if (ratio > 10.0f)
                ratio = 10.0f;
        }
    }
    // This is a per-frame factor, not a running zoom. Fingers going from 100 to 110 apart move it
    // from 1 to about 1.07, and without two held touches it drifts back to 1.
    s.pinchScale = s.zoomSmoothing * s.pinchScale + (1.0f - s.zoomSmoothing) * ratio;

    for (int i = 0; i < kTouchCount; ++i)
    {
        // Must come after the drag and pinch steps, which need the old positions, and after the
        // pending marks were published.
        s.previous[i] = s.current[i];
        s.beganPending[i] = 0;
        s.endedPending[i] = 0;
    }

    s.currentSource = previousSource;
    return 1;
}

void IOSystem::GetTouch(TouchRecord* out, int index)
{
    int i = ResolveIndex(index);
    if (!out || i < 0 || !IsServing())
        return;
    *out = m_State.current[i];
}

void IOSystem::SetTouch(TouchRecord* record, int index, int convert)
{
    if (!record)
        return;
    if (index < 0 || index >= kTouchCount)
    {
        KestLog(2, "IOSystem::SetTouch: touch index %d is not tracked", index);
        return;
    }
    // While a state is pushed the report goes to the saved state, so that PopState
    // brings back an up-to-date touch state.
    IOInputState& target = m_SavedState ? *m_SavedState : m_State;
    // Tests m_State even when the report is meant for the saved state, so the pushed state's
    // sources decide. Leaving before the conversion keeps the caller's record unchanged.
    if (!IsServing())
        return;

    if (convert == 1)
    {
        EngineCore* engine = GetEngine();
        KestGraphics* graphics = engine ? engine->GetGraphics() : nullptr;
        Vector4 point(record->rawX, record->rawY, 0.0f, 1.0f);
        if (graphics)
            TransformPoint(point, graphics->GetGlobalTransform(), Vector3(record->rawX, record->rawY, 0.0f));
        record->x = MakeWhole(point.x);
        // The y axis is flipped after rounding, so 12.4 becomes -12. This also happens without a
        // graphics system, when the point is still the raw position.
        record->y = -MakeWhole(point.y);
    }

    TouchRecord& stored = target.current[index];
    // The comparison is with the last report, not the last Update, so a press and release within
    // one frame are both noticed.
    bool wasDown = stored.down != 0;
    bool isDown = record->down != 0;
    if (!wasDown && isDown)
        target.beganPending[index] = 1;
    if (wasDown && !isDown)
        target.endedPending[index] = 1;

    TouchRecord updated = *record;
    // The counters belong to the slot, so the caller's values are replaced by the stored ones.
    // They count reports, not frames: a press, two repeats and a release add 1, 2 and 1.
    updated.upToDown = stored.upToDown;
    updated.downToUp = stored.downToUp;
    updated.downToDown = stored.downToDown;
    updated.upToUp = stored.upToUp;
    if (!wasDown && isDown)
        ++updated.upToDown;
    else if (wasDown && !isDown)
        ++updated.downToUp;
    else if (wasDown && isDown)
        ++updated.downToDown;
    else
        ++updated.upToUp;
    stored = updated;
}

int IOSystem::IsTouchDown(int index)
{
    int i = ResolveIndex(index);
    if (i < 0 || !IsServing())
        return 0;
    return m_State.current[i].down ? 1 : 0;
}

int IOSystem::IsTouchHeldFor(int index, float seconds)
{
    int i = ResolveIndex(index);
    if (i < 0 || !IsServing())
        return 0;
    const TouchRecord& touch = m_State.current[i];
    // The began flag lets a tap that is already up again pass this test; its held time is then 0,
    // so it answers 1 only for seconds of 0 or less.
    if (!touch.down && !m_State.began[i])
        return 0;
    return EngineTicksToSeconds(touch.heldTicks) >= double(seconds) ? 1 : 0;
}

int IOSystem::AreTwoTouchesHeldFor(float seconds)
{
    if (!IsServing())
        return 0;
    for (int i = 0; i < 2; ++i)
    {
        const TouchRecord& touch = m_State.current[i];
        if (!touch.down && !m_State.began[i])
            return 0;
        if (EngineTicksToSeconds(touch.heldTicks) < double(seconds))
            return 0;
    }
    return 1;
}

// Lets one reader consume the flag so later readers this frame get 0. The pending mark stays, so a
// press reported since still shows at the next Update.
void IOSystem::ClearTouchBegan(int index)
{
    int i = ResolveIndex(index);
    if (i >= 0 && IsServing())
        m_State.began[i] = 0;
}

void IOSystem::ClearTouchEnded(int index)
{
    int i = ResolveIndex(index);
    if (i >= 0 && IsServing())
        m_State.ended[i] = 0;
}

int IOSystem::WasTouchBegan(int index)
{
    int i = ResolveIndex(index);
    return (i >= 0 && IsServing()) ? m_State.began[i] : 0;
}

int IOSystem::WasTouchEnded(int index)
{
    int i = ResolveIndex(index);
    return (i >= 0 && IsServing()) ? m_State.ended[i] : 0;
}

int IOSystem::WasDoubleTapped(int index)
{
    int i = ResolveIndex(index);
    return (i >= 0 && IsServing()) ? m_State.doubleTapped[i] : 0;
}

int IOSystem::WasTripleTapped(int index)
{
    int i = ResolveIndex(index);
    return (i >= 0 && IsServing()) ? m_State.tripleTapped[i] : 0;
}

float IOSystem::GetPinchScale()
{
    // Blocked gives 0 while no pinch gives about 1, so a caller that multiplies by this has to
    // check for 0.
    return IsServing() ? m_State.pinchScale : 0.0f;
}

// Movement per Update, not per second. Unlike GetTouch, it writes zeros when blocked or out of
// range.
void IOSystem::GetTouchVelocity(float out[2], int index)
{
    int i = ResolveIndex(index);
    bool answer = i >= 0 && IsServing();
    out[0] = answer ? m_State.touchVelocity[i][0] : 0.0f;
    out[1] = answer ? m_State.touchVelocity[i][1] : 0.0f;
}

void IOSystem::GetTouchDragTotal(float out[2], int index)
{
    int i = ResolveIndex(index);
    bool answer = i >= 0 && IsServing();
    out[0] = answer ? m_State.touchDragTotal[i][0] : 0.0f;
    out[1] = answer ? m_State.touchDragTotal[i][1] : 0.0f;
}

void IOSystem::GetPanVelocity(float out[2])
{
    bool answer = IsServing();
    out[0] = answer ? m_State.panVelocity[0] : 0.0f;
    out[1] = answer ? m_State.panVelocity[1] : 0.0f;
}

void IOSystem::GetPanTotal(float out[2])
{
    bool answer = IsServing();
    out[0] = answer ? m_State.panTotal[0] : 0.0f;
    out[1] = answer ? m_State.panTotal[1] : 0.0f;
}

void IOSystem::PushState(const IOInputState& state)
{
    if (m_SavedState)
    {
        // A second push would lose the first saved state for good.
        LogError("IOSystem::PushState: a state is already pushed");
        return;
    }
    // The given state replaces the settings too, tap distance and sources included. Its touches
    // get no reports while it is pushed.
    m_SavedState = new IOInputState(m_State);
    m_State = state;
}

int IOSystem::ShowPointerSprite(const char* textureName, float pivotX, float pivotY)
{
    // Made before the graphics check, so the handle exists even after a failed call and is reused
    // by the next one.
    if (!m_PointerSprite)
        m_PointerSprite = new KestSpriteHandle();
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        LogError("IOSystem::ShowPointerSprite: no graphics system");
        return 0;
    }
    int result = graphics->CreateSprite(KEST_ALLOC_TAG, textureName ? textureName : "", m_PointerSprite);
    if (!result)
        return result;
    m_PointerSprite->SetRenderLayer(29);
    // A starting place only; the next Update moves the sprite to touch 0.
    m_PointerSprite->SetPosition(100.0f, 100.0f, 0.0f);
    m_PointerSprite->SetSortPriority(100000);
    m_PointerSprite->SetScale(1.0f, 1.0f);
    m_PointerSprite->SetRotationDegrees(0.0f);
    m_PointerSprite->SetPivot(pivotX, pivotY);
    m_PointerSprite->Play();
    return m_PointerSprite->GetState() == kSceneNodePlaying ? 1 : 0;
}

void IOSystem::PausePointerSprite()
{
    if (m_PointerSprite)
        m_PointerSprite->Pause();
}

// Answers 0 in both cases, so HasSavedState is the way to tell. Settings changed through the
// setters since the push are dropped with the pushed state.
int IOSystem::PopState()
{
    if (!m_SavedState)
        return 0;
    m_State = *m_SavedState;
    delete m_SavedState;
    m_SavedState = nullptr;
    return 0;
}
