// The program's --screenshot on the sample game: run headless to the title menu (the
// disclaimer on top dismissed with a touch on its 'okay'), the written frame shows the
// 'play' button's art where the button's node lies through the screen camera.

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/KestApplication.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Main/DabbetHunterEntry.h"
#include "Main/ProgramPathSupport.h"

#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using SampleGame::kDataFolder;
using SampleGame::Picture;
using SampleGame::ReadPNG;
using SampleGame::RunTheProgram;
using SampleGame::ScreenBox;
using SampleGame::ScreenBoxOf;

const char kScreenshotButtonArt[] = "../data/UI/Buttons/Button.png";
const TypeId kScreenshotPlay('p', 'l', 'a', 'y');
const TypeId kScreenshotOkay('o', 'k', 'a', 'y');
const char kTouchId[] = "screenshot-test";
// The run's bound: the script ends it as Ctrl-C does once the menu is at rest (the program's
// frames are paced by the clock, and a busy machine or an instrumented build needs more of
// them for the start-up than the 240 an idle one does).
const int kFrames = 3600;
// The menu counts as at rest when the button has not moved for this many frames.
const int kRestFrames = 10;

/// The buttons with that name below root that are shown and take touches.
void FindLiveButtons(KestSceneNode* root, const TypeId& name, std::vector<KestSceneNode*>* found)
{
    const int count = root->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        KestSceneNode* child = root->GetChild(i);
        if (!child)
            continue;
        if (child->GetName() == name && *child->GetType() == *KestButton::StaticType() &&
            child->GetState() == kSceneNodePlaying && child->IsWorldVisible())
            found->push_back(child);
        FindLiveButtons(child, name, found);
    }
}

/// Every button below root that is shown and takes touches, whatever its name.
void FindEveryLiveButton(KestSceneNode* root, std::vector<KestSceneNode*>* found)
{
    const int count = root->GetChildCount();
    for (int i = 0; i < count; ++i)
    {
        KestSceneNode* child = root->GetChild(i);
        if (!child)
            continue;
        if (*child->GetType() == *KestButton::StaticType() && child->GetState() == kSceneNodePlaying &&
            child->IsWorldVisible())
            found->push_back(child);
        FindEveryLiveButton(child, found);
    }
}

std::vector<KestSceneNode*> FindLiveButtonsBelow(KestSceneNode* root, const TypeId& name)
{
    std::vector<KestSceneNode*> found;
    if (root)
        FindLiveButtons(root, name, &found);
    return found;
}

/// The disclaimer's layout, or null without the disclaimer (its anchor grid hangs under no node).
KestSceneNode* DisclaimerLayout(cGameBase* game)
{
    DisclaimerState* state = NodeCast<DisclaimerState>(game->FindStateByName("DisclaimerState"));
    return state ? &state->GetAnchors() : nullptr;
}

/// The front end's top page (its layout below it), or null.
KestSceneNode* TopFrontEndPage(cGameBase* game)
{
    DabbetHunterFrontEndState* state = NodeCast<DabbetHunterFrontEndState>(game->FindFrontEndState());
    return state ? state->GetTopPage() : nullptr;
}

/// What the test's game hook saw and did, frame by frame.
struct Script
{
    int ticks = 0;
    int touchedAt = -1;          // the frame the finger went down on 'okay'
    int disclaimerGoneAt = -1;   // the first frame without the disclaimer after the touch
    int playButtons = 0;         // live 'play' buttons in the last frame
    ScreenBox play;              // the 'play' button in the last frame
    int playStillSince = -1;     // the frame since which it has not moved
    std::string topState;        // the top state in the last frame
    std::vector<ScreenBox> live; // every live button of the title page in the last frame
};
Script g_Script;

/// The program's own frame, then the test's look at the game: touch the disclaimer's 'okay'
/// once it takes touches, and note where 'play' lies once the disclaimer is gone.
int ScriptedTick()
{
    const int result = GameEntryTick();
    Script& script = g_Script;
    const int frame = script.ticks++;
    cGameBase* game = GetGameEntryObject();
    if (!game)
        return result;
    KestCamera* camera = game->GetCamera(1);
    GameState* top = game->GetTopState();
    script.topState = top ? top->GetName() : "";

    GameState* disclaimer = game->FindStateByName("DisclaimerState");
    if (disclaimer && script.touchedAt < 0)
    {
        const std::vector<KestSceneNode*> okay = FindLiveButtonsBelow(DisclaimerLayout(game), kScreenshotOkay);
        ScreenBox box;
        if (disclaimer->IsActive() && okay.size() == 1 && ScreenBoxOf(okay[0], &box, camera))
        {
            EngineTouchBegan(kTouchId, box.CentreX(), box.CentreY());
            script.touchedAt = frame;
        }
        return result;
    }
    // Lifted a few frames later: a tap.
    if (script.touchedAt >= 0 && frame == script.touchedAt + 3)
        EngineTouchEnded(kTouchId);
    if (disclaimer || script.touchedAt < 0)
        return result;
    if (script.disclaimerGoneAt < 0)
        script.disclaimerGoneAt = frame;

    const std::vector<KestSceneNode*> play = FindLiveButtonsBelow(TopFrontEndPage(game), kScreenshotPlay);
    script.playButtons = int(play.size());
    ScreenBox box;
    if (play.size() != 1 || !ScreenBoxOf(play[0], &box, camera))
    {
        script.playStillSince = -1;
        return result;
    }
    if (script.playStillSince < 0 || !(box == script.play))
        script.playStillSince = frame;
    script.play = box;
    std::vector<KestSceneNode*> every;
    FindEveryLiveButton(TopFrontEndPage(game), &every);
    script.live.clear();
    for (KestSceneNode* button : every)
        if (ScreenBoxOf(button, &box, camera))
            script.live.push_back(box);
    // At rest: the program draws its last frame and writes it.
    if (frame - script.playStillSince == kRestFrames + 1)
        std::raise(SIGINT);
    return result;
}

