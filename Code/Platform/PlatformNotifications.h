#pragma once
// Stand-in for the phone's local notifications: scheduled notifications are kept in
// memory with their ids, texts and calendar times, and logged. Nothing is shown and
// nothing leaves the machine. Main thread only.

#include <ctime>
#include <string>
#include <vector>

/// One scheduled notification.
struct LocalNotification
{
    std::string id;
    std::string text;
    time_t time;
    int badge = 0;  ///< the badge number the notification carries (1..n in fire-time order)
};

/// The local-notification stand-in.
class PlatformNotifications
{
public:
    PlatformNotifications() : m_bAvailable(true) {}

    /// 1 when notifications can be used (the default), else 0.
    int IsAvailable() const { return m_bAvailable ? 1 : 0; }
    /// Makes the service available or not (tests, platform glue).
    void SetAvailable(bool available) { m_bAvailable = available; }

    /// Schedules (or replaces) the notification with that id; 1 when scheduled, 0 when the
    /// service is unavailable or the id is null or empty.
    int Schedule(const char* id, const char* text, time_t when);
    /// Cancels the notification with that id; 1 when the call was made (whether or not one
    /// was scheduled), 0 when the service is unavailable.
    int Cancel(const char* id);

    /// Adds a notification (another with the same id stays): the phone glue's form.
    void Add(const char* id, const char* text, time_t when);
    /// Cancels every notification with that id; how many.
    int CancelAll(const char* id);
    /// Drops the notifications that have fired by now (the notification centre forgets them).
    void DropFired(time_t now);
    /// Badge numbers 1..n in fire-time order (earliest first; equal times keep their order).
    void RenumberBadges();
    int GetApplicationBadge() const { return m_ApplicationBadge; }
    void SetApplicationBadge(int badge) { m_ApplicationBadge = badge; }

    /// The scheduled notifications in the order they were scheduled.
    const std::vector<LocalNotification>& GetScheduled() const { return m_Scheduled; }
    /// The scheduled notification with that id, or null.
    const LocalNotification* Find(const char* id) const;
    /// Forgets every notification and makes the service available again (between tests).
    void Reset();

private:
    PlatformNotifications(const PlatformNotifications&) = delete;
    PlatformNotifications& operator=(const PlatformNotifications&) = delete;

    bool m_bAvailable;
    int m_ApplicationBadge = 0;
    std::vector<LocalNotification> m_Scheduled;
};

/// The process's local-notification stand-in.
PlatformNotifications& GetPlatformNotifications();
