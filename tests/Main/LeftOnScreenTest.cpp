// What a screen leaves behind once it has gone, read on the frame read back from GL: the debug
// menu F1 opens and closes leaves nothing over the HUD. The real program on data/, headless, a
// hand-set clock; a seasoned player's documents (the HUD is whole).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
using namespace SampleGame;

void LeftOnScreenSeasonedPlayer(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 3);
}

/// The pixels of the frame that change when the node is hidden (no time passing), and their
/// box in frame pixels; 0 when it draws nothing.
int DrawnPixels(ScriptedHunt& run, KestSceneNode* node, ScreenBox* box = nullptr)
{
    const auto [shown, hidden] = run.DrawWithAndWithout(node);
    if (shown.Empty() || hidden.Empty())
        return 0;
    int count = 0;
    int x0 = shown.width, y0 = shown.height, x1 = 0, y1 = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                continue;
            ++count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x + 1);
            y1 = std::max(y1, y + 1);
        }
    if (box)
        *box = ScreenBox{float(x0), float(y0), float(x1), float(y1)};
    return count;
}

TEST(LeftOnScreenTest, TheDebugMenuOpenedAndClosedLeavesNothingOverTheHud)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    DabbetHunterHUD* hud = StartInMissionHunt(run, &LeftOnScreenSeasonedPlayer);
    if (!hud)
        return;
    KestDebugMenuGroup& root = run.Engine()->GetDebugMenu()->GetRoot();
    KestSceneNode* drawn[] = {&root.GetLabel(), &root.GetBackground()};
    for (KestSceneNode* node : drawn)
        EXPECT_EQ(0, DrawnPixels(run, node)) << "the debug menu is drawn before it was opened";
    // F1 opens it: its mark is seen (the check sees what the menu draws)...
    ASSERT_TRUE(KestToggleDebugMenu());
    run.Frames(3);
    EXPECT_LT(0, DrawnPixels(run, &root.GetLabel())) << "the open debug menu's mark is not drawn";
    // ...and F1 again closes it: nothing of it stays on the screen.
    ASSERT_FALSE(KestToggleDebugMenu());
    run.Frames(3);
    for (KestSceneNode* node : drawn)
        EXPECT_EQ(0, DrawnPixels(run, node)) << "the closed debug menu left something on the screen";
    // Opened again, it shows as the first time.
    ASSERT_TRUE(KestToggleDebugMenu());
    run.Frames(3);
    EXPECT_LT(0, DrawnPixels(run, &root.GetLabel())) << "the debug menu opened again is not drawn";
    ASSERT_FALSE(KestToggleDebugMenu());
}

}  // namespace
