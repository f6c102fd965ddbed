#pragma once
// Captures engine log entries for the lifetime of the object.

#include "KestEngine/Base/Misc/KestLog.h"

#include <mutex>
#include <string>
#include <vector>

class KestTestLog : public EngineLogSink
{
public:
    struct Entry
    {
        int level;
        std::string message;  // the text given to the log call
        std::string line;     // the line the sink formatted ("" for silent levels)
    };

    KestTestLog();
    ~KestTestLog() override;

    int Write(const char* message, int level) override;

    // Entries may be written from worker threads; read them once those have stopped.
    /// True when some entry's message contains the text.
    bool Contains(const std::string& text) const;
    /// Messages of all entries, in order.
    std::vector<std::string> Messages() const;
    void Clear() { m_Entries.clear(); }

    std::vector<Entry> m_Entries;

protected:
    void Output(const char* line) override;

private:
    std::mutex m_Mutex;
    EngineLogSink* m_Previous;
    std::string m_LastLine;
};
