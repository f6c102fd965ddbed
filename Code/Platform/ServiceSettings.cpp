#include "Platform/ServiceSettings.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/ServiceLog.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace
{
const char* const kSecretKeys[] = {"AnalyticsKeyFirst",      "AnalyticsKeyOther",       "AnalyticsKeyThirdPair",
                                   "ContentTokenFirst",      "ContentTokenSecond",      "ContentSecretFirst",
                                   "ContentSecretSecond",    "EventAnalyticsKeyFirst",  "EventAnalyticsKeySecond",
                                   "AudiencePublisherSecret"};
}  // namespace

void ServiceSettings::SetDefaults()
{
    m_Values.clear();
    m_Values["BundleIdentifier"] = "com.kest.dabbethunter";
    m_Values["FirstBundleIdentifier"] = "com.kest.dabbethunter";
    m_Values["SecondBundleIdentifier"] = "com.kest.dabbethunterhd";
    m_Values["ThirdBundleIdentifier"] = "com.kest.dabbethunterlite";
    m_Values["FourthBundleIdentifier"] = "com.kest.dabbethunterfree";
    m_Values["SystemVersion"] = "4.1";
    m_Values["AnalyticsKeyFirst"] = "MWN2XRT8KVQ4HLP6JAE9";
    m_Values["AnalyticsKeyOther"] = "TKV9QWM3HXL7NRA2GPE6";
    m_Values["AnalyticsKeyThirdPair"] = "QH3TLMV9PXA2KGN7RWE4";
    m_Values["ContentTokenFirst"] = "a1b7e3f90c2d4856b0e1f7a3c9d2e8b4";
    m_Values["ContentTokenSecond"] = "f0e4d8c2b6a19573e2c8f4d0a6b9c3e7";
    m_Values["ContentSecretFirst"] = "3c9e1a7f5b2d08c46e1f9a3b7d5c2e80";
    m_Values["ContentSecretSecond"] = "d7a3f1c9e5b20864f3a9c1e7b5d2a0f6";
    m_Values["EventAnalyticsKeyFirst"] = "0e6a2c8f4d1b7395a0c6e2f8b4d9a7c1";
    m_Values["EventAnalyticsKeySecond"] = "c5d1f7b3a9e04268c1e7a3d9f5b0c2e6";
    m_Values["AudiencePublisherSecret"] = "b2f8d4a0e6c31975d8b2f0e4a6c9d1b3";
    m_Values["AudienceCustomerId"] = "1234567";
    m_Values["AppName"] = "Dabbet Hunter";
    m_Values["VideoGameId"] = "12345";
    m_Values["ReportSuiteId"] = "kestdabbethunter";
    m_Values["TrackingServer"] = "metrics.invalid";
    m_Values["BundleVersion"] = "1.0";
    m_Values["BundleShortVersion"] = "1.0";
    m_Values["MeasurementVersion"] = "4.0";
    m_Values["DeviceIdentifier"] = "00000000-0000-0000-0000-000000000000";
    // The HTTP client's limits: no answer may fill the disk or hold a request (or the
    // downloader's stop) for long. The size is far above the largest table the game ships.
    m_Values["HttpMaxDownloadBytes"] = "8388608";
    m_Values["HttpConnectSeconds"] = "15";
    m_Values["HttpRequestSeconds"] = "120";
    m_Values["HttpLowSpeedBytesPerSecond"] = "32";
    m_Values["HttpLowSpeedSeconds"] = "20";
}

bool ServiceSettings::Load()
{
    SetDefaults();
    KestFileSystem* fs = GetMainFileSystem();
    char path[KestMaxPath];
    if (!fs || !fs->GetFullFilePath(path, sizeof(path), GetFileName(), FileLocationDocuments))
    {
        GetServiceLog().Write("Service settings: no documents folder; the built-in values are used");
        return false;
    }
    if (fs->FileExists(GetFileName(), FileLocationDocuments) != 1)
    {
        GetServiceLog().Write("Service settings: %s does not exist; the built-in values are used", path);
        return false;
    }
    FileHandle handle = fs->Open(GetFileName(), OpenModeRead, FileLocationDocuments, 0);
    if (!handle)
    {
        GetServiceLog().Write("Service settings: %s cannot be read; the built-in values are used", path);
        return false;
    }
    const uint32_t size = fs->GetFileSize(&handle);
    if (size > kMaxFileBytes)
    {
        fs->Close(&handle);
        GetServiceLog().Write("Service settings: %s is %u bytes, more than %u; the built-in values are used", path,
                              unsigned(size), unsigned(kMaxFileBytes));
        return false;
    }
    std::string text(size, '\0');
    const size_t read = text.empty() ? 0 : fs->Read(&text[0], 1, text.size(), &handle);
    fs->Close(&handle);
    if (read != text.size())
    {
        GetServiceLog().Write("Service settings: %s could not be read whole; the built-in values are used", path);
        return false;
    }
    const int skipped = ApplyText(text, path);
    GetServiceLog().Write("Service settings read from %s (%d line%s skipped)", path, skipped, skipped == 1 ? "" : "s");
    return true;
}

