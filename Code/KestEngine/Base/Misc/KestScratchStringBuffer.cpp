/*
 * Packs formatted texts one after another into a single heap block with a guard word at each end.
 * One offset, which only moves forward, records where the next text goes, so earlier results keep
 * their addresses and contents. When the allocation failed or the room is used up, formatting
 * answers a shared empty text.
 */
#include "KestEngine/Base/Misc/KestScratchStringBuffer.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
const uint32_t kGuardBytes = 4;
// The two guard words need the block's first and last four bytes.
const uint32_t kSmallestBlock = 2 * kGuardBytes;

void PutGuard(uint8_t* at)
{
    const uint32_t word = ScratchStringBuffer::kGuardWord;
    // Little-endian in memory: 0D F0 3D F3.
    at[0] = uint8_t(word);
    at[1] = uint8_t(word >> 8);
    at[2] = uint8_t(word >> 16);
    at[3] = uint8_t(word >> 24);
}

char s_NoRoom[1] = {'\0'};
} // namespace

ScratchStringBuffer::ScratchStringBuffer(uint32_t size)
    : m_Block(nullptr), m_Size(0), m_Begin(nullptr), m_LastGuard(nullptr), m_Used(kGuardBytes)
{
    if (size < kSmallestBlock)
        size = kSmallestBlock;
    m_Block = static_cast<uint8_t*>(std::malloc(size));
    if (!m_Block)
    {
        KestLog(3, "ScratchStringBuffer: could not allocate %u bytes", unsigned(size));
        return;
    }
    m_Size = size;
    m_Begin = m_Block;
    m_LastGuard = m_Block + size - kGuardBytes;
    PutGuard(m_Begin);
    PutGuard(m_LastGuard);
}

ScratchStringBuffer::~ScratchStringBuffer()
{
    std::free(m_Block);
    m_Block = nullptr;
}

uint32_t ScratchStringBuffer::GetRoom() const
{
    // The block test comes first: without a block the size is 0 and the unsigned subtraction would
    // wrap.
    if (!m_Block || m_Used >= m_Size - kGuardBytes)
        return 0;
    return m_Size - kGuardBytes - m_Used - 1;
}

const char* ScratchStringBuffer::Format(const char* format, ...)
{
    if (!m_Block || m_Used >= m_Size - kGuardBytes)
        return s_NoRoom;
    const uint32_t room = m_Size - kGuardBytes - m_Used;
    char* out = reinterpret_cast<char*>(m_Begin + m_Used);

    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(out, room, format ? format : "", args);
    va_end(args);

    // vsnprintf returns the uncut length. In a 16-byte block the first text has room 8, so a
    // 10-character result is cut to 7 and m_Used becomes 12, which leaves no room for another.
    uint32_t length = 0;
    if (written < 0)
        out[0] = '\0';  // an encoding error leaves an empty text
    else
        length = uint32_t(written) < room ? uint32_t(written) : room - 1;
    m_Used += length + 1;
    return out;
}
