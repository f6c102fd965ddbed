// Primitives through the OpenGL renderer: the vertex data a handle's shapes become (fill
// then edge, colours premultiplied and clamped, lighting on the CPU, the blend bytes,
// colour-only rebuilds), buffer objects, and real pixels from the headless context.

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLPrimitive.h"

#include "Support/KestGLRenderTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Checks the path from a handle's shape list to vertices and then to pixels. Handles share a
// resource, but each owns a record holding its vertices, counts, blend flags, last built colour
// and buffer name. Some tests call RebuildVertices directly with a chosen tint and read the
// record. Others run Frame(), which rebuilds only what changed and then draws, and they read
// pixels back. A handle must be loaded before its record or resource is used.
const KestRGBA kBlack{0, 0, 0, 255};
const KestRGBA kPrimitiveRed{255, 0, 0, 255};
const KestRGBA kPrimitiveGreen{0, 255, 0, 255};

// Adds shortcuts to the GL render fixture for reaching the renderer's own types behind a handle.
// The casts are unchecked, so they hold only for handles bound by this renderer.
class OpenGLPrimitiveTest : public KestGLRenderTest
{
protected:
    /// A default-primitive handle on the given layer, playing.
    void Load(KestPrimitiveHandle& handle, uint32_t layer = kRenderLayerCamera0)
    {
        ASSERT_EQ(1, handle.Load(""));
        handle.SetRenderLayer(int(layer));
        handle.Play();
    }
    // The record belongs to this one handle and is bound by loading, so call Load first. It stays
    // the same object across frames, which lets a test keep the pointer while it changes the
    // handle.
    static OpenGLPrimitiveData* Data(KestPrimitiveHandle& handle)
    {
        return static_cast<OpenGLPrimitiveData*>(handle.GetInstance());
    }
    OpenGLPrimitiveResource* Resource(KestPrimitiveHandle& handle)
    {
        return static_cast<OpenGLPrimitiveResource*>(handle.GetResource());
    }
    // The x and y given are the centre of the rectangle, not a corner: (10, 20) with size 4 x 2
    // covers x 8 to 12 and y 19 to 21.
    static Primitive Rectangle(float x, float y, float w, float h, bool fill, bool edge)
    {
        Primitive p;
        p.SetRectangle(x, y, w, h);
        p.m_bFill = fill;
        p.m_bEdge = edge;
        return p;
    }
};

TEST_F(OpenGLPrimitiveTest, AHandleBindsTheSharedDefaultPrimitive)
{
    KestPrimitiveHandle a;
    KestPrimitiveHandle b;
    Load(a);
    Load(b);
    ASSERT_NE(nullptr, a.GetResource());
    EXPECT_EQ(a.GetResource(), b.GetResource());
    EXPECT_STREQ("DefaultPrim", a.GetResource()->GetName());
    EXPECT_EQ(100000, a.GetSortPriority());
    EXPECT_EQ(-1.0f, a.GetBoundsMin()[0]);
    EXPECT_EQ(1.0f, a.GetBoundsMax()[1]);
    EXPECT_EQ(0.0f, a.GetBoundsMax()[2]);
    EXPECT_NE(nullptr, Data(a));
    // The resource is shared but the records are not; with a common record, one handle's rebuild
    // would overwrite the other's vertices.
    EXPECT_NE(Data(a), Data(b));
    EXPECT_EQ(static_cast<RenderObject*>(Resource(a)), a.GetRenderObject());
    EXPECT_EQ(1024u, *a.GetResource()->GetMemoryUsage());
    EXPECT_EQ(kResourceLoadReady, a.GetLoadState());
    // The FPS graph of the engine holds it too.
    EXPECT_EQ(a.GetResource(), m_Engine->GetFpsGraph().GetShapes().GetResource());
}

