#pragma once
// The slide-panel notices: a panel ('slid' in the middle-centre 'main' node) that slides in,
// waits for the player's answer, slides out and finishes once it is fully hidden.
//
// NoticeState is the pattern the four notices share ("OnlineServicesNotAvailableState",
// "VideoAdvertsNotAvailableState", "PushNotificationRequestState", "RateMyAppState"): the
// input gate (the first engine frame in which buttons count), the show-pending, closing,
// deactivated and blocked flags, and the ('GMAN','dact'/'ract') handling of the notices
// that ask (a covered notice finishes at its next update without an answer; one already
// answered, uncovered while its panel slides out, goes on closing).

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/GameStates/GameState.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"

#include <cstdint>

class NoticeState : public GameState
{
public:
    NoticeState(const char* name, const char* layout, int reload);
    ~NoticeState() override;

    void OnLastStrongRelease() override {}
    /// Finished once closing and the panel is hidden, or when covered; shows a pending
    /// notice at the first active update.
    int Update() override;
    bool BlocksLowerStates() override { return m_bBlocks; }
    bool DeleteWhenFinished() override { return true; }

    KestSceneNode* GetPanel() const { return m_Panel.Get(); }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    bool IsClosing() const { return m_bClosing; }
    int32_t GetInputGate() const { return m_InputGate; }

protected:
    /// Loads the layout (with the HUD camera) and binds 'main' and its panel.
    void LoadAndBind();
    /// Plays the first UI sound and brings the panel in.
    virtual void Show();
    /// Slides the panel out (towards the left) and closes.
    virtual void Close();
    /// The asking notices' message handling: button input from the input gate on while
    /// active (the answer goes to OnButton), the 'GMAN' activation messages.
    int HandleAskingMessage(const TypeId* sender, const TypeId* message);
    /// A released button while input counts; 1 when it was an answer.
    virtual int OnButton(const TypeId& button)
    {
        (void)button;
        return 0;
    }
    /// Whether input counts this frame.
    bool IsInputOpen() const;

    ScreenAlignedNodes m_Anchors;
    KestStrongRef<KestSceneNode> m_Main;
    KestStrongRef<KestSceneNode> m_Panel;
    const char* m_Layout;  // static text
    int m_Reload;
    int32_t m_InputGate;
    bool m_bBlocks;
    bool m_bShowPending;
    bool m_bClosing;
    bool m_bDeactivated;
    bool m_bBlocked;
    /// The notices without show-pending or blocked (acknowledge-only) finish only by closing.
    bool m_bAsks;
};
