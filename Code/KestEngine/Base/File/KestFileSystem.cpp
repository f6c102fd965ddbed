#include "KestEngine/Base/File/KestFileSystem.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<KestFileSystem*> g_MainFileSystem{nullptr};
std::atomic<KestFileSystem*> g_MemFileSystem{nullptr};

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}
} // namespace

namespace
{
thread_local FileFailure t_LastFileFailure;
}  // namespace

void NoteFileFailure(int error, const char* path)
{
    t_LastFileFailure.error = error ? error : EIO;
    std::snprintf(t_LastFileFailure.path, sizeof(t_LastFileFailure.path), "%s", path ? path : "");
    SetLastFileError(t_LastFileFailure.error);
}

const FileFailure& GetLastFileFailure()
{
    return t_LastFileFailure;
}

void ClearFileFailure()
{
    t_LastFileFailure = FileFailure();
}

KestFileSystem* GetMainFileSystem()
{
    return g_MainFileSystem.load();
}

KestFileSystem* SetMainFileSystem(KestFileSystem* fileSystem)
{
    return g_MainFileSystem.exchange(fileSystem);
}

KestFileSystem* GetMemFileSystem()
{
    return g_MemFileSystem.load();
}

KestFileSystem* SetMemFileSystem(KestFileSystem* fileSystem)
{
    return g_MemFileSystem.exchange(fileSystem);
}

int NormalizePath(char* out, size_t outSize, const char* name, char separator)
{
    if (!out || outSize == 0)
        return 0;
    out[0] = 0;
    if (!name)
        return 0;
    if (std::strcmp(name, ".") == 0)
    {
        if (outSize < 2)
            return 0;
        out[0] = '.';
        out[1] = 0;
        return 1;
    }

    size_t len = 0;
    size_t rootLen = 0;
    if (IsSeparator(name[0]))
    {
        // An absolute name stays absolute: dropping the root would quietly
        // turn it into a path relative to the working directory.
        if (outSize < 2)
            return 0;
        out[len++] = separator;
        rootLen = 1;
    }

    const char* p = name;
    while (*p)
    {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        size_t compLen = size_t(p - start);

        if (compLen == 1 && start[0] == '.')
            continue;
        if (compLen == 2 && start[0] == '.' && start[1] == '.')
        {
            if (len <= rootLen)
            {
                out[0] = 0;
                KestLog(4, "Path climbs out of its root: %s", name);
                return 0;
            }
            size_t cut = len;
            while (cut > rootLen && out[cut - 1] != separator)
                --cut;
            // cut now stands after the separator before the last component (or at the root).
            len = (cut > rootLen) ? cut - 1 : rootLen;
            out[len] = 0;
            continue;
        }

        size_t need = compLen + (len > rootLen ? 1 : 0);
        if (len + need + 1 > outSize)
        {
            out[0] = 0;
            KestLog(4, "Path too long: %s", name);
            return 0;
        }
        if (len > rootLen)
            out[len++] = separator;
        std::memcpy(out + len, start, compLen);
        len += compLen;
        out[len] = 0;
    }
    out[len] = 0;
    return 1;
}

KestFileSystem::KestFileSystem(uint8_t pathStyle) : m_PathStyle(pathStyle), m_bReserved(1), m_bLooseFileFallback(0) {}

KestFileSystem::~KestFileSystem() {}

int KestFileSystem::GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation /*location*/)
{
    return NormalizePath(out, outSize, name, GetSeparator());
}

int KestFileSystem::GetFileKind(const char* name, FileLocation location)
{
    if (DirExists(name, location))
        return FileKindDirectory;
    return FileExists(name, location) ? FileKindRegular : FileKindAbsent;
}

int KestFileSystem::FileModificationTimesMatch(const char* nameA, const char* nameB)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        fs = this;
    uint32_t timeA = 0;
    uint32_t timeB = 0;
    if (!fs->GetFileModificationTime(nameA, &timeA, FileLocationBundle, 1))
        return 0;
    if (!fs->GetFileModificationTime(nameB, &timeB, FileLocationBundle, 1))
        return 0;
    uint32_t diff = timeA > timeB ? timeA - timeB : timeB - timeA;
    return diff < 6 ? 1 : 0;
}

