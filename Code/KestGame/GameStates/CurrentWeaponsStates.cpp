/*
 * Runs two screens that show the player's primary and secondary weapon side by side on sliders,
 * one plain and one with upgrade rows and payment. In both, the slot and stats sliders move
 * together: their in end is the primary page and their out end the secondary. A button or swipe
 * only sets a "To" phase; Update then starts the slides and settles the phase once both have
 * arrived. m_InputFrame holds the first engine frame in which presses count, and it is pushed
 * forward whenever the content is rebuilt or refreshed.
 */
#include "KestGame/GameStates/CurrentWeaponsStates.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/WeaponImportStates.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/GameStates/WeaponShopStates.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <climits>
#include <cmath>
#include <string>

using namespace ScreenSupport;
using namespace WeaponShopSupport;

namespace
{
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kWsli('w', 's', 'l', 'i');
const TypeId kWgri('w', 'g', 'r', 'i');
const TypeId kItem('i', 't', 'e', 'm');
const TypeId kNextPage('n', 'p', 'a', 'g');
const TypeId kPrevPage('p', 'p', 'a', 'g');

SlideTransitionNode* AsSlide(KestSceneNode* node) { return NodeCast<SlideTransitionNode>(node); }
// IsOn and IsOff are both false while a slide is moving or missing, so neither is the opposite of
// the other.
bool IsOn(SlideTransitionNode* slide) { return slide && slide->IsIn() && !slide->IsTransitioning(); }
bool IsOff(SlideTransitionNode* slide) { return slide && slide->IsOut() && !slide->IsTransitioning(); }
void Slide(SlideTransitionNode* slide, bool on, bool immediate)
{
    if (slide)
        slide->Start(on ? TransitionNode::kDirectionIn : TransitionNode::kDirectionOut, immediate ? 1 : 0);
}
bool IsSliding(KestSceneNode* node)
{
    SlideTransitionNode* slide = AsSlide(node);
    return slide && slide->IsTransitioning();
}

/// Copies the panel template count times into the grid; the copies are played and kept.
void BuildPanels(KestSceneNode* grid, KestSceneNode* panelTemplate, int count, KestWeakRef<KestSceneNode>* panels)
{
    // Both entries are cleared even when count is 1, so no reference to a panel of an earlier
    // build stays behind.
    for (int i = 0; i < 2; ++i)
        panels[i].Reset();
    if (!grid || !panelTemplate)
        return;
    // The template starts out as a child of the grid. It is detached before the grid is emptied,
    // so that it can be copied now and again at the next build.
    panelTemplate->SetParent(nullptr);
    grid->RemoveAllChildren();
    for (int i = 0; i < count && i < 2; ++i)
    {
        KestStrongRef<KestSceneNode> copy = panelTemplate->Copy();
        if (!copy.Get())
            continue;
        copy->Play();
        KestButton::AssignCamera(copy.Get(), HudCamera());
        // Only a weak reference is handed out. Once the local strong one goes at the end of the
        // pass, it is the parent grid that keeps the copy alive.
        panels[i].Set(copy.Get());
        copy->SetParent(grid);
    }
    panelTemplate->Pause();
}

// An empty slot gives 2, the same as a weapon that still has upgrades left.
int SlotPanelMode(InventoryItemWeapon* weapon) { return weapon && weapon->IsFullyUpgraded() ? 1 : 2; }

// An empty slot is still set up, with null for both info and weapon, so a panel does not keep
// showing a weapon that has gone. Panels of another type are left alone.
void SetupSlotPanel(KestSceneNode* panel, InventoryItemWeapon* weapon, int page)
{
    if (WeaponSlotPanel* slot = NodeCast<WeaponSlotPanel>(panel))
        slot->Setup(weapon ? weapon->GetWeaponInfo() : nullptr, weapon, SlotPanelMode(weapon),
                    page == 0 ? "PRIMARY" : "SECONDARY");
}

/// The category screen above the given state: an open one set up again and moved directly
/// above it, else a new one pushed there.
void OpenCategoryScreen(GameState* above, bool reuse, bool ownedOnly, int slotKind)
{
    cGameBase* game = GetGame();
    GameState* open = reuse && game ? game->FindWeaponShopSelectCategoryState() : nullptr;
    // The exact type is compared before the static_cast; a state of another type is not reused and
    // a new screen is pushed instead.
    if (open && *open->GetType() == *WeaponShopSelectCategoryState::StaticType())
    {
        static_cast<WeaponShopSelectCategoryState*>(open)->Setup(ownedOnly, slotKind, nullptr, true);
        game->MoveState(open, kPlaceAbove, above);
        return;
    }
    WeaponShopSelectCategoryState* screen = new WeaponShopSelectCategoryState();
    screen->Setup(ownedOnly, slotKind, nullptr, true);
    PushAbove(above, screen);
}

// Asks the open weapon list to finish. With no list, or a state of another type in its place,
// nothing happens.
void FinishWeaponList(cGameBase* game)
{
    GameState* list = game ? game->FindWeaponShopState() : nullptr;
    if (list && *list->GetType() == *WeaponShopState::StaticType())
        static_cast<WeaponShopState*>(list)->Finish();
}
} // namespace

