// The save-file store: backups, the lock file and recovery, with a file system
// that cuts a save short after any single operation.

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "Support/FaultFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace
{
const char* kSave = "SaveSlot0.xml";

// The game's save: store transaction around writing the document (in two writes).
bool GameSave(const std::string& content, const char* path = kSave)
{
    if (SaveFileStore::BeginSave(path) != 1)
        return false;
    KestFileSystem* fs = GetMainFileSystem();
    FileHandle h = fs->Open(path, OpenModeWrite, FileLocationDocuments, 1);
    if (!h)
        return false;
    size_t half = content.size() / 2;
    bool ok = fs->Write(content.data(), 1, half, &h) == half;
    ok = ok && fs->Write(content.data() + half, 1, content.size() - half, &h) == content.size() - half;
    ok = (fs->Close(&h) == 0) && ok;
    return ok && SaveFileStore::EndSave(path) == 1;
}

class SaveFileStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { m_PreviousMain = SetMainFileSystem(nullptr); }
    void TearDown() override { SetMainFileSystem(m_PreviousMain); }

    /// A fresh start of the program over the same folder.
    KestRootedFileSystem* Start(KestTempDir& dir)
    {
        m_Disk.reset(new KestRootedFileSystem(dir.Path()));
        m_Disk->Init();
        SetMainFileSystem(m_Disk.get());
        return m_Disk.get();
    }

    std::unique_ptr<KestRootedFileSystem> m_Disk;
    KestFileSystem* m_PreviousMain = nullptr;
};

const std::string kOlder(200, 'e');
const std::string kOld = "<SaveSlot>" + std::string(300, 'o') + "</SaveSlot>";
const std::string kNew = "<SaveSlot>" + std::string(500, 'n') + "</SaveSlot>";
} // namespace

TEST(SaveFileStorePaths, BackupsAndLockSitBesideTheSave)
{
    struct Case
    {
        const char* save;
        const char* backup0;
        const char* backup1;
        const char* lock;
    } cases[] = {
        {"SaveSlot0.xml", "SaveSlot0.bk0", "SaveSlot0.bk1", "SaveSlot0_lock.txt"},
        {"Saves/Slot.v2.xml", "Saves/Slot.v2.bk0", "Saves/Slot.v2.bk1", "Saves/Slot.v2_lock.txt"},
        {"a.b\\Inventory", "a.b\\Inventory.bk0", "a.b\\Inventory.bk1", "a.b\\Inventory_lock.txt"},
        {"Device01:dir/S.xml", "Device01:dir/S.bk0", "Device01:dir/S.bk1", "Device01:dir/S_lock.txt"},
    };
    for (const Case& c : cases)
    {
        char out[260];
        ASSERT_EQ(SaveFileStore::BackupFilePath(out, sizeof(out), c.save, 0), 1) << c.save;
        EXPECT_STREQ(out, c.backup0);
        ASSERT_EQ(SaveFileStore::BackupFilePath(out, sizeof(out), c.save, 1), 1) << c.save;
        EXPECT_STREQ(out, c.backup1);
        ASSERT_EQ(SaveFileStore::LockFilePath(out, sizeof(out), c.save), 1) << c.save;
        EXPECT_STREQ(out, c.lock);
        EXPECT_EQ(SaveFileStore::BackupFilePath(out, sizeof(out), c.save, 2), 0);
    }
    char out[260];
    std::string tooLong(300, 'x');
    EXPECT_EQ(SaveFileStore::LockFilePath(out, sizeof(out), (tooLong + ".xml").c_str()), 0);
    EXPECT_EQ(SaveFileStore::LockFilePath(out, sizeof(out), "dir/"), 0);
    EXPECT_EQ(SaveFileStore::LockFilePath(out, 8, "SaveSlot0.xml"), 0);  // would be cut
}

TEST_F(SaveFileStoreTest, FirstSaveMakesNoBackupsAndRemovesItsLock)
{
    KestTempDir dir;
    Start(dir);
    EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 0);
    ASSERT_EQ(SaveFileStore::BeginSave(kSave), 1);
    EXPECT_TRUE(KestFileExists(dir / "SaveSlot0_lock.txt"));
    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0.bk0"));
    ASSERT_TRUE(KestWriteFile(dir / kSave, kOld));
    EXPECT_EQ(SaveFileStore::EndSave(kSave), 1);
    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));
    EXPECT_EQ(SaveFileStore::EndSave(kSave), 0);  // no lock left to remove
    EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1);

    ASSERT_TRUE(GameSave(kNew));
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk0"), kOld);
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk1"), kOld);
    EXPECT_EQ(KestReadFile(dir / kSave), kNew);
}

TEST_F(SaveFileStoreTest, AnUnfinishedSaveIsRestoredUntilAReadSucceeds)
{
    KestTempDir dir;
    Start(dir);
    ASSERT_TRUE(GameSave(kOld));
    ASSERT_EQ(SaveFileStore::BeginSave(kSave), 1);
    ASSERT_TRUE(KestWriteFile(dir / kSave, kNew.substr(0, 40)));  // cut short, no EndSave

    Start(dir);
    EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1);
    EXPECT_EQ(KestReadFile(dir / kSave), kOld);
    EXPECT_TRUE(KestFileExists(dir / "SaveSlot0_lock.txt"));

    // A further save while the lock is there keeps the backups of the last whole save.
    ASSERT_TRUE(KestWriteFile(dir / kSave, kNew.substr(0, 40)));
    EXPECT_EQ(SaveFileStore::BeginSave(kSave), 1);
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk0"), kOld);
    EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1);
    EXPECT_EQ(KestReadFile(dir / kSave), kOld);

    EXPECT_EQ(SaveFileStore::EndLoad(kSave), 1);
    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));
    EXPECT_EQ(SaveFileStore::EndLoad(kSave), 1);
}

TEST_F(SaveFileStoreTest, EachSaveFileHasItsOwnLock)
{
    KestTempDir dir;
    Start(dir);
    ASSERT_TRUE(GameSave(kOlder, "SaveSlot0.xml"));
    ASSERT_TRUE(GameSave(kOld, "SaveSlot1.xml"));
    ASSERT_EQ(SaveFileStore::BeginSave("SaveSlot1.xml"), 1);  // slot 1 is cut short here

    ASSERT_TRUE(GameSave(kOld, "SaveSlot0.xml"));
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk0"), kOlder);  // slot 0 still made its backups
    ASSERT_TRUE(GameSave(kNew, "SaveSlot0.xml"));
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk1"), kOld);
    EXPECT_TRUE(KestFileExists(dir / "SaveSlot1_lock.txt"));
    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));
}

