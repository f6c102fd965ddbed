/*
 * Drives the front-end page where the player picks a theme or the bounty board, looks at its
 * missions and starts or skips one. Presses and swipes mostly just record a choice in
 * SelectedThemeIndex, SelectedHuntKind or a flag; Update then applies it through ApplyMode and
 * FollowSelectedMission, which point the mission manager's current group at the selection. The
 * requirement checks and the contract pane depend on that group, so a card must be selected before
 * it is checked. A start is two-step: energy is taken first, and the hunt begins once the stats
 * bar has settled. Theme markers and one tutorial flag are saved as XML.
 */
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "KestGame/GameStates/ProgressScreen.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Manager/Game/SaveFields.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "Platform/PlatformContentPlacements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tinyxml.h>

namespace
{
using ScreenSupport::Child;
using ScreenSupport::SetPlaying;

const TypeId kAny;
const TypeId kButtonType('b', 'u', 't', 't');
const TypeId kGridType('g', 'r', 'i', 'd');
const TypeId kDragType('d', 'r', 'a', 'g');

const TypeId kThemeTab('t', 'h', 'e', 'm');
const TypeId kBountyTab('b', 'b', 'o', 'a');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kLeft('l', 'e', 'f', 't');
const TypeId kRight('r', 'i', 'g', 'h');
const TypeId kMyWeapons('m', 'w', 'e', 'a');
const TypeId kShop('s', 'h', 'o', 'p');
const TypeId kTrophies('t', 'r', 'o', 'p');
const TypeId kViewHunt('v', 'h', 'u', 'n');
const TypeId kClose('c', 'l', 'o', 's');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kRewards('r', 'e', 'w', 'a');
const TypeId kPopUp('p', 'u', 'p', ' ');
const TypeId kDenied('m', 'd', 'e', 'n');
// Stands for "no pop-up open" in m_OpenPopUp. That field otherwise holds the id of the button
// whose pop-up is showing, so no button of the layout may carry this name.
const TypeId kNoPopUp('?', '?', '?', '?');
// Presses of these buttons get their sound and nothing else from HandleMessage, which still
// reports them as handled.
const TypeId kSoundOnly[] = {TypeId('t', 'h', 'u', 'n'), TypeId('h', 's', 'e', 'r'), TypeId('c', 'h', 'u', '0'),
                             TypeId('c', 'h', 'u', '1')};

const char kLayout[] = "UI//FrontEnd//Pages//ThemeSelect";
// Page index given to both drag planes in bounty mode. NextTheme works out the last theme from the
// grid's page count, while this number is fixed: with five pages the themes are 0 to 3 and the
// board is 4, so adding a theme page means changing it too.
const int kBountyPage = 4;
// Compared with a touch's total drag. UpdatePressedCard applies it to either axis, UpdateSwipe to
// the horizontal one only.
const int kSwipeDistance = 50;
/// Frames after the entry before the content placements may show.
const int kContentDelayFrames = 30;
const int kEngineRunning = 3;

cGameBase* Game()
{
    return GetGame();
}

MissionManager* Missions()
{
    cGameBase* game = Game();
    return game ? game->GetMissionManager() : nullptr;
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = Game();
    return game ? game->GetActiveInventory() : nullptr;
}

/// The sub-group of the group "Theme <theme>", or null.
AchievementGroup* ThemeSubGroup(int theme, const char* name)
{
    // The buffer holds the longest possible name: six characters of "Theme ", at most eleven for a
    // 32-bit number and the terminator. A missing manager, group or sub-group comes back as null,
    // which callers test.
    MissionManager* missions = Missions();
    char groupName[32];
    std::snprintf(groupName, sizeof(groupName), "Theme %d", theme);
    AchievementGroup* group = missions ? missions->FindGroup(groupName) : nullptr;
    return group ? group->FindSubGroup(name) : nullptr;
}

/// The first active mission of the mission manager's current group.
Achievement* CurrentMission()
{
    // Depends on whichever group was last made current, so ApplyMode, FollowSelectedMission or
    // SelectCard has to run before this answers for a new choice.
    MissionManager* missions = Missions();
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group ? group->GetActiveAchievement(0) : nullptr;
}

bool IsEnergyRequirement(AchievementActivation* activation)
{
    // The type is compared first because the cast below is unchecked; an activation of another
    // type must not reach it.
    if (*activation->GetType() != *PlayerInventoryAchievementActivation::StaticType())
        return false;
    const char* item = static_cast<PlayerInventoryAchievementActivation*>(activation)->GetItemName();
    return item && std::strcmp(item, "EnergyRefill") == 0;
}

/// The letter at a position (0-3) of a FourCC name.
char Letter(const TypeId& id, int position)
{
    // The first letter sits in the lowest byte: for 'but2', position 0 shifts by nothing and gives
    // 'b', position 3 shifts by 24 bits and gives '2'.
    return char((id.code >> (8 * position)) & 0xFF);
}

/// The number of a two-digit button name's last two letters ('rb07' → 7); -1 when not digits.
int TwoDigits(const TypeId& id)
{
    // Ids with a non-zero extra part are refused, so a longer id that merely begins with the same
    // four letters is not taken for a numbered button.
    const char c = Letter(id, 2);
    const char d = Letter(id, 3);
    if (id.extra != 0 || c < '0' || c > '9' || d < '0' || d > '9')
        return -1;
    return (c - '0') * 10 + (d - '0');
}

// Looks at the first two letters only. HandleMessage pairs it with TwoDigits, which checks the
// remaining letters and the extra part.
bool HasPrefix(const TypeId& id, char a, char b)
{
    return Letter(id, 0) == a && Letter(id, 1) == b;
}

/// The card slot of 'but<d>' or 'ski<d>' (d 0-2); -1 otherwise.
int CardSlot(const TypeId& id, char a, char b, char c)
{
    // The prefix must match in full and the digit must name a card: 'but2' gives 2, while 'but7'
    // gives -1 because 7 is not below kSlotCount. Callers can therefore use any result of 0 or
    // more as a slot.
    if (id.extra != 0 || Letter(id, 0) != a || Letter(id, 1) != b || Letter(id, 2) != c)
        return -1;
    const int slot = Letter(id, 3) - '0';
    return slot >= 0 && slot < ThemeSelectBoard::kSlotCount ? slot : -1;
}

/// The shop's energy item: the first item of its "eref" category.
ShopItem* ShopEnergyItem(cGameBase* game)
{
    // An "eref" category without items is passed over and the search goes on, so front() is not
    // called on an empty list. The result is null when no such category has an item.
    Shop& shop = game->GetShop();
    for (int index = 0; index < Shop::kCategoryCount; ++index)
    {
        ShopCategory* category = shop.GetCategory(index);
        if (category && std::strcmp(category->GetNameText(), "eref") == 0 && !category->GetItems().empty())
            return category->GetItems().front();
    }
    return nullptr;
}

/// The pop-up 'pup ' of each of the grid's buttons paused.
void PauseButtonPopUps(KestSceneNode* grid)
{
    const int count = grid ? grid->GetChildCount() : 0;
    for (int i = 0; i < count; ++i)
        if (KestSceneNode* popUp = Child(grid->GetChild(i), kPopUp))
            popUp->Pause();
}

// Walks the tree depth first, adding a node before its children. The starting node must not be
// null, since only children are tested.
void CollectEmitters(KestSceneNode* node, std::vector<KestWeakRef<EmitterHandle> >* out)
{
    if (EmitterHandle* emitter = NodeCast<EmitterHandle>(node))
        out->push_back(KestWeakRef<EmitterHandle>(emitter));
    const int count = node->GetChildCount();
    for (int i = 0; i < count; ++i)
        if (KestSceneNode* child = node->GetChild(i))
            CollectEmitters(child, out);
}
}  // namespace

