// Text handles over a font made in the test: print commands and their limits, glyph
// quads (alignment, padding, kerning, fallback to the space glyph), bounds, the node
// operations (SetText and friends), and the print commands as node properties, where
// texts from data are shown, never used as formats.

#include "KestEngine/Base/Graphics/KestFont.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "Support/KestIdMapVisitor.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

/// One glyph line of a test font.
struct TestGlyph
{
    // The character code, written out as the id that kerning pairs also refer to.
    int id;
    // Place and size on the page, then the offset of the quad from the pen and the pen's advance,
    // all before the font scale.
    int x, y, width, height, xoffset, yoffset, xadvance;
};

/// An XML font description: line height 10, base 8, a 64 x 64 page, the given padding and glyphs.
std::string FontText(const std::vector<TestGlyph>& glyphs, const char* padding = "0,0,0,0",
                     const std::string& kernings = "", int spacing = 0)
{
    // Built as one string without line breaks. The glyph count is taken from the vector, so it
    // agrees with the char elements that follow.
    std::string text = "<font><info face=\"Mono\" size=\"10\" bold=\"0\" italic=\"0\" unicode=\"0\" stretchH=\"100\" "
                       "smooth=\"0\" aa=\"0\" padding=\"" +
                       std::string(padding) + "\" spacing=\"" + std::to_string(spacing) +
                       ",0\" outline=\"0\"/><common lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\" "
                       "pages=\"1\" packed=\"0\" alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"/>"
                       "<pages><page id=\"0\" file=\"m.png\"/></pages><chars count=\"" +
                       std::to_string(glyphs.size()) + "\">";
    for (const TestGlyph& g : glyphs)
        text += "<char id=\"" + std::to_string(g.id) + "\" x=\"" + std::to_string(g.x) + "\" y=\"" +
                std::to_string(g.y) + "\" width=\"" + std::to_string(g.width) + "\" height=\"" +
                std::to_string(g.height) + "\" xoffset=\"" + std::to_string(g.xoffset) + "\" yoffset=\"" +
                std::to_string(g.yoffset) + "\" xadvance=\"" + std::to_string(g.xadvance) +
                "\" page=\"0\" chnl=\"15\"/>";
    text += "</chars>";
    // Kernings are passed in as ready-made XML elements; without any, the whole block is left out.
    if (!kernings.empty())
        text += "<kernings>" + kernings + "</kernings>";
    return text + "</font>";
}

/// Every printable code 32..126 advancing 6 (space 4), glyph k at x = 2k.
std::vector<TestGlyph> MonoGlyphs()
{
    std::vector<TestGlyph> glyphs;
    // The product is taken before the remainder, so x wraps to 0 after 30 glyphs: space is at 0
    // and 'A' (65) at 66 % 60 = 6. The largest x is 58, which with a width of 6 just fits the 64
    // wide page.
    for (int code = 32; code < 127; ++code)
        glyphs.push_back({code, 2 * (code - 32) % 60, 0, 6, 8, 0, 2, code == ' ' ? 4 : 6});
    return glyphs;
}

/// A font resource filled from a description, without textures; counts vertex rebuilds.
class TestFont : public KestFontResource
{
public:
    // Fills the resource straight from the text, so no file or page texture is involved. The check
    // is an EXPECT because the fatal ASSERT macros cannot be used in a constructor.
    explicit TestFont(const std::string& text, float scale = 1.0f)
    {
        m_bManaged = true;
        m_bHeapOwned = true;
        EXPECT_TRUE(ParseFontDescription(text.data(), text.size(), "", m_Info));
        // Set after parsing, so that the parser cannot overwrite it; scale and invScale must stay
        // reciprocal, as sizes are converted both ways.
        m_Info.scale = scale;
        m_Info.invScale = 1.0f / scale;
        SetLoadState(kResourceLoadReady);
    }
    // Stands in for the vertex upload: it notes which command was rebuilt and reports success.
    int OnVerticesChanged(KestFontHandleBase* handle, int index) override
    {
        (void)handle;
        m_Changed.push_back(index);
        return 1;
    }
    std::vector<int> m_Changed;
};

