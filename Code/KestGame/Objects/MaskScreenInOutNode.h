#pragma once
// The screen-mask transition node: a sprite that scales over the screen to cover it (in)
// and back to uncover it (out). Its attributes are "Duration", "Sprite filename" and
// "Destination scale". Its drawing comes with the display nodes; here it keeps the
// transition's timing, advanced by its owner, so that the states that drive it run.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"


/// The mask transition node.
class MaskScreenInOutNode : public KestSceneNode
{
public:
    enum Transition
    {
        kIdle = 0,
        kGoingIn = 1,
        kIn = 2,
        kGoingOut = 3,
        kOut = 4,
    };

    MaskScreenInOutNode() : m_Duration(0.0f), m_DestinationScale(1.0f), m_Transition(kIdle), m_Elapsed(0.0f) {}

    void VisitProperties(PropertyVisitor* visitor) override
    {
        KestSceneNode::VisitProperties(visitor);
        static const TypeId kDuration(Fnv1aString("Duration"));
        static const TypeId kSprite(Fnv1aString("Sprite filename"));
        static const TypeId kScale(Fnv1aString("Destination scale"));
        visitor->VisitFloat(&kDuration, "Duration", "Seconds of one transition", &m_Duration, 0.0f, 0.0f, 60.0f, 0.1f);
        visitor->VisitString(&kSprite, "Sprite filename", "The mask sprite", &m_SpriteName);
        visitor->VisitFloat(&kScale, "Destination scale", "Scale of the sprite when the screen is covered",
                            &m_DestinationScale, 1.0f, 0.0f, 1000.0f, 0.1f);
    }

    /// Starts covering the screen.
    virtual void StartIn()
    {
        m_Transition = kGoingIn;
        m_Elapsed = 0.0f;
    }
    /// Starts uncovering the screen; immediate leaves it fully in at once.
    virtual void StartOut(bool immediate)
    {
        m_Elapsed = 0.0f;
        m_Transition = immediate ? kIn : kGoingOut;
    }
    /// Moves the running transition on by the seconds; one of no length completes at once.
    virtual void Advance(float seconds)
    {
        if (m_Transition != kGoingIn && m_Transition != kGoingOut)
            return;
        m_Elapsed += seconds;
        if (!(m_Duration > 0.0f) || m_Elapsed >= m_Duration)
            m_Transition = m_Transition == kGoingIn ? kIn : kOut;
    }
    virtual bool IsInDone() const { return m_Transition == kIn; }
    virtual bool IsOutDone() const { return m_Transition == kOut; }

    int GetTransition() const { return m_Transition; }
    float GetDuration() const { return m_Duration; }
    float GetDestinationScale() const { return m_DestinationScale; }
    const KestString& GetSpriteName() const { return m_SpriteName; }

protected:
    float m_Duration;
    float m_DestinationScale;
    KestString m_SpriteName;
    int m_Transition;
    float m_Elapsed;
};
