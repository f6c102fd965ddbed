/*
 * Runs a mask transition as a small state machine stepped by Update, with m_Phase saying where it
 * stands. With the in flag it goes from 0 (start closing) through 1 (wait) and 2 (push the next
 * state, call covered) to 4; with only the out flag it begins at 4. Phase 4 calls uncovering and
 * stops blocking the states below, 5 waits for the mask to open, and 6 ends the state. Setup has
 * to answer 1 before the first update.
 */
#include "KestGame/GameStates/MaskScreenState.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <cstring>

const TypeName& MaskScreenState::StaticTypeName()
{
    static const TypeName s_Type("MaskScreenState");
    return s_Type;
}

MaskScreenState::MaskScreenState()
    : GameState("MaskScreenState"),
      m_Phase(0),
      m_Timer(0.0f),
      m_bBlocking(true),
      m_NextState(nullptr),
      m_Duration(0.0f),
      m_DestinationScale(1.0f),
      m_bIn(false),
      m_bOut(false),
      m_Covered(nullptr),
      m_CoveredArgument(nullptr),
      m_Uncovering(nullptr),
      m_UncoveringArgument(nullptr)
{
    // The state steps its mask with its own frame time.
    m_Mask.DetachTimer();
}

MaskScreenState::~MaskScreenState()
{
    delete m_NextState;
    m_NextState = nullptr;
}

int MaskScreenState::Setup(const MaskScreenParams& params)
{
    if (!std::memchr(params.spriteName, '\0', sizeof(params.spriteName)))
    {
        LogError("ERROR: MaskScreenState::Setup: the mask sprite name does not fit its 512 bytes!");
        // Nothing has been taken yet, so the next state still belongs to the caller.
        return 0;
    }
    if (m_NextState && m_NextState != params.nextState)
        delete m_NextState;
    m_NextState = params.nextState;
    m_Duration = params.duration;
    m_SpriteName.Assign(params.spriteName);
    m_DestinationScale = params.destinationScale;
    m_bIn = params.in;
    m_bOut = params.out;
    m_Covered = params.covered;
    m_CoveredArgument = params.coveredArgument;
    m_Uncovering = params.uncovering;
    m_UncoveringArgument = params.uncoveringArgument;

    AttributeMap attributes;
    SetAttributeFloat(&attributes, KestStringRef::FromId(TypeId("dura")), m_Duration);
    SetAttribute(&attributes, KestStringRef::FromId(TypeId("sfil")), m_SpriteName.CStr());
    SetAttributeFloat(&attributes, KestStringRef::FromId(TypeId("dscl")), m_DestinationScale);
    AttributeReader reader(&attributes);
    m_Mask.VisitProperties(&reader);

    if (m_bIn)
    {
        m_Phase = 0;
        return 1;
    }
    if (m_bOut)
    {
        // Covered from the start: the mask opens from closed when the out part begins.
        m_Mask.Start(TransitionNode::kDirectionOut, 0);
        // Starting here skips phase 2, so covered is not called and a given next state is not
        // pushed; the destructor deletes it.
        m_Phase = 4;
        return 1;
    }
    return 0;
}

void MaskScreenState::PushNextState()
{
    GameState* next = m_NextState;
    // Cleared before the push, so the destructor cannot delete a state that the owner has taken;
    // after a refused push the state is deleted here.
    m_NextState = nullptr;
    if (!next)
        return;
    cGameBase* owner = GetOwner();
    if (!owner || !owner->PushState(next, kPlaceTop))
        delete next;
}

int MaskScreenState::Update()
{
    // While the state is inactive the mask does not move and the phase stays as it is.
    if (!m_bActive)
        return 1;
    const float seconds = GetStateFrameSeconds();
    m_Timer += seconds;
    m_Mask.Step(seconds);

    switch (m_Phase)
    {
    case 0:
        m_Timer = 0.0f;
        m_Mask.Start(TransitionNode::kDirectionIn, 0);
        m_Phase = 1;
        // fall through
    case 1:
        // The push in phase 2 waits for the next active update; it does not happen in the one that
        // finds the mask closed.
        if (m_Mask.IsIn())
            m_Phase = 2;
        return 1;
    case 2:
        m_Timer = 0.0f;
        PushNextState();
        if (m_Covered)
            m_Covered(m_CoveredArgument);
        m_Phase = 4;
        return 1;
    case 3:
        m_Phase = 4;
        return 1;
    case 4:
        m_Timer = 0.0f;
        if (m_Uncovering)
            m_Uncovering(m_UncoveringArgument);
        m_bBlocking = false;
        if (m_bOut)
        {
            m_Mask.Start(TransitionNode::kDirectionOut, 0);
            m_Phase = 5;
        }
        else
        {
            m_Phase = 6;
        }
        // A mask that is already out ends the wait at once; without the out flag the phase is 6 in
        // either case.
        if (m_Mask.IsOut())
            m_Phase = 6;
        return 1;
    case 5:
        if (m_Mask.IsOut())
            m_Phase = 6;
        return 1;
    case 6:
        m_Phase = 7;
        m_Timer = 0.0f;
        // fall through
    default:
        return 0;
    }
}
