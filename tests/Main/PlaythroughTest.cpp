// A new player's whole loop through the sample game, proven on the picture: the real program
// on data/ from an empty documents folder, headless, a hand-set clock and touches only. Before
// each touch the element is looked for on the frame read back from GL (its art drawn inside
// its node's screen box, where hiding the node changes the picture), and after it the next
// screen is looked for the same way. Each screen's frame is written, named by its step, into
// "playthrough/" beside the test program (build/tests/playthrough/).

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"
#include "KestGame/GameStates/RewardPopUps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
using namespace SampleGame;

const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kPlay('p', 'l', 'a', 'y');
const TypeId kPlaySfx('s', 'f', 'x', ' ');
const TypeId kPlayMusic('m', 'u', 's', 'i');
const char kButtonArt[] = "UI/Buttons/Button.png";

/// The run, with the frames of its steps written as it goes.
class Playthrough : public ScriptedHunt
{
public:
    /// Only the frames the checks look at are drawn (by LookFor and Redraw).
    explicit Playthrough(const char* folder) : m_Folder(FramesFolder(folder))
    {
        CaptureFrames(true);
        SetDrawing(false);
    }

    /// Writes the screen as it stands as "NN-step.png".
    void Shoot(const char* step)
    {
        char name[128];
        std::snprintf(name, sizeof(name), "%02d-%s.png", ++m_Shots, step);
        WritePNG((fs::path(m_Folder) / name).string(), Redraw());
    }

private:
    std::string m_Folder;
    int m_Shots = 0;
};

std::string BoxText(const ScreenBox& box)
{
    char text[96];
    std::snprintf(text, sizeof(text), "(%.0f,%.0f - %.0f,%.0f)", box.x0, box.y0, box.x1, box.y1);
    return text;
}

/// The element drawn on the frame: a share of its box changes when it is hidden, and (with
/// art) what is drawn there is in the art's colours.
::testing::AssertionResult Drawn(Playthrough& run, KestSceneNode* node, const char* what, const char* art = nullptr,
                                 double share = 0.3)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": no node";
    const DrawnElement found = run.LookFor(node, art);
    if (!found.onScreen)
        return ::testing::AssertionFailure() << what << ": its box " << BoxText(found.box) << " is off the screen";
    if (found.changed < share || (art && found.matchesArt < 0.6))
        return ::testing::AssertionFailure() << what << ": not drawn in its box " << BoxText(found.box) << ": "
                                             << int(found.changed * 100) << "% of its pixels are its own, "
                                             << int(found.matchesArt * 100) << "% of those in its art's colours";
    return ::testing::AssertionSuccess();
}

/// The element not to be seen: hiding it changes (almost) nothing on the screen.
::testing::AssertionResult NotSeen(Playthrough& run, KestSceneNode* node, const char* what)
{
    if (!node)
        return ::testing::AssertionSuccess();
    const DrawnElement found = run.LookFor(node);
    if (found.onScreen && found.changed > 0.02)
        return ::testing::AssertionFailure() << what << ": still seen in its box " << BoxText(found.box) << " ("
                                             << int(found.changed * 100) << "% of its pixels)";
    return ::testing::AssertionSuccess();
}

/// The picture inside a box, to compare before and after a touch.
std::vector<unsigned char> PixelsIn(const Frame& frame, const ScreenBox& box)
{
    std::vector<unsigned char> pixels;
    KestGraphics* graphics = GetEngineGraphics();
    if (frame.Empty() || !graphics)
        return pixels;
    const float scale = float(frame.width) / float(graphics->GetScreenWidth(5));
    for (int y = std::max(0, int(box.y0 * scale)); y < std::min(frame.height, int(box.y1 * scale)); ++y)
        for (int x = std::max(0, int(box.x0 * scale)); x < std::min(frame.width, int(box.x1 * scale)); ++x)
            pixels.insert(pixels.end(), frame.At(x, y), frame.At(x, y) + 3);
    return pixels;
}

/// The share of the two pictures' pixels that differ.
double Difference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 3)
        if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 24)
            ++differing;
    return double(differing) / double(a.size() / 3);
}

/// The share of the box's pixels that are (nearly) black.
double BlackShare(const Frame& frame, const ScreenBox& box)
{
    const std::vector<unsigned char> pixels = PixelsIn(frame, box);
    size_t black = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
        if (pixels[i] < 12 && pixels[i + 1] < 12 && pixels[i + 2] < 12)
            ++black;
    return pixels.empty() ? 1.0 : double(black) / double(pixels.size() / 3);
}

/// The share of the box taken by its most common colour: a plain square answers nearly 1, a
/// button with a mark on it less.
double PlainShare(const Frame& frame, const ScreenBox& box)
{
    const std::vector<unsigned char> pixels = PixelsIn(frame, box);
    std::map<uint32_t, size_t> counts;
    size_t most = 0;
    for (size_t i = 0; i < pixels.size(); i += 3)
        most = std::max(most, ++counts[uint32_t(pixels[i] >> 4) << 8 | uint32_t(pixels[i + 1] >> 4) << 4 |
                                       uint32_t(pixels[i + 2] >> 4)]);
    return pixels.empty() ? 1.0 : double(most) / double(pixels.size() / 3);
}

