// Bitmap fonts: the ".fnt" reader (XML and text forms, what it refuses, kerning in any
// order), SplitPath, the built-in fonts, and loading a font resource with its page and
// outline textures through a graphics system that hands out textures of chosen widths.

#include "KestEngine/Base/Graphics/KestFont.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

// Takes its root from KEST_TEST_DATA and falls back to the working directory. Both the files read
// directly by ParseFile() and the rooted file system of FontResourceTest start here, so without
// the variable the tests must run from the directory that holds KestEngine.
std::string DataDir()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestEngine/Base/Graphics/data";
}

// The directory is put in front of the page name as it stands, so a caller gives its own trailing
// slash: "Dir/" and "P_00.png" become "Dir/P_00.png".
bool ParseText(const std::string& text, KestFontInfo& info, const char* directory = "")
{
    return ParseFontDescription(text.data(), text.size(), directory, info);
}

// A file that is not found only records a failure and parsing goes on, so callers still have to
// assert the result.
bool ParseFile(const std::string& path, KestFontInfo& info, const char* directory = "Fonts//")
{
    bool found = false;
    const std::string text = KestReadFile(path, &found);
    EXPECT_TRUE(found) << path;
    return ParseText(text, info, directory);
}

/// A small XML font description; the parts a test changes are parameters.
struct FntParts
{
    // Padding and spacing hold six different numbers, so a value read into the wrong slot shows:
    // padding[3] must be 4 and spacing[0] must be 5.
    std::string info = "face=\"T\" size=\"8\" bold=\"0\" italic=\"0\" unicode=\"1\" stretchH=\"100\" smooth=\"1\" "
                       "aa=\"1\" padding=\"1,2,3,4\" spacing=\"5,6\" outline=\"0\"";
    std::string common = "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"32\" pages=\"1\" packed=\"0\" "
                         "alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"";
    std::string page = "file=\"P_00.png\"";
    // What the chars element declares, kept apart from the number of char elements written so that
    // a test can make the two disagree.
    int count = 2;
    int chars = 2;
    std::string kernings;

    // Puts the parts together in file order. Char ids count up from 65, so chars = 3 gives 'A',
    // 'B' and 'C'; with empty kernings the whole kernings element is left out.
    std::string Text() const
    {
        std::string text = "<font><info " + info + "/><common " + common + "/><pages><page id=\"0\" " + page +
                           "/></pages><chars count=\"" + std::to_string(count) + "\">";
        for (int i = 0; i < chars; ++i)
            text += "<char id=\"" + std::to_string(65 + i) +
                    "\" x=\"1\" y=\"2\" width=\"3\" height=\"4\" xoffset=\"0\" yoffset=\"0\" xadvance=\"5\" "
                    "page=\"0\" chnl=\"15\"/>";
        text += "</chars>";
        if (!kernings.empty())
            text += "<kernings>" + kernings + "</kernings>";
        return text + "</font>";
    }
};

