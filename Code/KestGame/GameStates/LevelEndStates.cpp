/*
 * Runs four end-of-play screens as game states: a level-complete menu, a gold reward pop-up, a
 * licence-level notice and the closing congratulations screen. Each one's Setup loads a layout
 * through m_Anchors and picks out the nodes it needs, so it has to run before the first Update.
 * HandleMessage mostly records what the player chose in flags or a phase; Update acts on that
 * later and returns 0 once the screen has finished. Where a panel slides out, that 0 is held back
 * until the slide is over. The pop-up and the notice also keep a frame number as an input gate,
 * shut on deactivation and reopened on the frame after reactivation.
 */
#include "KestGame/GameStates/LevelEndStates.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include <climits>
#include <cstdio>

namespace
{
using ScreenSupport::Child;
using ScreenSupport::EngineFrame;
using ScreenSupport::HudCamera;
using ScreenSupport::PlayButtonSound;
using ScreenSupport::PlayUISound;

// Four-character ids compared with message senders (the buttons) or used as child names when
// searching a layout. They must match the ids in the layout data, or the lookup finds nothing and
// the button does nothing.
const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kRetry('r', 'e', 't', 'r');
const TypeId kHome('h', 'o', 'm', 'e');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kContinue('c', 'o', 'n', 't');
const TypeId kSlid('s', 'l', 'i', 'd');
const TypeId kMain('m', 'a', 'i', 'n');
const TypeId kPage('p', 'a', 'g', 'e');
// Node types passed to Child as a filter, unlike the ids above, which are names.
const TypeId kSceneNodeType('s', 'c', 'n', 'n');
const TypeId kPanelSizeType('s', 'u', 'd', 'n');
const TypeId kFontType('f', 'o', 'n', 't');
// Gate value that shuts input: handlers require EngineFrame() >= gate, and at 60 frames a second a
// counter would need over a year to reach INT_MAX.
const int kNoInput = INT_MAX;
const char* const kTextFont = "Fonts//AgentOrange.fnt";
const uint32_t kHudRenderLayer = 1;  // the layer the game's HUD camera draws

// Asking for the font type in the lookup is what makes the static_cast valid; a missing node gives
// null.
KestFontHandle* TextChild(KestSceneNode* parent, const TypeId& name)
{
    KestSceneNode* node = Child(parent, name, kFontType);
    return node ? static_cast<KestFontHandle*>(node) : nullptr;
}

/// The game's first UI sound, the slide-in counter.
void PlaySlideInSound()
{
    PlayUISound(cGameBase::kSoundSlideInCounter);
}

// Accepts a null message, which counts as no press.
bool IsPress(const TypeId* message)
{
    return message && *message == ButtonDownMessageId();
}

bool IsRelease(const TypeId* message)
{
    return message && *message == ButtonReleaseMessageId();
}
} // namespace

// ---------------------------------------------------------------------------
// LevelWinState
// ---------------------------------------------------------------------------

const TypeName& LevelWinState::StaticTypeName()
{
    static const TypeName s_Type("LevelWinState");
    return s_Type;
}

LevelWinState::LevelWinState()
    : GameState("LevelWin"), m_Status(kStatusNone), m_Phase(kPhaseShow), m_SettleFrames(0), m_Camera(nullptr),
      m_Anchors(this, 0.3075f, 0.8f)
{
}

void LevelWinState::OnLastStrongRelease()
{
    RemoveAllChildren();
}

int LevelWinState::Setup(KestCamera* camera)
{
    if (cGameBase* game = GetGame())
        game->SetFrontEndPageToOpen(1);
    m_Camera = camera;
    // Has to come before the slide below, because LoadUI is what fills m_Panel.
    LoadUI(1, camera);
    // Out and immediate: the panel starts hidden, so the first active Update has something to
    // slide in.
    if (!SkipsPanelSlide() && m_Panel)
        SlidePanel(true, true);
    m_Phase = kPhaseShow;
    m_Status = kStatusNone;
    if (PlaysMusic())
    {
        if (cGameBase* game = GetGame())
            game->GetMusicMgr().PlayTrack("LevelWin");
    }
    return 1;
}

