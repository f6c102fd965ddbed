/*
 * Connects the engine's online interfaces to the phone's outside services. The IPhoneOnline
 * constructor points the inherited service pointers at its own members, and calls made through
 * them mostly end in a glue function whose integer answer is turned into a bool. Two file-wide
 * pointers let callers without the IPhoneOnline object reach its content and video-ad services
 * while it lives. A featured application arrives as one packed byte buffer that is decoded field
 * by field, and the frame update runs queued platform work after the base's own step.
 */
#include "KestEngine/IPhoneEngine/Core/IPhoneOnline.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/IPhoneEngine/Core/GameCenter.h"
#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "Platform/PlatformMainQueue.h"

#include <cstring>
#include <vector>

namespace
{
// Both pointers are borrowed: they address members of the IPhoneOnline constructed last and are
// null before that.
KestContentService* g_PublishedContent = nullptr;
KestAdService* g_PublishedVideoAds = nullptr;

/// The four pairs for the glue (it keeps the pairs whose key and value are both present).
int Pairs(const char* const keys[4], const char* const values[4], const char* outKeys[4], const char* outValues[4])
{
    // Only the pointers are copied, so the caller's texts must stay alive through the glue call.
    // Null entries are passed on and still counted in the 4.
    for (int i = 0; i < 4; ++i)
    {
        outKeys[i] = keys[i];
        outValues[i] = values[i];
    }
    return 4;
}
}  // namespace

KestContentService* GetPublishedContentService() { return g_PublishedContent; }
KestAdService* GetPublishedVideoAds() { return g_PublishedVideoAds; }

// The function-local static is built on the first call and then stays at one address, so the
// returned pointer remains valid and is the same for each call of that function.
#define KEST_FOURCC_TYPE(a, b, c, d)            \
    static const TypeId s_Type(a, b, c, d);     \
    return &s_Type

const TypeId* IPhoneAnalytics::GetType() const { KEST_FOURCC_TYPE('i', 'a', 'n', 'a'); }
const TypeId* IPhoneQaService::GetType() const { KEST_FOURCC_TYPE('i', 'q', 'a', ' '); }
const TypeId* IPhoneFeaturedApp::GetType() const { KEST_FOURCC_TYPE('p', 'f', 'e', 't'); }
const TypeId* IPhoneOfferWall::GetType() const { KEST_FOURCC_TYPE('i', 'o', 'f', 'w'); }
const TypeId* IPhoneFacebook::GetType() const { KEST_FOURCC_TYPE('i', 'p', 'f', 'b'); }
const TypeId* IPhoneTwitter::GetType() const { KEST_FOURCC_TYPE('i', 't', 'w', 'i'); }
const TypeId* IPhoneReservedService::GetType() const { KEST_FOURCC_TYPE('i', 'r', 's', 'v'); }
const TypeId* IPhoneSocialNode::StaticType() { KEST_FOURCC_TYPE('i', 'o', 's', 'o'); }
const TypeId* IPhoneReservedNode::StaticType() { KEST_FOURCC_TYPE('i', 'r', 's', 'n'); }
const TypeId* IPhoneContentService::StaticType() { KEST_FOURCC_TYPE('i', 'c', 'p', 'l'); }
const TypeId* IPhoneVideoAds::StaticType() { KEST_FOURCC_TYPE('i', 'v', 'a', 'd'); }
const TypeId* IPhoneVideoAdNode::StaticType() { KEST_FOURCC_TYPE('i', 'v', 'd', 'o'); }
const TypeId* IPhoneNotifications::StaticType() { KEST_FOURCC_TYPE('i', 'p', 'n', 'o'); }
const TypeId* IPhoneOnline::GetType() const { KEST_FOURCC_TYPE('i', 'o', 'n', 'l'); }

#undef KEST_FOURCC_TYPE

// ---------------------------------------------------------------------------

