#pragma once
// The outside services' settings on Linux: "ServiceSettings.txt" in the documents folder,
// one "Key=Value" a line, read once at the program's start (LoadServiceSettings) before any
// service reads a setting; every key not in the file keeps its default. Empty lines and lines
// starting with '#' are passed over. The built-in keys, tokens and secrets of the services are
// settings here, with the phone build's values as defaults; they are handed to the stood-in
// services and never logged: a line that is not "Key=Value", or names no known key, is logged
// by its line number and key only, and skipped.

#include <map>
#include <string>

class ServiceSettings
{
public:
    static const char* GetFileName() { return "ServiceSettings.txt"; }

    ServiceSettings() { SetDefaults(); }

    /// The file's largest size read; a longer file is refused whole (logged), the defaults kept.
    static constexpr size_t kMaxFileBytes = 64 * 1024;

    /// Back to the defaults, then the file's lines over them (a missing file keeps them all);
    /// true when the file was read. Says in the service log which file the settings came from.
    bool Load();
    /// The lines of a settings file over the current values; answers how many were skipped
    /// (logged by line number and key, never by value). source names the file in the log.
    int ApplyText(const std::string& text, const char* source);
    /// A whole number setting; fallback when the key is missing or not a whole number in
    /// minimum..maximum (logged by its key).
    long GetNumber(const std::string& key, long fallback, long minimum, long maximum) const;
    /// The value of a key ("" for an unknown key).
    const std::string& Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value) { m_Values[key] = value; }
    /// Back to the defaults.
    void SetDefaults();

    /// The analytics API key for the bundle identifier (the table of the phone build).
    std::string GetAnalyticsKey() const;
    /// The content service's token and secret for the bundle identifier ("" for others).
    std::string GetContentToken() const;
    std::string GetContentSecret() const;
    /// The event-analytics key for the bundle identifier ("" for others: no key sent).
    std::string GetEventAnalyticsKey() const;
    /// Every value that is a key, token or secret (for tests that check the logs).
    std::map<std::string, std::string> GetSecrets() const;

private:
    std::map<std::string, std::string> m_Values;
};

ServiceSettings& GetServiceSettings();

/// The program's one read of "ServiceSettings.txt" from the documents folder of the main file
/// system, at start, before the services start.
bool LoadServiceSettings();
