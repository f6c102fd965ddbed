// The hunt's pop-up screens, on the platform renderer over a headless GL context (so the
// layouts' texts have their font).
// - BM_ContractPaneCountUpFrame: one Update of the contract pane after a hunt (mode 4) while
//   its six objective rows count up in turn (each from 0 to about 100,000 in one second, its
//   text grouped and set every step). Budget 30 µs a frame; allocs_per_frame is counted once
//   every text has had its longest value (a first full count-up runs before the timing).
// - BM_LoadingScreenFrameWhileLoading: the main thread's frame without the drawing (the
//   engine's frame, the graphics update, the game's update with the state list and the
//   renderer's end of frame, which runs the frame callbacks)
//   while the threaded loading screen is up on the way into a hunt and its loader thread is
//   inside the start of play (held there while the frames are timed). The screen shows three
//   tips, the segmented bar and the coming contract counting up in its pane. Budget 200 µs.

#include "HuntGame/GameStates/Hunt/DabbetHunterContractPane.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterLoadingScreenThreaded.h"
#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphics.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/KestHeadlessGL.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace
{
const int kWidth = 480;
const int kHeight = 320;
const float kFrameSeconds = 1.0f / 32.0f;

std::string Node(const char* type, const std::string& name, const std::string& children = "", int count = 0)
{
    std::string element = std::string("<") + type + " Name=\"" + name + "\"";
    if (count > 0)
        element += " numc=\"" + std::to_string(count) + "\"";
    return element + ">" + children + "</" + type + ">";
}

std::string Text(const char* name)
{
    return std::string("<font Name=\"") + name + "\" resr=\"Fonts//Tahoma14.fnt\" layr=\"1\"/>";
}

/// The pane's layout: titles, info panel, six objective rows, info grid, reward and skip.
std::string PaneLayout()
{
    std::string rows;
    for (int i = 0; i < DabbetHunterContractPane::kRowCount; ++i)
    {
        const std::string open = Node("scnn", "open",
                                      Text("titl") + Node("scnn", "icon") + Node("scnn", "pass") +
                                          Node("scnn", "fail") + Node("scnn", "prog") + Text("text"),
                                      6);
        rows += Node("scnn", "it0" + std::to_string(i), open + Node("scnn", "clos"), 2);
    }
    const std::string info = Node("scnn", "info", Text("ite0") + Text("ite1") + Text("ite2"), 3);
    const std::string item =
        Node("butt", "item", Node("scnn", "icon") + Node("scnn", "pup ", Text("ite0") + Text("ite1") + Text("ite2"), 3), 2);
    const std::string reward = Node("butt", "rewa", Node("scnn", "icon") + Text("text") + Node("scnn", "pup "), 3);
    return Text("titl") + Text("stit") + Text("scor") + info + Node("grid", "cite", rows, 6) +
           Node("grid", "aigr", item, 1) + reward + Node("butt", "skip");
}
const int kPaneLayoutCount = 8;

/// Six objectives that count up to about 100,000 each (guids 2 to 7), none accumulative.
std::string MissionTable()
{
    std::string conditions;
    for (int i = 0; i < 6; ++i)
        conditions += "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"" + std::to_string(2 + i) +
                      "\" CountStored=\"" + std::to_string(100000 + 1111 * i) + "\"/>";
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"40\" GroupName=\"Contracts\">"
           "<Achievement Name=\"Achievement\" Guid=\"400\" MissionName=\"Range day\">" +
           conditions + "</Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>";
}

/// The hunt game with its services installed; its mission loading (a step of the start of
/// play) can be held so the loader stays inside the start of play while frames are timed.
class BenchHuntGame : public DabbetHunterGame
{
public:
    ~BenchHuntGame() override { UninstallObjectServices(); }
    void Install() { InstallObjectServices(); }

    void Hold()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bHold = true;
        m_bInside = false;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bHold = false;
        }
        m_Changed.notify_all();
    }
    /// Waits (up to 5 s) until the loader is held inside the start of play.
    bool WaitUntilInside()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(5), [this]() { return m_bInside; });
    }

