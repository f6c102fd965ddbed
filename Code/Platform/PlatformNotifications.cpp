#include "Platform/PlatformNotifications.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstring>

int PlatformNotifications::Schedule(const char* id, const char* text, time_t when)
{
    if (!m_bAvailable || !id || !id[0])
        return 0;
    Cancel(id);
    LocalNotification notification;
    notification.id = id;
    notification.text = text ? text : "";
    notification.time = when;
    m_Scheduled.push_back(notification);
    KestLog(0, "Local notification scheduled: %s at %lld: %s", id, static_cast<long long>(when),
            notification.text.c_str());
    return 1;
}

int PlatformNotifications::Cancel(const char* id)
{
    if (!m_bAvailable)
        return 0;
    if (!id)
        return 1;
    for (std::vector<LocalNotification>::iterator it = m_Scheduled.begin(); it != m_Scheduled.end(); ++it)
    {
        if (it->id == id)
        {
            KestLog(0, "Local notification cancelled: %s", id);
            m_Scheduled.erase(it);
            break;
        }
    }
    return 1;
}

const LocalNotification* PlatformNotifications::Find(const char* id) const
{
    if (!id)
        return nullptr;
    for (const LocalNotification& notification : m_Scheduled)
        if (notification.id == id)
            return &notification;
    return nullptr;
}

void PlatformNotifications::Reset()
{
    m_Scheduled.clear();
    m_bAvailable = true;
}

PlatformNotifications& GetPlatformNotifications()
{
    static PlatformNotifications s_Notifications;
    return s_Notifications;
}
