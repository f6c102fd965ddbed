#pragma once
// The weapon shop with upgrades, and the pieces every weapon screen shares.
//
// [SECTION] Weapon prices and lists: the shop item of a weapon, the price order, the
//           weapons of a category and the import notifications
// [SECTION] ShopPricePanel: the purchase / upgrade / import price panel
// [SECTION] WeaponShopWithUpgradeState: one weapon of a category at a time, swiped through,
//           with its upgrade rows once the player owns it
//
// Every price a panel shows is the price of the very thing its pay buttons charge: the
// weapon's shop item (Cost, PremiumCost, ImportCost, ImportPremiumCost as whole numbers)
// for purchases and imports, the weapon's upgrade level for upgrades.

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class InventoryItem;
class InventoryItemUpgrade;
class InventoryItemWeapon;
class KestGridNode;
class ShopItem;
class WeaponInfo;

// ---------------------------------------------------------------------------
// [SECTION] Weapon prices and lists
// ---------------------------------------------------------------------------

/// The weapon's shop item: the first item, over the shop's categories 0-9 in order, named by
/// the weapon's Identifier with pack quantity 1 (with weaponItemsOnly, only a ShopItemWeapon
/// counts). Null without a game, a weapon or such an item.
ShopItem* FindWeaponShopItem(const WeaponInfo* weapon, bool weaponItemsOnly);
/// The weapon's price for ordering: its shop item's Cost, else PremiumCost times the value of
/// one premium unit; 0 without a shop item.
float GetWeaponShopPrice(const WeaponInfo* weapon);
/// True when weapon a is cheaper than weapon b.
bool CompareWeaponInfoByPrice(const WeaponInfo* a, const WeaponInfo* b);

/// The catalogue weapons of a category, cheapest first (unstable order among equal prices);
/// with ownedOnly, the weapons the player owns and has received. ownedIndexes receives the
/// positions of owned (count above 0), received weapons. Both vectors are emptied first.
void CollectCategoryWeapons(const std::string& category, bool ownedOnly, std::vector<WeaponInfo*>* weapons,
                            std::vector<uint32_t>* ownedIndexes);
/// The player's weapon item for the weapon, or null.
InventoryItemWeapon* FindOwnedWeaponItem(const WeaponInfo* weapon);

/// "import." + the shop item's ItemName; empty for a null item.
std::string MakeImportNotificationId(const ShopItem* shopItem);
/// "import." [+ the weapon's shop ItemName + "."] + the track's name + "." + its level (0 for
/// an importing track whose UpgradeIndex is below 0).
std::string MakeUpgradeImportNotificationId(const InventoryItemWeapon* weapon, const InventoryItemUpgrade* track);
/// Schedules "Your <title> has finished importing!" for the shop item, due ImportTime seconds
/// after the game clock; nothing for an item without an import time.
void ScheduleItemImportNotification(const ShopItem* shopItem);
/// Schedules "Your <title> <stat> upgrade has finished importing!" for an importing track,
/// due when its import ends.
void ScheduleUpgradeImportNotification(InventoryItemWeapon* weapon, InventoryItemUpgrade* track);
/// The calendar time that many seconds after now (through local calendar time).
time_t AddSecondsToCalendarTime(time_t now, double seconds);

// ---------------------------------------------------------------------------
// [SECTION] ShopPricePanel
// ---------------------------------------------------------------------------

/// The nodes of one price panel, bound below a 'purc' scene node.
struct ShopPricePanel
{
    /// One offer: its node, its 'titl' text and its pay buttons' icon and amount.
    struct Offer
    {
        KestWeakRef<KestSceneNode> node;
        KestWeakRef<KestSceneNode> title;
        KestWeakRef<KestSceneNode> cashIcon, cashAmount;
        KestWeakRef<KestSceneNode> goldIcon, goldAmount;
    };
    enum Kind
    {
        kPurchase = 0,
        kUpgrade = 1,
        kImporting = 2,
    };

    KestWeakRef<KestSceneNode> root;
    KestWeakRef<KestSceneNode> title;
    KestWeakRef<KestSceneNode> importBox;
    KestWeakRef<KestSceneNode> importTitle;  // 'tim1'
    KestWeakRef<KestSceneNode> importTime;   // 'tim2'
    Offer cash, gold, both;

    /// Finds the panel's nodes among P's direct children; a null P binds nothing.
    static void Bind(ShopPricePanel* panel, KestSceneNode* purchaseNode);
    /// Shows the offers: both currencies in the dual offer, else the one offered, else no panel.
    static void Show(ShopPricePanel* panel, bool hasCash, int32_t cash, bool hasGold, int32_t gold, int kind,
                     bool importing, float seconds, bool showTime);
    /// "DELIVERY TIME : hh:mm:ss" into 'tim2' when it is bound.
    static void SetDeliveryTime(ShopPricePanel* panel, float seconds);
    /// Hours, minutes and seconds of a time in seconds, each truncated.
    static void SplitTime(float seconds, int* hours, int* minutes, int* secs);
};

