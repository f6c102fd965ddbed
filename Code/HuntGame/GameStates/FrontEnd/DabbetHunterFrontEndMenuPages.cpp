/*
 * Runs the title menu, settings and extras pages of the front end, with the sound sprites that the
 * last two share. Each constructor hangs an anchor grid under the page, loads a layout into it and
 * looks up the nodes to drive; OnEnter then resets what belongs to one visit. HandleMessage turns
 * button ids into actions and passes every message on to the base page. Sound buttons go through
 * the game's toggles, and the sprites are refreshed from the volume read back afterwards. The
 * title menu and extras also follow running transitions in Update, where extras closes itself once
 * its panel is out.
 */
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "KestGame/GameStates/ProgressScreen.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "Platform/PlatformContentPlacements.h"

namespace
{
using ScreenSupport::Child;
using ScreenSupport::SetPlaying;

const TypeId kAny;
const TypeId kPlainNode('s', 'c', 'n', 'n');
const TypeId kButtonType('b', 'u', 't', 't');
const TypeId kPanelType('s', 'u', 'd', 'n');
const TypeId kSlideType('s', 'i', 'o', 'n');
const TypeId kGridType('g', 'r', 'i', 'd');

const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kTrophies('t', 'r', 'o', 'p');
const TypeId kExtras('e', 'x', 't', 'r');
const TypeId kSettingsButton('s', 'e', 't', 't');
const TypeId kMakerSite('m', 'k', 's', 'i');
const TypeId kPublisherGames('p', 'b', 'g', 's');
const TypeId kPublisherMain('p', 'b', 'm', 's');
const TypeId kSfx('s', 'f', 'x', ' ');
const TypeId kMusic('m', 'u', 's', 'i');
const TypeId kDone('d', 'o', 'n', 'e');
const TypeId kWeapons('w', 'e', 'a', 'p');
const TypeId kGameCenter('g', 'c', 'e', 'n');
const TypeId kClose('c', 'l', 'o', 's');
const TypeId kCloseButton('w', 'c', 'l', 'o');

/// The layout's share of the loading bar, while a loading screen shows.
void ReportLoadingProgress(float fraction)
{
    cGameBase* game = GetGame();
    // Without a loading screen the fraction is dropped, so a page can also be built while none
    // shows.
    if (LoadingScreen* screen = FindProgressScreen(game))
        screen->SetProgress(fraction);
}

void LoadLayout(ScreenAlignedNodes& anchors, const char* base)
{
    anchors.Load(base, 0, ScreenSupport::HudCamera(), 0);
}

/// The audio system's volume; without one, the game settings' (as the game's toggles keep it).
float CurrentVolume(bool music)
{
    if (KestAudio* audio = GetSoundHandleAudio())
        return music ? audio->GetMusicVolume() : audio->GetSfxVolume();
    GameSettings* settings = GetGameSettings();
    // With neither audio system nor settings the volume is 0, which the sprites show as "off".
    return settings ? (music ? settings->m_MusicVolume : settings->m_SfxVolume) : 0.0f;
}

// The result tells whether the id is a link, not whether the page opened: a failed opening is
// logged and still returns true.
bool OpenWebAddress(const TypeId& buttonId)
{
    const char* address = GetFrontEndWebAddress(buttonId);
    if (!address)
        return false;
    KestOnline* online = GetStateOnline();
    if (!online || !online->OpenURL(address))
        KestLog(3, "Front end: could not open %s", address);
    return true;
}

// Plain functions, because AllSlideNodes takes its test as a function pointer with this signature.
bool IsSlideOut(SlideTransitionNode* node)
{
    return node->IsOut();
}

bool IsSlideIn(SlideTransitionNode* node)
{
    return node->IsIn();
}
}  // namespace

// Compares the id with each known link button in turn. The addresses are string literals, so the
// caller has nothing to free.
const char* GetFrontEndWebAddress(const TypeId& buttonId)
{
    if (buttonId == kMakerSite)
        return "https://www.kestgames.com";
    if (buttonId == kPublisherGames)
        return "https://www.dabbetgames.com/games";
    if (buttonId == kPublisherMain)
        return "https://www.dabbetgames.com";
    return nullptr;
}

// ---------------------------------------------------------------------------
// FrontEndSoundSprites
// ---------------------------------------------------------------------------

