#pragma once
// The desktop stand-ins for the phone's window, screen and input, on SDL2.
//
// [SECTION] KestSDLWindowSurface: the window and its OpenGL ES 1.1 context
// [SECTION] KestSDLEvents: window and input events as the phone would report them
//
// What stands in for what:
//   window focus lost / gained     -> the application resigns / becomes active
//   window minimised / restored    -> the application enters the background / foreground
//   low-memory notice of the OS    -> memory warning
//   left mouse button              -> one touch (a new touch id per press)
//   touch-screen fingers           -> touches (a new touch id per finger press)
//   arrow keys, game-pad left stick-> the accelerometer (device tilted, 20 samples a second)
//   window closed or destroyed     -> the application loop ends
// Window positions are turned into the view points the phone would report, so the
// GL view's orientation fix-up gives the engine's touch pixels.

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

/// A desktop window with an OpenGL ES 1.1 context (16-bit depth, RGB8, vertical sync
/// when the driver allows). SDL's video subsystem must be running.
class KestSDLWindowSurface : public KestGLSurface
{
public:
    explicit KestSDLWindowSurface(const char* title);
    ~KestSDLWindowSurface() override;

    /// Opens the window of width x height points and its context.
    bool CreateContext(int width, int height) override;
    bool MakeCurrent() override;
    /// Destroys the context and the window.
    void ReleaseContext() override;
    unsigned int GetFramebuffer() override { return 0; }
    void GetDrawableSize(int* width, int* height) override;
    float GetContentScale() override;
    /// Swaps the window's buffers.
    void Present() override;

    SDL_Window* GetWindow() const { return m_Window; }
    /// SDL's id of the window, 0 while there is none.
    uint32_t GetWindowId() const;

private:
    std::string m_Title;
    SDL_Window* m_Window;
    void* m_Context;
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

    /// windowId: SDL's id of the window whose events count (0: any window).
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
    void OnFocusLost();
    void OnFocusGained();
    void OnMinimised();
    void OnRestored();

    /// Touch events in window points for a touch id.
    void TouchBegan(const std::string& id, float windowX, float windowY);
    void TouchMoved(const std::string& id, float windowX, float windowY);
    void TouchEnded(const std::string& id);
    /// A fresh touch id: every platform touch gets its own, never reused.
    std::string NewTouchId();
    /// Window points of a finger's normalised position.
    void FingerToWindow(float nx, float ny, float* windowX, float* windowY) const;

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
};
