// Archive reads against plain read() of the same bytes at the same file offset (the
// member's data starts 12 bytes into the archive, and the offset alone can change a
// read's speed several times over), side by side in one run; and mounting a large archive.

#include "KestEngine/SharedEngine/File/Stdio/StdioFileSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The shifts put the lowest byte first whatever the host's byte order: 1000000 (0x000F4240) is
// appended as 40 42 0F 00.
void PutLE32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

// A version 2 archive image: the members' data after the header, then the directory.
// offsets (when given) receives where each member's data starts.
std::string BuildArchive(const std::vector<std::pair<std::string, std::string>>& members,
                         std::vector<uint32_t>* memberOffsets = nullptr)
{
    // The header stores the directory's position before any data is appended, so it is summed up
    // front: 12 header bytes (the 4-byte tag and two 4-byte fields) plus each member's size. With
    // members of 4,194,304 bytes and 1 byte it is 4,194,317. Positions are 32-bit, so the whole
    // image has to stay below 4 GB.
    uint32_t directory = 12;
    for (const auto& m : members)
        directory += uint32_t(m.second.size());
    std::string image = "DATx";
    PutLE32(image, 2);
    PutLE32(image, directory);
    std::vector<uint32_t> offsets;
    for (const auto& m : members)
    {
        // Taken before the data is appended, so it is the member's first byte: 12 for the first
        // member, 12 plus the first member's size for the second.
        offsets.push_back(uint32_t(image.size()));
        image += m.second;
    }
    PutLE32(image, uint32_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
    {
        // A directory entry has no fixed length: the name runs to its zero byte and three 4-byte
        // fields follow. Entries keep the order of the members, so offsets[i] belongs to
        // members[i].
        image += members[i].first;
        image.push_back('\0');
        PutLE32(image, offsets[i]);
        PutLE32(image, uint32_t(members[i].second.size()));
        PutLE32(image, 1000000);
    }
    if (memberOffsets)
        *memberOffsets = offsets;
    return image;
}

// Makes the folder on the first call and returns the same one afterwards, so the benchmarks share
// it and a later fixture overwrites the earlier Assets.wad.
std::string TempFolder()
{
    static std::string s_Folder;
    if (s_Folder.empty())
    {
        char pattern[] = "/tmp/kest-bench-XXXXXX";
        s_Folder = ::mkdtemp(pattern);
        // Registered after s_Folder is constructed, so at exit it runs before that string is
        // destroyed. rmdir removes only an empty folder, so a new file written here needs its name
        // in this list too.
        std::atexit([] {
            for (const char* name : {"/Assets.wad", "/Big.wad"})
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

/// An archive with one 4 MB member, mounted; the raw reads go to the same file.
struct MemberFixture
{
    // The constructor does the untimed work: it writes the archive, notes where the big member
    // starts and mounts the file. A failed mount only leaves mounted false, so a benchmark that
    // reads through fs has to check it.
    MemberFixture() : fs(0)
    {
        std::string data(kMemberBytes, '\0');
        // Varies the bytes by keeping bits 24 to 31 of the product: i = 1 gives 0x9E, i = 2 gives
        // 0x3C.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 2654435761u >> 24);
        archive = TempFolder() + "/Assets.wad";
        std::vector<uint32_t> offsets;
        // The name is stored with a backslash while ReadMember asks for it with a forward slash,
        // so the read succeeds only if the file system matches the two.
        WriteFile(archive, BuildArchive({{"Music\\Theme.ogg", data}, {"Other.bin", "x"}}, &offsets));
        memberOffset = offsets[0];
        fs.Init();
        mounted = fs.OpenWadFile(archive.c_str(), FileLocationBundle) != 0;
        buffer.resize(kMemberBytes);
    }
    ~MemberFixture() { fs.Shutdown(); }

    /// The member through the archive file system.
    bool ReadMember()
    {
        // Open, read and close are all part of the measured work, as they are in ReadRaw, so the
        // two stay comparable. A handle that did not open counts as 0 bytes and the method returns
        // false.
        FileHandle h = fs.Open("Music/Theme.ogg", OpenModeRead, FileLocationBundle, 1);
        size_t got = h ? fs.Read(buffer.data(), 1, buffer.size(), &h) : 0;
        if (h)
            fs.Close(&h);
        benchmark::DoNotOptimize(buffer.data());
        return got == kMemberBytes;
    }
    /// The same bytes with open, lseek and read, from the member's offset in the archive.
    bool ReadRaw()
    {
        int fd = ::open(archive.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        size_t done = 0;
        if (::lseek(fd, off_t(memberOffset), SEEK_SET) == off_t(memberOffset))
        {
            // read may return fewer bytes than asked, so each pass continues at buffer + done. End
            // of file (0) or an error (-1) ends the loop, and the short total makes the method
            // return false.
            while (done < kMemberBytes)
            {
                ssize_t got = ::read(fd, buffer.data() + done, kMemberBytes - done);
                if (got <= 0)
                    break;
                done += size_t(got);
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
        return done == kMemberBytes;
    }

    StdioFileSystem fs;
    std::string archive;
    uint32_t memberOffset = 0;
    bool mounted = false;
    std::vector<char> buffer;
};

void BM_ArchiveMemberRead4MB(benchmark::State& state)
{
    MemberFixture fixture;
    if (!fixture.mounted)
    {
        state.SkipWithError("mount failed");
        return;
    }
    for (auto _ : state)
        if (!fixture.ReadMember())
            state.SkipWithError("short archive read");
    // Iterations times 4,194,304 bytes, from which the library reports bytes per second.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberBytes));
}
BENCHMARK(BM_ArchiveMemberRead4MB)->Unit(benchmark::kMicrosecond);

void BM_RawReadAtMemberOffset4MB(benchmark::State& state)
{
    // The mount is not checked here because the raw read needs only the file on disk and the
    // member's offset.
    MemberFixture fixture;
    for (auto _ : state)
        if (!fixture.ReadRaw())
            state.SkipWithError("short raw read");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMemberBytes));
}
BENCHMARK(BM_RawReadAtMemberOffset4MB)->Unit(benchmark::kMicrosecond);

/// Both reads in one loop, alternating, with the member read's ratio to the raw read.
void BM_ArchiveMemberToRawRatio(benchmark::State& state)
{
    MemberFixture fixture;
    if (!fixture.mounted)
    {
        state.SkipWithError("mount failed");
        return;
    }
    typedef std::chrono::steady_clock Clock;
    double member = 0.0, raw = 0.0;
    for (auto _ : state)
    {
        // t1 both ends the member read and starts the raw read. Taking the two back to back in
        // every iteration lets a slow spell of the machine fall on both sums rather than on one
        // side of the ratio.
        Clock::time_point t0 = Clock::now();
        bool memberRead = fixture.ReadMember();
        Clock::time_point t1 = Clock::now();
        bool rawRead = fixture.ReadRaw();
        Clock::time_point t2 = Clock::now();
        if (!memberRead || !rawRead)
            state.SkipWithError("short read");
        member += std::chrono::duration<double, std::micro>(t1 - t0).count();
        raw += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["member_us"] = member / n;
    state.counters["raw_us"] = raw / n;
    // A ratio of the summed times, not a mean of ratios: 500 µs against 400 µs gives 1.25. A zero
    // raw time reports 0 instead of dividing by it.
    state.counters["member_to_raw"] = raw > 0.0 ? member / raw : 0.0;
}
BENCHMARK(BM_ArchiveMemberToRawRatio)->Unit(benchmark::kMicrosecond);

void BM_Mount10000Entries(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::string>> members;
    // Entry 123 is Folder23\Sub4\File123.png holding sixteen 't' characters. The data is small
    // (160,000 bytes in all) so that the directory's entries make up most of the file.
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
        // Unmounting in the loop makes every iteration mount from the same state; its cost is part
        // of the reported time.
        fs.CloseWadFile();
    }
    fs.Shutdown();
}
BENCHMARK(BM_Mount10000Entries)->Unit(benchmark::kMillisecond);
} // namespace
