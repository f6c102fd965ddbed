/*
 * Keeps the player's achievements and leaderboard entries in two vectors, saves them to a small
 * binary file and passes changes to the platform's submission calls. A change marks its entry
 * pending and sets m_bHasPending and m_bDirty. UpdateEntries, run at the end of Update, first
 * merges and rewrites the file when dirty, then sends at most one entry of each kind. The platform
 * answers through OnScoreReported and OnAchievementReported, which find the entry by its in-flight
 * state. The rest forwards Init, Update and Shutdown to whichever service pointers are set, and
 * gates the game-service views on authentication.
 */
#include "KestEngine/Base/Online/KestOnline.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnlineServices.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"

#include <cstring>
#include <string>

// The spelling is part of the name on disk: changing it would leave existing saves unread.
const char* const KestOnline::kFileName = "Achievments.txt";

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

bool ReadOnlineFile(const char* name, int32_t location, uint64_t maxBytes, std::vector<uint8_t>* out)
{
    // Cleared first, so a call that stops for want of a file system or name leaves no old bytes
    // behind.
    out->clear();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !name)
        return false;
    // The file system's one read of a player's file says what stands there when it is not a
    // file, and the size of one larger than maxBytes, which is never read.
    return fs->ReadRegularFile(name, FileLocation(location), maxBytes, *out, nullptr) == 1;
}

bool WriteOnlineFileSafely(const char* name, int32_t location, const void* data, size_t size)
{
    // The checks short-circuit: without a file system or a name nothing is written and the answer
    // is false.
    KestFileSystem* fs = GetMainFileSystem();
    return fs && name && WriteFileReplacing(fs, name, location, data, size) == 1;
}

