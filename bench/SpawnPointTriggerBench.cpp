// The level objects' frame step: 200 spawn points whose pools are full and 50 trigger volumes
// with armed messages waiting for a level, stepped once per frame (time per frame and
// allocations per frame; the budget is 30 µs).

#include "../tests/Support/KestCountingNew.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

static void BM_LevelObjectsFrame200SpawnPoints50Volumes(benchmark::State& state)
{
    // The pools hold stand-in entries: a full pool is only counted, never walked.
    static GameCharacter* const kStandIn = reinterpret_cast<GameCharacter*>(alignof(GameCharacter));
    std::vector<std::unique_ptr<SpawnPoint>> points;
    for (int i = 0; i < 200; ++i)
    {
        points.emplace_back(new SpawnPoint());
        SpawnPoint* point = points.back().get();
        point->m_NumCharactersInPool = 1;
        point->m_Characters.push_back(kStandIn + i);
    }
    std::vector<std::unique_ptr<TriggerVolume>> volumes;
    for (int i = 0; i < 50; ++i)
    {
        volumes.emplace_back(new TriggerVolume());
        TriggerVolume* volume = volumes.back().get();
        volume->m_HudSender = TypeName("Tutor");
        volume->m_HudMessage = TypeName("Show");
        volume->ArmMessages();
    }
    const uint64_t allocations = KestAllocationCount();
    int64_t frames = 0;
    for (auto _ : state)
    {
        for (auto& point : points)
            point->Update(nullptr, nullptr);
        for (auto& volume : volumes)
            volume->Update(nullptr, nullptr);
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        frames ? double(KestAllocationCount() - allocations) / double(frames) : 0.0;
    for (auto& point : points)
        point->m_Characters.clear();
}
BENCHMARK(BM_LevelObjectsFrame200SpawnPoints50Volumes)->Unit(benchmark::kMicrosecond);
