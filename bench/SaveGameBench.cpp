// The game's save of 3 lists x 2 sets x 30 levels: cGameBase::SaveGame (building the
// document, the store's backups and lock, writing) against printing and writing the same
// document alone with KestXmlSaveFile. The ratio of the two is the cost of the store.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Objects/Achievement/AchievementSaveData.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include "SlotBenchSupport.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using SlotBench::LevelCatalogue;
using SlotBench::SlotBenchFolder;
using SlotBench::SlotOnlyGame;

class BenchLevel : public Level
{
};

/// A folder with the catalogue as the main file system, and a game that has read it and its
/// (absent) save, for the length of a benchmark.
class SaveBenchSetUp : public SlotBenchFolder
{
public:
    SaveBenchSetUp() : SlotBenchFolder("kest-save-bench")
    {
        static bool s_Registered = RegisterLevelClass<BenchLevel>("BenchLevel");
        (void)s_Registered;
        m_bReady = Write("Levels.xml", LevelCatalogue("BenchLevel"));
        m_Game = new SlotOnlyGame();
        m_bReady = m_bReady && m_Game->GetLevelMgr().Load("Levels.xml") == 1 && m_Game->LoadGame(0) == 1;
        for (Level* level : m_Game->GetLevelMgr().GetLevelLists()[0]->GetSets().begin()->second->GetLevels())
            level->SetCompleted(true);
    }
    bool m_bReady;
};