void LevelWinState::LoadUI(int reload, KestCamera* camera)
{
    // An empty or null path leaves the screen without a panel. It still closes properly, since
    // IsPanelBusy is then false and the close sequence does not wait.
    const char* path = GetLayoutPath();
    if (!path || !path[0])
        return;
    m_Anchors.Load(path, reload, camera, 0);
    char name[256];
    name[0] = '\0';
    cGameBase* game = GetGame();
    LevelList* list = game ? game->GetLevelMgr().GetCurrentLevelList() : nullptr;
    // Names longer than 255 characters are cut to fit the buffer; without a level list the text is
    // set to an empty string.
    if (list)
        std::snprintf(name, sizeof(name), "%s", list->GetDisplayName());
    static const TypeId s_Background('b', 'g', 'r', ' ');
    static const TypeId s_Name('n', 'a', 'm', 'e');
    for (int column = 0; column < ScreenAlignedNodes::kColumnCount; ++column)
    {
        for (int row = 0; row < ScreenAlignedNodes::kRowCount; ++row)
        {
            SlideTransitionNode* anchor = m_Anchors.FindAnchor(column, row);
            if (!anchor)
                continue;
            if (KestSceneNode* background = Child(anchor, s_Background, *KestSpriteHandle::StaticType()))
                KestFontHandleBase::SetText(Child(background, s_Name, TypeId()), "%s", name);
            // Each 'slid' node found replaces the one before, so if several anchors have one, the
            // last in column-then-row order becomes the panel.
            if (KestSceneNode* panel = Child(anchor, kSlid, *SlideTransitionNode::StaticType()))
                m_Panel.Set(panel);
        }
    }
}

bool LevelWinState::IsPanelBusy()
{
    return m_Panel && IsPanelSliding(m_Panel.Get());
}

bool LevelWinState::SlidePanel(bool out, bool immediate)
{
    if (!m_Panel)
        return false;
    ::SlidePanel(m_Panel.Get(), out, immediate);
    return true;
}

// Reports the current button state, not a new press, so the caller must make sure one hold acts
// once. If any link from game to controls is absent, the answer is false.
bool LevelWinState::IsRetryButtonHeld()
{
    // The joystick is the virtual controller of the finished level's HUD.
    cGameBase* game = GetGame();
    World* world = game ? game->FindWorldState() : nullptr;
    HUD* hud = world ? world->GetCurrentLevelHUD() : nullptr;
    VirtualControlSystem* controls = hud ? hud->GetControlSystem() : nullptr;
    if (!controls)
        return false;
    VirtualJoystickDevice& joystick = controls->GetDevice();
    return joystick.IsButtonPressed(0, 0) || joystick.IsButtonPressed(7, 0);
}

void LevelWinState::LeaveLevelCompleteScreen()
{
    cGameBase* game = GetGame();
    if (Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr)
        level->OnLeaveLevelCompleteScreen();
}

// Shared by the 'retr' button and the joystick. Setting both status and phase matters: Update runs
// the close sequence only when a status is set.
void LevelWinState::Retry()
{
    m_Status = kStatusRetry;
    m_Phase = kPhaseCloseRequested;
    LogDecision("Level Complete Screen", "Retry");
    PlayButtonSound();
    LeaveLevelCompleteScreen();
}