void FrontEndSoundSprites::Bind(KestSceneNode* parent)
{
    KestSceneNode* audio = Child(parent, TypeId('a', 'u', 'd', 'i'), kPlainNode);
    KestSceneNode* buttons = Child(audio, TypeId('b', 'u', 't', 't'), kPlainNode);
    KestSceneNode* sfx = Child(buttons, kSfx, kButtonType);
    KestSceneNode* music = Child(buttons, kMusic, kButtonType);
    m_SfxOn = Child(sfx, TypeId('s', 'e', 'n', 'a'), kAny);
    m_SfxOff = Child(sfx, TypeId('s', 'd', 'i', 's'), kAny);
    m_MusicOn = Child(music, TypeId('m', 'e', 'n', 'a'), kAny);
    m_MusicOff = Child(music, TypeId('m', 'd', 'i', 's'), kAny);
}

void FrontEndSoundSprites::Refresh()
{
    // Any volume above 0 counts as on, so 0.1 plays the "on" sprite and stops the "off" one. Each
    // pair gets opposite states and never plays together.
    const bool sfx = CurrentVolume(false) > 0.0f;
    const bool music = CurrentVolume(true) > 0.0f;
    SetPlaying(m_SfxOn.Get(), sfx);
    SetPlaying(m_SfxOff.Get(), !sfx);
    SetPlaying(m_MusicOn.Get(), music);
    SetPlaying(m_MusicOff.Get(), !music);
}

// ---------------------------------------------------------------------------
// Title menu
// ---------------------------------------------------------------------------

DabbetHunterFrontEndPageMainMenu::DabbetHunterFrontEndPageMainMenu(FrontEndPageContext* context)
    : FrontEndPageBase(context), m_Anchors(this, 0.3075f, 0.8f), m_StayPlayingCountdown(0), m_InputFromFrame(1),
      m_bContentRequested(false)
{
    m_Anchors.SetParent(this);
    LoadLayout(m_Anchors, "UI//FrontEnd//Pages//MainMenu");
    ReportLoadingProgress(0.22f);
    KestSceneNode* slide = Child(m_Anchors.FindAnchor(2, 2), TypeId('s', 'l', 'i', 'd'), kSlideType);
    // Only a node that really is a slide transition joins the list. The list may stay empty, and
    // the methods below have to work with that.
    if (SlideTransitionNode* node = NodeCast<SlideTransitionNode>(slide))
        m_SlideNodes.push_back(KestWeakRef<SlideTransitionNode>(node));
}

DabbetHunterFrontEndPageMainMenu::~DabbetHunterFrontEndPageMainMenu()
{
    // m_Anchors is a member and is destroyed before the base part of the page, so it leaves the
    // page's node tree here, while both still exist.
    m_Anchors.SetParent(nullptr);
}

bool DabbetHunterFrontEndPageMainMenu::AllSlideNodes(bool (*test)(SlideTransitionNode*)) const
{
    // Nodes that are gone are skipped, so an empty list, or one whose nodes have all gone, passes
    // every test. Update relies on this to request content in a layout without slides.
    for (const KestWeakRef<SlideTransitionNode>& node : m_SlideNodes)
    {
        if (node && !test(node.Get()))
            return false;
    }
    return true;
}

void DabbetHunterFrontEndPageMainMenu::SlideAll(int direction, int instant)
{
    for (KestWeakRef<SlideTransitionNode>& node : m_SlideNodes)
    {
        if (node)
            node->Start(direction, instant);
    }
}

void DabbetHunterFrontEndPageMainMenu::OnEnter()
{
    // Only starts the loading; Update watches the placement and asks for its content once it is
    // ready.
    GetKestContentService().PreloadContent(GetPlacementName());
    m_bContentRequested = false;
    m_Anchors.PlayAnchors();
    // An instant start, unlike the animated return in Update: the panels may still be out from the
    // last visit to the extras page.
    SlideAll(TransitionNode::kDirectionIn, 1);
    // Entered in frame 100, the menu takes presses from frame 101 on, so a press handled in the
    // entry frame has no effect here.
    m_InputFromFrame = ScreenSupport::EngineFrame() + 1;
}

void DabbetHunterFrontEndPageMainMenu::Update()
{
    // While the page is inactive nothing below moves on, the stay-playing countdown included.
    if (!IsActive())
        return;
    // Brings the panels back after the 'extr' button sent them out. The empty check is needed
    // because AllSlideNodes is true for an empty list.
    if (!m_SlideNodes.empty() && AllSlideNodes(&IsSlideOut))
        SlideAll(TransitionNode::kDirectionIn, 0);
    // Set to 2 by a button, this reads 1 after one active update and 0 after the next, when
    // StaysPlayingWhenCovered turns false.
    if (m_StayPlayingCountdown > 0)
        --m_StayPlayingCountdown;
    PlatformContentPlacements& content = GetKestContentService();
    // Waits until the slides have come to rest and the placement is ready. The flag allows one
    // request per entry; OnEnter clears it.
    if (!m_bContentRequested && AllSlideNodes(&IsSlideIn) &&
        content.GetPlacementState(GetPlacementName()) == KestContentService::kPlacementReady)
    {
        content.RequestContent(GetPlacementName());
        m_bContentRequested = true;
    }
}

