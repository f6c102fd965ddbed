/*
 * Paces a load by elapsed time and frame count while showing a background, a named screen and a
 * text. Setup comes first: it stops the music, prepares font and background and reads the screen
 * under a common root node. Update then advances the clock that drives the fade, the save and the
 * answers of 0, while GetStatus uses the same clock, the frame count and the play-started flag to
 * tell the owner what it may do. Background, root and last screen name live in one static object,
 * so later screens reuse them until ReleaseSharedResources clears them.
 */
#include "KestGame/GameStates/LoadingScreen.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Online/KestOnline.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const char kScreensFile[] = "UI//LoadingScreens//Screens.xml";
const char kBackgroundFile[] = "UI//LoadingScreens//Background.ini";
const char kDefaultScreen[] = "Default";

/// The objects every loading screen shares; the game releases them at its shutdown.
struct SharedParts
{
    KestSpriteHandle* background = nullptr;
    KestSceneNode* screenRoot = nullptr;
    // Stays true after a failed attempt too, so later screens do not try the background again
    // until ReleaseSharedResources resets it.
    bool backgroundTried = false;
    char lastName[LoadingScreen::kLastNameMax + 1] = {0};
};

SharedParts& Shared()
{
    static SharedParts s_Parts;
    return s_Parts;
}

KestGraphics* Graphics()
{
    EngineCore* engine = GetEngine();
    return engine && engine->GetGraphics() ? engine->GetGraphics() : GetEngineGraphics();
}

/// Copies an attribute text of at most kScreenTextMax characters; false (logged) when it
/// is longer, so that a cut text never names another screen or file.
bool CopyScreenText(const char* text, const char* what, char* out, size_t size)
{
    const int length = std::snprintf(out, size, "%s", text ? text : "");
    // snprintf returns the length the whole text needs, not what it wrote: in a 256-byte buffer
    // 255 characters pass and 256 are refused. A null text is copied as an empty one and passes.
    if (length < 0 || size_t(length) >= size)
    {
        KestLog(3, "LoadingScreen: the screen's %s is longer than %d characters; the screen is skipped", what,
                int(LoadingScreen::kScreenTextMax));
        out[0] = 0;
        return false;
    }
    return true;
}
} // namespace

LoadingScreen::LoadingScreen()
    : GameState("LoadingScreen"),
      m_Destination(kLoadToFrontEnd),
      m_bPlayStarted(false),
      m_bSaved(false),
      m_Progress(0.0f),
      m_FadeInTime(0.0f),
      m_FadeOutTime(0.0f),
      m_MinimumTime(0.1f),
      m_Elapsed(0.0f),
      m_LingerTime(0.0f),
      m_FrameCount(0)
{
    m_Colour[0] = m_Colour[1] = m_Colour[2] = 0.0f;
    m_Colour[3] = 1.0f;
    for (int i = 0; i < 4; ++i)
        m_TextColour[i] = 255;
    // Pending Game Center submissions are sent while the screen shows.
    KestOnline* online = GetStateOnline();
    if (online && online->IsGameServiceAvailable())
        SetOnlineSubmissionsPaused(false);
}

LoadingScreen::~LoadingScreen()
{
}

KestSceneNode* LoadingScreen::GetScreenRoot()
{
    SharedParts& shared = Shared();
    if (!shared.screenRoot)
        shared.screenRoot = new KestSceneNode();
    return shared.screenRoot;
}

const char* LoadingScreen::GetLastScreenName()
{
    return Shared().lastName;
}

void LoadingScreen::ReleaseSharedResources()
{
    SharedParts& shared = Shared();
    if (shared.background)
    {
        shared.background->Pause();
        delete shared.background;
        shared.background = nullptr;
    }
    if (shared.screenRoot)
    {
        shared.screenRoot->RemoveAllChildren();
        delete shared.screenRoot;
        shared.screenRoot = nullptr;
    }
    // Both are reset with the objects: a kept name would let LoadScreen return early and leave the
    // newly made root empty, and a kept flag would stop Setup from creating the background again.
    shared.backgroundTried = false;
    shared.lastName[0] = 0;
}

// Only pauses the shared objects, because the next loading screen plays them again in its Setup.
void LoadingScreen::OnLastStrongRelease()
{
    m_Text.ClearPrintCommands();
    SharedParts& shared = Shared();
    if (shared.background)
    {
        shared.background->Pause();
        shared.background->SetAnimationStatus(0);
    }
    if (shared.screenRoot)
        shared.screenRoot->Pause();
}

