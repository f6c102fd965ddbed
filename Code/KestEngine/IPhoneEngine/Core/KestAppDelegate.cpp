/*
 * Drives the engine through the application's life. Launch starts the outside services, creates
 * the GL view, which starts the engine, and then schedules a software timer that the host polls
 * through FireTimerIfDue. A due timer leads to KestTick, which draws one frame and marks it in
 * m_bIsDrawing, so that pausing and backgrounding can wait for it. Orientation changes pass
 * through UpdateOrientation, which tells both engine and view, and the banner layout follows the
 * requested orientation.
 */
#include "KestEngine/IPhoneEngine/Core/KestAppDelegate.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneEngine.h"

#include "Platform/PlatformNotifications.h"

#include <time.h>  // Required for: clock_gettime, nanosleep [Now, WaitForFrameToFinish]

// ---------------------------------------------------------------------------
// [SECTION] KestAppDelegate
// ---------------------------------------------------------------------------

namespace
{
// Set at launch rather than in the constructor, and not owned.
KestAppDelegate* g_AppDelegate = nullptr;

/// The first allowed of these becomes the engine orientation at launch: landscape first.
const int kLaunchOrientationOrder[4] = {kOrientationLandscapeLeft, kOrientationLandscapeRight, kOrientationPortrait,
                                        kOrientationPortraitUpsideDown};
/// The first allowed of these replaces a status-bar orientation the flags do not allow.
const int kStatusBarFallbackOrder[4] = {kOrientationPortrait, kOrientationPortraitUpsideDown,
                                        kOrientationLandscapeLeft, kOrientationLandscapeRight};
} // namespace

KestAppDelegate* GetAppDelegate()
{
    return g_AppDelegate;
}

// Before launch there is no delegate, and all four flags answer 0, meaning that no orientation is
// allowed.
KestAppSupportedOrientations GetAppSupportedOrientations()
{
    if (!g_AppDelegate)
    {
        KestAppSupportedOrientations none = {0, 0, 0, 0};
        return none;
    }
    return g_AppDelegate->GetSupportedOrientations();
}

// Example: a 320 x 480 portrait frame becomes 480 x 320, while 480 x 320 stays as it is. The
// origin is copied unchanged.
KestViewFrame LandscapeViewFrame(const KestViewFrame& applicationFrame)
{
    KestViewFrame frame = applicationFrame;
    if (frame.height > frame.width)
    {
        frame.width = applicationFrame.height;
        frame.height = applicationFrame.width;
    }
    return frame;
}

// While this answers false, CreateADBannerView returns early, m_Banner stays null and the layout
// calls do nothing.
bool IsAdBannerAvailable()
{
    return false;
}

// The monotonic clock is not moved by changes to the wall-clock time, which would otherwise stall
// the frame timer or make it fire early. 5 s and 250000000 ns give 5.25.
double KestAppDelegate::Now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

KestAppDelegate::KestAppDelegate()
    : m_GLView(nullptr),
      m_ViewFrame{0, 0, 0, 0},
      m_bTimerScheduled(false),
      m_NextFire(0.0),
      m_AnimationInterval(kActiveInterval),
      m_bIsDrawing(false),
      m_Banner(nullptr),
      m_AdvertsEnabled(false),
      m_AdvertsVisible(false),
      m_AdvertsAtTop(false),
      m_RequestedOrientation(0),
      m_CurrentOrientation(0),
      m_ForceOrientationUpdate(false),
      m_LoggedOrientation(0),
      m_AppSupportedOrientations{0, 0, 0, 0},
      m_bCaptureFrames(false),
      m_bKeepPicture(false),
      m_bDrawFrames(true),
      m_GameCenter(nullptr),
      m_bHasLaunchNotification(false)
{
}

KestAppDelegate::~KestAppDelegate()
{
    // The timer stops before anything it could draw with is deleted. Game Center is closed before
    // its deletion, and the global pointer is cleared only if it still names this object's
    // instance.
    StopAnimation();
    GetDelegateFeaturedApp() = FeaturedApp();
    if (m_GameCenter)
    {
        m_GameCenter->Close();
        if (GetGameCenter() == m_GameCenter)
            SetGameCenter(nullptr);
        delete m_GameCenter;
        m_GameCenter = nullptr;
    }
    delete m_GLView;
    m_GLView = nullptr;
    DestroyADBannerView();
    if (g_AppDelegate == this)
        g_AppDelegate = nullptr;
}