/// The game's text node type: a KestFontHandle answering 'rfnt'.
class ColourCycleTestNode : public KestFontHandle
{
public:
    const TypeId* GetType() const override
    {
        // A function static, so the returned pointer stays valid after the call.
        static const TypeId s_Type('r', 'f', 'n', 't');
        return &s_Type;
    }
};

class FontHandleTest : public ::testing::Test
{
protected:
    // Binding happens in the constructor body, when both members exist.
    FontHandleTest() : m_Font(new TestFont(FontText(MonoGlyphs(), "0,0,0,0", KerningAV()))) { Bind(m_Handle); }

    // The pair is 'A' (65) followed by 'V' (86), drawn 2 units closer.
    static std::string KerningAV() { return "<kerning first=\"65\" second=\"86\" amount=\"-2\"/>"; }
    // ASSERT_EQ is allowed here because the function returns void; it leaves this helper but does
    // not stop the calling test.
    void Bind(KestFontHandleBase& handle) { ASSERT_EQ(1, m_Font->Bind(&handle, "test")); }
    std::string Text(KestFontHandleBase& handle, int index)
    {
        // No check for null or for the count, so the index must name an existing command.
        const TextPrintCommand* r = handle.GetPrintCommand(index);
        return std::string(r->text, size_t(r->length));
    }

    // Declared before the handle, so the handle is destroyed while the font is still referenced.
    KestStrongRef<TestFont> m_Font;
    KestFontHandle m_Handle;
};

// Bytes in red, green, blue, alpha order. The print records hold them as floats from 0 to 1, which
// is what the tests compare with.
const uint8_t kWhite[4] = {255, 255, 255, 255};
const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};

TEST_F(FontHandleTest, TheEleventhCommandReplacesTheTenth)
{
    for (int i = 0; i < 11; ++i)
        m_Handle.Print("line %d", i);
    EXPECT_EQ(10, m_Handle.GetNumPrintCommands());
    EXPECT_EQ("line 8", Text(m_Handle, 8));
    EXPECT_EQ("line 10", Text(m_Handle, 9));
    // The texts lie back to back: the tenth begins where the ninth ends.
    EXPECT_EQ(m_Handle.GetPrintCommand(8)->text + 6, m_Handle.GetPrintCommand(9)->text);
}

TEST_F(FontHandleTest, TextsAreCutAtTheBuffer)
{
    const std::string long200(200, 'x');
    m_Handle.Print("%s", long200.c_str());
    // 127 characters, and 31 for the small handle below, are one short of 128 and 32, which leaves
    // a place for the closing zero.
    EXPECT_EQ(127, m_Handle.GetPrintCommand(0)->length);
    // A full buffer leaves later commands empty.
    m_Handle.Print("more");
    // The command still counts although there was no room for its text.
    EXPECT_EQ(2, m_Handle.GetNumPrintCommands());
    EXPECT_EQ(0, m_Handle.GetPrintCommand(1)->length);

    KestFontHandleSmall small;
    Bind(small);
    small.Print("%s", long200.c_str());
    EXPECT_EQ(31, small.GetPrintCommand(0)->length);
}

TEST_F(FontHandleTest, AStoppedHandleRefusesToPrint)
{
    KestTestLog log;
    // Left unbound on purpose: no font has been attached when Print is called.
    KestFontHandle unbound;
    unbound.Print("hello");
    EXPECT_EQ(0, unbound.GetNumPrintCommands());
    EXPECT_TRUE(log.Contains(
        "Attempt add print command to an invalid text handle! You must initialise a valid handle first!"));
}

