#pragma once
// Shared set-up of the audio tests: the fixture folder as the engine's main file
// system, and small PCM helpers.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Support/KestTestFiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

/// The audio fixture folder.
inline std::string AudioDataDir()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestEngine/SharedEngine/Audio/data";
}

/// Makes a rooted stdio file system over a folder the engine's main file system for a scope.
class ScopedAudioFiles
{
public:
    explicit ScopedAudioFiles(const std::string& root = AudioDataDir()) : m_Files(root)
    {
        m_Files.Init();
        m_Previous = SetMainFileSystem(&m_Files);
    }
    ~ScopedAudioFiles()
    {
        m_Files.CloseWadFile();
        m_Files.Shutdown();
        SetMainFileSystem(m_Previous);
    }
    KestRootedFileSystem& Files() { return m_Files; }

private:
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous;
};

/// Largest absolute 16-bit sample value of a little-endian PCM byte range.
inline int PeakOf(const uint8_t* bytes, size_t count)
{
    int peak = 0;
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        int v = int16_t(uint16_t(bytes[i]) | (uint16_t(bytes[i + 1]) << 8));
        peak = v < 0 ? (-v > peak ? -v : peak) : (v > peak ? v : peak);
    }
    return peak;
}

inline int PeakOf(const std::vector<uint8_t>& bytes)
{
    return bytes.empty() ? 0 : PeakOf(&bytes[0], bytes.size());
}
