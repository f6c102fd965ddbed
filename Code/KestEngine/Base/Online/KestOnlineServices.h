#pragma once
// The bases of the outside services that KestOnline holds: analytics, offer wall, Facebook,
// Twitter, content placements, video, ads, local notifications, and the reserved service
// interfaces. Each fixes the operations the game may call and the defaults where the
// platform adds nothing; the platform layer derives from them. Results that the platform
// reports from any thread (earned coins, content rewards, finished ads, push requests) go
// into a lock-guarded store of the service, which the game reads on the main thread.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestTypeId.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

// ---------------------------------------------------------------------------
// [SECTION] Analytics
// ---------------------------------------------------------------------------

/// 'pana': events with up to nine text pairs (the platform sends them).
class KestAnalytics
{
public:
    enum
    {
        kMaxPairs = 9,
        kMapPairs = 8,  ///< the parameter-map form sends at most this many
    };

    virtual ~KestAnalytics() {}
    virtual const TypeId* GetType() const;
    virtual bool Init() { return true; }
    virtual void Shutdown() {}
    /// The event with count pairs (keys[i], values[i]); count 0 is the plain form. The
    /// platform's; nothing here.
    virtual void LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count)
    {
        (void)name, (void)keys, (void)values, (void)count;
    }
    /// The event with the map's first (at most eight) entries in key order.
    virtual void LogEvent(const char* name, const std::map<std::string, std::string>& parameters);

    // The fixed-arity forms of the platform interface.
    void LogEvent(const char* name) { LogEventPairs(name, nullptr, nullptr, 0); }
    void LogEvent(const char* name, const char* key1, const char* value1);
    void LogEvent(const char* name, const char* key1, const char* value1, const char* key2, const char* value2);
    void LogEvent(const char* name, const char* key1, const char* value1, const char* key2, const char* value2,
                  const char* key3, const char* value3);
};

// ---------------------------------------------------------------------------
// [SECTION] Offer wall
// ---------------------------------------------------------------------------

/// 'pofw': coins earned on the offer wall and not yet taken, kept in "CoinsEarned.bin"
/// (save location: 1, then the coins; little-endian int32 words).
class KestOfferWall
{
public:
    static const char* const kFileName;  // "CoinsEarned.bin"
    /// The largest "CoinsEarned.bin" read (it holds 8 bytes).
    static constexpr uint64_t kMaxFileBytes = 4096;

    KestOfferWall() : m_Coins(0) {}
    virtual ~KestOfferWall() {}
    virtual const TypeId* GetType() const;
    /// Reads the file (missing: 0 coins; a short file reads as 0, logged).
    virtual bool Init();
    virtual void Shutdown() {}
    /// Shows the offer wall (the platform's; false here).
    virtual bool Show() { return false; }
    virtual bool Update() { return true; }
    /// The coins; with reset 1 and coins to take, they become 0 and the file is written.
    virtual int TakeCoins(int reset);
    /// Any thread: adds earned coins (nothing for 0 or less; the sum stops at INT32_MAX) and
    /// writes the file.
    virtual void AddCoins(int count);

    int GetCoins() const;

protected:
    /// Coins back to 0 without writing the file.
    void ResetCoins();

private:
    /// Writes the file through a temporary file and a rename; the caller holds the lock.
    void WriteFileLocked();

    mutable std::mutex m_Mutex;
    int32_t m_Coins;
};

// ---------------------------------------------------------------------------
// [SECTION] Social services
// ---------------------------------------------------------------------------

/// A social profile node: two texts (name and picture address).
class KestSocialProfile : public KestNode
{
public:
    std::string m_Name;
    std::string m_Picture;
};

/// 'pfbt'.
class KestFacebookProfile : public KestSocialProfile
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
};

/// 'ptwt'.
class KestTwitterProfile : public KestSocialProfile
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
};

/// The social-service base: a profile node and the logged-in flag.
class KestSocialService
{
public:
    KestSocialService() : m_bLoggedIn(false) {}
    virtual ~KestSocialService() {}
    virtual const TypeId* GetType() const = 0;
    /// The platform's query (false here).
    virtual bool IsAvailable() { return false; }
    virtual bool Update() { return true; }
    /// The platform's request (nothing here).
    virtual void Request() {}
    /// While logged in points out at the profile node; false otherwise.
    virtual bool GetProfile(KestWeakRef<KestSocialProfile>* out);
    /// The platform's second request (nothing here).
    virtual void Post(const char* text) { (void)text; }

