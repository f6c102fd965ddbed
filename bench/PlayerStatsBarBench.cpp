// The player stats bar while it counts: cash counting up from 100 to a million with the XP
// bar filling through level-ups, plus the out-of-energy offer's timer text, per frame at
// 60 frames a second. Budget 20 us a frame; once the texts have their size a frame
// allocates nothing (allocs_per_frame).

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Platform/LinuxClock.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <string>

namespace
{
// Drives the stats bar by hand, with no main loop: the benchmark calls Refresh itself with a fixed
// frame length. A small engine supplies the clock and threads, a game supplies the active
// inventory, and a font built from generated XML carries the timer text. They are set up in that
// order, after type registration and the global settings. Coins added to the inventory give the
// bar a total to chase, and once it catches up more are added so that the counting goes on.
class BenchEngine : public EngineCore
{
public:
    // The base class is constructed before m_Clock and m_Threads, so at this point it may keep
    // their addresses but must not use the objects. Init starts both before it calls the base's
    // Init.
    BenchEngine()
        : EngineCore(nullptr, nullptr, nullptr, nullptr, &m_Clock, nullptr, nullptr, &m_Threads, nullptr, nullptr,
                     nullptr, nullptr, nullptr)
    {
    }
    // The engine is a local variable of the benchmark, so losing the last strong reference must
    // not delete it.
    void OnLastStrongRelease() override {}
    bool Init(int width, int height) override
    {
        m_Clock.Init();
        m_Threads.Init();
        bool result = EngineCore::Init(width, height);
        // Taken after the base's Init, so the time spent starting up lies before the first tick's
        // reference point.
        m_LastTicks = m_Clock.GetTime();
        return result;
    }
    bool Tick() override
    {
        BeginFrame();
        StepFrameTicks();
        return true;
    }

    LinuxClock m_Clock;
    LinuxThreadFactories m_Threads;
};

/// The framework's game with its user inventory active.
class BenchGame : public cGame
{
public:
    void ActivateUserInventory()
    {
        InitInventoryCategories(&m_UserInventory);
        m_ActiveInventory = &m_UserInventory;
    }
};

/// A font in which every printable character is 10 units wide.
class BenchFont : public KestFontResource
{
public:
    BenchFont()
    {
        m_bManaged = true;
        m_bHeapOwned = true;
        std::string text =
            "<font><info face=\"W\" size=\"10\" bold=\"0\" italic=\"0\" unicode=\"0\" stretchH=\"100\" "
            "smooth=\"0\" aa=\"0\" padding=\"0,0,0,0\" spacing=\"0,0\" outline=\"0\"/><common "
            "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\" pages=\"1\" packed=\"0\" "
            "alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"/><pages><page id=\"0\" "
            "file=\"w.png\"/></pages><chars count=\"95\">";
        // Codes 32 to 126 make 95 characters, which must agree with the count written in the chars
        // element above. An advance of 10 makes a five-character text 50 units wide.
        for (int code = 32; code < 127; ++code)
            text += "<char id=\"" + std::to_string(code) +
                    "\" x=\"0\" y=\"0\" width=\"8\" height=\"8\" xoffset=\"0\" yoffset=\"0\" xadvance=\"10\" "
                    "page=\"0\" chnl=\"15\"/>";
        text += "</chars></font>";
        ParseFontDescription(text.data(), text.size(), "", m_Info);
        // The description was parsed from memory, with no loader involved, so the ready state is
        // set by hand.
        SetLoadState(kResourceLoadReady);
    }
};

void BM_StatsBarCountingFrame(benchmark::State& state)
{
    BenchEngine engine;
    engine.Init(0, 0);
    RegisterEngineTypes();
    RegisterGameTypes();
    GameSettings settings;
    SetGameSettings(&settings);
    {
        // This inner scope destroys the font, bar and game while the settings and the engine still
        // exist.
        BenchGame game;
        game.ActivateUserInventory();
        PlayerInventory* inventory = game.GetActiveInventory();
        KestStrongRef<PlayerStatsBarState> bar(new PlayerStatsBarState());
        bar->Setup();
        bar->Play();
        KestStrongRef<BenchFont> font(new BenchFont());
        KestFontHandle timer;
        font->Bind(&timer, "bench");
        const float frame = 1.0f / 60.0f;
        inventory->AddCoins(100, 0);
        // Resetting between the two awards lets the bar start from the first 100 coins, leaving
        // the next 1,000,000 to be counted up on screen.
        bar->ResetCounters();
        inventory->AddCoins(1000000, 0);
        inventory->AddXP(1000000, false);
        char unit[16];
        int figure = 0;
        double seconds = 5400.0;
        for (int i = 0; i < 10; ++i)  // the texts take their size
        {
            bar->Refresh(false, frame);
            FormatEnergyTimer(seconds, &figure, unit, sizeof(unit));
            KestFontHandleBase::SetText(&timer, "%d %s", figure, unit);
        }
        // Read after the ten untimed frames, so buffers that grew during them are not charged to
        // the measured ones.
        const uint64_t allocationsBefore = KestAllocationCount();
        for (auto _ : state)
        {
            bar->Refresh(false, frame);
            // The offer's time falls by 1/60 s a frame from 5400 s, which is 90 minutes, and
            // starts over near 1 s. That is about 324,000 frames, so a long run never formats a
            // negative time.
            seconds = seconds > 1.0 ? seconds - frame : 5400.0;
            FormatEnergyTimer(seconds, &figure, unit, sizeof(unit));
            KestFontHandleBase::SetText(&timer, "%d %s", figure, unit);
            // When the shown cash reaches the total, the next million is added outside the timing:
            // from 1,000,100 the goal moves to 2,000,100. Pausing stops only the clock, so
            // allocations made here still count in allocs_per_frame.
            if (bar->GetCash().shown >= inventory->GetCoins())
            {
                state.PauseTiming();
                bar->ResetCounters();
                inventory->AddCoins(1000000, 0);
                state.ResumeTiming();
            }
        }
        const uint64_t allocations = KestAllocationCount() - allocationsBefore;
        state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
        bar->RequestClose();
    }
    // The global pointer refers to a local object, so it is cleared before settings goes out of
    // scope.
    SetGameSettings(nullptr);
}
BENCHMARK(BM_StatsBarCountingFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
