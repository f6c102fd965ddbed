// A player's files damaged in each way a disk, a cut or a hand damages them: the inventory, the
// two mission files, and the level records of the slot with a broken level catalogue. After each
// case and a restart (a start that loads and saves, then another start) the progress of that
// file is whole, or the damaged content is kept aside and an error names the file: never a
// silent reset, never a silent loss. Values out of range in a save are refused or clamped, and
// said so.

#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Support/KestChangeFailingFileSystem.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
const char kSlot[] = "SaveSlot0.xml";
const char kInventory[] = "Inventory.xml";
const char kProgress[] = "Missions.xml";
const char kContracts[] = "ActiveMissions.xml";
const char kCatalogue[] = "Levels/Levels.xml";

std::string CatalogueXml()
{
    std::string text = "<?xml version=\"1.0\" ?>\n<Levels>\n  <LeaderboardInfo />\n";
    for (const char* list : {"Jungle", "Desert"})
    {
        text += std::string("  <LevelList DirectoryName=\"") + list + "\" DisplayName=\"" + list +
                "\"><LeaderboardInfo />\n    <LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />\n";
        for (int i = 1; i <= 6; ++i)
            text += std::string("      <Level Type=\"TestLevel\" LevelName=\"") + list[0] + std::to_string(i) +
                    "\"><LeaderboardInfo /></Level>\n";
        text += "    </LevelSet>\n    <LevelSet Type=\"Runner\" DisplayName=\"Run\"><LeaderboardInfo />\n"
                "      <Level Type=\"TestLevel\" LevelName=\"" + std::string(1, list[0]) +
                "R\"><LeaderboardInfo /></Level>\n    </LevelSet>\n  </LevelList>\n";
    }
    return text + "</Levels>\n";
}

std::string Deaths(int count, bool accumulative)
{
    return "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"" + std::to_string(count) +
           "\" Count=\"" + std::to_string(count) + "\" Accumulative=\"" + (accumulative ? "true" : "false") +
           "\" CharacterName=\"Deer\" />";
}

std::string Mission(unsigned guid, const std::string& children)
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionCategory=\"Mission\" "
           "MissionName=\"M" + std::to_string(guid) + "\">" + children + "</Achievement>";
}

std::string Group(unsigned guid, const char* name, const std::string& children)
{
    return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" + name +
           "\">" + children + "</AchievementGroup>";
}

/// Three themes (one with a side group) and a contract that asks for the rifle.
std::string MissionTableXml()
{
    const std::string contract =
        "<Achievement Name=\"GeneratedAchievement\" Guid=\"501\" MissionCategory=\"Contract\" MissionName=\"Hunt\" "
        "Number=\"3\">" + Deaths(4, true) +
        "<AchievementActivation Name=\"PlayerInventoryWeaponAchievementActivation\" ItemGroup=\"weap\" "
        "ItemName=\"Rifle\" DamageAmountUpgrade=\"2\" /></Achievement>";
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
           Group(10, "Theme 0",
                 Mission(101, Deaths(1, false)) + Mission(102, Deaths(5, true)) + Mission(103, Deaths(2, false)) +
                     contract + Group(11, "Side", Mission(111, Deaths(1, false)))) +
           Group(20, "Theme 1", Mission(201, Deaths(1, false)) + Mission(202, Deaths(1, false))) +
           Group(30, "Persistent", Mission(301, Deaths(10, true))) +
           "</MissionManager></KestXMLDescriptiveNodeFile>";
}

const char kDefaultInventory[] =
    "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" StartingLives=\"3\" "
    "InitialisedInventory=\"true\"><life Name=\"life\"><x0 ItemName=\"Life\" ItemCount=\"3\"/></life>"
    "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"100\"/></coin></Inventory></KestXMLDescriptiveNodeFile>";

class FilesTestGame : public cGame
{
public:
    FilesTestGame() { SetGameSettings(&m_Settings); }
    ~FilesTestGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    int GetXpForLevel(int) override { return 100; }
    /// The player's part of the start of play, in the game's order: catalogue, the save store's
    /// start-up step, inventory, missions, the save.
    void Start()
    {
        LoadLevelLists("Levels//Levels.xml");
        PrepareSaveFiles();
        LoadInventories(0);
        LoadMissions();
        LoadGame(0);
    }
    LevelMgr& Levels() { return m_LevelMgr; }
    PlayerInventory* UserInventory() { return &m_UserInventory; }

    GameSettings m_Settings;
};

/// Whether the file (or folder) of that name holds exactly those bytes.
bool Holds(const std::string& path, const std::string& bytes)
{
    if (std::filesystem::is_directory(path))
        return bytes.empty();
    bool found = false;
    const std::string content = KestReadFile(path, &found);
    return found && content == bytes;
}

/// The elements and attributes of an XML file in document order, one a line, without the
/// times a save stamps from the wall clock; "" when it does not parse. Of the slot, only the
/// level records.
std::string Digest(const std::string& path, bool levelsOnly)
{
    TiXmlDocument document;
    bool found = false;
    const std::string text = KestReadFile(path, &found);
    if (!found || !document.Parse(text.c_str()) || document.Error() || !document.RootElement())
        return std::string();
    std::string out;
    std::function<void(const TiXmlElement*, int)> dump = [&](const TiXmlElement* element, int depth) {
        out += std::string(size_t(depth), ' ') + element->Value();
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            if (std::string(a->Name()) != "PurchaseTimeLow")
                out += std::string(" ") + a->Name() + "=" + a->Value();
        out += "\n";
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            dump(child, depth + 1);
    };
    const TiXmlElement* root = document.RootElement();
    if (levelsOnly)
        root = root->FirstChildElement("Levels");
    if (root)
        dump(root, 0);
    return out;
}

// ---------------------------------------------------------------------------
// The damages
// ---------------------------------------------------------------------------

typedef std::function<std::string(const std::string&)> Damage;

Damage CutAt(double fraction)
{
    return [fraction](const std::string& bytes) { return bytes.substr(0, size_t(double(bytes.size()) * fraction)); };
}

Damage ByteChangedAt(double fraction)
{
    return [fraction](const std::string& bytes) {
        std::string out = bytes;
        out[std::min(out.size() - 1, size_t(double(out.size()) * fraction))] = char(0xFF);
        return out;
    };
}

std::string Garbage(size_t size)
{
    std::string out(size, '\0');
    uint32_t state = 12345;
    for (char& c : out)
    {
        state = state * 1103515245u + 12345u;
        c = char(state >> 16);
    }
    return out;
}

/// The first element of that tag renamed (its last letter made '4'), with its end tag.
Damage RenameElement(const std::string& tag)
{
    return [tag](const std::string& bytes) {
        std::string out = bytes;
        const size_t start = out.find("<" + tag);
        if (start == std::string::npos)
            return std::string("tag not found: ") + tag;
        out[start + tag.size()] = '4';
        const size_t close = out.find("</" + tag + ">", start);
        const size_t selfClose = out.find("/>", start);
        const size_t open = out.find('>', start);
        if (close != std::string::npos && !(selfClose != std::string::npos && selfClose + 1 == open))
            out[close + 1 + tag.size()] = '4';
        return out;
    };
}

