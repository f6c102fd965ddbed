#pragma once
// Blocking HTTP HEAD and download for the online services, over libcurl.
// Both block the calling thread (HEAD up to its 20 s time-out, a download for
// the whole transfer); the update-table downloader calls them on its own thread.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <cstddef>
#include <cstdint>

/// Sends a HEAD request. On a transport error answers 0 and touches neither output.
/// Otherwise stores the status (when outStatus is given) and, when the response carries
/// header fields, puts the "Last-Modified" value into outBuffer (capacity bytes, NUL
/// included; cut to fit), or an empty text when the response has none, and answers 1.
int HttpHead(const char* url, int* outStatus, char* outBuffer, size_t capacity);

/// Downloads the URL into the file resolved by the main file system at the location.
/// 1 only for status 200 with the whole body written; otherwise 0 and no file is left.
int HttpDownload(const char* url, const char* fileName, FileLocation location);

/// Downloads the URL into the path as given; same rule as HttpDownload.
int HttpDownloadToPath(const char* url, const char* path);

/// The success rule of a download: the transfer ended without error, the status is 200,
/// the file took every byte, and the body is as long as announced (expectedBytes < 0: not announced).
bool HttpDownloadComplete(bool transferOk, long status, int64_t expectedBytes, int64_t receivedBytes,
                          bool fileWritten);
