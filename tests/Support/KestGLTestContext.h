#pragma once
// A fixture for tests that draw: a current headless OpenGL ES 1.1 context with
// an offscreen colour buffer, or a skipped test (with the reason) on a machine
// without EGL.

#include "Platform/KestHeadlessGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

class KestGLTest : public ::testing::Test
{
protected:
    /// Colour buffer size; a test class may change these before SetUp runs.
    int m_Width = 32;
    int m_Height = 32;
    KestHeadlessGL m_GL;

    void SetUp() override
    {
        if (!m_GL.Create(m_Width, m_Height))
            GTEST_SKIP() << "no headless OpenGL ES 1.1 context: " << m_GL.GetFailureReason();
    }

    /// Reads the colour buffer; pixel (x, y) in GL window coordinates (origin bottom left).
    std::vector<unsigned char> ReadBack()
    {
        std::vector<unsigned char> pixels;
        EXPECT_TRUE(m_GL.ReadPixels(pixels));
        return pixels;
    }
};

/// One RGBA8 pixel, printable by gtest.
struct KestRGBA
{
    int r, g, b, a;
    bool operator==(const KestRGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& out, const KestRGBA& p)
{
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

/// The pixel at (x, y) of a bottom-row-first RGBA8 buffer of the given width.
inline KestRGBA KestPixelAt(const std::vector<unsigned char>& pixels, int width, int x, int y)
{
    const size_t i = 4u * ((size_t)y * (size_t)width + (size_t)x);
    if (i + 3 >= pixels.size())
        return KestRGBA{-1, -1, -1, -1};
    return KestRGBA{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

/// True when every channel is within tolerance of the expected pixel.
inline bool KestPixelNear(const KestRGBA& got, const KestRGBA& want, int tolerance)
{
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}
