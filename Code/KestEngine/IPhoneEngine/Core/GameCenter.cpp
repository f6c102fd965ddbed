/*
 * Connects the game's C-style Game Center calls to the local player store and carries the outcomes
 * back to the online layer. The free functions at the end forward to one registered GameCenter
 * object, which keeps a map of achievement percentages beside the player's own record. Login
 * handling, score results and view closing go through the platform main queue, so callers get
 * control back before those outcomes arrive. Queued tasks that use the GameCenter object need it
 * alive until they run. File-level pointers hold the registered object, an optional online
 * override and the views now shown.
 */
#include "KestEngine/IPhoneEngine/Core/GameCenter.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "Platform/GameCenterPlayer.h"
#include "Platform/PlatformMainQueue.h"
#include "Platform/ServiceLog.h"
#include "Platform/ServiceSettings.h"

#include <cstdlib>
#include <cstring>

namespace
{
GameCenter* g_GameCenter = nullptr;
KestOnline* g_GameCenterOnline = nullptr;
// Each of these doubles as the "already shown" flag: non-null blocks a second view of that kind
// until ViewDidDisappear clears it.
AchievementsViewController* g_ShownAchievements = nullptr;
LeaderboardViewController* g_ShownLeaderboard = nullptr;

// An online object set by SetGameCenterOnline takes precedence over the engine's. The result is
// null when neither exists, so callers test it.
KestOnline* Online()
{
    if (g_GameCenterOnline)
        return g_GameCenterOnline;
    EngineCore* engine = GetEngine();
    return engine ? engine->GetOnline() : nullptr;
}

// With no online object the result is dropped; nothing is kept to deliver later.
void ReportAuthenticated(bool authenticated)
{
    if (KestOnline* online = Online())
        online->SetGameCenterAuthenticated(authenticated);
}

const char* OrientationName(int orientation)
{
    switch (orientation)
    {
    case 1:
        return "Portrait";
    case 2:
        return "PortraitUpsideDown";
    case 3:
        return "LandscapeRight";
    case 4:
        return "LandscapeLeft";
    }
    return "Unknown";
}

// Only orientation 3 is accepted. The other landscape, 4, is refused too, so a view never turns
// away from LandscapeRight.
bool AnswerOrientation(const char* who, int orientation)
{
    const bool yes = orientation == 3;
    GetServiceLog().Write("%s asked for orientation %d (%s): %s", who, orientation, OrientationName(orientation),
                          yes ? "YES" : "NO");
    return yes;
}
}  // namespace

GameCenter* GetGameCenter() { return g_GameCenter; }
void SetGameCenter(GameCenter* gameCenter) { g_GameCenter = gameCenter; }
KestOnline* GetGameCenterOnline() { return Online(); }
// Passing null removes the override, and Online() falls back to the engine's object.
void SetGameCenterOnline(KestOnline* online) { g_GameCenterOnline = online; }
AchievementsViewController* GetShownAchievementsView() { return g_ShownAchievements; }
LeaderboardViewController* GetShownLeaderboardView() { return g_ShownLeaderboard; }

// ---------------------------------------------------------------------------
// View controllers
// ---------------------------------------------------------------------------

bool AchievementsViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    return AnswerOrientation("AchievementsViewController", interfaceOrientation);
}

void AchievementsViewController::ViewDidDisappear()
{
    // A view that is no longer the shown one is left alone, so neither the host flag nor another
    // view's pointer is disturbed.
    if (g_ShownAchievements != this)
        return;
    // The pointer is cleared before the object goes, so a new view can be opened afterwards. The
    // delete comes last because no member may be touched after it.
    g_ShownAchievements = nullptr;
    if (g_GameCenter)
        g_GameCenter->SetHostViewShown(false);
    delete this;
}

bool LeaderboardViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    return AnswerOrientation("LeaderboardViewController", interfaceOrientation);
}

void LeaderboardViewController::ViewDidDisappear()
{
    if (g_ShownLeaderboard != this)
        return;
    g_ShownLeaderboard = nullptr;
    if (g_GameCenter)
        g_GameCenter->SetHostViewShown(false);
    delete this;
}

bool ThirdPartyViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    return AnswerOrientation("ThirdPartyViewController", interfaceOrientation);
}

// ---------------------------------------------------------------------------
// GameCenter
// ---------------------------------------------------------------------------

GameCenter::GameCenter()
    : m_NoRotationViewController(nullptr), m_bHostViewShown(false), m_bLoginScreen(false),
      m_bObservingAuthentication(false)
{
}

// The global is cleared only when it still names this object; a replacement registered earlier
// stays in place.
GameCenter::~GameCenter()
{
    Close();
    if (g_GameCenter == this)
        g_GameCenter = nullptr;
}