/// The first attribute of that name renamed (its last letter made '4').
Damage RenameAttribute(const std::string& name)
{
    return [name](const std::string& bytes) {
        std::string out = bytes;
        const size_t at = out.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string("attribute not found: ") + name;
        out[at + name.size()] = '4';
        return out;
    };
}

/// The first occurrence of the text replaced.
Damage Replace(const std::string& from, const std::string& to)
{
    return [from, to](const std::string& bytes) {
        std::string out = bytes;
        const size_t at = out.find(from);
        return at == std::string::npos ? "text not found: " + from : out.replace(at, from.size(), to);
    };
}

/// The first value of the attribute replaced.
Damage SetValue(const std::string& name, const std::string& value)
{
    return [name, value](const std::string& bytes) {
        std::string out = bytes;
        const size_t at = out.find(" " + name + "=\"");
        if (at == std::string::npos)
            return std::string("attribute not found: ") + name;
        const size_t from = at + name.size() + 3;
        return out.substr(0, from) + value + out.substr(out.find('"', from));
    };
}

struct DamageCase
{
    const char* name;
    Damage damage;  // null: a folder takes the file's place
};

std::vector<DamageCase> Damages()
{
    return {
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut at 1%", CutAt(0.01)},
        {"cut at 30%", CutAt(0.30)},
        {"cut at 71%", CutAt(0.71)},
        {"cut before the last byte", [](const std::string& b) { return b.substr(0, b.size() - 2); }},
        {"byte changed at 3%", ByteChangedAt(0.03)},
        {"byte changed at 20%", ByteChangedAt(0.20)},
        {"byte changed at 45%", ByteChangedAt(0.45)},
        {"byte changed at 71%", ByteChangedAt(0.71)},
        {"byte changed at 93%", ByteChangedAt(0.93)},
        {"garbage", [](const std::string&) { return Garbage(4096); }},
        {"huge garbage", [](const std::string&) { return Garbage(24u << 20); }},
        {"huge tail", [](const std::string& b) { return b + std::string(24u << 20, 'A'); }},
        {"a folder in its place", nullptr},
    };
}

struct FileCase
{
    const char* file;
    std::vector<DamageCase> own;  // the damages of names and values this file's layout has
};

/// The player's files other than the slot, each with the damages of names and values its layout has.
std::vector<FileCase> PlayerFileCases()
{
    return {
        {kInventory,
         {{"attribute Version misnamed", Replace(" Version=\"2\"", " Versio4=\"2\"")},
          {"attribute ItemCount misnamed", RenameAttribute("ItemCount")},
          {"element coin misnamed", RenameElement("coin")},
          {"element x0 misnamed", RenameElement("x0")},
          {"coins negative", Replace("ItemCount=\"36793\"", "ItemCount=\"-5\"")},
          {"coins beyond an int", SetValue("GameCoins", "2147483648")},
          {"experience level negative", SetValue("xplv", "-3")}}},
        {kProgress,
         {{"attribute Guid misnamed", RenameAttribute("Guid")},
          {"attribute Count misnamed", RenameAttribute("Count")},
          {"element of a group misnamed", RenameElement("AchievementGroupSaveDataItem")},
          {"element of a record misnamed", RenameElement("AchievementSaveDataItem")},
          {"class name misnamed", Replace("\"AchievementGroupSaveDataItem\"", "\"AchievementGroupSaveDataIte4\"")},
          {"count not a number", SetValue("Count", "3x")}}},
        {kContracts,
         {{"weapon requirement misnamed", RenameElement("AchievementActivation")},
          {"attribute ItemName misnamed", RenameAttribute("ItemName")},
          {"condition misnamed", RenameElement("Condition")},
          {"uses left NaN", SetValue("Number", "nan")}}},
    };
}

// ---------------------------------------------------------------------------
// The fixture: a long-played game's documents
// ---------------------------------------------------------------------------

class DamagedPlayerFilesTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        m_Game.reset();  // one game object at a time: the test's own
        RegisterTestLevelClass();
        ASSERT_TRUE(RegisterMissionManagerTypes());
        Write(kCatalogue, CatalogueXml());
        Write("Missions/Missions.xml", MissionTableXml());
        Write("Inventory/Inventory.xml", kDefaultInventory);
        m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
        MakeLongPlayedDocuments();
    }
    void BeforeTearDown() override
    {
        m_Player.reset();
        InventoryFixture::BeforeTearDown();
    }

    std::string Path(const std::string& name) { return m_Dir / name; }

    void StartGame()
    {
        m_Player.reset();
        m_Player.reset(new FilesTestGame());
        m_Player->Start();
    }

    /// A new player's first start, then what a long career brings: coins, experience, a rifle,
    /// missions and groups done, counts under way, every level played.
    void MakeLongPlayedDocuments()
    {
        StartGame();
        PlayerInventory* inventory = m_Player->GetActiveInventory();
        ASSERT_NE(nullptr, inventory);
        inventory->AddCoins(36693, 0);
        inventory->AddXP(1234, false);
        ASSERT_NE(nullptr, inventory->FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
        MissionManager* missions = m_Player->GetMissionManager();
        for (unsigned guid : {101u, 111u, 201u, 202u})
            missions->FindAchievementByGuid(guid)->SetComplete(true);
        missions->FindAchievementByGuid(102)->GetConditions().begin()->second->SetRemainingCount(3);
        missions->FindAchievementByGuid(301)->GetConditions().begin()->second->SetRemainingCount(6);
        missions->FindAchievementByGuid(501)->GetConditions().begin()->second->SetRemainingCount(1);
        int score = 100;
        for (LevelList* list : m_Player->Levels().GetLevelLists())
            for (const LevelList::SetMap::value_type& set : list->GetSets())
                for (Level* level : set.second->GetLevels())
                {
                    level->SetUnlocked(true);
                    level->SetAttempted(true);
                    level->SetCompleted(true);
                    level->SetHiScore(score += 10);
                }
        ASSERT_EQ(1, m_Player->SaveGame());
        m_Player.reset();
        for (const char* file : {kSlot, kInventory, kProgress, kContracts})
            m_Originals[file] = KestReadFile(Path(file));
        ASSERT_NE(std::string::npos, m_Originals[kProgress].find("AchievementSaveDataCondition"));
        ASSERT_NE(std::string::npos, m_Originals[kContracts].find("ItemName=\"Rifle\""));
        ASSERT_NE(std::string::npos, m_Originals[kInventory].find("ItemCount=\"36793\""));
        // The progress of each file after a restart of the whole documents.
        Restart();
        for (const char* file : {kSlot, kInventory, kProgress, kContracts})
            m_Held[file] = Digest(Path(file), file == std::string(kSlot));
        ASSERT_EQ(6, Count(m_Originals[kProgress], "<AchievementGroupSaveDataItem") +
                         Count(m_Originals[kProgress], "<AchievementSaveDataItem"));
        ASSERT_EQ(14, Count(m_Originals[kSlot], "<Level "));
        // What the player's folder holds now: the four files and the whole backups of the last save.
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.is_regular_file())
                m_PlayersFolder[entry.path().filename().string()] = KestReadFile(entry.path().string());
        for (const char* file : {"SaveSlot0.bk0", "SaveSlot0.bk1", "Inventory.bk0", "Missions.bk1", "ActiveMissions.bk0"})
            ASSERT_EQ(1u, m_PlayersFolder.count(file)) << file;
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    /// The documents as the long career left them, every kept file gone.
    void PutBackDocuments()
    {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (!entry.is_directory() || entry.path().filename().string().find(".xml") != std::string::npos)
                std::filesystem::remove_all(entry.path());
        for (const auto& file : m_Originals)
            Write(file.first, file.second);
    }

    /// The player's folder as the long career left it: the four files with the whole backups of
    /// the last save beside them, nothing kept aside.
    void PutBackPlayersFolder()
    {
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (!entry.is_directory() || entry.is_symlink() ||
                entry.path().filename().string().find(".xml") != std::string::npos)
                std::filesystem::remove_all(entry.path());
        for (const auto& file : m_PlayersFolder)
            Write(file.first, file.second);
    }

    /// Each player file (and the slot) is a whole save's progress, as the long career left it.
    void ExpectTheCareerWhole(const std::string& where)
    {
        for (const char* each : {kSlot, kInventory, kProgress, kContracts})
        {
            EXPECT_EQ(m_Held[each], Digest(Path(each), each == std::string(kSlot))) << where << ": " << each;
        }
    }

    /// A start that loads and saves, then another start; the four files then stand beside whole
    /// backups of themselves, as after a save that backed up these same files.
    void Restart()
    {
        StartGame();
        ASSERT_EQ(1, m_Player->SaveGame());
        for (const char* file : {kSlot, kInventory, kProgress, kContracts})
        {
            const std::string stem = std::filesystem::path(file).stem().string();
            const std::string bytes = KestReadFile(Path(file));
            Write(stem + ".bk0", bytes);
            Write(stem + ".bk1", bytes);
        }
        StartGame();
        m_Player.reset();
    }

    /// Held, or kept aside (holding what was damaged) with an error naming the file.
    void ExpectHeldOrKeptAside(const std::string& file, const std::string& damaged, const std::string& what,
                               const KestTestLog& log)
    {
        const bool levelsOnly = file == kSlot;
        if (Digest(Path(file), levelsOnly) == m_Held[file])
            return;
        bool named = false;
        for (const KestTestLog::Entry& entry : log.m_Entries)
            named = named || (entry.level >= 2 && entry.message.find("ERROR") != std::string::npos &&
                              entry.message.find(file) != std::string::npos);
        const bool kept = KeptCopies(file, damaged) > 0;
        EXPECT_TRUE(named && kept) << file << " " << what << ": progress lost" << (named ? "" : ", no error names it")
                                   << (kept ? "" : ", the damaged file is not kept aside");
    }

    /// Runs the check on each player file damaged in each way, the documents put back before each;
    /// answers the number of cases.
    int ForEachDamagedPlayerFile(const std::function<void(const char* file, const std::string& damaged,
                                                          const char* how)>& check)
    {
        int cases = 0;
        for (const FileCase& file : PlayerFileCases())
        {
            std::vector<DamageCase> damages = Damages();
            damages.insert(damages.end(), file.own.begin(), file.own.end());
            for (const DamageCase& damage : damages)
            {
                SCOPED_TRACE(std::string(file.file) + ": " + damage.name);
                PutBackDocuments();
                check(file.file, DamageFile(file.file, damage), damage.name);
                ++cases;
            }
        }
        return cases;
    }

    /// How many of the file's kept copies hold those bytes.
    int KeptCopies(const std::string& file, const std::string& bytes)
    {
        int copies = 0;
        for (int number = 1; number <= kMostFilesKeptAside; ++number)
            copies += Holds(Path(KeptAsideName(file.c_str(), number)), bytes) ? 1 : 0;
        return copies;
    }

    /// The file damaged as the case says ("" with a folder in its place); its damaged bytes.
    std::string DamageFile(const char* file, const DamageCase& damage)
    {
        if (!damage.damage)
        {
            std::filesystem::remove(Path(file));
            std::filesystem::create_directories(Path(file) + "/inside");
            return std::string();
        }
        const std::string damaged = damage.damage(m_Originals[file]);
        EXPECT_EQ(std::string::npos, damaged.find("not found:")) << damaged;
        Write(file, damaged);
        return damaged;
    }

    std::unique_ptr<FilesTestGame> m_Player;
    std::map<std::string, std::string> m_PlayersFolder;
    std::map<std::string, std::string> m_Originals;
    std::map<std::string, std::string> m_Held;
};

TEST_F(DamagedPlayerFilesTest, EachPlayerFileDamagedInEachWayIsHeldOrKeptAsideWithAnError)
{
    const int cases = ForEachDamagedPlayerFile([this](const char* file, const std::string& damaged, const char* how) {
        KestTestLog log;
        Restart();
        ExpectHeldOrKeptAside(file, damaged, how, log);
        // The other files lost nothing either. The two mission files hold one progress (a
        // contract's counts are in both): what one of them lost is told and kept with it.
        const bool missions = file == std::string(kProgress) || file == std::string(kContracts);
        for (const char* other : {kSlot, kInventory})
            if (other != std::string(file))
            {
                EXPECT_EQ(m_Held[other], Digest(Path(other), other == std::string(kSlot))) << other;
            }
        if (!missions)
            for (const char* other : {kProgress, kContracts})
            {
                EXPECT_EQ(m_Held[other], Digest(Path(other), false)) << other;
            }
    });
    EXPECT_EQ(3 * 14 + 17, cases);
}

// A player's file damaged in each way while the slot is damaged too, beside the backups of the last
// save: the save store puts every file of the save back from the backups together, and the damaged
// file is kept aside once (whether the store or the game met it first, and however each of them
// reads it), never thrown away under the backup that goes back in its place.
TEST_F(DamagedPlayerFilesTest, APlayerFilePutBackWithADamagedSlotIsKeptAsideOnce)
{
    const std::string slot = m_Originals[kSlot].substr(0, m_Originals[kSlot].size() / 2);
    const int cases = ForEachDamagedPlayerFile([&](const char* file, const std::string& damaged, const char*) {
        for (const auto& original : m_Originals)
        {
            const std::string backups = original.first.substr(0, original.first.rfind('.'));
            Write(backups + ".bk0", original.second);
            Write(backups + ".bk1", original.second);
        }
        Write(kSlot, slot);
        KestTestLog log;
        Restart();
        // The backups held the progress of the documents: every file holds it again.
        for (const char* each : {kSlot, kInventory, kProgress, kContracts})
        {
            EXPECT_EQ(m_Held[each], Digest(Path(each), each == std::string(kSlot))) << each;
        }
        EXPECT_EQ(1, KeptCopies(kSlot, slot));
        EXPECT_EQ(1, KeptCopies(file, damaged));
        EXPECT_TRUE(log.Contains(std::string(file) + " was restored from"));
    });
    EXPECT_EQ(3 * 14 + 17, cases);
}

