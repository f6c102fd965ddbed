/*
 * Extends the framework's pause menu with the hunt's contract, sound labels and control schemes.
 * Loading, binding, opening and updating run the base version first and then add their own part.
 * LoadUI finds the contract page, BindButtons looks up the nodes under it and fills the contract
 * pane and the banner, and Open shuts three button containers and starts a small state machine,
 * which Update steps each frame until the containers are open. The contract comes from the mission
 * manager's current group, the control scheme from the running story level.
 */
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

using ScreenSupport::Child;
using ScreenSupport::SetPlaying;

namespace
{
const TypeId kButton('b', 'u', 't', 't');
const TypeId kSprite('s', 'p', 'r', 'i');
const TypeId kText('t', 'e', 'x', 't');

/// The volume the toggles show: the audio system's, else the settings' (as the game keeps them).
float Volume(bool music)
{
    // The audio system's value wins whenever there is one; with neither audio nor settings the
    // volume counts as 0, so the labels read OFF.
    if (KestAudio* audio = GetSoundHandleAudio())
        return music ? audio->GetMusicVolume() : audio->GetSfxVolume();
    GameSettings* settings = GetGameSettings();
    return settings ? (music ? settings->m_MusicVolume : settings->m_SfxVolume) : 0.0f;
}

GameState* CreateScreen(const char* tag, const char* argument)
{
    (void)argument;
    // The menu is made from the pause-menu registry, not the general game-state one, so it depends
    // on the first registration in RegisterType.
    PauseMenuState* menu =
        NodeTypeRegistry<PauseMenuState>::Instance().Create(tag, *DabbetHunterPauseMenuState::StaticType());
    if (!menu)
    {
        LogError("DabbetHunterPauseMenuState: not registered");
        return nullptr;
    }
    // The screen is handed back already set up; callers of the registered function need not call
    // Setup themselves.
    menu->Setup();
    return menu;
}
} // namespace

const TypeName& DabbetHunterPauseMenuState::StaticTypeName()
{
    static const TypeName s_Name("DabbetHunterPauseMenuState");
    return s_Name;
}

bool DabbetHunterPauseMenuState::RegisterType()
{
    bool all = RegisterNodeType<DabbetHunterPauseMenuState, PauseMenuState>(*StaticType());
    // The call stands before "&& all" so that it runs even when the registration above it failed.
    all = RegisterSceneNodeType<DabbetHunterPauseMenuState>(*StaticType()) && all;
    return RegisterGameScreen(*StaticType(), &CreateScreen) && all;
}

// Starting in the over state keeps the strip still if an update comes before Open.
DabbetHunterPauseMenuState::DabbetHunterPauseMenuState() : m_StripState(kStripOver), m_StripTimer(0.0f)
{
}

DabbetHunterPauseMenuState::~DabbetHunterPauseMenuState()
{
}

DabbetHunterStory* DabbetHunterPauseMenuState::CurrentStory()
{
    // The level is looked up on each call and not kept, so a change of level cannot leave the menu
    // with an old pointer.
    cGameBase* game = GetGame();
    return game ? NodeCast<DabbetHunterStory>(game->GetLevelMgr().GetCurrentLevel()) : nullptr;
}

void DabbetHunterPauseMenuState::LoadUI(int reload)
{
    PauseMenuState::LoadUI(reload);
    // The page is searched for after the base call, since it hangs under an anchor of the loaded
    // layout. BindButtons and the slides work on this node.
    m_ContractPage = Child(m_Anchors.FindAnchor(2, 1), TypeId('s', 'c', 'n', 'n'), *PanelSizeTransitionNode::StaticType());
}

