// TinyXML through the engine's file systems: documents come out of archives, memory
// files and the documents folder, and a write that does not reach the disk fails.

#include "KestEngine/Base/Misc/KestTinyXml.h"

#include "KestEngine/Base/File/KestArchiveFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "Platform/IPhoneFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace
{
// Gives each test a bundle folder, a documents folder and a memory file system, and makes them the
// engine's global ones while the test runs. The load and save functions take no file system
// argument, so they depend on these globals.
class TinyXmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::mkdir((m_Dir / "data").c_str(), 0775);
        ::mkdir((m_Dir / "docs").c_str(), 0775);
        m_Fs.SetBundleRoot((m_Dir / "data").c_str());
        m_Fs.SetDocumentsRoot((m_Dir / "docs").c_str());
        ASSERT_EQ(m_Fs.Init(), 1);
        m_Mem.Init();
        m_PreviousMain = SetMainFileSystem(&m_Fs);
        m_PreviousMem = SetMemFileSystem(&m_Mem);
    }
    void TearDown() override
    {
        m_Fs.CloseWadFile();
        m_Fs.Shutdown();
        // m_Fs and m_Mem are destroyed after TearDown, so the globals must stop pointing at them
        // here.
        SetMainFileSystem(m_PreviousMain);
        SetMemFileSystem(m_PreviousMem);
    }

    KestTestThreading m_Threading;
    KestTempDir m_Dir;
    IPhoneFileSystem m_Fs;
    MemFileSystem m_Mem;
    KestFileSystem* m_PreviousMain = nullptr;
    KestFileSystem* m_PreviousMem = nullptr;
};

// size bytes that end right before a page that may be neither read nor written,
// so a read past them faults at once, without a sanitizer.
class GuardedXmlBuffer
{
public:
    explicit GuardedXmlBuffer(size_t size)
    {
        m_Page = size_t(::sysconf(_SC_PAGESIZE));
        // The size is rounded up to whole pages, as protection works by the page, and one page is
        // added as the guard. With 4096-byte pages, 30 bytes take one page plus the guard, 8192 in
        // all.
        m_Length = ((size + m_Page - 1) / m_Page + 1) * m_Page;
        void* base = ::mmap(nullptr, m_Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_Base = static_cast<char*>(base);
        char* guard = m_Base + m_Length - m_Page;
        // Stays null unless the guard is really in place, so callers can tell a missing guard by
        // Data(). Counting back from the guard puts the last byte directly against it, whatever
        // the start address is.
        if (::mprotect(guard, m_Page, PROT_NONE) == 0)
            m_Data = guard - size;
    }
    ~GuardedXmlBuffer()
    {
        if (m_Base)
            ::munmap(m_Base, m_Length);
    }
    char* Data() const { return m_Data; }

private:
    size_t m_Page = 0;
    size_t m_Length = 0;
    char* m_Base = nullptr;
    char* m_Data = nullptr;
};

// Documents cut off right after a UTF-8 lead byte, in an attribute value, in
// element text and in a comment (which TinyXML accepts unterminated).
struct CutText
{
    std::string text;
    // True where the parse must fail; the comment is the one shape that may still be accepted.
    bool broken;
};

std::vector<CutText> TextsEndingInALeadByte()
{
    std::vector<CutText> texts;
    // The bytes that open a two-, three- or four-byte UTF-8 sequence: 56 values in five texts
    // each, 280 texts.
    for (int lead = 0xC0; lead <= 0xF7; ++lead)
    {
        const std::string tail(1, char(lead));
        texts.push_back({"<?xml version=\"1.0\"?><m n=\"" + tail, true});
        texts.push_back({"<?xml version=\"1.0\"?><m n=\"x" + tail, true});
        texts.push_back({"<m>x" + tail, true});
        texts.push_back({"<m a='" + tail, true});
        texts.push_back({"<!--" + tail, false});
    }
    return texts;
}
} // namespace

