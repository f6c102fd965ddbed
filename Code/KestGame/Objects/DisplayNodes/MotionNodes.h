#pragma once
// Nodes that move their own transform on the raw frame time while they play: the turning
// node 'rnod' and the wandering node 'mrsn', which moves, spins and breathes towards random
// targets. Both hold their engine timer from construction to destruction and use it only
// as the frame's signal.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Objects/DisplayNodes/NodeTiming.h"

/// Turns about Z at "Rotation Delta" degrees per second until "Rotation Time" has passed.
class RotationNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('r', 'n', 'o', 'd')

    /// Bound to engine timer 2; ends with Reset.
    RotationNode();
    ~RotationNode() override;

    /// The scene node's handling; 'time' turns a playing node by the raw frame time (answered
    /// true whether playing or not); other messages false.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, "Rotation Start", "Rotation Time", "Rotation Delta"; then
    /// the node's angle is set to the rotation.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The scene node's reset, then the elapsed time back to 0.
    void Reset() override;

    /// One turn of dt seconds.
    void Step(float dt);
    void SetRotation(float startDegrees, float time, float delta);
    float GetRotation() const { return m_Rotation; }
    float GetElapsed() const { return m_Elapsed; }

private:
    float m_RotationDelta;  // degrees per second
    float m_RotationTime;   // seconds
    KestTimerLink m_Timer;
    float m_Elapsed;
    float m_Rotation;  // degrees
};

/// Wanders inside a box around where it was loaded, turns at random speeds and scales
/// between two sizes, each in phases of random length.
class RandomMotionNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'r', 's', 'n')

    /// Bound to engine timer 0.
    RandomMotionNode();
    ~RandomMotionNode() override;

    /// The scene node's handling; 'time' steps a playing node by the raw frame time (true);
    /// other messages false.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, then the move, rotation and scale ranges, each group
    /// followed by picking its next phase. A text node file's move range is relative to the
    /// loaded position; a binary read (also a copy) keeps the range as it is.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// One step of dt seconds.
    void Step(float dt);
    void PickMoveTarget();
    void PickRotation();
    void PickScaleTarget();

    Vector3 m_MinMove, m_MaxMove;
    float m_MoveTimeMin, m_MoveTimeMax;
    float m_RotationDeltaMin, m_RotationDeltaMax;
    float m_RotationTimeMin, m_RotationTimeMax;
    Vector3 m_MinScale, m_MaxScale;
    float m_ScaleTimeMin, m_ScaleTimeMax;

    Vector3 m_MoveStart, m_MoveTarget;
    float m_MoveDuration, m_MoveElapsed;
    float m_Rotation, m_RotationSpeed;
    float m_RotationDuration, m_RotationElapsed;
    Vector3 m_ScaleStart, m_ScaleTarget;
    float m_ScaleDuration, m_ScaleElapsed;

private:
    KestTimerLink m_Timer;
};
