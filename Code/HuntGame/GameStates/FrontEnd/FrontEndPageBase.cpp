/*
 * Holds a page's requests until the owner of the page stack collects them. The request methods
 * only record what is wanted, and each Take method hands a pending request out once and clears it,
 * so nothing is carried out twice. A state waiting to be pushed belongs to the page until it is
 * taken, whereas a state to be moved is never owned here. Input is gated by engine frame and by
 * the shared context's enable flag.
 */
#include "HuntGame/GameStates/FrontEnd/FrontEndPageBase.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameStateList.h"

FrontEndPageBase::FrontEndPageBase(FrontEndPageContext* context)
    : m_pContext(context), m_pPushState(nullptr), m_bPushPending(false), m_PushPlacement(kPlaceTop),
      m_pMoveState(nullptr), m_bMovePending(false), m_MovePlacement(kPlaceTop), m_ActiveFromFrame(-1),
      m_bFinishRequest(false), m_EnteredFrame(-1)
{
}

FrontEndPageBase::~FrontEndPageBase()
{
    // A state handed over but never pushed belongs to nobody else.
    if (m_bPushPending)
        delete m_pPushState;
}

const TypeName& FrontEndPageBase::StaticTypeName()
{
    static const TypeName s_Type("FrontEndPageBase");
    return s_Type;
}

void FrontEndPageBase::Enter()
{
    // Stored before OnEnter so that an override already sees the current entry frame.
    m_EnteredFrame = ScreenSupport::EngineFrame();
    OnEnter();
}

void FrontEndPageBase::RequestPage(int32_t id)
{
    m_OpenRequests.push_back(id);
}

void FrontEndPageBase::Close(int32_t replacement)
{
    // RequestPage(15) followed by Close(0) leaves 15 in the close list, so page 15 replaces this
    // one instead of opening above it. With a non-zero replacement the open requests stay
    // separate.
    if (replacement == 0 && !m_OpenRequests.empty())
    {
        m_CloseList.insert(m_CloseList.end(), m_OpenRequests.begin(), m_OpenRequests.end());
        m_OpenRequests.clear();
    }
    // Close(0) with nothing requested stores a single 0, which keeps the list non-empty and so
    // still counts as a close request.
    if (m_CloseList.empty())
        m_CloseList.push_back(replacement);
}

void FrontEndPageBase::RequestPushState(GameState* state, int32_t placement)
{
    // Posting the same state again must not delete it, hence the pointer comparison. Passing null
    // while another state is pending deletes that one and withdraws the request.
    if (m_bPushPending && m_pPushState != state)
    {
        LogError("FrontEndPageBase: a second push request replaces one not yet carried out");
        delete m_pPushState;
    }
    m_pPushState = state;
    m_PushPlacement = placement;
    m_bPushPending = state != nullptr;
}

void FrontEndPageBase::RequestMoveState(GameState* state, int32_t placement)
{
    // Unlike a push, a replaced move request deletes nothing, since its state is already on the
    // state list.
    m_pMoveState = state;
    m_MovePlacement = placement;
    m_bMovePending = state != nullptr;
}

bool FrontEndPageBase::TakePageRequests(std::vector<int32_t>* out)
{
    if (m_OpenRequests.empty())
        return false;
    out->assign(m_OpenRequests.begin(), m_OpenRequests.end());
    m_OpenRequests.clear();
    return true;
}

bool FrontEndPageBase::TakeCloseRequest(std::vector<int32_t>* out)
{
    if (m_CloseList.empty())
        return false;
    out->assign(m_CloseList.begin(), m_CloseList.end());
    m_CloseList.clear();
    return true;
}

bool FrontEndPageBase::TakePushStateRequest(GameState** state, int32_t* placement)
{
    if (!m_bPushPending)
        return false;
    *state = m_pPushState;
    *placement = m_PushPlacement;
    // Ownership passes to the caller here; with the flag cleared, the destructor no longer deletes
    // the state.
    m_pPushState = nullptr;
    m_bPushPending = false;
    return true;
}

bool FrontEndPageBase::TakeMoveStateRequest(GameState** state, int32_t* placement)
{
    if (!m_bMovePending)
        return false;
    *state = m_pMoveState;
    *placement = m_MovePlacement;
    m_pMoveState = nullptr;
    m_bMovePending = false;
    return true;
}

bool FrontEndPageBase::TakeFinishRequest()
{
    const bool finish = m_bFinishRequest;
    m_bFinishRequest = false;
    return finish;
}

void FrontEndPageBase::SetActive(bool on)
{
    // Activated in frame 100, the page is active from frame 101, so a press handled in frame 100
    // cannot also trigger it. The value -1 marks an inactive page.
    m_ActiveFromFrame = on ? ScreenSupport::EngineFrame() + 1 : -1;
}

bool FrontEndPageBase::IsActive()
{
    return m_ActiveFromFrame != -1 && ScreenSupport::EngineFrame() >= m_ActiveFromFrame && m_pContext &&
           m_pContext->m_bPagesEnabled;
}

bool FrontEndPageBase::LoadNodeFile(const char* path, KestSceneNode* parent, KestNode* listener)
{
    XmlNodeReader reader;
    KestSceneNode* into = parent ? parent : this;
    if (!reader.ReadFile(path, into, listener ? listener : this))
        return false;
    into->UpdateDepthSort();
    return true;
}

bool FrontEndPageBase::TakeButtonPress(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message || *message != ButtonDownMessageId() || !IsActive())
        return false;
    ScreenSupport::PlayButtonSound(*sender);
    return true;
}
