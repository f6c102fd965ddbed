// The live-character manager's frame: 200 characters, 4 of them player-controlled with
// their gesture handlers tracking touch 0, the touch arbitration, plus 20 nearest-target
// queries a frame (the enemies' and weapons' typical load).
// - BM_CharacterMgrFrame: microseconds per frame (budget 50 us) and heap allocations per
//   steady frame (expected 0), counted through a replaced operator new. The benchmark runs
//   without an engine, so the handlers read touch 0 as lifted: the gesture work is the
//   tracking and the classification of an idle touch.

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>


namespace
{
const int kCharacters = 200;
const int kPlayers = 4;
const int kQueries = 20;

Level* LevelToken()
{
    static char s_Token;
    return reinterpret_cast<Level*>(&s_Token);
}

/// A character switched on directly: alive, active, touch enabled, body active.
class BenchCharacter : public GameCharacter
{
public:
    int IsBodyActive() override { return 1; }
    void Enable(bool player, float x, float y)
    {
        m_bTouchEnabled = true;
        m_LifeState = kLifeAlive;
        SetHealth(10);
        SetPlayer(player);
        SetActive(true);
        SetPosition(x, y);
    }
};

/// The manager with its characters adopted directly and the touch always dispatched.
class BenchMgr : public GameCharacterMgr
{
public:
    void Add(GameCharacter* character) { AdoptCharacter(character); }

protected:
    bool IsTouchDispatchAllowed() const override { return true; }
};

/// Leads the characters' notifications to the manager.
class BenchServices : public GameObjectServices
{
public:
    explicit BenchServices(GameCharacterMgr* manager) : m_Manager(manager) { m_Previous = SetGameObjectServices(this); }
    ~BenchServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return reinterpret_cast<World*>(this); }
    GameCharacterMgr* GetCharacterMgr() override { return m_Manager; }

private:
    GameCharacterMgr* m_Manager;
    GameObjectServices* m_Previous = nullptr;
};

void BM_CharacterMgrFrame(benchmark::State& state)
{
    BenchMgr manager;
    BenchServices services(&manager);
    std::vector<BenchCharacter*> characters;
    for (int i = 0; i < kCharacters; ++i)
    {
        BenchCharacter* character = new BenchCharacter();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        manager.Add(character);
        character->Enable(i < kPlayers, float(i % 20) * 40.0f, float(i / 20) * 30.0f);
        characters.push_back(character);
    }
    std::vector<GameCharacter*> exclusions;
    exclusions.reserve(4);
    exclusions.push_back(characters[0]);
    for (int i = 0; i < 10; ++i)  // warm up to the steady state
        manager.Update(nullptr, LevelToken(), 1.0f / 60.0f);

    const uint64_t allocationsBefore = KestAllocationCount();
    int found = 0;
    for (auto _ : state)
    {
        manager.Update(nullptr, LevelToken(), 1.0f / 60.0f);
        for (int q = 0; q < kQueries; ++q)
        {
            const Vector2 point(float(q) * 37.0f, float(q % 5) * 50.0f);
            found += manager.FindNearestCharacter(point, 300.0f * 300.0f, characters[0], exclusions) ? 1 : 0;
        }
    }
    const uint64_t allocations = KestAllocationCount() - allocationsBefore;
    benchmark::DoNotOptimize(found);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    manager.RemoveAllCharacters();
}
BENCHMARK(BM_CharacterMgrFrame)->Unit(benchmark::kMicrosecond);
}  // namespace