// The state a player has: the whole backups of the last save beside the files. Any one file
// damaged in any way (the slot too), or two at once, and the start puts all four back from those
// backups: the career is whole, the damaged bytes are kept aside once, the log names the file and
// the player is told. Never a reset to a new player's inventory or missions beside whole backups.
TEST_F(DamagedPlayerFilesTest, AnyDamagedFileBesideWholeBackupsBringsTheWholeCareerBack)
{
    struct Case
    {
        std::string name;
        std::vector<std::pair<const char*, DamageCase>> damaged;
    };
    std::vector<Case> cases;
    std::vector<FileCase> files = PlayerFileCases();
    files.push_back({kSlot,
                     {{"attribute TotalLevelsCompleted misnamed", RenameAttribute("TotalLevelsCompleted")},
                      {"element Levels misnamed", RenameElement("Levels")},
                      {"root misnamed", RenameElement("SaveSlot")}}});
    for (const FileCase& file : files)
    {
        std::vector<DamageCase> damages = Damages();
        damages.insert(damages.end(), file.own.begin(), file.own.end());
        for (const DamageCase& damage : damages)
            cases.push_back({std::string(file.file) + ": " + damage.name, {{file.file, damage}}});
    }
    // Two files at once.
    const DamageCase cut = {"cut at 30%", CutAt(0.30)};
    const DamageCase garbage = {"garbage", [](const std::string&) { return Garbage(4096); }};
    const DamageCase version = {"attribute Version misnamed", Replace(" Version=\"2\"", " Versio4=\"2\"")};
    cases.push_back({"inventory and missions cut", {{kInventory, cut}, {kProgress, cut}}});
    cases.push_back({"slot garbage, inventory renamed", {{kSlot, garbage}, {kInventory, version}}});
    cases.push_back({"contracts garbage, inventory cut", {{kContracts, garbage}, {kInventory, cut}}});
    cases.push_back({"both mission files cut", {{kProgress, cut}, {kContracts, cut}}});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PutBackPlayersFolder();
        std::map<std::string, std::string> damagedBytes;
        for (const auto& damage : c.damaged)
        {
            m_Originals[damage.first] = m_PlayersFolder[damage.first];
            damagedBytes[damage.first] = DamageFile(damage.first, damage.second);
        }
        KestTestLog log;
        StartGame();
        const SaveRepair repair = m_Player->GetSaveRepair();
        ExpectTheCareerWhole(c.name + ", at the start");
        ASSERT_NE(nullptr, m_Player->GetActiveInventory());
        EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
        for (const auto& damaged : damagedBytes)
        {
            EXPECT_EQ(1, KeptCopies(damaged.first, damaged.second)) << damaged.first << " not kept aside once";
            EXPECT_TRUE(log.Contains(damaged.first + " was restored from")) << damaged.first;
            EXPECT_NE(repair.restored.end(), std::find(repair.restored.begin(), repair.restored.end(), damaged.first))
                << damaged.first << " is not in what the player is told";
        }
        // The player is told of the damaged files as damaged, and of no other.
        for (const char* each : {kSlot, kInventory, kProgress, kContracts})
        {
            const bool told = std::find(repair.keptAside.begin(), repair.keptAside.end(), each) != repair.keptAside.end();
            EXPECT_EQ(damagedBytes.count(each) > 0, told) << each << (told ? " said to be damaged" : " not said");
        }
        // Saved on and started again: still the career, and nothing more kept aside.
        ASSERT_EQ(1, m_Player->SaveGame());
        StartGame();
        EXPECT_TRUE(m_Player->GetSaveRepair().IsEmpty());
        ExpectTheCareerWhole(c.name + ", after a save and a start");
        for (const auto& damaged : damagedBytes)
            EXPECT_EQ(1, KeptCopies(damaged.first, damaged.second)) << damaged.first;
        m_Player.reset();
    }
}

// The damaged file is kept under a name of its own; when every name is taken, the oldest kept
// copy makes room for it, said in the log, and saving goes on: a player is never left unsaved for
// good by old copies.
TEST_F(DamagedPlayerFilesTest, ADamagedFileWithEveryNameTakenTakesTheOldestKeptCopysPlaceAndSavingGoesOn)
{
    for (const char* file : {kProgress, kInventory})
    {
        SCOPED_TRACE(file);
        PutBackDocuments();
        const auto now = std::filesystem::file_time_type::clock::now();
        for (int number = 1; number <= kMostFilesKeptAside; ++number)
        {
            Write(KeptAsideName(file, number), "kept before " + std::to_string(number));
            // Copy 37 is the oldest, the others a day apart from it and from each other.
            const int age = number == 37 ? 1000 : number;
            std::filesystem::last_write_time(Path(KeptAsideName(file, number)), now - std::chrono::hours(24 * age));
        }
        const std::string damaged = Garbage(4096);
        Write(file, damaged);
        KestTestLog log;
        StartGame();
        EXPECT_EQ(1, m_Player->SaveGame());
        m_Player.reset();
        EXPECT_FALSE(Holds(Path(file), damaged));
        EXPECT_TRUE(Holds(Path(KeptAsideName(file, 37)), damaged));
        EXPECT_TRUE(log.Contains(std::string("the oldest kept copy, ") + KeptAsideName(file, 37) +
                                 ", was removed to make room"));
        for (int number : {1, 36, 38, int(kMostFilesKeptAside)})
            EXPECT_TRUE(Holds(Path(KeptAsideName(file, number)), "kept before " + std::to_string(number))) << number;
    }
}

// A broken level catalogue (an update gone wrong) reads no levels: the slot's level records are
// kept as they were read and written back, and are all there when the catalogue is whole again.
// A record the catalogue does not know (a name that is not even UTF-8) is kept too.
TEST_F(DamagedPlayerFilesTest, LevelRecordsOutliveABrokenCatalogueAndLevelsItDoesNotKnow)
{
    const std::string catalogue = CatalogueXml();
    const std::vector<DamageCase> catalogueDamages = {
        {"empty", [](const std::string&) { return std::string(); }},
        {"garbled", [](const std::string&) { return Garbage(2000); }},
        {"cut at 40%", CutAt(0.40)},
        {"a list misnamed", RenameElement("LevelList")},
    };
    for (const DamageCase& damage : catalogueDamages)
    {
        SCOPED_TRACE(damage.name);
        PutBackDocuments();
        Write(kCatalogue, damage.damage(catalogue));
        Restart();
        Write(kCatalogue, catalogue);  // repaired
        Restart();
        EXPECT_EQ(m_Held[kSlot], Digest(Path(kSlot), true));
        EXPECT_EQ(14, Count(KestReadFile(Path(kSlot)), "<Level "));
    }

    // A record of a level the catalogue does not have, named in Latin-1, beside the 14.
    PutBackDocuments();
    std::string slot = m_Originals[kSlot];
    const std::string stranger = "<Level LevelName=\"Caf\xE9 \xFF\" Unlocked=\"1\" Completed=\"1\" HiScore=\"77\" />";
    slot.insert(slot.find("<Level "), stranger);
    Write(kSlot, slot);
    Restart();
    const std::string after = KestReadFile(Path(kSlot));
    EXPECT_EQ(15, Count(after, "<Level "));
    EXPECT_NE(std::string::npos, after.find("LevelName=\"Caf\xE9 \xFF\""));
}

// ---------------------------------------------------------------------------
// Values out of range
// ---------------------------------------------------------------------------

