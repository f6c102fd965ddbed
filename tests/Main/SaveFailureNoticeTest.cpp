// A save that fails is said once on screen, in a player's words, over whatever screen is up,
// and logged with the file and the system's reason: the real program on data/, headless, at
// both window sizes, the saves asked for by a player's touches (the settings page's Done after
// the sound switch, the pause menu's Play after it). The documents folder vanishes (then comes
// back), the disk turns read-only, the disk fills up (the last two simulated by a file system
// put in front of the program's own). Once said, a failure is not said again until a save has
// worked. Every notice stays until the player touches its OK, however long that takes, and lies
// clear of every button, the hunt's and the briefing's included (judged by the pixels drawn).
// The frames with the words are written into "SaveFailureNotice" beside the test program.
//
// What the game is told at its start, before its first frame (a disk full from the start, a
// saved game it will not save over, files put back from their backups), is seen on the first
// screen, clear of the titles of the screen and the one under it and of every button; what the
// start found stays until the player touches it or its OK, and a run that does not save keeps a
// small mark on its screens meanwhile; a hunt played while the saves fail says on its results
// that it was not saved.

#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/SaveFailureNotice.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Support/KestChangeFailingFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const TypeId kSfx('s', 'f', 'x', ' ');

bool FrontEndShows(ScriptedHunt& run, int32_t page)
{
    return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == page && run.TopIs("FrontEndStateBase");
}

SaveFailureNotice& Notice(ScriptedHunt& run)
{
    return run.Game()->GetSaveFailureNotice();
}

/// The title menu's settings: the sound switched over and Done, which saves the change.
void SaveFromTheSettings(ScriptedHunt& run)
{
    ASSERT_TRUE(FrontEndShows(run, kPageMainMenu)) << Lines("not on the title menu; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(&static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage())->GetAnchors(), TypeId('s', 'e', 't', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageSettings); }, 60));
    run.Frames(20);
    auto* settings = static_cast<DabbetHunterFrontEndPageSettings*>(FrontEnd(run)->GetTopPage());
    ASSERT_TRUE(run.Tap(&settings->GetAnchors(), kSfx));
    run.Frames(5);
    ASSERT_TRUE(run.Tap(&settings->GetAnchors(), TypeId('d', 'o', 'n', 'e')));
    ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 60));
}

/// The words found drawn on the frame: the notice's text is on the screen, changes the frame
/// where it lies (nothing covers it) and says them whole; the frame is written as <step>.png.
void ExpectSaid(ScriptedHunt& run, const std::string& words, const std::string& step)
{
    ASSERT_TRUE(run.RunUntil([&]() { return Notice(run).GetShownText() != nullptr; }, 10))
        << "nothing said on screen after \"" << words << "\"";
    run.Frames(2);
    EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + ".png", run.Redraw()));
    KestSceneNode* text = Notice(run).GetShownText();
    ASSERT_NE(nullptr, text);
    EXPECT_TRUE(ScreenIsTidy(run, {LayoutPart("the notice", text, nullptr, words)})) << step;
}

/// An error line of the log from entry first on holds every one of the texts.
::testing::AssertionResult LoggedError(const ScriptedHunt& run, size_t first, const std::vector<std::string>& texts)
{
    const std::vector<std::string> errors = ErrorLines(run.Log(), first);
    for (const std::string& line : errors)
    {
        bool all = true;
        for (const std::string& text : texts)
            all = all && line.find(text) != std::string::npos;
        if (all)
            return ::testing::AssertionSuccess();
    }
    std::string wanted;
    for (const std::string& text : texts)
        wanted += " \"" + text + "\"";
    return ::testing::AssertionFailure() << Lines("no error line with" + wanted + "; the error lines:", errors);
}

/// Frames far longer than a notice ever stayed on its own (about 5 s): 30 s.
const int kLongAfter = 30 * 30;

/// The notice stays long after it came up, seen, until the player touches its OK; then the screen
/// goes on without it.
void StaysTillItsOkIsTouched(ScriptedHunt& run)
{
    ASSERT_NE(nullptr, Notice(run).GetShownText());
    const std::string words = Notice(run).GetShownWords();
    {
        UndrawnStretch undrawn(run);
        run.Frames(kLongAfter);
    }
    ASSERT_NE(nullptr, Notice(run).GetShownText()) << "\"" << words << "\" went by itself";
    EXPECT_EQ(words, Notice(run).GetShownWords());
    EXPECT_GT(run.LookFor(Notice(run).GetShownText()).changed, 0.1) << "not seen after " << kLongAfter << " frames";
    ASSERT_TRUE(run.TapNode(Notice(run).GetShownClose()));
    EXPECT_EQ(nullptr, Notice(run).GetShownText()) << "still up after a touch on its OK";
}

/// The disk's faults for one run of the program: a file system put in front of the program's own
/// on the first fault, until it steps aside (made after the run, so it goes first). The program's
/// threads read through it while it is in front (the audio thread's streams ask for the main file
/// system at every read), so it goes only once the run has stopped.
struct FailingDisk
{
    explicit FailingDisk(ScriptedHunt& run) : run(run) {}
    void Fail(int error)
    {
        if (!inFront)
        {
            if (!files)
                files.reset(new KestChangeFailingFileSystem(GetMainFileSystem()));
            inFront.reset(new KestChangeFailingFileSystem::InFront(*files));
        }
        files->FailChangesWith(error);
    }
    /// Only the files of that name refuse changes.
    void FailTo(const std::string& name, int error)
    {
        Fail(0);
        files->FailChangesTo(name, error);
    }
    /// The program's own file system is the main one again; this one stays until the run stops.
    void StepAside() { inFront.reset(); }
    ~FailingDisk()
    {
        StepAside();
        run.Stop();
        files.reset();
    }
    ScriptedHunt& run;
    std::unique_ptr<KestChangeFailingFileSystem> files;
    std::unique_ptr<KestChangeFailingFileSystem::InFront> inFront;
};

