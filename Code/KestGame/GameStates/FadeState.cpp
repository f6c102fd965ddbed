/*
 * Runs a fade as a chain of phases that Update steps through, with one timer shared by both fades.
 * Setup takes ownership of the next state and builds the quad, and PushNextState hands that state
 * on while the quad is opaque. With both times 0 the fade still takes four active updates: fade
 * in, push, uncover with fade out, and end.
 */
#include "KestGame/GameStates/FadeState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"

float GetFadeFraction(float timer, float time)
{
    // Written as a negation so that zero, negative and NaN lengths all count as complete and the
    // division below is never by zero. A timer of 0.25 with a time of 0.5 gives 0.5, and 0.6 with
    // 0.5 gives 1.2, cut to 1.
    if (!(time > 0.0f))
        return 1.0f;
    const float a = timer / time;
    return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

const TypeName& FadeState::StaticTypeName()
{
    static const TypeName s_Type("FadeState");
    return s_Type;
}

FadeState::FadeState()
    : GameState("FadeState"),
      m_Phase(kPhaseStart),
      m_Timer(0.0f),
      m_bBlocking(true),
      m_NextState(nullptr),
      m_Depth(0.0f),
      m_RenderLayer(0),
      m_FadeInTime(0.0f),
      m_FadeOutTime(0.0f),
      m_Covered(nullptr),
      m_CoveredArgument(nullptr),
      m_Uncovering(nullptr),
      m_UncoveringArgument(nullptr),
      m_Finished(nullptr),
      m_FinishedArgument(nullptr),
      m_bHasQuad(false)
{
    for (float& c : m_Colour)
        c = 1.0f;
}

FadeState::~FadeState()
{
    delete m_NextState;
    m_NextState = nullptr;
}

int FadeState::Setup(const FadeStateParams& params)
{
    // A second Setup drops a state still held from the first, unless the same pointer is passed
    // again.
    if (m_NextState && m_NextState != params.nextState)
        delete m_NextState;
    m_NextState = params.nextState;
    m_Depth = params.depth;
    m_RenderLayer = params.renderLayer;
    for (int i = 0; i < 4; ++i)
        m_Colour[i] = params.colour[i];
    m_FadeInTime = params.fadeInTime;
    m_FadeOutTime = params.fadeOutTime;
    m_Covered = params.covered;
    m_CoveredArgument = params.coveredArgument;
    m_Uncovering = params.uncovering;
    m_UncoveringArgument = params.uncoveringArgument;
    m_Finished = params.finished;
    m_FinishedArgument = params.finishedArgument;

    EngineCore* engine = GetEngine();
    KestGraphics* graphics = engine ? engine->GetGraphics() : GetEngineGraphics();
    m_bHasQuad = graphics && graphics->CreatePrimitive(KEST_ALLOC_TAG, "FadeQuad", &m_Quad);
    // Without a quad the phases, the push and the callbacks still run on the same timing.
    if (!m_bHasQuad)
        return 1;
    m_Quad.SetPosition(0.0f, 0.0f, m_Depth);
    m_Quad.SetSortPriorityFromDepth();
    m_Quad.SetRenderLayer(m_RenderLayer);
    m_Quad.SetTintColour(1.0f, 1.0f, 1.0f, 0.0f);
    m_Quad.Play();
    Primitive quad;
    quad.SetRectangle(240.0f, 160.0f, 2048.0f, 2048.0f);
    quad.m_FillColour = KestColour(m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
    m_Quad.ClearPrimitives();
    m_Quad.AddPrimitive(quad);
    return 1;
}

void FadeState::SetQuadAlpha(float alpha)
{
    if (m_bHasQuad)
        m_Quad.SetTintColour(1.0f, 1.0f, 1.0f, alpha);
}

void FadeState::PushNextState()
{
    // The member is cleared first, so the destructor cannot delete a state that the stack has
    // taken.
    GameState* next = m_NextState;
    m_NextState = nullptr;
    if (!next)
        return;
    cGameBase* owner = GetOwner();
    // With no owner or a refused push, nobody else holds the state, so it is deleted here.
    if (!owner || !owner->PushState(next, kPlaceTop))
        delete next;
}

int FadeState::Update()
{
    if (!m_bActive)
        return 1;
    m_Timer += GetStateFrameSeconds();

    if (m_Phase == kPhaseStart)
    {
        m_Phase = kPhaseFadeIn;
        // Drops the time just added, so the fade starts at alpha 0 however long the first frame
        // was.
        m_Timer = 0.0f;
    }
    switch (m_Phase)
    {
    case kPhaseFadeIn:
    {
        const float a = GetFadeFraction(m_Timer, m_FadeInTime);
        SetQuadAlpha(a);
        if (a >= 1.0f)
            m_Phase = kPhaseCovered;
        return 1;
    }
    case kPhaseCovered:
        m_Timer = 0.0f;
        PushNextState();
        // Called after the push, so a successfully pushed next state is already on the stack.
        if (m_Covered)
            m_Covered(m_CoveredArgument);
        m_Phase = kPhaseUncover;
        return 1;
    case kPhaseWait:
        m_Phase = kPhaseUncover;
        return 1;
    case kPhaseUncover:
        // Restarts the timer so that the fade-out entered below begins at fraction 0, which is
        // alpha 1.
        m_Timer = 0.0f;
        if (m_Uncovering)
            m_Uncovering(m_UncoveringArgument);
        m_bBlocking = false;
        m_Phase = kPhaseFadeOut;
        // fall through
    case kPhaseFadeOut:
    {
        const float a = GetFadeFraction(m_Timer, m_FadeOutTime);
        SetQuadAlpha(1.0f - a);
        if (a >= 1.0f)
            m_Phase = kPhaseEnd;
        return 1;
    }
    case kPhaseEnd:
        m_Phase = kPhaseFinished;
        m_Timer = 0.0f;
        // fall through
    default:
        if (m_Finished)
            m_Finished(m_FinishedArgument);
        return 0;
    }
}
