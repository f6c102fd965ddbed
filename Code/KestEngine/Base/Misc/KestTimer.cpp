/*
 * Converts platform clock ticks to and from seconds, and drives scaled game time from the engine's
 * timers to the nodes bound to them. The timebase is one numerator/denominator pair shared by the
 * process, fixed at first use or by an explicit set, and read as a pair under a mutex. Each timer
 * update multiplies the factors of its controls into a step and broadcasts to its holders when
 * that step is positive. Controls put themselves on the timers' lists through the engine, and
 * links decide which node receives the broadcast, at once or when a loader batch is published.
 */
#include "KestEngine/Base/Misc/KestTimer.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestClock.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"

#include <atomic>
#include <mutex>

// ---------------------------------------------------------------------------
// [SECTION] Timebase
// ---------------------------------------------------------------------------

namespace
{
std::mutex g_TimebaseMutex;
std::atomic<bool> g_bTimebaseRead{false};
uint64_t g_TimebaseNumerator = 1;
uint64_t g_TimebaseDenominator = 1;

double NanosecondsPerTick(uint64_t numerator, uint64_t denominator)
{
    // A zero term would make every conversion infinite or zero: take it as 1/1.
    if (numerator == 0 || denominator == 0)
        return 1.0;
    return double(numerator) / double(denominator);
}
} // namespace

void EnsureTimebase()
{
    // Pairs with the release stores below: a thread that sees true also sees the pair written
    // before it.
    if (g_bTimebaseRead.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_TimebaseMutex);
    // Another thread may have filled the pair while this one waited for the mutex.
    if (g_bTimebaseRead.load(std::memory_order_relaxed))
        return;
    uint64_t numerator = 1, denominator = 1;
    EngineCore* engine = GetEngine();
    if (engine && engine->GetClock())
        engine->GetClock()->GetTimebase(&numerator, &denominator);
    if (numerator == 0 || denominator == 0)
        numerator = denominator = 1;
    g_TimebaseNumerator = numerator;
    g_TimebaseDenominator = denominator;
    // Set even when no clock was found, so 1/1 then stays until SetTimebase replaces it.
    g_bTimebaseRead.store(true, std::memory_order_release);
}

bool EnsureTimebaseReady()
{
    EnsureTimebase();
    return true;
}

void SetTimebase(uint64_t numerator, uint64_t denominator)
{
    std::lock_guard<std::mutex> lock(g_TimebaseMutex);
    if (numerator == 0 || denominator == 0)
        numerator = denominator = 1;
    g_TimebaseNumerator = numerator;
    g_TimebaseDenominator = denominator;
    // Marks the pair as read, so a later EnsureTimebase does not overwrite it with the clock's.
    g_bTimebaseRead.store(true, std::memory_order_release);
}

void GetTimebase(uint64_t* numerator, uint64_t* denominator)
{
    // Must come before the lock: EnsureTimebase takes the same non-recursive mutex.
    EnsureTimebase();
    std::lock_guard<std::mutex> lock(g_TimebaseMutex);
    if (numerator)
        *numerator = g_TimebaseNumerator;
    if (denominator)
        *denominator = g_TimebaseDenominator;
}

double TicksToSeconds(int64_t ticks, uint64_t numerator, uint64_t denominator)
{
    return double(ticks) * NanosecondsPerTick(numerator, denominator) / 1000000000.0;
}

int64_t SecondsToTicks(double seconds, uint64_t numerator, uint64_t denominator)
{
    // At 100/1 a tick is 100 ns: 0.5 s gives 5000000 ticks, and 250 ns gives 2.5, cut to 2.
    return int64_t(seconds * 1000000000.0 / NanosecondsPerTick(numerator, denominator));
}

double TimebaseTicksToSeconds(int64_t ticks)
{
    uint64_t numerator, denominator;
    GetTimebase(&numerator, &denominator);
    return TicksToSeconds(ticks, numerator, denominator);
}

int64_t TimebaseSecondsToTicks(double seconds)
{
    uint64_t numerator, denominator;
    GetTimebase(&numerator, &denominator);
    return SecondsToTicks(seconds, numerator, denominator);
}

// ---------------------------------------------------------------------------
// [SECTION] KestTimer
// ---------------------------------------------------------------------------