namespace
{
// Appends the value low byte first, whatever the machine's own byte order: 0x01020304 becomes 04
// 03 02 01. GetWord is the inverse, and the two must change together.
void PutWord(std::vector<uint8_t>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

// Assembles the word from single bytes, so p needs no alignment. The caller must have made sure
// that four bytes are there.
uint32_t GetWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Copies the bit pattern with memcpy, since reading a float through an integer pointer would break
// the aliasing rules. BitsFloat reverses it, so a progress value survives the file bit for bit.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

/// Copies a name into a fixed field: NUL-padded, always terminated (cut to size - 1).
void SetName(char* field, size_t size, const char* name)
{
    std::memset(field, 0, size);
    if (name)
        std::strncpy(field, name, size - 1);
}

/// A cursor over the file's bytes that refuses to read past the end.
struct Reader
{
    const uint8_t* data;
    size_t size;
    // Must never exceed size, or the subtraction in Has would wrap to a huge number. Word and
    // MergeFile therefore advance it only after Has has agreed.
    size_t offset;

    // Compares with what is left instead of adding to offset, so a large request cannot overflow
    // the sum.
    bool Has(size_t bytes) const { return bytes <= size - offset; }
    bool Word(uint32_t* out)
    {
        if (!Has(4))
            return false;
        *out = GetWord(data + offset);
        offset += 4;
        return true;
    }
};
}  // namespace

// ---------------------------------------------------------------------------
// KestOnline
// ---------------------------------------------------------------------------

KestOnline::KestOnline()
    : m_Downloader(nullptr),
      m_Analytics(nullptr),
      m_QaService(nullptr),
      m_FeaturedApp(nullptr),
      m_OfferWall(nullptr),
      m_Facebook(nullptr),
      m_Twitter(nullptr),
      m_ReservedService(nullptr),
      m_SocialNode(nullptr),
      m_PlainNodeService(nullptr),
      m_ContentService(nullptr),
      m_VideoService(nullptr),
      m_NotificationService(nullptr),
      m_bAuthenticated(0),
      m_SubmissionTimer(0.0f),
      m_bHasPending(0),
      m_bDirty(0),
      m_bSubmissionsPaused(0),
      m_ViewRequested{false, false},
      m_ViewResultReady{false, false}
{
}

// Frees only the entries and listeners; the service objects are not owned here and are not
// deleted.
KestOnline::~KestOnline() {}

bool KestOnline::Init()
{
    // The result is ignored on purpose of the return value: a missing file, as on a first run,
    // does not make Init fail.
    MergeFile();
    // In the lines below the service's call stands left of "&& all", so it runs even after an
    // earlier service has failed. Swapping the operands would skip the later services.
    bool all = true;
    if (m_Analytics)
        all = m_Analytics->Init() && all;
    if (m_OfferWall)
        all = m_OfferWall->Init() && all;
    if (m_PlainNodeService)
        all = m_PlainNodeService->Start() && all;
    if (m_ContentService)
        all = m_ContentService->Init() && all;
    if (m_VideoService)
        all = m_VideoService->Init() && all;
    return all;
}

void KestOnline::Shutdown()
{
    if (m_Analytics)
        m_Analytics->Shutdown();
    if (m_OfferWall)
        m_OfferWall->Shutdown();
    if (m_PlainNodeService)
        m_PlainNodeService->OnLastStrongRelease();
}

bool KestOnline::Update()
{
    if (m_Downloader)
        m_Downloader->Update();
    if (m_Facebook)
        m_Facebook->Update();
    if (m_Twitter)
        m_Twitter->Update();
    if (m_OfferWall)
        m_OfferWall->Update();
    if (m_SocialNode)
        m_SocialNode->Step();
    if (m_PlainNodeService)
        m_PlainNodeService->Step();
    if (m_ContentService)
        m_ContentService->Update();
    EngineCore* engine = GetEngine();
    // Without an engine the frame time is 0, so the in-flight timer stands still.
    UpdateEntries(engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f);
    return true;
}

// One step of the save and submission cycle. Each kind has at most one entry in flight, because a
// new one is picked only when none of that kind is waiting for its answer. A leaderboard entry and
// an achievement may be in flight together, and they share m_SubmissionTimer.
void KestOnline::UpdateEntries(float frameSeconds)
{
    // Merging before writing keeps a better result that stands in the file but not in memory. This
    // comes before the return below, so entries are saved while the player is not authenticated or
    // submissions are paused.
    if (m_bDirty)
    {
        MergeFile();
        WriteFile();
    }
    if (!m_bAuthenticated || !m_bHasPending || m_bSubmissionsPaused)
        return;

    bool inFlight = false;
    bool submitted = false;
    LeaderboardEntry* board = nullptr;
    for (LeaderboardEntry& entry : m_Leaderboards)
        if (entry.state == kOnlineEntryInFlight)
            board = &entry;
    if (board)
        inFlight = true;
    else
    {
        // Searches from the newest entry back. The index is unsigned, so the test decrements as it
        // compares: a size of 3 visits 2, 1, 0 and an empty vector visits nothing. Entries without
        // a game mode are passed over.
        for (size_t i = m_Leaderboards.size(); i-- > 0;)
            if (m_Leaderboards[i].state == kOnlineEntryPending && m_Leaderboards[i].gameMode != LeaderboardEntry::kNone)
            {
                board = &m_Leaderboards[i];
                break;
            }
        if (board)
        {
            // Marked before the platform call, so an answer reported from inside that call already
            // finds its entry in flight.
            board->state = kOnlineEntryInFlight;
            m_SubmissionTimer = 0.0f;
            submitted = true;
            PlatformSubmitScore(board->name, board->score);
        }
    }

    AchievementEntry* achievement = nullptr;
    for (AchievementEntry& entry : m_Achievements)
        if (entry.state == kOnlineEntryInFlight)
            achievement = &entry;
    if (achievement)
        inFlight = true;
    else
    {
        for (size_t i = m_Achievements.size(); i-- > 0;)
            if (m_Achievements[i].state == kOnlineEntryPending)
            {
                achievement = &m_Achievements[i];
                break;
            }
        if (achievement)
        {
            // As with scores, the state changes before the call that may report back.
            achievement->state = kOnlineEntryInFlight;
            m_SubmissionTimer = 0.0f;
            submitted = true;
            PlatformSubmitAchievement(achievement->name, achievement->progress);
        }
    }

    // Nothing is waiting and nothing was found to send, so later calls can return early until a
    // change or a failed report sets m_bHasPending again.
    if (!inFlight && !submitted)
    {
        m_bHasPending = 0;
        m_bDirty = 1;  // the new states are written next frame
        return;
    }
    if (submitted)
        return;
    // Counts only on calls that send nothing, so the wait starts from the latest submission of
    // either kind.
    m_SubmissionTimer += frameSeconds;
    // The limit must be exceeded, not just reached: at 0.5 seconds a call, the 40th addition gives
    // 20.0 and changes nothing, the 41st gives 20.5 and puts the achievement back to pending.
    // m_bHasPending is still set here, so the next call can pick it again.
    if (m_SubmissionTimer > kInFlightTimeout)
    {
        for (AchievementEntry& entry : m_Achievements)
            if (entry.state == kOnlineEntryInFlight)
                entry.state = kOnlineEntryPending;
        m_bDirty = 1;
        m_SubmissionTimer = 0.0f;
    }
}

void KestOnline::ResetEntries()
{
    // Service references and the view flags are left as they are.
    m_Listeners.clear();
    m_Leaderboards.clear();
    m_Achievements.clear();
    m_bAuthenticated = 0;
    m_SubmissionTimer = 0.0f;
    m_bHasPending = 0;
    m_bDirty = 0;
    m_bSubmissionsPaused = 0;
}

bool KestOnline::SetGameCenterAuthenticated(bool authenticated)
{
    // Losing authentication does not touch entry states: an entry in flight stays so, and its
    // timer stops until the player is authenticated again.
    m_bAuthenticated = authenticated ? 1 : 0;
    return true;
}

void KestOnline::ShowAchievements()
{
    if (m_bAuthenticated)
        PlatformShowAchievements();
}

bool KestOnline::OpenGameServiceView(int kind)
{
    if (kind != 1 && kind != 2)
        return false;
    if (!m_bAuthenticated)
        return false;
    const int index = kind - 1;
    // Opening either view drops the ready results of both kinds.
    m_ViewResultReady[0] = m_ViewResultReady[1] = false;
    m_ViewRequested[index] = true;
    if (PlatformOpenView(kind))
        return true;
    if (!m_ViewResultReady[index])
        m_ViewRequested[index] = false;
    return false;
}

const char* KestOnline::GetViewResult(int kind, int text) const
{
    (void)text;
    // This platform layer refuses both views, so no result record is ever filled.
    if ((kind == 1 || kind == 2) && m_ViewResultReady[kind - 1])
        return "";
    return nullptr;
}

void KestOnline::ClearViewResult(int kind)
{
    if (kind == 1 || kind == 2)
        m_ViewResultReady[kind - 1] = false;
}

bool KestOnline::AddProgressListener(OnlineProgressListener listener, void* context)
{
    if (!listener)
        return false;
    // The same function may be registered again with another context; only the exact pair counts
    // as a duplicate.
    for (const std::pair<OnlineProgressListener, void*>& entry : m_Listeners)
        if (entry.first == listener && entry.second == context)
            return false;
    m_Listeners.push_back(std::make_pair(listener, context));
    return true;
}

bool KestOnline::RemoveProgressListener(OnlineProgressListener listener, void* context)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i].first == listener && m_Listeners[i].second == context)
        {
            // Erasing keeps the others in registration order, which is the order they are called
            // in.
            m_Listeners.erase(m_Listeners.begin() + long(i));
            return true;
        }
    return false;
}

