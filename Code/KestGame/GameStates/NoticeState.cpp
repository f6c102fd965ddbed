/*
 * Drives a panel that slides in, waits for an answer and slides out again. LoadAndBind has to run
 * before Show, which moves the panel it finds. For the notices that ask, HandleAskingMessage turns
 * activation messages and button releases into flags, and Update acts on them: a closing notice
 * runs until its panel is hidden, and a covered one finishes unanswered.
 */
#include "KestGame/GameStates/NoticeState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/Game/cGameBase.h"

#include <climits>

NoticeState::NoticeState(const char* name, const char* layout, int reload)
    : GameState(name), m_Anchors(this, 0.3075f, 0.8f), m_Layout(layout), m_Reload(reload), m_InputGate(1),
      m_bBlocks(true), m_bShowPending(false), m_bClosing(false), m_bDeactivated(false), m_bBlocked(false),
      m_bAsks(true)
{
}

NoticeState::~NoticeState()
{
}

void NoticeState::LoadAndBind()
{
    cGameBase* game = GetGame();
    {
        // A notice may come up over a running hunt, which loads nothing new: without its
        // pictures its panel is not drawn and its buttons, having no face, answer no touch.
        ScopedLoadingEnabled loading(true);
        m_Anchors.Load(m_Layout, m_Reload, game ? game->GetCamera(1) : nullptr, 0);
    }
    SlideTransitionNode* anchor = m_Anchors.FindAnchor(2, 1);
    KestSceneNode* main = anchor ? anchor->FindChild(TypeId('m', 'a', 'i', 'n'), 0, TypeId('s', 'c', 'n', 'n')) : nullptr;
    m_Main = main;
    m_Panel = FindPanel(main, TypeId('s', 'l', 'i', 'd'));
}

void NoticeState::Show()
{
    KestSceneNode* panel = m_Panel.Get();
    if (panel)
    {
        if (cGameBase* game = GetGame())
            game->GetUISound(cGameBase::kSoundSlideInCounter).Play(0.0f, true);
        SlidePanel(panel, true, true);
        SlidePanelFrom(panel, false, kPanelFromRight, false);
    }
    m_bClosing = false;
    m_bBlocks = true;
    m_bBlocked = false;
}

void NoticeState::Close()
{
    // The states below are free again as soon as the slide-out begins, not when it ends.
    m_bBlocks = false;
    SlidePanelFrom(m_Panel.Get(), true, kPanelFromLeft, false);
    m_bClosing = true;
}

int NoticeState::Update()
{
    // Closing is tested first, so a notice covered after its answer still slides out instead of
    // finishing at once.
    if (m_bClosing)
        return HasPanelArrivedOut(m_Panel.Get()) ? 0 : 1;
    if (!m_bAsks)
        return 1;
    if (m_bBlocked)
        return 0;
    if (m_bActive && m_bShowPending)
    {
        m_bShowPending = false;
        Show();
    }
    return 1;
}

bool NoticeState::IsInputOpen() const
{
    EngineCore* engine = GetEngine();
    // Without an engine the frame counts as the highest possible one, which passes every gate, so
    // only m_bActive decides.
    const int frame = engine ? engine->GetFrameCount() : INT_MAX;
    return m_bActive && frame >= m_InputGate;
}

int NoticeState::HandleAskingMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return 0;
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    if (*message == ButtonReleaseMessageId())
    {
        // A release that comes before the gate, during closing, or that OnButton does not take
        // goes on to the base class, whereas an early press is swallowed below.
        if (IsInputOpen() && !m_bClosing && OnButton(*sender))
            return 1;
        return GameState::HandleMessage(sender, message);
    }
    if (*message == ButtonDownMessageId())
        return IsInputOpen() ? GameState::HandleMessage(sender, message) : 1;
    if (IsGameStateDeactivation(sender, message))
    {
        // INT_MAX keeps the gate shut until a reactivation sets a new one.
        m_InputGate = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        m_bBlocked = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        EngineCore* engine = GetEngine();
        // Reactivated in frame 100, the notice takes buttons from frame 101, so a button event in
        // the same frame does not count as an answer.
        m_InputGate = engine ? engine->GetFrameCount() + 1 : 1;
        // Only a reactivation that follows a deactivation skips Show; the first activation has
        // none before it, so it slides the panel in.
        if (m_bDeactivated)
        {
            // An answered notice uncovered while its panel slides out goes on closing: made
            // to block again it would stay, unseen, over the states below for good.
            m_bBlocked = false;
            if (!m_bClosing)
                m_bBlocks = true;
        }
        else
            Show();
        m_bDeactivated = false;
        return 1;
    }
    return 1;
}
