#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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
    KestLog(0, "Service: %s", text);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(text);
    KestFileSystem* fs = GetMainFileSystem();
    FileHandle handle = fs ? fs->Open(GetFileName(), OpenModeAppend, FileLocationDocuments, 0) : FileHandle();
    if (!handle)
    {
        if (m_Pending.size() < kPendingLimit)
            m_Pending.push_back(text);
        return;
    }
    std::string block;
    for (const std::string& line : m_Pending)
        block.append(line).append(1, '\n');
    block.append(text).append(1, '\n');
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
