/*
 * Runs whole frames of the OpenGL renderer into a small colour buffer and checks the pixels, GL
 * state, counters and callbacks that result. The fixture's renderer gets its screen size from a
 * subclass and its pending-upload counts from fakes, and a simple render object fills a node's box
 * with its tint, so the expected pixels follow from node positions and colours. Init has to
 * succeed before UpdateFrame, which the tests then call frame by frame. Tests about fonts,
 * primitives or debug output build their own renderer, with managers whose resources need no
 * files.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"
#include "Support/KestGLTestContext.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

/// The renderer with a screen the size of the test's colour buffer.
class TestGLGraphics : public OpenGLGraphics
{
public:
    // Just the primitive and font managers can be given; the other arguments are null. The fixture
    // gives neither, and its Init is still expected to answer 1.
    TestGLGraphics(int width, int height, KestResourceManager* primitives = nullptr, KestResourceManager* fonts = nullptr)
        : OpenGLGraphics(nullptr, nullptr, primitives, fonts, nullptr, nullptr, nullptr, nullptr),
          m_Width(width),
          m_Height(height)
    {
    }
    // The renderers here are members and locals, so the release of the last strong reference must
    // not free them.
    void OnLastStrongRelease() override {}
    int GetScreenWidth(int) override { return m_Width; }
    int GetScreenHeight(int) override { return m_Height; }

    int m_Width;
    int m_Height;
};

/// Uploads that stay pending as long as the test says.
class FakeUploads : public OpenGLPendingUploads
{
public:
    int GetPendingUploadCount() override
    {
        ++m_Asked;
        return m_Pending.load();
    }
    std::atomic<int> m_Pending{0};
    // Counts the calls, so a test can see that a source was asked even when it had nothing
    // pending.
    int m_Asked = 0;
};

/// Draws the node's local box as a solid rectangle in its tint colour.
class SolidBoxRenderObject : public RenderObject
{
public:
    // The two matrices passed in are ignored: the node's world matrix is loaded as the model-view,
    // and the projection in force when Draw is called decides where the box lands.
    void Draw(RenderNode* node, const Matrix4&, const Matrix4&) override
    {
        const float* mn = node->GetBoundsMin();
        const float* mx = node->GetBoundsMax();
        // The corners run bottom left, bottom right, top left, top right, the order in which a
        // triangle strip of four covers the rectangle with two triangles.
        const GLfloat quad[8] = {mn[0], mn[1], mx[0], mn[1], mn[0], mx[1], mx[0], mx[1]};
        const float* tint = node->GetTintColour();
        // State is changed through the shared cache, so that the cache still matches GL for
        // whatever is drawn next. Texturing and its coordinates are off, which leaves the tint as
        // the one source of colour.
        g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
        g_OpenGLStateCache.EnableTexCoordArray(0, false);
        g_OpenGLStateCache.EnableTexturing(0, false);
        g_OpenGLStateCache.EnableZTest(node->GetZTest() != 0);
        g_OpenGLStateCache.LoadModelView(node->GetWorldMatrix().m);
        g_OpenGLStateCache.SetColour(tint[0], tint[1], tint[2], tint[3]);
        // An array on the stack is enough, because glDrawArrays reads client memory before it
        // returns.
        glVertexPointer(2, GL_FLOAT, 0, quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++m_Draws;
    }
    int m_Draws = 0;
};

class OpenGLGraphicsTest : public KestGLTest
{
protected:
    void SetUp() override
    {
        KestGLTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // renderer would be started on a test that is already skipped.
        if (IsSkipped())
            return;
        m_Graphics.SetPendingUploads(&m_Textures, &m_TileMaps, &m_Primitives);
        ASSERT_EQ(1, m_Graphics.Init());
        m_Resource = new KestTestDrawResource;
    }

    void ClearTo(float r, float g, float b)
    {
        // glClear is limited by the scissor box, and a frame leaves one set; with the test on,
        // just that part would be cleared.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Members are built in the order written, so the threading support is there before the
    // renderer, whose Init fails when there are no factories to make its lock.
    KestTestThreading m_Threading;
    TestGLGraphics m_Graphics{32, 32};
    FakeUploads m_Textures;
    FakeUploads m_TileMaps;
    FakeUploads m_Primitives;
    KestStrongRef<KestTestDrawResource> m_Resource;
    SolidBoxRenderObject m_Box;
    KestTestRenderNode m_Nodes[4];
};

const KestRGBA kGraphicsRed{255, 0, 0, 255};
const KestRGBA kGraphicsGreen{0, 255, 0, 255};
const KestRGBA kBlue{0, 0, 255, 255};

TEST_F(OpenGLGraphicsTest, InitHandsTheDriversCapabilitiesToTheBase)
{
    const OpenGLCapabilities& caps = m_Graphics.GetCapabilities();
    EXPECT_EQ(caps.bNPOT, m_Graphics.SupportsNPOT());
    EXPECT_EQ(caps.bETC1, m_Graphics.SupportsETC1());
    EXPECT_EQ(caps.bATITC, m_Graphics.SupportsATC());
    EXPECT_EQ(caps.bPVRTC, m_Graphics.SupportsPVR());
    EXPECT_EQ(caps.bVBO, m_Graphics.SupportsVBO());
    // Byte texture coordinates follow the OpenGL ES flag; there is no capability of their own for
    // them.
    EXPECT_EQ(caps.bOpenGLES, m_Graphics.SupportsByteTexCoords());

    const char* version = (const char*)glGetString(GL_VERSION);
    ASSERT_NE(nullptr, version);
    // The comparisons above hold for any driver and have run by now; the fixed values below are
    // for ES 1.1.
    if (std::strstr(version, "OpenGL ES-CM 1.1") == nullptr)
        GTEST_SKIP() << "not an OpenGL ES 1.1 driver: " << version;
    // ES 1.1 lists no buffer-object extension: client arrays, not buffers.
    EXPECT_TRUE(caps.bOpenGLES);
    EXPECT_FALSE(caps.bVBO);
    EXPECT_FALSE(m_Graphics.CanUseVBO());
    EXPECT_EQ(epoxy_has_gl_extension("GL_OES_compressed_ETC1_RGB8_texture"), caps.bETC1);
    EXPECT_EQ(epoxy_has_gl_extension("GL_OES_draw_texture"), caps.bDrawTexture);
    EXPECT_FALSE(caps.bPVRTC);
    EXPECT_FALSE(caps.bATITC);
}

TEST_F(OpenGLGraphicsTest, InitFailsWithoutALockForTheFrameCallbacks)
{
    KestTestLog log;
    // The factories are global, so they are kept and put back for the fixture and the tests after
    // this one.
    ThreadPrimitiveFactories* previous = GetThreadPrimitiveFactories();
    SetThreadPrimitiveFactories(nullptr);
    TestGLGraphics graphics(32, 32);
    EXPECT_EQ(0, graphics.Init());
    // Put back right after Init, with no ASSERT in between that could leave the test early while
    // the factories are null.
    SetThreadPrimitiveFactories(previous);
    EXPECT_FALSE(graphics.SupportsByteTexCoords());  // nothing was read
    EXPECT_TRUE(log.Contains("frame-callback lock"));
}

TEST_F(OpenGLGraphicsTest, ClearsToTheViewportsColourAndDrawsARenderNode)
{
    const float red[4] = {1, 0, 0, 1};
    m_Graphics.GetDefaultViewport()->SetClearColour(true, red);
    // Camera 0 sees the buffer's pixels: x 0..32, y 0..32.
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Box, "green", 29, 0, 8, 8, 1, 4);
    m_Nodes[0].SetTintColour(0, 1, 0, 1);
    // Centred on x -20 with half size 4, the box spans -24 to -16, wholly outside the camera's 0
    // to 32, so it must be clipped and never reach Draw.
    KestSetUpDrawNode(m_Nodes[1], m_Resource.Get(), &m_Box, "outside", 29, 0, -20, 8, 1, 4);
    m_Nodes[1].SetTintColour(0, 0, 1, 1);

    ASSERT_EQ(1, m_Graphics.UpdateFrame());
    std::vector<unsigned char> pixels = ReadBack();
    // The green box is centred on 8, 8 with half size 4, so it covers pixels 4 to 11 both ways.
    // Pixel 12 is the first one beyond it and shows the clear colour.
    EXPECT_EQ(kGraphicsGreen, KestPixelAt(pixels, 32, 4, 4));
    EXPECT_EQ(kGraphicsGreen, KestPixelAt(pixels, 32, 11, 11));
    EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 12, 8));
    EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 8, 12));
    EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 24, 24));
    EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 0, 31));
    // One draw, one drawn and one clipped: the node outside was dropped by the renderer and not
    // just cut off by GL.
    EXPECT_EQ(1, m_Box.m_Draws);
    EXPECT_EQ(1, m_Graphics.GetDrawnCount());
    EXPECT_EQ(1, m_Graphics.GetClippedCount());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(OpenGLGraphicsTest, ASecondViewportDrawsIntoItsOwnRectangle)
{
    // The default viewport clears depth only; the right-half viewport clears to blue and
    // draws a green node that fills its camera's whole view.
    KestViewport half(&m_Graphics);
    // The edges run from -1 to 1 across the screen, so 0 to 1 in x is the right half, pixels 16 to
    // 31 of 32.
    half.SetRect(1.0f, -1.0f, 0.0f, 1.0f);
    static const TypeId kSender('t', 'e', 's', 't');
    static const TypeId kRefresh('r', 'e', 'f', 'r');
    half.HandleMessage(&kSender, &kRefresh);
    const float blue[4] = {0, 0, 1, 1};
    half.SetClearColour(true, blue);
    KestCamera camera;
    // The camera's 32 units are squeezed into 16 pixels of width, so a node centred on 16 with
    // half size 16 fills the viewport exactly.
    camera.SetOrthographic(0, 32, 0, 32);
    // The node is on layer 5, which this camera shows. If the default viewport drew it as well,
    // green would appear in the left half.
    camera.SetLayerEnabled(5, true);
    camera.Play();
    half.AddCamera(&camera);
    half.Play();
    KestSetUpDrawNode(m_Nodes[0], m_Resource.Get(), &m_Box, "full", 5, 0, 16, 16, 1, 16);
    m_Nodes[0].SetTintColour(0, 1, 0, 1);

    // The red is painted before the frame. As the default viewport does not clear colour, the left
    // half must still be red afterwards.
    ClearTo(1, 0, 0);
    m_Graphics.UpdateFrame();
    std::vector<unsigned char> pixels = ReadBack();
    // Columns 15 and 16 lie on either side of the viewport's edge, so an error of one pixel shows.
    // Blue would mean that the viewport was cleared but the node did not fill it.
    for (int y : {0, 15, 31})
    {
        EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 0, y)) << y;
        EXPECT_EQ(kGraphicsRed, KestPixelAt(pixels, 32, 15, y)) << y;
        EXPECT_EQ(kGraphicsGreen, KestPixelAt(pixels, 32, 16, y)) << y;
        EXPECT_EQ(kGraphicsGreen, KestPixelAt(pixels, 32, 31, y)) << y;
    }
}

TEST_F(OpenGLGraphicsTest, ViewportFillCoversItsSquare)
{
    struct Case
    {
        int extent;
        KestRGBA centre;
    };
    // Extent 1 reaches the corner pixel as well as the centre; extent 0 covers nothing, so the red
    // from ClearTo stays.
    for (const Case& c : {Case{1, kBlue}, Case{0, kGraphicsRed}})
    {
        SCOPED_TRACE(c.extent);
        const float blue[4] = {0, 0, 1, 1};
        m_Graphics.GetDefaultViewport()->SetFill(true, c.extent, blue);
        ClearTo(1, 0, 0);
        m_Graphics.UpdateFrame();
        std::vector<unsigned char> pixels = ReadBack();
        EXPECT_EQ(c.centre, KestPixelAt(pixels, 32, 16, 16));
        EXPECT_EQ(c.centre, KestPixelAt(pixels, 32, 0, 0));
    }
}

TEST_F(OpenGLGraphicsTest, EveryFrameStartsFromTheDefaultGLState)
{
    // These calls go to GL directly, behind the cache's back. A frame that trusted its cached
    // values would skip the calls that put the state right, and the checks below would find the
    // wrong values.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_ALPHA_TEST);
    glCullFace(GL_FRONT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    // This one goes through the cache, so both it and GL hold a wrong box that the frame has to
    // replace.
    g_OpenGLStateCache.SetScissorBox(1, 2, 3, 4);

    m_Graphics.UpdateFrame();
    GLint value = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(GL_LEQUAL, value);
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(GL_BACK, value);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(GL_SRC_ALPHA, value);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, value);
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The cache must agree with GL after the frame, or later changes made through it could be left
    // out by mistake.
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, g_OpenGLStateCache.IsZTestEnabled());
    // The draw pass scissored to the default viewport: the whole buffer.
    const int* box = g_OpenGLStateCache.GetScissorBox();
    EXPECT_EQ(0, box[0]);
    EXPECT_EQ(0, box[1]);
    EXPECT_EQ(32, box[2]);
    EXPECT_EQ(32, box[3]);
    GLint scissor[4] = {0, 0, 0, 0};
    // The box is read from GL too, since a cache holding the right numbers does not prove that
    // they were sent.
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    EXPECT_EQ(32, scissor[2]);
    EXPECT_EQ(32, scissor[3]);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

// RecordPending is handed just the count, so it keeps what it hears in these statics. They outlive
// a test, which is why the tests that use them clear s_Calls first.
std::mutex s_CallMutex;
std::vector<int> s_Calls;

void RecordPending(int pending)
{
    std::lock_guard<std::mutex> lock(s_CallMutex);
    s_Calls.push_back(pending);
}

TEST_F(OpenGLGraphicsTest, FrameCallbacksHearThePendingCountUntilNothingIsPending)
{
    s_Calls.clear();
    RefHolder eventA;
    RefHolder eventC;
    ASSERT_EQ(1, CreateEventFor("event A", &eventA));
    ASSERT_EQ(1, CreateEventFor("event C", &eventC));
    // A callback may have an event and a function, a function alone or an event alone; one with
    // neither is refused with 0.
    EXPECT_EQ(1, m_Graphics.RegisterFrameCallback(FrameCallback{&eventA, RecordPending}));
    EXPECT_EQ(1, m_Graphics.RegisterFrameCallback(FrameCallback{nullptr, RecordPending}));
    EXPECT_EQ(1, m_Graphics.RegisterFrameCallback(FrameCallback{&eventC, nullptr}));
    EXPECT_EQ(0, m_Graphics.RegisterFrameCallback(FrameCallback{nullptr, nullptr}));
    KestEventBase* a = static_cast<KestEventBase*>(eventA.object);
    KestEventBase* c = static_cast<KestEventBase*>(eventC.object);

    // Two textures and one tile map still uploading: the sum is told, nothing is signalled.
    m_Textures.m_Pending = 2;
    m_TileMaps.m_Pending = 1;
    m_Graphics.UpdateFrame();
    m_Graphics.UpdateFrame();
    // Two of the three callbacks have a function, and two frames were run, so 2 + 1 = 3 is heard
    // four times.
    EXPECT_EQ((std::vector<int>{3, 3, 3, 3}), s_Calls);
    EXPECT_FALSE(a->TryWait());
    EXPECT_FALSE(c->TryWait());
    EXPECT_EQ(3, m_Graphics.GetFrameCallbackCount());
    // The primitives are asked once a frame although they have nothing pending.
    EXPECT_EQ(2, m_Primitives.m_Asked);

    // Nothing pending: each callback hears 0 once, each event is signalled once, the list empties.
    m_Textures.m_Pending = 0;
    m_TileMaps.m_Pending = 0;
    s_Calls.clear();
    m_Graphics.UpdateFrame();
    m_Graphics.UpdateFrame();
    // The two functions hear 0 in the first of these frames; the second adds no call, because the
    // list is empty by then.
    EXPECT_EQ((std::vector<int>{0, 0}), s_Calls);
    EXPECT_TRUE(a->TryWait());
    // The successful TryWait before this one used up the signal, so a second success would mean
    // that the event had been signalled twice.
    EXPECT_FALSE(a->TryWait());
    EXPECT_TRUE(c->TryWait());
    EXPECT_EQ(0, m_Graphics.GetFrameCallbackCount());

    // The callbacks held the addresses of these local holders, so the references are given up
    // after the list has emptied.
    eventA.Unlink(kRefStrong);
    eventC.Unlink(kRefStrong);
}

TEST_F(OpenGLGraphicsTest, AWaiterThatStopsWaitingTakesItsCallbackBackAndIsNeverSignalled)
{
    s_Calls.clear();
    RefHolder kept;
    RefHolder gone;
    ASSERT_EQ(1, CreateEventFor("kept", &kept));
    ASSERT_EQ(1, CreateEventFor("gone", &gone));
    // The same event is registered twice, with another one between, so the removal has to go
    // through the whole list and leave its neighbour in place.
    m_Graphics.RegisterFrameCallback(FrameCallback{&gone, RecordPending});
    m_Graphics.RegisterFrameCallback(FrameCallback{&kept, nullptr});
    m_Graphics.RegisterFrameCallback(FrameCallback{&gone, nullptr});
    // The answer is the number of callbacks removed. A repeated removal, or one for null, finds
    // nothing and answers 0.
    EXPECT_EQ(2, m_Graphics.RemoveFrameCallback(&gone));
    EXPECT_EQ(0, m_Graphics.RemoveFrameCallback(&gone));
    EXPECT_EQ(0, m_Graphics.RemoveFrameCallback(nullptr));
    EXPECT_EQ(1, m_Graphics.GetFrameCallbackCount());

    m_Textures.m_Pending = 0;
    m_TileMaps.m_Pending = 0;
    m_Graphics.UpdateFrame();
    // The removed callback's function must not run either, though this frame has nothing pending
    // and would have called it.
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_TRUE(static_cast<KestEventBase*>(kept.object)->TryWait());
    EXPECT_FALSE(static_cast<KestEventBase*>(gone.object)->TryWait());
    kept.Unlink(kRefStrong);
    gone.Unlink(kRefStrong);
}

TEST_F(OpenGLGraphicsTest, ALoaderThreadWaitsForTheFirstFrameWithoutPendingUploads)
{
    // Set before the thread starts, so no frame can release the loader before the test allows it.
    m_Textures.m_Pending = 1;
    std::atomic<bool> registered{false};
    std::atomic<bool> released{false};
    std::thread loader([&] {
        RefHolder event;
        if (CreateEventFor("loader", &event) != 1)
            return;
        // The callback holds the address of an event holder on this thread's stack, so the thread
        // must stay in Wait until the frame has signalled it.
        m_Graphics.RegisterFrameCallback(FrameCallback{&event, nullptr});
        registered = true;
        static_cast<KestEventBase*>(event.object)->Wait();
        released = true;
        event.Unlink(kRefStrong);
    });
    // Frames start once the callback is in the list, so the three frames below really run with a
    // waiter registered.
    while (!registered)
        std::this_thread::yield();
    for (int frame = 0; frame < 3; ++frame)
        m_Graphics.UpdateFrame();
    EXPECT_FALSE(released);
    m_Textures.m_Pending = 0;
    m_Graphics.UpdateFrame();
    // Joining first makes sure that the thread has got past its store to released before the flag
    // is read.
    loader.join();
    EXPECT_TRUE(released);
}

/// A resource that fails to load the name "missing".
class NamedTestResource : public KestTestDrawResource
{
public:
    // Gives 1 for any name but "missing", so no file is needed and failure can be chosen by name.
    int Load(const char*, const char* name, int) override { return std::strcmp(name, "missing") != 0; }
};

TEST_F(OpenGLGraphicsTest, FontsAndPrimitivesAreBoundAndDrawnAboveTheScene)
{
    KestTestLog log;
    // The managers are declared before the renderer that uses them, so they are destroyed after
    // it.
    GameObjectResourceManager<NamedTestResource> primitives("PrimitiveManager", KestResourceManager::kKeyName);
    GameObjectResourceManager<NamedTestResource> fonts("FontManager", KestResourceManager::kKeyName);
    TestGLGraphics graphics(32, 32, &primitives, &fonts);

    KestTestRenderNode text;
    EXPECT_EQ(1, graphics.CreateFont("tag", "Fonts//Tahoma14.fnt", &text));
    EXPECT_NE(nullptr, text.GetResource());
    EXPECT_EQ(100000, text.GetSortPriority());
    KestTestRenderNode missing;
    EXPECT_EQ(0, graphics.CreateFont("tag", "missing", &missing));
    EXPECT_EQ(nullptr, missing.GetResource());
    EXPECT_TRUE(log.Contains("Failed to load font missing!"));

    KestTestRenderNode shape;
    EXPECT_EQ(1, graphics.CreateDefaultPrimitive("tag", &shape));
    ASSERT_NE(nullptr, shape.GetResource());
    EXPECT_STREQ("DefaultPrim", shape.GetResource()->GetName());
    EXPECT_EQ(100000, shape.GetSortPriority());
    // The shape was bound a moment ago, but a name that fails to load still answers 0.
    EXPECT_EQ(0, graphics.CreatePrimitive("tag", "missing", &shape));

    // Kinds whose managers this renderer was not given answer 0 and leave the handle unbound.
    KestTestRenderNode texture;
    EXPECT_EQ(0, graphics.CreateTexture("tag", "a.png", &texture));
    EXPECT_EQ(nullptr, texture.GetResource());
    EXPECT_TRUE(log.Contains("no texture manager"));
}

TEST_F(OpenGLGraphicsTest, PropertiesShowTheManagersAndReadOnlyCapabilitiesBeforeTheSettings)
{
    GameObjectResourceManager<NamedTestResource> fonts("FontManager", KestResourceManager::kKeyName);
    TestGLGraphics graphics(32, 32, nullptr, &fonts);
    KestPropertyNameVisitor visitor;
    graphics.VisitProperties(&visitor);
    // Seven managers come first, then seven read-only capabilities, then the first two settings:
    // 16 names, the number compared below.
    const std::vector<std::string> expected = {
        "child Texture Manager", "child Sprite Manager", "child Font Manager", "child Primitive Manager",
        "child Tile Map Manager", "child Mesh Manager", "child Sky Box Manager", "ATITC supported (ro)",
        "ETC8 supported (ro)", "PVRTC supported (ro)", "Draw texture supported (ro)", "NPOT texture supported (ro)",
        "VBO supported (ro)", "Byte tex-coord supported (ro)", "TexPack Size = -1x-1", "Use NPOT"};
    // Makes sure that there are 16 names, because the next line takes a range of that length.
    ASSERT_GE(visitor.m_Names.size(), expected.size());
    EXPECT_EQ(expected, std::vector<std::string>(visitor.m_Names.begin(), visitor.m_Names.begin() + 16));
    // The font manager is third in the list. A manager that was not given is still visited, as a
    // null child.
    EXPECT_EQ(static_cast<KestNode*>(&fonts), visitor.m_Children[2]);
    EXPECT_EQ(nullptr, visitor.m_Children[0]);
    // The buffer-object capability has an id of its own, unlike the settings' 'VBO '.
    EXPECT_EQ(TypeId('V', 'B', 'O', 'S'), visitor.m_Ids[5]);
}

/// A font without glyphs: texts are kept, measured as 0 wide and not drawn.
class EmptyFontResource : public KestFontResource
{
public:
    // The state is ready from the start and Load accepts any name, so Init can make its debug text
    // without a font file.
    EmptyFontResource() { SetLoadState(kResourceLoadReady); }
    int GetLoadState() override { return kResourceLoadReady; }
    int Load(const char*, const char*, int) override { return 1; }
};

/// The renderer with the figures of a previous draw pass set by the test.
class StatisticsGLGraphics : public TestGLGraphics
{
public:
    using TestGLGraphics::TestGLGraphics;
    // Must be called after Init and before UpdateFrame, which prints these figures and then resets
    // them.
    void SetLastPass(int drawn, int clipped)
    {
        m_DrawnCount = drawn;
        m_ClippedCount = clipped;
    }
};

/// Reads the lines a text handle holds when the draw pass reaches it.
class TextLinesRecorder : public RenderObject
{
public:
    // Works during the draw pass, while the lines still exist; after the frame the text is empty.
    // The cast is unchecked, so this object may be set on text handles only.
    void Draw(RenderNode* node, const Matrix4&, const Matrix4&) override
    {
        const KestFontHandleBase* text = static_cast<const KestFontHandleBase*>(node);
        for (int i = 0; i < text->GetNumPrintCommands(); ++i)
        {
            const TextPrintCommand* command = text->GetPrintCommand(i);
            m_Lines.push_back(std::string(command->text, size_t(command->length)));
        }
    }
    std::vector<std::string> m_Lines;
};

TEST_F(OpenGLGraphicsTest, UpdateFramePrintsTheStatisticsOfThePassBeforeAsItsSwitchesSay)
{
    struct Case
    {
        bool clipping;
        bool clippingStats;
        bool dirtyStats;
        int drawn;
        int clipped;
        std::vector<std::string> prefixes;
    };
    // The percentage is the share drawn of all nodes tested: 30 / (30 + 10) = 75.00%. With 0 and 0
    // there would be a division by zero, and no line is expected.
    const Case cases[] = {
        {true, true, false, 30, 10, {"Draw/clip : 30/10 (75.00%)", "Clip time : "}},
        // Nothing tested in the pass before: no clipping lines.
        {true, true, false, 0, 0, {}},
        // The statistics are off by default; clipping off hides its lines even when asked for.
        {true, false, false, 30, 10, {}},
        {false, true, false, 30, 10, {}},
        {true, false, true, 30, 10, {"Dirty transforms : "}},
    };
    for (const Case& c : cases)
    {
        // A new renderer for each case keeps switches and counts from carrying over to the next.
        GameObjectResourceManager<NamedTestResource> primitives("PrimitiveManager", KestResourceManager::kKeyName);
        GameObjectResourceManager<EmptyFontResource> fonts("FontManager", KestResourceManager::kKeyName);
        StatisticsGLGraphics graphics(480, 320, &primitives, &fonts);
        ASSERT_EQ(1, graphics.Init());
        TextLinesRecorder recorder;
        graphics.GetDebugText().SetRenderObject(&recorder);
        // A font without glyphs gives the text no width, so culling is turned off to let the draw
        // reach the recorder.
        graphics.GetDebugText().SetCullEnabled(false);
        graphics.SetPerformClipping(c.clipping);
        graphics.SetDrawClippingStats(c.clippingStats);
        graphics.SetDrawDirtyTransformStats(c.dirtyStats);
        graphics.SetLastPass(c.drawn, c.clipped);

        EXPECT_EQ(1, graphics.UpdateFrame());
        // Stops the test on a wrong number of lines, since the loop below indexes the recorded
        // ones by the expected count.
        ASSERT_EQ(c.prefixes.size(), recorder.m_Lines.size()) << c.drawn << " " << c.clippingStats;
        // A find result of 0 means that the line starts with the prefix; the measured time after
        // it varies and is not compared.
        for (size_t i = 0; i < c.prefixes.size(); ++i)
            EXPECT_EQ(0u, recorder.m_Lines[i].find(c.prefixes[i])) << recorder.m_Lines[i];
        // The counts were reset by the pass and the text emptied after it.
        EXPECT_EQ(0, graphics.GetDrawnCount() + graphics.GetClippedCount());
        EXPECT_EQ(0, graphics.GetDebugText().GetNumPrintCommands());
        recorder.m_Lines.clear();
        EXPECT_EQ(1, graphics.UpdateFrame());
        // The pass before left both counts at 0, so the clipping lines must stay away this time.
        // The case that asks for dirty transforms is left out of this check.
        if (c.clippingStats && !c.dirtyStats)
        {
            EXPECT_TRUE(recorder.m_Lines.empty());
        }
    }
}

TEST_F(OpenGLGraphicsTest, DebugShapesGoIntoTheDebugPrimitivesForOneFrame)
{
    GameObjectResourceManager<NamedTestResource> primitives("PrimitiveManager", KestResourceManager::kKeyName);
    GameObjectResourceManager<NamedTestResource> fonts("FontManager", KestResourceManager::kKeyName);
    TestGLGraphics graphics(480, 320, &primitives, &fonts);
    ASSERT_EQ(1, graphics.Init());
    // The shapes are drawn through the base class, as code that does not know the OpenGL renderer
    // would do it.
    KestGraphics& base = graphics;
    const uint8_t white[4] = {255, 255, 255, 255};
    base.DebugDrawCross(50.0f, 50.0f, 0.0f, 10.0f, white);
    base.DebugDrawRect(0.0f, 0.0f, 5.0f, 100.0f, 40.0f, 0.0f, white, true);
    base.DebugDrawCircle(10.0f, 10.0f, 0.0f, 4.0f, 0.0f, white, false);
    base.DebugDrawOctagon(10.0f, 10.0f, 0.0f, 4.0f, white, true);
    // Four calls give five primitives, so one of the shapes is made of more than one.
    EXPECT_EQ(5, graphics.GetDebugPrimitives().GetNumPrimitives());
    EXPECT_EQ(1, graphics.UpdateFrame());
    // The frame empties the shapes as it does the debug text, so they have to be drawn anew for
    // the next one.
    EXPECT_EQ(0, graphics.GetDebugPrimitives().GetNumPrimitives());
}

}  // namespace