// Values out of range in the slot or the inventory: each refused or clamped with an error line
// naming it (and, of the inventory, the file), never kept as read.
TEST_F(DamagedPlayerFilesTest, ValuesOutOfRangeAreClampedOrRefusedWithALineSayingWhich)
{
    struct Case
    {
        const char* file;
        Damage damage;
        const char* said;
        std::function<bool(FilesTestGame&)> holds;
    };
    const std::vector<Case> cases = {
        {kSlot, SetValue("NumKilled", "-4"), "NumKilled",
         [](FilesTestGame& g) { return g.GetKilledCharacterCount() == 0; }},
        {kSlot, SetValue("NumKilled", "2147483648"), "NumKilled",
         [](FilesTestGame& g) { return g.GetKilledCharacterCount() == 2147483647; }},
        {kSlot, SetValue("Volume", "nan"), "Volume",
         [](FilesTestGame& g) { return std::isfinite(g.m_Settings.m_MusicVolume); }},
        {kSlot, SetValue("Volume", "3.5"), "Volume",
         [](FilesTestGame& g) { return g.m_Settings.m_MusicVolume == 1.0f; }},
        {kSlot, SetValue("TotalLevelsCompleted", "-14"), "TotalLevelsCompleted",
         [](FilesTestGame& g) { return g.Levels().GetTotalLevelsCompleted() == 0; }},
        {kSlot, SetValue("HiScore", "-2147483649"), "HiScore",
         [](FilesTestGame& g) {
             // The first record the slot holds is the first level of the first list (its score 110).
             Level* level = g.Levels().FindLevel("Jungle", LevelSetTypeId("Story"), "J1");
             return level && level->GetHiScore() == 0;
         }},
        {kInventory, SetValue("xplv", "-3"), "xplv",
         [](FilesTestGame& g) { return g.GetActiveInventory()->GetXPLevel() == 0; }},
        {kInventory, SetValue("GameCoins", "2147483648"), "GameCoins",
         [](FilesTestGame& g) { return g.GetActiveInventory()->GetEarned(0) == 2147483647; }},
        {kInventory, Replace("ItemCount=\"36793\"", "ItemCount=\"-5\""), "ItemCount",
         [](FilesTestGame& g) { return g.GetActiveInventory()->GetCoins() == 0; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " " + c.said);
        PutBackDocuments();
        const std::string damaged = c.damage(m_Originals[c.file]);
        ASSERT_EQ(std::string::npos, damaged.find("not found:"));
        Write(c.file, damaged);
        KestTestLog log;
        StartGame();
        ASSERT_NE(nullptr, m_Player->GetActiveInventory());
        EXPECT_TRUE(c.holds(*m_Player));
        const std::string file = c.file == std::string(kInventory) ? c.file : "";
        bool said = false;
        for (const KestTestLog::Entry& entry : log.m_Entries)
            said = said || (entry.level >= 2 && entry.message.find(c.said) != std::string::npos &&
                            entry.message.find(file) != std::string::npos);
        EXPECT_TRUE(said) << "taken without a word";
        m_Player.reset();
    }
}

// ---------------------------------------------------------------------------
// Missing, unreadable and strange files
// ---------------------------------------------------------------------------

/// The main file system with every read of a player's file counted, and the reads the test
/// chooses failing as a disk fails them (an I/O error at the open).
class ReadCountingDisk : public KestChangeFailingFileSystem
{
public:
    using KestChangeFailingFileSystem::KestChangeFailingFileSystem;
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead && name && location == FileLocationDocuments)
        {
            const int read = ++m_Reads[name];
            if (m_Fail && m_Fail(name, read))
            {
                SetLastFileError(EIO);
                return 0;
            }
        }
        return KestChangeFailingFileSystem::Open(name, mode, location, allowArchive);
    }
    std::map<std::string, int> m_Reads;
    std::function<bool(const std::string& name, int read)> m_Fail;
};

/// "<a><a>...</a></a>" nested that deep.
std::string Nested(int depth)
{
    std::string text;
    text.reserve(size_t(depth) * 8);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// The state a player has, whole backups beside the files, and one file gone or strange in a way
// that is not damaged bytes: missing (with its first backup too), a pipe, a link, nested past any
// file's depth, or a slot holding a value its writer never writes or a level recorded twice. The
// start puts the whole career back from the backups and says what it did; a save and a start
// later the career is still whole and the backups hold it.
TEST_F(DamagedPlayerFilesTest, AMissingOrStrangeFileBesideWholeBackupsBringsTheWholeCareerBack)
{
    struct Case
    {
        std::string name;
        const char* file;
        std::function<void()> apply;
        const char* said;  // in the words the player reads
    };
    std::vector<Case> cases;
    for (const char* file : {kSlot, kInventory, kProgress, kContracts})
    {
        const std::string f = file;
        const std::string stem = f.substr(0, f.rfind('.'));
        cases.push_back({f + " missing", file, [this, f] { std::filesystem::remove(Path(f)); }, "was missing"});
        cases.push_back({f + " and its .bk0 missing", file,
                         [this, f, stem] {
                             std::filesystem::remove(Path(f));
                             std::filesystem::remove(Path(stem + ".bk0"));
                         },
                         "was missing"});
        cases.push_back({f + " a pipe", file,
                         [this, f] {
                             std::filesystem::remove(Path(f));
                             ASSERT_EQ(0, mkfifo(Path(f).c_str(), 0600));
                         },
                         "was damaged"});
        cases.push_back({f + " a link", file,
                         [this, f] {
                             Write("elsewhere.xml", m_PlayersFolder[f]);
                             std::filesystem::remove(Path(f));
                             std::filesystem::create_symlink(Path("elsewhere.xml"), Path(f));
                         },
                         "was damaged"});
        cases.push_back({f + " nested 50,000 deep", file, [this, f] { Write(f, Nested(50000)); }, "was damaged"});
    }
    for (const char* value : {"-5", "1e308", "nan", "0x10", "99999999999999999999"})
        cases.push_back({std::string("slot NumKilled ") + value, kSlot,
                         [this, value] { Write(kSlot, SetValue("NumKilled", value)(m_PlayersFolder[kSlot])); },
                         "was damaged"});
    cases.push_back({"slot TotalLevelsCompleted -5", kSlot,
                     [this] { Write(kSlot, SetValue("TotalLevelsCompleted", "-5")(m_PlayersFolder[kSlot])); },
                     "was damaged"});
    cases.push_back({"slot Volume nan", kSlot,
                     [this] { Write(kSlot, SetValue("Volume", "nan")(m_PlayersFolder[kSlot])); }, "was damaged"});
    cases.push_back({"slot a level recorded twice, the second not done", kSlot,
                     [this] {
                         std::string slot = m_PlayersFolder[kSlot];
                         const size_t at = slot.find("<Level ");
                         const size_t end = slot.find("</Level>", at) + 8;
                         std::string twice = slot.substr(at, end - at);
                         twice = Replace("Completed=\"1\"", "Completed=\"0\"")(twice);
                         Write(kSlot, slot.insert(end, twice));
                     },
                     "was damaged"});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PutBackPlayersFolder();
        c.apply();
        KestTestLog log;
        StartGame();
        const SaveRepair repair = m_Player->GetSaveRepair();
        ExpectTheCareerWhole(c.name + ", at the start");
        ASSERT_NE(nullptr, m_Player->GetActiveInventory());
        EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
        EXPECT_NE(repair.restored.end(), std::find(repair.restored.begin(), repair.restored.end(), c.file))
            << "not said to be put back";
        EXPECT_NE(std::string::npos, m_Player->GetSaveFailureNotice().GetWaitingWords().find(c.said))
            << m_Player->GetSaveFailureNotice().GetWaitingWords();
        // Saved on and started again: the career is whole, and so are its backups.
        ASSERT_EQ(1, m_Player->SaveGame());
        StartGame();
        EXPECT_TRUE(m_Player->GetSaveRepair().IsEmpty()) << m_Player->GetSaveRepair().reason;
        ExpectTheCareerWhole(c.name + ", after a save and a start");
        m_Player.reset();
        for (const char* each : {kSlot, kInventory, kProgress, kContracts})
        {
            const std::string stem = std::string(each).substr(0, std::string(each).rfind('.'));
            EXPECT_EQ(m_Held[each], Digest(Path(stem + ".bk0"), each == std::string(kSlot))) << stem << ".bk0";
            EXPECT_EQ(m_Held[each], Digest(Path(stem + ".bk1"), each == std::string(kSlot))) << stem << ".bk1";
        }
    }
}

