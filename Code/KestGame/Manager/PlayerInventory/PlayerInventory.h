#pragma once
// What the player owns: the inventory of "Inventory.xml", its ten categories and their items,
// and the weapon items with their slots and upgrade tracks.
//
// [SECTION] InventoryWeaponCatalogue: the weapon definitions the weapon items look up
// [SECTION] InventoryItem: one kind of thing the player owns, with its count and timers
// [SECTION] InventoryItemUpgrade and InventoryItemWeapon: weapons and their upgrade tracks
// [SECTION] InventoryCategory: the items of one category
// [SECTION] PlayerInventory: the ten categories, currencies, lives, energy and experience
//
// Every operation runs on the thread of the game logic. The per-frame step reaches the items
// through their inventory, which alone is bound to the engine timer: items made or deleted
// while an inventory is read (the game's load, possibly on the loading screen's thread)
// never touch the timer's lists. Reading holds the inventory step lock; the step only runs
// while it can take that lock, so it never walks a half-read inventory.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class InventoryItemWeapon;
class PlayerHUD;
class PlayerInventory;
class ShopItem;
class WeaponInfo;

// ---------------------------------------------------------------------------
// [SECTION] InventoryWeaponCatalogue
// ---------------------------------------------------------------------------

/// The weapon catalogue as the inventory and the shop use it. The default one forwards to
/// the game's weapon manager; a test installs its own.
class InventoryWeaponCatalogue
{
public:
    virtual ~InventoryWeaponCatalogue() {}
    virtual WeaponInfo* FindWeaponInfo(uint32_t identifier);
    virtual const char* FindWeaponPath(uint32_t identifier);
    virtual void LoadWeaponSceneGraph(uint32_t identifier);
    virtual void ReleaseWeaponSceneGraph(uint32_t identifier);
    /// Appends the definition of every live catalogue weapon, in catalogue order.
    virtual void GetWeapons(std::vector<WeaponInfo*>* out);
};

/// The catalogue in use (the default one unless a catalogue was installed).
InventoryWeaponCatalogue* GetInventoryWeaponCatalogue();
/// Installs a catalogue (null: the default); answers the previous one.
InventoryWeaponCatalogue* SetInventoryWeaponCatalogue(InventoryWeaponCatalogue* catalogue);

/// The lock that reading or saving an inventory holds and the items' per-frame step tries (a step
/// that saves takes it again on its own thread).
std::recursive_mutex& GetInventoryStepLock();

/// The game clock (seconds), or the wall clock while there is no game.
time_t GetInventoryNow();

/// Receives the messages the inventory sends to the current level's HUD (sender 'node').
typedef void (*InventoryHUDMessageHook)(const char* message);
/// Installs the receiver (null: none); answers the previous one.
InventoryHUDMessageHook SetInventoryHUDMessageHook(InventoryHUDMessageHook hook);
/// Hands the message to the installed receiver.
void SendInventoryHUDMessage(const char* message);

// ---------------------------------------------------------------------------
// [SECTION] InventoryItem
// ---------------------------------------------------------------------------

/// One kind of thing the player owns ("InventoryItem").
class InventoryItem : public KestNode
{
public:
    InventoryItem();
    ~InventoryItem() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    /// The per-frame step on 'time' (automatic increment, import); answers 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The per-frame step with the inventory step lock held by the caller.
    virtual void Step();

    /// Names the item, places it in the category and gives it its first count.
    virtual void Init(const char* name, const TypeName& category, int32_t count, bool rented);
    /// Runs when an import finishes (nothing for a plain item).
    virtual void OnImportFinished() {}

    void SetItemName(const char* text);
    void AddCount(int32_t n, bool moveTimer);
    void SetCount(int32_t n, bool save, bool resetPurchaseTime);
    void DecrementCount();

    /// The shop item of the same category and name with pack quantity 1, or null.
    ShopItem* GetShopItem() const;
    bool HasCountLeft() const;
    float GetImportTimeRemaining() const;
    int64_t GetAutoIncrementTimeRemaining() const;
    void Deactivate();
    /// The item takes no part in the per-frame step from now on.
    void ReleaseTimer() { m_bStepping = false; }
    bool IsStepping() const { return m_bStepping; }

