// Interning, reference copies and FNV-1a hashing.

#include "KestEngine/Base/Misc/KestStringRef.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
const char kName[] = "Character//CharacterDefinitions.xml";

void BM_InternExisting(benchmark::State& state)
{
    // Holds the name for the whole run, so each timed construction meets an existing entry rather
    // than a first use.
    KestStringRef keep(kName);
    for (auto _ : state)
    {
        KestStringRef ref(kName);
        benchmark::DoNotOptimize(ref.GetHash());
    }
}
BENCHMARK(BM_InternExisting);

void BM_CopyRef(benchmark::State& state)
{
    KestStringRef keep(kName);
    for (auto _ : state)
    {
        // Copies from a live reference, so no text is passed in, unlike the interning benchmark.
        KestStringRef copy(keep);
        benchmark::DoNotOptimize(copy.GetHash());
    }
}
BENCHMARK(BM_CopyRef);

// The same operations while a second thread keeps interning other names.
template <void (*Body)(benchmark::State&)>
void WithContention(benchmark::State& state)
{
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        char name[32];
        unsigned i = 0;
        // Relaxed order is enough: the flag only ends the loop and guards no other data.
        while (!stop.load(std::memory_order_relaxed))
        {
            // Cycles through 64 names, other-0 to other-63, none equal to the timed one.
            std::snprintf(name, sizeof(name), "other-%u", i++ % 64);
            KestStringRef ref(name);
            benchmark::DoNotOptimize(ref.GetHash());
        }
    });
    Body(state);
    // Must precede join(), which would otherwise wait forever.
    stop = true;
    other.join();
}
// Time spent blocked is not CPU time, so wall time is needed to show contention.
BENCHMARK(WithContention<BM_InternExisting>)->Name("BM_InternExisting_Contended")->UseRealTime();
BENCHMARK(WithContention<BM_CopyRef>)->Name("BM_CopyRef_Contended")->UseRealTime();

const char kText64[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";
// The 65th byte is the terminator, which neither hash loop reads.
static_assert(sizeof(kText64) == 65, "64 characters");

void BM_Fnv1aEngine(benchmark::State& state)
{
    const char* text = kText64;
    for (auto _ : state)
    {
        // Hides the pointer's value from the optimiser, which could otherwise compute the constant
        // text's hash ahead of time.
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(Fnv1aAccumulate(text, 64, Fnv1aInitial()));
    }
}
BENCHMARK(BM_Fnv1aEngine);

void BM_Fnv1aPlainLoop(benchmark::State& state)
{
    const char* text = kText64;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(text);
        // Standard 32-bit FNV-1a start value; each byte is XORed in before the multiply.
        uint32_t h = 0x811C9DC5u;
        for (int i = 0; i < 64; ++i)
            h = (h ^ uint8_t(text[i])) * 16777619u;
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_Fnv1aPlainLoop);
} // namespace
