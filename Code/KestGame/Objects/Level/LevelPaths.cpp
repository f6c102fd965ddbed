/*
 * Formats text into a caller's buffer and accepts it only when the terminator fits too: a size of
 * 256 takes 255 characters and refuses 256, leaving an empty string.
 */
#include "KestGame/Objects/Level/LevelPaths.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdarg>
#include <cstdio>

bool FormatLevelPath(char* buffer, size_t size, const char* format, ...)
{
    if (!buffer || size == 0)
        return false;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    if (written < 0 || size_t(written) >= size)
    {
        KestLog(3, "ERROR: Level path from \"%s\" is longer than %d characters!", format, int(size) - 1);
        buffer[0] = '\0';
        return false;
    }
    return true;
}