    int32_t GetItemCount() const { return m_ItemCount; }
    int32_t GetUsageCount() const { return m_UsageCount; }
    TypeId GetNameId() const { return m_ItemName.id; }
    const char* GetItemNameText() const { return m_ItemNameText.CStr(); }
    const TypeName& GetCategory() const { return m_Category; }
    void SetCategory(const TypeName& category) { m_Category = category; }
    bool IsRented() const { return m_bIsRented; }
    void SetRented(bool rented) { m_bIsRented = rented; }
    bool IsImporting() const { return m_bImporting; }
    void SetImporting(bool importing) { m_bImporting = importing; }
    float GetImportTime() const { return m_ImportTime; }
    time_t GetPurchaseTime() const { return time_t(m_PurchaseTimeLow); }
    void SetPurchaseTime(time_t t) { m_PurchaseTimeLow = uint32_t(t); }

protected:
    friend class InventoryCategory;
    /// Seconds from the purchase time to now.
    double SecondsSincePurchase() const;
    void Notify(int32_t oldCount, int32_t newCount);

    KestString m_ItemNameText;
    TypeName m_ItemName;
    int32_t m_ItemCount;
    int32_t m_UsageCount;
    float m_RemainingActiveTime;
    TypeName m_Category;
    bool m_bIsRented;
    uint32_t m_PurchaseTimeHigh;
    uint32_t m_PurchaseTimeLow;
    bool m_bImporting;
    float m_ImportTime;
    bool m_bActive;
    bool m_bStepping;
};

// ---------------------------------------------------------------------------
// [SECTION] InventoryItemUpgrade and InventoryItemWeapon
// ---------------------------------------------------------------------------

/// Weapon slots.
enum InventoryWeaponSlot
{
    kWeaponSlotNone = 0,
    kWeaponSlotRightPrimary = 1,
    kWeaponSlotRightSecondary = 2,
    kWeaponSlotLeftPrimary = 3,
    kWeaponSlotLeftSecondary = 4,
};

/// The slot-name table ("None" 0 ... "LeftSecondary" 4), built by the manager unit's start-up.
const std::map<std::string, int32_t>& GetWeaponSlotTable();
void BuildWeaponSlotTable();

/// What the upgrade screens show of one stat.
struct UpgradeDisplayInfo
{
    int32_t level = -1;
    /// Levels of the stat's ladder (-1 when unknown).
    int32_t levelCount = -1;
    float gain = 0.0f;
    int32_t cost = 0;
    int32_t premiumCost = 0;
    float importTime = 0.0f;
    int32_t importCost = 0;
    int32_t importPremiumCost = 0;
};

/// One stat's upgrade track of a weapon item.
class InventoryItemUpgrade : public KestNode
{
public:
    InventoryItemUpgrade();
    ~InventoryItemUpgrade() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The per-frame step with the inventory step lock held by the caller.
    void Step();

    void StartLevel(float importTime);
    void ReportUpgrade();
    float GetImportTimeRemaining() const;
    const char* GetStatName() const;
    /// UpgradeIndex, one less (not below -1) while importing.
    int32_t GetEffectiveLevel() const;

    const char* m_TrackName;
    int32_t m_UpgradeIndex;
    uint32_t m_PurchaseTimeHigh;
    uint32_t m_PurchaseTimeLow;
    float m_ImportTime;
    bool m_bImporting;
    InventoryItemWeapon* m_Owner;
    int32_t m_Stat;
};

/// A weapon the player owns ("InventoryItemWeapon").
class InventoryItemWeapon : public InventoryItem
{
public:
    enum { kTrackCount = 5 };

    InventoryItemWeapon();
    ~InventoryItemWeapon() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }
    void VisitProperties(PropertyVisitor* visitor) override;
    void Init(const char* name, const TypeName& category, int32_t count, bool rented) override;
    void OnImportFinished() override;
    /// The item's step, then its tracks'.
    void Step() override;

    WeaponInfo* GetWeaponInfo() const;
    void SetEquippedSlot(int32_t slot);
    /// Applies the slot of that name; another text changes nothing. True when applied.
    bool SetEquippedSlotByName(const char* text);
    const char* GetEquippedSlotName() const;
    int32_t GetEquippedSlot() const { return m_EquippedSlot; }
    bool IsFirstChoice() const { return m_bFirstChoice; }
    void SetFirstChoice(bool on) { m_bFirstChoice = on; }

    bool IsUpgradeMaxed(int stat) const;
    bool IsFullyUpgraded() const;
    int32_t GetNextUpgradeCost(int stat) const;
    int32_t GetNextUpgradePremiumCost(int stat) const;
    int32_t GetNextUpgradeImportCost(int stat) const;
    int32_t GetNextUpgradeImportPremiumCost(int stat) const;
    int BuyUpgrade(int stat, const char* location, bool premium);
    int FinishUpgradeNow(int stat, const char* location, bool premium);
    int GetUpgradeInfo(int stat, UpgradeDisplayInfo* out) const;
    float GetDamagePerMinute() const;
    bool MakeFirstChoice(bool onlyIfSole);

    InventoryItemUpgrade* GetTrack(int stat) { return stat >= 0 && stat < kTrackCount ? &m_Tracks[stat] : nullptr; }
    const InventoryItemUpgrade* GetTrack(int stat) const
    {
        return stat >= 0 && stat < kTrackCount ? &m_Tracks[stat] : nullptr;
    }
    int32_t GetEffectiveLevel(int stat) const;
    /// The live weapon object: bound to the weapon's definition by the game while the weapon
    /// is equipped, stopped when it is unequipped.
    WeaponHandle& GetWeaponObject() { return m_Weapon; }

