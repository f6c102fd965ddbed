/*
 * Checks how a GL version string and an extension list become a packed version number and seven
 * capability flags. The two table tests use no fixture: they pass strings to ParseGLVersion and
 * DecideGLCapabilities, and the extension lookup is a callback that searches a plain string. The
 * last test runs on a real context and compares what detection finds with the driver's own string
 * and extensions. OpenGLCapabilities is filled by position throughout, so the tables depend on the
 * order of its fields.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLCapabilities.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Whole-word lookup in a space-separated extension list, as a driver answers.
bool InList(const char* name, void* user)
{
    // The spaces around the list let its first and last names match, and those around the name
    // stop a longer one from matching: " GL_OES_draw_texture " is not found in "
    // GL_OES_draw_texture_extra ". The user pointer must be a non-null C string, since a
    // std::string is built from it.
    const std::string list = std::string(" ") + (const char*)user + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

// A flag that is not compared here escapes the undecided-flag check in Decide, so a new field
// needs a new term.
bool Same(const OpenGLCapabilities& a, const OpenGLCapabilities& b)
{
    return a.bATITC == b.bATITC && a.bETC1 == b.bETC1 && a.bPVRTC == b.bPVRTC && a.bDrawTexture == b.bDrawTexture &&
           a.bNPOT == b.bNPOT && a.bVBO == b.bVBO && a.bOpenGLES == b.bOpenGLES;
}

// Decides from all-false and from all-true, so a flag left undecided shows.
OpenGLCapabilities Decide(const char* version, const char* extensions)
{
    // A field added to the struct without another value in both lists would start equal in the
    // two, and Decide could no longer see that it was left undecided.
    OpenGLCapabilities fromFalse = {false, false, false, false, false, false, false};
    OpenGLCapabilities fromTrue = {true, true, true, true, true, true, true};
    // The cast drops const to fit the callback's void pointer; InList casts it back and just reads
    // it.
    DecideGLCapabilities(version, InList, (void*)extensions, fromFalse);
    DecideGLCapabilities(version, InList, (void*)extensions, fromTrue);
    EXPECT_TRUE(Same(fromFalse, fromTrue)) << "every flag is decided";
    return fromFalse;
}

}  // namespace

TEST(OpenGLCapabilities, VersionComesFromTheFirstFormThatReads)
{
    // The version is packed as major times 256 plus minor, so 3.2 is 0x302 and 4.6 is 0x406.
    struct Case { const char* text; int version; };
    // Text that cannot be read falls back to 1.0, or to 2.0 if it begins with WebGL. The minor
    // part has one byte: 1.300 packed without a range check would be 256 + 300 = 0x22C, which
    // reads as version 2.
    const Case cases[] = {
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", 0x101},
        {"OpenGL ES-CM 1.0", 0x100},
        {"OpenGL ES-CL 1.1 Vendor", 0x101},
        {"OpenGL ES 2.0 Apple A7 GPU - 77.14", 0x200},
        {"OpenGL ES 3.2 NVIDIA 535.54", 0x302},
        {"2.1 Mesa 10.1.3", 0x201},         // plain form: digits, a point, digits, vendor text
        {"4.6.0 NVIDIA 535.54.03", 0x406},
        {" 3.3", 0x303},
        {"WebGL 1.0 (OpenGL ES 2.0 Chromium)", 0x200},
        {"WebGL 2.0 (OpenGL ES 3.0 Chromium)", 0x300},
        {"WebGL 1.0", 0x200},               // no ES part: 2.0 whatever WebGL says
        {"WebGL 1.0 (OpenGL ES", 0x200},
        {"OpenGL ES-CM", 0x100},
        {"Unknown renderer 5", 0x100},
        {"", 0x100},
        {nullptr, 0x100},
        // Numbers no version can have are not read, so nothing overflows.
        {"-1.5", 0x100},
        {"1.300", 0x100},
        {"99999999999999999999.1", 0x100},
        {"OpenGL ES 2.4096", 0x100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseGLVersion(c.text), c.version) << (c.text != nullptr ? c.text : "(null)");
}

TEST(OpenGLCapabilities, FlagsFollowTheExtensionsAndTheVersion)
{
    struct Case
    {
        const char* version;
        const char* extensions;
        OpenGLCapabilities want;  // ATITC, ETC1, PVRTC, draw texture, NPOT, VBO, ES
    };
    // The rows also fix what must not count. GL_OES_texture_npot alone leaves NPOT false, and so
    // does version 2.0 without an extension. VBO needs its extension below 2.0, yet is true for
    // "2.1 Mesa", which does not list it.
    const Case cases[] = {
        {"OpenGL ES-CM 1.1 Mesa 22.3.6",
         "GL_OES_compressed_ETC1_RGB8_texture GL_OES_draw_texture GL_OES_framebuffer_object "
         "GL_EXT_texture_format_BGRA8888 GL_EXT_texture_compression_dxt1 GL_OES_texture_npot",
         {false, true, false, true, false, false, true}},
        {"OpenGL ES-CM 1.1", "GL_AMD_compressed_ATC_texture", {true, false, false, false, false, false, true}},
        {"OpenGL ES-CM 1.1", "GL_ATI_compressed_texture_atitc", {true, false, false, false, false, false, true}},
        {"OpenGL ES-CM 1.1", "GL_ATI_texture_compression_atitc", {true, false, false, false, false, false, true}},
        {"OpenGL ES-CM 1.1", "GL_IMG_texture_compression_pvrtc GL_APPLE_texture_2D_limited_npot",
         {false, false, true, false, true, false, true}},
        {"OpenGL ES-CM 1.1", "GL_ARB_vertex_buffer_object", {false, false, false, false, false, true, true}},
        {"2.1 Mesa", "GL_ARB_texture_non_power_of_two", {false, false, false, false, true, true, false}},
        {"OpenGL ES 2.0", "", {false, false, false, false, false, true, true}},  // 2.0 forces VBO
        {"1.5 Vendor", "GL_OES_draw_texture_extra", {false, false, false, false, false, false, false}},
        {nullptr, "", {false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        // A null version is replaced here because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.version != nullptr ? c.version : "(null)") + " / " + c.extensions);
        const OpenGLCapabilities got = Decide(c.version, c.extensions);
        // The flags are compared one at a time, not with Same, so that a failure names the flag.
        EXPECT_EQ(got.bATITC, c.want.bATITC);
        EXPECT_EQ(got.bETC1, c.want.bETC1);
        EXPECT_EQ(got.bPVRTC, c.want.bPVRTC);
        EXPECT_EQ(got.bDrawTexture, c.want.bDrawTexture);
        EXPECT_EQ(got.bNPOT, c.want.bNPOT);
        EXPECT_EQ(got.bVBO, c.want.bVBO);
        EXPECT_EQ(got.bOpenGLES, c.want.bOpenGLES);
    }
}

class OpenGLCapabilitiesOnMesa : public KestGLTest
{
};

TEST_F(OpenGLCapabilitiesOnMesa, DetectsTheDriversVersionAndFlagsReportingOnce)
{
    KestTestLog log;
    const char* text = (const char*)glGetString(GL_VERSION);
    // This stops the test on null, because the text is put into a std::string further down.
    ASSERT_NE(text, nullptr);
    const int version = DetectGLVersion();
    EXPECT_EQ(version, ParseGLVersion(text));
    EXPECT_EQ(version, 0x101) << text;
    // Reported at the run's first detection, which an earlier test of the run may have made.
    if (!log.m_Entries.empty())
    {
        // Stops the test on a wrong count, since the next lines index both entries.
        ASSERT_EQ(log.m_Entries.size(), 2u);
        EXPECT_EQ(log.m_Entries[0].message, std::string("GL_VERSION : ") + text);
        EXPECT_EQ(log.m_Entries[1].message, " - Detected 1.1");
    }
    const size_t reported = log.m_Entries.size();

    // Starting from all true means that the flags expected to be false below must really have been
    // written.
    OpenGLCapabilities caps = {true, true, true, true, true, true, true};
    DetectGLCapabilities(caps);
    EXPECT_EQ(log.m_Entries.size(), reported) << "the version is reported once per run";

    // Mesa's ES 1.1 as the platform guide lists it: ETC1 and draw texture, no
    // PVRTC or ATITC, no buffer-object extension at version 1.1.
    EXPECT_TRUE(caps.bOpenGLES);
    EXPECT_TRUE(caps.bETC1);
    EXPECT_TRUE(caps.bDrawTexture);
    EXPECT_FALSE(caps.bPVRTC);
    EXPECT_FALSE(caps.bATITC);
    EXPECT_FALSE(caps.bVBO);
    // Either extension is enough, as in the tables above, so the expected value is asked of the
    // driver and not fixed.
    EXPECT_EQ(caps.bNPOT, epoxy_has_gl_extension("GL_ARB_texture_non_power_of_two") ||
                              epoxy_has_gl_extension("GL_APPLE_texture_2D_limited_npot"));
}
