#pragma once
// The content-placement service as the framework's screens reach it on Linux: the engine's
// content-service base, recording what the game asks of it and answering each placement's
// state as the test or the platform glue sets it (-1 for a placement it has never heard of;
// 2 means ready to show). Preloads and requests are recorded at once. Main thread only.

#include "KestEngine/Base/Online/KestOnlineServices.h"

#include <map>
#include <string>
#include <vector>

/// The content-placement stand-in.
class PlatformContentPlacements : public KestContentService
{
public:
    /// The placement's state; -1 when none was set for it.
    int GetPlacementState(const char* placement) override;
    /// Asks the service to fetch the placement's content ahead of showing it (recorded).
    void PreloadContent(const char* placement);
    /// Asks the service to show the placement's content (recorded).
    void RequestContent(const char* placement);

    /// Sets the state the service answers for a placement (platform glue, tests).
    void SetPlacementState(const char* placement, int state);
    /// Every call, in order, as "preload:name" and "request:name".
    const std::vector<std::string>& GetCalls() const { return m_Calls; }
    /// Forgets states and calls (between tests).
    void Reset();

private:
    std::map<std::string, int> m_States;
    std::vector<std::string> m_Calls;
};

/// The process's content-placement stand-in.
PlatformContentPlacements& GetKestContentService();
