#include "KestEngine/Base/File/KestSaveFileStore.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <algorithm>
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
const uint64_t kMaxSaveBytes = 16u * 1024u * 1024u;
// No lock is this large: it holds one of the few lines a save writes.
const uint64_t kMaxLockBytes = 256;

const char* ErrorText()
{
    const int error = GetLastFileError();
    return error ? std::strerror(error) : "no reason given";
}

const char* ErrorText(int error)
{
    return error ? std::strerror(error) : "no reason given";
}

// Reads a whole Documents file of at most maxBytes (the file system's one whole read: a regular
// file, never through a link); true when read whole.
bool ReadBytes(const char* path, uint64_t maxBytes, std::vector<uint8_t>& out, FileReadOutcome* outcome = nullptr)
{
    FileReadOutcome local;
    FileReadOutcome* found = outcome ? outcome : &local;
    KestFileSystem* fs = FileSystem();
    out.clear();
    if (!fs)
    {
        *found = FileReadOutcome();
        return false;
    }
    return fs->ReadRegularFile(path, FileLocationDocuments, maxBytes, out, found) == 1;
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

// Reads a file of the save (or one of its backups, checked as the file name says) and judges it;
// of one that cannot be read now, error receives the system's reason.
Shape Examine(const char* path, const char* checkedAs, const SaveFileSet* set, std::vector<uint8_t>& content,
              int* error = nullptr)
{
    if (error)
        *error = 0;
    // Never read through a link: a link in a file's place is damage, moved aside (the link itself)
    // and never read or written through, whatever it points at; so is a file larger than any save.
    FileReadOutcome outcome;
    ReadBytes(path, kMaxSaveBytes, content, &outcome);
    switch (outcome.result)
    {
    case FileReadMissing:
        return Shape::Absent;
    case FileReadWhole:
        break;
    case FileReadNotAFile:
        KestLog(3, "Save store: %s is %s, not a save", path, outcome.what);
        return Shape::Damaged;
    case FileReadTooLarge:
        KestLog(3, "Save store: %s holds %llu bytes, more than any save: it is damage, and is not read", path,
                static_cast<unsigned long long>(outcome.size));
        return Shape::Damaged;
    default:
        KestLog(3, "Save store: %s cannot be read now (%s); it is left as it is", path, ErrorText(outcome.error));
        if (error)
            *error = outcome.error ? outcome.error : EIO;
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

// What a look through a file's backups found.
enum class BackupFound
{
    Whole,       // a backup that reads whole
    NotWhole,    // none reads whole: each is missing or damaged
    CannotRead,  // none reads whole, and one of them cannot be read now: it may be whole, and is left alone
};

// "Inventory.bk0 (Input/output error)", for the words of a backup that cannot be read now.
std::string CannotReadWords(const char* path, int error)
{
    return std::string(path) + " (" + ErrorText(error) + ")";
}

// Looks through the file's two backups (only backup `only` when it is 0 or 1) for the first that
// reads whole: its bytes in content. A backup that cannot be read now is never taken for missing or
// damaged: without a whole one, that is what is found, and unreadable (when given) names each such
// backup and why. Without a check of its own content nothing tells a whole backup from a cut one:
// then the two must agree (and not be empty).
BackupFound FindWholeBackup(const char* path, const SaveFileSet* set, std::vector<uint8_t>& content,
                            std::string* which, std::string* unreadable = nullptr, int only = -1)
{
    content.clear();
    char backups[2][kComposedBytes];
    if (!SaveFileStore::BackupFilePath(backups[0], sizeof(backups[0]), path, 0) ||
        !SaveFileStore::BackupFilePath(backups[1], sizeof(backups[1]), path, 1))
        return BackupFound::NotWhole;
    const bool checked = set && set->readsWhole;
    std::vector<uint8_t> held[2];
    Shape shapes[2] = {Shape::Absent, Shape::Absent};
    std::string cannotRead;
    for (int index = 0; index < 2; ++index)
    {
        if (only >= 0 && index != only)
            continue;
        int error = 0;
        shapes[index] = Examine(backups[index], path, set, held[index], &error);
        if (shapes[index] == Shape::CannotRead)
            cannotRead += (cannotRead.empty() ? "" : " and ") + CannotReadWords(backups[index], error);
        if (checked && shapes[index] == Shape::Whole)
        {
            content.swap(held[index]);
            if (which)
                *which = backups[index];
            return BackupFound::Whole;
        }
    }
    if (!checked && only < 0 && shapes[0] == Shape::Whole && shapes[1] == Shape::Whole && held[0] == held[1])
    {
        content.swap(held[0]);
        if (which)
            *which = backups[0];
        return BackupFound::Whole;
    }
    if (unreadable)
        *unreadable = cannotRead;
    return cannotRead.empty() ? BackupFound::NotWhole : BackupFound::CannotRead;
}

// Whether the file has a backup at all (whole or not, a file or anything else in its place; one
// that cannot be looked at counts as there).
bool HasAnyBackup(const char* path)
{
    KestFileSystem* fs = FileSystem();
    for (int index = 0; index < 2; ++index)
    {
        char backup[kComposedBytes];
        if (fs && SaveFileStore::BackupFilePath(backup, sizeof(backup), path, index) &&
            fs->GetFileKind(backup, FileLocationDocuments) != FileKindAbsent)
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
// while a set of backups is being made the files of the save are still the last whole save, and
// the other set is the one that is whole; once it says the save is being written, both sets of
// backups are of the save before it and the files may hold parts of two saves.
enum class LockKind
{
    None,        // no lock: the last save finished
    BackingUp,   // a set of backups is being made: the files are untouched, the other set is whole
    Writing,     // the files are being written (an empty lock, as older saves left, says the same)
    CannotRead,  // there is a lock, but it cannot be read now
    // A start read files that may be of two saves (a cut save, and no set of backups of one save
    // read whole): the backups are kept as they are until a save finishes.
    NotOfOneSave,
};

struct LockState
{
    LockKind kind = LockKind::None;
    // While backing up: the set being made (0 or 1); -1 when an older lock does not say which.
    int making = -1;
};

const char kLockBackingUp[] = "backing up\n";
const char* const kLockMaking[2] = {"backing up .bk0\n", "backing up .bk1\n"};
const char kLockWriting[] = "writing\n";
const char kLockNotOfOneSave[] = "read, not of one save\n";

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
    LockState state;
    std::vector<uint8_t> content;
    FileReadOutcome outcome;
    ReadBytes(lock, kMaxLockBytes, content, &outcome);
    switch (outcome.result)
    {
    case FileReadMissing:
        return state;
    case FileReadWhole:
        break;
    case FileReadNotAFile:
    case FileReadTooLarge:
        // A link, a folder or a file larger than any lock in the lock's place is damage: it goes
        // aside by a rename (the link itself, never read or written through), and the files are
        // taken for those of a save that did not finish.
        if (!KeepFileAside(FileSystem(), lock, FileLocationDocuments, false,
                           outcome.result == FileReadTooLarge ? "is larger than any lock" : "is not a lock file") ||
            !WriteLock(lock, kLockWriting))
            state.kind = LockKind::CannotRead;
        else
            state.kind = LockKind::Writing;
        return state;
    default:
        KestLog(3, "Save store: %s cannot be read now (%s)", lock, ErrorText(outcome.error));
        state.kind = LockKind::CannotRead;
        return state;
    }
    state.kind = LockKind::Writing;
    for (int set = 0; set < 2; ++set)
        if (SameText(content, kLockMaking[set]))
        {
            state.kind = LockKind::BackingUp;
            state.making = set;
        }
    if (SameText(content, kLockBackingUp))
        state.kind = LockKind::BackingUp;
    if (SameText(content, kLockNotOfOneSave))
        state.kind = LockKind::NotOfOneSave;
    if (state.kind == LockKind::Writing && !content.empty() && !SameText(content, kLockWriting))
        KestLog(3, "Save store: %s holds nothing a save writes; the files are taken for those of a save that did "
                   "not finish", lock);
    return state;
}

// The content of each file of the save, as read and judged once.
struct FileContent
{
    const char* file;
    Shape shape;
    std::vector<uint8_t> content;
    int error;  // why it cannot be read now (Shape::CannotRead)
};

// Reads and judges every file of the save once.
std::vector<FileContent> ExamineAll(const char* savePath, const SaveFileSet* set)
{
    std::vector<FileContent> files;
    for (const char* file : FilesOf(savePath, set))
    {
        files.push_back(FileContent{file, Shape::Absent, {}, 0});
        files.back().shape = Examine(file, file, set, files.back().content, &files.back().error);
    }
    return files;
}

// What is wrong with a file that does not read whole, in words: "Inventory.xml is missing".
std::string WhatIsWrong(const FileContent& file)
{
    return std::string(file.file) + (file.shape == Shape::Absent ? " is missing" : " could not be read whole");
}

// The whole files whose backup of the given index does not hold their bytes yet (a file the save
// did not change keeps its backup); a file that is not there keeps none.
std::vector<const FileContent*> StaleBackups(const std::vector<FileContent>& files, int index)
{
    std::vector<const FileContent*> stale;
    for (const FileContent& each : files)
    {
        char backup[kComposedBytes];
        if (each.shape == Shape::Whole &&
            !(SaveFileStore::BackupFilePath(backup, sizeof(backup), each.file, index) &&
              HoldsBytes(FileSystem(), backup, FileLocationDocuments, each.content)))
            stale.push_back(&each);
    }
    return stale;
}

// Writes the given files' backups of that index.
bool WriteBackups(const std::vector<const FileContent*>& stale, int index)
{
    for (const FileContent* each : stale)
    {
        char backup[kComposedBytes];
        if (!SaveFileStore::BackupFilePath(backup, sizeof(backup), each->file, index) || !Replace(backup, each->content))
        {
            KestLog(4, "Save store: could not back up %s (%s)", each->file, ErrorText());
            return false;
        }
    }
    return true;
}

// Makes both sets of backups from the files as they are, every ".bk0" before any ".bk1", the lock
// naming the set being made; ends with the lock saying the files are being written. When a file
// of the save is not whole, or is missing beside backups of its own, the backups are left as they
// are: they are the last whole save, and backups of one save must never be mixed with those of
// another.
bool BackUpAll(const char* savePath, const SaveFileSet* set, const char* lock)
{
    const std::vector<FileContent> files = ExamineAll(savePath, set);
    bool whole = true;
    for (const FileContent& each : files)
    {
        if (each.shape == Shape::CannotRead)
            return false;
        whole = whole && (each.shape == Shape::Whole || (each.shape == Shape::Absent && !HasAnyBackup(each.file)));
    }
    if (!whole)
    {
        KestLog(3, "Save store: a file of %s is not whole; its backups are kept as they are", savePath);
        return WriteLock(lock, kLockWriting);
    }
    // A set that holds the files already is not made again, and its making is not named.
    for (int index = 0; index < 2; ++index)
    {
        const std::vector<const FileContent*> stale = StaleBackups(files, index);
        if (!stale.empty() && !(WriteLock(lock, kLockMaking[index]) && WriteBackups(stale, index)))
            return false;
    }
    return WriteLock(lock, kLockWriting);
}

// What a file goes back to in a repair: the bytes of its backup, or nothing when it had no backup
// at all (it was not there when that save began).
struct Target
{
    bool present = false;
    std::vector<uint8_t> content;
    std::string from;
};

// Looks for the set of backups every file goes back to: Whole with targets filled, NotWhole when
// there is none (a file the save always had without a whole backup), CannotRead when there may be
// one, but a backup it needs cannot be read now (unreadable names them). With `only` 0 or 1, only
// that set: it was made whole before the save began. Otherwise both sets were made from the same
// files and either backup of a file is that save's.
BackupFound FindWholeSet(const std::vector<FileContent>& files, const SaveFileSet* set, int only,
                         std::vector<Target>& targets, std::string* unreadable)
{
    targets.assign(files.size(), Target());
    bool any = false;
    std::string cannotRead;
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::string notNow;
        switch (FindWholeBackup(files[i].file, set, targets[i].content, &targets[i].from, &notNow, only))
        {
        case BackupFound::Whole:
            targets[i].present = true;
            any = true;
            continue;
        case BackupFound::CannotRead:
            cannotRead += (cannotRead.empty() ? "" : ", ") + notNow;
            continue;
        case BackupFound::NotWhole:
            break;
        }
        // A file without any backup was not there when the save began; the save file always was.
        if (i == 0 || HasAnyBackup(files[i].file))
            return BackupFound::NotWhole;
    }
    *unreadable = cannotRead;
    if (!cannotRead.empty())
        return BackupFound::CannotRead;
    return any ? BackupFound::Whole : BackupFound::NotWhole;
}

// Whether the two sets of backups hold the same bytes, file by file (an older lock that does not
// name the set being made leaves no doubt then).
bool SetsAgree(const std::vector<FileContent>& files)
{
    for (const FileContent& each : files)
    {
        std::vector<uint8_t> held[2];
        bool there[2] = {false, false};
        for (int index = 0; index < 2; ++index)
        {
            char backup[kComposedBytes];
            if (!SaveFileStore::BackupFilePath(backup, sizeof(backup), each.file, index))
                return false;
            FileReadOutcome outcome;
            if (!ReadBytes(backup, kMaxSaveBytes, held[index], &outcome))
            {
                if (outcome.result == FileReadMissing)
                    continue;
                return false;
            }
            there[index] = true;
        }
        if (there[0] != there[1] || held[0] != held[1])
            return false;
    }
    return true;
}

// Puts every file of the save back to its target. Every file that holds anything but its target
// is kept first, whether it reads or not (it may be the newer progress of a save that did not
// finish): a file whose bytes were read is copied aside and stays until its backup's bytes are
// renamed over it, so no moment leaves the name empty; what was not read (a file larger than any
// save, an empty one) and what is not a file (a folder, a link, a pipe) is moved aside by a rename,
// never copied or read. A file whose target is nothing is moved aside. cause names the file that
// set off the repair and why (or the cut save). False at the first step that fails (failed says
// which file and why, in words): each file is then either as it was or put back, and the lock
// stays for the next start.
bool RestoreTogether(const std::vector<FileContent>& files, const std::vector<Target>& targets, const char* cause,
                     const char* causeFile, SaveRepair* report, std::string* failed)
{
    KestFileSystem* fs = FileSystem();
    SaveRepair done;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const FileContent& current = files[i];
        const Target& target = targets[i];
        if (target.present ? current.shape == Shape::Whole && current.content == target.content
                           : current.shape == Shape::Absent)
            continue;
        const bool newer = current.shape == Shape::Whole;
        const char* what = newer ? "read whole, but holds a later save than the backups put back in its place"
                                 : nullptr;
        KeptAside kept;
        if (current.shape != Shape::Absent)
        {
            const bool copy = target.present && !current.content.empty() &&
                              fs->GetFileKind(current.file, FileLocationDocuments) == FileKindRegular;
            if (!KeepFileAside(fs, current.file, FileLocationDocuments, copy, what, nullptr, &kept))
            {
                *failed = (newer ? std::string(current.file) + " holds a later save than its backups"
                                 : WhatIsWrong(current)) +
                          ", and " + kept.whyNot;
                return false;
            }
        }
        if (target.present && !Replace(current.file, target.content))
        {
            *failed = std::string(current.file) + " could not be put back from its backups (" + ErrorText() + ")";
            return false;
        }
        const std::string& keptAs = kept.as;
        // Each file's own state, and what set the repair off when it was another file.
        const std::string own = current.shape == Shape::Absent ? "it was missing"
                                : newer                        ? "it was of a later save"
                                                               : "it did not read whole";
        const std::string because = !causeFile ? "; " + std::string(cause)
                                    : current.file != std::string(causeFile)
                                        ? "; the save is put back together because " + std::string(cause)
                                        : std::string();
        if (target.present)
            KestLog(2, "Save store: %s was restored from %s (%s%s)", current.file, target.from.c_str(), own.c_str(),
                    because.c_str());
        else
            KestLog(2, "Save store: %s was not there when the save restored began; it is kept aside (%s)",
                    current.file, cause);
        done.restored.push_back(current.file);
        if (newer)
            done.newerKeptAside.push_back(current.file);
        else if (current.shape != Shape::Absent)
            done.keptAside.push_back(current.file);
        if (!keptAs.empty())
            done.keptAs.emplace_back(current.file, keptAs);
    }
    if (report)
    {
        report->restored = done.restored;
        report->keptAside = done.keptAside;
        report->newerKeptAside = done.newerKeptAside;
        report->keptAs = done.keptAs;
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

// The files' bytes as they stand, for their readers (a file that reads, whole or not).
void GiveAsTheyStand(const std::vector<FileContent>& files, SaveFileContents* contents)
{
    if (!contents)
        return;
    contents->files.clear();
    for (const FileContent& each : files)
    {
        SaveFileContents::File file;
        file.name = each.file;
        file.present = each.shape == Shape::Whole || each.shape == Shape::Incomplete;
        if (file.present)
            file.content = each.content;
        contents->files.push_back(std::move(file));
    }
}

// The bytes the files were put back to, for their readers.
void GivePutBack(const std::vector<FileContent>& files, const std::vector<Target>& targets, SaveFileContents* contents)
{
    if (!contents)
        return;
    contents->files.clear();
    for (size_t i = 0; i < files.size(); ++i)
    {
        SaveFileContents::File file;
        file.name = files[i].file;
        file.present = targets[i].present;
        file.content = targets[i].content;
        contents->files.push_back(std::move(file));
    }
}

// What the start answers for files read as they stand: 1 when the save file reads, 0 when there
// is none (a new player, or a slot that starts anew).
int AnswerAsTheyStand(const std::vector<FileContent>& files)
{
    return files.front().shape == Shape::Whole || files.front().shape == Shape::Incomplete ? 1 : 0;
}

// A file missing without any backup beside files of the save that are there starts its part of
// the progress anew: said (a new player, with none of the files, is not told anything).
void SayWhatStartsAnew(const std::vector<FileContent>& files, SaveRepair* report)
{
    // Every save writes all of its files, the slot first. A folder holds a save when its slot is
    // there, or every file but one is: a file gone from it is a part of the progress lost. A new
    // player's folder, or one that holds only some part made elsewhere, is not told anything.
    size_t absent = 0;
    for (const FileContent& each : files)
        absent += each.shape == Shape::Absent ? 1 : 0;
    const bool holdsASave = files.front().shape != Shape::Absent || absent == 1;
    if (!holdsASave || absent == files.size())
        return;
    for (const FileContent& each : files)
    {
        if (each.shape != Shape::Absent || HasAnyBackup(each.file))
            continue;
        if (report && std::find(report->startedAnew.begin(), report->startedAnew.end(), each.file) !=
                          report->startedAnew.end())
            continue;
        KestLog(3, "ERROR: %s is missing and has no backup; that part of the progress starts anew", each.file);
        if (report)
            report->startedAnew.push_back(each.file);
    }
}

// The set of backups a repair may use, from what the lock says: -1 either (both were made from the
// same files), 0 or 1 only that one (the other was being made). known is false when that cannot be
// told (an older lock that does not name the set it was making, and sets that differ, or a ".bk0"
// that cannot be read now: unreadable then names it).
int BackupSetToUse(const std::vector<FileContent>& files, const LockState& state, bool* known,
                   std::string* unreadable)
{
    *known = true;
    if (state.kind != LockKind::BackingUp)
        return -1;
    if (state.making >= 0)
        return 1 - state.making;
    if (SetsAgree(files))
        return -1;
    // Every ".bk0" is made before any ".bk1": a whole file whose ".bk0" does not hold it shows the
    // ".bk0" set was being made. One that cannot be read now shows nothing.
    for (const FileContent& each : files)
    {
        char backup[kComposedBytes];
        if (each.shape != Shape::Whole || !SaveFileStore::BackupFilePath(backup, sizeof(backup), each.file, 0))
            continue;
        std::vector<uint8_t> held;
        FileReadOutcome outcome;
        if (!ReadBytes(backup, kMaxSaveBytes, held, &outcome) && outcome.result == FileReadFailed)
        {
            *unreadable = CannotReadWords(backup, outcome.error);
            break;
        }
        if (held != each.content || outcome.result != FileReadWhole)
            return 1;
    }
    *known = false;
    return -1;
}

// Without a whole set of backups: each file that does not read whole is kept aside (an incomplete
// one is copied and read for what it holds, anything else moved: that part of the progress starts
// anew). False when anything could not be kept (failed says which and why).
bool KeepWhatDoesNotRead(std::vector<FileContent>& files, SaveRepair* report, std::string* failed)
{
    KestFileSystem* fs = FileSystem();
    for (FileContent& each : files)
    {
        if (each.shape == Shape::Whole || (each.shape == Shape::Absent && !HasAnyBackup(each.file)))
            continue;
        KeptAside kept;
        if (each.shape == Shape::Incomplete)
        {
            if (!KeepFileAside(fs, each.file, FileLocationDocuments, true, "reads, but parts of it are missing",
                               nullptr, &kept))
            {
                *failed = std::string(each.file) + " reads, but parts of it are missing, and " + kept.whyNot;
                return false;
            }
            KestLog(3, "Save store: %s has no backup that reads whole; it is read as it stands", each.file);
            if (report)
                report->readAsTheyStand.push_back(each.file);
        }
        else if (each.shape == Shape::Absent)
        {
            KestLog(3, "ERROR: %s is missing and none of its backups reads whole; that part of the progress "
                       "starts anew", each.file);
            if (report)
                report->startedAnew.push_back(each.file);
        }
        else
        {
            if (!KeepFileAside(fs, each.file, FileLocationDocuments, false, nullptr, nullptr, &kept))
            {
                *failed = WhatIsWrong(each) + ", and " + kept.whyNot;
                return false;
            }
            KestLog(3, "Save store: %s has no backup that reads whole; that part of the progress starts anew",
                    each.file);
            each.content.clear();
            each.shape = Shape::Absent;
            if (report)
            {
                report->keptAside.push_back(each.file);
                report->startedAnew.push_back(each.file);
            }
        }
        if (report && !kept.as.empty())
            report->keptAs.emplace_back(each.file, kept.as);
    }
    return true;
}

// One start's preparation of the files of a save for their readers (SaveFileStore::PrepareLoad),
// in the steps a start takes: what the lock says, every file read and judged once, then the files
// read as they stand, put back together from a set of backups of one save, or, without such a
// set, what reads read and what does not kept aside; or everything left as it is.
class LoadPreparation
{
public:
    LoadPreparation(const char* savePath, const SaveFileSet* set, SaveRepair& repair, SaveFileContents* contents)
        : m_SavePath(savePath), m_Set(set), m_Repair(repair), m_Contents(contents)
    {
    }

    int Run()
    {
        if (m_Contents)
            m_Contents->files.clear();
        if (!FileSystem() || !SaveFileStore::LockFilePath(m_Lock, sizeof(m_Lock), m_SavePath))
            return -1;
        // What the last save left: finished (no lock), cut while making a set of backups (the files
        // are untouched) or cut while writing the files (they may be of two saves).
        m_LockState = ReadLock(m_Lock);
        if (m_LockState.kind == LockKind::CannotRead)
        {
            m_Repair.reason = std::string("the lock of ") + m_SavePath + " cannot be read";
            return -1;
        }
        m_Files = ExamineAll(m_SavePath, m_Set);
        for (const FileContent& each : m_Files)
            if (each.shape == Shape::CannotRead)
                return LeaveAsTheyStand(std::string(each.file) + " cannot be read now: " + ErrorText(each.error));
        const FileContent* damaged = FirstNotWhole();
        if (!WasCut() && !damaged)
        {
            SayWhatStartsAnew(m_Files, &m_Repair);
            return ReadAsTheyStand();
        }
        m_Why = WasCut() ? std::string("the last save was not finished") : WhatIsWrong(*damaged);
        m_Cause = WasCut() ? nullptr : damaged->file;
        m_Repair.reason = m_Why;
        return PutBackFromBackups();
    }

private:
    bool WasCut() const
    {
        return m_LockState.kind == LockKind::Writing || m_LockState.kind == LockKind::NotOfOneSave;
    }

    // The first file that is damaged, incomplete or missing beside backups of its own; null when none.
    const FileContent* FirstNotWhole() const
    {
        const FileContent* first = nullptr;
        for (const FileContent& each : m_Files)
        {
            const bool missing = each.shape == Shape::Absent && HasAnyBackup(each.file);
            if (missing)
                KestLog(3, "Save store: %s is missing, but its backups are there", each.file);
            if (!first && (missing || each.shape == Shape::Damaged || each.shape == Shape::Incomplete))
                first = &each;
        }
        return first;
    }

    // Nothing is changed and nothing is judged on what could not be read: the readers get what
    // could be read, for a run that saves nothing over the files, and the next start tries again.
    int LeaveAsTheyStand(const std::string& reason)
    {
        m_Repair.reason = reason;
        KestLog(3, "Save store: %s; the files of %s are left as they are, nothing is saved over them in this run, "
                   "and the next start tries again", reason.c_str(), m_SavePath);
        GiveAsTheyStand(m_Files, m_Contents);
        return -1;
    }

    // The files read as they stand: 1 when the save file reads, 0 when there is none.
    int ReadAsTheyStand()
    {
        GiveAsTheyStand(m_Files, m_Contents);
        return AnswerAsTheyStand(m_Files);
    }

    // Backups of one save that read whole: every file goes back to them together. The lock is on
    // the disk before anything moves, so a repair that is cut is made again by the next start.
    int PutBackFromBackups()
    {
        bool setKnown = true;
        std::string notNow;
        const int usable = BackupSetToUse(m_Files, m_LockState, &setKnown, &notNow);
        if (!setKnown && !notNow.empty())
            return LeaveAsTheyStand(m_Why + ", and which of its backups are whole cannot be told: " + notNow +
                                    " cannot be read now");
        if (!setKnown)
        {
            KestLog(3, "Save store: %s; which of its backups are whole cannot be told, and nothing is changed",
                    m_Why.c_str());
            GiveAsTheyStand(m_Files, m_Contents);
            return -1;
        }
        std::vector<Target> targets;
        std::string unreadable;
        switch (FindWholeSet(m_Files, m_Set, usable, targets, &unreadable))
        {
        case BackupFound::NotWhole:
            return ReadWithoutAWholeSet();
        case BackupFound::CannotRead:
            // They may be whole: never taken for missing or damaged, never written over.
            return LeaveAsTheyStand(m_Why + ", and backups needed to put it back cannot be read now: " + unreadable);
        case BackupFound::Whole:
            break;
        }
        if (m_LockState.kind == LockKind::None && !WriteLock(m_Lock, kLockWriting))
        {
            m_Repair.reason = std::string(m_Lock) + " could not be written (" + ErrorText() + ")";
            return -1;
        }
        std::string failed;
        if (!RestoreTogether(m_Files, targets, m_Why.c_str(), m_Cause, &m_Repair, &failed))
        {
            // The lock and the backups stay, and the next start puts the files back again. One
            // thing is said: the file that failed, and why.
            KestLog(3, "Save store: %s, so %s and the files saved with it are not read; the next start tries again",
                    failed.c_str(), m_SavePath);
            m_Repair.reason = failed;
            return -1;
        }
        GivePutBack(m_Files, targets, m_Contents);
        return targets.front().present ? 1 : 0;
    }

    // No set of backups of one save reads whole. A file that does not read whole with a backup of
    // its own that does, or may (one that cannot be read now), is never started anew: it would be
    // saved over that backup. Otherwise what reads is read as it stands, and what does not is kept
    // aside and its part starts anew.
    int ReadWithoutAWholeSet()
    {
        for (const FileContent& each : m_Files)
        {
            if (each.shape == Shape::Whole)
                continue;
            std::vector<uint8_t> backup;
            std::string unreadable;
            switch (FindWholeBackup(each.file, m_Set, backup, nullptr, &unreadable))
            {
            case BackupFound::Whole:
                KestLog(3, "Save store: %s; %s has a whole backup, but the files of the save have no set of backups "
                           "that reads whole: nothing is changed", m_Why.c_str(), each.file);
                return LeaveAsTheyStand(m_Why + ", and its backups are not of one save");
            case BackupFound::CannotRead:
                return LeaveAsTheyStand(WhatIsWrong(each) + ", and its backups cannot be read now: " + unreadable);
            case BackupFound::NotWhole:
                break;
            }
        }
        KestLog(3, "Save store: %s; %s has no set of backups that reads whole, and its files are read as they stand",
                m_Why.c_str(), m_SavePath);
        std::string failed;
        if (!KeepWhatDoesNotRead(m_Files, &m_Repair, &failed))
            return LeaveAsTheyStand(failed);
        SayWhatStartsAnew(m_Files, &m_Repair);
        if (!KeepTheBackupsOfOneSave())
        {
            GiveAsTheyStand(m_Files, m_Contents);
            return -1;
        }
        return ReadAsTheyStand();
    }

    // A cut save's files that read may be of two saves: the backups, which are of one, are kept as
    // they are (the lock says so) until a save of this run finishes. False when the lock could not
    // say so.
    bool KeepTheBackupsOfOneSave()
    {
        size_t read = 0;
        for (const FileContent& each : m_Files)
            read += each.shape == Shape::Whole || each.shape == Shape::Incomplete ? 1 : 0;
        if (!WasCut() || read <= 1)
            return true;
        m_Repair.mayBeOfTwoSaves = true;
        bool backupsToKeep = false;
        for (const FileContent& each : m_Files)
        {
            std::vector<uint8_t> backup;
            if (!backupsToKeep && FindWholeBackup(each.file, m_Set, backup, nullptr) != BackupFound::NotWhole)
                backupsToKeep = true;
        }
        KestLog(3, "Save store: the files of %s may be of two saves%s", m_SavePath,
                backupsToKeep ? "; their backups are kept as they are until a save finishes" : "");
        return !backupsToKeep || m_LockState.kind == LockKind::NotOfOneSave || WriteLock(m_Lock, kLockNotOfOneSave);
    }

    const char* m_SavePath;
    const SaveFileSet* m_Set;
    SaveRepair& m_Repair;
    SaveFileContents* m_Contents;
    char m_Lock[kComposedBytes] = {};
    LockState m_LockState;
    std::vector<FileContent> m_Files;
    // Why the files are put back ("the last save was not finished", "<file> is missing"), and the
    // file that set that off (null for a cut save).
    std::string m_Why;
    const char* m_Cause = nullptr;
};
} // namespace

const SaveFileContents::File* SaveFileContents::Find(const char* name) const
{
    if (!name)
        return nullptr;
    for (const File& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}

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
    if (!ReadBytes(source, kMaxSaveBytes, data))
        return 0;
    return WriteWhole(destination, data) ? 1 : 0;
}

int SaveFileStore::ReadFile(const char* name, std::vector<uint8_t>& content)
{
    switch (Examine(name, name, nullptr, content))
    {
    case Shape::Absent:
        return 0;
    case Shape::Whole:
        return 1;
    default:
        content.clear();
        return -1;
    }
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
    switch (ReadLock(lock).kind)
    {
    case LockKind::Writing:
    case LockKind::NotOfOneSave:
        // A save that did not finish: the backups still hold the last save that was whole when
        // it began, and the files may be parts of two saves: the backups are kept.
        return 1;
    case LockKind::CannotRead:
        KestLog(4, "Save store: the lock of %s cannot be read; not saving", savePath);
        return 0;
    case LockKind::None:
    case LockKind::BackingUp:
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

bool SaveFileStore::IsSaveOnDisk(const char* savePath,
                                 const std::vector<std::pair<std::string, const std::vector<uint8_t>*>>& files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || files.empty() || !LockFilePath(lock, sizeof(lock), savePath) ||
        fs->GetFileKind(lock, FileLocationDocuments) != FileKindAbsent)
        return false;
    for (const std::pair<std::string, const std::vector<uint8_t>*>& file : files)
    {
        if (!HoldsBytes(fs, file.first, FileLocationDocuments, *file.second))
            return false;
        // Anything but a file at a backup's name (a link, a folder) is put right by the save.
        for (int index = 0; index < 2; ++index)
        {
            char backup[kComposedBytes];
            if (!BackupFilePath(backup, sizeof(backup), file.first.c_str(), index) ||
                fs->GetFileKind(backup, FileLocationDocuments) != FileKindRegular)
                return false;
        }
    }
    return true;
}

int SaveFileStore::Recover(const char* savePath)
{
    std::vector<uint8_t> backup;
    if (FindWholeBackup(savePath, nullptr, backup, nullptr) != BackupFound::Whole)
        return 0;
    return Replace(savePath, backup) ? 1 : 0;
}

int SaveFileStore::PrepareLoad(const char* savePath, const SaveFileSet* set, SaveRepair* report,
                               SaveFileContents* contents)
{
    SaveRepair unused;
    return LoadPreparation(savePath, set, report ? *report : unused, contents).Run();
}

int SaveFileStore::EndLoad(const char* savePath, const SaveFileSet* files)
{
    KestFileSystem* fs = FileSystem();
    char lock[kComposedBytes];
    if (!fs || !LockFilePath(lock, sizeof(lock), savePath))
        return 0;
    const LockKind kind = ReadLock(lock).kind;
    // Files that may be of two saves never become the backups: those stay until a save finishes.
    if (kind == LockKind::None || kind == LockKind::NotOfOneSave)
        return 1;
    // The files were read whole: they become the backups, and only then does the lock go,
    // so an interruption here leaves the lock and readable files.
    if (!BackUpAll(savePath, files, lock))
        return 0;
    return RemoveLock(lock) ? 1 : 0;
}
