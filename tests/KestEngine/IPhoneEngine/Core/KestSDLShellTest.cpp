#include "KestEngine/IPhoneEngine/Core/KestSDLShell.h"

#include "KestEngine/Base/DebugMenu/KestDebugMenu.h"
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestShell.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
/// Events pushed into SDL's queue (dummy video driver) and pumped through the shell.
class KestSDLEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_SetMainReady();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
            GTEST_SKIP() << "SDL cannot start: " << SDL_GetError();
        m_bSdl = true;
        KestResetShellState();
        Game().Install();
        IPhoneEngineSetup setup;
        setup.audio = &m_Audio;
        setup.clock = &m_Clock;
        m_Engine = new KestRecordingEngine(setup);
        m_Engine->GetIPhoneFileSystem().SetBundleRoot(m_Folder.Path().c_str());
        m_Engine->GetIPhoneFileSystem().SetDocumentsRoot(m_Folder.Path().c_str());
        m_Delegate = new KestAppDelegate;
        if (!m_Delegate->DidFinishLaunching(&m_Surface, KestViewFrame{0, 0, 480, 320}))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
        m_Delegate->DidBecomeActive();
        m_Events = new KestSDLEvents(m_Delegate, kWindowId);
    }
    void TearDown() override
    {
        delete m_Events;
        delete m_Engine;
        delete m_Delegate;
        KestResetShellState();
        if (m_bSdl)
            SDL_Quit();
    }

    KestTestGame& Game() { return KestTestGame::Get(); }
    void PushWindow(Uint8 what, Uint32 windowId = kWindowId)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId;
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushResize(int width, int height)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = kWindowId;
        event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        event.window.data1 = width;
        event.window.data2 = height;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushMouse(Uint32 type, int x, int y, Uint32 which = 0)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        if (type == SDL_MOUSEMOTION)
        {
            event.motion.which = which;
            event.motion.x = x;
            event.motion.y = y;
        }
        else
        {
            event.button.which = which;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.x = x;
            event.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.tfinger.touchId = 1;
        event.tfinger.fingerId = finger;
        event.tfinger.x = x;
        event.tfinger.y = y;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushKey(Uint32 type, SDL_Keycode key)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    void PushPlain(Uint32 type)
    {
        SDL_Event event;
        SDL_zero(event);
        event.type = type;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    TouchRecord Touch(int slot)
    {
        TouchRecord record;
        m_Engine->GetIOSystem()->GetTouch(&record, slot);
        return record;
    }
    bool Pump() { return m_Events->Pump(0.0); }

    static const Uint32 kWindowId = 7;
    bool m_bSdl = false;
    KestTempDir m_Folder;
    KestTestAudioSystem m_Audio;
    KestManualClock m_Clock;
    KestRecordingEngine* m_Engine = nullptr;
    KestHeadlessSurface m_Surface;
    KestAppDelegate* m_Delegate = nullptr;
    KestSDLEvents* m_Events = nullptr;
};

TEST_F(KestSDLEventsTest, FocusAndMinimiseDriveTheLifecycle)
{
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateInactive);
    EXPECT_TRUE(m_Engine->IsPaused());
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 2.0);

    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateActive);
    EXPECT_FALSE(m_Engine->IsPaused());

    // Minimising an active window resigns first, then goes to the background.
    int frames = m_Delegate->GetGLView()->GetFramesDrawn();
    PushWindow(SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateBackground);
    EXPECT_TRUE(m_Engine->IsPaused());
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entb")), 1);
    EXPECT_FALSE(m_Delegate->IsAnimating());
    EXPECT_EQ(m_Delegate->GetGLView()->GetFramesDrawn(), frames + 1);

    // Restored: foreground, still inactive until the focus comes back.
    PushWindow(SDL_WINDOWEVENT_RESTORED);
    Pump();
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entf")), 1);
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateInactive);
    EXPECT_TRUE(m_Engine->IsPaused());
    EXPECT_TRUE(m_Delegate->IsAnimating());
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_FALSE(m_Engine->IsPaused());
    EXPECT_DOUBLE_EQ(m_Delegate->GetAnimationInterval(), 1.0 / 120.0);

    // Events of another window, and repeats, change nothing.
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST, kWindowId + 1);
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_FALSE(m_Engine->IsPaused());
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("entf")), 1);
}

TEST_F(KestSDLEventsTest, LowMemoryAndQuitArrive)
{
    PushPlain(SDL_APP_LOWMEMORY);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(m_Engine->CountFromIos(KestFourCC("lowm")), 1);
    PushPlain(SDL_QUIT);
    EXPECT_FALSE(Pump());
    EXPECT_TRUE(m_Events->IsQuitRequested());
}

