#pragma once
// The outside services' log on Linux: every call the glue makes to a stood-in service is one
// line in "ServiceLog.txt" in the documents folder (when a main file system is installed)
// and in the engine log. Keys, tokens and secrets are never written: the glue passes only
// their names. The lines are also kept in memory for tests. Lines written before the
// documents folder can be opened wait (the first kPendingLimit of them) and go to the file
// ahead of the first line that reaches it. Any thread.

#include "KestEngine/Base/File/KestFileSystem.h"

#include <mutex>
#include <string>
#include <vector>

class ServiceLog
{
public:
    static const char* GetFileName() { return "ServiceLog.txt"; }

    /// One line, printf-style.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::vector<std::string> GetLines() const;
    /// Whether some line contains the text.
    bool Contains(const std::string& text) const;
    void Reset();

    /// Lines kept back while the file cannot be opened; later ones are dropped from the file.
    static constexpr size_t kPendingLimit = 256;
    size_t GetPendingCount() const;

private:
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
    std::vector<std::string> m_Pending;  // not yet in the file, oldest first
};

ServiceLog& GetServiceLog();

/// Opens a log file of the documents folder to append a line, as the player's files are opened
/// (a regular file only, never through a link). A file that has other names too (a hard link
/// shared with a file elsewhere) is never appended to: its name here is taken away and a new file
/// begun, said in the engine log. Null when it cannot be opened.
FileHandle OpenLogFileToAppend(KestFileSystem* fs, const char* name);

/// The text with its control characters written as escapes (\r, \n, \t, \x1b, ...), so that
/// nothing in it can start a log line of its own or reach a terminal as a control sequence.
std::string EscapeControlCharacters(const char* text);