bool KestAppDelegate::DidFinishLaunching(KestGLSurface* surface, const KestViewFrame& applicationFrame)
{
    // Published before the services and the view start, so GetAppDelegate already answers while
    // the launch is running.
    g_AppDelegate = this;

    // The outside services, before the engine starts: analytics ("GameStarted"), the featured
    // application (not valid), the content service's application open, push (registering
    // only when it was asked for before), badge and past notifications, measurement.
    m_Analytics.Launched();
    GetDelegateFeaturedApp() = FeaturedApp();
    ContentApplicationOpen();
    if (m_bHasLaunchNotification)
        ::SetLaunchRemoteNotification(m_LaunchNotification.c_str());
    ContentRegisterForPushNotifications(false);
    RenumberBadgesOfPendingNotifications();
    ClearPastLocalNotifications(double(time(nullptr)));
    ConfigureMeasurementServices();

    // Read before the view is made, so GetAppSupportedOrientations gives the real flags while the
    // engine starts.
    m_AppSupportedOrientations = ReadSupportedOrientations();
    m_AdvertsEnabled = false;
    m_AdvertsVisible = false;
    m_AdvertsAtTop = false;
    m_bIsDrawing = false;
    m_AllowedLandscapeRight = true;
    m_LoggedOrientation = 0;

    // The video service, then Game Center.
    StartVideoAdService();
    if (!m_GameCenter)
        m_GameCenter = new GameCenter();
    SetGameCenter(m_GameCenter);

    // Creating the view starts the engine and draws the first frame, before the timer runs.
    m_ViewFrame = LandscapeViewFrame(applicationFrame);
    // The three settings must be in place before InitWithFrame, which already draws a frame.
    // m_GLView is assigned only on success; after a failure the launch still completes with the
    // timer running, KestTick draws nothing and the function returns false.
    EAGLView* view = new EAGLView;
    view->SetCaptureFrames(m_bCaptureFrames);
    view->SetKeepPicture(m_bKeepPicture);
    view->SetDrawFrames(m_bDrawFrames);
    if (view->InitWithFrame(surface, m_ViewFrame.width, m_ViewFrame.height))
        m_GLView = view;
    else
    {
        KestLog(3, "The GL view could not be made (%d x %d)", m_ViewFrame.width, m_ViewFrame.height);
        delete view;
    }

    m_AnimationInterval = kActiveInterval;
    StartAnimation();

    // Both values become the first allowed entry: with portrait and landscape right allowed,
    // landscape right wins. If no flag is set both stay 0, and a later UpdateOrientation asks the
    // status bar instead.
    m_RequestedOrientation = 0;
    m_CurrentOrientation = 0;
    for (int orientation : kLaunchOrientationOrder)
    {
        if (IsOrientationAllowed(m_AppSupportedOrientations, orientation))
        {
            m_RequestedOrientation = orientation;
            m_CurrentOrientation = orientation;
            break;
        }
    }
    if (m_RequestedOrientation != 0)
    {
        m_ForceOrientationUpdate = true;
        UpdateOrientation();
    }
    // UpdateOrientation cleared the flag, so it is set again: the next call repeats the event and
    // the view's orientation even if nothing changed.
    m_ForceOrientationUpdate = true;
    return m_GLView != nullptr;
}

void KestAppDelegate::SetDrawFrames(bool draw)
{
    m_bDrawFrames = draw;
    if (m_GLView)
        m_GLView->SetDrawFrames(draw);
}

// Gives up after about 1000 sleeps of 1 ms, so a stuck frame cannot block the change of state for
// good. The count adds up requested sleep, so real time may run somewhat longer, and callers carry
// on either way.
void KestAppDelegate::WaitForFrameToFinish()
{
    float waited = 0.0f;
    while (m_bIsDrawing && waited < 1.0f)
    {
        KestLog(1, "%s", "-Waiting for m_bIsDrawing to become false");
        struct timespec step = {0, 1000000};
        nanosleep(&step, nullptr);
        waited += 0.001f;
    }
}

void KestAppDelegate::WillResignActive()
{
    KestLog(1, "%s", "applicationWillResignActive");
    // The running frame is given time to finish before the engine is paused. The timer is not
    // stopped here, only moved to the inactive interval.
    WaitForFrameToFinish();
    EngineSetPaused(1);
    SetAnimationInterval(kInactiveInterval);
    EndEventAnalyticsSession();
}

void KestAppDelegate::DidBecomeActive()
{
    EngineSetPaused(0);
    SetAnimationInterval(kActiveInterval);
    StartEventAnalyticsSession();
    RenumberBadgesOfPendingNotifications();
    ClearPastLocalNotifications(double(time(nullptr)));
}