int ServiceSettings::ApplyText(const std::string& text, const char* source)
{
    int skipped = 0;
    int number = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        // Whatever stands before the '=' is the key; a line without one may be a lone value
        // (a pasted secret), so nothing of it is logged.
        if (equals == std::string::npos || equals == 0)
        {
            KestLog(2, "%s, line %d: not a \"Key=Value\" line; skipped", source, number);
            ++skipped;
            continue;
        }
        const std::string key = line.substr(0, equals);
        if (m_Values.find(key) == m_Values.end())
        {
            // The key is printed only as far as it is a plain name.
            bool plain = key.size() <= 64;
            for (char c : key)
                plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
            if (plain)
                KestLog(2, "%s, line %d: no setting is called \"%s\"; skipped", source, number, key.c_str());
            else
                KestLog(2, "%s, line %d: not a \"Key=Value\" line (the key is no setting's name); skipped", source,
                        number);
            ++skipped;
            continue;
        }
        m_Values[key] = line.substr(equals + 1);
    }
    return skipped;
}

long ServiceSettings::GetNumber(const std::string& key, long fallback, long minimum, long maximum) const
{
    const std::string& text = Get(key);
    char* end = nullptr;
    errno = 0;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || !end || *end != '\0' || value < minimum || value > maximum)
    {
        KestLog(2, "The setting %s is not a whole number from %ld to %ld; %ld is used", key.c_str(), minimum, maximum,
                fallback);
        return fallback;
    }
    return value;
}

const std::string& ServiceSettings::Get(const std::string& key) const
{
    static const std::string s_Empty;
    std::map<std::string, std::string>::const_iterator found = m_Values.find(key);
    return found == m_Values.end() ? s_Empty : found->second;
}

std::string ServiceSettings::GetAnalyticsKey() const
{
    const std::string& bundle = Get("BundleIdentifier");
    if (bundle == Get("FirstBundleIdentifier") || bundle == Get("SecondBundleIdentifier"))
        return Get("AnalyticsKeyFirst");
    if (bundle == Get("ThirdBundleIdentifier") || bundle == Get("FourthBundleIdentifier"))
        return Get("AnalyticsKeyThirdPair");
    return Get("AnalyticsKeyOther");
}

std::string ServiceSettings::GetContentToken() const
{
    const std::string& bundle = Get("BundleIdentifier");
    if (bundle == Get("FirstBundleIdentifier"))
        return Get("ContentTokenFirst");
    if (bundle == Get("SecondBundleIdentifier"))
        return Get("ContentTokenSecond");
    return std::string();
}

std::string ServiceSettings::GetContentSecret() const
{
    const std::string& bundle = Get("BundleIdentifier");
    if (bundle == Get("FirstBundleIdentifier"))
        return Get("ContentSecretFirst");
    if (bundle == Get("SecondBundleIdentifier"))
        return Get("ContentSecretSecond");
    return std::string();
}

std::string ServiceSettings::GetEventAnalyticsKey() const
{
    const std::string& bundle = Get("BundleIdentifier");
    if (bundle == Get("FirstBundleIdentifier"))
        return Get("EventAnalyticsKeyFirst");
    if (bundle == Get("SecondBundleIdentifier"))
        return Get("EventAnalyticsKeySecond");
    return std::string();
}

std::map<std::string, std::string> ServiceSettings::GetSecrets() const
{
    std::map<std::string, std::string> secrets;
    for (const char* key : kSecretKeys)
        secrets[key] = Get(key);
    return secrets;
}

ServiceSettings& GetServiceSettings()
{
    static ServiceSettings s_Settings;
    return s_Settings;
}

bool LoadServiceSettings()
{
    return GetServiceSettings().Load();
}
