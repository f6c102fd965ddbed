#pragma once
// Stand-in for the event-analytics services: every event is recorded in memory with its
// text parameters and written to the engine log and, one line per event, to "Analytics.log"
// in the documents folder of the main file system (when there is one). Nothing leaves the
// machine.

#include "KestEngine/Base/Online/KestOnlineServices.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// One recorded event.
struct AnalyticsEvent
{
    std::string name;
    std::vector<std::pair<std::string, std::string> > parameters;
};

/// The analytics stand-in.
class PlatformAnalytics : public KestAnalytics
{
public:
    typedef std::vector<std::pair<std::string, std::string> > Parameters;

    PlatformAnalytics() {}

    /// An event by name (an empty or null name records nothing).
    void LogEvent(const char* name);
    /// An event with one named text parameter.
    void LogEvent(const char* name, const char* parameter, const char* value);
    /// An event with (name, value) text pairs, in the order given (null texts become empty).
    void LogEvent(const char* name, const Parameters& pairs);
    /// An event with a parameter map: its first eight entries in key order.
    using KestAnalytics::LogEvent;
    /// The platform form every other one ends in: recorded with the pairs (null texts empty).
    void LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count) override;
    /// A diagnostics line (logged, not recorded as an event).
    void LogText(const char* text);

    std::vector<AnalyticsEvent> GetEvents() const;
    /// The log file's name in the documents folder.
    static const char* GetLogFileName() { return "Analytics.log"; }
    void Reset();

private:
    PlatformAnalytics(const PlatformAnalytics&) = delete;
    PlatformAnalytics& operator=(const PlatformAnalytics&) = delete;

    void Record(const char* name, const Parameters& pairs);

    mutable std::mutex m_Mutex;
    std::vector<AnalyticsEvent> m_Events;
};

/// The process's analytics stand-in.
PlatformAnalytics& GetPlatformAnalytics();