TEST(XmlTextPadding, WithASingleTerminatorTinyXmlReadsPastTheText)
{
    // Shows that the guard page catches TinyXML's step over the terminator, so
    // that the test below proves the padding and not a lucky layout.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // 0xF4 announces a four-byte character. TinyXML steps over it, the terminator and two bytes
    // more, and the buffer ends right behind the terminator, so the next read hits the guard.
    const std::string text = std::string("<?xml version=\"1.0\"?><m n=\"x") + char(0xF4);
    EXPECT_DEATH(
        {
            GuardedXmlBuffer buffer(text.size() + 1);
            std::memcpy(buffer.Data(), text.c_str(), text.size() + 1);
            TiXmlDocument document;
            document.Parse(buffer.Data(), nullptr, TIXML_DEFAULT_ENCODING);
        },
        "");
}

TEST(XmlTextPadding, TextsEndingInALeadByteNeverLeaveTheirBuffer)
{
    for (const CutText& cut : TextsEndingInALeadByte())
    {
        const std::string& text = cut.text;
        GuardedXmlBuffer buffer(text.size() + kKestXmlTextPadding);
        ASSERT_NE(buffer.Data(), nullptr);
        std::memcpy(buffer.Data(), text.data(), text.size());
        // A new anonymous mapping is all zero, so without this a parse that forgot to write the
        // padding would go unnoticed.
        std::memset(buffer.Data() + text.size(), 0x7F, kKestXmlTextPadding);  // the parse zeroes it
        TiXmlDocument document;
        std::string error;
        bool parsed = KestXmlParseBuffer(&document, buffer.Data(), text.size(), &error);
        if (cut.broken)
        {
            EXPECT_FALSE(parsed) << text;
        }
        EXPECT_EQ(error.empty(), parsed) << text;
    }

    // A whole document right against the guard still parses, multi-byte characters and all.
    const std::string whole = "<m n=\"\xC5\x9B\">\xF0\x9F\x90\x87</m>";
    GuardedXmlBuffer buffer(whole.size() + kKestXmlTextPadding);
    std::memcpy(buffer.Data(), whole.data(), whole.size());
    TiXmlDocument document;
    ASSERT_TRUE(KestXmlParseBuffer(&document, buffer.Data(), whole.size(), nullptr));
    EXPECT_STREQ(document.RootElement()->Attribute("n"), "\xC5\x9B");
    EXPECT_STREQ(document.RootElement()->GetText(), "\xF0\x9F\x90\x87");
}

TEST_F(TinyXmlTest, FilesEndingInALeadByteFailToLoad)
{
    const std::string text = std::string("<?xml version=\"1.0\"?><m n=\"") + char(0xC5);
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/Cut.xml", text));
    TiXmlDocument doc;
    KestTestLog log;
    EXPECT_FALSE(KestXmlLoadFile(&doc, "Cut.xml", FileLocationBundle));
    EXPECT_TRUE(log.Contains("Failed to parse XML file"));

    // The same text by the second way in, a handle from the memory file system. The load leaves it
    // open, so the test closes it.
    FileHandle handle = m_Mem.OpenMemory(const_cast<char*>(text.data()), uint32_t(text.size()));
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(KestXmlLoadFromHandle(&doc, handle, nullptr));
    m_Fs.Close(&handle);
}

