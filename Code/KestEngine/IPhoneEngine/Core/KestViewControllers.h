#pragma once
// Orientation numbers, the supported orientations of the application, and the view
// controllers that answer the platform's rotation questions.
//
// Engine orientation numbers are the platform's status-bar (interface) orientation
// values, named after the way the device is held:
//   0 none (not chosen yet), 1 Portrait, 2 PortraitUpsideDown,
//   3 LandscapeLeft (interface landscape right: home button on the right),
//   4 LandscapeRight (interface landscape left: home button on the left).
// The graphics system numbers them LandscapeLeft 0, LandscapeRight 1, Portrait 2,
// PortraitUpsideDown 3.
//
// On Linux the window shows the picture as the player sees it and never rotates, so
// no one asks the view controllers anything; they answer as on the phone. The
// application's information list is a built-in list of orientation keys (landscape
// both ways, as the game ships) that a test may replace, and the status bar reports
// landscape right.

enum KestEngineOrientation
{
    kOrientationNone = 0,
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeLeft = 3,
    kOrientationLandscapeRight = 4,
};

/// The orientations the information list allows; each flag allows the engine
/// orientation of the same name.
struct KestAppSupportedOrientations
{
    int LandscapeLeft;
    int LandscapeRight;
    int Portrait;
    int PortraitUpsideDown;
};

/// Whether the flags allow an engine orientation 1-4 (false for anything else).
bool IsOrientationAllowed(const KestAppSupportedOrientations& flags, int orientation);

/// Walks the information list's "UISupportedInterfaceOrientations" keys into the flags.
KestAppSupportedOrientations ReadSupportedOrientations();
/// The delegate's flags; all 0 when there is no delegate.
KestAppSupportedOrientations GetAppSupportedOrientations();

/// Replaces the information list's orientation keys (null: the built-in list). The
/// strings must outlive their use.
void SetInformationListOrientations(const char* const* keys, int count);
/// The status bar's interface orientation.
int GetStatusBarOrientation();
void SetStatusBarOrientation(int orientation);

/// Supported-orientation masks as the platform reads them: one bit per interface orientation.
enum
{
    kInterfaceMaskPortrait = 1 << 1,
    kInterfaceMaskLandscapeRight = 1 << 3,
};

/// A view controller that may rotate to the orientations its flags allow.
class IntelligentViewController
{
public:
    IntelligentViewController();
    virtual ~IntelligentViewController() {}

    /// Interface orientation 1 with m_AllowedPortrait, 2 with m_AllowedPortraitUpsideDown,
    /// 3 with m_AllowedLandscapeRight, 4 with m_AllowedLandscapeLeft; never others.
    virtual bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation);
    virtual bool ShouldAutorotate() { return true; }
    /// Landscape right only.
    virtual int SupportedInterfaceOrientations() { return kInterfaceMaskLandscapeRight; }
    virtual int PreferredInterfaceOrientationForPresentation() { return kOrientationLandscapeLeft; }

    bool m_AllowedLandscapeLeft;
    bool m_AllowedLandscapeRight;
    bool m_AllowedPortrait;
    bool m_AllowedPortraitUpsideDown;
};

/// Rotates to landscape right (interface orientation 3) only.
class LandscapeRightViewController
{
public:
    virtual ~LandscapeRightViewController() {}
    virtual bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation);
    virtual bool ShouldAutorotate() { return true; }
    virtual int SupportedInterfaceOrientations() { return kInterfaceMaskLandscapeRight; }
    virtual int PreferredInterfaceOrientationForPresentation() { return kOrientationLandscapeLeft; }
};

/// Rotates to portrait (interface orientation 1) only.
class PortraitViewController
{
public:
    virtual ~PortraitViewController() {}
    virtual bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation);
    virtual bool ShouldAutorotate() { return true; }
    virtual int SupportedInterfaceOrientations() { return kInterfaceMaskPortrait; }
    virtual int PreferredInterfaceOrientationForPresentation() { return kOrientationPortrait; }
};
