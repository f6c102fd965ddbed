// Text through the OpenGL renderer with the built-in fonts and real textures: a printed
// word's pixels lie where its glyph quads are, the outline pass goes under the text pass,
// skipped commands keep the later ones' glyphs in place, and a faded handle draws nothing.

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "Support/KestGLRenderTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

const uint8_t kWhite[4] = {255, 255, 255, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kClear[4] = {255, 255, 255, 0};

struct PixelBox
{
    int x0, y0, x1, y1;  // inclusive
    bool Contains(int x, int y, int margin) const
    {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

class OpenGLFontTest : public KestGLRenderTest
{
protected:
    void Load(KestFontHandleBase& text, const char* font)
    {
        ASSERT_EQ(1, text.Load(font));
        text.SetRenderLayer(kRenderLayerDebug);
        text.Play();
        ASSERT_EQ(kResourceLoadReady, text.GetLoadState());
    }

    /// The screen pixels covered by the quads of a command (position plus eighths).
    static PixelBox QuadBox(KestFontHandleBase& text, int index)
    {
        const TextPrintCommand* r = text.GetPrintCommand(index);
        const KestFontVertex* v = text.GetVertexBuffer() + 4 * (r->text - text.GetStorage()->GetTextBuffer());
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int i = 0; i < 4 * r->length; ++i)
        {
            x0 = std::min(x0, r->x + v[i].x / 8.0f);
            x1 = std::max(x1, r->x + v[i].x / 8.0f);
            y0 = std::min(y0, r->y + v[i].y / 8.0f);
            y1 = std::max(y1, r->y + v[i].y / 8.0f);
        }
        return PixelBox{int(x0), int(y0), int(x1), int(y1)};
    }

    static bool Lit(const KestRGBA& p) { return p.r + p.g + p.b > 96; }
};

TEST_F(OpenGLFontTest, APrintedWordLightsPixelsOnlyWhereItsGlyphsAre)
{
    KestFontHandle text;
    Load(text, "Fonts//Tahoma14.fnt");
    EXPECT_EQ(100000, text.GetSortPriority());
    text.Printf(Vector3(8, 24, 0), kWhite, kTextAlignLeft, kTextAlignBaseline, "HEM");
    const PixelBox box = QuadBox(text, 0);
    const int drawsBefore = OpenGLFontResource::GetDrawCallCount();
    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(1, OpenGLFontResource::GetDrawCallCount() - drawsBefore);  // no outline page: one pass

    int inside = 0;
    int outside = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            if (Lit(Pixel(pixels, x, y)))
                (box.Contains(x, y, 1) ? inside : outside) += 1;
    EXPECT_GT(inside, 30);
    EXPECT_EQ(0, outside);
    // The H's left stem is solid white.
    int white = 0;
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x0 + 3; ++x)
            white += Pixel(pixels, x, y).r > 200 ? 1 : 0;
    EXPECT_GT(white, 4);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(OpenGLFontTest, TheOutlineIsDrawnUnderTheText)
{
    KestFontHandle text;
    Load(text, "Fonts//AgentOrange.fnt");
    ASSERT_EQ(1, text.GetFontInfo()->hasOutline);
    text.PrintfOutlined(Vector3(20, 62, 0), kGreen, kRed, kTextAlignLeft, kTextAlignTop, "I");
    const PixelBox box = QuadBox(text, 0);
    const int drawsBefore = OpenGLFontResource::GetDrawCallCount();
    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(2, OpenGLFontResource::GetDrawCallCount() - drawsBefore);

    // Across the middle of the glyph: the outline (red) comes first, the text (green) inside it.
    const int y = (box.y0 + box.y1) / 2;
    int firstLit = -1;
    int green = 0;
    for (int x = 0; x < m_Width; ++x)
    {
        const KestRGBA p = Pixel(pixels, x, y);
        if (firstLit < 0 && Lit(p))
            firstLit = x;
        if (p.g > 200 && p.r < 80)
            ++green;
    }
    ASSERT_GE(firstLit, 0);
    const KestRGBA edge = Pixel(pixels, firstLit, y);
    EXPECT_GT(edge.r, edge.g) << edge;
    EXPECT_GT(green, 1);
}

TEST_F(OpenGLFontTest, SkippedCommandsKeepTheNextGlyphsInPlace)
{
    KestFontHandle text;
    Load(text, "Fonts//Tahoma14.fnt");
    text.PrintfOutlined(Vector3(2, 50, 0), kClear, kClear, kTextAlignLeft, kTextAlignBaseline, "HHHH");
    text.Printf(Vector3(40, 10, 0), kWhite, kTextAlignLeft, kTextAlignBaseline, "H");
    const PixelBox second = QuadBox(text, 1);
    std::vector<unsigned char> pixels = Frame();
    int inSecond = 0;
    int elsewhere = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            if (Lit(Pixel(pixels, x, y)))
                (second.Contains(x, y, 1) ? inSecond : elsewhere) += 1;
    EXPECT_GT(inSecond, 10);
    EXPECT_EQ(0, elsewhere);

    // A faded handle draws nothing.
    text.SetOpacity(0.0f);
    pixels = Frame();
    int lit = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            lit += Lit(Pixel(pixels, x, y)) ? 1 : 0;
    EXPECT_EQ(0, lit);
}

TEST_F(OpenGLFontTest, TheDebugTextIsDrawnForOneFrame)
{
    KestFontHandleBase& debug = m_Graphics->GetDebugText();
    ASSERT_NE(nullptr, debug.GetResource());
    EXPECT_STREQ("Fonts//Tahoma14.fnt", debug.GetResource()->GetName());
    EXPECT_EQ(uint32_t(kRenderLayerDebug), debug.GetRenderLayer());
    EXPECT_EQ(100000, debug.GetSortPriority());
    KestPrimitiveHandle& shapes = m_Graphics->GetDebugPrimitives();
    EXPECT_EQ(uint32_t(kRenderLayerDebug), shapes.GetRenderLayer());
    EXPECT_EQ(99998, shapes.GetSortPriority());
    EXPECT_EQ(2.0f, shapes.GetPosition()[2]);

    m_Graphics->PrintDebugText(8.0f, 30.0f, kWhite, kTextAlignLeft, kTextAlignBaseline, "%d%% HM");
    ASSERT_EQ(1, debug.GetNumPrintCommands());
    EXPECT_EQ(7, debug.GetPrintCommand(0)->length);
    std::vector<unsigned char> pixels = Frame();
    int lit = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            lit += Lit(Pixel(pixels, x, y)) ? 1 : 0;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(0, debug.GetNumPrintCommands());
    pixels = Frame();
    lit = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            lit += Lit(Pixel(pixels, x, y)) ? 1 : 0;
    EXPECT_EQ(0, lit);

    // A renderer that cannot have its debug handles does not start.
    KestTestLog log;
    {
        ScopedLoadingEnabled noLoading(false);
        KestGLRenderGraphics other(64, 64);
        EXPECT_EQ(0, other.Init());
    }
    EXPECT_TRUE(log.Contains("ERROR: Failed to create debug primitive handle!"));
}

TEST_F(OpenGLFontTest, FontsAreSharedAndMissingOnesRefused)
{
    KestFontHandle a;
    KestFontHandleSmall b;
    Load(a, "Fonts//Tahoma14.fnt");
    Load(b, "Fonts//Tahoma14.fnt");
    EXPECT_EQ(a.GetResource(), b.GetResource());
    EXPECT_EQ(1024u, *a.GetResource()->GetMemoryUsage());
    EXPECT_EQ(1, m_Graphics->Fonts().GetNumber());

    KestTestLog log;
    KestFontHandle missing;
    EXPECT_EQ(0, missing.Load("Fonts//Missing.fnt"));
    EXPECT_TRUE(log.Contains("Failed to load font Fonts//Missing.fnt!"));
    EXPECT_EQ(nullptr, missing.GetResource());
}

}  // namespace
