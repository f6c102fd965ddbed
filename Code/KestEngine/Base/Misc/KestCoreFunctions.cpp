#include "KestEngine/Base/Misc/KestCoreFunctions.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestMath.h"  // Required for: Base64Decode() [Used in InflateBuffer()]

#include <cctype>   // Required for: toupper()
#include <cstdarg>  // Required for: va_list [Used in FormatAndDiscard()]
#include <cstdio>   // Required for: vsnprintf()
#include <cstring>  // Required for: strcmp(), strlen(), memcpy()
#include <string>
#include <zlib.h>

namespace
{
// toupper takes an unsigned char value; the difference is taken between signed chars.
int UpperSigned(char c)
{
    return int(static_cast<signed char>(std::toupper(static_cast<unsigned char>(c))));
}

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}
} // namespace

int StrNICmp(const char* a, const char* b, int n)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (int i = 0; i < n && (a[i] || b[i]); ++i)
    {
        int ua = UpperSigned(a[i]);
        int ub = UpperSigned(b[i]);
        if (ua != ub)
            return ua - ub;
    }
    return 0;
}

int StrCmp(const char* a, const char* b)
{
    return std::strcmp(OrEmpty(a), OrEmpty(b));
}

int StrICmp(const char* a, const char* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (size_t i = 0; a[i] || b[i]; ++i)
    {
        int ua = UpperSigned(a[i]);
        int ub = UpperSigned(b[i]);
        if (ua != ub)
            return ua - ub;
    }
    return 0;
}

int StrLen(const char* text)
{
    return int(std::strlen(OrEmpty(text)));
}

char* SafeStrCpy(char* destination, size_t destinationSize, const char* source)
{
    if (!destination || destinationSize == 0)
    {
        LogError("SafeStrCpy: no room in the destination");
        return destination;
    }
    source = OrEmpty(source);
    size_t length = std::strlen(source);
    if (length >= destinationSize)
    {
        KestLog(3, "SafeStrCpy: a text of %zu characters cut to fit %zu bytes", length, destinationSize);
        length = destinationSize - 1;
    }
    // memmove: a caller may copy a text onto a part of itself.
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

int SafeStrCat(char* destination, size_t destinationSize, const char* source)
{
    if (!destination || destinationSize == 0)
    {
        LogError("SafeStrCat: no room in the destination");
        return 0;
    }
    // The destination's own text is only looked for within its size.
    size_t used = strnlen(destination, destinationSize);
    if (used == destinationSize)
    {
        LogError("SafeStrCat: the destination holds no terminated text; it is cut to its size");
        used = destinationSize - 1;
    }
    source = OrEmpty(source);
    size_t length = std::strlen(source);
    size_t room = destinationSize - 1 - used;
    if (length > room)
    {
        KestLog(3, "SafeStrCat: a text of %zu characters cut to the %zu that fit", length, room);
        length = room;
    }
    std::memmove(destination + used, source, length);
    destination[used + length] = '\0';
    return 0;
}

int InflateBuffer(const void* input, int inputLength, void* output, int outputCapacity, int inputIsBase64)
{
    if (inputLength < 0 || outputCapacity < 0 || (!input && inputLength > 0))
        return 0;
    const Bytef* source = static_cast<const Bytef*>(input);
    uInt sourceLength = uInt(inputLength);
    std::string decoded;
    if (inputIsBase64 == 1)
    {
        decoded = Base64Decode(static_cast<const char*>(input), size_t(inputLength));
        source = reinterpret_cast<const Bytef*>(decoded.data());
        sourceLength = uInt(decoded.size());
    }

    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));  // zalloc, zfree, opaque: the default allocator
    // The zlib format with its header and Adler-32 check (windowBits 15), not raw deflate or gzip.
    if (inflateInit(&stream) != Z_OK)
        return 0;
    stream.next_in = const_cast<Bytef*>(source);
    stream.avail_in = sourceLength;
    stream.next_out = static_cast<Bytef*>(output);
    stream.avail_out = uInt(outputCapacity);
    int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? 1 : 0;
}

int FormatAndDiscard(const char* format, ...)
{
    if (!format)
        return 0;
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return 0;
}