// ---------------------------------------------------------------------------
// [SECTION] WeaponShopWithUpgradeState
// ---------------------------------------------------------------------------

/// Rows of the shop's upgrade-row table ("DAMAGE" 'dama' 0 ... "RELOAD" 'relo' 3).
enum { kWeaponShopUpgradeRowCount = 4 };

class WeaponShopWithUpgradeState : public GameState
{
public:
    /// Horizontal touch movement that counts as a swipe.
    static constexpr float kSwipeDistance = 50.0f;

    WeaponShopWithUpgradeState();
    ~WeaponShopWithUpgradeState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/WeaponShopWithUpgradeState/", binds, builds; a repeated Setup rebuilds. 1.
    virtual int Setup(const char* category, bool ownedOnly, int slotKind, InventoryItem* preselectedItem);
    virtual void Finish() { m_bFinished = true; }

    const std::vector<WeaponInfo*>& GetWeapons() const { return m_Weapons; }
    const std::vector<uint32_t>& GetOwnedIndexes() const { return m_OwnedIndexes; }
    int GetSelectedIndex() const { return m_SelectedIndex; }
    int GetSelectedUpgrade() const { return m_SelectedUpgrade; }
    int GetCategoryWeaponCount() const { return m_CategoryWeaponCount; }
    const std::string& GetCategory() const { return m_Category; }
    ShopPricePanel& GetPricePanel() { return m_PricePanel; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestSceneNode* GetTitle() const { return m_Title.Get(); }
    KestSceneNode* GetSubtitle() const { return m_Subtitle.Get(); }
    KestSceneNode* GetFullyUpgradedText() const { return m_FullyUpgradedText.Get(); }
    KestSceneNode* GetUpgradePicture() const { return m_UpgradePicture.Get(); }
    KestSceneNode* GetUpgradeSlider() const { return m_UpgradeSlider.Get(); }
    size_t GetUpgradeRowCount() const { return m_UpgradeRows.size(); }
    KestSceneNode* GetUpgradeGrid() const { return m_UpgradeGrid.Get(); }
    size_t GetPageDotCount() const { return m_PageDots.size(); }
    KestSceneNode* GetPageDot(size_t index, bool selected) const
    {
        return index < m_PageDots.size() ? (selected ? m_PageDots[index].selected : m_PageDots[index].idle).Get()
                                         : nullptr;
    }

protected:
    struct PageDot
    {
        KestWeakRef<KestSceneNode> idle, selected;
    };
    struct UpgradeRow
    {
        KestWeakRef<KestSceneNode> button, idle, selected, title;
    };

    void BindLayout();
    void Build();
    void ShowSelected();
    void Refresh();
    void ShowNext(int step);
    void Pay(bool gold);
    bool IsInputOpen() const;
    /// The tutorial state pushed above this screen ("TutorialState"), or null while the game
    /// has no tutorial screen.
    virtual GameState* CreateTutorialState(const char* path);
    /// The current-weapons screen pushed for 'mwea'/'upgr', or null while there is none.
    virtual GameState* CreateCurrentWeaponsState(InventoryItem* item);
    /// The import pop-up for a weapon or (track set) an upgrade level.
    virtual GameState* CreateImportState(InventoryItem* item, InventoryItemWeapon* weapon, InventoryItemUpgrade* track);

    std::vector<PageDot> m_PageDots;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_SlotPanel;
    KestWeakRef<KestSceneNode> m_StatsPanel;
    std::vector<UpgradeRow> m_UpgradeRows;
    int32_t m_SelectedUpgrade;
    bool m_bUpgradeImporting;
    std::string m_ContentPlacement;
    KestWeakRef<KestSceneNode> m_UpgradeSlider;
    KestWeakRef<KestSceneNode> m_UpgradeGrid;
    KestStrongRef<KestSceneNode> m_UpgradeRowTemplate;
    KestWeakRef<KestSceneNode> m_Title, m_Subtitle;
    KestWeakRef<KestSceneNode> m_FullyUpgradedText;
    KestWeakRef<KestSceneNode> m_UpgradePicture;
    KestWeakRef<KestSceneNode> m_WeaponBox;
    ShopPricePanel m_PricePanel;
    std::vector<WeaponInfo*> m_Weapons;
    KestWeakRef<KestSceneNode> m_DotGrid;
    KestStrongRef<KestSceneNode> m_DotTemplate;
    float m_DotGridPosition[4];
    bool m_bBlocksLowerStates;
    bool m_bFinished;
    std::string m_Category;
    int32_t m_CategoryWeaponCount;
    std::vector<uint32_t> m_OwnedIndexes;
    int32_t m_SelectedIndex;
    bool m_bWasImporting;
    std::vector<KestWeakRef<KestSceneNode>> m_PausedNodes;
    int32_t m_InputFrame;
    bool m_bOwnedOnly;
    int32_t m_SlotKind;
    bool m_bDeactivated;
    InventoryItem* m_PreselectedItem;
    KestTimerLink m_Timer;
    bool m_bTutorialShown;
    int32_t m_SwipeState;
    float m_SwipeStartX;
};
