/*
 * Fills the shop by a property visit and answers questions about prices, ownership and weapons.
 * Shop::Load gives the shop to an XML reader, and the visit runs from the shop to its categories
 * and on to their items; the weapon category builds its items from the weapon catalogue instead.
 * Categories own their items through raw pointers, so a pointer returned by a query is good until
 * that category is read again or destroyed. Coin rates and owned items come from the game object
 * at the moment of the call, with fallbacks while there is no game.
 */
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Manager/Shop/ShopItemNode.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// The order must match the indices in Shop's enum: "coin" is 3, "weap" is 9 and "xcoi" is 10. The
// same texts serve as child node names when the shop is read or written, so renaming one also
// changes the file format.
const char* const kShopCategoryNames[Shop::kCategoryCount] = {"ride", "raft", "util", "coin", "pcur", "thms",
                                                              "cont", "life", "eref", "weap", "xcoi"};

// Coins per unit of premium currency, asked for anew at each call, so a price can change when the
// game's value does. Without a game it is 50.
float PremiumRate()
{
    cGameBase* game = GetGame();
    return game ? game->GetPremiumCurrencyCoinValue() : 50.0f;
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

void VisitText(PropertyVisitor* visitor, char a, char b, char c, char d, const char* name, KestString* value)
{
    // This id lives on the stack, so the pointer handed to the visitor is good only during the
    // call.
    const TypeId id(a, b, c, d);
    visitor->VisitString(&id, name, name, value);
}
}  // namespace

// The shop belongs to the game object: callers must not delete it or keep the pointer longer than
// the game.
Shop* GetGameShop()
{
    cGameBase* game = GetGame();
    return game ? &game->GetShop() : nullptr;
}

float GetShopItemPrice(const ShopItem* item)
{
    if (!item)
        return 0.0f;
    // A non-zero Cost wins even when a premium price is set too: Cost 200 with PremiumCost 3 gives
    // 200.
    if (item->m_Cost != 0.0f)
        return item->m_Cost;
    // With Cost 0, PremiumCost 3 and the fallback rate of 50, the result is 150 coins.
    return item->m_PremiumCost * PremiumRate();
}

// ---------------------------------------------------------------------------
// ShopItem
// ---------------------------------------------------------------------------

const TypeName& ShopItem::StaticTypeName()
{
    // Built on the first call and kept until the program ends, so StaticType can hand out the
    // address of its id.
    static const TypeName s_Name("ShopItem");
    return s_Name;
}

// These values equal the defaults passed in VisitItemProperties; change both together. The huge
// m_AutoIncrementTime means no refill period: it lies above the limit that
// ScheduleEnergyNotification accepts, so such an item gets no notification.
ShopItem::ShopItem()
    : m_OffsetX(0.0f), m_OffsetY(0.0f), m_ScaleX(1.0f), m_ScaleY(1.0f), m_PlayerHoldCount(INT32_MAX),
      m_StockCount(INT32_MAX), m_PackQuantity(1), m_Cost(0.0f), m_PremiumCost(0.0f), m_XPUnlockLevel(0),
      m_RentalUsageAmount(1), m_RentalCost(0), m_RentalPremiumCost(0), m_ImportCost(0), m_ImportPremiumCost(0),
      m_ImportTime(0.0f), m_CollectableRequiredAmount(0), m_ActiveTime(-1.0f), m_bDisplayInShop(true),
      m_bAutoIncrementsAfterPurchase(false), m_AutoIncrementTime(3.4028235e38f), m_AutoIncrementAmount(1)
{
}

void ShopItem::SetItemName(const char* text)
{
    // The caller may pass the item's own text, as GetItemName returns it; the buffer is then not
    // assigned onto itself.
    if (text != m_ItemName.CStr())
        m_ItemName.Assign(text);
    // Null or empty text leaves the earlier id in place, so the id can still name the item after
    // its text was emptied.
    if (text && text[0])
        m_ItemNameId = TypeName(text);
}