TEST_F(SaveFileStoreTest, BackupsThatDisagreeDoNotThrowAwayTheSave)
{
    KestTempDir dir;
    Start(dir);
    ASSERT_TRUE(GameSave(kOld));
    ASSERT_TRUE(GameSave(kNew));
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.bk1", kOld.substr(0, 20)));
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0_lock.txt", ""));

    KestTestLog log;
    EXPECT_EQ(SaveFileStore::Recover(kSave), 0);
    EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1);
    EXPECT_EQ(KestReadFile(dir / kSave), kNew);
    // Once the game has read it whole, it becomes the backup pair again.
    EXPECT_EQ(SaveFileStore::EndLoad(kSave), 1);
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk0"), kNew);
    EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk1"), kNew);
    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));

    // Empty backups restore nothing either.
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.bk0", ""));
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.bk1", ""));
    EXPECT_EQ(SaveFileStore::Recover(kSave), 0);
    EXPECT_EQ(KestReadFile(dir / kSave), kNew);
}

TEST_F(SaveFileStoreTest, ShortReadsAndWritesFailTheSave)
{
    for (bool shortReads : {true, false})
    {
        KestTempDir dir;
        KestRootedFileSystem* disk = Start(dir);
        ASSERT_TRUE(GameSave(kOld));
        FaultFileSystem fault(disk);
        fault.m_ShortReads = shortReads;
        fault.m_ShortWrites = !shortReads;
        SetMainFileSystem(&fault);
        KestTestLog log;
        EXPECT_EQ(SaveFileStore::BeginSave(kSave), 0) << (shortReads ? "short read" : "short write");
        EXPECT_TRUE(log.Contains(shortReads ? "short read" : "short write"));
        EXPECT_EQ(SaveFileStore::CopyFile(kSave, "copy.xml"), 0);
        SetMainFileSystem(disk);
        EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));  // no save may follow
        EXPECT_EQ(KestReadFile(dir / kSave), kOld);
        EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1);
    }
}

TEST_F(SaveFileStoreTest, ASaveThatCannotBeRestoredIsNotReadAndStaysRecoverable)
{
    for (bool fullDisk : {false, true})
    {
        const char* what = fullDisk ? "full disk" : "short write";
        KestTempDir dir;
        KestRootedFileSystem* disk = Start(dir);
        ASSERT_TRUE(GameSave(kOld));
        ASSERT_EQ(SaveFileStore::BeginSave(kSave), 1);
        ASSERT_TRUE(KestWriteFile(dir / kSave, kNew.substr(0, 40)));  // the save is cut short here

        FaultFileSystem fault(disk);
        fault.m_ShortWrites = !fullDisk;
        fault.m_FullDisk = fullDisk;
        SetMainFileSystem(&fault);
        KestTestLog log;
        SaveRepair report;
        EXPECT_EQ(SaveFileStore::PrepareLoad(kSave, nullptr, &report), -1) << what;  // nothing may be saved over it
        // What stopped it is said: the file that holds the later save could not be kept aside first.
        const std::string cause = "SaveSlot0.xml holds a later save than its backups, and it could not be kept as "
                                  "SaveSlot0.xml.unreadable";
        EXPECT_TRUE(log.Contains(cause)) << what;
        EXPECT_EQ(0u, report.reason.find(cause)) << what << ": " << report.reason;
        fault.CloseLeftovers();

        // Nothing that a later start needs has gone.
        EXPECT_TRUE(KestFileExists(dir / "SaveSlot0_lock.txt")) << what;
        EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk0"), kOld) << what;
        EXPECT_EQ(KestReadFile(dir / "SaveSlot0.bk1"), kOld) << what;

        Start(dir);
        EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1) << what;
        EXPECT_EQ(KestReadFile(dir / kSave), kOld) << what;
    }
}

// Cuts a save short after every single file operation in turn (also in the
// middle of a write), and the recovery after that too; the next start must read
// the whole old or the whole new save, and saving must work again afterwards.
TEST_F(SaveFileStoreTest, InterruptedAfterAnyOperationTheSaveIsOldOrNewNeverAMix)
{
    int interrupted = 0;
    for (bool torn : {false, true})
    {
        for (int budget = 0; budget < 200; ++budget)
        {
            for (int recoveryBudget = -1; recoveryBudget < 40; ++recoveryBudget)
            {
                KestTempDir dir;
                KestRootedFileSystem* disk = Start(dir);
                ASSERT_TRUE(GameSave(kOlder));
                ASSERT_TRUE(GameSave(kOld));

                FaultFileSystem fault(disk);
                fault.m_Budget = budget;
                fault.m_Torn = torn;
                SetMainFileSystem(&fault);
                bool saved = GameSave(kNew);
                fault.CloseLeftovers();
                if (!fault.m_Crashed)
                {
                    ASSERT_TRUE(saved);
                    budget = 1000;  // every operation has had its turn
                    break;
                }
                ++interrupted;

                if (recoveryBudget >= 0)
                {
                    // The next start is cut short too, while it recovers.
                    disk = Start(dir);
                    FaultFileSystem recovery(disk);
                    recovery.m_Budget = recoveryBudget;
                    recovery.m_Torn = torn;
                    SetMainFileSystem(&recovery);
                    if (SaveFileStore::PrepareLoad(kSave) == 1)
                        SaveFileStore::EndLoad(kSave);
                    recovery.CloseLeftovers();
                    if (!recovery.m_Crashed)
                        break;
                }

                Start(dir);
                std::string where = std::string(torn ? "torn " : "") + "cut after " + std::to_string(budget) +
                                    " operations, recovery cut after " + std::to_string(recoveryBudget);
                ASSERT_EQ(SaveFileStore::PrepareLoad(kSave), 1) << where;
                std::string content = KestReadFile(dir / kSave);
                EXPECT_TRUE(content == kOld || content == kNew) << where << ": " << content.size() << " bytes";
                EXPECT_EQ(SaveFileStore::EndLoad(kSave), 1) << where;

                ASSERT_TRUE(GameSave("again")) << where;
                EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), 1) << where;
                EXPECT_EQ(KestReadFile(dir / kSave), "again") << where;
                EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt")) << where;
                if (recoveryBudget < 0)
                    continue;
            }
        }
    }
    EXPECT_GT(interrupted, 20);
}

