// A new player's first hunt, the tutorial, played through the real program on data/:
// headless, the clock set by hand to 1/30 s frames, an empty documents folder and nothing but
// touches between frames. Each step shows what it names, is done by touches and passes to the
// next; the last ends the hunt. Skipped through its buttons, the tutorial hands the hunt its
// clock back and the hunt ends at its limit.

#include "Main/DrawnTargetSupport.h"
#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/// A new player's program started and played through the notice, the title menu's Play and
/// the briefing into the first hunt, its tutorial's first page in. Skipped on a machine
/// without a headless GL context (the caller asks IsSkipped), else a fatal failure where a
/// step does not come. Only the frames the checks look at are drawn (by LookFor).
void StartTheFirstHunt(ScriptedHunt& hunt, int width = 480, int height = 320)
{
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    // Taking the first energy asks once whether notices may come: the way in answers No.
    if (!StartInMissionHunt(hunt, nullptr, width, height))
        return;
    ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) && !PageClass(hunt).empty(); }, 300))
        << "no tutorial over the first hunt";
    // The page and its frame slide in.
    hunt.Frames(40);
}

/// True when the test cannot go on: skipped or failed fatally.
bool Stopped()
{
    return ::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped();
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

/// What the page's pointer looks like on the frame: the arrow drawn in the world (hidden, the
/// picture changes where it lies) and its tip (the middle of its lower edge) in HUD space.
struct ShownPointer
{
    DrawnElement arrow;
    Vector2 tip;
};

KestSceneNode* PointerArrow(ScriptedHunt& hunt)
{
    TutorialState* tutorial = TutorialOf(hunt);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    return page ? FindNode(&page->GetArena(), TypeId('a', 'r', 'r', 'o')) : nullptr;
}

/// The arrow's tip in HUD space as the camera stands now.
Vector2 PointerTip(KestSceneNode* arrow)
{
    const float* bounds = arrow->GetWorldBounds();
    return GetGame()->WorldToScreen(Vector2(0.5f * (bounds[0] + bounds[3]), bounds[1]));
}

ShownPointer LookAtThePointer(ScriptedHunt& hunt)
{
    ShownPointer shown;
    KestSceneNode* arrow = PointerArrow(hunt);
    if (!arrow)
        return shown;
    shown.arrow = hunt.LookFor(arrow, "Tutorials/Arrow.png", GetGame()->GetCamera(0));
    shown.tip = PointerTip(arrow);
    return shown;
}

::testing::AssertionResult PointerInView(const ShownPointer& shown, const std::string& page)
{
    if (!shown.arrow.onScreen || shown.arrow.changed < 0.2 || shown.arrow.matchesArt < 0.6)
        return ::testing::AssertionFailure() << page << ": its arrow is not drawn on the screen (box " << shown.arrow.box.x0
                                             << "," << shown.arrow.box.y0 << " - " << shown.arrow.box.x1 << ","
                                             << shown.arrow.box.y1 << ", " << int(shown.arrow.changed * 100)
                                             << "% of it drawn)";
    return ::testing::AssertionSuccess();
}

/// The buck's picture as the frame draws it, with the sights' lines and the page's arrow,
/// drawn over it, left out; false when it is not drawn.
bool DrawBuckUnderTheSights(ScriptedHunt& hunt, GameCharacter* buck, DrawnPicture* picture)
{
    std::vector<KestSceneNode*> over;
    if (DabbetHunterHUD* hud = Hud(hunt))
        over.push_back(&hud->GetCrosshair());
    if (KestSceneNode* arrow = PointerArrow(hunt))
        over.push_back(arrow);
    std::vector<bool> shown;
    for (KestSceneNode* node : over)
    {
        shown.push_back(node->IsVisible());
        KestSceneNode::SetVisible(node, false);
    }
    const bool drawn = buck && DrawPictureOf(hunt, buck, picture);
    for (size_t i = 0; i < over.size(); ++i)
        KestSceneNode::SetVisible(over[i], shown[i]);
    return drawn;
}

/// The arrow's tip (HUD space) points at a buck as the frame draws it: the pixel just under
/// the tip is one of the buck's picture.
::testing::AssertionResult TipOnTheDrawnBuck(ScriptedHunt& hunt, const Vector2& tip)
{
    GameCharacter* buck = FirstNamed("DabbetBuck");
    DrawnPicture picture;
    if (!DrawBuckUnderTheSights(hunt, buck, &picture))
        return ::testing::AssertionFailure() << "no buck drawn";
    float x = 0.0f, y = 0.0f;
    TouchPointOf(Vector2(tip.x, tip.y - 2.0f), &x, &y);
    ScreenBox box;
    if (!picture.At(int(x * picture.scale) - picture.x0, int(y * picture.scale) - picture.y0) &&
        PictureBox(hunt, buck, &box))
        return ::testing::AssertionFailure() << "the arrow's tip (" << tip.x << ", " << tip.y
                                             << ") points beside the buck drawn at " << DescribeBox(box);
    return ::testing::AssertionSuccess();
}

/// Only the current frame is seen; the other (the last page's) has gone.
void ExpectOnePageShown(ScriptedHunt& hunt)
{
    TutorialState* tutorial = TutorialOf(hunt);
    ASSERT_NE(nullptr, tutorial);
    KestSceneNode* other = tutorial->GetFrameNode(tutorial->GetCurrentFrame() ^ 1, 1 * 5 + 2);
    const DrawnElement seen = hunt.LookFor(FindNode(other, TypeId('p', 'a', 'n', 'e')));
    EXPECT_FALSE(seen.onScreen && seen.changed > 0.02) << PageClass(hunt) << ": the last page's frame is still seen";
}

/// The HUD's time and score boxes are drawn.
void ExpectTimeAndScoreDrawn(ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& when)
{
    for (const auto& box : {std::make_pair("time", hud->GetTimerBox().GetNode()),
                            std::make_pair("score", hud->GetScoreBox().GetNode())})
    {
        const DrawnElement seen = hunt.LookFor(box.second);
        EXPECT_TRUE(seen.onScreen && seen.changed > 0.1) << "the " << box.first << " box is not drawn " << when;
    }
}

/// Frames until the page is the one named, then the slide settles.
bool PageComes(ScriptedHunt& hunt, const char* page, int frames = 30)
{
    if (!hunt.RunUntil([&]() { return PageClass(hunt) == page; }, frames))
        return false;
    hunt.Frames(40);
    return true;
}

/// From the first page to "Sights on a buck: press Fire!": the sights dragged onto the arrow's
/// tip, then a double tap looks through the scope (two clicks each quicker than a frame, with
/// quickClicks).
void ComeToTheFirePage(ScriptedHunt& hunt, int width = 480, int height = 320, bool quickClicks = false)
{
    StartTheFirstHunt(hunt, width, height);
    if (Stopped())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(hunt));
    DragSightsTo(
        hunt, hud,
        [&](Vector2* at) {
            KestSceneNode* arrow = PointerArrow(hunt);
            if (arrow)
                *at = PointerTip(arrow);
            return arrow != nullptr;
        },
        900, [&]() { return PageClass(hunt) != "DabbetHunterTutorialDragControls"; });
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomIn"));
    if (quickClicks)
    {
        // Two clicks as quick as a mouse's can be: each pressed and lifted between two frames.
        for (int i = 0; i < 2; ++i)
        {
            EngineTouchBegan("click", 240.0f, 120.0f);
            EngineTouchEnded("click");
            hunt.Frames(4);
        }
    }
    else
    {
        DoubleTap(hunt);
    }
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressFireToShoot")) << "the double tap did not look closer";
}

