#pragma once
// The video-advertising service on Linux: no advertisement is ever ready unless a test says
// so; showing one records it in the service log. The completion (reward key, skipped) is a
// callback the test makes. Main thread.

#include <set>
#include <string>

class PlatformVideoAds
{
public:
    void SetReady(const std::string& zone, bool ready);
    bool IsReady(const std::string& zone) const { return m_Ready.count(zone) != 0; }
    /// Shows the zone's advertisement when it is ready; false otherwise.
    bool Show(const std::string& zone);
    int GetShownCount() const { return m_Shown; }
    void Reset();

private:
    std::set<std::string> m_Ready;
    int m_Shown = 0;
};

PlatformVideoAds& GetPlatformVideoAds();