private:
    /// The next level of the stat after the effective level, or null.
    const class WeaponUpgrade* GetNextLevel(int stat) const;

    InventoryItemUpgrade m_Tracks[kTrackCount];
    int32_t m_EquippedSlot;
    WeaponHandle m_Weapon;
    bool m_bFirstChoice;
};

// ---------------------------------------------------------------------------
// [SECTION] InventoryCategory
// ---------------------------------------------------------------------------

class InventoryCategory : public KestNode
{
public:
    InventoryCategory();
    ~InventoryCategory() override;

    void VisitProperties(PropertyVisitor* visitor) override;

    InventoryItem* FindItem(const TypeId& id) const;
    InventoryItem* FindOrCreateItem(const TypeId& id, const char* name, int32_t count, bool rented);
    void GetItems(std::vector<InventoryItem*>* out) const;
    void RemoveExpiredRentals();
    void RemoveItem(InventoryItem* item);
    void ReleaseItemTimers();
    void Clear();

    void SetName(const char* name);
    void SetTypeText(const char* type) { m_Type = type ? type : ""; }
    const TypeName& GetCategoryName() const { return m_Name; }
    const char* GetNameText() const { return m_NameText.CStr(); }
    const std::vector<InventoryItem*>& GetItemList() const { return m_Items; }

private:
    InventoryItem* CreateItem() const;

    std::vector<InventoryItem*> m_Items;
    std::vector<InventoryItem*> m_ToRemove;
    KestString m_NameText;
    TypeName m_Name;
    std::string m_Type;
};

// ---------------------------------------------------------------------------
// [SECTION] PlayerInventory
// ---------------------------------------------------------------------------

/// While one lives, the inventories this thread reads are copies read only to judge a player's
/// file: their items touch nothing outside them (no weapon is equipped in the game's hands, no
/// control method is rebuilt).
class DetachedInventoryRead
{
public:
    DetachedInventoryRead();
    ~DetachedInventoryRead();
    static bool IsActive();

private:
    DetachedInventoryRead(const DetachedInventoryRead&) = delete;
    DetachedInventoryRead& operator=(const DetachedInventoryRead&) = delete;
};

class PlayerInventory : public KestNode
{
public:
    enum
    {
        kCategoryCount = 10,
        kCategoryLife = 3,
        kCategoryCoin = 4,
        kCategoryPremium = 5,
        kCategoryThemes = 7,
        kCategoryEnergy = 8,
        kCategoryWeapons = 9,
        kEarningSourceCount = 12,
    };
    typedef void (*CountObserver)(uint32_t user, InventoryItem* item, int32_t oldCount, int32_t newCount);
    typedef void (*DestructionObserver)(uint32_t user);

    PlayerInventory();
    ~PlayerInventory() override;

    /// The per-frame step of every item, on 'time' from engine timer 2, while this is the
    /// active inventory and no inventory is being read; answers 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;

    InventoryItem* FindItem(const TypeId& id) const;
    InventoryCategory* GetCategory(int index);
    InventoryItem* FindOrCreateItemAt(int index, const TypeId& id, const char* name, int32_t count, bool rented);
    InventoryItem* FindOrCreateItemInCategory(const TypeId& category, const TypeId& id, const char* name,
                                              int32_t count, bool rented);
    int AddItemCount(const TypeId& id, int32_t n, InventoryItem** out);
    int UseItem(const TypeId& id, InventoryItem** out);
    int SetItemCount(const TypeId& id, int32_t n, InventoryItem** out, bool resetPurchaseTime);

    void AddCoins(int32_t n, int source);
    void AddPremiumCurrency(int32_t n, int source);
    void SpendCoins(int32_t n);
    void SpendPremiumCurrency(int32_t n);
    int32_t GetCoins() const;
    int32_t GetPremiumCurrency() const;

    int BuyItem(int index, ShopItem* shopItem, const char* location, bool premium, bool rental);
    int BuyItemInCategory(const TypeId& category, ShopItem* shopItem, const char* location, bool premium,
                          bool rental);
    int FinishImportNow(ShopItem* shopItem, const char* location, bool premium);

