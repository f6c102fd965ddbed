/*
 * Serves files by handle from a fixed table of slots, each wrapping a stdio stream. The handle's
 * number picks its owner: calls that take a handle first ask RouteFor whether it belongs to the
 * archive or the memory file system. Open tries the search paths, then the mounted archive, then
 * the loose file, and records in the slot what Seek, Tell, Close and DuplicateFileHandle need
 * later. Existence tests, listings, renames and whole reads of loose files work on resolved paths
 * without a slot. m_SlotLock covers the taking, freeing and resetting of slots, not their use.
 */
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include "KestEngine/Base/Misc/KestCoreFunctions.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace
{
// Directory walks stop here, so a folder that links back to itself cannot recurse forever.
const int kMaxListDepth = 64;

// Entries are compared with their dot and without regard to case, so ".PNG" matches a listed
// ".png". A null extension, from a name without a dot, matches only an empty entry.
bool ExtensionListed(const std::vector<std::string>& list, const char* extension)
{
    for (const std::string& entry : list)
    {
        if (extension ? StrICmp(entry.c_str(), extension) == 0 : entry.empty())
            return true;
    }
    return false;
}

// Null marks an invalid mode, which Open turns away before it touches anything. OpenModeWriteNew
// can share "wb" with OpenModeWrite because the string goes to fdopen, which neither creates nor
// truncates; the difference between them lies in OpenFlags.
const char* ModeString(OpenMode mode)
{
    switch (mode)
    {
        case OpenModeRead: return "rb";
        case OpenModeWrite: return "wb";
        case OpenModeAppend: return "a";
        case OpenModeWriteNew: return "wb";
        default: return nullptr;
    }
}
} // namespace

StdioFileSystem::StdioFileSystem(uint8_t pathStyle) : KestFileSystem(pathStyle)
{
    std::memset(m_Slots, 0, sizeof(m_Slots));
    m_Wad.SetResolver(this);
}

StdioFileSystem::~StdioFileSystem()
{
    // Streams that callers left open are closed here, which also writes out their buffered data.
    for (StdioFileSlot& slot : m_Slots)
    {
        if (slot.inUse && slot.stream)
            std::fclose(slot.stream);
    }
}

int StdioFileSystem::Init()
{
    {
        KestScopedLock lock(m_SlotLock);
        for (StdioFileSlot& slot : m_Slots)
        {
            slot.inUse = 0;
            slot.baseOffset = 0;
            slot.length = 0;
            slot.stream = nullptr;
            slot.mode = 0;
            slot.path[0] = 0;
        }
    }
    m_Wad.Init();
    m_SearchPaths.reserve(16);
    return 1;
}

int StdioFileSystem::Shutdown()
{
    return m_Wad.Shutdown();
}

// Claims the first free slot under the lock, so two threads cannot take the same one; -1 when all
// StdioHandleCount are in use. The claimed slot still has a null stream, so SlotFor refuses its
// handle until the opener has filled it in. An opener that fails must hand the slot back with
// FreeSlot.
int StdioFileSystem::AllocateSlot()
{
    KestScopedLock lock(m_SlotLock);
    for (int i = 0; i < StdioHandleCount; ++i)
    {
        if (!m_Slots[i].inUse)
        {
            m_Slots[i].inUse = 1;
            m_Slots[i].path[0] = 0;
            return i;
        }
    }
    return -1;
}

// Does not close the stream: the callers have closed it already or never got one. The fields are
// wiped here because AllocateSlot resets only inUse and path.
void StdioFileSystem::FreeSlot(int index)
{
    KestScopedLock lock(m_SlotLock);
    StdioFileSlot& slot = m_Slots[index];
    slot.baseOffset = 0;
    slot.length = 0;
    slot.stream = nullptr;
    slot.mode = 0;
    slot.modificationTime = 0;
    slot.openOptions = 0;
    slot.path[0] = 0;
    slot.inUse = 0;
}

// Turns a handle into its slot, or null for a null handle, a number outside the table, a free slot
// or one still being opened. The calls then answer their own failure value, such as -1 from Seek
// and 0 from Read.
StdioFileSlot* StdioFileSystem::SlotFor(const FileHandle* handle)
{
    if (!handle)
        return nullptr;
    int32_t index = *handle - StdioHandleFirst;
    if (index < 0 || index >= StdioHandleCount || !m_Slots[index].inUse || !m_Slots[index].stream)
        return nullptr;
    return &m_Slots[index];
}

// Picks another file system for a handle, or null to go on with the slots here. The archive's
// range is tested first, so the second test sees only numbers up to 4096.
KestFileSystem* StdioFileSystem::RouteFor(const FileHandle* handle)
{
    if (!handle)
        return nullptr;
    if (*handle > 4096)
        return &m_Wad;
    if (*handle >= MemHandleFirst)
    {
        // If this object is itself what GetMemFileSystem returns, forwarding would call back into
        // the same method without end.
        KestFileSystem* mem = GetMemFileSystem();
        return mem == this ? nullptr : mem;
    }
    return nullptr;
}

