/*
 * Warns the player about a selected hunt with unmet requirements and offers the ways on from
 * there. OnEnter gathers the unmet activations of the current mission, required ones first, fills
 * the rows and lets the first one decide which buttons play. What it learns about a missing or
 * weak weapon is kept in members, and HandleMessage copies these to the shared page context before
 * it closes towards a shop. Accepting uses an energy refill and only marks the start as pending;
 * Update starts the hunt once the stats bar reports no more change.
 */
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageChallengingMissionWarning.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

namespace
{
using ScreenSupport::Child;
using ScreenSupport::SetPlaying;

const TypeId kAny;
const TypeId kPlainNode('s', 'c', 'n', 'n');
const TypeId kButtonType('b', 'u', 't', 't');
const TypeId kAccept('a', 'c', 'c', 'e');
const TypeId kShop('s', 'h', 'o', 'p');
const TypeId kWeapons('w', 'e', 'a', 'p');
const TypeId kViewHunt('v', 'h', 'u', 'n');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kCancel('c', 'a', 'n', 'c');

/// Button slots of the two groups.
enum
{
    // The two groups index different arrays, so the numbering starts again at 0: weapons is slot 1
    // in m_Unavailable but slot 3 in m_Accept.
    kUnavailableShop = 0,
    kUnavailableWeapons,
    kUnavailableViewHunt,
    kUnavailableOkay,
    kAcceptAccept = 0,
    kAcceptShop,
    kAcceptViewHunt,
    kAcceptWeapons,
};

}  // namespace

DabbetHunterFrontEndPageChallengingMissionWarning::DabbetHunterFrontEndPageChallengingMissionWarning(
    FrontEndPageContext* context)
    : FrontEndPageBase(context), m_Anchors(this, 0.3075f, 0.8f), m_ShopSlot(0), m_ShopValue(0),
      m_RequiredMissionKind(-1), m_bStartPending(false), m_Kind(kKindOther)
{
    m_Anchors.SetParent(this);
    m_Anchors.Load("UI//FrontEnd//Pages//ChallengingMissionWarning", 0, ScreenSupport::HudCamera(), 0);
    KestSceneNode* middle = m_Anchors.FindAnchor(2, 1);
    m_Cancel = Child(middle, kCancel, kButtonType);
    KestSceneNode* buttons = Child(middle, TypeId('b', 'u', 't', 't'), kAny);
    KestSceneNode* unavailable = Child(buttons, TypeId('u', 'n', 'n', 'a'), kAny);
    // Must keep the order of the kUnavailable slots, as acceptIds below must keep that of the
    // kAccept slots. Otherwise OnEnter would play the wrong buttons.
    const TypeId unavailableIds[4] = {kShop, kWeapons, kViewHunt, kOkay};
    KestSceneNode* accept = Child(buttons, kAccept, kAny);
    const TypeId acceptIds[4] = {kAccept, kShop, kViewHunt, kWeapons};
    for (int i = 0; i < 4; ++i)
    {
        m_Unavailable[i] = Child(unavailable, unavailableIds[i], kButtonType);
        m_Accept[i] = Child(accept, acceptIds[i], kButtonType);
    }
    m_RequiredHeading = Child(middle, TypeId('d', 'r', 'e', 'q'), kAny);
    m_RecommendedHeading = Child(middle, TypeId('d', 'r', 'e', 'c'), kAny);
    KestSceneNode* grid = Child(middle, TypeId('r', 'e', 'q', 'u'), kAny);
    const TypeId rowIds[kRowCount] = {TypeId('r', 'e', 'q', '0'), TypeId('r', 'e', 'q', '1')};
    for (int i = 0; i < kRowCount; ++i)
    {
        Row& row = m_Rows[i];
        KestSceneNode* node = Child(grid, rowIds[i], kAny);
        row.m_Node = node;
        row.m_Required = Child(node, TypeId('f', 'r', 'e', 'q'), kAny);
        row.m_Optional = Child(node, TypeId('f', 'r', 'e', 'c'), kAny);
        row.m_Icon = Child(node, TypeId('i', 'c', 'o', 'n'), kAny);
        // The three text nodes are stored in the order in which ShowRow hands them to
        // FitTextToTwoLines.
        row.m_Texts[0] = Child(node, TypeId('t', 'c', 'e', 'n'), kAny);
        row.m_Texts[1] = Child(node, TypeId('t', 't', 'o', 'p'), kAny);
        row.m_Texts[2] = Child(node, TypeId('t', 'b', 'o', 't'), kAny);
    }
}

