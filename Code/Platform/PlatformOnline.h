#pragma once
// Stand-in for the phone's online services as the game framework uses them: the start of
// the services with its started flag, the online achievements' progress with its
// listeners, and the push-notification queries. Nothing leaves the machine: progress is
// kept in memory and told to the listeners.

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/// Told (context, online achievement name, new percent) before the stored progress changes.
typedef void (*AchievementProgressListener)(void* context, const char* name, float percent);

/// The online services stand-in.
class PlatformOnlineServices
{
public:
    PlatformOnlineServices() : m_bStarted(false) {}

    /// Starts the services (records it); the started flag is set.
    void Start();
    bool IsStarted() const;

    /// Adds the pair unless it is already there; true when added.
    bool AddProgressListener(AchievementProgressListener listener, void* context);
    /// Removes the pair when present; true when removed.
    bool RemoveProgressListener(AchievementProgressListener listener, void* context);
    size_t GetProgressListenerCount() const;

    /// When the percent is above the stored one, tells every listener (in registration
    /// order) and stores it. A name not seen before starts at 0. False for a null or empty name.
    bool SetAchievementProgress(const char* name, float percent);
    /// The stored progress of the name (0 when unknown).
    float GetAchievementProgress(const char* name) const;

    /// Push notifications can be used here (1); the game never registered for them (0).
    int ArePushNotificationsAvailable() const { return 1; }
    int IsRegisteredForPush() const { return 0; }

    /// Forgets everything (between tests).
    void Reset();

private:
    PlatformOnlineServices(const PlatformOnlineServices&) = delete;
    PlatformOnlineServices& operator=(const PlatformOnlineServices&) = delete;

    mutable std::mutex m_Mutex;
    bool m_bStarted;
    std::vector<std::pair<AchievementProgressListener, void*> > m_Listeners;
    std::map<std::string, float> m_Progress;
};

/// The process's online services stand-in.
PlatformOnlineServices& GetPlatformOnline();