int LoadingScreen::GetStatus()
{
    // Time alone does not make the screen done: the owner must also have called SetPlayStarted.
    // Until then a frame count of 3 still gives 2, and the fourth active update is the first to
    // give 1.
    if (m_Elapsed >= m_FadeInTime + m_FadeOutTime + m_MinimumTime && m_bPlayStarted)
        return kStatusDone;
    return m_FrameCount <= 3 ? kStatusKeep : kStatusReadyToLoad;
}

// Answers 1 even when the font, the background or the screen could not be loaded; the state then
// runs without that part.
int LoadingScreen::Setup(int destination)
{
    m_Destination = destination;
    cGameBase* game = GetGame();
    if (game)
    {
        game->GetMusicMgr().StopTrack();
        game->GetMusicMgr().StopAndRelease();
    }
    KestGraphics* graphics = Graphics();
    if (graphics && graphics->CreateFont(KEST_ALLOC_TAG, "Fonts//AgentOrange.fnt", &m_Text))
        m_Text.Play();

    SharedParts& shared = Shared();
    if (!shared.backgroundTried)
    {
        shared.backgroundTried = true;
        shared.background = new KestSpriteHandle();
        if (!graphics || !graphics->CreateSprite(KEST_ALLOC_TAG, kBackgroundFile, shared.background))
        {
            delete shared.background;
            shared.background = nullptr;
        }
        else
            shared.background->SetRenderLayer(1);
    }
    char name[kScreenTextMax + 1];
    // When no name can be found, the root keeps what an earlier screen put there.
    if (GetScreenName(name, sizeof(name)))
        LoadScreen(name);

    if (shared.background)
    {
        KestCamera* camera = game ? game->GetCamera(1) : nullptr;
        CameraBounds bounds;
        // Stretches the sprite over the camera's view: bounds of 0 to 480 and 0 to 320 give a
        // scale of 480 by 320, centred by the position below. Without such bounds the scale stays
        // as it was.
        if (camera && camera->GetOrthographic(bounds))
        {
            shared.background->SetOneToOnePixel(false);
            shared.background->SetScale(bounds.right - bounds.left, bounds.top - bounds.bottom);
        }
        shared.background->SetPosition(240.0f, 160.0f, 4.0f);
        shared.background->SetSortPriorityFromDepth();
        shared.background->SetRenderLayer(1);
        shared.background->CentrePivot();
        shared.background->Play();
    }
    GetScreenRoot()->Play();
    return 1;
}

bool LoadingScreen::GetScreenName(char* name, size_t size)
{
    const char* chosen = kDefaultScreen;
    if (m_Destination == kLoadToPlay)
    {
        cGameBase* game = GetGame();
        LevelMgr* levels = game ? &game->GetLevelMgr() : nullptr;
        LevelList* list = levels ? levels->GetCurrentLevelList() : nullptr;
        LevelSet* set = list ? list->FindLevelSet(levels->GetCurrentSetType()) : nullptr;
        if (!list || !set)
            return false;
        if (set->GetLoadingScreenName())
            chosen = set->GetLoadingScreenName();
        else if (list->GetLoadingScreenName())
            chosen = list->GetLoadingScreenName();
    }
    return CopyScreenText(chosen, "Name", name, size);
}

bool LoadingScreen::LoadScreen(const char* name)
{
    SharedParts& shared = Shared();
    KestSceneNode* root = GetScreenRoot();
    // Case is ignored, and the first test keeps an empty remembered name from counting as a match.
    // A name over 31 characters never equals its shortened copy, so its screen is read anew each
    // time.
    if (shared.lastName[0] && strcasecmp(shared.lastName, name) == 0)
        return true;
    root->RemoveAllChildren();
    TiXmlDocument document;
    if (!LoadGameTable(&document, kScreensFile))
        return false;
    const TiXmlElement* screens = document.RootElement();
    if (!screens || std::strcmp(screens->Value(), "LoadingScreens") != 0)
    {
        LogError("Could not find root node in XML!");
        return false;
    }
    const TiXmlElement* screen = screens->FirstChildElement("Screen");
    if (!screen)
    {
        LogError("Could not find 'Screen' node in XML!");
        return false;
    }
    for (; screen; screen = screen->NextSiblingElement("Screen"))
    {
        char screenName[kScreenTextMax + 1];
        char file[kScreenTextMax + 1];
        if (!CopyScreenText(screen->Attribute("Name"), "Name", screenName, sizeof(screenName)) ||
            !CopyScreenText(screen->Attribute("File"), "File", file, sizeof(file)))
            continue;
        if (strcasecmp(screenName, name) != 0)
            continue;
        // The name is remembered up to its first 31 characters.
        const size_t kept = std::min(std::strlen(screenName), sizeof(shared.lastName) - 1);
        std::memcpy(shared.lastName, screenName, kept);
        shared.lastName[kept] = 0;
        // An entry whose file lacks ".xml" loads nothing, but a later entry of the same name may
        // still match.
        if (!std::strstr(file, ".xml"))
            continue;
        root->LoadXml(file);
        return true;
    }
    // A name the file does not list is no failure: the root just stays empty.
    return true;
}