DabbetHunterFrontEndPageChallengingMissionWarning::~DabbetHunterFrontEndPageChallengingMissionWarning()
{
    // The anchors are a member and go before the base part of the page, so they are detached while
    // both still exist.
    m_Anchors.SetParent(nullptr);
}

bool DabbetHunterFrontEndPageChallengingMissionWarning::CollectUnmetRequirements(
    std::vector<AchievementActivation*>* out)
{
    // Cleared before anything can fail, so without a mission the caller gets an empty list and
    // false, not the entries of an earlier call.
    out->clear();
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    Achievement* mission = group ? group->GetActiveAchievement(0) : nullptr;
    if (!mission)
        return false;
    // The first pass takes the required activations, the second the others. Unmet optional A
    // followed by unmet required B comes out as B, A.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool required = pass == 0;
        for (AchievementActivationMap::value_type& entry : mission->GetActivations())
        {
            // The list holds plain pointers to the mission's own activations, so it is meant for
            // use at once; OnEnter drops it when it returns.
            AchievementActivation* activation = entry.second.Get();
            if (activation && activation->IsRequired() == required && !activation->IsSatisfied())
                out->push_back(activation);
        }
    }
    // With the required ones in front, the first entry alone tells whether any of them is unmet.
    return !out->empty() && out->front()->IsRequired();
}

int DabbetHunterFrontEndPageChallengingMissionWarning::ClassifyFirst(AchievementActivation* activation)
{
    if (WeaponAchievementActivation* weapon = AsHuntWeaponActivation(activation))
    {
        if (!weapon->OwnsWeaponOfCategory())
        {
            // Remembered for the 'shop' button, which opens the weapon shop only when this name is
            // set.
            m_ShopWeaponName = weapon->GetWeaponCategory();
            return kKindWeaponNotOwned;
        }
        if (weapon->IsWeaponOfCategoryEquipped())
        {
            // The search ends at the first slot that passes. If neither does, the slot and value
            // keep the zeros from OnEnter.
            for (int slot = 0; slot < 2; ++slot)
            {
                if (weapon->MeetsFullyUpgraded(slot))
                {
                    m_ShopSlot = slot;
                    m_ShopValue = weapon->FirstUnmetStat(slot);
                    break;
                }
            }
            return kKindWeaponUpgrade;
        }
        // A weapon that is owned but not equipped falls under "other", for which OnEnter still
        // offers the weapons button.
        return kKindOther;
    }
    // The exact type is checked before the static_cast below; every remaining type of activation
    // ends as "other".
    if (*activation->GetType() == *RequiredMissionAchievementActivation::StaticType())
    {
        const uint32_t guid = static_cast<RequiredMissionAchievementActivation*>(activation)->GetRequiredGuid();
        cGameBase* game = GetGame();
        MissionManager* missions = game ? game->GetMissionManager() : nullptr;
        m_RequiredMissionKind = GetMissionGroupKind(missions ? missions->FindAchievementByGuid(guid) : nullptr);
        return kKindRequiredMission;
    }
    return kKindOther;
}

void DabbetHunterFrontEndPageChallengingMissionWarning::ShowRow(Row& row, AchievementActivation* activation)
{
    SetPlaying(row.m_Node.Get(), true);
    if (KestSceneNode* icon = row.m_Icon.Get())
    {
        // Takes out the copy from an earlier entry, which would otherwise stay beneath the new
        // one.
        icon->RemoveAllChildren();
        KestSceneNode* source = activation->GetIcon();
        // The row gets a copy because the icon node comes from the activation, and giving the node
        // itself a new parent would move it away. An activation without an icon leaves the row's
        // icon empty.
        KestStrongRef<KestSceneNode> copy = source ? source->Copy() : KestStrongRef<KestSceneNode>();
        if (copy)
            copy->SetParent(icon);
        icon->Play();
        icon->UpdateDepthSort();
    }
    KestSceneNode::SetVisible(row.m_Required.Get(), activation->IsRequired());
    KestSceneNode::SetVisible(row.m_Optional.Get(), activation->IsOptional());
    const char* text = activation->GetDescription();
    // A missing description is passed as "", so the row does not go on showing the text of an
    // earlier entry.
    KestFontHandleBase::FitTextToTwoLines(120.0f, row.m_Texts[0].Get(), row.m_Texts[1].Get(), row.m_Texts[2].Get(),
                                          text ? text : "");
}

