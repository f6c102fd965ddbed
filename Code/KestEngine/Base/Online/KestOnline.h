#pragma once
// The online services as the engine core sees them.
//
// KestOnline is the engine's front to the outside services. It holds the service objects
// (downloader, analytics, offer wall, social, content, video, notifications: their bases are
// in KestOnlineServices.h, the platform layer derives from them and owns the objects),
// initialises, updates and shuts them down in a fixed order, and keeps the player's online
// achievements and leaderboard entries: they survive restarts in "Achievments.txt" (save
// location) and go to the platform's game service one at a time once the player is
// authenticated. The engine's Init initialises it, every BeginFrame updates it, and the
// hardware-resource reloader tells it when the graphics resources have been reloaded.
// Main thread only; the services keep their cross-thread results in stores of their own.

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class UpdateTableDownloader;
class KestAnalytics;
class KestOfferWall;
class KestFacebook;
class KestTwitter;
class KestContentService;
class KestVideoService;
class KestNotificationService;
class KestReservedService;
class KestFeaturedAppService;
class KestSocialNode;
class KestPlainNodeService;

/// A leaderboard entry; also the 76-byte record of "Achievments.txt".
struct LeaderboardEntry
{
    enum
    {
        kNameBytes = 32,
        kReservedBytes = 32,
        kRecordBytes = 76,
        kVersion2RecordBytes = 72,
    };
    static constexpr int32_t kNone = 2147483647;

    char name[kNameBytes];
    uint8_t reserved[kReservedBytes];
    int32_t score;
    int32_t state;
    int32_t gameMode;
};

/// An achievement entry; also the 72-byte record of "Achievments.txt".
struct AchievementEntry
{
    enum
    {
        kNameBytes = 64,
        kRecordBytes = 72,
    };

    char name[kNameBytes];
    float progress;  // percent
    int32_t state;
};

/// Entry states.
enum OnlineEntryState : int32_t
{
    kOnlineEntryPending = 0,
    kOnlineEntryInFlight = 1,
    kOnlineEntrySubmitted = 2,
};

/// Told (context, entry, new percent) before an achievement's stored progress changes.
typedef void (*OnlineProgressListener)(void* context, const AchievementEntry* entry, float percent);

/// The engine's online services.
class KestOnline
{
public:
    static const char* const kFileName;  // "Achievments.txt"
    /// The largest "Achievments.txt" read: far above every leaderboard and achievement of a game.
    static constexpr uint64_t kMaxFileBytes = 1024 * 1024;
    enum
    {
        kFileVersion = 3,
    };
    /// Seconds an achievement may stay in flight before it is sent again.
    static constexpr float kInFlightTimeout = 20.0f;

    KestOnline();
    virtual ~KestOnline();

    /// Merges "Achievments.txt" into the entries, then initialises analytics, the offer wall,
    /// the plain node service, the content service and the video service, in that order;
    /// true only when every one reports true (a service the platform does not have counts).
    virtual bool Init();
    /// Shuts down analytics and the offer wall, then releases the plain node service.
    virtual void Shutdown();
    /// Asks the platform to log in to its account services and its game service.
    virtual void Login() { PlatformLogin(); }
    /// Once a frame (main thread): the services, the file, then one submission step with the
    /// engine's frame time.
    virtual bool Update();
    /// An engine event for the services (4: the graphics resources were reloaded). Answers 0.
    virtual int OnEngineEvent(int code)
    {
        (void)code;
        return 0;
    }
    /// A game-service query with four values: the platform's answer (0 here).
    virtual int GameServiceQuery(int a, int b, int c, int d)
    {
        (void)a, (void)b, (void)c, (void)d;
        return 0;
    }
    /// Opens the game service's view of kind 1 or 2 while authenticated; false when the
    /// platform refuses (this platform layer refuses both).
    virtual bool OpenGameServiceView(int kind);
    /// The result record of kind 1 (two texts) or 2 (one text) while its result is ready.
    virtual const char* GetViewResult(int kind, int text) const;
    virtual void ClearViewResult(int kind);
    virtual bool IsViewResultReady() const { return m_ViewResultReady[0] || m_ViewResultReady[1]; }
    /// Push notifications (the platform's; false here).
    virtual bool RegisterForPushNotifications() { return false; }
    virtual bool ArePushNotificationsSupported() { return false; }
    virtual bool IsRegisteredForPushNotifications() { return false; }
    /// Opens the address with the platform's URL service; 1 when the page opened.
    virtual int OpenURL(const char* url)
    {
        (void)url;
        return 0;
    }
    /// A file download for the game (none here: 0).
    virtual int DownloadFile(const char* url, const char* fileName)
    {
        (void)url, (void)fileName;
        return 0;
    }
    /// The crash reporter's text log and breadcrumbs (none on this platform).
    virtual void LogText(const char* text) { (void)text; }
    virtual void LeaveBreadcrumb(const char* text) { (void)text; }
    /// The platform class's type id (null in the base).
    virtual const TypeId* GetType() const { return nullptr; }

    // -- Authentication and views -----------------------------------------------------
    /// The game service's glue reports authentication changes here; answers true.
    bool SetGameCenterAuthenticated(bool authenticated);
    bool IsPlayerAuthenticated() const { return m_bAuthenticated != 0; }
    bool IsGameServiceAvailable() { return PlatformIsGameServiceAvailable(); }
    /// While authenticated, asks the platform to show its achievements view.
    void ShowAchievements();