// The layout has to be loaded before BindLayout, which finds its nodes beneath the loaded anchors.
// Starting values matter here: -1 for the pressed card and the required mission kind means none,
// and the null group and mission remembered for the contract pane mean no selection has been
// recorded yet.
DabbetHunterFrontEndPageThemeSelect::DabbetHunterFrontEndPageThemeSelect(FrontEndPageContext* context)
    : FrontEndPageBase(context), m_Anchors(this, 0.3075f, 0.8f), m_bRefreshMode(false), m_ContractPaneGroup(nullptr),
      m_ContractPaneMission(nullptr), m_ContractPaneDraw(0),
      m_StayPlayingCountdown(0), m_OpenPopUp(kNoPopUp), m_ShopSlot(0), m_ShopValue(0), m_RequiredMissionKind(-1),
      m_SwipeState(0), m_PressedCard(-1), m_bStartPending(false), m_ZeroEnergyUpdates(0), m_bTemplatesCollected(false)
{
    for (bool& shown : m_bTutorialShown)
        shown = false;
    m_Board.m_pListener = this;
    m_Anchors.SetParent(this);
    cGameBase* game = Game();
    m_Anchors.Load(kLayout, 0, game ? game->GetCamera(1) : nullptr, 0);
    if (game)
    {
        if (LoadingScreen* screen = FindProgressScreen(game))
            screen->SetProgress(0.66f);
    }
    // One placement per hunt kind (0 themes, 1 bounty board) is requested early, because
    // UpdateContent shows a placement only once it reports ready and picks it by the kind selected
    // at that moment.
    GetKestContentService().PreloadContent(GetPlacementName(0));
    GetKestContentService().PreloadContent(GetPlacementName(1));
    BindLayout();
}

// The anchors are a member and are destroyed before the base part of the page. Unlinking them
// here, while both still exist, undoes the constructor's SetParent so that the base is not left
// with a destroyed child.
DabbetHunterFrontEndPageThemeSelect::~DabbetHunterFrontEndPageThemeSelect()
{
    m_Anchors.SetParent(nullptr);
}

// Resolves the layout's nodes once, by path from an anchor, into members the rest of the page
// uses. Lookups are chained without tests in between, so Child has to accept a null parent. A node
// absent from the layout simply leaves its member empty, which is why later code tests these
// members before using them.
void DabbetHunterFrontEndPageThemeSelect::BindLayout()
{
    // Going by the anchors used here, the first index runs from left (0) to right (4) and the
    // second downwards to the bottom row (2).
    KestSceneNode* bottomRightSlide = Child(m_Anchors.FindAnchor(4, 2), TypeId('s', 'l', 'i', 'd'));
    m_PlayButton = Child(bottomRightSlide, kPlay, kButtonType);
    m_ShopButton = Child(bottomRightSlide, kShop, kButtonType);

    KestSceneNode* bottomSlide = Child(m_Anchors.FindAnchor(2, 2), TypeId('s', 'l', 'i', 'd'));
    m_BoardDrag = NodeCast<KestDragPlane>(Child(bottomSlide, TypeId('t', 'd', 'r', 'a'), kDragType));
    m_Board.m_Left = Child(bottomSlide, kLeft, kButtonType);
    m_Board.m_Right = Child(bottomSlide, kRight, kButtonType);
    m_Board.m_ProgressPanel = Child(bottomSlide, TypeId('p', 'p', 'a', 'n'));

    KestSceneNode* page = Child(m_Anchors.FindAnchor(2, 0), TypeId('p', 'a', 'g', 'e'));
    m_Board.m_ThemeName = Child(Child(page, TypeId('t', 'n', 'a', 'm')), TypeId('n', 'a', 'm', 'e'));
    m_Board.m_BoardTitle = Child(Child(page, TypeId('t', 'n', 'a', 'm')), TypeId('b', 'o', 'u', 'n'));
    m_Indicator = Child(page, TypeId('i', 'n', 'd', 'i'));
    m_Board.m_Lock = Child(page, TypeId('l', 'o', 'c', 'k'));
    m_Board.m_Complete = Child(page, TypeId('c', 'o', 'm', 'p'));
    m_Board.m_Grids[0] = NodeCast<KestGridNode>(Child(page, TypeId('m', 't', 'h', 'e'), kGridType));
    m_Board.m_Grids[1] = NodeCast<KestGridNode>(Child(page, TypeId('m', 'b', 'o', 'u'), kGridType));
    m_ThemeDrag = NodeCast<KestDragPlane>(Child(page, TypeId('t', 'd', 'r', 'a'), kDragType));
    m_ThemeGrid = NodeCast<KestGridNode>(Child(m_ThemeDrag.Get(), TypeId('t', 'g', 'r', 'i'), kGridType));
    m_Board.m_ThemeGrid = m_ThemeGrid.Get();

    m_StatsBarNode = NodeCast<PlayerStatsBarNode>(Child(m_Anchors.FindAnchor(2, 1), TypeId('p', 's', 'b', 'a')));

    KestSceneNode* middleRight = m_Anchors.FindAnchor(3, 1);
    if (KestSceneNode* pane = Child(Child(middleRight, TypeId('s', 'l', 'i', 'd')), TypeId('k', 'i', 'l', 'l')))
    {
        m_ContractPane.Bind(pane);
        m_ContractPane.Fill(DabbetHunterContractPane::kModeBountyBoard);
    }
    KestSceneNode* entry = Child(middleRight, TypeId('e', 'n', 't', 'r'));
    m_EntryGrid = NodeCast<KestGridNode>(Child(entry, TypeId('g', 'r', 'i', 'd'), kGridType));

    KestSceneNode* bottomLeftSlide = Child(m_Anchors.FindAnchor(0, 2), TypeId('s', 'l', 'i', 'd'));
    m_ThemeTab = Child(bottomLeftSlide, kThemeTab);
    m_BountyTab = Child(bottomLeftSlide, kBountyTab);

    cGameBase* game = Game();
    // The theme plane gets the same camera, number 1, that the anchors were loaded with in the
    // constructor.
    if (m_ThemeDrag && game)
        KestDragPlane::AssignCamera(m_ThemeDrag.Get(), game->GetCamera(1));
}

PlayerStatsBarState* DabbetHunterFrontEndPageThemeSelect::GetStatsBarState() const
{
    // Null when the layout has no stats bar. HandleMessage, IsBusy and Update treat that as a bar
    // that has settled, so a missing bar does not block input or a pending start.
    return m_StatsBarNode ? m_StatsBarNode->GetStatsBarState() : nullptr;
}

bool DabbetHunterFrontEndPageThemeSelect::IsBusy()
{
    // Covers the whole span of a start: from the taking of the energy, through the stats bar's
    // change, until Update clears m_bStartPending.
    PlayerStatsBarState* statsBar = GetStatsBarState();
    return (statsBar && statsBar->HasChanged()) || m_bStartPending;
}