/// A tap on the button, checking first that it is drawn.
::testing::AssertionResult TapDrawn(Playthrough& run, KestSceneNode* root, const TypeId& name, const char* what,
                                    const char* art = nullptr, double share = 0.3)
{
    KestSceneNode* button = FindButton(root, name);
    ::testing::AssertionResult drawn = Drawn(run, button, what, art, share);
    if (!drawn)
        return drawn;
    if (!run.TapNode(button))
        return ::testing::AssertionFailure() << what << ": no place on the screen to tap";
    return ::testing::AssertionSuccess();
}

bool OnPage(Playthrough& run, int page)
{
    return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == page && run.TopIs("FrontEndStateBase");
}

/// The current tutorial page's frame: its panel and the button that passes it drawn.
void ExpectTheTutorialFrameDrawn(Playthrough& run)
{
    TutorialState* tutorial = TutorialOf(run);
    ASSERT_NE(nullptr, tutorial);
    const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
    const std::string page = PageClass(run);
    EXPECT_TRUE(Drawn(run, tutorial->GetFrameButton(last), (page + "'s button").c_str(), nullptr, 0.03));
    KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
    ASSERT_NE(nullptr, frame) << page << ": no frame";
    EXPECT_TRUE(Drawn(run, FindNode(frame, TypeId('p', 'a', 'n', 'e')), (page + "'s panel").c_str(), nullptr, 0.3));
}

/// A tutorial over a screen, page by page: each page's frame drawn, passed by its button.
void PassTheTutorial(Playthrough& run, const char* step)
{
    for (int page = 0; page < 12 && TutorialOf(run) && !TutorialOf(run)->IsDone(); ++page)
    {
        TutorialState* tutorial = TutorialOf(run);
        run.Shoot(step);
        ExpectTheTutorialFrameDrawn(run);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(run.TapNode(tutorial->GetFrameButton(last))) << PageClass(run);
        run.Frames(40);
    }
    ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) == nullptr; }, 120)) << "the tutorial stayed";
}

/// The hunt's HUD: each element the player needs drawn where it lies.
void ExpectTheHudDrawn(Playthrough& run, DabbetHunterHUD* hud, bool withPause)
{
    EXPECT_TRUE(Drawn(run, hud->GetCrosshairNormal(), "the sights", "UI/HUD/CrossHair.png", 0.05));
    EXPECT_TRUE(Drawn(run, hud->GetFireButton().GetButton(), "Fire", nullptr, 0.2));
    EXPECT_TRUE(Drawn(run, hud->GetReloadButton().GetButton(), "Load", nullptr, 0.2));
    // Gun switches to the second gun: a hunter who carries one has no Gun button.
    if (HudWidget::GetPlayerGroupWeapon(1))
        EXPECT_TRUE(Drawn(run, hud->GetSwitchButton().GetButton(), "Gun", nullptr, 0.2));
    else
        EXPECT_TRUE(NotSeen(run, hud->GetSwitchButton().GetButton(), "Gun with one gun"));
    EXPECT_TRUE(Drawn(run, hud->GetTimerBox().GetNode(), "the time box", nullptr, 0.1));
    EXPECT_TRUE(Drawn(run, hud->GetScoreBox().GetNode(), "the score box", nullptr, 0.1));
    // The gun in use under the score: its box, its name and its picture, clear of the rest.
    WeaponBox& gunBox = hud->GetWeaponBox(1);
    WeaponHandle* gun = HudWidget::GetActiveWeapon();
    EXPECT_TRUE(Drawn(run, gunBox.GetButton(), "the gun in use's box", nullptr, 0.3));
    EXPECT_TRUE(gun && gun == gunBox.GetShownWeapon()) << "the box shows another gun than the one in hand";
    if (gun)
    {
        EXPECT_EQ(gun->GetWeaponName(), TextOf(gunBox.GetNameText()));
    }
    EXPECT_TRUE(Drawn(run, gunBox.GetNameText(), "the gun's name", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, &gunBox.GetIcon(gunBox.GetShownSlot()), "the gun's picture", nullptr, 0.1));
    EXPECT_TRUE(Drawn(run, gunBox.GetAmmoText(), "the gun's rounds", nullptr, 0.05));
    EXPECT_TRUE(GunBoxesClearOfTheHud(hud));
    if (!withPause)
        return;
    EXPECT_TRUE(Drawn(run, hud->GetPauseButton(), "the pause button", nullptr, 0.2));
    ScreenBox pause;
    if (run.ScreenBoxOf(hud->GetPauseButton(), &pause))
    {
        EXPECT_LT(PlainShare(run.Redraw(), pause), 0.85) << "the pause button shows no mark " << BoxText(pause);
    }
}

/// The first hunt's controls once its tutorial has turned them on: the sights, Fire and Load
/// (the panels and the pause button stay locked until series missions are done).
void ExpectTheFirstHuntsControlsDrawn(Playthrough& run, DabbetHunterHUD* hud)
{
    EXPECT_TRUE(Drawn(run, hud->GetCrosshairNormal(), "the sights", "UI/HUD/CrossHair.png", 0.05));
    // The contract's tally: the buck's icon beside its count.
    KestSceneNode* grid = hud->GetTallies().GetGrid();
    ASSERT_NE(nullptr, grid);
    ASSERT_EQ(1, grid->GetChildCount()) << "the first hunt's contract counts bucks alone";
    EXPECT_TRUE(Drawn(run, FindNode(grid->GetChild(0), TypeId('i', 'c', 'o', 'n')), "the tally's buck",
                      "Character/Dabbets/DabbetBuck/ContractIcon.png", 0.05));
    EXPECT_TRUE(Drawn(run, hud->GetFireButton().GetButton(), "Fire", nullptr, 0.2));
    EXPECT_TRUE(Drawn(run, hud->GetReloadButton().GetButton(), "Load", nullptr, 0.2));
}