// Each file of the save is read from the disk once a start, by the save store: its reader gets the
// same bytes. A disk that fails every later read of a file (an I/O error, no descriptors left)
// changes nothing, and a file that cannot be read at all leaves the run unsaved and every file and
// backup as it was, until a start that can read it.
TEST_F(DamagedPlayerFilesTest, EachFileIsReadOnceAndOneThatCannotBeReadIsLeftAsItIsAndNotSavedOver)
{
    for (const char* file : {kSlot, kInventory, kProgress, kContracts})
    {
        SCOPED_TRACE(file);
        PutBackPlayersFolder();
        {
            ReadCountingDisk disk(&m_Main);
            KestChangeFailingFileSystem::InFront inFront(disk);
            disk.m_Fail = [file](const std::string& name, int read) { return name == file && read > 1; };
            StartGame();
            EXPECT_TRUE(m_Player->GetSaveRepair().IsEmpty());
            ExpectTheCareerWhole("every later read failing");
            EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
            for (const char* each : {kSlot, kInventory, kProgress, kContracts})
                EXPECT_EQ(1, disk.m_Reads[each]) << each << " read more than once";
        }
        EXPECT_EQ(1, m_Player->SaveGame());
        m_Player.reset();
        ExpectTheCareerWhole("saved");

        // Every read failing: the run plays unsaved and says so; nothing is moved or written.
        PutBackPlayersFolder();
        std::map<std::string, std::string> before;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.is_regular_file())
                before[entry.path().filename().string()] = KestReadFile(entry.path().string());
        {
            ReadCountingDisk disk(&m_Main);
            KestChangeFailingFileSystem::InFront inFront(disk);
            disk.m_Fail = [file](const std::string& name, int) { return name == file; };
            KestTestLog log;
            StartGame();
            EXPECT_EQ(0, m_Player->SaveGame());
            EXPECT_NE(std::string::npos,
                      m_Player->GetSaveFailureNotice().GetWaitingWords().find("Progress is not being saved"))
                << m_Player->GetSaveFailureNotice().GetWaitingWords();
            m_Player.reset();
        }
        std::map<std::string, std::string> after;
        for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
            if (entry.is_regular_file())
                after[entry.path().filename().string()] = KestReadFile(entry.path().string());
        EXPECT_EQ(before, after) << "a run that could not read its save changed the folder";
        // The disk reads again: the career is there.
        StartGame();
        ExpectTheCareerWhole("read again");
        EXPECT_EQ(1, m_Player->SaveGame());
        m_Player.reset();
    }
}

// A damaged file beside whole backups, and the start's first write fails (a full disk: the lock
// cannot be written): nothing is moved, the run is not saved, and the next start, with room on the
// disk, puts the whole career back.
TEST_F(DamagedPlayerFilesTest, ARepairThatCannotBeginMovesNothingAndTheNextStartMakesIt)
{
    for (const char* file : {kSlot, kInventory, kProgress})
    {
        SCOPED_TRACE(file);
        PutBackPlayersFolder();
        DamageFile(file, {"cut at 30%", CutAt(0.30)});
        const std::string damaged = KestReadFile(Path(file));
        {
            KestChangeFailingFileSystem disk(&m_Main);
            KestChangeFailingFileSystem::InFront inFront(disk);
            disk.FailChangesWith(ENOSPC);
            StartGame();
            EXPECT_EQ(0, m_Player->SaveGame());
            m_Player.reset();
        }
        EXPECT_EQ(damaged, KestReadFile(Path(file))) << "moved by a start that could not repair";
        StartGame();
        ExpectTheCareerWhole("the next start");
        EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
        EXPECT_EQ(1, m_Player->SaveGame());
        m_Player.reset();
        EXPECT_EQ(1, KeptCopies(file, damaged));
    }
}

// Without backups, a pipe or a folder in a player file's place: the start does not wait on it,
// keeps it aside, says so, and that part of the progress starts anew; the rest is the career.
TEST_F(DamagedPlayerFilesTest, APipeOrAFolderWithoutBackupsIsKeptAsideAndTheStartGoesOn)
{
    for (const char* file : {kInventory, kProgress, kContracts})
        for (bool pipe : {true, false})
        {
            SCOPED_TRACE(std::string(file) + (pipe ? " a pipe" : " a folder"));
            PutBackDocuments();
            std::filesystem::remove(Path(file));
            if (pipe)
                ASSERT_EQ(0, mkfifo(Path(file).c_str(), 0600));
            else
                std::filesystem::create_directories(Path(file) + "/inside");
            StartGame();
            EXPECT_NE(std::string::npos, m_Player->GetSaveFailureNotice().GetWaitingWords().find(file))
                << m_Player->GetSaveFailureNotice().GetWaitingWords();
            EXPECT_EQ(m_Held[kSlot], Digest(Path(kSlot), true));
            EXPECT_EQ(1, m_Player->SaveGame());
            m_Player.reset();
            EXPECT_TRUE(std::filesystem::is_regular_file(Path(file)));
            EXPECT_TRUE(std::filesystem::exists(Path(std::string(file) + ".unreadable")));
        }
}

// The start reads the player's files on the loading thread and saves there, while the main thread
// steps the inventory's items each frame (a step may save too) and asks whether the save was read:
// run together, nothing races (ThreadSanitizer watches) and the career is whole after.
TEST_F(DamagedPlayerFilesTest, TheStartsReadsAndSavesRunBesideTheMainThreadsStepsAndSaves)
{
    PutBackPlayersFolder();
    m_Player.reset(new FilesTestGame());
    PlayerInventory* stepped = m_Player->UserInventory();
    std::atomic<bool> done{false};
    std::thread loading([&] {
        m_Player->Start();
        for (int save = 0; save < 10; ++save)
            EXPECT_EQ(1, m_Player->SaveGame());
        done.store(true);
    });
    static const TypeId kTime('t', 'i', 'm', 'e');
    int frames = 0;
    int saved = 0;
    while (!done.load())
    {
        stepped->HandleMessage(nullptr, &kTime);
        if (m_Player->HasLoadedSave())
            saved += m_Player->SaveGame();
        ++frames;
    }
    loading.join();
    EXPECT_GT(frames, 0);
    EXPECT_EQ(1, m_Player->SaveGame());
    m_Player.reset();
    StartGame();
    ExpectTheCareerWhole("saved from two threads");
    EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
    m_Player.reset();
    (void)saved;
}