// ---------------------------------------------------------------------------
// CurrentWeaponsState
// ---------------------------------------------------------------------------

const TypeName& CurrentWeaponsState::StaticTypeName()
{
    static const TypeName s_Type("CurrentWeaponsState");
    return s_Type;
}

CurrentWeaponsState::CurrentWeaponsState()
    : GameState("CurrentWeaponsState"), m_bBlocksLowerStates(true), m_Anchors(this, 0.3075f, 0.8f),
      m_Phase(kCurrentWeaponsPrimary), m_bFinished(false), m_InputFrame(1), m_bDeactivated(false)
{
}

int CurrentWeaponsState::Setup()
{
    m_Anchors.Load("UI/CurrentWeaponsState/", 0, HudCamera(), 0);
    m_Anchors.GetAnchor(2, 1);
    KestSceneNode* slotPage = Child(m_Anchors.GetAnchor(1, 1), kPage);
    m_SlotPage.Set(slotPage);
    m_SlotSlider.Set(Child(slotPage, kWsli));
    m_SlotGrid.Set(Child(m_SlotSlider.Get(), kWgri));
    m_SlotPanelTemplate.Set(Child(m_SlotGrid.Get(), kItem, *WeaponSlotPanel::StaticType()));
    KestSceneNode* statsPage = Child(m_Anchors.GetAnchor(3, 1), kPage);
    m_NextPageSlider.Set(Child(statsPage, TypeId('n', 's', 'l', 'i')));
    m_NextPageButton.Set(Child(m_NextPageSlider.Get(), kNextPage));
    m_PrevPageSlider.Set(Child(statsPage, TypeId('p', 's', 'l', 'i')));
    m_PrevPageButton.Set(Child(m_PrevPageSlider.Get(), kPrevPage));
    m_StatsSlider.Set(Child(statsPage, kWsli));
    m_StatsGrid.Set(Child(m_StatsSlider.Get(), kWgri));
    m_StatsPanelTemplate.Set(Child(m_StatsGrid.Get(), kItem, *WeaponStatsPanel::StaticType()));
    m_Anchors.GetAnchor(2, 2);
    m_Anchors.GetAnchor(4, 0);
    // Start needs the grids, templates and sliders bound above. The state becomes active only
    // after it, so Update does nothing until the panels exist.
    Start();
    m_bActive = true;
    return 1;
}

// Goes back to the primary page without a visible slide. Build alone keeps the current page, which
// is why HandleMessage chooses between the two on reactivation.
void CurrentWeaponsState::Start()
{
    m_Phase = kCurrentWeaponsPrimary;
    Slide(AsSlide(m_SlotSlider.Get()), true, true);
    Slide(AsSlide(m_StatsSlider.Get()), true, true);
    Build();
}

// Makes the panels anew and looks up the weapon of each slot again, so a weapon swapped or
// upgraded in a screen above shows up on return. It leaves m_Phase and the two weapon sliders as
// they are.
void CurrentWeaponsState::Build()
{
    m_bFinished = false;
    m_Anchors.PlayAnchors();
    ApplyPhase();
    BuildPanels(m_SlotGrid.Get(), m_SlotPanelTemplate.Get(), 2, m_SlotPanels);
    for (int i = 0; i < 2; ++i)
        SetupSlotPanel(m_SlotPanels[i].Get(), FindPlayerWeaponForSlot(i), i);
    BuildPanels(m_StatsGrid.Get(), m_StatsPanelTemplate.Get(), 2, m_StatsPanels);
    for (int i = 0; i < 2; ++i)
    {
        if (WeaponStatsPanel* stats = NodeCast<WeaponStatsPanel>(m_StatsPanels[i].Get()))
        {
            InventoryItemWeapon* weapon = FindPlayerWeaponForSlot(i);
            stats->Setup(weapon ? weapon->GetWeaponInfo() : nullptr, weapon, 6);
        }
    }
    m_bBlocksLowerStates = true;
    // Built in frame 120, the screen takes presses from frame 121 on, so a press arriving in the
    // frame of the build is ignored.
    m_InputFrame = EngineFrame() + 1;
}

