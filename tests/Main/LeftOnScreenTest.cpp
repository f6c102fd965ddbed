// What a screen leaves behind once it has gone, read on the frame read back from GL: the debug
// menu F1 opens and closes leaves nothing over the HUD, and the scores of two kills close
// together rise apart rather than as one number. The real program on data/, headless, a
// hand-set clock; a seasoned player's documents (the HUD is whole).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

/// The score texts rising now that show the text.
std::vector<ParticleHandle*> ScoreTexts(const std::string& text)
{
    std::vector<ParticleHandle*> out;
    ParticleManager* particles = GetGame() ? &GetGame()->GetSystems().m_ParticleManager : nullptr;
    if (!particles)
        return out;
    for (const auto& live : particles->GetLiveObjects().GetObjects())
    {
        auto* particle = NodeCast<ParticleHandle>(live.first);
        if (particle && !particle->IsExpired() && !particle->IsFinished() && particle->GetTextNode() &&
            TextOf(particle->GetTextNode()) == text)
            out.push_back(particle);
    }
    return out;
}

// Two creatures fall close together, one beside the other or the one just where the other
// was: their two scores, each "160", read apart on the frame, not as "160160" or one over the
// other.
TEST(LeftOnScreenTest, TheScoresOfTwoKillsCloseTogetherRiseApart)
{
    if (!RunAtEachWindowSize(&LeftOnScreenSeasonedPlayer, [](ScriptedHunt& run, const std::string& size) {
            EnterTheMissionsHunt(run);
            ASSERT_NE(nullptr, Hud(run)) << Lines("no hunt; the top states:", run.TopStates());
            KestGraphics* graphics = GetEngineGraphics();
            ASSERT_NE(nullptr, graphics);
            const float scale = float(run.LastFrame().width) / float(graphics->GetScreenWidth(5));
            // The first kill's place: the middle of the screen.
            const Vector2 middle = GetGame()->PixelToWorld(
                Vector2(0.5f * float(graphics->GetScreenWidth(5)), 0.5f * float(graphics->GetScreenHeight(5))));
            // Where the second falls, as a share of the first score's drawn width and height
            // (up: higher on the screen).
            const struct
            {
                const char* what;
                float across, up;
                int framesLater;
            } kSecond[] = {{"just beside it", 1.0f, 0.0f, 0},
                           {"where it fell", 0.0f, 0.0f, 0},
                           {"half a number over, a little higher", 0.5f, 0.3f, 0},
                           {"just below it", 0.2f, -0.9f, 0},
                           {"beside it a few frames later", 1.0f, 0.0f, 4}};
            // Apart by at least a stroke's room (2 pixels of a 320-high screen) one way or the other.
            const float gap = 2.0f * scale * float(graphics->GetScreenHeight(5)) / 320.0f;
            for (const auto& second : kSecond)
            {
                SCOPED_TRACE(std::string(second.what) + " at " + size);
                ASSERT_EQ(1, GetGameObjectServices()->ShowScoreParticle(middle.x, middle.y, 160, 1.0f));
                std::vector<ParticleHandle*> shown = ScoreTexts("160");
                ASSERT_EQ(1u, shown.size());
                ScreenBox first;
                ASSERT_LT(0, DrawnPixels(run, shown[0]->GetTextNode(), &first)) << "the first score is not drawn";
                run.Frames(second.framesLater);
                // The first number's size on the screen, in the world.
                const Vector2 origin = GetGame()->PixelToWorld(Vector2(0.0f, 0.0f));
                const Vector2 corner = GetGame()->PixelToWorld(Vector2(1.0f, 1.0f));
                const float* at = shown[0]->GetParticlePosition();
                const Vector2 beside(at[0] + second.across * first.Width() / scale * std::fabs(corner.x - origin.x),
                                     at[1] + second.up * first.Height() / scale * std::fabs(corner.y - origin.y));
                ASSERT_EQ(1, GetGameObjectServices()->ShowScoreParticle(beside.x, beside.y, 160, 1.0f));
                shown = ScoreTexts("160");
                ASSERT_EQ(2u, shown.size());
                // As they show up, and again half a second on, while both rise (the frame's
                // rows count from the bottom: rising, a number's box goes to larger y).
                ScreenBox firstBefore, secondBefore;
                for (const int later : {0, 15})
                {
                    run.Frames(later);
                    ScreenBox a, b;
                    ASSERT_LT(0, DrawnPixels(run, shown[0]->GetTextNode(), &a));
                    ASSERT_LT(0, DrawnPixels(run, shown[1]->GetTextNode(), &b));
                    if (later == 0)
                    {
                        firstBefore = a;
                        secondBefore = b;
                    }
                    else
                    {
                        // Each has risen by far more than its own height.
                        const float rise = 20.0f * scale * float(graphics->GetScreenHeight(5)) / 320.0f;
                        EXPECT_GE(a.y0 - firstBefore.y0, rise) << "the first score did not rise: "
                                                               << DescribeBox(firstBefore) << " then " << DescribeBox(a);
                        EXPECT_GE(b.y0 - secondBefore.y0, rise) << "the second score did not rise: "
                                                                << DescribeBox(secondBefore) << " then " << DescribeBox(b);
                    }
                    const float across = std::max(a.x0 - b.x1, b.x0 - a.x1);
                    const float upDown = std::max(a.y0 - b.y1, b.y0 - a.y1);
                    EXPECT_TRUE(across >= gap || upDown >= gap)
                        << "the two scores are drawn " << DescribeBox(a) << " and " << DescribeBox(b)
                        << " (frame pixels), " << later << " frames after the second";
                    if (across < gap && upDown < gap)
                        WritePNG(FramesFolder("LeftOnScreen") + "/scores_" + size + "_" +
                                     std::to_string(&second - kSecond) + "_" + std::to_string(later) + ".png",
                                 run.Redraw());
                }
                // Both rise and go before the next pair.
                ASSERT_TRUE(run.RunUntil([]() { return ScoreTexts("160").empty(); }, 200));
            }
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
