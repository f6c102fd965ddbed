/*
 * Runs the shop screen that pages through one category's weapons and sells weapons, upgrades and
 * early deliveries, along with its price panel and the helpers for prices, list building and
 * import notifications. Setup binds the layout, then Build fills rows, list and dots and ends in
 * ShowSelected, which redraws from m_SelectedIndex and m_SelectedUpgrade. Pay buttons go through
 * HandleMessage to Pay, which changes the inventory and calls Refresh. Time messages drive the
 * delivery countdown, and Update reads swipes. m_OwnedIndexes holds positions in m_Weapons, so
 * both must come from the same CollectCategoryWeapons call.
 */
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"  // Required for: FormatGroupedInteger
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Platform/PlatformContentPlacements.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace ScreenSupport;
using namespace WeaponShopSupport;

namespace
{
const TypeId kTitl('t', 'i', 't', 'l');
const TypeId kImpo('i', 'm', 'p', 'o');
const TypeId kTim1('t', 'i', 'm', '1');
const TypeId kTim2('t', 'i', 'm', '2');
// Used both as the names of layout nodes and as the senders HandleMessage recognises for the pay
// buttons, so a renamed node would also stop paying in that currency.
const TypeId kCash('c', 'a', 's', 'h');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kBoth('b', 'o', 't', 'h');
const TypeId kIcon('i', 'c', 'o', 'n');
const TypeId kAmou('a', 'm', 'o', 'u');
const char* const kDeliveryTime = "DELIVERY TIME";
const char* const kImportRequest = "to let you know when imports complete";

// Binds the nodes of one offer. A dual offer looks up both a cash and a gold button below its
// node; a single offer binds one of them, chosen by the node's own name, and the other currency's
// references get nothing to show.
void BindOffer(ShopPricePanel::Offer* offer, KestSceneNode* node, bool dual)
{
    offer->node.Set(node);
    offer->title.Set(Child(node, kTitl));
    KestSceneNode* cash = dual || !node ? Child(node, kCash) : nullptr;
    KestSceneNode* gold = dual || !node ? Child(node, kGold) : nullptr;
    if (!dual && node)
    {
        // A single offer holds the one button of its own currency.
        if (node->GetName() == kCash)
            cash = Child(node, kCash);
        else
            gold = Child(node, kGold);
    }
    offer->cashIcon.Set(Child(cash, kIcon));
    offer->cashAmount.Set(Child(cash, kAmou));
    offer->goldIcon.Set(Child(gold, kIcon));
    offer->goldAmount.Set(Child(gold, kAmou));
}

// Writes an amount beside its currency icon, preferring grouped digits and falling back to plain
// ones when the grouped form cannot be written.
void ShowAmount(KestSceneNode* icon, KestSceneNode* amount, int32_t value)
{
    if (!amount)
        return;
    char text[32];
    // A false result means the buffer holds no usable grouped text, so the plain decimal form is
    // written over it.
    if (!FormatGroupedInteger(text, sizeof(text), value))
        std::snprintf(text, sizeof(text), "%d", value);
    // Without a drawable icon the amount is written where the text stands.
    if (!icon || !KestFontHandleBase::SetTextWithIcon(0.0f, 4.0f, icon, amount, "%s", text))
        KestFontHandleBase::SetText(amount, "%s", text);
}

/// The amount on its pay button; the button is drawn as unavailable while the player's
/// balance in that currency falls short of it (the press then buys nothing).
void ShowPrice(KestSceneNode* icon, KestSceneNode* amount, int32_t value, bool premium)
{
    ShowAmount(icon, amount, value);
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    // Without an inventory the balance counts as -1, so even a price of 0 is drawn as unavailable.
    const int32_t balance = !inventory ? -1 : (premium ? inventory->GetPremiumCurrency() : inventory->GetCoins());
    // The button is the parent of the amount text, because BindOffer looked the amount up directly
    // below the button. A balance equal to the price is enough: 500 coins against a price of 500
    // stays available.
    ShowAvailable(amount ? amount->GetParent() : nullptr, balance >= value);
}
} // namespace

// ---------------------------------------------------------------------------
// Weapon prices and lists
// ---------------------------------------------------------------------------

ShopItem* FindWeaponShopItem(const WeaponInfo* weapon, bool weaponItemsOnly)
{
    // Searches the shop categories in order and lets the first one that holds the weapon's
    // identifier decide. Returns null without a game, without a weapon or when no category sells
    // it.
    cGameBase* game = GetGame();
    if (!game || !weapon)
        return nullptr;
    Shop& shop = game->GetShop();
    for (int i = 0; i < PlayerInventory::kCategoryCount; ++i)
    {
        ShopCategory* category = shop.GetCategory(i);
        ShopItem* item = category ? category->FindItem(weapon->m_Identifier.id, 1) : nullptr;
        if (!item)
            continue;
        // A first hit of another item type ends the search with null; later categories are not
        // tried for a weapon item of the same name.
        if (weaponItemsOnly && !NodeCast<ShopItemWeapon>(item))
            return nullptr;
        return item;
    }
    return nullptr;
}

// Sort key of the weapon list. A weapon without a weapon shop item counts as 0 and therefore sorts
// ahead of those with a positive price.
float GetWeaponShopPrice(const WeaponInfo* weapon)
{
    const ShopItem* item = FindWeaponShopItem(weapon, true);
    return item ? GetShopItemPrice(item) : 0.0f;
}

// Strict less-than on the price, so two equally priced weapons compare false both ways, as sorting
// requires. Each call makes two shop lookups, the cost CollectCategoryWeapons avoids by storing
// the price beside the weapon.
bool CompareWeaponInfoByPrice(const WeaponInfo* a, const WeaponInfo* b)
{
    return GetWeaponShopPrice(a) < GetWeaponShopPrice(b);
}

// Finds the player's item by the weapon's identifier. The item found can have a count below one or
// still be importing, so code that needs a usable weapon has to test both, as
// CollectCategoryWeapons does.
InventoryItemWeapon* FindOwnedWeaponItem(const WeaponInfo* weapon)
{
    return weapon ? FindPlayerWeaponByName(weapon->m_Identifier.id) : nullptr;
}

