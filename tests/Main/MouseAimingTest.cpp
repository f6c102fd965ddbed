// Aiming with a mouse in the window: the hunt starts with the follow scheme at a factor of 1.0,
// so a slow drag moves the aim over the world exactly as far as the pointer moves (the camera
// following the sights), at both window sizes; a quick flick still gains speed to cross the
// world. The real program on data/, headless, a hand-set clock and touches only; a seasoned
// player's documents (three series missions done, so the HUD is whole).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace SampleGame;

void MouseAimSeasonedPlayer(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 3);
}

/// A drag by the pointer from one HUD point to another over that many frames (a mouse with its
/// button held); the aim's world position before and after it.
void MouseAimDrag(ScriptedHunt& run, DabbetHunterHUD* hud, const Vector2& from, const Vector2& to, int frames,
                  Vector2* before, Vector2* after)
{
    hud->GetCrosshairPosition(before, 0);
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    ASSERT_TRUE(TouchPointOf(from, &x0, &y0));
    ASSERT_TRUE(TouchPointOf(to, &x1, &y1));
    EngineTouchBegan("mouse", x0, y0);
    run.Frame();
    for (int i = 1; i <= frames; ++i)
    {
        const float t = float(i) / float(frames);
        EngineTouchMoved("mouse", x0 + t * (x1 - x0), y0 + t * (y1 - y0));
        run.Frame();
    }
    EngineTouchEnded("mouse");
    run.Frames(3);
    hud->GetCrosshairPosition(after, 0);
}

/// World units per HUD unit across the view: the view's width less its margins over the HUD's.
float MouseAimWorldPerHud(ScriptedHunt& run)
{
    CameraBounds world;
    CameraBounds hud;
    if (!run.Game()->GetCamera(0) || !run.Game()->GetCamera(0)->GetOrthographic(world) || !run.Game()->GetCamera(1) ||
        !run.Game()->GetCamera(1)->GetOrthographic(hud) || hud.right == hud.left)
        return 0.0f;
    return (world.right - world.left) / (hud.right - hud.left);
}
}  // namespace

TEST(MouseAimingTest, ASlowDragMovesTheAimOverTheWorldAsFarAsThePointerMoves)
{
    const bool started = RunAtEachWindowSize(&MouseAimSeasonedPlayer, [](ScriptedHunt& run, const std::string& size) {
        SCOPED_TRACE(size);
        // Only the frames the checks look at are drawn (by LookFor).
        run.SetDrawing(false);
        EnterTheSelectedHunt(run);
        if (::testing::Test::HasFatalFailure())
            return;
        DabbetHunterHUD* hud = Hud(run);
        ASSERT_NE(nullptr, hud);
        run.Frames(30);
        auto* story = static_cast<DabbetHunterStory*>(run.Game()->GetLevelMgr().GetCurrentLevel());
        ASSERT_NE(nullptr, story);
        EXPECT_EQ(kHuntDefaultControlScheme, story->GetControlScheme());
        EXPECT_STREQ("Dabbet Hunter Follow", HuntControlSchemeName(story->GetControlScheme()));
        const float perHud = MouseAimWorldPerHud(run);
        ASSERT_GT(perHud, 0.0f);

        // Slow drags (60 HUD pixels over 30 frames, under the pace at which a flick gains), to the
        // right and back, in the open middle of the screen: the aim crosses as much of the world
        // as the pointer crossed of the screen, whatever the camera does meanwhile.
        Vector2 before, after;
        MouseAimDrag(run, hud, Vector2(180.0f, 150.0f), Vector2(240.0f, 150.0f), 30, &before, &after);
        EXPECT_NEAR(60.0f * perHud, after.x - before.x, 3.0f) << "to the right";
        EXPECT_NEAR(0.0f, after.y - before.y, 3.0f);
        MouseAimDrag(run, hud, Vector2(260.0f, 170.0f), Vector2(200.0f, 140.0f), 30, &before, &after);
        EXPECT_NEAR(-60.0f * perHud, after.x - before.x, 3.0f) << "to the left";
        EXPECT_NEAR(-30.0f * perHud, after.y - before.y, 3.0f) << "down";

        // A quick flick covers more of the world than its length: the way across stays short.
        MouseAimDrag(run, hud, Vector2(120.0f, 150.0f), Vector2(360.0f, 150.0f), 4, &before, &after);
        EXPECT_GT(after.x - before.x, 240.0f * perHud * 1.3f) << "a flick gains speed";

        // The sights are drawn where the aim is.
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        float sightsX = 0.0f, sightsY = 0.0f;
        ASSERT_TRUE(TouchPointOf(sights, &sightsX, &sightsY));
        const DrawnElement drawn = run.LookFor(hud->GetCrosshairNormal());
        ASSERT_TRUE(drawn.onScreen);
        EXPECT_GT(drawn.changed, 0.02) << "the sights are not drawn";
        EXPECT_NEAR(sightsX, drawn.box.CentreX(), 6.0f);
    });
    if (!started)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
