/*
 * Checks the debug drawing helpers by reading back what they append to a primitive handle or a
 * text handle; no pixels are compared. Shapes are judged by type, position, transform and fill or
 * edge flags, and the statistics overlay by its print commands. Primitives pile up in m_Shapes
 * within a test, so the index given to Shape() depends on the calls made before it. The fixture
 * binds the text handle to a built-in font first, because the overlay prints nothing into an
 * unbound one.
 */
#include "KestEngine/Base/Graphics/KestDebugDraw.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
/// A font page texture without pixels.
class PageTexture : public KestResource<TextureInfo>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }
    uint64_t m_Memory = 0;
};

/// Binds text handles to the built-in fonts (pages without pixels) and primitive handles
/// to a resource standing in for the default primitive.
class DebugGraphics : public KestTestGraphics
{
public:
    int CreateTextureFromMemory(const char* tag, const void*, size_t, ResourceContainer* handle) override
    {
        PageTexture* texture = new PageTexture;
        texture->GetInfo().Width = 256;
        // Bound without going through Load, so the ready state has to be set here.
        texture->SetLoadState(kResourceLoadReady);
        return texture->Bind(handle, tag);
    }
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        KestFontResource* font = new KestFontResource;
        font->m_bManaged = true;
        font->m_bHeapOwned = true;
        // Keeps a reference across Load and Bind; on failure the function can simply return 0.
        KestStrongRef<KestFontResource> keep(font);
        if (font->Load(tag, name, 0) != 1)
            return 0;
        return font->Bind(handle, tag);
    }
};

KestTestEngineOptions WithGraphics(KestGraphics* graphics)
{
    KestTestEngineOptions options;
    options.graphics = graphics;
    return options;
}

std::string Text(const KestFontHandleBase& text, int index)
{
    // A record past the current count may still be returned, so the index is checked against the
    // count as well as the pointer against null. Either failure gives an empty string.
    const TextPrintCommand* command = text.GetPrintCommand(index);
    return command && index < text.GetNumPrintCommands() ? std::string(command->text, size_t(command->length))
                                                         : std::string();
}

/// Where the unit line's far end (1, 0, 0) lands.
void LineEnd(const Primitive& p, float& x, float& y)
{
    // Transforming (1, 0, 0) adds the first basis vector, m[0] and m[1], to the translation in
    // m[12] and m[13].
    x = p.m_Transform.m[0] + p.m_Transform.m[12];
    y = p.m_Transform.m[1] + p.m_Transform.m[13];
}

class DebugDrawTest : public ::testing::Test
{
protected:
    DebugDrawTest() : m_Engine(WithGraphics(&m_Graphics)) {}
    void SetUp() override
    {
        RegisterEngineTypes();
        m_Engine.Init(480, 320);
        // The name is resolved by DebugGraphics::CreateFont above, and a failure stops the set-up
        // here instead of showing up later as missing texts.
        ASSERT_EQ(m_Graphics.CreateFont(KEST_ALLOC_TAG, "Fonts//Tahoma14.fnt", &m_Text), 1);
        m_Text.Play();
    }
    const Primitive& Shape(int i) { return *m_Shapes.GetPrimitiveAddress(i); }

    // Declared ahead of m_Engine, which keeps a pointer to it from construction, so it is also
    // destroyed after the engine.
    DebugGraphics m_Graphics;
    KestTestEngine m_Engine;
    KestPrimitiveHandle m_Shapes;
    KestFontHandleT<128, 4096> m_Text;
    // Blue 51 is 51 / 255 = 0.2 once converted to a float, a value that neither a swapped channel
    // nor a clamp would give.
    const uint8_t m_Colour[4] = {255, 0, 51, 255};
};

TEST_F(DebugDrawTest, LinesTurnAndStretchTheUnitLine)
{
    // From (10, 20) to (10, 120) the unit line needs a quarter turn and a stretch of 100: the
    // translation is (10, 20) and the first basis vector about (0, 100).
    DebugDrawLine(m_Shapes, 10, 20, 0, 10, 120, 0, m_Colour);
    ASSERT_EQ(m_Shapes.GetNumPrimitives(), 1);
    const Primitive& line = Shape(0);
    EXPECT_EQ(line.m_PrimType, kPrimLine);
    float x, y;
    LineEnd(line, x, y);
    EXPECT_NEAR(x, 10.0f, 0.01f);
    EXPECT_NEAR(y, 120.0f, 0.01f);
    EXPECT_FLOAT_EQ(line.m_FillColour.b, 0.2f);
    EXPECT_FLOAT_EQ(line.m_EdgeColour.r, 1.0f);

    // A cross of size 10 is two lines reaching 5 to each side of the centre, so from 45 to 55 on
    // each axis. They follow the line above as shapes 1 and 2.
    DebugDrawCross(m_Shapes, 50, 50, 0, 10, m_Colour);
    ASSERT_EQ(m_Shapes.GetNumPrimitives(), 3);
    EXPECT_FLOAT_EQ(Shape(1).GetPosition()[0], 45.0f);
    LineEnd(Shape(1), x, y);
    EXPECT_NEAR(x, 55.0f, 0.01f);
    EXPECT_NEAR(y, 50.0f, 0.01f);
    EXPECT_FLOAT_EQ(Shape(2).GetPosition()[1], 45.0f);
    LineEnd(Shape(2), x, y);
    EXPECT_NEAR(x, 50.0f, 0.01f);
    EXPECT_NEAR(y, 55.0f, 0.01f);
}

