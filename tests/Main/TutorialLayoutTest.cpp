// The first hunt's tutorial read page by page at both window sizes, as a new player reads it
// on the screen: each page's words lie inside its bubble and clear of every button on it, and
// the arrow a page puts over the hunt covers neither the bubble nor any of the HUD's boxes and
// buttons. The pages are passed by their frame's buttons; each page's frame is written as a
// PNG into "TutorialLayout" beside the test program. Played by touches, doing what each page
// asks, the bubble leaves the scope's ring and the arrow clear on every page.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/GameStates/TutorialState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Its own names: the folder's tests are compiled together.
namespace TutorialLayout
{
using namespace SampleGame;

/// The shown buttons and texts under the node (a button whole, with its label).
std::vector<KestSceneNode*> ShownButtonsAndTexts(KestSceneNode* node)
{
    std::vector<KestSceneNode*> shown;
    CollectShownElements(node, &shown);
    return shown;
}

bool IsButton(KestSceneNode* node) { return *node->GetType() == *KestButton::StaticType(); }

/// The page's words lie inside its bubble (a few pixels in from its border) and clear of the
/// buttons on the bubble, the frame's and the page's own.
::testing::AssertionResult WordsInsideTheBubble(TutorialState* tutorial, const std::string& page)
{
    KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
    KestSceneNode* pane = FindNode(frame, TypeId('p', 'a', 'n', 'e'));
    ScreenBox bubble;
    if (!pane || !ScreenBoxOf(pane, &bubble))
        return ::testing::AssertionFailure() << page << ": no bubble on the screen";
    const float border = 3.0f * bubble.Height() / 56.0f;
    std::vector<KestSceneNode*> all = ShownButtonsAndTexts(frame);
    for (KestSceneNode* node : ShownButtonsAndTexts(tutorial->GetCurrentPage()))
        all.push_back(node);
    for (KestSceneNode* words : all)
    {
        ScreenBox box;
        if (IsButton(words) || !ScreenBoxOf(words, &box))
            continue;
        if (box.x0 < bubble.x0 + border || box.x1 > bubble.x1 - border || box.y0 < bubble.y0 + border ||
            box.y1 > bubble.y1 - border)
            return ::testing::AssertionFailure() << page << ": \"" << TextOf(words) << "\" " << DescribeBox(box)
                                                 << " runs past its bubble's border " << DescribeBox(bubble);
        for (KestSceneNode* button : all)
        {
            ScreenBox face;
            if (IsButton(button) && ScreenBoxOf(button, &face) && BoxesOverlap(box, face))
                return ::testing::AssertionFailure() << page << ": \"" << TextOf(words) << "\" " << DescribeBox(box)
                                                     << " runs into the button \"" << TextOf(FindNode(button, TypeId('t', 'e', 'x', 't')))
                                                     << "\" " << DescribeBox(face);
        }
    }
    return ::testing::AssertionSuccess();
}

/// The page's arrow (when it has one) is drawn in view and covers neither the bubble nor the
/// HUD's boxes and buttons.
::testing::AssertionResult ArrowClearOfTheHud(ScriptedHunt& hunt, TutorialState* tutorial, DabbetHunterHUD* hud,
                                              const std::string& page)
{
    KestSceneNode* arrow = FindNode(&tutorial->GetCurrentPage()->GetArena(), TypeId('a', 'r', 'r', 'o'));
    if (!arrow)
        return ::testing::AssertionSuccess();
    const DrawnElement seen = hunt.LookFor(arrow, "Tutorials/Arrow.png", GetGame()->GetCamera(0));
    if (!seen.onScreen || seen.changed < 0.1)
        return ::testing::AssertionFailure() << page << ": its arrow is not drawn";
    std::vector<std::pair<const char*, KestSceneNode*>> boxes = HudBoxNodes(hud, true);
    boxes.push_back({"the tutorial's bubble",
                     FindNode(tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2), TypeId('p', 'a', 'n', 'e'))});
    const std::string what = page + ": its arrow";
    return ClearOfShownBoxes(seen.box, what.c_str(), "covers", boxes);
}

