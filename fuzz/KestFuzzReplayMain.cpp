// Replays a fuzz target's corpus without libFuzzer:
//   kest_fuzz_replay TARGET [FILE|FOLDER ...]
// every file named on the command line, and every file inside every folder named, goes once
// through the named target's LLVMFuzzerTestOneInput (targets/TARGET.cpp).
// A fault shows as a crash or a sanitizer report of this program; it prints the count and
// fails when there was nothing to replay.

#include "KestFuzzReplay.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const KestFuzzReplayTarget* target = nullptr;
    for (size_t i = 0; argc > 1 && i < g_KestFuzzReplayTargetCount; ++i)
        if (std::string(argv[1]) == g_KestFuzzReplayTargets[i].name)
            target = &g_KestFuzzReplayTargets[i];
    if (!target)
    {
        if (argc > 1)
            std::fprintf(stderr, "no fuzz target %s; the targets:", argv[1]);
        else
            std::fprintf(stderr, "usage: %s TARGET [FILE|FOLDER ...]; the targets:", argv[0]);
        for (size_t i = 0; i < g_KestFuzzReplayTargetCount; ++i)
            std::fprintf(stderr, " %s", g_KestFuzzReplayTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i)
    {
        std::error_code error;
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path, error))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        }
        else if (std::filesystem::is_regular_file(path, error))
            inputs.push_back(path);
        else
            // A target without kept inputs has no folder of its own; the seeds still count.
            std::fprintf(stderr, "%s: no such file or folder, skipped\n", argv[i]);
    }
    std::sort(inputs.begin(), inputs.end());
    for (const std::filesystem::path& path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
        {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
        // A heap block of exactly the file's size, as libFuzzer hands it: an over-read shows.
        std::vector<uint8_t> exact(bytes.begin(), bytes.end());
        static const uint8_t s_Empty[1] = {0};
        target->testOneInput(exact.empty() ? s_Empty : exact.data(), exact.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    if (inputs.empty())
    {
        std::fprintf(stderr, "no inputs: the corpus is missing\n");
        return 1;
    }
    return 0;
}