TEST(SaveFailureNoticeTest, AFailedSaveIsSaidOnceOverTheFrontEndAndTheHuntAndLoggedWithItsReason)
{
    if (!RunAtEachWindowSize(nullptr, [](ScriptedHunt& run, const std::string& size) {
            auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
            ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
            ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300));
            run.Frames(30);
            ASSERT_EQ(nullptr, Notice(run).GetShownText()) << "said before any save failed";
            // The disk's faults come from a file system put in front of the program's own.
            FailingDisk disk(run);
            disk.Fail(0);

            // The documents folder vanishes: the next save is said, over the title menu.
            size_t logged = run.Log().m_Entries.size();
            fs::remove_all(run.Documents());
            SaveFromTheSettings(run);
            ExpectSaid(run, "Progress is not being saved: the game's folder is missing.", size + "_vanished");
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(ENOENT)}));
            StaysTillItsOkIsTouched(run);
            // The words go when the player has read them; the mark stays while saving fails.
            ASSERT_NE(nullptr, Notice(run).GetShownMark()) << "no mark while the saves fail";
            EXPECT_GT(run.LookFor(Notice(run).GetShownMark()).changed, 0.1) << "the mark is not seen";

            // Saving still fails: logged again, not said again.
            logged = run.Log().m_Entries.size();
            SaveFromTheSettings(run);
            run.Frames(10);
            EXPECT_EQ(nullptr, Notice(run).GetShownText()) << "said twice while saving never worked between";
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(ENOENT)}));

            // The folder is back and a save works; then the disk turns read-only: said again.
            fs::create_directories(run.Documents());
            SaveFromTheSettings(run);
            run.Frames(10);
            EXPECT_EQ(nullptr, Notice(run).GetShownText()) << "said after a save that worked";
            EXPECT_EQ(nullptr, Notice(run).GetShownMark()) << "the mark stays after a save that worked";
            logged = run.Log().m_Entries.size();
            disk.Fail(EROFS);
            SaveFromTheSettings(run);
            ExpectSaid(run, "Progress is not being saved: the disk is read-only.", size + "_read_only");
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(EROFS)}));
            StaysTillItsOkIsTouched(run);
            disk.Fail(0);
            SaveFromTheSettings(run);

            // Into a hunt (its loading screen saves, and that works); there the disk fills up,
            // and the save of the pause menu's sound switch is said over the hunt.
            ASSERT_TRUE(run.Tap(&static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage())->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            EnterTheHuntFromTheFrontEnd(run);
            if (::testing::Test::HasFatalFailure())
                return;
            run.Frames(30);
            EXPECT_EQ(nullptr, Notice(run).GetShownText()) << "said though the saves into the hunt worked";
            logged = run.Log().m_Entries.size();
            disk.Fail(ENOSPC);
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud);
            ASSERT_TRUE(run.TapNode(hud->GetPauseButton()));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30));
            auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
            ASSERT_NE(nullptr, menu);
            ASSERT_TRUE(run.RunUntil(
                [&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 60));
            run.Frames(30);
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), kSfx));
            run.Frames(5);
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return !run.Game()->FindStateByName("PauseMenu"); }, 120))
                << Lines("the hunt did not go on; the top states:", run.TopStates());
            ExpectSaid(run, "Progress is not being saved: the disk is full.", size + "_disk_full");
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(ENOSPC)}));
            disk.Fail(0);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
/// The boxes lie on each other on the screen.
bool Covers(ScriptedHunt& run, KestSceneNode* a, KestSceneNode* b)
{
    ScreenBox boxA;
    ScreenBox boxB;
    return a && b && run.ScreenBoxOf(a, &boxA) && run.ScreenBoxOf(b, &boxB) && boxA.x0 < boxB.x1 &&
           boxB.x0 < boxA.x1 && boxA.y0 < boxB.y1 && boxB.y0 < boxA.y1;
}

/// The buttons shown on the screen (every state's, the hunt's HUD's), each with its name.
void CollectShownButtons(KestSceneNode* node, std::vector<KestSceneNode*>* out)
{
    if (!node || !node->IsVisible())
        return;
    if (NodeCast<KestButton>(node) && node->IsWorldVisible() && node->GetState() == kSceneNodePlaying)
        out->push_back(node);
    for (int i = 0; i < node->GetChildCount(); ++i)
        CollectShownButtons(node->GetChild(i), out);
}

