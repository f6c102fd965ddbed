#pragma once
// Page 30: the challenging-mission warning. It lists up to two unmet requirements of the
// current mission (required ones first) and offers the shop, the weapon upgrades, the
// required hunt, cancel, or - when only recommended requirements are unmet - to hunt anyway.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <string>
#include <vector>

class AchievementActivation;

/// Page 30.
class DabbetHunterFrontEndPageChallengingMissionWarning : public FrontEndPageBase
{
public:
    enum
    {
        kRowCount = 2,
    };
    /// What the first unmet requirement asks for.
    enum RequirementKind
    {
        kKindOther = 0,
        kKindWeaponNotOwned = 1,
        kKindWeaponUpgrade = 2,
        kKindRequiredMission = 3,
    };

    explicit DabbetHunterFrontEndPageChallengingMissionWarning(FrontEndPageContext* context);
    ~DabbetHunterFrontEndPageChallengingMissionWarning() override;

    /// 'acce', 'vhun', 'canc', 'okay', 'weap', 'shop' while active.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Lists the unmet requirements and shows the buttons that fit them.
    void OnEnter() override;
    /// Starts the hunt once accepted and the stats bar has settled.
    void Update() override;

    /// The current mission's unsatisfied activations, required ones first; true when one of
    /// them is required.
    static bool CollectUnmetRequirements(std::vector<AchievementActivation*>* out);

    int GetKind() const { return m_Kind; }
    bool IsStartPending() const { return m_bStartPending; }
    const std::string& GetShopWeaponName() const { return m_ShopWeaponName; }
    int32_t GetShopSlot() const { return m_ShopSlot; }
    int32_t GetShopValue() const { return m_ShopValue; }
    int32_t GetRequiredMissionKind() const { return m_RequiredMissionKind; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

private:
    struct Row
    {
        KestWeakRef<KestSceneNode> m_Node;
        KestWeakRef<KestSceneNode> m_Required;   // 'freq'
        KestWeakRef<KestSceneNode> m_Optional;   // 'frec'
        KestWeakRef<KestSceneNode> m_Icon;
        KestWeakRef<KestSceneNode> m_Texts[3];   // 'tcen', 'ttop', 'tbot'
    };
    /// The kind of the first unmet requirement; sets the shop hand-over values it implies.
    int ClassifyFirst(AchievementActivation* activation);
    void ShowRow(Row& row, AchievementActivation* activation);

    ScreenAlignedNodes m_Anchors;
    KestWeakRef<KestSceneNode> m_Cancel;
    /// 'unna': 'shop', 'weap', 'vhun', 'okay'; 'acce': 'acce', 'shop', 'vhun', 'weap'.
    KestWeakRef<KestSceneNode> m_Unavailable[4];
    KestWeakRef<KestSceneNode> m_Accept[4];
    KestWeakRef<KestSceneNode> m_RequiredHeading;
    KestWeakRef<KestSceneNode> m_RecommendedHeading;
    Row m_Rows[kRowCount];
    std::string m_ShopWeaponName;
    int32_t m_ShopSlot;
    int32_t m_ShopValue;
    int32_t m_RequiredMissionKind;
    bool m_bStartPending;
    int m_Kind;
};
