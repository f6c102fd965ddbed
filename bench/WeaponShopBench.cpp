// The weapon shop's list: collecting a 30-weapon category from the catalogue and sorting it
// by shop price (each price looked up once per weapon), against sorting the same weapons by
// prices computed beforehand.

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Times the weapon shop's list building and sorting against a small fabricated game. ShopBench
// sets the stage: it swaps in a silent log sink and an in-memory weapon catalogue, builds a game,
// and fills shop and inventory with matching entries. The functions under test take no game or
// catalogue argument, so a ShopBench must be alive while they run. Each benchmark builds its own
// before the timed loop, which keeps the set-up out of the figures, and its destructor puts the
// previous catalogue and sink back.
class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};

class BenchGame : public cGame
{
public:
    BenchGame()
    {
        // The categories are set up before the constructor of ShopBench puts owned weapons into
        // this inventory.
        InitInventoryCategories(&m_UserInventory);
        m_ActiveInventory = &m_UserInventory;
    }
};

class BenchCatalogue : public InventoryWeaponCatalogue
{
public:
    WeaponInfo* FindWeaponInfo(uint32_t identifier) override
    {
        // A linear scan, so a lookup that comes here costs more the later the weapon was added; an
        // unknown identifier gives null.
        for (WeaponInfo* info : weapons)
            if (info->m_Identifier.id.code == identifier)
                return info;
        return nullptr;
    }
    const char* FindWeaponPath(uint32_t) override { return nullptr; }
    void LoadWeaponSceneGraph(uint32_t) override {}
    void ReleaseWeaponSceneGraph(uint32_t) override {}
    // Appends without clearing, and the pointers handed out stay owned by ShopBench.
    void GetWeapons(std::vector<WeaponInfo*>* out) override { out->insert(out->end(), weapons.begin(), weapons.end()); }
    std::vector<WeaponInfo*> weapons;
};

/// 30 shotguns (every third priced in gold), 30 of another category, each with a shop item;
/// a third of the shotguns owned.
struct ShopBench
{
    ShopBench()
    {
        previousSink = ReplaceLogSink(&quiet);
        RegisterGameTypes();
        game = new BenchGame();
        previousCatalogue = SetInventoryWeaponCatalogue(&catalogue);
        ShopCategory* shop = game->GetShop().GetCategory(Shop::kCategoryWeapons);
        shop->SetNames("weap", "ShopItemWeapon");
        for (int i = 0; i < 60; ++i)
        {
            const std::string name = "W" + std::to_string(i);
            WeaponInfo* info = new WeaponInfo();
            info->m_IdentifierText = name;
            info->m_Identifier = TypeName(name.c_str());
            info->m_Name = name;
            // The second half gives the category filter weapons to reject.
            info->m_Category = i < 30 ? kWeaponCategoryShotgun : kWeaponCategoryMachineGun;
            catalogue.weapons.push_back(info);
            ShopItemWeapon* item = new ShopItemWeapon();
            item->SetItemName(name.c_str());
            item->SetCategory(shop->GetCategoryName());
            item->SetWeapon(info);
            item->m_PackQuantity = 1;
            // Exactly one of the two prices is non-zero. Weapon 1 costs 7919 % 5000 = 2919 and
            // weapon 2 costs 838, so list order is not price order; weapon 3 costs 0 here and 4 in
            // premium currency.
            item->m_Cost = i % 3 == 0 ? 0.0f : float((i * 7919) % 5000);
            item->m_PremiumCost = i % 3 == 0 ? float(i % 40 + 1) : 0.0f;
            shop->GetItems().push_back(item);
            // Picks weapons 1, 4, ... 28: ten shotguns, none of them premium-priced.
            if (i % 3 == 1 && i < 30)
                game->GetActiveInventory()->FindOrCreateItemAt(PlayerInventory::kCategoryWeapons,
                                                                TypeName(name.c_str()).id, name.c_str(), 1, false);
        }
    }
    ~ShopBench()
    {
        // The game goes first, while the weapons its shop items were given still exist; the sink
        // goes back last, so teardown stays quiet too.
        delete game;
        SetInventoryWeaponCatalogue(previousCatalogue);
        for (WeaponInfo* info : catalogue.weapons)
            delete info;
        ReplaceLogSink(previousSink);
    }

    QuietSink quiet;
    EngineLogSink* previousSink = nullptr;
    BenchGame* game = nullptr;
    BenchCatalogue catalogue;
    InventoryWeaponCatalogue* previousCatalogue = nullptr;
};

void BM_CollectCategoryWeapons(benchmark::State& state)
{
    ShopBench bench;
    std::vector<WeaponInfo*> weapons;
    std::vector<uint32_t> owned;
    for (auto _ : state)
    {
        CollectCategoryWeapons("Shotgun", false, &weapons, &owned);
        benchmark::DoNotOptimize(weapons.data());
    }
    // Read after the last pass: 30 when the reused vector holds just the shotguns.
    state.counters["weapons"] = double(weapons.size());
}
BENCHMARK(BM_CollectCategoryWeapons)->Unit(benchmark::kMicrosecond);

/// The sort alone, by shop price looked up in every comparison.
void BM_SortByShopPriceComparison(benchmark::State& state)
{
    ShopBench bench;
    // The constructor adds the shotguns first, so the first 30 entries are that category.
    std::vector<WeaponInfo*> source(bench.catalogue.weapons.begin(), bench.catalogue.weapons.begin() + 30);
    std::vector<WeaponInfo*> weapons;
    for (auto _ : state)
    {
        // The sort works in place, so each pass needs a fresh unsorted copy; the copying is timed
        // as well.
        weapons = source;
        std::sort(weapons.begin(), weapons.end(), CompareWeaponInfoByPrice);
        benchmark::DoNotOptimize(weapons.data());
    }
}
BENCHMARK(BM_SortByShopPriceComparison)->Unit(benchmark::kMicrosecond);

/// The sort by prices computed beforehand (the reference).
void BM_SortByPrecomputedPrice(benchmark::State& state)
{
    ShopBench bench;
    std::vector<std::pair<float, WeaponInfo*>> source;
    // Prices are looked up here, outside the timed loop, leaving only the copy and the sort to
    // measure.
    for (int i = 0; i < 30; ++i)
        source.push_back(std::make_pair(GetWeaponShopPrice(bench.catalogue.weapons[size_t(i)]),
                                        bench.catalogue.weapons[size_t(i)]));
    std::vector<std::pair<float, WeaponInfo*>> weapons;
    for (auto _ : state)
    {
        weapons = source;
        std::sort(weapons.begin(), weapons.end(),
                  [](const std::pair<float, WeaponInfo*>& a, const std::pair<float, WeaponInfo*>& b) {
                      // Compares prices alone; weapons of equal price may end up in either order.
                      return a.first < b.first;
                  });
        benchmark::DoNotOptimize(weapons.data());
    }
}
BENCHMARK(BM_SortByPrecomputedPrice)->Unit(benchmark::kMicrosecond);
} // namespace
