// Save store recovery: the input lays out a save, its two backups and its lock as an
// interrupted save could leave them; PrepareLoad must then give the whole save back,
// and a save made afterwards must be the one the next load reads.
//
// Input: one byte of flags (bit 0 save present, 1 backup 0, 2 backup 1, 3 lock), then the
// save, backup 0, backup 1 and lock contents separated by KEST_FUZZ_SEPARATOR.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestSaveFileStore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace
{
const char* const kSave = "SaveSlot0.xml";
const char* const kNames[4] = {"SaveSlot0.xml", "SaveSlot0.bk0", "SaveSlot0.bk1", "SaveSlot0_lock.txt"};

bool ReadWhole(const std::string& name, std::string* out)
{
    std::ifstream in(KestFuzzEnv().root + "/" + name, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "save store: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    std::vector<std::string> parts = KestFuzzSplit(data + 1, size - 1, 4);
    parts.resize(4);
    for (int i = 0; i < 4; ++i)
    {
        KestFuzzRemoveFile(kNames[i]);
        if (flags & (1 << i))
            KestFuzzWriteFile(kNames[i], parts[size_t(i)]);
    }
    const bool locked = (flags & 8) != 0;
    const bool backupsAgree = (flags & 6) == 6 && !parts[1].empty() && parts[1] == parts[2];

    if (SaveFileStore::PrepareLoad(kSave) == 1)
    {
        std::string save;
        Check(ReadWhole(kSave, &save), "PrepareLoad answered 1 without a save file");
        if (locked && backupsAgree)
            Check(save == parts[1], "an interrupted save was not restored from its agreeing backups");
        SaveFileStore::EndLoad(kSave);
    }

    // A whole save made now is what the next start reads.
    const std::string next = "saved after " + std::to_string(size);
    if (SaveFileStore::BeginSave(kSave) == 1)
    {
        Check(KestFuzzWriteFile(kSave, next), "the save could not be written");
        if (SaveFileStore::EndSave(kSave) == 1)
        {
            Check(SaveFileStore::PrepareLoad(kSave) == 1, "a finished save does not load");
            std::string save;
            Check(ReadWhole(kSave, &save) && save == next, "a finished save loads other bytes");
        }
    }
    return 0;
}