int RunProgramWithScreenshot(const std::string& screenshot)
{
    KestTempDir documents;
    InstallDabbetHunterEntry();
    static const GameEntryHooks s_Hooks = {&GameEntryInit, &ScriptedTick, &GameEntryShutdown};
    SetGameEntryHooks(&s_Hooks);
    g_Script = Script();
    std::vector<std::string> arguments = {"DabbetHunter", "--headless", "--frames", std::to_string(kFrames),
                                          "--data", fs::absolute(kDataFolder).string(), "--documents",
                                          documents.Path(), "--screenshot", screenshot};
    const int result = RunTheProgram(arguments);
    EngineEndAllTouches();
    PurgeFlaggedEntries();
    KestResetShellState();
    SetGameCreateFunction(nullptr);
    SetGameEntryHooks(nullptr);
    return result;
}

bool Near(const unsigned char* a, const unsigned char* b, int tolerance)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance)
            return false;
    return true;
}

/// The share of the frame's pixels in the box (engine pixels, inset by inset) that show colour.
double ShareOfColour(const Picture& frame, const ScreenBox& box, float scale, float inset, const unsigned char* colour)
{
    const int x0 = int(std::ceil((box.x0 + inset) * scale)), x1 = int(std::floor((box.x1 - inset) * scale));
    const int y0 = int(std::ceil((box.y0 + inset) * scale)), y1 = int(std::floor((box.y1 - inset) * scale));
    int total = 0, matching = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, frame.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, frame.width); ++x)
        {
            ++total;
            // The file's rows run from the top; engine pixels count up from the bottom.
            if (Near(frame.At(x, frame.height - 1 - y), colour, 12))
                ++matching;
        }
    return total ? double(matching) / total : 0.0;
}

TEST(SampleScreenshotTest, TheTitleMenuFrameShowsPlayWhereItsNodeLies)
{
    KestTempDir out;
    const std::string screenshot = (fs::path(out.Path()) / "title.png").string();
    const int result = RunProgramWithScreenshot(screenshot);
    if (result == 1 && g_Script.ticks == 0)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    ASSERT_EQ(0, result);
    ASSERT_GE(g_Script.touchedAt, 0) << "the disclaimer's 'okay' never took touches";
    ASSERT_GE(g_Script.disclaimerGoneAt, 0) << "the disclaimer stayed after its 'okay' was touched";
    ASSERT_EQ(1, g_Script.playButtons) << "the title menu shows no single 'play' (top state "
                                       << g_Script.topState << ")";
    ASSERT_GE(g_Script.playStillSince, 0);
    ASSERT_LE(g_Script.playStillSince, g_Script.ticks - 1 - kRestFrames) << "the menu was still moving";

    Picture frame, art;
    ASSERT_TRUE(ReadPNG(screenshot, &frame)) << screenshot;
    ASSERT_TRUE(ReadPNG(kScreenshotButtonArt, &art)) << kScreenshotButtonArt;
    // The frame is the backing store: as many pixels a point as its width says.
    const float scale = float(frame.width) / 480.0f;
    ASSERT_EQ(frame.height, int(320.0f * scale));

    // The button's face: its picture a few rows under the top edge, in the middle (its text
    // sits lower, in the centre).
    const unsigned char* face = art.At(art.width / 2, 8);
    const ScreenBox& play = g_Script.play;
    ASSERT_GT(play.x1 - play.x0, 40.0f);
    ASSERT_GT(play.y1 - play.y0, 20.0f);
    // Inside the box, clear of the rounded corners and the rim, the face shows round the text.
    EXPECT_GT(ShareOfColour(frame, play, scale, 8.0f, face), 0.5)
        << "box " << play.x0 << "," << play.y0 << " - " << play.x1 << "," << play.y1;
    // Just above the button the backdrop shows, not the face: the colour is the button's.
    ScreenBox above = play;
    above.y0 = play.y1 + 4.0f;
    above.y1 = above.y0 + (play.y1 - play.y0) * 0.5f;
    EXPECT_LT(ShareOfColour(frame, above, scale, 0.0f, face), 0.05);

    // A button's face shows only where a live button of the title lies: nothing of a page
    // that is not open (a contract pane's fact or reward, say) is drawn over the menu.
    int stray = 0, strayX = -1, strayY = -1;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            if (!Near(frame.At(x, y), face, 12))
                continue;
            const float px = float(x) / scale, py = float(frame.height - 1 - y) / scale;
            bool inside = false;
            for (const ScreenBox& live : g_Script.live)
                inside = inside || (px >= live.x0 - 1.0f && px <= live.x1 + 1.0f && py >= live.y0 - 1.0f &&
                                    py <= live.y1 + 1.0f);
            if (!inside && stray++ == 0)
                strayX = x, strayY = y;
        }
    EXPECT_LT(stray, 20) << stray << " pixels of a button's face lie outside the title's " << g_Script.live.size()
                         << " live buttons, the first at " << strayX << "," << strayY << " (from the top)";
}
}  // namespace
