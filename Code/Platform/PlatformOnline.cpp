#include "Platform/PlatformOnline.h"

#include "KestEngine/Base/Misc/KestLog.h"

void PlatformOnlineServices::Start()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bStarted)
        KestLog(0, "Online services started (local stand-in)");
    m_bStarted = true;
}

bool PlatformOnlineServices::IsStarted() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_bStarted;
}

bool PlatformOnlineServices::AddProgressListener(AchievementProgressListener listener, void* context)
{
    if (!listener)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::pair<AchievementProgressListener, void*>& entry : m_Listeners)
    {
        if (entry.first == listener && entry.second == context)
            return false;
    }
    m_Listeners.push_back(std::make_pair(listener, context));
    return true;
}

bool PlatformOnlineServices::RemoveProgressListener(AchievementProgressListener listener, void* context)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
    {
        if (m_Listeners[i].first == listener && m_Listeners[i].second == context)
        {
            m_Listeners.erase(m_Listeners.begin() + long(i));
            return true;
        }
    }
    return false;
}

size_t PlatformOnlineServices::GetProgressListenerCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Listeners.size();
}

bool PlatformOnlineServices::SetAchievementProgress(const char* name, float percent)
{
    if (!name || !name[0])
        return false;
    std::vector<std::pair<AchievementProgressListener, void*> > listeners;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        float& stored = m_Progress[name];
        if (!(percent > stored))
            return true;
        listeners = m_Listeners;
    }
    // Listeners run without the lock: they may add or remove listeners themselves.
    for (const std::pair<AchievementProgressListener, void*>& entry : listeners)
        entry.first(entry.second, name, percent);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Progress[name] = percent;
    return true;
}

float PlatformOnlineServices::GetAchievementProgress(const char* name) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::map<std::string, float>::const_iterator found = m_Progress.find(name ? name : "");
    return found == m_Progress.end() ? 0.0f : found->second;
}

void PlatformOnlineServices::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bStarted = false;
    m_Listeners.clear();
    m_Progress.clear();
}

PlatformOnlineServices& GetPlatformOnline()
{
    static PlatformOnlineServices s_Online;
    return s_Online;
}