int LevelWinState::Update()
{
    if (!m_bActive)
        return 1;
    cGameBase* game = GetGame();
    // Only polled in the waiting phase. Retry moves the phase on, so holding the button triggers a
    // single retry, and the switch below starts the slide-out in this same update.
    if (m_Phase == kPhaseWaiting && game && game->GetControlMethod() == kControlJoystick && IsRetryButtonHeld())
        Retry();
    if (m_Phase == kPhaseShow)
    {
        if (!SkipsPanelSlide())
            SlidePanel(false, false);
        m_Phase = kPhaseWaiting;
    }
    if (m_Status != kStatusNone)
    {
        switch (m_Phase)
        {
        case kPhaseCloseRequested:
            OnCloseStarted();
            if (!SkipsPanelSlide())
                SlidePanel(true, false);
            // Set again after OnCloseStarted, so the sequence goes on to the sliding phase
            // whatever phase an override of that hook leaves behind.
            m_Phase = kPhaseSlidingOut;
            break;
        case kPhaseSlidingOut:
            // First checked on the update after the slide was started. With no panel this passes
            // at once.
            if (!IsPanelBusy())
            {
                m_Phase = kPhaseSettling;
                m_SettleFrames = 0;
            }
            break;
        case kPhaseSettling:
            // Holds the screen a little longer after the slide. The counter starts at 0, two
            // updates raise it to 1 and then 2, and the third sees 2 > 1 and returns 0.
            if (m_SettleFrames > 1)
                return 0;
            ++m_SettleFrames;
            break;
        default:
            break;
        }
    }
    return 1;
}

int LevelWinState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Ignoring input during a slide also keeps a second press from replacing the chosen status
    // while the panel is leaving.
    if (IsPanelBusy())
        return 0;
    if (!sender || !IsPress(message))
        return 1;
    if (*sender == kPlay)
    {
        cGameBase* game = GetGame();
        Level* level = game ? game->GetLevelMgr().GetCurrentLevel() : nullptr;
        LevelSet* set = level ? level->GetLevelSet() : nullptr;
        bool last = false;
        int index = 0;
        // The conditional binds last, so all three tests must hold for kStatusHome. On the last
        // level of a set 'play' leads home; on an earlier level, or when no set or position is
        // found, it gives kStatusPlayOn.
        m_Status = set && set->GetLevelPosition(level, &index, &last) && last ? kStatusHome : kStatusPlayOn;
        m_Phase = kPhaseCloseRequested;
        LogDecision("Level Complete Screen", "Play");
        PlayButtonSound(*sender);
        LeaveLevelCompleteScreen();
    }
    else if (*sender == kRetry)
    {
        Retry();
        PlayButtonSound(*sender);
    }
    else if (*sender == kHome)
    {
        // Home goes through two virtual calls, so a derived screen can report another status or
        // put off the close. Until the phase becomes kPhaseCloseRequested, the screen stays up.
        SetHomeStatus();
        BeginClose();
        LogDecision("Level Complete Screen", "Home");
        PlayButtonSound(*sender);
        LeaveLevelCompleteScreen();
    }
    return 1;
}

// ---------------------------------------------------------------------------
// LevelUpState
// ---------------------------------------------------------------------------

const TypeName& LevelUpState::StaticTypeName()
{
    static const TypeName s_Type("LevelUpState");
    return s_Type;
}

LevelUpState::LevelUpState()
    : GameState("LevelUpState"), m_Anchors(this, 0.3075f, 0.8f), m_InputGate(1), m_bBlocks(true),
      m_bDeactivated(false), m_bBlocked(false), m_bShowPending(false), m_bClosing(false), m_Gold(0)
{
}

int LevelUpState::Setup(int gold)
{
    m_Gold = gold;
    m_Anchors.Load("UI/LevelUpState/LevelUpState", 0, HudCamera(), 0);
    Bind();
    ::SlidePanel(m_Panel.Get(), true, true);
    // The slide-in is left to Update, so the sound and movement start only once the state is
    // active.
    m_bShowPending = true;
    return 1;
}