void LoadingScreen::SaveGame()
{
    if (cGameBase* game = GetGame())
        game->SaveGame();
}

int LoadingScreen::Update()
{
    if (m_bActive)
        ++m_FrameCount;
    const float frameSeconds = GetStateFrameSeconds();
    const float previous = m_Elapsed;
    m_Elapsed += frameSeconds;
    // In the first update the sum equals the frame time, so this test can first pass in the
    // second: with 0.03 s frames, 0.06 > 0.03.
    if (!m_bSaved && m_Elapsed > frameSeconds)
    {
        m_bSaved = true;
        SaveGame();
    }
    // A zero fade-in counts as complete, which also avoids dividing by zero. The square root makes
    // the fade quick at first: a quarter of the way through, p is 0.25 and the opacity about 0.5,
    // or about 127 as a byte.
    const float p = m_Elapsed < m_FadeInTime && m_FadeInTime > 0.0f ? m_Elapsed / m_FadeInTime : 1.0f;
    m_Colour[3] = FastSqrt(p);

    m_Text.ClearPrintCommands();
    m_Text.SetPosition(330.0f, 50.0f, 0.0f);
    m_Text.SetSortPriorityFromDepth();
    GameSettings* settings = GetGameSettings();
    uint8_t colour[4] = {255, 255, 255, 255};
    if (settings)
    {
        colour[0] = settings->m_LoadingTextColour[0];
        colour[1] = settings->m_LoadingTextColour[1];
        colour[2] = settings->m_LoadingTextColour[2];
    }
    colour[3] = uint8_t(m_Colour[3] >= 1.0f ? 255.0f : m_Colour[3] * 255.0f);
    for (int i = 0; i < 4; ++i)
        m_TextColour[i] = colour[i];
    if (m_Text.GetResource())
        m_Text.Printf(Vector3(0.0f, 0.0f, 0.0f), colour, 0, 0, "%s", "Loading...");

    const float shownUntil = m_FadeInTime + m_MinimumTime;
    // True only in the update that crosses the limit: with the limit at 0.1 s, going from 0.09 to
    // 0.12 passes, and the next update starts at 0.12 and does not.
    if (previous < shownUntil && shownUntil <= m_Elapsed)
    {
        if (!m_bSaved)
            SaveGame();
        return 0;
    }
    if (m_Elapsed <= shownUntil + m_FadeOutTime)
        return 1;
    if (!m_bSaved)
        SaveGame();
    m_LingerTime += frameSeconds;
    // Pending submissions hold the screen only while the linger time, counted after the fade-out,
    // is below 1 s; then they are paused and the update answers 0 whether or not all were sent.
    if (HasPendingOnlineSubmissions() && m_LingerTime < 1.0f)
    {
        SetOnlineSubmissionsPaused(false);
        return 1;
    }
    SetOnlineSubmissionsPaused(true);
    return 0;
}

bool LoadingScreen::HasPendingOnlineSubmissions()
{
    KestOnline* online = GetStateOnline();
    return online && online->IsGameServiceAvailable() && online->IsPlayerAuthenticated() && !online->AllSubmitted();
}

void LoadingScreen::SetOnlineSubmissionsPaused(bool paused)
{
    if (KestOnline* online = GetStateOnline())
        online->SetSubmissionsPaused(paused);
}

// Relaxed order is enough for a number that stands alone; it gives no guarantee about other data
// written before it. 1.5 is stored as 1.0 and -0.2 as 0.0.
void LoadingScreen::SetProgress(float fraction)
{
    // Not-a-number fails both tests and counts as no progress.
    m_Progress.store(!(fraction >= 0.0f) ? 0.0f : (fraction > 1.0f ? 1.0f : fraction), std::memory_order_relaxed);
}