/// The sky over the meadow: the top half of the screen holds no black.
void ExpectTheSkyCovered(Playthrough& run, const char* where)
{
    KestGraphics* graphics = GetEngineGraphics();
    ScreenBox sky;
    sky.x0 = 0.0f;
    sky.x1 = float(graphics->GetScreenWidth(5));
    sky.y0 = float(graphics->GetScreenHeight(5)) * 0.5f;
    sky.y1 = float(graphics->GetScreenHeight(5));
    EXPECT_LT(BlackShare(run.Redraw(), sky), 0.01) << "black over the meadow " << where;
}

/// The ground along the screen's bottom edge is whole: no column a pixel wide stands out from
/// both its neighbours (what lies behind the tiles showing through between two of them).
void ExpectNoSeamInTheGround(Playthrough& run, const char* where)
{
    const Frame frame = run.Redraw();
    ASSERT_FALSE(frame.Empty());
    const int rows = frame.height / 8;
    for (int x = 1; x + 1 < frame.width; ++x)
    {
        int standing = 0;
        for (int y = 0; y < rows; ++y)
        {
            const unsigned char* c = frame.At(x, y);
            const unsigned char* l = frame.At(x - 1, y);
            const unsigned char* r = frame.At(x + 1, y);
            const int sum = c[0] + c[1] + c[2];
            if (std::abs(sum - (l[0] + l[1] + l[2])) > 60 && std::abs(sum - (r[0] + r[1] + r[2])) > 60)
                ++standing;
        }
        EXPECT_LT(standing, rows / 2) << "a seam in the ground at x " << x << " " << where;
    }
}

/// The camera dragged along the meadow to both ends and back (sights pushed to the screen's
/// edges), checking the background at each end.
void ExpectTheBackgroundAtBothEnds(Playthrough& run, DabbetHunterHUD* hud)
{
    ExpectTheSkyCovered(run, "at the start");
    for (const float side : {-1.0f, 1.0f})
    {
        for (int i = 0; i < 12; ++i)
            run.Drag(240.0f, 160.0f, 240.0f + side * 200.0f, 160.0f, 10);
        (void)hud;
        ExpectTheSkyCovered(run, side < 0.0f ? "at the left end" : "at the right end");
    }
}

/// A creature keeps between the level's bottom and the top of its world bounds, drawn smaller
/// the farther up it walks; the land drawn behind the level reaches that far. A buck or doe
/// put at the top of that band, left of the time box, has land (the meadow's green, not the
/// sky's blue) on both sides of its feet.
void ExpectACreatureAtTheFarEdgeOnTheLand(Playthrough& run)
{
    World* world = GetGame() ? GetGame()->FindWorldState() : nullptr;
    ASSERT_NE(nullptr, world);
    auto* story = NodeCast<DabbetHunterStory>(GetGame()->GetLevelMgr().GetCurrentLevel());
    ASSERT_NE(nullptr, story);
    DabbetHunterGameCharacter* walker = nullptr;
    ASSERT_TRUE(run.RunUntil(
        [&]() {
            walker = nullptr;
            for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            {
                if (creature->GetHealth() >= 1 &&
                    (creature->GetNameId().id == TypeName("DabbetBuck").id ||
                     creature->GetNameId().id == TypeName("DabbetDoe").id))
                    walker = creature;
            }
            return walker != nullptr;
        },
        1800))
        << "no buck or doe came";
    float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
    story->GetWorldBounds(&top, &bottom, &left, &right);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = float(graphics->GetScreenWidth(5));
    const float x = GetGame()->HudToWorld(Vector2(0.23f * width, 0.0f)).x;
    for (int settle = 0; settle < 3; ++settle)
    {
        const Vector2 low = walker->GetBottomLeft();
        const Vector2 high = walker->GetTopRight();
        const float xy[2] = {x - 0.5f * (low.x + high.x), top - high.y - 1.0f};
        walker->SetPosition2D(xy);
        run.Frames(1);
    }
    const float* position = walker->GetWorldPosition();
    const Vector2 low = walker->GetBottomLeft();
    const Vector2 high = walker->GetTopRight();
    const Vector2 feetLeft = GetGame()->WorldToScreen(Vector2(position[0] + low.x, position[1] + low.y));
    const Vector2 feetRight = GetGame()->WorldToScreen(Vector2(position[0] + high.x, position[1] + low.y));
    // The land beside its feet, with the hunt's other creatures (a bird crossing there) unseen.
    std::vector<DabbetHunterGameCharacter*> others;
    for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
        if (creature != walker && creature->IsVisible())
            others.push_back(creature);
    for (DabbetHunterGameCharacter* creature : others)
        KestSceneNode::SetVisible(creature, false);
    const Frame frame = run.Redraw();
    for (DabbetHunterGameCharacter* creature : others)
        KestSceneNode::SetVisible(creature, true);
    ASSERT_FALSE(frame.Empty());
    const float scale = float(frame.width) / width;
    for (const float at : {feetLeft.x - 4.0f, feetRight.x + 4.0f})
    {
        const int px = int(at * scale);
        const int py = int((feetLeft.y + 1.0f) * scale);
        ASSERT_TRUE(px >= 0 && px < frame.width && py >= 0 && py < frame.height)
            << "the creature's feet (" << at << ", " << feetLeft.y << ") are off the screen";
        const unsigned char* c = frame.At(px, py);
        EXPECT_GT(int(c[1]), int(c[2]) + 8) << "beside the feet of a creature at the far edge (" << at << ", "
                                              << feetLeft.y << "): colour " << int(c[0]) << "," << int(c[1]) << ","
                                              << int(c[2]) << ", not the land";
    }
    run.Shoot("hunt-far-edge");
}

