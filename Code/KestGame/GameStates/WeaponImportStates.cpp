/*
 * Runs three weapon import screens: one that buys upgrades per stat, a pop-up that counts down a
 * running import and can finish it early, and a notice that an import has arrived. In each, a
 * setup call loads the layout and binds its nodes, HandleMessage turns button and time messages
 * into purchases and flags, and Update reports the end by returning 0. m_InputFrame gates buttons
 * in all three: it is set one frame ahead on reactivation and to INT_MAX on deactivation. The two
 * pop-ups also wait for their slide node to be fully out before Update returns 0 for a close.
 */
#include "KestGame/GameStates/WeaponImportStates.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <climits>
#include <cmath>
#include <cstdio>

using namespace ScreenSupport;
using namespace WeaponShopSupport;

namespace
{
// These ids serve both as node names in layout lookups and as senders in HandleMessage. Of the two
// payment buttons, kGold is the one that sets the premium flag on a purchase.
const TypeId kCash('c', 'a', 's', 'h');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kCanc('c', 'a', 'n', 'c');
const TypeId kMwea('m', 'w', 'e', 'a');
const TypeId kMain('m', 'a', 'i', 'n');
const TypeId kSlid('s', 'l', 'i', 'd');
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kWsli('w', 's', 'l', 'i');
const TypeId kWgri('w', 'g', 'r', 'i');
const TypeId kItem('i', 't', 'e', 'm');
const TypeId kTxt[3] = {TypeId('t', 'x', 't', '0'), TypeId('t', 'x', 't', '1'), TypeId('t', 'x', 't', '2')};

/// The slide node of a pop-up: a slide node, else a panel-size node of that name.
TransitionNode* FindSlide(KestSceneNode* parent)
{
    // The lookup is by name and type together, so a node called 'slid' of any other type is not
    // found and the result is null.
    KestSceneNode* node = Child(parent, kSlid, *SlideTransitionNode::StaticType());
    if (node)
        return static_cast<SlideTransitionNode*>(node);
    node = Child(parent, kSlid, *PanelSizeTransitionNode::StaticType());
    return node ? static_cast<PanelSizeTransitionNode*>(node) : nullptr;
}

// Recovers the common transition interface from a plain scene node by trying the two supported
// classes in turn. Any other kind of node gives null, and the helpers below then leave it alone.
TransitionNode* AsTransition(KestSceneNode* node)
{
    if (SlideTransitionNode* slide = NodeCast<SlideTransitionNode>(node))
        return slide;
    if (PanelSizeTransitionNode* panel = NodeCast<PanelSizeTransitionNode>(node))
        return panel;
    return nullptr;
}

void HideAtOnce(KestSceneNode* node)
{
    if (TransitionNode* slide = AsTransition(node))
        slide->Start(TransitionNode::kDirectionOut, 1);
}

bool IsHiddenOrAbsent(KestSceneNode* node)
{
    TransitionNode* slide = AsTransition(node);
    // A slide counts as hidden only when it is out and no longer moving, so a pop-up stays alive
    // during its exit. A missing slide also counts as hidden; otherwise a closing state without
    // one would never end.
    return !slide || (slide->IsOut() && !slide->IsTransitioning());
}

/// Shows a pop-up's slide node: the slide-in sound, hidden at once, in from the right.
void CommonShow(KestSceneNode* node)
{
    PlayUISound(cGameBase::kSoundSlideInCounter);
    if (TransitionNode* slide = AsTransition(node))
    {
        // Putting the slide out first gives the entrance a fixed starting point, even if the node
        // was already in or halfway through a move.
        slide->Start(TransitionNode::kDirectionOut, 1);
        slide->StartVariant(TransitionNode::kDirectionIn, 2, 0);
    }
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

// Matches the button going down, not its release. Both pointers are dereferenced, so callers must
// reject null ones first, as the three HandleMessage methods do.
bool IsPress(const TypeId* sender, const TypeId* message, const TypeId& id)
{
    return *sender == id && *message == ButtonDownMessageId();
}

/// "<shop title> (<category>)" of a weapon item; false without its weapon definition.
bool FormatWeaponTitle(InventoryItem* item, std::string* out)
{
    // On failure the output string is left untouched, and FillTexts then keeps whatever text the
    // layout has.
    if (!item)
        return false;
    WeaponInfo* info = GetInventoryWeaponCatalogue()->FindWeaponInfo(item->GetNameId().code);
    if (!info)
        return false;
    KestString title;
    // An item without a shop entry still succeeds with an empty title: the category "Rifles" would
    // give " (Rifles)". A null category leaves the brackets empty.
    if (ShopItem* shopItem = item->GetShopItem())
        shopItem->GetDisplayTitle(&title);
    const char* category = info->GetCategoryName();
    *out = std::string(title.CStr()) + " (" + (category ? category : "") + ")";
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Shared vocabulary
// ---------------------------------------------------------------------------

bool FormatImportCountdown(double seconds, std::string* text)
{
    // The negated comparison also catches NaN, which would otherwise reach the integer conversions
    // below.
    if (!(seconds > 0.0))
        return true;
    char buffer[64];
    // Exactly 60 seconds stays in the seconds branch and reads "60 SECONDS"; 61 seconds rounds up
    // to "2 MINUTES".
    if (seconds > 60.0)
    {
        const int minutes = int(std::ceil(seconds / 60.0));
        // Up to 60 whole minutes are shown as minutes, so 3600 seconds reads "60 MINUTES". One
        // second more makes 61 minutes and moves on to the hour form.
        if (minutes < 61)
        {
            std::snprintf(buffer, sizeof(buffer), "%d MINUTE%s", minutes, minutes > 1 ? "S" : "");
            *text = buffer;
            return false;
        }
        // 61 minutes gives "1 HOUR" and a rest of 1, so "1 HOUR and 1 MINUTE". The plural starts
        // at 120 minutes, which reads "2 HOURS" with no minutes part because the rest is 0.
        std::snprintf(buffer, sizeof(buffer), "%d HOUR%s", minutes / 60, minutes > 119 ? "S" : "");
        *text = buffer;
        const int rest = minutes % 60;
        if (rest >= 1)
        {
            std::snprintf(buffer, sizeof(buffer), " and %d MINUTE%s", rest, rest > 1 ? "S" : "");
            *text += buffer;
        }
        return false;
    }
    // A fraction such as 0.4 rounds up to "1 SECOND".
    const int secs = int(std::ceil(seconds));
    std::snprintf(buffer, sizeof(buffer), "%d SECOND%s", secs, secs > 1 ? "S" : "");
    *text = buffer;
    return false;
}

// ---------------------------------------------------------------------------
// UpgradeWeaponState
// ---------------------------------------------------------------------------

const TypeName& UpgradeWeaponState::StaticTypeName()
{
    static const TypeName s_Type("UpgradeWeaponState");
    return s_Type;
}

UpgradeWeaponState::UpgradeWeaponState()
    : GameState("UpgradeWeaponState"), m_bBlocksLowerStates(true), m_Anchors(this, 0.3075f, 0.8f), m_InputFrame(1),
      m_bDeactivated(false), m_bBackRequested(false), m_SelectedStat(0), m_SlotKind(0), m_bImportWatch(false)
{
    // The binding hands this object to the timer, so the destructor has to undo it before the
    // object goes away.
    m_Timer.BindEngineTimer(2, this);
}

UpgradeWeaponState::~UpgradeWeaponState() { m_Timer.Unbind(); }

// The weapon is looked up again on every call instead of being kept, so the screen follows
// whatever is in the slot. The result can be null, and callers check for that.
InventoryItemWeapon* UpgradeWeaponState::GetWeapon() const { return FindPlayerWeaponForSlot(m_SlotKind); }

// Binds the slot panel, the stats panel with its price panel, and the grid with its template item,
// then builds the buttons. m_SlotKind must be set first, because BuildStatButtons ends in a
// Refresh that looks up the weapon by slot.
int UpgradeWeaponState::Setup(int slotKind)
{
    m_SlotKind = slotKind;
    m_Anchors.Load("UI/UpgradeWeaponState/", 0, HudCamera(), 0);
    KestSceneNode* left = Child(Child(Child(m_Anchors.GetAnchor(1, 1), kPage), kWsli), kWgri);
    m_SlotPanel.Set(Child(left, kItem, *WeaponSlotPanel::StaticType()));
    KestSceneNode* right = Child(Child(Child(m_Anchors.GetAnchor(3, 1), kPage), kWsli), kWgri);
    m_StatsPanel.Set(Child(right, kItem, *WeaponStatsPanel::StaticType()));
    m_PricePanel = ShopPricePanel();
    // The price panel sits inside the stats panel, so it can only be bound after m_StatsPanel is
    // set.
    ShopPricePanel::Bind(&m_PricePanel, Child(m_StatsPanel.Get(), TypeId('p', 'u', 'r', 'c')));
    KestSceneNode* grid = Child(Child(m_Anchors.GetAnchor(2, 2), kSlid), TypeId('u', 'c', 'a', 't'));
    m_StatGrid.Set(grid);
    m_StatTemplate.Set(Child(grid, kItem));
    m_Anchors.GetAnchor(2, 1);
    m_Anchors.GetAnchor(0, 2);
    m_Anchors.GetAnchor(4, 0);
    BuildStatButtons();
    m_bActive = true;
    return 1;
}

// Rebuilds the stat grid from the template and resets the screen to its opening state: first stat
// selected, no back request. It can run again on a reactivation, so it must cope with a template
// that is already detached and a grid that is already filled.
void UpgradeWeaponState::BuildStatButtons()
{
    m_Anchors.PlayAnchors();
    m_StatButtons.clear();
    m_bBackRequested = false;
    m_bBlocksLowerStates = true;
    m_SelectedStat = 0;
    KestSceneNode* item = m_StatTemplate.Get();
    if (item)
    {
        // The template is taken out of the grid before the grid is emptied, so it is not removed
        // with the old copies. On a second run it has no parent and this step is skipped.
        if (item->GetParent())
            item->SetParent(nullptr);
        item->Pause();
    }
    KestSceneNode* grid = m_StatGrid.Get();
    if (grid)
    {
        grid->RemoveAllChildren();
        const WeaponStatLabel* labels = GetUpgradeWeaponStatLabels(nullptr);
        for (int i = 0; item && i < kWeaponStatLabelCount; ++i)
        {
            KestStrongRef<KestSceneNode> copy = item->Copy();
            if (!copy.Get())
                continue;
            KestButton::AssignCamera(copy.Get(), HudCamera());
            StatButton record;
            KestSceneNode* button = copy->FindChild(TypeId('b', 'u', 't', 't'), 1, TypeId());
            // The button takes the stat's id as its name; HandleMessage compares the sender with
            // the same label table to find which stat was chosen.
            if (button)
                button->SetName(labels[i].stat);
            record.button.Set(button);
            record.title.Set(copy->FindChild(TypeId('t', 'i', 't', 'l'), 1, TypeId()));
            KestFontHandleBase::SetText(record.title.Get(), "%s", labels[i].label);
            KestSceneNode* icon = copy->FindChild(TypeId('i', 'c', 'o', 'n'), 1, TypeId());
            record.icon.Set(icon);
            if (icon)
            {
                // The icon file is named after the label with its spaces removed, so a label "Fire
                // Rate" would read UI/Icons/FireRate.xml. Changing a label therefore also changes
                // the file that is looked for.
                const std::string path = "UI/Icons/" + RemoveSpaces(labels[i].label) + ".xml";
                XmlNodeReader reader;
                reader.ReadFile(path.c_str(), icon, nullptr);
                icon->UpdateDepthSort();
            }
            record.idle.Set(copy->FindChild(TypeId('s', 'i', 'd', 'l'), 1, TypeId()));
            record.selected.Set(copy->FindChild(TypeId('s', 's', 'e', 'l'), 1, TypeId()));
            record.importing.Set(copy->FindChild(TypeId('i', 'm', 'p', 'o'), 1, TypeId()));
            // Refresh takes the position in this list as the stat index, so records have to be
            // added in label order.
            m_StatButtons.push_back(record);
            copy->Play();
            copy->SetParent(grid);
        }
        CentreGrid(grid);
    }
    SelectStat(0);
    // Buttons are accepted from the next frame on, so a press handled in this frame cannot also
    // act on the new buttons.
    m_InputFrame = EngineFrame() + 1;
}

void UpgradeWeaponState::SelectStat(int stat)
{
    // An index out of range keeps the current selection, but the screen is still refreshed.
    if (stat >= 0 && stat < kWeaponStatLabelCount)
        m_SelectedStat = stat;
    InventoryItemWeapon* weapon = GetWeapon();
    InventoryItemUpgrade* track = weapon ? weapon->GetTrack(m_SelectedStat) : nullptr;
    // Remembers that the selected track was importing, so that the time message can refresh the
    // screen once when that import is over.
    m_bImportWatch = track && track->m_bImporting;
    Refresh();
}

// Brings buttons, panels and prices in line with the current weapon and selected stat. It changes
// no purchase data, so it can be called after any change.
void UpgradeWeaponState::Refresh()
{
    InventoryItemWeapon* weapon = GetWeapon();
    for (size_t k = 0; k < m_StatButtons.size(); ++k)
    {
        const bool selected = int32_t(k) == m_SelectedStat;
        SetPlaying(m_StatButtons[k].selected.Get(), selected);
        SetPlaying(m_StatButtons[k].idle.Get(), !selected);
        // Without a weapon the import markers keep their last state.
        if (weapon)
        {
            const InventoryItemUpgrade* track = weapon->GetTrack(int(k));
            SetPlaying(m_StatButtons[k].importing.Get(), track && track->m_bImporting);
        }
    }
    // The stats and price panels are updated only when the slot panel exists.
    if (m_SlotPanel.Get())
    {
        WeaponInfo* info = GetPlayerWeaponHandleForSlot(m_SlotKind);
        static_cast<WeaponSlotPanel*>(m_SlotPanel.Get())
            ->Setup(info, weapon, 0, m_SlotKind == 0 ? "PRIMARY" : "SECONDARY");
        UpgradeDisplayInfo record;
        GetPlayerWeaponUpgradeInfo(&record, m_SlotKind, m_SelectedStat);
        if (m_StatsPanel.Get())
            static_cast<WeaponStatsPanel*>(m_StatsPanel.Get())->Setup(info, weapon, m_SelectedStat);
        const InventoryItemUpgrade* track = weapon ? weapon->GetTrack(m_SelectedStat) : nullptr;
        // An importing track shows the cost of finishing the import; any other shows the cost of
        // buying the upgrade. A price is displayed only when above zero, so a cost of 500 with a
        // premium cost of 0 shows just the first.
        if (track && track->m_bImporting)
            ShopPricePanel::Show(&m_PricePanel, record.importCost > 0, record.importCost, record.importPremiumCost > 0,
                                 record.importPremiumCost, ShopPricePanel::kImporting, true, record.importTime,
                                 record.importTime > 0.0f);
        else
            ShopPricePanel::Show(&m_PricePanel, record.cost > 0, record.cost, record.premiumCost > 0,
                                 record.premiumCost, ShopPricePanel::kUpgrade, false, record.importTime,
                                 record.importTime > 0.0f);
    }
    // Closes input for the rest of this frame, so a second press in the same frame cannot buy
    // again right after the prices have changed.
    m_InputFrame = EngineFrame() + 1;
}

// Handles activation changes, time and buttons in that order of priority, then passes every
// message on to GameState, including those it has acted on.
int UpgradeWeaponState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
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
        // Coming back from a deactivation keeps the selected stat and only refreshes. A
        // reactivation with none before it builds the grid afresh and selects the first stat.
        if (m_bDeactivated)
            Refresh();
        else
            BuildStatButtons();
        m_bDeactivated = false;
    }
    else if (*message == TimeMessageId())
    {
        InventoryItemWeapon* weapon = GetWeapon();
        InventoryItemUpgrade* track = weapon ? weapon->GetTrack(m_SelectedStat) : nullptr;
        // While the import runs only the delivery time is rewritten, which avoids a full Refresh
        // on each time message. When it has ended, the watch flag is cleared before refreshing so
        // that this happens once.
        if (track && track->m_bImporting)
        {
            ShopPricePanel::SetDeliveryTime(&m_PricePanel, track->GetImportTimeRemaining());
        }
        else if (track && m_bImportWatch)
        {
            m_bImportWatch = false;
            Refresh();
        }
    }
    else if (EngineFrame() >= m_InputFrame)
    {
        if (IsPress(sender, message, kCash) || IsPress(sender, message, kGold))
        {
            InventoryItemWeapon* weapon = GetWeapon();
            InventoryItemUpgrade* track = weapon ? weapon->GetTrack(m_SelectedStat) : nullptr;
            if (track && m_SelectedStat >= 0 && m_SelectedStat < kWeaponStatLabelCount)
            {
                const bool premium = *sender == kGold;
                // The same two buttons finish a running import or buy the upgrade, depending on
                // the track's state at the moment of the press.
                if (track->m_bImporting)
                    weapon->FinishUpgradeNow(m_SelectedStat, "UpgradeWeaponState", premium);
                else
                    weapon->BuyUpgrade(m_SelectedStat, "UpgradeWeaponState", premium);
                Refresh();
            }
        }
        else if (IsPress(sender, message, kBack))
        {
            m_bBackRequested = true;
        }
        else if (*message == ButtonReleaseMessageId())
        {
            // Stats are selected on release, whereas payment and back act on the press.
            const WeaponStatLabel* labels = GetUpgradeWeaponStatLabels(nullptr);
            for (int i = 0; i < kWeaponStatLabelCount; ++i)
                if (*sender == labels[i].stat)
                    SelectStat(i);
        }
    }
    return GameState::HandleMessage(sender, message);
}

int UpgradeWeaponState::Update()
{
    // An inactive screen keeps returning 1, even if back was requested.
    if (!m_bActive)
        return 1;
    return m_bBackRequested ? 0 : 1;
}

// ---------------------------------------------------------------------------
// InventoryItemImportState
// ---------------------------------------------------------------------------

const TypeName& InventoryItemImportState::StaticTypeName()
{
    static const TypeName s_Type("InventoryItemImportState");
    return s_Type;
}

InventoryItemImportState::InventoryItemImportState()
    : GameState("InventoryItemImportState"), m_Anchors(this, 0.3075f, 0.8f), m_Item(nullptr), m_Weapon(nullptr),
      m_Track(nullptr), m_bWindowBackground(false), m_bShowPending(false), m_bClosing(false),
      m_bBlocksLowerStates(true), m_InputFrame(1), m_bDeactivated(false), m_bFinished(false)
{
    m_Timer.BindEngineTimer(2, this);
}

InventoryItemImportState::~InventoryItemImportState() { m_Timer.Unbind(); }

// Prepares the pop-up for a whole item. The upgrade pointers are cleared because later code picks
// its case by which pointers are set, testing m_Item first.
int InventoryItemImportState::Setup(InventoryItem* item, bool windowBackground)
{
    m_Item = item;
    m_Weapon = nullptr;
    m_Track = nullptr;
    LoadAndBind(windowBackground);
    return 1;
}

// Prepares the pop-up for one upgrade track. m_Item must be null here, or the countdown and the
// payment would follow the item instead of the track.
int InventoryItemImportState::SetupUpgrade(InventoryItemWeapon* weapon, InventoryItemUpgrade* track,
                                           bool windowBackground)
{
    m_Item = nullptr;
    m_Weapon = weapon;
    m_Track = track;
    LoadAndBind(windowBackground);
    return 1;
}

void InventoryItemImportState::LoadAndBind(bool windowBackground)
{
    m_bWindowBackground = windowBackground;
    m_Anchors.Load("UI/InventoryItemImportState/InventoryItemImportState", 0, HudCamera(), 0);
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain);
    m_ShopBackground.Set(Child(main, TypeId('b', 's', 'h', 'o')));
    m_WindowBackground.Set(Child(main, TypeId('b', 'w', 'i', 'n')));
    SetPlaying(m_ShopBackground.Get(), !windowBackground);
    SetPlaying(m_WindowBackground.Get(), windowBackground);
    TransitionNode* slide = FindSlide(main);
    m_Slide.Set(slide);
    m_Countdown.Set(Child(Child(slide, TypeId('d', 'e', 's', 'c')), kTxt[2]));
    m_PricePanel = ShopPricePanel();
    ShopPricePanel::Bind(&m_PricePanel, Child(slide, TypeId('i', 'm', 'p', 'o')));
    // The pop-up starts hidden and Show is left pending; Update runs it once the state is active,
    // unless a reactivation has called it earlier.
    HideAtOnce(slide);
    m_bShowPending = true;
}