// The game's own default inventory broken (an update gone wrong): the run plays without saving and
// says so, and the player's files stay as they were; with the data whole again the career is there.
TEST_F(DamagedPlayerFilesTest, ABrokenDataFileTheSaveDependsOnLeavesThePlayersFilesAlone)
{
    PutBackPlayersFolder();
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
        if (entry.is_regular_file())
            before[entry.path().filename().string()] = KestReadFile(entry.path().string());
    Write("Inventory/Inventory.xml", std::string(kDefaultInventory).substr(0, 60));
    StartGame();
    EXPECT_EQ(0, m_Player->SaveGame());
    EXPECT_NE(std::string::npos,
              m_Player->GetSaveFailureNotice().GetWaitingWords().find("the game's own data could not be read"))
        << m_Player->GetSaveFailureNotice().GetWaitingWords();
    m_Player.reset();
    std::map<std::string, std::string> after;
    for (const auto& entry : std::filesystem::directory_iterator(m_Dir.Path()))
        if (entry.is_regular_file())
            after[entry.path().filename().string()] = KestReadFile(entry.path().string());
    EXPECT_EQ(before, after);

    Write("Inventory/Inventory.xml", kDefaultInventory);
    StartGame();
    ExpectTheCareerWhole("the data whole again");
    EXPECT_EQ(36793, m_Player->GetActiveInventory()->GetCoins());
    EXPECT_EQ(1, m_Player->SaveGame());
    m_Player.reset();
}
}  // namespace

namespace
{
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

/// The first element that begins so (from "<tag" to its end) written twice, the copy's tag changed
/// to copyTag when one is given (an inventory's items are "x0", "x1", ...).
Damage DuplicateElement(const std::string& begins, const std::string& copyTag = std::string())
{
    return [begins, copyTag](const std::string& bytes) {
        // "<tag " or the start given ("<tag Name=\"").
        const std::string tag = begins.substr(0, begins.find(' '));
        const size_t start = bytes.find("<" + begins + (begins == tag ? " " : ""));
        if (start == std::string::npos)
            return std::string("tag not found: ") + tag;
        const size_t open = bytes.find('>', start);
        size_t end = open + 1;
        if (bytes[open - 1] != '/')
            end = bytes.find("</" + tag + ">", start) + tag.size() + 3;
        std::string copy = bytes.substr(start, end - start);
        if (!copyTag.empty())
            copy = "<" + copyTag + copy.substr(1 + tag.size());
        return bytes.substr(0, end) + copy + bytes.substr(end);
    };
}

/// The first element of the tag, written without attributes ("<tag>...</tag>"), written twice.
Damage DuplicateBlock(const std::string& tag)
{
    return [tag](const std::string& bytes) {
        const size_t start = bytes.find("<" + tag + ">");
        const size_t close = bytes.find("</" + tag + ">", start);
        if (start == std::string::npos || close == std::string::npos)
            return std::string("tag not found: ") + tag;
        const size_t end = close + tag.size() + 3;
        return bytes.substr(0, end) + bytes.substr(start, end - start) + bytes.substr(end);
    };
}

/// The hunt game's theme-select element as it writes it (theme 1's markers 2 to 5, the bounty
/// board's tutorial played) added at the end of the slot, then its first "from" made "to".
Damage WithThemeSelect(const std::string& from, const std::string& to)
{
    return [from, to](const std::string& bytes) {
        const std::string none = "<LevelMarker MissionIndex=\"-1\" />";
        const std::string empty = none + none + none + none;
        const std::string theme =
            "<ThemeSelect><Theme0>" + empty +
            "</Theme0><Theme1><LevelMarker MissionIndex=\"2\" /><LevelMarker MissionIndex=\"3\" />"
            "<LevelMarker MissionIndex=\"4\" /><LevelMarker MissionIndex=\"5\" /></Theme1><Theme2>" +
            empty + "</Theme2><Theme3>" + empty + "</Theme3><BountyBoard TutorialPlayed=\"1\" /></ThemeSelect>\n";
        const size_t end = bytes.find("</SaveSlot>");
        if (end == std::string::npos)
            return std::string("tag not found: SaveSlot");
        std::string out = bytes.substr(0, end) + theme + bytes.substr(end);
        if (from.empty())
            return out;
        const size_t at = out.find(from, end);
        return at == std::string::npos ? "text not found: " + from : out.replace(at, from.size(), to);
    };
}

/// The value of the attribute in the first element that begins with the text given.
Damage SetValueIn(const std::string& element, const std::string& name, const std::string& value)
{
    return [element, name, value](const std::string& bytes) {
        const size_t in = bytes.find(element);
        const size_t at = in == std::string::npos ? in : bytes.find(" " + name + "=\"", in);
        if (at == std::string::npos || at > bytes.find('>', in))
            return std::string("attribute not found: ") + element + " " + name;
        const size_t from = at + name.size() + 3;
        return bytes.substr(0, from) + value + bytes.substr(bytes.find('"', from));
    };
}
}  // namespace

