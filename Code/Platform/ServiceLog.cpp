#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

std::string EscapeControlCharacters(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7f)
        {
            out.push_back(char(c));
            continue;
        }
        char escaped[8];
        switch (c)
        {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", unsigned(c));
            out += escaped;
            break;
        }
    }
    return out;
}

FileHandle OpenLogFileToAppend(KestFileSystem* fs, const char* name)
{
    if (!fs || !name)
        return FileHandle();
    char path[KestMaxPath];
    struct stat status;
    if (fs->GetFullFilePath(path, sizeof(path), name, FileLocationDocuments) && ::lstat(path, &status) == 0 &&
        S_ISREG(status.st_mode) && status.st_nlink > 1)
    {
        // Only this name goes: the file it shares keeps every byte, and the lines go to a new one.
        if (::unlink(path) == 0)
            KestLog(2, "%s had other names (a hard link to a file elsewhere); a new %s is begun", path, name);
        else
            KestLog(3, "ERROR: %s has other names and cannot be replaced (%s); nothing is written to it", path,
                    std::strerror(errno));
        if (::lstat(path, &status) == 0)
            return FileHandle();
    }
    return fs->Open(name, OpenModeAppend, FileLocationDocuments, 0);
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
    // sends a terminal its control sequences: control characters are written escaped.
    const std::string line = EscapeControlCharacters(text);
    KestLog(0, "Service: %s", line.c_str());
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(line);
    KestFileSystem* fs = GetMainFileSystem();
    FileHandle handle = OpenLogFileToAppend(fs, GetFileName());
    if (!handle)
    {
        if (m_Pending.size() < kPendingLimit)
            m_Pending.push_back(line);
        return;
    }
    std::string block;
    for (const std::string& line : m_Pending)
        block.append(line).append(1, '\n');
    block.append(line).append(1, '\n');
    // A short write is not retried: writing the block again would double the lines that got in.
    fs->Write(block.data(), 1, block.size(), &handle);
    fs->Close(&handle);
    m_Pending.clear();
}

size_t ServiceLog::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Pending.size();
}

std::vector<std::string> ServiceLog::GetLines() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Lines;
}

bool ServiceLog::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::string& line : m_Lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void ServiceLog::Reset()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.clear();
    m_Pending.clear();
}

ServiceLog& GetServiceLog()
{
    static ServiceLog s_Log;
    return s_Log;
}
