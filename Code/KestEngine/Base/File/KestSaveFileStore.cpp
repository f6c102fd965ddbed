#include "KestEngine/Base/File/KestSaveFileStore.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdio>
#include <cstring>
#include <string>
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

// No save file is this large: a file that is could only be damage, and is not read into memory.
const uint32_t kMaxSaveBytes = 16u * 1024u * 1024u;

const char* ErrorText()
{
    const int error = GetLastFileError();
    return error ? std::strerror(error) : "no reason given";
}

// Reads a whole Documents file. opened tells apart a missing file from a failed read.
// tooLarge tells a file larger than any save.
bool ReadWhole(const char* path, std::vector<uint8_t>& out, bool* opened, bool* tooLarge = nullptr)
{
    KestFileSystem* fs = FileSystem();
    if (opened)
        *opened = false;
    out.clear();
    if (!fs)
        return false;
    FileHandle handle = fs->Open(path, OpenModeRead, FileLocationDocuments, 1);
    if (!handle)
        return false;
    if (opened)
        *opened = true;
    uint32_t size = fs->GetFileSize(&handle);
    if (size > kMaxSaveBytes)
    {
        fs->Close(&handle);
        if (tooLarge)
            *tooLarge = true;
        KestLog(3, "Save store: %s holds %u bytes, more than any save", path, unsigned(size));
        return false;
    }
    out.assign(size, 0);
    size_t got = size ? fs->Read(out.data(), 1, size, &handle) : 0;
    int closed = fs->Close(&handle);
    if (got != size || closed != 0)
    {
        KestLog(4, "Save store: short read of %s (%u of %u bytes)", path, unsigned(got), unsigned(size));
        out.clear();
        return false;
    }
    return true;
}

// Writes a whole Documents file in place of the old one (written aside, then renamed over it,
// never through a link) and puts it on the disk; every byte must reach the file for success.
bool WriteWhole(const char* path, const std::vector<uint8_t>& data)
{
    KestFileSystem* fs = FileSystem();
    if (!fs)
        return false;
    if (WriteFileReplacing(fs, path, FileLocationDocuments, data) != 1)
    {
        KestLog(3, "Save store: %s cannot be written (%s)", path, ErrorText());
        return false;
    }
    return true;
}

// What a file of the save holds.
enum class Shape
{
    Absent,      // no such file
    CannotRead,  // there, but it cannot be read now (a disk or permission error): leave it alone
    Damaged,     // read, but not whole (empty, cut, changed, garbage, too large, a folder)
    Incomplete,  // it reads, but parts that every save has are missing
    Whole,
};

// Reads a file of the save (or one of its backups, checked as the file name says) and judges it.
Shape Examine(const char* path, const char* checkedAs, const SaveFileSet* set, std::vector<uint8_t>& content)
{
    KestFileSystem* fs = FileSystem();
    content.clear();
    if (!fs)
        return Shape::CannotRead;
    // Looked at without following a link: a link in a file's place is damage, moved aside (the
    // link itself) and never read or written through, whatever it points at.
    switch (fs->GetFileKind(path, FileLocationDocuments))
    {
    case FileKindAbsent:
        return Shape::Absent;
    case FileKindRegular:
        break;
    case FileKindUnknown:
        KestLog(3, "Save store: %s cannot be looked at (%s)", path, ErrorText());
        return Shape::CannotRead;
    case FileKindDirectory:
        KestLog(3, "Save store: %s is a folder, not a save", path);
        return Shape::Damaged;
    case FileKindLink:
        KestLog(3, "Save store: %s is a link, not a save", path);
        return Shape::Damaged;
    default:
        KestLog(3, "Save store: %s is not a regular file, not a save", path);
        return Shape::Damaged;
    }
    bool opened = false;
    bool tooLarge = false;
    if (!ReadWhole(path, content, &opened, &tooLarge))
    {
        if (tooLarge)
            return Shape::Damaged;
        KestLog(3, "Save store: %s cannot be read (%s)", path, ErrorText());
        return Shape::CannotRead;
    }
    if (content.empty())
    {
        KestLog(3, "Save store: %s is empty", path);
        return Shape::Damaged;
    }
    switch (set && set->readsWhole ? set->readsWhole(checkedAs, content) : int(SaveFileSet::kWhole))
    {
    case SaveFileSet::kWhole:
        return Shape::Whole;
    case SaveFileSet::kIncomplete:
        KestLog(3, "Save store: %s reads, but parts of it are missing", path);
        return Shape::Incomplete;
    default:
        KestLog(3, "Save store: %s does not read whole", path);
        return Shape::Damaged;
    }
}