// Fills the list for one category in ascending price order and notes which positions the player
// owns. Both output vectors are cleared first. For example, prices 300, 100 and 200 come out as
// 100, 200, 300, and owning the first and last of these gives the owned positions 0 and 2.
void CollectCategoryWeapons(const std::string& category, bool ownedOnly, std::vector<WeaponInfo*>* weapons,
                            std::vector<uint32_t>* ownedIndexes)
{
    weapons->clear();
    ownedIndexes->clear();
    std::vector<WeaponInfo*> catalogue;
    GetInventoryWeaponCatalogue()->GetWeapons(&catalogue);
    for (WeaponInfo* weapon : catalogue)
    {
        const char* name = weapon ? weapon->GetCategoryName() : nullptr;
        // Weapons without a category name are left out, and the name has to match exactly,
        // including upper and lower case.
        if (!name || category != name)
            continue;
        // The same three conditions are used for the owned positions below, so with ownedOnly set
        // every listed weapon is also an owned one.
        if (ownedOnly)
        {
            InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
            if (!item || item->GetItemCount() < 1 || item->IsImporting())
                continue;
        }
        weapons->push_back(weapon);
    }
    // Prices are looked up once per weapon, not once per comparison.
    std::vector<std::pair<float, WeaponInfo*>> priced;
    priced.reserve(weapons->size());
    for (WeaponInfo* weapon : *weapons)
        priced.push_back(std::make_pair(GetWeaponShopPrice(weapon), weapon));
    // Only the price is compared, and std::sort is not stable, so the order among equally priced
    // weapons is not fixed.
    std::sort(priced.begin(), priced.end(),
              [](const std::pair<float, WeaponInfo*>& a, const std::pair<float, WeaponInfo*>& b) {
                  return a.first < b.first;
              });
    for (size_t i = 0; i < priced.size(); ++i)
        (*weapons)[i] = priced[i].second;
    // Has to run after the sort, because the stored values are positions in the final order. The
    // loop ascends, so the last entry is the dearest owned weapon, which Build relies on. A weapon
    // still importing is not counted as owned.
    for (size_t i = 0; i < weapons->size(); ++i)
    {
        InventoryItemWeapon* item = FindOwnedWeaponItem((*weapons)[i]);
        if (item && item->GetItemCount() > 0 && !item->IsImporting())
            ownedIndexes->push_back(uint32_t(i));
    }
}

// The notification is scheduled and cancelled under this same id, so both sides must build it
// here. Without a shop item the id is empty.
std::string MakeImportNotificationId(const ShopItem* shopItem)
{
    return shopItem ? std::string("import.") + shopItem->GetItemName() : std::string();
}

// Builds "import.", the item name, the track name and the level, joined by dots, so that each
// track and level of a weapon has its own notification. Without a track the id ends after the item
// part.
std::string MakeUpgradeImportNotificationId(const InventoryItemWeapon* weapon, const InventoryItemUpgrade* track)
{
    std::string id = "import.";
    const ShopItem* shopItem = weapon ? weapon->GetShopItem() : nullptr;
    if (shopItem)
        id += std::string(shopItem->GetItemName()) + ".";
    if (!track)
        return id;
    id += track->m_TrackName ? track->m_TrackName : "";
    int32_t level = track->m_UpgradeIndex;
    // An importing track with a negative index is numbered 0, so an index of -1 gives the ending
    // ".0" while an index of 2 gives ".2".
    if (track->m_bImporting && level < 0)
        level = 0;
    char digits[16];
    std::snprintf(digits, sizeof(digits), ".%d", level);
    return id + digits;
}

// Adds seconds through the local calendar form and lets mktime carry the overflow: 90 seconds
// added to 10:00:30 makes second 120, which becomes 10:02:00. Fractions of a second are dropped.
time_t AddSecondsToCalendarTime(time_t now, double seconds)
{
    struct tm local;
    if (!localtime_r(&now, &local))
        return now + time_t(seconds);
    local.tm_sec += int(seconds);
    const time_t when = mktime(&local);
    // mktime reports failure as -1; plain addition then takes its place, as it does when the local
    // time cannot be obtained.
    return when == time_t(-1) ? now + time_t(seconds) : when;
}

// Announces the end of a weapon's import. The end is counted as the full import time from now, so
// this has to be called when the import starts; an item with no import time arrives at once and
// gets no notification.
void ScheduleItemImportNotification(const ShopItem* shopItem)
{
    cGameBase* game = GetGame();
    if (!game || !shopItem || shopItem->m_ImportTime == 0.0f)
        return;
    KestString title;
    shopItem->GetDisplayTitle(&title);
    const std::string text = std::string("Your ") + title.CStr() + " has finished importing!";
    game->ScheduleLocalNotification(MakeImportNotificationId(shopItem).c_str(), kImportRequest, text.c_str(),
                                    AddSecondsToCalendarTime(game->GetCurrentTime(), shopItem->m_ImportTime));
}

// Announces the end of an upgrade's import. It counts from the time remaining on the track, not
// from a full duration, and does nothing unless the track is importing, so the purchase has to
// come first.
void ScheduleUpgradeImportNotification(InventoryItemWeapon* weapon, InventoryItemUpgrade* track)
{
    cGameBase* game = GetGame();
    if (!game || !weapon || !track || !track->m_bImporting)
        return;
    std::string what;
    if (const ShopItem* shopItem = weapon->GetShopItem())
    {
        KestString title;
        shopItem->GetDisplayTitle(&title);
        what = title.CStr();
    }
    // The separating space is added only when there is a title, which gives "Your <title> <stat>
    // upgrade has finished importing!" or, without a shop item, the same sentence starting at the
    // stat.
    if (!what.empty())
        what += " ";
    const char* stat = track->GetStatName();
    what += std::string(stat ? stat : "") + " upgrade";
    const std::string text = "Your " + what + " has finished importing!";
    game->ScheduleLocalNotification(MakeUpgradeImportNotificationId(weapon, track).c_str(), kImportRequest,
                                    text.c_str(),
                                    AddSecondsToCalendarTime(game->GetCurrentTime(), track->GetImportTimeRemaining()));
}

