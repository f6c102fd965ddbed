#include "KestEngine/IPhoneEngine/Core/IPhoneOnlineService.h"

#include "Platform/PlatformHttp.h"

const TypeId* IPhoneOnlineService::GetType() const
{
    static const TypeId s_Type('i', 'o', 's', 'm');
    return &s_Type;
}

bool IPhoneOnlineService::Head(const char* url, int* outStatus, char* outBuffer, size_t capacity)
{
    // The buffer is emptied first, so a missing header never leaves an earlier date behind.
    if (outBuffer && capacity)
        outBuffer[0] = '\0';
    return HttpHead(url, outStatus, outBuffer, capacity, GetStopFlag()) == 1;
}

bool IPhoneOnlineService::Download(const char* url, const char* fileName, int32_t location)
{
    return HttpDownload(url, fileName, FileLocation(location), GetStopFlag()) == 1;
}