void DabbetHunterFrontEndPageMainMenu::StartFirstPlay()
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    AchievementGroup* theme = missions ? missions->FindGroup("Theme 0") : nullptr;
    AchievementGroup* series = theme ? theme->FindSubGroup("Hunting Series") : nullptr;
    // One completed achievement in the series is enough to count as an experienced player: nothing
    // is started and the caller just opens the theme select.
    if (series && series->CountCompletedAchievements() > 0)
        return;
    // Made current before CanStartSelectedHunt is asked and the hunt is started. If the series was
    // not found, the current group stays as it was.
    if (missions && series)
        missions->SetCurrentGroup(series);
    // Without a level to start, the energy stays and the theme select opens alone.
    if (!CanStartSelectedHunt())
        return;
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    // A refill is used only from a stock of 10 upwards. With 9 the hunt starts and the stock is
    // left alone.
    if (inventory && inventory->GetEnergyRefills() >= 10)
        inventory->UseEnergyRefill();
    StartSelectedHunt(this);
}

int DabbetHunterFrontEndPageMainMenu::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // The frame is tested first, so during the entry frame TakeButtonPress is not even called.
    if (ScreenSupport::EngineFrame() >= m_InputFromFrame && TakeButtonPress(sender, message))
    {
        if (*sender == kPlay)
        {
            // The theme select is requested after this in every case, whether or not a hunt was
            // started.
            StartFirstPlay();
            RequestPage(kPageThemeSelect);
        }
        else if (*sender == kTrophies)
            RequestPage(kPageAchievementsLocal);
        else if (*sender == kExtras)
        {
            // The extras page covers this one. The countdown keeps the menu playing for the first
            // updates, so that the slide-out started below can be seen to move.
            m_StayPlayingCountdown = 2;
            SlideAll(TransitionNode::kDirectionOut, 0);
            RequestPage(kPageExtras);
        }
        else if (*sender == kSettingsButton)
        {
            // The same short overlap as for the extras, but the panels stay in place.
            m_StayPlayingCountdown = 2;
            RequestPage(kPageSettings);
        }
        else
            OpenWebAddress(*sender);
    }
    return FrontEndPageBase::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

DabbetHunterFrontEndPageSettings::DabbetHunterFrontEndPageSettings(FrontEndPageContext* context)
    : FrontEndPageBase(context), m_Anchors(this, 0.3075f, 0.8f), m_SfxVolumeAtEntry(0.0f), m_MusicVolumeAtEntry(0.0f)
{
    m_Anchors.SetParent(this);
    LoadLayout(m_Anchors, "UI//FrontEnd//Pages//Settings");
    ReportLoadingProgress(0.44f);
    // Has to come after LoadLayout, since the sprites are looked up among the nodes of the loaded
    // layout.
    m_Sprites.Bind(Child(m_Anchors.FindAnchor(2, 1), kPlainNode, kPanelType));
}

DabbetHunterFrontEndPageSettings::~DabbetHunterFrontEndPageSettings()
{
    // Detached while the page still exists, as in the title menu's destructor.
    m_Anchors.SetParent(nullptr);
}

void DabbetHunterFrontEndPageSettings::OnEnter()
{
    m_Anchors.PlayAnchors();
    m_Sprites.Refresh();
    // Taken on every entry, so 'done' compares with the start of this visit and not of an earlier
    // one.
    m_SfxVolumeAtEntry = CurrentVolume(false);
    m_MusicVolumeAtEntry = CurrentVolume(true);
}

int DabbetHunterFrontEndPageSettings::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (TakeButtonPress(sender, message))
    {
        // The game's toggles set the audio system's volume and the game settings' together, so
        // that the choice is saved and holds at the next start.
        cGameBase* game = GetGame();
        if (*sender == kSfx || *sender == kMusic)
        {
            // Without a game the press is only logged; the sprites are refreshed all the same and
            // keep showing the current volume.
            if (!game)
                LogError("Settings page: no game to switch the sound");
            else if (*sender == kMusic)
                game->ToggleMusic();
            else
                game->ToggleSfx();
            m_Sprites.Refresh();
        }
        else if (*sender == kDone)
        {
            // Compares values, not presses: a sound switched off and back to its entry volume
            // counts as unchanged and nothing is saved.
            if (game && (CurrentVolume(false) != m_SfxVolumeAtEntry || CurrentVolume(true) != m_MusicVolumeAtEntry))
                game->SaveGame();
            // The page closes whether or not there was something to save.
            Close(0);
        }
        else if (*sender == kWeapons)
            RequestPage(kPageUpdateFiles);
    }
    return FrontEndPageBase::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// Extras
