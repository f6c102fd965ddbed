#pragma once
// A short-lived block that formats several texts one after another and keeps every
// result readable until the block goes away (property names, file paths).

#include <cstdint>

/// Formats texts into one heap block; each result stays valid until the buffer is destroyed.
class ScratchStringBuffer
{
public:
    /// The word written into the first and last four bytes of the block.
    static const uint32_t kGuardWord = 0xF33DF00Du;

    /// Allocates size bytes (at least 8, room for the two guard words) and writes the guards.
    explicit ScratchStringBuffer(uint32_t size);
    /// Frees the block; the guard words are not checked.
    ~ScratchStringBuffer();

    /// Formats like vsnprintf into the free room (the last guard word is never overwritten; a
    /// longer result is cut, keeping its terminating zero). With no room left the answer is "".
    const char* Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Bytes taken from the start of the block, the first guard word included.
    uint32_t GetUsed() const { return m_Used; }
    uint32_t GetSize() const { return m_Size; }
    /// Characters the next Format can hold, besides its terminating zero (0 when none).
    uint32_t GetRoom() const;
    /// The block's first byte (tests read the guard words through it).
    const uint8_t* GetBlock() const { return m_Begin; }

private:
    ScratchStringBuffer(const ScratchStringBuffer&) = delete;
    ScratchStringBuffer& operator=(const ScratchStringBuffer&) = delete;

    uint8_t* m_Block;
    uint32_t m_Size;
    uint8_t* m_Begin;
    uint8_t* m_LastGuard;
    uint32_t m_Used;
};