void IPhoneAnalytics::LogEventPairs(const char* name, const char* const* keys, const char* const* values, int count)
{
    if (!name || !name[0])
        return;
    // A negative count is treated as 0 here, because converting it straight to size_t would ask
    // for an enormous vector.
    std::vector<const char*> k(size_t(count > 0 ? count : 0)), v(size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
    {
        k[size_t(i)] = keys && keys[i] ? keys[i] : "";
        v[size_t(i)] = values && values[i] ? values[i] : "";
    }
    AnalyticsLogEvent(name, count > 0 ? k.data() : nullptr, count > 0 ? v.data() : nullptr, count);
}

// Example: the bytes 3 0 0 0 'H' 'i' 0 give length 3, the text "Hi" and an offset moved on by 7.
// The last counted byte is skipped without being checked.
bool ReadPackedText(const char* buffer, size_t size, size_t* offset, std::string* out)
{
    // The offset is compared first because size - *offset is unsigned and would wrap to a huge
    // number if the offset lay past the end.
    if (*offset > size || size - *offset < 4)
        return false;
    // The length is stored lowest byte first. Going through unsigned char keeps a byte such as
    // 0x80 at 128 instead of sign-extending it over the higher bits.
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(static_cast<unsigned char>(buffer[*offset + size_t(i)])) << (8 * i);
    // Length 0 has to be refused, since the text size is length - 1 and would wrap. The offset is
    // still unmoved on this path.
    if (length == 0 || size_t(length) > size - *offset - 4)
        return false;
    *out = std::string(buffer + *offset + 4, size_t(length) - 1);
    *offset += 4 + size_t(length);
    return true;
}

int IPhoneFeaturedApp::GetFeaturedApp(char* buffer, size_t capacity) { return ::GetFeaturedApp(buffer, capacity); }

int IPhoneFeaturedApp::Get(KestFeaturedAppRecord* record)
{
    // The zero fill makes any part the glue leaves unwritten read as length 0, which
    // ReadPackedText refuses.
    std::vector<char> buffer(kBufferBytes, '\0');
    if (!record || !::GetFeaturedApp(buffer.data(), buffer.size()))
        return 0;
    // Decoding goes into a local record, so a failure halfway through never leaves the caller with
    // a half-filled one.
    KestFeaturedAppRecord read;
    size_t offset = 0;
    const size_t size = buffer.size();
    // The reads share one offset and must run in the packed order: name, cost, description, 4-byte
    // amount, icon address, redirect address. ReadPackedText never moves the offset past size, so
    // size - offset cannot wrap.
    if (!ReadPackedText(buffer.data(), size, &offset, &read.Name) ||
        !ReadPackedText(buffer.data(), size, &offset, &read.Cost) ||
        !ReadPackedText(buffer.data(), size, &offset, &read.Description) || size - offset < 4)
        return 0;
    uint32_t amount = 0;
    for (int i = 0; i < 4; ++i)
        amount |= uint32_t(static_cast<unsigned char>(buffer[offset + size_t(i)])) << (8 * i);
    offset += 4;
    read.Amount = int32_t(amount);
    if (!ReadPackedText(buffer.data(), size, &offset, &read.IconUrl) ||
        !ReadPackedText(buffer.data(), size, &offset, &read.RedirectUrl))
        return 0;
    *record = read;
    return 1;
}

int IPhoneFeaturedApp::Open(const char* url) { return OpenExternalURL(url) == 1 ? 1 : 0; }

// ---------------------------------------------------------------------------

int IPhoneContentService::GetPlacementState(const char* placement) { return ContentGetPreloadState(placement); }

// The flag is cleared once the request has been handed over, so a second call returns false until
// the flag is set again.
bool IPhoneContentService::SendPushRequest()
{
    if (!IsPushRequestPending())
        return false;
    ContentSendPushRequest();
    SetPushRequestPending(false);
    return true;
}

void IPhoneContentService::ShowPlacement(const char* placement, const char* const keys[4], const char* const values[4])
{
    const char* k[4];
    const char* v[4];
    ContentRequest(placement, k, v, Pairs(keys, values, k, v));
}

void IPhoneContentService::PreloadPlacement(const char* placement, const char* const keys[4],
                                            const char* const values[4])
{
    const char* k[4];
    const char* v[4];
    ContentPreload(placement, k, v, Pairs(keys, values, k, v));
}

bool IPhoneVideoAds::IsAdAvailable(const char* zone) { return VideoAdCanShow(zone) == 1; }

bool IPhoneVideoAds::ShowAd(const char* zone)
{
    if (VideoAdShow(zone) != 1)
        return false;
    // The volume is read before it is set to 0; the other way round, 0 would be saved as the
    // volume to remember. An ad that does not start leaves the sound untouched.
    SetSavedMasterVolume(ReadMasterVolume());
    ApplyMasterVolume(0.0f);
    return true;
}

// Without an audio object the answer is full volume, so the remembered value is never silence by
// accident.
float IPhoneVideoAds::ReadMasterVolume()
{
    KestAudio* audio = GetSoundHandleAudio();
    return audio ? audio->GetMasterVolume() : 1.0f;
}

void IPhoneVideoAds::ApplyMasterVolume(float volume)
{
    if (KestAudio* audio = GetSoundHandleAudio())
        audio->SetMasterVolume(volume);
}

bool IPhoneNotifications::Schedule(const char* id, const char* text, float delaySeconds)
{
    return ScheduleLocalNotification(id, text, delaySeconds) == 1;
}

bool IPhoneNotifications::Cancel(const char* id) { return CancelLocalNotifications(id) > 0; }

// ---------------------------------------------------------------------------

IPhoneOnline::IPhoneOnline()
{
    // The members are fully constructed before this body runs, so their addresses can be handed to
    // the inherited pointers. They belong to this object and must not be deleted through those
    // pointers.
    m_Downloader = &m_OnlineService;
    m_Analytics = &m_Analytics2;
    m_QaService = &m_Qa;
    m_FeaturedApp = &m_Featured;
    m_OfferWall = &m_OfferWall2;
    m_Facebook = &m_Facebook2;
    m_Twitter = &m_Twitter2;
    m_ReservedService = &m_Reserved;
    m_SocialNode = &m_Social;
    m_PlainNodeService = &m_ReservedNode;
    m_ContentService = &m_Content;
    m_VideoService = &m_VideoAdNode;
    m_NotificationService = &m_Notifications;
    g_PublishedContent = &m_Content;
    g_PublishedVideoAds = &m_VideoAdNode.GetAds();
}

IPhoneOnline::~IPhoneOnline()
{
    // The comparison matters when a second IPhoneOnline was built meanwhile: destroying the older
    // one must not clear the pointers the newer one published.
    if (g_PublishedContent == &m_Content)
        g_PublishedContent = nullptr;
    if (g_PublishedVideoAds == &m_VideoAdNode.GetAds())
        g_PublishedVideoAds = nullptr;
}

bool IPhoneOnline::RegisterForPushNotifications() { return RequestPushRegistration() > 0; }

bool IPhoneOnline::IsRegisteredForPushNotifications() { return ArePushNotificationsEnabled() > 0; }

// A null or empty address answers 0 without reaching the platform.
int IPhoneOnline::OpenURL(const char* url) { return url && url[0] && OpenExternalURL(url) == 1 ? 1 : 0; }

bool IPhoneOnline::Update()
{
    // The base steps first, so work run from the queue sees the services already updated for this
    // frame. The return value is the base's alone.
    const bool result = KestOnline::Update();
    GetPlatformMainQueue().RunPending();
    return result;
}

void IPhoneOnline::PlatformLogin() { GameCenterLogin(); }

void IPhoneOnline::PlatformSubmitScore(const char* name, int32_t score) { GameCenterSubmitScore(name, 0, 0, score); }

void IPhoneOnline::PlatformSubmitAchievement(const char* name, float percent)
{
    GameCenterSubmitAchievement(name, percent);
}

void IPhoneOnline::PlatformShowAchievements() { GameCenterShowAchievements(); }

bool IPhoneOnline::PlatformIsGameServiceAvailable() { return IsGameCenterAvailable() == 1; }