std::string NameOf(KestSceneNode* node)
{
    std::string name;
    for (int shift = 0; shift <= 24; shift += 8)
    {
        const char c = char((node->GetName().code >> shift) & 0xff);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}

/// The buttons on the screen that the node lies over, by name (none: an empty list).
std::vector<std::string> ButtonsUnder(ScriptedHunt& run, KestSceneNode* over)
{
    std::vector<KestSceneNode*> buttons;
    World* world = run.Game()->FindWorldState();
    for (GameState* state : run.Game()->GetStates())
        if (state != world)
            CollectShownButtons(state, &buttons);
    if (DabbetHunterHUD* hud = Hud(run))
        CollectShownButtons(hud, &buttons);
    std::vector<std::string> under;
    for (KestSceneNode* button : buttons)
        if (Covers(run, over, button))
            under.push_back(NameOf(button));
    return under;
}

FailingDisk* g_Disk = nullptr;

/// What the game is told before its first frame, and the words the first screen must show.
struct StartCase
{
    const char* name;
    std::function<void(ScriptedHunt&, cGameBase*)> tell;
    std::string words;
    /// Go on into a hunt and read its results.
    bool hunt;
};

TEST(SaveFailureNoticeTest, WhatTheStartSaysIsSeenOnTheFirstScreenClearOfItsTitlesAndAHuntNotSavedSaysSo)
{
    const std::string restored =
        "Your inventory was damaged and came back from the save of 12 March, 14:02. The damaged file was kept "
        "aside as Inventory.xml.unreadable.";
    const std::vector<StartCase> cases = {
        // The disk is full from the start; a save at start-up (the inventory's, as a start with
        // a timer's reward makes) fails on it and is said.
        {"disk_full",
         [](ScriptedHunt&, cGameBase* game) {
             g_Disk->Fail(ENOSPC);
             TiXmlDocument document;
             document.InsertEndChild(TiXmlElement("Inventory"));
             ClearFileFailure();
             EXPECT_FALSE(KestXmlSaveFile(&document, "Inventory.xml", FileLocationDocuments));
             game->GetSaveFailureNotice().SaveFailed("Inventory.xml");
         },
         "Progress is not being saved: the disk is full.", true},
        {"refused", [](ScriptedHunt&, cGameBase* game) { game->GetSaveFailureNotice().SavingRefused(nullptr); },
         "Progress is not being saved: the saved game could not be read. It is kept as it is; nothing will be saved "
         "over it.",
         true},
        {"restored",
         [&](ScriptedHunt&, cGameBase* game) { game->GetSaveFailureNotice().SaveRestored(restored); },
         restored, false},
    };
    for (const StartCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
        {
            const std::string step = std::string(c.name) + "_" + std::to_string(size.first);
            ScriptedHunt run;
            FailingDisk disk(run);
            g_Disk = &disk;
            run.CaptureFrames(true);
            run.SetOnGameMade([&](cGameBase* game) { c.tell(run, game); });
            // None of the words' time goes on the loading screen before the first screen, which
            // a player does not stop to read.
            int loadingFramesWithWords = 0;
            int loadingFrames = 0;
            run.SetFrameObserver([&]() {
                if (run.TopIs("DisclaimerState") || !run.Game() || !run.Game()->FindLoadingScreenState())
                    return;
                ++loadingFrames;
                if (Notice(run).GetShownText())
                    ++loadingFramesWithWords;
            });
            if (!run.Start(&WriteThreeCompletedSeriesMissions, size.first, size.second))
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";

            // The first screen a player reads: the disclaimer over the title menu.
            auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
            ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
            run.SetFrameObserver(nullptr);
            EXPECT_GT(loadingFrames, 0) << "no loading screen before the first screen";
            EXPECT_EQ(0, loadingFramesWithWords) << "the words were up over the loading screen";
            run.Frames(2);
            ExpectSaid(run, c.words, step + "_first_screen");
            KestSceneNode* title = FindNode(&disclaimer->GetAnchors(), TypeId('t', 'i', 't', 'l'));
            ASSERT_NE(nullptr, title);
            EXPECT_FALSE(Covers(run, Notice(run).GetShownText(), title) || Covers(run, Notice(run).GetShownBacking(), title))
                << "the words lie over the title \"" << LayoutDetail::AllText(title) << "\"";
            EXPECT_GT(run.LookFor(title).changed, 0.2) << "the title \"" << LayoutDetail::AllText(title) << "\" is not seen";

            // The title menu next, the words still up: its title is seen, clear of them.
            ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300));
            run.Frames(30);
            ASSERT_NE(nullptr, Notice(run).GetShownText()) << "the words went before the title menu came up";
            EXPECT_EQ(LayoutDetail::Words(c.words), Notice(run).GetShownWords());
            auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
            title = FindNode(&menu->GetAnchors(), TypeId('t', 'i', 't', 'l'));
            ASSERT_NE(nullptr, title);
            EXPECT_FALSE(Covers(run, Notice(run).GetShownText(), title) || Covers(run, Notice(run).GetShownBacking(), title))
                << "the words lie over the title \"" << LayoutDetail::AllText(title) << "\"";
            EXPECT_GT(run.LookFor(title).changed, 0.2) << "the title \"" << LayoutDetail::AllText(title) << "\" is not seen";
            EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_title_menu.png", run.Redraw()));
            if (!c.hunt)
                continue;

            // A hunt played while nothing is saved: its results say so, on the page, tidy.
            // The theme page: the words, while still up, are clear of its title (the theme's name).
            ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageThemeSelect); }, 300));
            run.Frames(30);
            title = FindNode(&FrontEnd(run)->GetThemeSelectPage().GetAnchors(), TypeId('n', 'a', 'm', 'e'));
            ASSERT_NE(nullptr, title);
            EXPECT_GT(run.LookFor(title).changed, 0.2) << "the title \"" << LayoutDetail::AllText(title) << "\" is not seen";
            // The page has no room clear of its buttons (at the foot) and its title both: the
            // words keep clear of the buttons.
            EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, Notice(run).GetShownBacking()));
            EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_theme_page.png", run.Redraw()));
            EnterTheHuntFromTheFrontEnd(run);
            if (::testing::Test::HasFatalFailure())
                return;
            DabbetHunterPostHuntState* results = nullptr;
            RunToTheResults(run, 30 * 300, &results);
            if (::testing::Test::HasFatalFailure())
                return;
            run.Frames(30);
            EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_results.png", run.Redraw()));
            KestSceneNode* line = results->GetUnsavedLine();
            ASSERT_NE(nullptr, line);
            EXPECT_TRUE(Notice(run).IsFailing());
            EXPECT_EQ("The progress of this hunt was not saved.", LayoutDetail::AllText(line));
            EXPECT_GT(run.LookFor(line).changed, 0.05) << "the line that says so is not seen";
            EXPECT_TRUE(ScreenIsTidy(run, {LayoutPart("the results", results->GetPage(), nullptr)})) << step;
            disk.Fail(0);
        }
    }
    g_Disk = nullptr;
}
TEST(SaveFailureNoticeTest, WordsThatCannotBeShownYetWaitForAFrameThatCan)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    if (!run.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
    ASSERT_EQ(nullptr, Notice(run).GetShownText());
    // A save on its own fails on a full disk; the first update after it has nothing to show
    // the words with (no camera): they are shown by the next frames all the same.
    FailingDisk disk(run);
    disk.Fail(ENOSPC);
    {
        TiXmlDocument document;
        document.InsertEndChild(TiXmlElement("Inventory"));
        ClearFileFailure();
        EXPECT_FALSE(KestXmlSaveFile(&document, "Inventory.xml", FileLocationDocuments));
        Notice(run).SaveFailed("Inventory.xml");
    }
    disk.StepAside();
    Notice(run).Update(nullptr);
    EXPECT_EQ(nullptr, Notice(run).GetShownText());
    ExpectSaid(run, "Progress is not being saved: the disk is full.", "shown_later");
    EXPECT_TRUE(Notice(run).IsFailing());
}

