/*
 * Runs the weapon offer as a phase machine: Show fills the panel and sets phase 0, Update slides
 * it in through phases 0 to 2, phase 3 waits for a press, and phases 4 to 6 slide it out and
 * return to the front end. What is offered depends on the inventory, which Show, OnFrameTime and
 * Pay each look up afresh instead of keeping a pointer to the owned weapon. Setup must run first,
 * since the rest relies on the weapon id and the bound nodes. Any code that wants the panel closed
 * sets m_Phase to 4.
 */
#include "KestGame/GameStates/WeaponIncentiveState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Systems/WeaponSystem.h"


using namespace ScreenSupport;
using namespace WeaponShopSupport;

namespace
{
// Two uses share these tags: kNo, kGold and kCash are compared with the sender of a button press,
// the others find nodes below the layout's anchor.
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kTitle('t', 'i', 't', 'l');
const TypeId kSubtitle('s', 't', 'i', 't');
const TypeId kFull('f', 'u', 'l', 'l');
const TypeId kGraphic('g', 'r', 'a', 'p');
const TypeId kWeaponGraphic('w', 'g', 'r', 'a');
const TypeId kWeaponBox('w', 'b', 'o', 'x');
const TypeId kPurchase('p', 'u', 'r', 'c');
const TypeId kNo('n', 'o', ' ', ' ');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kCash('c', 'a', 's', 'h');
const TypeId kFontType('f', 'o', 'n', 't');
const char* const kLocation = "WeaponIncentiveState";

PlayerInventory* Inventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}
} // namespace

const TypeName& WeaponIncentiveState::StaticTypeName()
{
    static const TypeName s_Type("WeaponIncentiveState");
    return s_Type;
}

// m_ChosenStat starts outside the range 0 to 4 that Show draws from; m_bFirstShow limits that draw
// to once per panel.
WeaponIncentiveState::WeaponIncentiveState()
    : GameState("WeaponIncentiveState"),
      m_Phase(0),
      m_Anchors(this, 0.3075f, 0.8f),
      m_WeaponInfo(nullptr),
      m_ChosenStat(kNoStat),
      m_bWeaponImportWatch(false),
      m_bUpgradeImportWatch(false),
      m_InputFrame(1),
      m_bDeactivated(false),
      m_bFirstShow(true)
{
}

// The loading scope has to span Show as well, because Show reads picture files. The weapon id is
// stored before Show looks it up in the catalogue, and the nodes are bound before Show fills them.
int WeaponIncentiveState::Setup(const TypeName& weapon)
{
    ScopedLoadingEnabled loading(true);
    m_Weapon = weapon;
    m_Anchors.Load("UI/WeaponIncentiveState/", 0, HudCamera(), 0);
    BindNodes();
    Show();
    return 1;
}

// Without the anchor or its page every other node and the price panel stay unbound. The font casts
// rely on the type filter passed to FindChild.
void WeaponIncentiveState::BindNodes()
{
    KestSceneNode* middle = m_Anchors.FindAnchor(2, 1);
    KestSceneNode* page = middle ? middle->FindChild(kPage, 0, TypeId()) : nullptr;
    m_Page = page;
    if (!page)
        return;
    m_Title = static_cast<KestFontHandle*>(page->FindChild(kTitle, 0, kFontType));
    m_Subtitle = static_cast<KestFontHandle*>(page->FindChild(kSubtitle, 0, kFontType));
    m_Full = page->FindChild(kFull, 0, TypeId());
    m_Graphic = page->FindChild(kGraphic, 0, TypeId());
    m_WeaponGraphic = page->FindChild(kWeaponGraphic, 0, TypeId());
    m_WeaponBox = page->FindChild(kWeaponBox, 0, TypeId());
    ShopPricePanel::Bind(&m_PricePanel, page->FindChild(kPurchase, 0, TypeId()));
}

// The text is kept in m_TitleText even when the node is gone, so GetTitle still answers. It goes
// through "%s" so that a percent sign in it is not read as a format.
void WeaponIncentiveState::SetTitle(const char* text)
{
    m_TitleText = text ? text : "";
    if (KestFontHandle* title = m_Title.Get())
        KestFontHandleBase::SetText(title, "%s", m_TitleText.c_str());
}

void WeaponIncentiveState::SetSubtitle(const char* text)
{
    m_SubtitleText = text ? text : "";
    if (KestFontHandle* subtitle = m_Subtitle.Get())
        KestFontHandleBase::SetText(subtitle, "%s", m_SubtitleText.c_str());
}

// A track selects the upgrade pop-up and item is then ignored; with a null track only item is
// used. The pop-up is set up before it is pushed above this state.
void WeaponIncentiveState::PushImportPopUp(InventoryItem* item, InventoryItemWeapon* weapon,
                                           InventoryItemUpgrade* track)
{
    InventoryItemImportState* popUp = new InventoryItemImportState();
    if (track)
        popUp->SetupUpgrade(weapon, track, true);
    else
        popUp->Setup(item, true);
    PushAbove(this, popUp);
}