TEST_F(KestSDLEventsTest, TheMouseIsOneTouchInBottomLeftEnginePixels)
{
    // Landscape left (orientation 3) after the launch; the window shows the picture as seen.
    ASSERT_EQ(m_Delegate->GetGLView()->GetOrientation(), 3);
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    Pump();
    EXPECT_EQ(Touch(0).down, 1);
    EXPECT_EQ(Touch(0).x, 10.0f);
    EXPECT_EQ(Touch(0).y, 300.0f);

    PushMouse(SDL_MOUSEMOTION, 100, 300);
    Pump();
    EXPECT_EQ(Touch(0).x, 100.0f);
    EXPECT_EQ(Touch(0).y, 20.0f);

    // Mouse events that a touch screen makes up are not a second touch.
    PushMouse(SDL_MOUSEMOTION, 400, 100, SDL_TOUCH_MOUSEID);
    PushMouse(SDL_MOUSEBUTTONUP, 400, 100, SDL_TOUCH_MOUSEID);
    Pump();
    EXPECT_EQ(Touch(0).x, 100.0f);
    EXPECT_EQ(Touch(0).down, 1);

    PushMouse(SDL_MOUSEBUTTONUP, 100, 300);
    Pump();
    EXPECT_EQ(Touch(0).down, 0);
    // Moving without the button is no touch.
    PushMouse(SDL_MOUSEMOTION, 5, 5);
    Pump();
    EXPECT_EQ(Touch(0).x, 100.0f);
}

TEST_F(KestSDLEventsTest, TouchesInAResizedWindowGoThroughThePicturesScaling)
{
    // The touch held down now (a released one keeps its slot until the engine's next frame).
    auto held = [this]() {
        for (int slot = 0; slot < 8; ++slot)
            if (Touch(slot).down)
                return Touch(slot);
        return TouchRecord();
    };
    // The window twice the game's size: the picture fills it.
    PushResize(960, 640);
    PushMouse(SDL_MOUSEBUTTONDOWN, 20, 40);
    Pump();
    EXPECT_EQ(Touch(0).x, 10.0f);
    EXPECT_EQ(Touch(0).y, 300.0f);
    PushMouse(SDL_MOUSEBUTTONUP, 20, 40);
    Pump();
    // 800 x 600: the picture is 800 x 533 from row 33, black bars above and below it.
    PushResize(800, 600);
    PushMouse(SDL_MOUSEBUTTONDOWN, 400, 33 + 533 / 2);
    Pump();
    EXPECT_EQ(held().down, 1);
    EXPECT_NEAR(held().x, 240.0f, 0.5f);
    EXPECT_NEAR(held().y, 160.0f, 0.5f);
    // Dragged onto the lower bar, the touch stays on the picture's bottom edge.
    PushMouse(SDL_MOUSEMOTION, 800, 595);
    Pump();
    EXPECT_NEAR(held().x, 480.0f, 0.5f);
    EXPECT_NEAR(held().y, 0.0f, 0.5f);
    PushMouse(SDL_MOUSEBUTTONUP, 800, 595);
    Pump();
    EXPECT_EQ(held().down, 0);
    // A press on a bar touches nothing; a finger there neither.
    PushMouse(SDL_MOUSEBUTTONDOWN, 400, 10);
    PushFinger(SDL_FINGERDOWN, 21, 0.5f, 0.99f);
    Pump();
    EXPECT_EQ(held().down, 0);
    PushMouse(SDL_MOUSEBUTTONUP, 400, 10);
    Pump();
    // A finger in the middle of the window is the middle of the picture.
    PushFinger(SDL_FINGERDOWN, 22, 0.5f, 0.5f);
    Pump();
    EXPECT_NEAR(held().x, 240.0f, 1.0f);
    EXPECT_NEAR(held().y, 160.0f, 1.0f);
}

