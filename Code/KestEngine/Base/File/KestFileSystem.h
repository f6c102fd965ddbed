#pragma once
// The engine's file-system interface. Every asset, definition, save and archive
// is read and written through a KestFileSystem, by name plus a FileLocation, and
// open files are identified by small integer handles whose number range tells
// which file system issued them:
//   1-32       stdio files       (StdioFileSystem)
//   1025-1040  memory files      (MemFileSystem)
//   4097-4112  archive members   (WadFileSystem)
// The main file system routes a handle to its issuer by that range.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// An open file; 0 means none (every failed open answers 0).
typedef int32_t FileHandle;

/// Where a name is resolved.
typedef int32_t FileLocation;
enum FileLocationValue : int32_t
{
    FileLocationBundle = 0,     ///< read-only application resources; the only location that consults archives
    FileLocationDocuments = 1,  ///< the writable user folder (saves)
    FileLocationAsGiven = 2,    ///< the name unchanged, relative to the working directory
    FileLocationDownloads = 3,  ///< downloaded content (writable, like Documents)
};

/// How Open opens a file.
typedef int32_t OpenMode;
enum OpenModeValue : int32_t
{
    OpenModeRead = 0,    ///< "rb"
    OpenModeWrite = 1,   ///< "wb", truncating
    OpenModeAppend = 2,  ///< "a"; positions count from the old end
    OpenModeWriteNew = 3,  ///< "wb" on a name where nothing stands; fails (EEXIST) where anything does
};

/// Seek origins.
enum SeekOriginValue : int32_t
{
    SeekFromStart = 0,
    SeekFromCurrent = 1,
    SeekFromEnd = 2,
};

/// What ListDir lists.
enum ListWhatValue : int32_t
{
    ListFiles = 0,
    ListDirectories = 1,
    ListFilesAndDirectories = 2,
};

/// What stands at a name, as GetFileKind tells it.
enum FileKindValue : int32_t
{
    FileKindUnknown = -1,   ///< it cannot be looked at (a disk or permission error)
    FileKindAbsent = 0,     ///< nothing
    FileKindRegular = 1,    ///< a regular file
    FileKindDirectory = 2,  ///< a folder
    FileKindLink = 3,       ///< a symbolic link, whatever it points at (or if it points at nothing)
    FileKindOther = 4,      ///< a device, a pipe, a socket
};

/// What stands at a name, as GetFileStatus tells it: one look, a link never followed.
struct FileStatus
{
    int32_t kind = FileKindUnknown;  ///< a FileKindValue
    const char* what = "nothing";    ///< the same in words (FileKindWords): "a file", "a FIFO", ...
    uint64_t size = 0;               ///< a regular file's bytes, 64 bits wide; 0 for anything else
    uint32_t modificationTime = 0;   ///< whole seconds; 0 when not known
    int32_t error = 0;               ///< the system's reason when it cannot be looked at (FileKindUnknown)
};

/// What a whole read of a file found (ReadRegularFile).
enum FileReadResultValue : int32_t
{
    FileReadWhole = 0,     ///< every byte is in memory (an empty file's none)
    FileReadMissing = 1,   ///< nothing stands at the name, or a folder on its path is missing
    FileReadNotAFile = 2,  ///< a folder, a link, a FIFO, a socket or a device stands there: never read
    FileReadFailed = 3,    ///< a regular file that could not be opened, read whole or closed (error says why)
    FileReadTooLarge = 4,  ///< a regular file larger than the caller's cap: not read
};

/// What ReadRegularFile found, beside the bytes.
struct FileReadOutcome
{
    int32_t result = FileReadFailed;   ///< a FileReadResultValue
    int32_t kind = FileKindUnknown;    ///< what stands at the name itself (a FileKindValue)
    const char* what = "";             ///< the same in words: "a file", "a folder", "a link", "a FIFO", ...
    int32_t error = 0;                 ///< the system's error number of a failed open or read, else 0
    uint64_t size = 0;                 ///< the file's size (of one too large: its size, or at least that much)
    uint32_t modificationTime = 0;     ///< whole seconds, when read whole and known
};