// Each file's fields as its writer writes them are judged whole and read and written again as
// they were; a value its reader would clamp, zero or refuse, a number printed otherwise than its
// writer prints it, an attribute on an element that does not carry it and a record that is there
// twice are judged damaged, so that a start puts back the whole backups rather than save the change.
TEST_F(DamagedPlayerFilesTest, EachFileIsJudgedByTheFieldsItsWriterWritesAndItsReaderTakes)
{
    StartGame();  // the judge of the descriptive files reads them as the game would
    const SaveFileSet* set = cGameBase::GetSaveFileSet();
    ASSERT_NE(nullptr, set->readsWhole);
    for (const char* file : {kSlot, kInventory, kProgress, kContracts})
        ASSERT_EQ(int(SaveFileSet::kWhole), set->readsWhole(file, Bytes(m_Originals[file]))) << file;

    struct Case
    {
        const char* file;
        const char* what;
        Damage damage;
    };
    const std::string timeAbove = "3200000256.000000";  // the next float above the longest play time
    const Case damaged[] = {
        {kSlot, "a rate answer the reader clamps", SetValue("UserResponse", "4")},
        {kSlot, "a rate answer below any", SetValue("UserResponse", "-1")},
        {kSlot, "a play time the reader zeroes", SetValue("TotalPlayTime", timeAbove)},
        {kSlot, "a mission time the reader clamps", SetValue("LastMissionCompleteTime", timeAbove)},
        {kSlot, "a level set's play time the reader zeroes", SetValueIn("<LevelSet Name=", "TotalPlayTime", timeAbove)},
        {kSlot, "a volume above 1", SetValueIn("<Music ", "Volume", "1.000001")},
        {kSlot, "a count in hexadecimal", SetValue("NumKilled", "0x10")},
        {kSlot, "a count with a sign", SetValue("TotalLevelsCompleted", "+14")},
        {kSlot, "a score with an exponent", SetValue("HiScore", "1e3")},
        {kSlot, "a version not printed as written", SetValue("Number", "1.0")},
        {kSlot, "a level's truth that is a count", SetValue("Completed", "2")},
        {kSlot, "a high install time", SetValue("InstallTimeHigh", "1")},
        {kSlot, "an attribute on another element", Replace("<CompletionInfo ", "<CompletionInfo UserResponse=\"0\" ")},
        {kSlot, "a level with a name number", Replace("<Level LevelName=", "<Level Name=\"5\" LevelName=")},
        {kSlot, "a level set's record twice", DuplicateElement("LevelSet Name=\"")},
        {kSlot, "a level twice", DuplicateElement("Level")},
        {kSlot, "a level twice, its name in other letters", Replace("<Level LevelName=\"J1\"",
                                                                    "<Level LevelName=\"j1\" /><Level LevelName=\"J1\"")},
        {kSlot, "a second <Levels> block", DuplicateElement("Levels")},
        {kSlot, "a second <GameOptions> block", DuplicateBlock("GameOptions")},
        {kSlot, "a second <Characters>", DuplicateElement("Characters")},
        {kSlot, "a second list of checkpoints", Replace("<CheckPointsPassed />", "<CheckPointsPassed /><CheckPointsPassed />")},
        {kSlot, "an element no game writes", Replace("<CharacterMgr>", "<CharacterMgr>\n        <Horses Count=\"3\" />")},
        {kSlot, "an empty element no game writes", Replace("</SaveSlot>", "<Stable />\n</SaveSlot>")},
        {kSlot, "a checkpoint in hexadecimal", Replace("<CheckPointsPassed />",
                                                       "<CheckPointsPassed><CheckPoint GridPositionX=\"0x10\" "
                                                       "GridPositionY=\"2\" /></CheckPointsPassed>")},
        {kSlot, "a hunt's collectables twice", Replace("<CheckPointsPassed />",
                                                       "<CheckPointsPassed />\n<Collectables />\n<Collectables />")},
        {kSlot, "a theme marker beyond an int", WithThemeSelect("MissionIndex=\"2\"", "MissionIndex=\"2147483648\"")},
        {kSlot, "a theme marker in hexadecimal", WithThemeSelect("MissionIndex=\"2\"", "MissionIndex=\"0x10\"")},
        {kSlot, "a theme marker below an empty slot", WithThemeSelect("MissionIndex=\"2\"", "MissionIndex=\"-2\"")},
        {kSlot, "a bounty tutorial flag in capitals", WithThemeSelect("TutorialPlayed=\"1\"", "TutorialPlayed=\"TRUE\"")},
        {kSlot, "a fifth theme marker", WithThemeSelect("</Theme1>", "<LevelMarker MissionIndex=\"-1\" /></Theme1>")},
        {kSlot, "a fifth theme", WithThemeSelect("<BountyBoard", "<Theme4 /><BountyBoard")},
        {kSlot, "a second theme-select block", WithThemeSelect("</SaveSlot>", "<ThemeSelect />\n</SaveSlot>")},
        {kInventory, "a version below any", Replace(" Version=\"2\"", " Version=\"-1\"")},
        {kInventory, "an import time in hexadecimal", SetValue("ImportTime", "0x10")},
        {kInventory, "a count with a leading zero", Replace("ItemCount=\"36793\"", "ItemCount=\"036793\"")},
        {kInventory, "an item twice", DuplicateElement("x0", "x1")},
        {kProgress, "a record twice", DuplicateElement("AchievementSaveDataItem")},
        {kProgress, "a group twice", DuplicateElement("AchievementGroupSaveDataItem")},
        {kProgress, "a count below any", SetValue("Count", "-1")},
        {kProgress, "a Guid in hexadecimal", SetValueIn("<AchievementSaveDataItem", "Guid", "0x66")},
        {kContracts, "a condition twice", DuplicateElement("Condition")},
        {kContracts, "a contract twice", DuplicateElement("Achievement")},
        {kContracts, "an attribute on another element", Replace("<Condition ", "<Condition ItemName=\"Rifle\" ")},
        {kContracts, "uses left with a sign", SetValue("Number", "+3")},
    };
    for (const Case& c : damaged)
    {
        const std::string bytes = c.damage(m_Originals[c.file]);
        ASSERT_EQ(std::string::npos, bytes.find("not found:")) << c.file << ": " << c.what << ": " << bytes;
        EXPECT_NE(int(SaveFileSet::kWhole), set->readsWhole(c.file, Bytes(bytes))) << c.file << ": " << c.what;
    }

    // The hunt game's own elements as it writes them, a hunt's level's collectables and a
    // checkpoint: judged whole.
    const Case whole[] = {
        {kSlot, "the theme-select page's element", WithThemeSelect("", "")},
        {kSlot, "a hunt's level", Replace("<CheckPointsPassed />", "<CheckPointsPassed />\n<Collectables />")},
        {kSlot, "a checkpoint passed", Replace("<CheckPointsPassed />",
                                               "<CheckPointsPassed><CheckPoint GridPositionX=\"-3\" "
                                               "GridPositionY=\"2\" /></CheckPointsPassed>")},
    };
    for (const Case& c : whole)
    {
        const std::string bytes = c.damage(m_Originals[c.file]);
        ASSERT_EQ(std::string::npos, bytes.find("not found:")) << c.file << ": " << c.what << ": " << bytes;
        EXPECT_EQ(int(SaveFileSet::kWhole), set->readsWhole(c.file, Bytes(bytes))) << c.file << ": " << c.what;
    }

    // Values at the ends of what the slot's writer writes: judged whole, read and written again as they were.
    const std::string maxTime = "3200000000.000000";
    struct Written
    {
        const char* what;
        Damage value;
        std::string text;
    };
    const Written written[] = {
        {"the last rate answer", SetValue("UserResponse", "3"), "UserResponse=\"3\""},
        {"the longest play time", SetValue("TotalPlayTime", maxTime), "TotalPlayTime=\"" + maxTime + "\""},
        {"the latest mission time", SetValue("LastMissionCompleteTime", maxTime),
         "LastMissionCompleteTime=\"" + maxTime + "\""},
        {"no play-time milestone", SetValue("playingTimeRangeIndex", "-1"), "playingTimeRangeIndex=\"-1\""},
        {"a full volume", SetValueIn("<SFX ", "Volume", "1.000000"), "<SFX Volume=\"1.000000\""},
        {"the most deaths", SetValue("NumKilled", "2147483647"), "NumKilled=\"2147483647\""},
    };
    for (const Written& w : written)
    {
        SCOPED_TRACE(w.what);
        m_Player.reset();
        PutBackPlayersFolder();
        const std::string bytes = w.value(m_PlayersFolder[kSlot]);
        ASSERT_NE(std::string::npos, bytes.find(w.text));
        EXPECT_EQ(int(SaveFileSet::kWhole), set->readsWhole(kSlot, Bytes(bytes)));
        Write(kSlot, bytes);
        // The slot's backups are of the same save but for this value: the start reads the slot.
        Write("SaveSlot0.bk0", bytes);
        Write("SaveSlot0.bk1", bytes);
        KestTestLog log;
        StartGame();
        EXPECT_TRUE(m_Player->GetSaveRepair().IsEmpty());
        ASSERT_EQ(1, m_Player->SaveGame());
        EXPECT_NE(std::string::npos, KestReadFile(Path(kSlot)).find(w.text));
        EXPECT_FALSE(log.Contains("ERROR"));
    }
    m_Player.reset();
}
