#pragma once
// The application delegate: launch, frame timer, lifecycle, accelerometer, orientation
// and the banner.
//
// [SECTION] KestAppDelegate
// [SECTION] Banner layout
//
// The application loop (KestApplication.h) creates one delegate, calls its launch
// with the window's GL surface, then fires the frame timer when it is due and passes
// on what the window and the input report (focus = active, minimise = background).
// The delegate turns all of it into engine calls. Everything runs on the main thread.
//
// The outside services (analytics, measurement, content placements, push and local
// notifications, video advertising) and Game Center take their places in the launch
// and lifecycle steps when they arrive; until then those steps do nothing here.

#include "KestEngine/IPhoneEngine/Core/GameCenter.h"
#include "KestEngine/IPhoneEngine/Core/ServiceGlue.h"

#include <string>
#include "KestEngine/IPhoneEngine/Core/EAGLView.h"
#include "KestEngine/IPhoneEngine/Core/KestViewControllers.h"

// ---------------------------------------------------------------------------
// [SECTION] KestAppDelegate
// ---------------------------------------------------------------------------

/// A view frame in points.
struct KestViewFrame
{
    int x;
    int y;
    int width;
    int height;
};

/// The GL view's frame for an application frame: the longer side becomes the width
/// (a portrait frame turns landscape), at the same origin.
KestViewFrame LandscapeViewFrame(const KestViewFrame& applicationFrame);

/// The banner advertisement view's state, when a banner exists.
struct KestBannerView
{
    bool bannerLoaded;      ///< an advertisement is loaded
    float boundsHeight;     ///< the banner's height in points
    float centreX;
    float centreY;
    float rotationDegrees;  ///< 90 or 270: the banner lies along the window's side
};

/// The platform has a banner view class. Not on this platform.
bool IsAdBannerAvailable();

class KestAppDelegate : public IntelligentViewController
{
public:
    /// Frame timer periods.
    static constexpr double kActiveInterval = 1.0 / 120.0;
    static constexpr double kInactiveInterval = 2.0;
    /// The accelerometer's sampling period.
    static constexpr double kAccelerometerInterval = 0.05;

    KestAppDelegate();
    /// Stops the timer, releases the GL view and removes the banner.
    ~KestAppDelegate() override;

    // -- Lifecycle -------------------------------------------------------------
    /// The launch: stores the delegate pointer, reads the supported orientations,
    /// creates the GL view on the surface with the landscape frame for the application
    /// frame (which starts the engine and draws the first frame), starts the frame
    /// timer at 1/120 s and fixes the engine orientation. Answers whether the GL view
    /// could be made (the phone's launch answers NO whatever happened).
    bool DidFinishLaunching(KestGLSurface* surface, const KestViewFrame& applicationFrame);
    void WillResignActive();
    void DidBecomeActive();
    void DidEnterBackground();
    void WillEnterForeground();
    void WillTerminate();
    void DidReceiveMemoryWarning();
    /// One accelerometer sample in g.
    void Accelerometer(double x, double y, double z);

    // -- Frame timer -------------------------------------------------------------
    /// Schedules the repeating timer with the current period.
    void StartAnimation();
    /// Drops the timer.
    void StopAnimation();
    /// Replaces the timer: false drops it, true schedules a new one from now.
    void SetAnimationTimer(bool schedule);
    /// Stores the period; a running timer restarts with it at once.
    void SetAnimationInterval(double seconds);
    double GetAnimationInterval() const { return m_AnimationInterval; }
    bool IsAnimating() const { return m_bTimerScheduled; }
    /// When the timer will fire next (seconds on the monotonic clock); meaningless when stopped.
    double GetNextFireTime() const { return m_NextFire; }
    /// Fires the timer when it is due at now: one frame. True when a frame was drawn.
    bool FireTimerIfDue(double now);
    /// The timer's selector: marks drawing, draws one frame, clears the mark.
    void KestTick();
    bool IsDrawing() const { return m_bIsDrawing; }
    /// Seconds on the monotonic clock the timer runs by.
    static double Now();

