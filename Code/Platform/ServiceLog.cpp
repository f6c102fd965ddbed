#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdarg>
#include <cstdio>

void ServiceLog::Write(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    KestLog(0, "Service: %s", text);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Lines.push_back(text);
    if (KestFileSystem* fs = GetMainFileSystem())
    {
        FileHandle handle = fs->Open(GetFileName(), OpenModeAppend, FileLocationDocuments, 0);
        if (handle)
        {
            const std::string line = std::string(text) + "\n";
            fs->Write(line.data(), 1, line.size(), &handle);
            fs->Close(&handle);
        }
    }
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
}

ServiceLog& GetServiceLog()
{
    static ServiceLog s_Log;
    return s_Log;
}
