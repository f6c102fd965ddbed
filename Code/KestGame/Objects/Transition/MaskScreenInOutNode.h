#pragma once
// The screen-mask transition node (type 'mion'): a black mask of four rectangles around a
// shaped sprite with a transparent hole, centred on the HUD camera. Transition 0 closes the
// hole from "Destination scale" to nothing (the screen goes black); transition 1 opens it
// and then takes mask and sprite off screen. It steps on engine timer 5.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Objects/Transition/TransitionNode.h"

#include <cstdint>

class MaskScreenInOutNode : public TransitionNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'i', 'o', 'n')

    /// Bound to engine timer 5; the mask gets its four black rectangles when the graphics
    /// system gives it the default primitive.
    MaskScreenInOutNode();
    ~MaskScreenInOutNode() override;

    /// The scene node's handling; 'time' steps a running transition by the timer's step (1).
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, "Transition", "Duration", "Destination scale", "Sprite
    /// filename"; a read loads the mask sprite.
    void VisitProperties(PropertyVisitor* visitor) override;

    void Start(int direction, int instant) override;
    void StartVariant(int direction, int variant, int instant) override;
    bool IsTransitioning() const override { return m_bTransitioning; }
    bool IsTransitioningIn() const override { return m_bTransitioning && m_Transition == kDirectionIn; }
    bool IsTransitioningOut() const override { return m_bTransitioning && m_Transition == kDirectionOut; }
    bool IsIn() const override { return !m_bTransitioning && m_Transition == kDirectionIn; }
    bool IsOut() const override { return !m_bTransitioning && m_Transition == kDirectionOut; }

    /// One step of step seconds.
    void Step(float step);
    /// Scales the sprite for the progress and places the four rectangles around its hole.
    void UpdateMask();
    /// Lets go of the engine timer, for an owner that steps the mask itself.
    void DetachTimer() { m_Timer.Unbind(); }

    int32_t GetTransition() const { return m_Transition; }
    float GetDuration() const { return m_Duration; }
    float GetElapsed() const { return m_Elapsed; }
    float GetDestinationScale() const { return m_DestinationScale; }
    const KestString& GetSpriteName() const { return m_SpriteFilename; }
    KestPrimitiveHandle& GetMaskHandle() { return m_Mask; }
    KestSpriteHandle& GetSprite() { return m_Sprite; }

    float m_Duration;
    int32_t m_Transition;
    float m_DestinationScale;
    KestString m_SpriteFilename;

private:
    void ShowParts(bool shown);

    KestTimerLink m_Timer;
    KestPrimitiveHandle m_Mask;
    float m_Elapsed;
    KestSpriteHandle m_Sprite;
    bool m_bTransitioning;
};
