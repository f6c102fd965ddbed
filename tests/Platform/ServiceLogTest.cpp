// The services' log file: lines written before a file system is installed reach the
// file, in order, with the first line written after it; every line ends once; what stands in
// the file's place is said once; every line is written escaped, and the escapes read back.

#include "Platform/ServiceLog.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace
{
class ServiceLogTest : public ::testing::Test
{
protected:
    ServiceLogTest() : m_Files(m_Dir.Path()) {}
    void SetUp() override
    {
        // Lines an earlier test left waiting for a documents folder go to one of their own.
        {
            KestTempDir elsewhere;
            KestRootedFileSystem files(elsewhere.Path());
            files.Init();
            m_Previous = SetMainFileSystem(&files);
            GetServiceLog().Write("(lines of earlier tests)");
            SetMainFileSystem(nullptr);
            files.Shutdown();
        }
        m_Files.Init();
        m_Log.Clear();
    }
    void TearDown() override
    {
        SetMainFileSystem(m_Previous);
        m_Files.Shutdown();
    }
    std::string FileText() { return KestReadFile(m_Dir / ServiceLog::GetFileName()); }

    KestTestLog m_Log;
    KestTempDir m_Dir;
    KestRootedFileSystem m_Files;
    KestFileSystem* m_Previous = nullptr;
};
} // namespace

TEST_F(ServiceLogTest, LinesFromBeforeTheDocumentsFolderReachTheFileFirst)
{
    GetServiceLog().Write("first %d", 1);
    GetServiceLog().Write("second\n");
    EXPECT_FALSE(KestFileExists(m_Dir / ServiceLog::GetFileName()));

    SetMainFileSystem(&m_Files);
    GetServiceLog().Write("third");
    EXPECT_EQ(FileText(), "first 1\nsecond\nthird\n");
    GetServiceLog().Write("fourth");
    EXPECT_EQ(FileText(), "first 1\nsecond\nthird\nfourth\n");
    // The engine log got each line once, with one line end.
    ASSERT_EQ(m_Log.m_Entries.size(), 4u);
    EXPECT_EQ(m_Log.m_Entries[1].line, "INFO: Service: second\n");
}

TEST_F(ServiceLogTest, OnlyTheFirstLinesWaitWhileNoFileCanBeOpened)
{
    for (size_t i = 0; i < ServiceLog::kPendingLimit + 10; ++i)
        GetServiceLog().Write("line %zu", i);
    // The engine log has every line.
    EXPECT_EQ(m_Log.m_Entries.size(), ServiceLog::kPendingLimit + 10);

    SetMainFileSystem(&m_Files);
    GetServiceLog().Write("late");
    const std::string text = FileText();
    EXPECT_EQ(text.find("line 0\nline 1\n"), 0u);
    EXPECT_NE(text.find("line 255\nlate\n"), std::string::npos);
    EXPECT_EQ(text.find("line 256\n"), std::string::npos);
}

// Something other than a file at the log's name (a FIFO) is said once for the run, not at every
// line; the lines still reach the engine log.
TEST_F(ServiceLogTest, AFifoInTheFilesPlaceIsSaidOnceForTheRun)
{
    ASSERT_EQ(::mkfifo((m_Dir / ServiceLog::GetFileName()).c_str(), 0644), 0);
    SetMainFileSystem(&m_Files);
    for (int i = 0; i < 5; ++i)
        GetServiceLog().Write("line %d", i);
    int said = 0;
    int lines = 0;
    for (const KestTestLog::Entry& entry : m_Log.m_Entries)
    {
        if (entry.message.find("Service: line ") != std::string::npos)
            ++lines;
        else if (entry.message.find(ServiceLog::GetFileName()) != std::string::npos)
        {
            ++said;
            EXPECT_NE(entry.message.find("is a FIFO, not a file"), std::string::npos) << entry.message;
        }
    }
    EXPECT_EQ(lines, 5);
    EXPECT_EQ(said, 1) << "the FIFO is said once, not at every line";
}