/// The living buck nearest the sights: its body box on the HUD (feet at y0), or false.
bool BuckBoxOnTheHud(DabbetHunterHUD* hud, ScreenBox* box)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    bool found = false;
    float best = 0.0f;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
    {
        if (creature->GetNameId().id != TypeName("DabbetBuck").id || creature->GetHealth() < 1)
            continue;
        const float* position = creature->GetWorldPosition();
        const Vector2 low = creature->GetBottomLeft();
        const Vector2 high = creature->GetTopRight();
        const Vector2 a = GetGame()->WorldToScreen(Vector2(position[0] + low.x, position[1] + low.y));
        const Vector2 b = GetGame()->WorldToScreen(Vector2(position[0] + high.x, position[1] + high.y));
        const float distance = std::fabs(0.5f * (a.x + b.x) - sights.x) + std::fabs(0.5f * (a.y + b.y) - sights.y);
        if (!found || distance < best)
        {
            found = true;
            best = distance;
            box->x0 = std::min(a.x, b.x);
            box->x1 = std::max(a.x, b.x);
            box->y0 = std::min(a.y, b.y);
            box->y1 = std::max(a.y, b.y);
        }
    }
    return found;
}

/// The current page's first line drawn on the frame.
::testing::AssertionResult PageTextDrawn(ScriptedHunt& hunt)
{
    TutorialState* tutorial = TutorialOf(hunt);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    KestSceneNode* text = page ? FindNode(page, TypeId('t', 'e', 'x', 't')) : nullptr;
    if (!text)
        return ::testing::AssertionFailure() << "no page text";
    const DrawnElement seen = hunt.LookFor(text);
    if (!seen.onScreen || seen.changed < 0.05)
        return ::testing::AssertionFailure() << PageClass(hunt) << ": \"" << TextOf(text) << "\" is not drawn";
    return ::testing::AssertionSuccess();
}

/// The page's words as the frame shows them: each of its lines drawn, in order, joined by a
/// space ("One more buck ends the hunt.").
std::string ShownPageWords(ScriptedHunt& hunt)
{
    TutorialState* tutorial = TutorialOf(hunt);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    std::vector<KestSceneNode*> shown;
    CollectShownElements(page, &shown);
    std::string words;
    for (KestSceneNode* line : shown)
    {
        if (TextOf(line).empty() || *line->GetType() == *KestButton::StaticType())
            continue;
        const DrawnElement seen = hunt.LookFor(line);
        if (seen.onScreen && seen.changed > 0.05)
            words += (words.empty() ? "" : " ") + TextOf(line);
    }
    return words;
}

/// The HUD's status word ("Miss") as the frame shows it, or "(not drawn)".
std::string ShownStatusWord(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    KestSceneNode* status = hud->GetStatusText();
    if (!IsShown(status))
        return "(not drawn)";
    const DrawnElement seen = hunt.LookFor(status);
    return seen.onScreen && seen.changed > 0.08 ? TextOf(status) : std::string("(not drawn)");
}

/// The percentage a text shows ("40% (x25)" reads 40), or -1.
int PercentShownBy(const std::string& text)
{
    size_t end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end > 0 && end < text.size() && text[end] == '%' ? std::atoi(text.substr(0, end).c_str()) : -1;
}

/// At each window size a new tutorial hunt brought to its Fire page, then the body with the
/// hunt, its HUD, the size in words (" at 480x320") and the window's width; no further size
/// after a fatal failure or a skip.
void AtTheFirePageAtEachSize(
    const std::function<void(ScriptedHunt&, DabbetHunterHUD*, const std::string&, int width)>& body)
{
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        ScriptedHunt hunt(kTutorialSeed);
        const std::string at = " at " + std::to_string(size.first) + "x" + std::to_string(size.second);
        ComeToTheFirePage(hunt, size.first, size.second);
        if (Stopped())
            return;
        body(hunt, Hud(hunt), at, size.first);
        if (Stopped())
            return;
    }
}