// One routine serves both reading and writing: the visitor gets each field's address and either
// fills it or takes its value. A new property belongs here and in the constructor.
void ShopItem::VisitItemProperties(PropertyVisitor* visitor)
{
    const float fmax = 3.4028235e38f;
    VisitText(visitor, 'i', 't', 'n', 'a', "ItemName", &m_ItemName);
    VisitText(visitor, 't', 'i', 't', 'l', "DisplayTitle", &m_DisplayTitle);
    VisitText(visitor, 'c', 'o', 'n', 'p', "ConfirmPurchaseDesc", &m_ConfirmPurchaseDesc);
    VisitText(visitor, 'p', 'p', 't', 'p', "PostPurchaseTutorialPath", &m_PostPurchaseTutorialPath);
    VisitText(visitor, 'r', 's', 'r', 'c', "Resource", &m_Resource);
    static const TypeId offx('o', 'f', 'f', 'x'), offy('o', 'f', 'f', 'y'), sclx('s', 'c', 'l', 'x'),
        scly('s', 'c', 'l', 'y'), phct('p', 'h', 'c', 't'), scnt('s', 'c', 'n', 't'), pkqt('p', 'k', 'q', 't'),
        cost('c', 'o', 's', 't'), pcos('p', 'c', 'o', 's'), xplv('x', 'p', 'l', 'v'), ruam('r', 'u', 'a', 'm'),
        rcos('r', 'c', 'o', 's'), rpco('r', 'p', 'c', 'o'), icos('i', 'c', 'o', 's'), ipco('i', 'p', 'c', 'o'),
        itim('i', 't', 'i', 'm'), cram('c', 'r', 'a', 'm'), atim('a', 't', 'i', 'm'), dish('d', 'i', 's', 'h'),
        aiap('a', 'i', 'a', 'p'), aiti('a', 'i', 't', 'i'), aiam('a', 'i', 'a', 'm');
    visitor->VisitFloat(&offx, "OffsetX", "OffsetX", &m_OffsetX, 0.0f, -fmax, fmax, 1.0f);
    visitor->VisitFloat(&offy, "OffsetY", "OffsetY", &m_OffsetY, 0.0f, -fmax, fmax, 1.0f);
    visitor->VisitFloat(&sclx, "ScaleX", "ScaleX", &m_ScaleX, 1.0f, -fmax, fmax, 0.1f);
    visitor->VisitFloat(&scly, "ScaleY", "ScaleY", &m_ScaleY, 1.0f, -fmax, fmax, 0.1f);
    VisitText(visitor, 'd', 'e', 's', 'c', "ItemDesc", &m_ItemDesc);
    VisitText(visitor, 'o', 'm', 's', 'g', "OwnedMessage", &m_OwnedMessage);
    VisitText(visitor, 'o', 'm', 's', 'g', "OwnedMessagePlural", &m_OwnedMessagePlural);
    VisitText(visitor, 'u', 'm', 's', 'g', "UnownedMessage", &m_UnownedMessage);
    VisitText(visitor, 'r', 'e', 's', 'c', "RentalDesc", &m_RentalDesc);
    VisitText(visitor, 'l', 'e', 's', 'c', "LargePackDesc", &m_LargePackDesc);
    visitor->VisitInt32(&phct, "PlayerHoldCount", "PlayerHoldCount", &m_PlayerHoldCount, INT32_MAX, 0, INT32_MAX, 1);
    visitor->VisitInt32(&scnt, "StockCount", "StockCount", &m_StockCount, INT32_MAX, 0, INT32_MAX, 1);
    visitor->VisitInt32(&pkqt, "PackQuantity", "PackQuantity", &m_PackQuantity, 1, 0, INT32_MAX, 1);
    visitor->VisitFloat(&cost, "Cost", "Cost", &m_Cost, 0.0f, 0.0f, fmax, 1.0f);
    visitor->VisitFloat(&pcos, "PremiumCost", "PremiumCost", &m_PremiumCost, 0.0f, 0.0f, fmax, 1.0f);
    visitor->VisitInt32(&xplv, "XPUnlockLevel", "XPUnlockLevel", &m_XPUnlockLevel, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&ruam, "RentalUsageAmount", "RentalUsageAmount", &m_RentalUsageAmount, 1, 0, INT32_MAX, 1);
    visitor->VisitInt32(&rcos, "RentalCost", "RentalCost", &m_RentalCost, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&rpco, "RentalPremiumCost", "RentalPremiumCost", &m_RentalPremiumCost, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&icos, "ImportCost", "ImportCost", &m_ImportCost, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&ipco, "ImportPremiumCost", "ImportPremiumCost", &m_ImportPremiumCost, 0, 0, INT32_MAX, 1);
    visitor->VisitFloat(&itim, "ImportTime", "ImportTime", &m_ImportTime, 0.0f, 0.0f, fmax, 1.0f);
    visitor->VisitInt32(&cram, "CollectableRequiredAmount", "CollectableRequiredAmount",
                        &m_CollectableRequiredAmount, 0, 0, INT32_MAX, 1);
    visitor->VisitFloat(&atim, "ActiveTime", "ActiveTime", &m_ActiveTime, -1.0f, -1.0f, fmax, 1.0f);
    visitor->VisitBool(&dish, "DisplayInShop", "DisplayInShop", &m_bDisplayInShop, true, false);
    visitor->VisitBool(&aiap, "AutoIncrementsAfterPurchase", "AutoIncrementsAfterPurchase",
                       &m_bAutoIncrementsAfterPurchase, false, false);
    visitor->VisitFloat(&aiti, "AutoIncrementTime", "AutoIncrementTime", &m_AutoIncrementTime, fmax, 0.0f, fmax, 1.0f);
    visitor->VisitInt32(&aiam, "AutoIncrementAmount", "AutoIncrementAmount", &m_AutoIncrementAmount, 1, 0, INT32_MAX,
                        1);
    // The id is derived from the text and has to follow it after a read. An item that received no
    // name keeps its initial id, which is how ShopCategory::VisitProperties recognises the end of
    // its list.
    if (!m_ItemName.IsEmpty())
        m_ItemNameId = TypeName(m_ItemName.CStr());
}