// What a power cut can undo is only what has not reached the disk: the backups and the lock are
// on it before the save is rewritten, and the save before its lock goes (the folder after).
TEST_F(SaveFileStoreTest, BackupsAndLockReachTheDiskBeforeTheSaveIsRewrittenAndTheSaveBeforeItsLockGoes)
{
    KestTempDir dir;
    KestRootedFileSystem* disk = Start(dir);
    ASSERT_TRUE(GameSave(kOld));
    FaultFileSystem trace(disk);
    SetMainFileSystem(&trace);
    ASSERT_TRUE(GameSave(kNew));
    SetMainFileSystem(disk);
    auto at = [&trace](const std::string& step) {
        const auto found = std::find(trace.m_Trace.begin(), trace.m_Trace.end(), step);
        EXPECT_NE(found, trace.m_Trace.end()) << step;
        return found - trace.m_Trace.begin();
    };
    // Backups and lock are written aside and renamed in place, which puts them on the disk.
    const auto rewrite = at("write SaveSlot0.xml");
    EXPECT_LT(at("rename SaveSlot0.bk0.tmp SaveSlot0.bk0"), rewrite);
    EXPECT_LT(at("rename SaveSlot0.bk1.tmp SaveSlot0.bk1"), rewrite);
    EXPECT_LT(at("write SaveSlot0_lock.txt.tmp"), at("rename SaveSlot0_lock.txt.tmp SaveSlot0_lock.txt"));
    EXPECT_LT(at("rename SaveSlot0_lock.txt.tmp SaveSlot0_lock.txt"), rewrite);
    const auto unlock = at("delete SaveSlot0_lock.txt");
    const auto synced = std::find(trace.m_Trace.begin() + rewrite, trace.m_Trace.end(), "sync SaveSlot0.xml");
    EXPECT_LT(synced - trace.m_Trace.begin(), unlock);
    EXPECT_EQ("sync SaveSlot0_lock.txt", trace.m_Trace.back()) << "the folder without the lock";
}

// A damaged save (cut, emptied, garbage) beside whole backups, with and without a lock left:
// the save comes back from a whole backup, the damaged bytes are kept aside, and a backup that
// does not read is never put over anything. The store's own check: the save's closing tag.
TEST_F(SaveFileStoreTest, OnlyBackupsThatReadWholeAreRestoredAndADamagedSaveIsKeptAside)
{
    SaveFileSet set;
    set.readsWhole = [](const char*, const std::vector<uint8_t>& content) {
        const std::string text(content.begin(), content.end());
        return text.rfind("<SaveSlot>", 0) == 0 && text.size() >= 11 && text.substr(text.size() - 11) == "</SaveSlot>"
                   ? int(SaveFileSet::kWhole)
                   : int(SaveFileSet::kDamaged);
    };
    struct Case
    {
        const char* what;
        bool lock;
        std::string save, backup0, backup1;
        int answer;
        std::string after;       // the save afterwards
        std::string keptAside;   // "SaveSlot0.xml.unreadable" afterwards ("" none)
    } cases[] = {
        {"cut, no lock", false, kNew.substr(0, 100), kOld, kOld, 1, kOld, kNew.substr(0, 100)},
        {"emptied, no lock", false, "", kOld, kOld, 1, kOld, ""},
        {"garbage, backup 0 cut", false, "\x01\x02garbage", kOld.substr(0, 50), kOld, 1, kOld, "\x01\x02garbage"},
        {"cut, no whole backup", false, kNew.substr(0, 100), kOld.substr(0, 9), "", 0, "", kNew.substr(0, 100)},
        {"whole, lock, garbage backups", true, kNew, "garbage", "garbage", 1, kNew, ""},
        // What a save that did not finish left is kept aside too: it may hold the player's newest progress.
        {"cut, lock", true, kNew.substr(0, 100), kOld, kOld, 1, kOld, kNew.substr(0, 100)},
        {"whole, lock, whole backups", true, kNew, kOld, kOld, 1, kOld, kNew},
        {"cut, lock, backup 1 whole", true, kNew.substr(0, 100), "", kOld, 1, kOld, kNew.substr(0, 100)},
    };
    for (const Case& c : cases)
    {
        KestTempDir dir;
        Start(dir);
        ASSERT_TRUE(KestWriteFile(dir / kSave, c.save));
        ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.bk0", c.backup0));
        ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.bk1", c.backup1));
        if (c.lock)
        {
            ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0_lock.txt", ""));
        }
        KestTestLog log;
        EXPECT_EQ(c.answer, SaveFileStore::PrepareLoad(kSave, &set)) << c.what;
        EXPECT_EQ(c.after, KestReadFile(dir / kSave)) << c.what;
        bool kept = false;
        const std::string aside = KestReadFile(dir / "SaveSlot0.xml.unreadable", &kept);
        EXPECT_EQ(!c.keptAside.empty() || (c.save.empty() && !c.lock), kept) << c.what;
        EXPECT_EQ(c.keptAside, aside) << c.what;
        EXPECT_EQ(c.backup0, KestReadFile(dir / "SaveSlot0.bk0")) << c.what << ": backups stay as they were";
        EXPECT_EQ(c.backup1, KestReadFile(dir / "SaveSlot0.bk1")) << c.what;
        if (c.after != c.save && !c.after.empty())
        {
            EXPECT_TRUE(log.Contains("SaveSlot0.xml was restored from")) << c.what;
        }
        // The save read (the lock goes once the whole files are the backups), a save that follows
        // never copies a damaged file over a backup.
        if (c.answer == 1)
        {
            EXPECT_EQ(1, SaveFileStore::EndLoad(kSave, &set)) << c.what;
        }
        EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt")) << c.what;
        ASSERT_EQ(1, SaveFileStore::BeginSave(kSave, &set)) << c.what;
        if (c.after == kOld || c.after == kNew)
            EXPECT_EQ(c.after, KestReadFile(dir / "SaveSlot0.bk0")) << c.what;
        else
            EXPECT_EQ(c.backup0, KestReadFile(dir / "SaveSlot0.bk0")) << c.what;
    }
}

