#pragma once
// A file system put in front of a real one (the running program's) that passes everything
// through, and can make the disk take nothing more (ENOSPC) or turn read-only (EROFS): while
// FailChangesWith holds an error, every operation that would change a file (an open for writing,
// a write, a put, a flush of a written file, a rename, a new folder) fails with it as the
// system's own would, noted as a file failure against the file as the real one resolves it.
// Reads and everything else go through untouched.
//
//   KestChangeFailingFileSystem files(GetMainFileSystem());
//   KestChangeFailingFileSystem::InFront inFront(files);  // the main file system while it lives
//   files.FailChangesWith(ENOSPC);
//
// A running program's threads ask for the main file system at each call and may still be inside
// one when it steps aside: let it go only once they have stopped.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class KestChangeFailingFileSystem : public KestFileSystem
{
public:
    explicit KestChangeFailingFileSystem(KestFileSystem* inner)
        : KestFileSystem(inner->GetPathStyle()), m_Inner(inner)
    {
        KestFileSystem::SetLooseFileFallback(inner->GetLooseFileFallback());
    }

    /// From now on every change fails with that error; 0 lets them through again.
    void FailChangesWith(int error)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_OnlyFile.clear();
        }
        m_FailChangesWith.store(error);
    }
    /// As FailChangesWith, for changes to the files of that name only (a player's file made
    /// read-only in a folder that takes new files).
    void FailChangesTo(const std::string& fileName, int error)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_OnlyFile = fileName;
        }
        m_FailChangesWith.store(error);
    }

    /// Puts the file system in front as the main one for its life, then gives the main one back.
    class InFront
    {
    public:
        explicit InFront(KestChangeFailingFileSystem& files) : m_Previous(SetMainFileSystem(&files)) {}
        ~InFront() { SetMainFileSystem(m_Previous); }

    private:
        InFront(const InFront&) = delete;
        InFront& operator=(const InFront&) = delete;
        KestFileSystem* m_Previous;
    };

    int Init() override { return m_Inner->Init(); }
    int Shutdown() override { return m_Inner->Shutdown(); }
    int FileExists(const char* name, FileLocation location) override { return m_Inner->FileExists(name, location); }
    int DirExists(const char* name, FileLocation location) override { return m_Inner->DirExists(name, location); }
    int GetFileKind(const char* name, FileLocation location) override { return m_Inner->GetFileKind(name, location); }
    int GetFileStatus(const char* name, FileLocation location, FileStatus* status) override
    {
        return m_Inner->GetFileStatus(name, location, status);
    }
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override
    {
        return m_Inner->GetFullFilePath(out, outSize, name, location);
    }
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead)
            return m_Inner->Open(name, mode, location, allowArchive);
        const std::string path = Resolved(name, location);
        if (Refused(path.c_str()))
            return 0;
        const FileHandle handle = m_Inner->Open(name, mode, location, allowArchive);
        if (handle)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Written[handle] = path;
        }
        return handle;
    }
    int Delete(const char* name, FileLocation location) override { return m_Inner->Delete(name, location); }
    int Seek(FileHandle* handle, int32_t offset, int origin) override { return m_Inner->Seek(handle, offset, origin); }
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        return m_Inner->Read(buffer, elementSize, count, handle);
    }
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        return RefusedFor(handle) ? 0 : m_Inner->Write(buffer, elementSize, count, handle);
    }
    uint32_t GetFileSize(FileHandle* handle) override { return m_Inner->GetFileSize(handle); }
    int Close(FileHandle* handle) override
    {
        if (handle)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Written.erase(*handle);
        }
        return m_Inner->Close(handle);
    }
    int32_t Tell(FileHandle* handle) override { return m_Inner->Tell(handle); }
    int IsEof(FileHandle* handle) override { return m_Inner->IsEof(handle); }
    int GetChar(FileHandle* handle) override { return m_Inner->GetChar(handle); }
    int PutChar(int character, FileHandle* handle) override
    {
        return RefusedFor(handle) ? -1 : m_Inner->PutChar(character, handle);
    }
    int Flush(FileHandle* handle) override { return RefusedFor(handle) ? -1 : m_Inner->Flush(handle); }
    int ListDir(const char* path, std::vector<DirEntry>& out, int what, const std::vector<std::string>* include,
                const std::vector<std::string>* exclude, FileLocation location) override
    {
        return m_Inner->ListDir(path, out, what, include, exclude, location);
    }
    int ListDirRecursive(const char* path, ListDirCallback callback, void* context, int what,
                         const std::vector<std::string>* include, const std::vector<std::string>* exclude,
                         FileLocation location) override
    {
        return m_Inner->ListDirRecursive(path, callback, context, what, include, exclude, location);
    }
    int OpenWadFile(const char* name, FileLocation location) override { return m_Inner->OpenWadFile(name, location); }
    int CloseWadFile() override { return m_Inner->CloseWadFile(); }
    FileHandle DuplicateFileHandle(FileHandle handle, const char* newPath) override
    {
        return m_Inner->DuplicateFileHandle(handle, newPath);
    }
    int GetFileModificationTime(const char* name, uint32_t* outTime, FileLocation location, int allowArchive) override
    {
        return m_Inner->GetFileModificationTime(name, outTime, location, allowArchive);
    }
    int CopyFileModificationTime(const char* source, const char* destination) override
    {
        return m_Inner->CopyFileModificationTime(source, destination);
    }
    int FileModificationTimesMatch(const char* nameA, const char* nameB) override
    {
        return m_Inner->FileModificationTimesMatch(nameA, nameB);
    }
    int GetOpenFileModificationTime(FileHandle* handle, uint32_t* outTime) override
    {
        return m_Inner->GetOpenFileModificationTime(handle, outTime);
    }
    int ReadWholeFile(const char* name, FileLocation location, int allowArchive, uint64_t maxBytes,
                      std::vector<uint8_t>& out, uint32_t* modificationTime) override
    {
        return m_Inner->ReadWholeFile(name, location, allowArchive, maxBytes, out, modificationTime);
    }
    int GetFileInfo(const char* name, FileInfo* info) override { return m_Inner->GetFileInfo(name, info); }
    int MakeDir(const char* name, FileLocation location) override
    {
        return Refused(Resolved(name, location).c_str()) ? 0 : m_Inner->MakeDir(name, location);
    }
    int MakeDirectories(const char* path, FileLocation location) override
    {
        // Through this file system's MakeDir (the main one's), so that a new folder can fail too.
        return KestFileSystem::MakeDirectories(path, location);
    }
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override
    {
        return Refused(Resolved(newName, location).c_str()) ? 0 : m_Inner->RenameFile(oldName, newName, location);
    }
    int SyncToDisk(const char* name, FileLocation location) override { return m_Inner->SyncToDisk(name, location); }
    int AddSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation) override
    {
        return m_Inner->AddSearchPath(location, prefix, resolveLocation);
    }
    int AddFilteredSearchPath(FileLocation location, const char* prefix, FileLocation resolveLocation,
                              SearchPathFilter filter, void* context) override
    {
        return m_Inner->AddFilteredSearchPath(location, prefix, resolveLocation, filter, context);
    }
    int RemoveSearchPaths(void* context) override { return m_Inner->RemoveSearchPaths(context); }
    uint8_t SetReservedFlag(uint8_t value) override { return m_Inner->SetReservedFlag(value); }
    uint8_t SetLooseFileFallback(uint8_t value) override
    {
        KestFileSystem::SetLooseFileFallback(value);
        return m_Inner->SetLooseFileFallback(value);
    }

