/*
 * Takes over as the engine's log sink while it lives, keeping each message with the line formatted
 * for it.
 */
#include "Support/KestTestLog.h"

KestTestLog::KestTestLog() : m_Previous(ReplaceLogSink(this)) {}

KestTestLog::~KestTestLog()
{
    ReplaceLogSink(m_Previous);
}

int KestTestLog::Write(const char* message, int level)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    // Cleared first, since a silent level never reaches Output and its entry would otherwise
    // repeat the line before.
    m_LastLine.clear();
    int result = EngineLogSink::Write(message, level);
    m_Entries.push_back(Entry{level, message ? message : "", m_LastLine});
    return result;
}

void KestTestLog::Output(const char* line)
{
    m_LastLine = line;
}

bool KestTestLog::Contains(const std::string& text) const
{
    for (const Entry& e : m_Entries)
        if (e.message.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> KestTestLog::Messages() const
{
    std::vector<std::string> out;
    for (const Entry& e : m_Entries)
        out.push_back(e.message);
    return out;
}