// Matches the page buttons to m_Phase. At rest the primary page offers only the next button and
// the secondary page only the previous one; in the two "To" phases both are paused and moved out
// at once.
void CurrentWeaponsState::ApplyPhase()
{
    SlideTransitionNode* next = AsSlide(m_NextPageSlider.Get());
    SlideTransitionNode* prev = AsSlide(m_PrevPageSlider.Get());
    if (m_Phase == kCurrentWeaponsPrimary || m_Phase == kCurrentWeaponsSecondary)
    {
        const bool primary = m_Phase == kCurrentWeaponsPrimary;
        SetPlaying(m_PrevPageButton.Get(), !primary);
        SetPlaying(m_NextPageButton.Get(), primary);
        SlideTransitionNode* in = primary ? next : prev;
        // A button that is already in, or on its way in, is left alone, so a rebuild of the same
        // page does not replay its slide.
        if (in && !IsOn(in) && !in->IsTransitioningIn())
        {
            Slide(in, false, true);
            Slide(in, true, false);
        }
        Slide(primary ? prev : next, false, true);
        return;
    }
    SetPlaying(m_PrevPageButton.Get(), false);
    SetPlaying(m_NextPageButton.Get(), false);
    Slide(next, false, true);
    Slide(prev, false, true);
}

// Handled messages are passed on to GameState as well. Buttons set m_Phase or m_bFinished here,
// and the sliding and closing happen in Update.
int CurrentWeaponsState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    if (IsGameStateDeactivation(sender, message))
    {
        // No engine frame gets past this value, so presses stay blocked until reactivation sets a
        // real frame again.
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // After a deactivation the page the player was on is kept; a reactivation without one
        // starts over on the primary page.
        if (m_bDeactivated)
            Build();
        else
            Start();
        m_bDeactivated = false;
    }
    else if (*message == ButtonDownMessageId() && EngineFrame() >= m_InputFrame && !IsSliding(m_SlotSlider.Get()))
    {
        PlayButtonSound(*sender);
        const TypeId s = *sender;
        cGameBase* game = GetGame();
        if (s == kNextPage)
        {
            m_Phase = kCurrentWeaponsToSecondary;
            ApplyPhase();
        }
        else if (s == kPrevPage)
        {
            m_Phase = kCurrentWeaponsToPrimary;
            ApplyPhase();
        }
        else if (s == TypeId('s', 'w', 'a', 'p'))
        {
            OpenCategoryScreen(this, false, true, m_Phase == kCurrentWeaponsPrimary ? 1 : 2);
        }
        else if (s == TypeId('s', 'h', 'o', 'p'))
        {
            // If the category screen is already open, closing this state and the weapon list leads
            // back to it; opening another would stack two of them. Otherwise a new one is opened,
            // not limited to owned weapons and with slot kind 0.
            if (game && game->FindWeaponShopSelectCategoryState())
            {
                m_bFinished = true;
                FinishWeaponList(game);
            }
            else
            {
                OpenCategoryScreen(this, false, false, 0);
            }
        }
        else if (s == TypeId('u', 'p', 'g', 'r'))
        {
            UpgradeWeaponState* upgrade = new UpgradeWeaponState();
            upgrade->Setup(m_Phase == kCurrentWeaponsPrimary ? 0 : 1);
            PushAbove(this, upgrade);
        }
        else if (s == TypeId('b', 'a', 'c', 'k') || s == TypeId('n', 'e', 'x', 't'))
        {
            m_bFinished = true;
        }
    }
    return GameState::HandleMessage(sender, message);
}