    void SetLoggedIn(bool loggedIn) { m_bLoggedIn = loggedIn; }
    bool IsLoggedIn() const { return m_bLoggedIn; }
    virtual KestSocialProfile* GetProfileNode() = 0;

protected:
    bool m_bLoggedIn;
};

/// 'pfb '.
class KestFacebook : public KestSocialService
{
public:
    const TypeId* GetType() const override;
    KestSocialProfile* GetProfileNode() override { return &m_Profile; }

private:
    KestFacebookProfile m_Profile;
};

/// 'ptwi'.
class KestTwitter : public KestSocialService
{
public:
    const TypeId* GetType() const override;
    KestSocialProfile* GetProfileNode() override { return &m_Profile; }

private:
    KestTwitterProfile m_Profile;
};

// ---------------------------------------------------------------------------
// [SECTION] Content placements
// ---------------------------------------------------------------------------

/// A text and a number handed between threads (rewards, finished ads).
struct KestServiceResult
{
    enum
    {
        kTextCapacity = 512,  ///< 511 characters and the terminator
    };
    char text[kTextCapacity];
    int32_t value;
};

/// A content request: a placement with four key/value pairs, to show or to preload.
struct PlacementRequest
{
    std::string placement;
    std::string keys[4];
    std::string values[4];
    int preload;
};

/// A lock-guarded first-in first-out store.
template <class T>
class KestServiceQueue
{
public:
    void Push(const T& item)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Items.push_back(item);
    }
    /// The oldest item into out without waiting; false when empty.
    bool TryPop(T* out)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Items.empty())
            return false;
        *out = m_Items.front();
        m_Items.pop_front();
        return true;
    }
    /// A copy of the oldest item into out, left queued; false when empty.
    bool TryPeek(T* out) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Items.empty())
            return false;
        *out = m_Items.front();
        return true;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Items.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Items.clear();
    }

private:
    mutable std::mutex m_Mutex;
    std::deque<T> m_Items;
};

/// 'pcpl': content shown at named placements; requests from any thread are made on the main
/// thread by Update, rewards from the platform's callbacks are popped by the game.
class KestContentService : public KestNode
{
public:
    /// Preload states a placement may answer.
    enum PlacementState
    {
        kPlacementUnknown = -1,
        kPlacementReady = 2,
    };

    KestContentService() : m_bPushRequestPending(false) {}
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    virtual bool Init() { return true; }
    /// Main thread: shows or preloads every queued request, in request order.
    virtual void Update();
    /// A placement's preload state (-1 here; the platform's).
    virtual int GetPlacementState(const char* placement)
    {
        (void)placement;
        return -1;
    }
    virtual bool PopReward(KestServiceResult* out) { return m_Rewards.TryPop(out); }
    virtual bool PopSecond(KestServiceResult* out) { return m_Second.TryPop(out); }
    virtual bool IsPushRequestPending() const { return m_bPushRequestPending.load(); }
    /// Sends the request a push notification announced (false here; the platform's).
    virtual bool SendPushRequest() { return false; }
    /// The platform's show and preload of a placement (pairs with empty texts come as null).
    virtual void ShowPlacement(const char* placement, const char* const keys[4], const char* const values[4])
    {
        (void)placement, (void)keys, (void)values;
    }
    virtual void PreloadPlacement(const char* placement, const char* const keys[4], const char* const values[4])
    {
        (void)placement, (void)keys, (void)values;
    }
    /// Any thread: a reward (at most 511 characters of the text are kept).
    virtual void PushReward(const char* text, int32_t value);
    virtual void PushSecond(const char* text, int32_t value);
    virtual void SetPushRequestPending(bool pending) { m_bPushRequestPending.store(pending); }

    /// Any thread: queue a show or a preload of the placement with up to four pairs (null
    /// texts become empty).
    void RequestContent(const char* placement, const char* k1 = nullptr, const char* v1 = nullptr,
                        const char* k2 = nullptr, const char* v2 = nullptr, const char* k3 = nullptr,
                        const char* v3 = nullptr, const char* k4 = nullptr, const char* v4 = nullptr);
    void PreloadContent(const char* placement, const char* k1 = nullptr, const char* v1 = nullptr,
                        const char* k2 = nullptr, const char* v2 = nullptr, const char* k3 = nullptr,
                        const char* v3 = nullptr, const char* k4 = nullptr, const char* v4 = nullptr);

protected:
    void Queue(int preload, const char* placement, const char* const pairs[8]);