private:
    std::string Resolved(const char* name, FileLocation location)
    {
        char path[KestMaxPath];
        return m_Inner->GetFullFilePath(path, sizeof(path), name, location) ? std::string(path)
                                                                             : std::string(name ? name : "");
    }
    /// The error changes fail with, noted against the path as the system's own failure would be.
    bool Refused(const char* path)
    {
        const int error = m_FailChangesWith.load();
        if (!error)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const std::string name(path ? path : "");
            if (!m_OnlyFile.empty() && name.substr(name.find_last_of('/') + 1) != m_OnlyFile)
                return false;
        }
        NoteFileFailure(error, path);
        errno = error;
        return true;
    }
    /// Refused, for a handle opened for writing through this file system.
    bool RefusedFor(const FileHandle* handle)
    {
        if (!handle || !m_FailChangesWith.load())
            return false;
        std::string path;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const std::map<FileHandle, std::string>::const_iterator found = m_Written.find(*handle);
            if (found == m_Written.end())
                return false;
            path = found->second;
        }
        return Refused(path.c_str());
    }

    KestFileSystem* m_Inner;
    std::atomic<int> m_FailChangesWith{0};
    std::mutex m_Mutex;
    /// The handles open for writing, with their files.
    std::map<FileHandle, std::string> m_Written;
    /// Only changes to files of this name fail (all when empty).
    std::string m_OnlyFile;
};