// Ends in one of three ways: an immediate false when the system version is too low, an immediate
// success when the player is already authenticated, or a queued handler that acts on the player's
// login mode.
void GameCenter::GameCenterLogin()
{
    if (!IsGameCenterAvailable())
    {
        ReportAuthenticated(false);
        return;
    }
    // Made once and kept across repeated logins; Close deletes it.
    if (!m_NoRotationViewController)
        m_NoRotationViewController = new LandscapeRightViewController();
    GameCenterPlayer& player = GetGameCenterPlayer();
    if (player.IsAuthenticated())
    {
        OnUserAuthenticated();
        return;
    }
    // The authentication handler: the platform calls it later, on the main thread.
    GetPlatformMainQueue().Post([this] {
        GameCenterPlayer& local = GetGameCenterPlayer();
        switch (local.GetLoginMode())
        {
        case GameCenterPlayer::kLoginAuthenticated:
            local.SetAuthenticated(true);
            OnUserAuthenticated();
            break;
        case GameCenterPlayer::kLoginNeedsCredentials:
            // The login screen over the game, from the host view; the player logs in and the
            // handler is called again.
            m_bLoginScreen = true;
            m_bHostViewShown = true;
            GetServiceLog().Write("Game Center login screen shown");
            // The second task plays the part of the player finishing the login. It runs as a
            // separate queue entry, so the login screen flags stay set in between.
            GetPlatformMainQueue().Post([this] {
                if (m_bLoginScreen)
                {
                    m_bHostViewShown = false;
                    m_bLoginScreen = false;
                }
                GetGameCenterPlayer().SetAuthenticated(true);
                OnUserAuthenticated();
            });
            break;
        case GameCenterPlayer::kLoginError:
            KestLog(3, "Error logging into Game Center (no error information)");
            GetServiceLog().Write("Error logging into Game Center (no error information)");
            ReportAuthenticated(false);
            break;
        }
    });
}

// Merges the stored achievements into the map before reporting success, so the online layer hears
// of the login with the percentages in place. Stored values overwrite equal keys and other entries
// stay; a failed load leaves the map as it was but still reports success.
void GameCenter::OnUserAuthenticated()
{
    GameCenterPlayer& player = GetGameCenterPlayer();
    if (player.Load())
        for (const auto& entry : player.GetAchievements())
            m_AchievementsDictionary[entry.first] = entry.second;
    ReportAuthenticated(true);
    RegisterForAuthenticationNotification();
}

// Changes are passed on only while observing is switched on.
void GameCenter::AuthenticationChanged()
{
    if (m_bObservingAuthentication)
        ReportAuthenticated(GetGameCenterPlayer().IsAuthenticated());
}

void GameCenter::SubmitScore(const std::string& identifier, int32_t score)
{
    const bool stored = GetGameCenterPlayer().ReportScore(identifier, (long long)score);
    GetServiceLog().Write("Game Center score %d for \"%s\"", int(score), identifier.c_str());
    // The stored result is copied into the task, while the online object is looked up when the
    // task runs, so a change of object in between is respected.
    GetPlatformMainQueue().Post([stored] {
        if (KestOnline* online = Online())
            online->OnScoreReported(stored);
    });
}

// An unknown identifier is inserted at 0, so merely asking about one makes it appear in the list
// ShowAchievements logs.
float GameCenter::GetAchievementForIdentifier(const std::string& identifier)
{
    std::map<std::string, float>::iterator found = m_AchievementsDictionary.find(identifier);
    if (found == m_AchievementsDictionary.end())
        found = m_AchievementsDictionary.insert(std::make_pair(identifier, 0.0f)).first;
    return found->second;
}

void GameCenter::SubmitAchievement(const std::string& identifier, float percent)
{
    (void)percent;  // every submission completes the achievement
    // A completed achievement is not sent again. The caller still gets a success, here directly
    // rather than through the queue.
    if (GetAchievementForIdentifier(identifier) >= 100.0f)
    {
        if (KestOnline* online = Online())
            online->OnAchievementReported(true);
        return;
    }
    const bool stored = GetGameCenterPlayer().ReportAchievement(identifier, 100.0f);
    // Only a report that was stored counts as complete: a failed one is sent again later.
    if (stored)
        m_AchievementsDictionary[identifier] = 100.0f;
    GetServiceLog().Write("Game Center achievement \"%s\" reported", identifier.c_str());
    GetPlatformMainQueue().Post([stored] {
        if (KestOnline* online = Online())
            online->OnAchievementReported(stored);
    });
}

void GameCenter::ShowAchievements()
{
    if (g_ShownAchievements)
        return;
    g_ShownAchievements = new AchievementsViewController();
    m_bHostViewShown = true;
    GetServiceLog().Write("Achievements view shown (%u achievements)", unsigned(m_AchievementsDictionary.size()));
    for (const auto& entry : m_AchievementsDictionary)
        GetServiceLog().Write("Achievement \"%s\": %.0f%%", entry.first.c_str(), double(entry.second));
    // Nothing to look at: the view finishes at once, then disappears.
    GetPlatformMainQueue().Post([this] { AchievementViewControllerDidFinish(); });
}

