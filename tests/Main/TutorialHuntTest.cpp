// A new player's first hunt, the tutorial, played through the real program on data/:
// headless, the clock set by hand to 1/30 s frames, an empty documents folder and nothing but
// touches between frames. Each step shows what it names, is done by touches and passes to the
// next; the last ends the hunt. Skipped through its buttons, the tutorial hands the hunt its
// clock back and the hunt ends at its limit.

#include "Main/DabbetHunterEntry.h"
#include "Main/SampleGameSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndMenuPages.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/GameEntryHooks.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/GameStates/TutorialState.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/GameEntry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformUserDefaults.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestShell.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace SampleGame;

const double kFrameSeconds = 1.0 / 30.0;
const uint64_t kSeed = 0x7E57A11ull;
const TypeId kButtonType('b', 'u', 't', 't');

KestTestLog* g_Log = nullptr;
size_t g_LogEntriesBeforeGame = 0;

cGameBase* CreateGame()
{
    if (g_Log)
        g_LogEntriesBeforeGame = g_Log->m_Entries.size();
    return CreateDabbetHunterGame();
}

KestSceneNode* FindButton(KestSceneNode* root, const TypeId& name)
{
    if (!root)
        return nullptr;
    if (root->GetName() == name && *root->GetType() == kButtonType)
        return root;
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (KestSceneNode* found = FindButton(root->GetChild(i), name))
            return found;
    return nullptr;
}

/// The program on data/ frame by frame through the shell's own start-up, its clock by hand.
class Program
{
public:
    ~Program() { Stop(); }

    bool Start()
    {
        KestResetShellState();
        GetPlatformUserDefaults().Reset();
        DisclaimerPushed = false;
        if (!m_GL.Create())
            return false;
        setenv("ALSOFT_DRIVERS", "null", 0);
        m_FreeThreads = ThreadServices::GetFreeThreadCount();
        g_Log = &m_Log;
        InstallDabbetHunterEntry();
        SetGameCreateFunction(&CreateGame);
        IPhoneEngineSetup setup;
        setup.clock = &m_Clock;
        m_Engine = new IPhoneEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(fs::absolute(kDataFolder).string().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Documents.Path().c_str());
        m_Delegate = new KestAppDelegate;
        if (!m_Delegate->DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, 480, 320}))
            return false;
        m_Delegate->DidBecomeActive();
        KestRandom::Seed(kSeed);
        return true;
    }

    void Stop()
    {
        if (!m_Delegate)
            return;
        m_Delegate->WillTerminate();
        EngineShutdown();
        if (m_Delegate->GetGLView())
            m_Delegate->GetGLView()->GetSurface()->MakeCurrent();
        delete m_Engine;
        delete m_Delegate;
        m_Engine = nullptr;
        m_Delegate = nullptr;
        m_Surface.ReleaseContext();
        EXPECT_TRUE(KestWaitForFreeThreads(m_FreeThreads));
        KestResetShellState();
        SetGameCreateFunction(nullptr);
        g_Log = nullptr;
    }

    void Frame()
    {
        m_Clock.Advance(kFrameSeconds);
        m_Delegate->FireTimerIfDue(m_Delegate->GetNextFireTime());
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    bool RunUntil(const std::function<bool()>& test, int frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            if (test())
                return true;
            Frame();
        }
        return test();
    }

    cGameBase* Game() const { return GetGame(); }
    GameState* Top() const { return Game() ? Game()->GetTopState() : nullptr; }
    bool TopIs(const char* name) const { return Top() && std::string(Top()->GetName()) == name; }

    /// Where a HUD point shows on the screen, in touch pixels (origin bottom left).
    bool ScreenPointOf(const Vector2& hud, float* x, float* y)
    {
        KestCamera* camera = ScreenSupport::HudCamera();
        KestGraphics* graphics = GetEngineGraphics();
        if (!camera || !graphics)
            return false;
        Vector4 clip;
        Transform(clip, camera->GetViewProjectionMatrix(), Vector4(hud.x, hud.y, 0.0f, 1.0f));
        if (clip.w == 0.0f)
            return false;
        *x = (clip.x / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenWidth(5));
        *y = (clip.y / clip.w + 1.0f) * 0.5f * float(graphics->GetScreenHeight(5));
        return true;
    }
    bool ScreenPoint(KestSceneNode* node, float* x, float* y)
    {
        if (!node)
            return false;
        const float* box = node->GetWorldBounds();
        return ScreenPointOf(Vector2(0.5f * (box[0] + box[3]), 0.5f * (box[1] + box[4])), x, y);
    }
    /// A touch down on the node's middle and up a frame later.
    bool TapNode(KestSceneNode* node)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (!ScreenPoint(node, &x, &y))
            return false;
        EngineTouchBegan("tap", x, y);
        Frame();
        EngineTouchEnded("tap");
        Frame();
        return true;
    }
    bool Tap(KestSceneNode* root, const TypeId& name) { return TapNode(FindButton(root, name)); }
    /// Two quick taps on the open middle of the screen.
    void DoubleTap()
    {
        for (int i = 0; i < 2; ++i)
        {
            EngineTouchBegan("dbl", 240.0f, 120.0f);
            Frames(3);
            EngineTouchEnded("dbl");
            Frames(2);
        }
        Frames(2);
    }

    const KestTestLog& Log() const { return m_Log; }