    int32_t GetLifeCount() const;
    void UseLife();
    int32_t GetEnergyRefills() const;
    int32_t GetMaxEnergyRefills() const;
    void UseEnergyRefill();
    void SetEnergyRefills(int32_t n, bool resetPurchaseTime);
    void RefillEnergy();
    int32_t GetMaxHealth() const;

    void AddXP(int32_t points, bool updateHUD);
    int32_t GetXPLevel() const { return m_XPLevel; }
    int32_t GetXPPoints() const { return m_XPPoints; }
    float GetXPPercent() const;

    void SetPlayerName(const char* text);
    void SetVehicleName(const char* text);
    const char* GetPlayerName() const { return m_PlayerName.CStr(); }
    const char* GetVehicleName() const { return m_VehicleName.CStr(); }
    void SetAnalyticsPlayerName(const char* text) { m_AnalyticsName = text ? text : ""; }
    const char* GetAnalyticsPlayerName() const;
    const char* GetCoinBalanceLabel() const;
    /// The premium currency balance's band in the coin bands (the analytics' gold total).
    const char* GetPremiumCurrencyBalanceLabel() const;

    InventoryItemWeapon* GetWeaponInSlot(int32_t slot) const;
    int GetWeaponCount() const;
    void UnequipSlot(int32_t slot);
    /// Notes the weapon that held a hand slot before a rented weapon took it: once the rental
    /// is spent and removed (UpdateItems), that weapon takes the slot again. The note is saved
    /// with the inventory, so it holds across a restart.
    void NoteSlotHolderBeforeRental(int32_t slot, InventoryItemWeapon* holder);
    void UpdateItems();
    void NotifyCountChanged(InventoryItem* item, int32_t oldCount, int32_t newCount);
    static bool ComparePrice(InventoryItem* a, InventoryItem* b);

    void AddCountObserver(CountObserver callback, uint32_t user) { m_CountObservers[callback] = user; }
    void RemoveCountObserver(CountObserver callback) { m_CountObservers.erase(callback); }
    void AddDestructionObserver(DestructionObserver callback, uint32_t user) { m_DestructionObservers[callback] = user; }

    int32_t GetVersion() const { return m_Version; }
    void SetVersion(int32_t version) { m_Version = version; }
    int32_t GetStartingLives() const { return m_StartingLives; }
    void SetStartingLives(int32_t lives) { m_StartingLives = lives; }
    bool IsInitialised() const { return m_bInitialised; }
    int32_t GetEarned(int source) const
    {
        return source >= 0 && source < kEarningSourceCount ? m_Earned[source] : 0;
    }
    int32_t GetAdditionalHealthPoints() const { return m_AdditionalHealthPoints; }
    /// Every item's engine-timer binding is dropped.
    void ReleaseItemTimers();

private:
    /// The game's profile HUD, or null.
    static PlayerHUD* GetPlayerHUD();
    static void ShowPlayerHUDCoins(int32_t balance, bool sound);
    static void ShowPlayerHUDPremiumCurrency(int32_t balance);
    static void ShowPlayerHUDXPLevel(int32_t level);
    static void ShowPlayerHUDPurchase(InventoryItem* item, int32_t quantity);
    int BuyInCategory(int index, ShopItem* shopItem, const char* location, bool premium, bool rental);
    /// Reads or writes the weapons noted in m_SlotHoldersBeforeRental.
    void VisitSlotHoldersBeforeRental(PropertyVisitor* visitor);
    void ChangeBalance(int category, const TypeName& item, int32_t newBalance, const char* hudMessage, bool sound);

    std::map<CountObserver, uint32_t> m_CountObservers;
    std::map<DestructionObserver, uint32_t> m_DestructionObservers;
    const char* BalanceLabel(int32_t balance) const;

    std::map<float, std::string> m_CoinLabels;
    std::string m_DefaultCoinLabel;
    KestString m_PlayerName;
    TypeName m_PlayerNameId;
    int32_t m_Version;
    std::string m_AnalyticsName;
    KestString m_VehicleName;
    TypeName m_VehicleNameId;
    int32_t m_Earned[kEarningSourceCount];
    int32_t m_XPLevel;
    int32_t m_StartingLives;
    int32_t m_AdditionalHealthPoints;
    int32_t m_XPPoints;
    InventoryCategory m_Categories[kCategoryCount];
    /// The weapons (name ids) that held the hand slots before a rental took them.
    std::map<int32_t, TypeId> m_SlotHoldersBeforeRental;
    bool m_bInitialised;
    KestTimerLink m_Timer;
};

/// The interned ids of the item names the inventory gives a meaning ("Coin", "Life" ...).
struct InventoryItemNames
{
    TypeName coin, premiumCurrency, life, energyRefill, heartSlot, neverDie;
};
const InventoryItemNames& GetInventoryItemNames();
