// The hunt's HUD read as a player reads it, on the frame read back from GL: the time's digits
// keep their size through the countdown and into the hunt "Again" starts; Fire, Load and Gun
// keep their face as the finger lifts; the results' time bonus counts from the moment the
// quota was met, their score adding up from the score the hunt showed; and after a failed
// visit to the range the briefing asks for what the quota box counts. The real program on data/, headless, a hand-set
// clock and touches only; a seasoned player's documents (three series missions done, so the
// range hunt "Five targets on the range" is next and the HUD is whole).

#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntLiveObjects.h"
#include "KestGame/GameStates/NoticeState.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// A seasoned player's documents: the first three series missions done.
void HudSeasonedPlayer(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 3);
}

/// From the title menu's 'play' through the theme select's Hunt! (or straight from a results
/// screen's way on) to the briefing at rest: tutorials passed by their buttons, the request
/// for notices and the rating offer declined. Null when none came.
DabbetHunterPreHuntState* HudToTheBriefing(ScriptedHunt& run, bool fromTheTitleMenu)
{
    if (fromTheTitleMenu)
    {
        int32_t energy = 0;
        PlayFromTheTitleMenu(run, &energy);
        if (::testing::Test::HasFatalFailure())
            return nullptr;
    }
    return ToTheBriefing(run);
}

/// The briefing's 'cont', then the hunt running with its HUD; null without one.
DabbetHunterHUD* HudIntoPlay(ScriptedHunt& run, DabbetHunterPreHuntState* briefing)
{
    if (!briefing || !run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')))
        return nullptr;
    if (!run.RunUntil([&]() { return run.TopIs("World"); }, 300))
        return nullptr;
    run.Frames(30);
    return Hud(run);
}

/// How many pixel rows of the region (in engine pixels) change when the node is hidden: the
/// height the node is drawn at there; -1 when the frame or the region is missing.
int HudDrawnRows(ScriptedHunt& run, KestSceneNode* node, KestSceneNode* region)
{
    ScreenBox box;
    if (!node || !ScreenBoxOf(region, &box))
        return -1;
    const auto [shown, hidden] = run.DrawWithAndWithout(node);
    KestGraphics* graphics = GetEngineGraphics();
    if (shown.Empty() || hidden.Empty() || !graphics)
        return -1;
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    int rows = 0;
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(shown.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(shown.width, int(box.x1 * scale)); ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) >= 60)
            {
                ++rows;
                break;
            }
        }
    return int(std::lround(rows / scale));
}

/// The range's targets that stand up to be shot.
std::vector<GameObject*> HudUpTargets()
{
    std::vector<GameObject*> out;
    ForEachLiveObject(TypeId('s', 'g', 't', 'a'), [&](ResourceContainer* resource) {
        auto* target = NodeCast<DabbetHunterShootingGalleryTarget>(resource);
        if (target && target->GetState() == kSceneNodePlaying && target->GetTargetState() == 2)
            out.push_back(target);
    });
    return out;
}

/// The sights on the nearest standing target, then a tap on Fire; again until done holds or
/// the tries are spent.
bool HudShootTargetsUntil(ScriptedHunt& run, DabbetHunterHUD* hud, const std::function<bool()>& done, int tries)
{
    auto nearest = [&](Vector2* at) {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        bool found = false;
        float best = 0.0f;
        for (GameObject* target : HudUpTargets())
        {
            const float* p = target->GetWorldPosition();
            const Vector2 low = target->GetBottomLeft();
            const Vector2 high = target->GetTopRight();
            const Vector2 middle = GetGame()->WorldToScreen(Vector2(p[0] + 0.5f * (low.x + high.x), p[1] + 0.5f * (low.y + high.y)));
            const float d = (middle.x - sights.x) * (middle.x - sights.x) + (middle.y - sights.y) * (middle.y - sights.y);
            if (!found || d < best)
            {
                best = d;
                *at = middle;
                found = true;
            }
        }
        return found;
    };
    for (int i = 0; i < tries && !done() && run.TopIs("World"); ++i)
    {
        if (HudUpTargets().empty())
        {
            run.Frames(15);
            continue;
        }
        DragSightsTo(run, hud, nearest, 300);
        run.TapNode(hud->GetFireButton().GetButton());
        run.Frames(20);
    }
    return done();
}

int HudNumber(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if ((c >= '0' && c <= '9') || c == '-')
            digits += c;
        else if (c != ',')
            break;
    return digits.empty() ? -1 : std::atoi(digits.c_str());
}