/// Through the notice and the title menu's settings and extras.
void TheFrontEnd(Playthrough& run)
{
    DisclaimerState* notice = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, notice) << Lines("no notice on top; the top states:", run.TopStates());
    run.Shoot("notice");
    ASSERT_TRUE(TapDrawn(run, &notice->GetAnchors(), kOkay, "the notice's OK", kButtonArt));

    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageMainMenu); }, 300)) << "the title menu never came up";
    run.Frames(30);
    run.Shoot("title");
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
    KestSceneNode* play = FindButton(&menu->GetAnchors(), kPlay);
    ASSERT_TRUE(Drawn(run, play, "the title menu's Play", kButtonArt));

    // Settings covers the menu; its sound switch shows what it is set to, and back again.
    ASSERT_TRUE(TapDrawn(run, &menu->GetAnchors(), TypeId('s', 'e', 't', 't'), "Settings", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageSettings); }, 120)) << "Settings never opened";
    run.Frames(30);
    run.Shoot("settings");
    auto* settings = static_cast<DabbetHunterFrontEndPageSettings*>(FrontEnd(run)->GetTopPage());
    EXPECT_TRUE(NotSeen(run, play, "the title menu's Play under Settings"));
    KestSceneNode* sfx = FindButton(&settings->GetAnchors(), kPlaySfx);
    ASSERT_TRUE(Drawn(run, sfx, "Settings' Sound switch", nullptr, 0.3));
    EXPECT_TRUE(Drawn(run, FindButton(&settings->GetAnchors(), kPlayMusic), "Settings' Music switch", nullptr, 0.3));
    ScreenBox sfxBox;
    ASSERT_TRUE(run.ScreenBoxOf(sfx, &sfxBox));
    const std::vector<unsigned char> soundOn = PixelsIn(run.Redraw(), sfxBox);
    ASSERT_TRUE(run.TapNode(sfx));
    run.Frames(5);
    run.Shoot("settings-sound-off");
    EXPECT_GT(Difference(soundOn, PixelsIn(run.Redraw(), sfxBox)), 0.02) << "Sound changed nothing on the screen";
    ASSERT_TRUE(run.TapNode(sfx));
    run.Frames(5);
    EXPECT_LT(Difference(soundOn, PixelsIn(run.Redraw(), sfxBox)), 0.02) << "Sound on again looks unlike before";
    ASSERT_TRUE(TapDrawn(run, &settings->GetAnchors(), TypeId('d', 'o', 'n', 'e'), "Settings' Done", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageMainMenu); }, 120)) << "Done never came back";
    run.Frames(30);

    // Extras covers the menu too, and closes.
    ASSERT_TRUE(TapDrawn(run, &menu->GetAnchors(), TypeId('e', 'x', 't', 'r'), "Extras", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageExtras); }, 120)) << "Extras never opened";
    run.Frames(30);
    run.Shoot("extras");
    auto* extras = static_cast<DabbetHunterFrontEndPageExtras*>(FrontEnd(run)->GetTopPage());
    EXPECT_TRUE(NotSeen(run, play, "the title menu's Play under Extras"));
    // A tap where the covered Play lies reaches nothing.
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(run.ScreenPoint(play, &x, &y));
    run.TapAt(x, y);
    run.Frames(10);
    EXPECT_TRUE(OnPage(run, kPageExtras)) << "a tap through Extras reached the menu";
    ASSERT_TRUE(TapDrawn(run, &extras->GetAnchors(), TypeId('w', 'c', 'l', 'o'), "Extras' Close", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageMainMenu); }, 120)) << "Close never came back";
    run.Frames(30);
    ASSERT_TRUE(TapDrawn(run, &menu->GetAnchors(), kPlay, "the title menu's Play", kButtonArt));
}

/// The request to send notices that the first energy spent brings up: its panel, question and
/// both answers drawn, answered No.
void TheNoticeRequest(Playthrough& run)
{
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("PushNotificationRequestState"); }, 900))
        << Lines("no request to send notices; the top states:", run.TopStates());
    run.Frames(30);
    run.Shoot("notice-request");
    auto* request = static_cast<PushNotificationRequestState*>(run.Top());
    KestSceneNode* panel = request->GetPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(Drawn(run, FindNode(panel, TypeId('b', 'a', 'c', 'k')), "the request's panel",
                      "UI/Panels/PanelSolid.png", 0.5));
    EXPECT_TRUE(Drawn(run, FindNode(panel, TypeId('t', 'x', 't', '2')), "the request's reason", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindButton(panel, kOkay), "the request's Yes", kButtonArt));
    ASSERT_TRUE(TapDrawn(run, panel, TypeId('c', 'a', 'n', 'c'), "the request's No", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return !run.Game()->FindStateByName("PushNotificationRequestState"); }, 120))
        << "the request stayed";
}

/// The briefing before a hunt, passed by its Go on.
void TheBriefing(Playthrough& run, const char* step)
{
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    run.Shoot(step);
    ASSERT_TRUE(TapDrawn(run, briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't'), "the briefing's Go on", nullptr,
                         0.03));
    ASSERT_TRUE(run.RunUntil([&]() { return run.Game()->FindStateByName("DabbetHunterPreHuntState") == nullptr; }, 120));
    run.Frames(30);
}