// Refreshes the countdown label and returns true once the import is over, leaving the last text in
// place. With neither an item nor a track it blanks the label and returns false, so the time
// message does not close the window.
bool InventoryItemImportState::UpdateCountdown()
{
    if (!m_Item && !m_Track)
    {
        m_CountdownText.clear();
        KestFontHandleBase::SetText(m_Countdown.Get(), "%s", "");
        return false;
    }
    const double remaining = m_Item ? m_Item->GetImportTimeRemaining() : m_Track->GetImportTimeRemaining();
    if (FormatImportCountdown(remaining, &m_CountdownText))
        return true;
    KestFontHandleBase::SetText(m_Countdown.Get(), "%s", m_CountdownText.c_str());
    return false;
}

// Starts the slide-in, fills in the countdown and prices, and clears the closing flags. The result
// of UpdateCountdown is ignored here; an import that is already over is picked up by the next time
// message, which closes the window.
void InventoryItemImportState::Show()
{
    m_bShowPending = false;
    CommonShow(m_Slide.Get());
    UpdateCountdown();
    if (m_Item)
    {
        const ShopPrices prices = GetShopPrices(m_Item->GetShopItem());
        if (m_Item->GetShopItem())
            ShopPricePanel::Show(&m_PricePanel, prices.importCost > 0, prices.importCost, prices.importPremiumCost > 0,
                                 prices.importPremiumCost, ShopPricePanel::kImporting, true, prices.importTime, true);
    }
    else if (m_Weapon && m_Track)
    {
        UpgradeDisplayInfo record;
        // Prices are shown only if the weapon can supply data for this stat; otherwise the panel
        // stays as it was.
        if (m_Weapon->GetUpgradeInfo(m_Track->m_Stat, &record))
            ShopPricePanel::Show(&m_PricePanel, record.importCost > 0, record.importCost, record.importPremiumCost > 0,
                                 record.importPremiumCost, ShopPricePanel::kImporting, true, record.importTime, true);
    }
    SetPlaying(m_ShopBackground.Get(), !m_bWindowBackground);
    SetPlaying(m_WindowBackground.Get(), m_bWindowBackground);
    m_bClosing = false;
    m_bFinished = false;
    m_bBlocksLowerStates = true;
}

