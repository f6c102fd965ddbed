// Delimited text (".csv" sheets): the first four bytes choose the enclosure type, the
// enclosure, field and line characters and the lines to skip; the rest is the sheet.
#include "KestFuzz.h"

#include "KestEngine/Base/File/KestDelimitedText.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnvironment& env = KestFuzzEnv();
    if (size < 4)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    FileHandle handle = KestFuzzOpenMemory(bytes);
    if (!handle)
        return 0;
    {
        CsvFileStream stream(env.memory, handle);
        CsvReader reader;
        reader.SetEnclosedChar(char(data[1]), 1 + data[0] % 3);
        if (data[2] & 1)
            reader.SetFieldTermChar(data[2] & 2 ? ';' : '\t');
        if (data[2] & 4)
            reader.SetLineTermChar('\r');
        if (data[2] & 8)
            reader.SetEscapeChar('\\');
        reader.SetSkipLines(int32_t(int8_t(data[3])) % 8);
        reader.Init(&stream);
        // Each row consumes at least one byte; more rows than bytes is a reader that stopped moving.
        size_t rows = 0;
        while (reader.HasMoreRows())
        {
            reader.GetRow();
            if (++rows > bytes.size() + 2)
                __builtin_trap();
        }
    }
    env.memory->Close(&handle);
    return 0;
}