// The pointer returned goes into the vector and holds only until another entry is added. The name
// must not be null; an entry added here marks the file dirty.
LeaderboardEntry* KestOnline::FindOrAddLeaderboard(const char* name)
{
    for (LeaderboardEntry& entry : m_Leaderboards)
        if (std::strncmp(entry.name, name, LeaderboardEntry::kNameBytes) == 0)
            return &entry;
    LeaderboardEntry entry;
    // Zeroes the reserved bytes too, since WriteFile copies them out as they are.
    std::memset(&entry, 0, sizeof(entry));
    SetName(entry.name, sizeof(entry.name), name);
    entry.score = LeaderboardEntry::kNone;
    // A new entry has nothing to send yet, so it starts as submitted and the submission step
    // passes it by.
    entry.state = kOnlineEntrySubmitted;
    entry.gameMode = LeaderboardEntry::kNone;
    m_Leaderboards.push_back(entry);
    m_bDirty = 1;
    return &m_Leaderboards.back();
}

// Works as FindOrAddLeaderboard does, with the same limit on how long the pointer holds.
AchievementEntry* KestOnline::FindOrAddAchievement(const char* name)
{
    for (AchievementEntry& entry : m_Achievements)
        if (std::strncmp(entry.name, name, AchievementEntry::kNameBytes) == 0)
            return &entry;
    AchievementEntry entry;
    std::memset(&entry, 0, sizeof(entry));
    SetName(entry.name, sizeof(entry.name), name);
    entry.progress = 0.0f;
    entry.state = kOnlineEntrySubmitted;
    m_Achievements.push_back(entry);
    m_bDirty = 1;
    return &m_Achievements.back();
}