// Lower states stop being blocked at once, while the slide is still leaving. The state itself
// lasts until Update sees that the slide is fully out.
void InventoryItemImportState::Close()
{
    m_bBlocksLowerStates = false;
    if (TransitionNode* slide = AsTransition(m_Slide.Get()))
        slide->StartVariant(TransitionNode::kDirectionOut, 3, 0);
    m_bClosing = true;
}

int InventoryItemImportState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return 0;
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        // Update returns 0 from now on if it runs before a reactivation, which clears this flag
        // again.
        m_bFinished = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // After a deactivation the flags are reset but the slide-in is not replayed; only a first
        // activation goes through Show.
        if (m_bDeactivated)
        {
            m_bClosing = false;
            m_bFinished = false;
            m_bBlocksLowerStates = true;
        }
        else
        {
            Show();
        }
        m_bDeactivated = false;
        return 1;
    }
    if (*message == TimeMessageId())
    {
        // The closing test keeps later time messages from starting the exit slide over again.
        if (!m_bClosing && UpdateCountdown())
            Close();
        return 0;
    }
    const bool inputOpen = EngineFrame() >= m_InputFrame;
    if (inputOpen && (IsPress(sender, message, kCash) || IsPress(sender, message, kGold)))
    {
        PlayButtonSound(*sender);
        cGameBase* game = GetGame();
        PlayerInventory* inventory = ActiveInventory();
        // The press counts as handled even when there is no game or inventory to pay from.
        if (!inventory || !game)
            return 1;
        const bool premium = *sender == kGold;
        if (m_Item)
        {
            ShopItem* shopItem = m_Item->GetShopItem();
            // The window closes, and the pending notification is cancelled, only if the import was
            // really finished. When the call fails the pop-up stays open for another try.
            if (shopItem && inventory->FinishImportNow(shopItem, "WeaponShopState", premium))
            {
                game->CancelLocalNotification(MakeImportNotificationId(shopItem).c_str());
                Close();
            }
        }
        else if (m_Weapon && m_Track && m_Track->m_bImporting)
        {
            // The notification id is built before FinishUpgradeNow, so it describes the track as
            // it was during the import.
            const std::string id = MakeUpgradeImportNotificationId(m_Weapon, m_Track);
            if (m_Weapon->FinishUpgradeNow(m_Track->m_Stat, "UpgradeWeaponState", premium))
            {
                game->CancelLocalNotification(id.c_str());
                Close();
            }
        }
        return 1;
    }
    // Okay and cancel both just close the pop-up and leave the import running. Other releases go
    // to GameState; messages that match nothing here return 0 without reaching it.
    if (*message == ButtonReleaseMessageId() && m_bActive && inputOpen)
    {
        if (*sender == kCanc || *sender == kOkay)
        {
            PlayButtonSound(*sender);
            Close();
            return 1;
        }
        return GameState::HandleMessage(sender, message);
    }
    return 0;
}