/// Handle ranges.
enum FileHandleRange : int32_t
{
    StdioHandleFirst = 1,
    StdioHandleCount = 32,
    MemHandleFirst = 1025,
    MemHandleCount = 16,
    WadHandleFirst = 4097,
    WadHandleCount = 16,
};

/// Longest resolved path, NUL included.
enum { KestMaxPath = 512 };

/// One entry filled by ListDir.
struct DirEntry
{
    std::string name;     ///< the entry's own name, without directory
    int32_t isDirectory;  ///< 0 or 1
};

/// Where a file lies, filled by GetFileInfo.
struct FileInfo
{
    uint8_t inArchive;     ///< 1 when the file lies in a mounted archive
    int32_t archiveIndex;  ///< mounting order of that archive (first mounted 0)
    uint32_t offset;       ///< data offset inside the archive, 0 for loose files
    uint32_t size;         ///< bytes
    int32_t where;         ///< 0 loose at Bundle, 1 in an archive, 2 loose at AsGiven
};

/// Called by ListDirRecursive for every entry; answering 1 for a directory descends into it.
typedef int (*ListDirCallback)(const char* fullPath, int isDirectory, void* context);

/// The abstract file system. Failures are answered by return value (0, a null
/// handle or -1 as each operation says); refused operations log at level 4.
class KestFileSystem
{
public:
    /// pathStyle 1 writes '\' as separator, anything else '/'.
    explicit KestFileSystem(uint8_t pathStyle);
    virtual ~KestFileSystem();

