// Entry point of every test program: fixed defaults for the environment the tests
// rely on, so a test program behaves the same under CTest and when run by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // Times from mktime/localtime depend on the time zone.
    setenv("TZ", "UTC", 0);
    tzset();
    // No sound server on test machines: OpenAL Soft's null back end.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("KEST_TEST_DATA", KEST_TEST_DATA_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