void KestTimer::Update(float dt)
{
    if (!m_bEnabled)
        return;
    // With no controls the factor stays 1. Factors 0.5 and 0.5 turn a dt of 0.016 into a step of
    // 0.004; one paused control makes it 0.
    float factor = 1.0f;
    for (TimeScaleControl* control : m_Controls)
        factor *= control->GetFactor();
    m_Factor = factor;
    // Stored before the check, so GetStep reports 0 in a frozen frame although nothing is sent.
    m_Step = dt * factor;
    // Also refuses NaN.
    if (!(m_Step > 0.0f))
        return;
    static const TypeId s_Time('t', 'i', 'm', 'e');
    Broadcast(&m_Name, &s_Time);
}

int KestTimer::CountControl(const TimeScaleControl* control) const
{
    int count = 0;
    for (const TimeScaleControl* entry : m_Controls)
        if (entry == control)
            ++count;
    return count;
}

// ---------------------------------------------------------------------------
// [SECTION] TimeScaleControl
// ---------------------------------------------------------------------------

TimeScaleControl::TimeScaleControl() : m_bPaused(false), m_Scale(1.0f)
{
    for (int i = 0; i < kEngineTimerCount; ++i)
        m_bAffects[i] = false;
}

TimeScaleControl::~TimeScaleControl()
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    // The lists hold raw pointers that Update dereferences, so none may outlive the control.
    for (int i = 0; i < kEngineTimerCount; ++i)
        if (m_bAffects[i])
            engine->GetTimer(i)->RemoveControl(this);
}

void TimeScaleControl::SetAffectsTimer(int index, bool on)
{
    if (index < 0 || index >= kEngineTimerCount)
        return;
    // Keeps a control from being listed twice, which would apply its factor twice.
    if (m_bAffects[index] == on)
        return;
    EngineCore* engine = GetEngine();
    if (!engine)
    {
        // Keep the flags true to the lists: without an engine there is no list to join.
        KestLog(3, "TimeScaleControl::SetAffectsTimer: no engine, timer %d not changed", index);
        return;
    }
    m_bAffects[index] = on;
    if (on)
        engine->GetTimer(index)->AddControl(this);
    else
        engine->GetTimer(index)->RemoveControl(this);
}

// ---------------------------------------------------------------------------
// [SECTION] KestTimerLink
// ---------------------------------------------------------------------------

void KestTimerLink::Bind(KestTimer* timer, RefCounted* owner)
{
    // A null timer or owner skips the batch and takes the direct path below.
    KestLoadBatch* batch = timer && owner ? KestLoadBatch::GetCurrent() : nullptr;
    if (batch)
    {
        // Linked without a receiver: the owner is the batch's to give when it is published.
        if (heldBy != batch)
        {
            Unbind();
            holder.owner = nullptr;
            holder.Assign(timer, kRefStrong);
        }
        else if (holder.object != timer)
        {
            // Already held by this batch, so only the timer is swapped.
            holder.Unlink(kRefStrong);
            holder.Assign(timer, kRefStrong);
        }
        heldBy = batch;
        batch->HoldTimerLink(this, owner);
        return;
    }
    if (heldBy)
    {
        // Bound anew outside the loader: the loader's binding goes first.
        Unbind();
    }
    if (holder.object == timer)
    {
        // The holder stays linked; only the receiver changes.
        holder.owner = timer ? owner : nullptr;
        return;
    }
    holder.Unlink(kRefStrong);
    holder.owner = owner;
    holder.Assign(timer, kRefStrong);
}

void KestTimerLink::Unbind()
{
    if (heldBy)
    {
        // The batch must drop its record first, or publishing would still give this link an owner.
        heldBy->ForgetTimerLink(this);
        heldBy = nullptr;
    }
    holder.Unlink(kRefStrong);
}

void KestTimerLink::BindEngineTimer(uint32_t timerId, RefCounted* owner)
{
    EngineCore* engine = GetEngine();
    if (!engine)
        return;
    // Compared unsigned, so 0xFFFFFFFF selects timer 0 instead of becoming index -1.
    KestTimer* timer = engine->GetTimer(timerId < uint32_t(kEngineTimerCount) ? int(timerId) : 0);
    if (timer)
        Bind(timer, owner);
}
