#include "Platform/PlatformAnalytics.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

namespace
{
/// Appends the line to the documents folder's analytics log; a failure is logged once per call.
void AppendToLogFile(const std::string& line)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return;
    FileHandle handle = fs->Open(PlatformAnalytics::GetLogFileName(), OpenModeAppend, FileLocationDocuments, 0);
    if (!handle)
    {
        KestLog(3, "ERROR: Could not open %s for the analytics log!", PlatformAnalytics::GetLogFileName());
        return;
    }
    const std::string text = line + "\n";
    if (fs->Write(text.data(), 1, text.size(), &handle) != text.size())
        KestLog(3, "ERROR: Could not write to %s!", PlatformAnalytics::GetLogFileName());
    fs->Close(&handle);
}
}  // namespace

void PlatformAnalytics::Record(const char* name, const Parameters& pairs)
{
    if (!name || !name[0])
        return;
    AnalyticsEvent event;
    event.name = name;
    event.parameters = pairs;
    std::string line = event.name;
    for (const std::pair<std::string, std::string>& pair : pairs)
        line += " [" + pair.first + "=" + pair.second + "]";
    KestLog(0, "Analytics event: %s", line.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    AppendToLogFile(line);
    m_Events.push_back(event);
}

void PlatformAnalytics::LogEvent(const char* name)
{
    Record(name, Parameters());
}

void PlatformAnalytics::LogEvent(const char* name, const char* parameter, const char* value)
{
    Parameters pairs;
    pairs.push_back(std::make_pair(std::string(parameter ? parameter : ""), std::string(value ? value : "")));
    Record(name, pairs);
}

void PlatformAnalytics::LogEvent(const char* name, const Parameters& pairs)
{
    Record(name, pairs);
}

void PlatformAnalytics::LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count)
{
    Parameters pairs;
    for (int i = 0; i < count; ++i)
        pairs.push_back(std::make_pair(std::string(keys && keys[i] ? keys[i] : ""),
                                       std::string(values && values[i] ? values[i] : "")));
    Record(name, pairs);
}

void PlatformAnalytics::LogText(const char* text)
{
    KestLog(0, "Analytics: %s", text ? text : "");
}

std::vector<AnalyticsEvent> PlatformAnalytics::GetEvents() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
}

void PlatformAnalytics::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.clear();
}

PlatformAnalytics& GetPlatformAnalytics()
{
    static PlatformAnalytics s_Analytics;
    return s_Analytics;
}
