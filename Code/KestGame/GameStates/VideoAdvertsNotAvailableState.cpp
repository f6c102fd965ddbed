/*
 * Shows a notice whose 'okay' button closes it, over a layout holding two alternative backgrounds.
 * Setup records the requested mode, loads the layout, looks up both backgrounds and then calls
 * Show, which needs those references to be bound already. Button releases arrive through
 * HandleMessage, which ends in the GameState handler unless the message is filtered out first.
 */
#include "KestGame/GameStates/VideoAdvertsNotAvailableState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/Game/cGameBase.h"

VideoAdvertsNotAvailableState::VideoAdvertsNotAvailableState()
    : NoticeState("VideoAdvertsNotAvailableState", "UI/VideoAdvertsNotAvailable/VideoAdvertsNotAvailable", 0),
      m_bFitToScreen(false)
{
    m_bAsks = false;
    m_bClosing = true;
}

const TypeId* VideoAdvertsNotAvailableState::StaticType()
{
    static const TypeName s_Name("VideoAdvertsNotAvailableState");
    return &s_Name.id;
}

int VideoAdvertsNotAvailableState::Setup(int useFitToScreenBackground)
{
    m_bFitToScreen = useFitToScreenBackground != 0;
    EngineCore* engine = GetEngine();
    ResourceTracker* tracker = engine ? engine->GetResourceTracker() : nullptr;
    // The previous loading switch is remembered so that it can be put back after LoadAndBind.
    // Without a tracker the layout is loaded with no switching at all.
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    LoadAndBind();
    if (tracker)
        tracker->SetLoadingEnabled(loading);
    KestSceneNode* main = m_Main.Get();
    // If the layout has no main node, both background references become null, which Show
    // tolerates.
    m_FitBackground = main ? main->FindChild(TypeId('b', 'g', 'r', ' '), 0, TypeId('f', 't', 's', 'n')) : nullptr;
    m_PlainBackground = main ? main->FindChild(TypeId('p', 'b', 'g', 'r'), 0, TypeId('p', 'r', 'i', 'm')) : nullptr;
    Show();
    return 1;
}

void VideoAdvertsNotAvailableState::Show()
{
    NoticeState::Show();
    KestSceneNode* hidden = m_bFitToScreen ? m_FitBackground.Get() : m_PlainBackground.Get();
    if (hidden)
        hidden->Pause();
}

int VideoAdvertsNotAvailableState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Filtered messages stop here with 1 and reach neither the button code nor the base class.
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    if (m_bActive && sender && message && *message == ButtonReleaseMessageId())
    {
        cGameBase* game = GetGame();
        if (game)
            game->PlayButtonSound(*sender);
        if (*sender == TypeId('o', 'k', 'a', 'y'))
        {
            if (game)
                game->PlayButtonSound(*sender);
            Close();
            m_bBlocks = true;
        }
    }
    return GameState::HandleMessage(sender, message);
}