// ---------------------------------------------------------------------------
// A long-played save of four files, each fault a file can have, each lock a cut can leave
// ---------------------------------------------------------------------------

namespace
{
const char* const kCareerFiles[] = {"SaveSlot0.xml", "Missions.xml", "ActiveMissions.xml", "Inventory.xml"};
const char* const kCareerCompanions[] = {"Missions.xml", "ActiveMissions.xml", "Inventory.xml"};

/// What the n-th save writes into a file: whole as long as both ends are there.
std::string SaveOf(const char* file, int n)
{
    return "<whole file=\"" + std::string(file) + "\" n=\"" + std::to_string(n) + "\">" + std::string(200, 'x') +
           "</whole>";
}

/// Which save the bytes are of; -1 when they are none's.
int SaveNumberOf(const std::vector<uint8_t>& bytes)
{
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(" n=\"");
    return text.rfind("<whole", 0) == 0 && at != std::string::npos ? std::atoi(text.c_str() + at + 4) : -1;
}

int JudgeCareerFile(const char* name, const std::vector<uint8_t>& content)
{
    const std::string text(content.begin(), content.end());
    const std::string head = "<whole file=\"" + std::string(name) + "\"";
    if (text.rfind(head, 0) != 0 || text.size() < 8 || text.substr(text.size() - 8) != "</whole>")
        return SaveFileSet::kDamaged;
    return text.find(std::string(200, 'x')) == std::string::npos ? int(SaveFileSet::kIncomplete)
                                                                   : int(SaveFileSet::kWhole);
}

const SaveFileSet* CareerSet()
{
    static SaveFileSet set;
    set.readsWhole = &JudgeCareerFile;
    set.companions = kCareerCompanions;
    set.companionCount = 3;
    return &set;
}

std::string BackupName(const char* file, int index)
{
    std::string name(file);
    return name.substr(0, name.rfind('.')) + (index == 0 ? ".bk0" : ".bk1");
}

/// A folder's names and what each holds ("<folder>", "<fifo>" for what is not a file).
std::map<std::string, std::string> Snapshot(const KestTempDir& dir)
{
    std::map<std::string, std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink())
            held[name] = "<link>";
        else if (entry.is_directory())
            held[name] = "<folder>";
        else if (entry.is_fifo())
            held[name] = "<fifo>";
        else
            held[name] = KestReadFile(entry.path().string());
    }
    return held;
}

/// A rooted disk on which some files cannot be read now: each named one fails with its error, at
/// its open (EACCES: a file copied in by another user) or at its first read (EIO: a bad region of
/// the disk), as the system's own would.
class UnreadableFileDisk : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead && name && m_Unreadable.count(name) && m_Unreadable.at(name) == EACCES)
        {
            SetLastFileError(EACCES);
            return 0;
        }
        const FileHandle handle = KestRootedFileSystem::Open(name, mode, location, allowArchive);
        if (handle && mode == OpenModeRead && name && m_Unreadable.count(name))
            m_FailingReads[handle] = m_Unreadable.at(name);
        return handle;
    }
    size_t Read(void* buffer, size_t elementSize, size_t count, FileHandle* handle) override
    {
        if (handle && m_FailingReads.count(*handle))
        {
            SetLastFileError(m_FailingReads.at(*handle));
            return 0;
        }
        return KestRootedFileSystem::Read(buffer, elementSize, count, handle);
    }
    int Close(FileHandle* handle) override
    {
        if (handle)
            m_FailingReads.erase(*handle);
        return KestRootedFileSystem::Close(handle);
    }
    /// The whole read of those files goes through the open and reads above, and fails as they do.
    int ReadRegularFile(const char* name, FileLocation location, uint64_t maxBytes, std::vector<uint8_t>& out,
                        FileReadOutcome* outcome) override
    {
        if (name && m_Unreadable.count(name))
            return KestFileSystem::ReadRegularFile(name, location, maxBytes, out, outcome);
        return KestRootedFileSystem::ReadRegularFile(name, location, maxBytes, out, outcome);
    }
    /// The files that cannot be read now, and the error each fails with.
    std::map<std::string, int> m_Unreadable;

private:
    std::map<FileHandle, int> m_FailingReads;
};

/// Each way a file of the save can stand at a start.
enum class Fault
{
    None,
    Missing,
    Damaged,
    Incomplete,
    Unreadable,
    Fifo,
    Folder,
};
const char* FaultName(Fault fault)
{
    switch (fault)
    {
    case Fault::None: return "whole";
    case Fault::Missing: return "missing";
    case Fault::Damaged: return "damaged";
    case Fault::Incomplete: return "incomplete";
    case Fault::Unreadable: return "unreadable";
    case Fault::Fifo: return "a FIFO";
    case Fault::Folder: return "a folder";
    }
    return "";
}

/// Each way the backups of that file can stand.
enum class Backups
{
    Whole,
    FirstDamaged,
    FirstMissing,
    BothDamaged,
    // Whole, but in this start every read of both fails (EIO), or their opens are refused (EACCES),
    // or only the first cannot be read.
    BothFailReads,
    BothRefuseOpens,
    FirstCannotBeRead,
};
const char* BackupsName(Backups backups)
{
    switch (backups)
    {
    case Backups::Whole: return "whole backups";
    case Backups::FirstDamaged: return ".bk0 damaged";
    case Backups::FirstMissing: return ".bk0 missing";
    case Backups::BothDamaged: return "both backups damaged";
    case Backups::BothFailReads: return "every read of both backups failing";
    case Backups::BothRefuseOpens: return "both backups refusing their opens";
    case Backups::FirstCannotBeRead: return ".bk0 failing its reads";
    }
    return "";
}

/// Whether the backups of the file cannot be read in the start (the disk says which).
bool CannotBeReadNow(Backups backups)
{
    return backups == Backups::BothFailReads || backups == Backups::BothRefuseOpens ||
           backups == Backups::FirstCannotBeRead;
}

/// The lock a cut can leave: none, a save cut while writing its files, or while making a set of
/// its backups (after `at` files of that set).
struct LockCase
{
    const char* name;
    int making;  // -1: none; 0 or 1: that set was being made; 2: the files were being written
    int at;
};