TEST(KestFitPictureTest, ThePictureFillsTheWindowAtItsAspectCentred)
{
    struct Case
    {
        int windowWidth, windowHeight, pictureWidth, pictureHeight;
        KestPictureRect expected;
    };
    const Case cases[] = {
        {480, 320, 480, 320, {0, 0, 480, 320}},       // its own size
        {960, 640, 480, 320, {0, 0, 960, 640}},       // twice
        {800, 600, 480, 320, {0, 33, 800, 533}},      // taller: bars above and below
        {1000, 320, 480, 320, {260, 0, 480, 320}},    // wider: bars beside
        {241, 161, 480, 320, {0, 0, 241, 161}},       // odd and smaller (160.67 rounds up)
        {237, 411, 960, 640, {0, 126, 237, 158}},     // odd, the larger built-in size
        {1, 1, 480, 320, {0, 0, 1, 1}},               // never less than a pixel
        {0, 600, 480, 320, {0, 0, 0, 0}},             // an empty window
        {800, 600, 0, 320, {0, 0, 0, 0}},             // no picture
        {16384, 16384, 16384, 1, {0, 8191, 16384, 1}}, // no overflow
    };
    for (const Case& c : cases)
    {
        const KestPictureRect rect = KestFitPicture(c.windowWidth, c.windowHeight, c.pictureWidth, c.pictureHeight);
        EXPECT_EQ(rect.x, c.expected.x) << c.windowWidth << " x " << c.windowHeight;
        EXPECT_EQ(rect.y, c.expected.y) << c.windowWidth << " x " << c.windowHeight;
        EXPECT_EQ(rect.width, c.expected.width) << c.windowWidth << " x " << c.windowHeight;
        EXPECT_EQ(rect.height, c.expected.height) << c.windowWidth << " x " << c.windowHeight;
    }
    // Window points map to the picture's and back onto its corners; the bars are outside.
    float x = 0.0f, y = 0.0f;
    EXPECT_TRUE(KestWindowPointToPicture(260.0f, 0.0f, 1000, 320, 480, 320, &x, &y));
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_TRUE(KestWindowPointToPicture(740.0f, 320.0f, 1000, 320, 480, 320, &x, &y));
    EXPECT_EQ(x, 480.0f);
    EXPECT_EQ(y, 320.0f);
    EXPECT_FALSE(KestWindowPointToPicture(900.0f, 100.0f, 1000, 320, 480, 320, &x, &y));
    EXPECT_EQ(x, 480.0f);
    EXPECT_EQ(y, 100.0f);
}

TEST_F(KestSDLEventsTest, FingersAreTouchesWithTheirOwnSlots)
{
    PushFinger(SDL_FINGERDOWN, 11, 0.5f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 12, 0.25f, 0.25f);
    PushFinger(SDL_FINGERDOWN, 13, 0.75f, 0.75f);
    PushFinger(SDL_FINGERDOWN, 14, 0.1f, 0.1f);
    Pump();
    EXPECT_EQ(Touch(0).x, 240.0f);
    EXPECT_EQ(Touch(0).y, 160.0f);
    EXPECT_EQ(Touch(1).x, 120.0f);
    EXPECT_EQ(Touch(1).y, 240.0f);
    EXPECT_EQ(Touch(2).down, 1);
    EXPECT_EQ(GetTouchCount(), 4u);

    PushFinger(SDL_FINGERMOTION, 12, 0.5f, 0.0f);
    PushFinger(SDL_FINGERUP, 11, 0.5f, 0.5f);
    Pump();
    EXPECT_EQ(Touch(1).x, 240.0f);
    EXPECT_EQ(Touch(1).y, 320.0f);
    EXPECT_EQ(Touch(0).down, 0);
    EXPECT_EQ(Touch(1).down, 1);
}

// An application that is not active gets no touches: a press on the paused window (the mouse or
// a finger) asks for the focus and touches nothing, down or up; with the focus back, a press is
// a touch again.
TEST_F(KestSDLEventsTest, APressOnAPausedWindowIsNoTouch)
{
    KestTestLog log;
    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    ASSERT_EQ(m_Events->GetState(), KestSDLEvents::kStateInactive);
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    PushFinger(SDL_FINGERDOWN, 11, 0.5f, 0.5f);
    Pump();
    EXPECT_EQ(GetTouchCount(), 0u);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(Touch(slot).down, 0) << "slot " << slot;
    EXPECT_TRUE(log.Contains("A press on the paused window is not a touch"));
    PushMouse(SDL_MOUSEMOTION, 50, 60);
    PushMouse(SDL_MOUSEBUTTONUP, 50, 60);
    PushFinger(SDL_FINGERMOTION, 11, 0.6f, 0.6f);
    PushFinger(SDL_FINGERUP, 11, 0.6f, 0.6f);
    Pump();
    EXPECT_EQ(GetTouchCount(), 0u);
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateInactive);

    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushMouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    Pump();
    EXPECT_EQ(m_Events->GetState(), KestSDLEvents::kStateActive);
    EXPECT_EQ(Touch(0).down, 1);
    EXPECT_EQ(Touch(0).x, 10.0f);
    EXPECT_EQ(Touch(0).y, 300.0f);
}