TEST_F(OpenGLPrimitiveTest, ARectangleWithFillAndEdgeGivesSixTriangleThenEightLineVertices)
{
    KestPrimitiveHandle handle;
    Load(handle);
    Primitive p = Rectangle(10.0f, 20.0f, 4.0f, 2.0f, true, true);
    p.m_FillColour = KestColour(1.0f, 0.5f, 0.0f, 1.0f);
    p.m_EdgeColour = KestColour(0.0f, 0.0f, 1.0f, 1.0f);
    handle.AddPrimitive(p);
    // A tint of all ones leaves the shapes' own colours as they are, so the bytes below come from
    // the fill and edge colours alone.
    const float white[4] = {1, 1, 1, 1};
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);

    OpenGLPrimitiveData* data = Data(handle);
    ASSERT_EQ(6, data->m_FillCount);
    ASSERT_EQ(8, data->m_EdgeCount);
    ASSERT_EQ(14u, data->m_Vertices.size());
    // Two triangles that share the diagonal from (12, 19) to (8, 21). The corners are the centre
    // plus or minus half the size: 10 - 4/2 = 8 and 20 - 2/2 = 19.
    const float fill[6][2] = {{8, 19}, {12, 19}, {8, 21}, {12, 19}, {8, 21}, {12, 21}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(fill[i][0], data->m_Vertices[i].x) << i;
        EXPECT_FLOAT_EQ(fill[i][1], data->m_Vertices[i].y) << i;
        EXPECT_EQ(255, data->m_Vertices[i].r);
        // 0.5 x 255 is 127.5, and the conversion drops the fraction instead of rounding up to 128.
        EXPECT_EQ(127, data->m_Vertices[i].g);
        EXPECT_EQ(0, data->m_Vertices[i].b);
    }
    // The outline starts at offset 6 and goes round the rectangle in segments.
    const float edge[8][2] = {{8, 19}, {12, 19}, {12, 19}, {12, 21}, {12, 21}, {8, 21}, {8, 21}, {8, 19}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(edge[i][0], data->m_Vertices[6 + i].x) << i;
        EXPECT_FLOAT_EQ(edge[i][1], data->m_Vertices[6 + i].y) << i;
        EXPECT_EQ(255, data->m_Vertices[6 + i].b);
        EXPECT_EQ(0, data->m_Vertices[6 + i].r);
    }
}

TEST_F(OpenGLPrimitiveTest, VertexCountsOfEveryShape)
{
    struct Case
    {
        int type;
        int fill;
        int edge;
    };
    // Fills take three vertices per triangle and edges two per line. A pentagon is five triangles
    // (15) and five sides (10), a circle is approximated by twelve of each (36 and 24), and a cube
    // has six faces of two triangles (36) and twelve edges (24). The last row is a type that
    // yields no vertices at all.
    const Case cases[] = {{kPrimLine, 0, 2},     {kPrimTriangle, 3, 6}, {kPrimRectangle, 6, 8},
                          {kPrimPentagon, 15, 10}, {kPrimHexagon, 18, 12}, {kPrimOctagon, 24, 16},
                          {kPrimCircle, 36, 24}, {kPrimCube, 36, 24},   {8, 0, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.fill, GetPrimitiveFillCount(c.type, 0)) << c.type;
        EXPECT_EQ(c.edge, GetPrimitiveEdgeCount(c.type)) << c.type;
    }
    // A free vertex list has no fixed size, so its fill count is the second argument, which the
    // fixed shapes above ignore. It has no outline.
    EXPECT_EQ(5, GetPrimitiveFillCount(kPrimVertexList, 5));
    EXPECT_EQ(0, GetPrimitiveEdgeCount(kPrimVertexList));

    // Shapes whose fill or edge is invisible contribute nothing.
    KestPrimitiveHandle handle;
    Load(handle);
    Primitive clear = Rectangle(0, 0, 2, 2, true, true);
    // Only the fill is dropped at alpha 0; this rectangle's edge still adds its 8 vertices. The
    // circle then adds 36 for its fill and nothing for its edge, which gives the totals below.
    clear.m_FillColour.a = 0.0f;
    handle.AddPrimitive(clear);
    Primitive circle = Rectangle(0, 0, 2, 2, true, false);
    circle.m_PrimType = kPrimCircle;
    handle.AddPrimitive(circle);
    const float white[4] = {1, 1, 1, 1};
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);
    EXPECT_EQ(36, Data(handle)->m_FillCount);
    EXPECT_EQ(8, Data(handle)->m_EdgeCount);
}

