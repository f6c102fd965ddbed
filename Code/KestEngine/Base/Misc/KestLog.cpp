#include "KestEngine/Base/Misc/KestLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
std::atomic<EngineLogSink*> g_ActiveSink{nullptr};

// One sink may be written from the main, loader and audio threads at once;
// the sink's buffer is shared, so writes are serialised.
std::mutex& SinkMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}
} // namespace

int EngineLogSink::Write(const char* message, int level)
{
    if (level < 0 || level > 4)
        return 1;
    const char* text = message ? message : "";
    const char* prefix = level <= 1 ? "INFO: " : "ERROR: ";
    // Many messages are written with their prefix already: never print it twice.
    if (std::strncmp(text, prefix, std::strlen(prefix)) == 0)
        prefix = "";
    // A message that brings its own line end is not given a second one.
    const size_t length = std::strlen(text);
    const char* end = (length > 0 && text[length - 1] == '\n') ? "" : "\n";
    std::lock_guard<std::mutex> lock(SinkMutex());
    std::snprintf(m_Buffer, sizeof(m_Buffer), "%s%s%s", prefix, text, end);
    Output(m_Buffer);
    fflush(stdout);
    return 1;
}

void EngineLogSink::Output(const char* line)
{
    std::fputs(line, stderr);
}

bool SetLogSink(EngineLogSink* sink)
{
    EngineLogSink* expected = nullptr;
    return g_ActiveSink.compare_exchange_strong(expected, sink);
}

EngineLogSink* GetLogSink()
{
    return g_ActiveSink.load();
}

EngineLogSink* ReplaceLogSink(EngineLogSink* sink)
{
    return g_ActiveSink.exchange(sink);
}

EngineLogSink* GetDefaultLogSink()
{
    static EngineLogSink s_Console;
    return &s_Console;
}

void KestLog(int level, const char* format, ...)
{
#if defined(KEST_SHIPPING_LOG)
    (void)level;
    (void)format;
#else
    if (level < 0 || level > 4 || !format)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    EngineLogSink* sink = g_ActiveSink.load();
    (sink ? sink : GetDefaultLogSink())->Write(text, level);
#endif
}

void LogError(const char* text)
{
    KestLog(3, "%s", text ? text : "");
}
