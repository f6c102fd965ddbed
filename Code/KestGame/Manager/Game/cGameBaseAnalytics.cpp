// The game object's analytics events, play-time milestones, local notifications with the
// player's permission, the offer to rate the app, and the online achievements' progress.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/GameStates/AchievementNotificationState.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RateMyAppState.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformNotifications.h"
#include "Platform/PlatformOnline.h"

#include <climits>
#include <cstdio>
#include <ctime>

namespace
{
/// Whole days that must have passed since the last rating offer, by the number of prompts so far.
const int kRateWaitDays[8] = {0, 1, 2, 3, 4, 5, 6, 7};
const double kSecondsPerDay = 86400.0;

// The platform string can hand back a null pointer, and building a std::string from null is
// undefined, so null becomes an empty title. The item itself is dereferenced unchecked; callers
// must reject null first.
std::string TitleOf(const ShopItem* item)
{
    KestString title;
    item->GetDisplayTitle(&title);
    return title.CStr() ? title.CStr() : "";
}

// The importing flag wins over imported, and a purchase is what remains when both are false.
// Callers also use the result as a snprintf format, so the three strings given in one call must
// take the same arguments in the same order.
const char* ChooseName(bool importing, bool imported, const char* import, const char* done, const char* bought)
{
    return importing ? import : (imported ? done : bought);
}
}  // namespace

