#pragma once
// Test helpers for file-system tests: a temporary folder removed at the end,
// whole-file reads and writes, and a writer of "DATx" asset archives.

#include <cstdint>
#include <string>
#include <vector>

/// A fresh folder under /tmp, removed with everything in it when the object goes.
class KestTempDir
{
public:
    KestTempDir();
    ~KestTempDir();
    const std::string& Path() const { return m_Path; }
    /// Path + "/" + name.
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

bool KestWriteFile(const std::string& path, const std::string& bytes);
/// The file's bytes; found tells whether it could be opened.
std::string KestReadFile(const std::string& path, bool* found = nullptr);
bool KestFileExists(const std::string& path);

/// Builds archive images: header "DATx", version, directory offset; the data of
/// every entry in order after the header; then the directory.
class KestWadWriter
{
public:
    explicit KestWadWriter(uint32_t version = 2) : m_Version(version) {}
    /// Adds an entry; the name is stored exactly as given.
    void Add(const std::string& name, const std::string& data, uint32_t modifiedTime = 0);
    /// The archive image.
    std::string Build() const;
    /// Writes the image to a file.
    bool WriteTo(const std::string& path) const;
    /// Offset of the directory in the image Build gives.
    uint32_t DirectoryOffset() const;

private:
    struct Entry
    {
        std::string name;
        std::string data;
        uint32_t time;
    };
    uint32_t m_Version;
    std::vector<Entry> m_Entries;
};

/// Appends a little-endian 32-bit word.
void KestPutLE32(std::string& out, uint32_t value);
/// Overwrites a little-endian 32-bit word at an offset.
void KestPatchLE32(std::string& image, size_t offset, uint32_t value);

#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

/// A stdio file system that places relative names under a root folder (every
/// location alike), as the platform does with its bundle root.
class KestRootedFileSystem : public StdioFileSystem
{
public:
    explicit KestRootedFileSystem(const std::string& root) : StdioFileSystem(0), m_Root(root) {}
    int GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location) override;

    std::string m_Root;
};