TEST_F(FontHandleTest, CommandsTakeSizesColoursAndAlignments)
{
    // The text becomes "AB7": three advances of 6 give the width 18, and the height is the line
    // height of 10.
    m_Handle.PrintfOutlined(Vector3(1, 2, 3), kRed, kBlue, kTextAlignRight, kTextAlignTop, "AB%d", 7);
    const TextPrintCommand* r = m_Handle.GetPrintCommand(0);
    EXPECT_EQ(3, r->length);
    EXPECT_EQ(18.0f, r->width);
    EXPECT_EQ(10.0f, r->height);
    EXPECT_EQ(3.0f, r->z);
    EXPECT_EQ(1.0f, r->colour[0]);
    EXPECT_EQ(0.0f, r->colour[1]);
    EXPECT_EQ(1.0f, r->outlineColour[2]);
    EXPECT_EQ(kTextAlignRight, r->alignH);
    EXPECT_EQ(kTextAlignTop, r->alignV);
    // One print rebuilds the vertices once, and for command 0 alone.
    EXPECT_EQ(std::vector<int>{0}, m_Font->m_Changed);

    // Print keeps what the record holds; the defaults are white, left, baseline.
    m_Handle.ClearPrintCommands();
    m_Handle.Print("A");
    r = m_Handle.GetPrintCommand(0);
    // The red and blue look of the cleared command is gone: green is back at 1 and the outline is
    // opaque black.
    EXPECT_EQ(1.0f, r->colour[1]);
    EXPECT_EQ(0.0f, r->outlineColour[0]);
    EXPECT_EQ(1.0f, r->outlineColour[3]);
    EXPECT_EQ(kTextAlignLeft, r->alignH);
    EXPECT_EQ(kTextAlignBaseline, r->alignV);
    EXPECT_EQ(1, r->drawn);
    EXPECT_EQ(1.0f, r->x);  // clearing keeps the position
}

