// The state base with the real state list, and the splash, fade, mask and disclaimer screens.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestGame/GameStates/DisclaimerState.h"
#include "KestGame/GameStates/FadeState.h"
#include "KestGame/GameStates/MaskScreenState.h"
#include "KestGame/GameStates/SplashScreen.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/// One engine frame: 1/32 s (below the engine's longest frame step, exact in binary).
const double kFrame = 1.0 / 32.0;

/// A state that records its updates and answers what the test says.
class PlainState : public GameState
{
public:
    // A null events list means the deletion goes unrecorded. Blocking is the default, so a test
    // has to pass false when the state below is meant to stay active.
    explicit PlainState(const char* name, bool blocks = true, std::vector<std::string>* events = nullptr)
        : GameState(name), m_bBlocks(blocks), m_Events(events)
    {
    }
    ~PlainState() override
    {
        // The list is written from the destructor, so it must outlive the state. Tests declare it
        // in a scope outside the one that owns the state.
        if (m_Events)
            m_Events->push_back(std::string(GetName()) + ":deleted");
    }
    // Empty on purpose for these test states: some of them live on a test's stack, where the end
    // of the scope destroys them and not a reference count.
    void OnLastStrongRelease() override {}
    int Update() override { return m_Result; }
    bool BlocksLowerStates() override { return m_bBlocks; }

    // Answered to the state list as it stands, so a test can decide whether the states underneath
    // are active.
    bool m_bBlocks;
    std::vector<std::string>* m_Events;
    // 1 keeps the state in the list. A test sets 0 to have the list remove it on its next update.
    int m_Result = 1;
};

/// A state with every default of the base.
class DefaultState : public GameState
{
public:
    DefaultState() : GameState("DefaultState") {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
};

/// Records the callbacks of the transition states.
struct CallbackLog
{
    // Kept in call order, so one comparison checks which callbacks ran, how often and in what
    // sequence.
    std::vector<std::string> events;
    // The argument given beside each callback in the setup parameters comes back as self. It must
    // be a CallbackLog, because the cast has no check.
    static void Covered(void* self) { static_cast<CallbackLog*>(self)->events.push_back("covered"); }
    static void Uncovering(void* self) { static_cast<CallbackLog*>(self)->events.push_back("uncovering"); }
    static void Finished(void* self) { static_cast<CallbackLog*>(self)->events.push_back("finished"); }
};

/// A splash that records when its animation restarts and its sound plays.
class RecordingSplash : public SplashScreen
{
public:
    // Stores the frame number in place of restarting anything. A second trigger would add a second
    // entry, so comparing with a one-element list also proves that it happens once.
    void RestartSpriteAnimation() override { m_AnimFrames.push_back(m_FrameCount); }
    void PlaySound() override { m_SoundFrames.push_back(m_FrameCount); }
    std::vector<int> m_AnimFrames;
    std::vector<int> m_SoundFrames;
};

class SimpleScreensTest : public GameStatesTest
{
protected:
    // States go first, while the game that holds them still exists; the base teardown follows.
    // This also removes states that a test pushed and left behind.
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        GameStatesTest::BeforeTearDown();
    }
    /// Touch 0 goes down (a tap begins) on the next engine frame.
    void Tap()
    {
        {
            // The inner scope ends the source override before the caller runs a frame. The record
            // is read back first so that fields other than position and down keep their values.
            ScopedInputSource source(3);
            TouchRecord record;
            m_Engine->IO().GetTouch(&record, 0);
            record.x = 10.0f;
            record.y = 10.0f;
            record.down = 1;
            m_Engine->IO().SetTouch(&record, 0, 0);
        }
    }
    // Lifts touch 0 where it is. A second Tap() needs this and a frame in between, or the engine
    // would see one long touch and no new beginning.
    void Release()
    {
        ScopedInputSource source(3);
        TouchRecord record;
        m_Engine->IO().GetTouch(&record, 0);
        record.down = 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    }
    // The text lands inside the BaseParams element, so it must be a run of XML attributes. An
    // empty string leaves every time at its default.
    void WriteSplash(const std::string& params)
    {
        Write("Splash/Studio/Definition.xml", "<Definition><BaseParams " + params + "/></Definition>");
    }
    /// Frames of kFrame, each followed by the state's update, until it answers 0 (or the limit).
    int FramesUntilDone(GameState& state, int limit)
    {
        // Counts from 1, so the answer is the number of the update that returned 0. The state is
        // updated by hand here, which suits states that were never pushed onto the game's list.
        for (int frame = 1; frame <= limit; ++frame)
        {
            Frame(kFrame);
            if (!state.Update())
                return frame;
        }
        // No real frame number is negative, so a state that never finishes fails the comparison
        // and doesn't hang the test.
        return -1;
    }
};