int InventoryItemImportState::Update()
{
    // Closing is tested before m_bFinished, so a pop-up that is sliding out is kept until its
    // slide has stopped.
    if (m_bClosing)
        return IsHiddenOrAbsent(m_Slide.Get()) ? 0 : 1;
    if (m_bFinished)
        return 0;
    if (m_bActive && m_bShowPending)
        Show();
    return 1;
}

// ---------------------------------------------------------------------------
// ImportCompleteState
// ---------------------------------------------------------------------------

const TypeName& ImportCompleteState::StaticTypeName()
{
    static const TypeName s_Type("ImportCompleteState");
    return s_Type;
}

ImportCompleteState::ImportCompleteState()
    : GameState("ImportCompleteState"), m_Track(nullptr), m_Item(nullptr), m_Anchors(this, 0.3075f, 0.8f),
      m_bClosing(false), m_bBlocksLowerStates(true), m_InputFrame(1), m_bDeactivated(false), m_bFinished(false)
{
}

// Announces a finished upgrade. Clearing m_Item matters because FillTexts and OpenWeaponShop
// prefer the item when both are set.
int ImportCompleteState::Setup(InventoryItemUpgrade* track)
{
    m_Track = track;
    m_Item = nullptr;
    return LoadLayout();
}

int ImportCompleteState::SetupItem(InventoryItem* item)
{
    m_Item = item;
    m_Track = nullptr;
    return LoadLayout();
}