TEST(TutorialHuntTest, TwoQuickClicksLookCloserAsTwoTapsDo)
{
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        ScriptedHunt hunt(kTutorialSeed);
        const std::string at = " at " + std::to_string(size.first) + "x" + std::to_string(size.second);
        ComeToTheFirePage(hunt, size.first, size.second, true);
        if (Stopped())
            return;
        // The scope's picture is the one child of the zoom sights shown (with or without the torch).
        DabbetHunterHUD* hud = Hud(hunt);
        KestSceneNode* zoom = hud->GetZoomCrosshair();
        if (!zoom || !zoom->IsWorldVisible())
            zoom = hud->GetZoomTorchCrosshair();
        ASSERT_TRUE(zoom && zoom->IsWorldVisible() && zoom->GetChildCount() == 1) << "no scope shown" << at;
        const DrawnElement scope = hunt.LookFor(zoom->GetChild(0));
        EXPECT_TRUE(scope.onScreen && scope.changed > 0.01)
            << "the scope is not drawn (" << scope.changed << " of " << DescribeBox(scope.box) << " changes)" << at;
    }
}

TEST(TutorialHuntTest, OnTheFirePageTheBuckStandsWholeAndAMissIsShotAgain)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int width) {
        ASSERT_TRUE(PageTextDrawn(hunt)) << at;

        // The buck the page names stands whole in the scope's view, its feet above Fire's top.
        ScreenBox buck;
        ASSERT_TRUE(BuckBoxOnTheHud(hud, &buck)) << "no buck" << at;
        ScreenBox fire;
        ASSERT_TRUE(ScreenBoxOf(hud->GetFireButton().GetButton(), &fire)) << at;
        const DrawnElement fireSeen = hunt.LookFor(hud->GetFireButton().GetButton());
        ASSERT_TRUE(fireSeen.onScreen && fireSeen.changed > 0.2) << "Fire is not drawn" << at;
        // The buck's box is in the HUD's 480 x 320 space, Fire's in the window's pixels.
        const float fireTop = fire.y1 * 480.0f / float(width);
        EXPECT_GT(buck.y0, fireTop) << "the buck's feet (" << buck.y0 << ") are level with Fire (top " << fireTop
                                    << ")" << at;
        EXPECT_TRUE(buck.x0 > 0.0f && buck.x1 < 480.0f && buck.y1 < 320.0f) << "the buck runs off the screen" << at;

        // A shot over the buck's back misses; Fire pressed again at once, the sights now on
        // its body, shoots as soon as the rifle's bolt is worked, and the hit passes the page.
        DragSightsTo(hunt, hud, [&](Vector2* to) {
            ScreenBox box;
            if (!BuckBoxOnTheHud(hud, &box))
                return false;
            *to = Vector2(box.CentreX(), box.y1 + 14.0f);
            return true;
        }, 300);
        ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
        hunt.Frames(4);
        ASSERT_EQ("DabbetHunterPressFireToShoot", PageClass(hunt)) << "the shot over the back hit" << at;
        DragSightsTo(hunt, hud, [&](Vector2* to) { return FindBuck(hud, to); }, 40);
        ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
        EXPECT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) != "DabbetHunterPressFireToShoot"; }, 150))
            << "Fire pressed again after a miss did not shoot" << at;
        hunt.Frames(40);
        EXPECT_TRUE(PageTextDrawn(hunt)) << at;
        const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
        EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
    });
}

// "Sights on a buck: press Fire!" points at the buck's back as the page says: the arrow's tip
// lies on the buck as the frame draws it through the scope, and the sights put on the tip and
// Fire pressed hit the buck (the page passes).
TEST(TutorialHuntTest, TheArrowPointsAtTheBucksBackWhereAShotHits)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int) {
        ASSERT_NE(nullptr, PointerArrow(hunt)) << at;
        EXPECT_TRUE(TipOnTheDrawnBuck(hunt, PointerTip(PointerArrow(hunt)))) << at;
        ASSERT_TRUE(DragSightsTo(hunt, hud, [&](Vector2* to) {
            *to = PointerTip(PointerArrow(hunt));
            return true;
        }, 300, nullptr, 0.5f)) << "the sights never reached the arrow's tip" << at;
        ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
        EXPECT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) != "DabbetHunterPressFireToShoot"; }, 30))
            << "a shot where the arrow points missed the buck" << at;
    });
}

/// Whether the sights' centre shows on the buck nearest it as the frame draws it: the frame
/// pixel under the centre is one of the buck's picture.
::testing::AssertionResult SightsOnTheDrawnBuck(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    GameCharacter* buck = nullptr;
    float best = 0.0f;
    for (GameCharacter* each : ActiveNamed("DabbetBuck"))
    {
        const Vector2 middle = BodyMiddleOnHud(each);
        const float distance = std::fabs(middle.x - sights.x) + std::fabs(middle.y - sights.y);
        if (each->GetHealth() >= 1 && (!buck || distance < best))
        {
            buck = each;
            best = distance;
        }
    }
    DrawnPicture picture;
    if (!DrawBuckUnderTheSights(hunt, buck, &picture))
        return ::testing::AssertionFailure() << "no buck drawn";
    float x = 0.0f, y = 0.0f;
    TouchPointOf(sights, &x, &y);
    if (picture.At(int(x * picture.scale) - picture.x0, int(y * picture.scale) - picture.y0))
        return ::testing::AssertionSuccess();
    ScreenBox box;
    PictureBox(hunt, buck, &box);
    return ::testing::AssertionFailure() << "the sights' centre (" << x << ", " << y
                                         << " on the screen) stands beside the buck drawn at " << DescribeBox(box);
}

/// A careful finger: it lands beside the sights and moves them a pixel and a half a frame
/// toward the HUD point until done answers true (the finger then lifts), for that many frames
/// at most; false when done never answered true.
bool EaseSightsTowards(ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::function<bool(Vector2*)>& target,
                       const std::function<bool()>& done, int frames)
{
    const float kPace = 1.5f;
    Vector2 finger = AimingLanding(hunt);
    float x = 0.0f, y = 0.0f;
    TouchPointOf(finger, &x, &y);
    hunt.TouchBegan("ease", x, y);
    hunt.Frame();
    bool reached = false;
    for (int i = 0; i < frames; ++i)
    {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        Vector2 goal;
        reached = done();
        if (reached || !target(&goal))
            break;
        const float dx = goal.x - sights.x;
        const float dy = goal.y - sights.y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length > kPace)
        {
            finger.x += kPace * dx / length;
            finger.y += kPace * dy / length;
        }
        TouchPointOf(finger, &x, &y);
        EngineTouchMoved("ease", x, y);
        hunt.Frame();
    }
    EngineTouchEnded("ease");
    hunt.Frame();
    return reached;
}

