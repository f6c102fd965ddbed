/*
 * Shows the current contract and, once it is complete, pays it out and brings in the next one.
 * Setup loads and binds the nodes and hands over to Start, which picks the contract and runs the
 * first Step; after that Update runs Step while the state is active. Step is a state machine on
 * m_Phase with m_TimeInPhase as its clock: phases 0 to 3 bring the page in, 4 to 9 handle a
 * completed contract, 10 and 11 offer the continue panel and wait, 12 and 13 close. HandleMessage
 * joins in by setting phase 12.
 */
#include "KestGame/GameStates/CurrentAchievementState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

namespace
{
using ScreenSupport::Child;

const TypeId kSion('s', 'i', 'o', 'n');
const TypeId kItem('i', 't', 'e', 'm');

// Null at any link of the chain gives null, which Step treats as "nothing to show" and answers
// with 0.
Achievement* FirstActive(cGameBase* game)
{
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    return group ? group->GetActiveAchievement(0) : nullptr;
}

void SetShown(KestSceneNode* node, bool shown)
{
    if (node)
        KestSceneNode::SetVisible(node, shown);
}
} // namespace

CurrentAchievementState::CurrentAchievementState()
    : GameState("CurrentAchievementState"), m_Phase(0), m_TimeInPhase(0.0f), m_bBlocks(true),
      m_Achievement(nullptr), m_bShowBackground(false), m_Anchors(this, 0.3075f, 0.8f), m_bComplete(false)
{
}

CurrentAchievementState::~CurrentAchievementState()
{
}

const TypeId* CurrentAchievementState::StaticType()
{
    static const TypeName s_Name("CurrentAchievementState");
    return &s_Name.id;
}

int CurrentAchievementState::Setup(int showBackground)
{
    m_bShowBackground = showBackground != 0;
    cGameBase* game = GetGame();
    EngineCore* engine = GetEngine();
    // The loading switch belongs to the engine, so its old value is kept and put back after the
    // load. Without a tracker the value is never used.
    ResourceTracker* tracker = engine ? engine->GetResourceTracker() : nullptr;
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    m_Anchors.Load("UI/CurrentAchievementState/", 0, game ? game->GetCamera(1) : nullptr, 0);
    if (tracker)
        tracker->SetLoadingEnabled(loading);
    SlideTransitionNode* middle = m_Anchors.FindAnchor(2, 1);
    // The lookups build on each other: m_CurrentItem is searched under m_Current and both contract
    // panels under m_Page, so a missing parent is passed on to the lookups below it.
    m_Background = Child(middle, TypeId('f', 'i', 'l', 'l'), TypeId('p', 'r', 'i', 'm'));
    m_Page = FindPanel(middle, TypeId('p', 'a', 'g', 'e'));
    m_Current = Child(m_Page.Get(), TypeId('c', 'c', 'o', 'n'), kSion);
    m_CurrentItem = Child(m_Current.Get(), kItem);
    m_Next = Child(m_Page.Get(), TypeId('n', 'c', 'o', 'n'), kSion);
    m_Continue = Child(m_Anchors.FindAnchor(2, 2), TypeId('s', 'l', 'i', 'd'), kSion);
    // Has to follow the bindings, because Start copies m_CurrentItem into m_Next and its first
    // Step already moves the panels.
    Start();
    return 1;
}

void CurrentAchievementState::Start()
{
    m_Achievement = FirstActive(GetGame());
    if (KestSceneNode* next = m_Next.Get())
    {
        // Clearing first keeps a repeated Start from stacking a second copy under the next panel.
        // The copy is taken from the current item, so FillItem finds the same child names in both.
        next->RemoveAllChildren();
        m_NextItem = nullptr;
        if (KestSceneNode* item = m_CurrentItem.Get())
        {
            KestStrongRef<KestSceneNode> copy = item->Copy();
            if (copy)
            {
                copy->SetParent(next);
                m_NextItem = copy.Get();
            }
        }
    }
    m_bComplete = false;
    m_Phase = 0;
    m_TimeInPhase = 0.0f;
    // Phase 0 runs here, before the anchors play, so the panels are already at their starting
    // ends. The result is ignored; with no contract the next active Update returns 0.
    Step();
    m_Anchors.PlayAnchors();
    if (KestSceneNode* background = m_Background.Get())
    {
        if (m_bShowBackground)
            background->Play();
        else
            background->Pause();
    }
    m_bBlocks = true;
}