/// The mean colour of what the node draws on the frame: of the pixels in its box that change
/// when it is hidden. False when it changes hardly any.
bool DrawnColour(ScriptedHunt& hunt, KestSceneNode* node, float rgb[3])
{
    KestGraphics* graphics = GetEngineGraphics();
    ScreenBox box;
    if (!node || !graphics || graphics->GetScreenWidth(5) <= 0 || !ScreenBoxOf(node, &box))
        return false;
    const auto [shown, hidden] = hunt.DrawWithAndWithout(node);
    if (shown.Empty() || hidden.Empty())
        return false;
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    double sum[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(shown.height, int(box.y1 * scale) + 1); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(shown.width, int(box.x1 * scale) + 1); ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += a[c];
            ++count;
        }
    if (count < 16)
        return false;
    for (int c = 0; c < 3; ++c)
        rgb[c] = float(sum[c] / count);
    return true;
}

/// A page that brings a button of its own beside the frame's (the last buck's Go beside OK):
/// the two do different things, so their faces are drawn in colours a player tells apart.
::testing::AssertionResult OwnButtonsUnlikeTheFrames(ScriptedHunt& hunt, TutorialState* tutorial, const std::string& page)
{
    std::vector<KestSceneNode*> own, frames;
    for (KestSceneNode* node : ShownButtonsAndTexts(tutorial->GetCurrentPage()))
        if (IsButton(node))
            own.push_back(node);
    for (KestSceneNode* node : ShownButtonsAndTexts(tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2)))
        if (IsButton(node))
            frames.push_back(node);
    for (KestSceneNode* mine : own)
        for (KestSceneNode* theirs : frames)
        {
            float a[3], b[3];
            const std::string pair = "\"" + TextOf(FindNode(mine, TypeId('t', 'e', 'x', 't'))) + "\" and \"" +
                                     TextOf(FindNode(theirs, TypeId('t', 'e', 'x', 't'))) + "\"";
            if (!DrawnColour(hunt, FindNode(mine, TypeId('i', 'd', 'l', 'e')), a) ||
                !DrawnColour(hunt, FindNode(theirs, TypeId('i', 'd', 'l', 'e')), b))
                return ::testing::AssertionFailure() << page << ": the face of " << pair << " is not drawn";
            const float apart = std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
            if (apart < 90.0f)
                return ::testing::AssertionFailure()
                       << page << ": " << pair << " are drawn alike (their faces' colours lie " << apart << " apart)";
        }
    return ::testing::AssertionSuccess();
}

int OwnButtonCount(TutorialState* tutorial)
{
    int count = 0;
    for (KestSceneNode* node : ShownButtonsAndTexts(tutorial->GetCurrentPage()))
        count += IsButton(node) ? 1 : 0;
    return count;
}

}  // namespace TutorialLayout
}  // namespace

TEST(TutorialLayoutTest, EachPagesWordsStayInItsBubbleAndItsArrowCoversNoneOfTheHud)
{
    using namespace TutorialLayout;
    if (!RunAtEachWindowSize(nullptr, [](ScriptedHunt& hunt, const std::string& size) {
            hunt.SetDrawing(false);
            EnterTheMissionsHunt(hunt);
            if (HasFatalFailure())
                return;
            DabbetHunterHUD* hud = Hud(hunt);
            ASSERT_NE(nullptr, hud);
            ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) && !PageClass(hunt).empty(); }, 300))
                << "no tutorial over the first hunt";
            // Each page and its frame slide in before they are read.
            hunt.Frames(40);
            int pages = 0;
            int ownButtons = 0;
            for (; pages < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++pages)
            {
                TutorialState* tutorial = TutorialOf(hunt);
                const std::string page = size + " " + PageClass(hunt);
                EXPECT_TRUE(WritePNG(FramesFolder("TutorialLayout") + "/" + size + "_" + std::to_string(pages) + "_" +
                                         PageClass(hunt) + ".png",
                                     hunt.Redraw()));
                EXPECT_TRUE(WordsInsideTheBubble(tutorial, page));
                EXPECT_TRUE(ArrowClearOfTheHud(hunt, tutorial, hud, page));
                EXPECT_TRUE(OwnButtonsUnlikeTheFrames(hunt, tutorial, page));
                ownButtons += OwnButtonCount(tutorial);
                const bool last =
                    size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
                ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last))) << page;
                hunt.Frames(40);
            }
            EXPECT_LE(5, pages) << "the tutorial showed only " << pages << " pages";
            EXPECT_LT(0, ownButtons) << "no page brought a button of its own";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

