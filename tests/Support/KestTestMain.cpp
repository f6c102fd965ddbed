// Entry point of every test program: fixed defaults for the environment the tests
// rely on, so a test program behaves the same under CTest and when run by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// GCC marks a thread-sanitizer build with __SANITIZE_THREAD__, Clang through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define KEST_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KEST_TEST_TSAN 1
#endif
#endif

#if defined(KEST_TEST_TSAN)
// OpenAL Soft's output device mixes on a thread of its own, synchronised with the calls that
// change the device by atomics in the library, which the thread sanitizer does not see: when
// that thread happens to mix while a test opens or closes a device (a loaded machine), the
// library's own copies look like races. What the library does is not this code's to check.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libopenal.so.1\n";
}

// Every block from 64 KB up has its shadow cleared by mapping fresh pages: a system call and,
// on a machine of many cores, a flush of every core's page tables. Mesa allocates and frees
// such a block for the client-side vertex arrays of draw calls, so a test that draws thousands
// of frames spent most of its time in the kernel. Blocks up to 16 MB are cleared in place.
// TSAN_OPTIONS, read after these, still has the last word.
extern "C" const char* __tsan_default_options()
{
    return "clear_shadow_mmap_threshold=16777216";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// The leak checker scans each thread's dynamic TLS blocks (those of libraries opened at run
// time: Mesa's driver and its LLVM) from the ranges the runtime records in its __tls_get_addr
// interceptor. With this glibc the runtime of GCC 12 sometimes records a range at a bogus
// low address, and the checker then dies at exit scanning it ("Tracer caught signal 11" in
// __lsan::ScanRangeForPointers) with nothing but the main thread left; which tests hit it
// depends only on where the heap happens to place the blocks. Those blocks hold no pointers
// this code relies on being seen, so they go unrecorded. ASAN_OPTIONS still overrides this.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    // Times from mktime/localtime depend on the time zone.
    setenv("TZ", "UTC", 0);
    tzset();
    // No sound server on test machines: OpenAL Soft's null back end.
    setenv("ALSOFT_DRIVERS", "null", 0);
#if defined(KEST_TEST_TSAN)
    // Mesa's llvmpipe rasterises on threads of its own, which synchronise in driver code the
    // thread sanitizer does not see: every GL test would report races that are not this
    // code's. With no rasteriser threads it draws on the calling thread. Set before any GL
    // context exists (the driver reads it when it starts).
    setenv("LP_NUM_THREADS", "0", 0);
#endif
    setenv("KEST_TEST_DATA", KEST_TEST_DATA_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
