/*
 * Recognises taps, holds and swipes of touch slot 0 and draws a particle trail behind the finger.
 * Update is a small state machine: Idle waits out the cooldown and then for a touch that
 * BeginGesture accepts, Tracking asks Classify each frame until a gesture or EndGesture returns it
 * to Idle. Classify and UpdateTouchTimes read the flags that TrackTouch writes, and Update does
 * not call TrackTouch itself, so the owner has to do so for slot 0 to keep holds, taps and the
 * outside timeout working. The trail is separate: it shares no state with the handler and goes
 * through one replaceable global instance.
 */
#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/GameCharacterMgr/ScreenToWorld.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"

#include <cmath>

namespace
{
/// Seconds of the engine's last frame (0 without an engine).
float EngineFrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

Vector2 TouchPosition(const TouchRecord& touch)
{
    return Vector2(touch.x, touch.y);
}

float Length(const Vector2& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

/// The screen-mode reference point of the gesture itself (the 480 x 320 frame's centre).
const Vector2 kScreenGestureReference(240.0f, 160.0f);
/// A touch may stay outside the area this long before the gesture ends.
const float kMaxOutsideTime = 0.6f;
/// A hold needs the finger slower than this.
const float kMaxHoldSpeed = 20.0f;
}  // namespace

GestureHandler::GestureHandler()
    : LastGesture(None),
      State(Idle),
      Elapsed(0.0f),
      Cooldown(0.0f),
      CooldownReset(0.1f),
      InsideTime(0.0f),
      OutsideTime(0.0f),
      RegionMin(0.0f, 0.0f),
      RegionMax(0.0f, 0.0f),
      MinSwipeDistance(28.5f),
      TapMaxMovement(20.0f),
      MaxDrift(12.0f),
      UpThreshold(0.9f),
      SidewaysThreshold(0.4f),
      DownThreshold(-0.7f),
      HoldTime(0.5f),
      TapTime(0.16f),
      OneGesturePerTouch(false),
      ScreenMode(false)
{
    // Replaces the five threshold and time defaults above when game settings exist; without
    // settings the defaults stand.
    ResetThresholds();
}

GestureHandler::~GestureHandler() {}

void GestureHandler::ResetThresholds()
{
    if (GameSettings* settings = GetGameSettings())
        SetThresholds(settings->GestureUpThreshold, settings->GestureSidewaysThreshold,
                      settings->GestureDownThreshold, settings->GestureHoldTime, settings->GestureTapTime);
}

void GestureHandler::SetThresholds(float up, float sideways, float down, float holdTime, float tapTime)
{
    UpThreshold = up;
    SidewaysThreshold = sideways;
    DownThreshold = down;
    HoldTime = holdTime;
    TapTime = tapTime;
}

void GestureHandler::ResetGestureArea()
{
    // No pause between gestures, but after a recognised one the finger must lift before the next
    // can start, because Update clears LastGesture only while the touch is up.
    CooldownReset = 0.0f;
    OneGesturePerTouch = true;
    GameSettings* settings = GetGameSettings();
    if (!settings || !settings->FullScreenGestures)
    {
        RegionMin = Vector2(-70.0f, -65.0f);
        RegionMax = Vector2(70.0f, 80.0f);
        return;
    }
    KestGraphics* graphics = GetEngineGraphics();
    const float width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
    const float scale = graphics ? graphics->GetContentScale() : 1.0f;
    RegionMin = Vector2(-width, -height);
    RegionMax = Vector2(width, height);
    // A screen height of 640 with a content scale of 1 gives 320 / 640 * 80 = 40. The height test
    // avoids a division by zero and then keeps the earlier distances.
    if (height > 0.0f)
        MinSwipeDistance = TapMaxMovement = 320.0f / height * scale * 80.0f;
    ScreenMode = true;
}

Vector2 GestureHandler::GetGestureReference()
{
    if (ScreenMode)
        return kScreenGestureReference;
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

// Differs from GetGestureReference only in screen mode, where it is the centre of the actual
// screen size instead of the fixed 480 x 320 frame.
Vector2 GestureHandler::GetTrackingReference()
{
    if (ScreenMode)
    {
        KestGraphics* graphics = GetEngineGraphics();
        return graphics ? Vector2(float(graphics->GetScreenWidth(5)) * 0.5f, float(graphics->GetScreenHeight(5)) * 0.5f)
                        : Vector2(0.0f, 0.0f);
    }
    const float* position = GetWorldPosition();
    return Vector2(position[0], position[1]);
}

bool GestureHandler::TrackTouch(int slot, int camera)
{
    if (slot < 0 || slot >= kTouchSlotCount)
        return false;
    TouchRecord touch;
    ScreenToWorld(&touch, camera, slot);
    TouchSlot& flags = TouchSlots[slot];
    // Saved before a lifted touch resets the slot, since the release test below needs the state of
    // the previous call.
    const bool wasInside = flags.Inside;
    const bool wasPressedInside = flags.PressedInside;
    const bool pressed = touch.down != 0;
    if (!pressed)
        flags = TouchSlot();

    const Vector2 d = TouchPosition(touch) - GetTrackingReference();
    const bool inside = RegionMin.x < d.x && d.x < RegionMax.x && RegionMin.y < d.y && d.y < RegionMax.y;
    if (inside)
    {
        // A press that began outside and slid in counts as Inside but not as PressedInside, so its
        // release cannot become a tap. ReleasedInside lasts for one call: the next one finds
        // PressedInside already reset.
        if (pressed && !flags.BeganOutside)
            flags.PressedInside = true;
        else if (!pressed && wasInside && wasPressedInside)
            flags.ReleasedInside = true;
        flags.Inside = true;
        return true;
    }
    if (pressed && !flags.PressedInside)
        flags.BeganOutside = true;
    flags.Inside = false;
    flags.ReleasedInside = false;
    return false;
}

int GestureHandler::Update()
{
    return Update(EngineFrameSeconds());
}

int GestureHandler::Update(float frameSeconds)
{
    int result = None;
    TouchRecord touch;
    ScreenToWorld(&touch, GetCamera(), 0);
    if (!touch.down)
        LastGesture = None;

    if (State == Tracking)
    {
        result = Classify(frameSeconds);
    }
    else if (Cooldown > 0.0f)
    {
        // The frame that uses up the cooldown does not start a gesture yet. With 0.1 s and frames
        // of 0.04 s, three frames count down and the fourth can begin.
        Cooldown -= frameSeconds;
    }
    else if (touch.down && (!OneGesturePerTouch || LastGesture == None))
    {
        StartTouch = touch;
        if (BeginGesture())
        {
            Elapsed = 0.0f;
            State = Tracking;
            result = Classify(frameSeconds);
        }
    }
    // Must come after Classify: on the frame of the lift this zeroes InsideTime, which the tap
    // test still needs.
    UpdateTouchTimes(frameSeconds);

    if (result == None)
        return None;
    LastGesture = result;
    // A hold stays in Tracking without a cooldown, so it is reported again each frame until the
    // finger lifts.
    if (result == Hold)
        return Hold;
    Cooldown = CooldownReset;
    State = Idle;
    return result;
}

bool GestureHandler::BeginGesture()
{
    TouchRecord touch;
    ScreenToWorld(&touch, GetCamera(), 0);
    const Vector2 reference = GetGestureReference();
    // Both ends are taken relative to the reference, as the region is. If the two reads agree, the
    // segment is a single point and the clip is a plain inside test.
    Vector2 a = TouchPosition(StartTouch) - reference;
    Vector2 b = TouchPosition(touch) - reference;
    if (!ClipToRegion(a, b))
        return false;
    StartOffset = a;
    StartPosition = StartOffset + reference;
    return true;
}

// Cohen-Sutherland clipping: each outcode bit names one side a point lies beyond. Both points are
// changed in place, even when the result is false. For x from -70 to 70, a segment from (-100, 0)
// to (0, 50) has its first end moved to (-70, 15).
bool GestureHandler::ClipToRegion(Vector2& a, Vector2& b) const
{
    auto outcode = [this](const Vector2& p) {
        int code = 0;
        if (p.x < RegionMin.x)
            code |= 1;
        else if (p.x > RegionMax.x)
            code |= 2;
        if (p.y < RegionMin.y)
            code |= 4;
        else if (p.y > RegionMax.y)
            code |= 8;
        return code;
    };
    int codeA = outcode(a);
    int codeB = outcode(b);
    // Each pass puts one endpoint on an edge, so a few passes settle every segment.
    for (int pass = 0; pass < 8; ++pass)
    {
        if ((codeA | codeB) == 0)
            return true;
        // A shared bit means that both ends lie beyond the same side, so nothing of the segment
        // can be inside.
        if (codeA & codeB)
            return false;
        const bool first = codeA != 0;
        const int code = first ? codeA : codeB;
        // A vertical segment gets slope 0 and keeps its x in the branch for the top and bottom
        // edges. A horizontal one never reaches that branch, because its ends share the outcode
        // bit and are rejected above.
        const float slope = b.x != a.x ? (b.y - a.y) / (b.x - a.x) : 0.0f;
        Vector2 p;
        if (code & (1 | 2))
        {
            p.x = (code & 1) ? RegionMin.x : RegionMax.x;
            p.y = a.y + slope * (p.x - a.x);
        }
        else
        {
            p.y = (code & 4) ? RegionMin.y : RegionMax.y;
            p.x = slope != 0.0f ? a.x + (p.y - a.y) / slope : a.x;
        }
        if (first)
        {
            a = p;
            codeA = outcode(a);
        }
        else
        {
            b = p;
            codeB = outcode(b);
        }
    }
    return (codeA | codeB) == 0;
}

int GestureHandler::Classify(float frameSeconds)
{
    TouchRecord touch;
    ScreenToWorld(&touch, GetCamera(), 0);
    Elapsed += frameSeconds;
    const Vector2 position = TouchPosition(touch);
    // Drift is measured from the reference as it is now, while disp is measured from the fixed
    // start. If the node moves under a still finger, drift grows and dist stays 0; in screen mode
    // the two are equal.
    const float drift = Length(position - (GetGestureReference() + StartOffset));
    const Vector2 disp = position - StartPosition;
    const float dist = Length(disp);
    // No time has passed on a frame of 0 seconds: no speed rather than a division by zero.
    Velocity = Elapsed > 0.0f ? disp * (1.0f / Elapsed) : Vector2(0.0f, 0.0f);
    // This is the average since the start, not the momentary speed. A finger that moved 11 units
    // is at 22 per second after 0.5 s, too fast for a hold, and falls to 20 at 0.55 s.
    const float speed = Length(Velocity);
    const bool pressed = touch.down != 0;
    GameSettings* settings = GetGameSettings();
    const bool holdEnabled = settings && settings->GestureHoldEnabled;
    const bool tapEnabled = settings && settings->GestureTapEnabled;

    if (LastGesture == Hold && pressed)
        return Hold;
    if (holdEnabled && TouchSlots[0].Inside && InsideTime > HoldTime && drift <= MaxDrift && speed <= kMaxHoldSpeed)
        return Hold;
    if (dist >= MinSwipeDistance && drift > MaxDrift)
    {
        // The sine of the swipe's angle above the horizontal. With the default thresholds, a move
        // of (20, 30) has a length of about 36 and c of about 0.83, between 0.4 and 0.9, hence an
        // upward diagonal. A value exactly on the sideways or up threshold matches no swipe and
        // ends the gesture.
        const float c = disp.y / dist;
        if (c < DownThreshold)
            return SwipeDown;
        if (c < SidewaysThreshold)
            return SwipeSideways;
        if (c > UpThreshold)
            return SwipeUp;
        if (SidewaysThreshold < c && c < UpThreshold)
            return SwipeUpDiagonal;
        EndGesture();
        return None;
    }
    if (tapEnabled && !pressed)
    {
        if (TouchSlots[0].ReleasedInside && InsideTime <= TapTime && drift <= TapMaxMovement)
            return Tap;
        EndGesture();
        return None;
    }
    if (!pressed)
    {
        EndGesture();
        return None;
    }
    // A finger that strays out may come back within the time limit without losing the gesture.
    if (!TouchSlots[0].Inside && OutsideTime >= kMaxOutsideTime)
        EndGesture();
    return None;
}

void GestureHandler::EndGesture()
{
    Cooldown = CooldownReset;
    State = Idle;
}

void GestureHandler::UpdateTouchTimes(float frameSeconds)
{
    TouchRecord touch;
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (io)
        io->GetTouch(&touch, 0);
    if (!touch.down)
    {
        // Each time covers one unbroken stretch: crossing the border restarts the other count, so
        // a hold needs its whole time inside without a break.
        InsideTime = OutsideTime = 0.0f;
    }
    else if (TouchSlots[0].Inside)
    {
        InsideTime += frameSeconds;
        OutsideTime = 0.0f;
    }
    else
    {
        OutsideTime += frameSeconds;
        InsideTime = 0.0f;
    }
}

float GestureHandler::DistanceSqToStart(const Vector2& point) const
{
    const Vector2 d = point - StartPosition;
    return d.x * d.x + d.y * d.y;
}

// With clearLast, a handler limited to one gesture per touch may start again under the same finger
// once the cooldown is over; otherwise a recognised gesture still blocks it until the lift.
void GestureHandler::Cancel(bool clearLast)
{
    State = Idle;
    Cooldown = CooldownReset;
    if (clearLast)
        LastGesture = None;
}

// ---------------------------------------------------------------------------
// The trail
// ---------------------------------------------------------------------------

namespace
{
GestureTrail s_DefaultTrail;
GestureTrail* s_Trail = &s_DefaultTrail;

/// Spacing of the trail's particles, and its square.
const float kTrailSpacing = 15.0f;
const float kTrailSpacingSq = 225.0f;
}  // namespace

void GestureTrail::Update(bool suppressed)
{
    GameSettings* settings = GetGameSettings();
    if (!settings || !settings->ShowGestureParticles())
        return;
    TouchRecord touch;
    ScreenToWorld(&touch, settings->FullScreenGestures ? 1 : 0, 0);
    if (!touch.down || suppressed)
    {
        m_bActive = false;
        return;
    }
    const Vector2 point = TouchPosition(touch);
    if (!m_bActive)
    {
        // The trail becomes active only once its first particle exists, so a failed creation is
        // tried again on the next update.
        if (CreateParticle(point))
        {
            m_bActive = true;
            m_LastPoint = point;
        }
        return;
    }
    const Vector2 toTouch = point - m_LastPoint;
    const float length = Length(toTouch);
    if (length <= 0.0f)
        return;
    // Computed once, as the new points all lie on the line to the touch. From 0 to a touch at 40,
    // particles appear at 15 and 30; the remaining 10 carry over to the next update, which keeps
    // the spacing even across frames.
    const Vector2 step = toTouch * (kTrailSpacing / length);
    for (;;)
    {
        const Vector2 rest = point - m_LastPoint;
        if (rest.x * rest.x + rest.y * rest.y <= kTrailSpacingSq)
            break;
        const Vector2 next = m_LastPoint + step;
        // Stopping here leaves m_LastPoint at the last particle made, and also keeps the loop from
        // running on without progress.
        if (!CreateParticle(next))
            break;
        m_LastPoint = next;
    }
}

bool GestureTrail::CreateParticle(const Vector2& point)
{
    // The particle system keeps the particle alive: the trail lets go of it at once.
    const Vector3 none(0.0f, 0.0f, 0.0f);
    return GetGameObjectServices()->CreateParticle("Particles/Gesture/Particle.xml", Vector3(point.x, point.y, 0.0f),
                                                   none, none, 0, nullptr, false) != nullptr;
}

void UpdateGestureTrail(bool suppressed)
{
    s_Trail->Update(suppressed);
}

void ResetGestureTrail()
{
    s_Trail->Reset();
}

GestureTrail* SetGestureTrail(GestureTrail* trail)
{
    // The built-in trail is reported as null, so handing the result back to this function restores
    // the earlier state. Only the pointer is stored: a custom trail must outlive its use here.
    GestureTrail* previous = s_Trail == &s_DefaultTrail ? nullptr : s_Trail;
    s_Trail = trail ? trail : &s_DefaultTrail;
    return previous;
}
