/*
 * Checks the colour helpers with fixed inputs and results worked out by hand. ExpectColour
 * compares the four channels with float tolerance and names the failing operation. Conversion to
 * bytes clamps the colour it is given, while the arithmetic helpers leave their results outside 0
 * to 1.
 */
#include "KestEngine/Base/Misc/KestColour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
void ExpectColour(const KestColour& c, float r, float g, float b, float a, const char* what)
{
    EXPECT_FLOAT_EQ(c.r, r) << what;
    EXPECT_FLOAT_EQ(c.g, g) << what;
    EXPECT_FLOAT_EQ(c.b, b) << what;
    EXPECT_FLOAT_EQ(c.a, a) << what;
}
} // namespace

TEST(KestColour, ToRGBA8ClampsTheCallersColourAndTruncates)
{
    struct Case
    {
        KestColour in;
        uint8_t bytes[4];
        KestColour clamped;
    };
    // A channel is clamped, multiplied by 255 and cut, not rounded: 0.999 gives 254.745 and so
    // 254, and 0.0039 gives 0.9945 and so 0. NaN counts as 0 and infinity as 1, in the bytes and
    // in the colour.
    const Case cases[] = {
        {KestColour(1.5f, -0.2f, 0.5f, 1.0f), {255, 0, 127, 255}, KestColour(1.0f, 0.0f, 0.5f, 1.0f)},
        {KestColour(0.0f, 1.0f, 0.999f, 0.2f), {0, 255, 254, 51}, KestColour(0.0f, 1.0f, 0.999f, 0.2f)},
        {KestColour(-5.0f, 100.0f, 0.0039f, 0.004f), {0, 255, 0, 1}, KestColour(0.0f, 1.0f, 0.0039f, 0.004f)},
        {KestColour(NAN, 0.25f, 0.75f, INFINITY), {0, 63, 191, 255}, KestColour(0.0f, 0.25f, 0.75f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        // Conversion writes the clamped channels back into its argument, so it gets a copy of the
        // const row.
        KestColour colour = c.in;
        uint8_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(ColourToRGBA8(out, colour), out);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << "channel " << i << " of " << c.in.r << "," << c.in.g;
        ExpectColour(colour, c.clamped.r, c.clamped.g, c.clamped.b, c.clamped.a, "clamped in place");
    }
}

TEST(KestColour, Differs)
{
    const KestColour base(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(ColourDiffers(base, KestColour(0.1f, 0.2f, 0.3f, 0.4f)), 0);
    // The comparison is exact: a change of 0.00001 in alpha alone already counts as a difference.
    EXPECT_EQ(ColourDiffers(base, KestColour(0.1f, 0.2f, 0.3f, 0.40001f)), 1);
    EXPECT_EQ(ColourDiffers(base, KestColour(0.0f, 0.2f, 0.3f, 0.4f)), 1);
    EXPECT_EQ(ColourDiffers(base, KestColour(0.1f, 0.2f, 0.31f, 0.4f)), 1);
}

TEST(KestColour, Arithmetic)
{
    const KestColour a(0.2f, 0.4f, 0.6f, 1.0f);
    const KestColour b(0.6f, 0.2f, 0.5f, 0.5f);
    KestColour out;

    ColourLerp(out, a, b, 0.0f);
    ExpectColour(out, 0.2f, 0.4f, 0.6f, 1.0f, "lerp 0");
    // Red goes a quarter of the way from 0.2 to 0.6: 0.2 + 0.4 * 0.25 = 0.3.
    ColourLerp(out, a, b, 0.25f);
    ExpectColour(out, 0.3f, 0.35f, 0.575f, 0.875f, "lerp 0.25");
    ColourAdd(out, a, b);
    ExpectColour(out, 0.8f, 0.6f, 1.1f, 1.5f, "add, not clamped");
    ColourSubtract(out, a, b);
    ExpectColour(out, -0.4f, 0.2f, 0.1f, 0.5f, "subtract, not clamped");
    ColourMultiply(out, a, b);
    ExpectColour(out, 0.12f, 0.08f, 0.3f, 0.5f, "multiply");
    KestColour c = a;
    ColourMultiplyInPlace(c, b);
    ExpectColour(c, 0.12f, 0.08f, 0.3f, 0.5f, "multiply in place");

    // The output may be an operand.
    c = a;
    ColourAdd(c, c, c);
    ExpectColour(c, 0.4f, 0.8f, 1.2f, 2.0f, "add into an operand");
}
