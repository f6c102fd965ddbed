/*
 * Runs the pause menu as a state that Update polls until the menu has closed. Setup loads the
 * layout, binds its nodes to member handles and slides the panels in; a button release then sets
 * m_Status and calls Close, which starts the slide out. Update returns 1 while the status is open
 * or something still moves, then does the closing work and returns 0. The chosen status therefore
 * has to stay untouched during the slide. The volumes and control method taken in the constructor
 * decide at the end whether the game is saved.
 */
#include "KestGame/GameStates/PauseMenuState.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/ConfirmQuitLevelState.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/Tutorials.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstdio>
#include <cstring>

namespace
{
using ScreenSupport::PlayButtonSound;

const TypeId kAny;
const TypeId kSion('s', 'i', 'o', 'n');
const TypeId kButton('b', 'u', 't', 't');
const TypeId kSprite('s', 'p', 'r', 'i');

ResourceTracker* Tracker()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetResourceTracker() : nullptr;
}

// The audio system's volumes; without one, the settings' (as the game's toggles keep them).
float SfxVolume()
{
    KestAudio* audio = GetSoundHandleAudio();
    GameSettings* settings = GetGameSettings();
    // With neither an audio system nor settings the volume reads 0, which the icons show as off.
    return audio ? audio->GetSfxVolume() : (settings ? settings->m_SfxVolume : 0.0f);
}

float MusicVolume()
{
    KestAudio* audio = GetSoundHandleAudio();
    GameSettings* settings = GetGameSettings();
    return audio ? audio->GetMusicVolume() : (settings ? settings->m_MusicVolume : 0.0f);
}

void PlaySlideSound()
{
    if (cGameBase* game = GetGame())
        game->GetUISound(cGameBase::kSoundSlideSound).Play(0.0f, true);
}

/// The screen width in pixels, read once.
float ScreenWidth()
{
    // A negative width means it has not been read yet. Once read, the value is kept for all later
    // menus.
    static float s_Width = -1.0f;
    if (s_Width < 0.0f)
    {
        EngineCore* engine = GetEngine();
        KestGraphics* graphics = engine && engine->GetGraphics() ? engine->GetGraphics() : GetEngineGraphics();
        // The fallback is returned without being stored, so the next call tries the graphics
        // system again.
        if (!graphics)
            return 460.0f;
        s_Width = float(graphics->GetScreenWidth(0));
    }
    return s_Width;
}
} // namespace

// The volumes are read in the initialiser list, before any button can toggle them, and serve as
// the baseline for SaveIfSettingsChanged.
PauseMenuState::PauseMenuState()
    : GameState("PauseMenu"), m_Anchors(this, 0.3075f, 0.8f), m_Status(kStatusOpen), m_ControlMethodAtOpen(0),
      m_SfxVolumeAtOpen(SfxVolume()), m_MusicVolumeAtOpen(MusicVolume())
{
    if (cGameBase* game = GetGame())
    {
        game->SetRewardPopUpFlag(true);
        m_ControlMethodAtOpen = game->GetControlMethod();
    }
}

PauseMenuState::~PauseMenuState()
{
    if (ResourceTracker* tracker = Tracker())
        tracker->SetLoadingEnabled(false);
    if (cGameBase* game = GetGame())
    {
        game->SetRewardPopUpFlag(false);
        // Pairs with the Pause in Setup: the music stays held through the slide out and resumes
        // when the menu is destroyed.
        game->GetMusicMgr().Resume();
    }
}

const TypeName& PauseMenuState::GetStaticType()
{
    static const TypeName s_Name("PauseMenuState");
    return s_Name;
}

void PauseMenuState::OnLastStrongRelease()
{
    RemoveAllChildren();
    if (ResourceTracker* tracker = Tracker())
        tracker->SetLoadingEnabled(false);
}

int PauseMenuState::Setup()
{
    ResourceTracker* tracker = Tracker();
    // Remembers the loading flag so that Setup leaves it as it was found. The true used without a
    // tracker has no effect, because the restore below is skipped then too.
    const bool loading = tracker ? tracker->IsLoadingEnabled() : true;
    if (tracker)
        tracker->SetLoadingEnabled(true);
    if (cGameBase* game = GetGame())
    {
        game->SetFrontEndPageToOpen(1);
        game->GetMusicMgr().Pause();
    }
    // The order matters: BindButtons searches the anchors that LoadUI has read, and Open slides
    // the panels that BindButtons has stored.
    LoadUI(1);
    BindButtons();
    Open();
    if (tracker)
        tracker->SetLoadingEnabled(loading);
    return 1;
}

