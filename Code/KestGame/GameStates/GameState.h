#pragma once
// The base of every screen on the game object's state stack.
//
// A state is a scene node with four fields of its own: whether it is active, the game
// object that owns it, its name and how long it has been active. The state list of the
// game object (GameStateList) sets the first, second and fourth; the state only answers
// its name, its status, its per-frame Update and the two switches the list consults.

#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <atomic>

class cGameBase;

/// Sender and message ids with which the state list deactivates and reactivates a state.
inline const TypeId& GameStateSenderId()
{
    static const TypeId s_Id('G', 'M', 'A', 'N');
    return s_Id;
}
inline const TypeId& GameStateDeactivateId()
{
    static const TypeId s_Id('d', 'a', 'c', 't');
    return s_Id;
}
inline const TypeId& GameStateReactivateId()
{
    static const TypeId s_Id('r', 'a', 'c', 't');
    return s_Id;
}

/// True for the state list's deactivation message ('GMAN','dact').
inline bool IsGameStateDeactivation(const TypeId* sender, const TypeId* message)
{
    return sender && message && *sender == GameStateSenderId() && *message == GameStateDeactivateId();
}
/// True for the state list's reactivation message ('GMAN','ract').
inline bool IsGameStateReactivation(const TypeId* sender, const TypeId* message)
{
    return sender && message && *sender == GameStateSenderId() && *message == GameStateReactivateId();
}

/// The message ids a button sends to its state: (button id, 'down') and (button id, 'rel ').
inline const TypeId& ButtonDownMessageId()
{
    static const TypeId s_Id('d', 'o', 'w', 'n');
    return s_Id;
}
inline const TypeId& ButtonReleaseMessageId()
{
    static const TypeId s_Id('r', 'e', 'l', ' ');
    return s_Id;
}

/// A callback of a transition state (covered, uncovering, finished) with its argument.
typedef void (*GameStateCallback)(void* argument);

/// A screen on the state stack.
//
// The screens follow one pattern: Setup loads the layout into the state's anchor grid
// (ScreenAlignedNodes::Load with the HUD camera) and plays it; ('GMAN','dact') pauses the
// anchors and ('GMAN','ract') plays them again; button messages count only while the state
// is active, usually on 'rel '; OnLastStrongRelease releases what the state registered
// elsewhere. The state's type (GetType) is the type name of its class for the states
// created by type name; its name (GetName) is what the owner finds it by.
class GameState : public KestSceneNode
{
public:
    /// Inactive, without an owner, no time in state; the name is a static text.
    explicit GameState(const char* name) : m_bActive(false), m_Owner(nullptr), m_StateName(name), m_TimeInState(0.0f) {}
    ~GameState() override {}

    /// Releases the state's user interface and registrations; called by the state list
    /// right before it deletes the state when every state is removed.
    void OnLastStrongRelease() override = 0;

    /// The state's name text (compared exactly by the finders).
    virtual const char* GetName() const { return m_StateName; }
    /// A state-specific code the owner reads when the state finishes; 0 here.
    virtual int GetStatus() { return 0; }
    /// Called once per frame for every state on the stack, active or not; 0 when finished.
    virtual int Update() = 0;
    /// A blocking (modal) state deactivates every state below it.
    virtual bool BlocksLowerStates() { return true; }
    /// When set the list deletes the finished state at once; otherwise the state waits
    /// (off the stack) until a loading screen lets the list delete it.
    virtual bool DeleteWhenFinished() { return false; }

    /// Reports the player's decision on a screen with the theme and level index of the
    /// current level ("%s %d.%d" with "Decision", then the state's own event); null texts send nothing.
    void LogDecision(const char* stateName, const char* decision);

    bool IsActive() const { return m_bActive.load(); }
    void SetActive(bool active) { m_bActive = active; }
    cGameBase* GetOwner() const { return m_Owner; }
    void SetOwner(cGameBase* owner) { m_Owner = owner; }
    float GetTimeInState() const { return m_TimeInState; }
    void AddTimeInState(float seconds) { m_TimeInState += seconds; }

protected:
    /// Set by the state list under its lock; read by the state on its own thread too.
    std::atomic<bool> m_bActive;
    cGameBase* m_Owner;
    const char* m_StateName;  // static text, not owned
    float m_TimeInState;
};