void DabbetHunterFrontEndPageThemeSelect::Pause()
{
    FrontEndPageBase::Pause();
    // The page's bubble tells of the page: it goes with it (and, not read to its end, comes
    // again at the next visit).
    if (TutorialState* tutorial = m_Tutorial.Get())
        if (!tutorial->IsDone())
            tutorial->Abandon();
    // The reference is dropped whether the tutorial was abandoned here or had already finished, so
    // the next visit begins without one.
    m_Tutorial = nullptr;
    if (cGameBase* game = Game())
        game->GetSystems().m_ParticleManager.ClearInstances();
}

// Takes the emitters out of the anchor tree in two passes. Collecting walks child lists by index,
// and SetParent(nullptr) changes those lists, so detaching during the walk could skip siblings.
// Each reference is tested again before use, since it is weak.
void DabbetHunterFrontEndPageThemeSelect::DetachEmitters()
{
    m_Emitters.clear();
    CollectEmitters(&m_Anchors, &m_Emitters);
    for (KestWeakRef<EmitterHandle>& emitter : m_Emitters)
    {
        if (emitter && emitter->GetParent())
            emitter->SetParent(nullptr);
    }
}

// Sorts the current mission's unsatisfied activations into required and recommended. With no
// mission both results stay true, so callers must check separately that there is something to
// start. Calling it twice isolates energy: if only a required energy item is unmet, the call with
// skipEnergy gives true and the one without gives false.
void DabbetHunterFrontEndPageThemeSelect::CheckMissionActivations(bool* requiredMet, bool* recommendedMet,
                                                                  bool skipEnergy)
{
    *requiredMet = true;
    *recommendedMet = true;
    Achievement* mission = CurrentMission();
    if (!mission)
        return;
    for (AchievementActivationMap::value_type& entry : mission->GetActivations())
    {
        AchievementActivation* activation = entry.second.Get();
        if (!activation || activation->IsSatisfied())
            continue;
        if (skipEnergy && IsEnergyRequirement(activation))
            continue;
        // Bounty board contracts are not held back by a weapon requirement.
        if (SelectedHuntKind == 1 && AsHuntWeaponActivation(activation))
            continue;
        if (activation->IsRequired())
            *requiredMet = false;
        else
            *recommendedMet = false;
    }
}

