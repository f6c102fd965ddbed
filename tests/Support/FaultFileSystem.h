#pragma once
// A file system that forwards to a real one and can cut a save short after any single
// operation, tear a write in half, or make reads and writes short.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cerrno>

#include <set>
#include <string>
#include <vector>

// Forwards to a real file system, counting the operations that reach the disk.
// After m_Budget operations the "process dies": every later operation fails and
// changes nothing. With m_Torn the write that meets the budget puts down half of
// its bytes first. Short reads and writes can be injected on their own.
class FaultFileSystem : public KestFileSystem
{
public:
    explicit FaultFileSystem(KestFileSystem* inner) : KestFileSystem(0), m_Inner(inner) {}

    int m_Budget = -1;
    bool m_Torn = false;
    bool m_Crashed = false;
    /// The operation the process died at.
    std::string m_CrashedAt;
    int m_Operations = 0;
    bool m_ShortReads = false;
    bool m_ShortWrites = false;
    bool m_FullDisk = false;  // every write puts down nothing
    /// The operation that meets the budget fails (an I/O error) and the process goes on: every
    /// later operation goes through.
    bool m_FailOnce = false;
    bool m_Failed = false;
    std::set<FileHandle> m_Open;

    /// What the operating system does for a dead process: its open files are closed.
    void CloseLeftovers()
    {
        for (FileHandle h : m_Open)
            m_Inner->Close(&h);
        m_Open.clear();
    }

    int Init() override { return 1; }
    int Shutdown() override { return 1; }
    int FileExists(const char* name, FileLocation location) override
    {
        return Step("FileExists") ? m_Inner->FileExists(name, location) : 0;
    }
    int DirExists(const char* name, FileLocation location) override
    {
        return Step("DirExists") ? m_Inner->DirExists(name, location) : 0;
    }
    int GetFileKind(const char* name, FileLocation location) override
    {
        return Step("GetFileKind") ? m_Inner->GetFileKind(name, location) : FileKindUnknown;
    }
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override
    {
        return m_Inner->GetFullFilePath(out, outSize, name, location);
    }
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (!Step("Open"))
            return 0;
        m_Trace.push_back(std::string(mode == OpenModeRead ? "read " : "write ") + name);
        FileHandle h = m_Inner->Open(name, mode, location, allowArchive);
        if (h)
            m_Open.insert(h);
        return h;
    }
    int Delete(const char* name, FileLocation location) override
    {
        if (!Step("Delete"))
            return 0;
        m_Trace.push_back(std::string("delete ") + name);
        return m_Inner->Delete(name, location);
    }
    int Seek(FileHandle* handle, int32_t offset, int origin) override
    {
        return Step("Seek") ? m_Inner->Seek(handle, offset, origin) : -1;
    }
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        if (!Step("Read"))
            return 0;
        if (m_ShortReads && elementSize * count > 1)
            return m_Inner->Read(buffer, 1, elementSize * count - 1, handle) / elementSize;
        return m_Inner->Read(buffer, elementSize, count, handle);
    }
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        if (!m_Crashed && m_Torn && !m_FailOnce && m_Operations == m_Budget)
        {
            m_Inner->Write(buffer, 1, elementSize * count / 2, handle);
            m_Crashed = true;
            m_CrashedAt = "Write (torn)";
            return 0;
        }
        if (!Step("Write") || m_FullDisk)
            return 0;
        if (m_ShortWrites && elementSize * count > 1)
            return m_Inner->Write(buffer, 1, elementSize * count - 1, handle) / elementSize;
        return m_Inner->Write(buffer, elementSize, count, handle);
    }
    uint32_t GetFileSize(FileHandle* handle) override { return Step("GetFileSize") ? m_Inner->GetFileSize(handle) : 0; }
    int Close(FileHandle* handle) override
    {
        if (!Step("Close"))
        {
            // The memory of a dead process goes with it: a handle that is not a disk file's
            // (a whole-file memory handle) is released, which touches no file.
            if (!m_Open.count(*handle))
                m_Inner->Close(handle);
            return -1;
        }
        m_Open.erase(*handle);
        return m_Inner->Close(handle);
    }
    int32_t Tell(FileHandle* handle) override { return Step("Tell") ? m_Inner->Tell(handle) : -1; }
    int IsEof(FileHandle* handle) override { return Step("IsEof") ? m_Inner->IsEof(handle) : 1; }
    int GetChar(FileHandle* handle) override { return Step("GetChar") ? m_Inner->GetChar(handle) : -1; }
    int PutChar(int character, FileHandle* handle) override
    {
        return Step("PutChar") ? m_Inner->PutChar(character, handle) : -1;
    }
    int Flush(FileHandle* handle) override { return Step("Flush") ? m_Inner->Flush(handle) : -1; }
    int ListDir(const char*, std::vector<DirEntry>&, int, const std::vector<std::string>*,
                const std::vector<std::string>*, FileLocation) override
    {
        return -1;
    }
    int ListDirRecursive(const char*, ListDirCallback, void*, int, const std::vector<std::string>*,
                         const std::vector<std::string>*, FileLocation) override
    {
        return -1;
    }
    int OpenWadFile(const char*, FileLocation) override { return 0; }
    int CloseWadFile() override { return 0; }
    FileHandle DuplicateFileHandle(FileHandle, const char*) override { return 0; }
    int GetFileModificationTime(const char*, uint32_t*, FileLocation, int) override { return 0; }
    int CopyFileModificationTime(const char*, const char*) override { return 0; }
    int GetFileInfo(const char*, FileInfo*) override { return 0; }
    int MakeDir(const char* name, FileLocation location) override
    {
        return Step("MakeDir") ? m_Inner->MakeDir(name, location) : 0;
    }
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override
    {
        if (!Step("RenameFile"))
            return 0;
        m_Trace.push_back(std::string("rename ") + oldName + " " + newName);
        return m_Inner->RenameFile(oldName, newName, location);
    }
    int SyncToDisk(const char* name, FileLocation location) override
    {
        ++m_Syncs;
        if (!Step("SyncToDisk"))
            return 0;
        m_Trace.push_back(std::string("sync ") + name);
        return m_Inner->SyncToDisk(name, location);
    }
    int AddSearchPath(FileLocation, const char*, FileLocation) override { return 0; }

    /// SyncToDisk calls asked for.
    int m_Syncs = 0;
    /// The opens ("read NAME", "write NAME"), deletes, renames and syncs that went through, in order.
    std::vector<std::string> m_Trace;

private:
    bool Step(const char* operation)
    {
        if (m_Crashed)
            return false;
        if (m_FailOnce)
        {
            if (m_Budget >= 0 && m_Operations++ == m_Budget)
            {
                m_Failed = true;
                m_CrashedAt = operation;
                SetLastFileError(EIO);
                return false;
            }
            return true;
        }
        if (m_Budget >= 0 && m_Operations >= m_Budget)
        {
            m_Crashed = true;
            m_CrashedAt = operation;
            return false;
        }
        ++m_Operations;
        return true;
    }

    KestFileSystem* m_Inner;
};