namespace
{
// A binary search, so names must already be sorted in byte order. lower_bound gives the first
// entry not less than name, which still has to be compared for equality.
bool SortedHas(const std::vector<std::string>& names, const char* name)
{
    std::vector<std::string>::const_iterator found =
        std::lower_bound(names.begin(), names.end(), name,
                         [](const std::string& entry, const char* key) { return std::strcmp(entry.c_str(), key) < 0; });
    return found != names.end() && std::strcmp(found->c_str(), name) == 0;
}

/// Whether a resolved path exists, from the thread's existence scope: 1 or 0, or -1 when the
/// scope cannot tell (none open, the folder's first test, a folder that cannot be listed, a link).
/// A folder is listed on its second test, so that a single test in a large folder stays one stat.
int ListedExistence(const char* resolved)
{
    FileExistenceScope* scope = FileExistenceScope::GetCurrent();
    // Without a scope, or for a path with no folder part, directly under the root or ending in a
    // slash, there is no folder and leaf to look up, so the caller falls back on stat.
    const char* slash = scope ? std::strrchr(resolved, '/') : nullptr;
    if (!slash || slash == resolved || !slash[1])
        return -1;
    FileExistenceScope::Folder& folder = scope->GetFolder(resolved, size_t(slash - resolved));
    // The first test makes probes 1 and leaves listed at 0; the second makes it 2 and reads the
    // folder. A listed value of 1 or -1 then keeps later tests from reading the folder again or
    // retrying one that failed.
    if (folder.listed == 0 && ++folder.probes > 1)
    {
        const std::string path(resolved, size_t(slash - resolved));
        DIR* dir = ::opendir(path.c_str());
        folder.listed = dir ? 1 : -1;
        while (struct dirent* entry = dir ? ::readdir(dir) : nullptr)
        {
            // A stat follows links, and an entry of unknown type may be anything: those are stat'ed.
            const bool settled = entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN;
            (settled ? folder.names : folder.unsettled).push_back(entry->d_name);
        }
        if (dir)
            ::closedir(dir);
        std::sort(folder.names.begin(), folder.names.end());
        std::sort(folder.unsettled.begin(), folder.unsettled.end());
    }
    if (folder.listed != 1)
        return -1;
    const char* leaf = slash + 1;
    if (SortedHas(folder.names, leaf))
        return 1;
    // An unsettled name answers -1 so that the caller's stat decides, because a link may point at
    // nothing.
    return SortedHas(folder.unsettled, leaf) ? -1 : 0;
}
} // namespace

// True when the path resolves and something is there, a folder included. A caller that wants the
// size bypasses the listed names, which carry no sizes.
bool StdioFileSystem::LooseExists(const char* name, FileLocation location, uint32_t* size)
{
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return false;
    if (!size)
    {
        const int listed = ListedExistence(resolved);
        if (listed >= 0)
            return listed == 1;
    }
    struct stat status;
    if (::stat(resolved, &status) != 0)
        return false;
    // A size beyond 32 bits is held at UINT32_MAX instead of wrapping: 5 GiB is given as
    // 4294967295, not as 1 GiB.
    if (size)
        *size = uint64_t(status.st_size) > UINT32_MAX ? UINT32_MAX : uint32_t(status.st_size);
    return true;
}

int StdioFileSystem::FileExists(const char* name, FileLocation location)
{
    // With an archive mounted, bundle files are looked for there first, and the loose folder is
    // asked only when m_bLooseFileFallback is set. Open keeps the same rule for reads that allow
    // the archive.
    if (location == FileLocationBundle && m_Wad.IsMounted())
    {
        if (m_Wad.FileExists(name, location))
            return 1;
        if (!m_bLooseFileFallback)
            return 0;
    }
    return LooseExists(name, location, nullptr) ? 1 : 0;
}

// Tests by opening, so a folder that exists but may not be read answers 0 as well.
int StdioFileSystem::DirExists(const char* name, FileLocation location)
{
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    DIR* dir = ::opendir(resolved);
    if (!dir)
        return 0;
    ::closedir(dir);
    return 1;
}

int StdioFileSystem::GetFileKind(const char* name, FileLocation location)
{
    return GetFileStatus(name, location, nullptr);
}

// Looks at the name itself with lstat, so a link is reported as a link and not as what it points
// at. A missing name gives FileKindAbsent; any other failure leaves the kind as FileStatus() set
// it and puts the reason in error. Callers can thus tell "not there" from "could not look".
int StdioFileSystem::GetFileStatus(const char* name, FileLocation location, FileStatus* status)
{
    FileStatus local;
    FileStatus* found = status ? status : &local;
    *found = FileStatus();
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
    {
        found->error = ENAMETOOLONG;
        return found->kind;
    }
    struct stat looked;
    if (::lstat(resolved, &looked) != 0)
    {
        // ENOTDIR means that a part of the path is not a folder, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR)
        {
            found->kind = FileKindAbsent;
            return found->kind;
        }
        found->error = errno;
        SetLastFileError(errno);
        return found->kind;
    }
    found->kind = FileKindOfMode(looked.st_mode);
    found->what = FileKindWords(found->kind, looked.st_mode);
    found->size = found->kind == FileKindRegular ? uint64_t(looked.st_size) : 0;
    found->modificationTime = uint32_t(looked.st_mtime);
    return found->kind;
}

