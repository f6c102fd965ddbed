/*
 * Supplies the shared behaviour of the online services, leaving the platform calls to virtual
 * hooks that derived classes override. Calls from the game are brought into one form and passed to
 * a hook, either at once, as with analytics events, or through a queue that Update drains, as with
 * content placements. Results travel the other way: platform callbacks push fixed-size records
 * into locked queues, and the game pops them later. Earned coins are a running count under a
 * mutex, mirrored to a small file. Init of the offer wall belongs before the first AddCoins,
 * because it replaces the count in memory with the one on file.
 */
#include "KestEngine/Base/Online/KestOnlineServices.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <cstdint>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Analytics
// ---------------------------------------------------------------------------

const TypeId* KestAnalytics::GetType() const
{
    // The local static is built on the first call and lives until the program ends, so the
    // returned pointer stays valid and is the same on every call. The other type functions work
    // the same way.
    static const TypeId s_Type('p', 'a', 'n', 'a');
    return &s_Type;
}

void KestAnalytics::LogEvent(const char* name, const std::map<std::string, std::string>& parameters)
{
    // These arrays borrow the text of the map's strings, so a LogEventPairs override must copy
    // whatever it keeps after returning.
    const char* keys[kMapPairs];
    const char* values[kMapPairs];
    int count = 0;
    for (const auto& entry : parameters)
    {
        if (count == kMapPairs)
            break;
        keys[count] = entry.first.c_str();
        values[count] = entry.second.c_str();
        ++count;
    }
    // An empty map passes null arrays and count 0, exactly what the form with only a name sends.
    LogEventPairs(name, count ? keys : nullptr, count ? values : nullptr, count);
}

void KestAnalytics::LogEvent(const char* name, const char* key1, const char* value1)
{
    const char* keys[1] = {key1};
    const char* values[1] = {value1};
    LogEventPairs(name, keys, values, 1);
}

void KestAnalytics::LogEvent(const char* name, const char* key1, const char* value1, const char* key2,
                             const char* value2)
{
    const char* keys[2] = {key1, key2};
    const char* values[2] = {value1, value2};
    LogEventPairs(name, keys, values, 2);
}

void KestAnalytics::LogEvent(const char* name, const char* key1, const char* value1, const char* key2,
                             const char* value2, const char* key3, const char* value3)
{
    const char* keys[3] = {key1, key2, key3};
    const char* values[3] = {value1, value2, value3};
    LogEventPairs(name, keys, values, 3);
}

// ---------------------------------------------------------------------------
// Offer wall
// ---------------------------------------------------------------------------

const char* const KestOfferWall::kFileName = "CoinsEarned.bin";

const TypeId* KestOfferWall::GetType() const
{
    static const TypeId s_Type('p', 'o', 'f', 'w');
    return &s_Type;
}

bool KestOfferWall::Init()
{
    std::vector<uint8_t> bytes;
    int32_t coins = 0;
    // A failed read leaves coins at 0 and Init still returns true, so a first run without a file
    // is not an error.
    if (ReadOnlineFile(kFileName, FileLocationDocuments, kMaxFileBytes, &bytes))
    {
        // The count sits in bytes 4 to 7, lowest byte first: 44, 1, 0, 0 gives 44 + 256 = 300.
        // Bytes past the eighth are ignored.
        if (bytes.size() >= 8)
            coins = int32_t(uint32_t(bytes[4]) | (uint32_t(bytes[5]) << 8) | (uint32_t(bytes[6]) << 16) |
                            (uint32_t(bytes[7]) << 24));
        else
            KestLog(2, "%s is %u bytes, too short for its coins; reading 0", kFileName, unsigned(bytes.size()));
        // AddCoins relies on the count never being negative: INT32_MAX - m_Coins would overflow
        // otherwise.
        if (coins < 0)
        {
            KestLog(2, "%s holds %d coins; reading 0", kFileName, int(coins));
            coins = 0;
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Coins = coins;
    return true;
}

// Reading and clearing happen under one lock, so coins added from another thread land wholly
// before or after the take and are not lost between the two steps. Any reset value other than 1
// only reads.
int KestOfferWall::TakeCoins(int reset)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int result = m_Coins;
    // With nothing to take the file is left alone, which spares a write when the game polls.
    if (result != 0 && reset == 1)
    {
        m_Coins = 0;
        WriteFileLocked();
    }
    return result;
}

void KestOfferWall::AddCoins(int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Compares against the room left instead of adding first, since signed overflow is undefined.
    // With 2147483600 coins the room is 47, so adding 100 stores INT32_MAX.
    m_Coins = count > INT32_MAX - m_Coins ? INT32_MAX : m_Coins + count;
    WriteFileLocked();
}

// The file keeps its old count, which a later Init would read back unless AddCoins has written in
// between.
void KestOfferWall::ResetCoins()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Coins = 0;
}