// ---------------------------------------------------------------------------
// ShopPricePanel
// ---------------------------------------------------------------------------

void ShopPricePanel::Bind(ShopPricePanel* panel, KestSceneNode* purchaseNode)
{
    // Leaves the panel as it was when there is no purchase node, which is why BindLayout resets
    // its panel before calling this.
    if (!panel || !purchaseNode)
        return;
    panel->root.Set(purchaseNode);
    panel->title.Set(Child(purchaseNode, kTitl));
    KestSceneNode* box = Child(purchaseNode, kImpo);
    panel->importBox.Set(box);
    panel->importTitle.Set(Child(box, kTim1));
    panel->importTime.Set(Child(box, kTim2));
    BindOffer(&panel->cash, Child(purchaseNode, kCash), false);
    BindOffer(&panel->gold, Child(purchaseNode, kGold), false);
    BindOffer(&panel->both, Child(purchaseNode, kBoth), true);
}

// Splits a duration into whole hours, minutes and seconds, dropping fractions. For 3725 seconds
// there are 62 whole minutes, hence 1 hour; 62 less 60 leaves 2 minutes, and 3725 - 120 - 3600
// leaves 5 seconds, shown as 01:02:05.
void ShopPricePanel::SplitTime(float seconds, int* hours, int* minutes, int* secs)
{
    const double t = seconds;
    const double h = std::trunc(std::trunc(t / 60.0) / 60.0);
    const double m = std::trunc(t / 60.0 - 60.0 * h);
    const double s = std::trunc(t - 60.0 * m - 3600.0 * h);
    *hours = int(h);
    *minutes = int(m);
    *secs = int(s);
}

// Sets the whole panel for one situation: heading, delivery box and at most one of the three
// offers. A price is shown only if its has flag is set, and with neither flag the panel is
// switched off. While importing is set, seconds and showTime have no effect.
void ShopPricePanel::Show(ShopPricePanel* panel, bool hasCash, int32_t cash, bool hasGold, int32_t gold, int kind,
                          bool importing, float seconds, bool showTime)
{
    if (!panel)
        return;
    // The root is switched on and the three offers off before anything is chosen, so an offer left
    // over from the previously selected weapon cannot stay visible next to the new one.
    SetPlaying(panel->root.Get(), true);
    SetPlaying(panel->cash.node.Get(), false);
    SetPlaying(panel->gold.node.Get(), false);
    SetPlaying(panel->both.node.Get(), false);

    if (KestSceneNode* box = panel->importBox.Get())
    {
        if (importing)
        {
            box->Play();
            // Only the heading is written here; the running time is filled in by SetDeliveryTime
            // when the next time message arrives.
            KestFontHandleBase::SetText(panel->importTitle.Get(), "%s", kDeliveryTime);
        }
        else if (showTime)
        {
            box->Play();
            int h = 0, m = 0, s = 0;
            SplitTime(seconds, &h, &m, &s);
            // Before a purchase this is a fixed preview of how long the delivery would take, and
            // nothing counts it down.
            KestFontHandleBase::SetText(panel->importTime.Get(), "%s : %02d:%02d:%02d", kDeliveryTime, h, m, s);
        }
        else
        {
            box->Pause();
        }
    }

    // Every kind other than kImporting and kUpgrade is headed as a purchase.
    KestFontHandleBase::SetText(panel->title.Get(), "%s",
                                kind == kImporting ? "IMPORTING" : (kind == kUpgrade ? "UPGRADE" : "PURCHASE"));

    // With two currencies the dual offer replaces both single ones, so the function returns before
    // the single offers are considered.
    if (hasCash && hasGold)
    {
        SetPlaying(panel->both.node.Get(), true);
        KestFontHandleBase::SetText(panel->both.title.Get(), "%s", importing ? "GET NOW?" : "BUY NOW!?");
        ShowPrice(panel->both.cashIcon.Get(), panel->both.cashAmount.Get(), cash, false);
        ShowPrice(panel->both.goldIcon.Get(), panel->both.goldAmount.Get(), gold, true);
        return;
    }
    const char* offerText = importing ? "GET NOW!" : "BUY NOW!";
    if (hasCash)
    {
        SetPlaying(panel->cash.node.Get(), true);
        KestFontHandleBase::SetText(panel->cash.title.Get(), "%s", offerText);
        ShowPrice(panel->cash.cashIcon.Get(), panel->cash.cashAmount.Get(), cash, false);
    }
    else if (hasGold)
    {
        SetPlaying(panel->gold.node.Get(), true);
        KestFontHandleBase::SetText(panel->gold.title.Get(), "%s", offerText);
        ShowPrice(panel->gold.goldIcon.Get(), panel->gold.goldAmount.Get(), gold, true);
    }
    else
    {
        // Nothing is for sale, as with a fully upgraded track, so the root switched on above goes
        // off again.
        SetPlaying(panel->root.Get(), false);
    }
}

// Rewrites just the time text, in the same format as Show, so the countdown can run without
// redrawing prices and offers.
void ShopPricePanel::SetDeliveryTime(ShopPricePanel* panel, float seconds)
{
    if (!panel || !panel->importTime.Get())
        return;
    int h = 0, m = 0, s = 0;
    SplitTime(seconds, &h, &m, &s);
    char text[64];
    std::snprintf(text, sizeof(text), "%s : %02d:%02d:%02d", kDeliveryTime, h, m, s);
    KestFontHandleBase::SetText(panel->importTime.Get(), "%s", text);
}

// ---------------------------------------------------------------------------
// WeaponShopWithUpgradeState
// ---------------------------------------------------------------------------

const TypeName& WeaponShopWithUpgradeState::StaticTypeName()
{
    static const TypeName s_Type("WeaponShopWithUpgradeState");
    return s_Type;
}