class SaveStoreCareerTest : public SaveFileStoreTest
{
protected:
    /// Writes every file of the save as the n-th save, as the game does.
    bool Save(int n)
    {
        if (SaveFileStore::BeginSave(kCareerFiles[0], CareerSet()) != 1)
            return false;
        for (const char* file : kCareerFiles)
        {
            const std::string bytes = SaveOf(file, n);
            if (WriteFileReplacing(GetMainFileSystem(), file, FileLocationDocuments, bytes.data(), bytes.size()) != 1)
                return false;
        }
        return SaveFileStore::EndSave(kCareerFiles[0], CareerSet()) == 1;
    }

    /// A career of three saves: the files hold save 3, both sets of backups save 2.
    void MakeCareer(KestTempDir& dir)
    {
        Start(dir);
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(Save(n));
    }

    /// Leaves the lock of a save 4 cut as the case says.
    void Cut(KestTempDir& dir, const LockCase& lock)
    {
        if (lock.making < 0)
            return;
        if (lock.making == 2)
        {
            // Save 4 made its backups (of save 3) and wrote two of its files.
            for (const char* file : kCareerFiles)
                for (int index = 0; index < 2; ++index)
                    ASSERT_TRUE(KestWriteFile(dir / BackupName(file, index), SaveOf(file, 3)));
            ASSERT_TRUE(KestWriteFile(dir / kCareerFiles[0], SaveOf(kCareerFiles[0], 4)));
            ASSERT_TRUE(KestWriteFile(dir / kCareerFiles[1], SaveOf(kCareerFiles[1], 4)));
            ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0_lock.txt", "writing\n"));
            return;
        }
        // Save 4 was making a set of backups of save 3: the sets before it are whole, it is made
        // for the files before `at`.
        for (int index = 0; index < lock.making; ++index)
            for (const char* file : kCareerFiles)
                ASSERT_TRUE(KestWriteFile(dir / BackupName(file, index), SaveOf(file, 3)));
        for (int i = 0; i < lock.at; ++i)
            ASSERT_TRUE(KestWriteFile(dir / BackupName(kCareerFiles[i], lock.making), SaveOf(kCareerFiles[i], 3)));
        ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0_lock.txt",
                                  lock.making == 0 ? "backing up .bk0\n" : "backing up .bk1\n"));
    }

    void Apply(KestTempDir& dir, const char* file, Fault fault, Backups backups)
    {
        const std::string path = dir / file;
        switch (fault)
        {
        case Fault::None:
        case Fault::Unreadable:
            break;
        case Fault::Missing:
            std::filesystem::remove(path);
            break;
        case Fault::Damaged:
            ASSERT_TRUE(KestWriteFile(path, KestReadFile(path).substr(0, 100)));
            break;
        case Fault::Incomplete:
            ASSERT_TRUE(KestWriteFile(path, "<whole file=\"" + std::string(file) + "\" n=\"3\"></whole>"));
            break;
        case Fault::Fifo:
            std::filesystem::remove(path);
            ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
            break;
        case Fault::Folder:
            std::filesystem::remove(path);
            std::filesystem::create_directories(path + "/inside");
            break;
        }
        const std::string first = dir / BackupName(file, 0);
        const std::string second = dir / BackupName(file, 1);
        switch (backups)
        {
        case Backups::Whole:
            break;
        case Backups::FirstDamaged:
            ASSERT_TRUE(KestWriteFile(first, KestReadFile(first).substr(0, 60)));
            break;
        case Backups::FirstMissing:
            std::filesystem::remove(first);
            break;
        case Backups::BothDamaged:
            ASSERT_TRUE(KestWriteFile(first, KestReadFile(first).substr(0, 60)));
            ASSERT_TRUE(KestWriteFile(second, KestReadFile(second).substr(0, 60)));
            break;
        case Backups::BothFailReads:
        case Backups::BothRefuseOpens:
        case Backups::FirstCannotBeRead:
            break;
        }
    }

    /// One start: the store prepares the files and the game reads the bytes it hands over. The
    /// moment they are all of (-1 when they are of several); the store's answer in *answer.
    int StartAndRead(int* answer, SaveRepair* report)
    {
        SaveFileContents contents;
        *answer = SaveFileStore::PrepareLoad(kCareerFiles[0], CareerSet(), report, &contents);
        int moment = 0;
        for (const SaveFileContents::File& file : contents.files)
        {
            if (!file.present)
                continue;
            const int n = SaveNumberOf(file.content);
            if (moment != 0 && n != moment)
                return -1;
            moment = n;
        }
        if (*answer >= 0)
        {
            EXPECT_EQ(1, SaveFileStore::EndLoad(kCareerFiles[0], CareerSet()));
        }
        return moment;
    }
};
}  // namespace

