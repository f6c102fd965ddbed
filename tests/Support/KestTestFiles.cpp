/*
 * File helpers for tests: temporary folders, whole-file reads and writes, and archive images built
 * in memory. The archive writer collects entries, then lays out header, data and directory in one
 * string that can be patched or written out. The rooted file system maps relative names under its
 * root folder.
 */
#include "Support/KestTestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    // Zero keeps the walk going, even when an entry could not be removed.
    return 0;
}
} // namespace

KestTempDir::KestTempDir()
{
    // Saves are put on the disk (fsync) before they count. In a memory-backed folder that costs
    // nothing, so the tests that save thousands of times (cut short after every operation) stay
    // quick; the calls are the same.
    char memoryPattern[] = "/dev/shm/kest-test-XXXXXX";
    char pattern[] = "/tmp/kest-test-XXXXXX";
    const char* made = ::access("/dev/shm", W_OK) == 0 ? ::mkdtemp(memoryPattern) : nullptr;
    if (!made)
        made = ::mkdtemp(pattern);
    // If neither folder could be made the path stays empty, and the destructor then removes
    // nothing.
    m_Path = made ? made : "";
}

KestTempDir::~KestTempDir()
{
    // FTW_DEPTH visits contents before their folder, since a folder must be empty to be removed;
    // FTW_PHYS keeps the walk from following links out of it.
    if (!m_Path.empty())
        ::nftw(m_Path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool KestWriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and buffered bytes may fail only here, so both
    // results count.
    return std::fclose(f) == 0 && ok;
}

std::string KestReadFile(const std::string& path, bool* found)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (found)
        *found = f != nullptr;
    if (!f)
        return std::string();
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        out.append(buffer, got);
    std::fclose(f);
    return out;
}

bool KestFileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

void KestPutLE32(std::string& out, uint32_t value)
{
    // Lowest byte first: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

void KestPatchLE32(std::string& image, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

void KestWadWriter::Add(const std::string& name, const std::string& data, uint32_t modifiedTime)
{
    m_Entries.push_back(Entry{name, data, modifiedTime});
}

uint32_t KestWadWriter::DirectoryOffset() const
{
    // The header is the 4-byte tag and two 32-bit words; with entries of 5 and 3 bytes the
    // directory starts at 20. Build must keep to this layout.
    uint32_t offset = 12;
    for (const Entry& e : m_Entries)
        offset += uint32_t(e.data.size());
    return offset;
}

std::string KestWadWriter::Build() const
{
    std::string image = "DATx";
    KestPutLE32(image, m_Version);
    KestPutLE32(image, DirectoryOffset());
    std::vector<uint32_t> offsets;
    for (const Entry& e : m_Entries)
    {
        offsets.push_back(uint32_t(image.size()));
        image += e.data;
    }
    KestPutLE32(image, uint32_t(m_Entries.size()));
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        image += m_Entries[i].name;
        image.push_back('\0');
        KestPutLE32(image, offsets[i]);
        KestPutLE32(image, uint32_t(m_Entries[i].data.size()));
        // Version 1 records end after the size, so the time is dropped.
        if (m_Version >= 2)
            KestPutLE32(image, m_Entries[i].time);
    }
    return image;
}

bool KestWadWriter::WriteTo(const std::string& path) const
{
    return KestWriteFile(path, Build());
}

int KestRootedFileSystem::GetFullFilePath(char* out, size_t outSize, const char* name, FileLocation location)
{
    // Null and absolute names bypass the root.
    if (!name || name[0] == '/')
        return StdioFileSystem::GetFullFilePath(out, outSize, name, location);
    char relative[KestMaxPath];
    if (!NormalizePath(relative, sizeof(relative), name, '/'))
        return 0;
    std::string full = m_Root + "/" + relative;
    return NormalizePath(out, outSize, full.c_str(), '/');
}
