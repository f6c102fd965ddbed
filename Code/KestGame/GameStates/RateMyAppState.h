#pragma once
// "RateMyAppState": asks the player to review the game: 'yes ' opens the store's review
// page (the answer counts only when it opened), 'no  ' declines, 'late' postpones. The
// answers go to the game (cGameBase::OnRateAppAccepted / Declined / Later).

#include "KestGame/GameStates/NoticeState.h"

class RateMyAppState : public NoticeState
{
public:
    RateMyAppState();
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        return HandleAskingMessage(sender, message);
    }

    /// Keeps the background switch, loads "UI/RateMyAppState/" and hides the panel; shown at
    /// the first active update. 1.
    int Setup(int showBackground);
    /// Opens the review page of the application's store id; 1 when it opened.
    int OpenReviewPage();

protected:
    void Show() override;
    void Close() override;
    int OnButton(const TypeId& button) override;

private:
    KestStrongRef<KestSceneNode> m_Background;
    bool m_bShowBackground;
};
