#pragma once
// Game Center on Linux: the bridge between the engine's online services and the local
// Game Center player of Code/Platform (GameCenterPlayer, "GameCenter.txt"). The online
// services reach it through the C glue below; the delegate creates the one GameCenter object
// at launch. Results go back through SetGameCenterAuthenticated and
// KestOnline::OnScoreReported / OnAchievementReported, always on the main thread after the
// asking call has returned (PlatformMainQueue); the end of a view reaches the engine as an
// application event ("AchievementsFinished", "LeaderBoardFinished"). Nothing is drawn: a
// view "shows" by logging the player's achievements and finishes at once.

#include "KestEngine/IPhoneEngine/Core/KestViewControllers.h"

#include <map>
#include <string>

class KestOnline;

/// The achievements view: answers landscape right only, logging each question.
class AchievementsViewController : public LandscapeRightViewController
{
public:
    bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation) override;
    /// The view went away: the delegate's field and the host view are cleared.
    void ViewDidDisappear();
};

/// The leaderboard view: as the achievements view.
class LeaderboardViewController : public LandscapeRightViewController
{
public:
    bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation) override;
    void ViewDidDisappear();
    std::string m_Category;
};

/// A view controller of the outside services' screens: landscape right only, logging each question.
class ThirdPartyViewController : public LandscapeRightViewController
{
public:
    bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation) override;
};

class GameCenter : public LandscapeRightViewController
{
public:
    GameCenter();
    ~GameCenter() override;

    void GameCenterLogin();
    void OnUserAuthenticated();
    void RegisterForAuthenticationNotification() { m_bObservingAuthentication = true; }
    /// The platform's authentication-changed notification (tests post it).
    void AuthenticationChanged();
    void SubmitScore(const std::string& identifier, int32_t score);
    void SubmitAchievement(const std::string& identifier, float percent);
    /// The stored percent of the achievement (0 for one not stored; it is stored by this call).
    float GetAchievementForIdentifier(const std::string& identifier);
    void ShowAchievements();
    void AchievementViewControllerDidFinish();
    void ShowLeaderboard(const char* category);
    void LeaderboardViewControllerDidFinish();
    void ResetAchievements();
    void Close();

    /// The host view of the Game Center screens is on the window.
    bool IsHostViewShown() const { return m_bHostViewShown; }
    bool IsLoginScreenShown() const { return m_bLoginScreen; }
    bool IsObservingAuthentication() const { return m_bObservingAuthentication; }
    const std::map<std::string, float>& GetAchievementsDictionary() const { return m_AchievementsDictionary; }
    void SetHostViewShown(bool shown) { m_bHostViewShown = shown; }

private:
    LandscapeRightViewController* m_NoRotationViewController;
    std::map<std::string, float> m_AchievementsDictionary;
    bool m_bHostViewShown;
    bool m_bLoginScreen;
    bool m_bObservingAuthentication;
};

/// The process's GameCenter object (the delegate's), or null.
GameCenter* GetGameCenter();
void SetGameCenter(GameCenter* gameCenter);
/// The online services the glue reports to (the engine's, or one a test installs).
KestOnline* GetGameCenterOnline();
void SetGameCenterOnline(KestOnline* online);
/// The views on screen (the delegate's m_Achievements and m_Leaderboard).
AchievementsViewController* GetShownAchievementsView();
LeaderboardViewController* GetShownLeaderboardView();

// The C glue of the online services.
/// 1 when the local-player class exists and the system version ("SystemVersion" setting) is
/// at least 4.1, compared part by part.
int IsGameCenterAvailable();
int GameCenterLogin();
/// Blanks and tabs removed; group 1: "grp." + name; 0 without a GameCenter object.
int GameCenterSubmitScore(const char* leaderboard, int group, int ignored, int32_t score);
int GameCenterSubmitAchievement(const char* identifier, float percent);
int GameCenterShowAchievements();
int GameCenterQuery(int a, int b, int c, int d);
int GameCenterOpenView1();
int GameCenterOpenView2();
/// Compares dotted version texts part by part: <0, 0, >0.
int CompareVersions(const char* a, const char* b);
