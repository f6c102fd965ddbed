// The save-file store: backups, the lock file and recovery, with a file system
// that cuts a save short after any single operation.

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "Support/FaultFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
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
        EXPECT_EQ(SaveFileStore::PrepareLoad(kSave), -1) << what;  // left unread: nothing may be saved over it
        EXPECT_TRUE(log.Contains("could not restore")) << what;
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
