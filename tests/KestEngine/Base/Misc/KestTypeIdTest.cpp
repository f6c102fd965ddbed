/*
 * Tests four-character type codes, the FNV-1a string hash and the table of counted names behind
 * string references. A name's hash is both its key in the table and the code in a TypeId, so the
 * tests hash a text themselves and then ask the table for its count or text. The table is shared
 * by the whole process, so the tests use different names. Several put their references in inner
 * blocks, so that the table can be checked again once those are released.
 */
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTypeId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(TypeId, FourCCPutsFirstCharacterInLowestByte)
{
    // From lowest to highest the bytes are 0x72 'r', 0x65 'e', 0x66 'f' and 0x72 'r'.
    EXPECT_EQ(TypeId("refr").code, 0x72666572u);
    EXPECT_EQ(TypeId('r', 'e', 'f', 'r').code, 0x72666572u);
    TypeId def;
    EXPECT_EQ(def.code, 0x3F3F3F3Fu);
    EXPECT_EQ(def.extra, 0u);
    char text[5];
    FourCCToString(TypeId("GMAN").code, text);
    EXPECT_STREQ(text, "GMAN");
}

TEST(TypeId, FourCCFromString)
{
    struct Case { const char* text; const char* expected; };
    // Short text is padded with spaces, so "ab" gives 'a', 'b', ' ', ' '. Null counts as empty,
    // and characters after the fourth are dropped.
    const Case cases[] = {
        {nullptr, "    "}, {"", "    "}, {"ab", "ab  "}, {"abcd", "abcd"}, {"abcdef", "abcd"},
    };
    for (const Case& c : cases)
    {
        TypeId id(0u, 9u);
        id.FourCCFromString(c.text);
        EXPECT_EQ(id.code, KestFourCC(c.expected[0], c.expected[1], c.expected[2], c.expected[3]))
            << (c.text ? c.text : "(null)");
        EXPECT_EQ(id.extra, 9u) << "extra is left as it was";
    }
}

TEST(TypeId, OrdersByCodeThenExtraUnsigned)
{
    EXPECT_TRUE(TypeId(1u, 5u) < TypeId(2u, 0u));
    // As a signed 32-bit value 0x80000000 would be negative and sort before 1, so this line fails
    // if the comparison is signed.
    EXPECT_TRUE(TypeId(1u, 0u) < TypeId(0x80000000u, 0u));
    EXPECT_TRUE(TypeId(3u, 0u) < TypeId(3u, 1u));
    EXPECT_FALSE(TypeId(3u, 1u) < TypeId(3u, 1u));
    EXPECT_TRUE(TypeId(3u, 1u) == TypeId(3u, 1u));
    EXPECT_TRUE(TypeId(3u, 1u) != TypeId(3u, 2u));
}

TEST(Fnv1a, KnownValuesWithoutCaseFolding)
{
    EXPECT_EQ(Fnv1aString(""), 0x811C9DC5u);
    EXPECT_EQ(Fnv1aInitial(), 0x811C9DC5u);
    EXPECT_EQ(Fnv1aString("a"), 0xE40C292Cu);
    EXPECT_EQ(Fnv1aString("foobar"), 0xBF9CF968u);
    EXPECT_NE(Fnv1aString("Name"), Fnv1aString("name"));
    const char text[] = "foobar";
    // Hashing "foo" and passing the result on as the start for "bar" must equal hashing all six
    // characters at once. The array's terminator is left out.
    uint32_t h = Fnv1aAccumulate(text, 3, Fnv1aInitial());
    EXPECT_EQ(Fnv1aAccumulate(text + 3, 3, h), Fnv1aString("foobar"));
}

TEST(KestStringRef, InterningCountsAndErasesOnLastRelease)
{
    const uint32_t hash = Fnv1aString("abc-intern");
    {
        KestStringRef a("abc-intern");
        KestStringRef b("abc-intern");
        EXPECT_EQ(a, b);
        EXPECT_EQ(a.GetHash(), hash);
        EXPECT_EQ(KestStringRef::GetCount(hash), 2);
        EXPECT_STREQ(a.CStr(), "abc-intern");
        {
            KestStringRef c(a);
            EXPECT_EQ(KestStringRef::GetCount(hash), 3);
        }
        EXPECT_EQ(KestStringRef::GetCount(hash), 2);
    }
    // The last release erases the entry, and a hash that is not in the table reads as a count of
    // -1, not 0.
    EXPECT_EQ(KestStringRef::FindString(hash), nullptr);
    EXPECT_EQ(KestStringRef::GetCount(hash), -1);
}

TEST(KestStringRef, AssignmentMovesCounts)
{
    KestStringRef a("assign-one");
    KestStringRef b("assign-two");
    // b was the only holder of "assign-two", so that entry goes, while "assign-one" rises from 1
    // to 2.
    b = a;
    EXPECT_EQ(KestStringRef::FindString(Fnv1aString("assign-two")), nullptr);
    EXPECT_EQ(KestStringRef::GetCount(a.GetHash()), 2);
    b = b;
    EXPECT_EQ(KestStringRef::GetCount(a.GetHash()), 2);
}