int KestFileSystem::GetFileStatus(const char* name, FileLocation location, FileStatus* status)
{
    FileStatus local;
    FileStatus* found = status ? status : &local;
    *found = FileStatus();
    SetLastFileError(0);
    found->kind = GetFileKind(name, location);
    found->what = FileKindWords(found->kind);
    if (found->kind == FileKindUnknown)
        found->error = GetLastFileError() ? GetLastFileError() : EIO;
    if (found->kind == FileKindAbsent || found->kind == FileKindUnknown)
        return found->kind;
    uint32_t time = 0;
    if (found->kind == FileKindRegular)
    {
        FileHandle handle = Open(name, OpenModeRead, location, 0);
        if (handle)
        {
            found->size = GetFileSize(&handle);
            if (GetOpenFileModificationTime(&handle, &time))
                found->modificationTime = time;
            Close(&handle);
        }
    }
    if (found->modificationTime == 0 && GetFileModificationTime(name, &time, location, 0))
        found->modificationTime = time;
    return found->kind;
}

namespace
{
// What a read of an open handle found.
struct HandleRead
{
    uint64_t told = 0;   // the size the handle told (32 bits wide: a larger file tells the largest it can)
    bool large = false;  // more than the limit
    bool failed = false; // fewer bytes than told (a cut file, a failed read)
    int error = 0;       // the system's reason of a failed read
};

// Reads what an open handle gives into out, up to one byte beyond limit: the size the handle tells
// in one call (fewer bytes is a short read), then whatever follows it in pieces, so that neither a
// size cut short nor one that could not be told passes a larger file for a smaller one.
HandleRead ReadHandleWhole(KestFileSystem* fs, FileHandle* handle, uint64_t maxBytes, std::vector<uint8_t>& out)
{
    HandleRead read;
    out.clear();
    read.told = fs->GetFileSize(handle);
    const uint64_t limit = maxBytes < uint64_t(SIZE_MAX) ? maxBytes : uint64_t(SIZE_MAX) - 1;
    read.large = read.told > limit;
    if (read.large)
        return read;
    if (read.told > 0)
    {
        SetLastFileError(0);
        out.resize(size_t(read.told));
        const size_t got = fs->Read(out.data(), 1, size_t(read.told), handle);
        read.failed = got != read.told;
        read.error = read.failed ? (GetLastFileError() ? GetLastFileError() : EIO) : 0;
        out.resize(got);
        if (read.failed)
            return read;
    }
    const size_t kPiece = 1u << 16;
    while (true)
    {
        const uint64_t room = limit + 1 - out.size();
        const size_t want = room < kPiece ? size_t(room) : kPiece;
        const size_t before = out.size();
        out.resize(before + want);
        const size_t got = fs->Read(out.data() + before, 1, want, handle);
        out.resize(before + got);
        read.large = out.size() > limit;
        if (read.large || got == 0)
            return read;
    }
}

// Fills in what a whole read found.
void TellReadOutcome(FileReadOutcome* outcome, int result, int kind, int error)
{
    outcome->result = result;
    outcome->kind = kind;
    outcome->what = FileKindWords(kind);
    outcome->error = error;
}
} // namespace

int KestFileSystem::ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                                  std::vector<uint8_t>& out, uint32_t* modificationTime)
{
    out.clear();
    if (modificationTime)
        *modificationTime = 0;
    FileHandle handle = Open(name, OpenModeRead, location, allowArchive);
    if (!handle)
        return 0;
    uint32_t time = 0;
    const bool timed = GetOpenFileModificationTime(&handle, &time);
    const HandleRead read = ReadHandleWhole(this, &handle, maxBytes, out);
    const bool whole = Close(&handle) == 0 && !read.large && !read.failed && !out.empty();
    if (!whole)
    {
        out.clear();
        out.shrink_to_fit();
        return 0;
    }
    if (modificationTime && timed)
        *modificationTime = time;
    return 1;
}