void BM_SaveGame(benchmark::State& state)
{
    SaveBenchSetUp setUp;
    if (!setUp.m_bReady || setUp.m_Game->SaveGame() != 1)
    {
        state.SkipWithError("the game could not save");
        return;
    }
    for (auto _ : state)
    {
        if (setUp.m_Game->SaveGame() != 1)
        {
            state.SkipWithError("a save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond);

void BM_SaveDocumentAlone(benchmark::State& state)
{
    SaveBenchSetUp setUp;
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement();
    setUp.m_Game->WriteSave(root);
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the game could not be set up");
        return;
    }
    for (auto _ : state)
    {
        if (!KestXmlSaveFile(&document, "SaveSlot0.xml", FileLocationDocuments))
        {
            state.SkipWithError("writing failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveDocumentAlone)->Unit(benchmark::kMicrosecond);

/// A game whose save writes the slot and a player's inventory of forty items: the files a save
/// writes together, with their backups, under the store's lock.
class InventoryGame : public cGame
{
public:
    InventoryGame()
    {
        InitInventoryCategories(&m_DefaultInventory);
        InitInventoryCategories(&m_UserInventory);
    }
    void InitCategories(PlayerInventory* inventory) { InitInventoryCategories(inventory); }
};

std::string DefaultInventoryXml()
{
    std::string xml = "<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" StartingLives=\"3\" "
                      "InitialisedInventory=\"true\"><coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"36793\"/>"
                      "</coin><util Name=\"util\">";
    for (int i = 0; i < 40; ++i)
        xml += "<x" + std::to_string(i) + " ItemName=\"Item" + std::to_string(i) + "\" ItemCount=\"" +
               std::to_string(i + 1) + "\"/>";
    return xml + "</util></Inventory></KestXMLDescriptiveNodeFile>";
}

/// The slot's set-up with that game, its inventory read from the default beside the catalogue.
struct FullSaveBenchSetUp
{
    FullSaveBenchSetUp()
    {
        const std::string inventory = DefaultInventoryXml();
        ::mkdir((m_SetUp.m_Files.m_Root + "/Inventory").c_str(), 0755);
        FILE* file = std::fopen((m_SetUp.m_Files.m_Root + "/Inventory/Inventory.xml").c_str(), "wb");
        m_bReady = m_SetUp.m_bReady && file && std::fwrite(inventory.data(), 1, inventory.size(), file) == inventory.size();
        if (file)
            std::fclose(file);
        // One game object at a time: this one in place of the slot's.
        delete m_SetUp.m_Game;
        m_SetUp.m_Game = nullptr;
        m_Game.reset(new InventoryGame());
        m_Game->GetLevelMgr().Load("Levels.xml");
        m_bReady = m_bReady && m_Game->LoadGame(0) == 1 && m_Game->LoadInventories(0) == 1 && m_Game->SaveGame() == 1;
    }
    ~FullSaveBenchSetUp() { m_Game.reset(); }
    SaveBenchSetUp m_SetUp;
    std::unique_ptr<InventoryGame> m_Game;
    bool m_bReady;
};

void BM_SaveGameWithInventory(benchmark::State& state)
{
    FullSaveBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the game could not save");
        return;
    }
    for (auto _ : state)
    {
        if (setUp.m_Game->SaveGame() != 1)
        {
            state.SkipWithError("a save failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveGameWithInventory)->Unit(benchmark::kMicrosecond);

/// The same two files written alone, each as the game writes it (printed, written aside and
/// renamed over the old one), without backups or lock.
void BM_SaveDocumentsAlone(benchmark::State& state)
{
    FullSaveBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the game could not be set up");
        return;
    }
    for (auto _ : state)
    {
        TiXmlDocument document;
        document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
        TiXmlElement* root = document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement();
        setUp.m_Game->WriteSave(root);
        TiXmlPrinter printer;
        document.Accept(&printer);
        if (WriteFileReplacing(GetMainFileSystem(), "SaveSlot0.xml", FileLocationDocuments, printer.CStr(),
                               printer.Size()) != 1 ||
            setUp.m_Game->SaveInventory() != 1)
        {
            state.SkipWithError("writing failed");
            break;
        }
    }
}
BENCHMARK(BM_SaveDocumentsAlone)->Unit(benchmark::kMicrosecond);

/// A long-played player's files on the disk (the slot, the inventory and the two mission files),
/// and a game that reads them as a start does.
struct StartBenchSetUp
{
    StartBenchSetUp()
    {
        m_bReady = m_Full.m_bReady && m_Full.m_Game->SaveGame() == 1;
    }
    FullSaveBenchSetUp m_Full;
    bool m_bReady;
};

/// What a start's save store does before anything reads the player's files: reads each file of
/// the save once and judges it (the slot's every element and value, the others read into a copy
/// of their node).
void BM_StartJudgesTheSaveFiles(benchmark::State& state)
{
    StartBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the game could not save");
        return;
    }
    for (auto _ : state)
    {
        SaveRepair repair;
        SaveFileContents contents;
        if (SaveFileStore::PrepareLoad("SaveSlot0.xml", setUp.m_Full.m_Game->GetSaveFileSet(), &repair, &contents) != 1 ||
            contents.files.size() != 4)
        {
            state.SkipWithError("the files did not read whole");
            break;
        }
        benchmark::DoNotOptimize(contents.files.data());
    }
}
BENCHMARK(BM_StartJudgesTheSaveFiles)->Unit(benchmark::kMicrosecond);

/// The four files read as their readers read them, without the store: each read from the disk
/// and parsed (the slot as XML, the others into their nodes).
void BM_StartReadsTheSaveFilesAlone(benchmark::State& state)
{
    StartBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the game could not save");
        return;
    }
    for (auto _ : state)
    {
        TiXmlDocument slot;
        std::vector<uint8_t> slotBytes;
        bool read = SaveFileStore::ReadFile("SaveSlot0.xml", slotBytes) == 1 &&
                    KestXmlParseText(&slot, reinterpret_cast<const char*>(slotBytes.data()), slotBytes.size(),
                                     "SaveSlot0.xml", nullptr);
        PlayerInventory inventory;
        setUp.m_Full.m_Game->InitCategories(&inventory);
        AchievementGroupSaveData progress;
        ActiveMissions active;
        const std::pair<const char*, KestNode*> files[] = {
            {"Inventory.xml", &inventory}, {"Missions.xml", &progress}, {"ActiveMissions.xml", &active}};
        for (const auto& file : files)
        {
            std::vector<uint8_t> bytes;
            if (SaveFileStore::ReadFile(file.first, bytes) != 1)
                continue;
            DescriptiveXmlReader reader;
            reader.SetCheckDeclaredRanges(true);
            read = reader.ReadFromText(reinterpret_cast<const char*>(bytes.data()), bytes.size(), file.second, true) &&
                   read;
        }
        if (!read)
        {
            state.SkipWithError("the files did not read");
            break;
        }
        benchmark::DoNotOptimize(slot.RootElement());
    }
}
BENCHMARK(BM_StartReadsTheSaveFilesAlone)->Unit(benchmark::kMicrosecond);
}  // namespace