// The engine event goes out while the view still counts as shown, so a ShowAchievements call made
// from its handler returns without opening another.
void GameCenter::AchievementViewControllerDidFinish()
{
    AchievementsViewController* view = g_ShownAchievements;
    EngineHandleAppEvent("AchievementsFinished");
    if (view)
        view->ViewDidDisappear();
}

void GameCenter::ShowLeaderboard(const char* category)
{
    if (g_ShownLeaderboard)
        return;
    g_ShownLeaderboard = new LeaderboardViewController();
    // A null category leaves the view's category as constructed and is logged as "all".
    if (category)
        g_ShownLeaderboard->m_Category = category;
    m_bHostViewShown = true;
    GetServiceLog().Write("Leaderboard view shown (%s)", category ? category : "all");
    GetPlatformMainQueue().Post([this] { LeaderboardViewControllerDidFinish(); });
}

void GameCenter::LeaderboardViewControllerDidFinish()
{
    LeaderboardViewController* view = g_ShownLeaderboard;
    EngineHandleAppEvent("LeaderBoardFinished");
    if (view)
        view->ViewDidDisappear();
}

// Both records are emptied together: a 100 left in the map would make SubmitAchievement answer
// success without reporting anything.
void GameCenter::ResetAchievements()
{
    GetGameCenterPlayer().ResetAchievements();
    m_AchievementsDictionary.clear();
}

void GameCenter::Close()
{
    delete m_NoRotationViewController;
    // Nulling the pointer makes a repeated Close harmless, and lets a later login create the
    // controller again.
    m_NoRotationViewController = nullptr;
}

// ---------------------------------------------------------------------------
// C glue
// ---------------------------------------------------------------------------

int CompareVersions(const char* a, const char* b)
{
    // Compares number by number, not as text: "4.10" against "4.1" ties on 4, then 10 beats 1,
    // giving 1. A null string counts as empty, and missing parts count as 0, so "4" equals "4.0".
    const char* p = a ? a : "";
    const char* q = b ? b : "";
    while (*p || *q)
    {
        char* endP = nullptr;
        char* endQ = nullptr;
        const long x = *p ? std::strtol(p, &endP, 10) : 0;
        const long y = *q ? std::strtol(q, &endQ, 10) : 0;
        if (x != y)
            return x < y ? -1 : 1;
        p = endP && *endP == '.' ? endP + 1 : (endP ? endP : p);
        q = endQ && *endQ == '.' ? endQ + 1 : (endQ ? endQ : q);
        // Anything other than a dot after a number ends that string, so "4.1b2" is read as 4.1.
        // This also guarantees progress when no digits could be read.
        if (endP && *endP && *endP != '.')
            p = "";
        if (endQ && *endQ && *endQ != '.')
            q = "";
    }
    return 0;
}

int IsGameCenterAvailable()
{
    // An empty version setting compares as 0 and so counts as unavailable.
    return CompareVersions(GetServiceSettings().Get("SystemVersion").c_str(), "4.1") >= 0 ? 1 : 0;
}

// The 1 says only that the call was taken; the login result arrives through the online object.
int GameCenterLogin()
{
    if (g_GameCenter)
        g_GameCenter->GameCenterLogin();
    return 1;
}

int GameCenterSubmitScore(const char* leaderboard, int group, int ignored, int32_t score)
{
    (void)ignored;
    if (!g_GameCenter)
        return 0;
    std::string name;
    // Blanks and tabs are stripped to form the identifier, and group 1 adds a prefix: "High Score"
    // becomes "grp.HighScore". A null leaderboard gives an empty name, which is still submitted.
    for (const char* p = leaderboard ? leaderboard : ""; *p; ++p)
        if (*p != ' ' && *p != '\t')
            name.push_back(*p);
    g_GameCenter->SubmitScore(group == 1 ? "grp." + name : name, score);
    return 1;
}

// Returns 1 even when there is no GameCenter object or the identifier is null and nothing was
// submitted.
int GameCenterSubmitAchievement(const char* identifier, float percent)
{
    if (g_GameCenter && identifier)
        g_GameCenter->SubmitAchievement(identifier, percent);
    return 1;
}

int GameCenterShowAchievements()
{
    if (g_GameCenter)
        g_GameCenter->ShowAchievements();
    return 1;
}

// Ignores its arguments and answers 0 in every case.
int GameCenterQuery(int a, int b, int c, int d)
{
    (void)a, (void)b, (void)c, (void)d;
    return 0;
}

int GameCenterOpenView1() { return 0; }

int GameCenterOpenView2() { return 0; }