// Only the first experience activation found is judged. The level is written only when there is
// one, so the caller must set it beforehand; a mission without such an activation counts as met.
bool DabbetHunterFrontEndPageThemeSelect::CheckExperienceRequirement(int32_t* level)
{
    Achievement* mission = CurrentMission();
    if (!mission)
        return true;
    for (AchievementActivationMap::value_type& entry : mission->GetActivations())
    {
        AchievementActivation* activation = entry.second.Get();
        if (!activation || *activation->GetType() != *RequiredExperienceLevelAchievementActivation::StaticType())
            continue;
        RequiredExperienceLevelAchievementActivation* experience =
            static_cast<RequiredExperienceLevelAchievementActivation*>(activation);
        *level = experience->GetLevel();
        return experience->IsSatisfied();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Entry, mode and theme
// ---------------------------------------------------------------------------

void DabbetHunterFrontEndPageThemeSelect::OnEnter()
{
    // The indicator nodes and the board's templates are gathered on the first entry only; later
    // entries reuse them.
    if (!m_bTemplatesCollected)
    {
        m_bTemplatesCollected = true;
        m_Board.m_Indicators.clear();
        for (char digit = '0'; digit <= '9'; ++digit)
        {
            KestSceneNode* on = Child(m_Indicator.Get(), TypeId('p', 'm', 'a', digit));
            KestSceneNode* off = Child(m_Indicator.Get(), TypeId('p', 'm', 'i', digit));
            // Stops at the first number lacking either node, which keeps list position equal to
            // digit: with 'pma0' to 'pma3' and their 'pmi' partners there are four pairs, and a
            // pair numbered 5 would not be reached.
            if (!on || !off)
                break;
            m_Board.m_Indicators.push_back(std::make_pair(KestWeakRef<KestSceneNode>(on), KestWeakRef<KestSceneNode>(off)));
        }
        m_Board.CollectTemplates();
    }
    m_pContext->m_bOpenedShopFromThemeSelect = false;
    // Before the hunt the objectives are shown at once, with no marks and nothing granted.
    m_ContractPane.StartAnimation();
    m_ContractPane.ShowAllRows(0, 0);
    m_bStartPending = false;
    // Cleared on each entry, so the first-contract bubble can come up again until it has been
    // dismissed. The other tutorial marks last as long as the page object.
    m_bTutorialShown[kTutorialFirstContract] = false;
    m_SwipeState = 0;
    m_PressedCard = -1;
    m_OpenPopUp = kNoPopUp;
    m_ShopSlot = 0;
    // The drag range follows the number of pages, for example five pages spaced 10 apart let the
    // plane run to 50.
    if (m_ThemeDrag && m_ThemeGrid)
        m_ThemeDrag->GetExtentsMax().x = float(m_ThemeGrid->GetChildCount()) * m_ThemeGrid->GetSpacing().x;
    m_Anchors.PlayAnchors();
    if (PlayerStatsBarState* statsBar = GetStatsBarState())
        statsBar->GetAnchors().PlayAnchors();
    // Comes after the anchors are set playing, so that pop-ups beneath them end up paused whatever
    // PlayAnchors did to them.
    PausePopUps();

    // An index of -1 means no theme was chosen yet. The search takes the first theme whose
    // "Hunting Series" is absent or unfinished. If themes 0 to 3 are all complete, the lookup of
    // "Theme 4" fails and the result is 3, the last one there is. Without a mission manager the
    // loop does not run and theme 0 is used.
    if (SelectedThemeIndex == -1)
    {
        MissionManager* missions = Missions();
        int32_t theme = 0;
        for (int t = 0; missions; ++t)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Theme %d", t);
            AchievementGroup* group = missions->FindGroup(name);
            if (!group)
            {
                theme = t - 1;
                break;
            }
            AchievementGroup* series = group->FindSubGroup("Hunting Series");
            if (!series || series->CountCompletedAchievements() != series->CountAchievements())
            {
                theme = t;
                break;
            }
        }
        // Without "Theme 0" the fallback would be -1, which indexes no theme.
        SelectedThemeIndex = ThemeSelectBoard::ClampTheme(theme);
    }
    if (m_ThemeDrag)
        m_ThemeDrag->SetPage(SelectedThemeIndex);
    if (m_BoardDrag)
        m_BoardDrag->SetPage(SelectedThemeIndex);
    m_Board.Refresh();
    m_bRefreshMode = true;
    ApplyMode();
}

// Brings tabs, drag pages, current group, pane and board into line with SelectedHuntKind and
// SelectedThemeIndex. The group is made current before the pane and board are refreshed, since the
// pane is filled from the selection. If the group cannot be found, the earlier one stays current
// and the pane is left alone. Other methods do not call this directly but set m_bRefreshMode,
// which is cleared at the end.
void DabbetHunterFrontEndPageThemeSelect::ApplyMode()
{
    const bool bounty = SelectedHuntKind == 1;
    SetPlaying(m_ThemeTab.Get(), !bounty);
    SetPlaying(m_BountyTab.Get(), bounty);
    SetPlaying(m_ShopButton.Get(), !bounty);
    const int page = bounty ? kBountyPage : SelectedThemeIndex;
    if (m_ThemeDrag)
        m_ThemeDrag->SetPage(page);
    if (m_BoardDrag)
        m_BoardDrag->SetPage(page);
    // The bounty board shows theme 0's contracts (as the board and the hunt start read them).
    AchievementGroup* group = bounty ? ThemeSubGroup(0, "Contract Hunt 1/2")
                                     : ThemeSubGroup(SelectedThemeIndex, "Hunting Series");
    MissionManager* missions = Missions();
    if (group && missions)
    {
        missions->SetCurrentGroup(group);
        // The pane was filled with the group current when the page was built: a mode change
        // would leave it showing the other mode's mission, and a page entered again (after a
        // hunt) the mission it showed before, which may be done since.
        FollowSelectedMission(true);
    }
    m_Board.Refresh();
    m_bRefreshMode = false;
}

// Keeps the mission manager's group and the contract pane in step with the selection. Update calls
// it every time with anew false, so it must leave early when nothing changed; otherwise the pane
// would be refilled and its animation restarted on each update. ApplyMode passes true to force the
// refill.
void DabbetHunterFrontEndPageThemeSelect::FollowSelectedMission(bool anew)
{
    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    MissionManager* missions = Missions();
    if (!missions || !FindSelectedMission(-1, &group, &mission))
        return;
    // The group every state of the hunt reads its contract from is the selection's.
    if (missions->GetCurrentGroup() != group)
    {
        // The mission is read again from the group just made current, so the pane's record and the
        // manager agree on the same one.
        missions->SetCurrentGroup(group);
        mission = group->GetActiveAchievement(0);
    }
    // A generated mission is also told apart by its seed, because the same object drawn again
    // would compare equal by pointer alone. Other missions use 0.
    const uint64_t draw = mission && mission->IsGenerated() ? static_cast<GeneratedAchievement*>(mission)->GetSeed() : 0;
    if (!anew && group == m_ContractPaneGroup && mission == m_ContractPaneMission && draw == m_ContractPaneDraw)
        return;
    // An open pop-up of the pane is left as it is (it takes every press, Hunt!'s too): the pane
    // follows once it has closed.
    if (!anew && m_OpenPopUp != kNoPopUp)
        return;
    // Recorded only when the pane is really refilled. A change put off by an open pop-up above
    // therefore still differs from the record and is noticed on the first update after the pop-up
    // closes.
    m_ContractPaneGroup = group;
    m_ContractPaneMission = mission;
    m_ContractPaneDraw = draw;
    m_ContractPane.Fill(DabbetHunterContractPane::kModeBountyBoard);
    m_ContractPane.StartAnimation();
    m_ContractPane.ShowAllRows(0, 0);
}

// The sound plays even when the theme stays the same, as at either end of the row. A real change
// moves the planes and the board at once but leaves the group and the pane to ApplyMode in the
// next Update, through m_bRefreshMode.
void DabbetHunterFrontEndPageThemeSelect::ChangeTheme(int32_t theme)
{
    ScreenSupport::PlayUISound(0);
    if (!m_ThemeDrag)
        return;
    if (theme != SelectedThemeIndex)
    {
        SelectedThemeIndex = theme;
        m_ThemeDrag->SetPage(theme);
        m_Board.Refresh();
        // The contract pane and the mission the page plays follow the theme shown (a locked
        // theme's own first mission), not the theme the player came from.
        m_bRefreshMode = true;
        if (cGameBase* game = Game())
            game->GetSystems().m_ParticleManager.ClearInstances();
    }
    if (m_BoardDrag)
        m_BoardDrag->SetPage(SelectedThemeIndex);
}

void DabbetHunterFrontEndPageThemeSelect::NextTheme()
{
    // The theme grid holds a page per theme and the bounty board's page after them, so the
    // last theme is its child count - 2 (a grid too small for a theme keeps theme 0).
    const int32_t themeCount = m_Board.GetThemePageCount() - 2;
    // Despite its name, themeCount holds the last theme's index. With five pages it is 3, so going
    // on from theme 3 gives min(3, 4) and stays at 3. A grid of one page gives -1, which the outer
    // max raises to 0.
    ChangeTheme(std::max(std::min(themeCount, SelectedThemeIndex + 1), 0));
}

void DabbetHunterFrontEndPageThemeSelect::PreviousTheme()
{
    ChangeTheme(std::max(SelectedThemeIndex - 1, 0));
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

int DabbetHunterFrontEndPageThemeSelect::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // The front end state sees each message first, and one it handles goes no further. After that
    // come the card press and release, then an open pop-up, then the page's own buttons.
    cGameBase* game = Game();
    if (game && game->FilterStateMessage(FindHuntFrontEnd(game), sender, message) == 1)
        return 1;
    PlayerStatsBarState* statsBar = GetStatsBarState();
    // Input is refused while the page is inactive or the stats bar is still changing, which also
    // stops a second press from spending energy again during that change. Refused messages go to
    // the base class.
    const bool accepted = sender && message && IsActive() && !(statsBar && statsBar->HasChanged());
    int slot = sender ? CardSlot(*sender, 'b', 'u', 't') : -1;
    // A card starts its hunt when it is let go where it was pressed: a finger that lands on a
    // card to swipe the board (or ends a swipe there) starts nothing.
    if (accepted && slot >= 0 && m_OpenPopUp == kNoPopUp)
    {
        if (*message == ButtonDownMessageId())
        {
            m_PressedCard = slot;
            return 1;
        }
        if (*message == ButtonReleaseMessageId() && m_PressedCard == slot)
        {
            m_PressedCard = -1;
            // The order matters: RequestStart checks and charges for the current mission, so the
            // tapped card has to become current first.
            SelectCard(slot);
            RequestStart(*sender);
            return 1;
        }
    }
    if (!accepted || *message != ButtonDownMessageId())
        return FrontEndPageBase::HandleMessage(sender, message);
    const TypeId& id = *sender;
    // An open pop-up is modal. Each press goes to it and counts as handled, even when it has no
    // use for the button.
    if (m_OpenPopUp != kNoPopUp)
    {
        HandlePopUpPress(id);
        return 1;
    }
    if (id == kThemeTab || id == kBountyTab)
    {
        // Only the choice is stored here; the next Update switches the page over through
        // ApplyMode.
        SelectedHuntKind = id == kBountyTab ? 1 : 0;
        m_bRefreshMode = true;
    }
    else if (id == kBack)
    {
        ScreenSupport::PlayButtonSound(id);
        // The stats bar is drawn from a grid of its own, which pausing the page does not reach
        // (over a shop that covers the page it stays in sight): the page left, it goes too.
        if (PlayerStatsBarState* statsBar = GetStatsBarState())
            statsBar->GetAnchors().PauseAnchors();
        Close(0);
    }
    else if (id == kPlay)
        RequestStart(id);
    else if ((slot = CardSlot(id, 's', 'k', 'i')) >= 0)
        RequestSkip(slot);
    else if (id == kLeft)
        PreviousTheme();
    else if (id == kRight)
        NextTheme();
    else if (id == kMyWeapons)
    {
        ScreenSupport::PlayButtonSound(id);
        RequestPage(kPageShop);
    }
    else if (id == kShop)
    {
        // Marks the context before the shop page is requested. OnEnter takes the mark back when
        // this page is entered again.
        m_pContext->m_bOpenedShopFromThemeSelect = true;
        ScreenSupport::PlayButtonSound(id);
        RequestPage(kPageWeaponShopSelectCategory);
    }
    else if (id == kTrophies)
    {
        ScreenSupport::PlayButtonSound(id);
        RequestPage(kPageAchievementsLocal);
    }
    else if (std::find(std::begin(kSoundOnly), std::end(kSoundOnly), id) != std::end(kSoundOnly))
        ScreenSupport::PlayButtonSound(id);
    else if (HasPrefix(id, 'r', 'b') && TwoDigits(id) >= 0)
        OpenRequirementPopUp(id, TwoDigits(id));
    else if (HasPrefix(id, 'a', 'i') && TwoDigits(id) >= 0)
        OpenContractPopUp(id, m_ContractPane.GetInfoItemPopup(id));
    else if (id == kRewards)
        OpenContractPopUp(id, m_ContractPane.GetRewardPopup());
    // Any accepted press counts as handled, including one from a button that matched no branch.
    return 1;
}

// Pauses the pop-up nodes without touching m_OpenPopUp. OnEnter, its caller, resets that field
// itself.
void DabbetHunterFrontEndPageThemeSelect::PausePopUps()
{
    PauseButtonPopUps(m_EntryGrid.Get());
    PauseButtonPopUps(m_ContractPane.GetInfoGrid());
    if (KestSceneNode* popUp = m_ContractPane.GetRewardPopup())
        popUp->Pause();
}

// A button without a pop-up does nothing and makes no sound. The id remembered is the button's,
// because HandlePopUpPress finds the pop-up again through its button.
void DabbetHunterFrontEndPageThemeSelect::OpenContractPopUp(const TypeId& sender, KestSceneNode* popUp)
{
    if (!popUp)
        return;
    ScreenSupport::PlayButtonSound(sender);
    popUp->Play();
    m_OpenPopUp = sender;
}

// Handles a press while a pop-up is open. The two shop buttons hand their target to the page
// context before asking for the page and leave m_OpenPopUp set; OnEnter clears it on the next
// entry. The closing buttons pause the pop-up and free the page for other input.
void DabbetHunterFrontEndPageThemeSelect::HandlePopUpPress(const TypeId& id)
{
    ScreenSupport::PlayButtonSound(id);
    if (id == kMyWeapons)
    {
        m_pContext->m_ShopSlot = m_ShopSlot;
        m_pContext->m_ShopValue = m_ShopValue;
        RequestPage(kPageShop);
    }
    else if (id == kShop)
    {
        // A remembered weapon name leads to that weapon's shop page; with no name the general shop
        // page is opened.
        if (!m_ShopWeaponName.empty())
        {
            m_pContext->m_ShopWeaponName = m_ShopWeaponName;
            RequestPage(kPageWeaponShop);
        }
        else
            RequestPage(kPageShop);
    }
    else if (id == kClose || id == kOkay || id == kViewHunt)
    {
        // The open button may belong to the entry grid or to the contract pane, so it is looked up
        // in both, and only a pop-up that is found gets paused.
        KestSceneNode* entryPopUp = Child(Child(m_EntryGrid.Get(), m_OpenPopUp), kPopUp);
        // 'vhun' belongs to the entry grid's pop-ups only; the contract pane's stay open.
        if (id == kViewHunt && !entryPopUp)
            return;
        if (entryPopUp)
            entryPopUp->Pause();
        if (KestSceneNode* popUp = m_ContractPane.GetInfoItemPopup(m_OpenPopUp))
            popUp->Pause();
        if (KestSceneNode* popUp = m_ContractPane.GetRewardPopup())
            popUp->Pause();
        m_OpenPopUp = kNoPopUp;
        SetActive(true);
    }
}

// Makes the card's mission the active one of its group and that group the current one, which is
// what the checks in RequestStart and RequestSkip read. A card without a mission changes nothing.
void DabbetHunterFrontEndPageThemeSelect::SelectCard(int slot)
{
    Achievement* mission = m_Board.GetCardMission(slot);
    AchievementGroup* group = mission ? mission->GetGroup() : nullptr;
    MissionManager* missions = Missions();
    if (!group || !missions)
        return;
    missions->SetCurrentGroup(group);
    group->SetActive(true, mission, 1);
}

// An offer that already exists is moved to the front instead of being created a second time. The
// countdown is set before either request and then falls by one with each active Update.
void DabbetHunterFrontEndPageThemeSelect::PushOutOfEnergy()
{
    cGameBase* game = Game();
    // The offer covers only part of the screen: the page stays drawn around it.
    m_StayPlayingCountdown = 2;
    if (GameState* existing = game ? game->FindOutOfEnergyState() : nullptr)
    {
        RequestMoveState(existing, kPlaceAbove);
        return;
    }
    OutOfEnergyState* state = new OutOfEnergyState();
    state->Setup();
    RequestPushState(state, kPlaceAbove);
}

// Decides in a fixed order: unmet requirements other than energy, then whether the selection has a
// hunt to start, then energy. Energy comes last so that nothing is taken for a hunt that would be
// refused. Nothing starts here; a successful call only sets m_bStartPending, and Update starts the
// hunt when the stats bar has settled.
void DabbetHunterFrontEndPageThemeSelect::RequestStart(const TypeId& sender)
{
    bool required = true, recommended = true, requiredWithEnergy = true, unused = true;
    // For a mission that lacks only its required energy item, this call leaves both results true
    // and the next sets requiredWithEnergy to false, so the player is offered energy and not sent
    // to the weapon shop.
    CheckMissionActivations(&required, &recommended, true);
    CheckMissionActivations(&requiredWithEnergy, &unused, false);
    int32_t level = 0;
    const bool experienceMet = CheckExperienceRequirement(&level);
    if (!(required && recommended))
    {
        ScreenSupport::PlayButtonSound(kDenied);
        // When the level is high enough, something else is missing and the weapon shop categories
        // open. If the level is too low, its pop-up comes first, even when other requirements are
        // unmet as well.
        if (experienceMet)
        {
            RequestPage(kPageWeaponShopSelectCategory);
            return;
        }
        cGameBase* game = Game();
        m_StayPlayingCountdown = 2;  // drawn around the pop-up, as under the offer of energy
        if (GameState* existing = game ? game->FindExperienceLevelNotMetState() : nullptr)
        {
            RequestMoveState(existing, kPlaceAbove);
            return;
        }
        ExperienceLevelNotMetState* state = new ExperienceLevelNotMetState();
        state->Setup(level);
        RequestPushState(state, kPlaceAbove);
        return;
    }
    // A theme with nothing to hunt yet takes no energy: the start is refused.
    if (!CanStartSelectedHunt())
    {
        ScreenSupport::PlayButtonSound(kDenied);
        return;
    }
    ScreenSupport::PlayButtonSound(sender);
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory)
        return;
    // Without energy the hunt cannot start, whether or not the mission names the energy item.
    if (!requiredWithEnergy || inventory->GetEnergyRefills() < 1)
    {
        PushOutOfEnergy();
        return;
    }
    // The start is pending before the energy is taken: taking it may put up the request to
    // send notices, which covers the page, and a page with a start pending stays as it is
    // under it.
    m_bStartPending = true;
    inventory->UseEnergyRefill();
}