// Saves fail as a hunt ends: the words come up over its results, and while they are up the
// results' buttons open clear of them, are seen whole, and "Again" takes a touch on the frame.
TEST(SaveFailureNoticeTest, OnTheResultsTheWordsLieClearOfTheButtonsAndAgainTakesATouchWhileTheyShow)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
            ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
            ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300));
            run.Frames(30);
            ASSERT_TRUE(run.Tap(&static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage())->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
            ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageThemeSelect); }, 300));
            run.Frames(30);
            EnterTheHuntFromTheFrontEnd(run);
            if (::testing::Test::HasFatalFailure())
                return;
            FailingDisk disk(run);
            disk.Fail(ENOSPC);
            {
                UndrawnStretch undrawn(run);
                ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); },
                                         30 * 300))
                    << Lines("the hunt never ended; the top states:", run.TopStates());
            }
            if (run.TopIs("ExtendLevelTimeState"))
            {
                auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
                ASSERT_NE(nullptr, offer);
                ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
                ASSERT_TRUE(run.RunUntil([&]() { return run.Game()->FindLevelWinState() != nullptr; }, 300))
                    << Lines("the hunt never ended in its results; the top states:", run.TopStates());
            }
            auto* results = NodeCast<DabbetHunterPostHuntState>(run.Game()->FindLevelWinState());
            ASSERT_NE(nullptr, results);
            // The buttons open once the results have counted up, while the words are still up.
            ASSERT_TRUE(run.RunUntil(
                [&]() { return results->GetStripState() == 9 && !results->IsPanelBusy() && run.TopIs("LevelWin"); },
                kLongAfter))
                << Lines("the results' buttons never opened; the top states:", run.TopStates());
            run.Frames(2);
            ASSERT_NE(nullptr, Notice(run).GetShownText()) << "the words were not up over the results";
            EXPECT_EQ(LayoutDetail::Words("Progress is not being saved: the disk is full."), Notice(run).GetShownWords());
            EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + size + "_results_buttons.png", run.Redraw()));
            const char* const names[] = {"Home", "Again", "On"};
            const int buttons[] = {DabbetHunterPostHuntState::kButtonHome, DabbetHunterPostHuntState::kButtonRetry,
                                   DabbetHunterPostHuntState::kButtonPlay};
            for (int i = 0; i < 3; ++i)
            {
                KestSceneNode* button = results->GetButton(buttons[i]);
                ASSERT_NE(nullptr, button);
                EXPECT_FALSE(Covers(run, Notice(run).GetShownText(), button) ||
                             Covers(run, Notice(run).GetShownBacking(), button))
                    << "the words lie over \"" << names[i] << "\"";
                EXPECT_GT(run.LookFor(button).changed, 0.2) << "\"" << names[i] << "\" is not seen";
            }
            EXPECT_TRUE(ScreenIsTidy(run, {LayoutPart("the notice", Notice(run).GetShownText(), nullptr,
                                                      "Progress is not being saved: the disk is full.")}))
                << size;

            // "Again", touched where it is drawn while the words are up: the hunt is played again.
            disk.Fail(0);
            ASSERT_NE(nullptr, Notice(run).GetShownText());
            ASSERT_TRUE(run.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonRetry)));
            EXPECT_NE(nullptr, Notice(run).GetShownText()) << "the words went before the touch was taken";
            EXPECT_EQ(LevelWinState::kStatusRetry, results->GetStatus()) << "\"Again\" did not take the touch";
            EXPECT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 1800))
                << Lines("no briefing of the hunt again; the top states:", run.TopStates());
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// A player's file that may not be written, in a folder that takes new files, is told by the
// file's name: not as the game's folder, which the player need not change.
TEST(SaveFailureNoticeTest, AReadOnlyPlayerFileIsToldByItsNameNotAsTheFolder)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    if (!run.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300));
    run.Frames(30);
    ASSERT_TRUE(fs::exists(fs::path(run.Documents()) / "SaveSlot0.xml"));
    FailingDisk disk(run);
    for (const int error : {EACCES, EPERM})
    {
        SCOPED_TRACE(std::strerror(error));
        disk.FailTo("SaveSlot0.xml", error);
        const size_t logged = run.Log().m_Entries.size();
        SaveFromTheSettings(run);
        ExpectSaid(run, "Progress is not being saved: the file SaveSlot0.xml is read-only and may not be written.",
                   std::string("read_only_file_") + std::to_string(error));
        EXPECT_TRUE(LoggedError(run, logged, {"SaveSlot0.xml", std::strerror(error)}));
        StaysTillItsOkIsTouched(run);
        disk.Fail(0);
        SaveFromTheSettings(run);
        run.Frames(10);
        ASSERT_FALSE(Notice(run).IsFailing()) << "a save after the file took writes again still fails";
    }
}