namespace
{
/// How a name at the location is opened (OpenRegularFile's options). The player's files (and
/// downloads) are never opened through a link: a file of theirs replaced by a link must not have
/// the save written into the file it points at, nor a file elsewhere read as theirs; and nothing
/// but a regular file is. Bundle files may be links, and a name as given a device (/dev/full).
int OpenOptions(FileLocation location)
{
    return location == FileLocationDocuments || location == FileLocationDownloads ? 0
                                                                                   : OpenFollowingLinks | OpenDevices;
}

// The open(2) side of ModeString; the two must cover the same modes. O_EXCL makes OpenModeWriteNew
// fail when the name exists, where OpenModeWrite would empty the file.
int OpenFlags(OpenMode mode)
{
    switch (mode)
    {
        case OpenModeRead: return O_RDONLY;
        case OpenModeWrite: return O_WRONLY | O_CREAT | O_TRUNC;
        case OpenModeAppend: return O_WRONLY | O_CREAT | O_APPEND;
        case OpenModeWriteNew: return O_WRONLY | O_CREAT | O_EXCL;
        default: return -1;
    }
}

/// A stream on a regular file (OpenRegularFile, with the location's options): a FIFO never holds
/// up the open, and a folder, which Linux opens for reading with a made-up "size", is no file.
/// Files opened to be written are never opened through a link.
FILE* OpenFileStream(const char* path, OpenMode mode, int options, uint32_t* modificationTime)
{
    *modificationTime = 0;
    // The caller says what failed; the system's reason is kept for it (GetLastFileError).
    const int descriptor = OpenRegularFile(path, OpenFlags(mode), options);
    if (descriptor < 0)
        return nullptr;
    // A failed fstat does not fail the open; the time stays 0, which GetOpenFileModificationTime
    // treats as unknown.
    struct stat status;
    if (::fstat(descriptor, &status) == 0)
        *modificationTime = uint32_t(status.st_mtime);
    FILE* stream = ::fdopen(descriptor, ModeString(mode));
    if (!stream)
    {
        // close may change errno, so the reason for the failed fdopen is carried across it for the
        // caller.
        const int error = errno;
        ::close(descriptor);
        SetLastFileError(error);
        errno = error;
    }
    return stream;
}
} // namespace

// Answers a handle, or 0 on failure. For a slot here the handle is its index plus 1, so slot 0
// gives 1 and 0 stays free to mean failure; SlotFor and Close take StdioHandleFirst off again.
// Only reads are redirected, first to the search paths in the order they were added, then to the
// archive; writes go straight to the loose path.
FileHandle StdioFileSystem::Open(const char* name, OpenMode mode, FileLocation location, int allowArchive)
{
    const char* modeString = ModeString(mode);
    if (!name || !modeString)
    {
        KestLog(4, "Invalid open of %s with mode %d", name ? name : "(null)", int(mode));
        return 0;
    }

    // Search paths: downloaded or live copies take the place of bundled files.
    if (mode == OpenModeRead && !m_SearchPaths.empty())
    {
        // The name is normalised before the prefix is put in front, so that
        // ".." cannot leave the search folder for its parent.
        char normalised[KestMaxPath];
        if (!NormalizePath(normalised, sizeof(normalised), name, '/'))
            return 0;
        for (const SearchPath& search : m_SearchPaths)
        {
            if (search.location != location)
                continue;
            if (search.filter && !search.filter(search.filterContext, normalised))
                continue;
            // With the prefix "live/" and the name "a/b.dat" the candidate is "live/a/b.dat",
            // resolved at the search path's own resolveLocation and not at the location asked for.
            std::string candidate = search.prefix + normalised;
            if (candidate.size() > KestMaxPath - 1)
            {
                KestLog(4, "Search path candidate too long: %s", candidate.c_str());
                continue;
            }
            char resolved[StdioFileSlot::PathBytes];
            if (!GetFullFilePath(resolved, sizeof(resolved), candidate.c_str(), search.resolveLocation))
                continue;
            uint32_t modificationTime = 0;
            FILE* stream = OpenFileStream(resolved, OpenModeRead, OpenOptions(search.resolveLocation), &modificationTime);
            // Missing or not to be opened: the next search path is tried, and after the last one
            // the ordinary places.
            if (!stream)
                continue;
            // Here the slot is taken after the stream opens, so candidates that are missing cost
            // none. With the table full, the stream has to be closed again, and the whole open
            // fails.
            int index = AllocateSlot();
            if (index < 0)
            {
                std::fclose(stream);
                KestLog(0, "No free file handles!\n");
                return 0;
            }
            StdioFileSlot& slot = m_Slots[index];
            slot.stream = stream;
            slot.mode = OpenModeRead;
            slot.baseOffset = 0;
            slot.length = GetOpenFileLength(stream);
            slot.modificationTime = modificationTime;
            slot.openOptions = OpenOptions(search.resolveLocation);
            // The resolved path is kept, not the name asked for, so DuplicateFileHandle reopens
            // this file without going through the search paths again.
            std::memcpy(slot.path, resolved, sizeof(resolved));
            return index + 1;
        }
    }

    // Only an allowArchive of exactly 1 lets the archive in. Its handle is passed on as it is, and
    // RouteFor later recognises it by its number.
    if (mode == OpenModeRead && allowArchive == 1 && location == FileLocationBundle && m_Wad.IsMounted())
    {
        FileHandle handle = m_Wad.Open(name, mode, location, allowArchive);
        if (handle)
            return handle;
        if (!m_bLooseFileFallback)
            return 0;
    }

    char resolved[StdioFileSlot::PathBytes];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    // For the direct open the slot comes first: with the table full, a write fails before O_TRUNC
    // or O_CREAT has touched the file.
    int index = AllocateSlot();
    if (index < 0)
    {
        KestLog(0, "No free file handles!\n");
        return 0;
    }
    uint32_t modificationTime = 0;
    FILE* stream = OpenFileStream(resolved, mode, OpenOptions(location), &modificationTime);
    if (!stream)
    {
        // Why a file could not be made is what a failed save must tell.
        if (mode != OpenModeRead)
            NoteFileFailure(errno, resolved);
        FreeSlot(index);
        return 0;
    }
    StdioFileSlot& slot = m_Slots[index];
    slot.stream = stream;
    slot.mode = mode;
    slot.modificationTime = modificationTime;
    slot.openOptions = OpenOptions(location);
    if (mode == OpenModeRead)
    {
        slot.baseOffset = 0;
        slot.length = GetOpenFileLength(stream);
    }
    else if (mode == OpenModeAppend)
    {
        // Positions count from the old end; the old contents are not visible.
        std::fseek(stream, 0, SEEK_END);
        // For a file of 100 bytes baseOffset becomes 100, so Tell answers 0 right after the open
        // and 20 once 20 bytes are written.
        slot.baseOffset = GetOpenFileLength(stream);
        slot.length = slot.baseOffset;
    }
    else
    {
        slot.baseOffset = 0;
        slot.length = 0;
    }
    std::memcpy(slot.path, resolved, sizeof(resolved));
    return index + 1;
}

