// Asset archives ("DATx"): the input is mounted as an archive, every directory is walked and
// every member is opened, read whole, read after seeks and closed.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestArchiveFileSystem.h"

#include <string>
#include <vector>

namespace
{
int Collect(const char* fullPath, int isDirectory, void* context)
{
    if (!isDirectory)
        static_cast<std::vector<std::string>*>(context)->push_back(fullPath);
    return 1;
}

void ReadMember(WadFileSystem& wad, const std::string& name)
{
    FileHandle handle = wad.Open(name.c_str(), OpenModeRead, FileLocationBundle, 1);
    if (!handle)
        return;
    char buffer[512];
    const uint32_t size = wad.GetFileSize(&handle);
    // Bounded: a member claims its size, the read must stop at the archive's end anyway.
    for (int i = 0; i < 64 && !wad.IsEof(&handle); ++i)
        if (wad.Read(buffer, 1, sizeof(buffer), &handle) == 0)
            break;
    wad.Seek(&handle, -3, 2);
    wad.GetChar(&handle);
    wad.Seek(&handle, int32_t(size / 2), 0);
    wad.Read(buffer, 7, 3, &handle);
    wad.Seek(&handle, 1 << 30, 1);
    wad.Read(buffer, 1, sizeof(buffer), &handle);
    wad.Tell(&handle);
    wad.Close(&handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    if (!KestFuzzWriteFile("fuzz.wad", data, size))
        return 0;
    WadFileSystem wad;
    wad.SetResolver(env.main);
    wad.Init();
    if (wad.OpenWadFile("fuzz.wad", FileLocationBundle) == 1)
    {
        std::vector<std::string> files;
        wad.ListDirRecursive("", Collect, &files, ListFilesAndDirectories, nullptr, nullptr, FileLocationBundle);
        std::vector<DirEntry> top;
        wad.ListDir("", top, ListFilesAndDirectories, nullptr, nullptr, FileLocationBundle);
        const std::vector<std::string> include{".png", ".xml"};
        wad.ListDir("", top, ListFilesAndDirectories, &include, nullptr, FileLocationBundle);
        for (size_t i = 0; i < files.size() && i < 64; ++i)
            ReadMember(wad, files[i]);
        wad.FileExists("Assets\\Missing.png", FileLocationBundle);
        wad.CloseWadFile();
    }
    wad.Shutdown();
    return 0;
}