// The first of the file's two backups that reads whole. Without a check of its own content
// nothing tells a whole backup from a cut one: then the two must agree (and not be empty).
bool FindWholeBackup(const char* path, const SaveFileSet* set, std::vector<uint8_t>& content, std::string* which)
{
    char backups[2][kComposedBytes];
    if (!SaveFileStore::BackupFilePath(backups[0], sizeof(backups[0]), path, 0) ||
        !SaveFileStore::BackupFilePath(backups[1], sizeof(backups[1]), path, 1))
        return false;
    if (!set || !set->readsWhole)
    {
        std::vector<uint8_t> second;
        if (Examine(backups[0], path, set, content) == Shape::Whole &&
            Examine(backups[1], path, set, second) == Shape::Whole && content == second)
        {
            if (which)
                *which = backups[0];
            return true;
        }
        content.clear();
        return false;
    }
    for (const char* backup : backups)
    {
        if (Examine(backup, path, set, content) == Shape::Whole)
        {
            if (which)
                *which = backup;
            return true;
        }
    }
    content.clear();
    return false;
}

// Puts content in place of a file in one rename, so a cut leaves the old file or the new one.
bool Replace(const char* path, const std::vector<uint8_t>& content)
{
    KestFileSystem* fs = FileSystem();
    if (!fs)
        return false;
    if (WriteFileReplacing(fs, path, FileLocationDocuments, content) != 1)
    {
        KestLog(3, "Save store: %s could not be put back (%s)", path, ErrorText());
        return false;
    }
    return true;
}

// The save file first, then the files saved with it.
std::vector<const char*> FilesOf(const char* savePath, const SaveFileSet* set)
{
    std::vector<const char*> files(1, savePath);
    if (set)
        for (size_t i = 0; i < set->companionCount; ++i)
            if (set->companions[i])
                files.push_back(set->companions[i]);
    return files;
}

// Puts every file of the save back from its whole backup (all of them were made at the start of
// one save, so together they are the progress of one moment). With keepReplaced every file that
// holds anything but its backup is kept aside first, whether it reads or not: the store does not
// judge a file by the reader that uses it, so a file the game would take for damaged is kept as
// surely as one that does not parse, and nothing of the save it belonged to is thrown away.
// False when a file could not be put back.
bool RestoreTogether(const char* savePath, const SaveFileSet* set, bool keepReplaced, const char* why)
{
    bool restored = true;
    for (const char* file : FilesOf(savePath, set))
    {
        std::vector<uint8_t> backup;
        std::string which;
        if (!FindWholeBackup(file, set, backup, &which))
        {
            KestLog(3, "Save store: %s has no backup that reads whole; it stays as it is", file);
            continue;
        }
        std::vector<uint8_t> current;
        const Shape shape = Examine(file, file, set, current);
        if (shape == Shape::Whole && current == backup)
            continue;
        if (shape == Shape::CannotRead)
        {
            restored = false;
            continue;
        }
        const char* what = shape == Shape::Whole ? "belongs to a save that could not be read whole" : nullptr;
        if (keepReplaced && shape != Shape::Absent &&
            !KeepFileAside(FileSystem(), file, FileLocationDocuments, false, what))
        {
            restored = false;
            continue;
        }
        if (!Replace(file, backup))
        {
            restored = false;
            continue;
        }
        KestLog(2, "Save store: %s was restored from %s (%s)", file, which.c_str(), why);
    }
    return restored;
}

