// Replays a fuzz target's corpus without libFuzzer: every file named on the command line,
// and every file inside every folder named, goes once through LLVMFuzzerTestOneInput.
// A fault shows as a crash or a sanitizer report of this program; it prints the count and
// fails when there was nothing to replay.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i)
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
        LLVMFuzzerTestOneInput(exact.empty() ? s_Empty : exact.data(), exact.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    if (inputs.empty())
    {
        std::fprintf(stderr, "no inputs: the corpus is missing\n");
        return 1;
    }
    return 0;
}
