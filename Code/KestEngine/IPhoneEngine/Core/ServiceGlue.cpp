/*
 * Connects the engine's calls for analytics, content placements, push, video advertisements, local
 * notifications and device data to the platform objects, and carries provider callbacks back to
 * the published engine services. What must survive between calls sits in one GlueState, such as
 * preloaded placements, a launch notification waiting for registration and a request announced by
 * push. A placement goes from ContentPreload through the fetch callbacks to
 * ContentGetPreloadState, which forgets it once it has reported ready or dismissed. Nothing here
 * locks the shared state.
 */
#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "Platform/PlatformContentProvider.h"
#include "Platform/PlatformNotifications.h"
#include "Platform/PlatformUserDefaults.h"
#include "Platform/PlatformVideoAds.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <ctime>
#include <vector>

namespace
{
/// A content request's record: 0 created, 1 getting content, 2 ready, 3 dismissed.
struct ContentRequestRecord
{
    unsigned m_State = 0;
};

// The two maps are joined by the request index: ContentPreload adds to both and
// ContentGetPreloadState erases from both, so a change to one needs the matching change to the
// other.
struct GlueState
{
    std::map<std::string, int> placementToRequest;             // placement → provider request index
    std::map<int, ContentRequestRecord> requestToState;         // request index → record
    std::string remoteNotificationInfo;                         // held launch notification
    std::string analyticsSessionKey;                            // memory only, never logged
    bool hasRemoteNotification = false;
    int pushContentRequest = -1;                                // the request a push announced
    FeaturedApp featuredApp;
};

GlueState& State()
{
    // Built on first use, so code that runs during static initialization can call in without
    // depending on the order in which files are initialized.
    static GlueState s_State;
    return s_State;
}

std::vector<std::pair<std::string, std::string> > Dimensions(const char* const* keys, const char* const* values,
                                                             int count)
{
    std::vector<std::pair<std::string, std::string> > pairs;
    // A pair with a null on either side is left out, and a null array gives an empty result. Order
    // and duplicate keys are kept, unlike in AnalyticsLogEvent, which goes through a map.
    for (int i = 0; i < count; ++i)
        if (keys && values && keys[i] && values[i])
            pairs.emplace_back(keys[i], values[i]);
    return pairs;
}

/// The text as ASCII (other bytes become '?'), HTML entities decoded.
std::string PlainAscii(const std::string& text)
{
    static const struct
    {
        const char* entity;
        char character;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
    std::string out;
    // One pass without rescanning the output, so "&amp;lt;" becomes "&lt;" and not "<": the first
    // five bytes yield '&', then "lt;" is copied as it stands.
    for (size_t i = 0; i < text.size();)
    {
        bool decoded = false;
        if (text[i] == '&')
            for (const auto& e : kEntities)
            {
                const size_t length = std::strlen(e.entity);
                if (text.compare(i, length, e.entity) == 0)
                {
                    out.push_back(e.character);
                    i += length;
                    decoded = true;
                    break;
                }
            }
        if (decoded)
            continue;
        // The unsigned cast matters where char is signed, since a byte such as 0xC3 would
        // otherwise be negative and pass the ASCII test. The two bytes C3 A9 give a single '?':
        // the lead byte writes it and the continuation byte is dropped.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            out.push_back(char(c));
        else if ((c & 0xC0) != 0x80)
            out.push_back('?');  // one mark per character, not per byte
        ++i;
    }
    return out;
}

/// Appends a packed text (length + 1, text, zero byte); false when it would not fit.
bool PackText(std::vector<char>* out, const std::string& text, size_t capacity)
{
    // The stored length counts the closing zero byte. "abc" is packed as 04 00 00 00, then 61 62
    // 63 00, eight bytes in all, and an empty text still takes five.
    const uint32_t length = uint32_t(text.size() + 1);
    // Tested before anything is appended, so a text that does not fit leaves the output as it was.
    if (out->size() + 4 + length > capacity)
        return false;
    // Written low byte first by shifting, which makes the layout independent of the machine's byte
    // order.
    for (int i = 0; i < 4; ++i)
        out->push_back(char(length >> (8 * i)));
    out->insert(out->end(), text.begin(), text.end());
    out->push_back('\0');
    return true;
}
}  // namespace

FeaturedApp& GetDelegateFeaturedApp() { return State().featuredApp; }

const std::string& GetAnalyticsSessionKey() { return State().analyticsSessionKey; }

// ---------------------------------------------------------------------------
// Analytics
// ---------------------------------------------------------------------------

void Analytics::Launched()
{
    ServiceSettings& settings = GetServiceSettings();
    const std::string& bundle = settings.Get("BundleIdentifier");
    // The match only decides whether the line below is logged; the key is taken from
    // GetAnalyticsKey either way.
    const bool known = bundle == settings.Get("FirstBundleIdentifier") ||
                       bundle == settings.Get("SecondBundleIdentifier") ||
                       bundle == settings.Get("ThirdBundleIdentifier") ||
                       bundle == settings.Get("FourthBundleIdentifier");
    if (!known)
        GetServiceLog().Write("Analytics: bundle identifier \"%s\" has no key of its own", bundle.c_str());
    // The key goes to the (stood-in) session, never into a log.
    const std::string key = settings.GetAnalyticsKey();
    State().analyticsSessionKey = key;
    GetServiceLog().Write("Analytics session started (key of %u characters), crash reporting on",
                          unsigned(key.size()));
    AnalyticsLogEvent("GameStarted", nullptr, nullptr, 0);
}

void Analytics::WillEnterForeground() { AnalyticsLogEvent("GameResumed", nullptr, nullptr, 0); }

std::string MakeEventAnalyticsName(const char* name)
{
    static const char* const kAllowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-_";
    std::string out;
    // The limit counts kept characters, not those read, so dropped ones cost nothing: "Level 1:
    // Won!" gives "Level1Won". Testing *p first also matters because strchr would find the
    // terminating zero in the allowed set. A name with no allowed character gives an empty string.
    for (const char* p = name ? name : ""; *p && out.size() < 31; ++p)
        if (std::strchr(kAllowed, *p))
            out.push_back(*p);
    return out;
}

bool ParametersToJson(const std::map<std::string, std::string>& parameters, std::string* out)
{
    // Starts as an explicit object because a default json value is null, and an empty map would
    // then be written as "null" instead of "{}".
    nlohmann::json json = nlohmann::json::object();
    for (const auto& entry : parameters)
        json[entry.first] = entry.second;
    // Invalid UTF-8 is replaced rather than failing the conversion.
    *out = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
}

void AnalyticsLogEvent(const char* name, const char* const* keys, const char* const* values, int count)
{
    if (!name || !name[0])
        return;
    const std::string eventName = MakeEventAnalyticsName(name);
    if (count <= 0)
    {
        // The first line carries the name as given, the second the filtered and shortened one.
        GetServiceLog().Write("Analytics event \"%s\"", name);
        GetServiceLog().Write("Event analytics event \"%s\"", eventName.c_str());
        return;
    }
    std::map<std::string, std::string> dictionary;
    // A null key becomes the empty key and a null value the empty text, so a pair is not dropped
    // as it is in Dimensions. With duplicate keys the last value wins.
    for (int i = 0; i < count; ++i)
        dictionary[keys && keys[i] ? keys[i] : ""] = values && values[i] ? values[i] : "";
    std::string json;
    ParametersToJson(dictionary, &json);
    GetServiceLog().Write("Analytics event \"%s\" %s", name, json.c_str());
    // The parameters go in as text, not as a nested object, so their quotes are escaped: {"a":"1"}
    // becomes {"data":"{\"a\":\"1\"}"}.
    nlohmann::json data = {{"data", json}};
    GetServiceLog().Write("Event analytics event \"%s\" %s", eventName.c_str(),
                          data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// ---------------------------------------------------------------------------
// Content placements and push
// ---------------------------------------------------------------------------

void ContentApplicationOpen()
{
    ServiceSettings& settings = GetServiceSettings();
    const bool credentials = !settings.GetContentToken().empty() && !settings.GetContentSecret().empty();
    GetServiceLog().Write("Content application-open request (%s)", credentials ? "with credentials" : "no credentials");
}

void ContentRequest(const char* placement, const char* const* keys, const char* const* values, int count)
{
    if (!placement)
        return;
    GlueState& state = State();
    // A preloaded placement reuses its waiting request, and the keys and values of this call are
    // then ignored. The map entry stays, because ContentGetPreloadState is what removes it.
    // Without a preload a new request is added and its index is not kept, so the fetch callbacks
    // find nothing to update for it.
    std::map<std::string, int>::iterator preloaded = state.placementToRequest.find(placement);
    if (preloaded != state.placementToRequest.end())
    {
        GetPlatformContentProvider().MarkSent(preloaded->second);
        return;
    }
    GetPlatformContentProvider().AddRequest(placement, Dimensions(keys, values, count), false);
}

void ContentPreload(const char* placement, const char* const* keys, const char* const* values, int count)
{
    if (!placement)
        return;
    GlueState& state = State();
    // A placement has at most one preload at a time; a repeated call does nothing until
    // ContentGetPreloadState has removed the entry.
    if (state.placementToRequest.count(placement))
        return;
    const int request = GetPlatformContentProvider().AddRequest(placement, Dimensions(keys, values, count), true);
    state.placementToRequest[placement] = request;
    state.requestToState[request] = ContentRequestRecord();
}

int ContentGetPreloadState(const char* placement)
{
    GlueState& state = State();
    std::map<std::string, int>::iterator request = placement ? state.placementToRequest.find(placement)
                                                             : state.placementToRequest.end();
    if (request == state.placementToRequest.end())
        return -1;
    std::map<int, ContentRequestRecord>::iterator record = state.requestToState.find(request->second);
    if (record == state.requestToState.end())
        return -1;
    // Copied out first, since the record may be erased below. After a preload the answers run 0,
    // then 1 after ContentWillBeFetched, then 2 after ContentFetched; the next call gives -1 and
    // the placement can be preloaded again.
    const int result = int(record->second.m_State);
    if (result == 2 || result == 3)
    {
        state.requestToState.erase(record);
        state.placementToRequest.erase(request);
    }
    return result;
}

namespace
{
// Stores the state without checking the order of the steps. A placement that was not preloaded, or
// whose final state has already been read, is ignored, so a dismissal that follows a read "ready"
// leaves no trace.
void SetPlacementState(const char* placement, unsigned value)
{
    GlueState& state = State();
    std::map<std::string, int>::iterator request = placement ? state.placementToRequest.find(placement)
                                                             : state.placementToRequest.end();
    if (request == state.placementToRequest.end())
        return;
    std::map<int, ContentRequestRecord>::iterator record = state.requestToState.find(request->second);
    if (record != state.requestToState.end())
        record->second.m_State = value;
}
}  // namespace

void ContentWillBeFetched(const char* placement) { SetPlacementState(placement, 1); }
void ContentFetched(const char* placement) { SetPlacementState(placement, 2); }
void ContentDismissed(const char* placement) { SetPlacementState(placement, 3); }

void ContentRewardUnlocked(const char* name, int quantity)
{
    char text[512];
    // Cuts the name to 511 characters plus the zero byte. The reward is delivered only if a
    // content service is published at this moment; it is not kept for later.
    std::snprintf(text, sizeof(text), "%s", name ? name : "");
    if (KestContentService* content = GetPublishedContentService())
        content->PushReward(text, quantity);
}

int ContentSendPushRequest()
{
    GlueState& state = State();
    if (state.pushContentRequest >= 0)
    {
        GetPlatformContentProvider().MarkSent(state.pushContentRequest);
        // Cleared so that a second call does not mark the same request again.
        state.pushContentRequest = -1;
    }
    return -1;
}

void ContentRegisterForPushNotifications(bool request)
{
    PlatformUserDefaults& defaults = GetPlatformUserDefaults();
    if (request)
        defaults.SetBool("pushRequested", true);
    // Reads the stored flag rather than the argument, so a call with false still registers when
    // the flag was set earlier.
    if (defaults.GetBool("pushRequested"))
    {
        GetPlatformContentProvider().RegisterForPush();
        GetServiceLog().Write("Registering for remote notifications");
    }
}

int RequestPushRegistration()
{
    ContentRegisterForPushNotifications(true);
    return 1;
}

int ArePushNotificationsEnabled() { return GetPlatformContentProvider().HasDeviceToken() ? 1 : 0; }

void SetLaunchRemoteNotification(const char* info)
{
    GlueState& state = State();
    // The separate flag tells a launch without a notification (null) from one with empty text,
    // which is still handed on after registration.
    state.hasRemoteNotification = info != nullptr;
    state.remoteNotificationInfo = info ? info : "";
}

void DidRegisterForRemoteNotifications(const char* token)
{
    // The token goes to the provider; only the fact reaches the log.
    GetServiceLog().Write("Registered for remote notifications");
    // The provider gets the token before the held launch notification. The notification is then
    // cleared, so a repeated registration does not deliver it twice.
    GetPlatformContentProvider().SetDeviceToken(token ? token : "");
    GlueState& state = State();
    if (state.hasRemoteNotification)
    {
        GetPlatformContentProvider().HandleNotification(state.remoteNotificationInfo);
        state.hasRemoteNotification = false;
        state.remoteNotificationInfo.clear();
    }
}

void DidFailToRegisterForRemoteNotifications(const char* error)
{
    GetServiceLog().Write("Failed to register for remote notifications %s", error ? error : "");
    // Without a registration the held launch notification is discarded, not delivered.
    State().hasRemoteNotification = false;
    State().remoteNotificationInfo.clear();
}

void DidReceiveRemoteNotification(const char* info)
{
    GetPlatformContentProvider().HandleNotification(info ? info : "");
    GetServiceLog().Write("Did receive notification with user info: %s", info ? info : "");
}

bool PushShouldSendContentRequest(const char* placement)
{
    // Only one announced request is remembered, so a later announcement replaces the index.
    // ContentSendPushRequest marks it sent when the engine asks; the pending flag tells the
    // content service that there is one.
    State().pushContentRequest =
        GetPlatformContentProvider().AddRequest(placement ? placement : "", {}, true);
    if (KestContentService* content = GetPublishedContentService())
        content->SetPushRequestPending(true);
    return false;
}

// ---------------------------------------------------------------------------
// Video advertisements
// ---------------------------------------------------------------------------

void StartVideoAdService()
{
    GetServiceLog().Write("Video advertising service started (game identifier of %u digits)",
                          unsigned(GetServiceSettings().Get("VideoGameId").size()));
}

// The negative answer is -1, which counts as true in C, so callers have to compare with 1.
int VideoAdCanShow(const char* zone) { return zone && GetPlatformVideoAds().IsReady(zone) ? 1 : -1; }

int VideoAdShow(const char* zone)
{
    if (!zone || !GetPlatformVideoAds().Show(zone))
        return -1;
    // Done only once the video really shows, so no tracked finger stays down in the engine's
    // input. A refused show leaves the touches alone.
    EngineEndAllTouches();
    return 1;
}

void VideoAdCompleted(const char* rewardKey, bool skipped)
{
    char text[512];
    std::snprintf(text, sizeof(text), "%s", rewardKey ? rewardKey : "");
    if (KestAdService* ads = GetPublishedVideoAds())
        ads->AdFinished(text, skipped ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Local notifications
// ---------------------------------------------------------------------------

int ScheduleLocalNotification(const char* requestId, const char* text, float seconds)
{
    PlatformNotifications& notifications = GetPlatformNotifications();
    // The fire time is wall-clock time plus whole seconds, with the fraction cut off: 90.7
    // schedules 90 seconds ahead. Renumbering comes after the add so that it covers the new
    // notification.
    notifications.Add(requestId ? requestId : "", text ? text : "", std::time(nullptr) + time_t(seconds));
    RenumberBadgesOfPendingNotifications();
    return 1;
}

int CancelLocalNotifications(const char* requestId)
{
    return GetPlatformNotifications().CancelAll(requestId ? requestId : "");
}

void ClearPastLocalNotifications(double now)
{
    GetPlatformNotifications().DropFired(time_t(now));
    RenumberBadgesOfPendingNotifications();
}

void RenumberBadgesOfPendingNotifications()
{
    PlatformNotifications& notifications = GetPlatformNotifications();
    notifications.SetApplicationBadge(0);
    notifications.RenumberBadges();
}

// ---------------------------------------------------------------------------
// Sessions, measurement, featured application, URLs, device
// ---------------------------------------------------------------------------

void StartEventAnalyticsSession()
{
    const bool keyed = !GetServiceSettings().GetEventAnalyticsKey().empty();
    GetServiceLog().Write("Event analytics session started (%s, mode 0, acquisition tracking on)",
                          keyed ? "with key" : "no key");
    GetServiceLog().Write("Event analytics device information sent");
}

void EndEventAnalyticsSession() { GetServiceLog().Write("Event analytics session ended"); }

void ConfigureMeasurementServices()
{
    ServiceSettings& settings = GetServiceSettings();
    GetServiceLog().Write("Audience measurement configured for \"%s\"", settings.Get("AppName").c_str());
    GetServiceLog().Write("Measurement configured: offline tracking on, session time-out 1800 s, appName \"%s\", "
                          "sdkVersion \"%s:%s:%s\", automatic tracking 1",
                          settings.Get("AppName").c_str(), settings.Get("MeasurementVersion").c_str(),
                          settings.Get("BundleVersion").c_str(), settings.Get("BundleShortVersion").c_str());
}

int GetFeaturedApp(char* buffer, size_t capacity)
{
    FeaturedApp& app = State().featuredApp;
    if (!app.Valid || !buffer)
        return 0;
    // Packed aside and copied only when complete, so the caller's buffer is untouched on failure.
    // The order is name, cost, description, amount, icon URL, redirect URL, and a reader has to
    // follow it exactly. With five empty texts the result is 5 * 5 + 4 = 29 bytes.
    std::vector<char> packed;
    bool fits = PackText(&packed, PlainAscii(app.Name), capacity) && PackText(&packed, PlainAscii(app.Cost), capacity) &&
                PackText(&packed, PlainAscii(app.Description), capacity);
    // The amount is four raw bytes, low byte first and without a length: 300 gives 2C 01 00 00.
    // The unsigned cast keeps the bit pattern of a negative amount.
    if (fits && packed.size() + 4 <= capacity)
        for (int i = 0; i < 4; ++i)
            packed.push_back(char(uint32_t(app.Amount) >> (8 * i)));
    else
        fits = false;
    fits = fits && PackText(&packed, PlainAscii(app.IconUrl), capacity) &&
           PackText(&packed, PlainAscii(app.RedirectUrl), capacity);
    if (!fits)
    {
        KestLog(2, "The featured application does not fit in %u bytes", unsigned(capacity));
        // The record is used up on failure too, so a second call with a larger buffer returns 0
        // until Valid is set again.
        app.Valid = false;
        return 0;
    }
    std::memcpy(buffer, packed.data(), packed.size());
    app.Valid = false;  // consumed
    return 1;
}

int OpenExternalURL(const char* url)
{
    GetServiceLog().Write("Not opening \"%s\": nothing leaves this machine", url ? url : "");
    return 0;
}

int GetDeviceIdentifier(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return 0;
    const std::string& id = GetServiceSettings().Get("DeviceIdentifier");
    // The zero byte has to fit as well: an identifier of 40 characters needs 41 bytes. A smaller
    // buffer is left unwritten, not filled with a shortened identifier.
    if (id.size() + 1 > capacity)
        return 0;
    std::memcpy(buffer, id.c_str(), id.size() + 1);
    return 1;
}

void ResetServiceGlue()
{
    // Resets each field of GlueState, so a new field needs a line here. The platform objects keep
    // their own state.
    GlueState& state = State();
    state.placementToRequest.clear();
    state.requestToState.clear();
    state.remoteNotificationInfo.clear();
    state.analyticsSessionKey.clear();
    state.hasRemoteNotification = false;
    state.pushContentRequest = -1;
    state.featuredApp = FeaturedApp();
}