int KestFileSystem::ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes,
                                    std::vector<uint8_t>& out, FileReadOutcome* outcome)
{
    FileReadOutcome local;
    FileReadOutcome* found = outcome ? outcome : &local;
    *found = FileReadOutcome();
    out.clear();
    if (!name || !*name)
    {
        TellReadOutcome(found, FileReadFailed, FileKindUnknown, EINVAL);
        KestLog(3, "ERROR: (null) cannot be read: the name is not a file's");
        return 0;
    }
    // What stands at the name is looked at first: nothing but a regular file is opened.
    SetLastFileError(0);
    const int kind = GetFileKind(name, location);
    if (kind == FileKindAbsent)
    {
        TellReadOutcome(found, FileReadMissing, kind, 0);
        return 0;
    }
    if (kind == FileKindUnknown)
    {
        const int error = GetLastFileError();
        TellReadOutcome(found, FileReadFailed, kind, error ? error : EIO);
        KestLog(3, "ERROR: %s cannot be looked at (%s)", name, std::strerror(found->error));
        return 0;
    }
    if (kind != FileKindRegular)
    {
        TellReadOutcome(found, FileReadNotAFile, kind, 0);
        KestLog(3, "ERROR: %s is %s, not a file; it is not read", name, found->what);
        return 0;
    }
    SetLastFileError(0);
    FileHandle handle = Open(name, OpenModeRead, location, 0);
    if (!handle)
    {
        const int error = GetLastFileError();
        // Something else may have taken its place since it was looked at.
        const int now = error == ENOENT ? FileKindAbsent : GetFileKind(name, location);
        if (now == FileKindAbsent)
        {
            TellReadOutcome(found, FileReadMissing, now, 0);
            return 0;
        }
        if (now != FileKindRegular && now != FileKindUnknown)
        {
            TellReadOutcome(found, FileReadNotAFile, now, 0);
            KestLog(3, "ERROR: %s is %s, not a file; it is not read", name, found->what);
            return 0;
        }
        TellReadOutcome(found, FileReadFailed, FileKindRegular, error ? error : EIO);
        KestLog(3, "ERROR: %s could not be opened (%s)", name, std::strerror(found->error));
        return 0;
    }
    uint32_t time = 0;
    if (GetOpenFileModificationTime(&handle, &time))
        found->modificationTime = time;
    const HandleRead read = ReadHandleWhole(this, &handle, maxBytes, out);
    found->size = read.large ? std::max<uint64_t>(read.told, out.size()) : read.failed ? read.told : out.size();
    SetLastFileError(0);
    const int closed = Close(&handle);
    const int closeError = GetLastFileError();
    if (read.large)
    {
        out.clear();
        out.shrink_to_fit();
        found->modificationTime = 0;
        TellReadOutcome(found, FileReadTooLarge, FileKindRegular, 0);
        KestLog(3, "ERROR: %s holds %s%llu bytes, more than the %llu it may; it is not read", name,
                found->size > read.told ? "more than " : "", static_cast<unsigned long long>(found->size),
                static_cast<unsigned long long>(maxBytes));
        return 0;
    }
    if (read.failed || closed != 0)
    {
        const size_t got = out.size();
        out.clear();
        found->modificationTime = 0;
        const int error = read.failed ? read.error : (closeError ? closeError : EIO);
        TellReadOutcome(found, FileReadFailed, FileKindRegular, error);
        SetLastFileError(error);
        if (read.failed)
            KestLog(3, "ERROR: %s could not be read whole (a short read: %llu of %llu bytes: %s)", name,
                    static_cast<unsigned long long>(got), static_cast<unsigned long long>(read.told),
                    std::strerror(error));
        else
            KestLog(3, "ERROR: %s was read, but could not be closed (%s); what was read is not taken", name,
                    std::strerror(error));
        return 0;
    }
    TellReadOutcome(found, FileReadWhole, FileKindRegular, 0);
    return 1;
}

int FileKindOfMode(uint32_t mode)
{
    if (S_ISREG(mode))
        return FileKindRegular;
    if (S_ISDIR(mode))
        return FileKindDirectory;
    return S_ISLNK(mode) ? FileKindLink : FileKindOther;
}

const char* FileKindWords(int kind, uint32_t mode)
{
    switch (kind)
    {
    case FileKindRegular: return "a file";
    case FileKindDirectory: return "a folder";
    case FileKindLink: return "a link";
    case FileKindOther:
        if (S_ISFIFO(mode))
            return "a FIFO";
        if (S_ISSOCK(mode))
            return "a socket";
        if (S_ISCHR(mode) || S_ISBLK(mode))
            return "a device";
        return "a FIFO, a socket or a device";
    default: return "nothing";
    }
}

namespace
{
// Refuses what stands at a path that is not a regular file: logged, told by its kind and an error.
int RefuseOpen(const char* path, uint32_t mode, int* kind, const char** what)
{
    const int error = S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : ENXIO;
    const char* words = FileKindWords(FileKindOfMode(mode), mode);
    if (kind)
        *kind = FileKindOfMode(mode);
    if (what)
        *what = words;
    KestLog(3, "ERROR: %s is %s, not a file; it is not opened", path, words);
    SetLastFileError(error);
    errno = error;
    return -1;
}
} // namespace