TEST_F(FontHandleTest, CentredQuadsAndAutoBounds)
{
    m_Handle.Printf(Vector3(100, 50, 0), kWhite, kTextAlignCentre, kTextAlignTop, "AB");
    const KestFontVertex* v = m_Handle.GetVertexBuffer();
    // Width 12, centred: the first glyph starts 6 left of x, in eighths.
    EXPECT_EQ(-48, v[0].x);
    // Each glyph takes four vertices, and positions are in eighths of a unit. The first quad runs
    // from -6 to 0 and the second, starting at v[4], from 0 to 6, so 48 is 6 * 8.
    EXPECT_EQ(0, v[1].x);
    EXPECT_EQ(0, v[4].x);
    EXPECT_EQ(48, v[5].x);
    // Top alignment: the glyph hangs yoffset below the line's top.
    EXPECT_EQ(-16, v[0].y);
    // The lower edge is yoffset 2 plus height 8 below the top: -(2 + 8) * 8.
    EXPECT_EQ(-80, v[2].y);
    EXPECT_EQ(0, v[0].z);
    // Bounds are in the node's space and lie evenly around the position: 100 less and plus 6, and
    // 50 less and plus 5.
    EXPECT_FLOAT_EQ(94.0f, m_Handle.GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(45.0f, m_Handle.GetBoundsMin()[1]);
    EXPECT_FLOAT_EQ(106.0f, m_Handle.GetBoundsMax()[0]);
    EXPECT_FLOAT_EQ(55.0f, m_Handle.GetBoundsMax()[1]);

    // Right alignment and the other vertical codes move the quads by width and base.
    m_Handle.ClearPrintCommands();
    m_Handle.Printf(Vector3(0, 0, 0), kWhite, kTextAlignRight, kTextAlignBaseline, "AB");
    v = m_Handle.GetVertexBuffer();
    // Right alignment shifts by the full width of 12, so -12 * 8.
    EXPECT_EQ(-96, v[0].x);
    EXPECT_EQ(48, v[0].y);  // base 8 less yoffset 2
    m_Handle.ClearPrintCommands();
    m_Handle.Printf(Vector3(0, 0, 0), kWhite, kTextAlignLeft, kTextAlignBottom, "A");
    // Bottom alignment raises the line by its height: (10 - 2) * 8.
    EXPECT_EQ(64, m_Handle.GetVertexBuffer()[0].y);
    m_Handle.ClearPrintCommands();
    m_Handle.Printf(Vector3(0, 0, 0), kWhite, kTextAlignLeft, kTextAlignHalfBase, "A");
    // Half of the base 8 is 4, and 4 less yoffset 2 leaves 2 units, or 16 eighths.
    EXPECT_EQ(16, m_Handle.GetVertexBuffer()[0].y);
}

TEST(FontHandleLayoutTest, QuadsFollowPaddingAndTextureCoordinates)
{
    // The padding "1,2,3,4" is read as top, right, bottom, left. Four different values make a
    // mix-up of sides show in the numbers below.
    std::vector<TestGlyph> glyphs = {{65, 10, 20, 12, 14, 1, 2, 9}};
    KestStrongRef<TestFont> font(new TestFont(FontText(glyphs, "1,2,3,4")));
    KestFontHandle handle;
    ASSERT_EQ(1, font->Bind(&handle, "test"));
    handle.Printf(Vector3(0, 0, 0), kWhite, kTextAlignLeft, kTextAlignTop, "AA");
    const KestFontVertex* v = handle.GetVertexBuffer();
    // w' = 12 - 2 - 4 = 6, h' = 14 - 1 - 3 = 10; x0 = 4 + 1, y0 = -1 - 2.
    EXPECT_EQ(40, v[0].x);
    EXPECT_EQ(-24, v[0].y);
    // Right edge: (5 + 6) * 8.
    EXPECT_EQ(88, v[1].x);
    // Lower edge: 3 down to the top of the quad and 10 more for its height, in eighths.
    EXPECT_EQ(-104, v[2].y);
    // Texture coordinates skip the padding too: the left edge is 10 + 4 = 14 and the top 20 + 1 =
    // 21, divided by the page size of 64 and scaled to the signed 16-bit range. The far edges add
    // 6 and 10, giving 20 and 31.
    EXPECT_EQ(int16_t(14.0f / 64.0f * 32767.0f), v[0].u);
    EXPECT_EQ(int16_t(21.0f / 64.0f * 32767.0f), v[0].v);
    EXPECT_EQ(int16_t(20.0f / 64.0f * 32767.0f), v[1].u);
    EXPECT_EQ(int16_t(31.0f / 64.0f * 32767.0f), v[3].v);
    // The second glyph one advance (9) further.
    EXPECT_EQ(40 + 72, v[4].x);
}

TEST_F(FontHandleTest, KerningTightensThePair)
{
    EXPECT_EQ(12, m_Handle.GetTextWidth("AB"));
    // 6 + 6 - 2. The reversed pair in the next check keeps its 12, since kerning depends on the
    // order.
    EXPECT_EQ(10, m_Handle.GetTextWidth("AV"));
    EXPECT_EQ(12, m_Handle.GetTextWidth("VA"));
    m_Handle.PrintAt(0, 0, 0, "AV");
    // The kerning moves the second quad itself, not just the measured width.
    EXPECT_EQ((6 - 2) * 8, m_Handle.GetVertexBuffer()[4].x);
    EXPECT_EQ(10.0f, m_Handle.GetPrintCommand(0)->width);
}

TEST_F(FontHandleTest, TheFontScaleScalesWidthsButNotQuads)
{
    KestStrongRef<TestFont> big(new TestFont(FontText(MonoGlyphs()), 2.0f));
    KestFontHandle handle;
    ASSERT_EQ(1, big->Bind(&handle, "test"));
    // Two advances of 6 at scale 2; the line height doubles from 10 in the same way.
    EXPECT_EQ(24, handle.GetTextWidth("AB"));
    EXPECT_EQ(20, handle.GetLineHeight());
    handle.Printf(Vector3(0, 0, 0), kWhite, kTextAlignRight, kTextAlignTop, "AB");
    // The width (24 scaled) goes back to font units (12) for the offset.
    EXPECT_EQ(-96, handle.GetVertexBuffer()[0].x);
}

TEST_F(FontHandleTest, CharactersWithoutGlyphsUseTheSpace)
{
    // Neither the byte 0xC3 nor the newline has a glyph in the test font, so the second and third
    // quads, at v[4] and v[8], should both show the space.
    m_Handle.PrintAt(0, 0, 0, "A\xC3\n");
    const KestFontVertex* v = m_Handle.GetVertexBuffer();
    const int16_t spaceU = v[4].u;
    EXPECT_EQ(0, spaceU);  // the space glyph lies at x 0
    EXPECT_EQ(spaceU, v[8].u);
    EXPECT_EQ(6 * 8, v[4].x);      // after A
    EXPECT_EQ(10 * 8, v[8].x);     // after A and one space advance
    // 6 for the 'A' and a space advance of 4 for each of the other two.
    EXPECT_EQ(14, m_Handle.GetTextWidth("A\xC3\n"));

    // A font with a glyph for the newline draws that glyph.
    std::vector<TestGlyph> glyphs = MonoGlyphs();
    // Code 10 at x 40, a place on the page that sets it apart from the space at x 0.
    glyphs.push_back({10, 40, 40, 6, 8, 0, 2, 6});
    KestStrongRef<TestFont> withNewline(new TestFont(FontText(glyphs)));
    KestFontHandle handle;
    ASSERT_EQ(1, withNewline->Bind(&handle, "test"));
    handle.PrintAt(0, 0, 0, "\n");
    EXPECT_EQ(int16_t(40.0f / 64.0f * 32767.0f), handle.GetVertexBuffer()[0].u);

    // With neither glyph nor space the quads stay as they were.
    std::vector<TestGlyph> onlyA = {{65, 0, 0, 6, 8, 0, 2, 6}};
    KestStrongRef<TestFont> sparse(new TestFont(FontText(onlyA)));
    KestFontHandle bare;
    ASSERT_EQ(1, sparse->Bind(&bare, "test"));
    // The '?' keeps its place in the vertex buffer but has no advance, so the 'A' is the second
    // quad and still starts at 0, ending at 6 * 8 = 48.
    bare.PrintAt(0, 0, 0, "?A");
    EXPECT_EQ(0, bare.GetVertexBuffer()[1].x);
    EXPECT_EQ(48, bare.GetVertexBuffer()[5].x);
    EXPECT_EQ(6, bare.GetTextWidth("?A"));
}

TEST_F(FontHandleTest, BoundsQueries)
{
    Vector3 lo, hi;
    // Index -1 asks for all commands together; with none printed the box is zero, not left unset.
    m_Handle.GetTextBounds(-1, lo, hi);
    EXPECT_EQ(Vector3(0, 0, 0), lo);
    EXPECT_EQ(Vector3(0, 0, 0), hi);
    m_Handle.PrintAt(50, 60, 0, "ABC");
    m_Handle.PrintAt(0, 0, 0, "A");
    m_Handle.GetTextBounds(0, lo, hi);
    EXPECT_EQ(Vector3(0, 0, 0), lo);
    // Three advances of 6 by one line of 10. The command's own position, (50, 60), does not enter
    // the text bounds.
    EXPECT_EQ(Vector3(18, 10, 0), hi);
    m_Handle.GetTextBounds(-1, lo, hi);
    EXPECT_EQ(Vector3(18, 10, 0), hi);
    // An index past the last command gives a zero box as well.
    m_Handle.GetTextBounds(5, lo, hi);
    EXPECT_EQ(Vector3(0, 0, 0), hi);
    m_Handle.SetScale(2.0f, 3.0f);
    // The world size applies the node's scale to each axis: 18 * 2 and 10 * 3.
    EXPECT_EQ(Vector3(36, 30, 0), m_Handle.GetTextWorldSize(0));
}

TEST_F(FontHandleTest, ClearingAndRemovingCommands)
{
    m_Handle.PrintAt(5, 6, 0, "one");
    m_Handle.Printf(Vector3(7, 8, 0), kRed, kTextAlignRight, kTextAlignTop, "two");
    m_Handle.RemoveLastPrintCommand();
    EXPECT_EQ(1, m_Handle.GetNumPrintCommands());
    // The record behind the new count can still be read, which shows what removal resets: text,
    // colour and alignment return to their defaults.
    const TextPrintCommand* removed = m_Handle.GetPrintCommand(1);
    EXPECT_EQ(0, removed->length);
    EXPECT_EQ(1.0f, removed->colour[1]);
    EXPECT_EQ(kTextAlignLeft, removed->alignH);
    EXPECT_EQ('\0', removed->text[0]);
    // Takes over the freed second place, and with it the position (7, 8) left there.
    m_Handle.Print("three");
    EXPECT_EQ("three", Text(m_Handle, 1));
    EXPECT_EQ(7.0f, m_Handle.GetPrintCommand(1)->x);  // positions survive

    m_Handle.ClearPrintCommands();
    EXPECT_EQ(0, m_Handle.GetNumPrintCommands());
    EXPECT_EQ(5.0f, m_Handle.GetPrintCommand(0)->x);
    // Removing from an empty handle must leave the count at 0 and not take it below.
    m_Handle.RemoveLastPrintCommand();
    EXPECT_EQ(0, m_Handle.GetNumPrintCommands());
}

TEST_F(FontHandleTest, SetTextKeepsTheFirstCommandsLook)
{
    m_Handle.PrintfOutlined(Vector3(3, 4, 0), kRed, kBlue, kTextAlignCentre, kTextAlignTop, "old");
    m_Handle.PrintAt(0, 0, 0, "second");
    // Replaces both commands by a single one; the second is dropped, and the first lends its
    // position, colours and alignment.
    ASSERT_EQ(1, KestFontHandle::SetText(&m_Handle, "%d%% (x%d)", 50, 3));
    ASSERT_EQ(1, m_Handle.GetNumPrintCommands());
    EXPECT_EQ("50% (x3)", Text(m_Handle, 0));
    const TextPrintCommand* r = m_Handle.GetPrintCommand(0);
    EXPECT_EQ(3.0f, r->x);
    EXPECT_EQ(0.0f, r->colour[2]);
    EXPECT_EQ(1.0f, r->outlineColour[2]);
    EXPECT_EQ(kTextAlignCentre, r->alignH);
    EXPECT_EQ(kTextAlignTop, r->alignV);

    // Without a command: the defaults, and the result is not formatted again.
    KestFontHandle fresh;
    Bind(fresh);
    // The result contains a lone percent sign, so a second pass through the formatter would garble
    // it.
    ASSERT_EQ(1, KestFontHandle::SetText(&fresh, "%d%% (x%d)", 50, 3));
    EXPECT_EQ("50% (x3)", Text(fresh, 0));
    EXPECT_EQ(1.0f, fresh.GetPrintCommand(0)->colour[1]);
    EXPECT_EQ(kTextAlignLeft, fresh.GetPrintCommand(0)->alignH);
    EXPECT_EQ(kTextAlignBaseline, fresh.GetPrintCommand(0)->alignV);

    // Other nodes are left alone.
    KestSceneNode plain;
    EXPECT_EQ(0, KestFontHandle::SetText(&plain, "x"));
    // A null node is refused with 0 in the same way as a node of another type.
    EXPECT_EQ(0, KestFontHandle::SetText(nullptr, "x"));

    // The game's text node is a text node.
    ColourCycleTestNode game;
    Bind(game);
    // The derived class answers with a type id of its own, and SetText has to accept that id as
    // text too.
    EXPECT_EQ(1, KestFontHandle::SetText(&game, "%s", "game"));
    EXPECT_EQ("game", Text(game, 0));
}

TEST_F(FontHandleTest, SetChildTextFindsANamedTextChild)
{
    KestSceneNode root;
    KestStrongRef<KestFontHandle> child(new KestFontHandle);
    child->m_bManaged = true;
    child->m_bHeapOwned = true;
    Bind(*child);
    // The name is what the search below goes by, so the child needs it before SetChildText is
    // called.
    child->SetName(TypeId('s', 'c', 'o', 'r'));
    child->SetParent(&root);
    // The closing percent sign has to arrive unchanged.
    EXPECT_EQ(1, SetChildText(&root, TypeId('s', 'c', 'o', 'r'), 0, "100%"));
    EXPECT_EQ("100%", Text(*child, 0));
    // No child has this name, so the call reports 0.
    EXPECT_EQ(0, SetChildText(&root, TypeId('n', 'o', 'n', 'e'), 1, "x"));
}

TEST_F(FontHandleTest, TheSpriteMovesWithTheTextWidth)
{
    // Done before the first call that has to tell a sprite from other nodes.
    AddSpriteHandleType(*KestSpriteHandle::StaticType());
    KestSpriteHandle sprite;
    sprite.SetPosition(100.0f, 5.0f, 0.0f);
    m_Handle.SetScale(2.0f, 1.0f);
    // No command yet: refused.
    EXPECT_EQ(0, KestFontHandle::SetTextKeepingSprite(&m_Handle, &sprite, "AAAA"));
    m_Handle.Print("AA");
    ASSERT_EQ(1, KestFontHandle::SetTextKeepingSprite(&m_Handle, &sprite, "%s", "AAAA"));
    EXPECT_EQ("AAAA", Text(m_Handle, 0));
    // The text grows from 12 to 24 units. The sprite moves by half of that, times the text's x
    // scale of 2: 12 to the right, to 112.
    EXPECT_FLOAT_EQ(100.0f + (24.0f - 12.0f) * 0.5f * 2.0f, sprite.GetPosition()[0]);
    // A text handle in the sprite's place is refused.
    EXPECT_EQ(0, KestFontHandle::SetTextKeepingSprite(&m_Handle, &m_Handle, "x"));
    // An icon needs a sprite that shows a sheet.
    EXPECT_EQ(0, KestFontHandle::SetTextWithIcon(0.0f, 4.0f, &sprite, &m_Handle, "x"));
}

TEST(FontColourTest, ColourBytesAreClamped)
{
    uint8_t out[4];
    ToColourBytes(out, 1.5f, -0.2f, 0.5f, 1.0f);
    EXPECT_EQ(255, out[0]);
    EXPECT_EQ(0, out[1]);
    // 0.5 * 255 is 127.5, which is cut to 127, not rounded up.
    EXPECT_EQ(127, out[2]);
    EXPECT_EQ(255, out[3]);
}

TEST_F(FontHandleTest, SavedCommandsReadBackWithTheirPercentSigns)
{
    // Auto bounds work without being switched on in the tests above, so false is a value the copy
    // has to get from the saved data.
    m_Handle.SetAutoBounds(false);
    m_Handle.PrintfOutlined(Vector3(1, 2, 3), kRed, kBlue, kTextAlignRight, kTextAlignBottom, "%s", "50% off");
    m_Handle.PrintAt(4, 5, 6, "plain");
    // Made without an argument the visitor collects what is written; made with true, as below, it
    // supplies the values to be read.
    KestIdMapVisitor writer;
    m_Handle.VisitProperties(&writer);
    EXPECT_EQ("0", writer.m_Values["abnd"]);
    EXPECT_EQ("2", writer.m_Values["ntxt"]);
    // Percent signs are doubled on saving and halved again on reading. The numbers in the ids
    // count from 1, so "txt1" is command 0.
    EXPECT_EQ("50%% off", writer.m_Values["txt1"]);
    EXPECT_EQ("plain", writer.m_Values["txt2"]);
    EXPECT_EQ("2", writer.m_Values["ali1"]);
    EXPECT_EQ("3", writer.m_Values["alv1"]);
    EXPECT_EQ(255.0f, writer.m_FloatDefaults["clr1"]);
    // The horizontal alignment is written as "TxtAlignment" (read as "TxtAlignmentH").
    bool saw = false;
    // m_Order and m_Names run in parallel, so the id and the name have to match at the same index.
    for (size_t i = 0; i < writer.m_Order.size(); ++i)
        saw = saw || (writer.m_Order[i] == "ali1" && writer.m_Names[i] == "TxtAlignment");
    EXPECT_TRUE(saw);

    KestIdMapVisitor reader(true);
    reader.m_Values = writer.m_Values;
    // The copy is already bound to the test font, so the saved resource entry is overwritten
    // before reading.
    reader.m_Values["resr"] = "Invalid";
    KestFontHandle copy;
    Bind(copy);
    copy.VisitProperties(&reader);
    ASSERT_EQ(2, copy.GetNumPrintCommands());
    EXPECT_EQ("50% off", Text(copy, 0));
    EXPECT_EQ("plain", Text(copy, 1));
    EXPECT_FALSE(copy.GetAutoBounds());
    const TextPrintCommand* r = copy.GetPrintCommand(0);
    EXPECT_EQ(3.0f, r->z);
    // Red has no green and the blue outline has full blue, so both colours came through the saved
    // values and not from the white and black defaults.
    EXPECT_EQ(0.0f, r->colour[1]);
    EXPECT_EQ(1.0f, r->outlineColour[2]);
    EXPECT_EQ(kTextAlignRight, r->alignH);
    EXPECT_EQ(kTextAlignBottom, r->alignV);
}

TEST_F(FontHandleTest, TextsFromDataAreShownNeverUsedAsFormats)
{
    KestIdMapVisitor reader(true);
    reader.m_Values["resr"] = "Invalid";
    reader.m_Values["ntxt"] = "2";
    // Used as a format, this would read arguments that were never passed, and %n would write
    // through one of them. Shown as text, it changes only in the doubled percent sign at its end,
    // which becomes one.
    reader.m_Values["txt1"] = "%s%n%d %x%%";
    reader.m_Values["txt2"] = "x";
    reader.m_Values["clr2"] = "2.5";  // clamped when packed
    reader.m_Values["ali2"] = "1";
    m_Handle.VisitProperties(&reader);
    ASSERT_EQ(2, m_Handle.GetNumPrintCommands());
    EXPECT_EQ("%s%n%d %x%", Text(m_Handle, 0));
    // The 2.5 read from the data ends up as 1.
    EXPECT_EQ(1.0f, m_Handle.GetPrintCommand(1)->colour[0]);
    EXPECT_EQ(kTextAlignCentre, m_Handle.GetPrintCommand(1)->alignH);

    // A corrupt count is refused, not looped over.
    KestTestLog log;
    KestIdMapVisitor absurd(true);
    absurd.m_Values["resr"] = "Invalid";
    absurd.m_Values["ntxt"] = "2000000000";
    m_Handle.VisitProperties(&absurd);
    // The two commands read before are gone as well: a refused count leaves the handle empty, not
    // as it was.
    EXPECT_EQ(0, m_Handle.GetNumPrintCommands());
    EXPECT_TRUE(log.Contains("print commands"));
}

}  // namespace