namespace
{
/// Reads an escaped text back: "\\", "\n", "\r", "\t" and "\xNN"; false for anything else after
/// a backslash.
bool ReadEscapedBack(const std::string& escaped, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < escaped.size(); ++i)
    {
        if (escaped[i] != '\\')
        {
            out->push_back(escaped[i]);
            continue;
        }
        if (++i >= escaped.size())
            return false;
        switch (escaped[i])
        {
        case '\\': out->push_back('\\'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'x':
            if (i + 2 >= escaped.size())
                return false;
            out->push_back(char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16)));
            i += 2;
            break;
        default: return false;
        }
    }
    return true;
}

/// Whether every byte of the text is printable ASCII or part of a well-formed UTF-8 character
/// above U+009F (checked here on its own, not with the log's reader).
bool OnlyPrintableUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f)
        {
            ++i;
            continue;
        }
        int count = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (count == 0 || i + size_t(count) > text.size())
            return false;
        uint32_t code = c & (0x7f >> count);
        for (int k = 1; k < count; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[count] || code <= 0x9f || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
            return false;
        i += size_t(count);
    }
    return true;
}
} // namespace

// The log's escapes: printable UTF-8 stays as it is, every other byte is escaped (C0 and C1
// controls, DEL, Latin-1 bytes, overlong forms, surrogates, cut sequences, characters that reorder
// a line), a backslash is doubled, and what is written reads back to the bytes one way.
TEST(ServiceLogEscapes, NothingButPrintableUtf8IsWrittenAsItIsAndEveryEscapeReadsBackOneWay)
{
    const struct
    {
        std::string text;
        std::string written;
    } cases[] = {
        {"Dabbet Hunter", "Dabbet Hunter"},
        {"J\xc3\xa4ger \xe2\x82\xac \xf0\x9f\xa6\x8c", "J\xc3\xa4ger \xe2\x82\xac \xf0\x9f\xa6\x8c"},
        {"Dabbet\xc2\x9b" "31mRED", "Dabbet\\xc2\\x9b31mRED"},
        {"J\xe4ger", "J\\xe4ger"},
        {"\x1b[31m\a\x7f", "\\x1b[31m\\x07\\x7f"},
        {"a\\x1b[31m", "a\\\\x1b[31m"},
        {"line\r\nnext\tcell", "line\\r\\nnext\\tcell"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"abc\xe2\x80\xae" "cba", "abc\\xe2\\x80\\xaecba"},
        {"one\xe2\x80\xa8two", "one\\xe2\\x80\\xa8two"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.written);
        const std::string written = EscapeForLog(c.text);
        EXPECT_EQ(written, c.written);
        EXPECT_TRUE(OnlyPrintableUtf8(written));
        std::string back;
        EXPECT_TRUE(ReadEscapedBack(written, &back));
        EXPECT_EQ(back, c.text);
    }
    // Any bytes at all read back to themselves.
    uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round)
    {
        std::string text;
        for (int i = 0; i < 24; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            text.push_back(char(seed >> 24));
        }
        const std::string written = EscapeForLog(text);
        ASSERT_TRUE(OnlyPrintableUtf8(written)) << written;
        std::string back;
        ASSERT_TRUE(ReadEscapedBack(written, &back)) << written;
        ASSERT_EQ(back, text) << written;
    }
    // Into a buffer: cut before a form that does not fit, never in the middle of one.
    char out[8];
    EXPECT_EQ(EscapeForLog("ab\x1b" "cd", 5, out, sizeof(out)), 7u);
    EXPECT_STREQ(out, "ab\\x1bc");
    EXPECT_EQ(EscapeForLog("abcd\x1b", 5, out, sizeof(out)), 4u);
    EXPECT_STREQ(out, "abcd");
}
