/*
 * Runs two screens of the weapon shop: one where the player picks a weapon category, and one that
 * lists the weapons of a category with stats, prices, equip buttons and payment. Setup loads the
 * anchors, binds their nodes and fills the page; after that HandleMessage reacts to buttons and
 * Update returns 0 once m_bFinished is set. A numbered category button opens the list screen,
 * while a fixed category button opens the shop with upgrades. Both screens take button input only
 * from frame m_InputFrame on, which is pushed to INT_MAX on deactivation and to the next frame
 * after a rebuild. The category screen tells a return from a first activation by m_bDeactivated,
 * and so does the list.
 */
#include "KestGame/GameStates/WeaponShopStates.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/CurrentWeaponsStates.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace ScreenSupport;
using namespace WeaponShopSupport;

namespace
{
const TypeId kTitl('t', 'i', 't', 'l');
const TypeId kIcon('i', 'c', 'o', 'n');
const TypeId kItem('i', 't', 'e', 'm');

/// The fixed page's category buttons and their categories, in binding order.
struct FixedCategory
{
    TypeId id;
    const char* name;
};
// Each name doubles as the key of m_CategoryButtons and as the category handed to the shop, and is
// compared with the weapons' GetCategoryName. A changed spelling would therefore leave a button
// without its counts and icon.
const FixedCategory kFixedCategories[] = {
    {TypeId('m', 'g', 'u', 'n'), "Machine Gun"}, {TypeId('s', 'r', 'i', 'f'), "Sniper Rifle"},
    {TypeId('e', 'x', 'p', 'l'), "Explosive"},   {TypeId('p', 'r', 'o', 'j'), "Projectile"},
    {TypeId('s', 'h', 'o', 't'), "Shotgun"},
};

/// The number of a list button 'b' + three decimal digits, or -1.
int ListButtonNumber(const TypeId& id)
{
    // List buttons are named from four characters alone, so an id that carries an extra part
    // cannot be one.
    if (id.extra != 0)
        return -1;
    char name[5];
    FourCCToString(id.code, name);
    if (name[0] != 'b')
        return -1;
    int n = 0;
    for (int i = 1; i < 4; ++i)
    {
        // One character that is no digit rejects the whole id. 'b042' gives 0, then 4, then 42,
        // while 'back' and 'butt' give -1 at their second letter and stay free for other uses.
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// An inventory entry alone is not enough: its count must be at least 1. The item is tested first
// because the lookup can give null for a weapon the player does not have.
bool OwnsWeapon(const WeaponInfo* weapon)
{
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    return item && item->GetItemCount() >= 1;
}

// Reads the scene graph at path into an existing icon node and then renews its depth sort.
// Children already below the icon are not cleared here, so a caller that reuses a node has to
// empty it first. A null icon is ignored.
void ReadIcon(KestSceneNode* icon, const std::string& path)
{
    if (!icon)
        return;
    XmlNodeReader reader;
    reader.ReadFile(path.c_str(), icon, nullptr);
    icon->UpdateDepthSort();
}
} // namespace

const TypeName& WeaponShopSelectCategoryState::StaticTypeName()
{
    static const TypeName s_Type("WeaponShopSelectCategoryState");
    return s_Type;
}

WeaponShopSelectCategoryState::WeaponShopSelectCategoryState()
    : GameState("WeaponShopSelectCategoryState"), m_bShowPurchaseHint(false), m_bBlocksLowerStates(true),
      m_bDeactivated(false), m_bFinished(false), m_InputFrame(-1), m_bOwnedOnly(false), m_SlotKind(0),
      m_Anchors(this, 0.3075f, 0.8f), m_bPurchaseHintShown(false)
{
}

// Null is looked up as the empty name. The result is null both for a category whose button was not
// found by BindLayout and for a button without the marker.
KestSceneNode* WeaponShopSelectCategoryState::GetAvailableMarker(const char* category) const
{
    auto it = m_CategoryButtons.find(category ? category : "");
    return it == m_CategoryButtons.end() ? nullptr : it->second.available.Get();
}

// The order matters: the anchors must be loaded before BindLayout searches them, and
// BuildCategories needs the grid and template that BindLayout finds. m_bActive comes last, as
// Update does nothing before it is set.
int WeaponShopSelectCategoryState::Setup(bool ownedOnly, int slotKind, const char* category, bool showPurchaseHint)
{
    m_bOwnedOnly = ownedOnly;
    m_SlotKind = slotKind;
    m_Category = category ? category : "";
    m_bShowPurchaseHint = showPurchaseHint;
    m_Anchors.Load("UI/WeaponShopSelectCategoryState/", 1, HudCamera(), 0);
    BindLayout();
    BuildCategories();
    m_bActive = true;
    return 1;
}

// Finds the nodes for both page forms, the fixed category buttons and the grid with its item
// template. Whether the template was found later decides which form is filled.
void WeaponShopSelectCategoryState::BindLayout()
{
    KestSceneNode* middle = m_Anchors.GetAnchor(2, 1);
    KestSceneNode* page = Child(middle, TypeId('p', 'a', 'g', 'e'));
    m_PageTitle.Set(Child(page, kTitl));
    if (m_bOwnedOnly)
        KestFontHandleBase::SetText(m_PageTitle.Get(), "%s", "WEAPON COLLECTION");
    m_CategoryButtons.clear();
    for (const FixedCategory& fixed : kFixedCategories)
    {
        // The fixed page nests two nodes of the same id, a holder and the button inside it, so the
        // same id is looked up twice.
        KestSceneNode* holder = Child(middle, fixed.id);
        KestSceneNode* button = Child(holder, fixed.id);
        KestSceneNode* item = Child(button, kItem);
        // A layout without this button gets no entry in the map, and RefreshCategoryButtons then
        // passes over the category.
        if (!item)
            continue;
        CategoryButton& entry = m_CategoryButtons[fixed.name];
        entry.icon.Set(Child(item, kIcon));
        entry.title.Set(Child(item, kTitl));
        entry.available.Set(Child(item, TypeId('i', 'a', 'v', 'a')));
    }
    KestSceneNode* slide = Child(m_Anchors.GetAnchor(2, 2), TypeId('s', 'l', 'i', 'd'));
    KestSceneNode* grid = Child(slide, TypeId('w', 'c', 'a', 't'));
    m_CategoryGrid.Set(grid);
    m_CategoryItemTemplate.Set(Child(grid, kItem));
    m_Anchors.GetAnchor(0, 2);
    m_Anchors.GetAnchor(4, 0);
}

// Collects the distinct category names and fills the page. With an item template it makes one
// numbered button for each name; without one it updates the fixed buttons. It also resets the
// finished flag, the input gate and the hint flag, so it serves as a fresh start of the screen.
void WeaponShopSelectCategoryState::BuildCategories()
{
    m_Anchors.PlayAnchors();
    m_CategoryNames.clear();
    std::vector<WeaponInfo*> catalogue;
    GetInventoryWeaponCatalogue()->GetWeapons(&catalogue);
    for (WeaponInfo* weapon : catalogue)
    {
        const char* name = weapon ? weapon->GetCategoryName() : nullptr;
        if (!name || (m_bOwnedOnly && !OwnsWeapon(weapon)))
            continue;
        // Keeps the order of first appearance in the catalogue. This position becomes the button
        // number, so m_CategoryNames must not be reordered while the buttons exist.
        if (std::find(m_CategoryNames.begin(), m_CategoryNames.end(), name) == m_CategoryNames.end())
            m_CategoryNames.push_back(name);
    }

    if (KestSceneNode* itemTemplate = m_CategoryItemTemplate.Get())
    {
        // The template leaves the grid before the grid is emptied and refilled, so it is neither
        // removed with the old buttons nor left among the new ones.
        itemTemplate->SetParent(nullptr);
        KestSceneNode* grid = m_CategoryGrid.Get();
        if (grid)
        {
            grid->RemoveAllChildren();
            // The button name has room for three digits, so the numbers end at 999.
            for (size_t n = 0; n < m_CategoryNames.size() && n < 1000; ++n)
            {
                KestStrongRef<KestSceneNode> copy = itemTemplate->Copy();
                if (!copy.Get())
                    continue;
                // Index 42 becomes 'b042', which ListButtonNumber turns back into 42. The number
                // is the index in m_CategoryNames, so a failed copy leaves a gap but does not
                // shift the buttons after it.
                if (KestSceneNode* button = Child(copy.Get(), TypeId('b', 'u', 't', 't')))
                    button->SetName(TypeId('b', char('0' + n / 100), char('0' + n / 10 % 10), char('0' + n % 10)));
                KestFontHandleBase::SetText(Child(copy.Get(), kTitl), "%s", m_CategoryNames[n].c_str());
                ReadIcon(Child(copy.Get(), kIcon), "UI/Icons/" + RemoveSpaces(m_CategoryNames[n].c_str()) + ".xml");
                KestButton::AssignCamera(copy.Get(), HudCamera());
                copy->Play();
                copy->SetParent(grid);
            }
            CentreGrid(grid);
        }
        itemTemplate->Pause();
    }
    else
    {
        RefreshCategoryButtons();
    }
    m_bBlocksLowerStates = true;
    m_bFinished = false;
    // Input opens one frame later, so a press handled in the frame that built the page cannot also
    // trigger a button on it. Built in frame 500, the page answers from frame 501.
    m_InputFrame = EngineFrame() + 1;
    m_bPurchaseHintShown = false;
}

// Updates the marker and icon of each fixed button from the shop and the active inventory. Without
// a game the totals stay 0 and the general category icons are used; without an inventory nothing
// counts as owned.
void WeaponShopSelectCategoryState::RefreshCategoryButtons()
{
    // The grid form has no such markers or weapon icons to update.
    if (m_CategoryItemTemplate.Get())
        return;
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    InventoryCategory* owned = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    for (auto& entry : m_CategoryButtons)
    {
        const std::string& name = entry.first;
        int total = 0, ownedCount = 0;
        if (game)
        {
            for (ShopItem* item : game->GetShop().GetCategory(Shop::kCategoryWeapons)->GetItems())
            {
                ShopItemWeapon* weapon = NodeCast<ShopItemWeapon>(item);
                const char* category = weapon && weapon->GetWeapon() ? weapon->GetWeapon()->GetCategoryName() : nullptr;
                if (!category || name != category)
                    continue;
                ++total;
                // An entry in the inventory is enough here; its item count is not looked at.
                if (owned && NodeCast<InventoryItemWeapon>(owned->FindItem(item->GetNameId())))
                    ++ownedCount;
            }
        }
        // The marker plays while the shop has something in this category that the player lacks.
        // With 5 weapons in the shop it plays at 3 owned and stops at 5; a category with no shop
        // weapons does not play it either.
        SetPlaying(entry.second.available.Get(), total > 0 && ownedCount < total);

        KestSceneNode* icon = entry.second.icon.Get();
        if (!icon)
            continue;
        std::string path;
        if (owned)
        {
            // The first weapon of this category marked as first choice lends the button its own
            // icon.
            for (InventoryItem* item : owned->GetItemList())
            {
                InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
                WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
                const char* category = info ? info->GetCategoryName() : nullptr;
                if (category && name == category && weapon->IsFirstChoice())
                {
                    path = info->m_IconSceneGraphPath;
                    break;
                }
            }
        }
        // Reached with no first-choice weapon or with one whose icon path is empty. The file is
        // then named after the category, so "Machine Gun" reads "UI/Icons/MachineGun.xml".
        if (path.empty())
            path = "UI/Icons/" + RemoveSpaces(name.c_str()) + ".xml";
        // The same node is filled again on each refresh, so the former icon's children have to go
        // before the new file is read.
        icon->RemoveAllChildren();
        ReadIcon(icon, path);
        if (KestSpriteHandle* body = NodeCast<KestSpriteHandle>(icon->FindChild(TypeId('b', 'o', 'd', 'y'), 1, TypeId())))
        {
            float x = 0.0f, y = 0.0f;
            // Keeps the horizontal pivot and sets only the vertical one to 0, which is why the
            // present values are read first.
            body->GetPivot(&x, &y);
            body->SetPivot(x, 0.0f);
        }
    }
}

GameState* WeaponShopSelectCategoryState::CreateTutorialState(const char* path)
{
    return CreateShopTutorial(path);
}

// Passes on this screen's ownership filter and slot kind. Without a preselected item the list
// starts on the last owned weapon, or on the first one if none is owned.
GameState* WeaponShopSelectCategoryState::CreateWeaponListState(const std::string& category)
{
    WeaponShopState* list = new WeaponShopState();
    list->Setup(category.c_str(), m_bOwnedOnly, m_SlotKind, nullptr);
    return list;
}

GameState* WeaponShopSelectCategoryState::CreateCurrentWeaponsState()
{
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    screen->Setup(false, 0, nullptr);
    return screen;
}

// Handles activation changes first, then lets the game filter the message, and only then looks at
// buttons. Buttons count on the press, and only once the input frame is reached.
int WeaponShopSelectCategoryState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    if (IsGameStateDeactivation(sender, message))
    {
        // No frame number in practice reaches INT_MAX, so presses are ignored until reactivation
        // sets a real frame again.
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return GameState::HandleMessage(sender, message);
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // After a deactivation the page still stands, and only ownership may have changed in the
        // screens above, so a refresh will do. Activation without an earlier deactivation builds
        // the page from the start.
        if (m_bDeactivated)
            RefreshCategoryButtons();
        else
            BuildCategories();
        m_bDeactivated = false;
        return GameState::HandleMessage(sender, message);
    }
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message))
        return 1;
    if (*message == ButtonDownMessageId() && EngineFrame() >= m_InputFrame)
    {
        const TypeId s = *sender;
        if (s != TypeId('d', 'e', 'c', 'a'))
            PlayButtonSound(*sender);
        const int n = ListButtonNumber(s);
        if (n >= 0)
        {
            // A number beyond the present names opens nothing, but the message still goes to the
            // base class.
            if (size_t(n) < m_CategoryNames.size())
                PushAbove(this, CreateWeaponListState(m_CategoryNames[size_t(n)]));
            return GameState::HandleMessage(sender, message);
        }
        for (const FixedCategory& fixed : kFixedCategories)
        {
            if (s != fixed.id)
                continue;
            // The weapon marked as first choice is handed over as the one to show; it is null when
            // there is no game or no such weapon.
            InventoryItemWeapon* first = game ? game->GetShop().FindFirstChoiceWeapon(fixed.name) : nullptr;
            // The slot kind is changed in the member, not in a copy, so screens opened later from
            // here receive 1 as well.
            if (IsPrimarySlotOnlyGame())
                m_SlotKind = 1;
            WeaponShopWithUpgradeState* shop = new WeaponShopWithUpgradeState();
            shop->Setup(fixed.name, m_bOwnedOnly, m_SlotKind, first);
            PushAbove(this, shop);
            return GameState::HandleMessage(sender, message);
        }
        if (s == TypeId('m', 'w', 'e', 'a'))
        {
            // If a current-weapons screen is already on the state list, this one ends instead of
            // putting a second one on top. Otherwise a new one is pushed above.
            if (game && (game->FindCurrentWeaponsState() || game->FindCurrentWeaponsWithUpgradeState()))
                m_bFinished = true;
            else
                PushAbove(this, CreateCurrentWeaponsState());
        }
        else if (s == TypeId('b', 'a', 'c', 'k'))
        {
            m_bFinished = true;
        }
    }
    return GameState::HandleMessage(sender, message);
}

