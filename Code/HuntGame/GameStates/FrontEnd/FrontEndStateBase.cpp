/*
 * Runs the front end as a stack of pages whose back is the page in use. Setup prepares and pauses
 * the registered pages, opens the root page and ends in the shared set-up of music and inventory.
 * Update then works in a fixed order: the top page's push, move and finish requests, its requests
 * to open pages, the closing of pages, visibility, and last the pages' own updates. Pages leave
 * requests, and the page ids in them are resolved through the page map.
 */
#include "HuntGame/GameStates/FrontEnd/FrontEndStateBase.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// FrontEndStateBase
// ---------------------------------------------------------------------------

const TypeName& FrontEndStateBase::StaticTypeName()
{
    static const TypeName s_Type("FrontEndStateBase");
    return s_Type;
}

bool FrontEndStateBase::CanSetup() const
{
    return GetGame() != nullptr;
}

bool FrontEndStateBase::FinishSetup()
{
    cGameBase* game = GetGame();
    if (!game)
        return false;
    if (PlaysFrontEndMusic())
        game->GetMusicMgr().PlayTrack("Frontend");
    if (PlayerInventory* inventory = game->GetActiveInventory())
    {
        // The items are updated before the save, so the saved game already holds their new marks.
        inventory->UpdateItems();
        game->SaveGame();
    }
    return true;
}

// ---------------------------------------------------------------------------
// FrontEndStateBaseTemplated
// ---------------------------------------------------------------------------

FrontEndStateBaseTemplated::FrontEndStateBaseTemplated(FrontEndPageBase* rootPage) : m_pRootPage(rootPage)
{
    m_ActivePages.reserve(16);
    m_RequestIds.reserve(16);
}

FrontEndStateBaseTemplated::~FrontEndStateBaseTemplated() {}

const TypeName& FrontEndStateBaseTemplated::StaticTypeName()
{
    static const TypeName s_Type("FrontEndStateBaseTemplated");
    return s_Type;
}

void FrontEndStateBaseTemplated::RegisterPage(int32_t id, FrontEndPageBase* page)
{
    m_PageMap[id] = page;
}

FrontEndPageBase* FrontEndStateBaseTemplated::FindPage(int32_t id) const
{
    std::map<int32_t, KestWeakRef<FrontEndPageBase> >::const_iterator found = m_PageMap.find(id);
    return found == m_PageMap.end() ? nullptr : found->second.Get();
}

FrontEndPageBase* FrontEndStateBaseTemplated::GetTopPage()
{
    return m_ActivePages.empty() ? nullptr : m_ActivePages.back();
}

int32_t FrontEndStateBaseTemplated::GetTopPageId()
{
    FrontEndPageBase* top = GetTopPage();
    if (!top)
        return 0;
    // The map is keyed by id, so the page is looked for entry by entry; a page registered under
    // two ids answers with the lower one.
    for (std::map<int32_t, KestWeakRef<FrontEndPageBase> >::const_iterator it = m_PageMap.begin();
         it != m_PageMap.end(); ++it)
    {
        if (it->second.Get() == top)
            return it->first;
    }
    return 0;
}

bool FrontEndStateBaseTemplated::Setup()
{
    if (!CanSetup())
    {
        LogError("FrontEndStateBaseTemplated::Setup: no game object");
        return false;
    }
    // The root page may be in the map too, so this pass has to come before it is played: pausing
    // afterwards would stop it again.
    for (std::map<int32_t, KestWeakRef<FrontEndPageBase> >::iterator it = m_PageMap.begin(); it != m_PageMap.end();
         ++it)
    {
        if (FrontEndPageBase* page = it->second.Get())
        {
            page->OnStateSetup();
            page->Pause();
        }
    }
    if (m_pRootPage)
    {
        m_ActivePages.push_back(m_pRootPage);
        m_pRootPage->Play();
        m_pRootPage->Enter();
        m_pRootPage->SetActive(true);
    }
    return FinishSetup();
}

void FrontEndStateBaseTemplated::OpenPage(FrontEndPageBase* page)
{
    m_ActivePages.push_back(page);
    page->Play();
    page->Enter();
    page->SetActive(true);
}

