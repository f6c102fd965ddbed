// The checked number reader of the files a player's progress lives in.

#include "KestEngine/Base/Misc/KestCheckedNumber.h"

#include <gtest/gtest.h>

namespace
{
// The reader has three outcomes: a number in range is stored, one out of range is stored as the
// nearest bound, and anything else leaves the caller's value as it was.
TEST(CheckedNumberTest, NumbersOutOfRangeAreClampedAndTextThatIsNoNumberIsRefused)
{
    struct Case
    {
        const char* text;
        int32_t minimum, maximum, before, after;
        CheckedNumber result;
    };
    // Blanks around a number are accepted, so " -5 " is read as -5 and then raised to the minimum
    // 0. Refused rows keep the 7 they started with.
    const Case cases[] = {
        {"42", 0, 100, 7, 42, kNumberRead},
        {" -5 ", 0, 2147483647, 7, 0, kNumberClamped},
        {"2147483648", -2147483647 - 1, 2147483647, 7, 2147483647, kNumberClamped},
        {"-99999999999999999999999", -2147483647 - 1, 2147483647, 7, -2147483647 - 1, kNumberClamped},
        {"12abc", 0, 100, 7, 7, kNumberRefused},
        {"", 0, 100, 7, 7, kNumberRefused},
        {"1.5", 0, 100, 7, 7, kNumberRefused},
        {"nan", 0, 100, 7, 7, kNumberRefused},
    };
    for (const Case& c : cases)
    {
        int32_t value = c.before;
        std::string problem;
        EXPECT_EQ(c.result, ReadCheckedNumber<int32_t>(c.text, c.minimum, c.maximum, &value, &problem)) << c.text;
        EXPECT_EQ(c.after, value) << c.text;
        // Clamping must fill in the problem text just as a refusal does, although it still stores
        // a value.
        EXPECT_EQ(c.result == kNumberRead, problem.empty()) << c.text << ": " << problem;
    }
    float volume = 0.5f;
    std::string problem;
    EXPECT_EQ(kNumberRefused, ReadCheckedNumber<float>("NaN", 0.0f, 1.0f, &volume, &problem));
    EXPECT_EQ(0.5f, volume);
    EXPECT_EQ(kNumberClamped, ReadCheckedNumber<float>("inf", 0.0f, 1.0f, &volume, &problem));
    EXPECT_EQ(1.0f, volume);
    uint32_t guid = 3;
    // With no bounds given, "-1" must become 0 and not wrap round to 4294967295.
    EXPECT_EQ(kNumberClamped, ReadCheckedNumber<uint32_t>("-1", &guid, &problem));
    EXPECT_EQ(0u, guid);
}

}  // namespace
