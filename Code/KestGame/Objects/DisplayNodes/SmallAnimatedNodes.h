#pragma once
// Small nodes that animate what lies below them: the pulse 'bnod' (fade up, hold, fade
// down, hold, over and over), the bobbing sprite 'bspr', the interval nodes that switch
// their children on and off ('edcn') or on one after another ('esno'), and 'ftsn', which
// scales content laid out for a 480 x 320 screen to a camera's view.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

#include <cstdint>

class KestCamera;

/// Blinks its subtree through its opacity while its timer sends 'time'.
class PulseNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'n', 'o', 'd')

    enum Phase
    {
        kFadeUp = 0,
        kHoldUp = 1,
        kFadeDown = 2,
        kHoldDown = 3,
    };

    PulseNode();
    ~PulseNode() override;

    /// The scene node's handling; on 'time' the hold time grows by the raw frame time, then
    /// Update (true); other messages false.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, then the durations and "Start out"; a read chooses the
    /// starting phase from "Start out".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Drops the timer and starts again faded out.
    void Reset() override;
    /// Plays, holds engine timer "Timer ID" while playing, then Update.
    void Play() override;
    /// Pauses, drops the timer, then Update.
    void Pause() override;

    void SetTimerId(uint32_t id);
    KestTimer* GetTimer() const { return m_Timer.GetTimer(); }
    /// One phase step over the raw frame time, then the opacity.
    void Update();

    int32_t GetPhase() const { return m_Phase; }
    float GetLevel() const { return m_Level; }
    float GetAlpha() const { return m_Alpha; }

    uint32_t m_TimerId;
    float m_FadeUpDuration;
    float m_HoldUpDuration;
    float m_FadeDownDuration;
    float m_HoldDownDuration;
    bool m_bStartOut;

private:
    PlayingTimerLink m_Timer;
    float m_Alpha;
    int32_t m_Phase;
    float m_PhaseTime;
    float m_Level;
};

/// A sprite that bobs between its rest height and "Bounce height" above it, by "Bounce
/// speed" pixels per tick of its animation timer.
class BounceSprite : public KestSpriteHandle
{
public:
    KEST_DECLARE_NODE_TYPE('b', 's', 'p', 'r')

    BounceSprite();
    ~BounceSprite() override {}

    /// On 'time' the bounce step, then the sprite's handling (its answer); other messages
    /// reach the sprite and are answered false.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The sprite's properties, then the bounce settings; a read takes the node's position as
    /// its rest position and starts the bob at the top.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Rest position := the node's position; the bob starts at the top, falling.
    void SetBounce(float height, float speed);
    /// One bounce step (only when enabled).
    void StepBounce();
    float GetOffset() const { return m_Offset; }
    int32_t GetBounceDirection() const { return m_BounceDirection; }

    bool m_bBounceEnabled;
    float m_BounceHeight;
    float m_BounceSpeed;

private:
    void TakeRestPosition();

    float m_Rest[4];
    float m_Offset;
    int32_t m_BounceDirection;  // 1 falls, anything else rises
};

/// Switches all its children on and off every "Time Interval" seconds while it plays.
class IntervalToggleNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('e', 'd', 'c', 'n')

    /// Bound to engine timer 0; ends with Reset.
    IntervalToggleNode();
    ~IntervalToggleNode() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The scene node's reset, the time back to 0 and every child paused.
    void Reset() override;

    bool AreChildrenOn() const { return m_bChildrenOn; }
    float m_Interval;

private:
    KestTimerLink m_Timer;
    float m_Elapsed;
    bool m_bChildrenOn;
};

/// Switches its children on one after another, one every "Time Interval" seconds.
class IntervalSequenceNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('e', 's', 'n', 'o')

    /// Bound to engine timer 0; ends with Reset.
    IntervalSequenceNode();
    ~IntervalSequenceNode() override;

    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The scene node's reset; every child paused and the sequence back to its first child.
    void Reset() override;
    void Play() override { KestSceneNode::Play(); }

    int32_t GetNextIndex() const { return m_NextIndex; }
    float m_Interval;

private:
    KestTimerLink m_Timer;
    float m_Elapsed;
    int32_t m_NextIndex;
};

/// Scales its content from the 480 x 320 layout to the view of the game's camera "Layer".
class FitToScreenNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('f', 't', 's', 'n')

    FitToScreenNode() : m_bAspectCorrect(true), m_bOverflowAllowed(true), m_Layer(0) {}
    ~FitToScreenNode() override {}

    /// The scene node's properties, "AspectCorrect", "OverflowAllowed", "Layer"; a read
    /// scales the node to the game's camera of that layer.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Scales to the camera's orthographic view; a perspective camera or none changes nothing
    /// (false).
    bool FitToCamera(KestCamera* camera);

    bool m_bAspectCorrect;
    bool m_bOverflowAllowed;
    int32_t m_Layer;
};
