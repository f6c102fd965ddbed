#pragma once
// The weapon offer ("WeaponIncentiveState"): after a hunt the player is offered one weapon;
// depending on what the player owns the panel sells it, offers to finish its import at once,
// or sells or rushes one upgrade of a stat that still has levels. Leaving the panel returns
// the game to the front end.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"

#include <string>

class InventoryItem;
class InventoryItemUpgrade;
class InventoryItemWeapon;
class KestFontHandle;
class ShopItem;
class WeaponInfo;

/// The weapon offer panel.
class WeaponIncentiveState : public GameState
{
public:
    enum
    {
        kNoStat = 6,
        kStatCount = 5,
        kWeaponsCategory = 9,
        kFrontEndPage = 11,
    };

    WeaponIncentiveState();
    ~WeaponIncentiveState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// 'no  ', 'gold' and 'cash' presses in phase 3; deactivation and reactivation.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The phases; 1 while inactive, 0 once the front end was asked for.
    int Update() override;
    bool BlocksLowerStates() override { return true; }
    bool DeleteWhenFinished() override { return true; }

    /// Stores the weapon, loads the layout, binds the nodes and fills the panel. 1.
    int Setup(const TypeName& weapon);
    /// Fills the panel from the weapon and what the player owns of it.
    void Show();
    /// The per-frame import watch (delivery times, an import that arrived closes the panel).
    void OnFrameTime();

    int GetPhase() const { return m_Phase; }
    int GetChosenStat() const { return m_ChosenStat; }
    const std::string& GetTitle() const { return m_TitleText; }
    const std::string& GetSubtitle() const { return m_SubtitleText; }
    ShopPricePanel& GetPricePanel() { return m_PricePanel; }
    WeaponInfo* GetWeaponInfo() const { return m_WeaponInfo; }

protected:
    /// The import pop-up directly above this state, for an item or for a weapon's upgrade track.
    void PushImportPopUp(InventoryItem* item, InventoryItemWeapon* weapon, InventoryItemUpgrade* track);

    void BindNodes();
    void SetTitle(const char* text);
    void SetSubtitle(const char* text);
    /// The owned weapon item of the identifier, or null.
    InventoryItemWeapon* FindOwnedWeapon() const;
    /// The first shop item of the identifier with pack quantity 1, in category order.
    ShopItem* FindShopItem() const;
    void Pay(bool premium);

    int m_Phase;
    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Page;
    KestWeakRef<KestFontHandle> m_Title;
    KestWeakRef<KestFontHandle> m_Subtitle;
    KestWeakRef<KestSceneNode> m_Full;
    KestWeakRef<KestSceneNode> m_Graphic;
    KestWeakRef<KestSceneNode> m_WeaponGraphic;
    KestWeakRef<KestSceneNode> m_WeaponBox;
    TypeName m_Weapon;
    ShopPricePanel m_PricePanel;
    WeaponInfo* m_WeaponInfo;
    int m_ChosenStat;
    bool m_bWeaponImportWatch;
    bool m_bUpgradeImportWatch;
    int m_InputFrame;
    bool m_bDeactivated;
    bool m_bFirstShow;
    std::string m_TitleText;
    std::string m_SubtitleText;
};
