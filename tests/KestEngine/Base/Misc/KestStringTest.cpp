/*
 * Pins down how a string class stores, grows and edits its text. Empty strings point at one shared
 * byte and own no storage; the first growth gives a string its own, which it then keeps while the
 * text gets shorter. Edits take a begin and end pointer or a C string, and the tests let these
 * point into the very string being changed. Calls that cannot be carried out return false and
 * leave the text as it was, and the log gets an entry.
 */
#include "KestEngine/Base/Misc/KestString.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
void AppendText(KestString& s, const char* text)
{
    // A fatal assertion in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(s.Append(text, text + std::strlen(text)));
}
} // namespace

TEST(KestString, EmptyStringsShareOneByteAndOwnNothing)
{
    KestString a;
    KestString b;
    EXPECT_EQ(a.CStr(), b.CStr());
    EXPECT_EQ(a.Length(), 0);
    EXPECT_EQ(a.Capacity(), 0);
    EXPECT_STREQ(a.CStr(), "");

    // Emptying an empty string must not write to the shared byte, and an emptied
    // owned string keeps its storage.
    a.Clear();
    a.Assign("");
    EXPECT_EQ(a.CStr(), b.CStr());
    AppendText(a, "abc");
    a.Clear();
    EXPECT_NE(a.CStr(), b.CStr());
    EXPECT_STREQ(a.CStr(), "");
    EXPECT_EQ(a.Capacity(), 8);
}

TEST(KestString, GrowsToEightThenDoubles)
{
    // Appending one character at a time: capacity after each growth. A capacity
    // below 9 grows to 8 or the needed length, so 8 is followed by 9 before doubling.
    KestString s;
    std::vector<int> capacities;
    std::string expected;
    for (int i = 0; i < 40; ++i)
    {
        char c = char('a' + i % 26);
        ASSERT_TRUE(s.Append(&c, &c + 1));
        expected.push_back(c);
        if (capacities.empty() || capacities.back() != s.Capacity())
            capacities.push_back(s.Capacity());
    }
    // The capacity leaves out the terminator: eight characters fit in 8. The ninth needs 9, the
    // tenth doubles that to 18, the 19th gives 36 and the 37th gives 72.
    EXPECT_EQ(capacities, (std::vector<int>{8, 9, 18, 36, 72}));
    EXPECT_EQ(std::string(s.CStr()), expected);
    EXPECT_EQ(s.CStr()[s.Length()], '\0');
}

TEST(KestString, GrowthTakesAtLeastTheNeededLength)
{
    struct Case
    {
        int startLength;  // characters assigned first
        int appended;     // characters appended after
        int capacity;     // expected capacity afterwards
    };
    const Case cases[] = {
        {0, 3, 8},     // from nothing: 8
        {0, 20, 20},   // 8 is too little: the needed length
        {5, 4, 9},     // capacity 8 is below 9: 8, raised to the needed 9
        {9, 1, 18},    // capacity 9 doubles
        {20, 1, 40},   // capacity 20 doubles
        {20, 50, 70},  // doubling is too little
        {8, 0, 8},     // no growth
    };
    for (const Case& c : cases)
    {
        KestString s;
        std::string start(size_t(c.startLength), 'x');
        // A fresh string takes its starting capacity from this call: 5 characters give 8, 9 give 9
        // and 20 give 20.
        ASSERT_TRUE(s.Assign(start.c_str()));
        std::string more(size_t(c.appended), 'y');
        ASSERT_TRUE(s.Append(more.c_str()));
        EXPECT_EQ(s.Capacity(), c.capacity) << c.startLength << " + " << c.appended;
        EXPECT_EQ(std::string(s.CStr()), start + more);
    }
}

