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

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace
{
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
        m_Length = ((size + m_Page - 1) / m_Page + 1) * m_Page;
        void* base = ::mmap(nullptr, m_Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_Base = static_cast<char*>(base);
        char* guard = m_Base + m_Length - m_Page;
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
    bool broken;
};

std::vector<CutText> TextsEndingInALeadByte()
{
    std::vector<CutText> texts;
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
    ASSERT_TRUE(KestXmlLoadFile(&doc, "Levels//Levels.xml", FileLocationBundle));
    EXPECT_STREQ(doc.RootElement()->Attribute("count"), "3");

    // Line ends become LF before parsing, as TinyXML's own file loading does.
    ASSERT_TRUE(KestXmlLoadFile(&doc, "Options.xml", FileLocationDocuments));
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
    while (m_Mem.OpenMemory(buffer, 1))
        ++free;
    EXPECT_EQ(free, 16);
}

TEST_F(TinyXmlTest, LoadFailuresAreLoggedWithTinyXmlsDescription)
{
    TiXmlDocument doc;
    {
        KestTestLog log;
        EXPECT_FALSE(KestXmlLoadFile(&doc, "Missing.xml", FileLocationBundle));
        EXPECT_TRUE(log.Contains("ERROR: Failed to open XML file Missing.xml!"));
    }
    ASSERT_TRUE(KestWriteFile(m_Dir / "data/Broken.xml", "<a><b></a>"));
    {
        KestTestLog log;
        EXPECT_FALSE(KestXmlLoadFile(&doc, "Broken.xml", FileLocationBundle));
        // The file that opened but did not parse is named, with where the parser stopped.
        EXPECT_TRUE(log.Contains(
            "ERROR: Failed to parse XML file Broken.xml with error \"Error reading end tag.\" at line 1, column 7"));
        EXPECT_FALSE(log.Contains("Failed to open XML file"));
    }
    std::string error;
    EXPECT_FALSE(KestXmlLoadFromHandle(&doc, 0, &error));
    EXPECT_EQ(error, "Failed to open file");
}

TEST_F(TinyXmlTest, SavesThroughTheEngineAndReportsFailedWrites)
{
    TiXmlDocument doc;
    doc.Parse("<Save slot=\"1\"><Coins value=\"30\"/></Save>");
    ASSERT_TRUE(KestXmlSaveFile(&doc, "SaveSlot1.xml", FileLocationDocuments));
    EXPECT_EQ(KestReadFile(m_Dir / "docs/SaveSlot1.xml"),
              "<Save slot=\"1\">\n    <Coins value=\"30\" />\n</Save>\n");

    TiXmlDocument back;
    ASSERT_TRUE(KestXmlLoadFile(&back, "SaveSlot1.xml", FileLocationDocuments));
    EXPECT_STREQ(back.RootElement()->FirstChildElement("Coins")->Attribute("value"), "30");

    KestTestLog log;
    EXPECT_FALSE(KestXmlSaveFile(&doc, "/dev/full", FileLocationAsGiven));
    EXPECT_TRUE(log.Contains("ERROR: Failed to write XML file /dev/full!"));
    EXPECT_FALSE(KestXmlSaveFile(&doc, "no/such/folder/x.xml", FileLocationDocuments));
    EXPECT_TRUE(log.Contains("ERROR: Failed to open XML file no/such/folder/x.xml for writing!"));
}
