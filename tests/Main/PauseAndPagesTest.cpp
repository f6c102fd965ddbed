// The pause menu and the title menu's settings and extras pages as a player meets them: the
// real program on data/, headless, its clock set by hand, touches between frames, and each
// element checked on the frame read back from GL. The settings and extras pages cover the
// title menu (its buttons neither show nor take touches), their switches change what they show
// and are saved; the pause menu shows its panel, the contract, the switches and the three
// ways on, 'retr' starts the hunt again and 'home' goes back to the front end.

#include "Main/DabbetHunterEntry.h"
#include "Main/SampleGameSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const double kFrameSeconds = 1.0 / 30.0;
const TypeId kButtonType('b', 'u', 't', 't');
const TypeId kSfx('s', 'f', 'x', ' ');
const TypeId kMusic('m', 'u', 's', 'i');
// The sample's pictures: a button's face, the switches' lit and crossed lamps, the panel.
const unsigned char kButtonFace[3] = {70, 110, 40};
const unsigned char kLampOn[3] = {90, 220, 70};
const unsigned char kLampOff[3] = {90, 90, 90};

KestTestLog* g_Log = nullptr;
size_t g_LogEntriesBeforeGame = 0;

cGameBase* CreateLoggedGame()
{
    if (g_Log)
        g_LogEntriesBeforeGame = g_Log->m_Entries.size();
    return CreateDabbetHunterGame();
}

/// The first button of that name in the subtree, or null.
KestSceneNode* FindButton(KestSceneNode* root, const TypeId& name)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name && *root->GetType() == kButtonType)
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = FindButton(root->GetChild(i), name))
            return found;
    return nullptr;
}

/// A box in engine pixels, origin bottom left, as touches are given.
struct ScreenBox
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float CentreX() const { return 0.5f * (x0 + x1); }
    float CentreY() const { return 0.5f * (y0 + y1); }
};

/// The program run on data/ frame by frame through the shell's own start-up, with a hand-set
/// clock, every frame read back.
class Player
{
public:
    ~Player() { Stop(); }