// All six child nodes are checked before anything is written, so an item is either filled
// completely or left as it was. It sets the look of an open contract; the completed look is
// applied in phase 4 of Step.
void CurrentAchievementState::FillItem(KestSceneNode* item, Achievement* achievement)
{
    if (!item || !achievement)
        return;
    KestSceneNode* unachieved = Child(item, TypeId('u', 'n', 'a', 'c'));
    KestSceneNode* achieved = Child(item, TypeId('a', 'c', 'h', 'i'));
    KestSceneNode* active = Child(item, TypeId('a', 'c', 't', 'i'));
    KestSceneNode* name = Child(item, TypeId('n', 'a', 'm', 'e'));
    KestSceneNode* line1 = Child(item, TypeId('d', 'e', 's', '0'));
    KestSceneNode* line2 = Child(item, TypeId('d', 'e', 's', '1'));
    if (!unachieved || !achieved || !active || !KestFontHandleBase::AsTextNode(name) ||
        !KestFontHandleBase::AsTextNode(line1) || !KestFontHandleBase::AsTextNode(line2))
        return;
    // The text goes through "%s", so a percent sign in a name is not read as a format.
    KestFontHandleBase::SetText(name, "%s", achievement->GetMissionCategory());
    KestFontHandleBase::FitTextToTwoLines(200.0f, line1, line1, line2, achievement->GetMissionName());
    SetShown(unachieved, true);
    SetShown(achieved, false);
    SetShown(active, true);
}

int CurrentAchievementState::Update()
{
    return m_bActive ? Step() : 1;
}