void PauseMenuState::LoadUI(int reload)
{
    cGameBase* game = GetGame();
    m_Anchors.Load("UI//PauseScreen//PauseMenu", reload, game ? game->GetCamera(1) : nullptr, 0);
    // The nodes read stand still until played: the whole layout shows, and the binding then
    // pauses what must wait.
    m_Anchors.PlayAnchors();
}

void PauseMenuState::BindButtons()
{
    cGameBase* game = GetGame();
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
        {
            // Zero-filled so that the text calls below get a terminated string even when no level
            // is loaded.
            char levelName[256] = {0};
            if (game && game->GetLevelMgr().GetCurrentLevel())
                game->GetLevelMgr().GetCurrentLevelName(levelName);
            SlideTransitionNode* anchor = m_Anchors.FindAnchor(column, row);
            KestSceneNode* node = anchor ? anchor->FindChild(TypeId('s', 'c', 'n', 'n'), 0, TypeId('s', 'c', 'n', 'n')) : nullptr;
            // A cell without this child is skipped, and its entry in m_Panels is left untouched.
            if (!node)
                continue;
            KestSceneNode* name = node->FindChild(TypeId('n', 'a', 'm', 'e'), 0, kAny);
            if (KestFontHandleBase::AsTextNode(name))
                KestFontHandleBase::SetText(name, "%s", levelName);
            else
            {
                // Without a single name text, the name is fitted over two texts, and both must be
                // text nodes. The limit is the screen width less 20: the fallback width of 460
                // gives 440.
                KestSceneNode* line1 = node->FindChild(TypeId('n', 'a', 'm', '0'), 0, kAny);
                KestSceneNode* line2 = node->FindChild(TypeId('n', 'a', 'm', '1'), 0, kAny);
                if (KestFontHandleBase::AsTextNode(line1) && KestFontHandleBase::AsTextNode(line2))
                    KestFontHandleBase::FitTextToTwoLines(ScreenWidth() - 20.0f, line1, line1, line2, levelName);
            }
            KestSceneNode* levelNumber = node->FindChild(TypeId('l', 'e', 'v', 'n'), 0, kSion);
            m_LevelNumberPanel = levelNumber;
            if (levelNumber)
            {
                int number = 0;
                // The base GetLevelNumber returns false, so the number stays paused unless a
                // derived menu supplies one. Close and Update check for the playing state and so
                // ignore a paused number.
                if (GetLevelNumber(&number))
                {
                    KestFontHandleBase::SetText(levelNumber->FindChild(TypeId('t', 'e', 'x', 't'), 0, kAny), "LEVEL %d",
                                                number);
                    SlidePanel(levelNumber, false, false);
                }
                else
                    levelNumber->Pause();
            }
            KestSceneNode* panel = node->FindChild(TypeId('s', 'l', 'i', 'd'), 0, kSion);
            // Panels are stored row by row: column 2 of row 1 lands at index kColumnCount + 2. A
            // null is stored as well, and the slide loops skip it.
            m_Panels[row * ScreenAlignedNodes::kColumnCount + column] = panel;
            if (!panel)
                continue;
            // The icon handles are written when a panel holds the button, so the two sound buttons
            // may sit in different panels. RefreshSoundIcons then shows one sprite of each pair
            // and hides the other.
            if (KestSceneNode* sfx = panel->FindChild(TypeId('s', 'f', 'x', ' '), 0, kButton))
            {
                m_SfxOn = sfx->FindChild(TypeId('e', 'g', 'r', 'a'), 0, kSprite);
                m_SfxOff = sfx->FindChild(TypeId('d', 'g', 'r', 'a'), 0, kSprite);
            }
            if (KestSceneNode* music = panel->FindChild(TypeId('m', 'u', 's', 'i'), 0, kButton))
            {
                m_MusicOn = music->FindChild(TypeId('e', 'g', 'r', 'a'), 0, kSprite);
                m_MusicOff = music->FindChild(TypeId('d', 'g', 'r', 'a'), 0, kSprite);
            }
        }
    }
}

KestSceneNode* PauseMenuState::GetPanel(int column, int row) const
{
    // Indices outside the grid give null instead of reading past m_Panels. IsTransitioning passes
    // such a null straight on, and IsPanelSliding answers false for it.
    if (column < 0 || column >= ScreenAlignedNodes::kColumnCount || row < 0 || row >= ScreenAlignedNodes::kRowCount)
        return nullptr;
    return m_Panels[row * ScreenAlignedNodes::kColumnCount + column].Get();
}

void PauseMenuState::Open()
{
    // Set before the slide starts, so the panels come in with the current on and off icons.
    RefreshSoundIcons();
    if (SlidePanels(false, false))
        PlaySlideSound();
    m_Status = kStatusOpen;
}