// "Sights on a buck: press Fire!" comes with the sights on a buck, on every road to it. Played
// by touches at each size: as the pages say, with the sights coming to the arrow from either
// side of the buck (dragged to it until the page passes, a double tap, then Fire); and with
// the drag page, or it and the double tap's page, passed by the page's ">" instead. The frame
// shows the sights' centre on the buck's body as the page says so, and Fire hits.
TEST(TutorialHuntTest, FirePressedAsThePagesSayHitsTheBuck)
{
    enum Road
    {
        kDraggedFromTheLeft,
        kDraggedFromTheRight,
        kDragPagePassedByItsButton,
        kBothPagesPassedByTheirButtons,
    };
    const char* const kRoads[] = {", the sights coming from the buck's left", ", the sights coming from the buck's right",
                                  ", the drag page passed by its >", ", the drag and double tap pages passed by their >"};
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
        for (const Road road : {kDraggedFromTheLeft, kDraggedFromTheRight, kDragPagePassedByItsButton,
                                kBothPagesPassedByTheirButtons})
        {
            ScriptedHunt hunt(kTutorialSeed);
            const std::string at = " at " + std::to_string(size.first) + "x" + std::to_string(size.second) + kRoads[road];
            StartTheFirstHunt(hunt, size.first, size.second);
            if (Stopped())
                return;
            DabbetHunterHUD* hud = Hud(hunt);
            ASSERT_NE(nullptr, hud);
            ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(hunt)) << at;
            const auto tip = [&](Vector2* to) {
                KestSceneNode* arrow = PointerArrow(hunt);
                if (arrow)
                    *to = PointerTip(arrow);
                return arrow != nullptr;
            };
            const auto pagePassed = [&]() { return PageClass(hunt) != "DabbetHunterTutorialDragControls"; };
            const auto passByItsButton = [&]() {
                hunt.Frames(30);
                TutorialState* tutorial = TutorialOf(hunt);
                return tutorial && hunt.TapNode(tutorial->GetFrameButton(false));
            };
            if (road == kDraggedFromTheLeft || road == kDraggedFromTheRight)
            {
                // The sights wander to that side of the arrow first, above it and then level
                // with it, out of the page's reach.
                const float side = road == kDraggedFromTheLeft ? -1.0f : 1.0f;
                for (const float rise : {60.0f, 0.0f})
                    DragSightsTo(hunt, hud, [&](Vector2* to) {
                        if (!tip(to))
                            return false;
                        *to = Vector2(to->x + side * 70.0f, to->y + rise);
                        return true;
                    }, 300, pagePassed);
                // "Drag the sights to the arrow.": the finger heads for its tip, slowly as a
                // careful player's does, and lifts as the page passes.
                ASSERT_TRUE(EaseSightsTowards(hunt, hud, tip, pagePassed, 300)) << "the page never passed" << at;
            }
            else
            {
                // The sights left where the hunt put them, away from the buck, and the page
                // passed by its button.
                ASSERT_FALSE(SightsOnTheDrawnBuck(hunt, hud)) << "the hunt starts with the sights on the buck" << at;
                ASSERT_TRUE(passByItsButton()) << "the drag page shows no >" << at;
            }
            ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomIn")) << at;
            // "Tap twice to look closer."
            if (road == kBothPagesPassedByTheirButtons)
                ASSERT_TRUE(passByItsButton()) << "the double tap's page shows no >" << at;
            else
                DoubleTap(hunt);
            ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressFireToShoot")) << "the double tap did not look closer" << at;
            // "Sights on a buck: press Fire!": the frame shows the sights on the buck, and Fire hits.
            ASSERT_TRUE(PageTextDrawn(hunt)) << at;
            EXPECT_TRUE(SightsOnTheDrawnBuck(hunt, hud)) << "as the page says the sights are on a buck" << at;
            ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton())) << at;
            hunt.Frames(2);
            EXPECT_NE("Miss", ShownStatusWord(hunt, hud)) << "Fire pressed as the page says" << at;
            EXPECT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) != "DabbetHunterPressFireToShoot"; }, 30))
                << "the first Fire pressed as the page says missed the buck" << at;
        }
}

/// The pixels of the frame in the box (engine pixels), row by row.
std::vector<unsigned char> PixelsIn(const Frame& frame, const ScreenBox& box)
{
    std::vector<unsigned char> pixels;
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
            pixels.insert(pixels.end(), frame.At(x, y), frame.At(x, y) + 3);
    return pixels;
}

