/*
 * Shows an acknowledge-only notice and closes it when 'okay' is released while the state is
 * active. Construction marks it as closing; Setup, which has to run next, loads the panel and then
 * clears that mark through Show. From then on Update keeps the notice alive until the answer
 * starts the slide-out.
 */
#include "KestGame/GameStates/OnlineServicesNotAvailableState.h"

#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/Game/cGameBase.h"

OnlineServicesNotAvailableState::OnlineServicesNotAvailableState()
    : NoticeState("OnlineServicesNotAvailableState",
                  "UI/OnlineServicesNotAvailableState/OnlineServicesNotAvailableState", 0)
{
    m_bAsks = false;
    m_bClosing = true;
}

const TypeId* OnlineServicesNotAvailableState::StaticType()
{
    static const TypeName s_Name("OnlineServicesNotAvailableState");
    return &s_Name.id;
}

int OnlineServicesNotAvailableState::Setup()
{
    LoadAndBind();
    Show();
    return 1;
}

int OnlineServicesNotAvailableState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    if (m_bActive && sender && message && *message == ButtonReleaseMessageId() && *sender == TypeId('o', 'k', 'a', 'y'))
    {
        if (cGameBase* game = GetGame())
            game->PlayButtonSound(*sender);
        Close();
        // Close has just let the states below through; setting this again keeps them blocked while
        // the panel slides out.
        m_bBlocks = true;
    }
    return GameState::HandleMessage(sender, message);
}