protected:
    bool LoadMissions() override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_bInside = true;
            m_Changed.notify_all();
            m_Changed.wait(lock, [this]() { return !m_bHold; });
        }
        return DabbetHunterGame::LoadMissions();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bHold = false;
    bool m_bInside = false;
};

/// The headless context, the platform renderer, an engine over a temporary folder with the
/// bench's files, the types registered.
struct Platform
{
    Platform()
    {
        SetLogSink(&sink);
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        char pattern[] = "/tmp/KestHuntStatesBench.XXXXXX";
        root = mkdtemp(pattern) ? pattern : "/tmp";
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        if (!gl.Create(kWidth, kHeight))
            return;
        graphics.reset(new IPhoneGraphics());
        engine = new BenchEngine(graphics.get(), &files, &memory, &factories);
        engine->Init(kWidth, kHeight);
        if (graphics->Init(kWidth, kHeight) != 1)
            return;
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        RegisterHuntGameTypes();
        ok = WriteFiles();
    }

    bool WriteFiles()
    {
        if (std::system(("mkdir -p '" + root + "/UI/LoadingScreens' '" + root + "/Missions'").c_str()) != 0)
            return false;
        std::string tips;
        for (int i = 0; i < 3; ++i)
            tips += Node("scnn", "tip" + std::to_string(i), Text("text"), 1);
        const std::string base = root + "/UI/LoadingScreens/LoadingScreenDefault";
        return WriteText(root + "/Missions/Missions.xml", MissionTable()) &&
               WriteText(root + "/UI/Pane.xml", NodeFile(Node("scnn", "root", PaneLayout(), kPaneLayoutCount))) &&
               WriteText(base + "MiddleCenter.xml", NodeFile(Node("scnn", "grid", tips, 3))) &&
               WriteText(base + "BottomCenter.xml",
                         NodeFile("<prim Name=\"inne\" npri=\"1\" six0=\"50\"/>"
                                  "<grid Name=\"grid\" spax=\"4\" numc=\"1\"><scnn Name=\"item\"/></grid>" +
                                  Node("scnn", "kill", PaneLayout(), kPaneLayoutCount)));
    }

    BenchQuietSink sink;
    LinuxThreadFactories factories;
    IPhoneFileSystem files;
    MemFileSystem memory;
    KestHeadlessGL gl;
    std::unique_ptr<IPhoneGraphics> graphics;
    BenchEngine* engine = nullptr;
    std::string root;
    bool ok = false;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

/// The hunt game with the bench's contract current; the objectives' progress set to done.
struct BenchGame
{
    BenchGame()
    {
        previous = SetGameSettings(&settings);
        game.reset(new BenchHuntGame());
        game->Install();
        game->GetCamera(1)->SetOrthographic(0.0f, float(kWidth), 0.0f, float(kHeight));
        MissionManager* missions = game->GetMissionManager();
        if (!missions || !missions->Load())
            return;
        missions->SetCurrentGroup(missions->FindGroup("Contracts"));
        AchievementGroup* group = missions->GetCurrentGroup();
        if (!group)
            return;
        if (group->GetNumActiveAchievements() == 0)
            group->SetActive(true, 1);
        Achievement* contract = group->GetActiveAchievement(0);
        if (!contract)
            return;
        for (uint32_t guid = 2; guid < 8; ++guid)
            if (Condition* condition = contract->FindConditionByGuid(guid))
                condition->SetRemainingCount(0);
        ok = true;
    }
    ~BenchGame()
    {
        game->RemoveAllStates();
        game.reset();
        SetGameSettings(previous);
    }
    /// The main thread's frame, without the drawing: the engine's frame, the graphics update,
    /// the game's update and the renderer's end of frame (which runs the frame callbacks).
    void Frame()
    {
        GetPlatform().engine->Tick();
        GetPlatform().graphics->Update(kFrameSeconds);
        game->Update();
        GetPlatform().graphics->UpdateFrame();
    }