void DabbetHunterFrontEndPageThemeSelect::RequestSkip(int slot)
{
    // The card becomes current first, because the checks and CurrentMission below read the current
    // group.
    SelectCard(slot);
    // Rebuilds the button's id from the slot: slot 1 gives 'ski1'.
    ScreenSupport::PlayButtonSound(TypeId('s', 'k', 'i', char('0' + slot)));
    bool required = true, recommended = true, requiredWithEnergy = true, unused = true;
    CheckMissionActivations(&required, &recommended, true);
    CheckMissionActivations(&requiredWithEnergy, &unused, false);
    if (!(required && recommended))
        return;
    if (!requiredWithEnergy)
    {
        PushOutOfEnergy();
        return;
    }
    Achievement* mission = CurrentMission();
    PlayerInventory* inventory = ActiveInventory();
    cGameBase* game = Game();
    if (!mission || !inventory || !game)
        return;
    if (inventory->GetEnergyRefills() > 0)
    {
        inventory->UseEnergyRefill();
        if (PlayerStatsBarState* statsBar = GetStatsBarState())
            statsBar->Refresh(true, 0.0f);
    }
    // Pays a quarter more than the mission's last coin reward, with the fraction cut off: 150
    // becomes 187.5 and pays 187.
    inventory->AddCoins(int32_t(float(ThemeSelectBoard::LastCoinReward(mission)) * 1.25f), 0);
    // The level has to be read before the experience is added, as the premium reward depends on
    // the levels gained. One level at a factor of 1.5 gives 1 after truncation; no level gained
    // gives 0 and the payment is left out.
    const int32_t levelBefore = inventory->GetXPLevel();
    inventory->AddXP(game->GetExperienceBase(), true);
    const int32_t premium = int32_t(float(inventory->GetXPLevel() - levelBefore) * game->GetRewardFactor());
    if (premium != 0)
        inventory->AddPremiumCurrency(premium, 0);
    mission->SetComplete(true);
    // Asked again after SetComplete, so the group drops its completed missions only if the mission
    // really counts as complete now. The board is refreshed after that and the game saved last, so
    // both include the rewards and the removal.
    if (mission->IsComplete())
    {
        if (AchievementGroup* group = mission->GetGroup())
            group->RemoveCompletedActive();
    }
    m_Board.Refresh();
    game->SaveGame();
}