namespace
{
namespace TutorialLayout
{
/// The rectangle (engine pixels) of the frame's pixels that change when the node is hidden:
/// where the node is drawn, read on the frame. False when hiding it changes nothing.
bool DrawnRect(ScriptedHunt& hunt, KestSceneNode* node, ScreenBox* rect)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!node || !node->IsWorldVisible() || !graphics || graphics->GetScreenWidth(5) <= 0)
        return false;
    const auto [shown, hidden] = hunt.DrawWithAndWithout(node);
    if (shown.Empty() || hidden.Empty())
        return false;
    const float scale = float(shown.width) / float(graphics->GetScreenWidth(5));
    int x0 = shown.width, y0 = shown.height, x1 = -1, y1 = -1;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
        {
            const unsigned char* a = shown.At(x, y);
            const unsigned char* b = hidden.At(x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24)
                continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0)
        return false;
    *rect = ScreenBox{float(x0) / scale, float(y0) / scale, float(x1 + 1) / scale, float(y1 + 1) / scale};
    return true;
}

/// On the page shown now, the tutorial's bubble as the frame draws it meets neither the scope's
/// ring nor the page's arrow (each where it is drawn, when it is). *scopes counts the looks
/// that found the scope drawn.
::testing::AssertionResult BubbleClearOfTheScopeAndTheArrow(ScriptedHunt& hunt, DabbetHunterHUD* hud,
                                                            const std::string& when, int* scopes)
{
    TutorialState* tutorial = TutorialOf(hunt);
    if (!tutorial)
        return ::testing::AssertionFailure() << when << ": no tutorial";
    ScreenBox bubble;
    if (!DrawnRect(hunt, FindNode(tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2), TypeId('p', 'a', 'n', 'e')),
                   &bubble))
        return ::testing::AssertionFailure() << when << ": the bubble is not drawn";
    std::string covered;
    for (KestSceneNode* zoom : {hud->GetZoomCrosshair(), hud->GetZoomTorchCrosshair()})
    {
        ScreenBox ring;
        if (!zoom || !zoom->IsWorldVisible() || zoom->GetChildCount() != 1 || !DrawnRect(hunt, zoom->GetChild(0), &ring))
            continue;
        ++*scopes;
        if (BoxesOverlap(bubble, ring))
            covered += " the scope's ring " + DescribeBox(ring);
    }
    ScreenBox arrow;
    if (DrawnRect(hunt, FindNode(&tutorial->GetCurrentPage()->GetArena(), TypeId('a', 'r', 'r', 'o')), &arrow) &&
        BoxesOverlap(bubble, arrow))
        covered += " the arrow " + DescribeBox(arrow);
    if (!covered.empty())
        return ::testing::AssertionFailure() << when << ": the bubble " << DescribeBox(bubble) << " covers" << covered;
    return ::testing::AssertionSuccess();
}

/// The current page's arrow's tip on the HUD (where the page points), or false.
bool ArrowTip(ScriptedHunt& hunt, Vector2* tip)
{
    TutorialState* tutorial = TutorialOf(hunt);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    KestSceneNode* arrow = page ? FindNode(&page->GetArena(), TypeId('a', 'r', 'r', 'o')) : nullptr;
    if (!arrow)
        return false;
    const float* bounds = arrow->GetWorldBounds();
    *tip = GetGame()->WorldToScreen(Vector2(0.5f * (bounds[0] + bounds[3]), bounds[1]));
    return true;
}

/// Frames until the page is the one named, then the slide settles.
bool PageSettles(ScriptedHunt& hunt, const char* page, int frames = 150)
{
    if (!hunt.RunUntil([&]() { return PageClass(hunt) == page; }, frames))
        return false;
    hunt.Frames(40);
    return true;
}
}  // namespace TutorialLayout
}  // namespace