int KestOfferWall::GetCoins() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Coins;
}

// Takes no lock itself: TakeCoins and AddCoins already hold m_Mutex, and a std::mutex must not be
// locked twice by one thread.
void KestOfferWall::WriteFileLocked()
{
    uint8_t bytes[8] = {1, 0, 0, 0};
    const uint32_t coins = uint32_t(m_Coins);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = uint8_t(coins >> (8 * i));
    if (!GetMainFileSystem())
        return;  // nowhere to keep them: memory only
    if (!WriteOnlineFileSafely(kFileName, FileLocationDocuments, bytes, sizeof(bytes)))
        KestLog(3, "ERROR: Could not write %s", kFileName);
}

// ---------------------------------------------------------------------------
// Social services
// ---------------------------------------------------------------------------

const TypeId* KestFacebookProfile::StaticType()
{
    static const TypeId s_Type('p', 'f', 'b', 't');
    return &s_Type;
}

const TypeId* KestTwitterProfile::StaticType()
{
    static const TypeId s_Type('p', 't', 'w', 't');
    return &s_Type;
}

// On false, out is left untouched, so it may still point at a profile fetched earlier; callers
// must check the result.
bool KestSocialService::GetProfile(KestWeakRef<KestSocialProfile>* out)
{
    if (!m_bLoggedIn || !out)
        return false;
    KestSocialProfile* profile = GetProfileNode();
    if (out->Get() != profile)
        out->Set(profile);
    return true;
}

const TypeId* KestFacebook::GetType() const
{
    static const TypeId s_Type('p', 'f', 'b', ' ');
    return &s_Type;
}

const TypeId* KestTwitter::GetType() const
{
    static const TypeId s_Type('p', 't', 'w', 'i');
    return &s_Type;
}

// ---------------------------------------------------------------------------
// Content placements
// ---------------------------------------------------------------------------

void FillServiceResult(KestServiceResult* out, const char* text, int32_t value)
{
    // strncpy adds no terminator when the text fills its limit. Zeroing first and copying at most
    // 511 characters keeps the last byte 0, so a 600-character text is cut but still ends
    // properly.
    std::memset(out->text, 0, sizeof(out->text));
    if (text)
        std::strncpy(out->text, text, sizeof(out->text) - 1);
    out->value = value;
}

const TypeId* KestContentService::StaticType()
{
    static const TypeId s_Type('p', 'c', 'p', 'l');
    return &s_Type;
}

// Copies every text into the request, so the caller's pointers need to live only for this call.
void KestContentService::Queue(int preload, const char* placement, const char* const pairs[8])
{
    PlacementRequest request;
    request.placement = placement ? placement : "";
    for (int i = 0; i < 4; ++i)
    {
        // Keys and values alternate in pairs: i = 1 takes its key from pairs[2] and its value from
        // pairs[3].
        request.keys[i] = pairs[2 * i] ? pairs[2 * i] : "";
        request.values[i] = pairs[2 * i + 1] ? pairs[2 * i + 1] : "";
    }
    request.preload = preload;
    m_Requests.Push(request);
}