void LevelUpState::Bind()
{
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    KestSceneNode* panel = Child(main, kSlid, *SlideTransitionNode::StaticType());
    // Layouts may build the panel as either node type; the transition node is preferred.
    if (!panel)
        panel = Child(main, kSlid, kPanelSizeType);
    m_Panel.Set(panel);
    static const TypeId s_Texts[3] = {TypeId('t', 'x', 't', '0'), TypeId('t', 'x', 't', '1'),
                                      TypeId('t', 'x', 't', '2')};
    for (int i = 0; i < 3; ++i)
        m_Texts[i].Set(TextChild(panel, s_Texts[i]));
    KestSceneNode* icon = Child(panel, TypeId('i', 'c', 'o', 'n'), TypeId());
    KestSceneNode* iconText = Child(icon, TypeId('t', 'e', 'x', 't'), TypeId());
    // The lookups above pass a default TypeId instead of the font type, so the type is checked
    // here before the downcast.
    m_IconText.Set(iconText && *iconText->GetType() == kFontType ? static_cast<KestFontHandle*>(iconText) : nullptr);
}

// Snaps the panel out before sliding it in, so the movement starts from the hidden position
// wherever the panel was. A gold value of 50 gives "awarded 50 gold and" and "X50".
void LevelUpState::Show()
{
    if (m_Panel)
    {
        PlaySlideInSound();
        ::SlidePanel(m_Panel.Get(), true, true);
        SlidePanelFrom(m_Panel.Get(), false, 2, false);
    }
    KestFontHandleBase::SetText(m_Texts[1].Get(), "awarded %d gold and", m_Gold);
    KestFontHandleBase::SetText(m_IconText.Get(), "X%d", m_Gold);
    m_bClosing = false;
    m_bBlocks = true;
    m_bBlocked = false;
}

int LevelUpState::Update()
{
    // A close without a panel ends at once; otherwise it waits until the panel has fully left.
    if (m_bClosing && (!m_Panel || HasPanelArrivedOut(m_Panel.Get())))
        return 0;
    // Set by deactivation and cleared by reactivation, so an update that falls between the two
    // returns 0.
    if (m_bBlocked)
        return 0;
    if (m_bActive && m_bShowPending)
    {
        Show();
        m_bShowPending = false;
    }
    return 1;
}

int LevelUpState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Once the gate is open, presses and releases from any sender stop here with 1, not just
    // 'okay'. With the gate shut they fall through to the base handler.
    if (sender && (IsPress(message) || IsRelease(message)) && EngineFrame() >= m_InputGate && m_bActive)
    {
        if (*sender == kOkay && IsPress(message))
        {
            PlayButtonSound(*sender);
            // Lets the states underneath run again while the panel is still sliding out.
            m_bBlocks = false;
            SlidePanelFrom(m_Panel.Get(), true, 3, false);
            m_bClosing = true;
        }
        return 1;
    }
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputGate = kNoInput;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        m_bBlocked = true;
        return 1;
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        // One frame ahead, so a press arriving in the same frame as the reactivation is not taken
        // as input for this screen.
        m_InputGate = EngineFrame() + 1;
        // Coming back after a deactivation only restores the flags and leaves the panel alone;
        // without an earlier one, the full entrance is played.
        if (m_bDeactivated)
        {
            m_bClosing = false;
            m_bBlocked = false;
            m_bBlocks = true;
        }
        else
        {
            Show();
        }
        m_bDeactivated = false;
        return 1;
    }
    return GameState::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// ExperienceLevelNotMetState
// ---------------------------------------------------------------------------

const TypeName& ExperienceLevelNotMetState::StaticTypeName()
{
    static const TypeName s_Type("ExperienceLevelNotMetState");
    return s_Type;
}

ExperienceLevelNotMetState::ExperienceLevelNotMetState()
    : GameState("ExperienceLevelNotMetState"), m_Phase(4), m_Anchors(this, 0.3075f, 0.8f), m_bBlocks(true),
      m_InputGate(1), m_bDeactivated(false), m_bBackPressed(false), m_Level(0)
{
}

