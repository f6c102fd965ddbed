// The player inventory: the items' per-frame step over 60 items (10 auto-incrementing, none
// due) with the heap allocations per frame, and saving a 60-item "Inventory.xml" through a
// temporary file and a rename against writing the same file in place.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"

#include <benchmark/benchmark.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>


namespace
{
// Both inventory tests rely on one fixture, InventoryBench, which a benchmark function builds
// before its timed loop and destroys when it returns. Its constructor replaces the process-wide
// log sink and main file system and moves the working directory into a scratch folder, then fills
// a game's inventory; its destructor puts these back, so two fixtures must not overlap. The step
// benchmark drives the inventory with a 'time' message, while the save benchmarks write the same
// contents by two routes.
class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

class BenchGame : public cGame
{
public:
    // Categories are set up before the inventory becomes active, because the fixture then asks for
    // categories 6 and 8 by index.
    BenchGame()
    {
        InitInventoryCategories(&m_UserInventory);
        m_ActiveInventory = &m_UserInventory;
        m_GameClock = 1000000;
    }
};

/// A game whose inventory holds 60 items, 10 of them refilling themselves (none due), in a
/// scratch folder that is the working directory.
struct InventoryBench
{
    InventoryBench() : files(0)
    {
        previousSink = ReplaceLogSink(&quiet);
        RegisterGameTypes();
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array. If it
        // fails, folder stays empty and the chdir is skipped.
        char pattern[] = "/tmp/kest-inventory-XXXXXX";
        folder = ::mkdtemp(pattern) ? pattern : "";
        // With a null buffer getcwd allocates the path itself; the destructor releases it with
        // std::free.
        previousDir = ::getcwd(nullptr, 0);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            folder.clear();
        files.Init();
        previousFs = SetMainFileSystem(&files);
        game = new BenchGame();
        PlayerInventory* inventory = game->GetActiveInventory();
        Shop& shop = game->GetShop();
        for (int i = 0; i < 60; ++i)
        {
            const std::string name = "Item" + std::to_string(i);
            // Items 0 to 9 land in category 8 and the other 50 in category 6; only those first ten
            // get a shop entry.
            const int category = i < 10 ? 8 : 6;
            InventoryItem* item =
                inventory->FindOrCreateItemAt(category, TypeName(name.c_str()).id, name.c_str(), 1, false);
            items.push_back(item);
            if (i < 10)
            {
                ShopItem* shopItem = new ShopItem();
                shopItem->SetItemName(name.c_str());
                shopItem->SetCategory(inventory->GetCategory(8)->GetCategoryName());
                shopItem->m_bAutoIncrementsAfterPurchase = true;
                shopItem->m_AutoIncrementTime = 600.0f;
                shopItem->m_PlayerHoldCount = 5;
                shop.GetCategory(8)->GetItems().push_back(shopItem);
            }
        }
    }
    ~InventoryBench()
    {
        // The game is deleted while the scratch file system and the quiet sink are still
        // installed, so file work or logging during its destruction still meets them.
        delete game;
        SetMainFileSystem(previousFs);
        ::unlink((folder + "/Inventory.xml").c_str());
        ::rmdir(folder.c_str());
        if (previousDir)
        {
            if (::chdir(previousDir) != 0)
                folder.clear();
            std::free(previousDir);
        }
        ReplaceLogSink(previousSink);
    }

    // The global sink and file system point at quiet and files while the fixture lives. The
    // destructor's body puts the old ones back before these members are destroyed.
    QuietSink quiet;
    EngineLogSink* previousSink;
    StdioFileSystem files;
    KestFileSystem* previousFs;
    std::string folder;
    char* previousDir;
    BenchGame* game;
    std::vector<InventoryItem*> items;
};

void BM_InventoryItemStep(benchmark::State& state)
{
    InventoryBench bench;
    const TypeId time('t', 'i', 'm', 'e');
    // Read after the fixture is built, so its own allocations stay out of the figure.
    const uint64_t before = KestAllocationCount();
    uint64_t frames = 0;
    PlayerInventory* inventory = bench.game->GetActiveInventory();
    for (auto _ : state)
    {
        // What engine timer 2 sends the inventory once a frame.
        inventory->HandleMessage(nullptr, &time);
        ++frames;
    }
    // The divisor falls back to 1 when no frame ran; 12 allocations over 4 frames would give 3.
    state.counters["allocs_per_frame"] = double(KestAllocationCount() - before) / double(frames ? frames : 1);
}
BENCHMARK(BM_InventoryItemStep)->Unit(benchmark::kMicrosecond);

void BM_InventorySave(benchmark::State& state)
{
    InventoryBench bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.game->SaveInventory());
}
BENCHMARK(BM_InventorySave)->Unit(benchmark::kMillisecond);

// The baseline for BM_InventorySave: a new writer opens the same file name in each iteration, and
// the cost of Close is inside the timing.
void BM_InventoryWriteInPlace(benchmark::State& state)
{
    InventoryBench bench;
    for (auto _ : state)
    {
        DescriptiveXmlWriter writer;
        writer.Open("Inventory.xml", FileLocationDocuments);
        writer.WriteNode("Inventory", bench.game->GetActiveInventory());
        benchmark::DoNotOptimize(writer.Close());
    }
}
BENCHMARK(BM_InventoryWriteInPlace)->Unit(benchmark::kMillisecond);
}  // namespace
