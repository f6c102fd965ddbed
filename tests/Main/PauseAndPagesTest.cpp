// The pause menu and the title menu's settings and extras pages as a player meets them: the
// real program on data/, headless, its clock set by hand, touches between frames, and each
// element checked on the frame read back from GL. The settings and extras pages cover the
// title menu (its buttons neither show nor take touches), their switches change what they show
// and are saved; the pause menu shows its panel, the contract, the switches and the three
// ways on, 'retr' starts the hunt again and 'home' goes back to the front end.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const TypeId kSfx('s', 'f', 'x', ' ');
const TypeId kMusic('m', 'u', 's', 'i');
// The sample's pictures: a button's face, the switches' lit and crossed lamps, the panel.
const unsigned char kButtonFace[3] = {70, 110, 40};
const unsigned char kLampOn[3] = {90, 220, 70};
const unsigned char kLampOff[3] = {90, 90, 90};

/// Writes the last frame as <step>.png into the run's folder.
void PagesSnapshot(ScriptedHunt& player, const std::string& step)
{
    const std::string folder = FramesFolder("PauseAndPages");
    EXPECT_TRUE(WritePNG(folder + "/" + step + ".png", player.Redraw())) << step;
}

/// The program on data/ with every frame read back; false without a headless GL context.
bool StartPlayer(ScriptedHunt& player)
{
    player.CaptureFrames(true);
    return player.Start(nullptr);
}

bool FrontEndShows(ScriptedHunt& player, int32_t page)
{
    return FrontEnd(player) && FrontEnd(player)->GetTopPageId() == page && player.TopIs("FrontEndStateBase");
}

/// The error lines logged from the game's creation on.
std::vector<std::string> Errors(const ScriptedHunt& player)
{
    return ErrorLines(player.Log(), player.LogEntriesBeforeGame());
}

