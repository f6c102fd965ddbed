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

// The first of the file's two backups that reads whole (only backup `only` when it is 0 or 1).
// Without a check of its own content nothing tells a whole backup from a cut one: then the two
// must agree (and not be empty).
bool FindWholeBackup(const char* path, const SaveFileSet* set, std::vector<uint8_t>& content, std::string* which,
                     int only = -1)
{
    char backups[2][kComposedBytes];
    if (!SaveFileStore::BackupFilePath(backups[0], sizeof(backups[0]), path, 0) ||
        !SaveFileStore::BackupFilePath(backups[1], sizeof(backups[1]), path, 1))
        return false;
    if (!set || !set->readsWhole)
    {
        std::vector<uint8_t> second;
        if (only < 0 && Examine(backups[0], path, set, content) == Shape::Whole &&
            Examine(backups[1], path, set, second) == Shape::Whole && content == second)
        {
            if (which)
                *which = backups[0];
            return true;
        }
        content.clear();
        return false;
    }
    for (int index = 0; index < 2; ++index)
    {
        if (only >= 0 && index != only)
            continue;
        if (Examine(backups[index], path, set, content) == Shape::Whole)
        {
            if (which)
                *which = backups[index];
            return true;
        }
    }
    content.clear();
    return false;
}

// Whether the file has a backup at all (whole or not).
bool HasAnyBackup(const char* path)
{
    KestFileSystem* fs = FileSystem();
    for (int index = 0; index < 2; ++index)
    {
        char backup[kComposedBytes];
        if (fs && SaveFileStore::BackupFilePath(backup, sizeof(backup), path, index) &&
            (fs->FileExists(backup, FileLocationDocuments) || fs->DirExists(backup, FileLocationDocuments)))
            return true;
    }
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

// What the lock file says. A save writes it before it touches anything and rewrites it as it goes:
// while the backups are being made the files of the save are still the last whole save, and the
// other set of backups is the one that is whole; once it says the save is being written, both
// sets of backups are of the save before it and the files may hold parts of two saves.
enum class LockState
{
    None,          // no lock: the last save finished
    BackingUp,     // the backups are being made: the files are untouched, one set of backups is whole
    Writing,       // the files are being written (an empty lock, as older saves left, says the same)
    CannotRead,    // there is a lock, but it cannot be read now
};

const char kLockBackingUp[] = "backing up\n";
const char kLockWriting[] = "writing\n";

bool SameText(const std::vector<uint8_t>& bytes, const char* text)
{
    const size_t length = std::strlen(text);
    return bytes.size() == length && std::memcmp(bytes.data(), text, length) == 0;
}

// Puts the lock on the disk saying the state; true when it is there.
bool WriteLock(const char* lock, const char* state)
{
    const std::vector<uint8_t> content(state, state + std::strlen(state));
    if (!Replace(lock, content))
    {
        KestLog(4, "Save store: could not write %s (%s)", lock, ErrorText());
        return false;
    }
    return true;
}

LockState ReadLock(const char* lock)
{
    KestFileSystem* fs = FileSystem();
    if (!fs)
        return LockState::CannotRead;
    switch (fs->GetFileKind(lock, FileLocationDocuments))
    {
    case FileKindAbsent:
        return LockState::None;
    case FileKindRegular:
        break;
    case FileKindUnknown:
        KestLog(3, "Save store: %s cannot be looked at (%s)", lock, ErrorText());
        return LockState::CannotRead;
    default:
        // A link or a folder in the lock's place is never read or written through: it goes aside
        // (the link itself), and the files are taken for those of a save that did not finish.
        if (!KeepFileAside(fs, lock, FileLocationDocuments, false, "is not a lock file") ||
            !WriteLock(lock, kLockWriting))
            return LockState::CannotRead;
        return LockState::Writing;
    }
    std::vector<uint8_t> content;
    bool opened = false;
    if (!ReadWhole(lock, content, &opened))
    {
        KestLog(3, "Save store: %s cannot be read (%s)", lock, ErrorText());
        return LockState::CannotRead;
    }
    if (SameText(content, kLockBackingUp))
        return LockState::BackingUp;
    return LockState::Writing;
}

// Puts every file of the save back from its whole backup (only backup `only` when it is 0 or 1;
// all backups of one index were made at the start of one save, so together they are the progress
// of one moment). Every file that holds anything but its backup is kept aside first, whether it
// reads or not: it may be the newer progress of a save that did not finish, and nothing the
// player had is thrown away. A file that cannot be kept aside is not replaced. False when a file
// could not be put back. Each file put back is added to the report.
bool RestoreTogether(const char* savePath, const SaveFileSet* set, int only, const char* why, SaveRepair* report)
{
    bool restored = true;
    for (const char* file : FilesOf(savePath, set))
    {
        std::vector<uint8_t> backup;
        std::string which;
        if (!FindWholeBackup(file, set, backup, &which, only))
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
        if (shape != Shape::Absent && !KeepFileAside(FileSystem(), file, FileLocationDocuments, false, what))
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
        if (report)
        {
            report->restored.push_back(file);
            if (shape == Shape::Whole)
                report->newerKeptAside.push_back(file);
            else if (shape != Shape::Absent)
                report->keptAside.push_back(file);
        }
    }
    return restored;
}

// The content of each file of the save, as read and judged once for its backups.
struct FileContent
{
    const char* file;
    Shape shape;
    std::vector<uint8_t> content;
};

// Makes every whole file's backup of the given index; a file that is not there keeps none.
bool WriteBackups(const std::vector<FileContent>& files, int index)
{
    for (const FileContent& each : files)
    {
        if (each.shape != Shape::Whole)
            continue;
        char backup[kComposedBytes];
        if (!SaveFileStore::BackupFilePath(backup, sizeof(backup), each.file, index))
            return false;
        // A backup that holds these bytes already is not written again (a file the save did not change).
        std::vector<uint8_t> held;
        if (FileSystem()->GetFileKind(backup, FileLocationDocuments) == FileKindRegular &&
            ReadWhole(backup, held, nullptr) && held == each.content)
            continue;
        if (!Replace(backup, each.content))
        {
            KestLog(4, "Save store: could not back up %s (%s)", each.file, ErrorText());
            return false;
        }
    }
    return true;
}

// While the backups were being made the files were not touched. Every ".bk0" is made before any
// ".bk1": the ".bk0" set is whole when each whole file's ".bk0" holds it, else the ".bk1" set,
// made by the save before, is.
int WholeSetWhileBackingUp(const char* savePath, const SaveFileSet* set)
{
    for (const char* file : FilesOf(savePath, set))
    {
        std::vector<uint8_t> content;
        if (Examine(file, file, set, content) != Shape::Whole)
            continue;
        char backup[kComposedBytes];
        std::vector<uint8_t> backedUp;
        if (!SaveFileStore::BackupFilePath(backup, sizeof(backup), file, 0) ||
            FileSystem()->GetFileKind(backup, FileLocationDocuments) != FileKindRegular ||
            !ReadWhole(backup, backedUp, nullptr) || backedUp != content)
            return 1;
    }
    return 0;
}

// Makes both sets of backups from the files as they are, every ".bk0" before any ".bk1", the lock
// saying the backups are being made; ends with the lock saying the files are being written. When a
// file of the save is not whole the backups are left as they are: they are the last whole save,
// and backups of one save must never be mixed with those of another.
bool BackUpAll(const char* savePath, const SaveFileSet* set, const char* lock)
{
    std::vector<FileContent> files;
    bool whole = true;
    for (const char* file : FilesOf(savePath, set))
    {
        files.push_back(FileContent{file, Shape::Absent, {}});
        files.back().shape = Examine(file, file, set, files.back().content);
        if (files.back().shape == Shape::CannotRead)
            return false;
        whole = whole && (files.back().shape == Shape::Absent || files.back().shape == Shape::Whole);
    }
    if (!whole)
    {
        KestLog(3, "Save store: a file of %s is not whole; its backups are kept as they are", savePath);
        return WriteLock(lock, kLockWriting);
    }
    return WriteLock(lock, kLockBackingUp) && WriteBackups(files, 0) && WriteBackups(files, 1) &&
           WriteLock(lock, kLockWriting);
}

// Whether every file of the save can come back from backups of one save: the save file has a
// whole backup, and every other file has one or has none at all (it was not there then).
bool BackupsAreWhole(const char* savePath, const SaveFileSet* set, int only)
{
    for (const char* file : FilesOf(savePath, set))
    {
        std::vector<uint8_t> content;
        if (FindWholeBackup(file, set, content, nullptr, only))
            continue;
        if (file == savePath || HasAnyBackup(file))
            return false;
    }
    return true;
}

// Removes the lock and puts its removal on the disk: from then on the files are the save.
bool RemoveLock(const char* lock)
{
    KestFileSystem* fs = FileSystem();
    if (fs->Delete(lock, FileLocationDocuments) != 1)
    {
        KestLog(3, "Save store: %s could not be removed (%s)", lock, ErrorText());
        return false;
    }
    return fs->SyncToDisk(lock, FileLocationDocuments) == 1;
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
    switch (ReadLock(lock))
    {
    case LockState::Writing:
        // A save that did not finish: the backups still hold the last save that was whole when
        // it began, and the files may be parts of two saves: the backups are kept.
        return 1;
    case LockState::CannotRead:
        KestLog(4, "Save store: the lock of %s cannot be read; not saving", savePath);
        return 0;
    case LockState::None:
    case LockState::BackingUp:
        // The files are the last whole save (a making of backups that stopped is made again).
        break;
    }
    if (!BackUpAll(savePath, files, lock))
    {
        KestLog(4, "Save store: could not back up %s; not saving", savePath);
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
    if (!fs->FileExists(lock, FileLocationDocuments))
        return 0;
    return RemoveLock(lock) ? 1 : 0;
}

int SaveFileStore::Recover(const char* savePath)
{
    std::vector<uint8_t> backup;
    if (!FindWholeBackup(savePath, nullptr, backup, nullptr))
        return 0;
    return Replace(savePath, backup) ? 1 : 0;
}

int SaveFileStore::PrepareLoad(const char* savePath, const SaveFileSet* files, SaveRepair* report)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return -1;
    const LockState state = ReadLock(lock);
    if (state == LockState::CannotRead)
        return -1;

    // Every file of the save is judged before anything reads one: one damaged file puts them
    // all back, so that what the game reads is the progress of one save.
    const std::vector<const char*> all = FilesOf(savePath, files);
    std::vector<Shape> shapes;
    std::string damaged;
    for (const char* file : all)
    {
        std::vector<uint8_t> content;
        shapes.push_back(Examine(file, file, files, content));
        if (shapes.back() == Shape::CannotRead)
            return -1;
        if ((shapes.back() == Shape::Damaged || shapes.back() == Shape::Incomplete) && damaged.empty())
            damaged = file;
    }
    // While backups were being made the files were not yet touched; the set not being made is whole.
    const int only = state == LockState::BackingUp ? WholeSetWhileBackingUp(savePath, files) : -1;
    const bool unfinished = state == LockState::Writing;
    if (unfinished || !damaged.empty())
    {
        const std::string why = unfinished ? std::string("the last save was not finished")
                                           : damaged + " could not be read whole";
        if (BackupsAreWhole(savePath, files, only))
        {
            // The lock is on the disk before anything is moved: a repair that is cut is made
            // again by the next start, from the same backups.
            if (state == LockState::None && !WriteLock(lock, kLockWriting))
                return -1;
            if (report)
                report->reason = why;
            if (!RestoreTogether(savePath, files, only, why.c_str(), report))
            {
                // The lock and the backups stay, so a later start restores them.
                KestLog(3, "Save store: could not restore %s from its backups; not reading it", savePath);
                return -1;
            }
            std::vector<uint8_t> content;
            switch (Examine(savePath, savePath, files, content))
            {
            case Shape::Whole:
                return 1;
            case Shape::Absent:
                return 0;
            default:
                return -1;
            }
        }
        KestLog(3, "Save store: %s; %s has no set of backups that reads whole, and its files are read as they stand",
                why.c_str(), savePath);
    }

    // Read as the files stand. A damaged companion file is left to the reader that uses it (it
    // keeps it aside and reads what it can); the save file itself is judged here.
    switch (shapes.front())
    {
    case Shape::Absent:
        return 0;
    case Shape::Whole:
        return 1;
    case Shape::CannotRead:
        return -1;
    case Shape::Damaged:
    case Shape::Incomplete:
        break;
    }
    if (report && report->reason.empty())
        report->reason = std::string(savePath) + " could not be read whole";
    if (shapes.front() == Shape::Incomplete)
    {
        // Nothing better to read: it is read for what it holds, and a copy keeps the rest.
        if (!KeepFileAside(fs, savePath, FileLocationDocuments, true))
            return -1;
        KestLog(3, "Save store: %s has no backup that reads whole; it is read as it stands", savePath);
        if (report)
            report->readAsTheyStand.push_back(savePath);
        return 1;
    }
    // A damaged save is kept for inspection or repair, and never copied over its backups.
    if (!KeepFileAside(fs, savePath, FileLocationDocuments))
        return -1;
    KestLog(3, "Save store: %s has no backup that reads whole; the game starts without it", savePath);
    if (report)
        report->keptAside.push_back(savePath);
    return 0;
}

int SaveFileStore::EndLoad(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    if (ReadLock(lock) == LockState::None)
        return 1;
    // The files were read whole: they become the backups, and only then does the lock go,
    // so an interruption here leaves the lock and readable files.
    if (!BackUpAll(savePath, files, lock))
        return 0;
    return RemoveLock(lock) ? 1 : 0;
}