int OpenRegularFile(const char* path, int flags, int options, int* kind, const char** what)
{
    if (kind)
        *kind = FileKindUnknown;
    if (what)
        *what = "nothing";
    if (!path || !*path)
    {
        SetLastFileError(EINVAL);
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK the open of a FIFO waits for its other end, for ever if nobody comes.
    const bool writes = (flags & O_ACCMODE) != O_RDONLY;
    const bool followLink = (options & OpenFollowingLinks) != 0 && !writes;
    const int all = flags | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    int descriptor = -1;
    do
        descriptor = ::open(path, all, 0666);
    while (descriptor < 0 && errno == EINTR);
    struct stat status;
    if (descriptor < 0)
    {
        const int error = errno;
        // A link (O_NOFOLLOW), a folder opened for writing, a FIFO or a socket with nobody at its other
        // end: refused for what it is.
        if ((error == ELOOP || error == EISDIR || error == ENXIO || error == ENODEV || error == EOPNOTSUPP) &&
            ::lstat(path, &status) == 0 && !S_ISREG(status.st_mode))
            return RefuseOpen(path, status.st_mode, kind, what);
        if (kind)
            *kind = error == ENOENT || error == ENOTDIR ? FileKindAbsent : FileKindUnknown;
        SetLastFileError(error);
        errno = error;
        return -1;
    }
    if (::fstat(descriptor, &status) != 0)
    {
        const int error = errno;
        ::close(descriptor);
        SetLastFileError(error);
        errno = error;
        return -1;
    }
    const bool device = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
    if (!S_ISREG(status.st_mode) && !(device && (options & OpenDevices) != 0))
    {
        ::close(descriptor);
        return RefuseOpen(path, status.st_mode, kind, what);
    }
    // A regular file: reads and writes wait for the disk as usual.
    const int current = ::fcntl(descriptor, F_GETFL);
    if (current == -1 || ::fcntl(descriptor, F_SETFL, current & ~O_NONBLOCK) == -1)
    {
        const int error = errno;
        ::close(descriptor);
        SetLastFileError(error);
        errno = error;
        return -1;
    }
    if (kind)
        *kind = FileKindOfMode(status.st_mode);
    if (what)
        *what = FileKindWords(FileKindOfMode(status.st_mode), status.st_mode);
    return descriptor;
}

namespace
{
thread_local FileExistenceScope* t_ExistenceScope = nullptr;
} // namespace

FileExistenceScope::FileExistenceScope() : m_bOutermost(t_ExistenceScope == nullptr)
{
    if (m_bOutermost)
        t_ExistenceScope = this;
}

FileExistenceScope::~FileExistenceScope()
{
    if (m_bOutermost)
        t_ExistenceScope = nullptr;
}

FileExistenceScope* FileExistenceScope::GetCurrent()
{
    return t_ExistenceScope;
}

namespace
{
thread_local StagedWrites* t_StagedWrites = nullptr;
} // namespace

StagedWrites::StagedWrites() : m_bStaging(t_StagedWrites == nullptr)
{
    if (m_bStaging)
        t_StagedWrites = this;
}

StagedWrites::~StagedWrites()
{
    Stop();
}

StagedWrites* StagedWrites::GetCurrent()
{
    return t_StagedWrites;
}

void StagedWrites::Stage(const char* name, const void* bytes, size_t size)
{
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    for (File& file : m_Files)
    {
        if (file.name == name)
        {
            file.bytes.assign(first, first + size);
            return;
        }
    }
    m_Files.push_back(File{name, std::vector<uint8_t>(first, first + size)});
}

void StagedWrites::Stop()
{
    if (m_bStaging && t_StagedWrites == this)
        t_StagedWrites = nullptr;
    m_bStaging = false;
}

FileExistenceScope::Folder& FileExistenceScope::GetFolder(const char* path, size_t length)
{
    for (std::pair<std::string, Folder>& folder : m_Folders)
    {
        if (folder.first.size() == length && std::memcmp(folder.first.data(), path, length) == 0)
            return folder.second;
    }
    m_Folders.emplace_back(std::string(path, length), Folder());
    return m_Folders.back().second;
}

int KestFileSystem::MakeDirectories(const char* path, FileLocation location)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        fs = this;
    if (!path)
        return 1;

    std::string prefix;
    // Keep an absolute root so that the folders are made where the path says.
    if (IsSeparator(path[0]))
        prefix = "/";
    bool first = true;
    const char* p = path;
    while (*p)
    {
        while (IsSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        if (!first)
            prefix += "//";
        prefix.append(start, size_t(p - start));
        first = false;
        if (!fs->DirExists(prefix.c_str(), location) && !fs->MakeDir(prefix.c_str(), location))
            return 0;
    }
    return 1;
}

uint8_t KestFileSystem::SetReservedFlag(uint8_t value)
{
    uint8_t previous = m_bReserved;
    m_bReserved = value;
    return previous;
}

uint8_t KestFileSystem::SetLooseFileFallback(uint8_t value)
{
    uint8_t previous = m_bLooseFileFallback;
    m_bLooseFileFallback = value;
    return previous;
}

FileHandle XmlFileOpen(const char* path, const char* mode, const FileLocation* location)
{
    FileLocation where = location ? *location : FileLocationBundle;
    char kind = mode ? mode[0] : 0;
    if (kind == 'r')
    {
        KestFileSystem* mem = GetMemFileSystem();
        return mem ? mem->Open(path, OpenModeRead, where, 1) : 0;
    }
    if (kind == 'w')
    {
        KestFileSystem* fs = GetMainFileSystem();
        return fs ? fs->Open(path, OpenModeWrite, where, 1) : 0;
    }
    KestLog(4, "Invalid file mode.");
    return 0;
}

size_t XmlFileRead(void* buffer, size_t elementSize, size_t count, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Read(buffer, elementSize, count, &handle) : 0;
}

size_t XmlFileWrite(const void* buffer, size_t elementSize, size_t count, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Write(buffer, elementSize, count, &handle) : 0;
}

int XmlFilePutChar(int character, FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->PutChar(character, &handle) : -1;
}

uint32_t XmlFileSize(FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->GetFileSize(&handle) : 0;
}

int XmlFileClose(FileHandle handle)
{
    KestFileSystem* fs = GetMainFileSystem();
    return fs ? fs->Close(&handle) : -1;
}

namespace
{
thread_local int t_LastFileError = 0;
} // namespace

int GetLastFileError()
{
    return t_LastFileError;
}

void SetLastFileError(int error)
{
    t_LastFileError = error;
}

namespace
{
// A copy is made only of a file that can be read into memory: no player's file comes near this.
const uint64_t kMostCopiedBytes = 64u << 20;
// How deep a kept folder is gone into to remove it.
const int kMostKeptFolderDepth = 64;

// Files that could not be kept aside, by their resolved paths: each stays as it is.
std::mutex g_HeldInPlaceMutex;
std::vector<std::string> g_HeldInPlace;

std::string ResolvedPath(KestFileSystem* fs, const char* name, FileLocation location)
{
    char path[KestMaxPath];
    return fs->GetFullFilePath(path, sizeof(path), name, location) ? std::string(path) : std::string(name);
}

void HoldInPlace(const std::string& path, bool held)
{
    std::lock_guard<std::mutex> lock(g_HeldInPlaceMutex);
    const std::vector<std::string>::iterator found = std::find(g_HeldInPlace.begin(), g_HeldInPlace.end(), path);
    if (held && found == g_HeldInPlace.end())
        g_HeldInPlace.push_back(path);
    else if (!held && found != g_HeldInPlace.end())
        g_HeldInPlace.erase(found);
}

const char* ReasonText(int error)
{
    return error ? std::strerror(error) : "no reason given";
}

// Removes what stands at a kept copy's name, whatever it is: a file, a link (never what it points
// at), a FIFO, or a folder with everything in it (links in it are removed, never followed). False
// (the system's reason kept) when anything could not be removed.
bool RemoveKeptCopy(KestFileSystem* fs, const std::string& name, FileLocation location, int kind, int depth = 0)
{
    if (kind == FileKindDirectory)
    {
        if (depth >= kMostKeptFolderDepth)
        {
            SetLastFileError(ELOOP);
            return false;
        }
        std::vector<DirEntry> entries;
        SetLastFileError(0);
        errno = 0;
        if (fs->ListDir(name.c_str(), entries, ListFilesAndDirectories, nullptr, nullptr, location) != 0)
        {
            // A file system that does not say why: the system's reason of the listing, if any.
            if (!GetLastFileError())
                SetLastFileError(errno ? errno : EIO);
            return false;
        }
        for (const DirEntry& entry : entries)
        {
            const std::string inside = name + fs->GetSeparator() + entry.name;
            if (!RemoveKeptCopy(fs, inside, location, fs->GetFileKind(inside.c_str(), location), depth + 1))
                return false;
        }
    }
    SetLastFileError(0);
    return fs->Delete(name.c_str(), location) == 1;
}

// Every name for a file's kept copies is taken: the oldest kept copy (by its time, the lower number
// first) goes to make room, whatever it is (only damage is kept there), so a damaged file can still
// be moved out of the way of its repair; one that cannot be removed gives way to the next oldest.
// True with the name now free; false with whyNot saying why none is.
bool MakeRoom(KestFileSystem* fs, const char* name, FileLocation location, std::string* freed, std::string* whyNot)
{
    struct Kept
    {
        std::string name;
        uint32_t time;
        int kind;
    };
    std::vector<Kept> kept;
    for (int number = 1; number <= kMostFilesKeptAside; ++number)
    {
        const std::string candidate = KeptAsideName(name, number);
        FileStatus status;
        const int kind = fs->GetFileStatus(candidate.c_str(), location, &status);
        if (kind == FileKindAbsent)
        {
            // Set free since it was looked at.
            *freed = candidate;
            return true;
        }
        if (kind != FileKindUnknown)
            kept.push_back(Kept{candidate, status.modificationTime, kind});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });
    const std::string first = KeptAsideName(name, 1);
    const std::string last = KeptAsideName(name, kMostFilesKeptAside);
    std::string oldestFailed;
    int oldestError = 0;
    for (const Kept& each : kept)
    {
        if (RemoveKeptCopy(fs, each.name, location, each.kind))
        {
            KestLog(2, "Every name from %s to %s was taken: the oldest kept copy, %s, was removed to make room (%s)",
                    first.c_str(), last.c_str(), each.name.c_str(), FileKindWords(each.kind));
            *freed = each.name;
            return true;
        }
        const int error = GetLastFileError() ? GetLastFileError() : EIO;
        KestLog(3, "ERROR: every name from %s to %s is taken, and %s could not be removed to make room (%s)",
                first.c_str(), last.c_str(), each.name.c_str(), std::strerror(error));
        if (oldestFailed.empty())
        {
            oldestFailed = each.name;
            oldestError = error;
        }
    }
    *whyNot = "it cannot be kept aside: every name from " + first + " to " + last + " is taken" +
              (oldestFailed.empty() ? std::string(" and none of them can be looked at")
                                    : ", and none of them could be removed to make room (" + oldestFailed + ": " +
                                          std::strerror(oldestError) + ")");
    return false;
}
} // namespace