TEST(KestString, AssignCopiesOverOrCutsTheTail)
{
    KestString s("hello world");
    int capacity = s.Capacity();
    const char* storage = s.CStr();
    ASSERT_TRUE(s.Assign("bye"));
    EXPECT_STREQ(s.CStr(), "bye");
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.CStr(), storage);  // shorter text stays in the same storage
    EXPECT_EQ(s.Capacity(), capacity);
    ASSERT_TRUE(s.Assign("a much longer text than before"));
    EXPECT_STREQ(s.CStr(), "a much longer text than before");

    // A range from inside itself.
    ASSERT_TRUE(s.Assign(s.CStr() + 2, s.CStr() + 6));
    // Characters 2 to 5 of the old text; the source lies in the text being overwritten, so the
    // order of copying matters.
    EXPECT_STREQ(s.CStr(), "much");
}

TEST(KestString, CopyAndMoveOwnTheirText)
{
    KestString a("shared?");
    KestString b(a);
    EXPECT_NE(a.CStr(), b.CStr());
    ASSERT_TRUE(b.Append("!"));
    EXPECT_STREQ(a.CStr(), "shared?");
    EXPECT_STREQ(b.CStr(), "shared?!");

    KestString c(std::move(b));
    EXPECT_STREQ(c.CStr(), "shared?!");
    // Read after the move on purpose: the source must be left empty, not just in some valid state.
    EXPECT_TRUE(b.IsEmpty());
    a = c;
    EXPECT_TRUE(a == "shared?!");
    // Self-assignment would lose the text if the old contents were dropped before copying.
    a = a;
    EXPECT_TRUE(a == "shared?!");
}

TEST(KestString, InsertAndReplace)
{
    struct Case
    {
        const char* start;
        int position;
        int count;  // 0 for Insert
        const char* source;
        const char* result;
    };
    const Case cases[] = {
        {"world", 0, 0, "hello ", "hello world"},
        {"hello", 5, 0, " world", "hello world"},
        {"helo", 3, 0, "l", "hello"},
        {"hello world", 6, 5, "there", "hello there"},
        {"hello world", 0, 6, "", "world"},
        {"abc", 1, 1, "XYZXYZXYZXYZ", "aXYZXYZXYZXYZc"},
        {"abc", 0, 3, "", ""},
    };
    for (const Case& c : cases)
    {
        KestString s(c.start);
        const char* last = c.source + std::strlen(c.source);
        bool done = c.count == 0 ? s.Insert(c.position, c.source, last) : s.Replace(c.position, c.count, c.source, last);
        ASSERT_TRUE(done) << c.start;
        EXPECT_STREQ(s.CStr(), c.result) << c.start << " @" << c.position;
        EXPECT_EQ(s.Length(), int(std::strlen(c.result)));
    }
}

TEST(KestString, InsertAndReplaceFromInsideItself)
{
    // Without growth: the capacity holds the result, so only the overlap forces a rebuild.
    KestString s;
    ASSERT_TRUE(s.Assign("0123456789abcdefghij"));
    ASSERT_TRUE(s.Assign("0123456789"));
    // The longer first Assign left this capacity behind, and the 14-character result fits into it.
    ASSERT_EQ(s.Capacity(), 20);
    ASSERT_TRUE(s.Insert(2, s.CStr() + 5, s.CStr() + 9));  // "5678" before '2'
    EXPECT_STREQ(s.CStr(), "01567823456789");
    EXPECT_EQ(s.Capacity(), 20);

    KestString r;
    ASSERT_TRUE(r.Assign("abcdefghijklmnop"));
    ASSERT_TRUE(r.Assign("abcdefgh"));
    ASSERT_TRUE(r.Replace(0, 2, r.CStr() + 4, r.CStr() + 8));  // "ab" -> "efgh"
    EXPECT_STREQ(r.CStr(), "efghcdefgh");
    // Here the source lies before the replaced range, while above it lay behind; both overlaps
    // must read the old text.
    ASSERT_TRUE(r.Replace(3, 5, r.CStr(), r.CStr() + 2));  // "hcdef" -> "ef"
    EXPECT_STREQ(r.CStr(), "efgefgh");

    // With growth: the source lives in the storage being replaced.
    KestString g("abcdefgh");
    ASSERT_EQ(g.Capacity(), 8);
    // Eight more characters need 16, so the storage changes; the source has to be read before the
    // old block is released.
    ASSERT_TRUE(g.Insert(4, g.CStr(), g.CStr() + 8));
    EXPECT_STREQ(g.CStr(), "abcdabcdefghefgh");
    ASSERT_TRUE(g.Append(g.CStr(), g.CStr() + g.Length()));
    EXPECT_STREQ(g.CStr(), "abcdabcdefghefghabcdabcdefghefgh");
}