// On "Sights on a buck: press Fire!" each press that fires is seen to fire: a shot over the
// buck's back, the bolt worked, then another: the gun box drawn on the frame shows a round
// fewer than before it while the bolt is worked (the page tops the gun up only after that).
TEST(TutorialHuntTest, OnTheFirePageEveryShotIsSeenToTakeARound)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int) {
        KestSceneNode* rounds = hud->GetWeaponBox(1).GetAmmoText();
        ScreenBox box;
        ASSERT_TRUE(rounds && hunt.ScreenBoxOf(rounds, &box)) << "no gun box" << at;
        DragSightsTo(hunt, hud, [&](Vector2* to) {
            ScreenBox buck;
            if (!BuckBoxOnTheHud(hud, &buck))
                return false;
            *to = Vector2(buck.CentreX(), buck.y1 + 14.0f);
            return true;
        }, 300);
        WeaponHandle* gun = FindPlayerWeapon();
        ASSERT_NE(nullptr, gun);
        for (int shot = 1; shot <= 3; ++shot)
        {
            // The bolt worked: the rifle is ready again.
            ASSERT_TRUE(hunt.RunUntil([&]() { return gun->GetFireState() == WeaponHandle::kFireStateReady; }, 150)) << at;
            hunt.Frames(10);
            ASSERT_EQ("DabbetHunterPressFireToShoot", PageClass(hunt)) << "a shot over the back hit" << at;
            const std::string before = TextOf(rounds);
            const std::vector<unsigned char> drawnBefore = PixelsIn(hunt.Redraw(), box);
            ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
            // Seen a while: half a second on, the box still shows the round gone.
            hunt.Frames(15);
            const std::string after = TextOf(rounds);
            EXPECT_NE(drawnBefore, PixelsIn(hunt.Redraw(), box))
                << "shot " << shot << ": the gun box drawn as before it (" << before << ")" << at;
            EXPECT_EQ(std::atoi(before.c_str()) - 1, std::atoi(after.c_str()))
                << "shot " << shot << ": the gun box shows " << after << " after " << before << at;
        }
    });
}

// A press of Fire that lands as soon as a drag's finger lifts shoots: in the same frame as the
// lift (the two touches reach the game between two frames), a frame later or two. Each shot,
// over the buck's back, is seen on the frame: the gun box shows a round fewer.
TEST(TutorialHuntTest, FirePressedRightAfterADragLiftsShoots)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int) {
        KestSceneNode* rounds = hud->GetWeaponBox(1).GetAmmoText();
        ScreenBox box;
        ASSERT_TRUE(rounds && hunt.ScreenBoxOf(rounds, &box)) << "no gun box" << at;
        const auto overTheBack = [&](Vector2* to) {
            ScreenBox buck;
            if (!BuckBoxOnTheHud(hud, &buck))
                return false;
            *to = Vector2(buck.CentreX(), buck.y1 + 14.0f);
            return true;
        };
        DragSightsTo(hunt, hud, overTheBack, 300);
        float fireX = 0.0f, fireY = 0.0f;
        ASSERT_TRUE(hunt.ScreenPoint(hud->GetFireButton().GetButton(), &fireX, &fireY)) << at;
        WeaponHandle* gun = FindPlayerWeapon();
        ASSERT_NE(nullptr, gun);
        for (const int gap : {0, 1, 2})
        {
            ASSERT_TRUE(hunt.RunUntil([&]() { return gun->GetFireState() == WeaponHandle::kFireStateReady; }, 150))
                << at;
            hunt.Frames(10);
            ASSERT_EQ("DabbetHunterPressFireToShoot", PageClass(hunt)) << "a shot over the back hit" << at;
            // A short drag along the buck's back, the sights staying over it.
            Vector2 finger = AimingLanding(hunt);
            float x = 0.0f, y = 0.0f;
            TouchPointOf(finger, &x, &y);
            hunt.TouchBegan("aim", x, y);
            hunt.Frame();
            for (int step = 0; step < 4; ++step)
            {
                finger.x += (gap % 2 == 0 ? 2.0f : -2.0f);
                TouchPointOf(finger, &x, &y);
                EngineTouchMoved("aim", x, y);
                hunt.Frame();
            }
            const std::string before = TextOf(rounds);
            const std::vector<unsigned char> drawnBefore = PixelsIn(hunt.Redraw(), box);
            // The finger lifts and, that many frames on, another lands on Fire.
            EngineTouchEnded("aim");
            hunt.Frames(gap);
            hunt.TapAt(fireX, fireY);
            hunt.Frames(13);
            const std::string after = TextOf(rounds);
            const std::string when = " with Fire pressed " + std::to_string(gap) + " frames after the drag's lift" + at;
            EXPECT_TRUE(drawnBefore != PixelsIn(hunt.Redraw(), box))
                << "the gun box drawn as before (" << before << ")" << when;
            EXPECT_EQ(std::atoi(before.c_str()) - 1, std::atoi(after.c_str()))
                << "the gun box shows " << after << " after " << before << when;
        }
    });
}

