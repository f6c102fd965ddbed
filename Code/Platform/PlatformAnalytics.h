#pragma once
// Stand-in for the event-analytics services: every event is written to the engine log and,
// one line per event, appended to "Analytics.log" in the documents folder of the main file
// system (when there is one), both escaped (EscapeForLog), and the latest events are kept in
// memory with their text parameters for a look back (the oldest go first once the record is
// full). Nothing leaves the machine. Recording an event makes no allocation: the record's
// storage is made once, with the stand-in.

#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "Platform/ServiceLog.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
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

    enum
    {
        kMaxRecordedEvents = 4096,      ///< the record keeps at most this many events
        kRecordBytes = 256 * 1024,      ///< and at most this much of their texts
        kMaxRecordedText = 1023,        ///< a text longer than this is cut in the record
        kMaxLineBytes = 2048,           ///< a log line longer than this is cut
    };

    PlatformAnalytics();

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

    /// The recorded events, oldest first.
    std::vector<AnalyticsEvent> GetEvents() const;
    /// The log file's name in the documents folder.
    static const char* GetLogFileName() { return "Analytics.log"; }
    void Reset();

private:
    PlatformAnalytics(const PlatformAnalytics&) = delete;
    PlatformAnalytics& operator=(const PlatformAnalytics&) = delete;

    void Record(const char* name, const char* const* keys, const char* const* values, int count);
    /// Adds the event to the record, dropping the oldest events for room. Under the lock.
    void Keep(const char* name, const char* const* keys, const char* const* values, int count);
    /// Drops the oldest count events of the record. Under the lock.
    void DropOldest(int count);

    mutable std::mutex m_Mutex;
    /// The recorded events' texts, one after another from the oldest: a pair count byte, then
    /// the name and each key and value, every text ending in a 0.
    std::unique_ptr<char[]> m_Text;
    size_t m_TextUsed = 0;
    /// Where each recorded event starts in m_Text, oldest first.
    std::unique_ptr<uint32_t[]> m_Starts;
    int m_EventCount = 0;
    /// "Analytics.log": one line per event, escaped.
    DocumentsLogFile m_LogFile{GetLogFileName()};
};

/// The process's analytics stand-in.
PlatformAnalytics& GetPlatformAnalytics();
