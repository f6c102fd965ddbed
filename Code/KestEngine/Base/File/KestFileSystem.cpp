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

int KestFileSystem::ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint32_t maxBytes,
                                  std::vector<uint8_t>& out, uint32_t* modificationTime)
{
    out.clear();
    if (modificationTime)
        *modificationTime = 0;
    FileHandle handle = Open(name, OpenModeRead, location, allowArchive);
    if (!handle)
        return 0;
    uint32_t time = 0;
    if (modificationTime && GetOpenFileModificationTime(&handle, &time))
        *modificationTime = time;
    const uint32_t size = GetFileSize(&handle);
    bool whole = size > 0 && size <= maxBytes;
    if (whole)
    {
        out.resize(size);
        whole = Read(out.data(), 1, size, &handle) == size;
    }
    Close(&handle);
    if (!whole)
        out.clear();
    return whole ? 1 : 0;
}

namespace
{
// What GetFileKind told, in words for the log.
const char* KindWords(int kind)
{
    switch (kind)
    {
    case FileKindRegular: return "a file";
    case FileKindDirectory: return "a folder";
    case FileKindLink: return "a link";
    case FileKindOther: return "a FIFO, a socket or a device";
    default: return "nothing";
    }
}

void Settle(FileReadOutcome* outcome, int result, int kind, const char* what, int error)
{
    outcome->result = result;
    outcome->kind = kind;
    outcome->what = what;
    outcome->error = error;
}
} // namespace

int KestFileSystem::ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes,
                                    std::vector<uint8_t>& out, FileReadOutcome* outcome)
{
    FileReadOutcome local;
    FileReadOutcome* found = outcome ? outcome : &local;
    *found = FileReadOutcome();
    out.clear();
    if (!name || !*name)
    {
        Settle(found, FileReadFailed, FileKindUnknown, KindWords(FileKindUnknown), EINVAL);
        KestLog(3, "ERROR: (null) cannot be read: the name is not a file's");
        return 0;
    }
    // What stands at the name is looked at first: nothing but a regular file is opened.
    SetLastFileError(0);
    const int kind = GetFileKind(name, location);
    if (kind == FileKindAbsent)
    {
        Settle(found, FileReadMissing, kind, KindWords(kind), 0);
        return 0;
    }
    if (kind == FileKindUnknown)
    {
        const int error = GetLastFileError();
        Settle(found, FileReadFailed, kind, KindWords(kind), error ? error : EIO);
        KestLog(3, "ERROR: %s cannot be looked at (%s)", name, std::strerror(found->error));
        return 0;
    }
    if (kind != FileKindRegular)
    {
        Settle(found, FileReadNotAFile, kind, KindWords(kind), 0);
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
            Settle(found, FileReadMissing, now, KindWords(now), 0);
            return 0;
        }
        if (now != FileKindRegular && now != FileKindUnknown)
        {
            Settle(found, FileReadNotAFile, now, KindWords(now), 0);
            KestLog(3, "ERROR: %s is %s, not a file; it is not read", name, found->what);
            return 0;
        }
        Settle(found, FileReadFailed, FileKindRegular, KindWords(FileKindRegular), error ? error : EIO);
        KestLog(3, "ERROR: %s could not be opened (%s)", name, std::strerror(found->error));
        return 0;
    }
    // The size a handle tells is 32 bits wide (a larger file tells the largest it can): it is a
    // first bound, and the bytes are read in pieces up to one beyond maxBytes, so that neither a
    // size cut short nor one that could not be told passes a larger file for a smaller one.
    const uint64_t told = GetFileSize(&handle);
    found->size = told;
    uint32_t time = 0;
    if (GetOpenFileModificationTime(&handle, &time))
        found->modificationTime = time;
    const uint64_t limit = maxBytes < uint64_t(SIZE_MAX) ? maxBytes : uint64_t(SIZE_MAX) - 1;
    bool large = told > limit;
    bool failed = false;
    int readError = 0;
    if (!large && told > 0)
    {
        // The size told is read in one call: fewer bytes is a short read (a cut file, a failed read).
        SetLastFileError(0);
        out.resize(size_t(told));
        const size_t got = Read(out.data(), 1, size_t(told), &handle);
        failed = got != told;
        readError = GetLastFileError();
        out.resize(got);
    }
    if (!large && !failed)
    {
        // Whatever follows the size told is read too, up to one byte beyond maxBytes.
        const size_t kPiece = 1u << 16;
        while (true)
        {
            const uint64_t room = limit + 1 - out.size();
            const size_t want = room < kPiece ? size_t(room) : kPiece;
            const size_t before = out.size();
            out.resize(before + want);
            SetLastFileError(0);
            const size_t got = Read(out.data() + before, 1, want, &handle);
            out.resize(before + got);
            if (out.size() > limit)
                large = true;
            if (large || got == 0)
                break;
        }
        if (large)
            found->size = out.size() > told ? out.size() : told;
        else if (!failed)
            found->size = out.size();
    }
    SetLastFileError(0);
    const int closed = Close(&handle);
    const int closeError = GetLastFileError();
    if (large)
    {
        out.clear();
        out.shrink_to_fit();
        found->modificationTime = 0;
        Settle(found, FileReadTooLarge, FileKindRegular, KindWords(FileKindRegular), 0);
        KestLog(3, "ERROR: %s holds %s%llu bytes, more than the %llu it may; it is not read", name,
                found->size > told ? "more than " : "", static_cast<unsigned long long>(found->size),
                static_cast<unsigned long long>(maxBytes));
        return 0;
    }
    if (failed || closed != 0)
    {
        out.clear();
        found->modificationTime = 0;
        const int error = failed ? (readError ? readError : EIO) : (closeError ? closeError : EIO);
        Settle(found, FileReadFailed, FileKindRegular, KindWords(FileKindRegular), error);
        SetLastFileError(error);
        if (failed)
            KestLog(3, "ERROR: %s could not be read whole (a short read: %llu of %llu bytes: %s)", name,
                    static_cast<unsigned long long>(out.size()), static_cast<unsigned long long>(told),
                    std::strerror(error));
        else
            KestLog(3, "ERROR: %s was read, but could not be closed (%s); what was read is not taken", name,
                    std::strerror(error));
        return 0;
    }
    Settle(found, FileReadWhole, FileKindRegular, KindWords(FileKindRegular), 0);
    return 1;
}

