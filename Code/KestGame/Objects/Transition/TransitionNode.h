#pragma once
// The transition interface: a scene node that levels and screens bring in and out.
// A transition is started in (towards shown) or out (towards hidden), at once or over
// time, and can be asked whether it is running and how the last one ended.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// A scene node with a transition in and out. Classes derived from it implement the
/// seven operations; the base only fixes their meaning.
class TransitionNode : public KestSceneNode
{
public:
    enum Direction
    {
        kDirectionIn = 0,
        kDirectionOut = 1,
    };

    TransitionNode() {}
    ~TransitionNode() override {}

    /// Starts a transition in (direction 0) or out (1); instant 1 jumps to its end.
    virtual void Start(int direction, int instant) = 0;
    /// As Start; a class may use the variant (the slide node takes it as its slide direction).
    virtual void StartVariant(int direction, int variant, int instant) = 0;
    /// A transition is running.
    virtual bool IsTransitioning() const = 0;
    /// A transition in is running.
    virtual bool IsTransitioningIn() const = 0;
    /// A transition out is running.
    virtual bool IsTransitioningOut() const = 0;
    /// The last transition was in and has finished.
    virtual bool IsIn() const = 0;
    /// The last transition was out and has finished.
    virtual bool IsOut() const = 0;
};