// ---------------------------------------------------------------------------
// Base
// ---------------------------------------------------------------------------

TEST_F(SimpleScreensTest, ANewStateHasTheBaseDefaults)
{
    DefaultState state;
    EXPECT_FALSE(state.IsActive());
    // The state was never pushed, so it has no owner and nothing has activated it.
    EXPECT_EQ(nullptr, state.GetOwner());
    EXPECT_EQ(0.0f, state.GetTimeInState());
    EXPECT_EQ(0, state.GetStatus());
    EXPECT_TRUE(state.BlocksLowerStates());
    EXPECT_FALSE(state.DeleteWhenFinished());
    EXPECT_STREQ("DefaultState", state.GetName());
}

TEST_F(SimpleScreensTest, AScreenPausesItsAnchorsWhenCoveredAndPlaysThemWhenUncovered)
{
    // The file name picks the anchor cell: MiddleCenter is column 2, row 1, which is what
    // FindAnchor(2, 1) asks for below.
    Write("UI/DisclaimerState/MiddleCenter.xml", NodeFile("<butt Name=\"okay\"/>"));
    DisclaimerState* disclaimer = new DisclaimerState();
    ASSERT_EQ(1, disclaimer->Setup());
    SlideTransitionNode* anchor = disclaimer->GetAnchors().FindAnchor(2, 1);
    ASSERT_TRUE(anchor);
    m_Game->PushState(disclaimer, kPlaceTop);
    m_Game->UpdateStates();
    EXPECT_TRUE(disclaimer->IsActive());
    EXPECT_EQ(kSceneNodePlaying, anchor->GetState());

    // PlainState blocks by default. The expectations follow the push with no update in between, so
    // covering a screen takes effect inside PushState itself.
    PlainState* cover = new PlainState("Cover");
    m_Game->PushState(cover, kPlaceTop);
    EXPECT_FALSE(disclaimer->IsActive());
    EXPECT_EQ(kSceneNodePaused, anchor->GetState());

    // Answering 0 makes the list drop the cover, and the same update reactivates the screen below.
    // The cover pointer must not be used after this update.
    cover->m_Result = 0;
    m_Game->UpdateStates();
    EXPECT_TRUE(disclaimer->IsActive());
    EXPECT_EQ(kSceneNodePlaying, anchor->GetState());
}

// ---------------------------------------------------------------------------
// Splash
// ---------------------------------------------------------------------------

TEST_F(SimpleScreensTest, ASplashWithDefaultTimesLastsFourSecondsAndTriggersOnce)
{
    WriteSplash("");
    RecordingSplash splash;
    ASSERT_TRUE(splash.Setup("Splash/Studio/"));
    EXPECT_FLOAT_EQ(0.0f, splash.GetSkipTime());
    EXPECT_FLOAT_EQ(1.0f, splash.GetAnimStartTime());
    EXPECT_FLOAT_EQ(0.5f, splash.GetSfxTriggerTime());
    // The splash isn't in the state list, so the test has to activate it by hand; an inactive one
    // would end at once.
    splash.SetActive(true);
    // 128 frames reach 4.0 s exactly; the splash ends once past it.
    EXPECT_EQ(129, FramesUntilDone(splash, 200));
    // Each trigger fires on the first frame past its time, as the end does: 1.0 s is 32 frames, so
    // the animation restarts on 33; 0.5 s is 16 frames, so the sound plays on 17.
    EXPECT_EQ(std::vector<int>{33}, splash.m_AnimFrames);
    EXPECT_EQ(std::vector<int>{17}, splash.m_SoundFrames);
}

