#pragma once
// A page of the front end: a scene node with its own layout and input that never acts on
// the front end or the state list itself. It posts requests (open pages on top of itself,
// close with replacements, push or move a game state, finish the front end) that the
// owning state takes once per frame, so that every change of the page stack happens at one
// place and in one order.
//
// A page counts as active (and takes input) from the engine frame after it was activated,
// and only while the owning state is active (FrontEndPageContext::m_bPagesEnabled).

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <string>
#include <vector>

class GameState;

/// Values every page of one front end shares; each page holds a pointer to it.
struct FrontEndPageContext
{
    /// True while the front-end state is active.
    bool m_bPagesEnabled = true;
    /// Set by the challenging-mission warning before it hands over to a shop page; the
    /// theme-select page clears it and pauses itself.
    bool m_bPauseThemeSelectRequest = false;
    /// Weapon category handed to the weapon-shop page, which clears it.
    std::string m_ShopWeaponName;
    /// Pre-selection handed to the current-weapons page, which clears it.
    int32_t m_ShopSlot = 0;
    int32_t m_ShopValue = 0;
    /// Gate of several theme-select tutorials; nothing in the game sets it.
    bool m_bFrontEndTutorialsAllowed = false;
    /// The shop was opened from the theme-select page (cleared when that page is entered).
    bool m_bOpenedShopFromThemeSelect = false;
};

/// The base of every front-end page.
class FrontEndPageBase : public KestSceneNode
{
public:
    explicit FrontEndPageBase(FrontEndPageContext* context);
    /// Deletes a state whose push request was never carried out.
    ~FrontEndPageBase() override;

    /// The type name "FrontEndPageBase".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// A page that is busy (an animation the front end must not interrupt) answers true.
    virtual bool IsBusy() { return false; }
    /// Called for every page when the front-end state is set up.
    virtual void OnStateSetup() {}
    virtual void OnEnter() {}
    /// Called every frame for every open page.
    virtual void Update() {}
    /// Records the entry frame, then OnEnter.
    virtual void Enter();
    /// Whether the page keeps playing while another page covers it.
    virtual bool StaysPlayingWhenCovered() { return true; }
    /// A page that fills the screen answers true: while it is open the pages below it are
    /// hidden, so that neither their art nor their buttons show or take touches through it.
    virtual bool CoversPagesBelow() { return false; }

    /// Asks the front end to open the page of that id on top of this one.
    virtual void RequestPage(int32_t id);
    /// Asks the front end to close this page, putting the page of the replacement id (0: none)
    /// in its place. Pages requested this frame become the replacements of a Close (0); a
    /// second Close in the same frame changes nothing.
    virtual void Close(int32_t replacement);
    /// Asks the front end to push the state at the placement relative to itself; the front end
    /// owns the state from then on.
    virtual void RequestPushState(GameState* state, int32_t placement);
    /// Asks the front end to move a state of the list to the placement relative to itself.
    virtual void RequestMoveState(GameState* state, int32_t placement);
    /// Asks the front end to finish.
    virtual void RequestFinish() { m_bFinishRequest = true; }
    /// Each hands out a pending request and forgets it; false when there is none.
    virtual bool TakePageRequests(std::vector<int32_t>* out);
    virtual bool TakeCloseRequest(std::vector<int32_t>* out);
    virtual bool TakePushStateRequest(GameState** state, int32_t* placement);
    virtual bool TakeMoveStateRequest(GameState** state, int32_t* placement);
    virtual bool TakeFinishRequest();
    /// On: active from the next engine frame; off: inactive.
    virtual void SetActive(bool on);
    virtual bool IsActive();
    /// Reads an XML node file under parent (null: the page) with listener (null: the page).
    virtual bool LoadNodeFile(const char* path, KestSceneNode* parent = nullptr, KestNode* listener = nullptr);

    FrontEndPageContext* GetContext() const { return m_pContext; }
    int32_t GetEnteredFrame() const { return m_EnteredFrame; }
    bool HasPushStateRequest() const { return m_bPushPending; }

protected:
    /// Handles a press ('down') of the sender's button only while IsActive: plays the game's
    /// sound for that button and answers true; false for anything else.
    bool TakeButtonPress(const TypeId* sender, const TypeId* message);

    FrontEndPageContext* m_pContext;
    std::vector<int32_t> m_OpenRequests;
    std::vector<int32_t> m_CloseList;
    GameState* m_pPushState;
    bool m_bPushPending;
    int32_t m_PushPlacement;
    GameState* m_pMoveState;
    bool m_bMovePending;
    int32_t m_MovePlacement;
    int32_t m_ActiveFromFrame;
    bool m_bFinishRequest;
    int32_t m_EnteredFrame;

private:
    FrontEndPageBase(const FrontEndPageBase&) = delete;
    FrontEndPageBase& operator=(const FrontEndPageBase&) = delete;
};