    bool Start()
    {
        KestResetShellState();
        GetPlatformUserDefaults().Reset();
        DisclaimerPushed = false;
        if (!m_GL.Create())
            return false;
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        g_Log = &m_Log;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateLoggedGame);
        IPhoneEngineSetup setup;
        setup.clock = &m_Clock;
        m_Engine = new IPhoneEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(fs::absolute(kDataFolder).string().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.Path().c_str());
        m_Delegate = new KestAppDelegate;
        m_Delegate->SetCaptureFrames(true);
        if (!m_Delegate->DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, 480, 320}))
            return false;
        if (m_Delegate->GetGLView())
            m_Delegate->GetGLView()->SetCaptureFrames(true);
        m_Delegate->DidBecomeActive();
        KestRandom::Seed(0x5EED5EEDull);
        return true;
    }

    void Stop()
    {
        if (!m_Delegate)
            return;
        m_Delegate->WillTerminate();
        EngineShutdown();
        if (m_Delegate->GetGLView())
            m_Delegate->GetGLView()->GetSurface()->MakeCurrent();
        delete m_Engine;
        delete m_Delegate;
        m_Engine = nullptr;
        m_Delegate = nullptr;
        m_Surface.ReleaseContext();
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        KestResetShellState();
        SetGameCreateFunction(nullptr);
        g_Log = nullptr;
    }

    void Frame()
    {
        m_Clock.Advance(kFrameSeconds);
        m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime());
        const char* name = Top() ? Top()->GetName() : "";
        if (m_TopStates.empty() || m_TopStates.back() != name)
            m_TopStates.push_back(name);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    bool RunUntil(const std::function<bool()>& test, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (test())
                return true;
            Frame();
        }
        return test();
    }

    cGameBase* Game() const { return GetGame(); }
    GameState* Top() const { return Game() ? Game()->GetTopState() : nullptr; }
    bool TopIs(const char* name) const { return Top() && std::string(Top()->GetName()) == name; }
    DabbetHunterFrontEndState* FrontEnd() const
    {
        return Game() ? static_cast<DabbetHunterFrontEndState*>(Game()->FindFrontEndState()) : nullptr;
    }
    bool FrontEndShows(int32_t page) const
    {
        return FrontEnd() && FrontEnd()->GetTopPageId() == page && TopIs("FrontEndStateBase");
    }

    /// The node's world box through the HUD camera, in engine pixels.
    bool Box(KestSceneNode* node, ScreenBox* out) const
    {
        KestCamera* camera = ScreenSupport::HudCamera();
        KestGraphics* graphics = GetEngineGraphics();
        if (!node || !camera || !graphics)
            return false;
        const float* bounds = node->GetWorldBounds();
        if (!(bounds[3] > bounds[0] && bounds[4] > bounds[1]))
            return false;
        ScreenBox box;
        box.x0 = box.y0 = 1e9f;
        box.x1 = box.y1 = -1e9f;
        for (int corner = 0; corner < 4; ++corner)
        {
            Vector4 clip;
            Transform(clip, camera->GetViewProjectionMatrix(),
                      Vector4(bounds[(corner & 1) ? 3 : 0], bounds[(corner & 2) ? 4 : 1], 0.0f, 1.0f));
            if (clip.w == 0.0f)
                return false;
            const float x = (clip.x / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenWidth(5));
            const float y = (clip.y / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenHeight(5));
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y);
        }
        *out = box;
        return true;
    }

    /// A touch down on the node's middle and up a frame later; false when it has no box.
    bool Tap(KestSceneNode* node)
    {
        ScreenBox box;
        if (!Box(node, &box))
            return false;
        EngineTouchBegan("tap", box.CentreX(), box.CentreY());
        Frame();
        EngineTouchEnded("tap");
        Frame();
        return true;
    }
    bool Tap(KestSceneNode* root, const TypeId& name) { return Tap(FindButton(root, name)); }

    /// The share of the last frame's pixels in the box (shrunk by inset) near the colour.
    double Share(const ScreenBox& box, float inset, const unsigned char* colour) const
    {
        std::vector<unsigned char> rgba;
        int width = 0;
        int height = 0;
        if (!m_Delegate->GetGLView() || !m_Delegate->GetGLView()->GetCapturedFrame(rgba, &width, &height))
            return -1.0;
        const float scale = float(width) / 480.0f;
        int total = 0;
        int matching = 0;
        // Read back bottom row first: rows count up as engine pixels do.
        for (int y = std::max(0, int(std::ceil((box.y0 + inset) * scale)));
             y < std::min(height, int(std::floor((box.y1 - inset) * scale))); ++y)
            for (int x = std::max(0, int(std::ceil((box.x0 + inset) * scale)));
                 x < std::min(width, int(std::floor((box.x1 - inset) * scale))); ++x)
            {
                const unsigned char* pixel = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4u];
                ++total;
                if (std::abs(pixel[0] - colour[0]) <= 14 && std::abs(pixel[1] - colour[1]) <= 14 &&
                    std::abs(pixel[2] - colour[2]) <= 14)
                    ++matching;
            }
        return total ? double(matching) / total : 0.0;
    }
    double Share(KestSceneNode* node, float inset, const unsigned char* colour) const
    {
        ScreenBox box;
        return Box(node, &box) ? Share(box, inset, colour) : -1.0;
    }

    /// Writes the last frame as a PNG beside the test program, in "PauseAndPages" (for a person
    /// to look at).
    void Picture(const std::string& name) const
    {
        std::vector<unsigned char> rgba;
        int width = 0;
        int height = 0;
        if (!m_Delegate->GetGLView() || !m_Delegate->GetGLView()->GetCapturedFrame(rgba, &width, &height))
            return;
        std::vector<unsigned char> flipped(rgba.size());
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[size_t(height - 1 - y) * width * 4u], &rgba[size_t(y) * width * 4u], size_t(width) * 4u);
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = uint32_t(width);
        image.height = uint32_t(height);
        image.format = PNG_FORMAT_RGBA;
        const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "PauseAndPages";
        fs::create_directories(folder);
        png_image_write_to_file(&image, (folder / (name + ".png")).string().c_str(), 0, flipped.data(), 0, nullptr);
    }

    const std::vector<std::string>& TopStates() const { return m_TopStates; }
    const std::string& Documents() const { return m_Documents.Path(); }
    std::vector<std::string> Errors() const { return ErrorLines(m_Log, g_LogEntriesBeforeGame); }

