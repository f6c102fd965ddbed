// A symbolic link in the place of one of a player's files (a save folder copied from elsewhere
// is enough to plant one), pointing at a file outside the documents folder: the slot, its
// backup, the inventory saved with it, the save's lock. A save and a start later the file
// outside is as it was, byte for byte, the link itself is kept aside (never what it points at),
// a regular file stands in its place, and the player's coins are still his.

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

namespace
{
namespace linked
{
const char kDefaultInventory[] =
    "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" StartingLives=\"3\" "
    "InitialisedInventory=\"true\"><life Name=\"life\"><x0 ItemName=\"Life\" ItemCount=\"3\"/></life>"
    "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"100\"/></coin></Inventory></KestXMLDescriptiveNodeFile>";

const char kOutsideBytes[] = "<Notes>a file of someone else's, outside the game's folder</Notes>\n";

class LinkTestGame : public cGame
{
public:
    LinkTestGame() { SetGameSettings(&m_Settings); }
    ~LinkTestGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    int GetXpForLevel(int) override { return 100; }
    /// The player's part of the start of play, in the game's order.
    void Start()
    {
        PrepareSaveFiles();
        LoadInventories(0);
        LoadMissions();
        LoadGame(0);
    }

    GameSettings m_Settings;
};

/// What stands at a path: "link to TARGET", "file", "folder", "nothing".
std::string WhatIsAt(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    if (S_ISLNK(status.st_mode))
    {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof(target) - 1);
        return "link to " + std::string(target, size_t(length > 0 ? length : 0));
    }
    return S_ISREG(status.st_mode) ? "file" : S_ISDIR(status.st_mode) ? "folder" : "something else";
}
}  // namespace linked

class PlayerFilesAsLinksTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Game.reset();  // one game object at a time: the test's own
        Write("Inventory/Inventory.xml", linked::kDefaultInventory);
    }
    void BeforeTearDown() override
    {
        m_Player.reset();
        InventoryFixture::BeforeTearDown();
    }

    void StartGame()
    {
        m_Player.reset();
        m_Player.reset(new linked::LinkTestGame());
        m_Player->Start();
    }
    int Coins() { return m_Player->GetActiveInventory() ? m_Player->GetActiveInventory()->GetCoins() : -1; }

    std::unique_ptr<linked::LinkTestGame> m_Player;
};

TEST_F(PlayerFilesAsLinksTest, ALinkInAPlayerFilesPlaceIsKeptAsideAndNeverWrittenThrough)
{
    const struct
    {
        const char* file;
        bool pointsAtAFile;  // false: the link points at a name outside with nothing there yet
        bool keptAside;
    } cases[] = {
        {"SaveSlot0.xml", true, true},
        {"SaveSlot0.bk0", true, true},
        {"Inventory.xml", true, true},
        {"SaveSlot0_lock.txt", false, true},
        // A link in the lock's place is kept aside too, and a lock of the store's own stands in its place.
        {"SaveSlot0_lock.txt", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.pointsAtAFile ? " (to a file)" : " (to nothing yet)"));
        // A career saved, every file with its backups beside it, then the link planted.
        KestTempDir outside;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.path().filename() != "Inventory")
                std::filesystem::remove_all(entry.path());
        StartGame();
        ASSERT_NE(nullptr, m_Player->GetActiveInventory());
        m_Player->GetActiveInventory()->AddCoins(4321, 0);
        const int coins = Coins();
        ASSERT_EQ(1, m_Player->SaveGame());
        for (const char* stem : {"SaveSlot0", "Inventory", "Missions", "ActiveMissions"})
            for (const char* backup : {".bk0", ".bk1"})
                ASSERT_TRUE(KestWriteFile(m_Dir / (std::string(stem) + backup),
                                          KestReadFile(m_Dir / (std::string(stem) + ".xml"))));
        const std::string target = outside / "elsewhere.xml";
        if (c.pointsAtAFile)
        {
            ASSERT_TRUE(KestWriteFile(target, linked::kOutsideBytes));
        }
        std::filesystem::remove(m_Dir / c.file);
        ASSERT_EQ(0, ::symlink(target.c_str(), (m_Dir / c.file).c_str()));

        auto expectNeverWrittenThrough = [&](const char* when) {
            bool found = false;
            const std::string bytes = KestReadFile(target, &found);
            EXPECT_EQ(c.pointsAtAFile, found) << when << ": the file outside was made";
            if (c.pointsAtAFile)
            {
                EXPECT_EQ(linked::kOutsideBytes, bytes) << when << ": the file outside was written";
            }
        };
        KestTestLog log;
        m_Player->SaveGame();
        expectNeverWrittenThrough("after a save");
        StartGame();
        expectNeverWrittenThrough("after a start");
        EXPECT_NE("link to " + target, linked::WhatIsAt(m_Dir / c.file)) << "the link is still there after a start";
        EXPECT_EQ(coins, Coins()) << "the player's coins";
        ASSERT_EQ(1, m_Player->SaveGame());
        expectNeverWrittenThrough("after the next save");

        EXPECT_EQ(c.keptAside ? "link to " + target : "nothing", linked::WhatIsAt(m_Dir / KeptAsideName(c.file, 1)));
        EXPECT_EQ("nothing", linked::WhatIsAt(m_Dir / KeptAsideName(c.file, 2)));
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Dir.Path()))
        {
            if (entry.is_regular_file() && !entry.is_symlink())
            {
                EXPECT_NE(linked::kOutsideBytes, KestReadFile(entry.path().string()))
                    << entry.path().filename() << " is a copy of what the link points at";
            }
        }
        // The lock is gone once the save is done; every other file stands as a file.
        EXPECT_EQ(std::string(c.file).find("_lock") == std::string::npos ? "file" : "nothing",
                  linked::WhatIsAt(m_Dir / c.file));
    }
}
}  // namespace
