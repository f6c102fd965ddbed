#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/OwnFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace
{
/// Characters that are not drawn but reorder or break a line: the Arabic letter mark, the
/// left-to-right and right-to-left marks, the line and paragraph separators, the embeddings,
/// overrides and isolates of the bidirectional algorithm, and the byte-order mark.
bool IsFormatCharacter(uint32_t code)
{
    return code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
           (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}
} // namespace

LogCharacter ReadLogCharacter(const char* text, size_t length, size_t* bytes)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    *bytes = 1;
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return lead < 0x20 || lead == 0x7f ? LogCharacter::kControl : LogCharacter::kPrintable;
    // The well-formed sequences (Unicode's table 3-7): the lead byte gives the length, and the
    // range of the second byte rules out overlong forms, surrogates and code points past U+10FFFF.
    size_t count = 0;
    unsigned char low = 0x80, high = 0xBF;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        count = 2;
        code = lead & 0x1F;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        count = 3;
        code = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        count = 4;
        code = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    if (count == 0 || length < count)
        return LogCharacter::kNotUtf8;
    for (size_t i = 1; i < count; ++i)
    {
        const unsigned char next = p[i];
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return LogCharacter::kNotUtf8;
        code = (code << 6) | (next & 0x3F);
    }
    *bytes = count;
    if (code <= 0x9F)
        return LogCharacter::kControl;
    return IsFormatCharacter(code) ? LogCharacter::kFormat : LogCharacter::kPrintable;
}

size_t EscapeForLog(const char* text, size_t length, char* out, size_t capacity)
{
    if (capacity == 0)
        return 0;
    size_t used = 0;
    // Adds a character's form whole, or nothing once it does not fit.
    const auto put = [&](const char* form, size_t bytes) {
        if (used + bytes >= capacity)
            return false;
        std::memcpy(out + used, form, bytes);
        used += bytes;
        return true;
    };
    for (size_t at = 0; at < length;)
    {
        size_t bytes = 1;
        if (ReadLogCharacter(text + at, length - at, &bytes) == LogCharacter::kPrintable)
        {
            if (!(text[at] == '\\' ? put("\\\\", 2) : put(text + at, bytes)))
                break;
            at += bytes;
            continue;
        }
        char form[4 * 4 + 1];
        size_t formBytes = 0;
        for (size_t i = at; i < at + bytes; ++i)
        {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const char* named = c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : nullptr;
            if (named)
                formBytes += size_t(std::snprintf(form + formBytes, sizeof(form) - formBytes, "%s", named));
            else
                formBytes += size_t(std::snprintf(form + formBytes, sizeof(form) - formBytes, "\\x%02x", unsigned(c)));
        }
        if (!put(form, formBytes))
            break;
        at += bytes;
    }
    out[used] = '\0';
    return used;
}

std::string EscapeForLog(const std::string& text)
{
    std::string out(text.size() * kMostEscapedBytesPerByte + 1, '\0');
    out.resize(EscapeForLog(text.data(), text.size(), &out[0], out.size()));
    return out;
}

void DocumentsLogFile::SayFailure(const std::string& path, const std::string& why)
{
    if (m_FailingPath == path)
        return;
    m_FailingPath = path;
    KestLog(3, "ERROR: %s cannot be written (%s); its lines are left out of it until it can be", EscapeForLog(path).c_str(),
            why.c_str());
}

DocumentsLogFile::Result DocumentsLogFile::Append(const char* bytes, size_t length)
{
    KestFileSystem* fs = GetMainFileSystem();
    char path[KestMaxPath];
    if (!fs || !fs->GetFullFilePath(path, sizeof(path), m_Name, FileLocationDocuments))
        return kNotWritten;
    if (m_RefusedPath == path)
        return kRefused;
    OwnFileOpening found;
    const int descriptor = OpenOwnFile(path, O_WRONLY | O_CREAT | O_APPEND, &found);
    if (found.replaced)
        KestLog(2, "%s had other names (a hard link to a file elsewhere); a new %s is begun", EscapeForLog(path).c_str(),
                m_Name);
    if (descriptor < 0)
    {
        if (found.what[0])
        {
            // Said once: every later line would say it again for the whole run.
            m_RefusedPath = path;
            KestLog(3, "ERROR: %s is %s, not a file: no line goes into it for the rest of this run (the engine log "
                       "has them)",
                    EscapeForLog(path).c_str(), found.what);
            return kRefused;
        }
        std::string why = std::strerror(found.error);
        if (found.shared)
            why = "it has other names (a hard link to a file elsewhere) and this one cannot be taken from it: " + why;
        SayFailure(path, why);
        return kNotWritten;
    }
    // A short write is not retried from the start: the lines that got in would be there twice.
    size_t done = 0;
    int error = 0;
    while (done < length)
    {
        const ssize_t wrote = ::write(descriptor, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            error = wrote < 0 ? errno : EIO;
            break;
        }
        done += size_t(wrote);
    }
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0)
    {
        SayFailure(path, std::strerror(error));
        return done == 0 ? kNotWritten : kWritten;
    }
    m_FailingPath.clear();
    return kWritten;
}

void ServiceLog::Write(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // Each line gets its own newline here and in the engine log.
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '\n')
        text[--length] = '\0';
    // A value in the line (a setting, a name the game passes) never starts a line of its own nor
    // sends a terminal its control sequences.
    const std::string line = EscapeForLog(text);
    KestLog(0, "Service: %s", line.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string block;
    for (const std::string& waiting : m_Pending)
        block.append(waiting).append(1, '\n');
    block.append(line).append(1, '\n');
    switch (m_File.Append(block.data(), block.size()))
    {
    case DocumentsLogFile::kWritten:
    case DocumentsLogFile::kRefused:
        m_Pending.clear();
        break;
    case DocumentsLogFile::kNotWritten:
        if (m_Pending.size() < kPendingLimit)
            m_Pending.push_back(line);
        break;
    }
}

ServiceLog& GetServiceLog()
{
    static ServiceLog s_Log;
    return s_Log;
}