bool HoldsBytes(KestFileSystem* fs, const std::string& name, FileLocation location, const std::vector<uint8_t>& bytes)
{
    FileStatus status;
    if (!fs || fs->GetFileStatus(name.c_str(), location, &status) != FileKindRegular || status.size != bytes.size())
        return false;
    std::vector<uint8_t> content;
    return fs->ReadRegularFile(name.c_str(), location, bytes.size(), content, nullptr) == 1 && content == bytes;
}

std::string KeptAsideName(const char* name, int number)
{
    return std::string(name) + ".unreadable" + (number > 1 ? std::to_string(number) : std::string());
}

int KeepFileAside(KestFileSystem* fileSystem, const char* name, FileLocation location, bool leaveInPlace,
                  const char* what, const std::vector<std::string>* problems, KeptAside* keptOut)
{
    if (keptOut)
        *keptOut = KeptAside();
    if (!fileSystem || !name || !*name)
        return 0;
    KestFileSystem* fs = fileSystem;
    const char* wrong = what && *what ? what : "could not be read whole";
    FileStatus status;
    fs->GetFileStatus(name, location, &status);
    // Only a regular file is copied: a link, a folder or a device holds no bytes of the player's,
    // and is moved as it is (what a link points at is never read).
    const bool notAFile = status.kind != FileKindRegular && status.kind != FileKindAbsent &&
                          status.kind != FileKindUnknown;
    const bool copy = leaveInPlace && !notAFile;
    // The bytes of a file to be copied, to tell whether they are kept already; a file that is
    // moved is never read.
    std::vector<uint8_t> content;
    FileReadOutcome read;
    const bool haveBytes = copy && status.kind == FileKindRegular &&
                           fs->ReadRegularFile(name, location, kMostCopiedBytes, content, &read) == 1;
    std::string aside;
    std::string same;
    for (int number = 1; number <= kMostFilesKeptAside && aside.empty() && same.empty(); ++number)
    {
        const std::string candidate = KeptAsideName(name, number);
        if (fs->GetFileKind(candidate.c_str(), location) == FileKindAbsent)
            aside = candidate;
        else if (haveBytes && HoldsBytes(fs, candidate, location, content))
            same = candidate;
    }
    std::string whyNot;
    if (aside.empty() && same.empty())
        MakeRoom(fs, name, location, &aside, &whyNot);
    std::string keptAs;
    if (!same.empty())
    {
        // Copied before, byte for byte: no second copy.
        keptAs = same;
    }
    else if (!aside.empty() && copy)
    {
        if (!haveBytes)
            whyNot = "it could not be kept as " + aside + " (" +
                     (read.result == FileReadTooLarge ? std::string("it is too large to copy; only a rename keeps a "
                                                                    "file that large")
                      : read.error                    ? std::string("it cannot be read: ") + std::strerror(read.error)
                                                      : std::string("it cannot be read")) +
                     ")";
        else if (WriteFileReplacing(fs, aside.c_str(), location, content) == 1)
            keptAs = aside;
        else
            whyNot = "it could not be kept as " + aside + " (" + ReasonText(GetLastFileError()) + ")";
    }
    else if (!aside.empty())
    {
        SetLastFileError(0);
        if (fs->RenameFile(name, aside.c_str(), location) == 1)
            keptAs = aside;
        else
            whyNot = "it could not be kept as " + aside + " (" + ReasonText(GetLastFileError()) + ")";
    }
    if (keptAs.empty())
        KestLog(3, "ERROR: %s %s, and %s; it stays as it is and nothing is written over it", name, wrong,
                whyNot.c_str());
    else if (notAFile)
        KestLog(3, "ERROR: %s %s: it is %s, which is moved as it is to %s", name, wrong, status.what, keptAs.c_str());
    else
        KestLog(3, "ERROR: %s %s; it is kept as %s", name, wrong, keptAs.c_str());
    if (problems)
        for (const std::string& problem : *problems)
            KestLog(3, "ERROR: %s: %s", name, problem.c_str());
    HoldInPlace(ResolvedPath(fs, name, location),
                keptAs.empty() && fs->GetFileKind(name, location) != FileKindAbsent);
    if (keptOut)
    {
        keptOut->as = keptAs;
        keptOut->whyNot = whyNot;
    }
    return keptAs.empty() ? 0 : 1;
}