/// From the start through the disclaimer to the title menu at rest.
void ToTheTitleMenu(ScriptedHunt& player)
{
    auto* disclaimer = WaitFor<DisclaimerState>(player, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, disclaimer);
    ASSERT_TRUE(player.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageMainMenu); }, 300));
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
    ScriptedHunt player;
    if (!StartPlayer(player))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ToTheTitleMenu(player);
    if (HasFatalFailure())
        return;
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(player)->GetTopPage());
    KestButton* play = NodeCast<KestButton>(FindButton(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    ASSERT_NE(nullptr, play);
    ScreenBox playBox;
    ASSERT_TRUE(player.ScreenBoxOf(play, &playBox));
    KestButton* sett = NodeCast<KestButton>(FindButton(&menu->GetAnchors(), TypeId('s', 'e', 't', 't')));
    ScreenBox settBox;
    ASSERT_TRUE(player.ScreenBoxOf(sett, &settBox));

    // Settings: the menu hides under the page.
    ASSERT_TRUE(player.TapNode(sett));
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageSettings); }, 60));
    player.Frames(20);
    PagesSnapshot(player, "1-settings");
    auto* settings = static_cast<DabbetHunterFrontEndPageSettings*>(FrontEnd(player)->GetTopPage());
    EXPECT_FALSE(play->IsWorldVisible());

    // Its sound switch: the lit lamp, then the crossed one; the game's volume follows.
    KestSceneNode* sfx = FindButton(&settings->GetAnchors(), kSfx);
    KestSceneNode* lamp = ScreenSupport::Child(sfx, TypeId('s', 'e', 'n', 'a'));
    ScreenBox lampBox;
    ASSERT_TRUE(player.ScreenBoxOf(lamp, &lampBox));
    EXPECT_GT(player.Share(lampBox, 5.0f, kLampOn), 0.5);
    EXPECT_GT(player.Share(sfx, 10.0f, kButtonFace), 0.2) << "the switch's face is drawn";
    ASSERT_TRUE(player.TapNode(sfx));
    player.Frames(5);
    PagesSnapshot(player, "2-settings-sound-off");
    EXPECT_LT(player.Share(lampBox, 5.0f, kLampOn), 0.05);
    EXPECT_GT(player.Share(lampBox, 5.0f, kLampOff), 0.3);
    ASSERT_NE(nullptr, GetSoundHandleAudio());
    EXPECT_EQ(0.0f, GetSoundHandleAudio()->GetSfxVolume());
    EXPECT_EQ(0.0f, GetGameSettings()->m_SfxVolume);

    // Done: saved, and the menu back with its 'play' drawn and live.
    ASSERT_TRUE(player.Tap(&settings->GetAnchors(), TypeId('d', 'o', 'n', 'e')));
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageMainMenu); }, 60));
    player.Frames(20);
    EXPECT_EQ(0.0f, SavedVolume(player.Documents(), "SFX"));
    EXPECT_TRUE(play->IsWorldVisible());
    EXPECT_GT(player.Share(playBox, 8.0f, kButtonFace), 0.3);

    // Extras: it covers the menu too, its switches show the sound off and turn the music off,
    // and 'wclo' leaves once its panel has closed.
    ASSERT_TRUE(player.Tap(&menu->GetAnchors(), TypeId('e', 'x', 't', 'r')));
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageExtras); }, 60));
    player.Frames(20);
    PagesSnapshot(player, "3-extras");
    auto* extras = static_cast<DabbetHunterFrontEndPageExtras*>(FrontEnd(player)->GetTopPage());
    EXPECT_FALSE(play->IsWorldVisible());
    // A tap where the menu's 'sett' lies (open ground on this page) reaches nothing.
    EngineTouchBegan("covered", settBox.CentreX(), settBox.CentreY());
    player.Frames(2);
    EXPECT_NE(KestButton::kDown, sett->GetButtonState());
    EngineTouchEnded("covered");
    player.Frames(2);
    EXPECT_TRUE(FrontEndShows(player, kPageExtras));
    KestSceneNode* music = FindButton(&extras->GetAnchors(), kMusic);
    ScreenBox musicLamp;
    ASSERT_TRUE(player.ScreenBoxOf(ScreenSupport::Child(music, TypeId('m', 'e', 'n', 'a')), &musicLamp));
    EXPECT_GT(player.Share(musicLamp, 5.0f, kLampOn), 0.5);
    ScreenBox sfxLamp;
    ASSERT_TRUE(player.ScreenBoxOf(ScreenSupport::Child(FindButton(&extras->GetAnchors(), kSfx), TypeId('s', 'd', 'i', 's')),
                           &sfxLamp));
    EXPECT_GT(player.Share(sfxLamp, 5.0f, kLampOff), 0.3) << "the sound stays off";
    ASSERT_TRUE(player.TapNode(music));
    player.Frames(5);
    EXPECT_GT(player.Share(musicLamp, 5.0f, kLampOff), 0.3);
    EXPECT_EQ(0.0f, GetGameSettings()->m_MusicVolume);
    ASSERT_TRUE(player.Tap(&extras->GetAnchors(), TypeId('w', 'c', 'l', 'o')));
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageMainMenu); }, 60));
    player.Frames(20);
    EXPECT_EQ(0.0f, SavedVolume(player.Documents(), "Music"));
    EXPECT_TRUE(play->IsWorldVisible());
    player.Stop();
    EXPECT_TRUE(Errors(player).empty()) << Lines("error lines:", Errors(player));
}

