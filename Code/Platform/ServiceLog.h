#pragma once
// The outside services' log on Linux: every call the glue makes to a stood-in service is one
// line in "ServiceLog.txt" in the documents folder (when a main file system is installed)
// and in the engine log. Keys, tokens and secrets are never written: the glue passes only
// their names. The lines are also kept in memory for tests. Lines written before the
// documents folder can be opened wait (the first kPendingLimit of them) and go to the file
// ahead of the first line that reaches it. Any thread.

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