const AchievementEntry* KestOnline::FindAchievementEntry(const char* name) const
{
    if (!name)
        return nullptr;
    for (const AchievementEntry& entry : m_Achievements)
        if (std::strncmp(entry.name, name, AchievementEntry::kNameBytes) == 0)
            return &entry;
    return nullptr;
}

// Storing a mode other than kNone is what lets UpdateEntries choose the entry; its state and score
// stay unchanged.
void KestOnline::SetLeaderboardGameMode(const char* name, int32_t mode)
{
    if (!name || !name[0])
        return;
    LeaderboardEntry* entry = FindOrAddLeaderboard(name);
    if (entry->gameMode != mode)
    {
        entry->gameMode = mode;
        m_bDirty = 1;
    }
}

bool KestOnline::SetAchievementProgress(const char* name, float percent)
{
    if (!name || !name[0])
        return false;
    AchievementEntry* entry = FindOrAddAchievement(name);
    // Written as a negated comparison so that a NaN percent also ends here. With 50 stored, 50 or
    // 40 answers true and changes nothing, while 60 goes on to the listeners.
    if (!(percent > entry->progress))
        return true;
    // A listener may add entries (and so move the vector): find the entry again afterwards.
    const size_t index = size_t(entry - m_Achievements.data());
    // A copy, so a listener may add or remove registrations while the loop runs. One removed
    // during the round is still called in it.
    const std::vector<std::pair<OnlineProgressListener, void*> > listeners = m_Listeners;
    const AchievementEntry before = *entry;
    for (const std::pair<OnlineProgressListener, void*>& listener : listeners)
        listener.first(listener.second, &before, percent);
    // New entries go to the end, so the index still names the same entry even if the vector has
    // moved its storage.
    AchievementEntry& stored = m_Achievements[index];
    stored.progress = percent;
    // Replaces submitted or in flight as well, so the higher percentage gets sent.
    stored.state = kOnlineEntryPending;
    m_bHasPending = 1;
    m_bDirty = 1;
    return true;
}