/// The documents of a player who has saved twice: every file with its backups, by name. False
/// without a headless GL context.
bool PlayedFolder(std::map<std::string, std::string>* played)
{
    ScriptedHunt run;
    if (!run.Start(&WriteThreeCompletedSeriesMissions, 480, 320))
        return false;
    EXPECT_NE(nullptr, WaitFor<DisclaimerState>(run, "DisclaimerState", 1800));
    EXPECT_EQ(1, run.Game()->SaveGame());
    for (const auto& entry : std::filesystem::directory_iterator(run.Documents()))
        if (entry.is_regular_file())
            (*played)[entry.path().filename().string()] = KestReadFile(entry.path().string());
    // Both backups of every file hold its last save, as after a save that changed every file.
    for (const char* name : {"SaveSlot0", "Inventory", "Missions", "ActiveMissions"})
        for (const char* ending : {".bk0", ".bk1"})
            (*played)[std::string(name) + ending] = (*played)[std::string(name) + ".xml"];
    for (const char* file : {"SaveSlot0.bk0", "Inventory.bk1", "Missions.bk0", "ActiveMissions.bk1"})
        EXPECT_EQ(1u, played->count(file)) << file;
    return true;
}

/// Every read of one player's file fails, as a file its player may not read does (made so with
/// chmod as well, which the root user reads through): put in front of the program's own file
/// system, it stays until the run has stopped.
class UnreadableFile : public KestChangeFailingFileSystem
{
public:
    UnreadableFile(KestFileSystem* inner, const std::string& name) : KestChangeFailingFileSystem(inner), m_Name(name) {}
    FileHandle Open(const char* name, OpenMode mode, FileLocation location, int allowArchive) override
    {
        if (mode == OpenModeRead && name && location == FileLocationDocuments && m_Name == name)
        {
            SetLastFileError(EACCES);
            return 0;
        }
        return KestChangeFailingFileSystem::Open(name, mode, location, allowArchive);
    }

private:
    const std::string m_Name;
};

/// What the start finds in a played folder, and what it must say until the player has read it.
struct KeptCase
{
    const char* name;
    /// Spoils the played folder before the start; returns the file to make unreadable, if any.
    std::function<std::string(const std::string& documents)> spoil;
    std::string words;
    /// Nothing of the run is saved: the mark stays on every screen.
    bool unsaved;
    /// Dismissed by its OK (else by a touch on its words).
    bool byItsOk;
};

