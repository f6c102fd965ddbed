/*
 * Turns a walk over a node's properties into lines of text. A node's VisitProperties calls back
 * the Visit method that fits each property, and that method formats the identifier, texts and
 * limits through WriteLine into one shared line buffer, which goes straight to the bound file
 * handle. The current property values are not read; only the metadata passed along with them is
 * printed. Child nodes re-enter the same dumper, so their blocks nest inside the parent's. A
 * handle has to be bound first, since lines written without one are dropped.
 */
#include "KestEngine/Base/Misc/KestParameterDoc.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdarg>
#include <cstdio>

namespace
{
// Passing a null pointer to %s is undefined behaviour, so missing names and descriptions are
// replaced by visible text before formatting.
const char* TextOrNull(const char* text)
{
    return text ? text : "(null)";
}

// The four characters of a FourCC in reading order.
struct FourChars
{
    // Takes the lowest byte first: code 0x6E6E6373 gives 0x73, 0x63, 0x6E, 0x6E, which reads
    // "scnn". A null id falls back to the code of a default-constructed TypeId.
    explicit FourChars(const TypeId* id)
    {
        uint32_t code = id ? id->code : TypeId().code;
        for (int i = 0; i < 4; ++i)
            c[i] = char((code >> (8 * i)) & 0xFF);
    }
    // Has no terminating zero, so it must be printed with four %c and never with %s.
    char c[4];
};

// Ticks times nanoseconds per tick, divided by a million. With 100 ns per tick, 50000 ticks give
// 5.0 ms.
double TicksToMilliseconds(int64_t ticks)
{
    return double(ticks) * GetEngineNanosecondsPerTick() / 1000000.0;
}
} // namespace

ParameterDumper::~ParameterDumper()
{
    Reset();
}

void ParameterDumper::SetHandle(FileHandle handle, bool owns)
{
    // Must come before the fields are overwritten, or an owned previous handle could no longer be
    // closed.
    Reset();
    m_Handle = handle;
    m_bOwnsHandle = owns;
}

void ParameterDumper::Reset()
{
    if (m_bOwnsHandle && m_Handle)
    {
        if (KestFileSystem* fs = GetMainFileSystem())
            fs->Close(&m_Handle);
    }
    // Cleared even when no file system was there to close the handle. This also makes a second
    // Reset, such as the one in the destructor, do nothing.
    m_Handle = 0;
    m_bOwnsHandle = false;
}

void ParameterDumper::WriteLine(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Returns the length the whole text would need, which can exceed the buffer, or a negative
    // value on a formatting error.
    int length = vsnprintf(m_Line, sizeof(m_Line), format, args);
    va_end(args);
    if (length <= 0 || !m_Handle)
        return;
    // Keeps the write inside the buffer: a 300-character result is stored as 255 characters plus
    // the terminator, so only 255 bytes may be written.
    if (length > LineBytes - 1)
        length = LineBytes - 1;
    // The length from the formatter, not strlen: a hashed type code may hold a zero byte.
    if (KestFileSystem* fs = GetMainFileSystem())
        fs->Write(m_Line, size_t(length), 1, &m_Handle);
}

// The short form, for properties that are visited without a default or a range.
void ParameterDumper::WriteTextLine(const TypeId* id, const char* name, const char* description)
{
    FourChars f(id);
    WriteLine("\t%c%c%c%c - %s - %s\n", f.c[0], f.c[1], f.c[2], f.c[3], TextOrNull(name), TextOrNull(description));
}

void ParameterDumper::VisitCString(const TypeId* id, const char* name, const char* description, char*)
{
    WriteTextLine(id, name, description);
}

void ParameterDumper::VisitString(const TypeId* id, const char* name, const char* description, KestString*)
{
    WriteTextLine(id, name, description);
}

void ParameterDumper::VisitBool(const TypeId* id, const char* name, const char* description, bool*,
                                bool defaultValue, bool readOnly)
{
    FourChars f(id);
    WriteLine("\t%c%c%c%c - %s - %s - Default: %s - ReadOnly: %s\n", f.c[0], f.c[1], f.c[2], f.c[3],
              TextOrNull(name), TextOrNull(description), defaultValue ? "true" : "false", readOnly ? "true" : "false");
}

// Shared body of the 8-bit and 32-bit integer visitors. It picks up id, name and description from
// the enclosing method, so those parameter names must stay as they are.
#define KEST_DUMP_INT_LINE(defaultValue, minimum, maximum)                                                             \
    do                                                                                                                 \
    {                                                                                                                  \
        FourChars f(id);                                                                                               \
        WriteLine("\t%c%c%c%c - %s - %s - Default: %d - Min: %d - Max: %d\n", f.c[0], f.c[1], f.c[2], f.c[3],          \
                  TextOrNull(name), TextOrNull(description), int(defaultValue), int(minimum), int(maximum));           \
    } while (0)

void ParameterDumper::VisitInt8(const TypeId* id, const char* name, const char* description, int8_t*,
                                int8_t defaultValue, int8_t minimum, int8_t maximum, int8_t)
{
    KEST_DUMP_INT_LINE(defaultValue, minimum, maximum);
}

