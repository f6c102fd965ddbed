/*
 * Keeps a map of placement states and an ordered list of calls, and neither affects the other. A
 * preload or request leaves the state as it was, so a placement changes state only through
 * SetPlacementState or Reset.
 */
#include "Platform/PlatformContentPlacements.h"

#include "KestEngine/Base/Misc/KestLog.h"

int PlatformContentPlacements::GetPlacementState(const char* placement)
{
    if (!placement)
        return kPlacementUnknown;
    // A find instead of operator[], so that asking about an unknown placement adds no entry to the
    // map.
    std::map<std::string, int>::const_iterator found = m_States.find(placement);
    return found == m_States.end() ? int(kPlacementUnknown) : found->second;
}

void PlatformContentPlacements::PreloadContent(const char* placement)
{
    if (!placement)
        return;
    m_Calls.push_back(std::string("preload:") + placement);
    KestLog(1, "Content placement preload: %s", placement);
}

void PlatformContentPlacements::RequestContent(const char* placement)
{
    if (!placement)
        return;
    m_Calls.push_back(std::string("request:") + placement);
    KestLog(1, "Content placement request: %s", placement);
}

void PlatformContentPlacements::SetPlacementState(const char* placement, int state)
{
    if (placement)
        m_States[placement] = state;
}

void PlatformContentPlacements::Reset()
{
    m_States.clear();
    m_Calls.clear();
}

PlatformContentPlacements& GetKestContentService()
{
    static PlatformContentPlacements s_Service;
    return s_Service;
}
