/*
 * Turns the driver's GL_VERSION text and extension list into a version number and a set of
 * capability flags. The version parser runs a fixed series of patterns through a small scanner,
 * and both the logged version and the buffer-object flag depend on it. The flag decision gets its
 * extension query as a function pointer, so it can run without a GL context; the two detecting
 * functions read the current context and need one.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLCapabilities.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <epoxy/gl.h>  // Required for: glGetString(), epoxy_has_gl_extension()

#include <cstring>

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads the numbers of a scanf-like pattern ("%d", "%*s", a blank matches any run
// of blanks, other characters match themselves) and answers how many were read.
// A number outside 0..255 cannot be part of a version and stops the match, so no
// text can overflow a conversion or the major << 8 | minor encoding.
int ScanNumbers(const char* text, const char* pattern, int* numbers, int maxNumbers)
{
    int count = 0;
    const char* t = text;
    for (const char* p = pattern; *p != '\0'; ++p)
    {
        if (IsSpace(*p))
        {
            // A blank in the pattern also matches no blank at all, so it can never end the scan.
            while (IsSpace(*t))
                ++t;
        }
        else if (p[0] == '%' && p[1] == 'd')
        {
            ++p;
            while (IsSpace(*t))
                ++t;
            bool negative = false;
            if (*t == '+' || *t == '-')
                negative = (*t++ == '-');
            if (*t < '0' || *t > '9')
                return count;
            int value = 0;
            while (*t >= '0' && *t <= '9')
            {
                value = value * 10 + (*t++ - '0');
                // Testing after each digit keeps value at 2559 or less (255 * 10 + 9), however
                // long the run of digits is.
                if (value > 255)
                    return count;
            }
            if (negative && value != 0)
                return count;
            if (count == maxNumbers)
                return count;
            numbers[count++] = value;
        }
        else if (p[0] == '%' && p[1] == '*' && p[2] == 's')
        {
            p += 2;
            while (IsSpace(*t))
                ++t;
            // The skipped word needs at least one character and is not counted. It runs to the
            // next blank, so in "(OpenGL ES 2.0 Build)" it also takes the closing bracket; the
            // pattern's own bracket then fails to match, but the four numbers are already counted.
            if (*t == '\0')
                return count;
            while (*t != '\0' && !IsSpace(*t))
                ++t;
        }
        else if (*t == *p)
        {
            ++t;
        }
        else
        {
            return count;
        }
    }
    // Text left over after the pattern is ignored: "%d.%d" reads 1 and 4 from "1.4.0 Driver" and
    // answers 2.
    return count;
}

bool HasEpoxyExtension(const char* name, void*)
{
    return epoxy_has_gl_extension(name);
}

}  // namespace

// Order matters: the short WebGL pattern would also match the long form, so the long one, which
// names the underlying ES version, is tried first. The short form gives 2.0 whatever its own
// numbers are. "OpenGL ES 3.2" gives 0x302.
int ParseGLVersion(const char* versionText)
{
    int major = 1;
    int minor = 0;
    int n[4] = {0, 0, 0, 0};
    if (versionText == nullptr)
    {
    }
    else if (ScanNumbers(versionText, "%d.%d", n, 4) == 2)
    {
        major = n[0];
        minor = n[1];
    }
    else if (ScanNumbers(versionText, "WebGL %d.%d (OpenGL ES %d.%d %*s)", n, 4) == 4)
    {
        major = n[2];
        minor = n[3];
    }
    else if (ScanNumbers(versionText, "WebGL %d.%d", n, 4) == 2)
    {
        major = 2;
        minor = 0;
    }
    else if (ScanNumbers(versionText, "OpenGL ES-CM %d.%d", n, 4) == 2 ||
             ScanNumbers(versionText, "OpenGL ES-CL %d.%d", n, 4) == 2 ||
             ScanNumbers(versionText, "OpenGL ES %d.%d", n, 4) == 2)
    {
        major = n[0];
        minor = n[1];
    }
    return major << 8 | minor;
}

int DetectGLVersion()
{
    static bool s_bReported = false;
    const char* text = (const char*)glGetString(GL_VERSION);
    if (text == nullptr)
    {
        KestLog(2, "GL_VERSION is not available; assuming GL 1.0");
        return ParseGLVersion(nullptr);
    }
    const int version = ParseGLVersion(text);
    // Set only once a text was available, so a call that found none leaves the report to a later
    // one.
    if (!s_bReported)
    {
        s_bReported = true;
        KestLog(1, "GL_VERSION : %s", text);
        KestLog(1, " - Detected %d.%d", version >> 8, version & 0xff);
    }
    return version;
}

void DecideGLCapabilities(const char* versionText, GLExtensionQuery hasExtension, void* user,
                          OpenGLCapabilities& capabilities)
{
    capabilities.bATITC = hasExtension("GL_AMD_compressed_ATC_texture", user) ||
                          hasExtension("GL_ATI_compressed_texture_atitc", user) ||
                          hasExtension("GL_ATI_texture_compression_atitc", user);
    capabilities.bETC1 = hasExtension("GL_OES_compressed_ETC1_RGB8_texture", user);
    capabilities.bPVRTC = hasExtension("GL_IMG_texture_compression_pvrtc", user);
    capabilities.bDrawTexture = hasExtension("GL_OES_draw_texture", user);
    capabilities.bNPOT = hasExtension("GL_ARB_texture_non_power_of_two", user) ||
                         hasExtension("GL_APPLE_texture_2D_limited_npot", user);
    // The shift drops the minor number: 1.5 is 0x105 and gives 1, so it still needs the extension,
    // while 2.0 does not.
    capabilities.bVBO = hasExtension("GL_ARB_vertex_buffer_object", user) || (ParseGLVersion(versionText) >> 8) >= 2;
    capabilities.bOpenGLES = versionText != nullptr && strstr(versionText, "OpenGL ES") != nullptr;
}

void DetectGLCapabilities(OpenGLCapabilities& capabilities)
{
    // Called for its log lines; the flags are decided from the text itself.
    DetectGLVersion();
    DecideGLCapabilities((const char*)glGetString(GL_VERSION), HasEpoxyExtension, nullptr, capabilities);
}