void DabbetHunterFrontEndPageChallengingMissionWarning::OnEnter()
{
    m_Anchors.PlayAnchors();
    // ClassifyFirst writes only the members of the case it finds, so all of them are reset before
    // each visit.
    m_ShopSlot = 0;
    m_ShopValue = 0;
    m_RequiredMissionKind = -1;
    m_bStartPending = false;
    m_ShopWeaponName.clear();
    m_Kind = kKindOther;

    std::vector<AchievementActivation*> unmet;
    const bool required = CollectUnmetRequirements(&unmet);
    SetPlaying(m_RequiredHeading.Get(), required);
    SetPlaying(m_RecommendedHeading.Get(), !required);
    for (int i = 0; i < kRowCount; ++i)
    {
        // One unmet activation fills row 0 and stops the rest. Activations beyond kRowCount get no
        // row, though they were collected.
        if (size_t(i) >= unmet.size())
        {
            SetPlaying(m_Rows[i].m_Node.Get(), false);
            continue;
        }
        // Only the first activation sets the kind, so an unmet required one takes precedence over
        // any optional one.
        if (i == 0)
            m_Kind = ClassifyFirst(unmet[0]);
        ShowRow(m_Rows[i], unmet[size_t(i)]);
    }
    // Chooses one button by kind. A required weapon that is not owned plays only the shop button
    // of the unavailable group, while every accept button is stopped. If the same weapon is merely
    // recommended, accept and its shop button play instead.
    const bool weaponsOrOther = m_Kind == kKindOther || m_Kind == kKindWeaponUpgrade;
    SetPlaying(m_Unavailable[kUnavailableShop].Get(), required && m_Kind == kKindWeaponNotOwned);
    SetPlaying(m_Unavailable[kUnavailableViewHunt].Get(), required && m_Kind == kKindRequiredMission);
    SetPlaying(m_Unavailable[kUnavailableWeapons].Get(), required && weaponsOrOther);
    SetPlaying(m_Unavailable[kUnavailableOkay].Get(), false);
    SetPlaying(m_Accept[kAcceptAccept].Get(), !required);
    SetPlaying(m_Accept[kAcceptShop].Get(), !required && m_Kind == kKindWeaponNotOwned);
    SetPlaying(m_Accept[kAcceptViewHunt].Get(), !required && m_Kind == kKindRequiredMission);
    SetPlaying(m_Accept[kAcceptWeapons].Get(), !required && weaponsOrOther);
}

int DabbetHunterFrontEndPageChallengingMissionWarning::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (TakeButtonPress(sender, message))
    {
        if (*sender == kAccept)
        {
            cGameBase* game = GetGame();
            PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
            // Everything is checked before the refill is used, so none is spent on a hunt that
            // cannot start. If a check fails, the press does nothing.
            if (inventory && inventory->GetEnergyRefills() > 0 && CanStartSelectedHunt())
            {
                inventory->UseEnergyRefill();
                // The start is left to Update, which gives the stats bar time to follow the refill
                // just used.
                m_bStartPending = true;
            }
        }
        else if (*sender == kViewHunt || *sender == kCancel || *sender == kOkay)
            Close(0);
        else if (*sender == kWeapons)
        {
            // The context is filled before Close names the next page. Slot and value are 0 unless
            // ClassifyFirst found an equipped weapon with a passing slot.
            m_pContext->m_bPauseThemeSelectRequest = true;
            m_pContext->m_ShopSlot = m_ShopSlot;
            m_pContext->m_ShopValue = m_ShopValue;
            Close(kPageShop);
        }
        else if (*sender == kShop)
        {
            m_pContext->m_bPauseThemeSelectRequest = true;
            // The name is set only when the first unmet activation asks for a weapon the player
            // does not own. Any other case leads to the general shop.
            if (!m_ShopWeaponName.empty())
            {
                m_pContext->m_ShopWeaponName = m_ShopWeaponName;
                Close(kPageWeaponShop);
            }
            else
                Close(kPageShop);
        }
    }
    return FrontEndPageBase::HandleMessage(sender, message);
}

void DabbetHunterFrontEndPageChallengingMissionWarning::Update()
{
    if (!m_bStartPending)
        return;
    DabbetHunterFrontEndState* frontEnd = FindHuntFrontEnd(GetGame());
    // The pending flag stays set on this return and the next one, so the start is tried again at
    // the following update.
    if (!frontEnd)
        return;
    PlayerStatsBarState* statsBar = frontEnd->GetThemeSelectPage().GetStatsBarState();
    // A missing stats bar does not hold the hunt back.
    if (statsBar && statsBar->HasChanged())
        return;
    // Cleared before the start, so that one accepted warning starts one hunt.
    m_bStartPending = false;
    StartSelectedHunt(this);
}
