// The mission manager: one character death through a persistent group of 40 active
// achievements and the current group's offered mission (time and heap allocations per
// event), and loading a 300-achievement table with both player files against a bare TinyXML
// parse of the same three files.

#include "BenchFolderSupport.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include "tests/Support/KestCountingNew.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using BenchSupport::FolderFileSystem;
using BenchSupport::QuietSink;

/// An achievement with two character-death conditions: one for the character the benchmark
/// kills (a count it never reaches), one for another character.
std::string AchievementXml(const char* className, unsigned guid, const char* extra)
{
    // The extra text lands inside the start tag of the achievement, so it must be empty or begin
    // with a space, as " Number=\"3\"" does. The doubled percent sign leaves a literal %d in
    // MissionName, and guid is used twice, which gives each mission a category of its own.
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "<Achievement Name=\"%s\" Guid=\"%u\" MissionCategory=\"Mission %u\" MissionName=\"Kill %%d\" "
                  "Arg0=\"1\"%s><Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"1000000000\" "
                  "Accumulative=\"true\" CharacterName=\"Sheep\" /><Condition Name=\"CharacterDeathCondition\" "
                  "Guid=\"2\" CountStored=\"5\" CharacterName=\"Wolf\" /></Achievement>",
                  className, guid, guid, extra);
    return text;
}

/// Groups of achievements: "Theme N" groups of perGroup missions, then "Persistent" with
/// persistent achievements (the last two of them contracts).
std::string TableXml(int themes, int perGroup, int persistent)
{
    std::string xml = "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">";
    // One counter runs through all groups, so no two missions share a Guid: with 1 theme of 3 and
    // 40 persistent missions the themes take 1000 to 1002 and the persistent ones 1003 to 1042.
    unsigned guid = 1000;
    for (int t = 0; t < themes; ++t)
    {
        xml += "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(t + 1) +
               "\" GroupName=\"Theme " + std::to_string(t) + "\">";
        for (int i = 0; i < perGroup; ++i)
            xml += AchievementXml("Achievement", guid++, "");
        xml += "</AchievementGroup>";
    }
    xml += "<AchievementGroup Name=\"AchievementGroup\" Guid=\"99\" GroupName=\"Persistent\">";
    // With 40 persistent missions, indices 38 and 39 become contracts and carry the Number
    // attribute; the others pass no extra text.
    for (int i = 0; i < persistent; ++i)
        xml += AchievementXml(i >= persistent - 2 ? "GeneratedAchievement" : "Achievement", guid++,
                              i >= persistent - 2 ? " Number=\"3\"" : "");
    return xml + "</AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>";
}

/// A scratch folder holding "Missions/Missions.xml", as the main file system.
class MissionBenchSetUp
{
public:
    MissionBenchSetUp(int themes, int perGroup, int persistent) : m_Files(MakeFolder())
    {
        // The sink and the main file system are process-wide, so the previous ones are kept here
        // and put back by the destructor.
        m_PreviousSink = ReplaceLogSink(&m_Quiet);
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
        ::mkdir((m_Files.m_Root + "/Missions").c_str(), 0700);
        // The result of mkdir needs no check of its own: without the folder the file cannot be
        // opened and m_bReady becomes false.
        m_bReady = WriteFile("Missions/Missions.xml", TableXml(themes, perGroup, persistent));
    }
    ~MissionBenchSetUp()
    {
        // The previous file system goes back in before m_Files shuts down, so the main one is
        // never a file system that has been shut down.
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
        ReplaceLogSink(m_PreviousSink);
        std::system(("rm -rf '" + m_Files.m_Root + "'").c_str());
    }
    bool WriteFile(const char* name, const std::string& text)
    {
        FILE* file = std::fopen(Path(name).c_str(), "wb");
        // A file that does not open or takes fewer bytes than given answers false; the test of the
        // pointer comes first, so fwrite never gets a null stream.
        const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (file)
            std::fclose(file);
        return written;
    }
    std::string Path(const char* name) const { return m_Files.m_Root + "/" + name; }
    static std::string MakeFolder()
    {
        char path[] = "/tmp/kest-mission-bench-XXXXXX";
        return ::mkdtemp(path) ? std::string(path) : std::string("/tmp");
    }

    QuietSink m_Quiet;
    EngineLogSink* m_PreviousSink;
    FolderFileSystem m_Files;
    KestFileSystem* m_Previous;
    // False when a file could not be written; each benchmark tests it and skips with an error
    // instead of timing an empty table.
    bool m_bReady;
};

