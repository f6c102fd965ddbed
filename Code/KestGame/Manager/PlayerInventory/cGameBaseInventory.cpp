// The game object's loading and saving of the player inventory, and the energy notification.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/DamagedPlayerFile.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"
#include "KestGame/Manager/Shop/Shop.h"

#include <mutex>
#include <vector>

namespace
{
const char* const kInventoryFile = "Inventory.xml";
const char* const kDefaultInventoryFile = "Inventory/Inventory.xml";
}  // namespace

int cGameBase::SaveInventory()
{
    if (!m_ActiveInventory)
    {
        // Without the game's default inventory no inventory was ever set up: nothing can be saved.
        KestLog(3, "ERROR: No inventory to save to %s (is %s missing?)", kInventoryFile, kDefaultInventoryFile);
        return 0;
    }
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    if (IsFileHeldInPlace(fs, kInventoryFile, FileLocationDocuments))
    {
        // Its damaged bytes could not be kept aside: they are the only copy of what the player had.
        KestLog(3, "ERROR: %s could not be kept aside; the inventory is not saved over it", kInventoryFile);
        return 0;
    }
    // The old file stays whole until the new one is complete: written aside, then renamed over it.
    DescriptiveXmlWriter writer;
    writer.OpenInMemory();
    writer.WriteNode("Inventory", m_ActiveInventory);
    std::vector<uint8_t> bytes;
    if (!writer.CloseInto(bytes) || !WriteFileReplacing(fs, kInventoryFile, FileLocationDocuments, bytes))
    {
        KestLog(3, "ERROR: Could not replace %s; the previous inventory is kept!", kInventoryFile);
        return 0;
    }
    return 1;
}

int cGameBase::LoadInventories(int reset)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    // The items' per-frame step stays off while the inventories are read and chosen.
    std::lock_guard<std::recursive_mutex> stepLock(GetInventoryStepLock());

    InitInventoryCategories(&m_DefaultInventory);
    if (reset)
    {
        // Only the game's default inventory is read again.
        DescriptiveXmlReader reader;
        return fs->FileExists(kDefaultInventoryFile, FileLocationBundle) &&
                       reader.ReadFile(kDefaultInventoryFile, FileLocationBundle, &m_DefaultInventory)
                   ? 1
                   : 0;
    }
    InitInventoryCategories(&m_UserInventory);

    // The player's inventory is saved from the game's default one: when that does not read, no
    // inventory saved this run would be the player's, and nothing is saved (LoadGame says so).
    m_bGameDataUnreadable = false;
    if (fs->FileExists(kDefaultInventoryFile, FileLocationBundle))
    {
        DescriptiveXmlReader reader;
        if (reader.ReadFile(kDefaultInventoryFile, FileLocationBundle, &m_DefaultInventory))
            m_ActiveInventory = &m_DefaultInventory;
        else
        {
            // The reader's line names the file; this says what comes of it.
            KestLog(3, "ERROR: Without the game's default inventory, progress is not saved this run");
            m_bGameDataUnreadable = true;
        }
    }
    else
    {
        ReportMissingGameFile(kDefaultInventoryFile);
    }

    // The bytes the save store read and judged at the start (it put the file back from its
    // backups or kept it aside as it had to): read here, never moved or written.
    std::vector<std::string> problems;
    const PlayerFileRead read = ReadPlayerFile(kInventoryFile, &m_UserInventory, &problems);
    if (read == kPlayerFileUnreadable || (read == kPlayerFilePartial && m_UserInventory.GetVersion() == 0))
    {
        KestLog(3, "ERROR: %s %s; the game's default inventory is used", kInventoryFile,
                read == kPlayerFileUnreadable ? "could not be read" : "holds no usable inventory");
        InitInventoryCategories(&m_UserInventory);
        m_UserInventory.SetVersion(0);
    }
    if (read == kPlayerFilePartial)
        for (const std::string& problem : problems)
            KestLog(3, "ERROR: %s: %s", kInventoryFile, problem.c_str());

    if (m_UserInventory.GetVersion() != 0)
    {
        m_ActiveInventory = &m_UserInventory;
        if (m_UserInventory.GetVersion() != m_DefaultInventory.GetVersion())
            m_UserInventory.SetVersion(m_DefaultInventory.GetVersion());
        InventoryItem* life = m_UserInventory.FindItem(GetInventoryItemNames().life.id);
        if (!life || life->GetItemCount() == 0)
        {
            m_UserInventory.SetStartingLives(m_DefaultInventory.GetStartingLives());
            ResetLives(&m_UserInventory);
        }
        m_DefaultInventory.ReleaseItemTimers();
    }
    return m_ActiveInventory ? 1 : 0;
}

void cGameBase::ScheduleEnergyNotification(InventoryItem* item)
{
    static const char* const kNotification = "AutoIncrement.EnergyRefill";
    if (!item || item->GetNameId() != GetInventoryItemNames().energyRefill.id)
        return;
    if (CancelLocalNotification(kNotification) != 1)
        return;
    ShopItem* shopItem = item->GetShopItem();
    if (!shopItem || !(shopItem->m_AutoIncrementTime >= 1.0f && shopItem->m_AutoIncrementTime < 2147483647.0f))
        return;
    // Full energy has nothing left to recharge: the pending notice is cancelled and none made.
    const int64_t missing = int64_t(shopItem->m_PlayerHoldCount) - int64_t(item->GetItemCount());
    if (missing < 1)
        return;
    const time_t now = GetInventoryNow();
    // The next refill comes when the running period ends; each further one missing a period later.
    const double span = double(shopItem->m_AutoIncrementTime) * (double(missing) - 1.0);
    if (!(span > -2147483648.0 && span < 2147483648.0))
        return;
    time_t fireTime = now + time_t(int(span));
    const double remaining = double(shopItem->m_AutoIncrementTime) - (double(now) - double(item->GetPurchaseTime()));
    if (remaining > 30.0)
    {
        fireTime += time_t(int(remaining));
        ScheduleLocalNotification(kNotification, "to let you know when your energy has recharged",
                                  "Your energy has recharged!", fireTime);
    }
}