void DabbetHunterPauseMenuState::BindButtons()
{
    PauseMenuState::BindButtons();
    KestSceneNode* page = m_ContractPage.Get();

    // The sound, music and control buttons share one parent under the contract page; a button the
    // layout lacks leaves its members as they were.
    KestSceneNode* buttons = Child(Child(page, TypeId('a', 'u', 'd', 'i')), kButton);
    if (KestSceneNode* sfx = Child(buttons, TypeId('s', 'f', 'x', ' ')))
    {
        m_SfxOn = Child(sfx, TypeId('s', 'e', 'n', 'a'), kSprite);
        m_SfxOff = Child(sfx, TypeId('s', 'd', 'i', 's'), kSprite);
        m_Spare[0] = Child(sfx, kText);
    }
    if (KestSceneNode* music = Child(buttons, TypeId('m', 'u', 's', 'i')))
    {
        m_MusicOn = Child(music, TypeId('m', 'e', 'n', 'a'), kSprite);
        m_MusicOff = Child(music, TypeId('m', 'd', 'i', 's'), kSprite);
        m_Spare[1] = Child(music, kText);
    }
    m_ControlMethodText = Child(Child(buttons, TypeId('c', 't', 'o', 'g')), kText);

    m_ContractNode = Child(page, TypeId('k', 'i', 'l', 'l'));
    if (m_ContractNode)
    {
        // Bind comes before Fill, as the pane writes into the nodes it has been bound to.
        m_ContractPane.Bind(m_ContractNode.Get());
        m_ContractPane.Fill(DabbetHunterContractPane::kModePauseMenu);
    }

    if (KestSceneNode* banner = Child(page, TypeId('m', 'd', 'e', 't'), *SlideTransitionNode::StaticType()))
    {
        m_NotAchieved = Child(banner, TypeId('u', 'n', 'a', 'c'));
        m_Achieved = Child(banner, TypeId('a', 'c', 'h', 'i'));
        m_BannerIcon = Child(banner, TypeId('i', 'c', 'o', 'n'));
        m_BannerTitle = Child(banner, TypeId('t', 'i', 't', 'l'));
        m_BannerTarget = Child(banner, TypeId('t', 'a', 'r', 'g'));
        m_BannerLine0 = Child(banner, TypeId('d', 'e', 's', '0'));
        m_BannerLine1 = Child(banner, TypeId('d', 'e', 's', '1'));
        FillBanner();
    }

    // The three containers sit in the bottom panel, not on the contract page; Open shuts them and
    // UpdateStrip opens them one step after another.
    KestSceneNode* bottom = GetPanel(2, 2);
    const TypeId& size = *PanelSizeTransitionNode::StaticType();
    m_HomeContainer = Child(bottom, TypeId('h', 'o', 'm', 'e'), size);
    m_PlayContainer = Child(bottom, TypeId('p', 'l', 'a', 'y'), size);
    m_RetryContainer = Child(bottom, TypeId('r', 'e', 't', 'r'), size);

    // The menu draws through the overlay camera, after the world, its creatures and the HUD,
    // so that nothing of the paused hunt shows through it (the contract's icons included).
    m_Anchors.SetRenderLayerRecursive(kMenuRenderLayer);
}

void DabbetHunterPauseMenuState::FillBanner()
{
    // Icon and target start switched off and come back together only when the contract has an icon
    // path; without a contract the function ends here and they stay off.
    SetPlaying(m_BannerIcon.Get(), false);
    SetPlaying(m_BannerTarget.Get(), false);
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* group = missions ? missions->GetCurrentGroup() : nullptr;
    Achievement* contract = group ? group->GetActiveAchievement(0) : nullptr;
    if (!contract)
        return;
    SetPlaying(m_Achieved.Get(), false);
    SetPlaying(m_NotAchieved.Get(), true);
    const char* icon = contract->GetMissionIconPath();
    if (icon && icon[0] && m_BannerIcon)
    {
        SetSpriteSheet(m_BannerIcon.Get(), icon);
        SetPlaying(m_BannerIcon.Get(), true);
        SetPlaying(m_BannerTarget.Get(), true);
    }
    if (m_BannerTitle)
        KestFontHandleBase::SetText(m_BannerTitle.Get(), "%s", contract->GetMissionCategory());
    // The name is fitted to the width and split over the two description lines; the first line's
    // node is also passed as the one to measure with.
    if (m_BannerLine0)
        KestFontHandleBase::FitTextToTwoLines(kBannerTextWidth, m_BannerLine0.Get(), m_BannerLine0.Get(),
                                              m_BannerLine1.Get(), contract->GetMissionName());
}

void DabbetHunterPauseMenuState::ShowHudPauseButton(bool shown)
{
    // Without a hunt HUD or without its pause panel there is nothing to show or hide, and the call
    // does nothing.
    DabbetHunterHUD* hud = HudWidget::FindHuntHud();
    if (SlideTransitionNode* panel = hud ? hud->GetPausePanel() : nullptr)
        KestSceneNode::SetVisible(panel, shown);
}

void DabbetHunterPauseMenuState::Open()
{
    PauseMenuState::Open();
    // The HUD's pause button does nothing while the hunt is paused: it is not drawn while the
    // menu is up (the HUD stands still under the menu, so it is hidden rather than slid out),
    // and shows again when the menu has gone (Update).
    ShowHudPauseButton(false);
    // The scheme's name is read again at each opening, so it matches the level's present setting.
    RefreshControlMethodText();
    // The containers are put away at once, without a slide, so that the strip can bring them in
    // later; a container left open here would have no opening to show.
    SlidePanel(m_HomeContainer.Get(), true, true);
    SlidePanel(m_PlayContainer.Get(), true, true);
    SlidePanel(m_RetryContainer.Get(), true, true);
    // State and timer are reset together: a timer left over from an earlier opening would end the
    // first wait too soon.
    m_StripState = kStripShowRows;
    m_StripTimer = 0.0f;
}

bool DabbetHunterPauseMenuState::IsTransitioning()
{
    // The contract page slides on its own, outside the base's panels, so its movement has to be
    // counted here too.
    return PauseMenuState::IsTransitioning() || IsPanelSliding(m_ContractPage.Get());
}