void ShopItem::VisitProperties(PropertyVisitor* visitor) { VisitItemProperties(visitor); }

InventoryItem* ShopItem::GetOwnedItem() const
{
    // The lookup uses the name alone, so packs of different sizes with one name all lead to the
    // same inventory item. The active inventory may be the default or the player's, whichever
    // LoadInventories chose; without one, nothing counts as owned.
    PlayerInventory* inventory = ActiveInventory();
    return inventory ? inventory->FindItem(m_ItemNameId.id) : nullptr;
}

const TypeName& ShopItemRaft::StaticTypeName()
{
    static const TypeName s_Name("ShopItemRaft");
    return s_Name;
}

void ShopItemRaft::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId sped('s', 'p', 'e', 'd'), accn('a', 'c', 'c', 'n'), hang('h', 'a', 'n', 'g');
    // The shared properties go first, which also sets the name id that the category checks after
    // reading a raft.
    VisitItemProperties(visitor);
    visitor->VisitInt32(&sped, "Speed", "Speed", &m_Speed, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&accn, "Acceleration", "Acceleration", &m_Acceleration, 0, 0, INT32_MAX, 1);
    visitor->VisitInt32(&hang, "Handling", "Handling", &m_Handling, 0, 0, INT32_MAX, 1);
}

const TypeName& ShopItemWeapon::StaticTypeName()
{
    static const TypeName s_Name("ShopItemWeapon");
    return s_Name;
}

