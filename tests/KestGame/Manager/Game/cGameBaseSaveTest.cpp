// The game's save: the slot file against the committed golden file, reading it back, the
// refusals and failures, the inventory beside it and saves cut short after any operation.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "Platform/PlatformAnalytics.h"
#include "Support/KestEngineFixture.h"
#include "Support/FaultFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const char* kSlot = "SaveSlot0.xml";

/// The test game's "Inventory.xml" of that many coins.
std::string InventoryText(int coins)
{
    return "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\">\n    <Inventory Coins=\"" +
           std::to_string(coins) + "\" />\n</KestXMLDescriptiveNodeFile>\n";
}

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
    EXPECT_EQ(InventoryText(350), KestReadFile(m_Dir / "Inventory.xml"));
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

// A slot of a long-played game grown past a megabyte by the records a player's file holds any
// number of (tutorials read to their end, the levels of lists the catalogue no longer has):
// judged whole, read whole (every record, once) and written back byte for byte. Its time is the
// benchmark's (bench/LargeSlotBench.cpp); here each record is checked.
TEST_F(SaveTest, ASlotOfTensOfThousandsOfRecordsReadsWholeAndIsWrittenBackAsItWas)
{
    const int kRecords = 20000;
    std::string golden = KestReadFile(GoldenPath());
    ASSERT_FALSE(golden.empty()) << GoldenPath();
    std::string tutorials, lists;
    for (int i = 0; i < kRecords; ++i)
    {
        tutorials += "        <Dismissed Folder=\"Tutorials/Read" + std::to_string(i) + "\" />\n";
        if (i % 10 == 0)
            lists += "        <LevelList DirectoryName=\"Gone" + std::to_string(i) +
                     "\">\n            <LevelSet Type=\"7\">\n                <Level LevelName=\"L\" "
                     "Completed=\"1\" />\n            </LevelSet>\n        </LevelList>\n";
    }
    auto insertBefore = [&golden](const std::string& at, const std::string& text) {
        const size_t where = golden.find(at);
        ASSERT_NE(std::string::npos, where) << at;
        golden.insert(where, text);
    };
    insertBefore("    </Tutorials>", tutorials);
    insertBefore("    </Levels>", lists);
    ASSERT_GT(golden.size(), size_t(1) << 20);

    const std::vector<uint8_t> bytes(golden.begin(), golden.end());
    EXPECT_EQ(int(SaveFileSet::kWhole), cGameBase::GetSaveFileSet()->readsWhole(kSlot, bytes));
    // A player's folder: the files of a save, then the slot grown.
    m_Game->ResetControlMethods();
    ASSERT_EQ(1, m_Game->LoadGame(0));
    ASSERT_EQ(1, m_Game->SaveGame());
    Write(kSlot, golden);
    m_Game.reset(NewGame());
    m_Game->ResetControlMethods();
    KestTestLog log;
    ASSERT_EQ(1, m_Game->LoadGame(0));
    // (The test game keeps no mission files: those parts are new at each start; the slot is read as it is.)
    const SaveRepair& repair = m_Game->GetSaveRepair();
    for (const std::vector<std::string>* files : {&repair.restored, &repair.keptAside, &repair.readAsTheyStand,
                                                  &repair.startedAnew})
        EXPECT_EQ(files->end(), std::find(files->begin(), files->end(), kSlot)) << repair.reason;
    for (int i = 0; i < kRecords; ++i)
        ASSERT_TRUE(m_Game->WasTutorialDismissed(("Tutorials/Read" + std::to_string(i)).c_str())) << i;
    EXPECT_TRUE(m_Game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"));
    EXPECT_FALSE(m_Game->WasTutorialDismissed("Tutorials/Read20000"));
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_EQ(golden, Saved());
    EXPECT_FALSE(log.Contains("SaveSlot0")) << "the slot was not read as it is";

    // One record twice among them is one record lost: the start judges the slot damaged.
    std::string twice = golden;
    twice.insert(twice.find("    </Tutorials>"), "        <Dismissed Folder=\"Tutorials/Read12345\" />\n");
    EXPECT_NE(int(SaveFileSet::kWhole),
              cGameBase::GetSaveFileSet()->readsWhole(kSlot, std::vector<uint8_t>(twice.begin(), twice.end())));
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
    EXPECT_EQ(InventoryText(5), KestReadFile(m_Dir / "Inventory.xml"));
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
const char* const kSaveFiles[] = {"SaveSlot0.xml", "Missions.xml", "ActiveMissions.xml", "Inventory.xml"};
const int kLists = 3;
const int kLevelsPerList = 20;

/// A catalogue of three level lists of twenty levels each, for a long-played game's records.
std::string LongCatalogueXml()
{
    std::string xml = "<?xml version=\"1.0\" ?>\n<Levels>\n  <LeaderboardInfo />\n";
    for (int list = 0; list < kLists; ++list)
    {
        xml += "  <LevelList DirectoryName=\"Theme" + std::to_string(list) + "\" DisplayName=\"Theme\">\n"
               "    <LeaderboardInfo />\n    <LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />\n";
        for (int level = 0; level < kLevelsPerList; ++level)
            xml += "      <Level Type=\"TestLevel\" LevelName=\"L" + std::to_string(level) +
                   "\" Unlocked=\"true\"><LeaderboardInfo /></Level>\n";
        xml += "    </LevelSet>\n  </LevelList>\n";
    }
    return xml + "</Levels>\n";
}

/// One start of the program on a documents folder (as its main file system, with the long catalogue).
struct Start
{
    explicit Start(const std::string& folder) : files(folder)
    {
        files.Init();
        previous = SetMainFileSystem(&files);
        game.reset(new SaveTestGame());
        EXPECT_TRUE(game->GetLevelMgr().Load("Levels/Levels.xml"));
    }
    ~Start()
    {
        game.reset();
        SetMainFileSystem(previous);
    }
    KestRootedFileSystem files;
    KestFileSystem* previous = nullptr;
    std::unique_ptr<SaveTestGame> game;
};

/// A level of the long catalogue by its number.
Level* LongLevel(SaveTestGame* game, int number)
{
    return game->GetLevelMgr().FindLevel(("Theme" + std::to_string(number / kLevelsPerList)).c_str(),
                                         LevelSetTypeId("Story"), ("L" + std::to_string(number % kLevelsPerList)).c_str());
}

/// The levels of the long catalogue done.
int LevelsDone(SaveTestGame* game)
{
    int done = 0;
    for (int i = 0; i < kLists * kLevelsPerList; ++i)
        done += LongLevel(game, i) && LongLevel(game, i)->IsCompleted() ? 1 : 0;
    return done;
}

/// Plays a long-played game on to the progress of a generation: levels done, coins, XP, a bought
/// gun and missions done, all growing with it. Generation 1 is a career's end, 2 one hunt more.
void Play(SaveTestGame* game, int generation)
{
    game->FixOfferTimes();
    game->SetClockOffset(60 * generation);
    const int done = 40 + generation;
    for (int i = 0; i < done; ++i)
    {
        Level* level = LongLevel(game, i);
        ASSERT_NE(nullptr, level) << i;
        level->SetCompleted(true);
        level->SetAttempted(true);
        level->SetHiScore(1000 + i);
    }
    game->m_Coins = 36000 + 793 * generation;
    game->m_Xp = 12 * generation;
    game->m_Guns = generation == 1 ? "Rifle" : "Rifle MachineGun";
    game->m_MissionsDone = 5 * generation;
}

/// The documents of the two generations, saved one after the other without a fault: the files
/// each generation's save leaves, to tell old from new.
struct Generations
{
    Generations()
    {
        KestTempDir folder;
        MakeCatalogue(folder);
        Start start(folder.Path());
        EXPECT_EQ(1, start.game->LoadGame(0));
        for (int generation = 1; generation <= 2; ++generation)
        {
            Play(start.game.get(), generation);
            EXPECT_EQ(1, start.game->SaveGame());
            for (const char* file : kSaveFiles)
                files[generation][file] = KestReadFile(folder / file);
        }
    }
    static void MakeCatalogue(const KestTempDir& folder)
    {
        mkdir((folder / "Levels").c_str(), 0755);
        EXPECT_TRUE(KestWriteFile(folder / "Levels/Levels.xml", LongCatalogueXml()));
    }
    /// Which generation the folder's files hold, all of them alike; 0 when they differ or match none.
    int HeldBy(const KestTempDir& folder, std::string* differences) const
    {
        for (int generation = 1; generation <= 2; ++generation)
        {
            bool all = true;
            for (const char* file : kSaveFiles)
                all = all && KestReadFile(folder / file) == files[generation].at(file);
            if (all)
                return generation;
        }
        for (const char* file : kSaveFiles)
        {
            const std::string now = KestReadFile(folder / file);
            *differences += std::string(file) + (now == files[1].at(file) ? " old; " : now == files[2].at(file) ? " new; " : " neither; ");
        }
        return 0;
    }
    std::map<std::string, std::string> files[3];
};

/// The documents of a long-played game (generation 1), then generation 2 saved over them.
void MakeTwoGenerations(const KestTempDir& folder)
{
    Generations::MakeCatalogue(folder);
    Start start(folder.Path());
    ASSERT_EQ(1, start.game->LoadGame(0));
    Play(start.game.get(), 1);
    ASSERT_EQ(1, start.game->SaveGame());
    Play(start.game.get(), 2);
    ASSERT_EQ(1, start.game->SaveGame());
}

/// What a restart finds: the generation every file of the save holds (all the same one) and the
/// game it loads agreeing with it.
void ExpectOneGeneration(const Generations& reference, const KestTempDir& folder, const std::string& where,
                         int* generation = nullptr, bool mayBeOfTwoSaves = false)
{
    Start restart(folder.Path());
    ASSERT_EQ(1, restart.game->LoadGame(0)) << where;
    std::string differences;
    const int held = reference.HeldBy(folder, &differences);
    EXPECT_NE(0, held) << where << ": the files of the save hold different saves: " << differences;
    EXPECT_EQ(36000 + 793 * held, restart.game->m_Coins) << where;
    EXPECT_EQ(40 + held, LevelsDone(restart.game.get())) << where;
    EXPECT_EQ(60 * held, restart.game->GetClockOffset()) << where;
    if (mayBeOfTwoSaves)
    {
        // A cut save with no set of backups of one save: the backups that are whole stay as they
        // are (the lock says so) until the run's first save finishes.
        EXPECT_TRUE(restart.game->GetSaveRepair().mayBeOfTwoSaves) << where;
        EXPECT_EQ(1, restart.game->SaveGame()) << where;
    }
    EXPECT_FALSE(KestFileExists(folder / "SaveSlot0_lock.txt")) << where;
    if (generation)
        *generation = held;
    // Saving works again afterwards.
    Play(restart.game.get(), 3);
    EXPECT_EQ(1, restart.game->SaveGame()) << where;
}

// A long-played game's save cut short at every file operation in turn (each open, read, write,
// flush, sync, close, rename and unlink: from then on the process is dead and nothing reaches
// the disk; with torn writes the write it dies in puts down half its bytes), then the next
// start cut short at points of its restore: the start after that finds every file of the save
// holding the old progress or every one the new, and the game loads that progress.
TEST_F(SaveTest, ASaveCutShortAtAnyOperationLeavesEveryFileOldOrEveryFileNew)
{
    KestFileSystem* previous = GetMainFileSystem();
    const Generations reference;
    std::set<std::string> cutAt;
    int cases = 0;
    int newer = 0;
    for (bool torn : {false, true})
    {
        bool finished = false;
        for (int budget = 0; budget < 2000 && !finished; ++budget)
        {
            for (int recoveryBudget : {-1, 3, 9, 21, 40})
            {
                KestTempDir folder;
                Generations::MakeCatalogue(folder);
                {
                    Start start(folder.Path());
                    ASSERT_EQ(1, start.game->LoadGame(0));
                    Play(start.game.get(), 1);
                    ASSERT_EQ(1, start.game->SaveGame());
                    Play(start.game.get(), 2);
                    FaultFileSystem fault(&start.files);
                    fault.m_Budget = budget;
                    fault.m_Torn = torn;
                    SetMainFileSystem(&fault);
                    const int saved = start.game->SaveGame();
                    fault.CloseLeftovers();
                    SetMainFileSystem(&start.files);
                    if (!fault.m_Crashed)
                    {
                        EXPECT_EQ(1, saved);
                        finished = true;  // every operation has had its turn
                        break;
                    }
                    EXPECT_EQ(0, saved) << "a save cut short is no save";
                    cutAt.insert(fault.m_CrashedAt);
                }
                const std::string where = std::string(torn ? "torn, " : "") + "cut at operation " +
                                          std::to_string(budget) + ", its restore cut at " +
                                          std::to_string(recoveryBudget);
                if (recoveryBudget >= 0)
                {
                    Start cut(folder.Path());
                    FaultFileSystem recovery(&cut.files);
                    recovery.m_Budget = recoveryBudget;
                    recovery.m_Torn = torn;
                    SetMainFileSystem(&recovery);
                    cut.game->LoadGame(0);
                    recovery.CloseLeftovers();
                    SetMainFileSystem(&cut.files);
                }
                int held = 0;
                ExpectOneGeneration(reference, folder, where, &held);
                newer += held == 2 ? 1 : 0;
                ++cases;
            }
        }
        EXPECT_TRUE(finished);
    }
    SetMainFileSystem(previous);
    EXPECT_GT(cases, 200);
    EXPECT_GT(newer, 0) << "a save cut after its lock went is the new one";
    for (const char* operation : {"Open", "Read", "Write", "Write (torn)", "Flush", "Close", "SyncToDisk",
                                  "RenameFile", "Delete"})
        EXPECT_EQ(1u, cutAt.count(operation)) << operation << " was never cut";
}

/// The slot file damaged in each way.
struct Damage
{
    const char* what;
    std::function<void(const std::string& path)> apply;
};

std::vector<Damage> SlotDamages()
{
    auto cut = [](double fraction) {
        return [fraction](const std::string& path) {
            const std::string slot = KestReadFile(path);
            KestWriteFile(path, slot.substr(0, size_t(double(slot.size()) * fraction)));
        };
    };
    // One byte of the markup after a fraction of the file changed.
    auto byte = [](double fraction, char to) {
        return [fraction, to](const std::string& path) {
            std::string slot = KestReadFile(path);
            const size_t at = slot.find_first_of("<>\"=", size_t(double(slot.size()) * fraction));
            slot[at] = to;
            KestWriteFile(path, slot);
        };
    };
    auto rename = [](const char* from, const char* to) {
        return [from, to](const std::string& path) {
            std::string slot = KestReadFile(path);
            const size_t at = slot.find(from);
            slot.replace(at, std::strlen(from), to);
            KestWriteFile(path, slot);
        };
    };
    return {
        {"emptied", [](const std::string& path) { KestWriteFile(path, ""); }},
        {"cut to one byte", cut(0.0001)},
        {"cut at a quarter", cut(0.25)},
        {"cut in half", cut(0.5)},
        {"cut short of its last byte", [](const std::string& path) {
             const std::string slot = KestReadFile(path);
             KestWriteFile(path, slot.substr(0, slot.size() - 2));
         }},
        {"one byte changed near its start", byte(0.05, 'x')},
        {"one byte changed in the middle", byte(0.5, ' ')},
        {"one byte changed near its end", byte(0.9, '#')},
        {"a zero byte in it", byte(0.3, '\0')},
        {"garbage", [](const std::string& path) {
             std::string garbage(3000, 0);
             for (size_t i = 0; i < garbage.size(); ++i)
                 garbage[i] = char((i * 7919u + 13u) % 251u);
             KestWriteFile(path, garbage);
         }},
        {"huge", [](const std::string& path) { KestWriteFile(path, KestReadFile(path) + std::string(20u << 20, ' ')); }},
        {"a folder in its place", [](const std::string& path) {
             std::remove(path.c_str());
             mkdir(path.c_str(), 0755);
         }},
        {"the root element renamed", rename("<SaveSlot>", "<SaveSlxt>")},
        {"an element renamed", rename("<Levels ", "<Levexs ")},
        {"an attribute renamed", rename("TotalLevelsCompleted=", "TotalLevelsCompletex=")},
    };
}

// The slot of a long-played game damaged in each way, with no save under way: the next start
// keeps the damaged file aside, puts every file of the save back from the backups of the last
// save (all of them the same progress), says so, and saving goes on without ever copying the
// damaged file over a backup.
TEST_F(SaveTest, ADamagedSlotIsKeptAsideAndEveryFileIsRestoredFromTheBackups)
{
    KestFileSystem* previous = GetMainFileSystem();
    const Generations reference;
    for (const Damage& damage : SlotDamages())
    {
        KestTempDir folder;
        MakeTwoGenerations(folder);
        const std::string slot = folder / kSlot;
        damage.apply(slot);
        const std::string damaged = KestReadFile(slot);
        struct stat status;
        const bool isFolder = stat(slot.c_str(), &status) == 0 && S_ISDIR(status.st_mode);

        KestTestLog log;
        int held = 0;
        ExpectOneGeneration(reference, folder, damage.what, &held);
        // The backups were made as the second save began: the first one's progress, everywhere.
        EXPECT_EQ(1, held) << damage.what;
        EXPECT_TRUE(log.Contains("SaveSlot0.xml was restored from SaveSlot0.bk0")) << damage.what;
        EXPECT_TRUE(log.Contains("Inventory.xml was restored from Inventory.bk0")) << damage.what;
        if (isFolder)
        {
            EXPECT_EQ(0, stat((slot + ".unreadable").c_str(), &status)) << damage.what;
            EXPECT_TRUE(S_ISDIR(status.st_mode)) << damage.what;
        }
        else
        {
            EXPECT_EQ(damaged, KestReadFile(slot + ".unreadable")) << damage.what;
        }
        // The restart saved on: its backups are the restored whole files, never the damaged one.
        EXPECT_EQ(reference.files[1].at(kSlot), KestReadFile(folder / "SaveSlot0.bk0")) << damage.what;
        EXPECT_EQ(reference.files[1].at(kSlot), KestReadFile(folder / "SaveSlot0.bk1")) << damage.what;
    }
    SetMainFileSystem(previous);
}

// A damaged slot without backups (a new game's first save damaged): kept aside, and the game
// starts anew; the empty file is named in the log.
TEST_F(SaveTest, ADamagedSlotWithoutBackupsIsKeptAsideAndTheGameStartsAnew)
{
    KestFileSystem* previous = GetMainFileSystem();
    for (const char* content : {"", "<SaveSlot><GameBase>", "<?xml version=\"1.0\" ?><OtherRoot/>"})
    {
        KestTempDir folder;
        Generations::MakeCatalogue(folder);
        ASSERT_TRUE(KestWriteFile(folder / kSlot, content));
        Start start(folder.Path());
        KestTestLog log;
        EXPECT_EQ(1, start.game->LoadGame(0)) << content;
        EXPECT_EQ(0, LevelsDone(start.game.get())) << content;
        EXPECT_EQ(content, KestReadFile(folder / "SaveSlot0.xml.unreadable")) << content;
        if (!*content)
        {
            EXPECT_TRUE(log.Contains("SaveSlot0.xml is empty"));
        }
        EXPECT_TRUE(log.Contains("has no backup that reads whole")) << content;
        Play(start.game.get(), 1);
        EXPECT_EQ(1, start.game->SaveGame()) << content;
        EXPECT_EQ(content, KestReadFile(folder / "SaveSlot0.xml.unreadable")) << content;
    }
    SetMainFileSystem(previous);
}

// A lock left beside backups that do not read (here both the same garbage) never puts them over
// a whole slot; and a slot that cannot be read now (a disk error) is left alone, the load does
// not count, and no save follows that could throw the backups away.
TEST_F(SaveTest, BackupsThatDoNotReadAndSlotsThatCannotBeReadDestroyNothing)
{
    KestFileSystem* previous = GetMainFileSystem();
    const Generations reference;
    {
        KestTempDir folder;
        MakeTwoGenerations(folder);
        const std::string garbage(600, '\x7f');
        ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0.bk0", garbage));
        ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0.bk1", garbage));
        ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", ""));
        int held = 0;
        ExpectOneGeneration(reference, folder, "garbage backups beside a lock", &held, true);
        EXPECT_EQ(2, held);
    }
    {
        KestTempDir folder;
        MakeTwoGenerations(folder);
        std::map<std::string, std::string> before;
        for (const char* file : {"SaveSlot0.xml", "SaveSlot0.bk0", "SaveSlot0.bk1", "Inventory.xml", "Inventory.bk0"})
            before[file] = KestReadFile(folder / file);
        Start start(folder.Path());
        FaultFileSystem failing(&start.files);
        failing.m_ShortReads = true;
        SetMainFileSystem(&failing);
        KestTestLog log;
        EXPECT_EQ(0, start.game->LoadGame(0));
        SetMainFileSystem(&start.files);
        EXPECT_FALSE(start.game->HasLoadedSave());
        Play(start.game.get(), 1);
        EXPECT_EQ(0, start.game->SaveGame()) << "nothing is saved over a save that was not read";
        for (const auto& file : before)
            EXPECT_EQ(file.second, KestReadFile(folder / file.first)) << file.first;
        EXPECT_FALSE(KestFileExists(folder / "SaveSlot0.xml.unreadable"));
    }
    SetMainFileSystem(previous);
}
// The game reads the inventory and the missions before the slot: after a save that did not
// finish they are put back together first, so that everything the game starts with is the
// progress of one save.
TEST_F(SaveTest, TheFilesOfAnUnfinishedSaveAreBackTogetherBeforeAnyOfThemIsRead)
{
    const Generations reference;
    KestTempDir folder;
    MakeTwoGenerations(folder);
    ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", ""));  // the second save never finished
    Start start(folder.Path());
    KestTestLog log;
    EXPECT_EQ(0, start.game->StartPlay(nullptr));
    EXPECT_EQ(5, start.game->m_MissionsRead) << "the missions were read before they were put back";
    EXPECT_EQ(36793, start.game->m_Coins);
    EXPECT_EQ(41, LevelsDone(start.game.get()));
    std::string differences;
    EXPECT_EQ(1, reference.HeldBy(folder, &differences)) << differences;
    EXPECT_TRUE(log.Contains("Missions.xml was restored from Missions.bk0 (it was of a later save; the last save was "
                             "not finished)"));
}
}  // namespace

namespace
{
/// A start that has to repair the files of a long-played game before it reads them.
struct RepairCase
{
    const char* what;
    std::function<void(const KestTempDir& folder)> apply;
    int expected;  // the generation the files of the save hold once repaired
};

std::vector<RepairCase> RepairCases()
{
    auto cutInHalf = [](const char* file) {
        return [file](const KestTempDir& folder) {
            const std::string text = KestReadFile(folder / file);
            ASSERT_TRUE(KestWriteFile(folder / file, text.substr(0, text.size() / 2)));
        };
    };
    return {
        // The second save never finished: its files go, the first save's come back.
        {"a lock left", [](const KestTempDir& folder) { ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", "")); }, 1},
        // A save cut while its backups were made: its files are still the last save.
        {"a lock left while backups were made",
         [](const KestTempDir& folder) { ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", "backing up\n")); }, 2},
        {"a damaged slot", cutInHalf("SaveSlot0.xml"), 1},
        {"a damaged inventory", cutInHalf("Inventory.xml"), 1},
        {"a damaged mission file", cutInHalf("ActiveMissions.xml"), 1},
        {"a missing inventory", [](const KestTempDir& folder) { ASSERT_EQ(0, unlink((folder / "Inventory.xml").c_str())); }, 1},
        {"a missing slot and its first backup",
         [](const KestTempDir& folder) {
             ASSERT_EQ(0, unlink((folder / "SaveSlot0.xml").c_str()));
             ASSERT_EQ(0, unlink((folder / "SaveSlot0.bk0").c_str()));
         },
         1},
        // A third save cut while it made its first set of backups (three of the four made), and
        // then the inventory damaged: the other set, the first save's, comes back for all four.
        {"a cut making the first backups, then a damaged inventory",
         [](const KestTempDir& folder) {
             for (const char* file : {"SaveSlot0", "Missions", "ActiveMissions"})
                 ASSERT_TRUE(KestWriteFile(folder / (std::string(file) + ".bk0"),
                                           KestReadFile(folder / (std::string(file) + ".xml"))));
             ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", "backing up .bk0\n"));
             const std::string text = KestReadFile(folder / "Inventory.xml");
             ASSERT_TRUE(KestWriteFile(folder / "Inventory.xml", text.substr(0, text.size() / 2)));
         },
         1},
        // Cut making the second set: the first, the second save's, is whole.
        {"a cut making the second backups, then a damaged slot",
         [](const KestTempDir& folder) {
             for (const char* file : {"SaveSlot0", "Missions", "ActiveMissions", "Inventory"})
                 ASSERT_TRUE(KestWriteFile(folder / (std::string(file) + ".bk0"),
                                           KestReadFile(folder / (std::string(file) + ".xml"))));
             ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0.bk1", KestReadFile(folder / "SaveSlot0.xml")));
             ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0_lock.txt", "backing up .bk1\n"));
             const std::string text = KestReadFile(folder / "SaveSlot0.xml");
             ASSERT_TRUE(KestWriteFile(folder / "SaveSlot0.xml", text.substr(0, text.size() / 2)));
         },
         2},
        {"a pipe in place of the missions",
         [](const KestTempDir& folder) {
             ASSERT_EQ(0, unlink((folder / "Missions.xml").c_str()));
             ASSERT_EQ(0, mkfifo((folder / "Missions.xml").c_str(), 0600));
         },
         1},
    };
}

// Each start that repairs the files of the save (a lock left, a damaged slot, a damaged file saved
// with it) cut short at every file operation in turn, torn writes too; then two ordinary starts
// with a save each: every one of them finds all four files at the progress of one save, the one
// the repair brings back, and the game reads it: a repair cut short is made again, never lost.
TEST_F(SaveTest, AStartThatRepairsCutShortAtAnyOperationIsMadeAgainByTheNext)
{
    KestFileSystem* previous = GetMainFileSystem();
    const Generations reference;
    std::set<std::string> cutAt;
    int cases = 0;
    for (const RepairCase& repair : RepairCases())
        for (bool torn : {false, true})
        {
            bool finished = false;
            for (int budget = 0; budget < 2000 && !finished; ++budget)
            {
                const std::string where = std::string(repair.what) + (torn ? ", torn" : "") + ", its start cut at " +
                                          std::to_string(budget);
                KestTempDir folder;
                MakeTwoGenerations(folder);
                repair.apply(folder);
                {
                    Start cut(folder.Path());
                    FaultFileSystem fault(&cut.files);
                    fault.m_Budget = budget;
                    fault.m_Torn = torn;
                    SetMainFileSystem(&fault);
                    cut.game->StartPlay(nullptr);
                    fault.CloseLeftovers();
                    SetMainFileSystem(&cut.files);
                    finished = !fault.m_Crashed;
                    if (fault.m_Crashed)
                        cutAt.insert(fault.m_CrashedAt);
                }
                for (int start = 0; start < 2; ++start)
                {
                    Start next(folder.Path());
                    ASSERT_EQ(1, next.game->LoadGame(0)) << where;
                    if (start == 0)
                    {
                        std::string differences;
                        EXPECT_EQ(repair.expected, reference.HeldBy(folder, &differences))
                            << where << ": " << differences;
                    }
                    EXPECT_EQ(36000 + 793 * repair.expected, next.game->m_Coins) << where << ", start " << start;
                    EXPECT_EQ(40 + repair.expected, LevelsDone(next.game.get())) << where << ", start " << start;
                    EXPECT_EQ(60 * repair.expected, next.game->GetClockOffset()) << where << ", start " << start;
                    EXPECT_EQ(1, next.game->SaveGame()) << where << ", start " << start;
                    EXPECT_FALSE(KestFileExists(folder / "SaveSlot0_lock.txt")) << where << ", start " << start;
                }
                ++cases;
            }
            EXPECT_TRUE(finished) << repair.what;
        }
    SetMainFileSystem(previous);
    EXPECT_GT(cases, 100);
    for (const char* operation : {"Open", "Write", "Close", "SyncToDisk", "RenameFile"})
        EXPECT_EQ(1u, cutAt.count(operation)) << operation << " was never cut";
}

// Each start, repairing or not, meets an I/O error at every file operation in turn (the one
// operation fails, the program goes on): then two ordinary starts with a save each find every file
// of the save at one save's progress, the one the repair brings back (or the last save, when
// nothing needed repair), and the game reads it. Nothing is lost, nothing mixed.
TEST_F(SaveTest, AnIOErrorAtAnyOperationOfAStartLosesNothingAndMixesNothing)
{
    KestFileSystem* previous = GetMainFileSystem();
    const Generations reference;
    std::vector<RepairCase> cases = RepairCases();
    cases.push_back({"nothing to repair", [](const KestTempDir&) {}, 2});
    std::set<std::string> failedAt;
    int runs = 0;
    for (const RepairCase& repair : cases)
    {
        bool finished = false;
        for (int budget = 0; budget < 4000 && !finished; ++budget)
        {
            const std::string where = std::string(repair.what) + ", an I/O error at operation " + std::to_string(budget);
            KestTempDir folder;
            MakeTwoGenerations(folder);
            repair.apply(folder);
            {
                Start failing(folder.Path());
                FaultFileSystem fault(&failing.files);
                fault.m_Budget = budget;
                fault.m_FailOnce = true;
                SetMainFileSystem(&fault);
                failing.game->StartPlay(nullptr);
                SetMainFileSystem(&failing.files);
                finished = !fault.m_Failed;
                if (fault.m_Failed)
                    failedAt.insert(fault.m_CrashedAt);
            }
            for (int start = 0; start < 2; ++start)
            {
                Start next(folder.Path());
                ASSERT_EQ(1, next.game->LoadGame(0)) << where;
                if (start == 0)
                {
                    std::string differences;
                    EXPECT_EQ(repair.expected, reference.HeldBy(folder, &differences)) << where << ": " << differences;
                }
                EXPECT_EQ(36000 + 793 * repair.expected, next.game->m_Coins) << where << ", start " << start;
                EXPECT_EQ(40 + repair.expected, LevelsDone(next.game.get())) << where << ", start " << start;
                EXPECT_EQ(1, next.game->SaveGame()) << where << ", start " << start;
                EXPECT_FALSE(KestFileExists(folder / "SaveSlot0_lock.txt")) << where << ", start " << start;
            }
            ++runs;
        }
        EXPECT_TRUE(finished) << repair.what;
    }
    SetMainFileSystem(previous);
    EXPECT_GT(runs, 100);
    for (const char* operation : {"Open", "Read", "Write", "Close", "SyncToDisk", "RenameFile", "GetFileKind"})
        EXPECT_EQ(1u, failedAt.count(operation)) << operation << " never failed";
}
}  // namespace