void ParameterDumper::VisitUInt8(const TypeId* id, const char* name, const char* description, uint8_t*,
                                 uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t)
{
    KEST_DUMP_INT_LINE(defaultValue, minimum, maximum);
}

void ParameterDumper::VisitInt32(const TypeId* id, const char* name, const char* description, int32_t*,
                                 int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t)
{
    KEST_DUMP_INT_LINE(defaultValue, minimum, maximum);
}

void ParameterDumper::VisitUInt32(const TypeId* id, const char* name, const char* description, uint32_t*,
                                  uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t)
{
    KEST_DUMP_INT_LINE(defaultValue, minimum, maximum);
}

#undef KEST_DUMP_INT_LINE

void ParameterDumper::VisitInt64(const TypeId* id, const char* name, const char* description, int64_t*,
                                 int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t)
{
    FourChars f(id);
    // int64_t may be long or long long depending on the platform; the casts make the arguments
    // match %lld everywhere.
    WriteLine("\t%c%c%c%c - %s - %s - Default: %lld - Min: %lld - Max: %lld\n", f.c[0], f.c[1], f.c[2], f.c[3],
              TextOrNull(name), TextOrNull(description), (long long)defaultValue, (long long)minimum,
              (long long)maximum);
}

void ParameterDumper::VisitUInt64(const TypeId* id, const char* name, const char* description, uint64_t*,
                                  uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t)
{
    FourChars f(id);
    WriteLine("\t%c%c%c%c - %s - %s - Default: %llu - Min: %llu - Max: %llu\n", f.c[0], f.c[1], f.c[2], f.c[3],
              TextOrNull(name), TextOrNull(description), (unsigned long long)defaultValue,
              (unsigned long long)minimum, (unsigned long long)maximum);
}

void ParameterDumper::VisitFloat(const TypeId* id, const char* name, const char* description, float*,
                                 float defaultValue, float minimum, float maximum, float)
{
    FourChars f(id);
    WriteLine("\t%c%c%c%c - %s - %s - Default: %.2f - Min: %.2ff - Max: %.2f\n", f.c[0], f.c[1], f.c[2], f.c[3],
              TextOrNull(name), TextOrNull(description), double(defaultValue), double(minimum), double(maximum));
}

void ParameterDumper::VisitByteCount(const TypeId* id, const char* name, const char* description, uint64_t* value,
                                     uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t step)
{
    // Printed as a plain number of bytes, without unit scaling. The step is handed on but does not
    // appear in the line.
    VisitUInt64(id, name, description, value, defaultValue, minimum, maximum, step);
}

// The limits arrive in engine ticks and are printed in milliseconds with six decimals.
void ParameterDumper::VisitTime(const TypeId* id, const char* name, const char* description, int64_t*,
                                int64_t defaultValue, int64_t minimum, int64_t maximum)
{
    FourChars f(id);
    WriteLine("\t%c%c%c%c - %s - %s - Default: %f - Min: %f - Max: %f\n", f.c[0], f.c[1], f.c[2], f.c[3],
              TextOrNull(name), TextOrNull(description), TicksToMilliseconds(defaultValue),
              TicksToMilliseconds(minimum), TicksToMilliseconds(maximum));
}

void ParameterDumper::VisitChildNode(const char*, KestNode* node)
{
    // A null child is logged and leaves no tags behind; the parent's block simply continues.
    if (!node)
    {
        LogError("ERROR: NULL child node pointer passed to Identify function when trying to write binary node file!");
        return;
    }
    FourChars f(node->GetType());
    WriteLine("<%c%c%c%c>\n", f.c[0], f.c[1], f.c[2], f.c[3]);
    // Calls back into this visitor. A child node among the properties recurses into this method,
    // so its block lands between the parent's tags, with no deeper indentation.
    node->VisitProperties(this);
    WriteLine("</%c%c%c%c>\n\n", f.c[0], f.c[1], f.c[2], f.c[3]);
}

void ParameterDumper::VisitReadOnlyCString(const TypeId* id, const char* name, const char* description, const char*)
{
    WriteTextLine(id, name, description);
}

void ParameterDumper::VisitReadOnlyTime(const TypeId* id, const char* name, const char* description, const int64_t*)
{
    WriteTextLine(id, name, description);
}

void ParameterDumper::VisitReadOnlyByteCount(const TypeId* id, const char* name, const char* description,
                                             const uint64_t*)
{
    WriteTextLine(id, name, description);
}

// The dumper belongs to this object alone: it is created here, deleted in the destructor, and
// copying is disabled.
ParameterDumpFile::ParameterDumpFile() : m_Dumper(new ParameterDumper()) {}

ParameterDumpFile::~ParameterDumpFile()
{
    delete m_Dumper;
}

bool ParameterDumpFile::SetFile(FileHandle handle)
{
    // Bound as not owned, so neither Close nor the destructor closes the caller's handle. A handle
    // of 0 still drops the earlier binding before false is returned.
    m_Dumper->SetHandle(handle, false);
    return handle != 0;
}

void ParameterDumpFile::WriteNode(const char* elementName, KestNode* node)
{
    m_Dumper->VisitChildNode(elementName, node);
}

void ParameterDumpFile::Close()
{
    // Only the binding ends; the dumper stays, so SetFile can be called again afterwards.
    m_Dumper->Reset();
}
