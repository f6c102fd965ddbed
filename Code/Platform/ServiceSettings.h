#pragma once
// The outside services' settings on Linux: "ServiceSettings.txt" in the documents folder,
// one "Key=Value" a line, read once at the program's start (LoadServiceSettings) before any
// service reads a setting; every key not in the file keeps its default. The file is UTF-8 text
// (a byte-order mark where a line starts is passed over, the first line's or one where two files
// were joined; UTF-16 is refused whole) whose lines end in CR, LF or CRLF; spaces and tabs around
// the key and the value are dropped; empty lines and lines whose first character other than a
// space is '#' are passed over. Every value is judged as the file is read: it is printable UTF-8
// text (no control character, C1's included, no character that moves text without being drawn,
// no byte of another encoding such as Latin-1), and the HTTP limits are whole numbers in their
// ranges (HttpMaxDownloadBytes above its range is taken as its largest, said); a bad one keeps the
// built-in value, said by its line number and key. The built-in keys, tokens and secrets of the
// services are settings here, with the phone build's values as defaults; they are handed to the
// stood-in services and never logged: a line that is not "Key=Value", or names no known key, is
// logged by its line number only, and skipped; a key set again is noted (information, not an
// error) and its later value taken; the first kMostLinesSaid such lines are logged, the rest
// counted. The file's name is logged escaped (EscapeForLog).

#include <map>
#include <string>

class ServiceSettings
{
public:
    static const char* GetFileName() { return "ServiceSettings.txt"; }

    ServiceSettings() { SetDefaults(); }

    /// The file's largest size read; a longer file is refused whole (logged), the defaults kept.
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    /// The most lines of one file complained of one by one; the rest are counted in one line.
    static constexpr int kMostLinesSaid = 8;

    /// Back to the defaults, then the file's lines over them (a missing file keeps them all);
    /// true when the file was read. Says in the service log which file the settings came from.
    bool Load();
    /// The lines of a settings file over the current values; answers how many were skipped
    /// (logged by line number, never by value; a known key by its name), or -1 when the text is
    /// refused whole (UTF-16, zero bytes) and nothing was taken. source names the file in the log.
    int ApplyText(const std::string& text, const char* source);
    /// A whole-number setting (the HTTP limits): its value, or its built-in value when the value
    /// set is not a whole number in the setting's range (logged by its key).
    long GetNumber(const std::string& key) const;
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