    virtual int Init() = 0;
    virtual int Shutdown() = 0;
    /// 1 when the name exists at the location.
    virtual int FileExists(const char* name, FileLocation location) = 0;
    /// 1 when the name is a directory at the location.
    virtual int DirExists(const char* name, FileLocation location) = 0;
    /// What stands at the name itself (a FileKindValue), a link never followed: a file written
    /// there must not go through a link into a file elsewhere. Without links on this file
    /// system: a file, a folder or nothing, as FileExists and DirExists tell them.
    virtual int GetFileKind(const char* name, FileLocation location);
    /// What stands at the name itself (as GetFileKind), with a regular file's size (64 bits wide)
    /// and the modification time, filled into status; answers the kind. The general one asks
    /// GetFileKind, and opens a regular file for its size (a handle's 32-bit size: a file of 4 GB
    /// or more tells at least 4 GB - 1).
    virtual int GetFileStatus(const char* name, FileLocation location, FileStatus* status);
    /// Resolves and normalises the name into out (outSize bytes, NUL included).
    /// 0 when the name climbs out of its root or the result does not fit; out is then empty.
    virtual int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location);
    /// Opens a file; allowArchive lets a Bundle read be answered from the mounted archives.
    virtual FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) = 0;
    /// 1 when the file was removed.
    virtual int Delete(const char* name, FileLocation location) = 0;
    /// 0 when done, -1 outside the file or failed.
    virtual int Seek(FileHandle* handle, int32_t offset, int origin) = 0;
    /// Whole elements read.
    virtual size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) = 0;
    /// Whole elements written.
    virtual size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) = 0;
    /// Bytes visible through the handle.
    virtual uint32_t GetFileSize(FileHandle* handle) = 0;
    /// 0 when closed; -1 when the handle was not open (stdio: the stream's close result).
    virtual int Close(FileHandle* handle) = 0;
    /// Position from the file's start, -1 when the handle is not open.
    virtual int32_t Tell(FileHandle* handle) = 0;
    /// Nonzero at the end.
    virtual int IsEof(FileHandle* handle) = 0;
    /// Next byte 0-255, -1 at the end.
    virtual int GetChar(FileHandle* handle) = 0;
    /// The character written, -1 (stdio EOF) or 0 when refused.
    virtual int PutChar(int character, FileHandle* handle) = 0;
    virtual int Flush(FileHandle* handle) = 0;
    /// Appends the entries of a directory to out; 0, or -1 when it cannot be read.
    virtual int ListDir(const char* path, std::vector<DirEntry>& out, int what,
                        const std::vector<std::string>* includeExtensions,
                        const std::vector<std::string>* excludeExtensions, FileLocation location) = 0;
    /// Walks a directory, calling back for every entry.
    virtual int ListDirRecursive(const char* path, ListDirCallback callback, void* context, int what,
                                 const std::vector<std::string>* includeExtensions,
                                 const std::vector<std::string>* excludeExtensions, FileLocation location) = 0;
    /// Mounts an archive; 1 when mounted.
    virtual int OpenWadFile(const char* name, FileLocation location) = 0;
    /// Unmounts every archive; 0 while an archive member is open.
    virtual int CloseWadFile() = 0;
    /// A second handle on the same file, reading from its start; 0 on failure.
    virtual FileHandle DuplicateFileHandle(FileHandle handle, const char* newPath) = 0;
    /// Modification time in whole seconds; 1 when found.
    virtual int GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location,
                                        int allowArchive) = 0;
    /// Gives the destination the source's access and modification times; 1 when done.
    virtual int CopyFileModificationTime(const char* source, const char* destination) = 0;
    /// 1 when both names exist (Bundle, archives allowed) and their times differ by less than 6 s.
    virtual int FileModificationTimesMatch(const char* nameA, const char* nameB);
    /// Modification time in whole seconds of the file an open handle reads, as it was when
    /// opened; 1 when known, 0 when this file system cannot tell (ask by name then).
    virtual int GetOpenFileModificationTime(FileHandle* handle, uint32_t* outTime)
    {
        (void)handle, (void)outTime;
        return 0;
    }
    /// The whole read of a file of the game's own (an asset, a layout): the file Open would open
    /// for reading (through search paths and mounted archives, and, outside the player's
    /// locations, through a link), read into out with its modification time when known (else 0).
    /// 1 when read whole; 0 (out empty) when it does not open, cannot be read, is empty or is
    /// larger than maxBytes (sizes 64 bits wide: a file of 4 GB or more is never told as a shorter
    /// one). Nothing is logged: the caller says what it does without the file. The general one
    /// reads through Open and Read as ReadRegularFile's general one does.
    virtual int ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                              std::vector<uint8_t>& out, uint32_t* modificationTime);
    /// The one whole read of a file of the player's (a save, a backup, a lock, the settings, the
    /// defaults, the achievements, a downloaded file): never through a link standing at the name,
    /// never waiting on a FIFO or a device, nothing but a regular file (no search path, no archive),
    /// and never more than maxBytes read into memory: sizes are 64 bits wide on every path, so a
    /// file of 4 GB or more is told as too large, never as a shorter one. outcome tells a missing
    /// file from anything else standing there (and what it is), from a file that could not be
    /// opened, read or closed (with the system's reason) and from one larger than maxBytes (with
    /// its size, or how much of it was seen). Anything but a missing file is logged. 1 when read
    /// whole (an empty file too); 0 with out empty otherwise. The general one looks at the name
    /// (GetFileKind) and reads through Open and Read, in pieces, up to one byte beyond maxBytes.
    virtual int ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes, std::vector<uint8_t>& out,
                                FileReadOutcome* outcome);
    /// 1 when the name was found; fills info.
    virtual int GetFileInfo(const char* name, FileInfo* info) = 0;
    /// 1 when the directory was created.
    virtual int MakeDir(const char* name, FileLocation location) = 0;
    /// Creates every missing directory of the path through the main file system; 1 when all exist.
    virtual int MakeDirectories(const char* path, FileLocation location);
    /// Renames, replacing an existing destination; 1 on success. On disk the source's content is
    /// made durable before the rename and the folder's entries after it, so a power cut leaves the
    /// destination either the old file or the whole new one.
    virtual int RenameFile(const char* oldName, const char* newName, FileLocation location) = 0;
    /// Makes a file's written content (when the file exists) and the entries of the folder that
    /// holds it (files made, renamed or removed there) last through a power cut. 1 when done;
    /// a file system without a disk answers 1.
    virtual int SyncToDisk(const char* name, FileLocation location)
    {
        (void)name, (void)location;
        return 1;
    }
    /// Redirects reads at location to prefix + name resolved at resolveLocation.
    virtual int AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation) = 0;
    /// Tells a filtered search path whether it serves a (normalised) name.
    typedef bool (*SearchPathFilter)(void* context, const char* name);
    /// As AddSearchPath, but only names the filter accepts are redirected. 0 when this file
    /// system has no search paths (nothing is redirected then).
    virtual int AddFilteredSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation,
                                      SearchPathFilter filter, void* context)
    {
        (void)location, (void)prefix, (void)resolveLocation, (void)filter, (void)context;
        return 0;
    }
    /// Removes the filtered search paths of that context (their owner goes away); the count removed.
    virtual int RemoveSearchPaths(void* context)
    {
        (void)context;
        return 0;
    }
    /// Answers the previous value.
    virtual uint8_t SetReservedFlag(uint8_t value);
    /// Lets Bundle reads and existence tests fall back to loose files while archives
    /// are mounted; answers the previous value.
    virtual uint8_t SetLooseFileFallback(uint8_t value);

    uint8_t GetPathStyle() const { return m_PathStyle; }
    uint8_t GetLooseFileFallback() const { return m_bLooseFileFallback; }
    /// The separator this file system writes.
    char GetSeparator() const { return m_PathStyle == 1 ? '\\' : '/'; }

