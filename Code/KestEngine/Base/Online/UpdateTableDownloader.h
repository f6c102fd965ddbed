#pragma once
// The update-table downloader ('fmon'): keeps the data files the game names up to date from
// a web server in the background. A worker thread checks each named file with an HTTP HEAD
// request every 30 minutes (sooner when a file is newly named); when the server's
// "Last-Modified" date differs from the one remembered in "UpdateTable.bin", the file is
// downloaded to "DOWNLOADING.PART" and left beside the installed copy under a ".downloaded"
// name until the game installs it. The local folder (download location) serves location-0
// reads of the named files only, so an installed copy takes the place of the bundled one and
// nothing else in the folder ever does. The HTTP requests are the platform's. The worker uses
// the main file system from its own thread: the engine's threading must be on (the file
// system then locks its handle table), as it is while the engine runs.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestTypeId.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

/// A "Last-Modified" time: seconds, minutes, hours, day of month, month (0-11), years since
/// 1900, day of week, day of year, daylight-saving flag, UTC offset, one word with no meaning.
typedef std::array<int32_t, 11> UpdateTableTime;

/// Parses "Wed, 21 Oct 2015 07:28:00 GMT" (C locale names) into a zeroed record; false when
/// the text does not have that form.
bool ParseLastModified(const char* text, UpdateTableTime* out);

/// 's2tv': the local path of every downloaded copy with its "Last-Modified" time.
class UpdateTable : public KestNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// The largest table read: far above the entries of every file a server could offer.
    static constexpr uint64_t kMaxFileBytes = 16 * 1024 * 1024;

    /// Reads "UpdateTable.bin" (download location); false, the table empty, when it is
    /// missing or refused (larger than kMaxFileBytes, a count or name length past the file's
    /// end, a name length of 512 or more: logged).
    bool Load(const char* fileName);
    /// Writes it through a temporary file and a rename.
    bool Save(const char* fileName) const;

    std::map<std::string, UpdateTableTime>& Entries() { return m_Entries; }
    const std::map<std::string, UpdateTableTime>& Entries() const { return m_Entries; }

private:
    std::map<std::string, UpdateTableTime> m_Entries;
};

class UpdateTableDownloader
{
public:
    static const char* const kTableFile;     // "UpdateTable.bin"
    static const char* const kTemporaryFile;  // "DOWNLOADING.PART"
    enum
    {
        kMaxNameLength = 511,
        kHeaderCapacity = 2048,
    };

    UpdateTableDownloader();
    /// Stops the worker and waits for it (at most one HTTP request's time limit; a request
    /// that watches IsStopping ends within about a second).
    virtual ~UpdateTableDownloader();

    virtual const TypeId* GetType() const;
    /// Stores the base URL and the local folder (download location), makes the folder serve
    /// the named files' location-0 reads, and starts the worker. Once.
    virtual void Start(const char* baseUrl, const char* localFolder);
    /// Any thread: names a file to keep up to date (relative, no ".." segments: others are
    /// refused, logged); a name already known wakes a pass all the same.
    virtual void Request(const char* fileName);
    /// A new copy waits under the downloaded path.
    virtual bool IsDownloaded(const char* fileName);
    /// Moves the downloaded copy over the local one; false without a copy or for an unknown name.
    virtual bool Install(const char* fileName);
    /// Main thread, every frame: notes activity and wakes an idle worker; whether started.
    virtual bool Update();
    /// Whether checking is allowed now (the platform's; yes here).
    virtual bool CanCheck(const char* who)
    {
        (void)who;
        return true;
    }
    /// HEAD request: status and the "Last-Modified" text (capacity bytes, NUL included).
    virtual bool Head(const char* url, int* outStatus, char* outBuffer, size_t capacity) = 0;
    /// Downloads the URL into the file at the location; true only for a complete body.
    virtual bool Download(const char* url, const char* fileName, int32_t location) = 0;
    virtual void OnFileChecked() {}
    virtual void OnPassFinished() {}

    /// Shortens the periods (tests): a pass every passSeconds, woken in steps of stepSeconds,
    /// idle after idleSeconds without Update.
    void SetPeriods(float passSeconds, float stepSeconds, float idleSeconds);
    bool IsStarted() const { return m_bStarted.load(); }
    bool IsIdle() const { return m_bIdle.load(); }
    /// Passes finished by the worker (tests wait on it).
    int GetPassCount() const { return m_PassCount.load(); }
    /// Blocks until the worker has finished more than `passes` passes or the time is up.
    bool WaitForPassesAbove(int passes, float seconds);
    /// Whether the download folder serves a location-0 read of the (normalised) name.
    bool ServesName(const char* name);

protected:
    /// Stops the worker and waits for it; once stopped it stays stopped. A class that
    /// implements Head and Download calls it in its destructor, so the worker never reaches
    /// them while the object is being destroyed.
    void StopWorker();
    /// Set once the worker is told to stop: a Head or Download in progress may end early on it.
    const std::atomic<bool>* GetStopFlag() const { return &m_bStopping; }

    struct RequestEntry
    {
        std::string url;
        std::string localPath;
        std::string partPath;
        std::string downloadedPath;
    };

private:
    UpdateTableDownloader(const UpdateTableDownloader&) = delete;
    UpdateTableDownloader& operator=(const UpdateTableDownloader&) = delete;

    static bool FilterName(void* context, const char* name);
    void Run();
    /// One pass over the copied request table.
    void CheckFiles(const std::map<std::string, RequestEntry>& requests);
    /// Sleeps in steps until the pass period is over, the request generation changed or the
    /// downloader stops.
    void SleepBetweenPasses(int generation);

    UpdateTable m_Table;  // the worker's
    std::thread m_Worker;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::string m_BaseUrl;
    std::string m_LocalFolder;
    std::map<std::string, RequestEntry> m_Requests;
    std::set<std::string> m_ServedNames;
    std::atomic<bool> m_bStarted;
    std::atomic<int64_t> m_LastActivity;  // steady-clock milliseconds
    std::atomic<bool> m_bIdle;
    std::atomic<bool> m_bStopping;
    int m_RequestGeneration;
    std::atomic<int> m_PassCount;
    std::condition_variable m_PassDone;
    float m_PassSeconds;
    float m_StepSeconds;
    float m_IdleSeconds;
};
