#pragma once
// Load timers: how long loading phases take, in engine clock ticks. A KestLoadTimer
// adds up any number of timed intervals, a ScopedLoadTimer times one block, and a
// KestLoadTimerGroup keeps named timers made on first use and presents their totals
// as read-only time properties (debug menu, written node data).
// No lock: a timer or group is used on one thread.

#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>

/// Accumulates clock ticks over timed intervals.
class KestLoadTimer : public KestNode
{
public:
    /// The type name of "KestLoadTimer".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    KestLoadTimer() : m_bRunning(false), m_StartTicks(0), m_TotalTicks(0) {}

    /// Clears the total; a running interval goes on.
    void Reset() { m_TotalTicks = 0; }
    /// The total, for VisitReadOnlyTime.
    int64_t* GetTotalTicks() { return &m_TotalTicks; }
    /// Starts an interval now.
    void Start();
    /// Adds the ticks since the last start to the total and stops.
    void Stop();
    bool IsRunning() const { return m_bRunning; }

private:
    bool m_bRunning;
    int64_t m_StartTicks;
    int64_t m_TotalTicks;
};

/// Times the block it lives in on a timer.
class ScopedLoadTimer
{
public:
    explicit ScopedLoadTimer(KestLoadTimer& timer) : m_Timer(timer) { m_Timer.Start(); }
    ~ScopedLoadTimer() { m_Timer.Stop(); }

private:
    ScopedLoadTimer(const ScopedLoadTimer&) = delete;
    ScopedLoadTimer& operator=(const ScopedLoadTimer&) = delete;

    KestLoadTimer& m_Timer;
};

/// Named load timers, created on first start, keyed by the hash of the whole name.
class KestLoadTimerGroup : public KestNode
{
public:
    /// Stored names keep at most this many characters.
    enum { NameBytes = 32 };

    /// The type name of "KestLoadTimerGroup".
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    KestLoadTimerGroup() {}
    ~KestLoadTimerGroup() override {}

    /// Starts (or restarts) the named timer, creating it on first use.
    void Start(const char* name);
    /// Stops the named timer; a name never started does nothing.
    void Stop(const char* name);
    /// Clears every total.
    void ResetAll();
    /// The named timer, or null (never creates one).
    KestLoadTimer* Find(const char* name);
    /// Number of timers.
    size_t GetCount() const { return m_Timers.size(); }

    /// Every total as a read-only time, in key order, named by the stored name.
    void VisitProperties(PropertyVisitor* visitor) override;

private:
    struct Entry
    {
        char name[NameBytes];
        KestLoadTimer timer;
    };
    typedef std::map<TypeId, Entry> TimerMap;

    static TypeId KeyFor(const char* name);

    TimerMap m_Timers;
};
