// Archive reads against plain read() of the same bytes, and mounting a large archive.

#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
void PutLE32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// A version 2 archive image: the members' data after the header, then the directory.
std::string BuildArchive(const std::vector<std::pair<std::string, std::string>>& members)
{
    uint32_t directory = 12;
    for (const auto& m : members)
        directory += uint32_t(m.second.size());
    std::string image = "DATx";
    PutLE32(image, 2);
    PutLE32(image, directory);
    std::vector<uint32_t> offsets;
    for (const auto& m : members)
    {
        offsets.push_back(uint32_t(image.size()));
        image += m.second;
    }
    PutLE32(image, uint32_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
    {
        image += members[i].first;
        image.push_back('\0');
        PutLE32(image, offsets[i]);
        PutLE32(image, uint32_t(members[i].second.size()));
        PutLE32(image, 1000000);
    }
    return image;
}

std::string TempFolder()
{
    static std::string s_Folder;
    if (s_Folder.empty())
    {
        char pattern[] = "/tmp/kest-bench-XXXXXX";
        s_Folder = ::mkdtemp(pattern);
        std::atexit([] {
            for (const char* name : {"/Assets.wad", "/Theme.ogg", "/Big.wad"})
                std::remove((s_Folder + name).c_str());
            ::rmdir(s_Folder.c_str());
        });
    }
    return s_Folder;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

const size_t kMemberBytes = 4 * 1024 * 1024;

void BM_ArchiveMemberRead4MB(benchmark::State& state)
{
    std::string data(kMemberBytes, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 2654435761u >> 24);
    std::string archive = TempFolder() + "/Assets.wad";
    WriteFile(archive, BuildArchive({{"Music\\Theme.ogg", data}, {"Other.bin", "x"}}));

    StdioFileSystem fs(0);
    fs.Init();
    fs.OpenWadFile(archive.c_str(), FileLocationBundle);
    std::vector<char> buffer(kMemberBytes);
    for (auto _ : state)
    {
        FileHandle h = fs.Open("Music/Theme.ogg", OpenModeRead, FileLocationBundle, 1);
        size_t got = fs.Read(buffer.data(), 1, buffer.size(), &h);
        fs.Close(&h);
        if (got != kMemberBytes)
            state.SkipWithError("short archive read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberBytes));
    fs.Shutdown();
}
BENCHMARK(BM_ArchiveMemberRead4MB)->Unit(benchmark::kMicrosecond);

void BM_LooseFileRead4MB(benchmark::State& state)
{
    std::string data(kMemberBytes, 'x');
    std::string loose = TempFolder() + "/Theme.ogg";
    WriteFile(loose, data);
    std::vector<char> buffer(kMemberBytes);
    for (auto _ : state)
    {
        int fd = ::open(loose.c_str(), O_RDONLY);
        size_t done = 0;
        while (done < kMemberBytes)
        {
            ssize_t got = ::read(fd, buffer.data() + done, kMemberBytes - done);
            if (got <= 0)
                break;
            done += size_t(got);
        }
        ::close(fd);
        if (done != kMemberBytes)
            state.SkipWithError("short loose read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberBytes));
}
BENCHMARK(BM_LooseFileRead4MB)->Unit(benchmark::kMicrosecond);

void BM_Mount10000Entries(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 10000; ++i)
        members.push_back({"Folder" + std::to_string(i % 50) + "\\Sub" + std::to_string(i % 7) + "\\File" +
                               std::to_string(i) + ".png",
                           std::string(16, char('a' + i % 26))});
    std::string archive = TempFolder() + "/Big.wad";
    WriteFile(archive, BuildArchive(members));
    StdioFileSystem fs(0);
    fs.Init();
    for (auto _ : state)
    {
        if (!fs.OpenWadFile(archive.c_str(), FileLocationBundle))
            state.SkipWithError("mount failed");
        fs.CloseWadFile();
    }
    fs.Shutdown();
}
BENCHMARK(BM_Mount10000Entries)->Unit(benchmark::kMillisecond);
} // namespace
