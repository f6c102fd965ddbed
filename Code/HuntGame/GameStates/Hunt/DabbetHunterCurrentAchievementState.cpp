/*
 * Drives a modal pop-up through numbered phases that Step advances, once from Start and then on
 * each active Update. The page slides in, the contract pane counts up to its end, the mission
 * group is refreshed and saved if the contract is complete, and the continue bar slides in. The
 * screen then rests in phase 5 until HandleMessage sets phase 6, which slides both panels out.
 * Step answers 0 once the page is out, and that ends the screen. Setup has to load the layout
 * before Bind looks up its nodes, and Start needs the page that Bind found.
 */
#include "HuntGame/GameStates/Hunt/DabbetHunterCurrentAchievementState.h"

#include "HuntGame/GameStates/Hunt/HuntPopUpState.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"

#include <cstring>

namespace
{
using ScreenSupport::Child;

// Arguments for FindAnchor, column first and then row: the page hangs at (2, 1) and the continue
// bar at (2, 2).
enum
{
    kColumnCentre = 2,
    kRowMiddle = 1,
    kRowBottom = 2,
};

const char* const kFirstMissionTutorial = "Tutorials/FirstMissionComplete";
} // namespace

DabbetHunterCurrentAchievementState::DabbetHunterCurrentAchievementState()
    : GameState("DabbetHunterCurrentAchievementState"), m_Phase(0), m_PhaseTimer(0.0f), m_bBlocking(true),
      m_bFirstMission(false), m_Anchors(this, 0.3075f, 0.8f)
{
    // The layout hangs under the screen, so a walk of the screen's tree finds it.
    m_Anchors.SetParent(this);
}

DabbetHunterCurrentAchievementState::~DabbetHunterCurrentAchievementState()
{
    // The anchors are a member, destroyed before the GameState base, so they leave the tree here
    // while both ends still exist.
    m_Anchors.SetParent(nullptr);
}

const TypeName& DabbetHunterCurrentAchievementState::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterCurrentAchievementState");
    return s_Name;
}

GameState* DabbetHunterCurrentAchievementState::CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    GameState* state = NodeTypeRegistry<GameState>::Instance().Create(tag, *StaticType());
    if (!state)
    {
        LogError("DabbetHunterCurrentAchievementState: not registered");
        return nullptr;
    }
    // The cast relies on the registry having built the type asked for by StaticType. The
    // constructor loads nothing, so Setup must run before the state is handed out.
    static_cast<DabbetHunterCurrentAchievementState*>(state)->Setup();
    return state;
}

bool DabbetHunterCurrentAchievementState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterCurrentAchievementState, GameState>(*StaticType());
    // The call stands left of the && so that it still runs after an earlier registration has
    // failed; the result is true only if all three succeed.
    all = RegisterSceneNodeType<DabbetHunterCurrentAchievementState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}

int DabbetHunterCurrentAchievementState::Setup()
{
    LoadUI(0);
    Bind();
    Start();
    return 1;
}

void DabbetHunterCurrentAchievementState::LoadUI(int reload)
{
    LoadHuntScreenLayout(&m_Anchors, "UI/CurrentAchievementState/", reload);
}

void DabbetHunterCurrentAchievementState::Bind()
{
    m_Page = Child(m_Anchors.FindAnchor(kColumnCentre, kRowMiddle), TypeId('p', 'a', 'g', 'e'),
                   *PanelSizeTransitionNode::StaticType());
    if (!m_Page)
        LogError("DabbetHunterCurrentAchievementState: the layout has no 'page'; the screen closes at once");
    KestSceneNode* paneRoot = Child(m_Page.Get(), TypeId('k', 'i', 'l', 'l'));
    if (paneRoot)
    {
        m_Pane.Bind(paneRoot);
        // Filled before the count-up ends, so the rows show the contract just hunted and not one
        // that RefreshCurrentGroup may select in OnPaneDone.
        m_Pane.Fill(DabbetHunterContractPane::kModeAfterHunt);
    }
    m_ContinueBar = Child(m_Anchors.FindAnchor(kColumnCentre, kRowBottom), TypeId('s', 'l', 'i', 'd'),
                          *SlideTransitionNode::StaticType());
}

void DabbetHunterCurrentAchievementState::Start()
{
    m_Phase = 0;
    m_PhaseTimer = 0.0f;
    // Running the first step here puts the panels in their starting places before the first
    // Update. Blocking is set afterwards from the page alone, so a layout without one does not
    // hold up the states below.
    Step();
    m_Anchors.PlayAnchors();
    m_bBlocking = m_Page.Get() != nullptr;
}

