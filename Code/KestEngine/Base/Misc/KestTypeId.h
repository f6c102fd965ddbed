#pragma once
// Type ids, interned names and type names: the engine's vocabulary of small
// fixed-size names for node types, properties, messages and senders.

#include <cstddef>
#include <cstdint>

/// Builds a FourCC code with the first character in the lowest byte ('refr' == 0x72666572).
constexpr uint32_t KestFourCC(char c0, char c1, char c2, char c3)
{
    return uint32_t(uint8_t(c0)) | (uint32_t(uint8_t(c1)) << 8) | (uint32_t(uint8_t(c2)) << 16) |
           (uint32_t(uint8_t(c3)) << 24);
}

/// Builds a FourCC from a four-character literal: KestFourCC("refr").
constexpr uint32_t KestFourCC(const char (&s)[5])
{
    return KestFourCC(s[0], s[1], s[2], s[3]);
}

/// FNV-1a offset basis.
constexpr uint32_t Fnv1aInitial()
{
    return 0x811C9DC5u;
}

/// Continues an FNV-1a hash over a byte buffer.
inline uint32_t Fnv1aAccumulate(const void* data, size_t length, uint32_t hash)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
    {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

/// FNV-1a of a NUL-terminated text, no case folding; null hashes as the empty text.
inline uint32_t Fnv1aString(const char* text)
{
    uint32_t hash = Fnv1aInitial();
    if (text)
    {
        for (; *text; ++text)
        {
            hash ^= uint8_t(*text);
            hash *= 16777619u;
        }
    }
    return hash;
}

/// 8-byte identifier: a FourCC or a name hash, and an extra word.
struct TypeId
{
    uint32_t code;
    uint32_t extra;

    constexpr TypeId() : code(KestFourCC('?', '?', '?', '?')), extra(0) {}
    constexpr TypeId(char c0, char c1, char c2, char c3, uint32_t extraWord = 0)
        : code(KestFourCC(c0, c1, c2, c3)), extra(extraWord)
    {
    }
    constexpr explicit TypeId(uint32_t codeWord, uint32_t extraWord = 0) : code(codeWord), extra(extraWord) {}
    constexpr TypeId(const char (&s)[5]) : code(KestFourCC(s)), extra(0) {}

    /// Sets the code from up to four characters of the text, blank-padded; extra is left as it is.
    void FourCCFromString(const char* text);

    constexpr bool operator==(const TypeId& o) const { return code == o.code && extra == o.extra; }
    constexpr bool operator!=(const TypeId& o) const { return !(*this == o); }
    constexpr bool operator<(const TypeId& o) const
    {
        return code < o.code || (code == o.code && extra < o.extra);
    }
};

/// Writes the four characters of a FourCC code and a NUL into out[5].
void FourCCToString(uint32_t code, char out[5]);