int StdioFileSystem::Delete(const char* name, FileLocation location)
{
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    // std::remove takes an empty folder as well as a file, and a link itself rather than its
    // target.
    if (std::remove(resolved) == 0)
        return 1;
    SetLastFileError(errno);
    return 0;
}

int StdioFileSystem::Seek(FileHandle* handle, int32_t offset, int origin)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Seek(handle, offset, origin);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    switch (origin)
    {
        case SeekFromStart:
            // baseOffset is added here and taken off in Tell, so seeking from the start to a
            // position that Tell gave comes back to the same place.
            return std::fseek(slot->stream, long(slot->baseOffset) + offset, SEEK_SET) == 0 ? 0 : -1;
        case SeekFromCurrent:
            return std::fseek(slot->stream, offset, SEEK_CUR) == 0 ? 0 : -1;
        case SeekFromEnd:
            // A file being written has no fixed length yet: its end is where the stream ends.
            if (slot->mode == OpenModeWrite || slot->mode == OpenModeWriteNew)
                return std::fseek(slot->stream, offset, SEEK_END) == 0 ? 0 : -1;
            return std::fseek(slot->stream, long(slot->baseOffset) + long(slot->length) + offset, SEEK_SET) == 0 ? 0
                                                                                                               : -1;
        default:
            KestLog(4, "Invalid Seek origin");
            return 0;
    }
}

size_t StdioFileSystem::Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Read(buffer, elementSize, count, handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot || !buffer || elementSize == 0)
        return 0;
    // Answers whole elements, as fread counts them: with 10 bytes left and an elementSize of 4,
    // the answer is 2.
    return std::fread(buffer, elementSize, count, slot->stream);
}

size_t StdioFileSystem::Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Write(buffer, elementSize, count, handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot || !buffer || elementSize == 0)
        return 0;
    // stdio buffers what it is given, so a full count does not prove that the data is on the disk;
    // the error may first show in Flush or Close.
    const size_t written = std::fwrite(buffer, elementSize, count, slot->stream);
    if (written != count)
    {
        NoteFileFailure(errno, slot->path);
        KestLog(3, "%s: only %u of %u bytes could be written (%s)", slot->path, unsigned(written * elementSize),
                unsigned(count * elementSize), std::strerror(GetLastFileError()));
    }
    return written;
}

uint32_t StdioFileSystem::GetFileSize(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->GetFileSize(handle);
    StdioFileSlot* slot = SlotFor(handle);
    // The length noted at the open, which later writes leave alone. An unusable handle gives 0,
    // just as an empty file does.
    return slot ? slot->length : 0;
}