// What the start says about the saved game (files put back, a saved game that could not be read)
// stays until the player dismisses it: long past any time of its own, over the disclaimer, the
// title menu and the theme page, clear of every button (Back and Hunt! seen and taking a touch
// while it is up); a touch on it or on its OK takes it away. A run that cannot save keeps a small
// mark on the front end and in the hunt, clear of their buttons, while its saves are refused.
TEST(SaveFailureNoticeTest, WhatTheStartSaysStaysUntilTouchedClearOfEveryButtonAndARunNotSavedKeepsItsMark)
{
    std::map<std::string, std::string> played;
    if (!PlayedFolder(&played))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string inventory = played["Inventory.xml"];
    const std::vector<KeptCase> cases = {
        {"unreadable",
         [](const std::string& documents) {
             std::filesystem::permissions(documents + "/Inventory.xml", std::filesystem::perms::none);
             return std::string("Inventory.xml");
         },
         std::string("Progress is not being saved: the saved game could not be read (Inventory.xml cannot be read "
                     "now: ") +
             std::strerror(EACCES) + "). It is kept as it is; nothing will be saved over it.",
         true, false},
        {"damaged",
         [&](const std::string& documents) {
             EXPECT_TRUE(KestWriteFile(documents + "/Inventory.xml", inventory.substr(0, inventory.size() / 2)));
             return std::string();
         },
         "A saved file was damaged: your progress was put back to the last whole save. The damaged copy of "
         "Inventory.xml was kept as Inventory.xml.unreadable.",
         false, true},
    };
    const TypeId kBack('b', 'a', 'c', 'k');
    const TypeId kHunt('p', 'l', 'a', 'y');
    for (const KeptCase& c : cases)
        for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
        {
            const std::string step = std::string("kept_") + c.name + "_" + std::to_string(size.first);
            SCOPED_TRACE(step);
            std::string unreadable;
            std::unique_ptr<UnreadableFile> files;
            std::unique_ptr<KestChangeFailingFileSystem::InFront> inFront;
            {
                ScriptedHunt run;
                run.CaptureFrames(true);
                run.SetOnGameMade([&](cGameBase*) {
                    if (unreadable.empty())
                        return;
                    files.reset(new UnreadableFile(GetMainFileSystem(), unreadable));
                    inFront.reset(new KestChangeFailingFileSystem::InFront(*files));
                });
                ASSERT_TRUE(run.Start(
                    [&](const std::string& documents) {
                        for (const auto& file : played)
                            ASSERT_TRUE(KestWriteFile(documents + "/" + file.first, file.second));
                        unreadable = c.spoil(documents);
                    },
                    size.first, size.second));

                // The first screen says it, with its OK, and it is still up long after.
                auto* disclaimer = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
                ASSERT_NE(nullptr, disclaimer) << Lines("no disclaimer; the top states:", run.TopStates());
                run.Frames(2);
                ExpectSaid(run, c.words, step + "_first_screen");
                ASSERT_NE(nullptr, Notice(run).GetShownClose());
                EXPECT_GT(run.LookFor(Notice(run).GetShownClose()).changed, 0.2) << "its OK is not seen";
                const int longAfter = kLongAfter;
                run.Frames(longAfter);
                ASSERT_NE(nullptr, Notice(run).GetShownText()) << "gone by itself within " << longAfter << " frames";
                EXPECT_EQ(LayoutDetail::Words(c.words), Notice(run).GetShownWords());
                EXPECT_GT(run.LookFor(Notice(run).GetShownText()).changed, 0.1) << "not seen after " << longAfter << " frames";
                EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, Notice(run).GetShownBacking()));

                // The title menu and the theme page: still up, clear of every button; Back and
                // Hunt! are seen and Back takes a touch.
                ASSERT_TRUE(run.Tap(&disclaimer->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
                ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300));
                run.Frames(30);
                ASSERT_NE(nullptr, Notice(run).GetShownText());
                EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, Notice(run).GetShownBacking())) << "the title menu";
                auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
                for (int visit = 0; visit < 2; ++visit)
                {
                    ASSERT_TRUE(run.Tap(&menu->GetAnchors(), kHunt));
                    ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageThemeSelect); }, 300));
                    run.Frames(30);
                    ASSERT_NE(nullptr, Notice(run).GetShownText()) << "gone on the theme page";
                    KestSceneNode* page = &FrontEnd(run)->GetThemeSelectPage().GetAnchors();
                    EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, Notice(run).GetShownBacking()))
                        << "the theme page";
                    for (const TypeId& id : {kBack, kHunt})
                    {
                        KestSceneNode* button = FindButton(page, id);
                        ASSERT_NE(nullptr, button);
                        EXPECT_GT(run.LookFor(button).changed, 0.2) << NameOf(button) << " is not seen";
                    }
                    if (c.unsaved)
                    {
                        KestSceneNode* mark = Notice(run).GetShownMark();
                        ASSERT_NE(nullptr, mark) << "no mark of a run not saved on the theme page";
                        EXPECT_GT(run.LookFor(mark).changed, 0.1) << "the mark is not seen";
                        EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, mark)) << "the mark";
                    }
                    EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_theme_page.png", run.Redraw()));
                    if (visit == 1)
                        break;
                    ASSERT_TRUE(run.Tap(page, kBack));
                    ASSERT_TRUE(run.RunUntil([&]() { return FrontEndShows(run, kPageMainMenu); }, 300))
                        << "Back did not take the touch while the words were up";
                    menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
                }

                // A touch on it (or its OK) takes it away, and nothing under it takes the touch.
                ASSERT_TRUE(run.TapNode(c.byItsOk ? Notice(run).GetShownClose() : Notice(run).GetShownText()));
                EXPECT_EQ(nullptr, Notice(run).GetShownText()) << "still up after a touch on it";
                run.Frames(30);
                EXPECT_EQ(nullptr, Notice(run).GetShownText());
                EXPECT_TRUE(FrontEndShows(run, kPageThemeSelect));
                EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_dismissed.png", run.Redraw()));

                // The mark stays while the saves are refused, into the hunt, clear of its buttons.
                EXPECT_EQ(c.unsaved ? 0 : 1, run.Game()->SaveGame());
                run.Frames(2);
                if (!c.unsaved)
                {
                    EXPECT_EQ(nullptr, Notice(run).GetShownMark()) << "a mark in a run that saves";
                    continue;
                }
                ASSERT_NE(nullptr, Notice(run).GetShownMark()) << "the mark went while saves are refused";
                EnterTheHuntFromTheFrontEnd(run);
                if (::testing::Test::HasFatalFailure())
                    return;
                run.Frames(30);
                KestSceneNode* mark = Notice(run).GetShownMark();
                ASSERT_NE(nullptr, mark) << "no mark in the hunt";
                EXPECT_GT(run.LookFor(mark).changed, 0.1) << "the mark is not seen in the hunt";
                EXPECT_EQ(std::vector<std::string>(), ButtonsUnder(run, mark)) << "the mark in the hunt";
                for (const auto& part : HudBoxNodes(Hud(run), true))
                    EXPECT_FALSE(Covers(run, mark, part.second)) << "the mark lies over " << part.first;
                EXPECT_TRUE(WritePNG(FramesFolder("SaveFailureNotice") + "/" + step + "_hunt.png", run.Redraw()));
                EXPECT_EQ(0, run.Game()->SaveGame());
            }
            inFront.reset();
            files.reset();
        }
}
}  // namespace