/// The seconds the time box showed when the first hunt's goal was met, or -1.
int g_ClockAtTheGoal = -1;

/// The first hunt: every tutorial step shown, done by touches and passed, to the results.
void TheTutorialHunt(Playthrough& run)
{
    ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) && !PageClass(run).empty(); }, 300))
        << "no tutorial over the first hunt";
    run.Frames(40);
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    TutorialState* tutorial = TutorialOf(run);

    // The drag: the sights show from the start and follow the finger onto the buck's spawn.
    ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(run));
    run.Shoot("hunt-drag");
    ExpectTheTutorialFrameDrawn(run);
    ASSERT_TRUE(Drawn(run, hud->GetCrosshairNormal(), "the sights", "UI/HUD/CrossHair.png", 0.05));
    ScreenBox before;
    ASSERT_TRUE(run.ScreenBoxOf(hud->GetCrosshairNormal(), &before));
    auto* drag = static_cast<DabbetHunterTutorialStep*>(tutorial->GetCurrentPage());
    const Vector2 spawn = drag->GetTargetPosition();
    // Part of the way first: the sights are drawn where the finger took them.
    run.Drag(240.0f, 160.0f, 300.0f, 160.0f, 10);
    ScreenBox moved;
    ASSERT_TRUE(run.ScreenBoxOf(hud->GetCrosshairNormal(), &moved));
    EXPECT_GT(std::fabs(moved.CentreX() - before.CentreX()) + std::fabs(moved.CentreY() - before.CentreY()), 10.0f)
        << "the sights did not follow the drag";
    EXPECT_TRUE(Drawn(run, hud->GetCrosshairNormal(), "the sights after a drag", "UI/HUD/CrossHair.png", 0.05));
    EXPECT_TRUE(DragSightsTo(
        run, hud, [&](Vector2* at) { *at = GetGame()->WorldToScreen(spawn); return true; }, 900,
        [&]() { return PageClass(run) != "DabbetHunterTutorialDragControls"; }));
    ASSERT_TRUE(run.RunUntil([&]() { return PageClass(run) == "DabbetHunterDoubleTapZoomIn"; }, 30))
        << "the drag step did not pass: " << PageClass(run);
    run.Frames(40);

    // The zoom: a double tap looks through the scope.
    run.Shoot("hunt-zoom-in");
    ExpectTheTutorialFrameDrawn(run);
    ExpectNoSeamInTheGround(run, "through the scope");
    DoubleTap(run);
    ASSERT_TRUE(run.RunUntil([&]() { return PageClass(run) == "DabbetHunterPressFireToShoot"; }, 30))
        << "the zoom-in step did not pass";
    run.Frames(40);
    run.Shoot("hunt-fire");
    ExpectTheTutorialFrameDrawn(run);
    EXPECT_TRUE(Drawn(run, hud->GetFireButton().GetButton(), "Fire", nullptr, 0.2));
    // A first shot over the buck's back misses; Fire pressed again at once shoots once the
    // rifle's bolt is worked.
    DragSightsTo(run, hud, [&](Vector2* at) {
        if (!FindBuck(hud, at))
            return false;
        for (DabbetHunterGameCharacter* creature : ActiveHuntCharacters())
            if (creature->GetNameId().id == TypeName("DabbetBuck").id && creature->GetHealth() >= 1)
            {
                const float* position = creature->GetWorldPosition();
                const Vector2 top = GetGame()->WorldToScreen(
                    Vector2(position[0], position[1] + creature->GetTopRight().y));
                if (std::fabs(BodyMiddleOnHud(creature).x - at->x) < 4.0f)
                    at->y = top.y + 14.0f;
            }
        return true;
    }, 300);
    ASSERT_TRUE(run.TapNode(hud->GetFireButton().GetButton()));
    run.Frames(4);
    run.Shoot("hunt-fire-missed");
    ASSERT_EQ("DabbetHunterPressFireToShoot", PageClass(run)) << "the shot over the buck's back hit";
    for (int i = 0; i < 20 && PageClass(run) != "DabbetHunterDoubleTapZoomOut"; ++i)
        AimAndFire(run, hud);
    ASSERT_EQ("DabbetHunterDoubleTapZoomOut", PageClass(run)) << "the firing steps did not pass";
    run.Frames(40);

    run.Shoot("hunt-zoom-out");
    ExpectTheTutorialFrameDrawn(run);
    DoubleTap(run);
    ASSERT_TRUE(run.RunUntil([&]() { return PageClass(run) == "DabbetHunterPressReload"; }, 30))
        << "the zoom-out step did not pass";
    run.Frames(40);

    run.Shoot("hunt-reload");
    ExpectTheTutorialFrameDrawn(run);
    ASSERT_TRUE(Drawn(run, hud->GetReloadButton().GetButton(), "Load", nullptr, 0.2));
    ASSERT_TRUE(run.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(run.RunUntil([&]() { return PageClass(run) == "DabbetHunterSwitchWeapon"; }, 150))
        << "the reload step did not pass";
    run.Frames(40);

    // The pages without a goal pass by their button.
    for (const char* next : {"DabbetHunterDoeWarning", "DabbetHunterKillFinalBuck"})
    {
        run.Shoot(next + 12);
        ExpectTheTutorialFrameDrawn(run);
        ASSERT_TRUE(run.TapNode(tutorial->GetFrameButton(false)));
        ASSERT_TRUE(run.RunUntil([&]() { return PageClass(run) == next; }, 30)) << next;
        run.Frames(40);
    }
    run.Shoot("hunt-final-buck");
    ExpectTheTutorialFrameDrawn(run);
    ASSERT_TRUE(TapDrawn(run, tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e'), "the last page's Go", nullptr, 0.03));
    run.Frames(3);
    // What the steps turned on stays the player's: the sights, Fire and Load.
    ExpectTheFirstHuntsControlsDrawn(run, hud);
    run.Shoot("hunt-hud");
    // The clock as the time box shows it when the second buck (the mission's goal) falls.
    run.SetFrameObserver([&]() {
        if (g_ClockAtTheGoal < 0 && run.Game()->FindWorldState() && KillsOf(hud, "DabbetBuck") >= 2)
            g_ClockAtTheGoal = hud->GetTimerBox().GetShownSeconds();
    });
    for (int i = 0; i < 30 && run.Game()->FindWorldState() && !run.Game()->FindStateByName("LevelWin") &&
                    !run.TopIs("MaskScreenState");
         ++i)
        AimAndFire(run, hud);
    run.SetFrameObserver(nullptr);
    EXPECT_LE(0, g_ClockAtTheGoal) << "the second buck never fell";
}

/// The button that closes a pop-up state, once it shows and takes touches; null before.
KestSceneNode* WayOn(GameState* popUp)
{
    if (!popUp)
        return nullptr;
    // The level-up pop-up keeps its layout in its own anchors.
    KestSceneNode* layout = popUp;
    if (*popUp->GetType() == *LevelUpState::StaticType())
        layout = &static_cast<LevelUpState*>(popUp)->GetAnchors();
    for (const TypeId& name : {kOkay, TypeId('c', 'o', 'n', 't'), TypeId('b', 'a', 'c', 'k'), TypeId('c', 'l', 'o', 's'),
                               TypeId('d', 'o', 'n', 'e')})
    {
        KestSceneNode* way = FindButton(layout, name);
        if (way && way->IsWorldVisible() && way->GetState() == kSceneNodePlaying)
            return way;
    }
    return nullptr;
}

/// The results after a hunt, to the theme select by Home.
void TheResults(Playthrough& run, const char* step)
{
    // The results come; the first hunt's report tutorial may already stand over them.
    run.RunUntil([&]() { return run.Game()->FindStateByName("LevelWin") != nullptr; }, 900);
    GameState* results = run.Game()->FindStateByName("LevelWin");
    ASSERT_NE(nullptr, results) << Lines("the hunt never ended in its results; the top states:", run.TopStates());
    ASSERT_EQ(*DabbetHunterPostHuntState::StaticType(), *results->GetType());
    auto* postHunt = static_cast<DabbetHunterPostHuntState*>(results);
    // The results count up; pop-ups that come with them (a mission done, a level gained, a
    // reward, a tutorial page) are each looked for on the picture and closed by their button.
    for (int frame = 0; frame < 2400; ++frame)
    {
        if (run.TopIs("LevelWin") && postHunt->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
            break;
        if (run.TopIs("TutorialState"))
        {
            PassTheTutorial(run, (std::string(step) + "-tutorial").c_str());
            continue;
        }
        GameState* popUp = run.Top();
        KestSceneNode* way = run.TopIs("LevelWin") ? nullptr : WayOn(popUp);
        if (!way)
        {
            run.Frame();
            continue;
        }
        run.Frames(30);
        run.Shoot((std::string(step) + "-pop-up").c_str());
        ASSERT_TRUE(Drawn(run, way, (std::string(popUp->GetName()) + "'s way on").c_str(), nullptr, 0.05));
        ASSERT_TRUE(run.TapNode(way));
        run.Frames(30);
    }
    ASSERT_TRUE(run.TopIs("LevelWin") && postHunt->GetResultsPhase() >= DabbetHunterPostHuntState::kPlacement)
        << Lines("the results never finished counting; the top states:", run.TopStates());
    run.Frames(30);
    run.Shoot(step);
    // The time bonus is what the clock showed left when the goal was met, never more.
    if (std::string(step) == "results")
    {
        KestSceneNode* time = postHunt->GetText(DabbetHunterPostHuntState::kTextTime);
        EXPECT_TRUE(Drawn(run, time, "the results' time bonus", nullptr, 0.02));
        EXPECT_EQ(std::to_string(g_ClockAtTheGoal) + " (x50)", TextOf(time)) << "the clock at the goal showed "
                                                                            << g_ClockAtTheGoal << " s";
    }
    KestSceneNode* home = postHunt->GetButton(DabbetHunterPostHuntState::kButtonHome);
    ASSERT_TRUE(Drawn(run, home, "the results' Home", nullptr, 0.1));
    ASSERT_TRUE(run.TapNode(home));
    ASSERT_TRUE(run.RunUntil(
        [&]() {
            return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect &&
                   (run.TopIs("FrontEndStateBase") || run.TopIs("TutorialState"));
        },
        900))
        << Lines("Home never came back to the theme select; the top states:", run.TopStates());
    run.Frames(60);
    PassTheTutorial(run, "theme-select-tutorial");
    ASSERT_TRUE(OnPage(run, kPageThemeSelect)) << Lines("the theme select is not on top; the top states:", run.TopStates());
}

/// The theme select: browsed both ways by the arrows and by swipes, then the first theme's hunt.
void TheThemeSelect(Playthrough& run)
{
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    run.Shoot("theme-select");
    KestSceneNode* anchors = &page.GetAnchors();
    const int first = SelectedThemeIndex;
    ASSERT_TRUE(TapDrawn(run, anchors, TypeId('r', 'i', 'g', 'h'), "the theme select's right arrow", nullptr, 0.1));
    ASSERT_TRUE(run.RunUntil([&]() { return SelectedThemeIndex == first + 1; }, 60)) << "the right arrow did not turn";
    run.Frames(40);
    run.Shoot("theme-select-next");
    ASSERT_TRUE(TapDrawn(run, anchors, TypeId('l', 'e', 'f', 't'), "the theme select's left arrow", nullptr, 0.1));
    ASSERT_TRUE(run.RunUntil([&]() { return SelectedThemeIndex == first; }, 60)) << "the left arrow did not turn";
    run.Frames(40);
    // A swipe to the left shows the next theme, one to the right the one before.
    run.Drag(360.0f, 160.0f, 120.0f, 160.0f, 10);
    ASSERT_TRUE(run.RunUntil([&]() { return SelectedThemeIndex == first + 1; }, 90)) << "a swipe did not turn";
    run.Frames(40);
    run.Drag(120.0f, 160.0f, 360.0f, 160.0f, 10);
    ASSERT_TRUE(run.RunUntil([&]() { return SelectedThemeIndex == first; }, 90)) << "a swipe back did not turn";
    run.Frames(40);
    ASSERT_TRUE(TapDrawn(run, anchors, kPlay, "the theme select's Hunt!", nullptr, 0.1));
}

/// The second hunt: the HUD unlocked but for the pause button; bucks shot until the second
/// series mission's score is made, and the hunt to its end (more time declined).
void TheSecondHunt(Playthrough& run)
{
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
    run.Frames(30);
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    run.Shoot("second-hunt");
    ExpectTheHudDrawn(run, hud, false);
    ExpectNoSeamInTheGround(run, "in the second hunt");
    // One series mission done: the pause button is still locked away.
    EXPECT_TRUE(NotSeen(run, hud->GetPauseButton(), "the locked pause button"));
    for (int i = 0; i < 40 && BuckKills(hud) < 3 && run.TopIs("World"); ++i)
        AimAndFire(run, hud);
    EXPECT_LE(3, BuckKills(hud)) << "three bucks never fell";
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("ExtendLevelTimeState") || run.TopIs("LevelWin"); }, 130 * 30))
        << Lines("the second hunt never ended; the top states:", run.TopStates());
    if (run.TopIs("ExtendLevelTimeState"))
    {
        auto* offer = WaitFor<ExtendLevelTimeState>(run, "ExtendLevelTimeState", 30);
        ASSERT_NE(nullptr, offer);
        run.Shoot("more-time");
        ASSERT_TRUE(TapDrawn(run, &offer->GetAnchors(), TypeId('b', 'a', 'c', 'k'), "the offer's No thanks", kButtonArt));
    }
}