// The type comparison is exact and is what permits the cast: an item filed under this id with
// another type counts as not owned.
InventoryItemWeapon* WeaponIncentiveState::FindOwnedWeapon() const
{
    PlayerInventory* inventory = Inventory();
    InventoryCategory* weapons = inventory ? inventory->GetCategory(kWeaponsCategory) : nullptr;
    InventoryItem* item = weapons ? weapons->FindItem(m_Weapon.id) : nullptr;
    if (!item || *item->GetType() != *InventoryItemWeapon::StaticType())
        return nullptr;
    return static_cast<InventoryItemWeapon*>(item);
}

// Searches by m_WeaponInfo, which Show assigns, so the result is meaningful only after Show.
ShopItem* WeaponIncentiveState::FindShopItem() const
{
    return FindWeaponShopItem(m_WeaponInfo, false);
}

// Can run more than once: from Setup, and again on a reactivation that no deactivation preceded.
// It therefore clears the old pictures and stops the animations before filling anything. An owned,
// fully upgraded weapon takes neither branch below, leaving texts and price panel as they were.
void WeaponIncentiveState::Show()
{
    m_Anchors.PlayAnchors();
    if (KestSceneNode* page = m_Page.Get())
    {
        if (page->GetType() && *page->GetType() == *PanelSizeTransitionNode::StaticType())
            static_cast<PanelSizeTransitionNode*>(page)->Start(0, 1);
    }
    // The pictures read further down are attached to these two nodes; without clearing, a second
    // Show would stack them.
    if (KestSceneNode* graphic = m_Graphic.Get())
        graphic->RemoveAllChildren();
    if (KestSceneNode* graphic = m_WeaponGraphic.Get())
        graphic->RemoveAllChildren();
    SetPlaying(m_Full.Get(), false);
    SetPlaying(m_WeaponBox.Get(), false);

    InventoryWeaponCatalogue* catalogue = GetInventoryWeaponCatalogue();
    m_WeaponInfo = catalogue ? catalogue->FindWeaponInfo(m_Weapon.id.code) : nullptr;
    WeaponInfo* info = m_WeaponInfo;
    // With no catalogue entry the panel still opens, but HandleMessage ignores both pay buttons
    // and only 'no  ' closes it.
    if (info && Inventory())
    {
        InventoryItemWeapon* weapon = FindOwnedWeapon();
        // A rented weapon is offered for purchase like one that is not owned, so importing is true
        // only for a weapon that is not rented.
        if (!weapon || weapon->IsRented() || weapon->IsImporting())
        {
            const bool importing = weapon && !weapon->IsRented() && weapon->IsImporting();
            if (importing)
                m_bWeaponImportWatch = true;
            SetSubtitle(importing ? "IMPORT IMMEDIATELY?" : "");
            if (KestSceneNode* graphic = m_WeaponGraphic.Get())
            {
                if (!info->m_IconSceneGraphPath.empty())
                {
                    XmlNodeReader reader;
                    reader.ReadFile(info->m_IconSceneGraphPath.c_str(), graphic, nullptr);
                    graphic->UpdateDepthSort();
                }
            }
            // The panel shows what the payment charges: the shop item's prices when there is one.
            ShopPrices prices;
            // Catalogue figures are the fallback for display. Buying or rushing the weapon itself
            // needs a shop item, so without one Pay charges nothing.
            prices.cost = info->m_Cost;
            prices.premiumCost = info->m_PremiumCost;
            prices.importCost = info->m_ImportCost;
            prices.importPremiumCost = info->m_ImportPremiumCost;
            prices.importTime = info->m_ImportTime;
            if (const ShopItem* item = FindShopItem())
                prices = GetShopPrices(item);
            // Each price is preceded by a flag saying whether that way to pay exists. A cost of
            // 500 with a premium cost of 0 passes true, 500, false, 0.
            if (importing)
                ShopPricePanel::Show(&m_PricePanel, prices.importCost > 0, prices.importCost,
                                     prices.importPremiumCost > 0, prices.importPremiumCost,
                                     ShopPricePanel::kImporting, true, prices.importTime, true);
            else
                ShopPricePanel::Show(&m_PricePanel, prices.cost > 0, prices.cost, prices.premiumCost > 0,
                                     prices.premiumCost, ShopPricePanel::kPurchase, false, prices.importTime,
                                     prices.importTime > 0.0f);
        }
        else if (!weapon->IsFullyUpgraded())
        {
            if (m_bFirstShow)
            {
                // Picks a random stat, then walks forward with wrap-around past maxed ones. With
                // start 3 and stats 3 and 4 maxed it tries 3, 4, 0 and stops at 0 if that has
                // levels left. Coming back to start ends the loop even when every stat is maxed.
                const int start = int(KestRandom::Next() % kStatCount);
                int stat = start;
                while (weapon->IsUpgradeMaxed(stat))
                {
                    stat = (stat + 1) % kStatCount;
                    if (stat == start)
                        break;
                }
                m_ChosenStat = stat;
                m_bFirstShow = false;
            }
            UpgradeDisplayInfo upgrade;
            weapon->GetUpgradeInfo(m_ChosenStat, &upgrade);
            // Index of the next level to sell. With levelCount 3, an owned level of 1 gives 2,
            // which is looked up; an owned level of 2 gives 3, which is past the end and plays the
            // full marker instead.
            const int level = upgrade.level + 1;
            const char* path = nullptr;
            const char* name = nullptr;
            if (level < upgrade.levelCount)
            {
                switch (m_ChosenStat)
                {
                case 0:
                    path = info->GetDamageAmtUpgradeSceneGraphPath(level);
                    name = info->GetDamageAmtUpgradeDisplayName(level);
                    break;
                case 1:
                    path = info->GetCartridgeSizeUpgradeSceneGraphPath(level);
                    name = info->GetCartridgeSizeUpgradeDisplayName(level);
                    break;
                case 2:
                    path = info->GetFireDelayUpgradeSceneGraphPath(level);
                    name = info->GetFireDelayUpgradeDisplayName(level);
                    break;
                case 3:
                    path = info->GetCartridgeChangeTimeUpgradeSceneGraphPath(level);
                    name = info->GetCartridgeChangeTimeUpgradeDisplayName(level);
                    break;
                default:
                    break;
                }
            }
            else
            {
                SetPlaying(m_Full.Get(), true);
            }
            // name is still null when no level is left or the stat has no case above, and the
            // subtitle is then emptied.
            SetSubtitle(name ? name : "");
            if (path && path[0])
            {
                if (KestSceneNode* graphic = m_Graphic.Get())
                {
                    XmlNodeReader reader;
                    reader.ReadFile(path, graphic, nullptr);
                    graphic->UpdateDepthSort();
                }
            }
            // A running import is tested before the level limit, so it can be rushed even when no
            // further level exists. Only this case writes the title and arms the watch that
            // OnFrameTime checks.
            const InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
            if (track && track->m_bImporting)
            {
                SetTitle("IMPORT UPGRADE NOW");
                m_bUpgradeImportWatch = true;
                ShopPricePanel::Show(&m_PricePanel, upgrade.importCost > 0, upgrade.importCost,
                                     upgrade.importPremiumCost > 0, upgrade.importPremiumCost,
                                     ShopPricePanel::kImporting, true, upgrade.importTime, upgrade.importTime > 0.0f);
            }
            else if (level >= upgrade.levelCount)
            {
                ShopPricePanel::Show(&m_PricePanel, false, 0, false, 0, ShopPricePanel::kPurchase, false, 0.0f, false);
            }
            else
            {
                ShopPricePanel::Show(&m_PricePanel, upgrade.cost > 0, upgrade.cost, upgrade.premiumCost > 0,
                                     upgrade.premiumCost, ShopPricePanel::kUpgrade, false, upgrade.importTime,
                                     upgrade.importTime > 0.0f);
            }
        }
    }
    // Restarts the slide-in, so calling Show on a panel that is closing would open it again.
    m_Phase = 0;
}

