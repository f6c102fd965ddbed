// A start that reads a large slot: "SaveSlot0.xml" of a long-played game grown by records a
// player's file may hold any number of (the tutorials read to their end, the missions' attempts,
// the records of level lists the catalogue no longer has), from 256 KiB to 2 MiB. Each
// iteration is what a start does with it: the store reads and judges the files, the game parses
// the slot and reads it (cGameBase::LoadGame). The time of a start grows in proportion to the
// slot's size (the complexity line of each benchmark says so, "O(N)").
//
//   build/bench/LargeSlotBench --benchmark_min_time=0.5

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Objects/Achievement/AchievementSaveData.h"

#include "SlotBenchSupport.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using SlotBench::LevelCatalogue;
using SlotBench::QuietSink;
using SlotBench::SlotBenchFolder;
using SlotBench::SlotOnlyGame;

class LargeSlotLevel : public Level
{
};

/// Adds one record of the i-th kind under the slot's root (made where it is first needed).
using AddRecord = std::function<void(TiXmlElement* root, int i)>;

TiXmlElement* ChildOf(TiXmlElement* parent, const char* tag)
{
    TiXmlElement* child = parent->FirstChildElement(tag);
    return child ? child : parent->LinkEndChild(new TiXmlElement(tag))->ToElement();
}

/// A tutorial read to its end.
void AddDismissed(TiXmlElement* root, int i)
{
    char folder[64];
    std::snprintf(folder, sizeof(folder), "Tutorials/Read%07d", i);
    TiXmlElement* record = ChildOf(root, "Tutorials")->LinkEndChild(new TiXmlElement("Dismissed"))->ToElement();
    record->SetAttribute("Folder", folder);
}

/// A mission's attempts.
void AddAttempts(TiXmlElement* root, int i)
{
    TiXmlElement* record = ChildOf(root, "AchievementMgr")->LinkEndChild(new TiXmlElement("Achievement"))->ToElement();
    record->SetAttribute("Guid", 100000 + i);
    record->SetAttribute("Attempts", 3);
}

/// A level list the catalogue does not have, with one level: kept as read and written back.
void AddUnknownList(TiXmlElement* root, int i)
{
    TiXmlElement* list = ChildOf(root, "Levels")->LinkEndChild(new TiXmlElement("LevelList"))->ToElement();
    list->SetAttribute("DirectoryName", ("Gone" + std::to_string(i)).c_str());
    TiXmlElement* set = list->LinkEndChild(new TiXmlElement("LevelSet"))->ToElement();
    set->SetAttribute("Type", 7);
    TiXmlElement* level = set->LinkEndChild(new TiXmlElement("Level"))->ToElement();
    level->SetAttribute("LevelName", "L");
}

/// The catalogue, and a slot of the game's own save grown by records to about that many bytes.
class LargeSlotSetUp : public SlotBenchFolder
{
public:
    LargeSlotSetUp(size_t bytes, const AddRecord& add) : SlotBenchFolder("kest-large-slot-bench")
    {
        static bool s_Registered = RegisterLevelClass<LargeSlotLevel>("LargeSlotLevel");
        (void)s_Registered;
        m_Game = new SlotOnlyGame();
        // The game's own save first: the slot's companions and backups are there as a player's are.
        m_bReady = Write("Levels.xml", LevelCatalogue("LargeSlotLevel")) &&
                   m_Game->GetLevelMgr().Load("Levels.xml") == 1 && m_Game->LoadGame(0) == 1 &&
                   m_Game->SaveGame() == 1;
        // The game's own save, then records added until the printed slot is as long as asked.
        TiXmlDocument document;
        document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
        TiXmlElement* root = document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement();
        m_Game->WriteSave(root);
        std::string text;
        for (int added = 0, batch = 256;; added += batch)
        {
            TiXmlPrinter printer;
            document.Accept(&printer);
            text = printer.CStr();
            if (text.size() >= bytes)
                break;
            for (int i = 0; i < batch; ++i)
                add(root, added + i);
            m_Records = added + batch;
        }
        m_Bytes = text.size();
        m_bReady = m_bReady && Write("SaveSlot0.xml", text);
    }
    size_t m_Bytes = 0;
    int m_Records = 0;
    bool m_bReady;
};