bool KestOnline::AllSubmitted() const
{
    // With no entries at all the answer is true.
    for (const LeaderboardEntry& entry : m_Leaderboards)
        if (entry.state != kOnlineEntrySubmitted)
            return false;
    for (const AchievementEntry& entry : m_Achievements)
        if (entry.state != kOnlineEntrySubmitted)
            return false;
    return true;
}

// The report carries no name, so it relies on UpdateEntries keeping at most one leaderboard entry
// in flight. On success m_bHasPending is left alone; the next submission step looks for more work
// and clears the flag if it finds none.
bool KestOnline::OnScoreReported(bool success)
{
    for (LeaderboardEntry& entry : m_Leaderboards)
        if (entry.state == kOnlineEntryInFlight)
        {
            entry.state = success ? kOnlineEntrySubmitted : kOnlineEntryPending;
            if (!success)
                m_bHasPending = 1;
            m_bDirty = 1;
            return true;
        }
    return false;
}

// The achievement counterpart of OnScoreReported. A report that comes after the timeout has put
// the entry back to pending finds nothing in flight and answers false.
bool KestOnline::OnAchievementReported(bool success)
{
    for (AchievementEntry& entry : m_Achievements)
        if (entry.state == kOnlineEntryInFlight)
        {
            entry.state = success ? kOnlineEntrySubmitted : kOnlineEntryPending;
            if (!success)
                m_bHasPending = 1;
            m_bDirty = 1;
            return true;
        }
    return false;
}

// Checks the header and both counts first and merges records only afterwards, so a file cut short
// is refused before any entry changes. For version 3 with 2 leaderboard entries and 1 achievement,
// the records start at byte 8, the achievement count is at 160, its record at 164, and the file
// needs 236 bytes.
bool KestOnline::MergeFile()
{
    std::vector<uint8_t> bytes;
    if (!ReadOnlineFile(kFileName, FileLocationDocuments, kMaxFileBytes, &bytes))
        return false;
    Reader reader{bytes.data(), bytes.size(), 0};
    uint32_t version = 0;
    if (!reader.Word(&version))
    {
        KestLog(3, "ERROR: Online file %s is too short; it is ignored", kFileName);
        return false;
    }
    // Compared as signed, so a word of all one bits reads as -1 and is refused too.
    if (int32_t(version) < 2)
    {
        KestLog(3, "ERROR: Invalid online file version! Expected %d, found %d", int(kFileVersion), int(int32_t(version)));
        return false;
    }
    // A version 2 record ends before the game mode, hence its 72 bytes; every later version is
    // read with 76.
    const size_t boardBytes =
        version == 2 ? size_t(LeaderboardEntry::kVersion2RecordBytes) : size_t(LeaderboardEntry::kRecordBytes);
    uint32_t boards = 0;
    if (!reader.Word(&boards) || !reader.Has(size_t(boards) * boardBytes))
    {
        KestLog(3, "ERROR: Online file %s does not hold the %u leaderboard entries it announces; it is ignored",
                kFileName, unsigned(boards));
        return false;
    }
    const size_t boardStart = reader.offset;
    reader.offset += size_t(boards) * boardBytes;
    uint32_t achievements = 0;
    if (!reader.Word(&achievements) || !reader.Has(size_t(achievements) * AchievementEntry::kRecordBytes))
    {
        KestLog(3, "ERROR: Online file %s does not hold the %u achievement entries it announces; it is ignored",
                kFileName, unsigned(achievements));
        return false;
    }
    const size_t achievementStart = reader.offset;

    for (uint32_t i = 0; i < boards; ++i)
    {
        const uint8_t* p = bytes.data() + boardStart + size_t(i) * boardBytes;
        LeaderboardEntry record;
        std::memcpy(record.name, p, LeaderboardEntry::kNameBytes);
        // The file's name field may be filled to its last byte, so the terminator is forced before
        // the name is used as a string.
        record.name[LeaderboardEntry::kNameBytes - 1] = '\0';
        std::memcpy(record.reserved, p + 32, LeaderboardEntry::kReservedBytes);
        record.score = int32_t(GetWord(p + 64));
        record.state = int32_t(GetWord(p + 68));
        record.gameMode = version == 2 ? LeaderboardEntry::kNone : int32_t(GetWord(p + 72));
        // No request is running for a record that comes from the file. Kept as in flight, it would
        // wait for an answer instead of being sent.
        if (record.state == kOnlineEntryInFlight)
            record.state = kOnlineEntryPending;
        LeaderboardEntry* entry = FindOrAddLeaderboard(record.name);
        // The higher score wins together with its state. kNone is the largest int32_t, so it needs
        // its own tests: a plain comparison would rank an entry without a score above every real
        // one. On equal scores the entry in memory stays, and with it a newer submitted state.
        if (entry->score == LeaderboardEntry::kNone ||
            (record.score != LeaderboardEntry::kNone && record.score > entry->score))
            *entry = record;
        // Looks at the entry that won, not at the record, so a pending copy in the file does not
        // restart work already done in memory.
        if (entry->state == kOnlineEntryPending)
            m_bHasPending = 1;
    }
    for (uint32_t i = 0; i < achievements; ++i)
    {
        const uint8_t* p = bytes.data() + achievementStart + size_t(i) * AchievementEntry::kRecordBytes;
        AchievementEntry record;
        std::memcpy(record.name, p, AchievementEntry::kNameBytes);
        record.name[AchievementEntry::kNameBytes - 1] = '\0';
        record.progress = BitsFloat(GetWord(p + 64));
        record.state = int32_t(GetWord(p + 68));
        if (record.state == kOnlineEntryInFlight)
            record.state = kOnlineEntryPending;
        AchievementEntry* entry = FindOrAddAchievement(record.name);
        // Strictly greater, so at equal progress the state in memory stands: an achievement
        // submitted since the last write is not turned back to pending by the older file.
        if (record.progress > entry->progress)
            *entry = record;
        if (entry->state == kOnlineEntryPending)
            m_bHasPending = 1;
    }
    return true;
}

