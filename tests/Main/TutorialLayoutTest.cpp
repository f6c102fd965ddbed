// The first hunt's tutorial read page by page at both window sizes, as a new player reads it
// on the screen: each page's words lie inside its bubble and clear of every button on it, and
// the arrow a page puts over the hunt covers neither the bubble nor any of the HUD's boxes and
// buttons. The pages are passed by their frame's buttons; each page's frame is written as a
// PNG into "TutorialLayout" beside the test program.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/GameStates/TutorialState.h"

#include <gtest/gtest.h>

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
            for (; pages < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++pages)
            {
                TutorialState* tutorial = TutorialOf(hunt);
                const std::string page = size + " " + PageClass(hunt);
                EXPECT_TRUE(WritePNG(FramesFolder("TutorialLayout") + "/" + size + "_" + std::to_string(pages) + "_" +
                                         PageClass(hunt) + ".png",
                                     hunt.Redraw()));
                EXPECT_TRUE(WordsInsideTheBubble(tutorial, page));
                EXPECT_TRUE(ArrowClearOfTheHud(hunt, tutorial, hud, page));
                const bool last =
                    size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
                ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last))) << page;
                hunt.Frames(40);
            }
            EXPECT_LE(5, pages) << "the tutorial showed only " << pages << " pages";
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