// Makes a whole file's two backups; a file that is not there or not whole keeps its old ones.
bool BackUp(const char* file, const SaveFileSet* set)
{
    std::vector<uint8_t> content;
    switch (Examine(file, file, set, content))
    {
    case Shape::Absent:
        return true;
    case Shape::CannotRead:
        return false;
    case Shape::Damaged:
    case Shape::Incomplete:
        // Never over the backups: they may be the last whole copy of the player's progress.
        KestLog(3, "Save store: %s is not whole; its backups are kept as they are", file);
        return true;
    case Shape::Whole:
        break;
    }
    for (int index = 0; index < 2; ++index)
    {
        char backup[kComposedBytes];
        if (!SaveFileStore::BackupFilePath(backup, sizeof(backup), file, index) || !WriteWhole(backup, content))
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

int SaveFileStore::BeginSave(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
    {
        KestLog(4, "Save store: cannot save %s", savePath ? savePath : "(null)");
        return 0;
    }
    // With a lock already there, the backups still hold the last save that was
    // whole when its save began, and the files may be damaged: keep them.
    if (fs->FileExists(lock, FileLocationDocuments))
        return 1;
    for (const char* file : FilesOf(savePath, files))
    {
        if (!BackUp(file, files))
        {
            KestLog(4, "Save store: could not back up %s; not saving", file);
            return 0;
        }
    }
    // The lock is on the disk before any file of the save is rewritten (never made through a link).
    if (!WriteWhole(lock, std::vector<uint8_t>()))
    {
        KestLog(4, "Save store: could not create %s; not saving (%s)", lock, ErrorText());
        return 0;
    }
    return 1;
}

int SaveFileStore::EndSave(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    // Every file of the save is on the disk before the lock goes: from then on it is the save.
    for (const char* file : FilesOf(savePath, files))
    {
        if (fs->FileExists(file, FileLocationDocuments) && fs->SyncToDisk(file, FileLocationDocuments) != 1)
        {
            KestLog(3, "Save store: %s could not be put on the disk (%s); the save is not complete", file,
                    ErrorText());
            return 0;
        }
    }
    FileHandle handle = fs->Open(lock, OpenModeRead, FileLocationDocuments, 1);
    if (!handle)
        return 0;
    fs->Close(&handle);
    if (fs->Delete(lock, FileLocationDocuments) != 1)
    {
        KestLog(3, "Save store: %s could not be removed (%s)", lock, ErrorText());
        return 0;
    }
    return fs->SyncToDisk(lock, FileLocationDocuments) == 1 ? 1 : 0;
}

int SaveFileStore::Recover(const char* savePath)
{
    std::vector<uint8_t> backup;
    if (!FindWholeBackup(savePath, nullptr, backup, nullptr))
        return 0;
    return Replace(savePath, backup) ? 1 : 0;
}

int SaveFileStore::PrepareLoad(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return -1;
    std::vector<uint8_t> content;
    if (fs->FileExists(lock, FileLocationDocuments))
    {
        // The last save did not finish: its files may hold the progress of two saves. Only
        // backups that read whole are put back, never over a whole file with damaged ones.
        if (FindWholeBackup(savePath, files, content, nullptr))
        {
            if (!RestoreTogether(savePath, files, false, "the last save was not finished"))
            {
                // The lock and the backups stay, so a later start restores them.
                KestLog(3, "Save store: could not restore %s from its backups; not reading it", savePath);
                return -1;
            }
        }
        else
        {
            KestLog(3, "Save store: the last save of %s was not finished and it has no backup that reads whole; "
                       "it is read as it stands", savePath);
        }
    }
    const Shape shape = Examine(savePath, savePath, files, content);
    switch (shape)
    {
    case Shape::Absent:
        return 0;
    case Shape::CannotRead:
        return -1;
    case Shape::Whole:
        return 1;
    case Shape::Damaged:
    case Shape::Incomplete:
        break;
    }
    std::vector<uint8_t> backup;
    const bool backedUp = FindWholeBackup(savePath, files, backup, nullptr);
    if (shape == Shape::Incomplete && !backedUp)
    {
        // Nothing better to read: it is read for what it holds, and a copy keeps the rest.
        if (!KeepFileAside(fs, savePath, FileLocationDocuments, true))
            return -1;
        KestLog(3, "Save store: %s has no backup that reads whole; it is read as it stands", savePath);
        return 1;
    }
    // A damaged save is kept for inspection or repair, and never copied over its backups.
    if (!KeepFileAside(fs, savePath, FileLocationDocuments))
        return -1;
    if (!backedUp)
    {
        KestLog(3, "Save store: %s has no backup that reads whole; the game starts without it", savePath);
        return 0;
    }
    // The backups of all files were made at the start of one save: they go back together.
    if (!RestoreTogether(savePath, files, true, "it could not be read"))
        return -1;
    return Examine(savePath, savePath, files, content) == Shape::Whole ? 1 : -1;
}

int SaveFileStore::EndLoad(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    if (!fs->FileExists(lock, FileLocationDocuments))
        return 1;
    // The files were read whole: they become the backups, and only then does the lock go,
    // so an interruption here leaves the lock and readable files.
    for (const char* file : FilesOf(savePath, files))
        if (!BackUp(file, files))
            return 0;
    if (fs->Delete(lock, FileLocationDocuments) != 1)
        return 0;
    return fs->SyncToDisk(lock, FileLocationDocuments) == 1 ? 1 : 0;
}