// A player's folder as a long play leaves it (the files of the save with whole backups beside
// them), one file then missing or damaged on the disk, and the program started on it: the real
// start puts the career back, and its words are read on the first screen drawn, naming the copy
// a damaged file was kept as.
TEST(SaveFailureNoticeTest, AMissingOrDamagedFileFoundByTheRealStartIsToldOnTheFirstScreen)
{
    std::map<std::string, std::string> played;
    if (!PlayedFolder(&played))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string inventory = played["Inventory.xml"];

    struct Case
    {
        const char* name;
        std::function<void(const std::string& documents)> spoil;
        std::string words;
        /// The inventory comes back from its backups (one with none starts from the game's own).
        bool inventoryBack = true;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::string& documents) { std::filesystem::remove(documents + "/Inventory.xml"); },
         "A saved file was missing: your progress was put back to the last whole save."},
        {"damaged",
         [&](const std::string& documents) {
             ASSERT_TRUE(KestWriteFile(documents + "/Inventory.xml", inventory.substr(0, inventory.size() / 2)));
         },
         "A saved file was damaged: your progress was put back to the last whole save. The damaged copy of "
         "Inventory.xml was kept as Inventory.xml.unreadable."},
        // Gone with every copy: that part starts anew, and the player is told which.
        {"missing_without_copies",
         [](const std::string& documents) {
             for (const char* file : {"/Inventory.xml", "/Inventory.bk0", "/Inventory.bk1"})
                 std::filesystem::remove(documents + file);
         },
         "A saved file (Inventory.xml) was missing and had no copy: that part of your progress begins anew.",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedHunt run;
        run.CaptureFrames(true);
        ASSERT_TRUE(run.Start(
            [&](const std::string& documents) {
                for (const auto& file : played)
                    ASSERT_TRUE(KestWriteFile(documents + "/" + file.first, file.second));
                c.spoil(documents);
            },
            480, 320));
        ASSERT_NE(nullptr, WaitFor<DisclaimerState>(run, "DisclaimerState", 1800));
        run.Frames(2);
        ExpectSaid(run, c.words, std::string("real_start_") + c.name);
        // The career is back on the disk: the inventory and the missions done.
        if (c.inventoryBack)
        {
            EXPECT_NE(std::string::npos,
                      KestReadFile(run.Documents() + "/Inventory.xml").find("ItemName=\"SniperRifle\""));
        }
        EXPECT_EQ(played["Missions.xml"], KestReadFile(run.Documents() + "/Missions.xml"));
    }
}

namespace
{
/// One byte a pixel of the frame: 1 where the nodes change it, the screen drawn as it stands with
/// them and without them (no time passing), the nodes of alsoHidden left out of both.
std::vector<unsigned char> PixelsOf(ScriptedHunt& run, const std::vector<KestSceneNode*>& nodes,
                                    const std::vector<KestSceneNode*>& alsoHidden = {})
{
    std::vector<std::pair<KestSceneNode*, bool>> was;
    const auto hide = [&](const std::vector<KestSceneNode*>& these) {
        for (KestSceneNode* node : these)
            if (node)
            {
                was.emplace_back(node, node->IsVisible());
                KestSceneNode::SetVisible(node, false);
            }
    };
    hide(alsoHidden);
    const SampleGame::Frame shown = run.Redraw();
    hide(nodes);
    const SampleGame::Frame hidden = run.Redraw();
    for (auto it = was.rbegin(); it != was.rend(); ++it)
        KestSceneNode::SetVisible(it->first, it->second);
    run.Redraw();
    std::vector<unsigned char> mask(size_t(shown.width) * size_t(shown.height), 0);
    if (shown.Empty() || hidden.rgba.size() != shown.rgba.size())
        return mask;
    for (size_t i = 0; i < mask.size(); ++i)
    {
        const unsigned char* a = &shown.rgba[i * 4];
        const unsigned char* b = &hidden.rgba[i * 4];
        mask[i] = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 24 ? 1 : 0;
    }
    return mask;
}

/// The notice's parts and the mark's, those that are up.
std::vector<KestSceneNode*> NoticeAndMark(ScriptedHunt& run)
{
    std::vector<KestSceneNode*> parts = Notice(run).GetShownParts();
    for (KestSceneNode* part : Notice(run).GetShownMarkParts())
        parts.push_back(part);
    return parts;
}

/// Nothing of the thing (a button, a panel) lies under the notice or the mark: of the pixels the
/// thing draws with them hidden, none is one they change (a few at most, where a soft edge of
/// its art meets them).
::testing::AssertionResult ClearByPixels(ScriptedHunt& run, const std::string& what, KestSceneNode* thing,
                                         const std::vector<unsigned char>& over,
                                         const std::vector<KestSceneNode*>& overParts)
{
    if (!thing || !thing->IsWorldVisible() || thing->GetState() != kSceneNodePlaying)
        return ::testing::AssertionFailure() << what << " is not shown";
    const std::vector<unsigned char> own = PixelsOf(run, {thing}, overParts);
    int drawn = 0;
    int covered = 0;
    for (size_t i = 0; i < own.size() && i < over.size(); ++i)
    {
        drawn += own[i];
        covered += own[i] & over[i];
    }
    if (drawn == 0)
        return ::testing::AssertionFailure() << what << " draws nothing";
    if (covered > std::max(4, drawn / 200))
        return ::testing::AssertionFailure() << covered << " of the " << drawn << " pixels of " << what
                                             << " lie under the notice or the mark";
    return ::testing::AssertionSuccess();
}

/// A save on its own fails on the full disk and is said (any screen): the game's words for it.
void ASaveFailsOnAFullDisk(ScriptedHunt& run, FailingDisk& disk)
{
    disk.Fail(ENOSPC);
    TiXmlDocument document;
    document.InsertEndChild(TiXmlElement("Inventory"));
    ClearFileFailure();
    EXPECT_FALSE(KestXmlSaveFile(&document, "Inventory.xml", FileLocationDocuments));
    Notice(run).SaveFailed("Inventory.xml");
}
}  // namespace