TEST(FontReaderTest, TheBuiltInFontsHaveTheirMetrics)
{
    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(FindBuiltInFontFile("Fonts//Tahoma14.fnt", &data, &size));
    KestFontInfo tahoma;
    ASSERT_TRUE(ParseFontDescription(reinterpret_cast<const char*>(data), size, "Fonts//", tahoma));
    EXPECT_STREQ("Tahoma", tahoma.face);
    EXPECT_EQ(14, tahoma.size);
    EXPECT_EQ(14, tahoma.lineHeight);
    EXPECT_EQ(12, tahoma.base);
    EXPECT_EQ(128, tahoma.scaleW);
    EXPECT_EQ(64, tahoma.scaleH);
    EXPECT_EQ(95, tahoma.glyphCount);
    // The 95 glyphs cover the codes 32 to 126 without a gap, so code c has index c - 32 and 126
    // lands on 94. A code without a glyph holds -1, because 0 is a real index.
    EXPECT_EQ(0, tahoma.charIndex[32]);
    EXPECT_EQ(94, tahoma.charIndex[126]);
    EXPECT_EQ(-1, tahoma.charIndex[127]);
    EXPECT_EQ(1, tahoma.padding[1]);
    EXPECT_EQ(1, tahoma.padding[2]);
    EXPECT_EQ(1, tahoma.hasKerning);
    // The range covers the first characters of the pairs, not the second ones.
    EXPECT_EQ(39, tahoma.kerningFirst);
    EXPECT_EQ(121, tahoma.kerningLast);
    // The page name comes from the description, not from the name of the .fnt file, so
    // Tahoma14.fnt leads to an Arial page.
    EXPECT_STREQ("Fonts//Arial_00.png", tahoma.pageFile);
    EXPECT_TRUE(FindBuiltInFontFile(tahoma.pageFile, &data, &size));

    ASSERT_TRUE(FindBuiltInFontFile("Fonts//AgentOrange.fnt", &data, &size));
    KestFontInfo agent;
    ASSERT_TRUE(ParseFontDescription(reinterpret_cast<const char*>(data), size, "Fonts//", agent));
    EXPECT_STREQ("04b_19", agent.face);
    EXPECT_EQ(96, agent.glyphCount);
    // Code 160 takes the last of the 96 indices, so the index table has to reach beyond 127.
    EXPECT_EQ(95, agent.charIndex[160]);
    EXPECT_EQ(3, agent.spacing[0]);
    EXPECT_EQ(2, agent.outline);
    EXPECT_EQ(0, agent.hasKerning);
    // An outline picture has the page's name with "_Outline" put before the extension.
    EXPECT_TRUE(FindBuiltInFontFile("Fonts//AgentOrange_00_Outline.png", &data, &size));
    EXPECT_FALSE(FindBuiltInFontFile("Fonts//Other.fnt", &data, &size));
}

// Each case spoils one part of a description that is otherwise accepted, and must both fail and
// leave something in the log.
TEST(FontReaderTest, TheReaderRefusesWhatIsMissingOrTooMuch)
{
    struct Case
    {
        const char* what;
        FntParts parts;
    };
    std::vector<Case> cases;
    {
        FntParts p;
        p.count = 3;  // more declared than given
        cases.push_back({"count above the chars", p});
    }
    {
        FntParts p;
        // Text() still writes a single page element; only the declared number changes.
        p.common = "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"32\" pages=\"2\" packed=\"0\" alphaChnl=\"0\" "
                   "redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"";
        cases.push_back({"two pages", p});
    }
    {
        FntParts p;
        // Padding and spacing are left out here together with the outline.
        p.info = "face=\"T\" size=\"8\" bold=\"0\" italic=\"0\" unicode=\"1\" stretchH=\"100\" smooth=\"1\" aa=\"1\"";
        cases.push_back({"no outline", p});
    }
    {
        FntParts p;
        p.common = "lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"32\" pages=\"1\" packed=\"0\"";
        cases.push_back({"no channels", p});
    }
    {
        FntParts p;
        p.page = "id=\"0\"";
        cases.push_back({"page without a file", p});
    }
    {
        FntParts p;
        // The first pair is complete and the second is not: one bad row refuses the whole
        // description instead of being skipped.
        p.kernings = "<kerning first=\"65\" second=\"66\" amount=\"1\"/><kerning first=\"66\" second=\"65\"/>";
        cases.push_back({"kerning without an amount", p});
    }
    {
        FntParts p;
        // Both numbers are 0, so they agree and the refusal is about the empty font, not about a
        // count that is too high.
        p.chars = 0;
        p.count = 0;
        cases.push_back({"no char at all", p});
    }
    for (const Case& c : cases)
    {
        // A new log for each case, so an entry left by an earlier case cannot satisfy the check.
        KestTestLog log;
        KestFontInfo info;
        EXPECT_FALSE(ParseText(c.parts.Text(), info)) << c.what;
        EXPECT_FALSE(log.m_Entries.empty()) << c.what;
    }
    KestFontInfo info;
    EXPECT_FALSE(ParseText("", info));
    EXPECT_FALSE(ParseText("<font><info", info));
    // A page path that would be cut names another file: refused.
    const std::string longDirectory(250, 'd');
    // 250 letters, the slash and the 8 characters of "P_00.png" make 259.
    EXPECT_FALSE(ParseText(FntParts().Text(), info, (longDirectory + "/").c_str()));
}