// Every lock a cut can leave, times every way one file of a long-played save can stand, times its
// backups: the start hands the game the files of one save, the newest that is whole, or leaves
// everything as it was and says so (a file that cannot be read now); two ordinary starts with a
// save each then read the saves that followed, and no backup ever holds an older save than it did.
TEST_F(SaveStoreCareerTest, EachFaultOfEachFileUnderEachLockEndsInOneSaveTheNewestWholeOrAStartThatChangesNothing)
{
    const LockCase locks[] = {
        {"no lock", -1, 0},
        {"a save cut while writing its files", 2, 0},
        {"a save cut making .bk0 at its first file", 0, 0},
        {"a save cut making .bk0 at its third file", 0, 2},
        {"a save cut making .bk1 at its first file", 1, 0},
        {"a save cut making .bk1 at its last file", 1, 3},
    };
    const Fault faults[] = {Fault::None,       Fault::Missing, Fault::Damaged, Fault::Incomplete,
                            Fault::Unreadable, Fault::Fifo,    Fault::Folder};
    const Backups backupCases[] = {Backups::Whole,         Backups::FirstDamaged,    Backups::FirstMissing,
                                   Backups::BothDamaged,   Backups::BothFailReads,   Backups::BothRefuseOpens,
                                   Backups::FirstCannotBeRead};
    int cases = 0;
    for (const LockCase& lock : locks)
        for (const char* file : kCareerFiles)
            for (Fault fault : faults)
                for (Backups backups : backupCases)
                {
                    // Both backups of a whole file damaged matters only to a save cut while
                    // writing: its files may then be of two saves, with no set of one to put back.
                    if (fault == Fault::None && backups == Backups::BothDamaged && lock.making != 2)
                        continue;
                    const std::string where = std::string(lock.name) + ", " + file + " " + FaultName(fault) + ", " +
                                              BackupsName(backups);
                    SCOPED_TRACE(where);
                    KestTempDir dir;
                    MakeCareer(dir);
                    Cut(dir, lock);
                    Apply(dir, file, fault, backups);
                    const std::map<std::string, std::string> before = Snapshot(dir);

                    // The newest save that is whole: the files (save 3, or 4 for a save cut
                    // writing, whose backups hold save 3) unless one does not read whole; then
                    // the set of backups that is whole.
                    const bool fileWhole = fault == Fault::None;
                    int newest = 3;
                    if (!fileWhole && lock.making != 2)
                        newest = lock.making == 1 ? 3 : 2;

                    UnreadableFileDisk disk(dir.Path());
                    disk.Init();
                    if (fault == Fault::Unreadable)
                        disk.m_Unreadable[file] = EIO;
                    const int backupError = backups == Backups::BothRefuseOpens ? EACCES : EIO;
                    if (CannotBeReadNow(backups))
                        disk.m_Unreadable[BackupName(file, 0)] = backupError;
                    if (backups == Backups::BothFailReads || backups == Backups::BothRefuseOpens)
                        disk.m_Unreadable[BackupName(file, 1)] = backupError;
                    SetMainFileSystem(&disk);
                    KestTestLog log;
                    SaveRepair report;
                    int answer = 0;
                    const int moment = StartAndRead(&answer, &report);
                    // What cannot be read now is never taken for missing or damaged: its part is
                    // never started anew, and no whole backup is written over.
                    EXPECT_TRUE(report.startedAnew.empty() || !CannotBeReadNow(backups)) << report.reason;
                    if (answer == -1)
                    {
                        // Left as it was, and why is said: the file that could not be read, and why.
                        EXPECT_EQ(before, Snapshot(dir)) << "a start that reads nothing changes nothing";
                        EXPECT_FALSE(report.reason.empty());
                        EXPECT_TRUE(fault == Fault::Unreadable || backups != Backups::Whole)
                            << "whole backups were there to be put back";
                        if (CannotBeReadNow(backups) && fault != Fault::Unreadable)
                        {
                            EXPECT_TRUE(report.reason.find(BackupName(file, 0)) != std::string::npos ||
                                        report.reason.find(BackupName(file, 1)) != std::string::npos)
                                << report.reason;
                            EXPECT_NE(std::string::npos, report.reason.find(std::strerror(backupError)))
                                << report.reason;
                            EXPECT_NE(std::string::npos, report.reason.find("cannot be read now")) << report.reason;
                        }
                        // The next start, on a disk that reads again, is the one that repairs.
                        disk.m_Unreadable.clear();
                        if ((fault == Fault::Unreadable || CannotBeReadNow(backups)) &&
                            !(lock.making == 2 && backups == Backups::BothDamaged))
                        {
                            SaveRepair again;
                            const int next = StartAndRead(&answer, &again);
                            EXPECT_EQ(1, answer);
                            EXPECT_EQ(fault == Fault::Unreadable ? 3 : newest, next);
                            EXPECT_TRUE(again.startedAnew.empty()) << again.reason;
                        }
                        SetMainFileSystem(nullptr);
                        ++cases;
                        continue;
                    }
                    // The backups read again in the starts that follow.
                    disk.m_Unreadable.clear();
                    if (backups == Backups::BothDamaged && lock.making == 2)
                    {
                        // A cut save whose files may be of two saves (slot and missions of save
                        // 4, the rest of 3) and no set of backups of one save: what reads is
                        // played, that is said, and the backups, of one save, are never written
                        // over by the mix (nor by the start's end).
                        const bool slotAnew = std::string(file) == kCareerFiles[0] && fault != Fault::None &&
                                              fault != Fault::Incomplete;
                        EXPECT_EQ(slotAnew ? 0 : 1, answer);
                        EXPECT_TRUE(report.mayBeOfTwoSaves);
                        for (const auto& held : before)
                            if (held.first.find(".bk") != std::string::npos)
                            {
                                EXPECT_EQ(held.second, KestReadFile(dir / held.first)) << held.first;
                            }
                    }
                    if (backups == Backups::BothDamaged && !fileWhole && lock.making != 2)
                    {
                        // Nothing whole to put back: what stood is read, the file's part anew
                        // (or what of it reads), and its bytes are kept aside.
                        EXPECT_EQ(3, moment);
                        EXPECT_FALSE(report.IsEmpty());
                    }
                    else if (!(backups == Backups::BothDamaged && lock.making == 2))
                    {
                        EXPECT_EQ(newest, moment) << "answer " << answer;
                        if (!fileWhole)
                        {
                            EXPECT_NE(report.restored.end(),
                                      std::find(report.restored.begin(), report.restored.end(), std::string(file)));
                        }
                    }
                    // Whatever did not read is kept aside, never thrown away.
                    if (fault == Fault::Damaged || fault == Fault::Incomplete)
                    {
                        EXPECT_EQ(before.at(file), KestReadFile(dir / (std::string(file) + ".unreadable")));
                    }
                    // The backups were never put back to an older save than they held (but for the
                    // set a cut save was making: it was never whole).
                    for (const char* each : kCareerFiles)
                        for (int index = 0; index < 2; ++index)
                        {
                            if (index == lock.making)
                                continue;
                            const std::string name = BackupName(each, index);
                            const std::string held = before.count(name) ? before.at(name) : std::string();
                            const std::vector<uint8_t> was(held.begin(), held.end());
                            const std::string now = KestReadFile(dir / name);
                            const std::vector<uint8_t> is(now.begin(), now.end());
                            if (SaveNumberOf(was) > 0)
                            {
                                EXPECT_GE(SaveNumberOf(is), SaveNumberOf(was)) << name;
                            }
                        }
                    // Two ordinary starts with a save each read the saves that followed.
                    for (int next = 1; next <= 2; ++next)
                    {
                        ASSERT_TRUE(Save(10 + next));
                        SaveRepair ordinary;
                        EXPECT_EQ(10 + next, StartAndRead(&answer, &ordinary)) << "start " << next;
                        EXPECT_EQ(1, answer);
                        EXPECT_TRUE(ordinary.IsEmpty()) << ordinary.reason;
                    }
                    EXPECT_FALSE(KestFileExists(dir / "SaveSlot0_lock.txt"));
                    SetMainFileSystem(nullptr);
                    ++cases;
                }
    EXPECT_GT(cases, 500);
}