namespace
{
// How many temporary names one write tries before it gives up.
const int kMostTemporaryNames = 8;

// The temporaries writes of this program are using now, by their resolved paths: a temporary
// found at one of these names is another write's, not one left by a cut.
std::mutex g_TemporariesMutex;
std::vector<std::string> g_TemporariesInUse;
std::atomic<unsigned> g_TemporaryCount{0};

bool ClaimTemporary(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_TemporariesMutex);
    if (std::find(g_TemporariesInUse.begin(), g_TemporariesInUse.end(), path) != g_TemporariesInUse.end())
        return false;
    g_TemporariesInUse.push_back(path);
    return true;
}

void ReleaseTemporary(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_TemporariesMutex);
    const std::vector<std::string>::iterator found =
        std::find(g_TemporariesInUse.begin(), g_TemporariesInUse.end(), path);
    if (found != g_TemporariesInUse.end())
        g_TemporariesInUse.erase(found);
}

// The temporary name a write tries at its attempt: name + ".tmp" first, then names of this
// program's own that nothing left behind by anyone else can be standing at.
std::string TemporaryName(const char* name, int attempt)
{
    if (attempt == 0)
        return std::string(name) + ".tmp";
    return std::string(name) + "." + std::to_string(long(::getpid())) + "-" +
           std::to_string(g_TemporaryCount.fetch_add(1)) + ".tmp";
}

