/*
 * Keeps content requests in a list whose positions serve as handles: AddRequest answers an index,
 * and MarkSent takes it to set that entry's sent flag. Entries are not removed singly, so an index
 * stays valid until Reset.
 */
#include "Platform/PlatformContentProvider.h"

#include "Platform/ServiceLog.h"

int PlatformContentProvider::AddRequest(const std::string& placement,
                                        const std::vector<std::pair<std::string, std::string> >& dimensions,
                                        bool preload)
{
    Request request;
    request.placement = placement;
    request.dimensions = dimensions;
    request.preload = preload;
    request.sent = !preload;
    m_Requests.push_back(request);
    GetServiceLog().Write("Content %s \"%s\" with %u dimensions", preload ? "preload" : "request", placement.c_str(),
                          unsigned(dimensions.size()));
    return int(m_Requests.size()) - 1;
}

void PlatformContentProvider::MarkSent(int index)
{
    // With two requests, 0 and 1 pass while -1 and 2 are ignored. The sign is tested first, as the
    // cast would turn -1 into a huge number.
    if (index >= 0 && size_t(index) < m_Requests.size())
    {
        m_Requests[size_t(index)].sent = true;
        GetServiceLog().Write("Content request \"%s\" sent", m_Requests[size_t(index)].placement.c_str());
    }
}

void PlatformContentProvider::Reset()
{
    m_Requests.clear();
    m_Registrations = 0;
    m_Token.clear();
    m_Handled.clear();
}

PlatformContentProvider& GetPlatformContentProvider()
{
    static PlatformContentProvider s_Provider;
    return s_Provider;
}