/// Frames until the HUD's pause button has slid in.
bool WaitForThePauseButton(Playthrough& run, DabbetHunterHUD* hud)
{
    return run.RunUntil([&]() { return hud->GetPausePanel() && hud->GetPausePanel()->IsIn(); }, 150);
}

/// The pause menu of the running hunt, opened by the HUD's pause button.
DabbetHunterPauseMenuState* OpenPause(Playthrough& run, DabbetHunterHUD* hud)
{
    if (!WaitForThePauseButton(run, hud) || !run.TapNode(hud->GetPauseButton()))
        return nullptr;
    if (!run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30))
        return nullptr;
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    if (!menu ||
        !run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90))
        return nullptr;
    run.Frames(30);
    return menu;
}

/// The third hunt: the whole HUD with the pause mark, the pause menu complete, Again and Home.
void TheThirdHunt(Playthrough& run)
{
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
    run.Frames(60);
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    EXPECT_TRUE(WaitForThePauseButton(run, hud)) << "the pause button never slid in";
    run.Shoot("third-hunt");
    ExpectTheHudDrawn(run, hud, true);

    DabbetHunterPauseMenuState* menu = OpenPause(run, hud);
    ASSERT_NE(nullptr, menu) << Lines("no pause menu; the top states:", run.TopStates());
    run.Shoot("pause");
    KestSceneNode* anchors = &menu->GetAnchors();
    for (const char* name : {"home", "play", "retr"})
        EXPECT_TRUE(Drawn(run, FindButton(anchors, TypeId(name[0], name[1], name[2], name[3])),
                          (std::string("the pause menu's ") + name).c_str(), kButtonArt));
    EXPECT_TRUE(Drawn(run, menu->GetBannerTitle(), "the pause menu's contract", nullptr, 0.02));
    KestSceneNode* sfx = FindButton(anchors, kPlaySfx);
    ASSERT_TRUE(Drawn(run, sfx, "the pause menu's Sound", nullptr, 0.3));
    EXPECT_TRUE(Drawn(run, FindButton(anchors, kPlayMusic), "the pause menu's Music", nullptr, 0.3));
    ScreenBox sfxBox;
    ASSERT_TRUE(run.ScreenBoxOf(sfx, &sfxBox));
    const std::vector<unsigned char> soundOn = PixelsIn(run.Redraw(), sfxBox);
    ASSERT_TRUE(run.TapNode(sfx));
    run.Frames(5);
    run.Shoot("pause-sound-off");
    const std::vector<unsigned char> soundOff = PixelsIn(run.Redraw(), sfxBox);
    EXPECT_GT(Difference(soundOn, soundOff), 0.02) << "Sound changed nothing on the screen";

    // Again: the hunt anew, the switch as it was left.
    ASSERT_TRUE(TapDrawn(run, anchors, TypeId('r', 'e', 't', 'r'), "the pause menu's Again", kButtonArt));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("LoadingScreen"); }, 120))
        << Lines("Again started no new hunt; the top states:", run.TopStates());
    // The hunt comes up and, a moment later, its briefing over it.
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World") || run.TopIs("DabbetHunterPreHuntState"); }, 900))
        << Lines("Again never came back to a hunt; the top states:", run.TopStates());
    if (run.RunUntil([&]() { return run.TopIs("DabbetHunterPreHuntState"); }, 150))
        TheBriefing(run, "briefing-again");
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 300));
    run.Frames(60);
    hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    menu = OpenPause(run, hud);
    ASSERT_NE(nullptr, menu) << Lines("no pause menu after Again; the top states:", run.TopStates());
    EXPECT_LT(Difference(soundOff, PixelsIn(run.Redraw(), sfxBox)), 0.02) << "the Sound switch forgot its state";
    ASSERT_TRUE(run.TapNode(FindButton(&menu->GetAnchors(), kPlaySfx)));
    run.Frames(5);
    // Home: back to the front end.
    ASSERT_TRUE(TapDrawn(run, &menu->GetAnchors(), TypeId('h', 'o', 'm', 'e'), "the pause menu's Home", kButtonArt));
    ASSERT_TRUE(run.RunUntil(
        [&]() { return FrontEnd(run) && (run.TopIs("FrontEndStateBase") || run.TopIs("TutorialState")); }, 900))
        << Lines("Home never reached the front end; the top states:", run.TopStates());
    run.Frames(60);
    // Two series missions done: the theme select tells of the bounty board first.
    PassTheTutorial(run, "bounty-board-tutorial");
    ASSERT_TRUE(run.TopIs("FrontEndStateBase")) << Lines("the front end is not on top; the top states:", run.TopStates());
    run.Shoot("home");
    EXPECT_EQ(nullptr, run.Game()->FindWorldState());
    EXPECT_EQ(nullptr, TutorialOf(run)) << "the tutorial outlived its hunt";
}