// The first hunt's tutorial played at both window sizes as a new player plays it, doing what
// each page asks by touches (the sights put on the arrow's tip, two taps, the sights on the
// arrow's tip and low on the buck, the buck shot until it falls, two taps, Load, the pages
// passed): on every page, as the page opens and after the player has done as it asks, the
// tutorial's bubble as the frame draws it covers neither the scope's ring nor the yellow arrow.
TEST(TutorialLayoutTest, PlayedByTouchesTheBubbleLeavesTheScopeAndTheArrowClear)
{
    using namespace TutorialLayout;
    int looks = 0;
    int scopes = 0;
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        ScriptedHunt hunt(0x7E57A11ull);
        hunt.CaptureFrames(true);
        hunt.SetDrawing(false);
        const std::string at = " at " + std::to_string(size.first);
        if (!StartInMissionHunt(hunt, nullptr, size.first, size.second))
        {
            if (!HasFatalFailure())
                GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
            return;
        }
        DabbetHunterHUD* hud = Hud(hunt);
        ASSERT_NE(nullptr, hud);
        ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) && !PageClass(hunt).empty(); }, 300));
        hunt.Frames(40);
        auto check = [&](const char* moment) {
            ++looks;
            const std::string when = PageClass(hunt) + " " + moment + at;
            const ::testing::AssertionResult clear = BubbleClearOfTheScopeAndTheArrow(hunt, hud, when, &scopes);
            if (!clear)
                WritePNG(FramesFolder("TutorialLayout") + "/" + std::to_string(size.first) + "_" + PageClass(hunt) + "_" +
                             moment + ".png",
                         hunt.Redraw());
            EXPECT_TRUE(clear);
        };
        ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(hunt));
        check("as it opens");
        DragSightsTo(hunt, hud, [&](Vector2* to) { return ArrowTip(hunt, to); }, 900,
                     [&]() { return PageClass(hunt) != "DabbetHunterTutorialDragControls"; });
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterDoubleTapZoomIn")) << at;
        check("as it opens");
        DoubleTap(hunt);
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterPressFireToShoot")) << at;
        check("as it opens");
        // The sights on the arrow's tip, where the page says to shoot.
        DragSightsTo(hunt, hud, [&](Vector2* to) { return ArrowTip(hunt, to); }, 300, nullptr, 0.5f);
        check("with the sights on the arrow's tip");
        // A player who aims low, at the buck's legs.
        DragSightsTo(hunt, hud, [&](Vector2* to) {
            if (!ArrowTip(hunt, to))
                return false;
            to->y -= 40.0f;
            return true;
        }, 300, nullptr, 0.5f);
        check("with the sights under the buck");
        AimAndFire(hunt, hud);
        ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) != "DabbetHunterPressFireToShoot"; }, 60)) << at;
        hunt.Frames(40);
        if (PageClass(hunt) == "DabbetHunterPressFireAgainToKill")
        {
            check("as it opens");
            for (int shot = 0; shot < 6 && PageClass(hunt) == "DabbetHunterPressFireAgainToKill"; ++shot)
            {
                AimAndFire(hunt, hud);
                if (PageClass(hunt) == "DabbetHunterPressFireAgainToKill")
                    check("with the sights on the buck");
            }
        }
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterDoubleTapZoomOut")) << at;
        check("as it opens");
        DoubleTap(hunt);
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterPressReload")) << at;
        check("as it opens");
        ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterSwitchWeapon")) << at;
        check("as it opens");
        ASSERT_TRUE(hunt.TapNode(TutorialOf(hunt)->GetFrameButton(false)));
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterDoeWarning")) << at;
        check("as it opens");
        ASSERT_TRUE(hunt.TapNode(TutorialOf(hunt)->GetFrameButton(false)));
        ASSERT_TRUE(PageSettles(hunt, "DabbetHunterKillFinalBuck")) << at;
        check("as it opens");
    }
    EXPECT_LE(20, looks) << "looks at the pages";
    EXPECT_LE(8, scopes) << "looks that found the scope drawn";
}