void PauseMenuState::Close()
{
    KestSceneNode* levelNumber = m_LevelNumberPanel.Get();
    // The level number is not part of m_Panels, so SlidePanels does not reach it and it is sent
    // out here. One that was paused for lack of a number is left alone.
    if (levelNumber && levelNumber->GetState() == kSceneNodePlaying)
        SlidePanel(levelNumber, true, false);
    PlaySlideSound();
    SlidePanels(true, false);
}

bool PauseMenuState::SlidePanels(bool out, bool immediate)
{
    bool found = false;
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        // Slides columns 0 to 2, the same range that IsTransitioning checks. Keep the two loops in
        // step: a panel slid here but not checked there could still be moving when Update finishes
        // the menu.
        for (int column = 0; column < 3; ++column)
        {
            KestSceneNode* panel = GetPanel(column, row);
            if (!panel)
                continue;
            SlidePanel(panel, out, immediate);
            found = true;
        }
    }
    // Tells whether a panel was found, not whether one is moving; Open uses it to stay silent with
    // an empty layout.
    return found;
}

bool PauseMenuState::IsTransitioning()
{
    for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
    {
        for (int column = 0; column < 3; ++column)
        {
            if (IsPanelSliding(GetPanel(column, row)))
                return true;
        }
    }
    return false;
}

bool PauseMenuState::IsInputAllowed()
{
    return !IsTransitioning() && m_bActive;
}

void PauseMenuState::RefreshSoundIcons()
{
    // Any volume other than zero counts as on, so 0.1 shows the same icon as 1.0.
    const bool sfx = SfxVolume() != 0.0f;
    const bool music = MusicVolume() != 0.0f;
    if (m_SfxOn)
        KestSceneNode::SetVisible(m_SfxOn.Get(), sfx);
    if (m_SfxOff)
        KestSceneNode::SetVisible(m_SfxOff.Get(), !sfx);
    if (m_MusicOn)
        KestSceneNode::SetVisible(m_MusicOn.Get(), music);
    if (m_MusicOff)
        KestSceneNode::SetVisible(m_MusicOff.Get(), !music);
}

void PauseMenuState::OnControlToggle()
{
    PlayButtonSound();
    if (cGameBase* game = GetGame())
        game->NextControlMethod(0);
}

void PauseMenuState::RefreshControlMethodText()
{
    cGameBase* game = GetGame();
    if (m_ControlMethodText && game)
    {
        // A null name is replaced before it reaches the "%s" format, which needs a valid string.
        const char* name = game->GetControlMethodName();
        KestFontHandleBase::SetText(m_ControlMethodText.Get(), "%s", name ? name : "");
    }
}

void PauseMenuState::RestoreProgressOnHome()
{
    cGameBase* game = GetGame();
    if (MissionManager* missions = game ? game->GetMissionManager() : nullptr)
        missions->RestoreActiveProgress();
}

// Does the same as going home, but is virtual on its own so that a derived menu can treat a retry
// differently.
void PauseMenuState::RestoreProgressOnRetry()
{
    RestoreProgressOnHome();
}

// Static with a void pointer because the confirmation pop-up calls it back with the argument given
// to its Setup. It takes the same steps as the home button, apart from the button sound.
void PauseMenuState::OnQuitConfirmed(void* menu)
{
    PauseMenuState* self = static_cast<PauseMenuState*>(menu);
    if (!self)
        return;
    self->RestoreProgressOnHome();
    self->m_Status = kStatusHome;
    self->LogDecision("Pause Menu", "Home");
    self->Close();
}

