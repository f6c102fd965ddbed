#pragma once
// Recoverable rewrites of save files in the Documents location.
//
// Before a save a lock file is created and the current save file (and each file
// saved with it) is copied to two backups (".bk0", ".bk1"); after the save the
// lock is removed, and that removal is the moment the save is complete. A lock
// found at load time means the last save never finished: every file is put back
// from backups of one save that read whole. Each save file has its own lock file
// ("<name>_lock.txt" beside it), so saves of different files never share one.
//
// Caller contract: write the save only when BeginSave answers 1 (anything else
// is a failed save and must be reported as one), then call EndSave; read the
// save only when PrepareLoad answers 1, and call EndLoad after a successful read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The files one save writes together under its lock, and how to tell a whole one. Each file has
/// its own backups; after a save that did not finish, or when the save file is damaged, all of
/// them are restored together from backups that read whole, so they never hold the progress of
/// different saves.
struct SaveFileSet
{
    /// How the content reads as that file (named as given to the store): kWhole, kIncomplete (it
    /// reads, but parts every save has are missing or renamed) or kDamaged (it cannot be read).
    /// Null: any content that is not empty is whole.
    int (*readsWhole)(const char* name, const std::vector<uint8_t>& content) = nullptr;
    enum { kDamaged = 0, kWhole = 1, kIncomplete = 2 };
    /// The other files the save writes under the same lock.
    const char* const* companions = nullptr;
    size_t companionCount = 0;
};

/// What a start did to the files of a save before they were read, for the player to be told.
struct SaveRepair
{
    /// Why the files were put back or kept aside ("the last save was not finished", "<file> could
    /// not be read whole"); empty when nothing was done.
    std::string reason;
    /// The files put back from their backups.
    std::vector<std::string> restored;
    /// The damaged files whose bytes were kept aside (as "<name>.unreadable…").
    std::vector<std::string> keptAside;
    /// The files that read whole but were of another save than the backups put back (the newer
    /// progress of a save that did not finish, or saved after the backups): kept aside the same way.
    std::vector<std::string> newerKeptAside;
    /// The damaged files read for what they hold (no backup read whole).
    std::vector<std::string> readAsTheyStand;
    /// The files whose part of the progress starts anew: damaged or missing, with no backup that
    /// reads whole (the damaged bytes are kept aside), also a file missing without any backup
    /// beside files of the save that are there.
    std::vector<std::string> startedAnew;
    /// Each file kept aside and the name it is kept under.
    std::vector<std::pair<std::string, std::string>> keptAs;
    /// The last save was cut and no set of backups of one save reads whole: the files are read as
    /// they stand and may be of two moments (two saves). The backups are kept as they are until a
    /// save of this run finishes.
    bool mayBeOfTwoSaves = false;

    bool IsEmpty() const
    {
        return restored.empty() && keptAside.empty() && newerKeptAside.empty() && readAsTheyStand.empty() &&
               startedAnew.empty() && !mayBeOfTwoSaves;
    }
};

/// The files of a save as the start read and judged them, held for their readers: the store reads
/// each file from the disk once, and the readers parse these bytes (they never read, move or
/// replace a file of the save themselves).
struct SaveFileContents
{
    struct File
    {
        std::string name;
        /// False: there is nothing to read (a new player's part, or one that starts anew).
        bool present = false;
        std::vector<uint8_t> content;
    };
    std::vector<File> files;

    /// The file's entry; null when it was not prepared.
    const File* Find(const char* name) const;
};

class SaveFileStore
{
public:
    /// 1 when the save may be written; 0 when it must not (backups or lock could not be made).
    /// The lock is written first; then every file is copied to its ".bk0", then every file to its
    /// ".bk1", the lock naming the set being made, so that one set is always whole and of
    /// one save (a backup that holds the file's bytes already is not written again).
    /// When a file is not whole, or is missing beside backups of its own, no backup is made (the
    /// old ones are the last whole save).
    /// Backups and lock are on the disk before it answers 1.
    static int BeginSave(const char* savePath, const SaveFileSet* files = nullptr);
    /// Puts every file of the save on the disk, then removes the lock: the save is complete from
    /// here on. 1 when the lock was removed; 0 when there was none or it could not be removed.
    static int EndSave(const char* savePath, const SaveFileSet* files = nullptr);
    /// 1 when a save file is there to be read; 0 when there is none (a new player); -1 when the
    /// files must be left as they are (one of them, or a backup the start needs, cannot be read
    /// now; or they could not be restored or kept aside): then nothing may be saved over them, the
    /// report's reason says which file and why, and the next start tries again. A backup that
    /// cannot be read now is never taken for missing or damaged.
    /// Every file of the save is read once and judged. A lock left by a save that did not finish,
    /// or any one file that does not read whole (damaged, incomplete, or missing beside backups of
    /// its own), puts every file back from the backups of one save that read whole: each file that
    /// holds anything but its backup is kept aside first (a copy, or the thing itself when it is
    /// not a file), the backup's bytes are renamed over it, and the lock is on the disk before
    /// anything moves, so a repair that is cut is made again by the next start. While a set of
    /// backups was being made (the lock names it), only the other set is used. Without such
    /// backups: a file with a whole backup of its own, or one it cannot read now, leaves
    /// everything as it is (-1); otherwise
    /// each file that does not read whole is kept aside (an incomplete one is copied and read for
    /// what it holds; any other starts anew), and so are its backups that do not read whole. The
    /// report, when given, says what was done; contents, when given, receives the bytes each
    /// file's reader is to read (also with -1: what could be read, for a run that is not saved).
    static int PrepareLoad(const char* savePath, const SaveFileSet* files = nullptr, SaveRepair* report = nullptr,
                           SaveFileContents* contents = nullptr);
    /// Reads a whole Documents file that is no save's: 1 read, 0 there is none, -1 it is not a
    /// regular file or cannot be read (a link is never followed).
    static int ReadFile(const char* name, std::vector<uint8_t>& content);
    /// 1 when the save file was rewritten from a backup that reads whole (non-empty without a check).
    static int Recover(const char* savePath);
    /// Whole-file copy within Documents, checked end to end and put on the disk; 1 on success.
    static int CopyFile(const char* source, const char* destination);
    /// After a successful read: files read while a lock remained are known to be the last whole
    /// ones, so they become the new backups and the lock is removed. Answers 1, or 0 when that failed.
    static int EndLoad(const char* savePath, const SaveFileSet* files = nullptr);
    /// True when a save of these files (name and bytes each) is on the disk already: no save is
    /// under way (there is no lock), each file is a regular file holding exactly its bytes, and its
    /// ".bk0" and ".bk1" are regular files. Such a save need not be written: the files are whole,
    /// and the backups keep the save before them.
    static bool IsSaveOnDisk(const char* savePath, const std::vector<std::pair<std::string, const std::vector<uint8_t>*>>& files);

    /// The save's lock file; 0 when the path cannot be formed.
    static int LockFilePath(char* out, size_t outSize, const char* savePath);
    /// The save's backup 0 or 1; 0 for another index or when the path cannot be formed.
    static int BackupFilePath(char* out, size_t outSize, const char* savePath, int index);
};
