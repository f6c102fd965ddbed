#include "Platform/PlatformHttp.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/OwnFile.h"
#include "Platform/ServiceSettings.h"

#include <curl/curl.h>  // Required for: curl_easy_* [HttpHead, HttpDownloadToPath]

#if LIBCURL_VERSION_NUM < 0x075700
#error "libcurl 7.87 or later is needed (CURLOPT_QUICK_EXIT, CURLOPT_PROTOCOLS_STR)"
#endif

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const long kHeadTimeoutSeconds = 20;

// curl_global_init is not safe to race; every request passes through here first.
bool EnsureCurl()
{
    static std::once_flag s_Once;
    static bool s_bReady = false;
    std::call_once(s_Once, [] { s_bReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return s_bReady;
}

/// What the header of the last response (after any redirect) said.
struct HeadState
{
    int headerFields;
    bool hasLastModified;
    std::string lastModified;
    int64_t contentLength;  ///< "Content-Length", or -1 when it gave none (or none that is a number)
};

/// The header field's value, without the spaces around it and the line's end.
std::string FieldValue(const std::string& line, size_t colon)
{
    size_t begin = colon + 1;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    size_t end = line.size();
    while (end > begin && (line[end - 1] == '\r' || line[end - 1] == '\n' || line[end - 1] == ' '))
        --end;
    return line.substr(begin, end - begin);
}

/// A whole number of at most 18 digits, or -1.
int64_t WholeNumber(const std::string& text)
{
    if (text.empty() || text.size() > 18)
        return -1;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* context)
{
    HeadState* state = static_cast<HeadState*>(context);
    size_t length = size * count;
    std::string line(data, length);
    // A redirect starts a new response: only the last one counts.
    if (line.compare(0, 5, "HTTP/") == 0)
    {
        state->headerFields = 0;
        state->hasLastModified = false;
        state->lastModified.clear();
        state->contentLength = -1;
        return length;
    }
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return length;
    ++state->headerFields;
    std::string field = line.substr(0, colon);
    if (field.size() == 13 && strncasecmp(field.c_str(), "Last-Modified", 13) == 0)
    {
        // ASCII only: the value is parsed as a date later.
        state->lastModified.clear();
        for (char c : FieldValue(line, colon))
            state->lastModified.push_back(uint8_t(c) < 128 ? c : '?');
        state->hasLastModified = true;
    }
    else if (field.size() == 14 && strncasecmp(field.c_str(), "Content-Length", 14) == 0)
    {
        state->contentLength = WholeNumber(FieldValue(line, colon));
    }
    return length;
}

struct DownloadState
{
    FILE* file;
    bool writeFailed;
    bool tooLarge;
    bool bodyStarted;  // a byte of the body arrived: the header had ended
    int64_t written;
    int64_t maxBytes;
};

size_t OnBody(char* data, size_t size, size_t count, void* context)
{
    DownloadState* state = static_cast<DownloadState*>(context);
    size_t length = size * count;
    state->bodyStarted = true;
    // An answer without a length (chunked, or ended by closing) is held to the limit as it comes.
    if (state->written + int64_t(length) > state->maxBytes)
    {
        state->tooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    if (std::fwrite(data, 1, length, state->file) != length)
    {
        state->writeFailed = true;
        return 0;
    }
    state->written += int64_t(length);
    return length;
}

// libcurl calls this at least once a second, also while nothing arrives.
int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const std::atomic<bool>* stop = static_cast<const std::atomic<bool>*>(context);
    return stop && stop->load() ? 1 : 0;
}

/// The limits every request shares: connection, whole request, low speed, the stop flag; http and
/// https only, first and after a redirect. errorText (CURL_ERROR_SIZE bytes) gets curl's own words.
void SetRequestLimits(CURL* curl, const HttpLimits& limits, long requestSeconds, const std::atomic<bool>* stop,
                      char* errorText)
{
    errorText[0] = 0;
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The name lookup runs on curl's resolver thread, under the connection limit and the stop
    // (the progress callback runs while it waits). Ending a request must not wait for a lookup
    // that still hangs in the system's resolver: the thread is left to end by itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // The connection limit covers the lookup too.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, requestSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
}

/// Why a request ended, in the log's words. headerEnded: some of the body had come; announced:
/// the length the answer's header gave (-1: none).
std::string DescribeFailure(CURLcode result, const HttpLimits& limits, long requestSeconds, const char* errorText,
                            bool headerEnded, int64_t announced)
{
    char text[512];
    const char* detail = errorText && errorText[0] ? errorText : curl_easy_strerror(result);
    switch (result)
    {
    case CURLE_OPERATION_TIMEDOUT:
        std::snprintf(text, sizeof(text),
                      "no connection within %ld s, no whole answer within %ld s, or slower than %ld bytes a second "
                      "for %ld s (%s)",
                      limits.connectSeconds, requestSeconds, limits.lowSpeedBytes, limits.lowSpeedSeconds, detail);
        return text;
    case CURLE_ABORTED_BY_CALLBACK:
        return "stopped";
    case CURLE_FILESIZE_EXCEEDED:
        if (announced >= 0)
            std::snprintf(text, sizeof(text), "the answer announced %lld bytes, more than the limit of %lld bytes",
                          (long long)announced, (long long)limits.maxBodyBytes);
        else
            std::snprintf(text, sizeof(text), "the answer announced more than the limit of %lld bytes",
                          (long long)limits.maxBodyBytes);
        return text;
    case CURLE_UNSUPPORTED_PROTOCOL:
        std::snprintf(text, sizeof(text), "only http and https addresses are followed (%s)", detail);
        return text;
    case CURLE_OUT_OF_MEMORY:
        // curl refuses a header line longer than it keeps (100 KB) as out of memory.
        if (!headerEnded)
        {
            std::snprintf(text, sizeof(text), "the answer's header is longer than is taken (%s)", detail);
            return text;
        }
        return detail;
    default:
        return detail;
    }
}

/// Opens the download's file, emptied, as no file of the documents is ever written into: a regular
/// file of this program's alone (OpenOwnFile: never through a link, never waiting on a FIFO, one
/// with another name elsewhere replaced by a new file, all judged on the descriptor written). Says
/// why when it cannot.
FILE* OpenDownloadFile(const char* url, const char* path)
{
    OwnFileOpening found;
    const int descriptor = OpenOwnFile(path, O_WRONLY | O_CREAT | O_TRUNC, &found);
    if (found.replaced)
        KestLog(2, "Download of %s: %s had other names (a hard link to a file elsewhere); a new file is begun", url,
                path);
    FILE* file = descriptor >= 0 ? ::fdopen(descriptor, "wb") : nullptr;
    if (file)
        return file;
    if (descriptor >= 0)
        ::close(descriptor);
    if (found.what[0])
        KestLog(4, "Download of %s: %s is %s, not a file; it is not written", url, path, found.what);
    else
        KestLog(4, "Download of %s: cannot write %s (%s%s)", url, path,
                found.shared ? "it has other names and this one cannot be taken from it: " : "",
                std::strerror(found.error ? found.error : errno));
    return nullptr;
}
} // namespace

HttpLimits GetHttpLimits()
{
    const ServiceSettings& settings = GetServiceSettings();
    HttpLimits limits;
    limits.maxBodyBytes = settings.GetNumber("HttpMaxDownloadBytes");
    limits.connectSeconds = settings.GetNumber("HttpConnectSeconds");
    limits.requestSeconds = settings.GetNumber("HttpRequestSeconds");
    limits.lowSpeedBytes = settings.GetNumber("HttpLowSpeedBytesPerSecond");
    limits.lowSpeedSeconds = settings.GetNumber("HttpLowSpeedSeconds");
    return limits;
}

long GetHttpHeadSeconds(const HttpLimits& limits)
{
    return limits.requestSeconds < kHeadTimeoutSeconds ? limits.requestSeconds : kHeadTimeoutSeconds;
}

bool HttpDownloadComplete(bool transferOk, long status, int64_t expectedBytes, int64_t receivedBytes,
                          bool fileWritten)
{
    // An empty answer is never an update: the file it would replace holds something.
    if (!transferOk || status != 200 || !fileWritten || receivedBytes <= 0)
        return false;
    return expectedBytes < 0 || expectedBytes == receivedBytes;
}

int HttpHead(const char* url, int* outStatus, char* outBuffer, size_t capacity, const std::atomic<bool>* stop)
{
    if (!url || !EnsureCurl())
        return 0;
    CURL* curl = curl_easy_init();
    if (!curl)
        return 0;
    HeadState state{0, false, std::string(), -1};
    const HttpLimits limits = GetHttpLimits();
    const long seconds = GetHttpHeadSeconds(limits);
    char errorText[CURL_ERROR_SIZE];
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    SetRequestLimits(curl, limits, seconds, stop, errorText);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
    // Ask caches on the way not to answer for the server.
    struct curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
    {
        KestLog(2, "HEAD %s failed: %s", url, DescribeFailure(result, limits, seconds, errorText, false, -1).c_str());
        return 0;
    }
    if (outStatus)
        *outStatus = int(status);
    if (state.headerFields == 0)
        return 0;
    if (outBuffer && capacity > 0)
    {
        // Without the header the buffer is emptied, so a date from an earlier request is never read again.
        const std::string& value = state.hasLastModified ? state.lastModified : std::string();
        size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
        std::memcpy(outBuffer, value.data(), length);
        outBuffer[length] = 0;
    }
    return 1;
}

int HttpDownloadToPath(const char* url, const char* path, const std::atomic<bool>* stop)
{
    if (!url || !path || !*path || !EnsureCurl())
        return 0;
    // Never written through a link in the file's place: the download would land elsewhere.
    FILE* file = OpenDownloadFile(url, path);
    if (!file)
        return 0;
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        std::fclose(file);
        std::remove(path);
        return 0;
    }
    const HttpLimits limits = GetHttpLimits();
    DownloadState state{file, false, false, false, 0, limits.maxBodyBytes};
    char errorText[CURL_ERROR_SIZE];
    curl_easy_setopt(curl, CURLOPT_URL, url);
    SetRequestLimits(curl, limits, limits.requestSeconds, stop, errorText);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    // The header's own length, as the last answer gave it: curl does not report the length of an
    // answer it refused for it.
    HeadState header{0, false, std::string(), -1};
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &header);
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_off_t expected = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl_easy_cleanup(curl);
    bool closed = std::fclose(file) == 0;
    bool ok = HttpDownloadComplete(result == CURLE_OK, status, int64_t(expected), int64_t(received),
                                   closed && !state.writeFailed);
    if (!ok)
    {
        // What the answer announced, also when curl refused it for that before counting it.
        const int64_t announced = expected >= 0 ? int64_t(expected) : header.contentLength;
        std::string reason;
        if (state.tooLarge)
            reason = "the answer is larger than the limit of " + std::to_string(limits.maxBodyBytes) + " bytes";
        else if (state.writeFailed || !closed)
            reason = std::string("the file could not be written");
        else if (result != CURLE_OK)
            reason = DescribeFailure(result, limits, limits.requestSeconds, errorText, state.bodyStarted, announced);
        else if (status != 200)
            reason = "status " + std::to_string(status);
        else if (received <= 0)
            reason = "the answer is empty";
        else
            reason = "the answer ended early";
        // The bytes that came, as the body's reader counted them: under a transfer encoding
        // curl's own count may say none.
        char came[64];
        if (state.tooLarge)
            std::snprintf(came, sizeof(came), "more than %lld bytes came", (long long)limits.maxBodyBytes);
        else
            std::snprintf(came, sizeof(came), "%lld bytes came", (long long)state.written);
        char length[64] = ", no length announced";
        if (announced >= 0)
            std::snprintf(length, sizeof(length), ", %lld announced", (long long)announced);
        KestLog(2, "Download of %s failed: %s (status %ld, %s%s); nothing is kept", url, reason.c_str(), status, came,
                length);
        std::remove(path);
        return 0;
    }
    return 1;
}

int HttpDownload(const char* url, const char* fileName, FileLocation location, const std::atomic<bool>* stop)
{
    char path[KestMaxPath];
    KestFileSystem* fs = GetMainFileSystem();
    int resolved = fs ? fs->GetFullFilePath(path, sizeof(path), fileName, location)
                      : NormalizePath(path, sizeof(path), fileName, '/');
    if (!resolved)
        return 0;
    return HttpDownloadToPath(url, path, stop);
}