TEST_F(DebugDrawTest, ClosedShapesAreScaledAndFilledOrOutlined)
{
    // Corner and size become a centre and half extents: (0, 0) with 100 x 40 gives position (50,
    // 20), side 50 and up 20. The last argument asks for an outline instead of a fill.
    DebugDrawRect(m_Shapes, 0, 0, 5, 100, 40, 0, m_Colour, true);
    const Primitive& rect = Shape(0);
    EXPECT_EQ(rect.m_PrimType, kPrimRectangle);
    EXPECT_FLOAT_EQ(rect.GetPosition()[0], 50.0f);
    EXPECT_FLOAT_EQ(rect.GetPosition()[1], 20.0f);
    EXPECT_FLOAT_EQ(rect.GetPosition()[2], 5.0f);
    EXPECT_FLOAT_EQ(rect.GetSide()[0], 50.0f);
    EXPECT_FLOAT_EQ(rect.GetUp()[1], 20.0f);
    EXPECT_TRUE(rect.m_bEdge);
    EXPECT_FALSE(rect.m_bFill);

    // Radii go in unhalved, so 4 and 6 are the side and up lengths themselves.
    DebugDrawEllipse(m_Shapes, 1, 2, 3, 4, 6, 0, 0, m_Colour, false);
    DebugDrawPentagon(m_Shapes, 0, 0, 0, 7, m_Colour, false);
    DebugDrawHexagon(m_Shapes, 0, 0, 0, 7, m_Colour, false);
    DebugDrawOctagon(m_Shapes, 0, 0, 0, 7, m_Colour, false);
    DebugDrawCircle(m_Shapes, 0, 0, 0, 9, 0, m_Colour, false);
    EXPECT_EQ(Shape(1).m_PrimType, kPrimCircle);
    EXPECT_FLOAT_EQ(Shape(1).GetSide()[0], 4.0f);
    EXPECT_FLOAT_EQ(Shape(1).GetUp()[1], 6.0f);
    EXPECT_TRUE(Shape(1).m_bFill);
    EXPECT_EQ(Shape(2).m_PrimType, kPrimPentagon);
    EXPECT_EQ(Shape(3).m_PrimType, kPrimHexagon);
    EXPECT_EQ(Shape(4).m_PrimType, kPrimOctagon);
    // The regular shapes are scaled along z too, not just in their plane.
    EXPECT_FLOAT_EQ(Shape(4).m_Transform.m[10], 7.0f);
    // A circle uses the same primitive type as the ellipse.
    EXPECT_EQ(Shape(5).m_PrimType, kPrimCircle);

    KestTestLog log;
    DebugDrawNotImplemented();
    EXPECT_TRUE(log.Contains("Not implemented!"));
}

TEST_F(DebugDrawTest, StatisticsOverlayTexts)
{
    // 30 drawn and 10 clipped make 40 tested, and 30 / 40 is the 75.00% expected below.
    KestOverlayStatistics s = {true, true, true, 30, 10, 7, 1.5};
    PrintStatisticsOverlay(m_Text, s, 480.0f, 320.0f);
    ASSERT_EQ(m_Text.GetNumPrintCommands(), 3);
    EXPECT_EQ(Text(m_Text, 0), "Draw/clip : 30/10 (75.00%)");
    // The first line starts 170 in from the 480 width and 80 down from the 320 height.
    EXPECT_FLOAT_EQ(m_Text.GetPrintCommand(0)->x, 310.0f);
    EXPECT_FLOAT_EQ(m_Text.GetPrintCommand(0)->y, 240.0f);
    EXPECT_EQ(Text(m_Text, 1), "Clip time : 1.50ms");
    EXPECT_EQ(Text(m_Text, 2), "Dirty transforms : 7");
    m_Text.ClearPrintCommands();

    // Neither of the next two calls may print, and the single count after them covers both. In the
    // second the drawn and clipped counts are both 0, which would leave the percentage with a zero
    // divisor.
    KestOverlayStatistics noClipping = {false, true, false, 30, 10, 0, 0.0};
    PrintStatisticsOverlay(m_Text, noClipping, 480.0f, 320.0f);
    KestOverlayStatistics nothingTested = {true, true, false, 0, 0, 0, 0.0};
    PrintStatisticsOverlay(m_Text, nothingTested, 480.0f, 320.0f);
    EXPECT_EQ(m_Text.GetNumPrintCommands(), 0);

    // Same statistics as the first call, so the missing font is the one reason for printing
    // nothing.
    KestFontHandleT<128, 4096> unbound;
    PrintStatisticsOverlay(unbound, s, 480.0f, 320.0f);
    EXPECT_EQ(unbound.GetNumPrintCommands(), 0);
}
} // namespace