/// A start reading a slot of state.range(0) KiB grown by the records of add.
void RunLargeSlotStart(benchmark::State& state, const AddRecord& add)
{
    LargeSlotSetUp setUp(size_t(state.range(0)) * 1024, add);
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the slot could not be made");
        return;
    }
    for (auto _ : state)
    {
        // The whole start's read of the slot: the store's read and judge, the parse and the reader.
        if (setUp.m_Game->LoadGame(0) != 1)
        {
            state.SkipWithError("the slot did not read whole");
            break;
        }
    }
    // (The game writes no inventory and no missions: those parts are new ones at every start.)
    const SaveRepair& repair = setUp.m_Game->GetSaveRepair();
    for (const std::vector<std::string>* files : {&repair.restored, &repair.keptAside, &repair.readAsTheyStand,
                                                  &repair.startedAnew})
        if (std::find(files->begin(), files->end(), "SaveSlot0.xml") != files->end())
            state.SkipWithError("the slot was judged damaged");
    state.SetComplexityN(int64_t(setUp.m_Bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setUp.m_Bytes));
    state.counters["records"] = double(setUp.m_Records);
}

void BM_LargeSlotTutorialsRead(benchmark::State& state) { RunLargeSlotStart(state, &AddDismissed); }
BENCHMARK(BM_LargeSlotTutorialsRead)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LargeSlotMissionAttempts(benchmark::State& state) { RunLargeSlotStart(state, &AddAttempts); }
BENCHMARK(BM_LargeSlotMissionAttempts)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_LargeSlotUnknownLevelLists(benchmark::State& state) { RunLargeSlotStart(state, &AddUnknownList); }
BENCHMARK(BM_LargeSlotUnknownLevelLists)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

/// A start's save of what it read (a start that repairs or changes anything writes the slot
/// back): the level lists the catalogue does not have go back where they were read.
void BM_LargeSlotUnknownLevelListsSave(benchmark::State& state)
{
    LargeSlotSetUp setUp(size_t(state.range(0)) * 1024, &AddUnknownList);
    if (!setUp.m_bReady || setUp.m_Game->LoadGame(0) != 1)
    {
        state.SkipWithError("the slot could not be made");
        return;
    }
    for (auto _ : state)
    {
        if (setUp.m_Game->SaveGame() != 1)
        {
            state.SkipWithError("the slot could not be saved");
            break;
        }
    }
    state.SetComplexityN(int64_t(setUp.m_Bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setUp.m_Bytes));
    state.counters["records"] = double(setUp.m_Records);
}
BENCHMARK(BM_LargeSlotUnknownLevelListsSave)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

/// The mission progress file of that many KiB ("Missions.xml", a record of each mission with
/// progress), read into its node as the start's judge reads it.
void BM_LargeMissionProgressRead(benchmark::State& state)
{
    std::string text = "<KestXMLDescriptiveNodeFile Version=\"1\">\n<AchievementGroupSaveData Name=\"AchievementGroupSaveData\">\n";
    int records = 0;
    while (text.size() < size_t(state.range(0)) * 1024)
    {
        text += "    <AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + std::to_string(100000 + records) +
                "\" />\n";
        ++records;
    }
    text += "</AchievementGroupSaveData>\n</KestXMLDescriptiveNodeFile>\n";
    QuietSink quiet;
    EngineLogSink* previous = ReplaceLogSink(&quiet);
    RegisterAchievementSaveDataTypes();
    for (auto _ : state)
    {
        AchievementGroupSaveData progress;
        DescriptiveXmlReader reader;
        reader.SetCheckDeclaredRanges(true);
        if (!reader.ReadFromText(text.data(), text.size(), &progress, true) || !reader.GetProblems().empty() ||
            progress.m_Achievements.size() != size_t(records))
        {
            state.SkipWithError("the file did not read whole");
            break;
        }
    }
    ReplaceLogSink(previous);
    state.SetComplexityN(int64_t(text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["records"] = double(records);
}
BENCHMARK(BM_LargeMissionProgressRead)->RangeMultiplier(2)->Range(256, 2048)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}  // namespace