// The declared count is a limit: too few chars for it is an error, but extra ones are ignored. Of
// 'A', 'B' and 'C' only 'A' gets an index.
TEST(FontReaderTest, ACountBelowTheCharsReadsOnlyTheFirstOnes)
{
    FntParts p;
    p.count = 1;
    p.chars = 3;
    KestFontInfo info;
    ASSERT_TRUE(ParseText(p.Text(), info, "Dir/"));
    EXPECT_EQ(1, info.glyphCount);
    EXPECT_EQ(0, info.charIndex['A']);
    EXPECT_EQ(-1, info.charIndex['B']);
    EXPECT_EQ(0, info.hasKerning);
    EXPECT_EQ(4, info.padding[3]);
    EXPECT_EQ(5, info.spacing[0]);
    EXPECT_STREQ("Dir/P_00.png", info.pageFile);
}

TEST(FontReaderTest, KerningRowsCoverEveryPairWhateverTheirOrder)
{
    KestFontInfo info;
    ASSERT_TRUE(ParseFile(DataDir() + "/Fonts/Unsorted.fnt", info));
    EXPECT_EQ(1, info.hasKerning);
    EXPECT_EQ(65, info.kerningFirst);
    EXPECT_EQ(89, info.kerningLast);
    // One row for each code from the lowest first character to the highest, including those
    // without a pair: 89 - 65 + 1 = 25.
    EXPECT_EQ(size_t(89 - 65 + 1), info.kerningRows.size());
    EXPECT_EQ(-2, info.GetKerning('V', 'A'));
    EXPECT_EQ(-1, info.GetKerning('A', 'V'));
    EXPECT_EQ(-3, info.GetKerning('Y', 'A'));
    EXPECT_EQ(-4, info.GetKerning('A', 'Y'));
    // 'Y' has a row but no pair with 'V', which reads as 0 and not as an error.
    EXPECT_EQ(0, info.GetKerning('Y', 'V'));

    // Pairs whose first character no text can hold neither widen the table nor are stored.
    FntParts p;
    p.kernings = "<kerning first=\"70000\" second=\"65\" amount=\"9\"/><kerning first=\"66\" second=\"65\" "
                 "amount=\"2\"/><kerning first=\"-5\" second=\"65\" amount=\"9\"/><kerning first=\"66\" "
                 "second=\"300\" amount=\"9\"/>";
    // The same info is parsed into again. Its earlier range of 65 to 89 must be replaced, not
    // widened, which leaves only 66, the first character of the one usable pair.
    ASSERT_TRUE(ParseText(p.Text(), info));
    EXPECT_EQ(66, info.kerningFirst);
    EXPECT_EQ(66, info.kerningLast);
    EXPECT_EQ(2, info.GetKerning('B', 'A'));
}

// The text form goes through the same call as XML, with nothing said about the format, so the
// reader has to tell them apart by the content.
TEST(FontReaderTest, ABMFontTextFileLoads)
{
    KestFontInfo info;
    ASSERT_TRUE(ParseFile(DataDir() + "/Fonts/arial.fnt", info));
    EXPECT_STREQ("Arial", info.face);
    EXPECT_EQ(32, info.lineHeight);
    EXPECT_EQ(26, info.base);
    EXPECT_EQ(1, info.spacing[0]);
    EXPECT_EQ(1, info.alphaChnl);
    EXPECT_EQ(6, info.glyphCount);
    EXPECT_STREQ("Fonts//arial_0.png", info.pageFile);
    const FontGlyph* a = info.FindGlyph('A');
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(22, a->width);
    EXPECT_EQ(-1, a->xoffset);
    EXPECT_EQ(21, a->xadvance);
    // The pair of space and 'A' puts the start at 32. The second character of 'T' and 'a' is 97,
    // yet the end stays at 86 because second characters do not count.
    EXPECT_EQ(32, info.kerningFirst);
    EXPECT_EQ(86, info.kerningLast);
    EXPECT_EQ(-3, info.GetKerning('T', 'a'));
    EXPECT_EQ(-2, info.GetKerning(' ', 'A'));
}

