// Bounty-board contracts: one generation of a theme-2 contract (the third theme, whose
// "Hunting Series" has 30 missions, 10 done; the first two themes finished) in a game whose
// mission manager is the hunt's, with the time and heap allocations per generation.

#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "BenchFolderSupport.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"

#include <benchmark/benchmark.h>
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

// The mission manager is a member, and the base class outlives it during destruction. The
// destructor therefore clears the base's pointer first, so that cGame's own destructor does not
// see a destroyed manager.
class BenchGame : public cGame
{
public:
    BenchGame() { SetMissionManager(&m_HuntMissions); }
    ~BenchGame() override { SetMissionManager(nullptr); }
    DabbetHunterMissionManager m_HuntMissions;
};

/// A hunt of bucks, does, a carrot and a wolf (without definitions: the engine is not started,
/// so the definition lookups find nothing and the generation takes the default values).
class BenchCreatures : public HuntCreatureQueries
{
public:
    void GetHuntCreatureTypes(Achievement*, TypeName out[6]) override
    {
        // Bucks and does fill two slots each, so four of the six entries are deer. The achievement
        // argument is ignored and each generation gets the same list, which is built on the first
        // call only.
        static const TypeName kNames[6] = {TypeName("DabbetBuck"), TypeName("DabbetBuck"), TypeName("DabbetDoe"),
                                           TypeName("DabbetDoe"),  TypeName("Carrot"),     TypeName("Wolf")};
        for (int i = 0; i < 6; ++i)
            out[i] = kNames[i];
    }
    int GetHuntAverageScore(Achievement*) override { return 100; }
    int GetHuntAverageHealth(Achievement*) override { return 40; }
    // Everything except the wolf counts as a target, so the buck, the doe and the carrot qualify.
    // The carrot is also the one small creature.
    bool IsContractTargetCreature(const TypeName& type) override { return !IsPredator(type); }
    bool IsBirdOrSmallCreature(const TypeName& type) override { return type.id == TypeName("Carrot").id; }
    bool IsPredator(const TypeName& type) override { return type.id == TypeName("Wolf").id; }
};

// Writes one series whose first done achievements carry no condition and whose others still wait
// for one. With theme 2, count 30 and done 10, the group Guid is 102, the achievements run from
// 3000 to 3029, and those from 3010 on have the condition. Guids of different themes stay apart as
// long as count is at most 1000.
std::string SeriesXml(int theme, int count, int done)
{
    std::string xml = "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(100 + theme) +
                      "\" GroupName=\"Hunting Series\">";
    for (int i = 0; i < count; ++i)
    {
        xml += "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(1000 * (theme + 1) + i) + "\">";
        if (i >= done)
            xml += "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"5\" CharacterName=\"Wolf\" />";
        xml += "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"250\" /></Achievement>";
    }
    return xml + "</AchievementGroup>";
}

