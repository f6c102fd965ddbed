// Delimited-text sheets: the three splitting modes, line ends and row bookkeeping.

#include "KestEngine/Base/File/KestDelimitedText.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
typedef std::vector<std::string> Row;

// Reads every row of a text with the reader set up by the caller.
std::vector<Row> ReadAll(CsvReader& reader, const std::string& text)
{
    FILE* file = text.empty() ? std::tmpfile() : ::fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    std::vector<Row> rows;
    reader.GetStdioStream().SetFile(file);
    reader.Init(nullptr);
    while (reader.HasMoreRows())
        rows.push_back(reader.GetRow());
    // Closed with the reader still holding it, as an owner may once there are no more rows.
    std::fclose(file);
    return rows;
}

// A stream over a text that may be closed: every call on it after that is counted.
class ClosableStream : public CsvStream
{
public:
    explicit ClosableStream(const std::string& text) : m_Text(text) {}
    void Close() { m_bClosed = true; }
    int CallsAfterClose() const { return m_CallsAfterClose; }

    void Rewind() override { Seek(0, 0); }
    int32_t Tell() override { return Use() ? int32_t(m_At) : -1; }
    int GetChar() override { return Use() && m_At < m_Text.size() ? (unsigned char)m_Text[m_At++] : -1; }
    int Seek(int32_t offset, int origin) override
    {
        if (!Use())
            return -1;
        m_At = size_t(offset + (origin == 1 ? int32_t(m_At) : (origin == 2 ? int32_t(m_Text.size()) : 0)));
        return 0;
    }
    size_t Read(void*, size_t, size_t) override { return 0; }

private:
    bool Use()
    {
        m_CallsAfterClose += m_bClosed ? 1 : 0;
        return !m_bClosed;
    }
    std::string m_Text;
    size_t m_At = 0;
    bool m_bClosed = false;
    int m_CallsAfterClose = 0;
};
} // namespace

TEST(CsvReader, PlainFieldsAndLineEnds)
{
    struct Case
    {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"a,b,,c\n", {{"a", "b", "", "c"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},              // last line without a terminator
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},        // CR LF
        {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},            // CR alone
        {"x\n\ny\n", {{"x"}, {""}, {"y"}}},                  // an empty line is a row of one empty field
        {"\"q,r\",s\n", {{"\"q", "r\"", "s"}}},              // plain mode keeps quotes and splits at every comma
        {",\n", {{"", ""}}},
    };
    for (const Case& c : cases)
    {
        CsvReader reader;
        reader.SetEnclosedChar('"', CsvPlainFields);
        std::vector<Row> rows = ReadAll(reader, c.text);
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_EQ(reader.GetRecordCount(), int32_t(c.rows.size())) << c.text;
        EXPECT_FALSE(reader.HasMoreRows());
    }
}

TEST(CsvReader, OptionalEnclosureHoldsCommasQuotesAndLineBreaks)
{
    struct Case
    {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"\"abc\",d\n", {{"abc", "d"}}},
        {"\"Big, fast\",\"say \"\"hi\"\"\",7\n", {{"Big, fast", "say \"hi\"", "7"}}},
        {"\"\",x\r\n", {{"", "x"}}},
        {"plain,\"two\nlines\",end\nnext\n", {{"plain", "two\nlines", "end"}, {"next"}}},
        {"a\"b,c\n", {{"a\"b", "c"}}},  // a quote inside an unenclosed field is text
        {"\"esc \\\" quote\",z\n", {{"esc \\\" quote", "z"}}},
        {"\"never closed,x\n", {{"never closed,x"}}},
    };
    for (const Case& c : cases)
    {
        CsvReader reader;
        reader.SetEnclosedChar('"', CsvOptionalEnclosure);
        EXPECT_EQ(ReadAll(reader, c.text), c.rows) << c.text;
    }
}

TEST(CsvReader, EnclosedFieldsTakeOnlyTextBetweenQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<Row> rows;
    } cases[] = {
        {"\"x\",\"y\"\n", {{"x", "y"}}},
        {"\"a \\\"b\\\" c\"\n", {{"a \\\"b\\\" c"}}},  // escaped quotes stay with their escapes
        {"no quotes here\n", {{"no quotes here\n"}}},   // returned whole, terminator included
        {"\"open only\n", {{"open only"}}},
    };
    for (const Case& c : cases)
    {
        CsvReader reader;
        reader.SetEnclosedChar('"', CsvEnclosedFields);
        EXPECT_EQ(ReadAll(reader, c.text), c.rows) << c.text;
    }
}

TEST(CsvReader, SettingsSkipLinesAndExhaustion)
{
    CsvReader reader;
    reader.SetEnclosedChar('"', CsvEnclosedFields);
    reader.SetEnclosedChar(0, CsvOptionalEnclosure);  // a 0 character changes nothing
    EXPECT_EQ(reader.GetEnclosureType(), CsvEnclosedFields);

    CsvReader skipping;
    skipping.SetSkipLines(1);
    skipping.SetFieldTermChar(';');
    skipping.SetFieldTermChar(0);
    EXPECT_EQ(ReadAll(skipping, "Name;Cost\nFox;5\n"), (std::vector<Row>{{"Fox", "5"}}));
    EXPECT_EQ(skipping.GetRecordCount(), 1);
    EXPECT_EQ(skipping.GetRow(), (Row{""}));  // past the end: one empty field

    CsvReader empty;
    EXPECT_TRUE(ReadAll(empty, "").empty());  // no phantom row
    CsvReader headerOnly;
    headerOnly.SetSkipLines(-3);  // the size counts, not the sign
    EXPECT_TRUE(ReadAll(headerOnly, "h1\nh2\n").empty());
}

TEST(CsvReader, AnExhaustedReaderLeavesItsStreamAlone)
{
    // Once HasMoreRows is false the owner may close the stream (a stdio file read after
    // fclose reads freed memory); a row asked for after that is one empty field all the same.
    const char* const texts[] = {"a,b\n", "a,b", "", "x\r\n", "\"never closed\n"};
    for (int type : {int(CsvPlainFields), int(CsvEnclosedFields), int(CsvOptionalEnclosure)})
        for (const char* text : texts)
        {
            ClosableStream stream(text);
            CsvReader reader;
            reader.SetEnclosedChar('"', type);
            reader.SetSkipLines(text[0] == 'x' ? 1 : 0);
            reader.Init(&stream);
            while (reader.HasMoreRows())
                reader.GetRow();
            stream.Close();
            const Row past = reader.GetRow();
            if (type != CsvEnclosedFields)  // that mode gives a line without enclosures whole
            {
                EXPECT_EQ(past, (Row{""})) << text << " type " << type;
            }
            reader.SkipLines();
            EXPECT_EQ(stream.CallsAfterClose(), 0) << text << " type " << type;
        }
}

TEST(CsvReader, ReadsThroughAnEngineFileHandle)
{
    MemFileSystem mem;
    mem.Init();
    std::string text = "id,name\r\n1,\"Doe, Jane\"\r\n";
    FileHandle h = mem.OpenMemory(&text[0], uint32_t(text.size()));
    CsvFileStream stream(&mem, h);
    CsvReader reader;
    reader.SetEnclosedChar('"', CsvOptionalEnclosure);
    reader.Init(&stream);
    std::vector<Row> rows;
    while (reader.HasMoreRows())
        rows.push_back(reader.GetRow());
    EXPECT_EQ(rows, (std::vector<Row>{{"id", "name"}, {"1", "Doe, Jane"}}));
    mem.Close(&h);
}