    GameSettings settings;
    GameSettings* previous = nullptr;
    std::unique_ptr<BenchHuntGame> game;
    bool ok = false;
};

/// Six rows present, each counting.
bool SixRowsCount(DabbetHunterContractPane& pane)
{
    for (int row = 0; row < DabbetHunterContractPane::kRowCount; ++row)
        if (!pane.GetRow(row).IsPresent() || pane.GetRow(row).GetTarget() < 100000)
            return false;
    return true;
}

void BM_ContractPaneCountUpFrame(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("no headless context, or the bench files could not be written");
        return;
    }
    BenchGame bench;
    KestSceneNode root;
    XmlNodeReader reader;
    if (!bench.ok || !reader.ReadFile("UI/Pane.xml", &root, nullptr))
    {
        state.SkipWithError("the contract or the pane's layout could not be read");
        return;
    }
    DabbetHunterContractPane pane;
    pane.Bind(ScreenSupport::Child(&root, TypeId('r', 'o', 'o', 't')));
    pane.Fill(DabbetHunterContractPane::kModeAfterHunt);
    if (!SixRowsCount(pane))
    {
        state.SkipWithError("the pane did not fill six counting rows");
        return;
    }
    // One whole count-up first: every text has then had its longest value.
    pane.StartAnimation();
    for (int frame = 0; frame < 2000 && !pane.Update(kFrameSeconds); ++frame)
    {
    }
    // The rows' texts are real: the last row shows its whole count, grouped.
    const TextPrintCommand* line =
        pane.GetRow(5).GetValueText() ? pane.GetRow(5).GetValueText()->GetPrintCommand(0) : nullptr;
    if (!line || !line->text || std::string(line->text, size_t(line->length)) != "105,555/105,555")
    {
        state.SkipWithError("the rows' texts were not set");
        return;
    }
    pane.Fill(DabbetHunterContractPane::kModeAfterHunt);
    pane.StartAnimation();

    uint64_t refillAllocations = 0;
    int64_t countUps = 0;
    const uint64_t allocationsBefore = KestAllocationCount();
    for (auto _ : state)
    {
        if (pane.Update(kFrameSeconds))
        {
            // Every row has counted: the pane is filled again, untimed and uncounted.
            state.PauseTiming();
            const uint64_t before = KestAllocationCount();
            pane.Fill(DabbetHunterContractPane::kModeAfterHunt);
            pane.StartAnimation();
            refillAllocations += KestAllocationCount() - before;
            ++countUps;
            state.ResumeTiming();
        }
    }
    const uint64_t allocations = KestAllocationCount() - allocationsBefore - refillAllocations;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["count_ups"] = double(countUps);
}
BENCHMARK(BM_ContractPaneCountUpFrame)->Unit(benchmark::kMicrosecond);

void BM_LoadingScreenFrameWhileLoading(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("no headless context, or the bench files could not be written");
        return;
    }
    BenchGame bench;
    if (!bench.ok)
    {
        state.SkipWithError("the contract could not be read");
        return;
    }
    const int freeThreads = ThreadServices::GetFreeThreadCount();
    bench.game->Hold();
    DabbetHunterLoadingScreenThreaded* screen = new DabbetHunterLoadingScreenThreaded(false);
    screen->Setup(kLoadToPlay);
    bench.game->PushState(screen, kPlaceTop);
    const bool contract = SixRowsCount(screen->GetContractPane());
    // Three covered frames, then the fourth starts the loader.
    for (int i = 0; i < 4; ++i)
        bench.Frame();
    const bool inside = !screen->LoadsOnMainThread() && bench.game->WaitUntilInside();
    if (!contract || !inside || screen->GetTipCount() != 3)
    {
        bench.game->Release();
        state.SkipWithError("the screen did not show its contract and tips with its loader inside the start of play");
        return;
    }

    for (auto _ : state)
        bench.Frame();

    state.counters["still_loading"] = bench.game->FindLoadingScreenState() ? 1 : 0;
    bench.game->Release();
    // The loader finishes the start of play and waits for the uploads; the screen then goes.
    for (int frame = 0; frame < 2000 && bench.game->FindLoadingScreenState(); ++frame)
    {
        bench.Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool finished = !bench.game->FindLoadingScreenState();
    for (int i = 0; i < 5000 && ThreadServices::GetFreeThreadCount() < freeThreads; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished)
        state.SkipWithError("the loading screen did not finish after its loader was let go");
}
BENCHMARK(BM_LoadingScreenFrameWhileLoading)->Unit(benchmark::kMicrosecond);
} // namespace
