/*
 * Works out which orientations the application may take and answers rotation questions.
 * ReadSupportedOrientations turns a replaceable list of platform key strings into four flags, and
 * IsOrientationAllowed looks up one engine orientation in such flags. The view controllers do not
 * consult that list: one answers from its own public flags, the other two from a fixed number. The
 * key list and the status bar orientation are file-wide state without a lock.
 */
#include "KestEngine/IPhoneEngine/Core/KestViewControllers.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstring>

namespace
{
// The game ships landscape only, both ways.
const char* const kBuiltInOrientationKeys[] = {
    "UIInterfaceOrientationLandscapeRight",
    "UIInterfaceOrientationLandscapeLeft",
};

const char* const* g_OrientationKeys = kBuiltInOrientationKeys;
int g_OrientationKeyCount = 2;
int g_StatusBarOrientation = kOrientationLandscapeLeft;

void LogRotationQuestion(const char* who, int interfaceOrientation)
{
    KestLog(1, "%s: asked to rotate to interface orientation %d", who, interfaceOrientation);
}
} // namespace

bool IsOrientationAllowed(const KestAppSupportedOrientations& flags, int orientation)
{
    switch (orientation)
    {
    case kOrientationPortrait:
        return flags.Portrait != 0;
    case kOrientationPortraitUpsideDown:
        return flags.PortraitUpsideDown != 0;
    case kOrientationLandscapeLeft:
        return flags.LandscapeLeft != 0;
    case kOrientationLandscapeRight:
        return flags.LandscapeRight != 0;
    default:
        return false;
    }
}

KestAppSupportedOrientations ReadSupportedOrientations()
{
    // The list is walked afresh on each call, so a replaced list shows in the next result. Unknown
    // keys are passed over, duplicates change nothing, and an empty list leaves all four flags 0.
    KestAppSupportedOrientations flags = {0, 0, 0, 0};
    for (int i = 0; i < g_OrientationKeyCount; ++i)
    {
        const char* key = g_OrientationKeys[i];
        if (!key)
            continue;
        // Each key sets the flag named by its own words (the platform's value for
        // "...LandscapeLeft" is 4, but it allows engine orientation 3 here).
        if (std::strcmp(key, "UIInterfaceOrientationLandscapeLeft") == 0)
            flags.LandscapeLeft = 1;
        else if (std::strcmp(key, "UIInterfaceOrientationLandscapeRight") == 0)
            flags.LandscapeRight = 1;
        else if (std::strcmp(key, "UIInterfaceOrientationPortrait") == 0)
            flags.Portrait = 1;
        else if (std::strcmp(key, "UIInterfaceOrientationPortraitUpsideDown") == 0)
            flags.PortraitUpsideDown = 1;
    }
    return flags;
}

void SetInformationListOrientations(const char* const* keys, int count)
{
    if (!keys || count < 0)
    {
        g_OrientationKeys = kBuiltInOrientationKeys;
        g_OrientationKeyCount = 2;
        return;
    }
    // Only the pointer is kept, so the array must outlive its use just as the strings must. A
    // count of 0 with a non-null array is a valid empty list and does not bring back the built-in
    // one.
    g_OrientationKeys = keys;
    g_OrientationKeyCount = count;
}

int GetStatusBarOrientation()
{
    return g_StatusBarOrientation;
}

void SetStatusBarOrientation(int orientation)
{
    g_StatusBarOrientation = orientation;
}

IntelligentViewController::IntelligentViewController()
    : m_AllowedLandscapeLeft(false), m_AllowedLandscapeRight(false), m_AllowedPortrait(false),
      m_AllowedPortraitUpsideDown(false)
{
}

bool IntelligentViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    LogRotationQuestion("IntelligentViewController", interfaceOrientation);
    switch (interfaceOrientation)
    {
    // The landscape flags here carry the interface names: 3 is answered by
    // m_AllowedLandscapeRight, whereas IsOrientationAllowed answers 3 from flags.LandscapeLeft.
    // Copying flags across by name would therefore swap the two landscape directions.
    case 1:
        return m_AllowedPortrait;
    case 2:
        return m_AllowedPortraitUpsideDown;
    case 3:
        return m_AllowedLandscapeRight;
    case 4:
        return m_AllowedLandscapeLeft;
    default:
        return false;
    }
}

bool LandscapeRightViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    LogRotationQuestion("LandscapeRightViewController", interfaceOrientation);
    return interfaceOrientation == 3;
}

bool PortraitViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    LogRotationQuestion("PortraitViewController", interfaceOrientation);
    return interfaceOrientation == 1;
}