// The drive ends with the colon, the directory with the last slash of either kind, and the
// extension starts at the last dot after that. Joined again, the four parts give the path.
TEST(FontReaderTest, SplitPathGivesFourParts)
{
    struct Case
    {
        const char* path;
        int result;
        const char* drive;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // "dir.x/name" has its only dot in the directory, so there is no extension. "Document:" with
    // its terminator fills the 10 bytes of the drive buffer exactly. ".longextension" needs 15
    // bytes where 10 are given, and then all four parts come back empty, even those that would
    // fit.
    const Case cases[] = {
        {"Fonts//Tahoma14.fnt", 0, "", "Fonts//", "Tahoma14", ".fnt"},
        {"a\\b/c.d.fnt", 0, "", "a\\b/", "c.d", ".fnt"},
        {"dir.x/name", 0, "", "dir.x/", "name", ""},
        {"plain", 0, "", "", "plain", ""},
        {"Document:x/y.z", 0, "Document:", "x/", "y", ".z"},
        {"Fonts/name.longextension", -1, "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        // The buffers start as "?" so that a part which is never written differs from one set to
        // empty.
        char drive[10] = "?", directory[256] = "?", name[256] = "?", extension[10] = "?";
        EXPECT_EQ(c.result, SplitPath(c.path, drive, sizeof(drive), directory, sizeof(directory), name, sizeof(name),
                                      extension, sizeof(extension)))
            << c.path;
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.directory, directory) << c.path;
        EXPECT_STREQ(c.name, name) << c.path;
        EXPECT_STREQ(c.extension, extension) << c.path;
    }
    char name[16] = "?";
    // Even without a path, a buffer that was given is emptied, so the caller does not read old
    // contents.
    EXPECT_EQ(-1, SplitPath(nullptr, nullptr, 0, nullptr, 0, name, sizeof(name), nullptr, 0));
    EXPECT_STREQ("", name);
    // A null buffer means "not wanted" only together with size 0; with size 4 the call is refused.
    EXPECT_EQ(-1, SplitPath("a/b", nullptr, 4, nullptr, 0, name, sizeof(name), nullptr, 0));
    EXPECT_EQ(0, SplitPath("a/b.c", nullptr, 0, nullptr, 0, name, sizeof(name), nullptr, 0));
    EXPECT_STREQ("b", name);
}

// ---------------------------------------------------------------------------
// Loading font resources
// ---------------------------------------------------------------------------

/// A texture that is whatever width the test says and in whatever state.
class FakeTexture : public KestResource<TextureInfo>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    // Leaves the load state alone; TextureGraphics::Make() sets it.
    int Load(const char*, const char*, int) override { return 1; }
    uint64_t m_Memory = 0;
};

/// Hands out fake textures; names in m_Missing fail. Records each request with the
/// forced filter and format in force at the time.
class TextureGraphics : public KestGraphics
{
public:
    // Does nothing because the object is a member of the fixture and must not be deleted through
    // its references.
    void OnLastStrongRelease() override {}
    int Update(float) override { return 1; }
    int ReleaseTextures() override { return 1; }
    int DumpTextureUsage() override { return 1; }
    int GetScreenWidth(int) override { return 320; }
    int GetScreenHeight(int) override { return 240; }