// Returns 0 once finished and 1 otherwise. While active it may also push one purchase hint for the
// category given to Setup, provided that the hint was asked for, the category has no first-choice
// weapon and no other tutorial is open.
int WeaponShopSelectCategoryState::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
        return 0;
    cGameBase* game = GetGame();
    if (m_bPurchaseHintShown || !m_bShowPurchaseHint || m_Category.empty() || !game ||
        game->GetShop().FindFirstChoiceWeapon(m_Category.c_str()) || game->FindTutorialState())
        return 1;
    // "Sniper Rifle" has no row, so that category gets no hint and the loop simply ends.
    static const struct
    {
        const char* category;
        const char* path;
    } kHints[] = {{"Machine Gun", "Tutorials/MachineGunPurchaseHint"},
                  {"Shotgun", "Tutorials/ShotgunPurchaseHint"},
                  {"Projectile", "Tutorials/ProjectilePurchaseHint"},
                  {"Explosive", "Tutorials/ExplosivePurchaseHint"}};
    for (const auto& hint : kHints)
    {
        if (m_Category != hint.category)
            continue;
        // The flag is set only when a tutorial was really created. If creation gives null, the
        // next Update tries again.
        if (GameState* tutorial = CreateTutorialState(hint.path))
        {
            PushAbove(this, tutorial);
            m_bPurchaseHintShown = true;
        }
        break;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// WeaponShopState
// ---------------------------------------------------------------------------

namespace
{
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kWsli('w', 's', 'l', 'i');
const TypeId kWgri('w', 'g', 'r', 'i');
const TypeId kCashButton('c', 'a', 's', 'h');
const TypeId kGoldButton('g', 'o', 'l', 'd');
const TypeId kNextPage('n', 'p', 'a', 'g');
const TypeId kPrevPage('p', 'p', 'a', 'g');

// Gives null for a negative or too large index. An empty list needs this, because its selected
// index is still 0.
WeaponInfo* WeaponAt(const std::vector<WeaponInfo*>& weapons, int index)
{
    return index >= 0 && size_t(index) < weapons.size() ? weapons[size_t(index)] : nullptr;
}

// True only for a slider that is in and has stopped moving, so a page button does nothing while it
// slides.
bool IsSlideOn(KestSceneNode* node)
{
    SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(node);
    return slide && slide->IsIn() && !slide->IsTransitioning();
}
} // namespace

const TypeName& WeaponShopState::StaticTypeName()
{
    static const TypeName s_Type("WeaponShopState");
    return s_Type;
}

WeaponShopState::WeaponShopState()
    : GameState("WeaponShopState"), m_Anchors(this, 0.3075f, 0.8f), m_bBlocksLowerStates(true), m_bFinished(false),
      m_SelectedIndex(0), m_bWasImporting(false), m_InputFrame(-1), m_bOwnedOnly(false), m_SlotKind(0),
      m_bDeactivated(false), m_PreselectedItem(nullptr), m_bTutorialShown(false), m_SavedDragAxis(3)
{
    // The binding holds a pointer to this state, so the destructor has to undo it before the
    // object is gone.
    m_Timer.BindEngineTimer(2, this);
}

WeaponShopState::~WeaponShopState() { m_Timer.Unbind(); }

// The arguments are stored before BuildList, which reads them to collect the weapons and choose
// the selection. preselectedItem is kept and read again by any later BuildList, so it must stay
// valid for as long as the list can be rebuilt.
int WeaponShopState::Setup(const char* category, bool ownedOnly, int slotKind, InventoryItem* preselectedItem)
{
    m_Category = category ? category : "";
    m_bOwnedOnly = ownedOnly;
    m_SlotKind = slotKind;
    m_PreselectedItem = preselectedItem;
    m_Anchors.Load("UI/WeaponShopState/", 1, HudCamera(), 0);
    BindLayout();
    m_bActive = true;
    BuildList();
    return 1;
}

// Binds the page sliders, slot panel, list, stats and prices. The panels and the drag plane are
// looked up with their type, and the static_casts in BuildList and Select rely on that.
void WeaponShopState::BindLayout()
{
    KestSceneNode* page = Child(m_Anchors.GetAnchor(1, 1), kPage);
    KestSceneNode* next = Child(page, TypeId('n', 's', 'l', 'i'));
    m_NextPageSlider.Set(next);
    m_NextPageButton.Set(Child(next, kNextPage));
    KestSceneNode* prev = Child(page, TypeId('p', 's', 'l', 'i'));
    m_PrevPageSlider.Set(prev);
    m_PrevPageButton.Set(Child(prev, kPrevPage));
    m_SlotPanel.Set(Child(Child(Child(page, kWsli), kWgri), kItem, *WeaponSlotPanel::StaticType()));

    KestSceneNode* slide = Child(m_Anchors.GetAnchor(0, 2), TypeId('s', 'l', 'i', 'd'));
    KestSceneNode* plane = Child(slide, TypeId('w', 'd', 'r', 'a'), *KestDragPlane::StaticType());
    m_DragPlane.Set(plane);
    KestSceneNode* grid = Child(plane, kWgri);
    m_ListGrid.Set(grid);
    m_ListItemTemplate.Set(Child(grid, kItem));

    // Opened from the player's collection, the guns of a kind are the collection's too.
    m_PageTitle.Set(Child(m_Anchors.GetAnchor(2, 1), kTitl));
    if (m_bOwnedOnly)
        KestFontHandleBase::SetText(m_PageTitle.Get(), "%s", "WEAPON COLLECTION");
    KestSceneNode* statsPage = Child(m_Anchors.GetAnchor(3, 1), kPage);
    m_StatsPanel.Set(Child(Child(Child(statsPage, kWsli), kWgri), kItem, *WeaponStatsPanel::StaticType()));
    // Clears what an earlier binding left before the panel is bound to the nodes below the stats
    // panel.
    m_PricePanel = ShopPricePanel();
    ShopPricePanel::Bind(&m_PricePanel, Child(m_StatsPanel.Get(), TypeId('p', 'u', 'r', 'c')));
    m_Anchors.GetAnchor(4, 0);
}

// Collects the category's weapons, picks the starting selection, makes one row per weapon, sets
// the scroll range and ends with Select, which fills the panels. Refresh is the lighter way to
// update the screen, as it leaves the rows in place.
void WeaponShopState::BuildList()
{
    m_Anchors.PlayAnchors();
    m_Entries.clear();
    CollectCategoryWeapons(m_Category, m_bOwnedOnly, &m_Weapons, &m_OwnedIndexes);
    // m_OwnedIndexes holds positions in m_Weapons. With owned positions 0, 2 and 5 the list starts
    // on 5; with none it starts on 0.
    m_SelectedIndex = m_OwnedIndexes.empty() ? 0 : int32_t(m_OwnedIndexes.back());
    // A preselected item replaces that default if its name id is in the list; if it is not, the
    // default stands.
    if (m_PreselectedItem)
    {
        for (size_t i = 0; i < m_Weapons.size(); ++i)
            if (m_Weapons[i]->m_Identifier.id == m_PreselectedItem->GetNameId())
                m_SelectedIndex = int32_t(i);
    }

    KestSceneNode* itemTemplate = m_ListItemTemplate.Get();
    KestSceneNode* grid = m_ListGrid.Get();
    if (itemTemplate)
    {
        // Taken out before the grid is emptied, and also so that the child count used for the
        // scroll width covers the copies alone.
        itemTemplate->SetParent(nullptr);
        if (grid)
        {
            grid->RemoveAllChildren();
            for (size_t i = 0; i < m_Weapons.size() && i < 1000; ++i)
            {
                KestStrongRef<KestSceneNode> copy = itemTemplate->Copy();
                if (!copy.Get())
                    continue;
                Entry entry;
                KestSceneNode* button = Child(copy.Get(), TypeId('b', 'u', 't', 't'));
                // Row 7 is named 'b007', and HandleMessage turns the name back into the index
                // passed to Select. Three digits are also why the loop stops at 1000 rows.
                if (button)
                    button->SetName(TypeId('b', char('0' + i / 100), char('0' + i / 10 % 10), char('0' + i % 10)));
                entry.button.Set(button);
                entry.tex0.Set(copy->FindChild(TypeId('t', 'e', 'x', '0'), 1, TypeId()));
                entry.tex1.Set(copy->FindChild(TypeId('t', 'e', 'x', '1'), 1, TypeId()));
                entry.tex2.Set(copy->FindChild(TypeId('t', 'e', 'x', '2'), 1, TypeId()));
                // The name is fitted only if all three text nodes exist, since the call works on
                // them together.
                if (entry.tex0.Get() && entry.tex1.Get() && entry.tex2.Get())
                    KestFontHandleBase::FitTextToTwoLines(70.0f, entry.tex0.Get(), entry.tex1.Get(), entry.tex2.Get(),
                                                          m_Weapons[i]->m_Name.c_str());
                entry.idle.Set(copy->FindChild(TypeId('s', 'i', 'd', 'l'), 1, TypeId()));
                entry.selected.Set(copy->FindChild(TypeId('s', 's', 'e', 'l'), 1, TypeId()));
                entry.owned.Set(copy->FindChild(TypeId('o', 'w', 'n', 'e'), 1, TypeId()));
                entry.importing.Set(copy->FindChild(TypeId('i', 'm', 'p', 'o'), 1, TypeId()));
                m_Entries.push_back(entry);
                KestButton::AssignCamera(copy.Get(), HudCamera());
                copy->Play();
                copy->SetParent(grid);
            }
        }
    }

    // The list scrolls only when it is wider than the view.
    KestDragPlane* plane = static_cast<KestDragPlane*>(m_DragPlane.Get());
    KestCamera* camera = HudCamera();
    CameraBounds bounds;
    if (plane && grid && camera && camera->GetOrthographic(bounds))
    {
        const float view = bounds.right - bounds.left;
        const float content = static_cast<KestGridNode*>(grid)->GetSpacing().x * float(grid->GetChildCount());
        // The range is the part of the content that does not fit. With a view 480 wide and a
        // spacing of 120, 6 rows make 720 and allow a drag of 240, while 4 rows make exactly 480
        // and do not scroll.
        if (content > view)
        {
            plane->GetExtentsMax().x = content - view;
            if (plane->GetDragAxis() == 3)
            {
                plane->SetDragAxis(m_SavedDragAxis);
                m_SavedDragAxis = 3;
            }
        }
        else
        {
            m_SavedDragAxis = plane->GetDragAxis();
            plane->SetDragAxis(3);
        }
    }
    if (itemTemplate)
        itemTemplate->Pause();
    if (SlideTransitionNode* prev = NodeCast<SlideTransitionNode>(m_PrevPageSlider.Get()))
        prev->Start(TransitionNode::kDirectionOut, 1);
    if (SlideTransitionNode* next = NodeCast<SlideTransitionNode>(m_NextPageSlider.Get()))
        next->Start(TransitionNode::kDirectionOut, 1);
    // Must follow the making of the rows, because Select checks the index against m_Entries and
    // sets the markers on them.
    Select(m_SelectedIndex);
    m_bBlocksLowerStates = true;
    m_bFinished = false;
    m_InputFrame = EngineFrame() + 1;
    m_bTutorialShown = false;
}

// Moves the selection and redraws the slot, stats and price panels and the row markers. An index
// outside the rows keeps the old selection but still redraws, and passing the current index simply
// updates the screen, as Refresh does.
void WeaponShopState::Select(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_SelectedIndex = index;
    WeaponInfo* weapon = WeaponAt(m_Weapons, m_SelectedIndex);
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    if (m_SlotPanel.Get() && weapon)
    {
        // Ownership is read from the indexes gathered by the last CollectCategoryWeapons, so after
        // a purchase they have to be collected again before this is called.
        const bool owned = std::find(m_OwnedIndexes.begin(), m_OwnedIndexes.end(), uint32_t(m_SelectedIndex)) !=
                           m_OwnedIndexes.end();
        const int mode = ComputeSlotPanelMode(owned, m_SlotKind, item);
        static_cast<WeaponSlotPanel*>(m_SlotPanel.Get())
            ->Setup(weapon, item, mode, m_SlotKind == 1 ? "PRIMARY" : "SECONDARY");
        if (inventory && inventory->GetCategory(PlayerInventory::kCategoryWeapons))
        {
            if (m_StatsPanel.Get())
                static_cast<WeaponStatsPanel*>(m_StatsPanel.Get())->Setup(weapon, item, 6);
            // Cleared for each selection and set again only if the shown weapon is importing. The
            // timer branch of HandleMessage uses it to notice the moment an import ends.
            m_bWasImporting = false;
            // The prices shown are those the pay buttons charge: the weapon's shop item's.
            const ShopPrices prices = GetShopPrices(FindWeaponShopItem(weapon, false));
            if (item && item->IsImporting())
            {
                m_bWasImporting = true;
                // During an import the buttons charge for finishing it at once, so the import
                // prices are shown. A currency whose price is 0 is passed as not offered.
                ShopPricePanel::Show(&m_PricePanel, prices.importCost > 0, prices.importCost,
                                     prices.importPremiumCost > 0, prices.importPremiumCost, ShopPricePanel::kImporting,
                                     true, prices.importTime, true);
            }
            else if (mode == 8)
            {
                // Mode 8 is the purchase mode, so the full prices are shown, with the import time
                // only if there is one.
                ShopPricePanel::Show(&m_PricePanel, prices.cost > 0, prices.cost, prices.premiumCost > 0,
                                     prices.premiumCost, ShopPricePanel::kPurchase, false, prices.importTime,
                                     prices.importTime > 0.0f);
            }
            else
            {
                // An owned weapon that is not importing has nothing to pay for, so neither
                // currency is offered.
                ShopPricePanel::Show(&m_PricePanel, false, 0, false, 0, ShopPricePanel::kPurchase, false, 0.0f, false);
            }
        }
    }
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const bool selected = int32_t(i) == m_SelectedIndex;
        SetPlaying(m_Entries[i].selected.Get(), selected);
        SetPlaying(m_Entries[i].idle.Get(), !selected);
        // In the owned-only list the item is left null, which turns off both the owned and the
        // importing marker on each row. In the full list at most one of the two plays.
        InventoryItemWeapon* entryItem = m_bOwnedOnly ? nullptr : FindOwnedWeaponItem(WeaponAt(m_Weapons, int(i)));
        SetPlaying(m_Entries[i].owned.Get(), entryItem && !entryItem->IsImporting());
        SetPlaying(m_Entries[i].importing.Get(), entryItem && entryItem->IsImporting());
    }
}