// While the state is inactive neither the phases nor the import watch advance. OnFrameTime runs
// before the switch, so a phase 4 it sets is acted on in the same frame.
int WeaponIncentiveState::Update()
{
    if (!m_bActive)
        return 1;
    OnFrameTime();
    KestSceneNode* page = m_Page.Get();
    // Null when the page is missing or of another type. The waiting phases then pass without a
    // transition, so the panel can still open and close.
    PanelSizeTransitionNode* panel =
        page && page->GetType() && *page->GetType() == *PanelSizeTransitionNode::StaticType()
            ? static_cast<PanelSizeTransitionNode*>(page)
            : nullptr;
    switch (m_Phase)
    {
    case 0:
        if (panel)
            panel->Start(1, 0);
        if (cGameBase* game = GetGame())
        {
            if (KestNode* hud = game->GetCurrentLevelHud())
            {
                static const TypeName s_Message("DisplayCoinAndContinueTotal");
                hud->HandleMessage(StaticType(), &s_Message.id);
            }
        }
        PlayUISound(cGameBase::kSoundSlideInCounter);
        m_Phase = 1;
        return 1;
    case 1:
        if (!panel || panel->IsIn())
            m_Phase = 2;
        return 1;
    // One more frame passes after the slide-in before presses are accepted.
    case 2:
        m_Phase = 3;
        return 1;
    // Left only through a press or through an import that OnFrameTime sees arrive.
    case 3:
        return 1;
    case 4:
        if (panel)
            panel->Start(0, 0);
        m_Phase = 5;
        // fall through
    case 5:
        if (!panel || panel->IsOut())
            m_Phase = 6;
        return 1;
    // Phase 7 is set before the front end is asked for, so a further Update lands in the default
    // case and does not ask twice.
    case 6:
        m_Phase = 7;
        if (cGameBase* game = GetGame())
            game->ReturnToFrontEnd(kFrontEndPage);
        return 0;
    default:
        return 0;
    }
}

