#pragma once
// The online services as the engine core sees them.
//
// The engine core holds the online services (KestOnline, derived by the platform
// layer, which owns the service objects) and a further platform service. The engine's
// Init initialises both, every BeginFrame updates the online services, and the
// hardware-resource reloader tells them when the graphics resources have been
// reloaded. The services themselves (achievements, leaderboards, the update table,
// analytics, notifications...) grow on KestOnline.

/// The engine's online services.
class KestOnline
{
public:
    KestOnline() {}
    virtual ~KestOnline() {}

    /// Called by the engine's Init; true when every service started.
    virtual bool Init() { return true; }
    virtual void Shutdown() {}
    /// Called by the engine's BeginFrame on the main thread: drains the services' queues.
    virtual bool Update() { return true; }
    /// An engine event for the services (4: the graphics resources were reloaded). Answers 0.
    virtual int OnEngineEvent(int code)
    {
        (void)code;
        return 0;
    }
    /// Asks the platform to register the application for push notifications; 1 when asked.
    virtual int RegisterForPushNotifications() { return 0; }
    /// Opens the address with the platform's URL service; 1 when the page opened.
    virtual int OpenURL(const char* url)
    {
        (void)url;
        return 0;
    }
};

/// A further platform service whose Init the engine's Init calls.
class KestPlatformService
{
public:
    KestPlatformService() {}
    virtual ~KestPlatformService() {}

    /// Answers 1.
    virtual int Init() { return 1; }
};
