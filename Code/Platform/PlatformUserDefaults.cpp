/*
 * Keeps key and value texts in a map backed by one small file. The first get or set reads the
 * file, and each set rewrites it whole from the map.
 */
#include "Platform/PlatformUserDefaults.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Online/KestOnline.h"

#include <vector>

void PlatformUserDefaults::EnsureLoaded()
{
    if (m_bLoaded)
        return;
    // Set before the read, so a missing or refused file is not tried again until Reset.
    m_bLoaded = true;
    std::vector<uint8_t> bytes;
    if (!ReadOnlineFile(GetFileName(), FileLocationDocuments, kMaxFileBytes, &bytes))
        return;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        // The first '=' splits the line: "A=b=c" gives key "A" and value "b=c". A repeated key
        // keeps its last value.
        if (equals != std::string::npos && equals > 0)
            m_Values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
}

void PlatformUserDefaults::Save()
{
    std::string text;
    for (const auto& entry : m_Values)
        text += entry.first + "=" + entry.second + "\n";
    if (GetMainFileSystem())
        WriteOnlineFileSafely(GetFileName(), FileLocationDocuments, text.data(), text.size());
}

bool PlatformUserDefaults::GetBool(const std::string& key)
{
    EnsureLoaded();
    std::map<std::string, std::string>::const_iterator found = m_Values.find(key);
    return found != m_Values.end() && found->second == "1";
}

void PlatformUserDefaults::SetBool(const std::string& key, bool value)
{
    // Save writes only what the map holds, so stored keys are loaded first.
    EnsureLoaded();
    m_Values[key] = value ? "1" : "0";
    Save();
}

void PlatformUserDefaults::Reset()
{
    m_bLoaded = false;
    m_Values.clear();
}

PlatformUserDefaults& GetPlatformUserDefaults()
{
    static PlatformUserDefaults s_Defaults;
    return s_Defaults;
}