    int CreateTexture(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return Make(tag, name, handle);
    }
    // Recognises a built-in picture by its address and size and passes it on as "memory:" plus its
    // name. That prefix tells it from a texture asked for by file name, and other memory is
    // refused without being recorded.
    int CreateTextureFromMemory(const char* tag, const void* address, size_t size, ResourceContainer* handle) override
    {
        const uint8_t* data = nullptr;
        size_t builtSize = 0;
        const char* names[] = {"Fonts//Arial_00.png", "Fonts//AgentOrange_00.png", "Fonts//AgentOrange_00_Outline.png"};
        for (const char* name : names)
        {
            if (FindBuiltInFontFile(name, &data, &builtSize) && data == address && builtSize == size)
                return Make(tag, (std::string("memory:") + name).c_str(), handle);
        }
        return 0;
    }

    // Records the request before looking at m_Missing, so failed requests appear in m_Requests
    // too, and m_Overrides keeps the same indices.
    int Make(const char* tag, const char* name, ResourceContainer* handle)
    {
        m_Requests.push_back(name);
        m_Overrides.push_back(std::to_string(GetForcedTextureFilter()) + "," +
                              std::to_string(GetForcedTextureFormat()));
        if (m_Missing.count(name))
            return 0;
        FakeTexture* texture = new FakeTexture;
        // Looks for the name first because operator[] would add it with a width of 0. The default
        // of 64 equals scaleW in Unsorted.fnt, which gives a scale of 1.
        texture->GetInfo().Width = m_Widths.count(name) ? m_Widths[name] : 64;
        texture->SetLoadState(m_State);
        return texture->Bind(handle, tag);
    }

    std::vector<std::string> m_Requests;
    std::vector<std::string> m_Overrides;
    std::set<std::string> m_Missing;
    std::map<std::string, int> m_Widths;
    // Given to textures as they are made, so it has to be set before the font loads.
    int m_State = kResourceLoadReady;
};

class FontResourceTest : public ::testing::Test
{
protected:
    FontResourceTest() : m_Files(DataDir())
    {
        m_Files.Init();
        KestTestEngineOptions options;
        options.graphics = &m_Graphics;
        options.fileSystem = &m_Files;
        m_Engine.reset(new KestTestEngine(options));
    }

    /// A heap font held by the test, as the manager would hold it.
    KestFontResource* NewFont()
    {
        KestFontResource* font = new KestFontResource;
        font->m_bManaged = true;
        font->m_bHeapOwned = true;
        m_Fonts.push_back(KestStrongRef<KestFontResource>(font));
        return font;
    }

    KestRootedFileSystem m_Files;
    TextureGraphics m_Graphics;
    std::unique_ptr<KestTestEngine> m_Engine;
    // Declared last and so destroyed first, while the engine, the graphics and the file system
    // still exist.
    std::vector<KestStrongRef<KestFontResource>> m_Fonts;
};

// The outline is optional: when it cannot be made, Load() still answers 1 and the font counts as
// ready.
TEST_F(FontResourceTest, AFileFontLoadsItsPageAndTriesTheOutlineBesideIt)
{
    KestFontResource* font = NewFont();
    m_Graphics.m_Missing.insert("Fonts//Unsorted_00_Outline.png");
    ASSERT_EQ(1, font->Load("tag", "Fonts//Unsorted.fnt", 0));
    const std::vector<std::string> requested = {"Fonts//Unsorted_00.png", "Fonts//Unsorted_00_Outline.png"};
    EXPECT_EQ(requested, m_Graphics.m_Requests);
    // Fonts are made trilinear alpha textures; the overrides are gone afterwards.
    EXPECT_EQ("2,1", m_Graphics.m_Overrides[0]);
    EXPECT_EQ("2,1", m_Graphics.m_Overrides[1]);
    // -1 means that no override is in force.
    EXPECT_EQ(-1, m_Graphics.GetForcedTextureFilter());
    EXPECT_EQ(-1, m_Graphics.GetForcedTextureFormat());
    EXPECT_EQ(0, font->GetInfo().hasOutline);
    EXPECT_EQ(nullptr, font->GetOutlineTexture().GetResource());
    EXPECT_EQ(kResourceLoadReady, font->GetLoadState());
    EXPECT_EQ(1.0f, font->GetInfo().scale);

    KestFontResource* outlined = NewFont();
    m_Graphics.m_Missing.clear();
    ASSERT_EQ(1, outlined->Load("tag", "Fonts//Unsorted.fnt", 0));
    EXPECT_EQ(1, outlined->GetInfo().hasOutline);
    EXPECT_NE(nullptr, outlined->GetOutlineTexture().GetResource());
}