void ShopItemWeapon::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor->IsReading())
    {
        VisitItemProperties(visitor);
        return;
    }
    // The visitor's data is not used here. SetWeapon must have been called before, because without
    // a weapon the item stays as it was.
    FillFromWeapon();
}

// Gives the item its texts and fixed terms. The price fields set here are provisional, and the
// premium and import prices are not touched at all, so CopyWeaponPrices has to follow.
void ShopItemWeapon::FillFromWeapon()
{
    if (!m_Weapon)
        return;
    const char* name = m_Weapon->m_Name.c_str();
    // The identifier, not the display name, becomes the item name; GetOwnedItem and GetWeaponItems
    // look up the owned weapon by it.
    SetItemName(m_Weapon->GetIdentifierText());
    m_DisplayTitle.Assign(name);
    m_ConfirmPurchaseDesc.Assign(name);
    m_PostPurchaseTutorialPath.Assign("");
    m_Resource.Assign(m_Weapon->m_IconSceneGraphPath.c_str());
    m_ItemDesc.Assign(name);
    m_OwnedMessage.Assign("You have already brought the ");
    m_OwnedMessage.Append(name);
    m_OwnedMessagePlural = m_OwnedMessage;
    m_UnownedMessage.Assign("You do not own the ");
    m_UnownedMessage.Append(name);
    m_RentalDesc.Assign("");
    m_LargePackDesc.Assign("");
    m_PlayerHoldCount = 1;
    m_StockCount = 1;
    // FindItemFor searches for pack quantity 1, so a weapon with another value would not be found
    // there.
    m_PackQuantity = 1;
    // Holds only until CopyWeaponPrices runs: a weapon costing 250 reads 100 here and 250
    // afterwards. Visiting the item again for reading brings the 100 back.
    m_Cost = 100.0f;
    m_RentalCost = 0;
    m_RentalPremiumCost = 0;
    m_RentalUsageAmount = 1;
    m_XPUnlockLevel = 0;
    m_CollectableRequiredAmount = 0;
    m_ActiveTime = -1.0f;
    m_bDisplayInShop = true;
}

void ShopItemWeapon::CopyWeaponPrices()
{
    if (!m_Weapon)
        return;
    m_Cost = float(m_Weapon->m_Cost);
    m_PremiumCost = float(m_Weapon->m_PremiumCost);
    m_ImportCost = m_Weapon->m_ImportCost;
    m_ImportPremiumCost = m_Weapon->m_ImportPremiumCost;
    m_ImportTime = m_Weapon->m_ImportTime;
    m_RentalUsageAmount = m_Weapon->m_RentalUsageAmount;
    m_RentalCost = m_Weapon->m_RentalCost;
    m_RentalPremiumCost = m_Weapon->m_RentalPremiumCost;
}

// ---------------------------------------------------------------------------
// ShopCategory
// ---------------------------------------------------------------------------

ShopCategory::~ShopCategory() { DeleteItems(); }

// Pointers obtained earlier from GetItems, FindItem or GetWeaponItems dangle after this.
void ShopCategory::DeleteItems()
{
    for (ShopItem* item : m_Items)
        delete item;
    m_Items.clear();
}

void ShopCategory::TakeItems(std::vector<ShopItem*>* out)
{
    // Appends, so whatever the caller already had in the vector stays in front.
    out->insert(out->end(), m_Items.begin(), m_Items.end());
    // Cleared without deleting: the items now belong to the caller, and the destructor would
    // otherwise free them a second time.
    m_Items.clear();
}

// Sets each text together with the id derived from it; lookups compare ids while reading and
// writing use the texts, so the two must not drift apart.
void ShopCategory::SetNames(const char* name, const char* type)
{
    m_NameText.Assign(name);
    m_Name = TypeName(m_NameText.CStr());
    m_TypeText.Assign(type);
    m_Type = TypeName(m_TypeText.CStr());
}

