#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <cstdio>
#include <cstring>

namespace
{
void EquipInRightPrimary(PlayerInventory* inventory, InventoryItemWeapon* weapon)
{
    // The weapon that held the slot leaves it (UnequipSlot alone keeps its slot mark, and two
    // weapons would then claim the slot).
    InventoryItemWeapon* previous = inventory->GetWeaponInSlot(kWeaponSlotRightPrimary);
    if (previous && previous != weapon)
        previous->SetEquippedSlot(kWeaponSlotNone);
    weapon->SetEquippedSlot(kWeaponSlotRightPrimary);
}

/// The shop item of that name with pack quantity 1, through the inventory's ten categories. A
/// contract names the weapon it lends by the name its definition gives it ("Field Gun"), which
/// is the title of the weapon's shop item (its item name is the weapon's identifier): either
/// finds it.
ShopItem* FindRentalItem(Shop& shop, const char* name)
{
    for (int index = 0; index < PlayerInventory::kCategoryCount; ++index)
    {
        ShopCategory* category = shop.GetCategory(index);
        if (!category)
            continue;
        for (ShopItem* item : category->GetItems())
        {
            if (item && item->m_PackQuantity == 1 &&
                (std::strcmp(item->GetItemName(), name) == 0 || std::strcmp(item->m_DisplayTitle.CStr(), name) == 0))
                return item;
        }
    }
    KestLog(3, "ERROR: The shop has no weapon \"%s\" to lend for a hunt; the hunt keeps the player's weapons", name);
    return nullptr;
}

/// Puts the mission's weapon in the player's hand: the first weapon requirement whose
/// category the player owns, or each rental the requirements name.
void EquipMissionWeapon(cGameBase* game, Achievement* mission)
{
    PlayerInventory* inventory = game->GetActiveInventory();
    if (!inventory)
        return;
    Shop& shop = game->GetShop();
    for (AchievementActivationMap::value_type& entry : mission->GetActivations())
    {
        WeaponAchievementActivation* weapon = AsHuntWeaponActivation(entry.second.Get());
        if (!weapon)
            continue;
        const char* rental = weapon->GetWeaponRentalName();
        if (!rental || !rental[0])
        {
            InventoryItemWeapon* owned = shop.FindFirstChoiceWeapon(weapon->GetWeaponCategory());
            if (!owned)
                continue;
            EquipInRightPrimary(inventory, owned);
            game->SaveGame();
            return;
        }
        ShopItem* item = FindRentalItem(shop, rental);
        if (!item || !inventory->BuyItem(PlayerInventory::kCategoryWeapons, item, "DabbetHunterFrontEndState", false,
                                         true))
            continue;
        // The lent weapon itself is carried (a first choice of its category the player owns
        // would leave it in the shop); the weapon it takes the hand from comes back once its
        // use is spent and the front end removes it.
        InventoryCategory* weapons = inventory->GetCategory(PlayerInventory::kCategoryWeapons);
        InventoryItemWeapon* rented =
            weapons ? NodeCast<InventoryItemWeapon>(weapons->FindItem(item->GetNameId())) : nullptr;
        if (!rented)
            rented = shop.FindFirstChoiceWeapon(weapon->GetWeaponCategory());
        if (rented)
        {
            InventoryItemWeapon* holder = inventory->GetWeaponInSlot(kWeaponSlotRightPrimary);
            if (holder != rented)
                inventory->NoteSlotHolderBeforeRental(kWeaponSlotRightPrimary, holder);
            EquipInRightPrimary(inventory, rented);
            game->SaveGame();
            inventory->UseItem(rented->GetNameId(), nullptr);
        }
    }
}

bool HasText(const char* text)
{
    return text && text[0];
}

/// The level the mission names, else its level list's "Story" "Level 01"; null when neither.
/// A contract is played on its level list's "Story" "Level 01" whatever level the mission
/// table names for its board entry: it is generated for the list of the player's theme (or
/// the one after it), and only a hunt of that list meets its level-start condition.
Level* FindMissionLevel(LevelMgr& levels, Achievement* mission)
{
    const TypeId story = TypeName("Story").id;
    std::vector<LevelStartCondition*> starts = mission->GetChildrenOfType<LevelStartCondition>();
    const char* fallback = starts.empty() ? nullptr : starts.front()->GetListDirName();
    if (mission->IsGenerated() && HasText(fallback))
        if (Level* level = levels.FindLevel(fallback, story, "Level 01"))
            return level;
    const KestStringRef& setType = mission->GetLevelSetType();
    const bool typed = setType.GetHash() != KestStringRef::EmptyHash() && HasText(setType.CStr());
    if (HasText(mission->GetLevelListDirName()) && typed && HasText(mission->GetLevelName()))
        return levels.FindLevel(mission->GetLevelListDirName(), TypeName(setType.CStr()).id, mission->GetLevelName());
    if (HasText(fallback))
        return levels.FindLevel(fallback, story, "Level 01");
    return nullptr;
}

/// The first "Story" level of the theme's level list; null when the list or set has none.
Level* FindThemeFirstLevel(LevelMgr& levels, int32_t theme)
{
    const std::vector<LevelList*>& lists = levels.GetLevelLists();
    if (theme < 0 || size_t(theme) >= lists.size() || !lists[size_t(theme)])
        return nullptr;
    LevelSet* set = lists[size_t(theme)]->FindLevelSet(TypeName("Story").id);
    return set && set->GetLevelCount() > 0 ? set->GetLevels().front() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// DabbetHunterFrontEndState
// ---------------------------------------------------------------------------

DabbetHunterFrontEndState::DabbetHunterFrontEndState()
    : FrontEndStateBaseTemplated(&m_Root), m_Root(&m_Context), m_MainMenu(&m_Context), m_Settings(&m_Context),
      m_Extras(&m_Context), m_ThemeSelect(&m_Context), m_AchievementsLocal(&m_Context), m_Shop(&m_Context),
      m_WeaponShopSelectCategory(&m_Context), m_WeaponShop(&m_Context), m_ChallengingMissionWarning(&m_Context),
      m_UpdateFiles(&m_Context), m_UpdateWeapons(&m_Context), m_UpdateCharacters(&m_Context)
{
    // Achievement and score submissions may run while the front end is up.
    if (KestOnline* online = GetStateOnline())
        online->SetSubmissionsPaused(false);
    RegisterPage(kPageMainMenu, &m_MainMenu);
    RegisterPage(kPageSettings, &m_Settings);
    RegisterPage(kPageExtras, &m_Extras);
    RegisterPage(kPageThemeSelect, &m_ThemeSelect);
    RegisterPage(kPageRoot, &m_Root);
    RegisterPage(kPageAchievementsLocal, &m_AchievementsLocal);
    RegisterPage(kPageShop, &m_Shop);
    RegisterPage(kPageWeaponShopSelectCategory, &m_WeaponShopSelectCategory);
    RegisterPage(kPageWeaponShop, &m_WeaponShop);
    RegisterPage(kPageChallengingMissionWarning, &m_ChallengingMissionWarning);
    RegisterPage(kPageUpdateFiles, &m_UpdateFiles);
    RegisterPage(kPageUpdateWeapons, &m_UpdateWeapons);
    RegisterPage(kPageUpdateCharacters, &m_UpdateCharacters);
    for (std::map<int32_t, KestWeakRef<FrontEndPageBase> >::iterator it = m_PageMap.begin(); it != m_PageMap.end();
         ++it)
        it->second->SetParent(this);
}

DabbetHunterFrontEndState::~DabbetHunterFrontEndState()
{
    for (std::map<int32_t, KestWeakRef<FrontEndPageBase> >::iterator it = m_PageMap.begin(); it != m_PageMap.end();
         ++it)
    {
        if (FrontEndPageBase* page = it->second.Get())
            page->SetParent(nullptr);
    }
}

const TypeName& DabbetHunterFrontEndState::StaticTypeName()
{
    static const TypeName s_Type("DabbetHunterFrontEndState");
    return s_Type;
}

bool DabbetHunterFrontEndState::Setup()
{
    if (!FrontEndStateBaseTemplated::Setup())
        return false;
    cGameBase* game = GetOwner() ? GetOwner() : GetGame();
    const int pending = game ? game->GetFrontEndPageToOpen() : 0;
    if (pending != 0)
    {
        // Backing out of the theme select shows the title menu.
        if (pending == kPageThemeSelect)
            GetTopPage()->RequestPage(kPageMainMenu);
        GetTopPage()->RequestPage(pending);
        game->SetFrontEndPageToOpen(0);
    }
    return true;
}

int DabbetHunterFrontEndState::Update()
{
    if (!DisclaimerPushed)
    {
        cGameBase* game = GetOwner() ? GetOwner() : GetGame();
        if (game)
        {
            DisclaimerState* disclaimer = new DisclaimerState();
            disclaimer->Setup();
            game->PushState(disclaimer, kPlaceAbove, this);
            DisclaimerPushed = true;
        }
    }
    return FrontEndStateBaseTemplated::Update();
}

GameState* DabbetHunterFrontEndState::CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    FrontEndStateBase* state = NodeTypeRegistry<FrontEndStateBase>::Instance().Create(tag, *StaticType());
    if (!state)
    {
        LogError("DabbetHunterFrontEndState: not registered");
        return nullptr;
    }
    if (!state->Setup())
    {
        delete state;
        return nullptr;
    }
    return state;
}

bool DabbetHunterFrontEndState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterFrontEndState, FrontEndStateBase>(*StaticType());
    all = RegisterSceneNodeType<DabbetHunterFrontEndState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}

