#pragma once
// The upgrade and import screens.
//
// [SECTION] Shared vocabulary: the stat labels and the import countdown text
// [SECTION] UpgradeWeaponState: the upgrade screen of the equipped primary or secondary weapon
// [SECTION] InventoryItemImportState: how long an import still takes, and rushing it
// [SECTION] ImportCompleteState: an import has arrived
//
// Payments, imports and their analytics events belong to the inventory; a payment the
// inventory refuses leaves these screens as they were.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"

#include <cstdint>
#include <string>
#include <vector>

class InventoryItem;
class InventoryItemUpgrade;
class InventoryItemWeapon;
class TransitionNode;

// ---------------------------------------------------------------------------
// [SECTION] Shared vocabulary
// ---------------------------------------------------------------------------

/// Stats with a button: 0 "Damage" 'dama' ... 3 "Reload" 'relo' (the unit's stat-label tables).
enum { kWeaponStatLabelCount = 4 };

/// The countdown text of an import with that many seconds left ("46 SECONDS", "2 MINUTES",
/// "1 HOUR and 1 MINUTE"). Answers true when the import has finished (nothing left), and
/// leaves the text alone then.
bool FormatImportCountdown(double seconds, std::string* text);

// ---------------------------------------------------------------------------
// [SECTION] UpgradeWeaponState
// ---------------------------------------------------------------------------

class UpgradeWeaponState : public GameState
{
public:
    UpgradeWeaponState();
    ~UpgradeWeaponState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/UpgradeWeaponState/", binds, builds the stat buttons; slot kind 0 primary,
    /// 1 secondary. 1.
    virtual int Setup(int slotKind);
    void BuildStatButtons();
    void SelectStat(int stat);
    void Refresh();

    int GetSelectedStat() const { return m_SelectedStat; }
    KestSceneNode* GetStatGrid() const { return m_StatGrid.Get(); }
    size_t GetStatButtonCount() const { return m_StatButtons.size(); }
    KestSceneNode* GetStatIcon(size_t index) const
    {
        return index < m_StatButtons.size() ? m_StatButtons[index].icon.Get() : nullptr;
    }
    ShopPricePanel& GetPricePanel() { return m_PricePanel; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    struct StatButton
    {
        KestWeakRef<KestSceneNode> button, idle, selected, title, importing, icon;
    };
    InventoryItemWeapon* GetWeapon() const;

    bool m_bBlocksLowerStates;
    std::vector<StatButton> m_StatButtons;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_SlotPanel;
    KestWeakRef<KestSceneNode> m_StatsPanel;
    ShopPricePanel m_PricePanel;
    KestWeakRef<KestSceneNode> m_StatGrid;
    KestStrongRef<KestSceneNode> m_StatTemplate;
    int32_t m_InputFrame;
    bool m_bDeactivated;
    bool m_bBackRequested;
    int32_t m_SelectedStat;
    int32_t m_SlotKind;
    bool m_bImportWatch;
    KestTimerLink m_Timer;
};

// ---------------------------------------------------------------------------
// [SECTION] InventoryItemImportState
// ---------------------------------------------------------------------------

class InventoryItemImportState : public GameState
{
public:
    InventoryItemImportState();
    ~InventoryItemImportState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// The pop-up for an importing item. 1.
    virtual int Setup(InventoryItem* item, bool windowBackground);
    /// The pop-up for an importing upgrade level of the weapon. 1.
    virtual int SetupUpgrade(InventoryItemWeapon* weapon, InventoryItemUpgrade* track, bool windowBackground);
    /// Writes the remaining time; true when the import has finished.
    bool UpdateCountdown();
    void Close();

    InventoryItem* GetItem() const { return m_Item; }
    InventoryItemUpgrade* GetTrack() const { return m_Track; }
    bool IsClosing() const { return m_bClosing; }
    const std::string& GetCountdownText() const { return m_CountdownText; }
    ShopPricePanel& GetPricePanel() { return m_PricePanel; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    void LoadAndBind(bool windowBackground);
    void Show();

    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Slide;
    KestWeakRef<KestSceneNode> m_Countdown;
    ShopPricePanel m_PricePanel;
    InventoryItem* m_Item;
    InventoryItemWeapon* m_Weapon;
    InventoryItemUpgrade* m_Track;
    bool m_bWindowBackground;
    KestWeakRef<KestSceneNode> m_ShopBackground;
    KestWeakRef<KestSceneNode> m_WindowBackground;
    KestTimerLink m_Timer;
    bool m_bShowPending;
    bool m_bClosing;
    bool m_bBlocksLowerStates;
    int32_t m_InputFrame;
    bool m_bDeactivated;
    bool m_bFinished;
    std::string m_CountdownText;
};

// ---------------------------------------------------------------------------
// [SECTION] ImportCompleteState
// ---------------------------------------------------------------------------

class ImportCompleteState : public GameState
{
public:
    ImportCompleteState();
    ~ImportCompleteState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// An arrived upgrade level. 1.
    virtual int Setup(InventoryItemUpgrade* track);
    /// An arrived item. 1.
    virtual int SetupItem(InventoryItem* item);
    /// Loads "UI/ImportCompleteState/ImportCompleteState", binds, fills the texts and hides
    /// the panel until the first activation. 1.
    virtual int LoadLayout();

    bool IsClosing() const { return m_bClosing; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestSceneNode* GetUpgradeText(int index) const { return index >= 0 && index < 3 ? m_UpgradeTexts[index].Get() : nullptr; }
    KestSceneNode* GetItemText(int index) const { return index >= 0 && index < 3 ? m_ItemTexts[index].Get() : nullptr; }

protected:
    void FillTexts();
    void OpenWeaponShop();

    InventoryItemUpgrade* m_Track;
    InventoryItem* m_Item;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Slide;
    KestWeakRef<KestSceneNode> m_UpgradeIcon;
    KestWeakRef<KestSceneNode> m_UpgradeTexts[3];
    KestWeakRef<KestSceneNode> m_ItemIcon;
    KestWeakRef<KestSceneNode> m_ItemTexts[3];
    KestWeakRef<KestSceneNode> m_Okay;
    KestWeakRef<KestSceneNode> m_GoToShop;
    bool m_bClosing;
    bool m_bBlocksLowerStates;
    int32_t m_InputFrame;
    bool m_bDeactivated;
    bool m_bFinished;
};