TEST(HudTimeCountTest, TheTimesDigitsKeepTheirSizeThroughTheCountdownAndIntoTheHuntAgainStarts)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&HudSeasonedPlayer))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    DabbetHunterHUD* hud = HudIntoPlay(run, HudToTheBriefing(run, true));
    ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
    LevelTimerBox& timer = hud->GetTimerBox();
    const int atRest = HudDrawnRows(run, timer.GetText(), timer.GetNode());
    ASSERT_GE(atRest, 6) << "the time's digits are not drawn";

    // The last seconds count down aloud, the digits popping and bouncing back each second:
    // settled, just before the next second's pop, they stand at the size they had.
    Level* level = run.Game()->GetLevelMgr().GetCurrentLevel();
    for (int second = 3; second >= 1; --second)
    {
        ASSERT_TRUE(run.RunUntil([&]() { return level->GetTimeRemaining() < float(second) + 1.5f * float(kFrameSeconds); },
                                 130 * 30));
        EXPECT_NEAR(atRest, HudDrawnRows(run, timer.GetText(), timer.GetNode()), 1)
            << "settled with " << level->GetTimeRemaining() << " s left";
    }
    // Again, from the results: the new hunt's digits are the size the first hunt's were.
    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(run, 300, &results);
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(run.Tap(&results->GetAnchors(), TypeId('r', 'e', 't', 'r')));
    hud = HudIntoPlay(run, HudToTheBriefing(run, false));
    ASSERT_NE(nullptr, hud) << Lines("Again started no hunt; the top states:", run.TopStates());
    EXPECT_EQ(atRest, HudDrawnRows(run, hud->GetTimerBox().GetText(), hud->GetTimerBox().GetNode()))
        << "in the hunt Again started";
}

// The coin total over the hunt reads as the HUD's own figures do, on the hunt's light ground, at
// both window sizes.
TEST(HudCoinTotalTest, TheCoinTotalOverTheHuntIsPrintedAsLargeAsTheHudsFiguresAndStandsOut)
{
    if (!RunAtEachWindowSize([](const std::string& documents) { WriteSeriesProgress(documents, 3, 2); }, [](ScriptedHunt& run, const std::string& size) {
            run.SetDrawing(false);
            DabbetHunterHUD* hud = HudIntoPlay(run, HudToTheBriefing(run, true));
            ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
            KestSceneNode* hudRoot = hud->GetPauseButton();
            while (hudRoot && hudRoot->GetParent())
                hudRoot = hudRoot->GetParent();
            const float least = SmallestFigures(run, {"the HUD", hudRoot, nullptr});
            ASSERT_LT(0.0f, least) << "the HUD draws no figure";
            PlayerHUD* profile = run.Game()->GetProfileHUD();
            ASSERT_NE(nullptr, profile);
            const ScreenLayout coins(run, {{"the coin total", &profile->GetAnchors(), nullptr}});
            ASSERT_FALSE(coins.Elements().empty()) << "the coin total is not drawn at " << size;
            const ::testing::AssertionResult readable = coins.Readable(least, kOpenSceneContrast);
            EXPECT_TRUE(readable) << "at " << size;
            // The screen that failed, beside the test program (the folder of this test only).
            if (!readable)
                WritePNG(FramesFolder("HudReadability") + "/coin_" + size + ".png", run.Redraw());
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(HudButtonFaceTest, FireLoadAndGunKeepTheirFaceAsTheFingerLifts)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&HudSeasonedPlayer))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    DabbetHunterHUD* hud = HudIntoPlay(run, HudToTheBriefing(run, true));
    ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
    const struct
    {
        const char* what;
        KestButton* button;
    } buttons[] = {{"Fire", hud->GetFireButton().GetButton()},
                   {"Load", hud->GetReloadButton().GetButton()},
                   {"Gun", hud->GetSwitchButton().GetButton()}};
    for (const auto& b : buttons)
    {
        ASSERT_NE(nullptr, b.button) << b.what;
        // Gun shows only to a hunter who carries a second gun (it has nothing to switch to).
        if (b.button == hud->GetSwitchButton().GetButton() && !HudWidget::GetPlayerGroupWeapon(1))
            continue;
        const DrawnElement idle = run.LookFor(b.button);
        ASSERT_GT(idle.changed, 0.3) << b.what << " is not drawn";
        float x = 0.0f, y = 0.0f;
        ASSERT_TRUE(run.ScreenPoint(b.button, &x, &y)) << b.what;
        EngineTouchBegan("press", x, y);
        run.Frames(3);
        EXPECT_GT(run.LookFor(b.button).changed, 0.8 * idle.changed) << b.what << " held down has no face";
        EngineTouchEnded("press");
        run.Frames(3);
        ASSERT_EQ(2, b.button->GetButtonState()) << b.what << " is not showing its release";
        EXPECT_GT(run.LookFor(b.button).changed, 0.8 * idle.changed) << b.what << " lost its face as the finger lifted";
        run.Frames(40);
    }
}

TEST(HudResultsTest, TheTimeBonusCountsFromTheQuotaAndTheResultsScoreAddsUpFromTheHuntsScore)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&HudSeasonedPlayer))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    DabbetHunterHUD* hud = HudIntoPlay(run, HudToTheBriefing(run, true));
    ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
    Level* level = run.Game()->GetLevelMgr().GetCurrentLevel();
    // Five targets: the quota is met at the fifth hit; the clock then runs down to 0:00.
    ASSERT_TRUE(HudShootTargetsUntil(run, hud, [&]() { return RangeHitsThisHunt(hud) >= 5; }, 80))
        << RangeHitsThisHunt(hud) << " hits";
    const float metAt = level->GetElapsedTime();
    const std::string shownScore = TextOf(hud->GetScoreBox().GetCount());
    ASSERT_FALSE(shownScore.empty());

    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(run, 130 * 30, &results);
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(0.0f, level->GetTimeRemaining()) << "the clock did not run down";
    run.Frames(30);
    // The time row: the seconds that were left as the fifth target fell, not the whole limit.
    KestSceneNode* timeRow = results->GetText(DabbetHunterPostHuntState::kTextTime);
    ASSERT_GT(run.LookFor(timeRow).changed, 0.05) << "the time row is not drawn";
    const int seconds = HudNumber(TextOf(timeRow));
    EXPECT_NEAR(int(level->GetTimeLimit() - metAt), seconds, 1) << TextOf(timeRow);
    EXPECT_LT(seconds, int(level->GetTimeLimit()));
    // The score: the hunt's own score plus the two bonuses the rows show.
    const int accuracy = HudNumber(TextOf(results->GetText(DabbetHunterPostHuntState::kTextAccuracy)));
    const int total = HudNumber(TextOf(results->GetText(DabbetHunterPostHuntState::kTextScore)));
    EXPECT_EQ(HudNumber(shownScore), results->GetBaseScore()) << "the hunt showed " << shownScore;
    EXPECT_EQ(HudNumber(shownScore) + accuracy * 25 + seconds * 50, total);
}

