// Reading the level catalogue: LevelMgr::Load of 3 lists x 2 sets x 30 levels (180
// levels, each with its LeaderboardInfo) from a stdio file, parse and build included.

#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
// Builds an XML level catalogue as a string, writes it once to a temporary file and then times
// loading that file into a new LevelMgr. The Level elements carry the type name BenchLevel, so the
// class is registered under the same string before the first load. A sink that drops messages and
// a stdio file system are installed ahead of the timed loop.
class BenchLevel : public Level
{
};

std::string BuildCatalogue(int lists, int sets, int levels)
{
    // The set type cycles with the set number. With two sets per list only Story and Runner are
    // written, so 3 lists of 30 levels give the 90 Story levels that the timed loop checks for.
    const char* setTypes[] = {"Story", "Runner", "Bonus", "Trophy"};
    std::string xml = "<?xml version=\"1.0\" ?>\n<Levels>\n  <LeaderboardInfo Name=\"All\" ScoreloopGameMode=\"1\" />\n";
    for (int l = 0; l < lists; ++l)
    {
        std::string list = "Theme" + std::to_string(l);
        xml += "  <LevelList DirectoryName=\"" + list + "\" DisplayName=\"" + list +
               "\" LoadingScreenName=\"Loading\" IconSceneGraphPath=\"UI//Icon.xml\">\n"
               "    <LeaderboardInfo Name=\"" + list + "\" />\n"
               "    <UnlockRequirement LevelSetType=\"Story\" MedalValue=\"3\" CoinsRequired=\"500\" />\n";
        for (int s = 0; s < sets; ++s)
        {
            xml += std::string("    <LevelSet Type=\"") + setTypes[s % 4] + "\" DisplayName=\"Set\" DirName=\"Dir\">\n"
                   "      <LeaderboardInfo />\n";
            for (int i = 0; i < levels; ++i)
            {
                // The three indices keep every name distinct: list 2, set 1, level 29 gives
                // Theme2_1_29.
                std::string name = list + "_" + std::to_string(s) + "_" + std::to_string(i);
                xml += "      <Level Type=\"BenchLevel\" Path=\"Levels//" + name + "\" LevelName=\"" + name +
                       "\" MusicTrackName=\"Jungle\" LevelDuration=\"120.0\" EntryFee=\"10\" Unlocked=\"false\">"
                       "<LeaderboardInfo Name=\"" + name + "\" ScoreloopGameMode=\"" + std::to_string(i) +
                       "\" /></Level>\n";
            }
            xml += "    </LevelSet>\n";
        }
        xml += "  </LevelList>\n";
    }
    return xml + "</Levels>\n";
}

/// Drops the log lines (none are expected).
class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

void BM_LevelMgrLoad(benchmark::State& state)
{
    // A function-local static, because the benchmark library may enter this function several times
    // and the class is to be registered only once.
    static bool s_Registered = RegisterLevelClass<BenchLevel>("BenchLevel");
    (void)s_Registered;
    QuietSink quiet;
    EngineLogSink* previousSink = ReplaceLogSink(&quiet);
    StdioFileSystem files(0);
    files.Init();
    KestFileSystem* previous = SetMainFileSystem(&files);

    // A writable array, since mkstemp replaces the X characters in place; the result is the path
    // for Load and unlink.
    char path[] = "/tmp/kest-levels-XXXXXX";
    int fd = ::mkstemp(path);
    std::string xml = BuildCatalogue(3, 2, 30);
    if (fd < 0 || ::write(fd, xml.data(), xml.size()) != ssize_t(xml.size()))
    {
        state.SkipWithError("could not write the catalogue");
        return;
    }
    ::close(fd);

    for (auto _ : state)
    {
        // Constructed inside the loop so that each load starts from an empty manager. Its
        // construction and destruction are therefore part of the measured time.
        LevelMgr levels;
        if (levels.Load(path) != 1 || levels.CountLevels(LevelSetTypeId("Story")) != 90)
        {
            state.SkipWithError("the catalogue did not load");
            break;
        }
        benchmark::DoNotOptimize(levels.GetLevelLists().data());
    }
    ::unlink(path);
    SetMainFileSystem(previous);
    files.Shutdown();
    ReplaceLogSink(previousSink);
}
BENCHMARK(BM_LevelMgrLoad)->Unit(benchmark::kMillisecond);
} // namespace