// ---------------------------------------------------------------------------

DabbetHunterFrontEndPageExtras::DabbetHunterFrontEndPageExtras(FrontEndPageContext* context)
    : FrontEndPageBase(context), m_Anchors(this, 0.3075f, 0.8f)
{
    m_Anchors.SetParent(this);
    LoadLayout(m_Anchors, "UI//FrontEnd//Pages//Extras");
    PanelSizeTransitionNode* panel =
        NodeCast<PanelSizeTransitionNode>(Child(m_Anchors.FindAnchor(2, 1), kPlainNode, kPanelType));
    // Stored before the null check. Without a panel the lookups below are skipped and the weak
    // references stay empty, which is why the other methods test the panel before using it.
    m_Panel = panel;
    if (!panel)
        return;
    // The slots matter to OnEnter: 0 plays for an authenticated player, 2 for any other, and 1 is
    // kept stopped.
    m_Grids[0] = NodeCast<KestGridNode>(Child(panel, TypeId('e', 'i', 'o', 's'), kGridType));
    m_Grids[1] = NodeCast<KestGridNode>(Child(panel, TypeId('e', 'a', 'n', 'd'), kGridType));
    m_Grids[2] = NodeCast<KestGridNode>(Child(panel, TypeId('e', 'n', 'o', 'n'), kGridType));
    m_Sprites.Bind(panel);
    m_CloseButton = Child(Child(panel, kClose, kPlainNode), kCloseButton, kButtonType);
    m_WeaponsButton = Child(panel, kWeapons, kButtonType);
}

DabbetHunterFrontEndPageExtras::~DabbetHunterFrontEndPageExtras()
{
    m_Anchors.SetParent(nullptr);
}

void DabbetHunterFrontEndPageExtras::OnEnter()
{
    m_Anchors.PlayAnchors();
    m_Sprites.Refresh();
    // The slide sound goes with the movement, so a layout without the panel stays silent.
    if (PanelSizeTransitionNode* panel = m_Panel.Get())
    {
        ScreenSupport::PlayUISound(cGameBase::kSoundSlideSound);
        panel->Start(TransitionNode::kDirectionIn, 0);
    }
    // The data update is not offered on this page.
    SetPlaying(m_WeaponsButton.Get(), false);
    KestOnline* online = GetStateOnline();
    // A missing online service counts as not authenticated, so one of the grids 0 and 2 is played
    // and the other stopped.
    const bool authenticated = online && online->IsPlayerAuthenticated();
    SetPlaying(m_Grids[0].Get(), authenticated);
    SetPlaying(m_Grids[1].Get(), false);
    SetPlaying(m_Grids[2].Get(), !authenticated);
}

void DabbetHunterFrontEndPageExtras::Update()
{
    PanelSizeTransitionNode* panel = m_Panel.Get();
    // The panel reaches its out state after a close button started it outwards. OnEnter has to
    // start it inwards first, or a panel still out from the last visit would close the page at
    // once.
    if (panel && panel->IsOut())
        Close(0);
}

int DabbetHunterFrontEndPageExtras::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (TakeButtonPress(sender, message))
    {
        cGameBase* game = GetGame();
        PanelSizeTransitionNode* panel = m_Panel.Get();
        if (*sender == kSfx || *sender == kMusic)
        {
            // Both branches need the game; without one neither volume changes and only the sprites
            // are refreshed.
            if (game && *sender == kSfx)
                game->ToggleSfx();
            else if (game)
                game->ToggleMusic();
            m_Sprites.Refresh();
        }
        else if (*sender == kGameCenter)
        {
            // Without an online service the press does nothing.
            if (KestOnline* online = GetStateOnline())
                online->ShowAchievements();
        }
        else if (*sender == kDone)
            Close(0);
        else if (*sender == kClose || *sender == kCloseButton)
        {
            // The page is not closed here. The game is saved, the panel starts moving out, and
            // Update closes the page when it has arrived.
            if (panel)
            {
                if (game)
                    game->SaveGame();
                ScreenSupport::PlayUISound(cGameBase::kSoundSlideSound);
                panel->Start(TransitionNode::kDirectionOut, 0);
            }
        }
        else if (*sender == kWeapons)
            RequestPage(kPageUpdateFiles);
        else
            OpenWebAddress(*sender);
    }
    return FrontEndPageBase::HandleMessage(sender, message);
}