int ExperienceLevelNotMetState::Setup(int level)
{
    m_Level = level;
    m_Anchors.Load("UI/ExperienceLevelNotMetState/ExperienceLevelNotMetState", 0, HudCamera(), 0);
    Bind();
    Show();
    return 1;
}

void ExperienceLevelNotMetState::Bind()
{
    // The list holds plain pointers, so it is emptied first to keep a repeated Setup from leaving
    // entries for earlier panels.
    m_Panels.clear();
    KestSceneNode* main = Child(m_Anchors.FindAnchor(2, 1), kMain, kSceneNodeType);
    KestSceneNode* page = Child(main, kPage, kPanelSizeType);
    m_Page.Set(page);
    KestSceneNode* levelNode = Child(page, TypeId('l', 'l', 'e', 'v'), kSceneNodeType);
    m_LevelText.Set(TextChild(levelNode, TypeId('e', 'l', 't', 'e')));
    if (page)
        m_Panels.push_back(page);
    if (KestSceneNode* corner = Child(m_Anchors.FindAnchor(0, 0), kPage, *SlideTransitionNode::StaticType()))
        m_Panels.push_back(corner);
}

// Unlike the gold pop-up, the page is put in place immediately, and phase 2 is the resting phase
// where Update just waits for 'back'.
void ExperienceLevelNotMetState::Show()
{
    if (m_Page)
    {
        PlaySlideInSound();
        ::SlidePanel(m_Page.Get(), false, true);
    }
    KestFontHandleBase::SetText(m_LevelText.Get(), "Licence Level %d needed to hunt!", m_Level);
    m_bBlocks = true;
    m_Phase = 2;
    m_bBackPressed = false;
}

int ExperienceLevelNotMetState::Update()
{
    // Tested before m_bActive, so a 'back' press ends the screen even if it has become inactive
    // since.
    if (m_bBackPressed)
        return 0;
    if (!m_bActive)
        return 1;
    switch (m_Phase)
    {
    case 0:
    {
        bool anyIn = false;
        for (KestSceneNode* panel : m_Panels)
            anyIn = anyIn || HasPanelArrivedIn(panel);
        if (anyIn)
            ::SlidePanel(m_Page.Get(), false, false);
        else
            for (KestSceneNode* panel : m_Panels)
                ::SlidePanel(panel, false, false);
        m_Phase = 1;
        break;
    }
    case 1:
    {
        bool allIn = true;
        for (KestSceneNode* panel : m_Panels)
            allIn = allIn && HasPanelArrivedIn(panel);
        if (allIn)
            m_Phase = 2;
        break;
    }
    case 3:
        m_Phase = 0;
        break;
    // The constructor's starting phase: an active state that was never set up finishes at once.
    // Show replaces it with 2.
    case 4:
        return 0;
    default:
        break;
    }
    return 1;
}

int ExperienceLevelNotMetState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && IsPress(message) && EngineFrame() >= m_InputGate && m_bActive)
    {
        // Any accepted press makes the sound, but only 'back' closes. The message then still goes
        // to the base handler, whose result is returned.
        PlayButtonSound(*sender);
        if (*sender == kBack)
            m_bBackPressed = true;
    }
    else if (IsGameStateDeactivation(sender, message))
    {
        m_InputGate = kNoInput;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputGate = EngineFrame() + 1;
        if (!m_bDeactivated)
            Show();
        m_bDeactivated = false;
    }
    return GameState::HandleMessage(sender, message);
}

// ---------------------------------------------------------------------------
// GameCompleteState
// ---------------------------------------------------------------------------

const TypeName& GameCompleteState::StaticTypeName()
{
    static const TypeName s_Type("GameCompleteState");
    return s_Type;
}

GameCompleteState::GameCompleteState()
    : GameState("GameComplete"), m_Phase(0), m_Time(0.0f), m_bContinuePressed(false), m_Anchors(this, 0.3075f, 0.8f)
{
}