TEST(TutorialHuntTest, FirePressedWhileTheBoltIsWorkedSaysWhyAndOnlyRoundsFiredCountAsShots)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int) {
        TutorialState* tutorial = TutorialOf(hunt);
        KestButton* fire = hud->GetFireButton().GetButton();
        const auto overTheBack = [&](Vector2* to) {
            ScreenBox box;
            if (!BuckBoxOnTheHud(hud, &box))
                return false;
            *to = Vector2(box.CentreX(), box.y1 + 14.0f);
            return true;
        };

        // A shot over the buck's back: "Miss".
        DragSightsTo(hunt, hud, overTheBack, 300);
        ASSERT_TRUE(hunt.TapNode(fire));
        hunt.Frames(2);
        EXPECT_EQ("Miss", ShownStatusWord(hunt, hud)) << at;
        int shots = 1;
        int hits = 0;
        hunt.Frames(6);

        // Fire pressed again at once, three times, while the rifle's bolt is worked: no shot
        // goes yet, and the screen says so at each press.
        for (int press = 0; press < 3; ++press)
        {
            ASSERT_TRUE(hunt.TapNode(fire));
            hunt.Frames(2);
            EXPECT_EQ("Wait...", ShownStatusWord(hunt, hud)) << "press " << press + 1 << " during the bolt" << at;
            hunt.Frames(6);
        }
        // The presses owe one shot, and it goes once the bolt is done: over the back, a miss.
        EXPECT_TRUE(hunt.RunUntil(
            [&]() { return IsShown(hud->GetStatusText()) && TextOf(hud->GetStatusText()) == "Miss"; }, 90))
            << "the shot the presses waited for never went" << at;
        hunt.Frames(2);
        EXPECT_EQ("Miss", ShownStatusWord(hunt, hud)) << at;
        ++shots;
        // Nothing more was owed: the sights held on the buck, no shot fells it.
        ASSERT_TRUE(DragSightsTo(hunt, hud, [&](Vector2* to) { return FindBuck(hud, to); }, 200));
        hunt.Frames(90);
        ASSERT_EQ("DabbetHunterPressFireToShoot", PageClass(hunt)) << "a shot went that no press asked for" << at;

        // From here each shot is pressed once the bolt is done: a hit unless "Miss" shows.
        const auto shoot = [&]() {
            AimAndFire(hunt, hud);
            ++shots;
            hits += TextOf(hud->GetStatusText()) == "Miss" && IsShown(hud->GetStatusText()) ? 0 : 1;
            hunt.Frames(60);
        };
        for (int i = 0; i < 6 && PageClass(hunt) != "DabbetHunterDoubleTapZoomOut"; ++i)
            shoot();
        ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomOut")) << "the buck never fell" << at;
        DoubleTap(hunt);
        ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressReload")) << at;
        ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
        ASSERT_TRUE(PageComes(hunt, "DabbetHunterSwitchWeapon", 150)) << at;
        ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
        ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoeWarning")) << at;
        ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
        ASSERT_TRUE(PageComes(hunt, "DabbetHunterKillFinalBuck")) << at;
        ASSERT_TRUE(hunt.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e')));
        ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) == nullptr; }, 60)) << at;
        for (int i = 0; i < 8 && KillsOf(hud, "DabbetBuck") < 2 && hunt.TopIs("World"); ++i)
            shoot();
        ASSERT_EQ(2, KillsOf(hud, "DabbetBuck")) << at;

        // The results' hits are the hits of the rounds that left the gun.
        ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("LevelWin"); }, 600)) << "no results" << at;
        auto* results = static_cast<DabbetHunterPostHuntState*>(hunt.Top());
        ASSERT_TRUE(hunt.RunUntil(
            [&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement; }, 1800));
        KestSceneNode* shown = results->GetText(DabbetHunterPostHuntState::kTextAccuracy);
        EXPECT_GT(hunt.LookFor(shown).changed, 0.05) << "the results' hits are not drawn" << at;
        EXPECT_EQ(hits * 100 / shots, PercentShownBy(TextOf(shown)))
            << hits << " of " << shots << " rounds hit; the results read \"" << TextOf(shown) << "\"" << at;
        const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
        EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
    });
}

/// The first line printed in the subtree (a box's count), or "".
std::string FirstTextIn(KestSceneNode* node)
{
    if (!node)
        return "";
    const std::string own = TextOf(node);
    if (!own.empty())
        return own;
    for (int i = 0; i < node->GetChildCount(); ++i)
    {
        const std::string found = FirstTextIn(node->GetChild(i));
        if (!found.empty())
            return found;
    }
    return "";
}

/// The bucks' tally as the HUD shows it ("1/2"), checked drawn on the frame.
std::string ShownBuckTally(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    KestSceneNode* grid = hud->GetTallies().GetGrid();
    KestSceneNode* count = grid && grid->GetChildCount() > 0 ? FindNode(grid->GetChild(0), TypeId('c', 'o', 'u', 'n'))
                                                             : nullptr;
    const DrawnElement seen = hunt.LookFor(count);
    return seen.onScreen && seen.changed > 0.05 ? TextOf(count) : std::string("(not drawn)");
}

/// The time box's count as drawn on the frame ("1:59"), or "(not drawn)".
std::string ShownClock(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    const DrawnElement seen = hunt.LookFor(hud->GetTimerBox().GetNode());
    return seen.onScreen && seen.changed > 0.1 ? FirstTextIn(hud->GetTimerBox().GetText()) : std::string("(not drawn)");
}

/// Through the tutorial as its pages ask, up to its last page, "One more buck ends the hunt.".
void ComeToTheLastPage(ScriptedHunt& hunt)
{
    ComeToTheFirePage(hunt);
    if (Stopped())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    TutorialState* tutorial = TutorialOf(hunt);
    for (int i = 0; i < 12 && PageClass(hunt) != "DabbetHunterDoubleTapZoomOut"; ++i)
        AimAndFire(hunt, hud);
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomOut")) << "the buck never fell";
    DoubleTap(hunt);
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressReload"));
    ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterSwitchWeapon", 150));
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoeWarning"));
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterKillFinalBuck"));
}

TEST(TutorialHuntTest, TheLastPagesGoAndOkBothRunTheClockAndTheNextBuckEndsTheHunt)
{
    for (const bool go : {true, false})
    {
        const std::string way = go ? "Go" : "OK";
        ScriptedHunt hunt(kTutorialSeed);
        ComeToTheLastPage(hunt);
        if (Stopped())
            return;
        DabbetHunterHUD* hud = Hud(hunt);
        TutorialState* tutorial = TutorialOf(hunt);
        // The page asks for one more buck: the tally counts one of two.
        ASSERT_TRUE(PageTextDrawn(hunt));
        EXPECT_EQ("1/2", ShownBuckTally(hunt, hud)) << "the tally as the last page asks for one more buck";
        EXPECT_EQ("One more buck ends the hunt.", ShownPageWords(hunt)) << "the last page at 1/2";
        if (go)
            ASSERT_TRUE(hunt.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e')));
        else
            ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(true)));
        hunt.Frames(40);
        // The page has gone and the clock runs.
        const std::string before = ShownClock(hunt, hud);
        hunt.Frames(70);
        const std::string after = ShownClock(hunt, hud);
        EXPECT_NE(before, after) << "after " << way << " the clock stands at " << before;
        EXPECT_NE(std::string("(not drawn)"), after) << way;
        // The next buck ends the hunt.
        for (int i = 0; i < 30 && KillsOf(hud, "DabbetBuck") < 2 && hunt.TopIs("World"); ++i)
            AimAndFire(hunt, hud);
        ASSERT_EQ(2, KillsOf(hud, "DabbetBuck")) << way;
        EXPECT_EQ("2/2", ShownBuckTally(hunt, hud)) << way;
        EXPECT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("LevelWin") != nullptr; }, 300))
            << "after " << way << " the second buck did not end the hunt; the clock shows " << ShownClock(hunt, hud);
        const std::vector<std::string> errors = ErrorLines(hunt.Log(), hunt.LogEntriesBeforeGame());
        EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
    }
}

