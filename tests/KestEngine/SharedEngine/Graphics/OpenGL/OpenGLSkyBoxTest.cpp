// Sky boxes drawn on real GL (the headless ES 1.1 context) through the graphics system's
// draw pass with a perspective camera: six face textures and the single cross texture,
// each face seen along its axis, the box following the camera, drawn from the static table
// and from a buffer object, the buffer's upload and deletion, and no draw without a camera.

#include "KestEngine/Base/Graphics/KestSkyBox.h"
#include "KestEngine/IPhoneEngine/Core/IPhoneGraphicsResources.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLSkyBox.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTexture.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestTestImages.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// The platform graphics class with only the texture and sky-box managers.
class SkyBoxGraphics : private IPhoneGraphicsResources, public OpenGLGraphics
{
public:
    SkyBoxGraphics(int width, int height)
        : IPhoneGraphicsResources(&Factories()),
          OpenGLGraphics(GetManager(kTexture), GetManager(kSprite), GetManager(kPrimitive), GetManager(kFont),
                         GetManager(kTileMap), GetManager(kMesh), GetManager(kSkeleton), GetManager(kSkyBox)),
          m_Width(width),
          m_Height(height)
    {
        SetPendingUploads(GetTextureUploads(), nullptr, nullptr);
    }
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return m_Width; }
    int GetScreenHeight(int) override { return m_Height; }

    SkyBoxManager* SkyBoxes() const { return static_cast<SkyBoxManager*>(GetManager(kSkyBox)); }
    /// Buffer objects on or off, as the driver would report them (ES 1.1 has them in core).
    void UseBufferObjects(bool on)
    {
        SetCapabilities(SupportsNPOT(), SupportsETC1(), SupportsATC(), SupportsPVR(), on, SupportsByteTexCoords());
        SetUseVBO(on);
    }

private:
    static const IPhoneGraphicsManagerFactories& Factories()
    {
        static IPhoneGraphicsManagerFactories s_Factories = []
        {
            IPhoneGraphicsManagerFactories factories = {};
            factories.texture = IPhoneGraphicsResources::GetDefaultFactories().texture;
            factories.skyBox = CreateSkyBoxManager;
            return factories;
        }();
        return s_Factories;
    }

    int m_Width;
    int m_Height;
};

typedef std::array<uint8_t, 4> SkyColour;

const SkyColour kSkyRed = {255, 0, 0, 255};
const SkyColour kSkyGreen = {0, 255, 0, 255};
const SkyColour kSkyBlue = {0, 0, 255, 255};
const SkyColour kYellow = {255, 255, 0, 255};
const SkyColour kMagenta = {255, 0, 255, 255};
const SkyColour kCyan = {0, 255, 255, 255};
const SkyColour kSkyWhite = {255, 255, 255, 255};
const SkyColour kSkyBlack = {0, 0, 0, 255};

KestRGBA Rgba(const SkyColour& c) { return KestRGBA{c[0], c[1], c[2], c[3]}; }

std::string SolidPng(const SkyColour& c, uint32_t size = 8)
{
    return KestTestImages::MakePng(size, size, 4, [c](uint32_t, uint32_t, uint8_t* out) {
        for (int i = 0; i < 4; ++i)
            out[i] = c[size_t(i)];
    });
}

/// Where the camera looks and the colour it should see in the middle of the view.
struct View
{
    const char* name;
    Vector3 direction;
    Vector3 up;
    SkyColour centre;
};

class OpenGLSkyBoxTest : public KestEngineFixture<SkyBoxGraphics, KestGLTest>
{
protected:
    OpenGLSkyBoxTest()
    {
        m_Width = 64;
        m_Height = 64;
    }

    SkyBoxGraphics* NewGraphics() override { return new SkyBoxGraphics(m_Width, m_Height); }

