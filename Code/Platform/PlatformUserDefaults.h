#pragma once
// The user defaults on Linux: named flags and texts kept in "UserDefaults.txt" in the
// documents folder ("Key=Value" lines), read on first use. Main thread.

#include <cstdint>
#include <map>
#include <string>

class PlatformUserDefaults
{
public:
    static const char* GetFileName() { return "UserDefaults.txt"; }
    /// The largest file read (it holds a few flags); a larger one is refused, logged, and the
    /// flags start unset.
    static constexpr uint64_t kMaxFileBytes = 64 * 1024;

    bool GetBool(const std::string& key);
    void SetBool(const std::string& key, bool value);
    /// Forgets the values in memory; the file is read again on next use (between tests).
    void Reset();

private:
    void EnsureLoaded();
    void Save();

    bool m_bLoaded = false;
    std::map<std::string, std::string> m_Values;
};

PlatformUserDefaults& GetPlatformUserDefaults();