// The input frame starts at -1, which counts as open; Build moves it forward. The timer is bound
// to this object, so the destructor has to unbind it before the memory goes away.
WeaponShopWithUpgradeState::WeaponShopWithUpgradeState()
    : GameState("WeaponShopWithUpgradeState"), m_Anchors(this, 0.3075f, 0.8f), m_SelectedUpgrade(0),
      m_bUpgradeImporting(false), m_ContentPlacement("weapon_store"), m_bBlocksLowerStates(true), m_bFinished(false),
      m_CategoryWeaponCount(0), m_SelectedIndex(0), m_bWasImporting(false), m_InputFrame(-1), m_bOwnedOnly(false),
      m_SlotKind(0), m_bDeactivated(false), m_PreselectedItem(nullptr), m_bTutorialShown(false), m_SwipeState(0),
      m_SwipeStartX(0.0f)
{
    // BindLayout writes the position only if the layout has a dot grid, so it needs a defined
    // start value.
    for (float& v : m_DotGridPosition)
        v = 0.0f;
    m_Timer.BindEngineTimer(2, this);
}

WeaponShopWithUpgradeState::~WeaponShopWithUpgradeState() { m_Timer.Unbind(); }

// Stores the request, loads the layout, binds its nodes and builds the page, in that order, since
// each step reads what the one before it left. A null category becomes an empty one, and a null
// preselected item leaves the choice of weapon to Build.
int WeaponShopWithUpgradeState::Setup(const char* category, bool ownedOnly, int slotKind,
                                      InventoryItem* preselectedItem)
{
    m_Category = category ? category : "";
    m_bOwnedOnly = ownedOnly;
    m_SlotKind = slotKind;
    m_PreselectedItem = preselectedItem;
    cGameBase* game = GetGame();
    m_CategoryWeaponCount = game ? game->GetShop().CountWeaponsInCategory(m_Category.c_str()) : 0;
    m_Anchors.Load("UI/WeaponShopWithUpgradeState/", 1, HudCamera(), 0);
    BindLayout();
    m_bActive = true;
    Build();
    return 1;
}

// Looks up the nodes of the loaded layout. Panels and grids are looked up by type as well as by
// name, because later code casts them with static_cast and no further check.
void WeaponShopWithUpgradeState::BindLayout()
{
    KestSceneNode* middle = m_Anchors.FindAnchor(2, 1);
    KestSceneNode* item = Child(middle, TypeId('i', 't', 'e', 'm'));
    m_SlotPanel.Set(Child(item, TypeId('w', 'e', 'a', 'p'), *WeaponSlotPanel::StaticType()));
    m_StatsPanel.Set(Child(item, TypeId('s', 't', 'a', 't'), *WeaponStatsPanel::StaticType()));
    KestSceneNode* panel = Child(item, TypeId('u', 'p', 'a', 'n'));
    m_Title.Set(Child(panel, kTitl));
    m_Subtitle.Set(Child(panel, TypeId('s', 't', 'i', 't')));
    m_FullyUpgradedText.Set(Child(panel, TypeId('f', 'u', 'l', 'l')));
    m_UpgradePicture.Set(Child(panel, TypeId('g', 'r', 'a', 'p')));
    m_WeaponBox.Set(Child(panel, TypeId('w', 'b', 'o', 'x')));
    // Bind returns early when the purchase node is absent, so the reset keeps references from an
    // earlier layout from surviving.
    m_PricePanel = ShopPricePanel();
    ShopPricePanel::Bind(&m_PricePanel, Child(panel, TypeId('p', 'u', 'r', 'c')));
    KestSceneNode* dots = Child(middle, TypeId('p', 'd', 'o', 't'), *KestGridNode::StaticType());
    m_DotGrid.Set(dots);
    m_DotTemplate.Set(Child(dots, TypeId('i', 't', 'e', 'm')));
    // Remembers where the layout put the dots. Build centres them relative to this point, so
    // repeated builds do not push the grid further aside.
    if (dots)
        dots->GetPosition(m_DotGridPosition[0], m_DotGridPosition[1], m_DotGridPosition[2]);

    KestSceneNode* bottom = m_Anchors.FindAnchor(2, 2);
    SlideTransitionNode* slider = NodeCast<SlideTransitionNode>(Child(bottom, TypeId('s', 'l', 'i', 'd')));
    m_UpgradeSlider.Set(slider);
    if (slider)
        slider->Start(TransitionNode::kDirectionOut, 1);
    KestSceneNode* grid = Child(slider, TypeId('u', 'c', 'a', 't'), *KestGridNode::StaticType());
    m_UpgradeGrid.Set(grid);
    m_UpgradeRowTemplate.Set(Child(grid, TypeId('i', 't', 'e', 'm')));
}

