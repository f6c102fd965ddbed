#pragma once
// What the benchmarks that read and write real files share: a file system whose every location
// is one folder, and a log sink that keeps nothing (a benchmark measures the work, not the log).

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include <cstdio>
#include <string>

namespace BenchSupport
{
/// Every location is the folder.
class FolderFileSystem : public StdioFileSystem
{
public:
    explicit FolderFileSystem(const std::string& root) : StdioFileSystem(0), m_Root(root) {}
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override
    {
        (void)location;
        const int length = std::snprintf(out, outSize, "%s/%s", m_Root.c_str(), name ? name : "");
        return length > 0 && size_t(length) < outSize ? 1 : 0;
    }
    std::string m_Root;
};

class QuietSink : public EngineLogSink
{
public:
    int Write(const char*, int) override { return 1; }
};
} // namespace BenchSupport
