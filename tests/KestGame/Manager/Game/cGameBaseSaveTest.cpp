// The game's save: the slot file against the committed golden file, reading it back, the
// refusals and failures, the inventory beside it and saves cut short after any operation.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "Platform/PlatformAnalytics.h"
#include "Support/KestEngineFixture.h"
#include "Support/FaultFileSystem.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
const char* kSlot = "SaveSlot0.xml";

std::string GoldenPath()
{
    const char* data = std::getenv("KEST_TEST_DATA");
    return std::string(data ? data : ".") + "/KestGame/Manager/Game/data/SaveSlot0.xml";
}

class SaveTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        // Two characters that must be bought: both start locked.
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions>"
              "<Definition Name=\"Hero\" DirPath=\"Character/Hero/\"><UnlockRequirement CoinsRequired=\"900\"/></Definition>"
              "<Definition Name=\"Boss\" DirPath=\"Character/Boss/\"><UnlockRequirement CoinsRequired=\"900\"/></Definition>"
              "</CharacterDefinitions>");
        for (const char* name : {"Hero", "Boss"})
        {
            Write(std::string("Character/") + name + "/Definition.xml", "<Definition><Params/></Definition>");
            Write(std::string("Character/") + name + "/Behaviours.xml", "<Behaviours/>");
        }
        GetPlatformAnalytics().Reset();
        m_Game.reset(NewGame());
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// A game with the level catalogue read, as after Init, and the character catalogue, as
    /// after the resident assets.
    SaveTestGame* NewGame()
    {
        SaveTestGame* game = new SaveTestGame();
        EXPECT_TRUE(game->GetLevelMgr().Load("Levels//Levels.xml"));
        EXPECT_TRUE(game->GetCharacterResourceManager().LoadDefinitionList());
        return game;
    }
    bool IsLocked(const char* character)
    {
        CharacterDefinition* definition = m_Game->GetCharacterResourceManager().FindDefinition(TypeName(character));
        EXPECT_NE(nullptr, definition) << character;
        return definition && definition->m_bLocked;
    }
    std::string Saved() { return KestReadFile(m_Dir / kSlot); }

    std::unique_ptr<SaveTestGame> m_Game;
};