int PauseMenuState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    static const TypeName s_ControlRefresh("ControlRefresh");
    // Tested before the filter and the input conditions, so the text is updated even while the
    // menu slides or is inactive.
    if (*message == s_ControlRefresh.id)
    {
        RefreshControlMethodText();
        return 1;
    }
    if (IsStateMessageFiltered(this, sender, message))
        return 1;
    // Refusing releases during a slide keeps a second press from replacing the status while the
    // menu is closing. Returning 0 reports the message as not handled.
    if (IsTransitioning() || !m_bActive || *message != ButtonReleaseMessageId() || !sender)
        return 0;
    cGameBase* game = GetGame();
    const TypeId& button = *sender;
    if (button == TypeId('s', 'f', 'x', ' '))
    {
        PlayButtonSound();
        if (game)
            game->ToggleSfx();
        // The icons are drawn from the volumes, so they have to be refreshed after the toggle.
        RefreshSoundIcons();
    }
    else if (button == TypeId('m', 'u', 's', 'i'))
    {
        PlayButtonSound();
        if (game)
            game->ToggleMusic();
        RefreshSoundIcons();
    }
    else if (button == TypeId('c', 't', 'o', 'g'))
        OnControlToggle();
    else if (button == TypeId('c', 'c', 'r', 'p'))
    {
        PlayButtonSound();
        // The status is kept through the slide out; Update reads it when the panels have stopped
        // and then pushes the tutorials.
        m_Status = kStatusControls;
        LogDecision("Pause Menu", "Configure Controls");
        Close();
    }
    else if (button == TypeId('h', 'o', 'm', 'e'))
    {
        PlayButtonSound();
        RestoreProgressOnHome();
        m_Status = kStatusHome;
        LogDecision("Pause Menu", "Home");
        Close();
    }
    else if (button == TypeId('s', 'h', 'o', 'p'))
    {
    }
    else if (button == TypeId('r', 'e', 't', 'r'))
    {
        PlayButtonSound();
        // A refused retry leaves the status open and the menu in place, yet the press is still
        // logged and reported as handled.
        if (CanRetry())
        {
            RestoreProgressOnRetry();
            m_Status = kStatusRetry;
            Close();
        }
        LogDecision("Pause Menu", "Retry");
    }
    else if (button == TypeId('q', 'u', 'i', 't'))
    {
        PlayButtonSound();
        ConfirmQuitLevelState* confirm = new ConfirmQuitLevelState();
        // The pop-up gets this menu as a plain pointer that holds no reference, so the menu must
        // still exist when the answer comes. It does not close here: the status stays open until
        // OnQuitConfirmed runs.
        confirm->Setup(&PauseMenuState::OnQuitConfirmed, this);
        if (game)
            game->PushState(confirm, kPlaceAbove, this);
        else
            delete confirm;
        LogDecision("Pause Menu", "Quit Confirm");
    }
    else if (button == TypeId('p', 'l', 'a', 'y'))
    {
        PlayButtonSound();
        m_Status = kStatusPlay;
        LogDecision("Pause Menu", "Play");
        Close();
    }
    else
        return 0;
    return 1;
}

void PauseMenuState::PollControlMethod()
{
    cGameBase* game = GetGame();
    // Without a game the method is taken as gesture, which needs no polling.
    const int method = game ? game->GetControlMethod() : kControlGesture;
    if (method == kControlGesture)
        return;
    if (method == kControlVirtualPad)
        PollVirtualPad();
    else if (method == kControlJoystick)
        PollJoystick();
    else
        KestLog(1, "Control Method not supported!");
}

void PauseMenuState::PollJoystick()
{
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr;
    VirtualControlSystem* controls = hud ? hud->GetControlSystem() : nullptr;
    // Any missing link in the chain from the game to the controls leaves this pointer null, so one
    // test covers them all. A press then does what the play button does.
    if (!controls || !controls->GetDevice().IsButtonPressed(7, 1))
        return;
    PlayButtonSound();
    m_Status = kStatusPlay;
    LogDecision("Pause Menu", "Play");
    Close();
}

void PauseMenuState::PushControlsTutorial(World* world)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    TutorialState* tutorial = new TutorialState();
    tutorial->Setup("Tutorials/Controls", "Tutorials/DefaultFrameMini", 0);
    // Placed relative to the World and not to this menu, because the menu returns 0 from the same
    // Update.
    game->PushState(tutorial, kPlaceAbove, world);
}

int PauseMenuState::Update()
{
    const bool transitioning = IsTransitioning();
    KestSceneNode* levelNumber = m_LevelNumberPanel.Get();
    // IsTransitioning does not cover the level number, so its slide is checked separately.
    const bool levelNumberSliding = levelNumber && levelNumber->GetState() == kSceneNodePlaying && IsPanelSliding(levelNumber);
    // After a press on play, for example, the status is 2 and this returns 1 until the last slide
    // ends; the next call passes on to the closing work. With the status still open, a menu at
    // rest stays alive.
    if (transitioning || levelNumberSliding || m_Status == kStatusOpen)
    {
        PollControlMethod();
        return 1;
    }
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    if (m_Status == kStatusControls && world)
    {
        PushControlsTutorial(world);
        if (HUD* hud = world->GetCurrentLevelHUD())
            hud->Pause();
    }
    // Reached for each choice that closes the menu, so a changed volume is saved on a retry or on
    // going home too.
    SaveIfSettingsChanged();
    return 0;
}

void PauseMenuState::SaveIfSettingsChanged()
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    // Compares with the values at opening, so a setting that was changed and put back to the same
    // value causes no save.
    if (SfxVolume() != m_SfxVolumeAtOpen || MusicVolume() != m_MusicVolumeAtOpen ||
        game->GetControlMethod() != m_ControlMethodAtOpen)
        game->SaveGame();
}
