#pragma once
// The front-end pages that stand for a framework screen: each pushes its game state when
// it is entered, stays on the page stack while that state exists and closes itself as soon
// as it is gone, so that the page below comes back. And the hunt's game-complete state.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"
#include "KestGame/GameStates/LevelEndStates.h"

/// A page that closes once the game state of its name has left the state list.
class FrontEndStatePage : public FrontEndPageBase
{
public:
    FrontEndStatePage(FrontEndPageContext* context, const char* stateName)
        : FrontEndPageBase(context), m_pStateName(stateName)
    {
    }

    /// Pushes the page's state (CreateState) unless one is on the state list already.
    void OnEnter() override;
    /// Close (0) once the state named by the page is not on the state list.
    void Update() override;

    const char* GetStateName() const { return m_pStateName; }

protected:
    /// A new state, set up for the page; null for a page that pushes none.
    virtual GameState* CreateState() { return nullptr; }
    /// Whether a state of the name is on the game's state list.
    static bool IsStateOnList(const char* name);

    const char* m_pStateName;  // static text
};

/// Page 2: the trophies. No screen of the game is an "AchievementDisplayState", so the page
/// closes on its first update unless one was pushed before it was opened.
class DabbetHunterFrontEndPageAchievementsLocal : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageAchievementsLocal(FrontEndPageContext* context)
        : FrontEndStatePage(context, "AchievementDisplayState")
    {
    }
};

/// Page 15: the current weapons with their upgrades, pre-selected by the context.
class DabbetHunterFrontEndPageShop : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageShop(FrontEndPageContext* context)
        : FrontEndStatePage(context, "CurrentWeaponsWithUpgradeState")
    {
    }

protected:
    GameState* CreateState() override;
};

/// Page 16: the weapon categories, opened on the selected mission's weapon category. It
/// stays while the category screen's weapon shop is open.
class DabbetHunterFrontEndPageWeaponShopSelectCategory : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageWeaponShopSelectCategory(FrontEndPageContext* context)
        : FrontEndStatePage(context, "WeaponShopState")
    {
    }

protected:
    GameState* CreateState() override;
};

/// Page 17: the weapon shop of the context's weapon category.
class DabbetHunterFrontEndPageWeaponShop : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageWeaponShop(FrontEndPageContext* context)
        : FrontEndStatePage(context, "WeaponShopState")
    {
    }

protected:
    GameState* CreateState() override;
};

/// Page 32: the weapons' data update.
class DabbetHunterFrontEndPageUpdateWeapons : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageUpdateWeapons(FrontEndPageContext* context)
        : FrontEndStatePage(context, "UpdateWeaponsState")
    {
    }

protected:
    GameState* CreateState() override;
};

/// Page 33: the characters' data update.
class DabbetHunterFrontEndPageUpdateCharacters : public FrontEndStatePage
{
public:
    explicit DabbetHunterFrontEndPageUpdateCharacters(FrontEndPageContext* context)
        : FrontEndStatePage(context, "UpdateCharactersState")
    {
    }

protected:
    GameState* CreateState() override;
};

/// Page 31: the weapons' and then the characters' data update, one after the other.
class DabbetHunterFrontEndPageUpdateFiles : public FrontEndPageBase
{
public:
    explicit DabbetHunterFrontEndPageUpdateFiles(FrontEndPageContext* context)
        : FrontEndPageBase(context), m_Step(0)
    {
    }

    /// A new run (weapons first) unless one is under way.
    void OnEnter() override;
    /// Steps to the characters' update once the weapons' is gone, closes once that is gone.
    void Update() override;

    int32_t GetStep() const { return m_Step; }

private:
    int32_t m_Step;
};

/// The hunt's game-complete screen: the framework's ("GameComplete", not blocking, its Setup)
/// under the hunt's type name.
class DabbetHunterGameCompleteState : public GameCompleteState
{
public:
    DabbetHunterGameCompleteState() {}

    /// The type name "DabbetHunterGameCompleteState".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }


    /// Creator for the screen registry: made through the game-complete registry, set up.
    static GameState* CreateScreen(const char* tag, const char* argument);
    /// The state in the game-complete and node registries and its creator in the screen registry.
    static bool RegisterType();
};
