#pragma once
// A fixture for tests that draw primitives and text through the real renderer: the
// headless GL context, an engine whose graphics system is the OpenGL renderer with real
// texture, primitive and font managers, the main and memory file systems (the main one
// rooted at the tests folder) and the engine clock. Frame() clears the colour buffer,
// runs the renderer's frame update (the draw pass) and reads the pixels back.

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"

#include <cstdlib>
#include <string>
#include <vector>

/// The managers the renderer is given, built before it.
struct KestGLRenderManagers
{
    TextureManager m_TestTextures;
    PrimitiveManager m_TestPrimitives;
    FontManager m_TestFonts;
};

/// The OpenGL renderer over the test's managers and screen size.
class KestGLRenderGraphics : private KestGLRenderManagers, public OpenGLGraphics
{
public:
    KestGLRenderGraphics(int width, int height)
        : KestGLRenderManagers(),
          OpenGLGraphics(&m_TestTextures, nullptr, &m_TestPrimitives, &m_TestFonts, nullptr, nullptr, nullptr,
                         nullptr),
          m_Width(width),
          m_Height(height)
    {
        SetPendingUploads(&m_TestTextures, nullptr, &m_TestPrimitives);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return m_Width; }
    int GetScreenHeight(int) override { return m_Height; }

    TextureManager& Textures() { return m_TestTextures; }
    PrimitiveManager& Primitives() { return m_TestPrimitives; }
    FontManager& Fonts() { return m_TestFonts; }
    /// Buffer objects on, as the driver would report them (ES 1.1 has them in core).
    void ForceBufferObjects(bool on)
    {
        SetCapabilities(SupportsNPOT(), SupportsETC1(), SupportsATC(), SupportsPVR(), on, SupportsByteTexCoords());
        SetUseVBO(on);
    }

    int m_Width;
    int m_Height;
};

/// The tests folder, where the fonts and images the render tests read live.
inline std::string KestTestDataRoot()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return root ? root : ".";
}

class KestGLRenderTest : public KestEngineFixture<KestGLRenderGraphics, KestGLTest>
{
protected:
    KestGLRenderTest() : KestEngineFixture(KestTestDataRoot())
    {
        m_Width = 64;
        m_Height = 64;
    }

    KestGLRenderGraphics* NewGraphics() override { return new KestGLRenderGraphics(m_Width, m_Height); }

    /// Clears to the colour, draws a frame and answers its pixels.
    std::vector<unsigned char> Frame(float r = 0.0f, float g = 0.0f, float b = 0.0f)
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_OpenGLStateCache.Reset();
        m_Graphics->UpdateFrame();
        return ReadBack();
    }

    KestRGBA Pixel(const std::vector<unsigned char>& pixels, int x, int y) { return KestPixelAt(pixels, m_Width, x, y); }
};