    KestServiceQueue<PlacementRequest> m_Requests;
    KestServiceQueue<KestServiceResult> m_Rewards;
    KestServiceQueue<KestServiceResult> m_Second;
    std::atomic<bool> m_bPushRequestPending;
};

/// Fills a result record: at most 511 characters of the text (null: empty) and the value.
void FillServiceResult(KestServiceResult* out, const char* text, int32_t value);

// ---------------------------------------------------------------------------
// [SECTION] Video and ads
// ---------------------------------------------------------------------------

/// 'pvad': rewarded video ads; the finish may be reported from any thread.
class KestAdService : public KestNode
{
public:
    KestAdService() : m_SavedMasterVolume(1.0f) {}
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// Saves the audio system's master volume.
    virtual bool Init();
    virtual bool IsAdAvailable(const char* zone)
    {
        (void)zone;
        return false;
    }
    virtual bool ShowAd(const char* zone)
    {
        (void)zone;
        return false;
    }
    virtual bool PopResult(KestServiceResult* out) { return m_Results.TryPop(out); }
    /// The result PopResult would take next, left queued (a screen leaves another screen's
    /// reward to it); false when none is queued.
    virtual bool PeekResult(KestServiceResult* out) const { return m_Results.TryPeek(out); }
    /// Any thread: the master volume back to the saved one, then {text, value} queued.
    void AdFinished(const char* text, int32_t value);

    float GetSavedMasterVolume() const { return m_SavedMasterVolume.load(); }
    void SetSavedMasterVolume(float volume) { m_SavedMasterVolume.store(volume); }

protected:
    /// The audio system's master volume (the platform's; 1 here) and its setter.
    virtual float ReadMasterVolume() { return 1.0f; }
    virtual void ApplyMasterVolume(float volume) { (void)volume; }

private:
    KestServiceQueue<KestServiceResult> m_Results;
    std::atomic<float> m_SavedMasterVolume;
};

/// 'pvdo': the video service in front of an ad service.
class KestVideoService : public KestNode
{
public:
    KestVideoService() : m_AdService(nullptr) {}
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// The ad service's Init (true without one).
    virtual bool Init() { return m_AdService ? m_AdService->Init() : true; }
    void SetAdService(KestAdService* ads) { m_AdService = ads; }
    KestAdService* GetAdService() const { return m_AdService; }

private:
    KestAdService* m_AdService;
};

// ---------------------------------------------------------------------------
// [SECTION] Notifications
// ---------------------------------------------------------------------------

/// 'pnot': local notifications (the platform schedules them).
class KestNotificationService : public KestNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    virtual bool Init() { return true; }
    virtual bool IsAvailable() { return true; }
    virtual bool Schedule(const char* id, const char* text, float delaySeconds)
    {
        (void)id, (void)text, (void)delaySeconds;
        return false;
    }
    virtual bool Cancel(const char* id)
    {
        (void)id;
        return false;
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Reserved interfaces
// ---------------------------------------------------------------------------

/// The 'pqa ' and 'prsv' services: one operation each; no behaviour in the base.
class KestReservedService
{
public:
    virtual ~KestReservedService() {}
    virtual const TypeId* GetType() const = 0;
    virtual int Query() { return 0; }
};

/// A featured app as the platform packs it.
struct KestFeaturedAppRecord;

/// The featured-app service: fill a record, open its link (the platform's).
class KestFeaturedAppService
{
public:
    virtual ~KestFeaturedAppService() {}
    /// Fills the buffer with the packed record; 0 when there is none.
    virtual int GetFeaturedApp(char* buffer, size_t capacity) = 0;
    virtual bool OpenFeaturedApp() = 0;
};

/// 'poso': a node whose first own operation KestOnline calls every frame.
class KestSocialNode : public KestNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    virtual void Step() {}
};

/// A plain node service: Start at Init, Step every frame, its last release at Shutdown.
class KestPlainNodeService : public KestNode
{
public:
    virtual bool Start() { return true; }
    virtual void Step() {}
};
