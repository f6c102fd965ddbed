#pragma once
// The phone build's online services ('ionl'): KestOnline with one object of every service
// class of the platform, each forwarding to the outside-service glue (ServiceGlue.h,
// GameCenter.h) or answering the platform's fixed value. Constructed inside IPhoneEngine.
// Construction publishes the content service and the video-ad service for the delegate's
// callbacks; destruction clears both pointers again.

#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneOnlineService.h"

#include <string>

class IPhoneAnalytics : public KestAnalytics
{
public:
    const TypeId* GetType() const override;
    bool Init() override { return true; }
    /// AnalyticsLogEvent for a non-empty name; missing keys and values become empty texts.
    void LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count) override;
};

class IPhoneQaService : public KestReservedService
{
public:
    const TypeId* GetType() const override;
    int Query() override { return 0; }
    int Query(int value) { return value; }
};

/// A featured application as read back from its packed form.
struct KestFeaturedAppRecord
{
    std::string Name;
    std::string Cost;
    std::string Description;
    int32_t Amount = 0;
    std::string IconUrl;
    std::string RedirectUrl;
};

class IPhoneFeaturedApp : public KestFeaturedAppService
{
public:
    enum
    {
        kBufferBytes = 8192,
    };
    const TypeId* GetType() const;
    /// GetFeaturedApp into 8192 bytes and read back; 0 (record unchanged) when there is none or
    /// a length runs past the buffer.
    int Get(KestFeaturedAppRecord* record);
    int Open(const char* url);
    int GetFeaturedApp(char* buffer, size_t capacity) override;
    bool OpenFeaturedApp() override { return false; }
};

/// Reads one packed text (32-bit length n, n bytes of which n - 1 are the text); false, and
/// out unchanged, when the length runs past the end.
bool ReadPackedText(const char* buffer, size_t size, size_t* offset, std::string* out);

class IPhoneOfferWall : public KestOfferWall
{
public:
    const TypeId* GetType() const override;
    bool Show() override { return false; }
};

class IPhoneFacebook : public KestFacebook
{
public:
    const TypeId* GetType() const override;
};

class IPhoneTwitter : public KestTwitter
{
public:
    const TypeId* GetType() const override;
};

class IPhoneReservedService : public KestReservedService
{
public:
    const TypeId* GetType() const override;
    int Query(int value) { return value; }
};

class IPhoneSocialNode : public KestSocialNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    void Step() override {}
};

class IPhoneReservedNode : public KestPlainNodeService
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    void OnLastStrongRelease() override {}
    bool Start() override { return true; }
    void Step() override {}
};

class IPhoneContentService : public KestContentService
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    int GetPlacementState(const char* placement) override;
    /// When a push request is pending: sent, the flag cleared, true.
    bool SendPushRequest() override;
    void ShowPlacement(const char* placement, const char* const keys[4], const char* const values[4]) override;
    void PreloadPlacement(const char* placement, const char* const keys[4], const char* const values[4]) override;
};

class IPhoneVideoAds : public KestAdService
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    bool IsAdAvailable(const char* zone) override;
    /// Shown: the master volume remembered, then 0; true.
    bool ShowAd(const char* zone) override;

protected:
    float ReadMasterVolume() override;
    void ApplyMasterVolume(float volume) override;
};

class IPhoneVideoAdNode : public KestVideoService
{
public:
    IPhoneVideoAdNode() { SetAdService(&m_Ads); }
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    IPhoneVideoAds& GetAds() { return m_Ads; }

private:
    IPhoneVideoAds m_Ads;
};

class IPhoneNotifications : public KestNotificationService
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    bool IsAvailable() override { return true; }
    bool Schedule(const char* id, const char* text, float delaySeconds) override;
    /// True when at least one was cancelled.
    bool Cancel(const char* id) override;
};

class IPhoneOnline : public KestOnline
{
public:
    IPhoneOnline();
    ~IPhoneOnline() override;

    const TypeId* GetType() const override;
    bool RegisterForPushNotifications() override;
    bool ArePushNotificationsSupported() override { return true; }
    bool IsRegisteredForPushNotifications() override;
    /// Asks the platform to open the address (the store's review page, the makers' site); 1
    /// when it opened.
    int OpenURL(const char* url) override;
    /// The services and entries, then the platform's posted completions.
    bool Update() override;

    IPhoneOnlineService& GetOnlineService() { return m_OnlineService; }
    IPhoneVideoAds& GetVideoAds() { return m_VideoAdNode.GetAds(); }
    IPhoneContentService& GetIPhoneContentService() { return m_Content; }

protected:
    void PlatformLogin() override;
    void PlatformSubmitScore(const char* name, int32_t score) override;
    void PlatformSubmitAchievement(const char* name, float percent) override;
    void PlatformShowAchievements() override;
    bool PlatformIsGameServiceAvailable() override;

private:
    IPhoneOnlineService m_OnlineService;
    IPhoneAnalytics m_Analytics2;
    IPhoneQaService m_Qa;
    IPhoneFeaturedApp m_Featured;
    IPhoneOfferWall m_OfferWall2;
    IPhoneFacebook m_Facebook2;
    IPhoneTwitter m_Twitter2;
    IPhoneReservedService m_Reserved;
    IPhoneSocialNode m_Social;
    IPhoneReservedNode m_ReservedNode;
    IPhoneContentService m_Content;
    IPhoneVideoAdNode m_VideoAdNode;
    IPhoneNotifications m_Notifications;
};

/// The content service and the video-ad service of the live IPhoneOnline (null without one).
KestContentService* GetPublishedContentService();
KestAdService* GetPublishedVideoAds();