TEST_F(OpenGLPrimitiveTest, ColourBytesAreClampedNeverWrapped)
{
    KestPrimitiveHandle handle;
    Load(handle);
    handle.AddPrimitive(Rectangle(0, 0, 2, 2, true, false));
    // An over-bright tint: 2 x 255 would wrap to 254 in a byte.
    const float bright[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    Resource(handle)->RebuildVertices(&handle, Data(handle), bright);
    EXPECT_EQ(255, Data(handle)->m_Vertices[0].r);
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].g);
    EXPECT_EQ(0, Data(handle)->m_Vertices[0].b);

    // Lit on the CPU: ambient plus a light facing the shape (template normals point to -z).
    const float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // The fourth component is 0, so as in OpenGL this is a direction towards the light and not a
    // point in space.
    const float towards[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    const float diffuse[4] = {2.0f, 0.25f, 0.0f, 1.0f};
    m_Graphics->SetAmbientColour(ambient);
    m_Graphics->SetLightPosition(0, towards);
    m_Graphics->SetLightDiffuse(0, diffuse);
    handle.SetLightingModel(1);
    const float white[4] = {1, 1, 1, 1};
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);
    EXPECT_EQ(255, Data(handle)->m_Vertices[0].r);  // 2.5 saturates
    EXPECT_EQ(191, Data(handle)->m_Vertices[0].g);  // 0.75
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].b);  // 0.5, the ambient share

    // A light behind the face leaves only the ambient share.
    const float away[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    m_Graphics->SetLightPosition(0, away);
    // Lighting is baked into the vertex colours, so moving the light shows in the record only
    // after another rebuild.
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].r);
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].g);
    EXPECT_EQ(255, Data(handle)->m_Vertices[0].a);
    EXPECT_EQ(0, PrimitiveColourByte(-3.0f));
    EXPECT_EQ(255, PrimitiveColourByte(300.0f));
}

TEST_F(OpenGLPrimitiveTest, TranslucentShapesBlendAndKeepBlending)
{
    KestPrimitiveHandle handle;
    Load(handle);
    Primitive half = Rectangle(0, 0, 2, 2, true, true);
    half.m_FillColour = KestColour(1.0f, 1.0f, 1.0f, 0.5f);
    handle.AddPrimitive(half);
    const float white[4] = {1, 1, 1, 1};
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);
    // Fill and edge carry separate flags: the half-transparent fill needs blending while the
    // opaque edge does not.
    EXPECT_EQ(1, Data(handle)->m_bFillBlend);
    EXPECT_EQ(0, Data(handle)->m_bEdgeBlend);
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].r);  // premultiplied
    EXPECT_EQ(127, Data(handle)->m_Vertices[0].a);

    handle.GetPrimitive(0)->m_FillColour.a = 1.0f;
    Resource(handle)->RebuildVertices(&handle, Data(handle), white);
    // The flag is sticky: a rebuild with an opaque fill does not clear it, so a shape that was
    // once translucent goes on blending.
    EXPECT_EQ(1, Data(handle)->m_bFillBlend);
}

TEST_F(OpenGLPrimitiveTest, AFadeRewritesColoursAndKeepsPositions)
{
    KestPrimitiveHandle handle;
    Load(handle);
    handle.AddPrimitive(Rectangle(20, 20, 8, 8, true, false));
    // The first frame builds the vertices and clears the dirty flag. Without it the frame after
    // the opacity change would be a full rebuild and would overwrite the marker set below.
    Frame();
    EXPECT_FALSE(handle.IsGeometryDirty());
    OpenGLPrimitiveData* data = Data(handle);
    ASSERT_EQ(6u, data->m_Vertices.size());
    data->m_Vertices[0].x = 99.0f;  // would be overwritten by a geometry rebuild

    handle.SetOpacity(0.5f);
    Frame();
    EXPECT_EQ(99.0f, data->m_Vertices[0].x);
    EXPECT_EQ(127, data->m_Vertices[0].a);
    // The record remembers the colour it was last built with, opacity included.
    EXPECT_FLOAT_EQ(0.5f, data->m_BuiltColour[3]);

    // A change to the list rebuilds the positions too.
    handle.GetPrimitive(0);
    Frame();
    EXPECT_FLOAT_EQ(16.0f, data->m_Vertices[0].x);
}

