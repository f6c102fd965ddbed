/*
 * Pays achievement rewards into the active player inventory and supplies the texts shown for them.
 * Coin, premium currency and XP rewards share a stored amount and save the game right after
 * paying. The item reward looks its shop item up by name, once for the description and again when
 * granted. Without a game or an active inventory, granting does nothing.
 */
#include "KestGame/Objects/Achievement/AchievementRewards.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"

#include <cstdio>

namespace
{
const TypeId kItemCountId('i', 'c', 'o', 'u');

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

void SaveGameNow()
{
    if (cGameBase* game = GetGame())
        game->SaveGame();
}
}  // namespace

void AmountAchievementReward::VisitProperties(PropertyVisitor* visitor)
{
    AchievementReward::VisitProperties(visitor);
    visitor->VisitInt32(&kItemCountId, "ItemCount", "Amount", &m_ItemCount, 0, 0, 0x7fffffff, 1);
}

// The format must take exactly one int. The text is rebuilt in the reward's own buffer on each
// call, so an earlier pointer shows the new text.
const char* AmountAchievementReward::GetDescription()
{
    snprintf(m_Description, sizeof(m_Description), GetDescriptionFormat(), int(m_ItemCount));
    return m_Description;
}

void CoinAchievementReward::Grant()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;
    inventory->AddCoins(m_ItemCount, 0);
    SaveGameNow();
}

// A path set on the reward itself wins over the common coin icon.
const char* CoinAchievementReward::GetIconPath()
{
    const char* own = AchievementReward::GetIconPath();
    return own ? own : "UI/Icons/CoinContractIcon.xml";
}

void PremiumCurrencyAchievementReward::Grant()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;
    inventory->AddPremiumCurrency(m_ItemCount, 0);
    SaveGameNow();
}

void XpAchievementReward::Grant()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;
    inventory->AddXP(m_ItemCount, false);
    SaveGameNow();
}

// ---------------------------------------------------------------------------

void PlayerInventoryAchievementReward::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId igroId('i', 'g', 'r', 'o'), inamId('i', 'n', 'a', 'm');
    AchievementReward::VisitProperties(visitor);
    visitor->VisitString(&igroId, "ItemGroup", "Shop category", &m_ItemGroup);
    visitor->VisitString(&inamId, "ItemName", "Shop item", &m_ItemName);
    visitor->VisitInt32(&kItemCountId, "ItemCount", "Count (the pack decides)", &m_ItemCount, 0, 0, 0x7fffffff, 1);
    if (visitor->IsReading())
        UpdateDescription();
}

// Null strings become empty. An empty item name matches no shop item, which leaves the description
// empty and makes Grant do nothing.
void PlayerInventoryAchievementReward::Set(const char* itemGroup, const char* itemName, int32_t count)
{
    m_ItemGroup.Assign(itemGroup ? itemGroup : "");
    m_ItemName.Assign(itemName ? itemName : "");
    m_ItemCount = count;
    UpdateDescription();
}

// Goes through category slots 0 to 9 and takes the first item whose name id matches and whose pack
// quantity is 1. If a name is sold as a pack of 5 and as a single, the single is returned. The
// item group plays no part in the search.
ShopItem* PlayerInventoryAchievementReward::FindShopItem() const
{
    cGameBase* game = GetGame();
    if (!game || m_ItemName.IsEmpty())
        return nullptr;
    const TypeId id = TypeName(m_ItemName.CStr()).id;
    Shop& shop = game->GetShop();
    for (int i = 0; i < 10; ++i)
    {
        ShopCategory* category = shop.GetCategory(i);
        if (!category)
            continue;
        for (ShopItem* item : category->GetItems())
            if (item && item->GetNameId() == id && item->m_PackQuantity == 1)
                return item;
    }
    return nullptr;
}

void PlayerInventoryAchievementReward::UpdateDescription()
{
    // Cleared first so that an unknown item does not keep the previous title.
    m_Description.Assign("");
    if (ShopItem* item = FindShopItem())
        item->GetDisplayTitle(&m_Description);
}

// The item is searched afresh, so a grant can succeed even if the shop lacked the item when the
// description was built. The item group is used here, as the category id of the purchase.
void PlayerInventoryAchievementReward::Grant()
{
    PlayerInventory* inventory = ActiveInventory();
    ShopItem* item = FindShopItem();
    if (!inventory || !item)
        return;
    inventory->BuyItemInCategory(TypeName(m_ItemGroup.CStr()).id, item, "PlayerInventoryAchievementReward", false,
                                 false);
}

// ---------------------------------------------------------------------------

namespace
{
// Both registrations run before the results are combined, so a failure in the first does not skip
// the second.
template <class T>
bool RegisterReward()
{
    const bool own = RegisterNodeType<T, AchievementReward>();
    const bool general = RegisterNodeType<T, KestNode>();
    return own && general;
}
}  // namespace

bool RegisterAchievementRewardTypes()
{
    // The coin reward stands for the whole set: once it is found, a repeated call registers
    // nothing.
    if (NodeTypeRegistry<AchievementReward>::Instance().Find(*CoinAchievementReward::StaticType()))
        return true;
    bool all = RegisterReward<PlayerInventoryAchievementReward>();
    // The call comes before "&& all" so that each type is tried even after a failure.
    all = RegisterReward<CoinAchievementReward>() && all;
    all = RegisterReward<PremiumCurrencyAchievementReward>() && all;
    all = RegisterReward<XpAchievementReward>() && all;
    return all;
}