private:
    KestShellGL m_GL;
    KestHeadlessSurface m_Surface;
    KestManualClock m_Clock;
    KestTempDir m_Documents;
    KestTestLog m_Log;
    IPhoneEngine* m_Engine = nullptr;
    KestAppDelegate* m_Delegate = nullptr;
    int m_FreeThreads = 0;
    std::vector<std::string> m_TopStates;
};

/// From the start through the disclaimer to the title menu at rest.
void ToTheTitleMenu(Player& player)
{
    ASSERT_TRUE(player.RunUntil([&]() { return player.TopIs("DisclaimerState"); }, 1800));
    player.Frames(30);
    auto* disclaimer = static_cast<DisclaimerState*>(player.Top());
    ASSERT_TRUE(player.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEndShows(kPageMainMenu); }, 300));
    player.Frames(30);
}

/// The saved volume of "Music" or "SFX" in the documents' save, -1 when none was saved.
float SavedVolume(const std::string& documents, const std::string& element)
{
    for (const char* file : {"SaveSlot0.xml", "UserDefaults.txt", "GameSave.xml"})
    {
        const std::string text = ReadAll(fs::path(documents) / file);
        const size_t at = text.find("<" + element + " ");
        const size_t volume = at == std::string::npos ? at : text.find("Volume=\"", at);
        if (volume != std::string::npos)
            return std::strtof(text.c_str() + volume + 8, nullptr);
    }
    return -1.0f;
}