// ---------------------------------------------------------------------------
// The hunt start
// ---------------------------------------------------------------------------

DabbetHunterFrontEndState* FindHuntFrontEnd(cGameBase* game)
{
    return game ? NodeCast<DabbetHunterFrontEndState>(game->FindFrontEndState()) : nullptr;
}

bool FindSelectedMission(int32_t theme, AchievementGroup** group, Achievement** mission)
{
    *group = nullptr;
    *mission = nullptr;
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    if (!missions)
        return false;
    int32_t kind = 0;
    if (FindHuntFrontEnd(game))
    {
        kind = SelectedHuntKind;
        theme = SelectedThemeIndex;
    }
    if (SelectedHuntKind == 1)
        theme = 0;
    if (theme == -1)
    {
        if (missions->CountCompletedAchievements() > 0)
            return false;
        theme = 0;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "Theme %d", int(theme));
    AchievementGroup* themeGroup = missions->FindGroup(name);
    *group = themeGroup ? themeGroup->FindSubGroup(kind == 1 ? "Contract Hunt 1/2" : "Hunting Series") : nullptr;
    if (!*group)
        return false;
    *mission = (*group)->GetActiveAchievement(0);
    return true;
}

/// The level a start of the selection plays (the mission's, else its theme's first "Story"
/// level) and the theme it was looked for in; null when there is none.
static Level* ChooseSelectedHuntLevel(int32_t* theme)
{
    *theme = 0;
    cGameBase* game = GetGame();
    if (!game)
        return nullptr;
    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    FindSelectedMission(-1, &group, &mission);
    if (FindHuntFrontEnd(game))
        *theme = SelectedThemeIndex;
    LevelMgr& levels = game->GetLevelMgr();
    Level* level = mission ? FindMissionLevel(levels, mission) : nullptr;
    return level ? level : FindThemeFirstLevel(levels, *theme);
}