int StdioFileSystem::Close(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Close(handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    // Buffered data reaches the disk here: a full disk may show only now.
    int result = std::fclose(slot->stream);
    // errno and slot->path are used before FreeSlot wipes the path. The slot is freed whatever
    // fclose answered, because the stream is gone either way and must not be closed twice.
    if (result != 0 && slot->mode != OpenModeRead)
    {
        NoteFileFailure(errno, slot->path);
        KestLog(3, "%s could not be closed whole (%s)", slot->path, std::strerror(GetLastFileError()));
    }
    FreeSlot(*handle - StdioHandleFirst);
    return result;
}

int32_t StdioFileSystem::Tell(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Tell(handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    long position = std::ftell(slot->stream);
    return position < 0 ? -1 : int32_t(position - long(slot->baseOffset));
}

int StdioFileSystem::IsEof(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->IsEof(handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return 1;
    // feof turns true only after a read has run into the end, so a file read up to exactly its
    // last byte does not count as ended yet.
    if (slot->baseOffset == 0)
        return std::feof(slot->stream) ? 1 : 0;
    long position = std::ftell(slot->stream);
    return position - long(slot->baseOffset) >= long(slot->length) ? 1 : 0;
}

int StdioFileSystem::GetChar(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->GetChar(handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    int c = std::fgetc(slot->stream);
    return c == EOF ? -1 : c;
}

int StdioFileSystem::PutChar(int character, FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->PutChar(character, handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    const int put = std::fputc(character, slot->stream);
    if (put == EOF)
        NoteFileFailure(errno, slot->path);
    return put;
}

int StdioFileSystem::Flush(FileHandle* handle)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->Flush(handle);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot)
        return -1;
    // fflush hands the bytes to the system, which may still hold them in memory; SyncToDisk is
    // what waits for the disk.
    const int flushed = std::fflush(slot->stream);
    if (flushed != 0)
        NoteFileFailure(errno, slot->path);
    return flushed;
}

// Adds to out without clearing it here, and the closing sort covers whatever it already held. With
// a mounted archive and m_bLooseFileFallback set, the loose folder's entries join the archive's;
// without the fallback the call ends with 0, whatever the archive answered. -1 means that the
// loose folder could not be resolved or opened.
int StdioFileSystem::ListDir(const char* path, std::vector<DirEntry>& out, int what,
                             const std::vector<std::string>* includeExtensions,
                             const std::vector<std::string>* excludeExtensions, FileLocation location)
{
    if (location == FileLocationBundle && m_Wad.IsMounted())
    {
        m_Wad.ListDir(path, out, what, includeExtensions, excludeExtensions, location);
        if (!m_bLooseFileFallback)
            return 0;
    }

    char resolved[KestMaxPath];
    // A path of "." bypasses the location and lists the process's working folder.
    if (path && std::strcmp(path, ".") == 0)
        std::strcpy(resolved, ".");
    else if (!GetFullFilePath(resolved, sizeof(resolved), path, location))
        return -1;

    DIR* dir = ::opendir(resolved);
    if (!dir)
        return -1;
    while (struct dirent* entry = ::readdir(dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        bool isDirectory = false;
        // d_type saves a stat for most entries. Where it is unknown or a link, stat follows the
        // link, so a link to a folder counts as a folder, and one that points at nothing counts as
        // a file.
        if (entry->d_type == DT_DIR)
        {
            isDirectory = true;
        }
        else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK)
        {
            std::string full = std::string(resolved) + "/" + name;
            struct stat status;
            isDirectory = ::stat(full.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        // A value of what other than these two keeps both kinds.
        if (isDirectory ? what == ListFiles : what == ListDirectories)
            continue;
        if (!isDirectory)
        {
            // The extension lists apply to files only. The extension runs from the last dot, so
            // "a.tar.gz" is judged by ".gz".
            const char* dot = std::strrchr(name, '.');
            if (includeExtensions && !ExtensionListed(*includeExtensions, dot))
                continue;
            if (excludeExtensions && ExtensionListed(*excludeExtensions, dot))
                continue;
        }
        out.push_back(DirEntry{name, isDirectory ? 1 : 0});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return std::strcmp(a.name.c_str(), b.name.c_str()) < 0; });
    return 0;
}

int StdioFileSystem::ListDirRecursive(const char* path, ListDirCallback callback, void* context, int what,
                                      const std::vector<std::string>* includeExtensions,
                                      const std::vector<std::string>* excludeExtensions, FileLocation location)
{
    return ListDirRecursiveDepth(path, callback, context, what, includeExtensions, excludeExtensions, location, 0);
}

// Walks depth-first: an entry goes to the callback, and only an answer of exactly 1 for a
// directory leads down into it, before its next sibling. The first folder has depth 0, so at most
// 64 levels are listed; a deeper one is logged and skipped while the walk goes on above it. A
// failed listing is not reported, it just adds no entries.
int StdioFileSystem::ListDirRecursiveDepth(const char* path, ListDirCallback callback, void* context, int what,
                                           const std::vector<std::string>* includeExtensions,
                                           const std::vector<std::string>* excludeExtensions, FileLocation location,
                                           int depth)
{
    if (!callback)
        return 0;
    if (depth >= kMaxListDepth)
    {
        KestLog(4, "Directory walk too deep at %s", path ? path : "");
        return 0;
    }
    std::vector<DirEntry> entries;
    ListDir(path, entries, what, includeExtensions, excludeExtensions, location);
    for (const DirEntry& entry : entries)
    {
        std::string full = std::string(path ? path : "") + GetSeparator() + entry.name;
        if (callback(full.c_str(), entry.isDirectory, context) == 1 && entry.isDirectory)
            ListDirRecursiveDepth(full.c_str(), callback, context, what, includeExtensions, excludeExtensions,
                                  location, depth + 1);
    }
    return 0;
}

int StdioFileSystem::OpenWadFile(const char* name, FileLocation location)
{
    return m_Wad.OpenWadFile(name, location);
}

int StdioFileSystem::CloseWadFile()
{
    return m_Wad.CloseWadFile();
}

// Opens the file a second time instead of sharing the stream, so the copy has a position of its
// own and both handles must be closed. The copy is for reading, whatever the source's mode was.
FileHandle StdioFileSystem::DuplicateFileHandle(FileHandle handle, const char* newPath)
{
    if (KestFileSystem* fs = RouteFor(&handle))
        return fs->DuplicateFileHandle(handle, newPath);
    StdioFileSlot* source = SlotFor(&handle);
    if (!source)
        return 0;
    // The strcpy below has no bound of its own, and a path of exactly PathBytes characters would
    // leave no room for its terminator.
    if (newPath && std::strlen(newPath) >= size_t(StdioFileSlot::PathBytes))
    {
        KestLog(4, "Path too long: %s", newPath);
        return 0;
    }
    int index = AllocateSlot();
    if (index < 0)
    {
        KestLog(0, "No free file handles!\n");
        return 0;
    }
    uint32_t modificationTime = 0;
    // The source's openOptions are used again, so a file that could not be opened through a link
    // is not duplicated through one either.
    FILE* stream = OpenFileStream(source->path, OpenModeRead, source->openOptions, &modificationTime);
    if (!stream)
    {
        FreeSlot(index);
        return 0;
    }
    StdioFileSlot& slot = m_Slots[index];
    slot.stream = stream;
    slot.mode = OpenModeRead;
    slot.openOptions = source->openOptions;
    slot.baseOffset = source->baseOffset;
    slot.length = source->length;
    slot.modificationTime = source->modificationTime;
    // newPath changes only the path kept in the slot; the stream was opened from source->path.
    std::strcpy(slot.path, newPath ? newPath : source->path);
    return index + 1;
}

int StdioFileSystem::GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location,
                                             int allowArchive)
{
    if (location == FileLocationBundle && allowArchive == 1 && m_Wad.IsMounted() &&
        m_Wad.GetFileModificationTime(name, outTime, location, allowArchive))
        return 1;
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    struct stat status;
    if (::stat(resolved, &status) != 0)
        return 0;
    if (outTime)
        *outTime = uint32_t(status.st_mtime);
    return 1;
}

int StdioFileSystem::GetOpenFileModificationTime(FileHandle* handle, uint32_t* outTime)
{
    if (KestFileSystem* fs = RouteFor(handle))
        return fs->GetOpenFileModificationTime(handle, outTime);
    StdioFileSlot* slot = SlotFor(handle);
    if (!slot || slot->modificationTime == 0)
        return 0;
    if (outTime)
        *outTime = slot->modificationTime;
    return 1;
}

namespace
{
// Reads size bytes from the descriptor into out, going on after a read cut by a signal; answers
// the bytes read. Short of size, error holds the system's error, or EIO for an end before them
// (the file was cut while it was read).
size_t ReadAll(int descriptor, uint8_t* out, size_t size, int* error)
{
    // read may give less than was asked without failing, so the loop goes on from where it
    // stopped: 100 bytes may arrive as 60 and then 40. A size of 0 reads nothing and leaves error
    // alone.
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = ::read(descriptor, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            *error = got < 0 ? errno : EIO;
            break;
        }
        done += size_t(got);
    }
    return done;
}
} // namespace

namespace
{
// The one whole read of a loose file, by its resolved path: one open (OpenRegularFile with the
// options), one fstat (a 64-bit size, the time) and the reads. found tells what was found; with
// logged, anything but a missing file is logged too.
void ReadLooseFile(const char* resolved, int options, uint64_t maxBytes, std::vector<uint8_t>& out,
                   FileReadOutcome* found, bool logged)
{
    *found = FileReadOutcome();
    out.clear();
    int kind = FileKindUnknown;
    const char* what = "nothing";
    const int descriptor = OpenRegularFile(resolved, O_RDONLY, options, &kind, &what);
    found->kind = kind;
    found->what = what;
    if (descriptor < 0)
    {
        if (kind == FileKindAbsent)
        {
            found->result = FileReadMissing;
        }
        else if (kind == FileKindUnknown)
        {
            // EIO stands in when no reason was kept, so this case does not come back with an error
            // of 0.
            found->error = GetLastFileError() ? GetLastFileError() : EIO;
            if (logged)
                KestLog(3, "ERROR: %s could not be opened (%s)", resolved, std::strerror(found->error));
        }
        else
        {
            // Told in the log by the open.
            found->result = FileReadNotAFile;
        }
        return;
    }
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
    {
        found->error = errno;
        ::close(descriptor);
        if (logged)
            KestLog(3, "ERROR: %s could not be looked at (%s)", resolved, std::strerror(found->error));
        return;
    }
    found->size = uint64_t(status.st_size);
    // Checked before memory is taken for the contents. The SIZE_MAX test matters where size_t has
    // 32 bits: the cast in the resize would cut a larger size down, and only part of the file
    // would be read.
    if (found->size > maxBytes || found->size >= uint64_t(SIZE_MAX))
    {
        ::close(descriptor);
        found->result = FileReadTooLarge;
        if (logged)
            KestLog(3, "ERROR: %s holds %llu bytes, more than the %llu it may; it is not read", resolved,
                    static_cast<unsigned long long>(found->size), static_cast<unsigned long long>(maxBytes));
        return;
    }
    out.resize(size_t(found->size));
    int error = 0;
    // Reads the size that fstat saw: bytes added since then are not read, while a file that has
    // shrunk comes up short and fails with EIO.
    const size_t done = ReadAll(descriptor, out.data(), out.size(), &error);
    // A close that fails may mean the bytes were not what the file holds (a network folder).
    const int closed = ::close(descriptor);
    const int closeError = closed != 0 ? errno : 0;
    const bool cut = done != out.size();
    if (cut || closed != 0)
    {
        // Nothing partial is handed out: the caller gets the full size or an empty vector.
        out.clear();
        out.shrink_to_fit();
        found->result = FileReadFailed;
        found->error = cut ? error : (closeError ? closeError : EIO);
        SetLastFileError(found->error);
        if (logged && cut)
            KestLog(3, "ERROR: %s could not be read whole (a short read: %llu of %llu bytes: %s)", resolved,
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(found->size),
                    std::strerror(found->error));
        else if (logged)
            KestLog(3, "ERROR: %s was read, but could not be closed (%s); what was read is not taken", resolved,
                    std::strerror(found->error));
        return;
    }
    found->result = FileReadWhole;
    found->modificationTime = uint32_t(status.st_mtime);
}
} // namespace

int StdioFileSystem::ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                                   std::vector<uint8_t>& out, uint32_t* modificationTime)
{
    // Search paths and archives decide which file the name opens: the general read follows them.
    bool redirected = location == FileLocationBundle && allowArchive == 1 && m_Wad.IsMounted();
    // One search path for the location is enough to redirect; its filter is not asked here.
    for (const SearchPath& search : m_SearchPaths)
        redirected = redirected || search.location == location;
    if (redirected)
        return KestFileSystem::ReadWholeFile(name, location, allowArchive, maxBytes, out, modificationTime);

    out.clear();
    if (modificationTime)
        *modificationTime = 0;
    char resolved[KestMaxPath];
    if (!name || !GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    FileReadOutcome found;
    ReadLooseFile(resolved, OpenOptions(location), maxBytes, out, &found, false);
    // An empty file answers 0 here, the same as a missing one, while ReadRegularFile answers 1 for
    // it.
    if (found.result != FileReadWhole || out.empty())
    {
        out.clear();
        return 0;
    }
    if (modificationTime)
        *modificationTime = found.modificationTime;
    return 1;
}

int StdioFileSystem::ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes,
                                     std::vector<uint8_t>& out, FileReadOutcome* outcome)
{
    FileReadOutcome local;
    FileReadOutcome* found = outcome ? outcome : &local;
    char resolved[KestMaxPath];
    if (!name || !*name || !GetFullFilePath(resolved, sizeof(resolved), name, location))
    {
        *found = FileReadOutcome();
        out.clear();
        found->error = EINVAL;
        KestLog(3, "ERROR: %s cannot be read: the name is not a file's", name ? name : "(null)");
        return 0;
    }
    // Options of 0 refuse links and devices at every location, where ReadWholeFile goes by
    // OpenOptions. Search paths and the archive are not consulted, so it is the file at the
    // resolved path or nothing.
    ReadLooseFile(resolved, 0, maxBytes, out, found, true);
    return found->result == FileReadWhole ? 1 : 0;
}

int StdioFileSystem::CopyFileModificationTime(const char* source, const char* destination)
{
    char from[KestMaxPath];
    char to[KestMaxPath];
    if (!GetFullFilePath(from, sizeof(from), source, FileLocationBundle) ||
        !GetFullFilePath(to, sizeof(to), destination, FileLocationBundle))
        return 0;
    struct stat status;
    if (::stat(from, &status) != 0)
        return 0;
    // utimensat takes the access time first and the modification time second, so both are copied,
    // down to the nanoseconds.
    struct timespec times[2] = {status.st_atim, status.st_mtim};
    return ::utimensat(AT_FDCWD, to, times, 0) == 0 ? 1 : 0;
}

// Tries the archive, then the bundle folder, then the name as given; where tells the last two
// apart with 0 and 2. For these two, info may be null when only existence matters.
int StdioFileSystem::GetFileInfo(const char* name, FileInfo* info)
{
    if (m_Wad.IsMounted() && m_Wad.GetFileInfo(name, info))
        return 1;
    uint32_t size = 0;
    if (LooseExists(name, FileLocationBundle, &size))
    {
        if (info)
        {
            info->inArchive = 0;
            info->offset = 0;
            info->size = size;
            info->where = 0;
        }
        return 1;
    }
    if (LooseExists(name, FileLocationAsGiven, nullptr))
    {
        if (info)
        {
            info->inArchive = 0;
            info->offset = 0;
            info->size = 0;
            info->where = 2;
        }
        return 1;
    }
    return 0;
}

int StdioFileSystem::MakeDir(const char* name, FileLocation location)
{
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    // Makes one level only, so a missing parent is a failure. A name that already exists answers 0
    // too but is not noted as a failure, so 0 alone does not mean trouble.
    if (::mkdir(resolved, 0775) == 0)
        return 1;
    if (errno != EEXIST)
        NoteFileFailure(errno, resolved);
    return 0;
}

int StdioFileSystem::RenameFile(const char* oldName, const char* newName, FileLocation location)
{
    char from[KestMaxPath];
    char to[KestMaxPath];
    if (!GetFullFilePath(from, sizeof(from), oldName, location) ||
        !GetFullFilePath(to, sizeof(to), newName, location))
        return 0;
    // lstat: a link is renamed as it is (a link that points at nothing too), never synced through.
    struct stat status;
    if (::lstat(from, &status) != 0)
    {
        NoteFileFailure(errno, from);
        return 0;
    }
    // The new content is on the disk before the name points at it, and the rename itself
    // after: a power cut leaves the old file or the whole new one, never an empty one.
    if (S_ISREG(status.st_mode) && !SyncPath(from, false))
        return 0;
    // rename replaces an existing destination in one step, so the destination
    // is never missing in between.
    if (std::rename(from, to) != 0)
    {
        const int error = errno;
        NoteFileFailure(error, to);
        KestLog(3, "%s could not be renamed to %s (%s)", from, to, std::strerror(error));
        return 0;
    }
    // A 0 from this last step means that the rename took place but the folder of the new name
    // could not be synced, so a caller cannot take 0 as proof that the old name is still there.
    return SyncPath(to, true) ? 1 : 0;
}

int StdioFileSystem::SyncToDisk(const char* name, FileLocation location)
{
    char resolved[KestMaxPath];
    if (!GetFullFilePath(resolved, sizeof(resolved), name, location))
        return 0;
    struct stat status;
    // A missing name skips this first sync but still has its folder synced, which makes a deletion
    // last through a power cut.
    if (::lstat(resolved, &status) == 0 && S_ISREG(status.st_mode) && !SyncPath(resolved, false))
        return 0;
    return SyncPath(resolved, true) ? 1 : 0;
}

// With folder set, path names an entry and the folder holding it is synced: "a/b.sav" gives "a",
// "/b.sav" gives "/", and a bare "b.sav" gives ".".
bool StdioFileSystem::SyncPath(const char* path, bool folder)
{
    std::string target = path;
    if (folder)
    {
        const size_t separator = target.find_last_of("/\\");
        target = separator == std::string::npos ? std::string(".") : separator == 0 ? std::string("/")
                                                                                     : target.substr(0, separator);
    }
    // A file's place may have been taken since it was looked at: nothing but a file is synced.
    const int descriptor = folder ? ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : OpenRegularFile(target.c_str(), O_RDONLY);
    if (descriptor < 0)
    {
        const int error = errno;
        NoteFileFailure(error, target.c_str());
        KestLog(3, "%s cannot be opened to write it to the disk (%s)", target.c_str(), std::strerror(error));
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL): their entries are as durable as they get.
    const bool synced = ::fsync(descriptor) == 0 || (folder && errno == EINVAL);
    // Taken before close can change it; it means something only when synced is false.
    const int error = errno;
    ::close(descriptor);
    if (!synced)
    {
        NoteFileFailure(error, target.c_str());
        KestLog(3, "%s could not be written to the disk (%s)", target.c_str(), std::strerror(error));
    }
    return synced;
}

// Later additions rank behind earlier ones, as Open takes the first that yields a file. The
// separator keeps "live" and "a.dat" from joining into "livea.dat"; an empty prefix stays empty,
// since a lone separator would make the candidate start at the root.
int StdioFileSystem::AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation)
{
    SearchPath search;
    search.location = location;
    search.prefix = prefix ? prefix : "";
    if (!search.prefix.empty())
    {
        char last = search.prefix.back();
        if (last != '/' && last != '\\')
            search.prefix += GetSeparator();
    }
    search.resolveLocation = resolveLocation;
    m_SearchPaths.push_back(search);
    return 1;
}

