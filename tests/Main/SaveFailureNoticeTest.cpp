// A save that fails is said once on screen, in a player's words, over whatever screen is up,
// and logged with the file and the system's reason: the real program on data/, headless, at
// both window sizes, the saves asked for by a player's touches (the settings page's Done after
// the sound switch, the pause menu's Play after it). The documents folder vanishes (then comes
// back), the disk turns read-only, the disk fills up (the last two simulated by a file system
// put in front of the program's own). Once said, a failure is not said again until a save has
// worked. The frames with the words are written into "SaveFailureNotice" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/SaveFailureNotice.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Support/KestChangeFailingFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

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

/// The notice's time runs out, and the screen goes on without it.
void WaitTillItGoes(ScriptedHunt& run)
{
    ASSERT_TRUE(run.RunUntil([&]() { return Notice(run).GetShownText() == nullptr; },
                             int(SaveFailureNotice::kShownSeconds * 30.0f) + 30));
}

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
            KestChangeFailingFileSystem files(GetMainFileSystem());
            KestChangeFailingFileSystem::InFront inFront(files);

            // The documents folder vanishes: the next save is said, over the title menu.
            size_t logged = run.Log().m_Entries.size();
            fs::remove_all(run.Documents());
            SaveFromTheSettings(run);
            ExpectSaid(run, "Progress is not being saved: the game's folder is missing.", size + "_vanished");
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(ENOENT)}));
            WaitTillItGoes(run);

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
            logged = run.Log().m_Entries.size();
            files.FailChangesWith(EROFS);
            SaveFromTheSettings(run);
            ExpectSaid(run, "Progress is not being saved: the disk is read-only.", size + "_read_only");
            EXPECT_TRUE(LoggedError(run, logged, {run.Documents(), std::strerror(EROFS)}));
            WaitTillItGoes(run);
            files.FailChangesWith(0);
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
            files.FailChangesWith(ENOSPC);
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
            files.FailChangesWith(0);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
