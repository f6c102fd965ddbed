#pragma once
// A full-screen fade ("FadeState"): a coloured quad fades in over the screen, the next
// state is pushed on top while the screen is covered, then the quad fades out and the
// state finishes. Three callbacks mark the covered moment, the start of the uncovering
// and the end.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"

/// What the creator gives FadeState::Setup.
struct FadeStateParams
{
    GameState* nextState = nullptr;  ///< pushed on top once covered; may be null
    float depth = 0.0f;
    int renderLayer = 0;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fadeInTime = 0.5f;
    float fadeOutTime = 0.5f;
    GameStateCallback covered = nullptr;
    void* coveredArgument = nullptr;
    GameStateCallback uncovering = nullptr;
    void* uncoveringArgument = nullptr;
    GameStateCallback finished = nullptr;
    void* finishedArgument = nullptr;
};

/// The fade state.
class FadeState : public GameState
{
public:
    enum Phase
    {
        kPhaseStart = 0,
        kPhaseFadeIn = 1,
        kPhaseCovered = 2,
        kPhaseWait = 3,
        kPhaseUncover = 4,
        kPhaseFadeOut = 5,
        kPhaseEnd = 6,
        kPhaseFinished = 7,
    };

    FadeState();
    /// Deletes a next state that was never pushed.
    ~FadeState() override;

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocking; }
    bool DeleteWhenFinished() override { return true; }

    /// Takes the parameters (and the next state) and builds the quad; 1, also without a quad.
    int Setup(const FadeStateParams& params);

    int GetPhase() const { return m_Phase; }
    bool HasQuad() const { return m_bHasQuad; }
    KestPrimitiveHandle& GetQuad() { return m_Quad; }

protected:
    int m_Phase;
    float m_Timer;
    bool m_bBlocking;
    GameState* m_NextState;  // owned until pushed
    float m_Depth;
    int m_RenderLayer;
    float m_Colour[4];
    float m_FadeInTime;
    float m_FadeOutTime;
    GameStateCallback m_Covered;
    void* m_CoveredArgument;
    GameStateCallback m_Uncovering;
    void* m_UncoveringArgument;
    GameStateCallback m_Finished;
    void* m_FinishedArgument;
    KestPrimitiveHandle m_Quad;
    bool m_bHasQuad;

    /// Sets the quad's tint alpha (when there is a quad).
    void SetQuadAlpha(float alpha);
    /// Pushes the next state on top of the owner's stack; it then belongs to the stack.
    void PushNextState();
};

/// The fraction of a fade step: timer / time clamped to 0-1; a step of no length is complete.
float GetFadeFraction(float timer, float time);