TEST_F(TinyXmlTest, LoadsFromArchivesLooseFilesAndMemory)
{
    KestWadWriter wad;
    wad.Add("Levels\\Levels.xml", "<Levels count=\"3\"/>");
    ASSERT_TRUE(wad.WriteTo(m_Dir / "data/Assets.wad"));
    ASSERT_EQ(KestMountArchives(&m_Fs), 1);
    ASSERT_TRUE(KestWriteFile(m_Dir / "docs/Options.xml", "<Options\r\n  music=\"a\r\nb\"\r/>"));

    TiXmlDocument doc;
    // Stored with a backslash and asked for with a double slash: both spellings must come down to
    // one name.
    ASSERT_TRUE(KestXmlLoadFile(&doc, "Levels//Levels.xml", FileLocationBundle));
    EXPECT_STREQ(doc.RootElement()->Attribute("count"), "3");

    // Line ends become LF before parsing, as TinyXML's own file loading does.
    ASSERT_TRUE(KestXmlLoadFile(&doc, "Options.xml", FileLocationDocuments));
    // CR LF inside the value has become a single LF; the text also holds a lone CR before the
    // tag's end.
    EXPECT_STREQ(doc.RootElement()->Attribute("music"), "a\nb");

    std::string text = "<Memory ok=\"1\"/>";
    FileHandle handle = m_Mem.OpenMemory(&text[0], uint32_t(text.size()));
    ASSERT_NE(handle, 0);
    std::string error;
    ASSERT_TRUE(KestXmlLoadFromHandle(&doc, handle, &error));
    EXPECT_STREQ(doc.RootElement()->Attribute("ok"), "1");
    EXPECT_EQ(m_Fs.Close(&handle), 0);  // still open: the caller's to close

    // Every handle the load took is given back.
    char buffer[1];
    int free = 0;
    // Opens until the memory file system runs out and returns 0. All 16 places must be free,
    // counting the one just closed; a handle kept by a load would make it fewer.
    while (m_Mem.OpenMemory(buffer, 1))
        ++free;
    EXPECT_EQ(free, 16);
}

TEST_F(TinyXmlTest, LoadFailuresAreLoggedWithTinyXmlsDescription)
{
    TiXmlDocument doc;
    {
        // A log for each block keeps the messages apart, which the check for an absent message
        // below needs.
        KestTestLog log;
        EXPECT_FALSE(KestXmlLoadFile(&doc, "Missing.xml", FileLocationBundle));
        EXPECT_TRUE(log.Contains("ERROR: Failed to open XML file Missing.xml!"));
    }
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/Broken.xml", "<a><b></a>"));
    {
        KestTestLog log;
        // Six characters open a and b, so the wrong end tag starts at column 7.
        EXPECT_FALSE(KestXmlLoadFile(&doc, "Broken.xml", FileLocationBundle));
        // The file that opened but did not parse is named, with where the parser stopped.
        EXPECT_TRUE(log.Contains(
            "ERROR: Failed to parse XML file Broken.xml with error \"Error reading end tag.\" at line 1, column 7"));
        EXPECT_FALSE(log.Contains("Failed to open XML file"));
    }
    std::string error;
    // Handle 0 is what a failed open gives, and it is reported as such rather than read.
    EXPECT_FALSE(KestXmlLoadFromHandle(&doc, 0, &error));
    EXPECT_EQ(error, "Failed to open file");
}

TEST_F(TinyXmlTest, SavesThroughTheEngineAndReportsFailedWrites)
{
    TiXmlDocument doc;
    doc.Parse("<Save slot=\"1\"><Coins value=\"30\"/></Save>");
    ASSERT_TRUE(KestXmlSaveFile(&doc, "SaveSlot1.xml", FileLocationDocuments));
    // The source has no white space between tags, so the line breaks and the four-space indent
    // come from the save.
    EXPECT_EQ(KestReadFile(m_Dir / "docs/SaveSlot1.xml"),
              "<Save slot=\"1\">\n    <Coins value=\"30\" />\n</Save>\n");

    TiXmlDocument back;
    ASSERT_TRUE(KestXmlLoadFile(&back, "SaveSlot1.xml", FileLocationDocuments));
    EXPECT_STREQ(back.RootElement()->FirstChildElement("Coins")->Attribute("value"), "30");

    KestTestLog log;
    // This device opens normally but refuses data for lack of space, so a save that ignored the
    // result of writing or closing would report success.
    EXPECT_FALSE(KestXmlSaveFile(&doc, "/dev/full", FileLocationAsGiven));
    EXPECT_TRUE(log.Contains("ERROR: Failed to write XML file /dev/full!"));
    // Missing folders are not created, so this one fails at the open, with the other message.
    EXPECT_FALSE(KestXmlSaveFile(&doc, "no/such/folder/x.xml", FileLocationDocuments));
    EXPECT_TRUE(log.Contains("ERROR: Failed to open XML file no/such/folder/x.xml for writing!"));
}