// A notice that comes up during play (a save failed on a full disk) stays until the player
// touches its OK, whatever time passes and whatever screen comes next, and lies clear of every
// button: over the briefing (its panel and its bar to go on) and over the hunt (Fire, Load, Gun,
// the pause button, the gun boxes), at both sizes, judged by the pixels drawn; the mark of a run
// that does not save lies clear of them too, and of the energy cells on the theme page. Load
// takes a touch while the notice is up. The frames are written into "SaveFailureNotice".
TEST(SaveFailureNoticeTest, ANoticeDuringPlayStaysUntilTouchedClearOfTheHuntsButtons)
{
    if (!RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run, const std::string& size) {
            const std::string folder = FramesFolder("SaveFailureNotice") + "/" + size;
            int32_t energy = 0;
            OpenTheThemeSelect(run, &energy);
            if (::testing::Test::HasFatalFailure())
                return;
            FailingDisk disk(run);
            ASaveFailsOnAFullDisk(run, disk);
            ASSERT_TRUE(run.RunUntil([&]() { return Notice(run).GetShownText() != nullptr; }, 10));
            run.Frames(30);
            EXPECT_TRUE(WritePNG(folder + "_during_play_theme_page.png", run.Redraw()));
            ASSERT_NE(nullptr, Notice(run).GetShownMark());
            auto* stats = static_cast<PlayerStatsBarState*>(run.Game()->FindPlayerStatsBarState());
            ASSERT_NE(nullptr, stats);
            std::vector<KestSceneNode*> mark = Notice(run).GetShownMarkParts();
            EXPECT_TRUE(ClearByPixels(run, "the energy cells", stats->GetCellGrid(), PixelsOf(run, mark), mark));
            ASSERT_TRUE(run.TapNode(Notice(run).GetShownClose()));
            ASSERT_EQ(nullptr, Notice(run).GetShownText());

            // The briefing: a save fails again (none worked between: said only once more after one
            // works, so one is made to work first).
            DabbetHunterPreHuntState* briefing = ToTheBriefing(run);
            ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
            disk.Fail(0);
            ASSERT_EQ(1, run.Game()->SaveGame());
            ASaveFailsOnAFullDisk(run, disk);
            ASSERT_TRUE(run.RunUntil([&]() { return Notice(run).GetShownText() != nullptr; }, 10))
                << "nothing said over the briefing";
            run.Frames(30);
            EXPECT_TRUE(WritePNG(folder + "_during_play_briefing.png", run.Redraw()));
            std::vector<KestSceneNode*> parts = NoticeAndMark(run);
            std::vector<unsigned char> over = PixelsOf(run, parts);
            EXPECT_TRUE(ClearByPixels(run, "the briefing's panel", briefing->GetPage(), over, parts));
            EXPECT_TRUE(ClearByPixels(run, "the briefing's bar to go on", briefing->GetContinueBar(), over, parts));

            // Into the hunt, the notice still up: clear of every button of the HUD.
            ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
            ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 120))
                << Lines("no hunt; the top states:", run.TopStates());
            run.Frames(60);
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, Notice(run).GetShownText()) << "the notice went as the hunt began";
            EXPECT_TRUE(WritePNG(folder + "_during_play_hunt.png", run.Redraw()));
            parts = NoticeAndMark(run);
            over = PixelsOf(run, parts);
            for (const auto& button : HudBoxNodes(hud, true))
            {
                // The other gun's box and Gun are shown only where the contract lets the gun change.
                if (!button.second || !button.second->IsWorldVisible() ||
                    button.second->GetState() != kSceneNodePlaying)
                {
                    EXPECT_TRUE(std::string(button.first) == "Gun" || std::string(button.first) == "the other gun's box" ||
                                std::string(button.first) == "the tallies")
                        << button.first << " is not shown";
                    continue;
                }
                EXPECT_TRUE(ClearByPixels(run, button.first, button.second, over, parts));
            }

            // Load takes a touch while the notice is up; the notice stays for it.
            ASSERT_TRUE(run.TapNode(hud->GetReloadButton().GetButton()));
            EXPECT_NE(nullptr, Notice(run).GetShownText()) << "a touch on Load took the notice away";
            StaysTillItsOkIsTouched(run);
            EXPECT_TRUE(WritePNG(folder + "_during_play_dismissed.png", run.Redraw()));
            disk.Fail(0);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