bool DabbetHunterPauseMenuState::SlidePanels(bool out, bool immediate)
{
    const bool found = PauseMenuState::SlidePanels(out, immediate);
    KestSceneNode* page = m_ContractPage.Get();
    SlidePanel(page, out, immediate);
    // The bottom panel always jumps to its place, whatever the caller asked for; the movement seen
    // there is that of the containers inside it.
    SlidePanel(GetPanel(2, 2), out, true);
    // Having a contract page is enough for success, even if the base found no panel to slide.
    return page ? true : found;
}

void DabbetHunterPauseMenuState::RefreshSoundIcons()
{
    PauseMenuState::RefreshSoundIcons();
    // Only a volume of exactly 0 reads as OFF; 0.05, for instance, still shows "SFX ON".
    if (m_Spare[0])
        KestFontHandleBase::SetText(m_Spare[0].Get(), "%s", Volume(false) != 0.0f ? "SFX ON" : "SFX OFF");
    if (m_Spare[1])
        KestFontHandleBase::SetText(m_Spare[1].Get(), "%s", Volume(true) != 0.0f ? "MUSIC ON" : "MUSIC OFF");
}

void DabbetHunterPauseMenuState::OnControlToggle()
{
    DabbetHunterStory* story = CurrentStory();
    if (!story)
        return;
    // The new scheme is stored in the level itself, so it holds for the hunt after the menu
    // closes; the text is refreshed from there.
    story->SetControlScheme((story->GetControlScheme() + 1) % kHuntControlSchemeCount);
    RefreshControlMethodText();
}

void DabbetHunterPauseMenuState::RefreshControlMethodText()
{
    DabbetHunterStory* story = CurrentStory();
    if (!m_ControlMethodText || !story)
        return;
    const char* name = HuntControlSchemeName(story->GetControlScheme());
    // A scheme without a name clears the text, so the name of the previous scheme does not stay on
    // screen.
    KestFontHandleBase::SetText(m_ControlMethodText.Get(), "%s", name ? name : "");
}

int DabbetHunterPauseMenuState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // The null checks come first because both ids are dereferenced after them. The progress is
    // restored before the base sees the message, so that whatever it does on a retry starts from
    // the restored values.
    if (sender && message && IsInputAllowed() && *message == ButtonReleaseMessageId() &&
        *sender == TypeId('r', 'e', 't', 'r'))
    {
        cGameBase* game = GetGame();
        if (MissionManager* missions = game ? game->GetMissionManager() : nullptr)
            missions->RestoreActiveProgress();  // the current group and "Persistent"
    }
    return PauseMenuState::HandleMessage(sender, message);
}

int DabbetHunterPauseMenuState::Update()
{
    // A result of 0 means the menu has gone: the HUD's pause button, hidden by Open, comes back,
    // and the strip and the pane are left alone.
    if (PauseMenuState::Update() == 0)
    {
        ShowHudPauseButton(true);
        return 0;
    }
    // The strip runs before the pane's update, so rows it finishes in this frame are already
    // picked up by the pane in the same frame.
    UpdateStrip();
    // Opens the finished rows in turn, each with its mark.
    m_ContractPane.Update(GetStateFrameSeconds());
    return 1;
}

void DabbetHunterPauseMenuState::UpdateStrip()
{
    // The timer grows in every state, but only its checks below matter. At a steady 60 frames a
    // second the rows finish on the 8th update (0.133 s), the play container opens on the 9th, and
    // home and retry open on the 13th, four frames (0.067 s) later.
    m_StripTimer += GetStateFrameSeconds();
    switch (m_StripState)
    {
    case kStripShowRows:
        if (m_StripTimer >= kRowsDelay)
        {
            // The rows show their current values at once: started, then every used row finished.
            m_ContractPane.StartAnimation();
            for (int row = 0; row < DabbetHunterContractPane::kRowCount; ++row)
            {
                // Rows the contract does not use are skipped, so only those in use are marked
                // finished.
                if (m_ContractPane.GetRow(row).IsPresent())
                    m_ContractPane.GetRow(row).Finish();
            }
            // The timer is not reset here; the next state opens the play container without
            // waiting.
            m_StripState = kStripOpenPlay;
        }
        break;
    case kStripOpenPlay:
        if (m_PlayContainer)
        {
            SlidePanel(m_PlayContainer.Get(), false, false);
            // The wait before the last step is counted from the moment the play container starts
            // to open.
            m_StripTimer = 0.0f;
            m_StripState = kStripEnding;
        }
        else if (m_StripTimer >= kStripStepSeconds)
            m_StripState = kStripEnding;
        break;
    case kStripEnding:
        // When there is no play container the timer still holds the first wait, at least 0.125 s,
        // so this test passes on the next update and the other two open without a further pause.
        if (m_StripTimer >= kStripStepSeconds)
        {
            // The ways out of the hunt follow the way back into it.
            SlidePanel(m_HomeContainer.Get(), false, false);
            SlidePanel(m_RetryContainer.Get(), false, false);
            // From here on nothing moves until Open starts the strip again.
            m_StripState = kStripOver;
        }
        break;
    default:
        break;
    }
}