// Fills the page from scratch: upgrade rows, weapon list, initial selection and page dots. Unlike
// Refresh it chooses the selection anew and resets the swipe and tutorial flags, so a selection
// made by the player is lost.
void WeaponShopWithUpgradeState::Build()
{
    m_Anchors.PlayAnchors();
    m_PageDots.clear();

    // Upgrade rows from the row template.
    m_UpgradeRows.clear();
    KestSceneNode* rowTemplate = m_UpgradeRowTemplate.Get();
    if (rowTemplate)
    {
        // The template is taken out of the grid before the grid is emptied, so it is not removed
        // with the old rows and can be copied again by a later Build.
        rowTemplate->SetParent(nullptr);
        rowTemplate->Pause();
    }
    if (KestSceneNode* grid = m_UpgradeGrid.Get())
    {
        grid->RemoveAllChildren();
        if (rowTemplate)
        {
            const IndexedWeaponStatLabel* rows = GetWeaponShopStatLabels(nullptr);
            for (int i = 0; i < kWeaponShopUpgradeRowCount; ++i)
            {
                KestStrongRef<KestSceneNode> copy = rowTemplate->Copy();
                if (!copy.Get())
                    continue;
                KestButton::AssignCamera(copy.Get(), HudCamera());
                UpgradeRow row;
                KestSceneNode* button = Child(copy.Get(), TypeId('b', 'u', 't', 't'));
                // Each button takes the id of its stat as its name, and HandleMessage compares the
                // sender with the same table to find the row that was pressed.
                if (button)
                    button->SetName(rows[i].stat);
                row.button.Set(button);
                row.title.Set(Child(button, kTitl));
                KestFontHandleBase::SetText(row.title.Get(), "%s", rows[i].label);
                row.idle.Set(Child(button, TypeId('s', 'i', 'd', 'l')));
                row.selected.Set(Child(button, TypeId('s', 's', 'e', 'l')));
                m_UpgradeRows.push_back(row);
                copy->Play();
                copy->SetParent(grid);
            }
            CentreGrid(grid);
        }
    }

    CollectCategoryWeapons(m_Category, m_bOwnedOnly, &m_Weapons, &m_OwnedIndexes);
    // The list ascends in price, so the last owned position is the dearest weapon the player has:
    // owned positions 0 and 2 select 2. With nothing owned the cheapest weapon is shown.
    m_SelectedIndex = m_OwnedIndexes.empty() ? 0 : int32_t(m_OwnedIndexes.back());
    if (m_PreselectedItem)
    {
        // A preselected item overrides the choice above when it is in the list; otherwise that
        // choice stands.
        for (size_t i = 0; i < m_Weapons.size(); ++i)
            if (m_Weapons[i]->m_Identifier.id == m_PreselectedItem->GetNameId())
                m_SelectedIndex = int32_t(i);
    }

    // Page dots, one per listed weapon.
    KestSceneNode* dotGrid = m_DotGrid.Get();
    KestSceneNode* dotTemplate = m_DotTemplate.Get();
    if (dotGrid && dotTemplate)
    {
        // Detached before the grid is emptied, for the same reason as the row template.
        dotTemplate->SetParent(nullptr);
        dotGrid->RemoveAllChildren();
        for (size_t i = 0; i < m_Weapons.size(); ++i)
        {
            KestStrongRef<KestSceneNode> copy = dotTemplate->Copy();
            if (!copy.Get())
                continue;
            PageDot dot;
            dot.idle.Set(Child(copy.Get(), TypeId('d', 'e', 'f', 'a')));
            dot.selected.Set(Child(copy.Get(), TypeId('s', 'e', 'l', 'e')));
            m_PageDots.push_back(dot);
            copy->Play();
            copy->SetParent(dotGrid);
        }
        // The cast relies on BindLayout having asked for a grid node.
        const Vector3& spacing = static_cast<KestGridNode*>(dotGrid)->GetSpacing();
        const float n = float(dotGrid->GetChildCount());
        // Shifts the grid by half its extent so that the dots sit around the layout position. With
        // 5 dots spaced 20 apart the shift is 10 - 50 = -40, half of the 80 between the first and
        // last dot; a single dot is not moved.
        dotGrid->SetPosition(m_DotGridPosition[0] + spacing.x * 0.5f - spacing.x * n * 0.5f,
                             m_DotGridPosition[1] + spacing.y * 0.5f - spacing.y * n * 0.5f,
                             m_DotGridPosition[2] + spacing.z * 0.5f - spacing.z * n * 0.5f);
        dotTemplate->Pause();
    }

    ShowSelected();
    m_bBlocksLowerStates = true;
    // Buttons are accepted from the next frame on, so a press handled in the same frame as the
    // build does not act on the new page. Built in frame 100, the page opens in frame 101.
    m_InputFrame = EngineFrame() + 1;
    m_bTutorialShown = false;
    m_SwipeState = 0;
    GetKestContentService().PreloadContent(m_ContentPlacement.c_str());
}