// The name alone is no key: one name may be sold in packs of 1 and of 10 as two entries, and only
// the one with the requested size matches.
ShopItem* ShopCategory::FindItem(const TypeId& id, int32_t packQuantity) const
{
    for (ShopItem* item : m_Items)
        if (item->GetNameId() == id && item->m_PackQuantity == packQuantity)
            return item;
    return nullptr;
}

void ShopCategory::AddWeaponItem(WeaponInfo* weapon, PropertyVisitor* visitor)
{
    // The node type comes from the category's Type text, so that has to name a kind that casts to
    // ShopItemWeapon.
    ShopItem* created = NodeTypeRegistry<ShopItem>::Instance().Create("KestGame/Manager/Shop", m_Type.id);
    ShopItemWeapon* item = NodeCast<ShopItemWeapon>(created);
    // A node of another kind is freed and the weapon is left out of the shop; deleting null does
    // nothing.
    if (!item)
    {
        delete created;
        return;
    }
    item->SetCategory(m_Name);
    // Must come before the visits below, since reading fills the item from this weapon.
    item->SetWeapon(weapon);
    visitor->VisitChildNode(weapon->GetIdentifierText(), item);
    // Fills the item from its weapon whether or not the child visit reached it.
    item->VisitProperties(visitor);
    // Has to come last, because each reading visit resets the cost to the provisional 100.
    item->CopyWeaponPrices();
    m_Items.push_back(item);
}

void ShopCategory::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId nameId('n', 'a', 'm', 'e'), typeId('t', 'y', 'p', 'e');
    // Name and type are visited before the items because they decide how the items are made. The
    // ids are rebuilt at once, as a read may have replaced the texts set by the Shop constructor.
    visitor->VisitString(&nameId, "Name", "Name", &m_NameText);
    m_Name = TypeName(m_NameText.CStr());
    visitor->VisitString(&typeId, "Type", "Type", &m_TypeText);
    m_Type = TypeName(m_TypeText.CStr());
    if (!visitor->IsReading())
    {
        for (ShopItem* item : m_Items)
            visitor->VisitChildNode(m_TypeText.CStr(), item);
        return;
    }
    // The shop is read once; items from an earlier read are not kept twice.
    DeleteItems();
    // Weapons are not listed one by one in the shop file: each catalogue weapon yields one item,
    // provided the type fits.
    if (m_NameText == "weap")
    {
        std::vector<WeaponInfo*> weapons;
        GetInventoryWeaponCatalogue()->GetWeapons(&weapons);
        for (WeaponInfo* weapon : weapons)
            AddWeaponItem(weapon, visitor);
        return;
    }
    // The id of an empty TypeName, which a new item keeps when the visit gives it no name.
    const TypeId unnamed = TypeName().id;
    // No item count is stored, so the loop creates items until one comes back unnamed. With two
    // named items, the third one created stays unnamed, is deleted and ends the loop. An entry
    // without a name therefore also cuts off those after it.
    for (;;)
    {
        // A type that the registry cannot create ends the loop at once and leaves the category
        // empty.
        ShopItem* item = NodeTypeRegistry<ShopItem>::Instance().Create("KestGame/Manager/Shop", m_Type.id);
        if (!item)
            break;
        visitor->VisitChildNode(m_TypeText.CStr(), item);
        if (item->GetNameId() == unnamed)
        {
            delete item;
            break;
        }
        item->SetCategory(m_Name);
        m_Items.push_back(item);
    }
}

// ---------------------------------------------------------------------------
// Shop
// ---------------------------------------------------------------------------

Shop::Shop()
{
    // Names are set before any read, so the categories can be told apart at once; "ShopItem" is
    // the type until the file gives another.
    for (int i = 0; i < kCategoryCount; ++i)
        m_Categories[i].SetNames(kShopCategoryNames[i], "ShopItem");
}