protected:
    uint8_t m_PathStyle;
    uint8_t m_bReserved;
    uint8_t m_bLooseFileFallback;
};

/// Normalises a name: '/' and '\' both separate, doubled separators collapse,
/// "." is dropped and ".." removes the component before it. A leading separator
/// (an absolute root) is kept. A ".." that would climb above the start of the
/// name, or above an absolute root, is refused. Answers 1 with the result in out,
/// or 0 (logged, out empty) when refused or when the result does not fit.
int NormalizePath(char* out, size_t outSize, const char* name, char separator);

/// Opened around a set-up that tests many names in a few folders (a screen's anchor grid, a
/// tutorial's pages): while one lives on a thread, that thread's existence tests of loose files
/// may be answered from one listing of each folder asked about more than once, in place of a
/// stat per name. Files made or removed in those folders while it lives may go unseen. Scopes
/// nest; the outermost one on the thread keeps the listings.
class FileExistenceScope
{
public:
    /// One folder's entries, by its resolved path.
    struct Folder
    {
        int probes = 0;
        /// 0 not listed yet, 1 listed, -1 cannot be listed (every name is stat'ed).
        int listed = 0;
        /// Sorted names whose existence the listing settles.
        std::vector<std::string> names;
        /// Sorted names the listing cannot settle (links, entries of unknown type): stat'ed.
        std::vector<std::string> unsettled;
    };

    FileExistenceScope();
    ~FileExistenceScope();
    /// The outermost scope open on this thread, or null.
    static FileExistenceScope* GetCurrent();
    /// The record of a folder, made empty on first use.
    Folder& GetFolder(const char* path, size_t length);

private:
    FileExistenceScope(const FileExistenceScope&) = delete;
    FileExistenceScope& operator=(const FileExistenceScope&) = delete;

    std::vector<std::pair<std::string, Folder>> m_Folders;
    bool m_bOutermost;
};

/// The operating system's error number of the last file operation that failed on this thread
/// (0 when none has); strerror gives its text.
int GetLastFileError();
/// Records the error of a failed file operation for GetLastFileError (file systems call it).
void SetLastFileError(int error);