namespace
{
/// The bytes this process has read from files so far (read calls, whether from the disk or its cache).
unsigned long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}
}  // namespace

// A file larger than any save, or a lock larger than any lock, is damage like any other: it is
// moved aside by a rename, never read (a sparse file of 4 GB takes no room, no size is cut to 32
// bits on the way, and a file of 16 MiB or 64 MiB costs the start no memory), the four files are
// put back from their whole backups and that is said; and when every name for kept copies is
// taken, the oldest kept copy makes room, a folder too. No start is left unsaved for good.
TEST_F(SaveStoreCareerTest, AFileOrLockTooLargeIsDamageMovedAsideAndTheSaveIsPutBack)
{
    enum class Taken
    {
        None,
        ByFiles,
        ByFolders,
    };
    const struct
    {
        const char* what;
        const char* file;  // made larger than any save or lock
        unsigned long long size;
        Taken namesTaken;  // how every .unreadable name of the file is taken
    } cases[] = {
        {"a 4 GB slot", "SaveSlot0.xml", 4ull << 30, Taken::None},
        {"a 4 GB - 1 slot", "SaveSlot0.xml", (4ull << 30) - 1, Taken::None},
        {"a 16 MiB + 1 slot", "SaveSlot0.xml", (16ull << 20) + 1, Taken::None},
        {"a 2 GB inventory", "Inventory.xml", 2ull << 30, Taken::None},
        {"a 392 MB inventory", "Inventory.xml", 392003988ull, Taken::None},
        {"a 64 MiB inventory", "Inventory.xml", 64ull << 20, Taken::None},
        {"a 4 GB missions file", "Missions.xml", 4ull << 30, Taken::None},
        {"a 70 MB inventory, every kept name taken", "Inventory.xml", 70ull << 20, Taken::ByFiles},
        {"a 20 MB inventory, every kept name a folder", "Inventory.xml", 20ull << 20, Taken::ByFolders},
        {"a damaged slot, every kept name taken", "SaveSlot0.xml", 0, Taken::ByFiles},
        {"a damaged slot, every kept name a folder", "SaveSlot0.xml", 0, Taken::ByFolders},
        {"a 50 MB lock", "SaveSlot0_lock.txt", 50ull << 20, Taken::None},
        {"a 4 GB lock", "SaveSlot0_lock.txt", 4ull << 30, Taken::None},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTempDir dir;
        MakeCareer(dir);
        const std::string path = dir / c.file;
        if (c.size)
        {
            ASSERT_TRUE(KestWriteFile(path, ""));
            ASSERT_EQ(0, ::truncate(path.c_str(), off_t(c.size)));
        }
        else
        {
            ASSERT_TRUE(KestWriteFile(path, "<whole file=\"cut"));
        }
        if (c.namesTaken != Taken::None)
            for (int number = 1; number <= kMostFilesKeptAside; ++number)
            {
                const std::string kept = dir / KeptAsideName(c.file, number);
                if (c.namesTaken == Taken::ByFolders)
                {
                    // As the program leaves a folder found at a player file's name.
                    std::filesystem::create_directories(kept + "/inside");
                    ASSERT_TRUE(KestWriteFile(kept + "/inside/held.xml", "kept " + std::to_string(number)));
                }
                else
                {
                    ASSERT_TRUE(KestWriteFile(kept, "kept " + std::to_string(number)));
                }
                struct timeval times[2] = {{1000000 + (number == 37 ? 0 : number + 100), 0},
                                           {1000000 + (number == 37 ? 0 : number + 100), 0}};
                ASSERT_EQ(0, ::utimes(kept.c_str(), times));
            }
        Start(dir);
        KestTestLog log;
        SaveRepair report;
        int answer = 0;
        const unsigned long long readBefore = BytesReadSoFar();
        const int moment = StartAndRead(&answer, &report);
        const unsigned long long read = BytesReadSoFar() - readBefore;
        EXPECT_EQ(1, answer);
        // The files of the save are a few hundred bytes each: what was refused for its size was not read.
        EXPECT_LT(read, 1ull << 20) << "bytes read by the start";
        const bool lock = std::string(c.file) == "SaveSlot0_lock.txt";
        // A lock that is no lock: the save may have been cut, the backups (save 2) are put back.
        EXPECT_EQ(2, moment);
        EXPECT_FALSE(report.restored.empty());
        if (!lock)
        {
            EXPECT_NE(report.restored.end(), std::find(report.restored.begin(), report.restored.end(), c.file));
            EXPECT_NE(report.keptAside.end(), std::find(report.keptAside.begin(), report.keptAside.end(), c.file));
        }
        // Moved, not copied: the kept copy is the file itself, whole.
        const std::string kept = dir / KeptAsideName(c.file, c.namesTaken != Taken::None ? 37 : 1);
        struct stat status;
        ASSERT_EQ(0, ::stat(kept.c_str(), &status));
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(c.size ? off_t(c.size) : off_t(16), status.st_size);
        if (c.namesTaken != Taken::None)
        {
            EXPECT_TRUE(log.Contains("to make room"));
            EXPECT_EQ("kept 1", KestReadFile(dir / (KeptAsideName(c.file, 1) +
                                                    (c.namesTaken == Taken::ByFolders ? "/inside/held.xml" : ""))))
                << "only the oldest made room";
            EXPECT_FALSE(log.Contains("is taken")) << "said to be stopped by the names";
        }
        EXPECT_FALSE(log.Contains("cannot be read now"));
        EXPECT_FALSE(log.Contains("short read"));
        // The run saves, and the next start reads that save as it was.
        ASSERT_TRUE(Save(11));
        SaveRepair next;
        EXPECT_EQ(11, StartAndRead(&answer, &next));
        EXPECT_EQ(1, answer);
        EXPECT_TRUE(next.IsEmpty()) << next.reason;
        std::filesystem::remove(kept);
    }
}

namespace
{
/// A rooted disk on which nothing can be removed (a folder whose entries another user owns).
class NothingRemovedDisk : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    int Delete(const char* name, FileLocation location) override
    {
        if (m_Refuse)
        {
            SetLastFileError(EPERM);
            return 0;
        }
        return KestRootedFileSystem::Delete(name, location);
    }
    bool m_Refuse = true;
};
}  // namespace

