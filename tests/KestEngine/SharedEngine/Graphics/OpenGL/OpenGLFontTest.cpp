// Text through the OpenGL renderer with the built-in fonts and real textures: a printed
// word's pixels lie where its glyph quads are, the outline pass goes under the text pass,
// skipped commands keep the later ones' glyphs in place, and a faded handle draws nothing.
// A kept copy of a text node, used and restored, reads and draws as a new copy does.

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLFont.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestSceneCopy.h"
#include "Support/KestIdMapVisitor.h"
#include "Support/KestGLRenderTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{

const uint8_t kWhite[4] = {255, 255, 255, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const uint8_t kRed[4] = {255, 0, 0, 255};
// White with alpha 0: it is invisible through its alpha alone, so a pass that ignored alpha would
// light pixels.
const uint8_t kClear[4] = {255, 255, 255, 0};

// A screen rectangle whose corner pixels belong to it. The margin widens it on all sides: x from 8
// to 20 with margin 1 accepts 7 to 21.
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
    // Loads a font into the handle, puts it on the debug layer and starts it, so that the next
    // Frame can draw it. A failed ASSERT leaves this helper but not the calling test, which then
    // goes on with a text that was not started.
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
        // A command's text points into the buffer shared by the whole storage. Its offset there is
        // the index of its first character, and with four vertices to a character its quads begin
        // at four times that: a text starting at character 4 has its first vertex at 16.
        const TextPrintCommand* r = text.GetPrintCommand(index);
        const KestFontVertex* v = text.GetVertexBuffer() + 4 * (r->text - text.GetStorage()->GetTextBuffer());
        // The box starts inside out, so the first vertex replaces all four limits. A command of
        // length 0 leaves it so, and Contains is then false for any pixel with the small margins
        // used here.
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int i = 0; i < 4 * r->length; ++i)
        {
            // Vertex positions are whole eighths of a pixel relative to the command: with the
            // command at x 8, a vertex x of 20 lies at 8 + 2.5 = 10.5.
            x0 = std::min(x0, r->x + v[i].x / 8.0f);
            x1 = std::max(x1, r->x + v[i].x / 8.0f);
            y0 = std::min(y0, r->y + v[i].y / 8.0f);
            y1 = std::max(y1, r->y + v[i].y / 8.0f);
        }
        // The conversion drops the fraction, so 10.5 becomes 10. Callers allow a margin of one
        // pixel for such rounding.
        return PixelBox{int(x0), int(y0), int(x1), int(y1)};
    }

    // The sum of the channels is compared, so a single strong colour counts as lit while a faint
    // grey of 32, 32, 32, with sum 96, does not.
    static bool Lit(const KestRGBA& p) { return p.r + p.g + p.b > 96; }
};

/// Everything a copy gives a text node: its properties, then what they do not show (run
/// state, draw-list place, listener, bounds, every record of the storage and the quads of
/// the texts in use).
std::string TextCopyImage(KestFontHandleBase* text)
{
    // The result is one string, so two nodes can be compared with a single EXPECT_EQ and a failure
    // shows the differing text.
    KestIdMapVisitor visitor;
    text->VisitProperties(&visitor);
    std::string image;
    for (const auto& entry : visitor.m_Values)
        image += entry.first + "=" + entry.second + " ";
    char line[512];
    const float* lo = text->GetBoundsMin();
    const float* hi = text->GetBoundsMax();
    // The listener is written as present or absent and not as an address, which keeps the string
    // free of values that change from run to run.
    std::snprintf(line, sizeof(line),
                  "\nstate=%d listed=%d layer=%u priority=%d listener=%d visible=%d opacity=%g autobounds=%d "
                  "drawn=%g commands=%d bounds=%g,%g,%g %g,%g,%g",
                  text->GetState(), text->IsInLayerList() ? 1 : 0, text->GetRenderLayer(), text->GetSortPriority(),
                  text->GetListener() ? 1 : 0, text->IsVisible() ? 1 : 0, double(text->GetOpacity()),
                  text->GetAutoBounds() ? 1 : 0, double(text->GetLastDrawTime()), text->GetNumPrintCommands(),
                  double(lo[0]), double(lo[1]), double(lo[2]), double(hi[0]), double(hi[1]), double(hi[2]));
    image += line;
    const TextStorage* storage = text->GetStorage();
    // Runs over the full capacity and not just the commands in use, so a record left changed by an
    // earlier use shows as a difference even when the command count is right again.
    for (int i = 0; i < storage->GetCommandCapacity(); ++i)
    {
        const TextPrintCommand& r = storage->GetRecords()[i];
        // The text's place is written as an offset into its own storage. Two copies have different
        // buffers, so raw pointers would differ even for equal texts.
        std::snprintf(line, sizeof(line),
                      "\n#%d at=%d length=%d size=%g,%g pos=%g,%g,%g colour=%g,%g,%g,%g outline=%g,%g,%g,%g "
                      "align=%d,%d drawn=%d",
                      i, int(r.text - storage->GetTextBuffer()), r.length, double(r.width), double(r.height),
                      double(r.x), double(r.y), double(r.z), double(r.colour[0]), double(r.colour[1]),
                      double(r.colour[2]), double(r.colour[3]), double(r.outlineColour[0]),
                      double(r.outlineColour[1]), double(r.outlineColour[2]), double(r.outlineColour[3]), r.alignH,
                      r.alignV, int(r.drawn));
        image += line;
        // Characters and quads are read just for the commands in use; for the other records the
        // plain fields above are compared.
        if (i < text->GetNumPrintCommands())
        {
            // The length bounds the copy, so the text needs no terminator in the shared buffer.
            image += " \"" + std::string(r.text, size_t(r.length)) + "\"";
            const KestFontVertex* v = storage->GetVertices() + 4 * (r.text - storage->GetTextBuffer());
            for (int k = 0; k < 4 * r.length; ++k)
            {
                std::snprintf(line, sizeof(line), " %d,%d,%d,%d,%d", v[k].x, v[k].y, v[k].z, v[k].u, v[k].v);
                image += line;
            }
        }
    }
    return image;
}