/// What OpenRegularFile lets through besides a regular file standing at the name itself.
enum OpenRegularOptionValue : int32_t
{
    OpenFollowingLinks = 1,  ///< a link at the name is followed (never for a file opened to be written)
    OpenDevices = 2,         ///< a device opens too (outside the player's files: a test's /dev/full)
};
/// Opens a file by its resolved path as every file of the player's is opened: never waiting (on a
/// FIFO with nobody at its other end, a device), never through a link standing at the name itself,
/// and nothing but a regular file, unless options (OpenRegularOptionValue bits) say otherwise.
/// flags are open(2)'s access and creation flags (O_RDONLY; O_WRONLY | O_CREAT and O_TRUNC,
/// O_APPEND or O_EXCL); O_NONBLOCK, O_CLOEXEC and O_NOFOLLOW are added, and O_NONBLOCK is taken
/// off again once the file is known to be one. Answers the descriptor, or -1 with errno and
/// GetLastFileError set: ELOOP for a link, EISDIR for a folder, ENXIO for a FIFO, a socket or a
/// device (each logged with the path: "... is a FIFO, not a file"), else the system's own reason
/// (not logged: the caller says what failed). kind, when given, receives what stands at the name
/// (a FileKindValue; FileKindAbsent when nothing does) and what its words.
int OpenRegularFile(const char* path, int flags, int options = 0, int* kind = nullptr, const char** what = nullptr);
/// What stands at a name, in words for the log: "nothing" (absent, or it cannot be looked at),
/// "a file", "a folder", "a link", and for anything else "a FIFO", "a socket" or "a device" as its
/// mode (st_mode) tells, when given, else "a FIFO, a socket or a device". The one place a kind of
/// file is put into words.
const char* FileKindWords(int kind, uint32_t mode = 0);
/// The kind (a FileKindValue) that a mode (st_mode) is.
int FileKindOfMode(uint32_t mode);

/// Opened around the composing of a save: while one lives on a thread, that thread's
/// WriteFileReplacing of a documents file keeps the bytes here (answering 1) in place of writing
/// them, so a save made of several files has them all in hand before it decides what to write.
/// Not nested: a second one on the same thread stages into the first. Stop ends the staging
/// early (the save then writes what it staged with WriteFileReplacing itself).
class StagedWrites
{
public:
    struct File
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    StagedWrites();
    ~StagedWrites();
    /// The scope staging this thread's writes, or null.
    static StagedWrites* GetCurrent();
    /// Keeps the bytes as the named file's (a second write of a name replaces the first).
    void Stage(const char* name, const void* bytes, size_t size);
    /// This thread's writes go to the disk again.
    void Stop();
    const std::vector<File>& GetFiles() const { return m_Files; }

private:
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    std::vector<File> m_Files;
    bool m_bStaging;
};

/// How many names KeepFileAside has for the copies of one file.
enum { kMostFilesKeptAside = 100 };
/// The name of a file's kept copy by its number: name + ".unreadable", then ".unreadable2" on.
std::string KeptAsideName(const char* name, int number);
/// What KeepFileAside did with a file.
struct KeptAside
{
    std::string as;      ///< the name it is kept under; empty when it could not be kept
    std::string whyNot;  ///< when it could not be kept: why, in words ("every name from ... is taken, ...")
};
/// Keeps a file that cannot be read (whole) for inspection or repair, out of the way of a new one:
/// renames it to the first free of KeptAsideName 1 to kMostFilesKeptAside, so an earlier one is
/// never replaced. A file moved aside is never read, whatever stands there: a file refused for its
/// size costs nothing to move, a link is moved itself (never what it points at), a folder or a FIFO
/// as it is. With leaveInPlace a regular file stays where it is and a copy of its bytes is kept
/// (read whole, up to 64 MiB); bytes kept already under one of those names are not copied twice.
/// When every name is taken, the oldest kept copy (by its time, the lower number first) makes room
/// whatever it is, a folder with all it holds too: only damage is ever kept there; one that cannot
/// be removed gives way to the next oldest. Logs an error naming the file, what was wrong with it
/// (what; "could not be read whole" when null) and where it is kept, then each of the problems on
/// a line of its own. 1 when kept; 0 when it could not be (logged as an error, with the reason in
/// kept->whyNot): the file then stays where it was, and IsFileHeldInPlace says so until it is kept.
/// kept, when given, receives the name it is kept under.
int KeepFileAside(KestFileSystem* fileSystem, const char* name, FileLocation location, bool leaveInPlace = false,
                  const char* what = nullptr, const std::vector<std::string>* problems = nullptr,
                  KeptAside* kept = nullptr);
