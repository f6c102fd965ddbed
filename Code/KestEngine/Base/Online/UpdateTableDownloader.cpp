/*
 * Keeps a set of named files in step with a web server from a background thread. Start records the
 * base URL and folder, registers the folder with the main file system and launches Run, which
 * alternates passes over the requests with stepped sleeps. Request adds entries under m_Mutex; a
 * pass works on a copy of them, so the HTTP calls run without the lock. A changed file goes from
 * the temporary file to its ".downloaded" path and then into the table; Install later moves it
 * into use. Update has to be called regularly, or the worker goes idle.
 */
#include "KestEngine/Base/Online/UpdateTableDownloader.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <chrono>
#include <cstdio>
#include <cstring>

const char* const UpdateTableDownloader::kTableFile = "UpdateTable.bin";
const char* const UpdateTableDownloader::kTemporaryFile = "DOWNLOADING.PART";

namespace
{
// Steady clock, so a change of the system's date can neither send the worker idle nor keep it
// awake.
int64_t NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Reads four bytes, lowest first, whatever the host's byte order or the pointer's alignment: 04 03
// 02 01 gives 0x01020304. The caller must have checked that four bytes are there.
uint32_t GetWord(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutWord(std::vector<uint8_t>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(value >> (8 * i)));
}

/// folder + "/" + name, without doubling a separator the folder ends in.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    // Without this case an empty folder would turn "a.bin" into the absolute path "/a.bin".
    if (folder.empty())
        return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

int IndexOfName(const char* const* names, int count, const char* text)
{
    // The first three characters decide, case included: "Wed" is found at index 3 of the days,
    // "wed" gives -1.
    for (int i = 0; i < count; ++i)
        if (std::strncmp(names[i], text, 3) == 0)
            return i;
    return -1;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

/// A request name made relative and normalised; false for names that are absolute, empty or
/// climb out of the folder with "..".
bool NormaliseRequestName(const char* fileName, std::string* out)
{
    if (!fileName || !fileName[0] || fileName[0] == '/' || fileName[0] == '\\')
        return false;
    // Any ".." segment is refused outright, also one that would stay inside the folder.
    const char* p = fileName;
    // Walks the name segment by segment, with either slash as separator. "maps/../a.bin" is
    // refused while "a..b" passes, because only a segment of exactly two dots counts.
    while (*p)
    {
        const char* start = p;
        while (*p && *p != '/' && *p != '\\')
            ++p;
        if (p - start == 2 && start[0] == '.' && start[1] == '.')
            return false;
        if (*p)
            ++p;
    }
    char normalised[UpdateTableDownloader::kMaxNameLength + 1];
    if (!NormalizePath(normalised, sizeof(normalised), fileName, '/') || !normalised[0])
        return false;
    *out = normalised;
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// Dates
// ---------------------------------------------------------------------------

bool ParseLastModified(const char* text, UpdateTableTime* out)
{
    // Cleared before any test, so a caller that gets false finds eleven zeros rather than an old
    // date.
    out->fill(0);
    if (!text)
        return false;
    static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char day[4] = {0}, month[4] = {0};
    int mday = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
    // %n does not count as a conversion, so a full match returns 7, and a positive `used` shows
    // that the scan got past the seconds. What follows them, such as "GMT", is not looked at.
    if (std::sscanf(text, "%3[A-Za-z], %d %3[A-Za-z] %d %d:%d:%d%n", day, &mday, month, &year, &hour, &minute,
                    &second, &used) != 7 ||
        used <= 0)
        return false;
    const int wday = IndexOfName(kDays, 7, day);
    const int mon = IndexOfName(kMonths, 12, month);
    // The weekday is taken as the text states it. A second of 60 is let through for leap seconds.
    if (wday < 0 || mon < 0 || mday < 1 || mday > 31 || year < 1900 || year > 9999 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return false;
    static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The leap day counts from March on (mon > 1). 21 Oct 2015 gives 273 + 21 - 1 = 293; 1 Mar
    // 2016 gives 59 + 1 - 1 + 1 = 60.
    const int yday = kDaysBefore[mon] + mday - 1 + (mon > 1 && IsLeapYear(year) ? 1 : 0);
    *out = UpdateTableTime{{second, minute, hour, mday, mon, year - 1900, wday, yday, 0, 0, 0}};
    return true;
}

// ---------------------------------------------------------------------------
// UpdateTable
// ---------------------------------------------------------------------------

const TypeId* UpdateTable::StaticType()
{
    static const TypeId s_Type('s', '2', 't', 'v');
    return &s_Type;
}

bool UpdateTable::Load(const char* fileName)
{
    // Emptied first, so each failing return below leaves an empty table and the files count as new
    // in the next pass.
    m_Entries.clear();
    std::vector<uint8_t> bytes;
    if (!ReadOnlineFile(fileName, FileLocationDownloads, kMaxFileBytes, &bytes))
        return false;
    const size_t size = bytes.size();
    size_t offset = 0;
    if (size < 4)
    {
        KestLog(3, "ERROR: %s is too short; the update table starts empty", fileName);
        return false;
    }
    // Layout: a count, then for each entry a name length, the name's bytes without a NUL, and 11
    // words of time. One entry with a 10-byte name takes 4 + 4 + 10 + 44 = 62 bytes.
    const uint32_t count = GetWord(bytes.data());
    offset = 4;
    std::map<std::string, UpdateTableTime> entries;
    // The count only bounds the loop and reserves no memory, so a huge one ends at the first entry
    // the bytes cannot supply.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (size - offset < 4)
        {
            KestLog(3, "ERROR: %s ends inside entry %u of %u; the update table starts empty", fileName,
                    unsigned(i), unsigned(count));
            return false;
        }
        const uint32_t length = GetWord(bytes.data() + offset);
        offset += 4;
        // offset stays at or below size, so the subtraction cannot wrap. The 44 bytes are the 11
        // time words: with 60 bytes left, a name may take at most 16.
        if (length >= 512 || size - offset < size_t(length) + 44)
        {
            KestLog(3, "ERROR: %s has a name of %u bytes in entry %u that the file cannot hold; the update table "
                       "starts empty",
                    fileName, unsigned(length), unsigned(i));
            return false;
        }
        std::string name(reinterpret_cast<const char*>(bytes.data() + offset), length);
        offset += length;
        UpdateTableTime time;
        for (int w = 0; w < 11; ++w)
            time[size_t(w)] = int32_t(GetWord(bytes.data() + offset + size_t(4 * w)));
        offset += 44;
        // A name that occurs twice keeps the later time.
        entries[name] = time;
    }
    // Swapped in only after the last entry parsed, so a damaged file does not leave half a table.
    m_Entries.swap(entries);
    return true;
}

bool UpdateTable::Save(const char* fileName) const
{
    std::vector<uint8_t> bytes;
    PutWord(&bytes, uint32_t(m_Entries.size()));
    for (const auto& entry : m_Entries)
    {
        PutWord(&bytes, uint32_t(entry.first.size()));
        bytes.insert(bytes.end(), entry.first.begin(), entry.first.end());
        for (int32_t word : entry.second)
            PutWord(&bytes, uint32_t(word));
    }
    if (!WriteOnlineFileSafely(fileName, FileLocationDownloads, bytes.data(), bytes.size()))
    {
        KestLog(3, "ERROR: Could not write %s", fileName);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// UpdateTableDownloader
// ---------------------------------------------------------------------------

UpdateTableDownloader::UpdateTableDownloader()
    : m_bStarted(false),
      m_LastActivity(0),
      m_bIdle(false),
      m_bStopping(false),
      m_RequestGeneration(0),
      m_PassCount(0),
      m_PassSeconds(30.0f * 60.0f),
      m_StepSeconds(10.0f),
      m_IdleSeconds(30.0f)
{
}

UpdateTableDownloader::~UpdateTableDownloader()
{
    StopWorker();
    // Only a started downloader put a search path on the main file system.
    if (m_bStarted.load())
        if (KestFileSystem* fs = GetMainFileSystem())
            fs->RemoveSearchPaths(this);
}

// The flag is set under the mutex the worker's waits use. Otherwise the worker could test the
// flag, miss the notification and then fall asleep for the rest of its wait.
void UpdateTableDownloader::StopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStopping.store(true);
    }
    m_Wake.notify_all();
    // After the first join the thread is no longer joinable, so a derived destructor and the base
    // destructor can both come through here.
    if (m_Worker.joinable())
        m_Worker.join();
}

const TypeId* UpdateTableDownloader::GetType() const
{
    static const TypeId s_Type('f', 'm', 'o', 'n');
    return &s_Type;
}

void UpdateTableDownloader::SetPeriods(float passSeconds, float stepSeconds, float idleSeconds)
{
    // The worker reads the periods under the same lock. A wait already running keeps its old
    // length; the new values count from the next read on.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PassSeconds = passSeconds;
    m_StepSeconds = stepSeconds;
    m_IdleSeconds = idleSeconds;
}

void UpdateTableDownloader::Start(const char* baseUrl, const char* localFolder)
{
    if (m_bStarted.load())
        return;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_BaseUrl = baseUrl ? baseUrl : "";
        m_LocalFolder = localFolder ? localFolder : "";
    }
    if (KestFileSystem* fs = GetMainFileSystem())
    {
        // The prefix is given a closing separator, "data" becoming "data/"; an empty folder stays
        // empty.
        std::string prefix = m_LocalFolder;
        if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\')
            prefix += '/';
        if (!fs->AddFilteredSearchPath(FileLocationBundle, prefix.c_str(), FileLocationDownloads, &FilterName, this))
            KestLog(2, "The file system cannot serve downloaded files; installed copies are not read");
    }
    // Must precede the thread: with the initial 0 the worker would measure a huge gap since the
    // last Update and could go idle before its first pass.
    m_LastActivity.store(NowMilliseconds());
    m_bIdle.store(false);
    m_Worker = std::thread(&UpdateTableDownloader::Run, this);
    m_bStarted.store(true);
}

void UpdateTableDownloader::Request(const char* fileName)
{
    std::string name;
    if (!NormaliseRequestName(fileName, &name))
    {
        KestLog(3, "ERROR: The update table refuses the file name '%s'", fileName ? fileName : "(null)");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Requests.find(name) == m_Requests.end())
        {
            // The entry keeps a URL and paths built from the base URL and folder of this moment,
            // so Start has to come before the first Request.
            RequestEntry entry;
            entry.url = JoinPath(m_BaseUrl, name);
            entry.localPath = JoinPath(m_LocalFolder, name);
            entry.partPath = entry.localPath + ".part";
            entry.downloadedPath = entry.localPath + ".downloaded";
            m_Requests[name] = entry;
            m_ServedNames.insert(name);
        }
        // Counted up for known names too: SleepBetweenPasses compares this number to decide
        // whether to cut its sleep short.
        ++m_RequestGeneration;
    }
    // The waits go on unless their own conditions hold. A sleeping worker therefore sees the new
    // generation when its current step ends, within 10 seconds by default, and an idle one waits
    // for Update.
    m_Wake.notify_all();
}

// Turns true once CheckFiles has renamed a download into place and false again after Install has
// moved it away. A name not requested since the start gives false.
bool UpdateTableDownloader::IsDownloaded(const char* fileName)
{
    std::string name;
    if (!NormaliseRequestName(fileName, &name))
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::map<std::string, RequestEntry>::const_iterator found = m_Requests.find(name);
    KestFileSystem* fs = GetMainFileSystem();
    return found != m_Requests.end() && fs && fs->FileExists(found->second.downloadedPath.c_str(), FileLocationDownloads);
}

bool UpdateTableDownloader::Install(const char* fileName)
{
    std::string name;
    if (!NormaliseRequestName(fileName, &name))
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::map<std::string, RequestEntry>::const_iterator found = m_Requests.find(name);
    KestFileSystem* fs = GetMainFileSystem();
    if (found == m_Requests.end() || !fs)
        return false;
    // The table is left alone: the copy's date was recorded when the download was put in place, so
    // installing late or not at all causes no second download.
    return fs->RenameFile(found->second.downloadedPath.c_str(), found->second.localPath.c_str(),
                          FileLocationDownloads) == 1;
}

bool UpdateTableDownloader::Update()
{
    if (!m_bStarted.load())
        return false;
    m_LastActivity.store(NowMilliseconds());
    // The flag is tested without the lock to keep the per-frame call cheap; the lock is taken just
    // for clearing it, so the worker's wait cannot miss the change.
    if (m_bIdle.load())
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bIdle.store(false);
        }
        m_Wake.notify_all();
    }
    return true;
}