Shop::~Shop()
{
    // Runs while the categories and their items still exist, as members are destroyed after this
    // body. A callback must not add or remove observers, because that would change the vector
    // being walked.
    for (const auto& observer : m_DestructionObservers)
        observer.first(observer.second);
}

void Shop::VisitProperties(PropertyVisitor* visitor)
{
    for (int i = 0; i < kCategoryCount; ++i)
        visitor->VisitChildNode(kShopCategoryNames[i], &m_Categories[i]);
    // Once all categories are read, the extra coins join the coin category, which owns them from
    // then on: 3 coin items and 2 extra ones leave 5 and 0. Each moved item keeps the category
    // name it was given when read.
    if (visitor->IsReading())
    {
        std::vector<ShopItem*> extra;
        m_Categories[kCategoryExtraCoins].TakeItems(&extra);
        std::vector<ShopItem*>& coins = m_Categories[kCategoryCoin].GetItems();
        coins.insert(coins.end(), extra.begin(), extra.end());
    }
}

bool Shop::Load(const char* path)
{
    DescriptiveXmlReader reader;
    // The read works directly on this shop, so a failed one does not bring back the earlier items.
    if (!reader.ReadFile(path, FileLocationBundle, this))
    {
        KestLog(3, "ERROR: Could not read the shop %s", path ? path : "(null)");
        return false;
    }
    return true;
}

ShopItem* Shop::FindItemFor(const TypeId& category, const TypeId& item) const
{
    // Covers indices 0 to 9; the extra coins at 10 are left out because reading moves them to the
    // coin category. The first category with the name decides the result, even if the item is
    // missing there.
    for (int i = 0; i < kCategoryWeapons + 1; ++i)
        if (m_Categories[i].GetCategoryName().id == category)
            return m_Categories[i].FindItem(item, 1);
    return nullptr;
}

// Strictly less, as std::sort requires; a null item counts as price 0, and items of equal price
// may end up in either order.
bool Shop::ComparePrice(const ShopItem* a, const ShopItem* b) { return GetShopItemPrice(a) < GetShopItemPrice(b); }

namespace
{
// Null for an item that is no weapon or has none set; SameText then counts it as no match.
const char* WeaponCategoryOf(const ShopItem* item)
{
    const ShopItemWeapon* weapon = NodeCast<ShopItemWeapon>(item);
    return weapon && weapon->GetWeapon() ? weapon->GetWeapon()->GetCategoryName() : nullptr;
}

// Null matches nothing, not even another null, so a null category name selects no weapons.
bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
}  // namespace

// Walks the shop's list, not the inventory, so an owned weapon that the shop does not sell is not
// found. If several are marked, the first in the current order wins, and GetWeaponItems may change
// that order.
InventoryItemWeapon* Shop::FindFirstChoiceWeapon(const char* weaponCategory) const
{
    for (ShopItem* item : m_Categories[kCategoryWeapons].GetItems())
    {
        if (!SameText(WeaponCategoryOf(item), weaponCategory))
            continue;
        InventoryItemWeapon* owned = NodeCast<InventoryItemWeapon>(item->GetOwnedItem());
        if (owned && owned->IsFirstChoice())
            return owned;
    }
    return nullptr;
}

int Shop::CountWeaponsInCategory(const char* weaponCategory) const
{
    int count = 0;
    for (ShopItem* item : m_Categories[kCategoryWeapons].GetItems())
        if (SameText(WeaponCategoryOf(item), weaponCategory))
            ++count;
    return count;
}