    // -- Orientation -------------------------------------------------------------
    /// Before every frame: chooses the engine orientation when none is set and tells the
    /// engine and the GL view when it changed (or an update is forced).
    void UpdateOrientation();
    /// The delegate rotates to interface orientation 3 only.
    bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation) override;
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    int GetCurrentOrientation() const { return m_CurrentOrientation; }
    const KestAppSupportedOrientations& GetSupportedOrientations() const { return m_AppSupportedOrientations; }

    // -- Banner ------------------------------------------------------------------
    void AdvertsEnable(bool enable);
    void AdvertsShow(bool show);
    void AdvertsPositionToTop(bool top);
    void CreateADBannerView();
    void DestroyADBannerView();
    void LayoutForCurrentOrientation(bool animated);
    const KestBannerView* GetBanner() const { return m_Banner; }

    EAGLView* GetGLView() const { return m_GLView; }
    /// The GL view keeps every frame it draws from its creation on (for a screenshot).
    void SetCaptureFrames(bool capture) { m_bCaptureFrames = capture; }
    /// Whether the view made at launch keeps its last picture for a paused engine and for the
    /// window system's redraws (EAGLView::SetKeepPicture); set before DidFinishLaunching.
    void SetKeepPicture(bool keep) { m_bKeepPicture = keep; }
    /// Off: the frames run without being drawn (the view's and every later view's).
    void SetDrawFrames(bool draw);
    bool IsDrawingFrames() const { return m_bDrawFrames; }
    /// The view frame of the window, in points.
    const KestViewFrame& GetViewFrame() const { return m_ViewFrame; }

    /// The launch options' remote notification for the next launch (null: none).
    void SetLaunchRemoteNotification(const char* info)
    {
        m_bHasLaunchNotification = info != nullptr;
        m_LaunchNotification = info ? info : "";
    }
    GameCenter* GetGameCenterObject() const { return m_GameCenter; }
    Analytics* GetAnalytics() { return &m_Analytics; }

private:
    KestAppDelegate(const KestAppDelegate&) = delete;
    KestAppDelegate& operator=(const KestAppDelegate&) = delete;

    /// Waits (in 1 ms steps, about a second at most) for a frame in progress to finish.
    void WaitForFrameToFinish();

    EAGLView* m_GLView;
    KestViewFrame m_ViewFrame;
    bool m_bTimerScheduled;
    double m_NextFire;
    double m_AnimationInterval;
    bool m_bIsDrawing;
    KestBannerView* m_Banner;
    bool m_AdvertsEnabled;
    bool m_AdvertsVisible;
    bool m_AdvertsAtTop;
    int m_RequestedOrientation;
    int m_CurrentOrientation;
    bool m_ForceOrientationUpdate;
    int m_LoggedOrientation;  ///< the orientation the last "Setting Kest Orientation" line named
    KestAppSupportedOrientations m_AppSupportedOrientations;
    bool m_bCaptureFrames;
    bool m_bKeepPicture;
    bool m_bDrawFrames;
    Analytics m_Analytics;
    GameCenter* m_GameCenter;
    bool m_bHasLaunchNotification;
    std::string m_LaunchNotification;
};

/// The delegate, or null before its launch and after it is gone.
KestAppDelegate* GetAppDelegate();

// ---------------------------------------------------------------------------
// [SECTION] Banner layout
// ---------------------------------------------------------------------------

/// Where the banner's centre goes: along the right edge of the window (x near
/// windowWidth) when it sits at the top in orientation 3 or at the bottom in orientation
/// 4, else along the left edge; inside when visible and loaded, just outside otherwise.
void ComputeBannerCentre(int requestedOrientation, bool atTop, bool visible, bool loaded, float bannerHeight,
                         float windowWidth, float windowHeight, float* centreX, float* centreY);