TEST_F(SimpleScreensTest, ATapEndsTheSplashOnlyAfterTheSkipTimeAndIsConsumed)
{
    // The display time of 10 s keeps the natural end far away, so a 0 from Update() can only come
    // from the tap.
    WriteSplash("SkipTime=\"0\" DisplayTime=\"10\"");
    {
        SplashScreen splash;
        ASSERT_TRUE(splash.Setup("Splash/Studio/"));
        splash.SetActive(true);
        Frame(kFrame);
        EXPECT_EQ(1, splash.Update());
        Tap();
        Frame(kFrame);
        // Proves that the engine registered the tap before the splash looks at it. Afterwards the
        // splash must have cleared it, so that the next screen doesn't react to the same tap.
        ASSERT_EQ(1, m_Engine->IO().WasTouchBegan(0));
        EXPECT_EQ(0, splash.Update());
        EXPECT_EQ(0, m_Engine->IO().WasTouchBegan(0));
        Release();
    }
    // Lets the engine see the touch lifted, so that the tap in the second half counts as a new
    // one.
    Frame(kFrame);
    WriteSplash("SkipTime=\"1.0\" DisplayTime=\"10\"");
    SplashScreen splash;
    ASSERT_TRUE(splash.Setup("Splash/Studio/"));
    splash.SetActive(true);
    // This tap arrives on frame 1, at 1/32 s, well before the skip time of 1 s, and must be
    // ignored.
    Tap();
    Frame(kFrame);
    EXPECT_EQ(1, splash.Update());
    Release();
    // With the first frame these make 33 frames. The second tap is seen on frame 34, at about 1.06
    // s, which is past the skip time.
    for (int i = 0; i < 32; ++i)
        Frame(kFrame), splash.Update();
    Tap();
    Frame(kFrame);
    EXPECT_EQ(0, splash.Update());
}

TEST_F(SimpleScreensTest, ASplashDefinitionWithoutItsElementsIsRefused)
{
    // In turn: a wrong root around a correct child, a correct root with no child, and a correct
    // root with a wrong child.
    const char* const documents[] = {"<Other><BaseParams/></Other>", "<Definition/>", "<Definition><Base/></Definition>"};
    for (const char* document : documents)
    {
        Write("Splash/Bad/Definition.xml", document);
        SplashScreen splash;
        EXPECT_FALSE(splash.Setup("Splash/Bad/")) << document;
    }
    // The folder has no definition file at all, which must fail in the same way as a malformed
    // one.
    SplashScreen missing;
    EXPECT_FALSE(missing.Setup("Splash/Nowhere/"));
}

TEST_F(SimpleScreensTest, AMissingSpriteOrSoundIsLoggedAndTheSplashRuns)
{
    // With both fades at zero only the display time counts: 0.25 s is 8 frames, and the splash
    // ends once past it, on frame 9.
    WriteSplash("Sprite=\"NoSuchSprite\" Sfx=\"NoSuchSound\" FadeInTime=\"0\" DisplayTime=\"0.25\" FadeOutTime=\"0\"");
    // Must exist before Setup(), because the messages are written while the definition is read.
    KestTestLog log;
    SplashScreen splash;
    ASSERT_TRUE(splash.Setup("Splash/Studio/"));
    EXPECT_TRUE(log.Contains("Can't load in the sprite for the splash screen!"));
    EXPECT_TRUE(log.Contains("Can't load in the sfx for the splash screen!"));
    splash.SetActive(true);
    EXPECT_EQ(9, FramesUntilDone(splash, 20));
}

TEST_F(SimpleScreensTest, OverlongSpriteAndSoundNamesAreRefusedNotCut)
{
    // At 300 characters the names don't fit. The absence of both load messages shows that no
    // shortened name was tried, while the log still has to hold some message about the refusal.
    const std::string name(300, 's');
    WriteSplash("Sprite=\"" + name + "\" Sfx=\"" + name + "\"");
    KestTestLog log;
    SplashScreen splash;
    ASSERT_TRUE(splash.Setup("Splash/Studio/"));
    EXPECT_FALSE(log.Contains("Can't load in the sprite"));
    EXPECT_FALSE(log.Contains("Can't load in the sfx"));
    EXPECT_FALSE(log.Messages().empty());
}

TEST_F(SimpleScreensTest, AnInactiveSplashEndsUnlessALoadingScreenExists)
{
    WriteSplash("");
    SplashScreen* splash = new SplashScreen();
    ASSERT_TRUE(splash->Setup("Splash/Studio/"));
    // Pushed but not yet updated by the list, so the splash is still inactive when its Update() is
    // called directly.
    m_Game->PushState(splash, kPlaceTop);
    EXPECT_FALSE(splash->IsActive());
    EXPECT_EQ(0, splash->Update());
    // The mere presence of a loading screen in the game changes the answer from 0 to 1, though the
    // splash itself is still inactive.
    m_Game->PushState(new LoadingScreen(), kPlaceTop);
    EXPECT_EQ(1, splash->Update());
}

