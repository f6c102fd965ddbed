#pragma once
// The weapon shop's category selection: a fixed page with one button per category, or a
// list built from the weapon catalogue.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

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
