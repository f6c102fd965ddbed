#pragma once
// Recoverable rewrites of save files in the Documents location.
//
// Before a save the current save file is copied to two backups (".bk0", ".bk1")
// and a lock file is created; after the save the lock is removed. A lock found
// at load time means the last save never finished: the save is restored from
// the backups when they agree. Each save file has its own lock file
// ("<name>_lock.txt" beside it), so saves of different files never share one.
//
// Caller contract: write the save only when BeginSave answers 1 (anything else
// is a failed save and must be reported as one), then call EndSave; read the
// save only when PrepareLoad answers 1, and call EndLoad after a successful read.

#include <cstddef>

class SaveFileStore
{
public:
    /// 1 when the save may be written; 0 when it must not (backups or lock could not be made).
    static int BeginSave(const char* savePath);
    /// 1 when the lock was removed; 0 when there was none or it could not be removed.
    static int EndSave(const char* savePath);
    /// 1 when a save file is there to be read (restored from the backups when the last save was cut short).
    /// 0 when the backups agree but the save could not be rewritten from them: the lock and the
    /// backups stay, so a later start restores it. Only unusable backups let a save under a lock be
    /// read as it stands.
    static int PrepareLoad(const char* savePath);
    /// 1 when the save file was rewritten from two identical, non-empty backups.
    static int Recover(const char* savePath);
    /// Whole-file copy within Documents, checked end to end; 1 on success.
    static int CopyFile(const char* source, const char* destination);
    /// After a successful read: a save read while a lock remained is known to be whole, so it
    /// becomes the new backup pair and the lock is removed. Answers 1, or 0 when that failed.
    static int EndLoad(const char* savePath);

    /// The save's lock file; 0 when the path cannot be formed.
    static int LockFilePath(char* out, size_t outSize, const char* savePath);
    /// The save's backup 0 or 1; 0 for another index or when the path cannot be formed.
    static int BackupFilePath(char* out, size_t outSize, const char* savePath, int index);
};