void cGameBase::FillPlayTimeLabels(PlayTimeLabelTable* table)
{
    // Each key is the lower bound of its range in whole minutes. The -1 row lets a play time of
    // exactly zero match "0", and the INT_MAX row is an end marker that ReportPlayTime stops at
    // without logging it. A new range must keep its label in step with the next key.
    static const struct
    {
        int32_t minutes;
        const char* label;
    } kRanges[] = {
        {-1, "0"},        {0, "0-1"},         {1, "1-2"},          {2, "2-3"},         {3, "3-4"},
        {4, "4-5"},       {5, "5-10"},        {10, "10-15"},       {15, "15-20"},      {20, "20-25"},
        {25, "25-30"},    {30, "30-40"},      {40, "40-50"},       {50, "50-60"},      {60, "1h-1h15"},
        {75, "1h15-1h30"}, {90, "1h30-2h"},   {120, "2h-2h30"},    {150, "2h30-3h"},   {180, "3h-4h"},
        {240, "4h-5h"},   {300, "5h-10h"},    {600, "10h+"},       {INT_MAX, "End"},
    };
    table->clear();
    for (const auto& range : kRanges)
        (*table)[range.minutes] = range.label;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void cGameBase::RegisterAnalytics()
{
    PlatformAnalytics& analytics = GetPlatformAnalytics();
    // Each event has its own flag, so repeated calls send it once. The push event waits until push
    // notifications are available, which lets a later call send it after the first event has
    // already gone out.
    if (!m_bAnalyticsRegistered)
    {
        analytics.LogEvent("AnalyticsRegsitered");
        m_bAnalyticsRegistered = true;
    }
    PlatformOnlineServices& online = GetPlatformOnline();
    if (!m_bPushNotificationsRegistered && online.ArePushNotificationsAvailable() == 1)
    {
        analytics.LogEvent("PushNotifications", "Registered", online.IsRegisteredForPush() ? "True" : "False");
        m_bPushNotificationsRegistered = true;
    }
}

// Adds the mission, theme and play-time context to the caller's own map, overwriting entries with
// the same keys, then sends the event. Each part needs both its suppress argument to be false and
// its analytics switch to be 1.
void cGameBase::LogAnalyticsEventWithContext(const char* name, std::map<std::string, std::string>& parameters,
                                             bool suppressMission, bool suppressTheme, bool suppressPlayTime,
                                             bool suppressFourth)
{
    (void)suppressFourth;  // no fourth context is sent by the framework
    std::string mission;
    int attempts = 0;
    // Without a current mission the whole event is dropped, even when the caller suppresses the
    // mission context.
    if (!GetAnalyticsMission(&mission, &attempts))
        return;
    char text[64];
    if (!suppressMission && GetAnalyticsSwitch(0) == 1)
    {
        parameters["Mission"] = mission;
        snprintf(text, sizeof(text), "%d", attempts);
        parameters["Mission Attempts"] = text;
    }
    if (!suppressTheme && GetAnalyticsSwitch(1) == 1)
    {
        const int listIndex = m_LevelMgr.GetCurrentListIndex();
        Level* level = m_LevelMgr.GetCurrentLevel();
        // List 2 with level index 5 gives "2.5". With no current level the second number falls
        // back to 0, giving "2.0".
        snprintf(text, sizeof(text), "%d.%d", listIndex, level ? m_LevelMgr.GetLevelIndex(level) : 0);
        parameters["ThemeLevelIndex"] = text;
        snprintf(text, sizeof(text), "%d", listIndex);
        parameters["ThemeIndex"] = text;
    }
    if (!suppressPlayTime && GetAnalyticsSwitch(2) == 1)
        parameters["Play Time"] = GetTotalPlayTimeRangeLabel();
    GetPlatformAnalytics().LogEvent(name, parameters);
}

void cGameBase::LogAnalyticsEvent(const char* name)
{
    std::map<std::string, std::string> parameters;
    LogAnalyticsEventWithContext(name, parameters, false, false, false, false);
}

// Sends two events: a general one with the title as a parameter, then one with the title inside
// its name plus the transaction location and game context. Only the second goes through
// LogAnalyticsEventWithContext, so without a current mission the first is still sent.
void cGameBase::LogShopItemEvent(ShopItem* item, const char* location, bool importing, bool imported)
{
    if (!item)
        return;
    const std::string title = TitleOf(item);
    GetPlatformAnalytics().LogEvent(ChooseName(importing, imported, "ShopItemImport", "ShopItemImported", "ShopItemPurchase"),
                                    "Name", title.c_str());
    char name[512];
    // snprintf cuts an overlong title to fit the buffer and still terminates it.
    snprintf(name, sizeof(name),
             ChooseName(importing, imported, "Shop Item %s Importing", "Shop Item %s Imported", "Shop Item %s Purchase"),
             title.c_str());
    std::map<std::string, std::string> parameters;
    parameters["Transaction Location"] = location ? location : "";
    LogAnalyticsEventWithContext(name, parameters, false, false, false, false);
}

void cGameBase::LogShopItemUpgradeEvent(ShopItem* item, const char* upgrade, int index, const char* location,
                                        bool importing, bool imported)
{
    // The upgrade name is copied into a std::string and printed with %s below, so null has to be
    // refused here. A null location is accepted and sent as an empty string.
    if (!item || !upgrade)
        return;
    const std::string title = TitleOf(item);
    char number[16];
    snprintf(number, sizeof(number), "%d", index);
    PlatformAnalytics::Parameters pairs;
    pairs.push_back(std::make_pair(std::string("Name"), title));
    pairs.push_back(std::make_pair(std::string("Upgrade"), std::string(upgrade)));
    pairs.push_back(std::make_pair(std::string("UpgradeIndex"), std::string(number)));
    GetPlatformAnalytics().LogEvent(
        ChooseName(importing, imported, "ShopItemUpgradeImport", "ShopItemUpgradeImported", "ShopItemUpgradePurchase"),
        pairs);
    char name[512];
    snprintf(name, sizeof(name),
             ChooseName(importing, imported, "Shop Item %s Upgrade %s %d Importing", "Shop Item %s Upgrade %s %d Imported",
                        "Shop Item %s Upgrade %s %d Purchase"),
             title.c_str(), upgrade, index);
    std::map<std::string, std::string> parameters;
    parameters["Transaction Location"] = location ? location : "";
    LogAnalyticsEventWithContext(name, parameters, false, false, false, false);
}

// ---------------------------------------------------------------------------
// Play time
// ---------------------------------------------------------------------------

std::string cGameBase::GetPlayTimeRangeLabel(int64_t ticks) const
{
    const double minutes = TimebaseTicksToSeconds(ticks) / 60.0;
    const char* label = "0";
    // Walks the ranges in ascending order and keeps the last label whose key is strictly below the
    // time. 7.5 minutes passes key 5 and stops at 10, giving "5-10"; exactly 10 minutes also stays
    // in "5-10".
    for (const PlayTimeLabelTable::value_type& entry : m_PlayTimeLabels)
    {
        if (!(double(entry.first) < minutes))
            break;
        label = entry.second.c_str();
    }
    return label;
}

std::string cGameBase::GetTotalPlayTimeRangeLabel() const
{
    return GetPlayTimeRangeLabel(TimebaseSecondsToTicks(double(m_TotalPlayTime)));
}

void cGameBase::ReportPlayTime()
{
    if (m_PlayTimeLabels.empty())
        return;
    const int32_t lastKey = m_PlayTimeLabels.rbegin()->first;
    PlayTimeLabelTable::const_iterator entry = m_PlayTimeLabels.find(m_NextPlayTimeMilestone);
    // The saved milestone must be a key of the table, otherwise nothing is reported. Reaching the
    // last key means that all real ranges have been logged.
    if (m_NextPlayTimeMilestone >= lastKey || entry == m_PlayTimeLabels.end())
        return;
    // Truncates to whole minutes, so 7.9 minutes counts as 7.
    const int32_t minutes = int32_t(m_TotalPlayTime / 60.0f);
    // Catches up on every range entered since the last report. With 7 minutes played and the
    // milestone at 3, it logs "3-4", "4-5" and "5-10", then leaves the milestone at 10 for a later
    // call.
    while (entry != m_PlayTimeLabels.end() && minutes >= entry->first)
    {
        GetPlatformAnalytics().LogEvent("Overall Play Time", "Time", entry->second.c_str());
        ++entry;
        if (entry == m_PlayTimeLabels.end())
            break;
        // Moving the milestone forward after each event is what keeps a range from being logged
        // again on the next call.
        m_NextPlayTimeMilestone = entry->first;
        if (m_NextPlayTimeMilestone >= lastKey)
            break;
    }
}

// ---------------------------------------------------------------------------
// Local notifications
// ---------------------------------------------------------------------------

int cGameBase::ScheduleLocalNotification(const char* id, const char* request, const char* text, time_t when)
{
    PlatformNotifications& notifications = GetPlatformNotifications();
    // Returns 0 when nothing was scheduled or asked, 2 when the player is being asked first, and
    // otherwise the result of the platform's Schedule.
    if (notifications.IsAvailable() != 1)
        return 0;
    if (m_bHaveRequestedPushAccess)
        return notifications.Schedule(id, text, when);
    // The first offer skips the wait because the count is still 0. After that, a request within
    // 86400 seconds of the last offer is dropped, not queued.
    if (m_PushOfferCount > 0 && double(GetGameClock()) - double(m_PushLastOfferTime) < kSecondsPerDay)
        return 0;
    GameState* ask = CreatePushNotificationRequestState(request);
    if (!ask)
        return 0;  // nothing can ask the player: no offer is counted
    m_PushLastOfferTime = GetGameClock();
    ++m_PushOfferCount;
    SaveGame();
    // There is a single pending slot, held until the player answers, and a later offer overwrites
    // it. Null id or text is stored as an empty string.
    m_PendingNotificationId = id ? id : "";
    m_PendingNotificationText = text ? text : "";
    m_PendingNotificationTime = when;
    PushState(ask, kPlaceAbove);
    return 2;
}

void cGameBase::OnPushPermissionAnswer(int answer)
{
    // A refusal leaves the access flag unset, so ScheduleLocalNotification may ask again once a
    // day has passed. The pending notification is not scheduled.
    if (answer != 1)
        return;
    m_bHaveRequestedPushAccess = true;
    SaveGame();
    GetPlatformNotifications().Schedule(m_PendingNotificationId.c_str(), m_PendingNotificationText.c_str(),
                                        m_PendingNotificationTime);
}

namespace
{
// Plain function for the state's callback, which carries the game as a void pointer. It must be
// the cGameBase pointer passed to Setup below, since the cast back is unchecked.
void AnswerPushPermission(void* game, bool accepted)
{
    static_cast<cGameBase*>(game)->OnPushPermissionAnswer(accepted ? 1 : 0);
}
} // namespace

GameState* cGameBase::CreatePushNotificationRequestState(const char* request)
{
    PushNotificationRequestState* state = new PushNotificationRequestState();
    state->Setup(request, &AnswerPushPermission, this);
    return state;
}

GameState* cGameBase::CreateRateMyAppState()
{
    RateMyAppState* state = new RateMyAppState();
    state->Setup(1);
    return state;
}

GameState* cGameBase::CreateAchievementNotificationState(Achievement* achievement)
{
    AchievementNotificationState* state = new AchievementNotificationState();
    state->Setup(achievement);
    return state;
}

int cGameBase::CancelLocalNotification(const char* id)
{
    PlatformNotifications& notifications = GetPlatformNotifications();
    if (notifications.IsAvailable() != 1)
        return 0;
    return notifications.Cancel(id);
}

// ---------------------------------------------------------------------------
// Rate the app
// ---------------------------------------------------------------------------

int cGameBase::OfferRateApp(GameState* state)
{
    // Answers 1 (accepted) and 2 (declined) end the offers for good, while 3 (later) does not. An
    // offer that is already open also blocks a second one.
    if (m_RateUserResponse == 1 || m_RateUserResponse == 2 || FindRateMyAppState())
        return 0;
    // Keeps the count inside the eight-entry table: a count of 12 reads the last entry, 7, and a
    // negative count reads the first.
    const int index = m_RatePromptCount < 0 ? 0 : (m_RatePromptCount > 7 ? 7 : m_RatePromptCount);
    const double days = (double(GetGameClock()) - double(m_RateLastOfferTime)) / kSecondsPerDay;
    if (!(days > double(kRateWaitDays[index])))
        return 0;
    GameState* offer = CreateRateMyAppState();
    // Checked before the prompt count changes, so an offer that could not be created does not
    // lengthen the next wait.
    if (!offer)
        return 0;
    m_RateLastOfferTime = GetEngineCalendarSeconds();
    ++m_RatePromptCount;
    PushState(offer, kPlaceAbove, state);
    return 1;
}

void cGameBase::OnRateAppAccepted()
{
    m_RateUserResponse = 1;
    SaveGame();
}

void cGameBase::OnRateAppDeclined()
{
    m_RateUserResponse = 2;
    SaveGame();
}

void cGameBase::OnRateAppLater()
{
    // The value 3 passes the check in OfferRateApp, so the player can be asked again.
    m_RateUserResponse = 3;
    SaveGame();
}

// ---------------------------------------------------------------------------
// Online achievement progress
// ---------------------------------------------------------------------------

bool cGameBase::GetAnalyticsMission(std::string* displayName, int* attempts)
{
    MissionManager* missions = GetMissionManager();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    // The empty-group check must come before item 0 is read. On each false return the output
    // arguments are left untouched.
    if (!group || group->GetItemCount() == 0)
        return false;
    Achievement* first = group->GetAchievement(0);
    if (first->GetGroup() != group)  // the first item is a sub-group
        return false;
    *displayName = missions->GetMissionDisplayName(first);
    *attempts = int(first->GetAttempts());
    return true;
}

Achievement* cGameBase::FindMissionAchievement(const char* name)
{
    MissionManager* missions = GetMissionManager();
    // Gives null for a null name or a missing manager as well as for an unknown mission, so
    // callers need just one check.
    return missions && name ? missions->FindAchievementByName(name) : nullptr;
}

void cGameBase::OnMissionProgress(const char* name, float progress)
{
    Achievement* achievement = FindMissionAchievement(name);
    if (!achievement)
        return;
    // Progress is a fraction with 1.0 as complete: 0.5 only saves, while 1.0 or more queues the
    // announcement before saving. An unknown name does neither.
    if (progress >= 1.0f)
        QueueAchievementAnnouncement(achievement);
    SaveGame();
}