// Writes the layout MergeFile reads, with the version 3 record sizes, so entries merged from a
// version 2 file are saved in the newer form. Field order and widths must stay in step with the
// offsets there.
bool KestOnline::WriteFile()
{
    std::vector<uint8_t> bytes;
    // The 12 bytes are three words: the version and the two entry counts.
    bytes.reserve(12 + m_Leaderboards.size() * LeaderboardEntry::kRecordBytes +
                  m_Achievements.size() * AchievementEntry::kRecordBytes);
    PutWord(&bytes, kFileVersion);
    PutWord(&bytes, uint32_t(m_Leaderboards.size()));
    for (const LeaderboardEntry& entry : m_Leaderboards)
    {
        bytes.insert(bytes.end(), entry.name, entry.name + LeaderboardEntry::kNameBytes);
        bytes.insert(bytes.end(), entry.reserved, entry.reserved + LeaderboardEntry::kReservedBytes);
        PutWord(&bytes, uint32_t(entry.score));
        PutWord(&bytes, uint32_t(entry.state));
        PutWord(&bytes, uint32_t(entry.gameMode));
    }
    PutWord(&bytes, uint32_t(m_Achievements.size()));
    for (const AchievementEntry& entry : m_Achievements)
    {
        bytes.insert(bytes.end(), entry.name, entry.name + AchievementEntry::kNameBytes);
        PutWord(&bytes, FloatBits(entry.progress));
        PutWord(&bytes, uint32_t(entry.state));
    }
    if (!WriteOnlineFileSafely(kFileName, FileLocationDocuments, bytes.data(), bytes.size()))
    {
        KestLog(3, "ERROR: Failed to write online save file!");
        return false;
    }
    // Cleared only after a successful write; after a failure the flag stays set and the next
    // UpdateEntries tries again.
    m_bDirty = 0;
    return true;
}
