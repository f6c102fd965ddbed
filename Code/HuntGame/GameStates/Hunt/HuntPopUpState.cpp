/*
 * Runs a small phase machine that opens a page, slides in a continue bar, waits for its button and
 * closes both. A derived screen calls LoadLayout and then Start; after that Update steps the
 * phases and HandleMessage requests the close by setting the phase.
 */
#include "HuntGame/GameStates/Hunt/HuntPopUpState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"

HuntPopUpState::HuntPopUpState(const char* name)
    : GameState(name), m_Phase(kPhaseStart), m_PhaseTimer(0.0f), m_bBlocking(true), m_Anchors(this, 0.3075f, 0.8f)
{
    // The layout hangs under the screen, so a walk of the screen's tree finds it.
    m_Anchors.SetParent(this);
}

HuntPopUpState::~HuntPopUpState()
{
    // Undoes the constructor's SetParent before the members are destroyed, so the anchors do not
    // point at a screen that is going away.
    m_Anchors.SetParent(nullptr);
}

void LoadHuntScreenLayout(ScreenAlignedNodes* anchors, const char* folder, int reload)
{
    EngineCore* engine = GetEngine();
    ResourceTracker* tracker = engine ? engine->GetResourceTracker() : nullptr;
    // The old setting is kept and put back after the load, so the running level gets its own
    // again.
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    anchors->Load(folder, reload, ScreenSupport::HudCamera(), 0);
    if (tracker)
        tracker->SetLoadingEnabled(loading);
}

void HuntPopUpState::LoadLayout(const char* folder)
{
    LoadHuntScreenLayout(&m_Anchors, folder, 0);
    m_Page = ScreenSupport::Child(GetMiddleAnchor(), TypeId('p', 'a', 'g', 'e'), *PanelSizeTransitionNode::StaticType());
    if (!m_Page)
        KestLog(2, "%s: %s has no 'page'; the screen closes at once", GetName(), folder);
    m_ContinueBar = ScreenSupport::Child(m_Anchors.FindAnchor(2, 2), TypeId('s', 'l', 'i', 'd'),
                                         *SlideTransitionNode::StaticType());
}

void HuntPopUpState::Start()
{
    m_Phase = kPhaseStart;
    m_PhaseTimer = 0.0f;
    // The first step snaps the panels out before the anchors play, so they do not start in their
    // laid-out place.
    Step();
    m_Anchors.PlayAnchors();
    m_bBlocking = m_Page.Get() != nullptr;
}

int HuntPopUpState::Update()
{
    // An inactive screen answers 1: it is paused, not finished.
    return m_bActive ? Step() : 1;
}

int HuntPopUpState::Step()
{
    KestSceneNode* page = m_Page.Get();
    KestSceneNode* bar = m_ContinueBar.Get();
    if (!page)
    {
        // Nothing could ever close a screen without its page: it finishes instead of blocking.
        m_bBlocking = false;
        m_Phase = kPhaseFinished;
        return 0;
    }
    switch (m_Phase)
    {
    case kPhaseStart:
        SlidePanel(page, true, true);
        SlidePanel(page, false, false);
        SlidePanel(bar, true, true);
        m_Phase = kPhaseOpening;
        break;
    case kPhaseOpening:
        if (HasPanelArrivedIn(page))
            m_Phase = kPhaseShowBar;
        break;
    case kPhaseShowBar:
        m_PhaseTimer = 0.0f;
        SlidePanel(bar, false, false);
        m_Phase = kPhaseWaiting;
        break;
    case kPhaseWaiting:
        break;
    case kPhaseClose:
        // Snapped in first, so that the slide out starts from the fully open place.
        SlidePanel(page, false, true);
        SlidePanel(page, true, false);
        SlidePanel(bar, false, true);
        SlidePanel(bar, true, false);
        m_Phase = kPhaseClosing;
        break;
    case kPhaseClosing:
        if (HasPanelArrivedOut(page))
            m_Phase = kPhaseFinished;
        break;
    // kPhaseFinished ends here, one step after the page has closed.
    default:
        m_bBlocking = false;
        return 0;
    }
    m_PhaseTimer += GetStateFrameSeconds();
    return 1;
}

int HuntPopUpState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // A release while the page or bar is still moving in does not close the screen.
    if (sender && message && *sender == TypeId('c', 'o', 'n', 't') && *message == ButtonReleaseMessageId() &&
        HasPanelArrivedIn(m_Page.Get()) && (!m_ContinueBar || HasPanelArrivedIn(m_ContinueBar.Get())))
    {
        if (cGameBase* game = GetGame())
            game->PlayButtonSound(*sender);
        m_Phase = kPhaseClose;
    }
    return KestSceneNode::HandleMessage(sender, message);
}