TEST(PauseAndPagesTest, SettingsAndExtrasCoverTheTitleMenuAndTheirSwitchesShowAndKeepTheirState)
{
    Player player;
    if (!player.Start())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ToTheTitleMenu(player);
    if (HasFatalFailure())
        return;
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(player.FrontEnd()->GetTopPage());
    KestButton* play = NodeCast<KestButton>(FindButton(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    ASSERT_NE(nullptr, play);
    ScreenBox playBox;
    ASSERT_TRUE(player.Box(play, &playBox));
    KestButton* sett = NodeCast<KestButton>(FindButton(&menu->GetAnchors(), TypeId('s', 'e', 't', 't')));
    ScreenBox settBox;
    ASSERT_TRUE(player.Box(sett, &settBox));

    // Settings: the menu hides under the page.
    ASSERT_TRUE(player.Tap(sett));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEndShows(kPageSettings); }, 60));
    player.Frames(20);
    player.Picture("1-settings");
    auto* settings = static_cast<DabbetHunterFrontEndPageSettings*>(player.FrontEnd()->GetTopPage());
    EXPECT_FALSE(play->IsWorldVisible());

    // Its sound switch: the lit lamp, then the crossed one; the game's volume follows.
    KestSceneNode* sfx = FindButton(&settings->GetAnchors(), kSfx);
    KestSceneNode* lamp = ScreenSupport::Child(sfx, TypeId('s', 'e', 'n', 'a'));
    ScreenBox lampBox;
    ASSERT_TRUE(player.Box(lamp, &lampBox));
    EXPECT_GT(player.Share(lampBox, 5.0f, kLampOn), 0.5);
    EXPECT_GT(player.Share(sfx, 10.0f, kButtonFace), 0.2) << "the switch's face is drawn";
    ASSERT_TRUE(player.Tap(sfx));
    player.Frames(5);
    player.Picture("2-settings-sound-off");
    EXPECT_LT(player.Share(lampBox, 5.0f, kLampOn), 0.05);
    EXPECT_GT(player.Share(lampBox, 5.0f, kLampOff), 0.3);
    ASSERT_NE(nullptr, GetSoundHandleAudio());
    EXPECT_EQ(0.0f, GetSoundHandleAudio()->GetSfxVolume());
    EXPECT_EQ(0.0f, GetGameSettings()->m_SfxVolume);

    // Done: saved, and the menu back with its 'play' drawn and live.
    ASSERT_TRUE(player.Tap(&settings->GetAnchors(), TypeId('d', 'o', 'n', 'e')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEndShows(kPageMainMenu); }, 60));
    player.Frames(20);
    EXPECT_EQ(0.0f, SavedVolume(player.Documents(), "SFX"));
    EXPECT_TRUE(play->IsWorldVisible());
    EXPECT_GT(player.Share(playBox, 8.0f, kButtonFace), 0.3);

    // Extras: it covers the menu too, its switches show the sound off and turn the music off,
    // and 'wclo' leaves once its panel has closed.
    ASSERT_TRUE(player.Tap(&menu->GetAnchors(), TypeId('e', 'x', 't', 'r')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEndShows(kPageExtras); }, 60));
    player.Frames(20);
    player.Picture("3-extras");
    auto* extras = static_cast<DabbetHunterFrontEndPageExtras*>(player.FrontEnd()->GetTopPage());
    EXPECT_FALSE(play->IsWorldVisible());
    // A tap where the menu's 'sett' lies (open ground on this page) reaches nothing.
    EngineTouchBegan("covered", settBox.CentreX(), settBox.CentreY());
    player.Frames(2);
    EXPECT_NE(KestButton::kDown, sett->GetButtonState());
    EngineTouchEnded("covered");
    player.Frames(2);
    EXPECT_TRUE(player.FrontEndShows(kPageExtras));
    KestSceneNode* music = FindButton(&extras->GetAnchors(), kMusic);
    ScreenBox musicLamp;
    ASSERT_TRUE(player.Box(ScreenSupport::Child(music, TypeId('m', 'e', 'n', 'a')), &musicLamp));
    EXPECT_GT(player.Share(musicLamp, 5.0f, kLampOn), 0.5);
    ScreenBox sfxLamp;
    ASSERT_TRUE(player.Box(ScreenSupport::Child(FindButton(&extras->GetAnchors(), kSfx), TypeId('s', 'd', 'i', 's')),
                           &sfxLamp));
    EXPECT_GT(player.Share(sfxLamp, 5.0f, kLampOff), 0.3) << "the sound stays off";
    ASSERT_TRUE(player.Tap(music));
    player.Frames(5);
    EXPECT_GT(player.Share(musicLamp, 5.0f, kLampOff), 0.3);
    EXPECT_EQ(0.0f, GetGameSettings()->m_MusicVolume);
    ASSERT_TRUE(player.Tap(&extras->GetAnchors(), TypeId('w', 'c', 'l', 'o')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEndShows(kPageMainMenu); }, 60));
    player.Frames(20);
    EXPECT_EQ(0.0f, SavedVolume(player.Documents(), "Music"));
    EXPECT_TRUE(play->IsWorldVisible());
    player.Stop();
    EXPECT_TRUE(player.Errors().empty()) << Lines("error lines:", player.Errors());
}

/// From a hunt's loading to the hunt running: the briefing (under the first tutorial step
/// when that shows) and its 'cont'.
void IntoTheHunt(Player& player)
{
    const char kBriefing[] = "DabbetHunterPreHuntState";
    ASSERT_TRUE(player.RunUntil([&]() { return player.Game()->FindStateByName(kBriefing) != nullptr; }, 900))
        << Lines("no briefing; the top states:", player.TopStates());
    player.Frames(30);
    auto* briefing = static_cast<DabbetHunterPreHuntState*>(player.Game()->FindStateByName(kBriefing));
    ASSERT_TRUE(player.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.Game()->FindStateByName(kBriefing) == nullptr; }, 120));
    player.Frames(30);
}

/// The HUD's pause button tapped; the menu once its strip has opened every way on.
DabbetHunterPauseMenuState* Pause(Player& player)
{
    World* world = player.Game()->FindWorldState();
    auto* hud = world ? static_cast<DabbetHunterHUD*>(world->GetCurrentLevelHUD()) : nullptr;
    if (!hud || !player.Tap(hud->GetPauseButton()))
        return nullptr;
    if (!player.RunUntil([&]() { return player.TopIs("PauseMenu"); }, 30))
        return nullptr;
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(player.Top());
    if (!menu || !player.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60))
        return nullptr;
    player.Frames(30);
    return menu;
}

