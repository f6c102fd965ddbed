// The pause menu and the tutorials.
// - BM_PauseMenuOverTutorialFrame: a steady frame (engine timers, the state list's update, a
//   button release offered to the menu and held back by the tutorial's filter) with the pause
//   menu (nine panels in) over a filtered ten-page tutorial above the World. Reported: µs per
//   frame and heap allocations per frame.
// - BM_TutorialSetupToXmlReads: TutorialState::Setup of a ten-page library against reading the
//   same node files (the pages' arena and layout files and the frame layout) with the XML node
//   reader alone. Reported: ms of thread CPU time of each and their ratio, and the time of the anchor grids'
//   existence tests of the same layouts (176 loose-file checks, in one existence scope as the set-up
//   makes them) with the ratio less that time.

#include "BenchSupport.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <string>
#include <time.h>
#include <vector>

namespace
{
class BenchLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("BenchLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
};

const char* const kRows[3] = {"Top", "Middle", "Bottom"};
const char* const kColumns[5] = {"Left", "LeftColCenter", "Center", "RightColCenter", "Right"};
const int kPages = 10;

/// A folder with the level catalogue, the pause menu's layout (a panel on each of the nine
/// left and centre anchors), the tutorial frame and a library of ten filtered pages, each with
/// an arena and two anchored layouts.
struct Platform : BenchPlatform
{
    Platform() : BenchPlatform("KestTutorialBench")
    {
        Start();
        RegisterLevelClass<BenchLevel>("BenchLevel");
        ok = MakeFolders({"Levels", "UI/PauseScreen", "Tutorials/Bench"}) && WriteFiles();
    }

    bool WriteFiles()
    {
        bool written = WriteText(root + "/Levels/Levels.xml",
                                 "<Levels><LeaderboardInfo /><LevelList DirectoryName=\"Jungle\" DisplayName=\"Jungle\">"
                                 "<LeaderboardInfo /><LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />"
                                 "<Level Type=\"BenchLevel\" LevelName=\"J1\" Unlocked=\"true\"><LeaderboardInfo />"
                                 "</Level></LevelSet></LevelList></Levels>");
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                written = written &&
                          WriteText(root + "/UI/PauseScreen/PauseMenu" + kRows[row] + kColumns[column] + ".xml",
                                    NodeFile("<scnn Name=\"scnn\" numc=\"1\"><sion Name=\"slid\" numc=\"3\">"
                                             "<butt Name=\"sfx \"/><butt Name=\"musi\"/><butt Name=\"play\"/>"
                                             "</sion></scnn>"));
        const std::string frame = "/Tutorials/DefaultFrame";
        written = written && WriteText(root + frame + "MiddleLeft.xml",
                                       NodeFile("<sion Name=\"main\" numc=\"2\"><butt Name=\"next\"/>"
                                                "<butt Name=\"okay\"/></sion>"));
        written = written && WriteText(root + frame + "BottomCenter.xml",
                                       NodeFile("<sion Name=\"main\" numc=\"1\"><scnn Name=\"back\"/></sion>"));
        std::string library = "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials>";
        for (int page = 0; page < kPages; ++page)
        {
            const std::string name = "P" + std::to_string(page);
            library += "<Tutorial Name=\"" + name +
                       "\" FilterStateName=\"Shop\" FilterSenderName=\"buy\" FilterMessageName=\"rel\"/>";
            const std::string base = root + "/Tutorials/Bench/" + name;
            written = written && WriteText(base + "PlayingArena.xml",
                                           NodeFile("<scnn Name=\"arna\" numc=\"2\"><butt Name=\"tap \"/>"
                                                    "<scnn Name=\"deco\"/></scnn>"));
            written = written && WriteText(base + "MiddleCenter.xml",
                                           NodeFile("<sion Name=\"main\" numc=\"3\"><scnn Name=\"txt1\"/>"
                                                    "<scnn Name=\"txt2\"/><butt Name=\"hide\"/></sion>"));
            written = written && WriteText(base + "TopLeft.xml",
                                           NodeFile("<sion Name=\"main\" numc=\"1\"><scnn Name=\"icon\"/></sion>"));
            xmlFiles.push_back("Tutorials/Bench/" + name + "PlayingArena.xml");
            xmlFiles.push_back("Tutorials/Bench/" + name + "MiddleCenter.xml");
            xmlFiles.push_back("Tutorials/Bench/" + name + "TopLeft.xml");
        }
        // The anchor files the grids look for: 15 per page layout and for the frame, and the
        // middle-centre fallback where that anchor's file is missing.
        std::vector<std::string> bases;
        for (int page = 0; page < kPages; ++page)
            bases.push_back("Tutorials/Bench/P" + std::to_string(page));
        bases.push_back("Tutorials/DefaultFrame");
        for (const std::string& base : bases)
        {
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 5; ++column)
                    probes.push_back(base + kRows[row] + kColumns[column] + ".xml");
            probes.push_back(base + ".xml");
        }
        xmlFiles.push_back("Tutorials/DefaultFrameMiddleLeft.xml");
        xmlFiles.push_back("Tutorials/DefaultFrameBottomCenter.xml");
        library += "</Tutorials></KestXMLDescriptiveNodeFile>";
        return written && WriteText(root + "/Tutorials/Bench/Tutorials.xml", library);
    }

