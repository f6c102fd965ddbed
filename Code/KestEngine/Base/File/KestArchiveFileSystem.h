#pragma once
// Asset archives ("Assets.wad", "Update_%02d.wad") and the read-only file system
// over all mounted archives.
//
// Archive format (little-endian 32-bit words, offsets from the archive's start):
//   0  magic "DATx"
//   4  version: 1, or 2 and above (2 adds a modification time to each record)
//   8  directory offset
//   at the directory: entry count, then per entry the NUL-terminated name
//   (components separated by '\', no leading separator), data offset, data size
//   and, from version 2, the modification time in seconds.
// A record is at most 520 bytes, so a name is at most 511 bytes.
//
// Archive members are read with positioned reads on one descriptor per archive,
// so reading never shares a file position between handles or threads, and a
// mounted archive takes none of the 32 stdio handles.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

/// One file inside an archive.
struct WadEntry
{
    std::string name;
    uint32_t offset;
    uint32_t size;
    uint32_t modifiedTime;  ///< 0 in version 1 archives
};

/// The answer of a name lookup.
struct WadLookup
{
    const char* name;
    uint32_t offset;
    uint32_t size;
    uint32_t modifiedTime;  ///< 0 in version 1 archives
};

/// A node of an archive's directory tree; a node with children is a directory.
struct WadDirNode
{
    std::map<std::string, WadDirNode> children;
};

/// Called for every entry of a directory walk; answering 1 for a directory descends into it.
typedef int (*WadWalkCallback)(const char* fullPath, int isDirectory, void* context);

/// One mounted archive.
class KestWadFile
{
public:
    enum
    {
        StateClosed = 0,
        StateOpen = 2,
        MaxRecordBytes = 520,
    };

    KestWadFile();
    ~KestWadFile();

    /// Opens the archive at the path (resolved through the resolver's GetFullFilePath) and parses it; 0 on failure.
    int Load(KestFileSystem* resolver, const char* path, FileLocation location);
    /// Reads and checks the header and directory; 0 (logged) when the archive is damaged.
    int Parse();
    /// Looks a name up ('/' and '\' alike, leading separators skipped, case-sensitive); 1 when found.
    int Find(const char* name, WadLookup* out) const;
    /// Calls back for the children of the directory path, in name order.
    void WalkDirectory(const char* path, WadWalkCallback callback, void* context) const;
    /// Frees the directory and closes the archive; answers 1.
    int Close();

    /// Reads bytes at an absolute archive offset; answers the bytes read.
    size_t ReadAt(void* buffer, size_t bytes, uint64_t offset) const;

    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    uint32_t GetEntryCount() const { return m_EntryCount; }
    uint32_t GetVersion() const { return m_Version; }
    int32_t GetState() const { return m_State; }
    const std::vector<WadEntry>& GetEntries() const { return m_Entries; }

private:
    KestWadFile(const KestWadFile&) = delete;
    KestWadFile& operator=(const KestWadFile&) = delete;

    std::vector<WadEntry> m_Entries;
    std::unordered_map<std::string, uint32_t> m_NameMap;  // normalised name -> index in m_Entries
    uint32_t m_EntryCount;
    int m_Descriptor;
    int32_t m_State;
    uint32_t m_Version;
    uint64_t m_ArchiveSize;
    WadDirNode m_DirectoryTree;
    std::string m_Name;
    uint8_t m_bLoaded;
};

/// Normalises an archive name: leading separators skipped, every run of '/' or '\' becomes one '\'.
/// 0 when the result does not fit.
int WadNormaliseName(char* out, size_t outSize, const char* name);

/// One open archive member.
struct WadFileSlot
{
    uint8_t inUse;
    KestWadFile* archive;
    WadLookup lookup;
    int64_t position;  ///< from the member's start; may lie outside it after a Seek
};

/// The read-only file system over all mounted archives; handles 4097-4112.
/// Mounting, unmounting, opening and closing are serialised by one lock, so the
/// loader and the audio worker may open and close members at the same time.
class WadFileSystem : public KestFileSystem
{
public:
    WadFileSystem();
    ~WadFileSystem() override;

    /// The file system whose GetFullFilePath places archive files (the embedding stdio file system).
    void SetResolver(KestFileSystem* resolver) { m_Resolver = resolver; }
    /// True while at least one archive is mounted.
    bool IsMounted() const { return m_bMounted.load(std::memory_order_acquire) != 0; }
    /// Number of mounted archives.
    int GetArchiveCount();

    int Init() override;
    int Shutdown() override;
    int FileExists(const char* name, FileLocation location) override;
    int DirExists(const char* name, FileLocation location) override;
    /// Normalises with '\' separators; archive names have no root, so a leading separator is dropped.
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override;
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
    int CopyFileModificationTime(const char* source, const char* destination) override;
    int GetFileInfo(const char* name, FileInfo* info) override;
    int MakeDir(const char* name, FileLocation location) override;
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override;
    int AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation) override;

private:
    /// Searches the archives from the last mounted to the first; call with the lock held.
    KestWadFile* FindFile(const char* resolvedName, WadLookup* out, int* archiveIndex);
    /// The slot of an open handle, or null.
    WadFileSlot* SlotFor(const FileHandle* handle);
    void UnmountAll();

    KestFileSystem* m_Resolver;
    WadFileSlot m_Slots[WadHandleCount];
    std::vector<KestWadFile*> m_Archives;
    std::atomic<uint8_t> m_bMounted;
    KestLazyCriticalSection m_Lock;
};

/// The start-up mount sequence on the main file system: "Assets.wad" when present,
/// then "Update_%02d.wad" for 00 to 63, stopping at the first that is missing.
/// Archive files are looked for as loose files in the bundle (also once an
/// earlier archive is mounted). Answers the number of archives mounted.
int KestMountArchives(KestFileSystem* fileSystem);
