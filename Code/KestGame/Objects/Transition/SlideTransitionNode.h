#pragma once
// The slide transition node (type 'sion'): slides its subtree in from "Initial offset"
// off screen along "Slide on direction" and out again, over "Slide up duration" seconds of
// engine timer 0. It is also the anchor of the screen layouts. A layout that moves the node
// while it rests moves its home along.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Objects/Transition/TransitionNode.h"

#include <cstdint>

class SlideTransitionNode : public TransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'i', 'o', 'n')

    /// Bound to engine timer 0; home is where it stands; visible, reporting out.
    SlideTransitionNode();
    ~SlideTransitionNode() override;

    /// The scene node's handling; 'time' slides a transitioning node by the timer's step (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, then the slide settings; a read takes the node's position
    /// as its home.
    void VisitProperties(PropertyVisitor* visitor) override;

    void Start(int direction, int instant) override;
    /// Slides along the variant's direction (0 down... see SetSlideOnDirection).
    void StartVariant(int direction, int variant, int instant) override;
    bool IsTransitioning() const override { return m_bTransitioning; }
    bool IsTransitioningIn() const override { return m_bTransitioning && m_Direction == kDirectionIn; }
    bool IsTransitioningOut() const override { return m_bTransitioning && m_Direction == kDirectionOut; }
    bool IsIn() const override { return m_bIsIn; }
    bool IsOut() const override { return m_bIsOut; }

    /// One slide step of step seconds.
    void Step(float step);
    /// Places the node at (x, y), carrying the home along when someone else moved the node.
    void MoveTo(float x, float y);
    /// 0 (0, -1), 1 (0, 1), 2 (1, 0), 3 (-1, 0), other (0, 0).
    void SetSlideOnDirection(int32_t slideOnDirection);

    const float* GetHome() const { return m_Home; }
    float GetDirX() const { return m_DirX; }
    float GetDirY() const { return m_DirY; }

    int32_t m_Direction;
    float m_Duration;
    float m_InitialOffset;
    float m_Power;
    int32_t m_SlideOnDirection;
    int32_t m_Mode;
    bool m_bInvisibleWhenOffscreen;

protected:
    /// Home and last position := the node's position.
    void TakeHome();

    KestTimerLink m_Timer;
    float m_Home[4];
    float m_LastPosition[4];
    float m_Time;
    float m_Offset;
    bool m_bTransitioning;
    bool m_bIsIn;
    bool m_bIsOut;
    float m_DirX;
    float m_DirY;
};
