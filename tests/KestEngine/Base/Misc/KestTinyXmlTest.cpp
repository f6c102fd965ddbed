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

#include <sys/stat.h>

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
} // namespace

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
        EXPECT_TRUE(log.Contains("ERROR: Failed to parse XML file with error \"Error reading end tag.\""));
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
