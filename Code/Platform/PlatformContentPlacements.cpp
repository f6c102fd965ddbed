#include "Platform/KestContentService.h"

#include "KestEngine/Base/Misc/KestLog.h"

int KestContentService::GetPlacementState(const char* placement) const
{
    if (!placement)
        return kPlacementUnknown;
    std::map<std::string, int>::const_iterator found = m_States.find(placement);
    return found == m_States.end() ? int(kPlacementUnknown) : found->second;
}

void KestContentService::PreloadContent(const char* placement)
{
    if (!placement)
        return;
    m_Calls.push_back(std::string("preload:") + placement);
    KestLog(1, "Content placement preload: %s", placement);
}

void KestContentService::RequestContent(const char* placement)
{
    if (!placement)
        return;
    m_Calls.push_back(std::string("request:") + placement);
    KestLog(1, "Content placement request: %s", placement);
}

void KestContentService::SetPlacementState(const char* placement, int state)
{
    if (placement)
        m_States[placement] = state;
}

void KestContentService::Reset()
{
    m_States.clear();
    m_Calls.clear();
}

KestContentService& GetKestContentService()
{
    static KestContentService s_Service;
    return s_Service;
}
