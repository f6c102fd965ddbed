#pragma once
// Files that live entirely in memory: whole files loaded through the main file
// system (every XML document is parsed from one), or a caller's buffer presented
// as a file. Handles 1025-1040; their numbers are handed out through a thread
// queue, so any thread may open and close.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/Threading/KestThreadQueue.h"

#include <cstdint>

/// One memory file.
struct MemFileSlot
{
    int32_t inUse;
    uint32_t size;
    uint8_t* data;
    int64_t position;  ///< the cursor, from data; may lie outside the buffer after a Seek
    uint8_t ownsData;  ///< Close frees data
};

/// The memory file system.
class MemFileSystem : public KestFileSystem
{
public:
    MemFileSystem();
    ~MemFileSystem() override;

    int Init() override;
    int Shutdown() override;
    int FileExists(const char* name, FileLocation location) override;
    int DirExists(const char* name, FileLocation location) override;
    /// Loads the whole file through the main file system.
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override;
    int Delete(const char* name, FileLocation location) override;
    int Seek(FileHandle* handle, int32_t offset, int origin) override;
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override;
    /// Writes into the buffer; it never grows.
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

    /// Presents the caller's buffer as a file without taking it; the caller keeps it
    /// alive until the handle is closed. 0 when no handle is free.
    FileHandle OpenMemory(void* data, uint32_t size);

private:
    MemFileSlot* SlotFor(const FileHandle* handle);
    bool TakeIndex(int32_t* index);

    MemFileSlot m_Slots[MemHandleCount];
    KestThreadQueue<int32_t>* m_FreeHandles;
};
