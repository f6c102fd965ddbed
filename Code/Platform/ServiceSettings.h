#pragma once
// The outside services' settings on Linux: "ServiceSettings.txt" in the documents folder,
// one "Key=Value" a line, read once by Load; every key not in the file keeps its default.
// The built-in keys, tokens and secrets of the services are settings here, with the phone
// build's values as defaults; they are handed to the stood-in services and never logged.

#include <map>
#include <string>

class ServiceSettings
{
public:
    static const char* GetFileName() { return "ServiceSettings.txt"; }

    ServiceSettings() { SetDefaults(); }

    /// Reads the file over the defaults (a missing file keeps them); true when it was read.
    bool Load();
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
