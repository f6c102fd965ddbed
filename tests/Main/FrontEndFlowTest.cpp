// The sample's front end as a seasoned player goes through it: the real program on data/,
// headless, its clock set by hand to 1/30 s frames, nothing but touches between frames. The
// theme select browses its themes both ways with the arrows and by swiping, refuses a start
// where there is nothing to hunt without taking energy, and starts the next hunt.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace SampleGame;

KestSceneNode* ThemeButton(ScriptedHunt& hunt, const TypeId& name)
{
    return FindButton(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), name);
}

/// A tap on the theme select's button, then a few frames for the page to take it in.
bool TapTheme(ScriptedHunt& hunt, const TypeId& name)
{
    if (!hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), name))
        return false;
    hunt.Frames(15);
    return true;
}

bool Shows(KestSceneNode* node)
{
    return node && node->GetState() == kSceneNodePlaying;
}

/// A drag across the middle of the screen by dx pixels, a few pixels a frame, then frames
/// for the page to settle.
void Swipe(ScriptedHunt& hunt, float dx)
{
    hunt.Drag(240.0f, 160.0f, 240.0f + dx, 160.0f, 10);
    hunt.Frames(9);
}

TEST(FrontEndFlowTest, TheThemeSelectBrowsesEveryThemeBothWaysAndStartsTheNextHuntFromTheMeadow)
{
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    OpenTheThemeSelect(hunt, &energy);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(0, SelectedThemeIndex);
    const TypeId left('l', 'e', 'f', 't');
    const TypeId right('r', 'i', 'g', 'h');
    const TypeId play('p', 'l', 'a', 'y');
    EXPECT_FALSE(Shows(ThemeButton(hunt, left)));

    // The right arrow walks through the four themes; it goes at the last one.
    for (int theme = 1; theme <= 3; ++theme)
    {
        ASSERT_TRUE(Shows(ThemeButton(hunt, right))) << "theme " << theme - 1;
        ASSERT_TRUE(TapTheme(hunt, right));
        EXPECT_EQ(theme, SelectedThemeIndex);
        EXPECT_TRUE(Shows(ThemeButton(hunt, left)));
    }
    EXPECT_FALSE(Shows(ThemeButton(hunt, right)));

    // A locked theme (the one before it unfinished) has nothing to hunt: its start takes no
    // energy and the page stays.
    ASSERT_TRUE(TapTheme(hunt, play));
    EXPECT_EQ(energy, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    EXPECT_EQ(kPageThemeSelect, FrontEnd(hunt) ? FrontEnd(hunt)->GetTopPageId() : 0);

    // Back with the left arrow and with swipes: a leftward swipe shows the next theme, a
    // rightward one the one before.
    ASSERT_TRUE(TapTheme(hunt, left));
    EXPECT_EQ(2, SelectedThemeIndex);
    Swipe(hunt, 120.0f);
    EXPECT_EQ(1, SelectedThemeIndex);
    Swipe(hunt, -120.0f);
    EXPECT_EQ(2, SelectedThemeIndex);
    Swipe(hunt, 120.0f);
    Swipe(hunt, 120.0f);
    EXPECT_EQ(0, SelectedThemeIndex);

    // The meadow's next mission starts from there: one energy, the briefing of the hunt.
    ASSERT_TRUE(hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), play));
    ASSERT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900))
        << Lines("no briefing; the top states:", hunt.TopStates());
    EXPECT_EQ(energy - 1, hunt.Game()->GetActiveInventory()->GetEnergyRefills());
    ExpectACleanRun(hunt);
}

TEST(FrontEndFlowTest, AFreshStartWritesTheServiceLogWithoutAnErrorLine)
{
    ScriptedHunt hunt;
    // No check looks at the frames: they are not drawn.
    hunt.SetDrawing(false);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    // Up to the disclaimer, the start's loading done.
    ASSERT_NE(nullptr, WaitFor<DisclaimerState>(hunt, "DisclaimerState", 1800));
    // Every line of the services since the launch reached the documents folder.
    const std::string log = ReadAll(fs::path(hunt.Documents()) / "ServiceLog.txt");
    EXPECT_NE(std::string::npos, log.find("Analytics session started")) << log;
    bool falseError = false;
    for (const KestTestLog::Entry& entry : hunt.Log().m_Entries)
        falseError = falseError || entry.message.find("No documents folder") != std::string::npos;
    EXPECT_FALSE(falseError);
    ExpectACleanRun(hunt);
}
}  // namespace
