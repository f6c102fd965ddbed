/*
 * Runs the disclaimer screen from its layout to the okay button. Setup starts the anchors and the
 * preload, Update waits for the placement to become ready and requests it, and HandleMessage sets
 * the finished flag that the next Update turns into 0.
 */
#include "KestGame/GameStates/DisclaimerState.h"

#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Platform/PlatformContentPlacements.h"

namespace
{
const TypeId kOkayButton('o', 'k', 'a', 'y');
}

const TypeName& DisclaimerState::StaticTypeName()
{
    // Built on the first call, so code in another file can ask for the type id without depending
    // on the order of static initialisation.
    static const TypeName s_Type("DisclaimerState");
    return s_Type;
}

DisclaimerState::DisclaimerState()
    : GameState("DisclaimerState"), m_Anchors(this, 0.3075f, 0.8f), m_bFinished(false), m_bRequested(false)
{
    if (IsDirectStateStartMode())
        DisclaimerState::Setup();
}

int DisclaimerState::Setup()
{
    cGameBase* game = GetGame();
    m_Anchors.Load("UI/DisclaimerState/", 1, game ? game->GetCamera(1) : nullptr, 0);
    m_Anchors.PlayAnchors();
    GetKestContentService().PreloadContent(GetPlacementName());
    return 1;
}

int DisclaimerState::Update()
{
    if (m_bFinished)
        return 0;
    if (!m_bActive)
        return 1;
    PlatformContentPlacements& content = GetKestContentService();
    // The flag keeps this to one request, although the placement may still answer ready on later
    // frames.
    if (!m_bRequested && content.GetPlacementState(GetPlacementName()) == KestContentService::kPlacementReady)
    {
        content.RequestContent(GetPlacementName());
        m_bRequested = true;
    }
    return 1;
}

int DisclaimerState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_Anchors.PauseAnchors();
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        return 1;
    }
    // Reactivation has to be tested above this line, because an inactive state swallows whatever
    // gets this far.
    if (!sender || !message || !m_bActive)
        return 1;
    if (*message != ButtonDownMessageId() && *message != ButtonReleaseMessageId())
        return 1;
    if (*sender == kOkayButton)
    {
        if (*message == ButtonReleaseMessageId())
        {
            if (cGameBase* game = GetGame())
                game->PlayButtonSound(*sender);
            m_bFinished = true;
        }
        return 1;
    }
    return GameState::HandleMessage(sender, message);
}