// Replaces the full import time written by Show with the time that remains. The watch flags tell
// an import that has just ended from one that was never running when the panel was filled.
void WeaponIncentiveState::OnFrameTime()
{
    if (!m_WeaponInfo)
        return;
    InventoryItemWeapon* weapon = FindOwnedWeapon();
    if (!weapon)
        return;
    if (weapon->IsImporting())
    {
        ShopPricePanel::SetDeliveryTime(&m_PricePanel, weapon->GetImportTimeRemaining());
        return;
    }
    // The flag is cleared before closing; left set, it would put the phase back to 4 on each frame
    // and the slide-out would never finish.
    if (m_bWeaponImportWatch)
    {
        m_bWeaponImportWatch = false;
        m_Phase = 4;
        return;
    }
    const InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
    if (track && track->m_bImporting)
        ShopPricePanel::SetDeliveryTime(&m_PricePanel, track->GetImportTimeRemaining());
    else if (m_bUpgradeImportWatch)
    {
        m_bUpgradeImportWatch = false;
        m_Phase = 4;
    }
}

// Picks the transaction from what is owned now: rush the weapon's import, rush or buy the chosen
// upgrade, or buy the weapon. A result other than 1 leaves the phase alone, so the player can
// press again.
void WeaponIncentiveState::Pay(bool premium)
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = Inventory();
    if (!game || !inventory || !inventory->GetCategory(kWeaponsCategory))
        return;
    InventoryItemWeapon* weapon = FindOwnedWeapon();
    if (weapon && weapon->IsImporting())
    {
        ShopItem* item = FindShopItem();
        if (item && inventory->FinishImportNow(item, kLocation, premium) == 1)
        {
            game->CancelLocalNotification(MakeImportNotificationId(item).c_str());
            m_Phase = 4;
        }
        return;
    }
    if (weapon)
    {
        InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
        if (!track)
            return;
        if (track->m_bImporting)
        {
            // The id is built while the track still describes the running import; the notification
            // is cancelled only once the payment went through.
            const std::string id = MakeUpgradeImportNotificationId(weapon, track);
            if (weapon->FinishUpgradeNow(m_ChosenStat, kLocation, premium) == 1)
            {
                game->CancelLocalNotification(id.c_str());
                m_Phase = 4;
            }
            return;
        }
        if (weapon->BuyUpgrade(m_ChosenStat, kLocation, premium) != 1)
            return;
        m_Phase = 4;
        // Buying may start an import on this same track. Only then are a notification and a pop-up
        // needed; otherwise the panel just closes.
        if (track->m_bImporting)
        {
            ScheduleUpgradeImportNotification(weapon, track);
            PushImportPopUp(nullptr, weapon, track);
        }
        return;
    }
    ShopItem* item = FindShopItem();
    if (!item || inventory->BuyItem(kWeaponsCategory, item, kLocation, premium, false) != 1)
        return;
    m_Phase = 4;
    if (item->m_ImportTime > 0.0f)
    {
        ScheduleItemImportNotification(item);
        // The pop-up needs the owned inventory item, not the shop item, so it is looked up after
        // the purchase.
        if (InventoryItem* owned = inventory->FindItem(item->GetNameId()))
            PushImportPopUp(owned, nullptr, nullptr);
    }
}

int WeaponIncentiveState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        // No frame number reaches this value, which blocks presses until reactivation.
        // Reactivation then sets the next frame, so a press arriving in the same frame is ignored.
        m_InputFrame = 0x7FFFFFFF;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_InputFrame = EngineFrame() + 1;
        // Returning from a pop-up must not refill the panel: Show would reset the phase 4 set by
        // Pay and offer the weapon again.
        if (!m_bDeactivated)
            Show();
        m_bDeactivated = false;
    }
    else if (sender && message && *message == ButtonDownMessageId() && m_Phase == 3 && EngineFrame() >= m_InputFrame)
    {
        if (*sender == kNo)
        {
            m_Phase = 4;
        }
        else if ((*sender == kGold || *sender == kCash) && m_WeaponInfo)
        {
            if (cGameBase* game = GetGame())
                game->PlayButtonSound(*sender);
            Pay(*sender == kGold);
        }
    }
    return GameState::HandleMessage(sender, message);
}