// Makes a new temporary for the name and opens it for writing: a name where nothing stands, made
// new, so that nothing standing there is written through. A file, a link or a FIFO left at a
// temporary name by a cut is removed and the name taken; a folder, or a name another write of this
// program is using, is passed over for another name. 0 (the reason kept) when none could be made.
FileHandle OpenTemporary(KestFileSystem* fs, const char* name, FileLocation location, std::string* temporary,
                         std::string* claimed)
{
    int error = 0;
    for (int attempt = 0; attempt < kMostTemporaryNames; ++attempt)
    {
        const std::string candidate = TemporaryName(name, attempt);
        const std::string path = ResolvedPath(fs, candidate.c_str(), location);
        if (!ClaimTemporary(path))
            continue;
        for (int tries = 0; tries < 2; ++tries)
        {
            SetLastFileError(0);
            const FileHandle handle = fs->Open(candidate.c_str(), OpenModeWriteNew, location, 0);
            if (handle)
            {
                *temporary = candidate;
                *claimed = path;
                return handle;
            }
            error = GetLastFileError();
            if (error != EEXIST || tries > 0)
                break;
            // Left there by a cut: removed. A folder (or what cannot be removed) is passed over.
            const int kind = fs->GetFileKind(candidate.c_str(), location);
            if (kind != FileKindRegular && kind != FileKindLink && kind != FileKindOther)
                break;
            KestLog(1, "%s is left from an earlier write (%s): it is removed", candidate.c_str(), FileKindWords(kind));
            if (fs->Delete(candidate.c_str(), location) != 1)
                break;
        }
        ReleaseTemporary(path);
        // Only something standing at the name is a reason to try another.
        if (error != EEXIST)
            break;
    }
    SetLastFileError(error);
    return 0;
}
} // namespace

