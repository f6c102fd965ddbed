#pragma once
// A fixture for tests that draw primitives and text through the real renderer: the
// headless GL context, an engine whose graphics system is the OpenGL renderer with real
// texture, primitive and font managers, the main and memory file systems (the main one
// rooted at the tests folder) and the engine clock. Frame() clears the colour buffer,
// runs the renderer's frame update (the draw pass) and reads the pixels back.

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLResourceManagers.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Platform/LinuxClock.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestThreading.h"

#include <cstdlib>
#include <memory>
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

class KestGLRenderTest : public KestGLTest
{
protected:
    KestGLRenderTest()
    {
        m_Width = 64;
        m_Height = 64;
    }

    void SetUp() override
    {
        KestGLTest::SetUp();
        if (IsSkipped())
            return;
        const char* root = std::getenv("KEST_TEST_DATA");
        m_Main.reset(new KestRootedFileSystem(root ? root : "."));
        m_Main->Init();
        m_Mem.Init();
        m_Clock.Init();
        m_PreviousClock = SetEngineClock(&m_Clock);
        m_Graphics.reset(new KestGLRenderGraphics(m_Width, m_Height));
        KestTestEngineOptions options;
        options.fileSystem = m_Main.get();
        options.memoryFileSystem = &m_Mem;
        options.graphics = m_Graphics.get();
        options.threads = &m_Threading.m_Linux;
        m_Engine.reset(new KestTestEngine(options));
        ASSERT_TRUE(m_Engine->Init(m_Width, m_Height));
        ASSERT_EQ(1, m_Graphics->Init());
    }

    void TearDown() override
    {
        if (IsSkipped())
            return;
        m_Engine.reset();
        m_Graphics.reset();
        ProcessPendingGLDeletes();
        ProcessPendingPrimitiveBufferDeletes();
        SetEngineClock(m_PreviousClock);
    }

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

    KestTestThreading m_Threading;
    std::unique_ptr<KestRootedFileSystem> m_Main;
    MemFileSystem m_Mem;
    LinuxClock m_Clock;
    KestClock* m_PreviousClock = nullptr;
    std::unique_ptr<KestGLRenderGraphics> m_Graphics;
    std::unique_ptr<KestTestEngine> m_Engine;
};