/// From a hunt's loading to the hunt running: the briefing (under the first tutorial step
/// when that shows) and its 'cont'.
void IntoTheHunt(ScriptedHunt& player)
{
    const char kBriefing[] = "DabbetHunterPreHuntState";
    ASSERT_TRUE(player.RunUntil(
        [&]() {
            DeclineTheNoticeRequest(player);
            return player.Game()->FindStateByName(kBriefing) != nullptr &&
                   !player.Game()->FindStateByName("PushNotificationRequestState");
        },
        900))
        << Lines("no briefing; the top states:", player.TopStates());
    player.Frames(30);
    auto* briefing = static_cast<DabbetHunterPreHuntState*>(player.Game()->FindStateByName(kBriefing));
    ASSERT_TRUE(player.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(player.RunUntil([&]() { return player.Game()->FindStateByName(kBriefing) == nullptr; }, 120));
    player.Frames(30);
}

/// The HUD's pause button tapped; the menu once its strip has opened every way on.
DabbetHunterPauseMenuState* Pause(ScriptedHunt& player)
{
    DabbetHunterHUD* hud = Hud(player);
    if (!hud || !player.TapNode(hud->GetPauseButton()))
        return nullptr;
    if (!player.RunUntil([&]() { return player.TopIs("PauseMenu"); }, 30))
        return nullptr;
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(player.Top());
    if (!menu || !player.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60))
        return nullptr;
    player.Frames(30);
    return menu;
}

TEST(PauseAndPagesTest, ThePauseMenuShowsTheContractItsSwitchesAndEveryWayOnAndLeadsHomeOrAgain)
{
    ScriptedHunt player;
    if (!StartPlayer(player))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ToTheTitleMenu(player);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(player.Tap(&static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(player)->GetTopPage())->GetAnchors(),
                           TypeId('p', 'l', 'a', 'y')));
    IntoTheHunt(player);
    if (HasFatalFailure())
        return;

    DabbetHunterPauseMenuState* menu = Pause(player);
    ASSERT_NE(nullptr, menu) << Lines("no pause menu; the top states:", player.TopStates());
    PagesSnapshot(player, "4-pause");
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
    ASSERT_TRUE(player.ScreenBoxOf(ScreenSupport::Child(sfx, TypeId('s', 'e', 'n', 'a')), &lamp));
    EXPECT_EQ("SFX ON", TextOf(menu->GetSfxLabel()));
    EXPECT_GT(player.Share(lamp, 5.0f, kLampOn), 0.5);
    ASSERT_TRUE(player.TapNode(sfx));
    player.Frames(5);
    PagesSnapshot(player, "5-pause-sound-off");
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
    ASSERT_TRUE(player.RunUntil([&]() { return FrontEnd(player) && player.TopIs("FrontEndStateBase"); }, 900))
        << Lines("'home' never reached the front end; the top states:", player.TopStates());
    player.Frames(30);
    PagesSnapshot(player, "6-home");
    EXPECT_EQ(nullptr, player.Game()->FindWorldState());
    player.Stop();
    EXPECT_TRUE(Errors(player).empty()) << Lines("error lines:", Errors(player));
}

/// The rows of the frame the element draws (those in which hiding it changes a pixel).
int DrawnRowsOf(const LaidOutElement& e)
{
    const int width = e.x1 - e.x0;
    int rows = 0;
    for (int y = 0; y < e.y1 - e.y0; ++y)
        for (int x = 0; x < width; ++x)
            if (e.changed[size_t(y) * size_t(width) + size_t(x)])
            {
                ++rows;
                break;
            }
    return rows;
}