void KestAppDelegate::DidEnterBackground()
{
    KestLog(1, "%s", "applicationDidEnterBackground - begin");
    // Stopping the timer first keeps it from starting a new frame while the current one is
    // awaited. With the timer off, the extra frame below has to be drawn by calling KestTick
    // directly.
    StopAnimation();
    WaitForFrameToFinish();
    EngineHandleAppEvent("DidEnterBackground");
    // The engine handles the message in one more frame before the application sleeps.
    KestTick();
    m_Analytics.DidEnterBackground();
    KestLog(1, "%s", "applicationDidEnterBackground - end");
}

void KestAppDelegate::WillEnterForeground()
{
    m_Analytics.WillEnterForeground();
    ContentApplicationOpen();
    // The first timed frame comes one interval later, so the event below is handed over before it.
    StartAnimation();
    EngineHandleAppEvent("WillEnterForeground");
}

void KestAppDelegate::WillTerminate()
{
    // The engine is not shut down here: the process ends.
    m_Analytics.WillTerminate();
}

void KestAppDelegate::DidReceiveMemoryWarning()
{
    EngineHandleAppEvent("LowMemory");
}

void KestAppDelegate::Accelerometer(double x, double y, double z)
{
    EngineAccelerometer(float(x), float(y), float(z));
}

void KestAppDelegate::StartAnimation()
{
    SetAnimationTimer(true);
}

void KestAppDelegate::StopAnimation()
{
    SetAnimationTimer(false);
}

void KestAppDelegate::SetAnimationTimer(bool schedule)
{
    m_bTimerScheduled = schedule;
    // The first firing is a full interval away, never immediate. The 0.0 is not used as a time,
    // because FireTimerIfDue checks m_bTimerScheduled first.
    m_NextFire = schedule ? Now() + m_AnimationInterval : 0.0;
}

void KestAppDelegate::SetAnimationInterval(double seconds)
{
    m_AnimationInterval = seconds;
    // A running timer is restarted so that the new interval counts from now. A stopped one only
    // remembers the value, so changing the interval never wakes a timer that the background stop
    // turned off.
    if (m_bTimerScheduled)
    {
        StopAnimation();
        StartAnimation();
    }
}

bool KestAppDelegate::FireTimerIfDue(double now)
{
    if (!m_bTimerScheduled || now < m_NextFire)
        return false;
    // A repeating timer that fell behind fires once and keeps its rhythm from now.
    m_NextFire += m_AnimationInterval;
    // Example with an interval of 0.1 and a firing due at 1.0: polled at 1.03, the next is 1.1 and
    // the rhythm holds; polled at 1.35, 1.1 is already past, so the next is 1.45 and the missed
    // firings are dropped.
    if (m_NextFire <= now)
        m_NextFire = now + m_AnimationInterval;
    // The next firing is settled before the frame runs, so a timer stopped or given a new interval
    // during the frame keeps that change.
    KestTick();
    return true;
}

void KestAppDelegate::KestTick()
{
    // The flag brackets the drawing for WaitForFrameToFinish and is set even when there is no
    // view.
    m_bIsDrawing = true;
    if (m_GLView)
        m_GLView->DrawView();
    m_bIsDrawing = false;
}

bool KestAppDelegate::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    KestLog(1, "KestAppDelegate: asked to rotate to interface orientation %d", interfaceOrientation);
    // The answer depends on the value 3 alone; the supported-orientation flags are not consulted.
    return interfaceOrientation == 3;
}

void KestAppDelegate::UpdateOrientation()
{
    // Zero means not yet chosen. The status bar then decides, and an orientation the flags forbid
    // is replaced by the first allowed fallback, portrait first. If none is allowed, the status
    // bar's value is kept.
    if (m_RequestedOrientation == 0 || m_CurrentOrientation == 0)
    {
        m_RequestedOrientation = GetStatusBarOrientation();
        const KestAppSupportedOrientations& flags = m_AppSupportedOrientations;
        bool known =
            m_RequestedOrientation >= kOrientationPortrait && m_RequestedOrientation <= kOrientationLandscapeRight;
        if (known && !IsOrientationAllowed(flags, m_RequestedOrientation))
        {
            for (int orientation : kStatusBarFallbackOrder)
            {
                if (IsOrientationAllowed(flags, orientation))
                {
                    m_RequestedOrientation = orientation;
                    break;
                }
            }
        }
        // Forced, because the value just read may equal the current one and would otherwise be
        // dropped by the check below.
        m_ForceOrientationUpdate = true;
    }
    if (!m_ForceOrientationUpdate && m_RequestedOrientation == m_CurrentOrientation)
        return;

    static const char* const kLogNames[5] = {nullptr, "OrientationChangedToPortrait",
                                             "OrientationChangedToPortraitUpsideDown",
                                             "UIDeviceOrientationLandscapeLeft", "UIDeviceOrientationLandscapeRight"};
    static const char* const kEventNames[5] = {nullptr, "OrientationChangedToPortrait",
                                               "OrientationChangedToPortraitUpsideDown",
                                               "OrientationChangedToLandscapeLeft",
                                               "OrientationChangedToLandscapeRight"};
    // The range check also keeps the index inside the two name tables and off their null first
    // entry. A value outside it sends no event but is still stored as current and passed to the
    // view.
    if (m_RequestedOrientation >= kOrientationPortrait && m_RequestedOrientation <= kOrientationLandscapeRight)
    {
        // A forced update sends the event again (the engine's start resets its graphics
        // orientation), but the line is only written when the orientation changes.
        if (m_RequestedOrientation != m_LoggedOrientation)
            KestLog(1, "Setting Kest Orientation to : %s", kLogNames[m_RequestedOrientation]);
        m_LoggedOrientation = m_RequestedOrientation;
        EngineHandleAppEvent(kEventNames[m_RequestedOrientation]);
    }
    m_CurrentOrientation = m_RequestedOrientation;
    if (m_GLView)
        m_GLView->SetOrientation(m_RequestedOrientation);
    m_ForceOrientationUpdate = false;
}

