#pragma once
// Engine timers and time-scale controls.
//
// [SECTION] Timebase: platform clock ticks <-> seconds
// [SECTION] KestTimer: one of the engine's 32 timers
// [SECTION] TimeScaleControl: slows, speeds or freezes the timers it affects
// [SECTION] KestTimerLink: how a node binds itself to a timer
//
// Game time does not reach nodes as an argument: a node binds a holder whose owner
// is the node to one of the engine's timers, and every frame in which the timer has
// a positive step it sends 'time' to the owners of its holders. The receiver reads
// the step from the timer it is bound to.

#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <list>

class TimeScaleControl;
class KestLoadBatch;

// ---------------------------------------------------------------------------
// [SECTION] Timebase
// ---------------------------------------------------------------------------

/// Reads the process-wide timebase on its first call: the engine clock's when an
/// engine with a clock exists, else the Linux platform's 1/1 (ticks are nanoseconds).
void EnsureTimebase();
/// Runs EnsureTimebase and answers true (the platform clock's initialisation uses it).
bool EnsureTimebaseReady();
/// Puts a timebase in place (a platform with its own tick length, or a test). A zero term means 1/1.
void SetTimebase(uint64_t numerator, uint64_t denominator);
/// The process-wide timebase (after EnsureTimebase).
void GetTimebase(uint64_t* numerator, uint64_t* denominator);

/// ticks x (numerator / denominator) / 10^9, in double precision.
double TicksToSeconds(int64_t ticks, uint64_t numerator, uint64_t denominator);
/// seconds x 10^9 / (numerator / denominator), truncated toward zero.
int64_t SecondsToTicks(double seconds, uint64_t numerator, uint64_t denominator);
/// The same with the process-wide timebase.
double TimebaseTicksToSeconds(int64_t ticks);
int64_t TimebaseSecondsToTicks(double seconds);

// ---------------------------------------------------------------------------
// [SECTION] KestTimer
// ---------------------------------------------------------------------------

/// Number of engine timers.
enum
{
    kEngineTimerCount = 32,
};

/// One engine timer (type 'timr'); the engine core owns 32 of them.
class KestTimer : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'i', 'm', 'r')

    KestTimer() {}
    ~KestTimer() override {}

    /// One frame: factor := product of the controls' factors, step := dt x factor; a positive
    /// step sends 'time' (sender: the timer's name id) to every bound node. Disabled: nothing changes.
    void Update(float dt);

    void Disable() { m_bEnabled = false; }
    void Enable() { m_bEnabled = true; }
    bool IsEnabled() const { return m_bEnabled; }

    /// This frame's scaled step in seconds.
    float GetStep() const { return m_Step; }
    /// Product of the controls' factors at the last update.
    float GetFactor() const { return m_Factor; }

    /// Appends a control to the list (a control may stand in it only once through SetAffectsTimer).
    void AddControl(TimeScaleControl* control) { m_Controls.push_back(control); }
    /// Removes every entry of the control.
    void RemoveControl(TimeScaleControl* control) { m_Controls.remove(control); }
    /// How many times the control stands in the list.
    int CountControl(const TimeScaleControl* control) const;
    size_t GetControlCount() const { return m_Controls.size(); }

private:
    float m_Step = 0.0f;
    float m_Factor = 1.0f;
    std::list<TimeScaleControl*> m_Controls;
    bool m_bEnabled = true;
};

// ---------------------------------------------------------------------------
// [SECTION] TimeScaleControl
// ---------------------------------------------------------------------------

/// A scale for the timers it affects, owned by whoever uses it. Its factor is 0 while
/// paused, else its scale. It reaches the timers through the engine; a control that
/// outlives the engine finds no timers to leave and leaves nothing.
class TimeScaleControl
{
public:
    TimeScaleControl();
    /// Leaves the control list of every timer it affects.
    ~TimeScaleControl();

    void SetScale(float scale) { m_Scale = scale; }
    float GetScale() const { return m_Scale; }
    /// 0 while paused, else the scale.
    float GetFactor() const { return m_bPaused ? 0.0f : m_Scale; }
    void Pause() { m_bPaused = true; }
    void Resume() { m_bPaused = false; }
    bool IsPaused() const { return m_bPaused; }

    /// Starts or stops affecting the engine timer of that index; indexes above 31 are ignored.
    void SetAffectsTimer(int index, bool on);
    bool AffectsTimer(int index) const { return index >= 0 && index < kEngineTimerCount && m_bAffects[index]; }

private:
    TimeScaleControl(const TimeScaleControl&) = delete;
    TimeScaleControl& operator=(const TimeScaleControl&) = delete;

    bool m_bPaused;
    float m_Scale;
    bool m_bAffects[kEngineTimerCount];
};

// ---------------------------------------------------------------------------
// [SECTION] KestTimerLink
// ---------------------------------------------------------------------------

/// A node's binding to a timer: a strong holder whose owner is the node.
/// On a loader thread (inside a KestLoaderScope) the holder is linked to the timer without
/// its owner, and the loader's batch gives it the owner when the main thread publishes the
/// batch: until then the timer's step does not reach a node the loader is still building.
struct KestTimerLink
{
    RefHolder holder;
    /// The loader batch holding this binding back, or null.
    KestLoadBatch* heldBy = nullptr;

    KestTimerLink() {}
    ~KestTimerLink() { Unbind(); }

    /// Releases any old binding and binds owner to the timer (null only unbinds).
    void Bind(KestTimer* timer, RefCounted* owner);
    /// Binds owner to the engine's timer timerId (an id past the last timer selects timer 0);
    /// nothing without an engine.
    void BindEngineTimer(uint32_t timerId, RefCounted* owner);
    /// Releases the binding.
    void Unbind();
    /// The bound timer, or null.
    KestTimer* GetTimer() const { return static_cast<KestTimer*>(holder.object); }
    /// True while a loader batch holds the binding back.
    bool IsHeld() const { return heldBy != nullptr; }

private:
    KestTimerLink(const KestTimerLink&) = delete;
    KestTimerLink& operator=(const KestTimerLink&) = delete;
};