// Collects weapons and ownership anew and redraws the current selection without remaking the rows.
// It also shuts input until the next frame, so a second press in the same frame cannot, for
// example, pay twice. Before Setup it does nothing.
void WeaponShopState::Refresh()
{
    if (!m_bActive)
        return;
    CollectCategoryWeapons(m_Category, m_bOwnedOnly, &m_Weapons, &m_OwnedIndexes);
    Select(m_SelectedIndex);
    m_InputFrame = EngineFrame() + 1;
}

GameState* WeaponShopState::CreateTutorialState(const char* path)
{
    return CreateShopTutorial(path);
}

GameState* WeaponShopState::CreateCurrentWeaponsState(InventoryItem* item)
{
    CurrentWeaponsWithUpgradeState* screen = new CurrentWeaponsWithUpgradeState();
    screen->Setup(false, 0, NodeCast<InventoryItemWeapon>(item));
    return screen;
}

// One button press serves two purposes: it finishes a running import of the selected weapon, or
// buys the weapon. gold chooses the currency. Without an inventory, a weapon or a shop item
// nothing is charged.
void WeaponShopState::Pay(bool gold)
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    WeaponInfo* weapon = WeaponAt(m_Weapons, m_SelectedIndex);
    if (!inventory || !weapon || !inventory->GetCategory(PlayerInventory::kCategoryWeapons))
        return;
    // Looked up in the same way as in Select, so the amount charged belongs to the item whose
    // prices are on show.
    ShopItem* shopItem = FindWeaponShopItem(weapon, false);
    if (!shopItem)
        return;
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    if (item && item->IsImporting())
    {
        // Only a successful payment updates the screen and withdraws the notice planned for the
        // end of the import. game cannot be null here, as the inventory was obtained through it.
        if (inventory->FinishImportNow(shopItem, "WeaponShopState", gold))
        {
            Refresh();
            game->CancelLocalNotification(MakeImportNotificationId(shopItem).c_str());
        }
        return;
    }
    // A failed purchase leaves the screen as it was.
    if (!inventory->BuyItem(PlayerInventory::kCategoryWeapons, shopItem, "WeaponShopState", gold, false))
        return;
    Refresh();
    // A weapon with an import time is not ready at once, so a notification is planned and the
    // import pop-up is opened above this screen.
    if (shopItem->m_ImportTime != 0.0f)
    {
        ScheduleItemImportNotification(shopItem);
        // The item is looked up again because the pointer fetched above dates from before the
        // purchase and is null for a weapon bought for the first time.
        if (InventoryItem* bought = inventory->FindItem(shopItem->GetNameId()))
        {
            InventoryItemImportState* popUp = new InventoryItemImportState();
            popUp->Setup(bought, false);
            PushAbove(this, popUp);
        }
    }
}