    // -- Achievements and leaderboards ------------------------------------------------
    /// Appends the pair unless it is present; true when added.
    bool AddProgressListener(OnlineProgressListener listener, void* context);
    /// Removes the pair when present; true when removed.
    bool RemoveProgressListener(OnlineProgressListener listener, void* context);
    size_t GetProgressListenerCount() const { return m_Listeners.size(); }
    /// Finds or adds the leaderboard entry and stores its game mode.
    void SetLeaderboardGameMode(const char* name, int32_t mode);
    /// Finds or adds the entry; a percent above the stored one is told to the listeners (in
    /// registration order, before the entry changes), stored and made pending. True, except
    /// for a null or empty name (nothing done).
    bool SetAchievementProgress(const char* name, float percent);
    /// Every entry submitted.
    bool AllSubmitted() const;
    /// A submission's result (main thread): the first entry in flight becomes submitted on
    /// success or pending on failure; false when none is in flight.
    bool OnScoreReported(bool success);
    bool OnAchievementReported(bool success);
    /// Holds submissions while set (game screens).
    void SetSubmissionsPaused(bool paused) { m_bSubmissionsPaused = paused ? 1 : 0; }
    bool AreSubmissionsPaused() const { return m_bSubmissionsPaused != 0; }

    const std::vector<LeaderboardEntry>& GetLeaderboardEntries() const { return m_Leaderboards; }
    const std::vector<AchievementEntry>& GetAchievementEntries() const { return m_Achievements; }
    const AchievementEntry* FindAchievementEntry(const char* name) const;
    bool HasPending() const { return m_bHasPending != 0; }
    bool IsDirty() const { return m_bDirty != 0; }

    /// The Update steps after the services' (file, submissions) with an explicit frame time.
    void UpdateEntries(float frameSeconds);
    /// Merges the file into the entries; false when it is missing or refused.
    bool MergeFile();
    /// Writes the file (temporary file and rename); false, logged, when it cannot.
    bool WriteFile();

    // -- Services ---------------------------------------------------------------------
    UpdateTableDownloader* GetDownloader() const { return m_Downloader; }
    KestAnalytics* GetAnalytics() const { return m_Analytics; }
    KestOfferWall* GetOfferWall() const { return m_OfferWall; }
    KestFacebook* GetFacebook() const { return m_Facebook; }
    KestTwitter* GetTwitter() const { return m_Twitter; }
    KestContentService* GetContentService() const { return m_ContentService; }
    KestVideoService* GetVideoService() const { return m_VideoService; }
    KestNotificationService* GetNotificationService() const { return m_NotificationService; }
    KestFeaturedAppService* GetFeaturedAppService() const { return m_FeaturedApp; }

protected:
    // -- Platform operations (the platform layer fills them in) ------------------------
    virtual void PlatformLogin() {}
    /// Sends a score; the result comes back through OnScoreReported.
    virtual void PlatformSubmitScore(const char* name, int32_t score) { (void)name, (void)score; }
    /// Sends an achievement; the result comes back through OnAchievementReported.
    virtual void PlatformSubmitAchievement(const char* name, float percent) { (void)name, (void)percent; }
    virtual void PlatformShowAchievements() {}
    virtual bool PlatformIsGameServiceAvailable() { return false; }
    /// Asks the platform to open a view of kind 1 or 2; false when it refuses.
    virtual bool PlatformOpenView(int kind)
    {
        (void)kind;
        return false;
    }

    /// Forgets listeners, entries and flags (a process-wide stand-in between tests).
    void ResetEntries();
    LeaderboardEntry* FindOrAddLeaderboard(const char* name);
    AchievementEntry* FindOrAddAchievement(const char* name);

    // Service references (member objects of the platform subclass; null when absent).
    UpdateTableDownloader* m_Downloader;
    KestAnalytics* m_Analytics;
    KestReservedService* m_QaService;
    KestFeaturedAppService* m_FeaturedApp;
    KestOfferWall* m_OfferWall;
    KestFacebook* m_Facebook;
    KestTwitter* m_Twitter;
    KestReservedService* m_ReservedService;
    KestSocialNode* m_SocialNode;
    KestPlainNodeService* m_PlainNodeService;
    KestContentService* m_ContentService;
    KestVideoService* m_VideoService;
    KestNotificationService* m_NotificationService;

private:
    KestOnline(const KestOnline&) = delete;
    KestOnline& operator=(const KestOnline&) = delete;

    std::vector<std::pair<OnlineProgressListener, void*> > m_Listeners;
    uint8_t m_bAuthenticated;
    float m_SubmissionTimer;
    uint8_t m_bHasPending;
    uint8_t m_bDirty;
    uint8_t m_bSubmissionsPaused;
    std::vector<LeaderboardEntry> m_Leaderboards;
    std::vector<AchievementEntry> m_Achievements;
    bool m_ViewRequested[2];
    bool m_ViewResultReady[2];
};

/// Reads a whole regular file of the main file system at the location, as the player's files are
/// read (never through a link, never waiting on a FIFO); false when it is missing, is no file,
/// cannot be read or is larger than maxBytes (each but a missing one logged with the name).
bool ReadOnlineFile(const char* name, int32_t location, uint64_t maxBytes, std::vector<uint8_t>* out);
/// Writes the bytes in place of the file as WriteFileReplacing does (aside, then renamed over it,
/// never through a link), so a cut write leaves the old file; false when any step fails.
bool WriteOnlineFileSafely(const char* name, int32_t location, const void* data, size_t size);

/// A further platform service whose Init the engine's Init calls.
class KestPlatformService
{
public:
    KestPlatformService() {}
    virtual ~KestPlatformService() {}

    /// Answers 1.
    virtual int Init() { return 1; }
};