TEST_F(OpenGLPrimitiveTest, ShapesAppearInTheFrame)
{
    KestPrimitiveHandle handle;
    Load(handle);
    // Covers pixels 8 to 23 on both axes, so (9, 9) is just inside and (30, 30) is outside.
    Primitive red = Rectangle(16, 16, 16, 16, true, false);
    red.m_FillColour = KestColour(1, 0, 0, 1);
    handle.AddPrimitive(red);
    Primitive line;
    // The half puts the line through the centres of pixel column 40; on a whole number it would
    // run along the border between two columns.
    line.SetLine(40.5f, 10.0f, 40.5f, 50.0f);
    line.m_bFill = false;
    line.m_bEdge = true;
    line.m_EdgeColour = KestColour(0, 1, 0, 1);
    handle.AddPrimitive(line);

    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(kPrimitiveRed, Pixel(pixels, 16, 16));
    EXPECT_EQ(kPrimitiveRed, Pixel(pixels, 9, 9));
    EXPECT_EQ(kBlack, Pixel(pixels, 30, 30));
    EXPECT_EQ(kPrimitiveGreen, Pixel(pixels, 40, 30));
    EXPECT_EQ(kBlack, Pixel(pixels, 44, 30));
    // The triangles and the lines are different GL modes, so they cannot share one draw call.
    EXPECT_LE(2, OpenGLPrimitiveResource::GetDrawCallCount());

    // At opacity 0 nothing is drawn.
    handle.SetOpacity(0.0f);
    pixels = Frame();
    EXPECT_EQ(kBlack, Pixel(pixels, 16, 16));
    EXPECT_EQ(kBlack, Pixel(pixels, 40, 30));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(OpenGLPrimitiveTest, BufferObjectsHoldTheVerticesWhenSwitchedOn)
{
    // Must come before the frame that builds the vertices, so that they go into a buffer object.
    // It is switched off again at the end of the test.
    m_Graphics->ForceBufferObjects(true);
    KestPrimitiveHandle handle;
    Load(handle);
    Primitive red = Rectangle(16, 16, 16, 16, true, false);
    red.m_FillColour = KestColour(1, 0, 0, 1);
    handle.AddPrimitive(red);
    std::vector<unsigned char> pixels = Frame();
    // Kept because the rebuild below replaces the name in the record.
    const GLuint first = Data(handle)->m_BufferName;
    EXPECT_NE(0u, first);
    EXPECT_EQ(kPrimitiveRed, Pixel(pixels, 16, 16));

    // After a lost context the rebuild gives the handle a new buffer.
    EXPECT_EQ(1, Resource(handle)->BuildData(1));
    EXPECT_NE(0u, Data(handle)->m_BufferName);
    EXPECT_NE(first, Data(handle)->m_BufferName);
    // The context was not really lost here, so the old buffer still exists. That is why the new
    // name has to differ from it, and why the test deletes it by hand.
    glDeleteBuffers(1, &first);
    pixels = Frame();
    EXPECT_EQ(kPrimitiveRed, Pixel(pixels, 16, 16));

    // A record released on a thread without GL leaves its buffer for the next frame.
    KestStrongRef<RefCounted> data(Resource(handle)->CreateInstance(&handle));
    OpenGLPrimitiveData* extra = static_cast<OpenGLPrimitiveData*>(data.Get());
    glGenBuffers(1, &extra->m_BufferName);
    std::thread other([&] { data.Reset(); });
    other.join();
    EXPECT_EQ(1, GetPendingPrimitiveBufferDeleteCount());
    // Asking for the pending uploads also carries out the queued buffer deletes on this thread,
    // which has the context. The count of 1 must therefore be read before this call and the 0
    // after it.
    EXPECT_EQ(0, m_Graphics->Primitives().GetPendingUploadCount());
    EXPECT_EQ(0, GetPendingPrimitiveBufferDeleteCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    m_Graphics->ForceBufferObjects(false);
}

TEST_F(OpenGLPrimitiveTest, AFreeVertexListComesFromTheResourceFile)
{
    KestPrimitiveHandle handle;
    ASSERT_EQ(1, handle.Load("KestEngine/SharedEngine/Graphics/OpenGL/data/Strip.xml"));
    handle.SetRenderLayer(kRenderLayerCamera0);
    handle.Play();
    const KestPrimitiveInfo* info = static_cast<const KestPrimitiveInfo*>(handle.GetResourceInfo());
    ASSERT_NE(nullptr, info);
    EXPECT_FALSE(info->IsDefault);
    EXPECT_EQ(kPrimDrawTriangleStrip, info->DrawMode);
    ASSERT_EQ(4u, info->Vertices.size());

    Primitive strip;
    // This type takes its positions from the resource's vertices and draw mode; the shape itself
    // supplies only the colour.
    strip.m_PrimType = kPrimVertexList;
    strip.m_FillColour = KestColour(0, 1, 0, 1);
    handle.AddPrimitive(strip);
    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(kPrimitiveGreen, Pixel(pixels, 50, 12));
    EXPECT_EQ(kBlack, Pixel(pixels, 20, 12));

    // A missing file gives an empty resource that still binds.
    KestTestLog log;
    KestPrimitiveHandle missing;
    EXPECT_EQ(1, missing.Load("NoSuchPrimitive.xml"));
    EXPECT_TRUE(static_cast<const KestPrimitiveInfo*>(missing.GetResourceInfo())->Vertices.empty());
}

}  // namespace