// The game's filter sees each message first, even activation changes, and can end the handling.
// After those and the timer come the buttons: rows answer on release, the others on press, and
// both wait for the input frame.
int WeaponShopState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message))
        return 1;
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        // Must come before PauseAnchors. Afterwards the nodes that were already paused could no
        // longer be told from those paused just now.
        CapturePausedNodes(this, &m_Anchors, &m_PausedNodes);
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return GameState::HandleMessage(sender, message);
    }
    if (IsGameStateReactivation(sender, message))
    {
        if (m_bDeactivated)
        {
            m_Anchors.PlayAnchors();
            // PlayAnchors may also start nodes that were paused on purpose, so the kept ones are
            // paused again. Refresh follows, so that the markers match the present selection and
            // ownership.
            RestorePausedNodes(&m_PausedNodes);
            m_InputFrame = EngineFrame() + 1;
            Refresh();
        }
        else
        {
            BuildList();
        }
        m_bDeactivated = false;
        return GameState::HandleMessage(sender, message);
    }
    if (*message == TimeMessageId())
    {
        InventoryItemWeapon* item = FindOwnedWeaponItem(WeaponAt(m_Weapons, m_SelectedIndex));
        // While the import runs only the remaining time is rewritten. On the first tick after it
        // ends, m_bWasImporting is still set and causes one full Refresh; later ticks find it
        // cleared and do nothing.
        if (item && item->IsImporting())
            ShopPricePanel::SetDeliveryTime(&m_PricePanel, item->GetImportTimeRemaining());
        else if (item && m_bWasImporting)
        {
            m_bWasImporting = false;
            Refresh();
        }
        return GameState::HandleMessage(sender, message);
    }
    const bool inputOpen = EngineFrame() >= m_InputFrame;
    if (*message == ButtonReleaseMessageId() && inputOpen)
    {
        const int n = ListButtonNumber(*sender);
        if (n >= 0)
        {
            PlayButtonSound(*sender);
            // Select moves the selection; the Refresh after it renews the ownership data and shuts
            // input for the rest of this frame.
            Select(n);
            Refresh();
            return 1;
        }
    }
    if (*message != ButtonDownMessageId() || !inputOpen)
        return GameState::HandleMessage(sender, message);
    const TypeId s = *sender;
    if (s == kNextPage)
    {
        // Stops at the last row: with 5 rows and index 4 selected, 5 < 5 fails and the press is
        // ignored. The slider must also be fully in.
        if (IsSlideOn(m_NextPageSlider.Get()) && m_ListGrid.Get() && m_SelectedIndex + 1 < m_ListGrid->GetChildCount())
        {
            PlayButtonSound(*sender);
            Select(m_SelectedIndex + 1);
            Refresh();
        }
        return GameState::HandleMessage(sender, message);
    }
    if (s == kPrevPage)
    {
        if (IsSlideOn(m_PrevPageSlider.Get()) && m_SelectedIndex > 0)
        {
            PlayButtonSound(*sender);
            Select(m_SelectedIndex - 1);
            Refresh();
        }
        return GameState::HandleMessage(sender, message);
    }
    InventoryItemWeapon* item = FindOwnedWeaponItem(WeaponAt(m_Weapons, m_SelectedIndex));
    if (s == TypeId('m', 'w', 'e', 'a') || s == TypeId('u', 'p', 'g', 'r'))
    {
        PlayButtonSound(*sender);
        // Tries first to close onto a current-weapons screen already on the list, handing it the
        // selected item, and opens a new one above only if there is none. item is null for a
        // weapon the player does not own.
        if (!CloseOntoCurrentWeapons(&m_bFinished, item))
            PushAbove(this, CreateCurrentWeaponsState(item));
        return 1;
    }
    if (s == TypeId('e', 'p', 'r', 'i') || s == TypeId('e', 's', 'e', 'c') || s == TypeId('s', 't', 'p', 'r') ||
        s == TypeId('s', 't', 's', 'e'))
    {
        PlayButtonSound(*sender);
        // 0 means that the button does not apply to this item. The screen is then not refreshed,
        // and the 0 is also returned as the result of the message.
        const int result = EquipOrSwap(s, item);
        if (result)
            Refresh();
        return result;
    }
    if (s == TypeId('b', 'a', 'c', 'k'))
    {
        PlayButtonSound(*sender);
        m_bFinished = true;
        return 1;
    }
    if (s == kCashButton || s == kGoldButton)
    {
        PlayButtonSound(*sender);
        // Both pay buttons share one path and differ only in the currency flag.
        Pay(s == kGoldButton);
        return 1;
    }
    return GameState::HandleMessage(sender, message);
}

// Returns 0 once finished, even if the screen was never set up. Otherwise it returns 1 and may
// push the first-purchase tutorial, which belongs to the "Machine Gun" list alone and needs that
// category to have no first-choice weapon.
int WeaponShopState::Update()
{
    if (m_bFinished)
        return 0;
    if (!m_bActive || m_bTutorialShown)
        return 1;
    cGameBase* game = GetGame();
    // Once read to its end, the first-purchase tutorial stays away.
    if (m_Category != "Machine Gun" || !game || game->GetShop().FindFirstChoiceWeapon(m_Category.c_str()) ||
        game->FindTutorialState() || game->WasTutorialDismissed("Tutorials/FirstWeaponPurchase"))
        return 1;
    // If no tutorial can be created the flag stays false, and the next Update tries again.
    if (GameState* tutorial = CreateTutorialState("Tutorials/FirstWeaponPurchase"))
    {
        PushAbove(this, tutorial);
        m_bTutorialShown = true;
    }
    return 1;
}
