// A new player's whole loop through the sample game, proven on the picture: the real program
// on data/ from an empty documents folder, headless, a hand-set clock and touches only. Before
// each touch the element is looked for on the frame read back from GL (its art drawn inside
// its node's screen box, where hiding the node changes the picture), and after it the next
// screen is looked for the same way. Each screen's frame is written, named by its step, into
// "playthrough/" beside the test program (build/tests/playthrough/).

#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/DisclaimerState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
using namespace SampleGame;

const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kPlay('p', 'l', 'a', 'y');
const char kButtonArt[] = "UI/Buttons/Button.png";

/// The run, with the frames of its steps written as it goes.
class Playthrough : public ScriptedHunt
{
public:
    Playthrough() : m_Folder(FramesFolder("playthrough")) { CaptureFrames(true); }

    /// Writes the screen as it stands as "NN-step.png".
    void Shoot(const char* step)
    {
        char name[128];
        std::snprintf(name, sizeof(name), "%02d-%s.png", ++m_Shots, step);
        WritePNG((fs::path(m_Folder) / name).string(), Redraw());
    }

private:
    std::string m_Folder;
    int m_Shots = 0;
};

/// The element drawn on the frame: most of its box changes when it is hidden, and (with art)
/// what is drawn there is the art's colours.
::testing::AssertionResult Drawn(Playthrough& run, KestSceneNode* node, const char* what, const char* art = nullptr,
                                 double share = 0.3)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": no node";
    const DrawnElement found = run.LookFor(node, art);
    if (!found.onScreen)
        return ::testing::AssertionFailure() << what << ": its box (" << found.box.x0 << "," << found.box.y0 << " - "
                                             << found.box.x1 << "," << found.box.y1 << ") is off the screen";
    if (found.changed < share || (art && found.matchesArt < 0.6))
        return ::testing::AssertionFailure()
               << what << ": not drawn in its box (" << found.box.x0 << "," << found.box.y0 << " - " << found.box.x1
               << "," << found.box.y1 << "): " << int(found.changed * 100) << "% of its pixels are its own, "
               << int(found.matchesArt * 100) << "% of those in its art's colours";
    return ::testing::AssertionSuccess();
}

DabbetHunterFrontEndState* FrontEnd(ScriptedHunt& run)
{
    return run.Game() ? static_cast<DabbetHunterFrontEndState*>(run.Game()->FindFrontEndState()) : nullptr;
}

/// The state on top once it is there and its panels have settled, or null.
template <class State>
State* WaitFor(ScriptedHunt& run, const char* name, int frames)
{
    if (!run.RunUntil([&]() { return run.TopIs(name); }, frames))
        return nullptr;
    run.Frames(30);
    return run.TopIs(name) ? static_cast<State*>(run.Top()) : nullptr;
}

TEST(PlaythroughTest, ANewPlayerPlaysTheLoopOnThePicture)
{
    Playthrough run;
    if (!run.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";

    // The notice.
    DisclaimerState* notice = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, notice) << Lines("no notice on top; the top states:", run.TopStates());
    run.Shoot("notice");
    ASSERT_TRUE(Drawn(run, FindButton(&notice->GetAnchors(), kOkay), "the notice's OK", kButtonArt));
    ASSERT_TRUE(run.Tap(&notice->GetAnchors(), kOkay));

    // The title menu.
    ASSERT_TRUE(run.RunUntil(
        [&]() { return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageMainMenu && run.TopIs("FrontEndStateBase"); },
        300))
        << "the title menu never came up";
    run.Frames(30);
    run.Shoot("title");
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
    ASSERT_TRUE(Drawn(run, FindButton(&menu->GetAnchors(), kPlay), "the title menu's Play", kButtonArt));
    ASSERT_TRUE(run.Tap(&menu->GetAnchors(), kPlay));

    // The briefing.
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << "no briefing before the first hunt";
    run.Shoot("briefing");
    ASSERT_TRUE(Drawn(run, FindButton(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')), "the briefing's Go on", nullptr,
                      0.03));
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") || run.TopIs("TutorialState"); }, 120));
    run.Frames(30);
    run.Shoot("hunt");

    World* world = run.Game()->FindWorldState();
    ASSERT_NE(nullptr, world);
    auto* hud = static_cast<DabbetHunterHUD*>(world->GetCurrentLevelHUD());
    ASSERT_NE(nullptr, hud);
    EXPECT_TRUE(Drawn(run, hud->GetCrosshairNormal(), "the sights", "UI/HUD/CrossHair.png", 0.05));
    EXPECT_TRUE(Drawn(run, hud->GetPauseButton(), "the pause button", nullptr, 0.2));
    EXPECT_TRUE(Drawn(run, hud->GetTimerBox().GetNode(), "the time box", nullptr, 0.1));
    EXPECT_TRUE(Drawn(run, hud->GetScoreBox().GetNode(), "the score box", nullptr, 0.1));
}
}  // namespace
