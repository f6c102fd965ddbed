#pragma once
// The shop: what the player can buy, read from "Shop//Shop.xml", with the weapons generated
// from the weapon catalogue.
//
// [SECTION] ShopItem and its kinds
// [SECTION] ShopCategory
// [SECTION] Shop

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class InventoryItem;
class InventoryItemWeapon;
class WeaponInfo;

// ---------------------------------------------------------------------------
// [SECTION] ShopItem and its kinds
// ---------------------------------------------------------------------------

/// One thing the shop sells ("ShopItem").
class ShopItem : public KestNode
{
public:
    ShopItem();
    ~ShopItem() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The active inventory's item with this name, or null.
    InventoryItem* GetOwnedItem() const;
    void GetDisplayTitle(KestString* out) const { out->Assign(m_DisplayTitle.CStr()); }
    TypeId GetNameId() const { return m_ItemNameId.id; }
    const char* GetItemName() const { return m_ItemName.CStr(); }
    void SetItemName(const char* text);
    const TypeName& GetCategory() const { return m_Category; }
    void SetCategory(const TypeName& category) { m_Category = category; }

    KestString m_ItemName;
    KestString m_DisplayTitle;
    KestString m_ConfirmPurchaseDesc;
    KestString m_PostPurchaseTutorialPath;
    KestString m_Resource;
    float m_OffsetX;
    float m_OffsetY;
    float m_ScaleX;
    float m_ScaleY;
    KestString m_ItemDesc;
    KestString m_OwnedMessage;
    KestString m_OwnedMessagePlural;
    KestString m_UnownedMessage;
    KestString m_RentalDesc;
    KestString m_LargePackDesc;
    int32_t m_PlayerHoldCount;
    int32_t m_StockCount;
    int32_t m_PackQuantity;
    float m_Cost;
    float m_PremiumCost;
    int32_t m_XPUnlockLevel;
    int32_t m_RentalUsageAmount;
    int32_t m_RentalCost;
    int32_t m_RentalPremiumCost;
    int32_t m_ImportCost;
    int32_t m_ImportPremiumCost;
    float m_ImportTime;
    int32_t m_CollectableRequiredAmount;
    float m_ActiveTime;
    bool m_bDisplayInShop;
    bool m_bAutoIncrementsAfterPurchase;
    float m_AutoIncrementTime;
    int32_t m_AutoIncrementAmount;

protected:
    /// The properties in visiting order (shared by the kinds).
    void VisitItemProperties(PropertyVisitor* visitor);

    TypeName m_ItemNameId;
    TypeName m_Category;
};

/// A raft with its three ratings ("ShopItemRaft").
class ShopItemRaft : public ShopItem
{
public:
    ShopItemRaft() : m_Speed(0), m_Acceleration(0), m_Handling(0) {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    void VisitProperties(PropertyVisitor* visitor) override;

    int32_t m_Speed;
    int32_t m_Acceleration;
    int32_t m_Handling;
};

/// A weapon of the catalogue as the shop sells it ("ShopItemWeapon").
class ShopItemWeapon : public ShopItem
{
public:
    ShopItemWeapon() : m_Weapon(nullptr) {}
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// Writes like a shop item; reading fills the item from its weapon instead.
    void VisitProperties(PropertyVisitor* visitor) override;

    void SetWeapon(WeaponInfo* weapon) { m_Weapon = weapon; }
    WeaponInfo* GetWeapon() const { return m_Weapon; }
    /// The weapon's prices and terms.
    void CopyWeaponPrices();

private:
    void FillFromWeapon();

    WeaponInfo* m_Weapon;
};

// ---------------------------------------------------------------------------
// [SECTION] ShopCategory
// ---------------------------------------------------------------------------

class ShopCategory : public KestNode
{
public:
    ShopCategory() {}
    ~ShopCategory() override;

    void VisitProperties(PropertyVisitor* visitor) override;

    /// The first item with that name and pack quantity, or null.
    ShopItem* FindItem(const TypeId& id, int32_t packQuantity) const;
    void AddWeaponItem(WeaponInfo* weapon, PropertyVisitor* visitor);

    const TypeName& GetCategoryName() const { return m_Name; }
    const char* GetNameText() const { return m_NameText.CStr(); }
    void SetNames(const char* name, const char* type);
    std::vector<ShopItem*>& GetItems() { return m_Items; }
    const std::vector<ShopItem*>& GetItems() const { return m_Items; }
    /// Hands the items over (the caller owns them afterwards) and empties the vector.
    void TakeItems(std::vector<ShopItem*>* out);
    void DeleteItems();

private:
    std::vector<ShopItem*> m_Items;
    KestString m_NameText;
    TypeName m_Name;
    KestString m_TypeText;
    TypeName m_Type;
};

// ---------------------------------------------------------------------------
// [SECTION] Shop
// ---------------------------------------------------------------------------

class Shop : public KestNode
{
public:
    enum
    {
        kCategoryCount = 11,
        kCategoryCoin = 3,
        kCategoryWeapons = 9,
        kCategoryExtraCoins = 10,
    };
    typedef void (*Listener)(uint32_t user, int value);
    typedef void (*DestructionObserver)(uint32_t user);

    Shop();
    ~Shop() override;

    void VisitProperties(PropertyVisitor* visitor) override;

    ShopCategory* GetCategory(int index) { return index >= 0 && index < kCategoryCount ? &m_Categories[index] : nullptr; }
    /// The shop item of an inventory item: pack quantity 1, same name, first category 0-9 of its id.
    ShopItem* FindItemFor(const TypeId& category, const TypeId& item) const;
    InventoryItemWeapon* FindFirstChoiceWeapon(const char* weaponCategory) const;
    int CountWeaponsInCategory(const char* weaponCategory) const;
    void GetWeaponItems(const char* weaponCategory, std::vector<ShopItem*>* out, float minimumRating, bool sort,
                        bool skipOwned, bool onlyAfterLastOwned);
    static bool ComparePrice(const ShopItem* a, const ShopItem* b);

    void AddListener(Listener callback, uint32_t user);
    void RemoveListener(Listener callback, uint32_t user);
    size_t GetListenerCount() const { return m_Listeners.size(); }
    void AddDestructionObserver(DestructionObserver callback, uint32_t user)
    {
        m_DestructionObservers.push_back(std::make_pair(callback, user));
    }
    /// Removes the first entry of the pair.
    void RemoveDestructionObserver(DestructionObserver callback, uint32_t user)
    {
        for (size_t i = 0; i < m_DestructionObservers.size(); ++i)
        {
            if (m_DestructionObservers[i].first == callback && m_DestructionObservers[i].second == user)
            {
                m_DestructionObservers.erase(m_DestructionObservers.begin() + long(i));
                return;
            }
        }
    }
    /// Reads the file as a descriptive node file; false (logged) when it does not read.
    bool Load(const char* path);

private:
    ShopCategory m_Categories[kCategoryCount];
    std::vector<std::pair<DestructionObserver, uint32_t> > m_DestructionObservers;
    std::set<std::pair<Listener, uint32_t> > m_Listeners;
};

/// The game's shop (null while there is no game).
Shop* GetGameShop();
/// The price in coins of a shop item: Cost, or PremiumCost at the game's rate when Cost is 0; 0 for null.
float GetShopItemPrice(const ShopItem* item);