// ---------------------------------------------------------------------------
// How deep a text nests, told before TinyXML recurses into it
// ---------------------------------------------------------------------------

namespace
{
// Puts inside once, at the innermost level. An empty close gives elements that are never closed.
std::string Nested(int depth, const std::string& open = "<e>", const std::string& close = "</e>",
                   const std::string& inside = "")
{
    std::string text;
    text.reserve(size_t(depth) * (open.size() + close.size()) + inside.size());
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inside;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// The deepest element of what TinyXML built (a failed parse keeps what it had read), walked
// without recursion.
int TreeDepth(const TiXmlNode* root)
{
    int deepest = 0;
    // Each entry carries its depth. The document itself counts as 0, so its root element is at 1,
    // and the order of visits does not matter for a maximum.
    std::vector<std::pair<const TiXmlNode*, int>> open = {{root, 0}};
    while (!open.empty())
    {
        const std::pair<const TiXmlNode*, int> at = open.back();
        open.pop_back();
        // Texts and comments are children too but add no level.
        for (const TiXmlNode* child = at.first->FirstChild(); child; child = child->NextSibling())
            if (child->ToElement())
            {
                deepest = std::max(deepest, at.second + 1);
                open.push_back({child, at.second + 1});
            }
    }
    return deepest;
}

// Runs the call on a thread whose stack is far too small for TinyXML to go thousands of levels down.
void OnSmallStack(const std::function<void()>& call)
{
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    // 256 KiB for 50,000 levels would be about five bytes a level, so recursion cannot get
    // through.
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // The callable is passed by address, not copied; that works because the join below waits for
    // the thread before the caller's object can go.
    ASSERT_EQ(::pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&call)), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
}
} // namespace