void BM_OnCharacterDeath(benchmark::State& state)
{
    MissionBenchSetUp setUp(1, 3, 40);
    // Declared after the set-up, so it is destroyed first, while the scratch file system is still
    // the main one.
    MissionManager manager;
    // The counts are part of the measurement: an event has to meet 40 persistent missions and the
    // single one offered from the theme's three, or the time per event would mean something else.
    if (!setUp.m_bReady || !manager.Load() || !manager.GetPersistentGroup() ||
        manager.GetPersistentGroup()->GetNumActiveAchievements() != 40 || !manager.GetCurrentGroup() ||
        manager.GetCurrentGroup()->GetNumActiveAchievements() != 1)
    {
        state.SkipWithError("the missions could not be set up");
        return;
    }
    // Entering the level comes before the first reading of the allocation count, so its own
    // allocations are not charged to the events.
    manager.OnLevelEnter();
    const uint64_t before = KestAllocationCount();
    uint64_t events = 0;
    for (auto _ : state)
    {
        // Sheep matches the first condition of a mission and not the second. The stored count of
        // 1,000,000,000 keeps missions from completing, so later events do the same work as early
        // ones.
        manager.OnCharacterDeath("Sheep");
        ++events;
    }
    // The divisor falls back to 1 when no event ran, which avoids a division by zero.
    state.counters["allocs_per_event"] = double(KestAllocationCount() - before) / double(events ? events : 1);
}
BENCHMARK(BM_OnCharacterDeath)->Unit(benchmark::kMicrosecond);

/// 10 themes of 26 missions and 40 persistent ones (300), with the player's files made by
/// a first load that completed one mission in five and counted on every accumulative one.
struct LoadBenchSetUp : public MissionBenchSetUp
{
    LoadBenchSetUp() : MissionBenchSetUp(10, 26, 40)
    {
        if (!m_bReady)
            return;
        MissionManager first;
        first.Load();
        // The index is captured by reference and carries on from group to group, so completed
        // missions are spread over the whole table: 0, 5, 10 and so on, 60 of 300.
        int index = 0;
        for (int g = 0; g < first.GetGroupCount(); ++g)
            first.GetGroup(g)->ForEachAchievement([&index](Achievement* a) {
                if (index++ % 5 == 0)
                    a->SetComplete(true);
                // Each condition moves on by one, the Wolf one included, so a remaining count of 5
                // is saved as 4 and the player's files hold progress to read back.
                for (auto& entry : a->GetConditions())
                    entry.second->SetRemainingCount(entry.second->GetRemainingCount() - 1);
            });
        // Saving writes the player's files that the timed loads read, so a failed save also makes
        // the set-up unready.
        m_bReady = first.SaveProgress();
    }
};

void BM_MissionManagerLoad(benchmark::State& state)
{
    LoadBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the mission files could not be made");
        return;
    }
    for (auto _ : state)
    {
        // A new manager for each iteration makes every load start from nothing; its construction
        // and destruction are part of the measured time.
        MissionManager manager;
        benchmark::DoNotOptimize(manager.Load());
        benchmark::DoNotOptimize(manager.GetGroupCount());
    }
}
BENCHMARK(BM_MissionManagerLoad)->Unit(benchmark::kMillisecond);

void BM_TinyXmlParseOfTheMissionFiles(benchmark::State& state)
{
    LoadBenchSetUp setUp;
    if (!setUp.m_bReady)
    {
        state.SkipWithError("the mission files could not be made");
        return;
    }
    const char* names[3] = {"Missions/Missions.xml", "Missions.xml", "ActiveMissions.xml"};
    for (auto _ : state)
    {
        // One iteration covers all three files, which keeps its time comparable with one Load of
        // the manager.
        for (const char* name : names)
        {
            TiXmlDocument document;
            // TinyXML opens the file by its full path, past the engine's file system, so this time
            // holds only reading and parsing.
            if (!document.LoadFile(setUp.Path(name).c_str()))
            {
                state.SkipWithError("a mission file did not parse");
                return;
            }
            benchmark::DoNotOptimize(document.RootElement());
        }
    }
}
BENCHMARK(BM_TinyXmlParseOfTheMissionFiles)->Unit(benchmark::kMillisecond);
}  // namespace