// ---------------------------------------------------------------------------
// [SECTION] Banner
// ---------------------------------------------------------------------------

void KestAppDelegate::AdvertsEnable(bool enable)
{
    // Repeating the same state does nothing, so an existing banner is neither rebuilt nor deleted.
    if (enable == m_AdvertsEnabled)
        return;
    m_AdvertsEnabled = enable;
    if (enable)
        CreateADBannerView();
    else
        DestroyADBannerView();
}

void KestAppDelegate::AdvertsShow(bool show)
{
    // The wish is stored even without a banner; CreateADBannerView lays a new one out with the
    // stored values.
    m_AdvertsVisible = show;
    if (m_Banner)
        LayoutForCurrentOrientation(true);
}

void KestAppDelegate::AdvertsPositionToTop(bool top)
{
    m_AdvertsAtTop = top;
    if (m_Banner)
        LayoutForCurrentOrientation(true);
}

void KestAppDelegate::CreateADBannerView()
{
    if (!IsAdBannerAvailable() || m_Banner)
        return;
    m_Banner = new KestBannerView{false, 0.0f, 0.0f, 0.0f, 0.0f};
    LayoutForCurrentOrientation(false);
}

void KestAppDelegate::DestroyADBannerView()
{
    delete m_Banner;
    // Reset to null so that a later creation is not refused as a duplicate and a second destroy is
    // harmless.
    m_Banner = nullptr;
}

void KestAppDelegate::LayoutForCurrentOrientation(bool animated)
{
    (void)animated;  // no animation without a banner view to move
    if (!m_Banner)
        return;
    // Every orientation other than landscape left, portrait included, takes the 270 degree branch.
    if (m_RequestedOrientation == kOrientationLandscapeLeft)
    {
        KestLog(1, "%s", "Rotating banner to 90 degrees");
        m_Banner->rotationDegrees = 90.0f;
    }
    else
    {
        KestLog(1, "%s", "Rotating banner to 270 degrees");
        m_Banner->rotationDegrees = 270.0f;
    }
    ComputeBannerCentre(m_RequestedOrientation, m_AdvertsAtTop, m_AdvertsVisible, m_Banner->bannerLoaded,
                        m_Banner->boundsHeight, float(m_ViewFrame.width), float(m_ViewFrame.height),
                        &m_Banner->centreX, &m_Banner->centreY);
}

// The banner lies rotated along a vertical edge, so its height extends along x. In a 480 x 320
// window with height 32, h is 16: at the right edge the centre is x 464 when shown and 496 when
// hidden, at the left edge 16 or -16, with y at 160. Hidden places it just outside the window.
void ComputeBannerCentre(int requestedOrientation, bool atTop, bool visible, bool loaded, float bannerHeight,
                         float windowWidth, float windowHeight, float* centreX, float* centreY)
{
    float h = bannerHeight * 0.5f;
    bool shown = visible && loaded;
    // The top of the picture is the right edge in landscape left and the left edge in landscape
    // right, so the two cases mirror each other. Portrait orientations match neither and use the
    // left edge.
    bool rightEdge = (atTop && requestedOrientation == kOrientationLandscapeLeft) ||
                     (!atTop && requestedOrientation == kOrientationLandscapeRight);
    if (rightEdge)
        *centreX = shown ? windowWidth - h : windowWidth + h;
    else
        *centreX = shown ? h : -h;
    *centreY = windowHeight * 0.5f;
}
