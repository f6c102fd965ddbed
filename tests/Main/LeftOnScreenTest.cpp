// What a screen leaves behind once it has gone, read on the frame read back from GL: the debug
// menu F1 opens and closes leaves nothing over the HUD, the scores of two kills close together
// rise apart rather than as one number, and the hunt's end closes over the sights and opens
// again on the whole hunt behind the results. The real program on data/, headless, a
// hand-set clock; a seasoned player's documents (the HUD is whole).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/GameSystems.h"
#include "KestGame/Systems/ParticleSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

/// The share of the frame's pixels in the box (frame pixels) that are near black.
double BlackShare(const Frame& frame, int x0, int y0, int x1, int y1)
{
    int black = 0, total = 0;
    for (int y = std::max(0, y0); y < std::min(frame.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(frame.width, x1); ++x)
        {
            const unsigned char* p = frame.At(x, y);
            ++total;
            black += p[0] + p[1] + p[2] < 30 ? 1 : 0;
        }
    return total ? double(black) / total : 0.0;
}

// The hunt's end closes a black mask over the hunt and opens it again behind the results: the
// sights go with the hunt (never drawn on the black), and the black with the hunt showing
// through its opening lasts only while the mask opens (its 0.75 s), then the whole hunt shows
// around the results as they count up.
TEST(LeftOnScreenTest, TheHuntsEndClosesOverTheSightsAndOpensOnTheWholeHuntBehindTheResults)
{
    if (!RunAtEachWindowSize(&LeftOnScreenSeasonedPlayer, [](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            EnterTheMissionsHunt(run);
            DabbetHunterHUD* hud = Hud(run);
            ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
            // Nothing hunted: the time runs out and more time is declined.
            ASSERT_TRUE(run.RunUntil([&]() { return !run.TopIs("World"); }, 200 * 30))
                << Lines("the hunt never ended; the top states:", run.TopStates());
            if (run.TopIs("ExtendLevelTimeState"))
            {
                auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
                ASSERT_NE(nullptr, offer);
                ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
            }
            ASSERT_TRUE(run.RunUntil([&]() { return run.Game()->FindStateByName("MaskScreenState") != nullptr; }, 60))
                << Lines("the hunt's end never covered the screen; the top states:", run.TopStates());
            // While the mask closes and the screen stays covered: no sights.
            for (int frame = 0; !run.Game()->FindStateByName("LevelWin"); ++frame)
            {
                ASSERT_LT(frame, 120) << Lines("no results after the mask; the top states:", run.TopStates());
                ASSERT_TRUE(run.Game()->FindStateByName("MaskScreenState"))
                    << Lines("the mask went with no results; the top states:", run.TopStates());
                const int sights = DrawnPixels(run, hud->GetCrosshairNormal());
                if (sights > 0)
                    WritePNG(FramesFolder("LeftOnScreen") + "/sights_on_the_mask_" + size + ".png", run.Redraw());
                ASSERT_EQ(0, sights) << size << ": the sights are drawn over the hunt's end";
                run.Frame();
            }
            auto* results = NodeCast<DabbetHunterPostHuntState>(run.Game()->FindStateByName("LevelWin"));
            ASSERT_NE(nullptr, results);
            KestSceneNode* root = results->GetButton(DabbetHunterPostHuntState::kButtonHome);
            while (root && root->GetParent())
                root = root->GetParent();
            KestSceneNode* panel = FindNode(FindNode(root, TypeId('p', 'a', 'n', 'e')), TypeId('b', 'a', 'c', 'k'));
            ASSERT_NE(nullptr, panel);
            // The view left and right of the results' panel, from the foot of the screen to
            // the panel's top: black while the mask opens, then the hunt's meadow.
            const int reveal = int(std::ceil(0.75f * 30.0f)) + 3;
            int firstWhole = -1;
            for (int frame = 0; frame < reveal + 60; ++frame)
            {
                const Frame& shown = run.Redraw();
                ScreenBox box;
                ASSERT_TRUE(run.ScreenBoxOf(panel, &box));
                const float scale = float(shown.width) / float(GetEngineGraphics()->GetScreenWidth(5));
                const double black = std::max(
                    BlackShare(shown, 0, 0, int(box.x0 * scale) - 2, int(box.y1 * scale)),
                    BlackShare(shown, int(box.x1 * scale) + 2, 0, shown.width, int(box.y1 * scale)));
                if (black < 0.02 && firstWhole < 0)
                    firstWhole = frame;
                if (firstWhole >= 0 && black >= 0.02)
                {
                    WritePNG(FramesFolder("LeftOnScreen") + "/black_again_" + size + ".png", shown);
                    FAIL() << size << ": black comes back behind the results " << frame << " frames on ("
                           << black << " of the view beside them)";
                }
                run.Frame();
            }
            if (firstWhole < 0 || firstWhole > reveal)
                WritePNG(FramesFolder("LeftOnScreen") + "/black_behind_the_results_" + size + ".png", run.Redraw());
            EXPECT_GE(firstWhole, 0) << size << ": the view beside the results stays black";
            // (The results come while the screen is covered: the check saw the black.)
            EXPECT_GT(firstWhole, 0) << size << ": the results came on no mask";
            EXPECT_LE(firstWhole, reveal) << size << ": the view beside the results is black for " << firstWhole
                                          << " frames";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
