#pragma once
// Recoverable rewrites of save files in the Documents location.
//
// Before a save the current save file (and each file saved with it) is copied to
// two backups (".bk0", ".bk1") and a lock file is created; after the save the
// lock is removed, and that removal is the moment the save is complete. A lock
// found at load time means the last save never finished: every file is put back
// from a backup that reads whole. Each save file has its own lock file
// ("<name>_lock.txt" beside it), so saves of different files never share one.
//
// Caller contract: write the save only when BeginSave answers 1 (anything else
// is a failed save and must be reported as one), then call EndSave; read the
// save only when PrepareLoad answers 1, and call EndLoad after a successful read.

#include <cstddef>
#include <cstdint>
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

class SaveFileStore
{
public:
    /// 1 when the save may be written; 0 when it must not (backups or lock could not be made).
    /// Only files that read whole are copied to their backups (a damaged one keeps the old ones);
    /// backups and lock are on the disk before it answers 1.
    static int BeginSave(const char* savePath, const SaveFileSet* files = nullptr);
    /// Puts every file of the save on the disk, then removes the lock: the save is complete from
    /// here on. 1 when the lock was removed; 0 when there was none or it could not be removed.
    static int EndSave(const char* savePath, const SaveFileSet* files = nullptr);
    /// 1 when a whole save file is there to be read; 0 when there is none (a new player);
    /// -1 when it must be left unread (it cannot be read, or could not be restored or moved aside):
    /// then nothing may be saved over it.
    /// A lock left by a save that did not finish puts every file back from its whole backups. A
    /// save file that does not read whole is kept aside (KeepFileAside) and, with the other files,
    /// restored from whole backups (each other file that holds anything but its backup is kept
    /// aside first); without any it is as if there were no save. A save that reads but is
    /// incomplete is treated the same way, except that without whole backups it is read as it
    /// stands (a copy is kept aside).
    static int PrepareLoad(const char* savePath, const SaveFileSet* files = nullptr);
    /// 1 when the save file was rewritten from a backup that reads whole (non-empty without a check).
    static int Recover(const char* savePath);
    /// Whole-file copy within Documents, checked end to end and put on the disk; 1 on success.
    static int CopyFile(const char* source, const char* destination);
    /// After a successful read: files read while a lock remained are known to be the last whole
    /// ones, so they become the new backups and the lock is removed. Answers 1, or 0 when that failed.
    static int EndLoad(const char* savePath, const SaveFileSet* files = nullptr);

    /// The save's lock file; 0 when the path cannot be formed.
    static int LockFilePath(char* out, size_t outSize, const char* savePath);
    /// The save's backup 0 or 1; 0 for another index or when the path cannot be formed.
    static int BackupFilePath(char* out, size_t outSize, const char* savePath, int index);
};