// Redraws everything that depends on the selected weapon and upgrade row. There are three views:
// upgrades for an owned and received weapon, early delivery for one that is importing, and
// purchase for the rest. It also records in the two importing flags what is on screen, so that the
// time message can tell when an import has ended.
void WeaponShopWithUpgradeState::ShowSelected()
{
    m_bUpgradeImporting = false;
    WeaponInfo* weapon =
        m_SelectedIndex >= 0 && size_t(m_SelectedIndex) < m_Weapons.size() ? m_Weapons[m_SelectedIndex] : nullptr;
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    // An inventory record with a count below one is treated as no weapon at all, which leads to
    // the purchase view.
    if (item && item->GetItemCount() < 1)
        item = nullptr;
    // The picture is read from a file into this node, so the previous weapon's picture has to be
    // removed first or both would be there.
    if (KestSceneNode* picture = m_UpgradePicture.Get())
        picture->RemoveAllChildren();
    SetPlaying(m_FullyUpgradedText.Get(), false);
    SetPlaying(m_WeaponBox.Get(), false);

    // An empty list shows nothing.
    const bool upgradeView = weapon && item && !item->IsImporting();
    if (weapon && m_SlotPanel.Get())
    {
        // m_OwnedIndexes leaves out importing weapons, so the slot panel gets owned as false for
        // them even though an item is passed.
        const bool owned = std::find(m_OwnedIndexes.begin(), m_OwnedIndexes.end(), uint32_t(m_SelectedIndex)) !=
                           m_OwnedIndexes.end();
        static_cast<WeaponSlotPanel*>(m_SlotPanel.Get())
            ->Setup(weapon, item, ComputeSlotPanelMode(owned, m_SlotKind, item), m_SlotKind == 1 ? "PRIMARY" : "SECONDARY");
        if (m_StatsPanel.Get())
            static_cast<WeaponStatsPanel*>(m_StatsPanel.Get())->Setup(weapon, item, 6);
        m_bWasImporting = false;

        if (upgradeView)
        {
            const IndexedWeaponStatLabel* row =
                m_SelectedUpgrade >= 0 && m_SelectedUpgrade < kWeaponShopUpgradeRowCount
                    ? &GetWeaponShopStatLabels(nullptr)[m_SelectedUpgrade]
                    : nullptr;
            const std::string title = row ? std::string(row->label) + " UPGRADE" : std::string("UPGRADE");
            UpgradeDisplayInfo info;
            if (row)
                item->GetUpgradeInfo(row->index, &info);
            std::string displayName, picturePath;
            // The level is the index of the current upgrade, and the next one exists while level +
            // 1 is below the count. With 3 levels, level 1 leads to entry 2, and at level 2 the
            // test 3 < 3 fails and the fully upgraded text appears.
            const bool hasNext = row && info.level + 1 < info.levelCount;
            if (hasNext)
            {
                WeaponInfo::UpgradeList levels;
                weapon->GetUpgrades(row->index, &levels);
                const size_t next = size_t(info.level + 1);
                // The count came from the player's item and this list from the weapon, so the
                // index is checked again. If the entry is absent, the subtitle and the picture
                // stay empty.
                if (next < levels.size() && levels[next])
                {
                    displayName = levels[next]->m_DisplayName;
                    picturePath = levels[next]->m_SceneGraphPath;
                }
            }
            else
            {
                SetPlaying(m_FullyUpgradedText.Get(), true);
            }
            KestFontHandleBase::SetText(m_Title.Get(), "%s", title.c_str());
            KestFontHandleBase::SetText(m_Subtitle.Get(), "%s", displayName.c_str());
            if (KestSceneNode* picture = m_UpgradePicture.Get())
            {
                if (!picturePath.empty())
                {
                    XmlNodeReader reader;
                    reader.ReadFile(picturePath.c_str(), picture, nullptr);
                    picture->UpdateDepthSort();
                }
            }
            InventoryItemUpgrade* track = row ? item->GetTrack(row->index) : nullptr;
            // Checked before hasNext, so an upgrade under way keeps its early delivery price on
            // screen even when no further level follows it.
            if (track && track->m_bImporting)
            {
                m_bUpgradeImporting = true;
                ShopPricePanel::Show(&m_PricePanel, info.importCost > 0, info.importCost, info.importPremiumCost > 0,
                                     info.importPremiumCost, ShopPricePanel::kImporting, true, info.importTime,
                                     info.importTime > 0.0f);
            }
            else if (!hasNext)
            {
                // No currency is offered, which makes Show switch the price panel off.
                ShopPricePanel::Show(&m_PricePanel, false, 0, false, 0, ShopPricePanel::kUpgrade, false, 0.0f, false);
            }
            else
            {
                ShopPricePanel::Show(&m_PricePanel, info.cost > 0, info.cost, info.premiumCost > 0, info.premiumCost,
                                     ShopPricePanel::kUpgrade, false, info.importTime, info.importTime > 0.0f);
            }
        }
        else
        {
            // Purchases and imports show the prices of the shop item the pay buttons charge.
            const ShopPrices prices = GetShopPrices(FindWeaponShopItem(weapon, false));
            // In this branch an item can exist only because it is importing, so the other case is
            // a weapon the player does not have.
            const bool importing = item && item->IsImporting();
            SetPlaying(m_WeaponBox.Get(), true);
            if (importing)
            {
                KestFontHandleBase::SetText(m_Title.Get(), "%s", "WEAPON IMPORTING");
                KestFontHandleBase::SetText(m_Subtitle.Get(), "%s", "IMPORT IMMEDIATELY?");
                // Lets the time message notice the first moment the weapon is no longer importing
                // and redraw the page once.
                m_bWasImporting = true;
                ShopPricePanel::Show(&m_PricePanel, prices.importCost > 0, prices.importCost,
                                     prices.importPremiumCost > 0, prices.importPremiumCost, ShopPricePanel::kImporting,
                                     true, prices.importTime, true);
            }
            else
            {
                KestFontHandleBase::SetText(m_Title.Get(), "%s", "WEAPON PURCHASE");
                KestFontHandleBase::SetText(m_Subtitle.Get(), "%s", "");
                ShopPricePanel::Show(&m_PricePanel, prices.cost > 0, prices.cost, prices.premiumCost > 0,
                                     prices.premiumCost, ShopPricePanel::kPurchase, false, prices.importTime,
                                     prices.importTime > 0.0f);
            }
        }
    }

    // Upgrade rows slide in for an owned, received weapon.
    SlideTransitionNode* slider = static_cast<SlideTransitionNode*>(m_UpgradeSlider.Get());
    // The slider is started only when it is in or on its way in, so repeated redraws do not
    // restart a movement that is already going out. The opposite case below works the same way.
    if (!upgradeView)
    {
        if (slider && (slider->IsIn() || slider->IsTransitioningIn()))
            slider->Start(TransitionNode::kDirectionOut, 0);
    }
    else
    {
        if (slider && (slider->IsOut() || slider->IsTransitioningOut()))
            slider->Start(TransitionNode::kDirectionIn, 0);
        for (size_t i = 0; i < m_UpgradeRows.size(); ++i)
        {
            const bool selected = int32_t(i) == m_SelectedUpgrade;
            SetPlaying(m_UpgradeRows[i].selected.Get(), selected);
            SetPlaying(m_UpgradeRows[i].idle.Get(), !selected);
        }
    }

    for (size_t i = 0; i < m_PageDots.size(); ++i)
    {
        const bool selected = int32_t(i) == m_SelectedIndex;
        SetPlaying(m_PageDots[i].selected.Get(), selected);
        SetPlaying(m_PageDots[i].idle.Get(), !selected);
    }
}

// Brings the page up to date after a change in the inventory. The list is collected again because
// a purchase or a finished import changes the owned positions. The selection is kept by position,
// not by weapon, and input stays closed until the next frame.
void WeaponShopWithUpgradeState::Refresh()
{
    if (!m_bActive)
        return;
    CollectCategoryWeapons(m_Category, m_bOwnedOnly, &m_Weapons, &m_OwnedIndexes);
    // With ownedOnly the list can have become shorter: position 4 in a list that now has 3 weapons
    // moves to 2, and an empty list falls back to 0.
    if (m_SelectedIndex >= int32_t(m_Weapons.size()))
        m_SelectedIndex = m_Weapons.empty() ? 0 : int32_t(m_Weapons.size()) - 1;
    ShowSelected();
    m_InputFrame = EngineFrame() + 1;
}