private:
    KestShellGL m_GL;
    KestHeadlessSurface m_Surface;
    KestManualClock m_Clock;
    KestTempDir m_Documents;
    KestTestLog m_Log;
    IPhoneEngine* m_Engine = nullptr;
    KestAppDelegate* m_Delegate = nullptr;
    int m_FreeThreads = 0;
};

DabbetHunterFrontEndState* FrontEnd(Program& program)
{
    return program.Game() ? static_cast<DabbetHunterFrontEndState*>(program.Game()->FindFrontEndState()) : nullptr;
}

DabbetHunterHUD* Hud(Program& program)
{
    World* world = program.Game() ? program.Game()->FindWorldState() : nullptr;
    return world ? static_cast<DabbetHunterHUD*>(world->GetCurrentLevelHUD()) : nullptr;
}

TutorialState* Tutorial(Program& program)
{
    return program.Game() ? static_cast<TutorialState*>(program.Game()->FindTutorialState()) : nullptr;
}

/// The current page's class name, or "" without a tutorial.
std::string PageClass(Program& program)
{
    TutorialState* tutorial = Tutorial(program);
    TutorialPage* page = tutorial ? tutorial->GetCurrentPage() : nullptr;
    return page ? TypeName(*page->GetType()).name.CStr() : "";
}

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
void StartTheFirstHunt(Program& program)
{
    ASSERT_TRUE(program.RunUntil([&]() { return program.TopIs("DisclaimerState"); }, 1800));
    program.Frames(30);
    ASSERT_TRUE(program.Tap(&static_cast<DisclaimerState*>(program.Top())->GetAnchors(), TypeId('o', 'k', 'a', 'y')));
    ASSERT_TRUE(program.RunUntil(
        [&]() {
            return FrontEnd(program) && FrontEnd(program)->GetTopPageId() == kPageMainMenu &&
                   program.TopIs("FrontEndStateBase");
        },
        300));
    program.Frames(30);
    auto* menu = static_cast<DabbetHunterFrontEndPageMainMenu*>(FrontEnd(program)->GetTopPage());
    ASSERT_TRUE(program.Tap(&menu->GetAnchors(), TypeId('p', 'l', 'a', 'y')));
    ASSERT_TRUE(program.RunUntil([&]() { return program.TopIs("DabbetHunterPreHuntState"); }, 900));
    program.Frames(30);
    auto* preHunt = static_cast<DabbetHunterPreHuntState*>(program.Top());
    ASSERT_TRUE(program.Tap(preHunt->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(program.RunUntil([&]() { return Tutorial(program) && !PageClass(program).empty(); }, 300))
        << "no tutorial over the first hunt";
    // The page and its frame slide in.
    program.Frames(40);
}

/// The tutorial frame's button of this page ('next', or 'okay' on the last) drawn, with the
/// page's text.
void ExpectTheFrameShown(Program& program)
{
    TutorialState* tutorial = Tutorial(program);
    ASSERT_NE(nullptr, tutorial);
    const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
    KestSceneNode* frame = tutorial->GetFrameNode(tutorial->GetCurrentFrame(), 1 * 5 + 2);
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(IsButtonShown(tutorial->GetFrameButton(last))) << PageClass(program) << ": no frame button";
    bool paneShown = false;
    for (int i = 0; i < frame->GetChildCount(); ++i)
        if (frame->GetChild(i)->GetName() == TypeId('p', 'a', 'n', 'e'))
            paneShown = IsShown(frame->GetChild(i));
    EXPECT_TRUE(paneShown) << PageClass(program) << ": the frame's panel is not drawn";
}

/// The finger drags the sights toward the HUD point; true once within a few pixels or once
/// done answers true.
bool DragSightsTo(Program& program, DabbetHunterHUD* hud, const std::function<bool(Vector2*)>& target, int frames,
                  const std::function<bool()>& done = nullptr)
{
    Vector2 finger(240.0f, 160.0f);
    float x = 0.0f;
    float y = 0.0f;
    program.ScreenPointOf(finger, &x, &y);
    EngineTouchBegan("aim", x, y);
    program.Frame();
    for (int i = 0; i < frames; ++i)
    {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        Vector2 goal;
        if (!target(&goal))
            break;
        const Vector2 error(goal.x - sights.x, goal.y - sights.y);
        if ((std::fabs(error.x) < 4.0f && std::fabs(error.y) < 4.0f) || (done && done()))
        {
            EngineTouchEnded("aim");
            program.Frame();
            return true;
        }
        finger.x += std::min(std::max(0.3f * error.x, -6.0f), 6.0f);
        finger.y += std::min(std::max(0.3f * error.y, -4.0f), 4.0f);
        if (finger.x < 60.0f || finger.x > 420.0f || finger.y < 60.0f || finger.y > 260.0f)
        {
            EngineTouchEnded("aim");
            program.Frame();
            finger = Vector2(240.0f, 160.0f);
            program.ScreenPointOf(finger, &x, &y);
            EngineTouchBegan("aim", x, y);
        }
        else
        {
            program.ScreenPointOf(finger, &x, &y);
            EngineTouchMoved("aim", x, y);
        }
        program.Frame();
    }
    EngineTouchEnded("aim");
    program.Frame();
    return false;
}

/// The middle of the nearest running buck on the HUD.
bool FindBuck(DabbetHunterHUD* hud, Vector2* at)
{
    Vector2 sights;
    hud->GetCrosshairPosition(&sights, 1);
    bool found = false;
    float best = 0.0f;
    World* world = GetGame() ? GetGame()->FindWorldState() : nullptr;
    std::vector<GameCharacter*> characters;
    if (world)
        world->GetCharacterMgr().CollectActiveCharacters(characters, true);
    for (GameCharacter* character : characters)
    {
        DabbetHunterGameCharacter* creature = NodeCast<DabbetHunterGameCharacter>(character);
        // Running, resting or breathing; not one that has been shot.
        if (!creature || creature->GetNameId().id != TypeName("DabbetBuck").id || creature->GetHealth() < 1 ||
            creature->IsInKind(HuntKind::Death()) || creature->IsInKind(HuntKind::DeathEnter()))
            continue;
        // Where its middle will be as the shot leaves: the sights let go and Fire tapped over
        // the next frames.
        const float* position = creature->GetWorldPosition();
        const Vector2 low = creature->GetBottomLeft();
        const Vector2 high = creature->GetTopRight();
        const Vector2 velocity = creature->GetCharacterVelocity();
        const float lead = 3.0f * float(kFrameSeconds);
        const Vector2 middle = GetGame()->WorldToScreen(Vector2(position[0] + 0.5f * (low.x + high.x) + velocity.x * lead,
                                                                position[1] + 0.5f * (low.y + high.y) + velocity.y * lead));
        const float distance = (middle.x - sights.x) * (middle.x - sights.x) + (middle.y - sights.y) * (middle.y - sights.y);
        if (!found || distance < best)
        {
            best = distance;
            *at = middle;
            found = true;
        }
    }
    return found;
}

/// Sights on a buck, then a tap on Fire; the bolt is worked before the next shot.
void AimAndFire(Program& program, DabbetHunterHUD* hud)
{
    DragSightsTo(program, hud, [&](Vector2* at) { return FindBuck(hud, at); }, 600);
    program.TapNode(hud->GetFireButton().GetButton());
    program.Frames(30);
}

TEST(TutorialHuntTest, ANewPlayerDoesEachStepByTouchesAndTheLastBuckEndsTheHunt)
{
    Program program;
    if (!program.Start())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    StartTheFirstHunt(program);
    if (HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(program);
    ASSERT_NE(nullptr, hud);
    TutorialState* tutorial = Tutorial(program);

    // 1. The sights show from the start, and the arrow over the buck's spawn point.
    ASSERT_EQ("DabbetHunterTutorialDragControls", PageClass(program));
    ExpectTheFrameShown(program);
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
        program, hud, [&](Vector2* at) { *at = GetGame()->WorldToScreen(spawn); return true; }, 900,
        [&]() { return PageClass(program) != "DabbetHunterTutorialDragControls"; }));
    Vector2 after;
    hud->GetCrosshairPosition(&after, 0);
    EXPECT_GT(std::fabs(after.x - before.x), 20.0f);
    ASSERT_TRUE(program.RunUntil([&]() { return PageClass(program) == "DabbetHunterDoubleTapZoomIn"; }, 30))
        << "the drag step did not pass: " << PageClass(program);
    program.Frames(40);

    // 2. A double tap looks through the scope.
    ExpectTheFrameShown(program);
    program.DoubleTap();
    EXPECT_TRUE(IsShown(hud->GetZoomCrosshair() ? static_cast<KestSceneNode*>(hud->GetZoomCrosshair()) : nullptr) ||
                PageClass(program) != "DabbetHunterDoubleTapZoomIn");
    ASSERT_TRUE(program.RunUntil([&]() { return PageClass(program) == "DabbetHunterPressFireToShoot"; }, 30))
        << "the zoom-in step did not pass";
    program.Frames(40);

    // 3, 4. Fire shows (Load and Gun do not); shots until the buck falls.
    ExpectTheFrameShown(program);
    EXPECT_TRUE(IsButtonShown(hud->GetFireButton().GetButton())) << "no Fire button";
    EXPECT_FALSE(IsButtonShown(hud->GetReloadButton().GetButton()));
    for (int i = 0; i < 20 && PageClass(program) != "DabbetHunterDoubleTapZoomOut"; ++i)
        AimAndFire(program, hud);
    ASSERT_EQ("DabbetHunterDoubleTapZoomOut", PageClass(program)) << "the firing steps did not pass";
    program.Frames(40);

    // 5. A double tap looks wide again.
    ExpectTheFrameShown(program);
    program.DoubleTap();
    ASSERT_TRUE(program.RunUntil([&]() { return PageClass(program) == "DabbetHunterPressReload"; }, 30))
        << "the zoom-out step did not pass";
    program.Frames(40);

    // 6. Load shows and fills the gun.
    ExpectTheFrameShown(program);
    ASSERT_TRUE(IsButtonShown(hud->GetReloadButton().GetButton())) << "no Load button";
    EXPECT_TRUE(program.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(program.RunUntil([&]() { return PageClass(program) == "DabbetHunterSwitchWeapon"; }, 150))
        << "the reload step did not pass";
    program.Frames(40);

    // 7, 8. The pages without a goal pass by the frame's button.
    for (const char* next : {"DabbetHunterDoeWarning", "DabbetHunterKillFinalBuck"})
    {
        ExpectTheFrameShown(program);
        ASSERT_TRUE(program.TapNode(tutorial->GetFrameButton(false)));
        ASSERT_TRUE(program.RunUntil([&]() { return PageClass(program) == next; }, 30)) << next;
        program.Frames(40);
    }

    // 9. The last page holds the hunt until its Go puts it away; the second buck ends the
    // hunt and the results come.
    ExpectTheFrameShown(program);
    EXPECT_TRUE(IsButtonShown(FindButton(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e'))));
    EXPECT_TRUE(tutorial->BlocksLowerStates());
    ASSERT_TRUE(program.Tap(tutorial->GetCurrentPage(), TypeId('h', 'i', 'd', 'e')));
    program.Frames(3);
    EXPECT_FALSE(tutorial->BlocksLowerStates());
    for (int i = 0; i < 30 && program.Game()->FindWorldState() && !program.Game()->FindStateByName("LevelWin") &&
                    !program.TopIs("MaskScreenState");
         ++i)
        AimAndFire(program, hud);
    // The results come (the first hunt's report tutorial may already stand over them).
    EXPECT_TRUE(program.RunUntil([&]() { return program.Game()->FindStateByName("LevelWin") != nullptr; }, 600))
        << "the last buck did not end the hunt; the page: " << PageClass(program)
        << ", the top: " << (program.Top() ? program.Top()->GetName() : "none");
}

TEST(TutorialHuntTest, SkippedThroughItsButtonsTheTutorialEndsAndTheHuntEndsAtItsLimit)
{
    Program program;
    if (!program.Start())
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    StartTheFirstHunt(program);
    if (HasFatalFailure())
        return;
    // While the tutorial shows, the hunt's clock stands.
    Level* level = program.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    const float remaining = level->GetTimeRemaining();
    program.Frames(90);
    EXPECT_EQ(remaining, level->GetTimeRemaining());
    for (int page = 0; page < 12 && Tutorial(program) && !Tutorial(program)->IsDone(); ++page)
    {
        TutorialState* tutorial = Tutorial(program);
        const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
        ASSERT_TRUE(program.TapNode(tutorial->GetFrameButton(last))) << PageClass(program);
        program.Frames(40);
    }
    EXPECT_EQ(nullptr, Tutorial(program)) << "the tutorial stayed";
    // The clock runs out: more time is offered (declined), or the hunt ends.
    ASSERT_TRUE(program.RunUntil(
        [&]() { return program.TopIs("ExtendLevelTimeState") || program.TopIs("LevelWin"); }, 125 * 30))
        << "the hunt did not end at its limit";
    if (program.TopIs("ExtendLevelTimeState"))
    {
        program.Frames(30);
        ASSERT_TRUE(program.Tap(&static_cast<ExtendLevelTimeState*>(program.Top())->GetAnchors(), TypeId('b', 'a', 'c', 'k')));
    }
    EXPECT_TRUE(program.RunUntil([&]() { return program.TopIs("LevelWin"); }, 600)) << "no results after the limit";
    const std::vector<std::string> errors = ErrorLines(program.Log(), g_LogEntriesBeforeGame);
    EXPECT_TRUE(errors.empty()) << Lines("error lines:", errors);
}
}  // namespace