bool IsSeriesThemeLocked(int32_t theme)
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    if (!missions || theme < 1 || theme > 3)
        return false;
    char name[32];
    std::snprintf(name, sizeof(name), "Theme %d", int(theme - 1));
    AchievementGroup* previous = missions->FindGroup(name);
    AchievementGroup* series = previous ? previous->FindSubGroup("Hunting Series") : nullptr;
    return series && series->CountCompletedAchievements() < series->CountAchievements();
}

bool CanStartSelectedHunt()
{
    int32_t theme = 0;
    if (!ChooseSelectedHuntLevel(&theme))
        return false;
    // A locked theme shows no missions; its Hunt! starts nothing either (the series of the
    // theme before it is still open).
    return !(SelectedHuntKind == 0 && FindHuntFrontEnd(GetGame()) && IsSeriesThemeLocked(theme));
}

bool StartSelectedHunt(FrontEndPageBase* page)
{
    cGameBase* game = GetGame();
    if (!game)
        return false;
    // A start without any level would leave the front end for a loading screen that has
    // nothing to load (or for whatever level was played last): the player stays on the page,
    // and nothing is rented or equipped for it.
    int32_t theme = 0;
    Level* level = ChooseSelectedHuntLevel(&theme);
    if (!level)
    {
        KestLog(3, "StartSelectedHunt: no level for the selected mission or theme %d; the front end stays",
                int(theme));
        return false;
    }
    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    FindSelectedMission(-1, &group, &mission);
    if (mission && !mission->GetActivations().empty())
        EquipMissionWeapon(game, mission);
    if (DabbetHunterFrontEndState* frontEnd = FindHuntFrontEnd(game))
        frontEnd->GetThemeSelectPage().DetachEmitters();
    game->GetLevelMgr().SetCurrentLevel(level);
    game->RequestStartLevel(0);
    if (page)
        page->RequestFinish();
    game->SetFrontEndPageToOpen(0);
    return true;
}

WeaponAchievementActivation* AsHuntWeaponActivation(AchievementActivation* activation)
{
    static const TypeName s_Type("DabbetHunterWeaponAchievementActivation");
    if (!activation || *activation->GetType() != s_Type.id)
        return nullptr;
    return static_cast<WeaponAchievementActivation*>(activation);
}

int GetMissionGroupKind(const Achievement* mission)
{
    static const char* const s_Kinds[] = {"Hunting Series", "Trophy Hunt", "Contract Hunt 1/2", "Contract Hunt 2/2"};
    AchievementGroup* group = mission ? mission->GetGroup() : nullptr;
    if (!group)
        return -1;
    for (int kind = 0; kind < 4; ++kind)
    {
        if (std::strcmp(group->GetGroupName(), s_Kinds[kind]) == 0)
            return kind;
    }
    return -1;
}

bool IsHuntFrontEndOnImportPage(cGameBase* game)
{
    DabbetHunterFrontEndState* frontEnd = FindHuntFrontEnd(game);
    if (!frontEnd || frontEnd->GetTopPageId() != kPageThemeSelect)
        return false;
    FrontEndPageBase* top = frontEnd->GetTopPage();
    return top && !top->IsBusy();
}