TEST_F(OpenGLFontTest, APrintedWordLightsPixelsOnlyWhereItsGlyphsAre)
{
    KestFontHandle text;
    Load(text, "Fonts//Tahoma14.fnt");
    // The Load helper sets the layer but no priority, so this value comes from the handle itself.
    EXPECT_EQ(100000, text.GetSortPriority());
    text.Printf(Vector3(8, 24, 0), kWhite, kTextAlignLeft, kTextAlignBaseline, "HEM");
    const PixelBox box = QuadBox(text, 0);
    // The draw counter is static and shared by all fonts, so the test looks at its growth over one
    // frame.
    const int drawsBefore = OpenGLFontResource::GetDrawCallCount();
    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(1, OpenGLFontResource::GetDrawCallCount() - drawsBefore);  // no outline page: one pass

    int inside = 0;
    int outside = 0;
    // Scans the whole screen and sorts lit pixels by whether they fall in the quads' box, so a
    // glyph drawn at a wrong place is counted as outside and not just missed.
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            if (Lit(Pixel(pixels, x, y)))
                (box.Contains(x, y, 1) ? inside : outside) += 1;
    EXPECT_GT(inside, 30);
    EXPECT_EQ(0, outside);
    // The H's left stem is solid white.
    int white = 0;
    // Looks at the four leftmost columns of the box, where the H's stem must lie, and wants at
    // least five pixels with red above 200; blended edge pixels may stay below that.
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
    // Two draws can be expected below just because this font has an outline page; without one the
    // count would be 1, as in the test before.
    ASSERT_EQ(1, text.GetFontInfo()->hasOutline);
    text.PrintfOutlined(Vector3(20, 62, 0), kGreen, kRed, kTextAlignLeft, kTextAlignTop, "I");
    const PixelBox box = QuadBox(text, 0);
    const int drawsBefore = OpenGLFontResource::GetDrawCallCount();
    std::vector<unsigned char> pixels = Frame();
    EXPECT_EQ(2, OpenGLFontResource::GetDrawCallCount() - drawsBefore);

    // Across the middle of the glyph: the outline (red) comes first, the text (green) inside it.
    const int y = (box.y0 + box.y1) / 2;
    // Walks one row from left to right. The first lit pixel is on the outer edge of the glyph,
    // where the outline must show, so -1 stands for a row with nothing lit.
    int firstLit = -1;
    int green = 0;
    for (int x = 0; x < m_Width; ++x)
    {
        const KestRGBA p = Pixel(pixels, x, y);
        if (firstLit < 0 && Lit(p))
            firstLit = x;
        // Counts nearly pure green only; pixels where green is blended with the red outline are
        // left out by the limit on red.
        if (p.g > 200 && p.r < 80)
            ++green;
    }
    ASSERT_GE(firstLit, 0);
    const KestRGBA edge = Pixel(pixels, firstLit, y);
    // The edge pixel may be blended with the black background, so red is compared with green and
    // not with a fixed value.
    EXPECT_GT(edge.r, edge.g) << edge;
    EXPECT_GT(green, 1);
}