// Moves the selection by one step and wraps around: with 3 weapons, +1 from position 2 gives 0 and
// -1 from 0 gives 2. A step beyond the ends lands on the opposite end and is not carried further.
void WeaponShopWithUpgradeState::ShowNext(int step)
{
    // The list can be shorter than the shop's count of the category: wrap at the list.
    const int32_t count = int32_t(m_Weapons.size());
    if (count == 0)
        return;
    PlayUISound(cGameBase::kSoundSlideSound);
    m_SelectedIndex += step;
    if (m_SelectedIndex >= count)
        m_SelectedIndex = 0;
    else if (m_SelectedIndex < 0)
        m_SelectedIndex = count - 1;
    ShowSelected();
}

// Deactivation sets the frame to INT_MAX, which keeps the buttons closed until a reactivation sets
// a near frame again.
bool WeaponShopWithUpgradeState::IsInputOpen() const { return EngineFrame() >= m_InputFrame; }

GameState* WeaponShopWithUpgradeState::CreateTutorialState(const char* path)
{
    return CreateShopTutorial(path);
}

GameState* WeaponShopWithUpgradeState::CreateCurrentWeaponsState(InventoryItem* item)
{
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    screen->Setup(false, 0, NodeCast<InventoryItemWeapon>(item));
    return screen;
}

// The track decides which import screen is built: with one, the screen is about that upgrade of
// the weapon; without one, it is about the item itself and the weapon argument is unused.
GameState* WeaponShopWithUpgradeState::CreateImportState(InventoryItem* item, InventoryItemWeapon* weapon,
                                                         InventoryItemUpgrade* track)
{
    InventoryItemImportState* state = new InventoryItemImportState();
    if (track)
        state->SetupUpgrade(weapon, track, false);
    else
        state->Setup(item, false);
    return state;
}

// Carries out what the price panel currently offers, working the case out again from the
// inventory: buy the weapon, finish its import, finish the upgrade's import, or buy the next
// upgrade. A purchase that fails returns before anything is redrawn, scheduled or cancelled.
void WeaponShopWithUpgradeState::Pay(bool gold)
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    WeaponInfo* weapon =
        m_SelectedIndex >= 0 && size_t(m_SelectedIndex) < m_Weapons.size() ? m_Weapons[m_SelectedIndex] : nullptr;
    if (!inventory || !weapon)
        return;
    ShopItem* shopItem = FindWeaponShopItem(weapon, false);
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    if (!item || item->GetItemCount() < 1)
    {
        if (!shopItem ||
            !inventory->BuyItem(PlayerInventory::kCategoryWeapons, shopItem, "WeaponShopWithUpgradeState", gold, false))
            return;
        Refresh();
        // An item without import time is usable at once and needs neither a notification nor the
        // import screen.
        if (shopItem->m_ImportTime != 0.0f)
        {
            ScheduleItemImportNotification(shopItem);
            // BuyItem reports only success, so the new inventory item is looked up by name to hand
            // it to the import screen.
            if (InventoryItem* bought = inventory->FindItem(shopItem->GetNameId()))
                PushAbove(this, CreateImportState(bought, nullptr, nullptr));
        }
        return;
    }
    if (item->IsImporting())
    {
        if (!shopItem || !inventory->FinishImportNow(shopItem, "WeaponShopWithUpgradeState", gold))
            return;
        Refresh();
        // The import has ended early; without this the notification would still appear at the time
        // first planned.
        game->CancelLocalNotification(MakeImportNotificationId(shopItem).c_str());
        return;
    }
    if (m_SelectedUpgrade < 0 || m_SelectedUpgrade >= kWeaponShopUpgradeRowCount)
        return;
    const int stat = GetWeaponShopStatLabels(nullptr)[m_SelectedUpgrade].index;
    InventoryItemUpgrade* track = item->GetTrack(stat);
    if (!track)
        return;
    if (track->m_bImporting)
    {
        // The id contains the track's level and importing state, both of which finishing can
        // change, so it is built beforehand to match the one used for scheduling.
        const std::string id = MakeUpgradeImportNotificationId(item, track);
        if (!item->FinishUpgradeNow(stat, "WeaponShopWithUpgradeState", gold))
            return;
        Refresh();
        game->CancelLocalNotification(id.c_str());
        return;
    }
    if (!item->BuyUpgrade(stat, "UpgradeWeaponState", gold))
        return;
    Refresh();
    // Whether the upgrade has a delivery time shows only after the purchase, in the track's
    // importing flag; one that arrives at once is already covered by Refresh.
    if (track->m_bImporting)
    {
        ScheduleUpgradeImportNotification(item, track);
        PushAbove(this, CreateImportState(item, item, track));
    }
}