TEST(KestStringRef, AssigningTheSameNameKeepsItsCountAndItsText)
{
    const uint32_t hash = Fnv1aString("same-name");
    KestStringRef a("same-name");
    KestStringRef b("same-name");
    b = a;
    EXPECT_EQ(KestStringRef::GetCount(hash), 2);
    {
        // Taken from the id before the name was interned: a reference that holds no count.
        const uint32_t late = Fnv1aString("late-name");
        KestStringRef early = KestStringRef::FromId(TypeId(late, 0u));
        KestStringRef named("late-name");
        // Both sides have the same hash, but only named holds a count. Giving that count up first
        // would take it from 1 to 0 and erase the text.
        named = early;
        EXPECT_STREQ(KestStringRef::FindString(late), "late-name");
        EXPECT_EQ(KestStringRef::GetCount(late), 1);
    }
    // A name reassigned to another and back.
    KestStringRef other("other-name");
    b = other;
    EXPECT_EQ(KestStringRef::GetCount(hash), 1);
    EXPECT_EQ(KestStringRef::GetCount(other.GetHash()), 2);
    b = KestStringRef();
    EXPECT_EQ(KestStringRef::GetCount(other.GetHash()), 1);
    b = a;
    EXPECT_EQ(KestStringRef::GetCount(hash), 2);
    EXPECT_STREQ(b.CStr(), "same-name");
}

TEST(KestStringRef, EmptyReferenceIsNeverErased)
{
    const uint32_t empty = Fnv1aString("<KestStringRefEmpty>");
    {
        KestStringRef e;
        EXPECT_EQ(e.GetHash(), empty);
        EXPECT_STREQ(e.CStr(), "<KestStringRefEmpty>");
        const int before = KestStringRef::GetCount(empty);
        std::vector<KestStringRef> copies(5, e);
        copies.clear();
        KestStringRef other("x-temp");
        other = e;
        // The exact count is left open; copies coming and going just must not lower it.
        EXPECT_GE(KestStringRef::GetCount(empty), before);
    }
    EXPECT_STREQ(KestStringRef::FindString(empty), "<KestStringRefEmpty>");
}

TEST(KestStringRef, EmptyTextAndUnknownIds)
{
    KestStringRef e("");
    // The empty text is a name of its own, unlike the default reference above: with no byte to mix
    // in, its hash is the FNV-1a start value.
    EXPECT_EQ(e.GetHash(), 0x811C9DC5u);
    EXPECT_STREQ(KestStringRef::FindString(0x811C9DC5u), "");

    const uint32_t unknown = 0x12345678u;
    ASSERT_EQ(KestStringRef::FindString(unknown), nullptr);
    {
        // A reference made from an unknown id keeps the hash but adds no entry, and neither
        // copying nor destroying it may create one.
        KestStringRef r = KestStringRef::FromId(TypeId(unknown, 0u));
        EXPECT_EQ(r.GetHash(), unknown);
        KestStringRef copy(r);
        EXPECT_EQ(KestStringRef::FindString(unknown), nullptr);
    }
    EXPECT_EQ(KestStringRef::FindString(unknown), nullptr);

    KestStringRef known("known-id");
    {
        // This name is in the table, so the reference takes a real count, 1 to 2, and gives it
        // back at the end of the block.
        KestStringRef r = KestStringRef::FromId(TypeId(known.GetHash(), 0u));
        EXPECT_EQ(KestStringRef::GetCount(known.GetHash()), 2);
    }
    EXPECT_EQ(KestStringRef::GetCount(known.GetHash()), 1);
}

TEST(TypeName, TakesCodeButNotExtraAndFindsName)
{
    KestStringRef held("KestLoadTimer");
    TypeName tn(TypeId(held.GetHash(), 7u));
    EXPECT_EQ(tn.id.code, held.GetHash());
    EXPECT_EQ(tn.id.extra, 0u);
    EXPECT_STREQ(tn.name.CStr(), "KestLoadTimer");

    // No name is held under this code, so the id keeps it while the name falls back to the empty
    // reference.
    TypeName unknown(TypeId(0x0BADF00Du, 3u));
    EXPECT_EQ(unknown.id.code, 0x0BADF00Du);
    EXPECT_EQ(unknown.name.GetHash(), KestStringRef::EmptyHash());

    TypeName named("GameState");
    EXPECT_EQ(named.id, TypeId(Fnv1aString("GameState"), 0u));
    EXPECT_STREQ(named.name.CStr(), "GameState");
}

TEST(KestStringRef, TableIsSafeAcrossThreads)
{
    // Loader and audio threads intern and copy names while the main thread does.
    std::atomic<bool> go{false};
    // Each thread walks the same 37 names from its own offset: with seed 11, step 30 uses name 41
    // % 37 = 4. Names are therefore interned and erased over and over while other threads may be
    // using them.
    auto work = [&go](int seed) {
        while (!go.load())
        {
        }
        for (int i = 0; i < 2000; ++i)
        {
            std::string text = "thread-name-" + std::to_string((i + seed) % 37);
            KestStringRef a(text.c_str());
            KestStringRef b(a);
            EXPECT_STREQ(b.CStr(), text.c_str());
        }
    };
    std::thread t1(work, 0), t2(work, 11), t3(work, 23);
    go = true;
    t1.join();
    t2.join();
    t3.join();
    // All references are gone after the joins, so an entry still found here means that a release
    // was lost.
    for (int i = 0; i < 37; ++i)
    {
        std::string text = "thread-name-" + std::to_string(i);
        EXPECT_EQ(KestStringRef::FindString(Fnv1aString(text.c_str())), nullptr) << text;
    }
}