GameCompleteState::~GameCompleteState() {}

void GameCompleteState::OnLastStrongRelease()
{
    for (int i = 2; i < 6; ++i)
        m_Sprites[i].Pause();
}

int GameCompleteState::Setup()
{
    // The two texts are drawn by the screen itself: the built-in title font on the HUD's layer.
    for (KestFontHandle* text : {&m_Title, &m_Subtitle})
    {
        // A text whose font does not load is not started, and the rest of the setup carries on.
        if (text->Load(kTextFont) == 1)
        {
            text->SetRenderLayer(kHudRenderLayer);
            text->Play();
        }
    }
    m_Anchors.Load("UI/GameCompleteState/GameCompleteState", 0, HudCamera(), 0);
    KestSceneNode* panel = Child(m_Anchors.FindAnchor(2, 1), kSlid, *SlideTransitionNode::StaticType());
    m_ContinuePanel.Set(panel);
    ::SlidePanel(panel, true, true);
    return 1;
}

bool GameCompleteState::IsTouched()
{
    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return false;
    // Checks touch slots 0 to 2; one active slot is enough.
    for (int i = 0; i < 3; ++i)
    {
        TouchRecord touch;
        io->GetTouch(&touch, i);
        // A quick tap goes down and up between two updates: its beginning counts as a touch.
        if (touch.down || io->WasTouchBegan(i))
            return true;
    }
    return false;
}

int GameCompleteState::Update()
{
    EngineCore* engine = GetEngine();
    if (engine)
        m_Time += float(engine->TicksToSeconds(engine->GetFrameDeltaTicks()));
    static const uint8_t kTint[4] = {205, 183, 36, 255};
    // Both texts are printed anew on each update, so the previous commands are cleared first to
    // keep them from piling up.
    m_Title.ClearPrintCommands();
    m_Title.Printf(Vector3(90.0f, 190.0f, 1.0f), kTint, 0, 0, "%s", "CONGRATULATIONS!");
    m_Subtitle.ClearPrintCommands();
    m_Subtitle.SetScale(0.8f);
    m_Subtitle.Printf(Vector3(110.0f, 130.0f, 1.0f), kTint, 0, 0, "%s", "MORE COMING SOON");
    if (m_Phase == 0)
    {
        // Touches in the first second are ignored, so a tap left over from play does not count. A
        // tap at 0.6 s does nothing, one at 1.2 s brings in the panel, and with no touch it comes
        // by itself after 5 s.
        if ((m_Time > 1.0f && IsTouched()) || m_Time > 5.0f)
        {
            if (KestSceneNode* panel = m_ContinuePanel.Get())
            {
                panel->Play();
                ::SlidePanel(panel, false, false);
            }
            m_Phase = 1;
        }
    }
    else if (m_Phase == 1)
    {
        // Without a continue panel (no layout) the continue step is skipped: the next touch ends
        // the screen rather than leaving the player on it for good.
        if (!m_ContinuePanel && IsTouched())
            m_bContinuePressed = true;
        // Waits for the slide-out started in HandleMessage, so the panel is not cut off halfway.
        if (m_bContinuePressed && !(m_ContinuePanel && IsPanelSliding(m_ContinuePanel.Get())))
            return 0;
    }
    return 1;
}

int GameCompleteState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode* panel = m_ContinuePanel.Get();
    // Returns 0 without a panel or during a slide, so a second release cannot restart the
    // slide-out while it runs.
    if (!panel || IsPanelSliding(panel))
        return 0;
    // Reacts to the release, whereas the buttons of the other screens act on the press.
    if (sender && *sender == kContinue && IsRelease(message))
    {
        if (panel->GetState() == kSceneNodePlaying)
            ::SlidePanel(panel, true, false);
        m_bContinuePressed = true;
        PlayButtonSound(*sender);
    }
    return 1;
}