// A window that loses the focus shows at once that the game is paused: its last picture dimmed,
// a "Paused" sign in its middle; the picture comes back whole with the focus.
TEST_F(KestSDLEventsTest, APausedWindowShowsItsLastPictureDimmedUnderAPausedSign)
{
    EAGLView* view = m_Delegate->GetGLView();
    view->SetKeepPicture(true);
    view->SetCaptureFrames(true);
    view->DrawView();
    std::vector<unsigned char> playing, paused;
    int width = 0, height = 0;
    ASSERT_TRUE(view->GetCapturedFrame(playing, &width, &height));
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 320);

    PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    ASSERT_TRUE(view->GetCapturedFrame(paused, &width, &height));
    ASSERT_EQ(paused.size(), playing.size());
    // Outside the middle (the sign is at most two fifths wide and a quarter high): the picture
    // dimmed, pixel for pixel. Inside: the sign's light letters and edge on its dark box.
    int wrong = 0, light = 0, dark = 0, middle = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4u;
            const bool inMiddle = std::abs(2 * x - width) < width * 2 / 5 && std::abs(2 * y - height) < height / 4;
            if (inMiddle)
            {
                ++middle;
                light += paused[at] >= 190 ? 1 : 0;
                dark += paused[at] >= 30 && paused[at] <= 50 ? 1 : 0;
                continue;
            }
            for (int c = 0; c < 3; ++c)
                wrong += std::abs(int(paused[at + c]) - int(playing[at + c] * kPausedPictureBrightness + 0.5f)) > 2;
        }
    EXPECT_EQ(wrong, 0) << "the picture around the sign is not the last one dimmed";
    EXPECT_GT(light, middle / 20) << "no light letters in the middle";
    EXPECT_GT(dark, middle / 10) << "no dark box in the middle";

    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    view->DrawView();
    std::vector<unsigned char> back;
    ASSERT_TRUE(view->GetCapturedFrame(back, &width, &height));
    EXPECT_EQ(back, playing) << "the game's own picture did not come back with the focus";
}

TEST_F(KestSDLEventsTest, ArrowKeysTiltTheDevice)
{
    Vector3 flat = m_Events->GetTilt();
    EXPECT_FLOAT_EQ(flat.x, 0.0f);
    EXPECT_FLOAT_EQ(flat.y, 0.0f);
    EXPECT_FLOAT_EQ(flat.z, -1.0f);

    PushKey(SDL_KEYDOWN, SDLK_RIGHT);
    Pump();
    Vector3 right = m_Events->GetTilt();
    EXPECT_FLOAT_EQ(right.x, 0.0f);
    EXPECT_FLOAT_EQ(right.y, -KestSDLEvents::kKeyTilt);
    EXPECT_NEAR(std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z), 1.0f, 1e-6);

    PushKey(SDL_KEYDOWN, SDLK_UP);
    PushKey(SDL_KEYUP, SDLK_RIGHT);
    Pump();
    Vector3 up = m_Events->GetTilt();
    EXPECT_FLOAT_EQ(up.x, KestSDLEvents::kKeyTilt);
    EXPECT_FLOAT_EQ(up.y, 0.0f);

    // The delegate passes samples on to the engine's accelerometer filter.
    m_Delegate->Accelerometer(up.x, up.y, up.z);
    EXPECT_FLOAT_EQ(m_Engine->GetOrientationTracker().GetFiltered(0).x, KestSDLEvents::kKeyTilt);
}
TEST_F(KestSDLEventsTest, F1AndBackquoteOpenAndCloseTheDebugMenuOnTheEngine)
{
    KestDebugMenuGroup& root = m_Engine->GetDebugMenu()->GetRoot();
    EXPECT_FALSE(root.IsExpanded());

    PushKey(SDL_KEYDOWN, SDLK_F1);
    Pump();
    EXPECT_TRUE(root.IsExpanded());
    EXPECT_EQ(static_cast<KestNode*>(m_Engine), root.GetNode());
    // The engine's own properties ("Draw FPS", the graph, ...) are its items.
    ASSERT_GT(root.GetItemCount(), 1u);
    // One row each, downwards from the menu's top-left corner.
    const float labelY = root.GetLabel().GetPosition()[1];
    const float firstY = root.GetItem(0)->GetText().GetPosition()[1];
    const float secondY = root.GetItem(1)->GetText().GetPosition()[1];
    EXPECT_LT(firstY, labelY);
    EXPECT_LT(secondY, firstY);
    EXPECT_FLOAT_EQ(labelY - firstY, firstY - secondY);

    // A held key repeats: that does not close it again.
    SDL_Event repeat;
    SDL_zero(repeat);
    repeat.type = SDL_KEYDOWN;
    repeat.key.keysym.sym = SDLK_F1;
    repeat.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&repeat), 1);
    PushKey(SDL_KEYUP, SDLK_F1);
    Pump();
    EXPECT_TRUE(root.IsExpanded());

    PushKey(SDL_KEYDOWN, SDLK_BACKQUOTE);
    Pump();
    EXPECT_FALSE(root.IsExpanded());
    PushKey(SDL_KEYDOWN, SDLK_BACKQUOTE);
    Pump();
    EXPECT_TRUE(root.IsExpanded());
}

} // namespace