int ImportCompleteState::LoadLayout()
{
    m_Anchors.Load("UI/ImportCompleteState/ImportCompleteState", 0, HudCamera(), 0);
    TransitionNode* slide = FindSlide(Child(m_Anchors.FindAnchor(2, 1), kMain));
    m_Slide.Set(slide);
    KestSceneNode* upgrade = Child(slide, TypeId('u', 'i', 'c', 'o'));
    KestSceneNode* item = Child(slide, TypeId('w', 'i', 'c', 'o'));
    m_UpgradeIcon.Set(upgrade);
    m_ItemIcon.Set(item);
    for (int i = 0; i < 3; ++i)
    {
        m_UpgradeTexts[i].Set(Child(upgrade, kTxt[i]));
        m_ItemTexts[i].Set(Child(item, kTxt[i]));
    }
    m_Okay.Set(Child(slide, kOkay));
    m_GoToShop.Set(Child(slide, TypeId('o', 'g', 't', 'g')));
    FillTexts();
    // Cancels the slide-in that FillTexts has just begun, so the notice stays hidden after
    // loading. The first reactivation calls FillTexts again and brings it in.
    HideAtOnce(slide);
    return 1;
}

// Starts the slide-in, writes the texts for the item or the upgrade, and shows only the matching
// icon group. The nodes must already be bound, so LoadLayout calls it after its lookups.
void ImportCompleteState::FillTexts()
{
    CommonShow(m_Slide.Get());
    std::string title;
    if (m_Item)
    {
        if (FormatWeaponTitle(m_Item, &title))
            KestFontHandleBase::SetText(m_ItemTexts[1].Get(), "%s", title.c_str());
    }
    else if (m_Track)
    {
        static const char* const kUpgradeTexts[4] = {
            "The damage upgrade for your", "The ammo upgrade for your", "The fire rate upgrade for your",
            "The reload upgrade for your"};
        // The stat is the index into the table: 1 gives "The ammo upgrade for your", followed by
        // the weapon title in the next text. A stat outside 0 to 3 leaves the layout's own text.
        if (m_Track->m_Stat >= 0 && m_Track->m_Stat < 4)
            KestFontHandleBase::SetText(m_UpgradeTexts[0].Get(), "%s", kUpgradeTexts[m_Track->m_Stat]);
        if (FormatWeaponTitle(m_Track->m_Owner, &title))
            KestFontHandleBase::SetText(m_UpgradeTexts[1].Get(), "%s", title.c_str());
    }
    SetPlaying(m_ItemIcon.Get(), m_Item != nullptr);
    SetPlaying(m_UpgradeIcon.Get(), m_Item == nullptr && m_Track != nullptr);
    SetPlaying(m_Okay.Get(), false);
    SetPlaying(m_GoToShop.Get(), true);
    m_bClosing = false;
    m_bFinished = false;
    m_bBlocksLowerStates = true;
}

