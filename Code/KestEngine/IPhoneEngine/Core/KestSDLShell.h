#pragma once
// The desktop stand-ins for the phone's window, screen and input, on SDL2.
//
// [SECTION] KestSDLWindowSurface: the window and its OpenGL ES 1.1 context
// [SECTION] KestSDLEvents: window and input events as the phone would report them
//
// What stands in for what:
//   window focus lost / gained     -> the application resigns / becomes active; a window
//                                     under the pointer that X gives the keys to (its focus
//                                     follows the pointer, PointerRoot) counts as focused,
//                                     and the focus a window manager offers is taken
//   a press on a paused window     -> no touch (an application that is not active gets
//                                     none): the window asks for the focus
//   window minimised / restored    -> the application enters the background / foreground
//   low-memory notice of the OS    -> memory warning
//   left mouse button              -> one touch (a new touch id per press)
//   touch-screen fingers           -> touches (a new touch id per finger press)
//   arrow keys, game-pad left stick-> the accelerometer (device tilted, 20 samples a second)
//   window closed or destroyed     -> the application loop ends
// Window positions are turned into the view points the phone would report, so the
// GL view's orientation fix-up gives the engine's touch pixels.
//
// The window may be given any size (window managers that tile, the player's own resizing):
// the game draws at its own size into a buffer of the window's, which each present shows
// scaled to fill the window at the game's aspect, centred, with black bars beside or above
// it. Touches go through the same scaling.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

union SDL_Event;
struct SDL_Window;
typedef struct _SDL_GameController SDL_GameController;

class KestAppDelegate;

// ---------------------------------------------------------------------------
// [SECTION] KestSDLWindowSurface
// ---------------------------------------------------------------------------

/// Where a picture of pictureWidth x pictureHeight goes in a window of windowWidth x
/// windowHeight (any unit, the same for both): as large as fits at the picture's aspect,
/// centred; x and y from the window's corner. Empty (all 0) for an empty window or picture.
struct KestPictureRect
{
    int x;
    int y;
    int width;
    int height;
};
KestPictureRect KestFitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

/// The point of the picture (in its own units, from its top-left corner) under a window point
/// (from the window's top-left corner), for the picture fitted as KestFitPicture places it.
/// False when the point lies in the bars beside the picture (the point is then clamped to the
/// picture's nearest edge).
bool KestWindowPointToPicture(float windowX, float windowY, int windowWidth, int windowHeight, int pictureWidth,
                              int pictureHeight, float* pictureX, float* pictureY);

/// A desktop window with an OpenGL ES 1.1 context (RGB8, vertical sync when the driver
/// allows). The game draws into a framebuffer object of the window's size at its opening
/// (16-bit depth); Present shows it scaled into the window as it is now and swaps. The
/// window may be resized to anything. SDL's video subsystem must be running.
///
/// Present holds the frame rate to the display's refresh (60 Hz when SDL does not know it)
/// where the buffer swap returns without waiting for the display (software GL, Xvfb, some
/// virtual machines): it measures the time since the last frame ended, the swap's wait
/// included, and sleeps only what is left of the refresh period. A swap that waits leaves
/// nothing to sleep. The engine's clock reads real time, so the game runs at its pace at
/// any frame rate.
class KestSDLWindowSurface : public KestGLSurface
{
public:
    explicit KestSDLWindowSurface(const char* title);
    ~KestSDLWindowSurface() override;

    /// Opens the window of width x height points and its context.
    bool CreateContext(int width, int height) override;
    /// Makes the context current with the game's framebuffer bound.
    bool MakeCurrent() override;
    /// Destroys the context and the window.
    void ReleaseContext() override;
    /// The game's framebuffer object (0 where the driver has none: the game then draws into
    /// the window itself, which keeps its size).
    unsigned int GetFramebuffer() override { return m_Framebuffer; }
    /// The game's picture in pixels: the window's drawable at its opening.
    void GetDrawableSize(int* width, int* height) override;
    float GetContentScale() override;
    /// Shows the game's picture fitted into the window, black around it, swaps the buffers
    /// and holds the frame rate to the display's.
    void Present() override;

    SDL_Window* GetWindow() const { return m_Window; }
    /// SDL's id of the window, 0 while there is none.
    uint32_t GetWindowId() const;

private:
    bool CreatePictureFramebuffer();
    void ReleasePictureFramebuffer();
    /// Draws the game's picture fitted into the window's own framebuffer.
    void ShowPicture();
    /// Sleeps what is left of the refresh period since the last frame ended.
    void HoldFrameRate();

    std::string m_Title;
    SDL_Window* m_Window;
    void* m_Context;
    unsigned int m_Framebuffer;
    unsigned int m_PictureTexture;
    unsigned int m_DepthRenderbuffer;
    int m_PictureWidth;
    int m_PictureHeight;
    int m_PictureTextureSide;
    bool m_bFrameCap;
    double m_FramePeriod;
    double m_LastFrameEnd;
};