TEST(XmlNesting, CountsOnlyTheElementsTinyXmlOpens)
{
    struct Case
    {
        const char* name;
        std::string text;
        int depth;
    };
    // A byte order mark tells TinyXML that the text is UTF-8, and from then on a lead byte
    // swallows as many bytes as its sequence should have, markup included.
    const std::string bom = "\xEF\xBB\xBF";
    // Case texts with a zero byte give their length, since a plain literal would end there. In the
    // case where lead bytes take what follows, 0xE0 stands for three bytes and so eats the < and
    // the b behind it, and the same happens to c, leaving only a: depth 1. Before UTF-8 is known
    // the same byte counts alone, and b is opened: depth 2.
    const Case cases[] = {
        {"empty", "", 0},
        {"one element", "<a/>", 1},
        {"siblings add nothing", "<a><b></b><b/><b x='1'/></a>", 2},
        {"three down", "<a><b><c>text</c></b></a>", 3},
        {"a comment hides markup", "<a><!-- <b><c><d> --></a>", 1},
        {"a comment hides an end tag", "<a><!-- </a> --><b/></a>", 2},
        {"CDATA hides markup", "<a><![CDATA[<b><c>]]></a>", 1},
        {"quoted values hide markup", "<a v=\"<b><c>\" w='/>'><d/></a>", 2},
        {"a quoted '/>' does not close", "<a v='/>'><b><c v=\"</b>\"/></b></a>", 3},
        {"a quoted '>' does not open", "<a v='>'><b/></a>", 2},
        {"declaration and doctype", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE a><a><b/></a>", 2},
        {"a doctype ends at its first '>'", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><b/></a>", 0},
        {"a processing instruction", "<?pi data?><a><?pi <b/>?><c/></a>", 2},
        {"an instruction ends at its first '>'", "<?pi <b><c><d/></c>", 2},
        {"an end tag closes its own element only", "<a><b></a><c><d><e/></d></c>", 2},
        {"an end tag may end in blanks", "<a><b></b \n><c><d/></c></a>", 3},
        {"an end tag with more after its name ends the parse", "<a><b></bc><c><d/></c></a>", 2},
        {"text at the top ends the parse", "text<a><b/></a>", 0},
        {"an unterminated comment", "<a><!-- <b><c>", 1},
        {"a zero byte ends a comment", std::string("<a><!--\0xx<b><c/></b></a>", 25), 1},
        {"a lead byte takes a zero byte", bom + std::string("<a>\xE0\0x<b><c/></b></a>", 21), 3},
        {"a reference runs to the next ';'", "<a v=\"&#x\"<b>x41;\"><c/></a>", 2},
        {"a reference that is no number ends the parse", "<a v=\"&#x4g;\"><b/></a>", 1},
        {"an unknown '&' is only a character", "<a v=\"&b\"><c/>&amp; &x</a>", 2},
        {"UTF-8 lead bytes take what follows", bom + "<a>\xE0<b>\xE0<c></a>", 1},
        {"lead bytes are plain bytes before UTF-8 is known", "<a>\xE0<b/></a>", 2},
        {"a declared legacy encoding", "<?xml encoding=\"ISO-8859-1\"?><a>\xE0<b/></a>", 2},
        {"an encoding spelled with a reference", "<?xml encoding=\"&#x55;TF-8\"?><a>\xE0<b/></a>", 1},
        {"UTF-8 lead bytes in a value", bom + "<a v=\"\xE0\"><b/>\"><c/></a>", 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(KestXmlNestingDepth(c.text.data(), c.text.size()), c.depth) << c.name;

        // TinyXML itself goes exactly as deep (where it fails, no deeper).
        std::vector<char> buffer(c.text.begin(), c.text.end());
        // Parse is called directly here, so the test supplies the zero bytes that a lead byte at
        // the end can run over.
        buffer.resize(buffer.size() + kKestXmlTextPadding, 0);
        TiXmlDocument document;
        document.Parse(buffer.data(), nullptr, TIXML_DEFAULT_ENCODING);
        // A failed parse may not have kept the last element it opened, so its tree only sets a
        // bound.
        if (document.Error())
            EXPECT_LE(TreeDepth(&document), c.depth) << c.name;
        else
            EXPECT_EQ(TreeDepth(&document), c.depth) << c.name;
    }
}

TEST(XmlNesting, TextsAtTheLimitParseAndOneLevelMoreIsRefused)
{
    struct Shape
    {
        const char* name;
        std::string open;
        std::string close;
    };
    // Every level carries what a careless count would take for more or fewer levels.
    const Shape shapes[] = {
        {"bare", "<e>", "</e>"},
        {"attributes", "<e a='<x>' b=\"/>\" c='</e>'>", "</e>"},
        {"comments and CDATA", "<e><!-- <x> --><![CDATA[<y></e>]]>", "<?p <w>?></e>"},
        {"blanks and text", "<e \n>t &lt;", "u</e>"},
    };
    for (const Shape& shape : shapes)
    {
        // Exactly at the limit must still work; a count that is off by one would show at one of
        // the two.
        for (int depth : {kKestXmlMostNesting, kKestXmlMostNesting + 1})
        {
            const std::string text = "<?xml version=\"1.0\"?>" + Nested(depth, shape.open, shape.close);
            const bool tooDeep = depth > kKestXmlMostNesting;
            EXPECT_EQ(KestXmlNestsTooDeep(text.data(), text.size()), tooDeep) << shape.name << " " << depth;
            KestTestLog log;
            TiXmlDocument document;
            std::string error;
            EXPECT_EQ(KestXmlParseText(&document, text.data(), text.size(), "Deep.xml", &error), !tooDeep)
                << shape.name << " " << depth << " " << error;
            EXPECT_EQ(log.Contains("ERROR: Failed to parse XML file Deep.xml: its elements nest deeper than 256 "
                                   "levels"),
                      tooDeep)
                << shape.name;
            if (tooDeep)
            {
                // Tells this refusal apart from an ordinary syntax error; the text here is well
                // formed.
                EXPECT_TRUE(KestXmlRefusedAsTooDeep(&document));
                EXPECT_FALSE(error.empty());
                // Refused before TinyXML started, so nothing was built.
                EXPECT_EQ(document.RootElement(), nullptr);
            }
            else
            {
                EXPECT_EQ(TreeDepth(&document), depth) << shape.name;
            }
        }
    }
}

TEST(XmlNesting, FiftyThousandLevelsAreRefusedWithoutRecursion)
{
    // On a quarter of a megabyte of stack: TinyXML would need many megabytes for these.
    const std::string texts[] = {
        Nested(50000),
        Nested(50000, "<e a='1'><!-- c -->", "</e>"),
        Nested(50000, "<e>", ""),  // never closed
        "\xEF\xBB\xBF" + Nested(50000, "<\xC3\xA9>", "</\xC3\xA9>"),
    };
    for (const std::string& text : texts)
    {
        // These values fail the checks below if the thread never ran, as an assertion in
        // OnSmallStack does not stop the test.
        int depth = 0;
        bool parsed = true;
        KestTestLog log;
        OnSmallStack([&] {
            depth = KestXmlNestingDepth(text.data(), text.size());
            TiXmlDocument document;
            parsed = KestXmlParseText(&document, text.data(), text.size(), nullptr, nullptr);
        });
        // The count stops one level past the limit, so it says too deep, not how deep: 257 for
        // 50,000 levels.
        EXPECT_EQ(depth, kKestXmlMostNesting + 1);
        EXPECT_FALSE(parsed);
        EXPECT_TRUE(log.Contains("ERROR: Failed to parse XML text: its elements nest deeper than 256 levels"));
    }
}

TEST_F(TinyXmlTest, DeepFilesAreRefusedWithTheirNameAtEveryLoad)
{
    // The CR LF also brings in the line-end conversion that file loads do.
    const std::string deep = "<?xml version=\"1.0\"?>\r\n" + Nested(50000, "<KestXMLDescriptiveNodeFile Version=\"1\">",
                                                                     "</KestXMLDescriptiveNodeFile>");
    ASSERT_TRUE(KestWriteFile(m_Dir / "docs/Inventory.xml", deep));
    {
        KestTestLog log;
        TiXmlDocument document;
        EXPECT_FALSE(KestXmlLoadFile(&document, "Inventory.xml", FileLocationDocuments));
        EXPECT_TRUE(log.Contains("ERROR: Failed to parse XML file Inventory.xml: its elements nest deeper than 256 "
                                 "levels"));
        const std::vector<std::string> messages = log.Messages();
        // Counts the messages that name the file: a caller reporting the same refusal again would
        // make it 2.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                [](const std::string& m) { return m.find("Inventory.xml") != std::string::npos; }),
                  1)
            << "refused once, logged once";
    }
    {
        std::string text = deep;
        FileHandle handle = m_Mem.OpenMemory(&text[0], uint32_t(text.size()));
        ASSERT_NE(handle, 0);
        KestTestLog log;
        TiXmlDocument document;
        std::string error;
        // A handle has no name, so the caller passes one for the message.
        EXPECT_FALSE(KestXmlLoadFromHandle(&document, handle, &error, "Memory.xml"));
        m_Fs.Close(&handle);
        EXPECT_TRUE(log.Contains("Failed to parse XML file Memory.xml: its elements nest deeper"));
        EXPECT_FALSE(error.empty());
    }
}
