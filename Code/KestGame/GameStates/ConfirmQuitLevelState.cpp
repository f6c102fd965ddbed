/*
 * Runs a yes/no pop-up as a phase machine that its derived states share, each giving only a name
 * and a layout. Setup binds the panel and callback and must come before the first Update, which
 * then slides the panel in, waits in phase 3 and slides it out. HandleMessage only records the
 * answer and moves phase 3 to 4, so the callback runs from Update and not from inside message
 * handling.
 */
#include "KestGame/GameStates/ConfirmQuitLevelState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"

namespace
{
const TypeId kYes('y', 'e', 's', ' ');
const TypeId kNo('n', 'o', ' ', ' ');
const TypeId kPage('p', 'a', 'g', 'e');
} // namespace

ConfirmationState::ConfirmationState(const char* name, const char* layout)
    : GameState(name), m_Phase(0), m_TimeInPhase(0.0f), m_Callback(nullptr), m_Context(nullptr),
      m_Answer(kAnswerNone), m_Anchors(this, 0.3075f, 0.8f), m_Layout(layout)
{
}

ConfirmationState::~ConfirmationState()
{
}

void ConfirmationState::Setup(ConfirmCallback callback, void* context)
{
    m_Callback = callback;
    m_Context = context;
    cGameBase* game = GetGame();
    EngineCore* engine = GetEngine();
    // The loading switch belongs to the engine's tracker, so its value is saved, forced on just
    // for the layout load and then put back.
    ResourceTracker* tracker = engine ? engine->GetResourceTracker() : nullptr;
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    m_Anchors.Load(m_Layout, 0, game ? game->GetCamera(1) : nullptr, 0);
    if (tracker)
        tracker->SetLoadingEnabled(loading);
    m_Panel = FindPanel(m_Anchors.FindAnchor(2, 1), kPage);
    m_Anchors.PlayAnchors();
    SlidePanel(m_Panel.Get(), true, true);
    m_Phase = 0;
    m_TimeInPhase = 0.0f;
    m_Answer = kAnswerNone;
}

int ConfirmationState::Update()
{
    if (!m_bActive)
        return 1;
    m_TimeInPhase += GetStateFrameSeconds();
    KestSceneNode* panel = m_Panel.Get();
    switch (m_Phase)
    {
    case 0:
    {
        // Runs once and falls through, so a panel that has already arrived, or a missing one,
        // moves on to phase 2 in this same update.
        m_TimeInPhase = 0.0f;
        SlidePanel(panel, false, false);
        cGameBase* game = GetGame();
        World* world = game ? game->FindWorldState() : nullptr;
        if (HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr)
        {
            static const TypeName s_Message("DisplayCoinAndContinueTotal");
            hud->HandleMessage(GetSenderType(), &s_Message.id);
        }
        if (game)
            game->GetUISound(cGameBase::kSoundSlideInCounter).Play(0.0f, true);
        m_Phase = 1;
    }
        // fall through
    case 1:
        // A layout without the panel has nothing to wait for.
        if (!panel || HasPanelArrivedIn(panel))
            m_Phase = 2;
        return 1;
    case 2:
        // Arrival seen in one update opens the pop-up for answers in the next; a release before
        // that does not count.
        m_Phase = 3;
        m_TimeInPhase = 0.0f;
        return 1;
    case 3:
        return 1;
    case 4:
        m_TimeInPhase = 0.0f;
        SlidePanel(panel, true, false);
        m_Phase = 5;
        // fall through
    case 5:
        if (HasPanelArrivedOut(panel))
            m_Phase = 6;
        return 1;
    case 6:
        if (m_Answer == kAnswerYes)
        {
            // The answer is cleared before the call, so a callback that reads it gets kAnswerNone.
            // Phase 7 is set once the callback returns, and any later update just reports
            // finished.
            m_Answer = kAnswerNone;
            if (m_Callback)
                m_Callback(m_Context);
        }
        else
            m_TimeInPhase = 0.0f;
        m_Phase = 7;
        return 0;
    default:
        return 0;
    }
}

int ConfirmationState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    if (m_Phase == 3 && sender && message && *message == ButtonReleaseMessageId() && (*sender == kYes || *sender == kNo))
    {
        // Leaving phase 3 here makes the first answer final: a 'no  ' right after a 'yes ' finds
        // phase 4 and changes nothing.
        m_Answer = *sender == kYes ? kAnswerYes : kAnswerNo;
        m_Phase = 4;
    }
    return GameState::HandleMessage(sender, message);
}

ConfirmQuitLevelState::ConfirmQuitLevelState()
    : ConfirmationState("ConfirmQuitLevelState", "UI/ConfirmQuitLevelState/ConfirmQuitLevelState")
{
}

const TypeId* ConfirmQuitLevelState::StaticType()
{
    static const TypeName s_Name("ConfirmQuitLevelState");
    return &s_Name.id;
}