// Puts its own log sink, file system and creature queries in the global places, keeping the
// previous ones, and the destructor puts those back. Each set-up result is folded into ready, so a
// failed step makes the later ones that depend on it be skipped.
struct ContractBench
{
    ContractBench() : files(MakeFolder())
    {
        previousSink = ReplaceLogSink(&quiet);
        // The benchmark function constructs this object on each call, so the engine types may
        // already be registered by an earlier one.
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        // These types are registered before the mission table is loaded, since the table names
        // DabbetHunterGeneratedAchievement. The chain stops at the first registration that fails.
        ready = DabbetHunterWeaponAchievementActivation::RegisterType() &&
                ShootingGalleryTargetHitCondition::RegisterType() && DabbetHunterLevelStartCondition::RegisterType() &&
                DabbetHunterLevelAchievementInformation::RegisterType() && DabbetHunterGeneratedAchievement::RegisterType();
        files.Init();
        previousFs = SetMainFileSystem(&files);
        previousQueries = SetHuntCreatureQueries(&creatures);
        ::mkdir((files.m_Root + "/Missions").c_str(), 0700);
        std::string table = "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">";
        // Themes 0 and 1 pass 30 as the done count, so none of their achievements has a condition.
        // Theme 2 passes 10 and keeps 20 open. The outer groups get Guids 10 to 12, the series
        // inside them 100 to 102.
        for (int theme = 0; theme < 3; ++theme)
            table += "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(10 + theme) +
                     "\" GroupName=\"Theme " + std::to_string(theme) + "\">" +
                     SeriesXml(theme, 30, theme < 2 ? 30 : 10) + "</AchievementGroup>";
        table += "<AchievementGroup Name=\"AchievementGroup\" Guid=\"9\" GroupName=\"Persistent\">"
                 "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"900\" Number=\"-1\" />"
                 "</AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>";
        ready = ready && WriteFile("Missions/Missions.xml", table);
        game = new BenchGame();
        ready = ready && game->GetMissionManager()->Load();
        // Stays null when loading failed or the group is absent, and the lines below accept that
        // null.
        AchievementGroup* persistent = ready ? game->GetMissionManager()->FindGroup("Persistent") : nullptr;
        // The cast is unchecked. It holds because the table above writes a
        // DabbetHunterGeneratedAchievement as the first entry of "Persistent", so the two must be
        // changed together.
        contract = persistent ? static_cast<DabbetHunterGeneratedAchievement*>(persistent->GetAchievement(0)) : nullptr;
        // Theme 2 is expected only if the first two themes were read as finished, so this also
        // checks the generated table.
        ready = ready && contract && contract->GetContractTheme() == 2;
    }
    ~ContractBench()
    {
        // The game goes first, while the queries, file system and log sink it was loaded with are
        // still installed. Only then are the globals put back, before the members they pointed to
        // are destroyed.
        delete game;
        SetHuntCreatureQueries(previousQueries);
        SetMainFileSystem(previousFs);
        files.Shutdown();
        ReplaceLogSink(previousSink);
        std::system(("rm -rf '" + files.m_Root + "'").c_str());
    }
    // The name is relative to the temporary folder, and its subfolder must already exist because
    // fopen creates none. Answers false when the file cannot be opened or takes fewer bytes than
    // given.
    bool WriteFile(const char* name, const std::string& text)
    {
        FILE* file = std::fopen((files.m_Root + "/" + name).c_str(), "wb");
        const bool written = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
        if (file)
            std::fclose(file);
        return written;
    }
    static std::string MakeFolder()
    {
        char path[] = "/tmp/kest-contract-bench-XXXXXX";
        return ::mkdtemp(path) ? std::string(path) : std::string("/tmp");
    }

    QuietSink quiet;
    EngineLogSink* previousSink = nullptr;
    FolderFileSystem files;
    KestFileSystem* previousFs = nullptr;
    BenchCreatures creatures;
    HuntCreatureQueries* previousQueries = nullptr;
    // Owned here and deleted in the destructor. The contract below is only borrowed from this
    // game's mission manager and must not be used after that.
    BenchGame* game = nullptr;
    DabbetHunterGeneratedAchievement* contract = nullptr;
    bool ready = false;
};

void BM_ContractGenerationTheme2(benchmark::State& state)
{
    ContractBench bench;
    if (!bench.ready)
    {
        state.SkipWithError("the missions could not be set up");
        return;
    }
    // A fixed seed, set after the set-up, starts each call from the same random sequence whatever
    // the loading drew.
    KestRandom::Seed(0x1234567800000001ull);
    // Read after the set-up, so the allocations of loading the missions stay out of the average.
    const uint64_t before = KestAllocationCount();
    uint64_t generations = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.contract->Generate());
        ++generations;
    }
    // An average over the whole loop: 500 allocations in 100 generations would give 5. The divisor
    // falls back to 1 so that a loop that never ran does not divide by zero.
    state.counters["allocs_per_generation"] =
        double(KestAllocationCount() - before) / double(generations ? generations : 1);
}
BENCHMARK(BM_ContractGenerationTheme2)->Unit(benchmark::kMicrosecond);
} // namespace