bool UpdateTableDownloader::ServesName(const char* name)
{
    std::string normalised;
    if (!NormaliseRequestName(name, &normalised))
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ServedNames.count(normalised) != 0;
}

// The file system's way back into this object. It ends in ServesName, which locks the
// non-recursive m_Mutex, so a file system call that consults this filter must not be made with
// that mutex held.
bool UpdateTableDownloader::FilterName(void* context, const char* name)
{
    return static_cast<UpdateTableDownloader*>(context)->ServesName(name);
}

// Returns the condition's value when the wait ends: true at once if enough passes are already
// done, false when the time runs out first.
bool UpdateTableDownloader::WaitForPassesAbove(int passes, float seconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_PassDone.wait_for(lock, std::chrono::milliseconds(int64_t(seconds * 1000.0f)),
                               [&] { return m_PassCount.load() > passes; });
}

void UpdateTableDownloader::Run()
{
    // m_Table is read and written on this thread alone and so needs no lock.
    m_Table.Load(kTableFile);
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Joining with an empty name adds the closing separator: with folder "data/" the table key
        // "data/a.bin" serves "a.bin", while "database/a.bin" does not match.
        folder = m_LocalFolder.empty() ? std::string() : JoinPath(m_LocalFolder, "");
        // Copies installed in an earlier run keep being served.
        for (const auto& entry : m_Table.Entries())
            if (!folder.empty() && entry.first.compare(0, folder.size(), folder) == 0)
                m_ServedNames.insert(entry.first.substr(folder.size()));
    }
    // A download cut off in an earlier run may have left its partial file here.
    if (KestFileSystem* fs = GetMainFileSystem())
        fs->Delete(kTemporaryFile, FileLocationDownloads);

    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            if (m_bStopping.load())
                return;
            const int64_t idleMs = int64_t(m_IdleSeconds * 1000.0f);
            // By default more than 30 seconds without Update. The wait has no time limit; only
            // Update or StopWorker ends it.
            if (NowMilliseconds() - m_LastActivity.load() > idleMs)
            {
                m_bIdle.store(true);
                m_Wake.wait(lock, [this] { return !m_bIdle.load() || m_bStopping.load(); });
                if (m_bStopping.load())
                    return;
            }
        }
        int generation;
        std::map<std::string, RequestEntry> requests;
        {
            // Copy and generation are taken under one lock, so a Request that arrives during the
            // pass changes the number and shortens the sleep after it.
            std::lock_guard<std::mutex> lock(m_Mutex);
            generation = m_RequestGeneration;
            requests = m_Requests;
        }
        if (CanCheck("KestGame"))
            CheckFiles(requests);
        {
            // Counted under the lock so WaitForPassesAbove cannot miss it. A pass that CanCheck
            // refused counts as well.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_PassCount.fetch_add(1);
        }
        m_PassDone.notify_all();
        SleepBetweenPasses(generation);
    }
}