// Handles pausing and resuming, the countdown and the buttons. The game's message filter comes
// first and can consume a message. State changes and time messages are also passed on to the base
// class, while handled buttons are not.
int WeaponShopWithUpgradeState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message))
        return 1;
    // The code below dereferences both pointers, so a message lacking either goes straight to the
    // base class.
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);

    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        // The paused nodes are recorded before the anchors are paused, since afterwards nodes that
        // were already paused could not be told from the rest. Reactivation goes the other way: it
        // plays the anchors first, then restores the record.
        CapturePausedNodes(this, &m_Anchors, &m_PausedNodes);
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return GameState::HandleMessage(sender, message);
    }
    if (IsGameStateReactivation(sender, message))
    {
        // Coming back from a screen above keeps the selection and only refreshes, which picks up
        // anything changed there. An activation with no deactivation before it builds the page
        // from scratch.
        if (m_bDeactivated)
        {
            m_Anchors.PlayAnchors();
            RestorePausedNodes(&m_PausedNodes);
            // Refresh sets the same value but returns early while the state is inactive, which
            // would leave input closed at INT_MAX.
            m_InputFrame = EngineFrame() + 1;
            Refresh();
        }
        else
        {
            Build();
        }
        m_bDeactivated = false;
        return GameState::HandleMessage(sender, message);
    }
    // Either advances the countdown of the running import or, when the one on screen has just
    // ended, redraws the page. The weapon's own import is tested first, because upgrades are shown
    // only after it has arrived.
    if (*message == TimeMessageId())
    {
        WeaponInfo* weapon =
            m_SelectedIndex >= 0 && size_t(m_SelectedIndex) < m_Weapons.size() ? m_Weapons[m_SelectedIndex] : nullptr;
        InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
        if (item && item->GetItemCount() > 0)
        {
            if (item->IsImporting())
            {
                ShopPricePanel::SetDeliveryTime(&m_PricePanel, item->GetImportTimeRemaining());
            }
            else if (m_bWasImporting)
            {
                // Cleared before the redraw, so the end of an import leads to one Refresh and not
                // to one with each time message.
                m_bWasImporting = false;
                Refresh();
            }
            else if (m_SelectedUpgrade >= 0 && m_SelectedUpgrade < kWeaponShopUpgradeRowCount)
            {
                InventoryItemUpgrade* track = item->GetTrack(GetWeaponShopStatLabels(nullptr)[m_SelectedUpgrade].index);
                if (track && track->m_bImporting)
                {
                    ShopPricePanel::SetDeliveryTime(&m_PricePanel, track->GetImportTimeRemaining());
                }
                else if (m_bUpgradeImporting)
                {
                    // Works like the weapon flag above: ShowSelected set it while the upgrade was
                    // importing, and it now marks that import as finished.
                    m_bUpgradeImporting = false;
                    Refresh();
                }
            }
        }
        return GameState::HandleMessage(sender, message);
    }
    // Upgrade rows react when the button is released, the other buttons when it is pressed down.
    if (*message == ButtonReleaseMessageId() && IsInputOpen())
    {
        const IndexedWeaponStatLabel* rows = GetWeaponShopStatLabels(nullptr);
        for (int i = 0; i < kWeaponShopUpgradeRowCount; ++i)
        {
            if (*sender == rows[i].stat)
            {
                PlayButtonSound(*sender);
                m_SelectedUpgrade = i;
                Refresh();
                return 1;
            }
        }
    }
    if (*message == ButtonDownMessageId() && IsInputOpen())
    {
        const TypeId s = *sender;
        const bool known = s == TypeId('m', 'w', 'e', 'a') || s == TypeId('u', 'p', 'g', 'r') ||
                           s == TypeId('e', 'p', 'r', 'i') || s == TypeId('e', 'q', 'u', 'i') ||
                           s == TypeId('e', 's', 'e', 'c') || s == TypeId('s', 't', 'p', 'r') ||
                           s == TypeId('s', 't', 's', 'e') || s == TypeId('b', 'a', 'c', 'k') || s == kCash ||
                           s == kGold;
        // Senders outside this set go on to the base class without a click sound.
        if (known)
        {
            PlayButtonSound(*sender);
            WeaponInfo* weapon = m_SelectedIndex >= 0 && size_t(m_SelectedIndex) < m_Weapons.size()
                                     ? m_Weapons[m_SelectedIndex]
                                     : nullptr;
            if (s == kCash || s == kGold)
            {
                Pay(s == kGold);
                return 1;
            }
            if (s == TypeId('b', 'a', 'c', 'k'))
            {
                // Only marks the screen as done; Update reports it by returning 0.
                m_bFinished = true;
                return 1;
            }
            if (s == TypeId('m', 'w', 'e', 'a') || s == TypeId('u', 'p', 'g', 'r'))
            {
                InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
                // When this succeeds there is nothing to push; otherwise a new current-weapons
                // screen is placed above this one.
                if (CloseOntoCurrentWeapons(&m_bFinished, item))
                    return 1;
                PushAbove(this, CreateCurrentWeaponsState(item));
                return 1;
            }
            // The equip and swap buttons are what remains of the known set. After a successful
            // change the page is redrawn, because the slot panel's mode depends on what is
            // equipped.
            const int result = EquipOrSwap(s, FindOwnedWeaponItem(weapon));
            if (result)
                Refresh();
            return result;
        }
    }
    return GameState::HandleMessage(sender, message);
}

// Returns 0 once the screen is finished and 1 while it goes on. Each call looks after the extra
// content, the first-purchase tutorial and the swipe, in that order.
int WeaponShopWithUpgradeState::Update()
{
    if (m_bFinished)
        return 0;
    if (!m_bActive)
        return 1;
    cGameBase* game = GetGame();
    if (GetKestContentService().GetPlacementState(m_ContentPlacement.c_str()) == 2)
        GetKestContentService().RequestContent(m_ContentPlacement.c_str());

    // Once read to its end, the first-purchase tutorial stays away.
    if (!m_bTutorialShown && m_Category == "Machine Gun" && game &&
        !game->GetShop().FindFirstChoiceWeapon(m_Category.c_str()) && !game->FindTutorialState() &&
        !game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"))
    {
        if (GameState* tutorial = CreateTutorialState("Tutorials/FirstWeaponPurchase"))
        {
            // The flag is set only when a tutorial was really created, so a null result is tried
            // again in the next update.
            game->PushState(tutorial, kPlaceAbove, this);
            m_bTutorialShown = true;
        }
    }
    // Swipes are not read while a tutorial is open, including in the update that has just pushed
    // it, so a drag there does not change the weapon.
    if (game && game->FindTutorialState())
        return 1;

    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return 1;
    TouchRecord touch;
    io->GetTouch(&touch, 0);
    // State 0 waits for a touch, 1 follows it, and 2 waits for the release after a page has
    // turned. One drag therefore turns one page, however far it goes.
    switch (m_SwipeState)
    {
    case 0:
        if (touch.down)
        {
            m_SwipeState = 1;
            m_SwipeStartX = touch.x;
        }
        break;
    case 1:
        if (!touch.down)
        {
            // Released before reaching the distance: the touch was no swipe, and the next one
            // starts afresh.
            m_SwipeState = 0;
        }
        else
        {
            const float x = touch.x - m_SwipeStartX;
            if (std::fabs(x) >= kSwipeDistance)
            {
                // Dragging left shows the next weapon and dragging right the previous one. A touch
                // that started at 400 and is now at 250 gives x = -150, which, if it reaches
                // kSwipeDistance, steps by +1.
                ShowNext(x < 0.0f ? 1 : -1);
                m_SwipeState = 2;
            }
        }
        break;
    default:
        if (!touch.down)
            m_SwipeState = 0;
        break;
    }
    return 1;
}