// Returns 0 once m_bFinished is set, and 1 otherwise, also while inactive.
int CurrentWeaponsState::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
        return 0;
    SlideTransitionNode* slots = AsSlide(m_SlotSlider.Get());
    SlideTransitionNode* stats = AsSlide(m_StatsSlider.Get());
    if (m_Phase == kCurrentWeaponsToSecondary)
    {
        // With a slider missing the page changes at once, without a slide. Otherwise the first
        // pass finds both sliders at rest and starts them, the following passes do nothing while
        // either moves out, and the pass that finds both off settles the phase.
        if (!slots || !stats || (IsOff(slots) && IsOff(stats)))
        {
            m_Phase = kCurrentWeaponsSecondary;
            ApplyPhase();
        }
        else if (!slots->IsTransitioningOut() && !stats->IsTransitioningOut())
        {
            // Both sliders jump to the primary end first, so they start level and cover the whole
            // way.
            Slide(slots, true, true);
            Slide(stats, true, true);
            Slide(slots, false, false);
            Slide(stats, false, false);
        }
    }
    else if (m_Phase == kCurrentWeaponsToPrimary)
    {
        // The same steps in the other direction: here the sliders must arrive at their in end.
        if (!slots || !stats || (IsOn(slots) && IsOn(stats)))
        {
            m_Phase = kCurrentWeaponsPrimary;
            ApplyPhase();
        }
        else if (!slots->IsTransitioningIn() && !stats->IsTransitioningIn())
        {
            Slide(slots, false, true);
            Slide(stats, false, true);
            Slide(slots, true, false);
            Slide(stats, true, false);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// CurrentWeaponsWithUpgradeState
// ---------------------------------------------------------------------------

const TypeName& CurrentWeaponsWithUpgradeState::StaticTypeName()
{
    static const TypeName s_Type("CurrentWeaponsWithUpgradeState");
    return s_Type;
}

CurrentWeaponsWithUpgradeState::CurrentWeaponsWithUpgradeState()
    : GameState("CurrentWeaponsWithUpgradeState"), m_bBlocksLowerStates(true), m_Anchors(this, 0.3075f, 0.8f),
      m_InputFrame(1), m_bDeactivated(false), m_bFinished(false), m_SelectedUpgrade(0), m_bSecondaryShown(false),
      m_Phase(kCurrentWeaponsPrimary), m_SwipeState(0), m_SwipeStartX(0.0f), m_Weapon(nullptr), m_PageCount(0)
{
    m_UpgradeImporting[0] = m_UpgradeImporting[1] = false;
    m_Timer.BindEngineTimer(2, this);
}

// The timer was bound to this object in the constructor and must let go of it before the object is
// gone.
CurrentWeaponsWithUpgradeState::~CurrentWeaponsWithUpgradeState() { m_Timer.Unbind(); }

// The game's tuning count serves as the number of weapon slots. Setup turns it into pages: 1 gives
// one page, while 2 or 3 both give two, the size of the panel arrays.
int CurrentWeaponsWithUpgradeState::GetWeaponSlotCount()
{
    cGameBase* game = GetGame();
    return game ? game->GetTuningCount() : 2;
}

// With one page this is the weapon held in m_Weapon, whatever the index. With two pages each call
// looks up the weapon now in that slot, so a swap needs only a Refresh to appear.
InventoryItemWeapon* CurrentWeaponsWithUpgradeState::PageWeapon(int page)
{
    return m_PageCount == 1 ? m_Weapon : FindPlayerWeaponForSlot(page);
}

// Opens on the given page and upgrade row. Without a weapon item it takes the one in the slot of
// that page. Unlike the plain screen, the weapon panels are made only here; later calls just fill
// them again.
int CurrentWeaponsWithUpgradeState::Setup(bool secondary, int upgradeRow, InventoryItemWeapon* weaponItem)
{
    m_Phase = secondary ? kCurrentWeaponsSecondary : kCurrentWeaponsPrimary;
    m_bSecondaryShown = secondary;
    m_Weapon = weaponItem ? weaponItem : FindPlayerWeaponForSlot(m_bSecondaryShown ? 1 : 0);
    m_SelectedUpgrade = upgradeRow;
    m_PageCount = GetWeaponSlotCount() < 2 ? 1 : 2;
    m_Anchors.Load("UI/CurrentWeaponsWithUpgradeState/", 1, HudCamera(), 0);
    m_Anchors.GetAnchor(2, 1);
    KestSceneNode* slotPage = Child(m_Anchors.GetAnchor(1, 1), kPage);
    m_SlotSlider.Set(Child(slotPage, kWsli));
    m_SlotGrid.Set(Child(m_SlotSlider.Get(), kWgri));
    m_SlotPanelTemplate.Set(Child(m_SlotGrid.Get(), kItem, *WeaponSlotPanel::StaticType()));
    KestSceneNode* statsPage = Child(m_Anchors.GetAnchor(3, 1), kPage);
    m_StatsSlider.Set(Child(statsPage, kWsli));
    m_StatsGrid.Set(Child(m_StatsSlider.Get(), kWgri));
    m_StatsPanelTemplate.Set(Child(m_StatsGrid.Get(), kItem, *WeaponStatsPanel::StaticType()));
    KestSceneNode* grid = Child(Child(m_Anchors.GetAnchor(2, 2), TypeId('s', 'l', 'i', 'd')), TypeId('u', 'c', 'a', 't'));
    m_UpgradeGrid.Set(grid);
    m_UpgradeRowTemplate.Set(Child(grid, kItem));
    m_Anchors.GetAnchor(0, 2);
    m_Anchors.GetAnchor(4, 0);

    BuildPanels(m_SlotGrid.Get(), m_SlotPanelTemplate.Get(), m_PageCount, m_SlotPanels);
    BuildPanels(m_StatsGrid.Get(), m_StatsPanelTemplate.Get(), m_PageCount, m_StatsPanels);
    Slide(AsSlide(m_SlotSlider.Get()), !secondary, true);
    Slide(AsSlide(m_StatsSlider.Get()), !secondary, true);
    // Must be set before BuildRows, which ends in Refresh, and Refresh returns at once while the
    // state is inactive. The other way round the panels would stay unfilled.
    m_bActive = true;
    BuildRows();
    return 1;
}

// Null and the weapon already held are ignored. For a new one the same row is selected again,
// which updates the import flags and fills the panels.
void CurrentWeaponsWithUpgradeState::ShowWeapon(InventoryItemWeapon* weaponItem)
{
    if (!weaponItem || weaponItem == m_Weapon)
        return;
    m_Weapon = weaponItem;
    SelectRow(m_SelectedUpgrade);
}

// Makes one row for each upgrade label from the template and then selects the current row. Without
// a template the list stays empty, but the weapon panels are still refreshed.
void CurrentWeaponsWithUpgradeState::BuildRows()
{
    m_Anchors.PlayAnchors();
    m_UpgradeRows.clear();
    m_bFinished = false;
    m_bBlocksLowerStates = true;
    m_UpgradeImporting[0] = m_UpgradeImporting[1] = false;
    KestSceneNode* rowTemplate = m_UpgradeRowTemplate.Get();
    if (rowTemplate)
    {
        // Detached before the grid is cleared, so the template remains usable for the next call.
        rowTemplate->SetParent(nullptr);
        rowTemplate->Pause();
    }
    if (KestSceneNode* grid = m_UpgradeGrid.Get())
    {
        grid->RemoveAllChildren();
        const WeaponStatLabel* labels = GetCurrentWeaponsStatLabels(nullptr);
        for (int i = 0; rowTemplate && i < kWeaponStatLabelCount; ++i)
        {
            KestStrongRef<KestSceneNode> copy = rowTemplate->Copy();
            if (!copy.Get())
                continue;
            KestButton::AssignCamera(copy.Get(), HudCamera());
            UpgradeRow row;
            KestSceneNode* button = Child(copy.Get(), TypeId('b', 'u', 't', 't'));
            if (button)
                button->SetName(labels[i].stat);
            row.button.Set(button);
            row.title.Set(Child(button, TypeId('t', 'i', 't', 'l')));
            KestFontHandleBase::SetText(row.title.Get(), "%s", labels[i].label);
            if (KestSceneNode* icon = Child(button, TypeId('i', 'c', 'o', 'n')))
            {
                // The icon file is named after the label with RemoveSpaces applied, so changing a
                // label also changes which file is read.
                const std::string path = "UI/Icons/" + RemoveSpaces(labels[i].label) + ".xml";
                XmlNodeReader reader;
                reader.ReadFile(path.c_str(), icon, nullptr);
                icon->UpdateDepthSort();
            }
            row.idle.Set(Child(button, TypeId('s', 'i', 'd', 'l')));
            row.selected.Set(Child(button, TypeId('s', 's', 'e', 'l')));
            row.importing.Set(Child(button, TypeId('i', 'm', 'p', 'o')));
            m_UpgradeRows.push_back(row);
            copy->Play();
            copy->SetParent(grid);
        }
        CentreGrid(grid);
    }
    SelectRow(m_SelectedUpgrade);
    m_InputFrame = EngineFrame() + 1;
}

// A row outside the label range leaves the selection unchanged, yet the screen is still refreshed.
// An import flag is set only for the page now shown; it records that an import was running, so
// that the timer branch of HandleMessage can notice its end.
void CurrentWeaponsWithUpgradeState::SelectRow(int row)
{
    if (row >= 0 && row < kWeaponStatLabelCount)
        m_SelectedUpgrade = row;
    m_UpgradeImporting[0] = m_UpgradeImporting[1] = false;
    InventoryItemUpgrade* track = m_Weapon ? m_Weapon->GetTrack(m_SelectedUpgrade) : nullptr;
    if (track && track->m_bImporting)
        m_UpgradeImporting[m_bSecondaryShown ? 1 : 0] = true;
    Refresh();
}

// Fills everything that depends on the weapons or the selected row: slot and stats panels, row
// markers and prices. It creates no nodes, so it can run after each purchase, page change or
// finished import.
void CurrentWeaponsWithUpgradeState::Refresh()
{
    if (!m_bActive)
        return;
    if (m_SlotGrid.Get())
        for (int i = 0; i < m_PageCount; ++i)
            SetupSlotPanel(m_SlotPanels[i].Get(), PageWeapon(i), i);
    if (m_StatsGrid.Get() && m_StatsPanelTemplate.Get())
    {
        for (int i = 0; i < m_PageCount; ++i)
        {
            InventoryItemWeapon* weapon = PageWeapon(i);
            if (WeaponStatsPanel* stats = NodeCast<WeaponStatsPanel>(m_StatsPanels[i].Get()))
                stats->Setup(weapon ? weapon->GetWeaponInfo() : nullptr, weapon, m_SelectedUpgrade);
            // The old bindings are dropped before the price nodes are looked up again under the
            // stats panel that has just been set up.
            m_PricePanels[i] = ShopPricePanel();
            ShopPricePanel::Bind(&m_PricePanels[i], Child(m_StatsPanels[i].Get(), TypeId('p', 'u', 'r', 'c')));
        }
    }
    InventoryItemWeapon* shown = PageWeapon(m_bSecondaryShown && m_PageCount > 1 ? 1 : 0);
    for (size_t k = 0; k < m_UpgradeRows.size(); ++k)
    {
        const bool selected = int32_t(k) == m_SelectedUpgrade;
        SetPlaying(m_UpgradeRows[k].selected.Get(), selected);
        SetPlaying(m_UpgradeRows[k].idle.Get(), !selected);
        if (shown)
        {
            const InventoryItemUpgrade* track = shown->GetTrack(int(k));
            SetPlaying(m_UpgradeRows[k].importing.Get(), track && track->m_bImporting);
        }
    }
    for (int i = 0; i < m_PageCount; ++i)
    {
        InventoryItemWeapon* weapon = PageWeapon(i);
        // A page without a weapon gets its price panel with both prices off, instead of the prices
        // from an earlier refresh.
        if (!weapon)
        {
            ShopPricePanel::Show(&m_PricePanels[i], false, 0, false, 0, ShopPricePanel::kUpgrade, false, 0.0f, false);
            continue;
        }
        UpgradeDisplayInfo info;
        weapon->GetUpgradeInfo(m_SelectedUpgrade, &info);
        const InventoryItemUpgrade* track = weapon->GetTrack(m_SelectedUpgrade);
        // A running import shows the cost of finishing it now, otherwise the cost of the upgrade
        // itself. A price of 0 is switched off: with cost 500 and premiumCost 0, only the first
        // price is shown.
        if (track && track->m_bImporting)
            ShopPricePanel::Show(&m_PricePanels[i], info.importCost > 0, info.importCost, info.importPremiumCost > 0,
                                 info.importPremiumCost, ShopPricePanel::kImporting, true, info.importTime,
                                 info.importTime > 0.0f);
        else
            ShopPricePanel::Show(&m_PricePanels[i], info.cost > 0, info.cost, info.premiumCost > 0, info.premiumCost,
                                 ShopPricePanel::kUpgrade, false, info.importTime, info.importTime > 0.0f);
    }
    // A refresh in frame 300 blocks presses until frame 301, so a second press in the frame of a
    // purchase does not pay again.
    m_InputFrame = EngineFrame() + 1;
}

// The one entry for both kinds of payment: if the selected track is importing, the player pays to
// finish it, otherwise to buy the upgrade. The gold flag is passed through to either call.
void CurrentWeaponsWithUpgradeState::Pay(bool gold)
{
    cGameBase* game = GetGame();
    InventoryItemWeapon* weapon = m_PageCount == 1 ? m_Weapon : FindPlayerWeaponForSlot(m_bSecondaryShown ? 1 : 0);
    if (!game || !weapon || m_SelectedUpgrade < 0 || m_SelectedUpgrade >= kWeaponStatLabelCount)
        return;
    InventoryItemUpgrade* track = weapon->GetTrack(m_SelectedUpgrade);
    if (!track)
        return;
    if (track->m_bImporting)
    {
        // The id is built from weapon and track while the import is still running, before
        // FinishUpgradeNow acts on them. The notification is cancelled only if the payment went
        // through.
        const std::string id = MakeUpgradeImportNotificationId(weapon, track);
        if (weapon->FinishUpgradeNow(m_SelectedUpgrade, "UpgradeWeaponState", gold))
        {
            Refresh();
            game->CancelLocalNotification(id.c_str());
        }
        // Leaves whether or not the payment succeeded, so paying to finish an import can never go
        // on to buy another upgrade.
        return;
    }
    if (!weapon->BuyUpgrade(m_SelectedUpgrade, "UpgradeWeaponState", gold))
        return;
    Refresh();
    // The track is tested again because the purchase may have started an import. Only then are the
    // notification and the pop-up needed; an upgrade without an import is done after the refresh.
    if (track->m_bImporting)
    {
        ScheduleUpgradeImportNotification(weapon, track);
        InventoryItemImportState* popUp = new InventoryItemImportState();
        popUp->SetupUpgrade(weapon, track, false);
        PushAbove(this, popUp);
    }
}

int CurrentWeaponsWithUpgradeState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    cGameBase* game = GetGame();
    // Activation messages skip the filter, so it cannot swallow them and leave the anchors paused
    // or playing at the wrong time.
    const bool activation = IsGameStateDeactivation(sender, message) || IsGameStateReactivation(sender, message);
    if (!activation && game && game->FilterStateMessage(this, sender, message))
        return 1;
    if (!game || !game->GetActiveInventory())
        return 0;
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // After a deactivation the rows still exist and only their content is brought up to date;
        // a reactivation without one builds them again.
        if (m_bDeactivated)
            Refresh();
        else
            BuildRows();
        m_bDeactivated = false;
    }
    else if (*message == TimeMessageId())
    {
        for (int i = 0; i < m_PageCount; ++i)
        {
            InventoryItemWeapon* weapon = PageWeapon(i);
            InventoryItemUpgrade* track = weapon ? weapon->GetTrack(m_SelectedUpgrade) : nullptr;
            if (!track)
                continue;
            // While the import runs only the remaining time is updated. Once it is over, the flag
            // set by SelectRow triggers one full refresh; it is cleared first, so later timer
            // messages do not repeat it.
            if (track->m_bImporting)
                ShopPricePanel::SetDeliveryTime(&m_PricePanels[i], track->GetImportTimeRemaining());
            else if (m_UpgradeImporting[i])
            {
                m_UpgradeImporting[i] = false;
                Refresh();
            }
        }
    }
    else if (*message == ButtonReleaseMessageId() && EngineFrame() >= m_InputFrame)
    {
        const WeaponStatLabel* labels = GetCurrentWeaponsStatLabels(nullptr);
        for (int i = 0; i < kWeaponStatLabelCount; ++i)
        {
            if (*sender == labels[i].stat)
            {
                PlayButtonSound(*sender);
                SelectRow(i);
            }
        }
    }
    else if (*message == ButtonDownMessageId() && EngineFrame() >= m_InputFrame && !IsSliding(m_SlotSlider.Get()))
    {
        PlayButtonSound(*sender);
        const TypeId s = *sender;
        if (s == TypeId('b', 'a', 'c', 'k'))
            m_bFinished = true;
        else if (s == TypeId('p', 'r', 'i', 'm'))
            m_Phase = kCurrentWeaponsToPrimary;
        else if (s == TypeId('s', 'e', 'c', 'o'))
            m_Phase = kCurrentWeaponsToSecondary;
        else if (s == TypeId('s', 'w', 'a', 'p'))
        {
            // The weapon list is closed first, and a category screen that is already open is set
            // up again and moved above this one instead of a second being pushed.
            FinishWeaponList(game);
            OpenCategoryScreen(this, true, true, m_Phase == kCurrentWeaponsPrimary ? 1 : 2);
        }
        else if (s == TypeId('s', 'h', 'o', 'p'))
        {
            if (game->FindWeaponShopSelectCategoryState())
            {
                m_bFinished = true;
                FinishWeaponList(game);
            }
            else
            {
                OpenCategoryScreen(this, false, false, 0);
            }
        }
        else if (s == TypeId('c', 'a', 's', 'h') || s == TypeId('g', 'o', 'l', 'd'))
        {
            Pay(s == TypeId('g', 'o', 'l', 'd'));
        }
    }
    return GameState::HandleMessage(sender, message);
}

