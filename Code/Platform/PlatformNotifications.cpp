/*
 * Keeps pending notifications in one vector, reached by two sets of calls with different rules.
 * Schedule and Cancel hold to m_bAvailable and replace or remove one entry by id; Add, CancelAll
 * and DropFired ignore that flag, and Add lets several entries share an id. Badges follow the
 * times only once RenumberBadges has run.
 */
#include "Platform/PlatformNotifications.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cstring>

int PlatformNotifications::Schedule(const char* id, const char* text, time_t when)
{
    if (!m_bAvailable || !id || !id[0])
        return 0;
    // Scheduling an id again replaces its entry's text and time instead of adding a second one.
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
    // A null id counts as success, as does an id that is not found; 0 means only that
    // notifications are unavailable.
    if (!id)
        return 1;
    for (std::vector<LocalNotification>::iterator it = m_Scheduled.begin(); it != m_Scheduled.end(); ++it)
    {
        if (it->id == id)
        {
            KestLog(0, "Local notification cancelled: %s", id);
            m_Scheduled.erase(it);
            // The erase invalidates the iterator, so the loop must end here; only the first match
            // goes.
            break;
        }
    }
    return 1;
}

void PlatformNotifications::Add(const char* id, const char* text, time_t when)
{
    LocalNotification notification;
    notification.id = id ? id : "";
    notification.text = text ? text : "";
    notification.time = when;
    m_Scheduled.push_back(notification);
    KestLog(0, "Local notification scheduled: %s at %lld", notification.id.c_str(), static_cast<long long>(when));
}

int PlatformNotifications::CancelAll(const char* id)
{
    const size_t before = m_Scheduled.size();
    // A null id becomes empty, as in Add, so it matches the entries added without an id.
    const std::string wanted = id ? id : "";
    m_Scheduled.erase(std::remove_if(m_Scheduled.begin(), m_Scheduled.end(),
                                     [&wanted](const LocalNotification& n) { return n.id == wanted; }),
                      m_Scheduled.end());
    return int(before - m_Scheduled.size());
}

void PlatformNotifications::DropFired(time_t now)
{
    // An entry due exactly now goes too: at 100, times 90 and 100 are dropped and 101 stays.
    m_Scheduled.erase(std::remove_if(m_Scheduled.begin(), m_Scheduled.end(),
                                     [now](const LocalNotification& n) { return n.time <= now; }),
                      m_Scheduled.end());
}

void PlatformNotifications::RenumberBadges()
{
    // Reorders the list itself; equal times keep their order. Times 30, 10, 20 become 10, 20, 30
    // with badges 1, 2, 3.
    std::stable_sort(m_Scheduled.begin(), m_Scheduled.end(),
                     [](const LocalNotification& a, const LocalNotification& b) { return a.time < b.time; });
    int badge = 0;
    for (LocalNotification& notification : m_Scheduled)
        notification.badge = ++badge;
}

// The pointer leads into the vector, so use it before the list next changes.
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
    m_ApplicationBadge = 0;
}

PlatformNotifications& GetPlatformNotifications()
{
    static PlatformNotifications s_Notifications;
    return s_Notifications;
}