    std::vector<std::string> xmlFiles;
    std::vector<std::string> probes;
    bool ok = false;
};

Platform& GetPlatform()
{
    // Never destroyed: the engine stays installed to the end of the program.
    static Platform* s_Platform = new Platform();
    return *s_Platform;
}

/// The game with its HUD camera on a 480 x 320 screen and the level current.
struct BenchGame : BenchGameHost<cGame>
{
    BenchGame()
    {
        ok = game->GetLevelMgr().Load("Levels//Levels.xml");
        game->GetLevelMgr().SetCurrentLevel(game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
    }

    bool ok = false;
};

void BM_PauseMenuOverTutorialFrame(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the bench files");
        return;
    }
    BenchGame bench;
    cGame& game = *bench.game;
    World* world = new World();
    game.PushState(world, kPlaceBottom);
    TutorialState* tutorial = new TutorialState();
    const int pages = tutorial->Setup("Tutorials/Bench", nullptr, 0) == 1 ? int(tutorial->GetTutorials().GetCount()) : 0;
    game.PushState(tutorial, kPlaceAbove, world);
    PauseMenuState* menu = new PauseMenuState();
    menu->Setup();
    game.PushState(menu, kPlaceTop);
    bench.Frames(GetPlatform().engine.get(), 60);  // everything has slid in
    if (!bench.ok || pages != kPages || game.FindPauseMenuState() != menu || game.FindTutorialState() != tutorial ||
        game.FindWorldState() != world || menu->IsTransitioning() || !HasPanelArrivedIn(menu->GetPanel(0, 1)))
    {
        state.SkipWithError("the pause menu, the tutorial or the World did not settle");
        return;
    }
    const TypeId sfx('s', 'f', 'x', ' ');
    int swallowed = 0;
    const uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
    {
        GetPlatform().engine->Tick();
        game.UpdateStates();
        swallowed += menu->HandleMessage(&sfx, &ButtonReleaseMessageId());
    }
    const uint64_t allocations = KestAllocationCount() - allocationsBefore;
    const double n = double(state.iterations());
    state.counters["allocs_per_frame"] = double(allocations) / n;
    state.counters["releases_held_back"] = double(swallowed) / n;
    if (game.GetStates().size() != 3 || menu->GetStatus() != PauseMenuState::kStatusOpen)
        state.SkipWithError("a state left, or a held-back release reached the menu");
    game.RemoveAllStates();
}
BENCHMARK(BM_PauseMenuOverTutorialFrame)->Unit(benchmark::kMicrosecond);

/// Milliseconds of CPU time this thread has spent: the system calls count, other programs on
/// the machine do not.
double CpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

void BM_TutorialSetupToXmlReads(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the bench files");
        return;
    }
    BenchGame bench;
    double setup = 0.0, xml = 0.0, probing = 0.0;
    int found = 0;
    size_t pages = 0;
    int nodes = 0;
    for (auto _ : state)
    {
        double start = CpuMs();
        {
            TutorialState tutorial;
            tutorial.Setup("Tutorials/Bench", nullptr, 0);
            pages = tutorial.GetTutorials().GetCount();
        }
        double end = CpuMs();
        setup += end - start;

        start = CpuMs();
        {
            KestSceneNode holder;
            for (const std::string& file : GetPlatform().xmlFiles)
            {
                XmlNodeReader reader;
                reader.ReadFile(file.c_str(), &holder, &holder);
            }
            nodes = holder.GetChildCount();
        }
        end = CpuMs();
        xml += end - start;

        start = CpuMs();
        {
            FileExistenceScope existence;
            for (const std::string& probe : GetPlatform().probes)
                found += GetPlatform().files.FileExists(probe.c_str(), FileLocationBundle);
        }
        end = CpuMs();
        probing += end - start;
    }
    if (pages != size_t(kPages) || nodes != int(GetPlatform().xmlFiles.size()))
    {
        state.SkipWithError("the library or the node files did not read");
        return;
    }
    const double n = double(state.iterations());
    state.counters["setup_ms"] = setup / n;
    state.counters["xml_ms"] = xml / n;
    state.counters["setup_to_xml"] = xml > 0.0 ? setup / xml : 0.0;
    // The anchor grids' existence tests alone, and the ratio without them.
    state.counters["anchor_probe_ms"] = probing / n;
    state.counters["setup_less_probes_to_xml"] = xml > 0.0 ? (setup - probing) / xml : 0.0;
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_TutorialSetupToXmlReads)->Unit(benchmark::kMillisecond);
} // namespace