TEST(TutorialHuntTest, FirePressedOnAPageThatAsksForSomethingElseSaysNotNow)
{
    AtTheFirePageAtEachSize([](ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& at, int) {
        for (int i = 0; i < 12 && PageClass(hunt) != "DabbetHunterDoubleTapZoomOut"; ++i)
            AimAndFire(hunt, hud);
        // "Tap twice to look wider." and "Press Load to fill the gun." hold the gun: Fire, drawn
        // on both, fires nothing and says so.
        for (const char* page : {"DabbetHunterDoubleTapZoomOut", "DabbetHunterPressReload"})
        {
            ASSERT_TRUE(PageComes(hunt, page)) << at;
            hunt.Frames(40);
            WeaponHandle* gun = FindPlayerWeapon();
            ASSERT_NE(nullptr, gun);
            const int32_t rounds = gun->GetAmmo();
            const DrawnElement fire = hunt.LookFor(hud->GetFireButton().GetButton());
            ASSERT_TRUE(fire.onScreen && fire.changed > 0.2) << "Fire is not drawn on " << page << at;
            ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
            hunt.Frames(2);
            EXPECT_EQ("Not now", ShownStatusWord(hunt, hud)) << "Fire pressed on " << page << at;
            EXPECT_TRUE(ClearOfTheHudBoxes(hud->GetStatusText(), "the status word", hud)) << page << at;
            hunt.Frames(30);
            EXPECT_EQ(rounds, gun->GetAmmo()) << "Fire shot on " << page << at;
            EXPECT_EQ(page, PageClass(hunt)) << at;
            if (std::string(page) == "DabbetHunterDoubleTapZoomOut")
                DoubleTap(hunt);
        }
    });
}

TEST(TutorialHuntTest, PassedByItsButtonsTheLastPageSaysBothBucksAreStillToCome)
{
    for (const auto& size : std::vector<std::pair<int, int>>{{480, 320}, {960, 640}})
    {
        ScriptedHunt hunt(kTutorialSeed);
        const std::string at = " at " + std::to_string(size.first) + "x" + std::to_string(size.second);
        StartTheFirstHunt(hunt, size.first, size.second);
        if (Stopped())
            return;
        DabbetHunterHUD* hud = Hud(hunt);
        for (int page = 0; page < 12 && PageClass(hunt) != "DabbetHunterKillFinalBuck"; ++page)
        {
            ASSERT_TRUE(hunt.TapNode(TutorialOf(hunt)->GetFrameButton(false))) << PageClass(hunt) << at;
            hunt.Frames(40);
        }
        ASSERT_EQ("DabbetHunterKillFinalBuck", PageClass(hunt)) << at;
        ASSERT_EQ("0/2", ShownBuckTally(hunt, hud)) << at;
        EXPECT_EQ("Two more bucks end the hunt.", ShownPageWords(hunt)) << "the last page at 0/2" << at;
        ExpectTheFrameShown(hunt);
    }
}

