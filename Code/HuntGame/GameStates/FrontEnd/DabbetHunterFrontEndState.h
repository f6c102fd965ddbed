#pragma once
// The hunt's front end: one game state owning every page under its page id, and the
// hand-over that starts the selected hunt.
//
// The game object creates it by the type name "DabbetHunterFrontEndState" through the
// screen registry (set up by the creator) and finds it by the name "FrontEndStateBase".
// Pages reach each other only through page ids and the state only through their requests.

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageChallengingMissionWarning.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndStatePages.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndStateBase.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"

class Achievement;
class AchievementActivation;
class AchievementGroup;
class WeaponAchievementActivation;
class cGameBase;

/// The page ids of the front end.
enum FrontEndPageId
{
    kPageMainMenu = 1,
    kPageAchievementsLocal = 2,
    kPageExtras = 3,
    kPageSettings = 6,
    kPageThemeSelect = 11,
    kPageShop = 15,
    kPageWeaponShopSelectCategory = 16,
    kPageWeaponShop = 17,
    kPageRoot = 29,
    kPageChallengingMissionWarning = 30,
    kPageUpdateFiles = 31,
    kPageUpdateWeapons = 32,
    kPageUpdateCharacters = 33,
};

/// Page 29: the empty page at the bottom of the stack.
class DabbetHunterFrontEndPageRoot : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageRoot(FrontEndPageContext* context) : FrontEndPageBase(context) {}
};

/// The hunt's front end.
class DabbetHunterFrontEndState : public FrontEndStateBaseTemplated
{
public:
    /// Builds every page (the layouts are read now) and enters them in the page map.
    DabbetHunterFrontEndState();
    ~DabbetHunterFrontEndState() override;

    /// The type name "DabbetHunterFrontEndState".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// The base's set-up, then the page to open (its game's cGameBase::GetFrontEndPageToOpen;
    /// 11 opens the title menu below it), which is then forgotten.
    bool Setup() override;
    /// Pushes the disclaimer above itself once per run, then the base's update.
    int Update() override;

    DabbetHunterFrontEndPageThemeSelect& GetThemeSelectPage() { return m_ThemeSelect; }

    /// Creator for the screen registry: a front end made through the front-end registry by
    /// its type name and set up; null when it cannot be made or set up.
    static GameState* CreateScreen(const char* tag, const char* argument);
    /// The state in the front-end and node registries and its creator in the screen registry.
    static bool RegisterType();

private:
    DabbetHunterFrontEndPageRoot m_Root;
    DabbetHunterFrontEndPageMainMenu m_MainMenu;
    DabbetHunterFrontEndPageSettings m_Settings;
    DabbetHunterFrontEndPageExtras m_Extras;
    DabbetHunterFrontEndPageThemeSelect m_ThemeSelect;
    DabbetHunterFrontEndPageAchievementsLocal m_AchievementsLocal;
    DabbetHunterFrontEndPageShop m_Shop;
    DabbetHunterFrontEndPageWeaponShopSelectCategory m_WeaponShopSelectCategory;
    DabbetHunterFrontEndPageWeaponShop m_WeaponShop;
    DabbetHunterFrontEndPageChallengingMissionWarning m_ChallengingMissionWarning;
    DabbetHunterFrontEndPageUpdateFiles m_UpdateFiles;
    DabbetHunterFrontEndPageUpdateWeapons m_UpdateWeapons;
    DabbetHunterFrontEndPageUpdateCharacters m_UpdateCharacters;
};

/// The game's front end when it is the hunt's, else null.
DabbetHunterFrontEndState* FindHuntFrontEnd(cGameBase* game);

/// The selected mission of a theme (-1: the front end's selection): the theme's group
/// ("Hunting Series", or "Contract Hunt 1/2" for bounty-board hunts) and its first active
/// mission. False when there is no group; a group without an active mission answers true
/// with a null mission.
bool FindSelectedMission(int32_t theme, AchievementGroup** group, Achievement** mission);

/// Starts the selected mission's hunt from the page: equips the mission's weapon, chooses
/// its level (or the theme's first "Story" level), asks the game to start it and finishes
/// the front end through the page. Without any level to start the front end stays (logged),
/// nothing is equipped or rented and false is answered.
bool StartSelectedHunt(FrontEndPageBase* page);

/// Whether StartSelectedHunt would find a level to start for the selection, and the selected
/// theme is not locked in series mode: asked before energy is taken for a start.
bool CanStartSelectedHunt();

/// A theme (1-3) is locked while the "Hunting Series" of the theme before it ("Theme %d") is
/// not complete; theme 0, a theme whose previous theme has no series, and any other index
/// are never locked.
bool IsSeriesThemeLocked(int32_t theme);

/// The hunt's weapon requirement ("DabbetHunterWeaponAchievementActivation") as the framework
/// class it derives from (its category and rental name are the base's); null for another kind.
WeaponAchievementActivation* AsHuntWeaponActivation(AchievementActivation* activation);

/// The kind of the mission's group: 0 "Hunting Series", 1 "Trophy Hunt", 2 "Contract Hunt 1/2",
/// 3 "Contract Hunt 2/2"; -1 for another group or no mission.
int GetMissionGroupKind(const Achievement* mission);

/// Whether the hunt's front end is on the theme-select page and idle, where the queued
/// notices may show (the hunt game's IsFrontEndOnImportPage).
bool IsHuntFrontEndOnImportPage(cGameBase* game);
