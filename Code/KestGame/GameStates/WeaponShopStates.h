#pragma once
// The weapon shop's category selection (a fixed page with one button per category, or a
// list built from the weapon catalogue) and the weapon list of one category.

class InventoryItem;
class WeaponInfo;

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class WeaponShopSelectCategoryState : public GameState
{
public:
    WeaponShopSelectCategoryState();
    ~WeaponShopSelectCategoryState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/WeaponShopSelectCategoryState/", binds and builds; a repeated Setup rebuilds. 1.
    virtual int Setup(bool ownedOnly, int slotKind, const char* category, bool showPurchaseHint);
    virtual void Finish() { m_bFinished = true; }

    const std::vector<std::string>& GetCategoryNames() const { return m_CategoryNames; }
    KestSceneNode* GetCategoryGrid() const { return m_CategoryGrid.Get(); }
    KestSceneNode* GetAvailableMarker(const char* category) const;
    KestSceneNode* GetPageTitle() const { return m_PageTitle.Get(); }
    int GetSlotKind() const { return m_SlotKind; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    struct CategoryButton
    {
        KestWeakRef<KestSceneNode> icon, title, available;
    };
    void BindLayout();
    void BuildCategories();
    void RefreshCategoryButtons();
    /// The tutorial state pushed above this screen ("TutorialState"), or null while the game
    /// has no tutorial screen.
    virtual GameState* CreateTutorialState(const char* path);
    /// The weapon list of a category from the catalogue list, or null while the game has none.
    virtual GameState* CreateWeaponListState(const std::string& category);
    /// The current-weapons screen pushed for 'mwea', or null while the game has none.
    virtual GameState* CreateCurrentWeaponsState();

    bool m_bShowPurchaseHint;
    bool m_bBlocksLowerStates;
    bool m_bDeactivated;
    bool m_bFinished;
    int32_t m_InputFrame;
    bool m_bOwnedOnly;
    int32_t m_SlotKind;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_CategoryGrid;
    KestStrongRef<KestSceneNode> m_CategoryItemTemplate;
    std::vector<std::string> m_CategoryNames;
    std::string m_Category;
    std::map<std::string, CategoryButton> m_CategoryButtons;
    bool m_bPurchaseHintShown;
    KestWeakRef<KestSceneNode> m_PageTitle;
};

/// The weapons of one category in a dragged list, cheapest first, with the selected weapon's
/// panels; buying, rushing, equipping and swapping.
class WeaponShopState : public GameState
{
public:
    WeaponShopState();
    ~WeaponShopState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocksLowerStates; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/WeaponShopState/", binds and builds the list. 1.
    virtual int Setup(const char* category, bool ownedOnly, int slotKind, InventoryItem* preselectedItem);
    virtual void Finish() { m_bFinished = true; }

    const std::vector<WeaponInfo*>& GetWeapons() const { return m_Weapons; }
    int GetSelectedIndex() const { return m_SelectedIndex; }
    size_t GetEntryCount() const { return m_Entries.size(); }
    KestSceneNode* GetEntrySprite(size_t index, bool selected) const
    {
        return index < m_Entries.size() ? (selected ? m_Entries[index].selected : m_Entries[index].idle).Get() : nullptr;
    }
    KestSceneNode* GetDragPlane() const { return m_DragPlane.Get(); }
    /// The title over the page ('titl' of the middle anchor), or null.
    KestSceneNode* GetPageTitle() const { return m_PageTitle.Get(); }
    ShopPricePanel& GetPricePanel() { return m_PricePanel; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    struct Entry
    {
        KestWeakRef<KestSceneNode> button, idle, selected, tex0, tex1, tex2, owned, importing;
    };
    void BindLayout();
    void BuildList();
    void Select(int index);
    void Refresh();
    void Pay(bool gold);
    virtual GameState* CreateTutorialState(const char* path);
    virtual GameState* CreateCurrentWeaponsState(InventoryItem* item);

    std::vector<Entry> m_Entries;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_NextPageSlider, m_NextPageButton;
    KestWeakRef<KestSceneNode> m_PrevPageSlider, m_PrevPageButton;
    KestWeakRef<KestSceneNode> m_SlotPanel;
    KestWeakRef<KestSceneNode> m_StatsPanel;
    KestWeakRef<KestSceneNode> m_PageTitle;
    ShopPricePanel m_PricePanel;
    KestWeakRef<KestSceneNode> m_DragPlane;
    KestWeakRef<KestSceneNode> m_ListGrid;
    KestStrongRef<KestSceneNode> m_ListItemTemplate;
    std::vector<WeaponInfo*> m_Weapons;
    bool m_bBlocksLowerStates;
    bool m_bFinished;
    std::string m_Category;
    std::vector<uint32_t> m_OwnedIndexes;
    int32_t m_SelectedIndex;
    bool m_bWasImporting;
    std::vector<KestWeakRef<KestSceneNode>> m_PausedNodes;
    int32_t m_InputFrame;
    bool m_bOwnedOnly;
    int32_t m_SlotKind;
    bool m_bDeactivated;
    InventoryItem* m_PreselectedItem;
    bool m_bTutorialShown;
    KestTimerLink m_Timer;
    int32_t m_SavedDragAxis;
};
