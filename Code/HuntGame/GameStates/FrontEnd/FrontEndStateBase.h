#pragma once
// The front end's game state and its page stack.
//
// [SECTION] FrontEndStateBase: the hunt's front-end base (set-up test, front-end music,
//           the inventory's weapon marks)
// [SECTION] FrontEndStateBaseTemplated: the page map, the stack of open pages and the
//           once-per-frame handling of the pages' requests
//
// Every front end is found on the state list by the name "FrontEndStateBase". The pages
// are owned by the derived state; the base keeps them by id (weak references) and keeps the
// open ones in a list whose back is the top page. Only the top page's state, move and
// finish requests are carried out; any open page may ask to close.

#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"
#include "KestGame/GameStates/GameState.h"

#include <map>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] FrontEndStateBase
// ---------------------------------------------------------------------------

/// The hunt's front-end base.
class FrontEndStateBase : public GameState
{
public:
    FrontEndStateBase() : GameState("FrontEndStateBase") {}
    ~FrontEndStateBase() override {}

    /// The type name "FrontEndStateBase" (the registry of front-end states is keyed by the
    /// derived classes' type names).
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// Sets the state up; false when it cannot be.
    virtual bool Setup() = 0;
    /// Whether the front end plays the music track "Frontend" when it is set up.
    virtual bool PlaysFrontEndMusic() { return true; }

protected:
    /// A front end is set up only while a game object exists.
    bool CanSetup() const;
    /// The common end of the set-up: the front-end music, the active inventory's weapon marks
    /// (then saved). True.
    bool FinishSetup();
};

// ---------------------------------------------------------------------------
// [SECTION] FrontEndStateBaseTemplated
// ---------------------------------------------------------------------------

/// A front end made of pages.
class FrontEndStateBaseTemplated : public FrontEndStateBase
{
public:
    /// The root page is opened at Setup; it must outlive the state's use of it (a member of
    /// the derived state).
    explicit FrontEndStateBaseTemplated(FrontEndPageBase* rootPage);
    ~FrontEndStateBaseTemplated() override;

    /// The type name "FrontEndStateBaseTemplated".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// Carries out the top page's requests, opens and closes pages, updates every open page:
    /// 0 once the top page asked to finish, else 1.
    int Update() override;
    bool BlocksLowerStates() override { return false; }
    bool DeleteWhenFinished() override { return false; }
    /// ('GMAN','ract') enters the top page again when it is not playing; ('GMAN','dact') pauses
    /// the open pages that do not stay playing; every message then goes to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Every page gets OnStateSetup and is paused; the root page is opened, then the common
    /// set-up. False (nothing opened) without a game object.
    bool Setup() override;

    /// The id of the top page; 0 when no page is open or the top page has no id.
    virtual int32_t GetTopPageId();
    /// The top page, or null.
    virtual FrontEndPageBase* GetTopPage();

    /// The page registered under the id, or null.
    FrontEndPageBase* FindPage(int32_t id) const;
    const std::vector<FrontEndPageBase*>& GetActivePages() const { return m_ActivePages; }
    FrontEndPageContext& GetContext() { return m_Context; }
    FrontEndPageBase* GetRootPage() const { return m_pRootPage; }

protected:
    /// Enters a page in the page map (ascending ids are the update and set-up order).
    void RegisterPage(int32_t id, FrontEndPageBase* page);
    /// Puts the page on top of the stack and makes it the active page.
    void OpenPage(FrontEndPageBase* page);
    /// Carries out every close request, bottom to top.
    void ClosePages();
    /// Hides every open page below the highest page that covers the screen and shows the others.
    void ShowUncoveredPages();

    std::vector<FrontEndPageBase*> m_ActivePages;
    std::map<int32_t, KestWeakRef<FrontEndPageBase> > m_PageMap;
    FrontEndPageContext m_Context;
    FrontEndPageBase* m_pRootPage;
    /// Work lists reused every frame, so that an idle frame allocates nothing.
    std::vector<int32_t> m_RequestIds;

private:
    FrontEndStateBaseTemplated(const FrontEndStateBaseTemplated&) = delete;
    FrontEndStateBaseTemplated& operator=(const FrontEndStateBaseTemplated&) = delete;
};