// The title menu's caption under its buttons ("Sample game") is no button: it takes no touch,
// so it is not lettered as the buttons are but printed smaller, still to be read.
TEST(PauseAndPagesTest, TheTitleMenusCaptionIsNotLetteredAsItsButtons)
{
    const bool ran = RunAtEachWindowSize(nullptr, [](ScriptedHunt& player, const std::string& size) {
        ToTheTitleMenu(player);
        if (HasFatalFailure())
            return;
        auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(player)->GetTopPage());
        KestSceneNode* caption = FindNode(&menu->GetAnchors(), TypeId('v', 'e', 'r', 's'));
        ASSERT_NE(nullptr, caption) << size;
        EXPECT_EQ(nullptr, FindButton(&menu->GetAnchors(), TypeId('v', 'e', 'r', 's'))) << size;
        KestSceneNode* extras = FindNode(FindButton(&menu->GetAnchors(), TypeId('e', 'x', 't', 'r')), TypeId('t', 'e', 'x', 't'));
        ASSERT_NE(nullptr, extras) << size;
        const ScreenLayout screen(player, {{"the title menu", &menu->GetAnchors(), nullptr}});
        const LaidOutElement* captionDrawn = screen.Find(caption);
        const LaidOutElement* label = screen.Find(extras);
        ASSERT_TRUE(captionDrawn && label) << "the caption or the Extras label is not drawn at " << size;
        const int captionRows = DrawnRowsOf(*captionDrawn);
        const int labelRows = DrawnRowsOf(*label);
        EXPECT_LE(captionRows * 4, labelRows * 3)
            << "\"" << TextOf(caption) << "\" is lettered " << captionRows << " rows high as the buttons' "
            << labelRows << " at " << size;
        EXPECT_TRUE(screen.Readable()) << size;
    });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

/// A seasoned player who carries a second gun (the Field Gun beside the rifle).
void WriteASeasonedPlayerWithTwoGuns(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    WriteInventoryWithTheFieldGun(documents);
}

// The briefing over a hunt holds the hunt below it: neither the HUD's pause button nor the
// other gun's "SELECT", which would do nothing there, is drawn while it shows; once it has gone
// both are drawn again and a tap on the pause button pauses the hunt.
TEST(PauseAndPagesTest, OverTheBriefingNoButtonIsDrawnThatDoesNothing)
{
    const bool ran = RunAtEachWindowSize(&WriteASeasonedPlayerWithTwoGuns, [](ScriptedHunt& player, const std::string& size) {
        int32_t energy = 0;
        PlayFromTheTitleMenu(player, &energy);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(player.RunUntil([&]() { return FrontEndShows(player, kPageThemeSelect); }, 300)) << size;
        player.Frames(60);
        ASSERT_TRUE(player.Tap(&FrontEnd(player)->GetThemeSelectPage().GetAnchors(), TypeId('b', 'u', 't', '1')));
        auto* briefing = WaitFor<DabbetHunterPreHuntState>(player, "DabbetHunterPreHuntState", 900);
        ASSERT_NE(nullptr, briefing) << "no briefing at " << size;
        player.Frames(40);
        DabbetHunterHUD* hud = Hud(player);
        ASSERT_TRUE(hud && hud->GetPauseButton()) << size;
        const DrawnElement over = player.LookFor(hud->GetPauseButton());
        EXPECT_FALSE(over.onScreen && over.changed > 0.1)
            << "the pause button is drawn over the briefing at " << size << " (" << int(over.changed * 100)
            << "% of its box)";
        KestFontHandleBase* select = hud->GetWeaponBox(0).GetAmmoText();
        ASSERT_NE(nullptr, select) << size;
        EXPECT_EQ("SELECT", TextOf(select)) << size;
        const DrawnElement selectOver = player.LookFor(select);
        EXPECT_FALSE(selectOver.onScreen && selectOver.changed > 0.02)
            << "the other gun's SELECT is drawn over the briefing at " << size << " ("
            << int(selectOver.changed * 100) << "% of its box)";
        ASSERT_TRUE(player.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
        ASSERT_TRUE(player.RunUntil([&]() { return player.TopIs("World"); }, 120)) << size;
        player.Frames(30);
        const DrawnElement after = player.LookFor(hud->GetPauseButton());
        EXPECT_TRUE(after.onScreen && after.changed > 0.1) << "no pause button drawn over the hunt at " << size;
        const DrawnElement selectAfter = player.LookFor(select);
        EXPECT_TRUE(selectAfter.onScreen && selectAfter.changed > 0.02)
            << "the other gun's SELECT is not drawn over the hunt at " << size;
        EXPECT_NE(nullptr, Pause(player)) << "the pause button did not pause the hunt at " << size;
    });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