// Returns 1 to keep running and 0 when finished. Without a page it returns 1 and changes nothing;
// without a contract it returns 0.
int CurrentAchievementState::Step()
{
    KestSceneNode* page = m_Page.Get();
    if (!page)
        return 1;
    if (!m_Achievement)
        return 0;
    cGameBase* game = GetGame();
    switch (m_Phase)
    {
    case 0:
        FillItem(m_CurrentItem.Get(), m_Achievement);
        // Completion is sampled once here and decides the route: a contract that is completed
        // later, while the screen is open, still follows the unfinished one and stays in phase 3
        // until 'cont'.
        m_bComplete = m_Achievement->IsComplete();
        // In each such pair the first call jumps the panel to one end and the second slides it to
        // the other, so the movement covers the full way wherever the panel stood.
        SlidePanel(page, true, true);
        SlidePanel(page, false, false);
        SlidePanel(m_Current.Get(), true, true);
        SlidePanel(m_Next.Get(), true, true);
        SetShown(m_Next.Get(), false);
        SlidePanel(m_Continue.Get(), true, true);
        m_Phase = 1;
        // fall through
    case 1:
        if (HasPanelArrivedIn(page))
            m_Phase = 2;
        break;
    case 2:
        m_Phase = 3;
        // The frame time is added at the end of this same step. With frames of 0.25 s, phase 3
        // sees 0.25, 0.5, 0.75 and 1.0, and its fourth step moves on to phase 4.
        m_TimeInPhase = 0.0f;
        if (!m_bComplete)
            SlidePanel(m_Continue.Get(), false, false);
        break;
    case 3:
        if (m_bComplete && m_TimeInPhase >= 1.0f)
            m_Phase = 4;
        break;
    case 4:
    {
        KestSceneNode* item = m_CurrentItem.Get();
        KestSceneNode* unachieved = Child(item, TypeId('u', 'n', 'a', 'c'));
        KestSceneNode* achieved = Child(item, TypeId('a', 'c', 'h', 'i'));
        KestSceneNode* active = Child(item, TypeId('a', 'c', 't', 'i'));
        KestSceneNode* title = Child(Child(item, TypeId('t', 'i', 't', 'l')), TypeId('t', 'e', 'x', 't'));
        if (unachieved && achieved && active && KestFontHandleBase::AsTextNode(title))
        {
            SetShown(unachieved, false);
            SetShown(achieved, true);
            SetShown(active, false);
            KestFontHandleBase::SetText(title, "%s", "Contract complete");
        }
        // The order matters: rewards are granted first, the group is refreshed so that FirstActive
        // can find the following contract, and progress is saved after both. After the refresh
        // Step only tests m_Achievement for null and does not call into it again.
        if (m_Achievement->IsComplete())
        {
            m_Achievement->GrantRewards();
            MissionManager* missions = game ? game->GetMissionManager() : nullptr;
            if (missions)
            {
                missions->RefreshCurrentGroup();
                missions->SaveProgress();
            }
            if (Achievement* next = FirstActive(game))
                FillItem(m_NextItem.Get(), next);
        }
        m_Phase = 5;
        // Starting at 1.0 while phase 5 waits for 2.0 gives one second to read the completed
        // contract.
        m_TimeInPhase = 1.0f;
        break;
    }
    case 5:
        if (m_TimeInPhase >= 2.0f)
        {
            static const TypeName s_HuntGame("DabbetHunterGame");
            // This game type skips phases 6 to 9, so the next contract is not brought in and the
            // continue panel follows directly. Without a game the full sequence runs.
            m_Phase = game && *game->GetType() == s_HuntGame.id ? 10 : 6;
        }
        break;
    case 6:
        SlidePanel(m_Current.Get(), true, true);
        SlidePanel(m_Current.Get(), false, false);
        m_Phase = 7;
        // fall through
    case 7:
        // A missing panel counts as arrived, otherwise the sequence would wait here for good.
        if (!m_Current || HasPanelArrivedIn(m_Current.Get()))
            m_Phase = 8;
        break;
    case 8:
        SlidePanel(m_Next.Get(), true, true);
        SlidePanel(m_Next.Get(), false, false);
        SetShown(m_Next.Get(), true);
        m_Phase = 9;
        // fall through
    case 9:
        if (!m_Next || HasPanelArrivedIn(m_Next.Get()))
            m_Phase = 10;
        break;
    case 10:
        m_Phase = 11;
        m_TimeInPhase = 0.0f;
        SlidePanel(m_Continue.Get(), false, false);
        break;
    case 11:
        break;
    case 12:
        SlidePanel(page, false, true);
        SlidePanel(page, true, false);
        SlidePanel(m_Continue.Get(), false, true);
        SlidePanel(m_Continue.Get(), true, false);
        // Lower states are released as soon as the slide out begins, not when it ends.
        m_bBlocks = false;
        m_Phase = 13;
        // fall through
    case 13:
        if (HasPanelArrivedOut(page))
        {
            m_Phase = 14;
            return 0;
        }
        break;
    default:
        return 0;
    }
    m_TimeInPhase += GetStateFrameSeconds();
    return 1;
}

int CurrentAchievementState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    // The continue panel slides in at phase 2 for an unfinished contract but at phase 10 for a
    // completed one, so while that panel exists a completed contract can be closed only after
    // phase 4 has run.
    if (sender && message && *message == ButtonReleaseMessageId() && *sender == TypeId('c', 'o', 'n', 't') &&
        HasPanelArrivedIn(m_Page.Get()) && (!m_Continue || HasPanelArrivedIn(m_Continue.Get())))
    {
        if (cGameBase* game = GetGame())
            game->PlayButtonSound(*sender);
        m_Phase = 12;
        return 1;
    }
    return GameState::HandleMessage(sender, message);
}