/// Starts SDL's video subsystem (and game pads, best effort); false when there is no
/// usable display (logged).
bool KestStartSDLVideo();
/// Stops what KestStartSDLVideo started.
void KestStopSDLVideo();
/// True once the window was destroyed from outside (not closed by a close request) since
/// KestStartSDLVideo; the events then end the application.
bool KestSDLWindowLost();
/// Shows the text in a small window of its own with an OK button and waits until the player
/// closes it. Needs no GL and no running SDL video; false (logged) when no window could be
/// shown, as without a reachable display.
bool KestShowNoticeWindow(const char* title, const char* text);

// ---------------------------------------------------------------------------
// [SECTION] KestSDLEvents
// ---------------------------------------------------------------------------

/// Opens the engine's debug menu on the engine's own properties, or closes it; answers
/// whether it is open now (false without an engine or menu). F1 and the backquote key
/// call it in a window.
bool KestToggleDebugMenu();

/// Turns SDL events into the delegate's lifecycle calls, the GL view's touches and
/// accelerometer samples.
class KestSDLEvents
{
public:
    /// Lifecycle state as the phone knows it.
    enum AppState
    {
        kStateActive = 0,
        kStateInactive = 1,
        kStateBackground = 2,
    };

    /// Tilt in g that one arrow key (or a full stick) gives.
    static constexpr float kKeyTilt = 0.5f;
    /// Seconds a new window is given to receive the focus before the game counts it unfocused.
    static constexpr double kStartFocusGrace = 0.5;

    /// windowId: SDL's id of the window whose events count (0: any window). When it names an
    /// open window, its size is read, and a window still without the input focus half a second
    /// on (kStartFocusGrace) pauses the game as a focus lost does.
    KestSDLEvents(KestAppDelegate* delegate, uint32_t windowId);
    ~KestSDLEvents();

    /// Waits up to the timeout for an event, then handles every pending one.
    /// False once the application is to end.
    bool Pump(double timeoutSeconds);
    /// Handles one event; false when it asks the application to end.
    bool HandleEvent(const SDL_Event& event);

    /// The accelerometer reading the keys and the game pad give now: the device lying
    /// flat (0, 0, -1) tilted by them, 1 g long.
    Vector3 GetTilt() const;
    AppState GetState() const { return m_State; }
    bool IsQuitRequested() const { return m_bQuit; }

private:
    /// The window's own events: focus, size, minimised, shown again, closed, uncovered.
    void HandleWindowEvent(const SDL_Event& event);
    /// X's own events: the window destroyed from outside, X's focus following the pointer.
    void HandleSystemEvent(const SDL_Event& event);
    /// The left button as one touch.
    void HandleMouse(const SDL_Event& event);
    /// Touch-screen fingers as touches.
    void HandleFinger(const SDL_Event& event);
    /// Arrow keys tilt; F1 and the backquote open the debug menu.
    void HandleKey(const SDL_Event& event);
    /// A game pad plugged in or out; its left stick tilts.
    void HandleController(const SDL_Event& event);

    void OnFocusLost();
    void OnFocusGained();
    void OnMinimised();
    void OnRestored();
    /// True while X gives the keys to the window under the pointer (its focus is PointerRoot)
    /// and the pointer is in the game's window: the window has the keys without SDL's focus.
    bool PointerHasKeys() const;
    /// True while X's focus is set on the window itself.
    bool FocusSetOnWindow() const;
    /// Counts the window focused (or no longer) as the pointer and X's focus now say, where the
    /// focus follows the pointer.
    void FollowPointerFocus();
    /// True when a press may touch the game: it is active. A press on a paused window asks for
    /// the focus instead (the game comes back when the window has it).
    bool TakesPress();
    /// The paused game's kept picture, dimmed and marked as paused, shown now.
    void ShowPausedPicture();

    /// Touch events in window points for a touch id.
    void TouchBegan(const std::string& id, float windowX, float windowY);
    void TouchMoved(const std::string& id, float windowX, float windowY);
    void TouchEnded(const std::string& id);
    /// A fresh touch id: every platform touch gets its own, never reused.
    std::string NewTouchId();
    /// Window points of a finger's normalised position.
    void FingerToWindow(float nx, float ny, float* windowX, float* windowY) const;
    /// The game's points under window points (see KestWindowPointToPicture); false in the bars.
    bool WindowToGame(float windowX, float windowY, float* gameX, float* gameY) const;
    /// The window's size in points: the game's view frame until the window says otherwise.
    void GetWindowSize(int* width, int* height) const;

    KestAppDelegate* m_Delegate;
    uint32_t m_WindowId;
    AppState m_State;
    bool m_bQuit;
    uint32_t m_NextTouch;
    std::string m_MouseTouch;  // empty while the button is up
    std::map<std::pair<int64_t, int64_t>, std::string> m_Fingers;  // (device, finger) -> touch id
    bool m_Keys[4];  // left, right, up, down
    float m_StickX;
    float m_StickY;
    SDL_GameController* m_Controller;
    int m_WindowWidth;  // 0 until the window reports its size
    int m_WindowHeight;
    double m_StartFocusCheck;  // when to see whether the new window got the focus (0: done)
    bool m_bPointerFocus;      // counted focused as the window under the pointer, not by SDL
};