void UpdateTableDownloader::CheckFiles(const std::map<std::string, RequestEntry>& requests)
{
    KestFileSystem* fs = GetMainFileSystem();
    for (const auto& request : requests)
    {
        if (m_bStopping.load())
            return;
        const RequestEntry& entry = request.second;
        char header[kHeaderCapacity];
        header[0] = '\0';
        int status = 0;
        // A failed request or another status leaves the file's table entry alone; the next pass
        // asks again. OnFileChecked is not called for it.
        if (!Head(entry.url.c_str(), &status, header, sizeof(header)) || status != 200)
            continue;
        header[sizeof(header) - 1] = '\0';
        UpdateTableTime time;
        if (ParseLastModified(header, &time))
        {
            std::map<std::string, UpdateTableTime>::const_iterator known = m_Table.Entries().find(entry.localPath);
            bool changed = known == m_Table.Entries().end();
            // Any difference counts, an older server date included. Nine words are compared, the
            // last two left out; a file absent from the table counts as changed.
            for (int w = 0; w < 9 && !changed; ++w)
                changed = known->second[size_t(w)] != time[size_t(w)];
            if (changed && fs && Download(entry.url.c_str(), kTemporaryFile, FileLocationDownloads))
            {
                const size_t slash = entry.downloadedPath.find_last_of("/\\");
                const bool folders = slash == std::string::npos ||
                                     fs->MakeDirectories(entry.downloadedPath.substr(0, slash).c_str(),
                                                         FileLocationDownloads);
                if (folders &&
                    fs->RenameFile(kTemporaryFile, entry.downloadedPath.c_str(), FileLocationDownloads) == 1)
                {
                    // Recorded only after the rename: a failed download or move leaves the old
                    // time, so the next pass tries again. Saving per file keeps finished downloads
                    // known if the program ends during a pass.
                    m_Table.Entries()[entry.localPath] = time;
                    m_Table.Save(kTableFile);
                }
                else
                    KestLog(3, "ERROR: Could not move the download of %s into place", request.first.c_str());
            }
        }
        OnFileChecked();
    }
    OnPassFinished();
}

void UpdateTableDownloader::SleepBetweenPasses(int generation)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    float slept = 0.0f;
    while (slept < m_PassSeconds && !m_bStopping.load())
    {
        const float step = m_StepSeconds;
        m_Wake.wait_for(lock, std::chrono::milliseconds(int64_t(step * 1000.0f)),
                        [this] { return m_bStopping.load(); });
        // Adds the nominal step, not measured time: 180 steps of 10 seconds make the default 30
        // minutes. The generation is looked at after a step, so even a request made during the
        // pass waits one step.
        slept += step;
        if (m_RequestGeneration != generation)
            break;
    }
}