void FrontEndStateBaseTemplated::ClosePages()
{
    // With A, B, C open and B closing with the ids 7 and 0, page 7 goes in before B, 0 is skipped,
    // and B is erased at index 2. The list is then A, page 7, C, and the walk goes on with C, so a
    // replacement is not asked to close in the same pass.
    for (size_t index = 0; index < m_ActivePages.size();)
    {
        FrontEndPageBase* page = m_ActivePages[index];
        if (!page->TakeCloseRequest(&m_RequestIds))
        {
            ++index;
            continue;
        }
        const bool wasTop = index + 1 == m_ActivePages.size();
        page->SetActive(false);
        page->Pause();
        bool replaced = false;
        size_t at = index;
        for (int32_t id : m_RequestIds)
        {
            FrontEndPageBase* replacement = id != 0 ? FindPage(id) : nullptr;
            if (!replacement)
                continue;
            m_ActivePages.insert(m_ActivePages.begin() + at, replacement);
            ++at;
            replaced = true;
        }
        // The closing page now stands at 'at'; the walk goes on with the page after it.
        m_ActivePages.erase(m_ActivePages.begin() + at);
        index = at;
        if (wasTop && !m_ActivePages.empty())
        {
            FrontEndPageBase* top = m_ActivePages.back();
            top->SetActive(true);
            // A page that kept playing while covered is not entered a second time; a replacement
            // has not been started yet, so it is.
            if (replaced || !top->StaysPlayingWhenCovered())
            {
                top->Play();
                top->Enter();
            }
        }
    }
}

void FrontEndStateBaseTemplated::ShowUncoveredPages()
{
    bool covered = false;
    // With A, B and C open and B covering the screen, C and B are shown and A is hidden.
    for (size_t i = m_ActivePages.size(); i-- > 0;)
    {
        FrontEndPageBase* page = m_ActivePages[i];
        KestSceneNode::SetVisible(page, !covered);
        covered = covered || page->CoversPagesBelow();
    }
}

int FrontEndStateBaseTemplated::Update()
{
    cGameBase* game = GetOwner() ? GetOwner() : GetGame();
    bool skip = false;
    GameState* state = nullptr;
    int32_t placement = 0;
    FrontEndPageBase* top = GetTopPage();
    if (top && top->TakePushStateRequest(&state, &placement))
    {
        // The request handed the state over, and without a game there is nobody to pass it on to.
        if (!game)
            delete state;
        else
        {
            game->PushState(state, placement, this);
            if (state && state->BlocksLowerStates())
                skip = game->IsStateBefore(this, state) != 0;
        }
    }
    top = GetTopPage();
    // The request is taken before game and state are tested, so it is used up even when nothing
    // can be moved.
    if (top && top->TakeMoveStateRequest(&state, &placement) && game && state)
    {
        game->MoveState(state, placement, this);
        if (state->BlocksLowerStates())
            skip = skip || game->IsStateBefore(this, state) != 0;
    }
    top = GetTopPage();
    // Comes after push and move, so a page can push the next state and finish in the same frame.
    if (top && top->TakeFinishRequest())
        return 0;
    // An inactive state has still served the requests above, but its pages are neither opened,
    // closed nor updated.
    if (!IsActive())
    {
        m_Context.m_bPagesEnabled = false;
        return 1;
    }
    m_Context.m_bPagesEnabled = true;
    if (skip)
        return 1;

    top = GetTopPage();
    if (top && top->TakePageRequests(&m_RequestIds))
    {
        // Ids 3 and 5 leave page 5 on top: page 3 is opened, then covered in the next turn. The
        // stack is not empty here, as the request came from its top page.
        for (int32_t id : m_RequestIds)
        {
            FrontEndPageBase* page = FindPage(id);
            if (!page)
            {
                KestLog(3, "Front end: no page %d to open", int(id));
                continue;
            }
            FrontEndPageBase* covered = GetTopPage();
            covered->SetActive(false);
            if (!covered->StaysPlayingWhenCovered())
                covered->Pause();
            OpenPage(page);
        }
    }
    ClosePages();
    ShowUncoveredPages();
    // A page's update may open or close nothing directly, so the list stays as it is.
    for (size_t i = 0; i < m_ActivePages.size(); ++i)
        m_ActivePages[i]->Update();
    return 1;
}

int FrontEndStateBaseTemplated::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateReactivation(sender, message))
    {
        FrontEndPageBase* top = GetTopPage();
        if (top && top->GetState() != kSceneNodePlaying)
        {
            top->Play();
            top->Enter();
        }
    }
    else if (IsGameStateDeactivation(sender, message))
    {
        for (FrontEndPageBase* page : m_ActivePages)
        {
            if (!page->StaysPlayingWhenCovered())
                page->Pause();
        }
    }
    return FrontEndStateBase::HandleMessage(sender, message);
}