TEST(PlaythroughTest, ANewPlayerPlaysTheLoopOnThePicture)
{
    Playthrough run("playthrough");
    if (!run.Start(nullptr))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    TheFrontEnd(run);
    if (HasFatalFailure())
        return;
    TheNoticeRequest(run);
    if (HasFatalFailure())
        return;
    TheBriefing(run, "briefing");
    if (HasFatalFailure())
        return;
    TheTutorialHunt(run);
    if (HasFatalFailure())
        return;
    TheResults(run, "results");
    if (HasFatalFailure())
        return;
    TheThemeSelect(run);
    if (HasFatalFailure())
        return;
    TheBriefing(run, "second-briefing");
    if (HasFatalFailure())
        return;
    TheSecondHunt(run);
    if (HasFatalFailure())
        return;
    TheResults(run, "second-results");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(TapDrawn(run, &FrontEnd(run)->GetThemeSelectPage().GetAnchors(), kPlay, "the theme select's Hunt!",
                         nullptr, 0.1));
    TheBriefing(run, "third-briefing");
    if (HasFatalFailure())
        return;
    TheThirdHunt(run);
    if (HasFatalFailure())
        return;
    ExpectACleanRun(run);
}

/// At both window sizes, the meadow's background covers the level's whole width.
class PlaythroughSizeTest : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(PlaythroughSizeTest, TheFirstHuntIsDrawnWholeAtEveryCameraPosition)
{
    const int width = GetParam().first;
    const int height = GetParam().second;
    Playthrough run(width == 480 ? "playthrough-480" : "playthrough-960");
    if (!run.Start(nullptr, width, height))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    DisclaimerState* notice = WaitFor<DisclaimerState>(run, "DisclaimerState", 1800);
    ASSERT_NE(nullptr, notice);
    ASSERT_TRUE(run.Tap(&notice->GetAnchors(), kOkay));
    ASSERT_TRUE(run.RunUntil([&]() { return OnPage(run, kPageMainMenu); }, 300));
    run.Frames(30);
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(run)->GetTopPage());
    ASSERT_TRUE(TapDrawn(run, &menu->GetAnchors(), kPlay, "the title menu's Play", kButtonArt));
    TheBriefing(run, "briefing");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(run.RunUntil([&]() { return TutorialOf(run) && !PageClass(run).empty(); }, 300));
    run.Frames(40);
    // The tutorial's own pages pass by their buttons, leaving the hunt to the player.
    for (int page = 0; page < 12 && TutorialOf(run) && !TutorialOf(run)->IsDone(); ++page)
    {
        TutorialState* tutorial = TutorialOf(run);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(run.TapNode(tutorial->GetFrameButton(last))) << PageClass(run);
        run.Frames(40);
    }
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);
    run.Shoot("hunt");
    ExpectTheFirstHuntsControlsDrawn(run, hud);
    ExpectTheBackgroundAtBothEnds(run, hud);
    run.Shoot("hunt-after-drags");
    ExpectACreatureAtTheFarEdgeOnTheLand(run);
    ExpectACleanRun(run);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, PlaythroughSizeTest,
                         ::testing::Values(std::make_pair(480, 320), std::make_pair(960, 640)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
}  // namespace
