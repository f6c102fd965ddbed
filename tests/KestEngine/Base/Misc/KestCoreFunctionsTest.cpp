/*
 * Checks the C-style text helpers and the buffer inflater, above all at the edges of their
 * buffers. The copy and join tests put a small destination between guard bytes and use a captured
 * log to see whether a cut was reported. The inflate tests make their own input: Compress packs
 * kPayload with zlib in a chosen wrapper, and Base64Encode turns the packed bytes into text.
 * Output buffers there carry spare '#' bytes, so a write past the stated capacity shows.
 */
#include "KestEngine/Base/Misc/KestCoreFunctions.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The window bits pick the wrapper: 15 writes a zlib header and Adler-32 check, 15 + 16 a gzip
// one, and -15 bare deflate data.
std::vector<unsigned char> Compress(const std::string& text, int windowBits = 15)
{
    z_stream s;
    // zlib reads the allocator fields of the stream during init, and null there selects its own
    // allocator, so the struct must be cleared first.
    std::memset(&s, 0, sizeof(s));
    EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out(deflateBound(&s, uLong(text.size())) + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = uInt(text.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // One call with Z_FINISH must complete the stream, which works because the output was sized
    // from deflateBound beforehand.
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

std::string Base64Encode(const std::vector<unsigned char>& bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // Three bytes are packed into 24 bits and read out as four groups of six. A lone last byte
        // 0x78 gives 0x780000, hence indices 30 and 0, and with padding "eA==".
        unsigned v = unsigned(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            v |= bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

const std::string kPayload =
    "Tile data 0123456789 Tile data 0123456789 Tile data 0123456789 with a tail that is not repeated.";
} // namespace

TEST(KestCoreFunctions, StrNICmp)
{
    struct Case
    {
        const char* a;
        const char* b;
        int n;
        int result;
    };
    // The result is the difference of the first unequal upper-cased characters, not just its sign.
    // With n = 2, "abc" and "abd" are equal because the third character is not compared. In the
    // last row 0xE9 is -23 as a signed char, so the result is -23 - 65 = -88.
    const Case cases[] = {
        {"orthogonal", "ORTHOGONAL", 10, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'C' - 'D'},
        {"ab", "abc", 5, 0 - 'C'},  // the shorter text compares by its NUL
        {"abc", "ab", 5, 'C'},
        {"abc", "xyz", 0, 0},
        {"", "", 4, 0},
        {"Zebra", "apple", 3, 'Z' - 'A'},
        {"a\xE9", "a\x41", 2, int(static_cast<signed char>('\xE9')) - 'A'},  // bytes above 127 are negative
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrNICmp(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " n " << c.n;
}

TEST(KestCoreFunctions, StrICmpAndStrCmp)
{
    struct Case
    {
        const char* a;
        const char* b;
        int icmp;
    };
    // '_' is 95 and 'A' is 65, so the last row gives 30; lower-casing would give 95 - 97 = -2 and
    // turn the order round.
    const Case cases[] = {
        {"Hello World", "hELLO wORLD", 0},
        {"a", "B", -1},  // 'A' - 'B'
        {"ab", "a", 66}, // 'B' - NUL
        {"a", "ab", -66},
        {"", "", 0},
        {"_", "a", '_' - 'A'},  // upper-casing moves letters below '_'
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrICmp(c.a, c.b), c.icmp) << c.a << " / " << c.b;

    EXPECT_EQ(StrCmp("abc", "abc"), 0);
    EXPECT_LT(StrCmp("ABC", "abc"), 0);  // case matters
    EXPECT_GT(StrCmp("abd", "abc"), 0);
    EXPECT_LT(StrCmp("ab", "abc"), 0);
    EXPECT_EQ(StrLen("four"), 4);
    EXPECT_EQ(StrLen(""), 0);
    // Null has length 0 and compares equal to the empty text.
    EXPECT_EQ(StrLen(nullptr), 0);
    EXPECT_EQ(StrICmp(nullptr, ""), 0);
}

// A guard region on either side of a small destination shows any write outside it.
struct GuardedBuffer
{
    static const size_t kGuard = 8;
    char bytes[kGuard + 8 + kGuard];
    GuardedBuffer() { std::memset(bytes, '#', sizeof(bytes)); }
    char* Destination() { return bytes + kGuard; }
    // Bytes behind the stated size count as guard too: with size 1, the other seven of the eight
    // middle bytes must still be '#'. With size 0 the whole buffer must be untouched.
    bool GuardsIntact(size_t size) const
    {
        for (size_t i = 0; i < sizeof(bytes); ++i)
            if ((i < kGuard || i >= kGuard + size) && bytes[i] != '#')
                return false;
        return true;
    }
};

TEST(KestCoreFunctions, SafeStrCpyCutsToTheDestination)
{
    struct Case
    {
        size_t size;
        const char* source;
        const char* result;
        bool cut;
    };
    const Case cases[] = {
        {8, "short", "short", false},
        {8, "1234567", "1234567", false},  // exactly fits with its NUL
        {8, "12345678", "1234567", true},
        {8, "a much longer source text", "a much ", true},
        {1, "x", "", true},
        {4, "", "", false},
    };
    for (const Case& c : cases)
    {
        // A fresh log for every row, so an entry can only come from this copy.
        KestTestLog log;
        GuardedBuffer buffer;
        char* destination = buffer.Destination();
        EXPECT_EQ(SafeStrCpy(destination, c.size, c.source), destination);
        EXPECT_STREQ(destination, c.result) << c.source;
        EXPECT_TRUE(buffer.GuardsIntact(c.size)) << c.source;
        EXPECT_EQ(!log.m_Entries.empty(), c.cut) << c.source;
    }

    KestTestLog log;
    GuardedBuffer buffer;
    // With size 0 there is no room even for the NUL, so nothing may be written, yet the
    // destination is still returned.
    EXPECT_EQ(SafeStrCpy(buffer.Destination(), 0, "anything"), buffer.Destination());
    EXPECT_TRUE(buffer.GuardsIntact(0));
}

TEST(KestCoreFunctions, SafeStrCatCutsToTheDestination)
{
    struct Case
    {
        size_t size;
        const char* start;
        const char* source;
        const char* result;
        bool cut;
    };
    const Case cases[] = {
        {8, "abc", "def", "abcdef", false},
        {8, "abc", "defg", "abcdefg", false},
        {8, "abc", "defgh", "abcdefg", true},
        {8, "abcdefg", "x", "abcdefg", true},
        {8, "", "", "", false},
        {4, "ab", "cdef", "abc", true},
    };
    for (const Case& c : cases)
    {
        KestTestLog log;
        GuardedBuffer buffer;
        char* destination = buffer.Destination();
        // The start text is copied with its NUL, since the join looks for that to find where to
        // append.
        std::memcpy(destination, c.start, std::strlen(c.start) + 1);
        // The answer is 0 whether or not the text was cut, so the log entry is what tells the two
        // apart.
        EXPECT_EQ(SafeStrCat(destination, c.size, c.source), 0);
        EXPECT_STREQ(destination, c.result) << c.start << " + " << c.source;
        EXPECT_TRUE(buffer.GuardsIntact(c.size)) << c.start << " + " << c.source;
        EXPECT_EQ(!log.m_Entries.empty(), c.cut) << c.start << " + " << c.source;
    }

    // A destination with no NUL within its size is not searched beyond it.
    KestTestLog log;
    GuardedBuffer buffer;
    std::memset(buffer.Destination(), 'z', 8);
    EXPECT_EQ(SafeStrCat(buffer.Destination(), 8, "more"), 0);
    // The last of the eight 'z' becomes the NUL, which leaves seven and no room for the source.
    EXPECT_STREQ(buffer.Destination(), "zzzzzzz");
    EXPECT_TRUE(buffer.GuardsIntact(8));
}

TEST(KestCoreFunctions, InflateBufferInflatesWholeStreams)
{
    std::vector<unsigned char> packed = Compress(kPayload);
    std::string encoded = Base64Encode(packed);
    std::vector<unsigned char> gzip = Compress(kPayload, 15 + 16);
    std::vector<unsigned char> raw = Compress(kPayload, -15);
    std::vector<unsigned char> corrupt = packed;
    // The last byte belongs to the check that follows the data, so the payload itself unpacks
    // whole and the failure must come from comparing the check.
    corrupt[corrupt.size() - 1] ^= 0x55;  // Adler-32 check

    struct Case
    {
        const char* name;
        const void* input;
        int length;
        int base64;
        int capacity;
        int result;
    };
    const int exact = int(kPayload.size());
    // Success needs a complete zlib stream that fits. Cutting 6 bytes removes the 4-byte check and
    // the last 2 bytes before it, and gzip or bare deflate data is refused although it holds the
    // same payload.
    const Case cases[] = {
        {"binary", packed.data(), int(packed.size()), 0, exact, 1},
        {"binary, room to spare", packed.data(), int(packed.size()), 0, exact + 100, 1},
        {"base64", encoded.data(), int(encoded.size()), 1, exact, 1},
        {"base64 text, read as binary", encoded.data(), int(encoded.size()), 0, exact, 0},
        {"one byte short of room", packed.data(), int(packed.size()), 0, exact - 1, 0},
        {"truncated stream", packed.data(), int(packed.size()) - 6, 0, exact, 0},
        {"bad check", corrupt.data(), int(corrupt.size()), 0, exact, 0},
        {"gzip wrapper", gzip.data(), int(gzip.size()), 0, exact, 0},
        {"raw deflate", raw.data(), int(raw.size()), 0, exact, 0},
        {"empty input", packed.data(), 0, 0, exact, 0},
        {"negative length", packed.data(), -1, 0, exact, 0},
    };
    for (const Case& c : cases)
    {
        // Sixteen extra '#' bytes follow the stated capacity and must survive failed calls as well
        // as successful ones.
        std::vector<char> out(size_t(c.capacity > 0 ? c.capacity : 1) + 16, '#');
        EXPECT_EQ(InflateBuffer(c.input, c.length, out.data(), c.capacity, c.base64), c.result) << c.name;
        // Never past the capacity.
        for (size_t i = size_t(c.capacity > 0 ? c.capacity : 0); i < out.size(); ++i)
        {
            ASSERT_EQ(out[i], '#') << c.name;
        }
        if (c.result == 1)
        {
            EXPECT_EQ(std::string(out.data(), kPayload.size()), kPayload) << c.name;
        }
    }
}

TEST(KestCoreFunctions, InflateBufferOverflowFillsTheCapacityAndFails)
{
    std::vector<unsigned char> packed = Compress(kPayload);
    const int capacity = 20;
    std::vector<char> out(capacity + 8, '#');
    EXPECT_EQ(InflateBuffer(packed.data(), int(packed.size()), out.data(), capacity, 0), 0);
    // The call fails, but the first 20 bytes are in place: "Tile data 0123456789" is exactly 20
    // characters long.
    EXPECT_EQ(std::string(out.data(), capacity), kPayload.substr(0, capacity));
    EXPECT_EQ(std::string(out.data() + capacity, 8), "########");
}

TEST(KestCoreFunctions, InflateBufferBase64StopsAtPaddingOrForeignCharacter)
{
    std::vector<unsigned char> packed = Compress(kPayload);
    std::string encoded = Base64Encode(packed);
    std::vector<char> out(kPayload.size());

    // Whatever follows the padding or a character outside the alphabet is not read.
    std::string padded = encoded + "=garbage";
    EXPECT_EQ(InflateBuffer(padded.data(), int(padded.size()), out.data(), int(out.size()), 1), 1);
    // The line break leaves 8 readable characters, which decode to 6 bytes, too few for the
    // stream. Base64 text wrapped over lines is therefore refused.
    std::string cut = encoded.substr(0, 8) + "\n" + encoded.substr(8);
    EXPECT_EQ(InflateBuffer(cut.data(), int(cut.size()), out.data(), int(out.size()), 1), 0);
}

TEST(KestCoreFunctions, FormatAndDiscardAnswersZeroAndStaysInItsBuffer)
{
    KestTestLog log;
    std::string longText(2000, 'x');
    // The formatted text would be 2002 characters long, yet the answer is 0, not a length, and
    // nothing reaches the log.
    EXPECT_EQ(FormatAndDiscard("%s %d", longText.c_str(), 7), 0);
    EXPECT_EQ(FormatAndDiscard("plain"), 0);
    EXPECT_TRUE(log.m_Entries.empty());
}