int StdioFileSystem::AddFilteredSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation,
                                           SearchPathFilter filter, void* context)
{
    if (!filter || !AddSearchPath(location, prefix, resolveLocation))
        return 0;
    m_SearchPaths.back().filter = filter;
    m_SearchPaths.back().filterContext = context;
    return 1;
}

// Goes backwards so that an erase does not shift entries still to be visited, and the order of the
// rest is kept. Paths without a filter stay, whatever context is given.
int StdioFileSystem::RemoveSearchPaths(void* context)
{
    int removed = 0;
    for (size_t i = m_SearchPaths.size(); i-- > 0;)
        if (m_SearchPaths[i].filter && m_SearchPaths[i].filterContext == context)
        {
            m_SearchPaths.erase(m_SearchPaths.begin() + long(i));
            ++removed;
        }
    return removed;
}

// Measures by seeking to the end and then puts the position back, so the stream goes on from where
// it stood. A failure gives 0, which cannot be told from an empty file.
uint32_t StdioFileSystem::GetOpenFileLength(FILE* stream)
{
    if (!stream)
        return 0;
    long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return 0;
    long end = std::ftell(stream);
    std::fseek(stream, position, SEEK_SET);
    if (end < 0)
        return 0;
    return uint64_t(end) > UINT32_MAX ? UINT32_MAX : uint32_t(end);
}

int StdioFileSystem::IsAvailable()
{
    return 1;
}

// The text is passed on unchanged, with null becoming an empty string.
void StdioFileSystem::ToNativePath(const char* text, std::string& out)
{
    out = text ? text : "";
}
