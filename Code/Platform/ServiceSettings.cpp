#include "Platform/ServiceSettings.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "Platform/ServiceLog.h"

#include <cerrno>
#include <cstdio>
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
    // One read: a regular file only, never through a link, never waiting on a FIFO, and nothing
    // larger than the bound is read at all (the read logs what stands there, or its size).
    std::vector<uint8_t> bytes;
    FileReadOutcome outcome;
    if (!fs->ReadRegularFile(GetFileName(), FileLocationDocuments, kMaxFileBytes, bytes, &outcome))
    {
        switch (outcome.result)
        {
        case FileReadMissing:
            GetServiceLog().Write("Service settings: %s does not exist; the built-in values are used", path);
            break;
        case FileReadTooLarge:
            GetServiceLog().Write("Service settings: %s is %llu bytes, more than %u; the built-in values are used", path,
                                  static_cast<unsigned long long>(outcome.size), unsigned(kMaxFileBytes));
            break;
        case FileReadNotAFile:
            GetServiceLog().Write("Service settings: %s is %s, not a file; the built-in values are used", path,
                                  outcome.what);
            break;
        default:
            GetServiceLog().Write("Service settings: %s cannot be read; the built-in values are used", path);
            break;
        }
        return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    const int skipped = ApplyText(text, path);
    if (skipped < 0)
    {
        GetServiceLog().Write("Service settings: %s is not UTF-8 text; the built-in values are used", path);
        return false;
    }
    GetServiceLog().Write("Service settings read from %s (%d line%s skipped)", path, skipped, skipped == 1 ? "" : "s");
    return true;
}

namespace
{
/// What a setting's value may be; a value that is not is refused when the file is read.
struct SettingRule
{
    const char* key;
    enum Kind
    {
        kText,     ///< any text without control characters
        kNumber,   ///< a whole number from minimum to maximum
        kVersion,  ///< numbers joined by dots ("4.1")
    } kind;
    long minimum;
    long maximum;
};

const SettingRule kRules[] = {
    {"HttpMaxDownloadBytes", SettingRule::kNumber, 1L, 1L << 30},
    {"HttpConnectSeconds", SettingRule::kNumber, 1L, 600L},
    {"HttpRequestSeconds", SettingRule::kNumber, 1L, 3600L},
    {"HttpLowSpeedBytesPerSecond", SettingRule::kNumber, 1L, 1L << 20},
    {"HttpLowSpeedSeconds", SettingRule::kNumber, 1L, 600L},
    {"SystemVersion", SettingRule::kVersion, 0L, 0L},
};

const SettingRule* FindRule(const std::string& key)
{
    for (const SettingRule& rule : kRules)
        if (key == rule.key)
            return &rule;
    return nullptr;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

bool ParseWhole(const std::string& text, long* out)
{
    if (text.empty() || text.size() > 18)
        return false;
    long value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return true;
}

/// Why the value does not suit the setting (written into reason), or true when it does.
bool JudgeValue(const std::string& key, const std::string& value, char* reason, size_t capacity)
{
    for (char c : value)
        if (IsControl(uint8_t(c)))
        {
            std::snprintf(reason, capacity, "the value of %s holds a control character", key.c_str());
            return false;
        }
    const SettingRule* rule = FindRule(key);
    if (!rule)
        return true;
    if (rule->kind == SettingRule::kNumber)
    {
        long number = 0;
        if (ParseWhole(value, &number) && number >= rule->minimum && number <= rule->maximum)
            return true;
        std::snprintf(reason, capacity, "%s is not a whole number from %ld to %ld", key.c_str(), rule->minimum,
                      rule->maximum);
        return false;
    }
    // A version: digits, with single dots between them.
    bool afterDigit = false;
    bool good = !value.empty() && value.size() <= 32;
    for (size_t i = 0; good && i < value.size(); ++i)
    {
        const bool digit = value[i] >= '0' && value[i] <= '9';
        good = digit || (value[i] == '.' && afterDigit && i + 1 < value.size());
        afterDigit = digit;
    }
    if (good)
        return true;
    std::snprintf(reason, capacity, "%s is not a version such as 4.1", key.c_str());
    return false;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// The first few complaints about a file's lines are said; the rest only counted.
class LineComplaints
{
public:
    explicit LineComplaints(const char* source) : m_Source(source) {}
    void Say(int line, const char* what)
    {
        if (m_Said < ServiceSettings::kMostLinesSaid)
            KestLog(2, "%s, line %d: %s", m_Source, line, what);
        else
            ++m_Unsaid;
        ++m_Said;
    }
    ~LineComplaints()
    {
        if (m_Unsaid > 0)
            KestLog(2, "%s: %d more line%s skipped or refused, not said one by one", m_Source, m_Unsaid,
                    m_Unsaid == 1 ? " was" : "s were");
    }

private:
    const char* m_Source;
    int m_Said = 0;
    int m_Unsaid = 0;
};
}  // namespace

int ServiceSettings::ApplyText(const std::string& text, const char* source)
{
    size_t start = 0;
    // A UTF-8 byte-order mark is no part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    // UTF-16 (with its mark or without: every other byte zero) or any text holding zero bytes
    // is refused whole, said once; its lines would all be refused one by one.
    const bool utf16Mark = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
    if (utf16Mark || text.find('\0') != std::string::npos)
    {
        KestLog(2, "%s is %s; write it as UTF-8 text. None of its lines are taken", source,
                utf16Mark ? "UTF-16 text" : "no text (it holds zero bytes, as UTF-16 text does)");
        return -1;
    }
    LineComplaints complaints(source);
    std::map<std::string, int> setOn;  // each key given so far, by its line
    int skipped = 0;
    int number = 0;
    char reason[160];
    while (start < text.size())
    {
        // CR, LF and CRLF each end a line.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++start;
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        // Nothing of a line that names no setting is said but its number: it may be a pasted
        // secret, a value without its key, or a key whose name is a secret.
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? std::string() : Trimmed(line.substr(0, equals));
        if (key.empty())
        {
            complaints.Say(number, "not a \"Key=Value\" line; skipped");
            ++skipped;
            continue;
        }
        if (m_Values.find(key) == m_Values.end())
        {
            complaints.Say(number, "names no setting; skipped");
            ++skipped;
            continue;
        }
        const std::string value = Trimmed(line.substr(equals + 1));
        if (!JudgeValue(key, value, reason, sizeof(reason)))
        {
            std::string what = std::string(reason) + "; the line is skipped";
            complaints.Say(number, what.c_str());
            ++skipped;
            continue;
        }
        std::map<std::string, int>::const_iterator earlier = setOn.find(key);
        if (earlier != setOn.end())
        {
            std::snprintf(reason, sizeof(reason), "%s is set again (first on line %d); this line's value is taken",
                          key.c_str(), earlier->second);
            complaints.Say(number, reason);
        }
        setOn[key] = number;
        m_Values[key] = value;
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
