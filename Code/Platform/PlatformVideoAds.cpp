/*
 * Keeps the set of zones ready to show and counts the shows made.
 */
#include "Platform/PlatformVideoAds.h"

#include "Platform/ServiceLog.h"

void PlatformVideoAds::SetReady(const std::string& zone, bool ready)
{
    if (ready)
        m_Ready.insert(zone);
    else
        m_Ready.erase(zone);
}

bool PlatformVideoAds::Show(const std::string& zone)
{
    if (!IsReady(zone))
        return false;
    // Showing uses up the readiness: a second Show returns false until SetReady marks the zone
    // again.
    m_Ready.erase(zone);
    ++m_Shown;
    GetServiceLog().Write("Video advertisement shown in zone \"%s\"", zone.c_str());
    return true;
}

void PlatformVideoAds::Reset()
{
    m_Ready.clear();
    m_Shown = 0;
}

PlatformVideoAds& GetPlatformVideoAds()
{
    static PlatformVideoAds s_Ads;
    return s_Ads;
}