const char* FileModeWords(uint32_t mode)
{
    if (S_ISREG(mode))
        return "a file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISLNK(mode))
        return "a link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a device";
}

namespace
{
// Refuses what stands at a path that is not a regular file: logged, told by its kind and an error.
int RefuseOpen(const char* path, uint32_t mode, int* kind, const char** what)
{
    const int error = S_ISDIR(mode) ? EISDIR : S_ISLNK(mode) ? ELOOP : ENXIO;
    if (kind)
        *kind = S_ISDIR(mode) ? FileKindDirectory : S_ISLNK(mode) ? FileKindLink : FileKindOther;
    if (what)
        *what = FileModeWords(mode);
    KestLog(3, "ERROR: %s is %s, not a file; it is not opened", path, FileModeWords(mode));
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
        *kind = device ? FileKindOther : FileKindRegular;
    if (what)
        *what = FileModeWords(status.st_mode);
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

// The bytes of a file small enough to copy (an empty file has none); false for anything but a
// regular file (a link is never read through), a file that cannot be read or a larger one
// (tooLarge, when given, tells that one).
bool ReadBytes(KestFileSystem* fs, const char* name, FileLocation location, std::vector<uint8_t>& bytes,
               bool* tooLarge = nullptr)
{
    FileReadOutcome outcome;
    const bool read = fs->ReadRegularFile(name, location, kMostCopiedBytes, bytes, &outcome) == 1;
    if (tooLarge)
        *tooLarge = outcome.result == FileReadTooLarge;
    return read;
}

// The file holds exactly these bytes (its size is looked at before anything is read).
bool HoldsBytes(KestFileSystem* fs, const std::string& name, FileLocation location, const std::vector<uint8_t>& bytes)
{
    if (fs->GetFileKind(name.c_str(), location) != FileKindRegular)
        return false;
    FileHandle handle = fs->Open(name.c_str(), OpenModeRead, location, 0);
    if (!handle)
        return false;
    const uint32_t size = fs->GetFileSize(&handle);
    fs->Close(&handle);
    std::vector<uint8_t> content;
    return size == bytes.size() && ReadBytes(fs, name.c_str(), location, content) && content == bytes;
}

// Every name for a file's kept copies is taken: the oldest kept copy (by its time, the lower number
// first) goes to make room, so a damaged file can still be moved out of the way of its repair.
// True with the name now free.
bool MakeRoom(KestFileSystem* fs, const char* name, FileLocation location, std::string* freed)
{
    int oldest = 0;
    uint32_t oldestTime = 0;
    for (int number = 1; number <= kMostFilesKeptAside; ++number)
    {
        const std::string candidate = KeptAsideName(name, number);
        const int kind = fs->GetFileKind(candidate.c_str(), location);
        // Only what one removal takes away: a file or a link (a folder may hold anything).
        if (kind != FileKindRegular && kind != FileKindLink && kind != FileKindOther)
            continue;
        uint32_t time = 0;
        fs->GetFileModificationTime(candidate.c_str(), &time, location, 0);
        if (oldest == 0 || time < oldestTime)
        {
            oldest = number;
            oldestTime = time;
        }
    }
    if (oldest == 0)
        return false;
    const std::string candidate = KeptAsideName(name, oldest);
    if (fs->Delete(candidate.c_str(), location) != 1)
    {
        KestLog(3, "ERROR: every name from %s to %s is taken, and the oldest, %s, could not be removed to make room "
                   "(%s)", KeptAsideName(name, 1).c_str(), KeptAsideName(name, kMostFilesKeptAside).c_str(),
                candidate.c_str(), GetLastFileError() ? std::strerror(GetLastFileError()) : "no reason given");
        return false;
    }
    KestLog(2, "Every name from %s to %s was taken: the oldest kept copy, %s, was removed to make room",
            KeptAsideName(name, 1).c_str(), KeptAsideName(name, kMostFilesKeptAside).c_str(), candidate.c_str());
    *freed = candidate;
    return true;
}

// What stands at a name, in words for the log.
const char* KindText(int kind)
{
    switch (kind)
    {
    case FileKindDirectory: return "a folder";
    case FileKindLink: return "a link";
    case FileKindOther: return "not a regular file";
    default: return "a file";
    }
}
} // namespace

std::string KeptAsideName(const char* name, int number)
{
    return std::string(name) + ".unreadable" + (number > 1 ? std::to_string(number) : std::string());
}

int KeepFileAside(KestFileSystem* fileSystem, const char* name, FileLocation location, bool leaveInPlace,
                  const char* what, const std::vector<std::string>* problems, std::string* keptAsOut)
{
    if (keptAsOut)
        keptAsOut->clear();
    if (!fileSystem || !name || !*name)
        return 0;
    KestFileSystem* fs = fileSystem;
    const char* wrong = what && *what ? what : "could not be read whole";
    // A link, a folder or a device holds no bytes of the player's to copy: it is moved as it is,
    // and what a link points at is never read.
    const int kind = fs->GetFileKind(name, location);
    if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown)
        leaveInPlace = false;
    // Its bytes, to tell whether they are kept already (and to copy them); none but a file's.
    std::vector<uint8_t> content;
    bool tooLarge = false;
    const bool read = kind == FileKindRegular && ReadBytes(fs, name, location, content, &tooLarge);
    std::string aside;
    std::string same;
    for (int number = 1; number <= kMostFilesKeptAside && aside.empty() && same.empty(); ++number)
    {
        const std::string candidate = KeptAsideName(name, number);
        if (fs->GetFileKind(candidate.c_str(), location) == FileKindAbsent)
            aside = candidate;
        else if (read && HoldsBytes(fs, candidate, location, content))
            same = candidate;
    }
    std::string madeRoom;
    if (aside.empty() && same.empty() && MakeRoom(fs, name, location, &madeRoom))
        aside = madeRoom;
    std::string keptAs;
    SetLastFileError(0);
    if (!same.empty())
    {
        // Kept before, byte for byte: no second copy. A file to be moved out of the way goes.
        if (leaveInPlace || fs->Delete(name, location) == 1)
            keptAs = same;
        else
            aside = same;
    }
    else if (!aside.empty())
    {
        if (leaveInPlace ? read && WriteFileReplacing(fs, aside.c_str(), location, content)
                         : fs->RenameFile(name, aside.c_str(), location) == 1)
            keptAs = aside;
    }
    if (aside.empty() && same.empty())
    {
        KestLog(3, "ERROR: %s %s, and it cannot be kept aside: every name from %s to %s is taken; it stays as it is "
                   "and nothing is written over it", name, wrong, KeptAsideName(name, 1).c_str(),
                KeptAsideName(name, kMostFilesKeptAside).c_str());
    }
    else if (keptAs.empty())
    {
        const int error = GetLastFileError();
        KestLog(3, "ERROR: %s %s, and it could not be kept as %s (%s); it stays as it is and nothing is written over it",
                name, wrong, aside.c_str(),
                leaveInPlace && !read && tooLarge ? "it is too large to copy; only a rename keeps a file that large"
                : error                           ? std::strerror(error)
                : leaveInPlace && !read           ? "it cannot be read"
                                                  : "no reason given");
    }
    else if (kind != FileKindRegular && kind != FileKindAbsent && kind != FileKindUnknown)
    {
        KestLog(3, "ERROR: %s %s: it is %s, which is moved as it is to %s", name, wrong, KindText(kind),
                keptAs.c_str());
    }
    else
    {
        KestLog(3, "ERROR: %s %s; it is kept as %s", name, wrong, keptAs.c_str());
    }
    if (problems)
        for (const std::string& problem : *problems)
            KestLog(3, "ERROR: %s: %s", name, problem.c_str());
    HoldInPlace(ResolvedPath(fs, name, location),
                keptAs.empty() && fs->GetFileKind(name, location) != FileKindAbsent);
    if (keptAsOut)
        *keptAsOut = keptAs;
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
            KestLog(1, "%s is left from an earlier write (%s): it is removed", candidate.c_str(), KindWords(kind));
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
        KestLog(3, "ERROR: %s is not written: %s stands in its place", name, KindText(kind));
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