TEST(KestString, BadRangesAreRefusedAndLogged)
{
    KestTestLog log;
    KestString s("abc");
    const char* text = "xy";
    // Position 3, the end, would still be valid for a three-character text; 4 is past it.
    EXPECT_FALSE(s.Insert(4, text, text + 2));
    EXPECT_FALSE(s.Insert(-1, text, text + 2));
    // 1 + 3 reaches index 4, past the length of 3.
    EXPECT_FALSE(s.Replace(1, 3, text, text + 2));
    EXPECT_FALSE(s.Replace(0, -1, text, text + 2));
    EXPECT_FALSE(s.Append(text + 2, text));
    EXPECT_FALSE(s.Assign(text, nullptr));
    EXPECT_STREQ(s.CStr(), "abc");
    EXPECT_EQ(log.m_Entries.size(), 6u);
}

TEST(KestString, Find)
{
    struct Case
    {
        const char* text;
        const char* needle;
        int from;
        int index;
    };
    // An empty needle is found right where the search starts, up to and including the end: from 6
    // in six characters gives 6, from 7 gives -1. A negative start finds nothing.
    const Case cases[] = {
        {"abcabc", "bc", 0, 1}, {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, -1}, {"abcabc", "", 3, 3},
        {"abcabc", "", 6, 6},   {"abcabc", "", 7, -1},  {"abc", "abcd", 0, -1},  {"abc", "c", -1, -1},
        {"", "", 0, 0},         {"aaa", "aa", 1, 1},
    };
    for (const Case& c : cases)
    {
        KestString s(c.text);
        EXPECT_EQ(s.Find(c.needle, c.from), c.index) << c.text << " / " << c.needle << " from " << c.from;
    }
}

TEST(KestString, ReplaceAllRestartsFromTheBeginning)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        const char* result;
    };
    // The second case runs aaaa, aaa, aa, a: each replacement makes text that the next search sees
    // again.
    const Case cases[] = {
        {"a//b//c", "//", "/", "a/b/c"},
        {"aaaa", "aa", "a", "a"},  // searching again from the start folds repeatedly
        {"path\\to\\file", "\\", "/", "path/to/file"},
        {"none here", "x", "y", "none here"},
        {"abab", "ab", "", ""},
    };
    for (const Case& c : cases)
    {
        KestString s(c.text);
        EXPECT_TRUE(s.ReplaceAll(c.from, c.to));
        EXPECT_STREQ(s.CStr(), c.result) << c.text;
    }
}

TEST(KestString, ReplaceAllRefusesWhatWouldNeverEnd)
{
    KestTestLog log;
    KestString s("a.b");
    // The new text contains the old one, so a search from the start would find a match after each
    // replacement; an empty search text matches everywhere. Both are refused before the string
    // changes.
    EXPECT_FALSE(s.ReplaceAll(".", ".."));
    EXPECT_FALSE(s.ReplaceAll("", "x"));
    EXPECT_STREQ(s.CStr(), "a.b");
    EXPECT_EQ(log.m_Entries.size(), 2u);

    // The texts may come from the string itself.
    KestString t("x-y-x");
    // The first replacement overwrites the tail that serves as the search text, so it must be
    // copied beforehand.
    EXPECT_TRUE(t.ReplaceAll(t.CStr() + 1, "+"));  // from = "-y-x"
    EXPECT_STREQ(t.CStr(), "x+");
}