TEST_F(SaveTest, SaveWritesTheGoldenFileAndReadingItBackRestoresEveryMember)
{
    ASSERT_EQ(1, m_Game->LoadGame(0));  // no save yet: the defaults stay
    m_Game->SetGoldenState();
    m_Game->GetCharacterResourceManager().FindDefinition(TypeName("Hero"))->m_bLocked = false;
    m_Game->MarkTutorialDismissed("Tutorials/FirstWeaponPurchase");
    ASSERT_EQ(1, m_Game->SaveGame());
    const std::string golden = KestReadFile(GoldenPath());
    ASSERT_FALSE(golden.empty()) << GoldenPath();
    EXPECT_EQ(golden, Saved());
    // Marking the tutorial read saved once, the save above once more.
    EXPECT_EQ(2, m_Game->m_MissionSaves);
    EXPECT_EQ("<?xml version=\"1.0\" ?>\n<Inventory Coins=\"350\" />\n", KestReadFile(m_Dir / "Inventory.xml"));
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml.tmp"));
    EXPECT_FALSE(KestFileExists(m_Dir / "SaveSlot0_lock.txt"));

    // A new game reads it back and writes the same file again: every saved member came back.
    m_Game.reset(NewGame());
    EXPECT_EQ(0, m_Game->GetKilledCharacterCount());  // a new game's own count
    m_Game->ResetControlMethods();  // as the start of play does before it loads
    ASSERT_TRUE(IsLocked("Hero"));
    // A new game has read no tutorial; the save brings back the one read.
    EXPECT_FALSE(m_Game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"));
    ASSERT_EQ(1, m_Game->LoadGame(0));
    EXPECT_TRUE(m_Game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"));
    EXPECT_FALSE(m_Game->WasTutorialDismissed("Tutorials/BountyBoard"));
    EXPECT_FALSE(IsLocked("Hero"));
    EXPECT_TRUE(IsLocked("Boss"));
    EXPECT_EQ(120, m_Game->GetClockOffset());
    EXPECT_EQ(time_t(1700000000), m_Game->GetInstallTime());
    EXPECT_EQ(3, m_Game->RateUserResponse());
    EXPECT_FLOAT_EQ(0.35f, m_Game->m_Settings.m_MusicVolume);
    EXPECT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_EQ(7, m_Game->GetKilledCharacterCount());
    EXPECT_EQ(350, m_Game->m_Coins);
    EXPECT_TRUE(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J2")->IsUnlocked());
    EXPECT_FLOAT_EQ(m_Game->GetVersionNumber(), m_Game->GetLoadedSaveVersion());
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_EQ(golden, Saved());
}

// A player who has read no tutorial to its end has no "Tutorials" element: his save, read and
// written again, is the same file byte for byte. A slot without the element read after one
// with it has none read, so its player is shown the tutorials again.
TEST_F(SaveTest, TheTutorialsElementIsWrittenOnlyForATutorialReadAndItsAbsenceMeansNoneRead)
{
    const std::string golden = KestReadFile(GoldenPath());
    const size_t from = golden.find("    <Tutorials>");
    const size_t to = golden.find("</Tutorials>\n");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    const std::string withoutTutorials = golden.substr(0, from) + golden.substr(to + std::strlen("</Tutorials>\n"));
    ASSERT_EQ(std::string::npos, withoutTutorials.find("Tutorials"));

    // The player's save with a tutorial read, then another without any, into one game.
    m_Game->ResetControlMethods();
    Write(kSlot, golden);
    ASSERT_EQ(1, m_Game->LoadGame(0));
    ASSERT_TRUE(m_Game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"));
    Write(kSlot, withoutTutorials);
    ASSERT_EQ(1, m_Game->LoadGame(0));
    EXPECT_FALSE(m_Game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"));
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_EQ(withoutTutorials, Saved());

    // And a new game that reads it writes it back unchanged.
    m_Game.reset(NewGame());
    m_Game->ResetControlMethods();
    ASSERT_EQ(1, m_Game->LoadGame(0));
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_EQ(withoutTutorials, Saved());
}

TEST_F(SaveTest, OptionsAreReadUnlessTheSettingsHoldThem)
{
    struct Case
    {
        const char* options;
        bool musicMuted;
        float expectedMusic;
        int expectedMethod;
    } cases[] = {
        {"<Music Volume=\"0.35\"/><ControlMethod Type=\"Gesture\"/>", false, 0.35f, kControlGesture},
        {"<Music Volume=\"0.35\"/>", true, 1.0f, kControlVirtualPad},
        {"<ControlMethod Type=\"Steering wheel\"/>", false, 1.0f, kControlGesture},
        {"<ControlMethod Type=\"\"/>", false, 1.0f, kControlVirtualPad},
    };
    for (const Case& c : cases)
    {
        Write(kSlot, std::string("<?xml version=\"1.0\" ?><SaveSlot><GameOptions>") + c.options +
                         "</GameOptions></SaveSlot>");
        m_Game.reset(NewGame());
        m_Game->m_Settings.m_bMusicMuted = c.musicMuted;
        m_Game->ResetControlMethods();
        ASSERT_EQ(1, m_Game->SetControlMethod(kControlVirtualPad, 0));
        EXPECT_EQ(1, m_Game->LoadGame(0)) << c.options;
        EXPECT_FLOAT_EQ(c.expectedMusic, m_Game->m_Settings.m_MusicVolume) << c.options;
        EXPECT_EQ(c.expectedMethod, m_Game->GetControlMethod()) << c.options;
    }
}
}  // namespace

namespace
{
TEST_F(SaveTest, NothingIsSavedBeforeTheFirstLoadOrWithTheSaveSwitchOff)
{
    EXPECT_EQ(0, m_Game->SaveGame());
    EXPECT_FALSE(KestFileExists(m_Dir / kSlot));
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml"));

    Write(kSlot, "<?xml version=\"1.0\" ?><SaveSlot><GameOptions><Music Volume=\"0.5\"/></GameOptions></SaveSlot>");
    m_Game->m_Settings.m_bSaveEnabled = false;
    EXPECT_EQ(0, m_Game->LoadGame(0));
    EXPECT_FLOAT_EQ(1.0f, m_Game->m_Settings.m_MusicVolume);
    EXPECT_EQ(0, m_Game->SaveGame());
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml"));

    // The reload the World asks for at each level set-up reads nothing.
    m_Game->m_Settings.m_bSaveEnabled = true;
    EXPECT_EQ(0, m_Game->LoadGame(1));
    EXPECT_FLOAT_EQ(1.0f, m_Game->m_Settings.m_MusicVolume);
}

TEST_F(SaveTest, MissingElementsAreLoggedAndReadingGoesOn)
{
    Write(kSlot, "<?xml version=\"1.0\" ?><SaveSlot><GameBase><ProgressData Offset=\"300\"/></GameBase></SaveSlot>");
    KestTestLog log;
    EXPECT_EQ(1, m_Game->LoadGame(0));
    EXPECT_EQ(300, m_Game->GetClockOffset());
    for (const char* text : {"Could not find 'GameOptions' node in XML!", "Could not find 'CharacterMgr' node in XML!",
                             "Could not find 'CharacterResourceManager' node in XML!",
                             "Could not find 'LevelList' node in XML!"})
        EXPECT_TRUE(log.Contains(text)) << text;
    EXPECT_FALSE(log.Contains("Could not find 'Game' node in XML!"));
}

TEST_F(SaveTest, AGameWithoutCharactersReadsItsOwnSaveBackWithoutAnError)
{
    m_Game.reset(new SaveTestGame());
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    ASSERT_EQ(1, m_Game->LoadGame(0));
    ASSERT_EQ(1, m_Game->SaveGame());
    ASSERT_NE(std::string::npos, Saved().find("CharacterResourceManager"));

    KestTestLog log;
    EXPECT_EQ(1, m_Game->LoadGame(0));
    EXPECT_FALSE(log.Contains("Could not find 'CharacterResourceManager' node in XML!"));
    EXPECT_FALSE(log.Contains("Could not find 'CharacterDefinition' node in XML!"));
    EXPECT_EQ(0u, m_Game->GetCharacterResourceManager().GetDefinitionCount());
}

TEST_F(SaveTest, UnreadableSlotFilesAnswerZeroAndAreLeftAsTheyAre)
{
    const char* cases[] = {"<SaveSlot><GameBase>", "<?xml version=\"1.0\" ?><OtherRoot/>"};
    for (const char* content : cases)
    {
        Write(kSlot, content);
        m_Game.reset(NewGame());
        KestTestLog log;
        EXPECT_EQ(0, m_Game->LoadGame(0)) << content;
        EXPECT_EQ(content, Saved());
    }
}

TEST_F(SaveTest, AFailedSaveAnswersZeroAndLogsIt)
{
    ASSERT_EQ(1, m_Game->LoadGame(0));
    m_Game->m_Coins = 5;
    ASSERT_EQ(1, m_Game->SaveGame());
    const std::string before = Saved();

    // A full disk: the store cannot make its lock, nothing is written.
    FaultFileSystem full(&m_Main);
    full.m_FullDisk = true;
    SetMainFileSystem(&full);
    m_Game->SetClockOffset(600);
    m_Game->m_Coins = 9;
    KestTestLog log;
    EXPECT_EQ(0, m_Game->SaveGame());
    full.CloseLeftovers();
    SetMainFileSystem(&m_Main);
    EXPECT_TRUE(log.Contains("SaveGame:"));
    EXPECT_EQ(before, Saved());
    EXPECT_EQ("<?xml version=\"1.0\" ?>\n<Inventory Coins=\"5\" />\n", KestReadFile(m_Dir / "Inventory.xml"));
}

TEST_F(SaveTest, PlayTimeRangeEventsAreSentAtSave)
{
    ASSERT_EQ(1, m_Game->LoadGame(0));
    m_Game->GetPlayTimeLabelTable() = {{-1, "Under a minute"}, {1, "A minute"}, {5, "Five minutes"}};
    m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
    m_Game->GetLevelMgr().AddPlayTime(61.0f);  // past a minute: "PlayTimeInMinutes" with "GameMode"
    ASSERT_EQ(1, m_Game->SaveGame());
    std::vector<std::string> events;
    for (const AnalyticsEvent& event : GetPlatformAnalytics().GetEvents())
    {
        std::string text = event.name;
        for (const auto& pair : event.parameters)
            text += "|" + pair.first + "=" + pair.second;
        events.push_back(text);
    }
    EXPECT_EQ((std::vector<std::string>{"PlayTimeInMinutes|GameMode=Story", "Story Play Time|Time=Under a minute",
                                        "Story Play Time|Time=A minute", "Runner Play Time|Time=Under a minute"}),
              events);
    // Both records now wait at a later key; the one at the table's last key reports no more.
    GetPlatformAnalytics().Reset();
    m_Game->GetLevelMgr().FindProgress(LevelSetTypeId("Story"))->playingTimeRangeIndex = 5;
    m_Game->GetLevelMgr().FindProgress(LevelSetTypeId("Story"))->totalPlayTime = 600.0f;
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_TRUE(GetPlatformAnalytics().GetEvents().empty());
}

TEST_F(SaveTest, PlayTimesThatAreNoPlayTimeReadAsZeroAndTheGameSavesAndCountsOn)
{
    const std::string golden = KestReadFile(GoldenPath());
    ASSERT_FALSE(golden.empty()) << GoldenPath();
    for (const char* bad : {"inf", "-inf", "nan", "1e20", "-5", "3.5e9"})
    {
        std::string save = golden;
        for (const char* good : {"TotalPlayTime=\"42.500000\"", "TotalPlayTime=\"75.000000\""})
        {
            const size_t at = save.find(good);
            ASSERT_NE(at, std::string::npos) << good;
            save.replace(at, std::strlen(good), std::string("TotalPlayTime=\"") + bad + "\"");
        }
        Write(kSlot, save);
        m_Game.reset(NewGame());
        m_Game->GetPlayTimeLabelTable() = {{-1, "Under a minute"}, {1, "A minute"}, {5, "Five minutes"}};
        KestTestLog log;
        ASSERT_EQ(1, m_Game->LoadGame(0)) << bad;
        EXPECT_TRUE(log.Contains("is not a play time")) << bad;
        EXPECT_EQ(0.0f, m_Game->GetTotalPlayTime()) << bad;
        LevelSetProgress* story = m_Game->GetLevelMgr().FindProgress(LevelSetTypeId("Story"));
        ASSERT_NE(story, nullptr);
        EXPECT_EQ(0.0f, story->totalPlayTime) << bad;
        // The frame's play-time report and the next save count from there.
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        m_Game->GetLevelMgr().AddPlayTime(2.0f);
        m_Game->ReportPlayTime();
        ASSERT_EQ(1, m_Game->SaveGame()) << bad;
        EXPECT_NE(Saved().find("TotalPlayTime=\"2.000000\""), std::string::npos) << bad;
    }
}
}  // namespace

namespace
{
/// One disk for a run of the interrupted-save test: a folder as the main file system.
struct Disk
{
    Disk() : files(dir.Path())
    {
        files.Init();
        SetMainFileSystem(&files);
    }
    KestTempDir dir;
    KestRootedFileSystem files;
};

/// Saves the game with the clock offset and coins of a generation (1 old, 2 new).
int SaveGeneration(SaveTestGame* game, int generation)
{
    game->FixOfferTimes();
    game->SetClockOffset(60 * generation);
    game->m_Coins = 100 * generation;
    return game->SaveGame();
}

// Cuts the save short after every single file operation in turn (also in the middle of a
// write), then cuts the next start's load while it recovers; the start after that reads the
// whole old or the whole new slot file, and the whole old or new inventory.
TEST_F(SaveTest, AnInterruptedSaveLeavesTheOldOrTheNewFilesNeverAMix)
{
    std::string slots[3];
    std::string inventories[3];
    {
        Disk disk;
        std::unique_ptr<SaveTestGame> game(new SaveTestGame());
        ASSERT_EQ(1, game->LoadGame(0));
        for (int generation = 1; generation <= 2; ++generation)
        {
            ASSERT_EQ(1, SaveGeneration(game.get(), generation));
            slots[generation] = KestReadFile(disk.dir / kSlot);
            inventories[generation] = KestReadFile(disk.dir / "Inventory.xml");
        }
    }
    ASSERT_NE(slots[1], slots[2]);

    int interrupted = 0;
    const int recoveryBudgets[] = {-1, 0, 2, 5, 13, 34};
    for (bool torn : {false, true})
    {
        bool finished = false;
        for (int budget = 0; budget < 400 && !finished; ++budget)
        {
            for (int recoveryBudget : recoveryBudgets)
            {
                Disk disk;
                std::unique_ptr<SaveTestGame> game(new SaveTestGame());
                ASSERT_EQ(1, game->LoadGame(0));
                ASSERT_EQ(1, SaveGeneration(game.get(), 1));

                FaultFileSystem fault(&disk.files);
                fault.m_Budget = budget;
                fault.m_Torn = torn;
                SetMainFileSystem(&fault);
                const int saved = SaveGeneration(game.get(), 2);
                fault.CloseLeftovers();
                SetMainFileSystem(&disk.files);
                const std::string where = std::string(torn ? "torn " : "") + "cut after " + std::to_string(budget) +
                                          ", recovery cut after " + std::to_string(recoveryBudget);
                // A cut save is reported as failed.
                EXPECT_EQ(fault.m_Crashed ? 0 : 1, saved) << where;
                if (!fault.m_Crashed)
                {
                    finished = true;  // every operation has had its turn
                    break;
                }
                ++interrupted;

                if (recoveryBudget >= 0)
                {
                    FaultFileSystem recovery(&disk.files);
                    recovery.m_Budget = recoveryBudget;
                    recovery.m_Torn = torn;
                    SetMainFileSystem(&recovery);
                    SaveTestGame cut;
                    cut.LoadGame(0);
                    recovery.CloseLeftovers();
                    SetMainFileSystem(&disk.files);
                }

                SaveTestGame next;
                ASSERT_EQ(1, next.LoadGame(0)) << where;
                const std::string slot = KestReadFile(disk.dir / kSlot);
                EXPECT_TRUE(slot == slots[1] || slot == slots[2]) << where << ": " << slot.size() << " bytes";
                EXPECT_TRUE(next.GetClockOffset() == 60 || next.GetClockOffset() == 120) << where;
                const std::string inventory = KestReadFile(disk.dir / "Inventory.xml");
                EXPECT_TRUE(inventory == inventories[1] || inventory == inventories[2]) << where << ": " << inventory;
                EXPECT_TRUE(next.m_Coins == 100 || next.m_Coins == 200) << where;
                // Saving works again afterwards.
                EXPECT_EQ(1, SaveGeneration(&next, 3)) << where;
            }
        }
        EXPECT_TRUE(finished);
    }
    EXPECT_GT(interrupted, 20);
    SetMainFileSystem(&m_Main);
}
}  // namespace
