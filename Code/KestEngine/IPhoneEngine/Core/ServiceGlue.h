#pragma once
// The outside-service glue of the application on Linux: the Analytics wrapper, the C
// functions the engine's phone service classes call (analytics, content placements, video
// advertisements, local notifications, push registration, featured application, URLs,
// device identifier) and the delegate's service callbacks. Every outside service is a
// recording stand-in of Code/Platform (ServiceLog, ServiceSettings, PlatformUserDefaults,
// PlatformContentProvider, PlatformVideoAds, PlatformNotifications): nothing leaves the
// machine, and no key, token or secret is ever written to a log. Main thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

/// The analytics wrapper of the delegate.
class Analytics
{
public:
    /// Starts the analytics session (key by bundle identifier), crash reporting on, "GameStarted".
    void Launched();
    /// "GameResumed".
    void WillEnterForeground();
    void DidEnterBackground() {}
    void WillTerminate() {}
};

/// The key the stood-in analytics session was started with ("" before Launched): it is kept in
/// memory only, as the phone's session would hold it, and never written anywhere.
const std::string& GetAnalyticsSessionKey();

/// The featured-application record of the delegate.
struct FeaturedApp
{
    std::string Name;
    std::string Description;
    std::string Cost;
    int32_t Amount = 0;
    std::string IconUrl;
    std::string RedirectUrl;
    bool Valid = false;
};

/// The delegate's featured application (tests fill it; nothing in the application does).
FeaturedApp& GetDelegateFeaturedApp();

/// Only letters, digits, '-' and '_', at most 31 characters.
std::string MakeEventAnalyticsName(const char* name);
/// The pairs as compact JSON text; false (logged) when they cannot be converted.
bool ParametersToJson(const std::map<std::string, std::string>& parameters, std::string* out);

// -- C glue -------------------------------------------------------------------------
void AnalyticsLogEvent(const char* name, const char* const* keys, const char* const* values, int count);
void ContentRequest(const char* placement, const char* const* keys, const char* const* values, int count);
void ContentPreload(const char* placement, const char* const* keys, const char* const* values, int count);
/// -1 when not preloaded, else 0 created, 1 getting content, 2 ready, 3 dismissed; 2 and 3
/// are answered once.
int ContentGetPreloadState(const char* placement);
/// Sends the request a push announced, if any; -1.
int ContentSendPushRequest();
int VideoAdCanShow(const char* zone);
int VideoAdShow(const char* zone);
int ScheduleLocalNotification(const char* requestId, const char* text, float seconds);
int CancelLocalNotifications(const char* requestId);
int RequestPushRegistration();
int ArePushNotificationsEnabled();
/// Packs the valid featured application into the buffer (never past capacity) and
/// invalidates it; 0 when there is none (the buffer is not touched).
int GetFeaturedApp(char* buffer, size_t capacity);
/// Nothing is opened on this platform: logged, 0.
int OpenExternalURL(const char* url);
int GetDeviceIdentifier(char* buffer, size_t capacity);

// -- The delegate's service steps and callbacks ---------------------------------------
/// The content service's application-open request (token and secret from the settings).
void ContentApplicationOpen();
/// "pushRequested" set when asked; registers when it is set.
void ContentRegisterForPushNotifications(bool request);
/// The launch options' remote notification (held until registration finishes).
void SetLaunchRemoteNotification(const char* info);
void DidRegisterForRemoteNotifications(const char* token);
void DidFailToRegisterForRemoteNotifications(const char* error);
void DidReceiveRemoteNotification(const char* info);
/// The push provider asks whether to send a content request now: kept, pending, NO.
bool PushShouldSendContentRequest(const char* placement);
void ContentWillBeFetched(const char* placement);
void ContentFetched(const char* placement);
void ContentDismissed(const char* placement);
void ContentRewardUnlocked(const char* name, int quantity);
void VideoAdCompleted(const char* rewardKey, bool skipped);
void ClearPastLocalNotifications(double now);
void RenumberBadgesOfPendingNotifications();
void StartEventAnalyticsSession();
void EndEventAnalyticsSession();
void ConfigureMeasurementServices();
void StartVideoAdService();
/// Forgets the placements, the held push notification and request (between tests).
void ResetServiceGlue();