TEST_F(OpenGLFontTest, SkippedCommandsKeepTheNextGlyphsInPlace)
{
    KestFontHandle text;
    Load(text, "Fonts//Tahoma14.fnt");
    // Both colours have alpha 0, so neither pass has anything to show for this command, yet its
    // four glyphs still take up quads ahead of the next one. If the drawing did not step over
    // them, the second command would use the wrong quads and its pixels would land elsewhere.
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
    // Both counts are needed: the first shows that the second command was drawn at all, the other
    // that nothing of the first one was.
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
    // Two below the debug text's priority on the same layer, so shapes and text have a fixed order
    // between them.
    EXPECT_EQ(99998, shapes.GetSortPriority());
    EXPECT_EQ(2.0f, shapes.GetPosition()[2]);

    m_Graphics->PrintDebugText(8.0f, 30.0f, kWhite, kTextAlignLeft, kTextAlignBaseline, "%d%% HM");
    ASSERT_EQ(1, debug.GetNumPrintCommands());
    // The text is kept as given, not formatted: "%d%% HM" is seven characters long, while a format
    // pass would have turned "%%" into one.
    EXPECT_EQ(7, debug.GetPrintCommand(0)->length);
    std::vector<unsigned char> pixels = Frame();
    int lit = 0;
    for (int y = 0; y < m_Height; ++y)
        for (int x = 0; x < m_Width; ++x)
            lit += Lit(Pixel(pixels, x, y)) ? 1 : 0;
    EXPECT_GT(lit, 20);
    // The lit pixels above show that the text was drawn, and the count of 0 that the same frame
    // emptied it afterwards. The second Frame confirms that nothing is left on screen.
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
        // With loading off, the debug primitive handle cannot be created and Init answers 0. The
        // inner block ends both the setting and the second renderer before the log is read.
        ScopedLoadingEnabled noLoading(false);
        KestGLRenderGraphics other(64, 64);
        EXPECT_EQ(0, other.Init());
    }
    EXPECT_TRUE(log.Contains("ERROR: Failed to create debug primitive handle!"));
}

