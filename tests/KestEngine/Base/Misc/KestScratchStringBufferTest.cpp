/*
 * Checks a memory block that packs formatted texts one behind the other between two four-byte
 * guards. Format returns a pointer into the block and moves the used count past the text and its
 * terminator. What does not fit is cut in front of the last guard, and a full block hands out an
 * empty text.
 */
#include "KestEngine/Base/Misc/KestScratchStringBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
bool GuardAt(const uint8_t* at)
{
    return at[0] == 0x0D && at[1] == 0xF0 && at[2] == 0x3D && at[3] == 0xF3;
}

TEST(ScratchStringBufferTest, TextsFollowEachOtherAndStayReadable)
{
    ScratchStringBuffer buffer(0x4000);
    ASSERT_TRUE(GuardAt(buffer.GetBlock()));
    ASSERT_TRUE(GuardAt(buffer.GetBlock() + 0x4000 - 4));
    EXPECT_EQ(buffer.GetUsed(), 4u);

    const char* first = buffer.Format("TextureIndex%u", 1u);
    const char* second = buffer.Format("%s.atlas", "hero");
    EXPECT_STREQ(first, "TextureIndex1");
    EXPECT_STREQ(second, "hero.atlas");
    EXPECT_EQ(second, first + std::strlen(first) + 1);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(first), buffer.GetBlock() + 4);
    // Front guard 4, then 13 characters and 10 characters, each with its terminator.
    EXPECT_EQ(buffer.GetUsed(), 4u + 14u + 11u);
}

TEST(ScratchStringBufferTest, ALongTextIsCutBeforeTheLastGuard)
{
    ScratchStringBuffer buffer(0x4000);
    // 16384 bytes less 8 for the guards and 1 for the terminator.
    EXPECT_EQ(buffer.GetRoom(), 16375u);
    const std::string longText(20000, 'x');
    const char* cut = buffer.Format("%s", longText.c_str());
    EXPECT_EQ(std::strlen(cut), 16375u);
    EXPECT_TRUE(GuardAt(buffer.GetBlock() + 0x4000 - 4));
    EXPECT_EQ(buffer.GetUsed(), 0x4000u - 4u);
    EXPECT_EQ(buffer.GetRoom(), 0u);
    // No room: an empty text, outside the block, and the guard stays.
    const char* none = buffer.Format("%s", "more");
    EXPECT_STREQ(none, "");
    EXPECT_TRUE(GuardAt(buffer.GetBlock() + 0x4000 - 4));
}

TEST(ScratchStringBufferTest, TinyBlocksStillHoldTheirGuards)
{
    ScratchStringBuffer tiny(0);
    EXPECT_EQ(tiny.GetSize(), 8u);
    EXPECT_TRUE(GuardAt(tiny.GetBlock()));
    EXPECT_TRUE(GuardAt(tiny.GetBlock() + 4));
    EXPECT_STREQ(tiny.Format("%d", 12345), "");

    // Room for exactly one empty text.
    ScratchStringBuffer one(9);
    // Of nine bytes the guards take eight; the terminator takes the last, so no digit fits.
    EXPECT_STREQ(one.Format("%d", 7), "");
    EXPECT_EQ(one.GetUsed(), 5u);
    EXPECT_TRUE(GuardAt(one.GetBlock() + 5));
}
} // namespace
