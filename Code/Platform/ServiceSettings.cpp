#include "Platform/ServiceSettings.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"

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
}

bool ServiceSettings::Load()
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return false;
    FileHandle handle = fs->Open(GetFileName(), OpenModeRead, FileLocationDocuments, 0);
    if (!handle)
        return false;
    std::string text(fs->GetFileSize(&handle), '\0');
    const size_t read = text.empty() ? 0 : fs->Read(&text[0], 1, text.size(), &handle);
    fs->Close(&handle);
    text.resize(read);
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t equals = line.find('=');
        if (!line.empty() && line[0] != '#' && equals != std::string::npos && equals > 0)
            m_Values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    KestLog(0, "Service settings read from %s", GetFileName());
    return true;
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