int DabbetHunterCurrentAchievementState::Update()
{
    // An inactive screen answers 1, so it neither advances nor counts as finished.
    return m_bActive ? Step() : 1;
}

void DabbetHunterCurrentAchievementState::OnPaneDone()
{
    static const char* const kSeries = "Hunting Series";
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    if (!group || std::strcmp(group->GetGroupName(), kSeries) != 0)
        return;
    Achievement* contract = group->GetActiveAchievement(0);
    AchievementGroup* parent = group->GetParentGroup();
    // Compared before RefreshCurrentGroup, which may change the active contract. The flag needs
    // the parent group "Theme 0" and the active contract to be item 0 of its group; a null
    // contract leaves it false.
    m_bFirstMission = parent && std::strcmp(parent->GetGroupName(), "Theme 0") == 0 && contract &&
                      group->GetItemCount() > 0 && contract == group->GetAchievement(0);
    if (contract && contract->IsComplete())
    {
        missions->RefreshCurrentGroup();
        missions->SaveProgress();
    }
}

int DabbetHunterCurrentAchievementState::Step()
{
    KestSceneNode* page = m_Page.Get();
    if (!page)
    {
        // Without a page nothing could ever close the screen: it finishes instead of blocking.
        m_bBlocking = false;
        return 0;
    }
    const float seconds = GetStateFrameSeconds();
    switch (m_Phase)
    {
    case 0:
        SlidePanel(page, true, true);
        SlidePanel(page, false, false);
        // The bar gets only the first of the two calls the page gets; the second waits for phase
        // 4, so the player cannot continue during the count-up.
        SlidePanel(m_ContinueBar.Get(), true, true);
        m_Phase = 1;
        // fall through
    case 1:
        if (HasPanelArrivedIn(page))
            m_Phase = 2;
        break;
    case 2:
        m_PhaseTimer = 0.0f;
        m_Pane.StartAnimation();
        m_Phase = 3;
        // fall through
    case 3:
        // Cleared before every pane update, so phase 4 sees true only when OnPaneDone set it on
        // the finishing step.
        m_bFirstMission = false;
        if (m_Pane.Update(seconds) == 1)
        {
            OnPaneDone();
            m_Phase = 4;
        }
        break;
    case 4:
    {
        m_PhaseTimer = 0.0f;
        cGameBase* game = GetGame();
        if (m_bFirstMission)
        {
            // While another tutorial is up the phase stays at 4 and each step tries again; the
            // continue bar waits as well.
            if (!game || game->FindTutorialState())
                break;
            TutorialState* tutorial = new TutorialState();
            // A tutorial without its pages would never finish and would hold this screen.
            if (tutorial->Setup(kFirstMissionTutorial, nullptr, 0))
                ScreenSupport::PushAbove(this, tutorial);
            else
            {
                KestLog(2, "%s could not be read: no first-mission tutorial", kFirstMissionTutorial);
                delete tutorial;
            }
        }
        SlidePanel(m_ContinueBar.Get(), false, false);
        m_Phase = 5;
        break;
    }
    case 5:
        break;
    case 6:
        SlidePanel(page, false, true);
        SlidePanel(page, true, false);
        SlidePanel(m_ContinueBar.Get(), false, true);
        SlidePanel(m_ContinueBar.Get(), true, false);
        // The states below are released as the closing slide begins, although this screen keeps
        // answering 1 until the page is out.
        m_bBlocking = false;
        m_Phase = 7;
        // fall through
    case 7:
        if (HasPanelArrivedOut(page))
        {
            m_Phase = 8;
            return 0;
        }
        break;
    default:
        return 0;
    }
    m_PhaseTimer += seconds;
    return 1;
}

int DabbetHunterCurrentAchievementState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    // The press counts only with the page fully in, so one that comes during the closing slide
    // cannot restart it. A layout without a continue bar needs just the page. Only the phase
    // changes here; the next Step starts the slides.
    if (sender && message && *sender == TypeId('c', 'o', 'n', 't') && *message == ButtonDownMessageId() &&
        HasPanelArrivedIn(m_Page.Get()) && (!m_ContinueBar || HasPanelArrivedIn(m_ContinueBar.Get())))
    {
        if (cGameBase* game = GetGame())
            game->PlayButtonSound(*sender);
        m_Phase = 6;
    }
    return KestSceneNode::HandleMessage(sender, message);
}