// Shows the pop-up of one requirement button and picks the buttons that suit the requirement. The
// index is the number in the button's name, so the entry grid must list requirements in the order
// of the mission's activation map. The shop values found here are kept for HandlePopUpPress.
void DabbetHunterFrontEndPageThemeSelect::OpenRequirementPopUp(const TypeId& sender, int index)
{
    KestSceneNode* button = Child(m_EntryGrid.Get(), sender);
    KestSceneNode* popUp = Child(button, kPopUp);
    if (!popUp)
        return;
    ScreenSupport::PlayButtonSound(sender);
    popUp->Play();
    m_OpenPopUp = sender;

    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    FindSelectedMission(-1, &group, &mission);
    AchievementActivation* activation = nullptr;
    if (mission)
    {
        // The map is walked by position, since its keys are not the button numbers: 'rb00' means
        // its first entry and 'rb02' its third. An index past the end leaves the activation null.
        int at = 0;
        for (AchievementActivationMap::value_type& entry : mission->GetActivations())
        {
            if (at++ == index)
            {
                activation = entry.second.Get();
                break;
            }
        }
    }
    KestSceneNode* myWeapons = Child(popUp, kMyWeapons);
    KestSceneNode* shop = Child(popUp, kShop);
    KestSceneNode* okay = Child(popUp, kOkay);
    KestSceneNode* viewHunt = Child(popUp, kViewHunt);
    // Starting state of the buttons, which the cases below adjust. If no activation was found it
    // stays like this, with 'mwea' alone playing.
    SetPlaying(myWeapons, true);
    SetPlaying(shop, false);
    SetPlaying(okay, false);
    SetPlaying(viewHunt, false);
    if (!activation)
        return;
    if (WeaponAchievementActivation* weapon = AsHuntWeaponActivation(activation))
    {
        // With no weapon of the category owned, the shop button replaces 'mwea' and the category
        // name is stored, so that pressing it opens the shop for that weapon.
        if (!weapon->OwnsWeaponOfCategory())
        {
            SetPlaying(shop, true);
            SetPlaying(myWeapons, false);
            m_ShopWeaponName = weapon->GetWeaponCategory();
        }
        else if (weapon->IsWeaponOfCategoryEquipped())
        {
            for (int slot = 0; slot < 2; ++slot)
            {
                if (weapon->MeetsFullyUpgraded(slot))
                {
                    m_ShopSlot = slot;
                    m_ShopValue = weapon->FirstUnmetStat(slot);
                    break;
                }
            }
        }
        return;
    }
    SetPlaying(myWeapons, false);
    if (*activation->GetType() == *RequiredMissionAchievementActivation::StaticType())
    {
        const uint32_t guid = static_cast<RequiredMissionAchievementActivation*>(activation)->GetRequiredGuid();
        MissionManager* missions = Missions();
        // The kind decides the button: -1, meaning no group kind was found for the required
        // mission, leaves only 'okay', and any other value offers 'vhun' instead.
        m_RequiredMissionKind = GetMissionGroupKind(missions ? missions->FindAchievementByGuid(guid) : nullptr);
        SetPlaying(okay, m_RequiredMissionKind == -1);
        SetPlaying(viewHunt, m_RequiredMissionKind != -1);
        return;
    }
    // Requirements that concern neither a hunt weapon nor another mission can only be
    // acknowledged.
    SetPlaying(okay, true);
}

// ---------------------------------------------------------------------------
// Update
// ---------------------------------------------------------------------------

const char* const DabbetHunterFrontEndPageThemeSelect::s_TutorialFolders[kTutorialCount] = {
    "Tutorials/FirstContractOnThemeSelect", "Tutorials/BountyBoard", "Tutorials/BountyBoardSelectContract",
    "Tutorials/MissionInfo", "Tutorials/EnergyInfo"};

// Puts a tutorial above the front end state, so it fails when that state is not found. One whose
// folder cannot be read was not handed to the game and is deleted here. After a successful push
// the page keeps a reference, which lets Pause abandon the bubble.
bool DabbetHunterFrontEndPageThemeSelect::PushTutorial(const char* path)
{
    cGameBase* game = Game();
    DabbetHunterFrontEndState* frontEnd = FindHuntFrontEnd(game);
    if (!frontEnd)
        return false;
    TutorialState* tutorial = new TutorialState();
    if (!tutorial->Setup(path, nullptr, 0))
    {
        KestLog(3, "Theme select: the tutorial %s could not be read", path);
        delete tutorial;
        return false;
    }
    game->PushState(tutorial, kPlaceAbove, frontEnd);
    m_Tutorial = tutorial;
    return true;
}

// Pushes at most one tutorial per call and none while another is up. The number of completed
// missions selects the branch: one completed for the first contract, two for the bounty board.
// IsTutorialPending repeats these conditions, so a change here is needed there too.
void DabbetHunterFrontEndPageThemeSelect::UpdateTutorials()
{
    cGameBase* game = Game();
    MissionManager* missions = Missions();
    if (!game || !missions || !game->GetActiveInventory() || game->FindTutorialState() || !FindHuntFrontEnd(game))
        return;
    const int completed = missions->CountCompletedAchievements();
    if (completed == 2 && !BountyBoardTutorialPlayed)
    {
        if (Wants(kTutorialBountyBoard))
        {
            // Marked as shown whatever PushTutorial returns. Otherwise a folder that cannot be
            // read would be tried, and logged, on every update.
            m_bTutorialShown[kTutorialBountyBoard] = true;
            PushTutorial(s_TutorialFolders[kTutorialBountyBoard]);
        }
        else if (SelectedHuntKind == 1 && Wants(kTutorialBountyBoardSelectContract))
        {
            m_bTutorialShown[kTutorialBountyBoardSelectContract] = true;
            // Closes the whole bounty board branch from now on. Unlike the marks beside it, this
            // flag is written to the save, so the tutorial stays finished in later sessions.
            BountyBoardTutorialPlayed = true;
            PushTutorial(s_TutorialFolders[kTutorialBountyBoardSelectContract]);
        }
    }
    else if (completed == 1 && Wants(kTutorialFirstContract))
    {
        m_bTutorialShown[kTutorialFirstContract] = true;
        PushTutorial(s_TutorialFolders[kTutorialFirstContract]);
    }
}