std::string TextOf(KestSceneNode* node)
{
    const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    const TextPrintCommand* line = text ? text->GetPrintCommand(0) : nullptr;
    return line && line->text ? std::string(line->text, size_t(line->length)) : std::string();
}

TEST(PauseAndPagesTest, ThePauseMenuShowsTheContractItsSwitchesAndEveryWayOnAndLeadsHomeOrAgain)
{
    Player player;
    if (!player.Start())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ToTheTitleMenu(player);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(player.Tap(&static_cast<DabbetHunterFrontEndPageMainMenu*>(player.FrontEnd()->GetTopPage())->GetAnchors(),
                           TypeId('p', 'l', 'a', 'y')));
    IntoTheHunt(player);
    if (HasFatalFailure())
        return;

    DabbetHunterPauseMenuState* menu = Pause(player);
    ASSERT_NE(nullptr, menu) << Lines("no pause menu; the top states:", player.TopStates());
    player.Picture("4-pause");
    // The three ways on, each a button drawn where it lies.
    for (const char* name : {"home", "play", "retr"})
    {
        KestSceneNode* button = FindButton(&menu->GetAnchors(), TypeId(name[0], name[1], name[2], name[3]));
        ASSERT_NE(nullptr, button) << name;
        EXPECT_TRUE(button->IsWorldVisible()) << name;
        EXPECT_GT(player.Share(button, 8.0f, kButtonFace), 0.3) << name;
    }
    // The contract: its banner names the mission, its first row the objective.
    EXPECT_FALSE(TextOf(menu->GetBannerTitle()).empty());
    ASSERT_TRUE(menu->GetContractPane().GetRow(0).IsPresent());
    EXPECT_FALSE(TextOf(menu->GetContractPane().GetRow(0).GetTitleText()).empty());
    EXPECT_TRUE(menu->GetContractPane().GetRow(0).GetOpenView()->IsWorldVisible());
    // The sound switch shows its state by its label and its lamp.
    KestSceneNode* sfx = FindButton(&menu->GetAnchors(), kSfx);
    ScreenBox lamp;
    ASSERT_TRUE(player.Box(ScreenSupport::Child(sfx, TypeId('s', 'e', 'n', 'a')), &lamp));
    EXPECT_EQ("SFX ON", TextOf(menu->GetSfxLabel()));
    EXPECT_GT(player.Share(lamp, 5.0f, kLampOn), 0.5);
    ASSERT_TRUE(player.Tap(sfx));
    player.Frames(5);
    player.Picture("5-pause-sound-off");
    EXPECT_EQ("SFX OFF", TextOf(menu->GetSfxLabel()));
    EXPECT_GT(player.Share(lamp, 5.0f, kLampOff), 0.3);
    EXPECT_LT(player.Share(lamp, 5.0f, kLampOn), 0.05);

    // Again: the hunt loads anew; the sound stays off and was saved.
    ASSERT_TRUE(player.Tap(&menu->GetAnchors(), TypeId('r', 'e', 't', 'r')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.TopIs("LoadingScreen"); }, 120))
        << Lines("'retr' started no new hunt; the top states:", player.TopStates());
    IntoTheHunt(player);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(0.0f, SavedVolume(player.Documents(), "SFX"));

    // Home: back to the front end.
    menu = Pause(player);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ("SFX OFF", TextOf(menu->GetSfxLabel()));
    ASSERT_TRUE(player.Tap(&menu->GetAnchors(), TypeId('h', 'o', 'm', 'e')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.FrontEnd() && player.TopIs("FrontEndStateBase"); }, 900))
        << Lines("'home' never reached the front end; the top states:", player.TopStates());
    player.Frames(30);
    player.Picture("6-home");
    EXPECT_EQ(nullptr, player.Game()->FindWorldState());
    player.Stop();
    EXPECT_TRUE(player.Errors().empty()) << Lines("error lines:", player.Errors());
}
}  // namespace
