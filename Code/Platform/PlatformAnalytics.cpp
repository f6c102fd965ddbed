#include "Platform/PlatformAnalytics.h"

#include "KestEngine/Base/Misc/KestLog.h"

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

void PlatformAnalytics::LogEvent(const char* name, const std::map<std::string, std::string>& parameters)
{
    Record(name, Parameters(parameters.begin(), parameters.end()));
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
