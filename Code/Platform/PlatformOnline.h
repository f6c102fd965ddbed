#pragma once
// The online services as the framework reaches them on Linux: the engine's KestOnline (the
// online achievements with their listeners and "Achievments.txt", the service bases) with
// the start of the services and the push-notification answers of this platform. Nothing
// leaves the machine: the game service never authenticates here, so entries only wait.

#include "KestEngine/Base/Online/KestOnline.h"

/// The online services stand-in.
class PlatformOnlineServices : public KestOnline
{
public:
    PlatformOnlineServices() : m_bStarted(false) {}

    /// Starts the services (records it); the started flag is set.
    void Start();
    bool IsStarted() const { return m_bStarted; }

    /// The stored progress of the online achievement (0 when unknown).
    float GetAchievementProgress(const char* name) const;

    /// Push notifications can be used here (1); the game never registered for them (0).
    int ArePushNotificationsAvailable() const { return 1; }
    int IsRegisteredForPush() const { return 0; }
    bool ArePushNotificationsSupported() override { return true; }

    /// Forgets the started flag, the listeners and the entries (between tests).
    void Reset();

private:
    bool m_bStarted;
};

/// The process's online services stand-in.
PlatformOnlineServices& GetPlatformOnline();

/// The online services achievements and their listeners go to: the running engine's, else
/// the stand-in (no engine, or an engine without online services).
KestOnline& GetActiveOnline();