TEST(HudBriefingTest, AfterAFailedRangeHuntTheBriefingAsksForWhatTheQuotaBoxCounts)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&HudSeasonedPlayer))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    DabbetHunterHUD* hud = HudIntoPlay(run, HudToTheBriefing(run, true));
    ASSERT_NE(nullptr, hud) << Lines("no hunt; the top states:", run.TopStates());
    // Two of the five targets, then the clock runs out: the contract is failed.
    ASSERT_TRUE(HudShootTargetsUntil(run, hud, [&]() { return RangeHitsThisHunt(hud) >= 2; }, 60));
    DabbetHunterPostHuntState* results = nullptr;
    RunToTheResults(run, 130 * 30, &results);
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(run.Tap(&results->GetAnchors(), TypeId('r', 'e', 't', 'r')));

    // Again: the briefing's number beside the target is drawn...
    DabbetHunterPreHuntState* briefing = HudToTheBriefing(run, false);
    ASSERT_NE(nullptr, briefing) << Lines("Again brought no briefing; the top states:", run.TopStates());
    KestSceneNode* asked = briefing->GetSlot(1).count.Get();
    ASSERT_GT(run.LookFor(asked).changed, 0.05) << "the briefing's target count is not drawn";
    const int briefed = HudNumber(TextOf(asked));
    // ...and it is what the quota box under the time asks for as the hunt starts.
    hud = HudIntoPlay(run, briefing);
    ASSERT_NE(nullptr, hud);
    KestFontHandleBase* box = hud->GetTallies().GetTargetText(TypeName("Target").id);
    ASSERT_NE(nullptr, box);
    ASSERT_GT(run.LookFor(box).changed, 0.05) << "the quota box's count is not drawn";
    const std::string quota = TextOf(box);
    const size_t slash = quota.find('/');
    ASSERT_NE(std::string::npos, slash) << quota;
    EXPECT_EQ(HudNumber(quota.substr(slash + 1)) - HudNumber(quota), briefed)
        << "the briefing asks for " << briefed << " while the quota box reads " << quota;
}
}  // namespace