// Opens the weapon shop at the category of the imported weapon, or of the weapon that owns the
// upgraded track. It does nothing if there is no game or no weapon definition.
void ImportCompleteState::OpenWeaponShop()
{
    cGameBase* game = GetGame();
    InventoryItem* weapon = m_Item ? m_Item : (m_Track ? m_Track->m_Owner : nullptr);
    WeaponInfo* info = weapon ? GetInventoryWeaponCatalogue()->FindWeaponInfo(weapon->GetNameId().code) : nullptr;
    if (!game || !info)
        return;
    const char* category = info->GetCategoryName();
    GameState* open = game->FindWeaponShopWithUpgradeState();
    // The search returns a plain GameState, so its type is compared before the cast.
    WeaponShopWithUpgradeState* shop = open && *open->GetType() == *WeaponShopWithUpgradeState::StaticType()
                                           ? static_cast<WeaponShopWithUpgradeState*>(open)
                                           : nullptr;
    if (shop)
    {
        // A shop that is already open is set up again and moved above this notice, so that no
        // second one is created.
        shop->Setup(category, false, 1, weapon);
        game->MoveState(shop, kPlaceAbove, this);
        return;
    }
    shop = new WeaponShopWithUpgradeState();
    shop->Setup(category, false, 1, weapon);
    PushAbove(this, shop);
}