// Every kept name taken, and none of them can be removed: the damaged file stays where it is and
// nothing is saved over it, and the reason the start gives is the true one (the names, and why
// none could make room), never that the backups could not be put back; the start after, where
// room can be made, puts the career back.
TEST_F(SaveStoreCareerTest, ADamagedFileThatCannotBeKeptAsideIsSaidForWhatStoppedIt)
{
    KestTempDir dir;
    MakeCareer(dir);
    ASSERT_TRUE(KestWriteFile(dir / "SaveSlot0.xml", "<whole file=\"cut"));
    for (int number = 1; number <= kMostFilesKeptAside; ++number)
        std::filesystem::create_directories(dir / (KeptAsideName("SaveSlot0.xml", number) + "/inside"));
    NothingRemovedDisk disk(dir.Path());
    disk.Init();
    SetMainFileSystem(&disk);
    KestTestLog log;
    SaveRepair report;
    int answer = 0;
    StartAndRead(&answer, &report);
    EXPECT_EQ(-1, answer);
    EXPECT_EQ("<whole file=\"cut", KestReadFile(dir / "SaveSlot0.xml"));
    EXPECT_NE(std::string::npos, report.reason.find("SaveSlot0.xml could not be read whole, and it cannot be kept "
                                                    "aside: every name from SaveSlot0.xml.unreadable to "
                                                    "SaveSlot0.xml.unreadable100 is taken"))
        << report.reason;
    EXPECT_NE(std::string::npos, report.reason.find(std::strerror(EPERM))) << report.reason;
    EXPECT_EQ(std::string::npos, report.reason.find("put back")) << report.reason;
    EXPECT_FALSE(log.Contains("could not be put back"));
    disk.m_Refuse = false;
    SaveRepair again;
    EXPECT_EQ(2, StartAndRead(&answer, &again));
    EXPECT_EQ(1, answer);
    SetMainFileSystem(nullptr);
}

namespace
{
/// A rooted disk on which nothing whose name begins with a given one can be made (an I/O error).
class MissionsCannotBeWrittenDisk : public KestRootedFileSystem
{
public:
    using KestRootedFileSystem::KestRootedFileSystem;
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode != OpenModeRead && name && std::string(name).rfind("Missions.xml", 0) == 0 &&
            !(m_KeptCopiesWritten && std::string(name).rfind("Missions.xml.unreadable", 0) == 0))
        {
            NoteFileFailure(EIO, name);
            return 0;
        }
        return KestRootedFileSystem::Open(name, mode, location, allowArchive);
    }
    /// The kept copies ("Missions.xml.unreadable…") can be made all the same.
    bool m_KeptCopiesWritten = false;
};
}  // namespace

// A file of the save missing without any backup beside the others starts its part anew, said; a
// new player, with none of the files, is told nothing.
TEST_F(SaveStoreCareerTest, AFileMissingWithoutBackupsBesideTheOthersIsSaidToStartAnew)
{
    for (const char* file : kCareerFiles)
    {
        SCOPED_TRACE(file);
        KestTempDir dir;
        Start(dir);
        ASSERT_TRUE(Save(1));  // a first save makes no backups
        std::filesystem::remove(dir / file);
        SaveRepair report;
        EXPECT_EQ(file == kCareerFiles[0] ? 0 : 1,
                  SaveFileStore::PrepareLoad(kCareerFiles[0], CareerSet(), &report, nullptr));
        EXPECT_EQ(std::vector<std::string>{file}, report.startedAnew);
        EXPECT_FALSE(report.IsEmpty());
    }
    KestTempDir fresh;
    Start(fresh);
    SaveRepair report;
    EXPECT_EQ(0, SaveFileStore::PrepareLoad(kCareerFiles[0], CareerSet(), &report, nullptr));
    EXPECT_TRUE(report.IsEmpty());
    // A folder holding one part and no slot (a part made elsewhere) holds no save to have lost.
    KestTempDir part;
    Start(part);
    ASSERT_TRUE(Save(1));
    for (size_t i = 0; i + 1 < sizeof(kCareerFiles) / sizeof(kCareerFiles[0]); ++i)
        std::filesystem::remove(part / kCareerFiles[i]);
    SaveRepair partReport;
    SaveFileStore::PrepareLoad(kCareerFiles[0], CareerSet(), &partReport, nullptr);
    EXPECT_TRUE(partReport.startedAnew.empty());
}

// A repair cut part-way says one true thing: the file that failed and why (its newer bytes could
// not be kept aside, or the backup's could not be put in its place), and nothing about a repair
// that was not made; the next start makes it whole.
TEST_F(SaveStoreCareerTest, ARepairCutPartWayNamesTheFileThatFailedAndNothingElse)
{
    for (bool keptCopiesWritten : {false, true})
    {
        SCOPED_TRACE(keptCopiesWritten ? "only the put back fails" : "the copy aside fails");
        KestTempDir dir;
        MakeCareer(dir);
        Cut(dir, LockCase{"cut writing", 2, 0});
        MissionsCannotBeWrittenDisk disk(dir.Path());
        disk.Init();
        disk.m_KeptCopiesWritten = keptCopiesWritten;
        SetMainFileSystem(&disk);
        KestTestLog log;
        SaveRepair report;
        SaveFileContents contents;
        EXPECT_EQ(-1, SaveFileStore::PrepareLoad(kCareerFiles[0], CareerSet(), &report, &contents));
        EXPECT_TRUE(report.restored.empty()) << "nothing is said of a repair that did not finish";
        EXPECT_TRUE(report.IsEmpty());
        const std::string cause =
            keptCopiesWritten ? std::string("Missions.xml could not be put back from its backups (") +
                                    std::strerror(EIO) + ")"
                              : std::string("Missions.xml holds a later save than its backups, and it could not be "
                                            "kept as Missions.xml.unreadable (") +
                                    std::strerror(EIO) + ")";
        EXPECT_EQ(cause, report.reason);
        EXPECT_TRUE(log.Contains(cause));
        EXPECT_EQ(keptCopiesWritten, log.Contains("could not be put back"));
        EXPECT_FALSE(log.Contains("could not restore SaveSlot0.xml"));
        SetMainFileSystem(nullptr);
        Start(dir);
        int answer = 0;
        EXPECT_EQ(3, StartAndRead(&answer, &report));
        EXPECT_EQ(1, answer);
    }
}
