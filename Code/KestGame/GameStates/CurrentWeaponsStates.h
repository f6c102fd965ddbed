#pragma once
// The current-weapons screens: one page per weapon slot ("PRIMARY", "SECONDARY") with the
// slot's weapon panel and stats panel; the version with upgrades adds four upgrade rows and
// a price panel per page.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"

#include <cstdint>
#include <vector>

class InventoryItemWeapon;

/// Page phases: 0 moving to the primary page, 1 primary shown, 2 moving to the secondary
/// page, 3 secondary shown.
enum CurrentWeaponsPhase
{
    kCurrentWeaponsToPrimary = 0,
    kCurrentWeaponsPrimary = 1,
    kCurrentWeaponsToSecondary = 2,
    kCurrentWeaponsSecondary = 3,
};

class CurrentWeaponsState : public GameState
{
public:
    CurrentWeaponsState();
    ~CurrentWeaponsState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/CurrentWeaponsState/", binds, shows the primary page. 1.
    virtual int Setup();

    int GetPhase() const { return m_Phase; }
    KestSceneNode* GetSlotSlider() const { return m_SlotSlider.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    void Start();
    void Build();
    void ApplyPhase();

    bool m_bBlocksLowerStates;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_SlotPage;
    KestWeakRef<KestSceneNode> m_NextPageSlider, m_NextPageButton;
    KestWeakRef<KestSceneNode> m_PrevPageSlider, m_PrevPageButton;
    KestWeakRef<KestSceneNode> m_SlotSlider, m_SlotGrid;
    KestStrongRef<KestSceneNode> m_SlotPanelTemplate;
    KestWeakRef<KestSceneNode> m_SlotPanels[2];
    KestWeakRef<KestSceneNode> m_StatsSlider, m_StatsGrid;
    KestStrongRef<KestSceneNode> m_StatsPanelTemplate;
    KestWeakRef<KestSceneNode> m_StatsPanels[2];
    int32_t m_Phase;
    bool m_bFinished;
    int32_t m_InputFrame;
    bool m_bDeactivated;
};

class CurrentWeaponsWithUpgradeState : public GameState
{
public:
    CurrentWeaponsWithUpgradeState();
    ~CurrentWeaponsWithUpgradeState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/CurrentWeaponsWithUpgradeState/", builds the pages and rows. 1.
    virtual int Setup(bool secondary, int upgradeRow, InventoryItemWeapon* weaponItem);
    /// A shop screen closing onto this one hands over the gun the player picked there: a single
    /// page shows it from then on (null keeps the gun shown).
    void ShowWeapon(InventoryItemWeapon* weaponItem);

    int GetPhase() const { return m_Phase; }
    bool IsSecondaryShown() const { return m_bSecondaryShown; }
    int GetSelectedUpgrade() const { return m_SelectedUpgrade; }
    InventoryItemWeapon* GetWeapon() const { return m_Weapon; }
    int GetPageCount() const { return m_PageCount; }
    KestSceneNode* GetSlotSlider() const { return m_SlotSlider.Get(); }
    ShopPricePanel& GetPricePanel(int page) { return m_PricePanels[page == 1 ? 1 : 0]; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    struct UpgradeRow
    {
        KestWeakRef<KestSceneNode> button, idle, selected, title, importing;
    };
    /// The game's weapon slot count (2 without a game).
    int GetWeaponSlotCount();
    InventoryItemWeapon* PageWeapon(int page);
    void BuildRows();
    void SelectRow(int row);
    void Refresh();
    void Pay(bool gold);

    bool m_bBlocksLowerStates;
    std::vector<UpgradeRow> m_UpgradeRows;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_SlotSlider, m_SlotGrid;
    KestStrongRef<KestSceneNode> m_SlotPanelTemplate;
    KestWeakRef<KestSceneNode> m_SlotPanels[2];
    KestWeakRef<KestSceneNode> m_StatsPanels[2];
    KestWeakRef<KestSceneNode> m_StatsSlider, m_StatsGrid;
    KestStrongRef<KestSceneNode> m_StatsPanelTemplate;
    ShopPricePanel m_PricePanels[2];
    KestWeakRef<KestSceneNode> m_UpgradeGrid;
    KestStrongRef<KestSceneNode> m_UpgradeRowTemplate;
    int32_t m_InputFrame;
    bool m_bDeactivated;
    bool m_bFinished;
    int32_t m_SelectedUpgrade;
    bool m_bSecondaryShown;
    bool m_UpgradeImporting[2];
    KestTimerLink m_Timer;
    int32_t m_Phase;
    int32_t m_SwipeState;
    float m_SwipeStartX;
    InventoryItemWeapon* m_Weapon;
    int m_PageCount;
};
