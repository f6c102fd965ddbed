#pragma once
// The engine's log: one call with a level, a format and arguments.
// Levels 0-1 are information, 2-4 errors; 5 and above (or negative) print nothing.

/// Receives every formatted engine log entry; the active sink writes it out.
class EngineLogSink
{
public:
    virtual ~EngineLogSink() {}
    /// Formats the prefixed line for the level and writes it; answers 1 for every level.
    virtual int Write(const char* message, int level);

protected:
    /// Writes one finished line; the desktop sink sends it to stderr.
    virtual void Output(const char* line);

    char m_Buffer[2048];
};

/// Stores the sink only when none is set; answers true when stored.
bool SetLogSink(EngineLogSink* sink);
/// The active sink, or null before one is installed.
EngineLogSink* GetLogSink();
/// Puts a sink in place whatever was set before and answers the previous one (tests).
EngineLogSink* ReplaceLogSink(EngineLogSink* sink);
/// The sink that writes to the console (stderr); used when no sink was set.
EngineLogSink* GetDefaultLogSink();

/// The engine's log call. Formats into a 2048-byte buffer (longer text is cut)
/// and hands it to the active sink, or the console sink when none is set.
void KestLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// The message text at level 3.
void LogError(const char* text);
