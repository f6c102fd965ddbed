#include "Platform/ServiceSettings.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Online/UpdateTableDownloader.h"
#include "Platform/ServiceLog.h"

#include <cstdio>
#include <vector>

namespace
{
const char* const kSecretKeys[] = {"AnalyticsKeyFirst",      "AnalyticsKeyOther",       "AnalyticsKeyThirdPair",
                                   "ContentTokenFirst",      "ContentTokenSecond",      "ContentSecretFirst",
                                   "ContentSecretSecond",    "EventAnalyticsKeyFirst",  "EventAnalyticsKeySecond",
                                   "AudiencePublisherSecret"};

/// What a setting's value may be; a value that is not is refused when the file is read.
struct SettingRule
{
    const char* key;
    enum Kind
    {
        kNumber,   ///< a whole number from minimum to maximum
        kVersion,  ///< numbers joined by dots ("4.1")
    } kind;
    long minimum;
    long maximum;
    long builtIn;         ///< a number's built-in value
    const char* ceiling;  ///< why a larger number is taken as the maximum (null: it is refused)
};

/// Every setting that is not plain text. The largest download agrees with the largest update
/// table the game reads: a larger answer would be downloaded only to be refused.
const SettingRule kRules[] = {
    {"HttpMaxDownloadBytes", SettingRule::kNumber, 1L, long(UpdateTable::kMaxFileBytes), 8388608L,
     "the most the update table's reader takes"},
    {"HttpConnectSeconds", SettingRule::kNumber, 1L, 600L, 15L, nullptr},
    {"HttpRequestSeconds", SettingRule::kNumber, 1L, 3600L, 120L, nullptr},
    {"HttpLowSpeedBytesPerSecond", SettingRule::kNumber, 1L, 1L << 20, 32L, nullptr},
    {"HttpLowSpeedSeconds", SettingRule::kNumber, 1L, 600L, 20L, nullptr},
    {"SystemVersion", SettingRule::kVersion, 0L, 0L, 0L, nullptr},
};

const SettingRule* FindRule(const std::string& key)
{
    for (const SettingRule& rule : kRules)
        if (key == rule.key)
            return &rule;
    return nullptr;
}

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
    for (const SettingRule& rule : kRules)
        if (rule.kind == SettingRule::kNumber)
            m_Values[rule.key] = std::to_string(rule.builtIn);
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
/// What a value holds that no log may write as it is; kPrintable when nothing.
LogCharacter FirstUnprintable(const std::string& value)
{
    for (size_t at = 0; at < value.size();)
    {
        size_t bytes = 1;
        const LogCharacter kind = ReadLogCharacter(value.data() + at, value.size() - at, &bytes);
        if (kind != LogCharacter::kPrintable)
            return kind;
        at += bytes;
    }
    return LogCharacter::kPrintable;
}

/// Judges a value for the setting: true when it is taken, into *taken (a number above a ceiling
/// is taken as the ceiling, said in note); false with the reason.
bool JudgeValue(const std::string& key, const std::string& value, std::string* taken, char* reason, char* note,
                size_t capacity)
{
    *taken = value;
    note[0] = 0;
    switch (FirstUnprintable(value))
    {
    case LogCharacter::kPrintable:
        break;
    case LogCharacter::kControl:
        std::snprintf(reason, capacity, "the value of %s holds a control character", key.c_str());
        return false;
    case LogCharacter::kFormat:
        std::snprintf(reason, capacity,
                      "the value of %s holds a character that is not drawn (a line separator, a change of "
                      "writing direction, a byte-order mark)",
                      key.c_str());
        return false;
    case LogCharacter::kNotUtf8:
        std::snprintf(reason, capacity,
                      "the value of %s is not UTF-8 text (a byte of another encoding, such as Latin-1); save the "
                      "file as UTF-8",
                      key.c_str());
        return false;
    }
    const SettingRule* rule = FindRule(key);
    if (!rule)
        return true;
    if (rule->kind == SettingRule::kNumber)
    {
        long number = 0;
        const bool whole = ParseWhole(value, &number);
        if (whole && number >= rule->minimum && number <= rule->maximum)
            return true;
        if (whole && number > rule->maximum && rule->ceiling)
        {
            *taken = std::to_string(rule->maximum);
            std::snprintf(note, capacity, "%s %ld is more than %ld, %s; %ld is taken", key.c_str(), number,
                          rule->maximum, rule->ceiling, rule->maximum);
            return true;
        }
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

/// The text without the spaces and tabs around it, and without the byte-order marks at its start:
/// two files joined put the second one's mark at the start of a line.
std::string Trimmed(const std::string& text)
{
    static const char kMark[] = "\xEF\xBB\xBF";
    size_t first = text.find_first_not_of(" \t");
    while (first != std::string::npos && text.compare(first, 3, kMark) == 0)
        first = text.find_first_not_of(" \t", first + 3);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

/// The first few words about a file's lines are said; the rest only counted. The file's name is
/// said escaped, as any text from outside the program.
class LineComplaints
{
public:
    explicit LineComplaints(const std::string& source) : m_Source(source) {}
    /// A line skipped or refused: an error. A note (a line taken, with a word on it): information.
    void Say(int line, const char* what, bool note = false)
    {
        if (m_Said < ServiceSettings::kMostLinesSaid)
            KestLog(note ? 1 : 2, "%s, line %d: %s", m_Source.c_str(), line, what);
        else
            ++m_Unsaid;
        ++m_Said;
    }
    ~LineComplaints()
    {
        if (m_Unsaid > 0)
            KestLog(2, "%s: %d more line%s skipped, refused or noted, not said one by one", m_Source.c_str(), m_Unsaid,
                    m_Unsaid == 1 ? " was" : "s were");
    }

private:
    std::string m_Source;
    int m_Said = 0;
    int m_Unsaid = 0;
};
}  // namespace

int ServiceSettings::ApplyText(const std::string& text, const char* source)
{
    const std::string where = EscapeForLog(source ? source : "");
    // UTF-16 (with its mark or without: every other byte zero) or any text holding zero bytes
    // is refused whole, said once; its lines would all be refused one by one.
    const bool utf16Mark = text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0;
    if (utf16Mark || text.find('\0') != std::string::npos)
    {
        KestLog(2, "%s is %s; write it as UTF-8 text. None of its lines are taken", where.c_str(),
                utf16Mark ? "UTF-16 text" : "no text (it holds zero bytes, as UTF-16 text does)");
        return -1;
    }
    LineComplaints complaints(where);
    std::map<std::string, int> setOn;  // each key given so far, by its line
    int skipped = 0;
    int number = 0;
    char reason[240];
    char note[240];
    std::string taken;
    // A byte-order mark is passed over where a line starts: the first line's, and a second one
    // where two files were joined.
    size_t start = 0;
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
        if (!JudgeValue(key, value, &taken, reason, note, sizeof(reason)))
        {
            std::string what = std::string(reason) + "; the line is skipped";
            complaints.Say(number, what.c_str());
            ++skipped;
            continue;
        }
        if (note[0])
            complaints.Say(number, note, true);
        std::map<std::string, int>::const_iterator earlier = setOn.find(key);
        if (earlier != setOn.end())
        {
            // The later value is the one meant: a word on it, not an error.
            std::snprintf(reason, sizeof(reason), "%s is set again (first on line %d); this line's value is taken",
                          key.c_str(), earlier->second);
            complaints.Say(number, reason, true);
        }
        setOn[key] = number;
        m_Values[key] = taken;
    }
    return skipped;
}

long ServiceSettings::GetNumber(const std::string& key) const
{
    const SettingRule* rule = FindRule(key);
    if (!rule || rule->kind != SettingRule::kNumber)
    {
        KestLog(3, "ERROR: %s is no setting of a number", key.c_str());
        return 0;
    }
    long value = 0;
    if (ParseWhole(Get(key), &value) && value >= rule->minimum && value <= rule->maximum)
        return value;
    KestLog(2, "The setting %s is not a whole number from %ld to %ld; %ld is used", key.c_str(), rule->minimum,
            rule->maximum, rule->builtIn);
    return rule->builtIn;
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