TEST_F(OpenGLFontTest, ARestoredTextCopyReadsAndDrawsAsANewCopy)
{
    // The registry is one instance for the whole run, so an earlier test may have registered the
    // type already; it is registered just when it is not found.
    if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestSceneNode::StaticType()))
    {
        ASSERT_TRUE(KestSceneNode::RegisterType());
    }
    if (!NodeTypeRegistry<KestNode>::Instance().Find(*KestFontHandleBase::StaticType()))
    {
        ASSERT_TRUE(KestFontHandleBase::RegisterType());
    }
    // A floating number's graph: 'main' holding a scaled, outlined, centred text whose first
    // command is empty (the number is set on each copy), and a second line.
    KestSceneNode prototype;
    KestStrongRef<KestFontHandle> text(new KestFontHandle());
    text->m_bManaged = true;
    text->m_bHeapOwned = true;
    text->SetParent(&prototype);
    Load(*text, "Fonts//AgentOrange.fnt");
    const uint8_t kOrange[4] = {255, 76, 51, 255};
    const uint8_t kBlue[4] = {0, 0, 200, 255};
    text->SetPosition(32.0f, 30.0f, 0.0f);
    text->SetScale(0.5f, 0.5f, 1.0f);
    text->SetTintColour(1.0f, 0.9f, 0.8f, 1.0f);
    // The format gives an empty string, so this command has length 0 but keeps its place, colours
    // and alignment for SetText to fill in on a copy.
    text->PrintfOutlined(Vector3(0, 0, 0), kOrange, kBlue, kTextAlignCentre, kTextAlignHalfBase, "%s", "");
    // The percent sign is passed as an argument, so it is printed and not read as the start of a
    // format.
    text->PrintfOutlined(Vector3(0, -40, 0), kGreen, kRed, kTextAlignLeft, kTextAlignTop, "%s", "50%");
    prototype.Pause();  // the prototype itself is never drawn

    KestSceneCopy kept;
    ASSERT_TRUE(kept.Make(&prototype));
    KestSceneNode* root = kept.GetRoot();
    KestFontHandleBase* used = KestFontHandleBase::AsTextNode(root->GetChild(0));
    ASSERT_NE(nullptr, used);
    // Taken before the copies are used, and compared at the end, so a change that leaks from a
    // copy into the prototype is caught.
    const std::string prototypeImage = TextCopyImage(text.Get());
    // The second round uses a node that has already been restored once, so anything that a restore
    // leaves behind can build up and show.
    for (int use = 0; use < 2; ++use)
    {
        SCOPED_TRACE(use);
        // Used as a number is: its text set, moved, scaled, faded, tinted, re-layered, more
        // lines printed at other places, its bounds left alone, hidden, stopped.
        root->Play();
        KestFontHandleBase::SetText(used, "-%dHP", 125 + use);
        used->PrintAt(5.0f, 6.0f, 0.0f, "X");
        // The number and the "X" are printed and then cleared, so the storage has been written to
        // before the next texts go in.
        used->ClearPrintCommands();
        used->SetAutoBounds(false);
        used->PrintfOutlined(Vector3(-3, 9, 1), kWhite, kClear, kTextAlignRight, kTextAlignBottom, "9%%9");
        // With the "9%9" above this makes three commands where the prototype has two, so the
        // restore must bring back the count as well as the records.
        used->PrintAt(7.0f, 8.0f, 0.0f, "second");
        used->PrintAt(7.0f, 8.0f, 0.0f, "third");
        used->SetPosition(1.0f, 2.0f, 3.0f);
        used->SetScale(2.0f, 3.0f, 1.0f);
        used->SetOpacity(0.3f);
        used->SetTintColour(0.1f, 0.2f, 0.3f, 0.4f);
        used->SetLayerAndPriority(kRenderLayerDebug + 1, 7);
        used->SetLastDrawTime(12.0f);
        used->SetListener(&prototype);
        KestSceneNode::SetVisible(used, false);
        root->Stop();
        kept.Park();

        ASSERT_TRUE(kept.Restore(&prototype));
        ASSERT_EQ(used, KestFontHandleBase::AsTextNode(root->GetChild(0)));  // the same node
        // The reference for the restored copy is made after the restore and from the same
        // prototype, so the two should differ in nothing that TextCopyImage writes.
        KestStrongRef<KestSceneNode> fresh = prototype.Copy();
        ASSERT_TRUE(fresh);
        KestFontHandleBase* freshText = KestFontHandleBase::AsTextNode(fresh->GetChild(0));
        ASSERT_NE(nullptr, freshText);
        // Compared before a number is set, so leftovers from the use above cannot be hidden by the
        // SetText calls below.
        EXPECT_EQ(TextCopyImage(freshText), TextCopyImage(used));

        // Each shows its own number: the same pixels as the new copy given the same one.
        KestFontHandleBase::SetText(used, "-%dHP", 38);
        KestFontHandleBase::SetText(freshText, "-%dHP", 38);
        EXPECT_EQ(TextCopyImage(freshText), TextCopyImage(used));
        // Both copies have the same place and would be drawn over each other, so one is paused
        // while the other is shown.
        fresh->Pause();
        root->Play();
        const std::vector<unsigned char> restoredPixels = Frame();
        root->Pause();
        fresh->Play();
        const std::vector<unsigned char> freshPixels = Frame();
        fresh->Pause();
        int lit = 0;
        for (int y = 0; y < m_Height; ++y)
            for (int x = 0; x < m_Width; ++x)
                lit += Lit(Pixel(freshPixels, x, y)) ? 1 : 0;
        // Guards the comparison below, since two black frames would also be equal.
        EXPECT_GT(lit, 20);
        EXPECT_TRUE(restoredPixels == freshPixels);
    }
    EXPECT_EQ(prototypeImage, TextCopyImage(text.Get()));  // the prototype is not touched
    // Takes the text out while both it and the prototype, which lives on the stack, still exist.
    prototype.RemoveAllChildren();
}

TEST_F(OpenGLFontTest, FontsAreSharedAndMissingOnesRefused)
{
    KestFontHandle a;
    KestFontHandleSmall b;
    Load(a, "Fonts//Tahoma14.fnt");
    Load(b, "Fonts//Tahoma14.fnt");
    // Handles of two different types share one resource when the font name is the same.
    EXPECT_EQ(a.GetResource(), b.GetResource());
    EXPECT_EQ(1024u, *a.GetResource()->GetMemoryUsage());
    // The renderer's own debug text uses this font too, so three handles still make one entry in
    // the manager.
    EXPECT_EQ(1, m_Graphics->Fonts().GetNumber());

    KestTestLog log;
    KestFontHandle missing;
    // A failed load answers 0, is logged with the font's name and leaves the handle without a
    // resource.
    EXPECT_EQ(0, missing.Load("Fonts//Missing.fnt"));
    EXPECT_TRUE(log.Contains("Failed to load font Fonts//Missing.fnt!"));
    EXPECT_EQ(nullptr, missing.GetResource());
}

}  // namespace
