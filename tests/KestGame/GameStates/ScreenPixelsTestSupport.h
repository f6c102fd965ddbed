#pragma once
// A fixture for looking at the pixels of game screens: the platform's OpenGL ES 1.1 renderer
// (with its eight resource managers) on the headless context at 480 x 320, a test engine over
// a temporary folder, the engine's and the framework's types registered, and a game whose
// cameras are set up for that screen (the HUD camera 1 sees 0..480 x 0..320 through layer 1).
// Frames run the engine tick and the state list; Draw() renders the game's cameras over black
// and reads the colour buffer back.

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Platform/PlatformContentPlacements.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// The platform graphics system at the test screen's size.
class ScreenPixelsGraphics : public IPhoneGraphics
{
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;
    int Init() { return IPhoneGraphics::Init(kWidth, kHeight); }
    int GetScreenWidth(int) override { return kWidth; }
    int GetScreenHeight(int) override { return kHeight; }
};

class ScreenPixelsTest : public KestEngineFixture<ScreenPixelsGraphics, KestGLTest>
{
protected:
    ScreenPixelsTest()
    {
        m_Width = ScreenPixelsGraphics::kWidth;
        m_Height = ScreenPixelsGraphics::kHeight;
    }

    /// The game the screens run in; a plain cGame unless the test needs its own.
    virtual cGame* NewGame() { return new cGame(); }

    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        GetKestContentService().Reset();
        m_Game.reset(NewGame());
        m_Game->SetupCameras();
    }
    void BeforeTearDown() override
    {
        m_Game.reset();
        GetKestContentService().Reset();
    }

    /// One engine frame of the given length, then one update of the state list.
    void Frame(double seconds = 1.0 / 32.0)
    {
        m_Engine->m_TickAdvance = seconds;
        m_Engine->Tick();
        m_Game->UpdateStates();
    }
    /// Frames until done() holds: the frames it took (0 when it held at once), -1 after limit.
    int FramesUntil(const std::function<bool()>& done, int limit = 240, double seconds = 1.0 / 32.0)
    {
        for (int frames = 0;; ++frames)
        {
            if (done())
                return frames;
            if (frames == limit)
                return -1;
            Frame(seconds);
        }
    }

    /// Draws the game's cameras over black and answers the frame's pixels.
    std::vector<unsigned char> Draw()
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_OpenGLStateCache.Reset();
        m_Graphics->UpdateFrame();
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        return ReadBack();
    }
    /// The pixel at HUD position (x, y) (the HUD camera maps one unit to one pixel).
    KestRGBA Pixel(const std::vector<unsigned char>& pixels, int x, int y) const
    {
        return KestPixelAt(pixels, m_Width, x, y);
    }
    /// How many pixels of the rectangle [x0, x1) x [y0, y1) match(pixel).
    int CountPixels(const std::vector<unsigned char>& pixels, int x0, int y0, int x1, int y1,
                    const std::function<bool(const KestRGBA&)>& match) const
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += match(Pixel(pixels, x, y)) ? 1 : 0;
        return count;
    }
    static bool IsBlack(const KestRGBA& p) { return p.r < 8 && p.g < 8 && p.b < 8; }

    /// Writes a solid opaque PNG of the given size and colour.
    void WriteSolidPng(const std::string& name, int size, uint8_t r, uint8_t g, uint8_t b)
    {
        Write(name, KestTestImages::MakePng(uint32_t(size), uint32_t(size), 4, [r, g, b](uint32_t, uint32_t, uint8_t* out) {
                  out[0] = r;
                  out[1] = g;
                  out[2] = b;
                  out[3] = 255;
              }));
    }
    /// An XML node file holding the given elements.
    static std::string NodeFile(const std::string& elements)
    {
        return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
    }

    std::unique_ptr<cGame> m_Game;
};
