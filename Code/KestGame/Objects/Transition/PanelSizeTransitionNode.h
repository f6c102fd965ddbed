#pragma once
// The panel-size transition node (type 'sudn'): grows a panel from "Initial size 0" past
// "Slide up size 0" to settle on "Slide up size 1" (in) and shrinks it to nothing and hides
// it (out), over the raw frame time.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Objects/Transition/TransitionNode.h"

#include <cstdint>

class PanelSizeTransitionNode : public TransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'u', 'd', 'n')

    enum State
    {
        kHidePending = 0,
        kOut = 1,
        kInPending = 2,
        kGrowing = 3,
        kBetweenPhases = 4,
        kSettling = 5,
        kInConfirming = 6,
        kIn = 7,
        kOutPending = 8,
        kShrinking = 9,
    };

    /// Bound to engine timer 0; starts in state 6 (in after its first update).
    PanelSizeTransitionNode();
    ~PanelSizeTransitionNode() override;

    /// The scene node's handling; 'time' runs Update (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;

    void Start(int direction, int instant) override;
    void StartVariant(int direction, int variant, int instant) override;
    bool IsTransitioning() const override;
    bool IsTransitioningIn() const override { return m_StateValue >= kInPending && m_StateValue <= kSettling; }
    bool IsTransitioningOut() const override { return m_StateValue == kOutPending || m_StateValue == kShrinking; }
    bool IsIn() const override { return m_StateValue == kInConfirming || m_StateValue == kIn; }
    bool IsOut() const override { return m_StateValue == kHidePending || m_StateValue == kOut; }

    /// One step over the raw frame time.
    void Update();
    /// One step of dt seconds.
    void Update(float dt);
    int32_t GetTransitionState() const { return m_StateValue; }

    int32_t m_DefaultTransition;
    float m_InitialSize0;
    float m_InitialSize1;
    float m_SlideUpSize0;
    float m_SlideUpSize1;
    float m_SlideUpDuration0;
    float m_SlideUpDuration1;
    float m_SlideDownSize0;
    float m_SlideDownDuration0;

private:
    void SetPanelScale(float scale) { SetScale(scale, scale); }

    KestTimerLink m_Timer;
    int32_t m_StateValue;
    float m_Elapsed;
};
