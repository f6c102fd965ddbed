/*
 * Runs a banner that needs no input. Setup loads the layout, binds the hold, panel and text nodes,
 * and calls Show, which orders both slides at once; from then on Update only polls the panel.
 * Deactivation pauses the anchors and reactivation plays them again, so an interrupted banner goes
 * on instead of starting over.
 */
#include "KestGame/GameStates/AchievementNotificationState.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"

AchievementNotificationState::AchievementNotificationState()
    : GameState("AchievementNotificationState"), m_Achievement(nullptr), m_Anchors(this, 0.3075f, 0.8f),
      m_bBlocks(true), m_bDeactivated(false), m_bBlocked(false)
{
}

AchievementNotificationState::~AchievementNotificationState()
{
}

const TypeId* AchievementNotificationState::StaticType()
{
    static const TypeName s_Name("AchievementNotificationState");
    return &s_Name.id;
}

int AchievementNotificationState::Setup(Achievement* achievement)
{
    // Kept as a plain pointer and read again whenever Show runs, so the achievement must outlive
    // the banner.
    m_Achievement = achievement;
    cGameBase* game = GetGame();
    {
        // The banner comes up over a running hunt, which loads nothing new.
        ScopedLoadingEnabled loading(true);
        m_Anchors.Load("UI/AchievementNotificationState/AchievementNotificationState", 0,
                       game ? game->GetCamera(1) : nullptr, 0);
    }
    SlideTransitionNode* anchor = m_Anchors.FindAnchor(2, 0);
    // Each lookup starts from the node found before it, and a missing one leaves the rest null.
    // Without a panel, Update answers 0 on its first call.
    KestSceneNode* hold = anchor ? anchor->FindChild(TypeId('m', 'a', 'i', 'n'), 0, TypeId('t', 'a', 's', 'n')) : nullptr;
    m_Hold = hold;
    KestSceneNode* panel = hold ? hold->FindChild(TypeId('s', 'l', 'i', 'd'), 0, TypeId('s', 'i', 'o', 'n')) : nullptr;
    m_Panel = panel;
    m_Description = panel ? panel->FindChild(TypeId('d', 'e', 's', 'c'), 0, TypeId('f', 'o', 'n', 't')) : nullptr;
    Show();
    return 1;
}

void AchievementNotificationState::Show()
{
    if (KestSceneNode* hold = m_Hold.Get())
    {
        if (cGameBase* game = GetGame())
            game->GetUISound(cGameBase::kSoundSlideInCounter).Play(0.0f, true);
        // The hold passes both to its panels, holds them once they are in and sends them out.
        SlidePanel(hold, true, true);
        SlidePanel(hold, false, false);
    }
    // The name goes in as an argument, not as the format, so a percent sign in it is shown as
    // text.
    if (m_Description && m_Achievement)
        KestFontHandleBase::SetText(m_Description.Get(), "%s", m_Achievement->GetMissionName());
    m_bBlocks = true;
    m_bBlocked = false;
}

int AchievementNotificationState::Update()
{
    KestSceneNode* panel = m_Panel.Get();
    return panel && !HasPanelArrivedOut(panel) && !m_bBlocked ? 1 : 0;
}

int AchievementNotificationState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        m_bBlocked = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        // After a deactivation the slide resumes and only the flags are restored; a reactivation
        // without one runs Show from the start.
        if (m_bDeactivated)
        {
            m_bBlocked = false;
            m_bBlocks = true;
        }
        else
            Show();
        m_bDeactivated = false;
    }
    return 1;
}
