#pragma once
// Blocking HTTP HEAD and download for the online services, over libcurl.
// Both block the calling thread, each within its limits (HttpLimits: a connection time limit,
// a time limit for the whole request, a low-speed limit and a largest body), so no server can
// hold a request or fill the disk; the update-table downloader calls them on its own thread
// and can end them sooner with its stop flag.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

/// The limits every transfer runs under, from the service settings ("ServiceSettings.txt").
struct HttpLimits
{
    int64_t maxBodyBytes;        ///< HttpMaxDownloadBytes: a larger body ends the download
    long connectSeconds;         ///< HttpConnectSeconds: to have a connection
    long requestSeconds;         ///< HttpRequestSeconds: the whole request (HEAD: at most 20 s)
    long lowSpeedBytes;          ///< HttpLowSpeedBytesPerSecond, for
    long lowSpeedSeconds;        ///< HttpLowSpeedSeconds: slower than that for this long ends it
};

/// The limits the settings give now (a setting that is no sane number keeps its default, logged).
HttpLimits GetHttpLimits();
/// The longest a HEAD request takes: its own 20 s, or the request limit when that is shorter.
long GetHttpHeadSeconds(const HttpLimits& limits);

/// Sends a HEAD request. On a transport error answers 0 and touches neither output.
/// Otherwise stores the status (when outStatus is given) and, when the response carries
/// header fields, puts the "Last-Modified" value into outBuffer (capacity bytes, NUL
/// included; cut to fit), or an empty text when the response has none, and answers 1.
/// A stop flag (may be null) that, once set, ends the request within about a second.
int HttpHead(const char* url, int* outStatus, char* outBuffer, size_t capacity,
             const std::atomic<bool>* stop = nullptr);

/// Downloads the URL into the file resolved by the main file system at the location.
/// 1 only for status 200 with the whole, non-empty body written; otherwise 0 (the reason
/// logged) and no file is left. stop as for HttpHead.
int HttpDownload(const char* url, const char* fileName, FileLocation location,
                 const std::atomic<bool>* stop = nullptr);

/// Downloads the URL into the path as given; same rule as HttpDownload.
int HttpDownloadToPath(const char* url, const char* path, const std::atomic<bool>* stop = nullptr);

/// The success rule of a download: the transfer ended without error, the status is 200,
/// the file took every byte, the body is not empty and is as long as announced
/// (expectedBytes < 0: not announced).
bool HttpDownloadComplete(bool transferOk, long status, int64_t expectedBytes, int64_t receivedBytes,
                          bool fileWritten);