// Appends the matching weapons to out, which borrows them from the shop. A minimumRating of
// exactly -1 turns the rating test off; any other value is compared as it is.
void Shop::GetWeaponItems(const char* weaponCategory, std::vector<ShopItem*>* out, float minimumRating, bool sort,
                          bool skipOwned, bool onlyAfterLastOwned)
{
    std::vector<ShopItem*>& items = m_Categories[kCategoryWeapons].GetItems();
    // Sorts the shop's own list, not a copy, so the order changes for other users too. It must
    // happen before the search below, where a position stands for a place in the price order.
    std::sort(items.begin(), items.end(), ComparePrice);
    PlayerInventory* inventory = ActiveInventory();
    InventoryCategory* owned = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;

    // Position of the dearest owned weapon in the category, or -1 so that every position passes.
    // With prices 100, 200, 300 and 400 and only the 300 one owned, it is 2: just the 400 one can
    // qualify, and the cheaper unowned ones are left out.
    int last = -1;
    if (onlyAfterLastOwned)
        for (size_t j = 0; j < items.size(); ++j)
            if (SameText(WeaponCategoryOf(items[j]), weaponCategory) && owned && owned->FindItem(items[j]->GetNameId()))
                last = int(j);

    // Marks where this call's entries begin, so the final sort leaves those the caller already had
    // in place.
    const size_t first = out->size();
    for (size_t j = 0; j < items.size(); ++j)
    {
        ShopItem* item = items[j];
        if (!SameText(WeaponCategoryOf(item), weaponCategory))
            continue;
        InventoryItem* ownedItem = owned ? owned->FindItem(item->GetNameId()) : nullptr;
        bool qualifies;
        if (ownedItem)
        {
            InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(ownedItem);
            // An owned weapon is judged by the rating of the player's own item, an unowned one by
            // its catalogue entry.
            const float rating = weapon ? weapon->GetDamagePerMinute() : 0.0f;
            qualifies = !skipOwned && (minimumRating == -1.0f || minimumRating <= rating);
        }
        else
        {
            // The cast holds because the category test above passes only for a ShopItemWeapon with
            // its weapon set, which also makes info non-null.
            WeaponInfo* info = static_cast<ShopItemWeapon*>(item)->GetWeapon();
            qualifies = minimumRating == -1.0f || minimumRating <= info->GetDamagePerMinute(-1, -1, -1, -1);
        }
        if (qualifies && (!onlyAfterLastOwned || int(j) > last))
            out->push_back(item);
    }
    if (sort)
        std::sort(out->begin() + long(first), out->end(), ComparePrice);
}

void Shop::AddListener(Listener callback, uint32_t user)
{
    // The set keeps a pair once however often it is added, so one RemoveListener call undoes them
    // all. Destruction observers differ: their vector keeps duplicates.
    if (callback)
        m_Listeners.insert(std::make_pair(callback, user));
}

void Shop::RemoveListener(Listener callback, uint32_t user) { m_Listeners.erase(std::make_pair(callback, user)); }

// ---------------------------------------------------------------------------
// ShopItemNode
// ---------------------------------------------------------------------------

void ShopItemNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId itgp('i', 't', 'g', 'p'), itid('i', 't', 'i', 'd'), itqu('i', 't', 'q', 'u');
    SlideTransitionNode::VisitProperties(visitor);
    visitor->VisitString(&itgp, "item group", "item group", &m_ItemGroup);
    // Emptying the text does not clear the id: GetItemGroup goes on returning the earlier one. The
    // identifier below follows the same rule.
    if (!m_ItemGroup.IsEmpty())
        m_ItemGroupId = TypeName(m_ItemGroup.CStr());
    visitor->VisitString(&itid, "item identifier", "item identifier", &m_ItemIdentifier);
    if (!m_ItemIdentifier.IsEmpty())
        m_ItemIdentifierId = TypeName(m_ItemIdentifier.CStr());
    visitor->VisitInt32(&itqu, "item quantity", "item quantity", &m_ItemQuantity, 0, -2147483647, INT32_MAX, 1);
}

// ---------------------------------------------------------------------------
// The game object's shop
// ---------------------------------------------------------------------------

bool cGameBase::LoadShop(const char* path) { return m_Shop.Load(path); }