/// Writes a whole file so that a cut (a crash, a power cut, a full disk) leaves either the old
/// file whole or the new one: the bytes go to a temporary beside it, made new (OpenModeWriteNew)
/// so that nothing is ever written through whatever stands at its name, are flushed, and
/// RenameFile (which puts them on the disk first and the folder's entries after) puts them in
/// place of the name. The temporary is name + ".tmp"; a file, link or FIFO left there (by a cut)
/// is removed first, and where that name cannot be had (a folder stands there, another write of
/// this program is using it) a name of this program's own is taken instead (name + "." + process
/// + "-" + count + ".tmp"), so nothing standing beside the file can stop it being written. Nothing is ever written through a link: a link, a folder or anything else
/// that is not a regular file standing at the name is damage, kept aside (KeepFileAside moves the
/// link itself) before the new file takes its place. 1 when the new file is in place; 0 when it
/// is not (logged with the system's reason, which GetLastFileError and GetLastFileFailure keep):
/// the temporary is removed and the old file is as it was.
int WriteFileReplacing(KestFileSystem* fileSystem, const char* name, FileLocation location, const void* bytes,
                       size_t size);
inline int WriteFileReplacing(KestFileSystem* fileSystem, const char* name, FileLocation location,
                              const std::vector<uint8_t>& bytes)
{
    return WriteFileReplacing(fileSystem, name, location, bytes.data(), bytes.size());
}

/// Whether a regular file stands at the name holding exactly these bytes: one look tells what it
/// is and its size, and only a file of the same size is read (once).
bool HoldsBytes(KestFileSystem* fileSystem, const std::string& name, FileLocation location,
                const std::vector<uint8_t>& bytes);

/// 1 while the file is one that KeepFileAside could not keep aside: its bytes are the only ones
/// there are, and nothing may be written over it.
int IsFileHeldInPlace(KestFileSystem* fileSystem, const char* name, FileLocation location);

/// Why the last file operation of a thread that changes a file failed (an open for writing,
/// a write, a flush, a close of a written file, a rename, a new folder): the system's error
/// number and the file. The file systems note it as it happens; whoever reports the failure
/// (a save) reads it, on the thread that did the work.
struct FileFailure
{
    int error = 0;                ///< errno; 0 when nothing failed since the last Clear
    char path[KestMaxPath] = {};  ///< the file as the file system resolved it
};
/// Notes a failure on this thread (error 0 is taken as an unknown reason, EIO); GetLastFileError
/// answers it too.
void NoteFileFailure(int error, const char* path);
/// The last failure noted on this thread since ClearFileFailure.
const FileFailure& GetLastFileFailure();
void ClearFileFailure();

/// The engine's main file system, through which the shared operations, the
/// archives and the save store work. The engine core sets it at start-up.
KestFileSystem* GetMainFileSystem();
/// Answers the previous main file system.
KestFileSystem* SetMainFileSystem(KestFileSystem* fileSystem);
/// The engine's memory file system (handles 1025-4096 are routed to it).
KestFileSystem* GetMemFileSystem();
/// Answers the previous memory file system.
KestFileSystem* SetMemFileSystem(KestFileSystem* fileSystem);

/// The six file operations through which XML documents are read and written.
/// Mode "r..." opens on the memory file system (the document is read whole into
/// memory), "w..." on the main one; location null means Bundle. The handle value
/// is what the other five take.
FileHandle XmlFileOpen(const char* path, const char* mode, const FileLocation* location);
size_t XmlFileRead(void* buffer, size_t elementSize, size_t count, FileHandle handle);
size_t XmlFileWrite(const void* buffer, size_t elementSize, size_t count, FileHandle handle);
int XmlFilePutChar(int character, FileHandle handle);
uint32_t XmlFileSize(FileHandle handle);
int XmlFileClose(FileHandle handle);
