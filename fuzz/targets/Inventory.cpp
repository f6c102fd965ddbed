// The shop and the inventories: the input is "Shop//Shop.xml", the game's default inventory
// ("Inventory/Inventory.xml") and the player's ("Inventory.xml" in the documents folder),
// separated by KEST_FUZZ_SEPARATOR. A game reads the shop and chooses its inventory as at
// start-up; the inventory it then saves must read back.
#include "KestFuzz.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
class InventoryGame : public cGame
{
public:
    InventoryGame() { SetGameSettings(&m_Settings); }
    ~InventoryGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    int SaveGame() override { return 1; }
    bool ReadShop() { return LoadShop("Shop//Shop.xml"); }
    int ReadInventories() { return LoadInventories(0); }
    int WriteInventory() { return SaveInventory(); }

    GameSettings m_Settings;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    std::vector<std::string> parts = KestFuzzSplit(data, size, 3);
    parts.resize(3);
    KestFuzzWriteFile("Shop/Shop.xml", parts[0]);
    KestFuzzWriteFile("Inventory/Inventory.xml", parts[1]);
    KestFuzzRemoveFile("Inventory.xml");
    KestFuzzRemoveFile("Inventory.xml.tmp");
    KestFuzzRemoveFile("Inventory.xml.unreadable");
    if (!parts[2].empty())
        KestFuzzWriteFile("Inventory.xml", parts[2]);

    std::unique_ptr<InventoryGame> game(new InventoryGame());
    game->ReadShop();
    if (game->ReadInventories() != 1 || !game->GetActiveInventory())
        return 0;
    game->GetActiveInventory()->GetCoins();
    if (game->WriteInventory() != 1)
        return 0;
    PlayerInventory saved;
    game->InitInventoryCategories(&saved);
    DescriptiveXmlReader reader;
    if (!reader.ReadFile("Inventory.xml", FileLocationDocuments, &saved))
    {
        std::fprintf(stderr, "inventory: the game's own inventory file does not read\n");
        std::abort();
    }
    return 0;
}
