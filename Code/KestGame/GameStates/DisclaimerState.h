#pragma once
// The disclaimer ("DisclaimerState"): shows the disclaimer layout and the outside content
// placement "disclaimer_screen" until the player releases the "okay" button.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

/// The disclaimer screen.
class DisclaimerState : public GameState
{
public:
    DisclaimerState();
    ~DisclaimerState() override {}

    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void OnLastStrongRelease() override {}
    /// ('GMAN','dact') pauses the anchors and ('GMAN','ract') plays them; while inactive every
    /// other message is swallowed; ('okay','rel ') plays the button sound and ends the screen;
    /// other 'down' and 'rel ' messages go to the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// 0 once finished; while active, requests the placement's content once it is ready (2).
    int Update() override;
    bool BlocksLowerStates() override { return true; }
    bool DeleteWhenFinished() override { return true; }

    /// Loads "UI/DisclaimerState/" (reload 1, the HUD camera), plays the anchors and asks
    /// the content service to preload the placement. 1.
    virtual int Setup();

    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    bool IsFinished() const { return m_bFinished; }
    static const char* GetPlacementName() { return "disclaimer_screen"; }

protected:
    ScreenAlignedNodes m_Anchors;
    bool m_bFinished;
    /// The placement's content was requested (once per screen).
    bool m_bRequested;
};
