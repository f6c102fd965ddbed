#pragma once
// The engine's main file system: loose files through C stdio streams in 32
// handle slots, search paths that redirect reads, and the mounted archives,
// which answer bundle reads first. Every operation on an open handle is routed
// by the handle's number to the file system that issued it.

#include "KestEngine/Base/File/KestArchiveFileSystem.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <cstdio>
#include <string>
#include <vector>

/// A place where reads at a location are looked for first.
struct SearchPath
{
    FileLocation location;         ///< the location whose reads it redirects
    std::string prefix;            ///< ends in a separator (unless empty)
    FileLocation resolveLocation;  ///< where prefix + name is resolved
    KestFileSystem::SearchPathFilter filter = nullptr;  ///< when set, only the names it accepts
    void* filterContext = nullptr;
};

/// One stdio handle.
struct StdioFileSlot
{
    enum { PathBytes = 260 };
    int32_t inUse;
    uint32_t baseOffset;  ///< file position that counts as position 0
    uint32_t length;      ///< bytes visible through the handle
    FILE* stream;
    int32_t mode;         ///< the OpenMode it was opened with
    uint32_t modificationTime;  ///< whole seconds, when opened
    int32_t openOptions;  ///< how it was opened (OpenRegularFile's options); a duplicate is opened alike
    char path[PathBytes];
};

/// The stdio file system; the platform derives its file system from it.
class StdioFileSystem : public KestFileSystem
{
public:
    explicit StdioFileSystem(uint8_t pathStyle);
    ~StdioFileSystem() override;

    int Init() override;
    int Shutdown() override;
    int FileExists(const char* name, FileLocation location) override;
    int DirExists(const char* name, FileLocation location) override;
    /// From lstat: a link is told as a link. Loose files only (archives are never written).
    int GetFileKind(const char* name, FileLocation location) override;
    /// One lstat: the kind, a regular file's 64-bit size and the time.
    int GetFileStatus(const char* name, FileLocation location, FileStatus* status) override;
    /// Only a regular file opens (OpenRegularFile; outside Documents and Downloads a device too),
    /// and no open waits: a folder fails with EISDIR, a FIFO, a socket or a device with ENXIO, each
    /// logged. Files opened for writing or appending, and any file of the Documents or Downloads
    /// location, are never opened through a link (O_NOFOLLOW): the open fails (ELOOP) and the link
    /// and what it points at stay as they are.
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override;
    int Delete(const char* name, FileLocation location) override;
    int Seek(FileHandle* handle, int32_t offset, int origin) override;
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override;
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override;
    uint32_t GetFileSize(FileHandle* handle) override;
    int Close(FileHandle* handle) override;
    int32_t Tell(FileHandle* handle) override;
    int IsEof(FileHandle* handle) override;
    int GetChar(FileHandle* handle) override;
    int PutChar(int character, FileHandle* handle) override;
    int Flush(FileHandle* handle) override;
    int ListDir(const char* path, std::vector<DirEntry>& out, int what,
                const std::vector<std::string>* includeExtensions,
                const std::vector<std::string>* excludeExtensions, FileLocation location) override;
    int ListDirRecursive(const char* path, ListDirCallback callback, void* context, int what,
                         const std::vector<std::string>* includeExtensions,
                         const std::vector<std::string>* excludeExtensions, FileLocation location) override;
    int OpenWadFile(const char* name, FileLocation location) override;
    int CloseWadFile() override;
    FileHandle DuplicateFileHandle(FileHandle handle, const char* newPath) override;
    int GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location, int allowArchive) override;
    int GetOpenFileModificationTime(FileHandle* handle, uint32_t* outTime) override;
    /// A loose file without a search path for the location is read as ReadRegularFile reads one,
    /// opened as Open opens it (a bundle file through a link); the rest as the general read.
    int ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                      std::vector<uint8_t>& out, uint32_t* modificationTime) override;
    /// One open (OpenRegularFile, never through a link), one fstat (64-bit sizes) and the reads:
    /// the same read as a loose ReadWholeFile's.
    int ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes, std::vector<uint8_t>& out,
                        FileReadOutcome* outcome) override;
    int CopyFileModificationTime(const char* source, const char* destination) override;
    int GetFileInfo(const char* name, FileInfo* info) override;
    int MakeDir(const char* name, FileLocation location) override;
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override;
    int SyncToDisk(const char* name, FileLocation location) override;
    int AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation) override;
    int AddFilteredSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation,
                              SearchPathFilter filter, void* context) override;
    int RemoveSearchPaths(void* context) override;

    /// Length of an open stream in bytes; a file of 4 GB or more tells 4 GB - 1 (UINT32_MAX), never
    /// a length cut to its low 32 bits.
    virtual uint32_t GetOpenFileLength(FILE* stream);
    /// Answers 1.
    virtual int IsAvailable();
    /// The text unchanged.
    virtual void ToNativePath(const char* text, std::string& out);

    /// The embedded archive file system.
    WadFileSystem& GetWadFileSystem() { return m_Wad; }
    const std::vector<SearchPath>& GetSearchPaths() const { return m_SearchPaths; }

protected:
    /// Takes the lowest free slot; -1 when all are in use.
    int AllocateSlot();
    void FreeSlot(int index);
    /// The slot of an open stdio handle, or null.
    StdioFileSlot* SlotFor(const FileHandle* handle);
    /// The file system that issued a handle other than a stdio one, or null for stdio handles.
    KestFileSystem* RouteFor(const FileHandle* handle);
    /// fsyncs a file, or with folder the folder that holds the path; false (logged) when that failed.
    static bool SyncPath(const char* path, bool folder);
    /// Resolves a name to a path and stats it; true when it exists.
    bool LooseExists(const char* name, FileLocation location, uint32_t* size);
    int ListDirRecursiveDepth(const char* path, ListDirCallback callback, void* context, int what,
                              const std::vector<std::string>* includeExtensions,
                              const std::vector<std::string>* excludeExtensions, FileLocation location, int depth);

    std::vector<SearchPath> m_SearchPaths;
    StdioFileSlot m_Slots[StdioHandleCount];
    KestLazyCriticalSection m_SlotLock;
    WadFileSystem m_Wad;
};
