#pragma once
// A rooted stdio file system that fails one chosen file operation: the n-th write-side call
// (open for writing, write, put, flush, close of a written file, rename, delete) is refused,
// a refused write leaving half its bytes behind as a cut-off file would. Counting starts
// when Arm is called; 0 fails nothing.

#include "Support/KestTestFiles.h"

#include <set>

class KestFaultFileSystem : public KestRootedFileSystem
{
public:
    explicit KestFaultFileSystem(const std::string& root) : KestRootedFileSystem(root) {}

    /// Fails the n-th write-side operation from now (0: none).
    void Arm(int n)
    {
        m_FailAt = n;
        m_Count = 0;
        m_bFailed = false;
    }
    /// Whether the armed operation has been reached.
    bool HasFailed() const { return m_bFailed; }

    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode != OpenModeRead && Fail())
            return 0;
        FileHandle handle = KestRootedFileSystem::Open(name, mode, location, allowArchive);
        if (handle && mode != OpenModeRead)
            m_Written.insert(handle);
        return handle;
    }
    size_t Write(const void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        if (Fail())
        {
            KestRootedFileSystem::Write(buffer, 1, elementSize * count / 2, handle);
            return 0;
        }
        return KestRootedFileSystem::Write(buffer, elementSize, count, handle);
    }
    int PutChar(int character, FileHandle* handle) override
    {
        return Fail() ? -1 : KestRootedFileSystem::PutChar(character, handle);
    }
    int Flush(FileHandle* handle) override { return Fail() ? -1 : KestRootedFileSystem::Flush(handle); }
    int Close(FileHandle* handle) override
    {
        const bool written = handle && m_Written.erase(*handle) > 0;
        const int result = KestRootedFileSystem::Close(handle);
        return written && Fail() ? -1 : result;
    }
    int RenameFile(const char* oldName, const char* newName, FileLocation location) override
    {
        return Fail() ? 0 : KestRootedFileSystem::RenameFile(oldName, newName, location);
    }
    int Delete(const char* name, FileLocation location) override
    {
        return Fail() ? 0 : KestRootedFileSystem::Delete(name, location);
    }

private:
    bool Fail()
    {
        if (m_FailAt <= 0 || m_bFailed)
            return false;
        if (++m_Count != m_FailAt)
            return false;
        m_bFailed = true;
        return true;
    }

    int m_FailAt = 0;
    int m_Count = 0;
    bool m_bFailed = false;
    std::set<FileHandle> m_Written;
};