void KestContentService::RequestContent(const char* placement, const char* k1, const char* v1, const char* k2,
                                        const char* v2, const char* k3, const char* v3, const char* k4,
                                        const char* v4)
{
    const char* const pairs[8] = {k1, v1, k2, v2, k3, v3, k4, v4};
    Queue(0, placement, pairs);
}

void KestContentService::PreloadContent(const char* placement, const char* k1, const char* v1, const char* k2,
                                        const char* v2, const char* k3, const char* v3, const char* k4,
                                        const char* v4)
{
    const char* const pairs[8] = {k1, v1, k2, v2, k3, v3, k4, v4};
    Queue(1, placement, pairs);
}

// TryPop releases the queue's lock before the hook runs, so a hook may queue another request
// without deadlock; this same loop then handles it.
void KestContentService::Update()
{
    PlacementRequest request;
    while (m_Requests.TryPop(&request))
    {
        const char* keys[4];
        const char* values[4];
        for (int i = 0; i < 4; ++i)
        {
            // Null and empty texts were merged in Queue, so both reach the hook as null. Slots are
            // not closed up: an empty second pair leaves index 1 null while index 2 may be set.
            // The pointers refer to request, which the next pop overwrites.
            keys[i] = request.keys[i].empty() ? nullptr : request.keys[i].c_str();
            values[i] = request.values[i].empty() ? nullptr : request.values[i].c_str();
        }
        const char* placement = request.placement.empty() ? nullptr : request.placement.c_str();
        if (request.preload)
            PreloadPlacement(placement, keys, values);
        else
            ShowPlacement(placement, keys, values);
    }
}

void KestContentService::PushReward(const char* text, int32_t value)
{
    KestServiceResult result;
    FillServiceResult(&result, text, value);
    m_Rewards.Push(result);
}

// Uses its own queue, so the order between these results and those of PushReward is not kept.
void KestContentService::PushSecond(const char* text, int32_t value)
{
    KestServiceResult result;
    FillServiceResult(&result, text, value);
    m_Second.Push(result);
}

// ---------------------------------------------------------------------------
// Video and ads
// ---------------------------------------------------------------------------

const TypeId* KestAdService::StaticType()
{
    static const TypeId s_Type('p', 'v', 'a', 'd');
    return &s_Type;
}

// The volume is captured once, here. If it changes later, SetSavedMasterVolume must be called, or
// AdFinished brings back the old level.
bool KestAdService::Init()
{
    m_SavedMasterVolume.store(ReadMasterVolume());
    return true;
}

void KestAdService::AdFinished(const char* text, int32_t value)
{
    // The volume is applied before the result is queued, so a game that pops the result finds the
    // sound already restored. This runs on the reporting thread, and an ApplyMasterVolume override
    // must cope with that.
    ApplyMasterVolume(m_SavedMasterVolume.load());
    KestServiceResult result;
    FillServiceResult(&result, text, value);
    m_Results.Push(result);
}

const TypeId* KestVideoService::StaticType()
{
    // Separate from the 'pvad' id because the video service is its own node, which only points to
    // an ad service and does not delete it.
    static const TypeId s_Type('p', 'v', 'd', 'o');
    return &s_Type;
}

// ---------------------------------------------------------------------------
// Notifications and reserved nodes
// ---------------------------------------------------------------------------

const TypeId* KestNotificationService::StaticType()
{
    static const TypeId s_Type('p', 'n', 'o', 't');
    return &s_Type;
}

const TypeId* KestSocialNode::StaticType()
{
    // GetType in the header returns this id, so a derived class also reports 'poso' unless it
    // overrides GetType.
    static const TypeId s_Type('p', 'o', 's', 'o');
    return &s_Type;
}
