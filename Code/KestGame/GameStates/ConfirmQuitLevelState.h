#pragma once
// The confirmation pop-ups ('yes ' / 'no  '): ConfirmationState and "ConfirmQuitLevelState".
//
// The pop-up slides its 'page' panel in, waits for 'yes ' or 'no  ' (releases count only
// once the panel has arrived), slides the panel out and finishes; on 'yes ' it calls its
// callback with its context in the update that finishes it, so the state that asked is
// still below it then.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

/// A confirmation asked with a callback.
class ConfirmationState : public GameState
{
public:
    typedef void (*ConfirmCallback)(void* context);
    enum Answer
    {
        kAnswerNone = 0,
        kAnswerYes = 1,
        kAnswerNo = 2,
    };

    /// The name is the type name text of the class.
    ConfirmationState(const char* name, const char* layout);
    ~ConfirmationState() override;

    void OnLastStrongRelease() override {}
    /// 'yes ' and 'no  ' releases in phase 3; every message then goes to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The phases: in, wait, out, callback; 0 once finished. Nothing while inactive.
    int Update() override;
    bool DeleteWhenFinished() override { return true; }

    /// Keeps the callback, loads the layout (resource loading on meanwhile), binds the
    /// middle-centre 'page' panel, plays the anchors and hides the panel at once.
    void Setup(ConfirmCallback callback, void* context);

    int GetPhase() const { return m_Phase; }
    int GetAnswer() const { return m_Answer; }
    KestSceneNode* GetPanel() const { return m_Panel.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }

protected:
    /// The sender of the coin-total message to the level's HUD (the state's type name).
    virtual const TypeId* GetSenderType() const = 0;

    int m_Phase;
    float m_TimeInPhase;
    ConfirmCallback m_Callback;
    void* m_Context;
    int m_Answer;
    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Panel;
    const char* m_Layout;  // static text
};

/// The pause menu's "quit the level?" pop-up.
class ConfirmQuitLevelState : public ConfirmationState
{
public:
    ConfirmQuitLevelState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

protected:
    const TypeId* GetSenderType() const override { return StaticType(); }
};
