#include "KestEngine/Base/File/KestSaveFileStore.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
enum
{
    kPrefixBytes = 10,
    kDirectoryBytes = 256,
    kNameBytes = 256,
    kExtensionBytes = 10,
    kComposedBytes = 260,
};

struct SplitSavePath
{
    char prefix[kPrefixBytes];
    char directory[kDirectoryBytes];
    char name[kNameBytes];
    char extension[kExtensionBytes];
};

bool CopyPiece(char* out, size_t outSize, const char* from, size_t length)
{
    if (length >= outSize)
        return false;
    std::memcpy(out, from, length);
    out[length] = 0;
    return true;
}

// Device prefix (nine characters ending in ':'), directory (up to the last
// separator), file name (up to the last '.') and extension.
bool SplitPath(const char* path, SplitSavePath& split)
{
    if (!path || !*path)
        return false;
    size_t length = std::strlen(path);
    size_t start = 0;
    split.prefix[0] = 0;
    if (length >= 9 && path[8] == ':')
    {
        if (!CopyPiece(split.prefix, sizeof(split.prefix), path, 9))
            return false;
        start = 9;
    }
    size_t nameStart = start;
    for (size_t i = start; i < length; ++i)
        if (path[i] == '/' || path[i] == '\\')
            nameStart = i + 1;
    size_t dot = length;
    for (size_t i = nameStart; i < length; ++i)
        if (path[i] == '.')
            dot = i;
    return CopyPiece(split.directory, sizeof(split.directory), path + start, nameStart - start) &&
           CopyPiece(split.name, sizeof(split.name), path + nameStart, dot - nameStart) &&
           CopyPiece(split.extension, sizeof(split.extension), path + dot, length - dot) && split.name[0] != 0;
}

bool Compose(char* out, size_t outSize, const SplitSavePath& split, const char* tail)
{
    if (!out || outSize == 0)
        return false;
    size_t limit = outSize < size_t(kComposedBytes) ? outSize : size_t(kComposedBytes);
    int written = std::snprintf(out, limit, "%s%s%s%s", split.prefix, split.directory, split.name, tail);
    if (written < 0 || size_t(written) >= limit)
    {
        out[0] = 0;
        return false;
    }
    return true;
}

KestFileSystem* FileSystem()
{
    return GetMainFileSystem();
}

// Reads a whole Documents file. opened tells apart a missing file from a failed read.
bool ReadWhole(const char* path, std::vector<uint8_t>& out, bool* opened)
{
    KestFileSystem* fs = FileSystem();
    if (opened)
        *opened = false;
    if (!fs)
        return false;
    FileHandle handle = fs->Open(path, OpenModeRead, FileLocationDocuments, 1);
    if (!handle)
        return false;
    if (opened)
        *opened = true;
    uint32_t size = fs->GetFileSize(&handle);
    out.assign(size, 0);
    size_t got = size ? fs->Read(out.data(), 1, size, &handle) : 0;
    int closed = fs->Close(&handle);
    if (got != size || closed != 0)
    {
        KestLog(4, "Save store: short read of %s (%u of %u bytes)", path, unsigned(got), unsigned(size));
        return false;
    }
    return true;
}

// Writes a whole Documents file; every byte must reach the file for success.
bool WriteWhole(const char* path, const std::vector<uint8_t>& data)
{
    KestFileSystem* fs = FileSystem();
    if (!fs)
        return false;
    FileHandle handle = fs->Open(path, OpenModeWrite, FileLocationDocuments, 1);
    if (!handle)
        return false;
    size_t put = data.empty() ? 0 : fs->Write(data.data(), 1, data.size(), &handle);
    int flushed = fs->Flush(&handle);
    int closed = fs->Close(&handle);
    if (put != data.size() || flushed != 0 || closed != 0)
    {
        KestLog(4, "Save store: short write of %s (%u of %u bytes)", path, unsigned(put), unsigned(data.size()));
        return false;
    }
    return true;
}
} // namespace

int SaveFileStore::LockFilePath(char* out, size_t outSize, const char* savePath)
{
    SplitSavePath split;
    if (!SplitPath(savePath, split))
        return 0;
    return Compose(out, outSize, split, "_lock.txt") ? 1 : 0;
}

int SaveFileStore::BackupFilePath(char* out, size_t outSize, const char* savePath, int index)
{
    if (index != 0 && index != 1)
        return 0;
    SplitSavePath split;
    if (!SplitPath(savePath, split))
        return 0;
    return Compose(out, outSize, split, index == 0 ? ".bk0" : ".bk1") ? 1 : 0;
}

