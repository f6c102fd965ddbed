// A new player's first hunt, the tutorial, played through the real program on data/:
// headless, the clock set by hand to 1/30 s frames, an empty documents folder and nothing but
// touches between frames. Each step shows what it names, is done by touches and passes to the
// next; the last ends the hunt. Skipped through its buttons, the tutorial hands the hunt its
// clock back and the hunt ends at its limit.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Level/Level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

/// The tutorial's hunts play from their own seed.
const uint64_t kTutorialSeed = 0x7E57A11ull;

/// Whether the node is drawn: playing (in its render layer) and visible up to the root.
bool IsShown(KestSceneNode* node)
{
    return node && node->GetState() == kSceneNodePlaying && node->IsWorldVisible();
}

/// Whether the button is drawn and inside the screen with its picture and its label.
bool IsButtonShown(KestSceneNode* button)
{
    if (!button || !button->IsWorldVisible() || button->GetState() != kSceneNodePlaying)
        return false;
    bool picture = false;
    bool text = false;
    for (int i = 0; i < button->GetChildCount(); ++i)
    {
        KestSceneNode* child = button->GetChild(i);
        if (child->GetName() == TypeId('i', 'd', 'l', 'e'))
            picture = IsShown(child);
        if (child->GetName() == TypeId('t', 'e', 'x', 't'))
            text = IsShown(child);
    }
    const float* box = button->GetWorldBounds();
    const float x = 0.5f * (box[0] + box[3]);
    const float y = 0.5f * (box[1] + box[4]);
    return picture && text && x > 0.0f && x < 480.0f && y > 0.0f && y < 320.0f;
}

/// From the start, through the notice, the title menu's Play and the briefing, into the hunt.
void StartTheFirstHunt(ScriptedHunt& hunt)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    // Taking the first energy asks once whether notices may come: the wait answers No.
    auto* preHunt = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, preHunt) << "no briefing before the first hunt";
    ASSERT_TRUE(hunt.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) && !PageClass(hunt).empty(); }, 300))
        << "no tutorial over the first hunt";
    // The page and its frame slide in.
    hunt.Frames(40);
}

/// The tutorial frame's button of this page ('next', or 'okay' on the last) drawn, with the
/// page's text, and the frame's strip clear of the HUD's boxes.
void ExpectTheFrameShown(ScriptedHunt& hunt)
{
    TutorialState* tutorial = TutorialOf(hunt);
    ASSERT_NE(nullptr, tutorial);
    const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
    KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(IsButtonShown(tutorial->GetFrameButton(last))) << PageClass(hunt) << ": no frame button";
    bool paneShown = false;
    KestSceneNode* pane = nullptr;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        if (frame->GetChild(i)->GetName() == TypeId('p', 'a', 'n', 'e'))
        {
            pane = frame->GetChild(i);
            paneShown = IsShown(pane);
        }
    EXPECT_TRUE(paneShown) << PageClass(hunt) << ": the frame's panel is not drawn";
    if (pane && Hud(hunt))
    {
        EXPECT_TRUE(ClearOfTheHudBoxes(pane, "the tutorial's strip", Hud(hunt))) << PageClass(hunt);
    }
}