TEST(TutorialHuntTest, AStrangerDoesWhatEachPageSaysAndItPointsAtWhatItNames)
{
    ScriptedHunt hunt(kTutorialSeed);
    StartTheFirstHunt(hunt);
    if (Stopped())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_NE(nullptr, hud);
    TutorialState* tutorial = TutorialOf(hunt);

    // "Drag the sights to the arrow.": the arrow is in view as the page opens, over a buck;
    // the sights put on its tip pass the page.
    ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(hunt));
    ExpectTheFrameShown(hunt);
    ExpectTimeAndScoreDrawn(hunt, hud, "as the hunt starts");
    ShownPointer pointer = LookAtThePointer(hunt);
    ASSERT_TRUE(PointerInView(pointer, PageClass(hunt)));
    EXPECT_TRUE(TipOnTheDrawnBuck(hunt, pointer.tip));
    // The finger heads for the tip (where it is now: the camera follows the sights) and lifts
    // once the page passes.
    const bool reached = DragSightsTo(
        hunt, hud,
        [&](Vector2* at) {
            KestSceneNode* arrow = PointerArrow(hunt);
            if (arrow)
                *at = PointerTip(arrow);
            return arrow != nullptr;
        },
        900, [&]() { return PageClass(hunt) != "DabbetHunterTutorialDragControls"; });
    EXPECT_TRUE(reached) << "the sights never reached the arrow's tip";
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomIn")) << "the sights on the arrow's tip did not pass the page";

    // "Tap twice to look closer.": the arrow and its buck stay in view.
    ExpectTheFrameShown(hunt);
    ExpectOnePageShown(hunt);
    ASSERT_TRUE(PointerInView(LookAtThePointer(hunt), PageClass(hunt)));
    DoubleTap(hunt);
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressFireToShoot")) << "the double tap did not pass the page";

    // "Sights on a buck: press Fire!": through the scope, a buck is drawn in view.
    ExpectTheFrameShown(hunt);
    Vector2 buck;
    ASSERT_TRUE(FindBuck(hud, &buck)) << "no buck in the hunt";
    KestGraphics* graphics = GetEngineGraphics();
    EXPECT_TRUE(buck.x > 0.0f && buck.x < float(graphics->GetScreenWidth(5)) && buck.y > 0.0f &&
                buck.y < float(graphics->GetScreenHeight(5)))
        << "the buck the page names is out of view (" << buck.x << ", " << buck.y << ")";
    AimAndFire(hunt, hud);
    // One shot may fell it: the page after "Fire until the buck falls." is then next.
    ASSERT_TRUE(hunt.RunUntil([&]() { return PageClass(hunt) != "DabbetHunterPressFireToShoot"; }, 30))
        << "a shot at the buck did not pass the page";
    for (int i = 0; i < 6 && PageClass(hunt) == "DabbetHunterPressFireAgainToKill"; ++i)
        AimAndFire(hunt, hud);
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoubleTapZoomOut")) << "the buck never fell: " << PageClass(hunt);

    // "Tap twice to look wider."
    ExpectTheFrameShown(hunt);
    ExpectOnePageShown(hunt);
    DoubleTap(hunt);
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterPressReload")) << "the double tap did not look wider";

    // "Press Load to fill the gun.": the time and the score stay in view from here on.
    ExpectTheFrameShown(hunt);
    ExpectTimeAndScoreDrawn(hunt, hud, "on the reload page");
    ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterSwitchWeapon", 150)) << "Load did not pass the page";

    // "More guns wait in the shop.": nothing to do but read it.
    ExpectTheFrameShown(hunt);
    ExpectTimeAndScoreDrawn(hunt, hud, "on the shop page");
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterDoeWarning"));

    // "Never shoot a doe!": its arrow is in view, a doe standing under it.
    ExpectTheFrameShown(hunt);
    ExpectOnePageShown(hunt);
    pointer = LookAtThePointer(hunt);
    ASSERT_TRUE(PointerInView(pointer, PageClass(hunt)));
    KestSceneNode* doe = FindNode(&tutorial->GetCurrentPage()->GetArena(), TypeId('d', 'o', 'e', ' '));
    const DrawnElement doeSeen = hunt.LookFor(doe, "Tutorials/Doe.png", GetGame()->GetCamera(0));
    EXPECT_TRUE(doeSeen.onScreen && doeSeen.changed > 0.2 && doeSeen.matchesArt > 0.6) << "no doe drawn under the arrow";
    EXPECT_TRUE(doeSeen.box.y1 <= pointer.arrow.box.y0 + 2.0f && doeSeen.box.x0 < pointer.tip.x &&
                pointer.tip.x < doeSeen.box.x1)
        << "the doe does not stand under the arrow's tip";
    ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(false)));
    ASSERT_TRUE(PageComes(hunt, "DabbetHunterKillFinalBuck"));

    // "One more buck ends the hunt.": Go ends the tutorial as OK does, its page, its buttons and
    // its frame going with it; the time and score stay; the second buck ends the hunt.
    ExpectTheFrameShown(hunt);
    ASSERT_TRUE(hunt.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e')));
    EXPECT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) == nullptr; }, 60)) << "the last page stayed after Go";
    hunt.Frames(10);
    ExpectTimeAndScoreDrawn(hunt, hud, "after Go");
    for (int i = 0; i < 30 && hunt.Game()->FindWorldState() && !hunt.Game()->FindStateByName("LevelWin") &&
                    !hunt.TopIs("MaskScreenState");
         ++i)
        AimAndFire(hunt, hud);
    EXPECT_LE(2, BuckKills(hud));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.Game()->FindStateByName("LevelWin") != nullptr; }, 600))
        << "the last buck did not end the hunt; the page: " << PageClass(hunt);

    // The first results' bubble goes with the results: Again brings the hunt back without it.
    auto* results = static_cast<DabbetHunterPostHuntState*>(hunt.Game()->FindStateByName("LevelWin"));
    ASSERT_TRUE(hunt.RunUntil(
        [&]() { return results->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement && TutorialOf(hunt); },
        2400))
        << "no bubble over the first results";
    hunt.Frames(30);
    ASSERT_EQ("Report", TutorialOf(hunt)->GetTutorials().GetEntries().front().name);
    EXPECT_TRUE(TutorialBubbleClearOf(hunt, &results->GetAnchors(), "the results"));
    ASSERT_TRUE(hunt.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonRetry)));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") || hunt.TopIs("DabbetHunterPreHuntState"); }, 900))
        << Lines("Again never came back to a hunt; the top states:", hunt.TopStates());
    hunt.Frames(30);
    TutorialState* left = TutorialOf(hunt);
    EXPECT_TRUE(left == nullptr || left->GetTutorials().GetEntries().front().name != "Report")
        << "the results' bubble stayed over the next hunt";
}

TEST(TutorialHuntTest, TheThemeSelectsBubblesCoverNothingOfIt)
{
    // One series mission done: "A contract waits here."; two: the bounty board's bubble.
    for (const int done : {1, 2})
    {
        const bool ran = RunAtEachWindowSize(
            [&](const std::string& documents) { WriteCompletedSeriesMissions(documents, done); },
            [&](ScriptedHunt& hunt, const std::string& size) {
                // Only the frames the checks look at are drawn (by LookFor).
                hunt.SetDrawing(false);
                int32_t energy = 0;
                OpenTheThemeSelect(hunt, &energy);
                if (HasFatalFailure())
                    return;
                ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) != nullptr; }, 120))
                    << done << " done, at " << size << ": no bubble on the theme select";
                hunt.Frames(40);
                KestSceneNode* page = &FrontEnd(hunt)->GetThemeSelectPage().GetAnchors();
                EXPECT_TRUE(TutorialBubbleClearOf(hunt, page, (std::to_string(done) + " done, at " + size).c_str()));
                if (done == 2)
                {
                    // Its OK, then the contracts: the board's own bubble.
                    ASSERT_TRUE(hunt.TapNode(TutorialOf(hunt)->GetFrameButton(true)));
                    ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) == nullptr; }, 120));
                    ASSERT_TRUE(hunt.Tap(page, TypeId('b', 'b', 'o', 'a')));
                    ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) != nullptr; }, 120))
                        << "no bubble on the contracts at " << size;
                    hunt.Frames(40);
                    EXPECT_TRUE(TutorialBubbleClearOf(hunt, page, ("the contracts at " + size).c_str()));
                }
                ExpectACleanRun(hunt);
            });
        if (!ran)
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    }
}

TEST(TutorialHuntTest, SkippedThroughItsButtonsTheTutorialEndsAndTheHuntEndsAtItsLimit)
{
    ScriptedHunt hunt(kTutorialSeed);
    StartTheFirstHunt(hunt);
    if (Stopped())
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