int ImportCompleteState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        m_bFinished = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        // Returning after a deactivation only restores the flags; otherwise the texts are filled
        // in and the notice slides in.
        if (m_bDeactivated)
        {
            m_bClosing = false;
            m_bFinished = false;
            m_bBlocksLowerStates = true;
        }
        else
        {
            FillTexts();
        }
        m_bDeactivated = false;
    }
    else if (m_bActive && EngineFrame() >= m_InputFrame &&
             (*message == ButtonDownMessageId() || *message == ButtonReleaseMessageId()))
    {
        PlayButtonSound(*sender);
        if (IsPress(sender, message, kMwea))
        {
            OpenWeaponShop();
            // The notice closes whether or not a shop could be opened.
            HideAtOnce(m_Slide.Get());
            m_bClosing = true;
        }
        else if (IsPress(sender, message, kOkay))
        {
            HideAtOnce(m_Slide.Get());
            m_bClosing = true;
        }
    }
    return GameState::HandleMessage(sender, message);
}

int ImportCompleteState::Update()
{
    // HideAtOnce has already sent the slide out when this flag is set, so the check only waits for
    // it to come to rest.
    if (m_bClosing)
        return IsHiddenOrAbsent(m_Slide.Get()) ? 0 : 1;
    return m_bFinished ? 0 : 1;
}