int WriteFileReplacing(KestFileSystem* fileSystem, const char* name, FileLocation location, const void* bytes,
                       size_t size)
{
    if (!fileSystem || !name || !*name || (size && !bytes))
        return 0;
    if (StagedWrites* staged = StagedWrites::GetCurrent(); staged && location == FileLocationDocuments)
    {
        staged->Stage(name, bytes, size);
        return 1;
    }
    KestFileSystem* fs = fileSystem;
    // Whatever is in the file's place and is not a file (a link into a file elsewhere, a folder)
    // goes out of the way first: the rename would drop a link and cannot replace a folder.
    const int kind = fs->GetFileKind(name, location);
    if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown &&
        !KeepFileAside(fs, name, location, false, "is not a file"))
    {
        KestLog(3, "ERROR: %s is not written: %s stands in its place", name, FileKindWords(kind));
        return 0;
    }
    std::string temporary;
    std::string claimed;
    FileHandle handle = OpenTemporary(fs, name, location, &temporary, &claimed);
    const bool opened = handle != 0;
    const size_t put = opened && size ? fs->Write(bytes, 1, size, &handle) : 0;
    bool whole = opened && put == size;
    if (opened)
    {
        whole = fs->Flush(&handle) == 0 && whole;
        whole = fs->Close(&handle) == 0 && whole;
    }
    const bool renamed = whole && fs->RenameFile(temporary.c_str(), name, location) == 1;
    // The reason is what a failed save tells: the removal of the temporary must not change it.
    const int error = GetLastFileError();
    // A rename that was made but could not be put on the disk leaves no temporary to remove.
    const bool moved = whole && !renamed && fs->GetFileKind(temporary.c_str(), location) == FileKindAbsent;
    if (opened && !renamed && !moved)
        fs->Delete(temporary.c_str(), location);
    if (opened)
        ReleaseTemporary(claimed);
    if (renamed)
        return 1;
    const char* reason = error ? std::strerror(error) : "no reason given";
    if (!opened)
        KestLog(3, "ERROR: %s could not be written (%s): no temporary file could be made beside it; what was there "
                   "is kept as it was", name, reason);
    else if (put != size)
        KestLog(3, "ERROR: %s could not be written (a short write: %u of %u bytes, %s); what was there is kept as it "
                   "was", name, unsigned(put), unsigned(size), reason);
    else if (moved)
        KestLog(3, "ERROR: %s was put in place but may not outlast a power cut (%s)", name, reason);
    else
        KestLog(3, "ERROR: %s could not be %s (%s); what was there is kept as it was", name,
                whole ? "put in place" : "written", reason);
    SetLastFileError(error);
    return 0;
}

int IsFileHeldInPlace(KestFileSystem* fileSystem, const char* name, FileLocation location)
{
    if (!fileSystem || !name || !*name)
        return 0;
    const std::string path = ResolvedPath(fileSystem, name, location);
    std::lock_guard<std::mutex> lock(g_HeldInPlaceMutex);
    return std::find(g_HeldInPlace.begin(), g_HeldInPlace.end(), path) != g_HeldInPlace.end() ? 1 : 0;
}