    void AfterSetUp() override
    {
        m_Graphics->UseBufferObjects(false);

        // Six faces: the +z face is blue above its middle and yellow below it.
        const SkyColour faces[6] = {kSkyRed, kSkyGreen, kSkyBlue, kMagenta, kCyan, kSkyWhite};
        const char* names[6] = {"top.png", "left.png", "back.png", "right.png", "front.png", "bottom.png"};
        for (const std::string folder : {"Six", "SixBuffered"})
        {
            for (int face = 0; face < 6; ++face)
                Write(folder + "/" + names[face], SolidPng(faces[face]));
            Write(folder + "/back.png", KestTestImages::MakePng(8, 8, 4, [](uint32_t, uint32_t y, uint8_t* out) {
                      const SkyColour& c = y < 4 ? kSkyBlue : kYellow;
                      for (int i = 0; i < 4; ++i)
                          out[i] = c[size_t(i)];
                  }));
        }
        // The cross: +y over +z; -x, +z, +x, -z across the middle; -y under +z.
        for (const std::string folder : {"Cross", "CrossBuffered"})
        {
            Write(folder + "/all.png", KestTestImages::MakePng(64, 64, 4, [](uint32_t x, uint32_t y, uint8_t* out) {
                      const int column = int(x) / 16;
                      const int row = int(y) * 3 / 64;
                      SkyColour c = kSkyBlack;
                      if (row == 0 && column == 1)
                          c = kSkyRed;
                      else if (row == 1)
                          c = column == 0 ? kSkyGreen : column == 1 ? kSkyBlue : column == 2 ? kMagenta : kCyan;
                      else if (row == 2 && column == 1)
                          c = kSkyWhite;
                      for (int i = 0; i < 4; ++i)
                          out[i] = c[size_t(i)];
                  }));
        }
    }

    /// Loads the box into the handle on the layer camera 0 draws, and plays it.
    void Load(KestSkyBoxHandle& handle, const char* folder)
    {
        ASSERT_EQ(handle.Load(folder), 1) << ::testing::PrintToString(m_Log.Messages());
        ASSERT_EQ(handle.GetLoadState(), kResourceLoadReady);
        handle.SetRenderLayer(kRenderLayerCamera0);
        handle.Play();
    }

    /// Camera 0 as a perspective camera at the position, looking along the direction.
    void Look(const Vector3& position, const Vector3& direction, const Vector3& up)
    {
        KestCamera* camera = m_Graphics->GetCamera(0);
        camera->SetPerspective(60.0f, 1.0f, 1.0f, 2000.0f);
        camera->SetLookAt(position, direction, up);
    }

    std::vector<unsigned char> Frame()
    {
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        g_OpenGLStateCache.Reset();
        m_Graphics->UpdateFrame();
        return ReadBack();
    }

    KestRGBA Pixel(const std::vector<unsigned char>& pixels, int x, int y) { return KestPixelAt(pixels, m_Width, x, y); }

    static OpenGLSkyBoxResource* Box(KestSkyBoxHandle& handle)
    {
        return static_cast<OpenGLSkyBoxResource*>(handle.GetResource());
    }

    /// Looks along each axis from off the centre; the box follows the camera, so every
    /// part of the view shows the face ahead (without following, the +x wall 50 units
    /// away would fill the right of the view).
    void ExpectEveryFaceAlongItsAxis(int drawCalls)
    {
        const View views[] = {
            {"+y", Vector3(0, 1, 0), Vector3(0, 0, -1), kSkyRed},  {"-x", Vector3(-1, 0, 0), Vector3(0, 1, 0), kSkyGreen},
            {"+x", Vector3(1, 0, 0), Vector3(0, 1, 0), kMagenta}, {"-z", Vector3(0, 0, -1), Vector3(0, 1, 0), kCyan},
            {"-y", Vector3(0, -1, 0), Vector3(0, 0, 1), kSkyWhite},
        };
        for (const View& view : views)
        {
            SCOPED_TRACE(view.name);
            Look(Vector3(450, 0, 0), view.direction, view.up);
            const int before = OpenGLSkyBoxResource::GetDrawStats().boxesDrawn;
            std::vector<unsigned char> pixels = Frame();
            EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().boxesDrawn, before + 1);
            EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().drawCalls, drawCalls);
            EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().vertices, 36);
            for (int x : {4, 32, 60})
                EXPECT_EQ(Pixel(pixels, x, 32), Rgba(view.centre)) << x;
        }
    }

    KestTestLog m_Log;
};