TEST_F(SimpleScreensTest, TheSplashCentreFollowsTheScreenOrientation)
{
    float x = 0.0f, y = 0.0f;
    // The size is set on the graphics object directly, so the centre has to be worked out from the
    // current width and height on each call: 480 x 320 gives (240, 160), and swapping the sides
    // swaps the result.
    m_Graphics->m_Width = 480;
    m_Graphics->m_Height = 320;
    SplashScreen::GetScreenCentre(&x, &y);
    EXPECT_EQ(240.0f, x);
    EXPECT_EQ(160.0f, y);
    m_Graphics->m_Width = 320;
    m_Graphics->m_Height = 480;
    SplashScreen::GetScreenCentre(&x, &y);
    EXPECT_EQ(160.0f, x);
    EXPECT_EQ(240.0f, y);
}

// ---------------------------------------------------------------------------
// Fade
// ---------------------------------------------------------------------------

TEST_F(SimpleScreensTest, FadeFractionsAreClampedAndAZeroTimeIsComplete)
{
    // Elapsed time over duration, held within 0 to 1: 0.25 / 0.5 is 0.5, while 0.75 / 0.5 would be
    // 1.5 and becomes 1. A duration of zero or less counts as complete, which avoids the division.
    EXPECT_FLOAT_EQ(0.5f, GetFadeFraction(0.25f, 0.5f));
    EXPECT_FLOAT_EQ(1.0f, GetFadeFraction(0.75f, 0.5f));
    EXPECT_FLOAT_EQ(0.0f, GetFadeFraction(-1.0f, 0.5f));
    EXPECT_FLOAT_EQ(1.0f, GetFadeFraction(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(1.0f, GetFadeFraction(0.3f, -2.0f));
}

TEST_F(SimpleScreensTest, AFadePushesItsNextStateOnceCoveredAndFinishesAfterFadingOut)
{
    CallbackLog callbacks;
    PlainState* below = new PlainState("Below");
    m_Game->PushState(below, kPlaceTop);
    FadeState* fade = new FadeState();
    // Must not block. Otherwise it would keep the bottom state inactive after the fade lets go,
    // and the later check on that state would fail.
    PlainState* next = new PlainState("Next", false);
    FadeStateParams params;
    params.nextState = next;
    params.fadeInTime = 0.5f;
    params.fadeOutTime = 0.25f;
    params.covered = &CallbackLog::Covered;
    params.coveredArgument = &callbacks;
    params.uncovering = &CallbackLog::Uncovering;
    params.uncoveringArgument = &callbacks;
    params.finished = &CallbackLog::Finished;
    params.finishedArgument = &callbacks;
    ASSERT_EQ(1, fade->Setup(params));
    EXPECT_FALSE(fade->HasQuad());
    m_Game->PushState(fade, kPlaceTop);
    EXPECT_FALSE(below->IsActive());

    // Frame 1 starts the fade; frames 2-17 reach 0.5 s, the quad is opaque.
    for (int frame = 0; frame < 17; ++frame)
    {
        Frame(kFrame);
        m_Game->UpdateStates();
    }
    // Reaching the covered phase does not yet run the callback or push the next state; both wait
    // for the following update.
    EXPECT_EQ(FadeState::kPhaseCovered, fade->GetPhase());
    EXPECT_TRUE(callbacks.events.empty());
    EXPECT_EQ(fade, m_Game->GetTopState());

    Frame(kFrame);
    m_Game->UpdateStates();
    EXPECT_EQ(next, m_Game->GetTopState());
    EXPECT_EQ(std::vector<std::string>{"covered"}, callbacks.events);
    // The next state lets lower ones run, so it is the fade, still blocking underneath it, that
    // keeps the bottom state inactive.
    EXPECT_FALSE(below->IsActive());

    // Uncovering begins here and the fade stops blocking. The bottom state is checked one update
    // later, after the list has had a chance to ask again.
    Frame(kFrame);
    m_Game->UpdateStates();
    EXPECT_FALSE(fade->BlocksLowerStates());
    EXPECT_EQ((std::vector<std::string>{"covered", "uncovering"}), callbacks.events);
    Frame(kFrame);
    m_Game->UpdateStates();
    EXPECT_TRUE(below->IsActive());

    // The fade-out of 0.25 s needs about 8 frames, so 10 is enough. The fade is looked up by name
    // because the list drops it when it finishes, after which its pointer is stale.
    for (int i = 0; i < 10 && m_Game->FindStateByName("FadeState"); ++i)
    {
        Frame(kFrame);
        m_Game->UpdateStates();
    }
    EXPECT_EQ(nullptr, m_Game->FindStateByName("FadeState"));
    EXPECT_EQ((std::vector<std::string>{"covered", "uncovering", "finished"}), callbacks.events);
    EXPECT_EQ(next, m_Game->GetTopState());
}

TEST_F(SimpleScreensTest, AFadeWithoutTimesOrNextStateStillRunsItsCallbacks)
{
    CallbackLog callbacks;
    FadeState fade;
    // The uncovering callback and the next state stay unset, and the fade has to pass over both.
    FadeStateParams params;
    params.fadeInTime = 0.0f;
    params.fadeOutTime = 0.0f;
    params.covered = &CallbackLog::Covered;
    params.coveredArgument = &callbacks;
    params.finished = &CallbackLog::Finished;
    params.finishedArgument = &callbacks;
    ASSERT_EQ(1, fade.Setup(params));
    EXPECT_EQ(1, fade.Update());  // inactive: nothing happens
    EXPECT_EQ(FadeState::kPhaseStart, fade.GetPhase());
    fade.SetActive(true);
    // Zero times do not collapse the fade into one update: it still steps through its phases and
    // needs four.
    EXPECT_EQ(4, FramesUntilDone(fade, 10));
    EXPECT_EQ((std::vector<std::string>{"covered", "finished"}), callbacks.events);
}

TEST_F(SimpleScreensTest, ANextStateThatWasNeverPushedGoesWithTheFade)
{
    // Declared outside the inner scope, because the orphan writes to it while the fade is being
    // destroyed.
    std::vector<std::string> events;
    {
        FadeState fade;
        FadeStateParams params;
        // The fade owns its next state until it hands it to the game. This one is never handed
        // over, so destroying the fade must delete it.
        params.nextState = new PlainState("Orphan", true, &events);
        fade.Setup(params);
    }
    EXPECT_EQ(std::vector<std::string>{"Orphan:deleted"}, events);
}

// ---------------------------------------------------------------------------
// Mask
// ---------------------------------------------------------------------------

TEST_F(SimpleScreensTest, AMaskStartsOnlyWithAFlag)
{
    MaskScreenParams params;
    std::strcpy(params.spriteName, "Masks/Star");
    params.duration = 0.25f;
    params.destinationScale = 12.0f;
    // Neither in nor out is set, so there is nothing to run and Setup() refuses although the other
    // parameters are valid.
    MaskScreenState neither;
    EXPECT_EQ(0, neither.Setup(params));

    params.out = true;
    MaskScreenState outOnly;
    ASSERT_EQ(1, outOnly.Setup(params));
    // With only the out part the mask starts at phase 4, passing over phases 1 and 2, which a mask
    // with an in part goes through first.
    EXPECT_EQ(4, outOnly.GetPhase());
    // Covered from the start: the mask is closed and opens when the out part runs.
    EXPECT_TRUE(outOnly.GetMask().IsTransitioningOut());
    EXPECT_FLOAT_EQ(0.0f, outOnly.GetMask().GetElapsed());
    EXPECT_STREQ("Masks/Star", outOnly.GetMask().GetSpriteName().CStr());
    EXPECT_FLOAT_EQ(0.25f, outOnly.GetMask().GetDuration());
    EXPECT_FLOAT_EQ(12.0f, outOnly.GetMask().GetDestinationScale());

    KestTestLog log;
    // Fills the whole array and leaves no terminator. The out flag is still set from above, so the
    // refusal can only be about the name.
    std::memset(params.spriteName, 'm', sizeof(params.spriteName));
    MaskScreenState unterminated;
    EXPECT_EQ(0, unterminated.Setup(params));
    EXPECT_TRUE(log.Contains("512"));
}

TEST_F(SimpleScreensTest, AMaskCoversPushesUncoversAndFinishes)
{
    struct Case
    {
        bool out;
        // One entry for each frame after which the state is still in the list, so the length
        // checks how long the mask lives.
        std::vector<int> phases;
    };
    // Phases after each frame with a mask of two frames.
    const Case cases[] = {
        {true, {1, 1, 2, 4, 5, 5, 6}},
        {false, {1, 1, 2, 4, 6}},
    };
    for (const Case& c : cases)
    {
        CallbackLog callbacks;
        MaskScreenState* mask = new MaskScreenState();
        PlainState* next = new PlainState("Next", false);
        MaskScreenParams params;
        params.nextState = next;
        // 2/32 s, exactly two frames. The two 1s at the start are the closing part and the two 5s
        // the opening part; without the out flag, 4 is followed directly by 6.
        params.duration = 0.0625f;
        params.in = true;
        params.out = c.out;
        params.covered = &CallbackLog::Covered;
        params.coveredArgument = &callbacks;
        params.uncovering = &CallbackLog::Uncovering;
        params.uncoveringArgument = &callbacks;
        ASSERT_EQ(1, mask->Setup(params));
        m_Game->PushState(mask, kPlaceTop);

        std::vector<int> phases;
        // The limit of 20 ends the loop if the mask never finishes; the comparison below then
        // fails.
        while (m_Game->FindStateByName("MaskScreenState") && phases.size() < 20)
        {
            Frame(kFrame);
            m_Game->UpdateStates();
            // The update may have removed the mask, so its presence is checked again before the
            // pointer is read.
            if (m_Game->FindStateByName("MaskScreenState"))
                phases.push_back(mask->GetPhase());
        }
        EXPECT_EQ(c.phases, phases) << c.out;
        // Both callbacks are expected in both cases: uncovering is reported even when there is no
        // out part to play.
        EXPECT_EQ((std::vector<std::string>{"covered", "uncovering"}), callbacks.events);
        EXPECT_EQ(next, m_Game->GetTopState());
        // Clears the next state left by this case, so that the second one starts with an empty
        // list.
        m_Game->RemoveAllStates();
    }
}

// ---------------------------------------------------------------------------
// Disclaimer
// ---------------------------------------------------------------------------

TEST_F(SimpleScreensTest, TheDisclaimerShowsItsPlacementOnceReadyAndEndsOnOkayRelease)
{
    Write("UI/DisclaimerState/BottomCenter.xml", NodeFile("<butt Name=\"okay\"/>"));
    DisclaimerState* disclaimer = new DisclaimerState();
    ASSERT_EQ(1, disclaimer->Setup());
    // BottomCenter is column 2, row 2. It is the only anchor file written, so the screen must hold
    // exactly one child.
    EXPECT_TRUE(disclaimer->GetAnchors().FindAnchor(2, 2));
    EXPECT_EQ(1, disclaimer->GetAnchors().GetChildCount());
    PlatformContentPlacements& content = GetKestContentService();
    EXPECT_EQ(std::vector<std::string>{"preload:disclaimer_screen"}, content.GetCalls());

    m_Game->PushState(disclaimer, kPlaceTop);
    m_Game->UpdateStates();
    ASSERT_TRUE(disclaimer->IsActive());
    // Still just the preload: the placement isn't ready, so updating the screen must not request
    // it.
    EXPECT_EQ(1u, content.GetCalls().size());
    content.SetPlacementState("disclaimer_screen", 2);
    m_Game->UpdateStates();
    // A second update with the placement ready must not request it again; the list below holds a
    // single request.
    m_Game->UpdateStates();
    EXPECT_EQ((std::vector<std::string>{"preload:disclaimer_screen", "request:disclaimer_screen"}), content.GetCalls());

    const TypeId okay('o', 'k', 'a', 'y');
    // While inactive the screen answers 1 to the message but must not finish, so a covered
    // disclaimer can't be dismissed.
    disclaimer->SetActive(false);
    EXPECT_EQ(1, disclaimer->HandleMessage(&okay, &ButtonReleaseMessageId()));
    EXPECT_FALSE(disclaimer->IsFinished());
    disclaimer->SetActive(true);
    // Pressing the button is not enough, and neither is the release of another button below. Only
    // the release of okay finishes the screen.
    EXPECT_EQ(1, disclaimer->HandleMessage(&okay, &ButtonDownMessageId()));
    EXPECT_FALSE(disclaimer->IsFinished());
    const TypeId other('b', 'a', 'c', 'k');
    disclaimer->HandleMessage(&other, &ButtonReleaseMessageId());
    EXPECT_FALSE(disclaimer->IsFinished());
    EXPECT_EQ(1, disclaimer->HandleMessage(&okay, &ButtonReleaseMessageId()));
    EXPECT_TRUE(disclaimer->IsFinished());
    // Finishing only marks the screen; the list removes it on this update, and the pointer is
    // stale from then on.
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindStateByName("DisclaimerState"));
}
} // namespace
