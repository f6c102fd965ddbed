#pragma once
// The update-table downloader of the phone build ('iosm'): its HEAD request and download are
// the platform's HTTP client (Code/Platform/PlatformHttp, libcurl); checking is always allowed
// and the check hooks do nothing.

#include "KestEngine/Base/Online/UpdateTableDownloader.h"

class IPhoneOnlineService : public UpdateTableDownloader
{
public:
    /// The worker stops before this object's Head and Download go.
    ~IPhoneOnlineService() override { StopWorker(); }
    const TypeId* GetType() const override;
    bool CanCheck(const char* who) override
    {
        (void)who;
        return true;
    }
    /// A HEAD request with a 20 s time-out (shorter when the HTTP limits say so): 1 with the
    /// status (and the "Last-Modified" text) when the server answered, 0 on a transport error
    /// or when the worker is stopping.
    bool Head(const char* url, int* outStatus, char* outBuffer, size_t capacity) override;
    /// A synchronous GET into the file at the location, within the HTTP limits; true only for
    /// status 200 and a complete, non-empty body. Ends within about a second once the worker
    /// is stopping.
    bool Download(const char* url, const char* fileName, int32_t location) override;
    void OnFileChecked() override {}
    void OnPassFinished() override {}
};