TEST_F(OpenGLSkyBoxTest, SixFacesAreSixDrawsFromTheTableOrTheBuffer)
{
    for (bool buffered : {false, true})
    {
        SCOPED_TRACE(buffered ? "buffer object" : "static table");
        m_Graphics->UseBufferObjects(buffered);
        KestSkyBoxHandle handle;
        Load(handle, buffered ? "SixBuffered" : "Six");
        OpenGLSkyBoxResource* box = Box(handle);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->IsSingleTexture());
        EXPECT_EQ(box->GetBuffer() != -1, buffered);
        EXPECT_EQ(handle.GetRenderObject(), static_cast<RenderObject*>(box));
        EXPECT_EQ(handle.GetInstance(), nullptr);

        // Ahead, +z: its image stands upright, and the box follows the camera.
        Look(Vector3(450, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
        std::vector<unsigned char> pixels = Frame();
        for (int x : {4, 32, 60})
        {
            EXPECT_EQ(Pixel(pixels, x, 48), Rgba(kSkyBlue)) << x;
            EXPECT_EQ(Pixel(pixels, x, 16), Rgba(kYellow)) << x;
        }
        EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().drawCalls, 6);
        ExpectEveryFaceAlongItsAxis(6);

        // The draw leaves no buffer bound, depth test and writes back on.
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        EXPECT_TRUE(g_OpenGLStateCache.IsZTestEnabled());
        EXPECT_TRUE(g_OpenGLStateCache.GetDepthMask());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OpenGLSkyBoxTest, TheCrossIsOneDrawFromTheTableOrTheBuffer)
{
    for (bool buffered : {false, true})
    {
        SCOPED_TRACE(buffered ? "buffer object" : "static table");
        m_Graphics->UseBufferObjects(buffered);
        KestSkyBoxHandle handle;
        Load(handle, buffered ? "CrossBuffered" : "Cross");
        ASSERT_NE(Box(handle), nullptr);
        EXPECT_TRUE(Box(handle)->IsSingleTexture());
        EXPECT_EQ(Box(handle)->GetBuffer() != -1, buffered);

        Look(Vector3(450, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
        std::vector<unsigned char> pixels = Frame();
        EXPECT_EQ(Pixel(pixels, 32, 32), Rgba(kSkyBlue));
        EXPECT_EQ(Pixel(pixels, 60, 32), Rgba(kSkyBlue));
        EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().drawCalls, 1);
        ExpectEveryFaceAlongItsAxis(1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(OpenGLSkyBoxTest, TheBufferHoldsTheTableAndGoesWithTheBox)
{
    m_Graphics->UseBufferObjects(true);
    std::unique_ptr<KestSkyBoxHandle> handle(new KestSkyBoxHandle());
    Load(*handle, "Six");
    OpenGLSkyBoxResource* box = Box(*handle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(m_Graphics->SkyBoxes()->GetTotalMemory(), 1024);
    ASSERT_NE(box->GetBuffer(), -1);
    const GLuint name = GLuint(box->GetBuffer());
    EXPECT_EQ(glIsBuffer(name), GL_TRUE);
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(size, 720);

    // A reload after a context rebuild forgets the old name and builds anew.
    m_Graphics->SkyBoxes()->ReloadAll(1);
    const GLuint rebuilt = GLuint(box->GetBuffer());
    EXPECT_NE(rebuilt, name);
    EXPECT_EQ(glIsBuffer(rebuilt), GL_TRUE);
    glDeleteBuffers(1, &name);  // this test's context did not go away

    // The last handle goes: the box leaves its manager and deletes its buffer.
    handle.reset();
    EXPECT_EQ(m_Graphics->SkyBoxes()->GetNumber(), 0);
    EXPECT_EQ(m_Graphics->SkyBoxes()->GetTotalMemory(), 0);
    EXPECT_EQ(glIsBuffer(rebuilt), GL_FALSE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(OpenGLSkyBoxTest, NothingIsDrawnWithoutACurrentCamera)
{
    KestSkyBoxHandle handle;
    Load(handle, "Six");
    ASSERT_NE(Box(handle), nullptr);
    Look(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0));
    Frame();
    ASSERT_EQ(m_Graphics->GetCurrentCamera(), nullptr);  // outside the draw pass

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    g_OpenGLStateCache.Reset();
    const int before = OpenGLSkyBoxResource::GetDrawStats().boxesDrawn;
    EXPECT_EQ(Box(handle)->DrawSkyBox(&handle), 0);
    EXPECT_EQ(OpenGLSkyBoxResource::GetDrawStats().boxesDrawn, before);
    std::vector<unsigned char> pixels = ReadBack();
    EXPECT_EQ(Pixel(pixels, 32, 32), Rgba(kSkyBlack));
    EXPECT_FALSE(g_OpenGLStateCache.GetTextureUnit(0)->bTexturing);
}

}  // namespace
