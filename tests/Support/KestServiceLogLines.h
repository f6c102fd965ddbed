#pragma once
// The services' log as a test reads it: the lines its file ("ServiceLog.txt" in a documents
// folder) holds, as the player would read them. The program keeps no copy of its lines for tests.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Platform/ServiceLog.h"
#include "Support/KestTestFiles.h"

#include <string>
#include <utility>
#include <vector>

class KestServiceLogLines
{
public:
    /// The file of the main file system's documents folder, read from its end now (Skip).
    KestServiceLogLines()
    {
        char path[KestMaxPath];
        KestFileSystem* fs = GetMainFileSystem();
        if (fs && fs->GetFullFilePath(path, sizeof(path), ServiceLog::GetFileName(), FileLocationDocuments))
            m_Path = path;
        Skip();
    }
    /// The file at the path, read from its start (a documents folder of the test's own, or the one
    /// a program was run on).
    explicit KestServiceLogLines(std::string path) : m_Path(std::move(path)) {}

    /// Reads on from the file's end now. Lines that still wait for a documents folder (written
    /// while an earlier test had none) are let out first, ahead of that end, with a line of their
    /// own, so they are never read as this test's.
    void Skip()
    {
        if (GetMainFileSystem())
            GetServiceLog().Write("(a test reads the service log from here)");
        m_Offset = KestReadFile(m_Path).size();
    }
    /// Everything written since (or the whole file).
    std::string Text() const
    {
        const std::string all = KestReadFile(m_Path);
        return all.size() > m_Offset ? all.substr(m_Offset) : std::string();
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    /// Whether some line contains the text.
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : Lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
    size_t m_Offset = 0;
};