bool DabbetHunterFrontEndPageThemeSelect::Wants(Tutorial which) const
{
    cGameBase* game = GetGame();
    // The same index picks the mark and the folder, so the order of s_TutorialFolders has to match
    // the Tutorial enum.
    return !m_bTutorialShown[which] && !(game && game->WasTutorialDismissed(s_TutorialFolders[which]));
}

// Tells UpdateContent to hold back while a tutorial is up or due. It also answers true without a
// game or before the first completed mission, so new players see no content. With two missions
// done and the board tutorial already shown, the second one counts as pending only in bounty mode.
bool DabbetHunterFrontEndPageThemeSelect::IsTutorialPending()
{
    cGameBase* game = Game();
    MissionManager* missions = Missions();
    if (!game || game->FindTutorialState())
        return true;
    const int completed = missions ? missions->CountCompletedAchievements() : 0;
    if (completed == 0)
        return true;
    if (!game->GetActiveInventory())
        return false;
    if (completed == 2)
        return !BountyBoardTutorialPlayed &&
               (Wants(kTutorialBountyBoard) || (SelectedHuntKind == 1 && Wants(kTutorialBountyBoardSelectContract)));
    return completed == 1 && Wants(kTutorialFirstContract);
}

// Shows at most one kind of content per call, trying the ready placement, then a push request,
// then a reward. True means this update is taken, and Update then leaves out the rating offer and
// the energy notice.
bool DabbetHunterFrontEndPageThemeSelect::UpdateContent()
{
    EngineCore* engine = GetEngine();
    const int frame = ScreenSupport::EngineFrame();
    // Both waits must have passed, the one since entry and the one since the engine resumed. For a
    // page entered at frame 100 the first possible frame is 130.
    if (!engine || frame - GetEnteredFrame() < kContentDelayFrames || engine->GetRunState() != kEngineRunning ||
        frame - engine->GetResumeFrame() < kContentDelayFrames || IsTutorialPending())
        return false;
    PlatformContentPlacements& content = GetKestContentService();
    const char* placement = GetPlacementName(SelectedHuntKind);
    if (content.GetPlacementState(placement) == KestContentService::kPlacementReady)
    {
        content.RequestContent(placement);
        return true;
    }
    if (content.IsPushRequestPending())
    {
        content.SendPushRequest();
        return true;
    }
    KestServiceResult reward;
    if (!content.PopReward(&reward))
        return false;
    // Maps a reward's text to the kind given to the award pop-up. "coin_250" fails the first two
    // formats and matches the third, giving kind 3 and amount 250.
    static const struct
    {
        const char* format;
        int kind;
    } s_Rewards[] = {{"energyrefill_%d", 8}, {"premiumcurrency_%d", 4}, {"coin_%d", 3}};
    for (const auto& each : s_Rewards)
    {
        int amount = 0;
        // A text that does not fit the format converts nothing, and an amount of zero or less is
        // ignored. The reward has already been taken from the queue, so an unknown one is used up
        // without a pop-up.
        if (std::sscanf(reward.text, each.format, &amount) != 1 || amount <= 0)
            continue;
        CoinsAwardedState* state = new CoinsAwardedState();
        state->Setup(each.kind, amount, 0, true);
        RequestPushState(state, kPlaceAbove);
        m_StayPlayingCountdown = 2;
    }
    return true;
}

void DabbetHunterFrontEndPageThemeSelect::UpdateEnergyNotification()
{
    cGameBase* game = Game();
    AchievementGroup* firstSeries = ThemeSubGroup(0, "Hunting Series");
    if (game && firstSeries && firstSeries->CountCompletedAchievements() >= 13)
    {
        // The offer covers the front end as it is pushed: the page is told to stay drawn around
        // it first, as under the offer of energy, and only when it came.
        const int32_t countdown = m_StayPlayingCountdown;
        m_StayPlayingCountdown = 2;
        if (game->OfferRateApp(FindHuntFrontEnd(game)))
            return;
        m_StayPlayingCountdown = countdown;
    }
    PlayerInventory* inventory = ActiveInventory();
    if (!game || !inventory)
        return;
    PlayerStatsBarState* statsBar = GetStatsBarState();
    // Having energy, or a stats bar still in motion, starts the count again, so only an unbroken
    // run of updates without energy leads to a notice.
    if (inventory->GetEnergyRefills() > 0 || (statsBar && statsBar->HasChanged()))
    {
        m_ZeroEnergyUpdates = 0;
        return;
    }
    // Only the fifth update in a row goes on. The counter keeps rising past 5, which gives one
    // attempt for each spell without energy instead of one per update.
    if (++m_ZeroEnergyUpdates != 5)
        return;
    ShopItem* energy = ShopEnergyItem(game);
    InventoryItem* held = inventory->FindItem(GetInventoryItemNames().energyRefill.id);
    if (!energy || !held)
        return;
    const time_t now = game->GetCurrentTime();
    const double period = double(energy->m_AutoIncrementTime);
    // Energy that never comes back by itself (no increment time, which reads as the largest
    // float) has nothing to announce, and its time would not fit a clock time.
    if (!(period >= 1.0 && period < 2147483647.0))
        return;
    // Time left until the next unit: with a period of 600 seconds and a unit dated 200 seconds
    // ago, 400 remain. At 30 seconds or less no notice is scheduled.
    const double remaining = period - std::difftime(now, held->GetPurchaseTime());
    if (remaining <= 30.0)
        return;
    // Time until the store is full, not until the next unit. With a hold count of 5 in the same
    // example it is 600 * 4 + 400 = 2800 seconds. The test below is written as a negation so that
    // a value that is not a number is turned away too.
    const double span = period * double(energy->m_PlayerHoldCount - 1) + remaining;
    if (!(span < 2147483647.0))
        return;
    const time_t when = now + time_t(span);
    // The request to send notices may come up at once over part of the screen: the page stays
    // drawn around it.
    m_StayPlayingCountdown = 2;
    game->ScheduleLocalNotification("AutoIncrement.EnergyRefill", "to let you know when your energy has recharged",
                                    "Your energy has recharged!", when);
}

// Turns a press into a swipe before its release can start a hunt. Three touches are checked
// because the finger that pressed the card is not recorded. Vertical travel counts as well: a drag
// of (-20, 55) drops the card although UpdateSwipe would not change the theme for it.
void DabbetHunterFrontEndPageThemeSelect::UpdatePressedCard()
{
    if (m_PressedCard < 0)
        return;
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return;
    // A finger that has travelled the swipe distance is a swipe, in either mode: the card it
    // went down on is not pressed any more.
    for (int touch = 0; touch < 3; ++touch)
    {
        float drag[2] = {0.0f, 0.0f};
        io->GetTouchDragTotal(drag, touch);
        if (io->IsTouchDown(touch) &&
            (std::fabs(drag[0]) >= float(kSwipeDistance) || std::fabs(drag[1]) >= float(kSwipeDistance)))
            m_PressedCard = -1;
    }
}