TEST(TutorialHuntTest, ANewPlayerDoesEachStepByTouchesAndTheLastBuckEndsTheHunt)
{
    ScriptedHunt hunt(kTutorialSeed);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    StartTheFirstHunt(hunt);
    if (HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    TutorialState* tutorial = TutorialOf(hunt);

    // 1. The sights show from the start, and the arrow over the buck's spawn point.
    ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(hunt));
    ExpectTheFrameShown(hunt);
    EXPECT_TRUE(IsShown(hud->GetCrosshairNormalSprite())) << "no sights";
    EXPECT_EQ(36u, hud->GetRingSegments().size());
    EXPECT_FALSE(IsButtonShown(hud->GetFireButton().GetButton())) << "Fire shows before its step";
    EXPECT_FALSE(IsButtonShown(hud->GetPauseButton())) << "the locked pause button shows";
    auto* drag = static_cast<DabbetHunterTutorialStep*>(tutorial->GetCurrentPage());
    const Vector2 spawn = drag->GetTargetPosition();
    ASSERT_NE(0.0f, spawn.x) << "the drag step points at no spawn point";
    // The sights follow the finger to the arrow.
    Vector2 before;
    hud->GetCrosshairPosition(&before, 1);
    EXPECT_TRUE(DragSightsTo(
        hunt, hud, [&](Vector2* at) { *at = GetGame()->WorldToScreen(spawn); return true; }, 900,
        [&]() { return PageClass(hunt) != "DabbetHunterTutorialDragControls"; }));
    Vector2 after;
    hud->GetCrosshairPosition(&after, 0);
    EXPECT_GT(std::fabs(after.x - before.x), 20.0f);
    ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) == "DabbetHunterDoubleTapZoomIn"; }, 30))
        << "the drag step did not pass: " << PageClass(hunt);
    hunt.Frames(40);

    // 2. A double tap looks through the scope.
    ExpectTheFrameShown(hunt);
    DoubleTap(hunt);
    EXPECT_TRUE(IsShown(hud->GetZoomCrosshair() ? static_cast<KestSceneNode*>(hud->GetZoomCrosshair()) : nullptr) ||
                PageClass(hunt) != "DabbetHunterDoubleTapZoomIn");
    ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) == "DabbetHunterPressFireToShoot"; }, 30))
        << "the zoom-in step did not pass";
    hunt.Frames(40);

    // 3, 4. Fire shows (Load and Gun do not); shots until the buck falls.
    ExpectTheFrameShown(hunt);
    EXPECT_TRUE(IsButtonShown(hud->GetFireButton().GetButton())) << "no Fire button";
    EXPECT_FALSE(IsButtonShown(hud->GetReloadButton().GetButton()));
    for (int i = 0; i < 20 && PageClass(hunt) != "DabbetHunterDoubleTapZoomOut"; ++i)
        AimAndFire(hunt, hud);
    ASSERT_EQ("DabbetHunterDoubleTapZoomOut", PageClass(hunt)) << "the firing steps did not pass";
    hunt.Frames(40);

    // 5. A double tap looks wide again.
    ExpectTheFrameShown(hunt);
    DoubleTap(hunt);
    ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) == "DabbetHunterPressReload"; }, 30))
        << "the zoom-out step did not pass";
    hunt.Frames(40);

    // 6. Load shows and fills the gun.
    ExpectTheFrameShown(hunt);
    ASSERT_TRUE(IsButtonShown(hud->GetReloadButton().GetButton())) << "no Load button";
    EXPECT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) == "DabbetHunterSwitchWeapon"; }, 150))
        << "the reload step did not pass";
    hunt.Frames(40);

    // 7, 8. The pages without a goal pass by the frame's button.
    for (const char* next : {"DabbetHunterDoeWarning", "DabbetHunterKillFinalBuck"})
    {
        ExpectTheFrameShown(hunt);
        ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
        ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) == next; }, 30)) << next;
        hunt.Frames(40);
    }

    // 9. The last page holds the hunt until its Go puts it away; the second buck ends the
    // hunt and the results come.
    ExpectTheFrameShown(hunt);
    EXPECT_TRUE(IsButtonShown(FindButton(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e'))));
    EXPECT_TRUE(tutorial->BlocksLowerStates());
    ASSERT_TRUE(hunt.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e')));
    hunt.Frames(3);
    EXPECT_FALSE(tutorial->BlocksLowerStates());
    for (int i = 0; i < 30 && hunt.Game()->FindWorldState() && !hunt.Game()->FindStateByName("LevelWin") &&
                    !hunt.TopIs("MaskScreenState");
         ++i)
        AimAndFire(hunt, hud);
    // The results come (the first hunt's report tutorial may already stand over them).
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("LevelWin") != nullptr; }, 600))
        << "the last buck did not end the hunt; the page: " << PageClass(hunt)
        << ", the top: " << (hunt.Top() ? hunt.Top()->GetName() : "none");
}

TEST(TutorialHuntTest, SkippedThroughItsButtonsTheTutorialEndsAndTheHuntEndsAtItsLimit)
{
    ScriptedHunt hunt(kTutorialSeed);
    if (!hunt.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    StartTheFirstHunt(hunt);
    if (HasFatalFailure())
        return;
    // While the tutorial shows, the hunt's clock stands.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    const float remaining = level->GetTimeRemaining();
    hunt.Frames(90);
    EXPECT_EQ(remaining, level->GetTimeRemaining());
    for (int page = 0; page < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++page)
    {
        TutorialState* tutorial = TutorialOf(hunt);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last))) << PageClass(hunt);
        hunt.Frames(40);
    }
    EXPECT_EQ(nullptr, TutorialOf(hunt)) << "the tutorial stayed";
    // The clock runs out: more time is offered (declined), or the hunt ends.
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, 125 * 30))
        << "the hunt did not end at its limit";
    if (hunt.TopIs("ExtendLevelTimeState"))
    {
        hunt.Frames(30);
        ASSERT_TRUE(hunt.Tap(&static_cast<ExtendLevelTimeState*>(hunt.Top())->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    }
    EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("LevelWin"); }, 600)) << "no results after the limit";
    const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
    EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
}
}  // namespace