// Reads the swipe first and then moves the sliders, so a swipe recognised in this call starts its
// slide in the same call.
int CurrentWeaponsWithUpgradeState::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
        return 0;
    EngineCore* engine = GetEngine();
    if (IOSystem* io = engine ? engine->GetIOSystem() : nullptr)
    {
        TouchRecord touch;
        io->GetTouch(&touch, 0);
        // m_SwipeState is 0 with no touch, 1 while a touch is followed from m_SwipeStartX and 2
        // once it has been used. State 2 lasts until the finger lifts, so one touch changes the
        // page at most once.
        if (m_SwipeState == 2)
        {
            if (!touch.down)
                m_SwipeState = 0;
        }
        else if (m_SwipeState == 1)
        {
            const float x = touch.x - m_SwipeStartX;
            if (!touch.down)
                m_SwipeState = 0;
            else if (std::fabs(x) >= WeaponShopWithUpgradeState::kSwipeDistance)
            {
                // Moving from 400 to 250 gives x = -150, a swipe to the left, which leads from
                // primary to secondary; a swipe to the right leads back. In any other phase no
                // page change starts, but the touch still counts as used.
                if (x < 0.0f && m_Phase == kCurrentWeaponsPrimary)
                {
                    PlayUISound(cGameBase::kSoundSlideSound);
                    m_Phase = kCurrentWeaponsToSecondary;
                }
                else if (x >= 0.0f && m_Phase == kCurrentWeaponsSecondary)
                {
                    PlayUISound(cGameBase::kSoundSlideSound);
                    m_Phase = kCurrentWeaponsToPrimary;
                }
                m_SwipeState = 2;
            }
        }
        else if (touch.down)
        {
            m_SwipeState = 1;
            m_SwipeStartX = touch.x;
        }
    }
    SlideTransitionNode* slots = AsSlide(m_SlotSlider.Get());
    SlideTransitionNode* stats = AsSlide(m_StatsSlider.Get());
    if (m_Phase == kCurrentWeaponsToSecondary)
    {
        if (!slots || !stats || (IsOff(slots) && IsOff(stats)))
        {
            // The shown page changes only on arrival, so row markers and payments belong to the
            // old page until then. Refresh takes the place of ApplyPhase, as this screen has
            // markers and prices to update.
            m_bSecondaryShown = true;
            m_Phase = kCurrentWeaponsSecondary;
            Refresh();
        }
        else if (!slots->IsTransitioningOut() && !stats->IsTransitioningOut())
        {
            Slide(slots, true, true);
            Slide(stats, true, true);
            Slide(slots, false, false);
            Slide(stats, false, false);
        }
    }
    else if (m_Phase == kCurrentWeaponsToPrimary)
    {
        if (!slots || !stats || (IsOn(slots) && IsOn(stats)))
        {
            m_bSecondaryShown = false;
            m_Phase = kCurrentWeaponsPrimary;
            Refresh();
        }
        else if (!slots->IsTransitioningIn() && !stats->IsTransitioningIn())
        {
            // Both sliders jump to the secondary end and then slide in together, as for the way
            // out but mirrored.
            Slide(slots, false, true);
            Slide(stats, false, true);
            Slide(slots, true, false);
            Slide(stats, true, false);
        }
    }
    return 1;
}