int SaveFileStore::CopyFile(const char* source, const char* destination)
{
    std::vector<uint8_t> data;
    if (!ReadWhole(source, data, nullptr))
        return 0;
    return WriteWhole(destination, data) ? 1 : 0;
}

int SaveFileStore::BeginSave(const char* savePath)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    char backup0[kComposedBytes];
    char backup1[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath) || !BackupFilePath(backup0, sizeof(backup0), savePath, 0) ||
        !BackupFilePath(backup1, sizeof(backup1), savePath, 1))
    {
        KestLog(4, "Save store: cannot save %s", savePath ? savePath : "(null)");
        return 0;
    }
    // With a lock already there, the backups still hold the last save that was
    // whole when its save began, and the save file may be damaged: keep them.
    if (fs->FileExists(savePath, FileLocationDocuments) && !fs->FileExists(lock, FileLocationDocuments))
    {
        // Both backups are the same bytes: the save file is read once for the two.
        std::vector<uint8_t> data;
        if (!ReadWhole(savePath, data, nullptr) || !WriteWhole(backup0, data) || !WriteWhole(backup1, data))
        {
            KestLog(4, "Save store: could not back up %s; not saving", savePath);
            return 0;
        }
    }
    FileHandle handle = fs->Open(lock, OpenModeWrite, FileLocationDocuments, 1);
    if (!handle)
    {
        KestLog(4, "Save store: could not create %s; not saving", lock);
        return 0;
    }
    if (fs->Close(&handle) != 0)
        return 0;
    return 1;
}

int SaveFileStore::EndSave(const char* savePath)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    FileHandle handle = fs->Open(lock, OpenModeRead, FileLocationDocuments, 1);
    if (!handle)
        return 0;
    fs->Close(&handle);
    return fs->Delete(lock, FileLocationDocuments);
}

namespace
{
enum class Restore
{
    Done,            // the save file now holds the backups' content
    NoBackups,       // the backups cannot be read, disagree or are empty
    RewriteFailed,   // the backups agree, but the save file could not be rewritten from them
};

Restore RestoreFromBackups(const char* savePath)
{
    char backup0[kComposedBytes];
    char backup1[kComposedBytes];
    if (!SaveFileStore::BackupFilePath(backup0, sizeof(backup0), savePath, 0) ||
        !SaveFileStore::BackupFilePath(backup1, sizeof(backup1), savePath, 1))
        return Restore::NoBackups;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    if (!ReadWhole(backup0, first, nullptr) || !ReadWhole(backup1, second, nullptr))
        return Restore::NoBackups;
    if (first.empty() || first.size() != second.size() || first != second)
        return Restore::NoBackups;
    return WriteWhole(savePath, first) ? Restore::Done : Restore::RewriteFailed;
}
} // namespace

int SaveFileStore::Recover(const char* savePath)
{
    return RestoreFromBackups(savePath) == Restore::Done ? 1 : 0;
}

int SaveFileStore::PrepareLoad(const char* savePath)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    if (fs->FileExists(lock, FileLocationDocuments))
    {
        switch (RestoreFromBackups(savePath))
        {
        case Restore::Done:
            return 1;
        case Restore::RewriteFailed:
            // Good backups that could not be written back: the save file is the
            // torn one (and the failed rewrite may have cut it further). Keep the
            // lock and the backups so that a later start restores it.
            KestLog(4, "Save store: could not restore %s from its backups; not reading it", savePath);
            return 0;
        case Restore::NoBackups:
            break;
        }
        // Backups that cannot restore the save are no reason to throw the save
        // file away: it may well be whole, and the reader checks it.
        if (fs->FileExists(savePath, FileLocationDocuments))
        {
            KestLog(4, "Save store: backups of %s unusable; reading the save as it stands", savePath);
            return 1;
        }
        return 0;
    }
    return fs->FileExists(savePath, FileLocationDocuments) ? 1 : 0;
}

int SaveFileStore::EndLoad(const char* savePath)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    char backup0[kComposedBytes];
    char backup1[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath) || !BackupFilePath(backup0, sizeof(backup0), savePath, 0) ||
        !BackupFilePath(backup1, sizeof(backup1), savePath, 1))
        return 0;
    if (!fs->FileExists(lock, FileLocationDocuments))
        return 1;
    // The save was read whole: it becomes the backup pair, and only then does
    // the lock go, so an interruption here leaves the lock and a readable save.
    if (!CopyFile(savePath, backup0) || !CopyFile(savePath, backup1))
        return 0;
    return fs->Delete(lock, FileLocationDocuments);
}