// Changes the theme by a horizontal swipe, tracked in m_SwipeState: 0 waits for a finger, 1
// measures one that is down, 2 ignores it until it is lifted. It works in theme mode only and not
// while a tutorial is up.
void DabbetHunterFrontEndPageThemeSelect::UpdateSwipe()
{
    // An open pop-up takes every touch but its own: no swipe begins under it (a theme changed
    // there would also build the contract pane anew, taking the pop-up and its Close with it),
    // and the finger still down when it closes is lifted before the next swipe.
    if (m_OpenPopUp != kNoPopUp)
    {
        m_SwipeState = 2;
        return;
    }
    cGameBase* game = Game();
    if (SelectedHuntKind != 0 || (game && game->FindTutorialState()))
        return;
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return;
    // A finger still down from the press that opened the page must be lifted first, or its
    // movement would count as a swipe here.
    if (ScreenSupport::EngineFrame() - GetEnteredFrame() < 3)
        m_SwipeState = 2;
    const bool down = io->IsTouchDown(0) != 0;
    switch (m_SwipeState)
    {
    case 2:
        if (!down)
            m_SwipeState = 0;
        break;
    case 0:
        if (down)
            m_SwipeState = 1;
        break;
    default:
        if (!down)
        {
            m_SwipeState = 0;
            break;
        }
        float drag[2] = {0.0f, 0.0f};
        io->GetTouchDragTotal(drag, 0);
        if (std::fabs(drag[0]) >= float(kSwipeDistance))
        {
            // The press is dropped as well, so letting go over a card after the swipe starts no
            // hunt. Dragging left, for example by -60, goes to the next theme.
            m_PressedCard = -1;
            if (drag[0] < 0.0f)
                NextTheme();
            else
                PreviousTheme();
            // One touch changes one theme. Without this state the same drag total would pass the
            // test again on the next update.
            m_SwipeState = 2;
        }
        break;
    }
}

// The order carries meaning. A pending start goes ahead before the mode is applied, and ApplyMode
// runs before FollowSelectedMission so that the latter compares against the new selection.
// Everything down to the IsActive test also runs while the page is inactive; content, notices and
// swipes do not.
void DabbetHunterFrontEndPageThemeSelect::Update()
{
    if (m_pContext->m_bPauseThemeSelectRequest)
    {
        m_pContext->m_bPauseThemeSelectRequest = false;
        // A requested pause also ends the spell of staying drawn that an offer may have begun.
        m_StayPlayingCountdown = 0;
        Pause();
    }
    UpdateTutorials();
    if (m_bStartPending)
    {
        PlayerStatsBarState* statsBar = GetStatsBarState();
        if (!statsBar || !statsBar->HasChanged())
        {
            // Cleared before the hunt is started, so the start is requested once for each unit of
            // energy taken.
            m_bStartPending = false;
            StartSelectedHunt(this);
        }
    }
    if (m_bRefreshMode)
        ApplyMode();
    // Whatever chose another mission since (a card tapped, a save read after the page came up),
    // the pane shows the one Hunt! starts.
    FollowSelectedMission(false);
    // A theme with nothing to hunt yet (locked, its padlock shown) draws Hunt! as unavailable.
    ScreenSupport::ShowAvailable(m_PlayButton.Get(), CanStartSelectedHunt());
    if (!IsActive())
    {
        // A card pressed before the page lost its input must not start a hunt on a release that
        // arrives later.
        m_PressedCard = -1;
        return;
    }
    UpdatePressedCard();
    // Content shown this frame takes the place of the rating offer and the energy notice.
    if (!UpdateContent())
        UpdateEnergyNotification();
    UpdateSwipe();
    // Runs only while the page is active, so the count stands still under a covering state. An
    // offer raised earlier in this same update sets 2 and leaves here with 1.
    m_StayPlayingCountdown = std::max(m_StayPlayingCountdown - 1, 0);
}

// ---------------------------------------------------------------------------
// The "ThemeSelect" save element
// ---------------------------------------------------------------------------

// The board's themes and the card markers each keeps are the slot's (SaveFields.h).
static_assert(int(kFrontEndThemeCount) == kSlotThemeCount, "the slot describes each theme of the board");
// Saving and loading use one pair of loop counters for the slot's descriptions and for
// ThemeLevelMarkers, so differing sizes would run past the end of one of them.
static_assert(int(kFrontEndMarkerCount) == kSlotThemeMarkerCount, "the slot describes each card marker");

// Writes one element per theme with its markers in slot order, then the bounty board element with
// the tutorial flag. Markers carry no slot number, so their order is what ReadSaveElement relies
// on. Only a null parent makes it fail.
bool DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(TiXmlElement* parent)
{
    if (!parent)
    {
        LogError("ThemeSelect: no save element to write under");
        return false;
    }
    // Anew: an element left from an earlier write is replaced, not doubled.
    while (TiXmlElement* old = parent->FirstChildElement(SlotElements::ThemeSelect.tag))
        parent->RemoveChild(old);
    // No element is deleted here: LinkEndChild hands each one to its parent, and the document
    // frees them all.
    TiXmlElement* element = new TiXmlElement(SlotElements::ThemeSelect.tag);
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
    {
        TiXmlElement* themeElement = new TiXmlElement(SlotElements::Theme[theme].tag);
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
        {
            TiXmlElement* marker = new TiXmlElement(SlotElements::ThemeMarker[theme].tag);
            WriteSaveField(marker, SlotFields::ThemeMarkerMissionIndex[theme], ThemeLevelMarkers[theme][slot]);
            themeElement->LinkEndChild(marker);
        }
        element->LinkEndChild(themeElement);
    }
    TiXmlElement* bounty = new TiXmlElement(SlotElements::BountyBoard.tag);
    WriteSaveField(bounty, SlotFields::BountyBoardTutorialPlayed, BountyBoardTutorialPlayed);
    element->LinkEndChild(bounty);
    parent->LinkEndChild(element);
    return true;
}

// Returns false without changing anything when the element is absent. Otherwise it returns true
// even if parts are missing, and those parts keep the values they had.
bool DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(const TiXmlElement* parent)
{
    const TiXmlElement* element = parent ? parent->FirstChildElement(SlotElements::ThemeSelect.tag) : nullptr;
    if (!element)
        return false;
    ReadSaveField(element->FirstChildElement(SlotElements::BountyBoard.tag), SlotFields::BountyBoardTutorialPlayed,
                  &BountyBoardTutorialPlayed);
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
    {
        const TiXmlElement* themeElement = element->FirstChildElement(SlotElements::Theme[theme].tag);
        const char* markerTag = SlotElements::ThemeMarker[theme].tag;
        int slot = 0;
        // Markers are matched by position. A theme with fewer than kFrontEndMarkerCount leaves its
        // remaining slots as they were, extra ones are ignored, and a missing theme element ends
        // the loop at once.
        for (const TiXmlElement* marker = themeElement ? themeElement->FirstChildElement(markerTag) : nullptr;
             marker && slot < kFrontEndMarkerCount; marker = marker->NextSiblingElement(markerTag), ++slot)
            ReadSaveField(marker, SlotFields::ThemeMarkerMissionIndex[theme], &ThemeLevelMarkers[theme][slot]);
    }
    return true;
}