TEST_F(FontResourceTest, TheScaleComesFromThePageTextureWidth)
{
    KestFontResource* font = NewFont();
    // Glyph positions are written for a page 64 wide, so a texture of 128 gives 128 / 64 = 2 and
    // the inverse 0.5. The key needs the double slash, as the font asks for exactly that name.
    m_Graphics.m_Widths["Fonts//Unsorted_00.png"] = 128;  // the file says scaleW 64
    ASSERT_EQ(1, font->Load("tag", "Fonts//Unsorted.fnt", 0));
    EXPECT_EQ(2.0f, font->GetInfo().scale);
    EXPECT_EQ(0.5f, font->GetInfo().invScale);
}

TEST_F(FontResourceTest, FailuresLeaveTheFontUnloadedAndTheOverridesReset)
{
    KestTestLog log;
    KestFontResource* missing = NewFont();
    EXPECT_EQ(0, missing->Load("tag", "Fonts//Nothing.fnt", 0));
    EXPECT_EQ(0, missing->Load("tag", "", 0));
    EXPECT_EQ(kResourceLoadNone, missing->GetLoadState());

    KestFontResource* noPage = NewFont();
    // Unlike the outline, the page is required, so the load fails as a whole.
    m_Graphics.m_Missing.insert("Fonts//Unsorted_00.png");
    EXPECT_EQ(0, noPage->Load("tag", "Fonts//Unsorted.fnt", 0));
    // The overrides apply to the graphics system, not to one texture; left set after a failure,
    // they would also change textures created later.
    EXPECT_EQ(-1, m_Graphics.GetForcedTextureFilter());
    EXPECT_EQ(-1, m_Graphics.GetForcedTextureFormat());
    EXPECT_EQ(kResourceLoadNone, noPage->GetLoadState());
}

TEST_F(FontResourceTest, TheBuiltInFontsLoadWithoutFiles)
{
    KestFontResource* tahoma = NewFont();
    ASSERT_EQ(1, tahoma->Load("tag", "Fonts//Tahoma14.fnt", 0));
    EXPECT_EQ(std::vector<std::string>{"memory:Fonts//Arial_00.png"}, m_Graphics.m_Requests);
    EXPECT_EQ(0, tahoma->GetInfo().hasOutline);

    // Requests pile up over both fonts, so the list is emptied before the second one.
    m_Graphics.m_Requests.clear();
    KestFontResource* agent = NewFont();
    ASSERT_EQ(1, agent->Load("tag", "Fonts//AgentOrange.fnt", 0));
    const std::vector<std::string> requested = {"memory:Fonts//AgentOrange_00.png",
                                                "memory:Fonts//AgentOrange_00_Outline.png"};
    EXPECT_EQ(requested, m_Graphics.m_Requests);
    EXPECT_EQ(1, agent->GetInfo().hasOutline);
}

// The font's state follows its textures each time it is asked for: it changes here without another
// Load(). Tahoma14 has no outline, so the page alone decides.
TEST_F(FontResourceTest, TheLoadStateWaitsForTheTextures)
{
    m_Graphics.m_State = kResourceLoading;
    KestFontResource* loading = NewFont();
    ASSERT_EQ(1, loading->Load("tag", "Fonts//Tahoma14.fnt", 0));
    EXPECT_EQ(kResourceLoading, loading->GetLoadState());
    // The cast holds because TextureGraphics makes only FakeTexture objects.
    static_cast<FakeTexture*>(loading->GetPageTexture().GetResource())->SetLoadState(kResourceLoadReady);
    EXPECT_EQ(kResourceLoadReady, loading->GetLoadState());
    static_cast<FakeTexture*>(loading->GetPageTexture().GetResource())->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(kResourceLoadNone, loading->GetLoadState());
}

}  // namespace
