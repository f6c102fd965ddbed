/*
 * Splits delimited text into rows of string fields, reading through one stream interface from a
 * stdio file or an engine file handle. GetRow lets ReadSingleLine collect a line in m_Line and
 * picks a splitter by enclosure type. ReadSingleLine ends m_Line with the line terminator, and the
 * splitters rely on that when they take size() - 1 as the end. m_bMoreRows drops to 0 when the
 * input is used up. The line terminator and skip count must be set before Init, which already
 * skips lines with them.
 */
#include "KestEngine/Base/File/KestDelimitedText.h"

#include <cstdlib>

void CsvStdioStream::Rewind()
{
    if (m_File)
        std::rewind(m_File);
}

int32_t CsvStdioStream::Tell()
{
    return m_File ? int32_t(std::ftell(m_File)) : -1;
}

int CsvStdioStream::GetChar()
{
    if (!m_File)
        return -1;
    int c = std::fgetc(m_File);
    return c == EOF ? -1 : c;
}

int CsvStdioStream::Seek(int32_t offset, int origin)
{
    if (!m_File)
        return -1;
    // An origin other than 1 or 2 counts from the start.
    int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    return std::fseek(m_File, offset, whence);
}

size_t CsvStdioStream::Read(void* buffer, size_t elementSize, size_t count)
{
    return m_File ? std::fread(buffer, elementSize, count, m_File) : 0;
}

void CsvFileStream::Rewind()
{
    if (m_FileSystem)
        m_FileSystem->Seek(&m_Handle, 0, SeekFromStart);
}

int32_t CsvFileStream::Tell()
{
    return m_FileSystem ? m_FileSystem->Tell(&m_Handle) : -1;
}

int CsvFileStream::GetChar()
{
    if (!m_FileSystem)
        return -1;
    // Unsigned, so a 0xFF byte comes back as 255 and is not taken for the end mark -1.
    unsigned char c = 0;
    // Read rather than GetChar: archive members end before the archive does.
    return m_FileSystem->Read(&c, 1, 1, &m_Handle) == 1 ? int(c) : -1;
}

int CsvFileStream::Seek(int32_t offset, int origin)
{
    return m_FileSystem ? m_FileSystem->Seek(&m_Handle, offset, origin) : -1;
}

size_t CsvFileStream::Read(void* buffer, size_t elementSize, size_t count)
{
    return m_FileSystem ? m_FileSystem->Read(buffer, elementSize, count, &m_Handle) : 0;
}

CsvReader::CsvReader()
    : m_EnclosureChar(0),
      m_EscapeChar('\\'),
      m_FieldTerminator(','),
      m_LineTerminator('\n'),
      m_bEnclosureSet(0),
      m_bFieldTerminatorSet(1),
      m_bLineTerminatorSet(1),
      m_SkipLines(0),
      m_RecordCount(0),
      m_EnclosureType(CsvPlainFields),
      m_bMoreRows(0),
      m_Stream(&m_StdioStream)
{
}

CsvReader::~CsvReader() {}

// Reading starts at the stream's current position, not at its beginning. m_bMoreRows has to be set
// before SkipLines, whose loop stops when it is 0.
int CsvReader::Init(CsvStream* stream)
{
    m_Stream = stream ? stream : &m_StdioStream;
    m_bMoreRows = 1;
    // An empty stream has no rows at all, not one empty row.
    int32_t start = m_Stream->Tell();
    if (m_Stream->GetChar() == -1)
        m_bMoreRows = 0;
    else
        m_Stream->Seek(start, 0);
    SkipLines();
    m_RecordCount = 0;
    return 1;
}

// A zero character is ignored together with its type, so the type cannot be changed here without
// naming a character.
void CsvReader::SetEnclosedChar(char character, int32_t type)
{
    if (character == 0)
        return;
    m_EnclosureChar = character;
    m_bEnclosureSet = 1;
    m_EnclosureType = type;
}

void CsvReader::SetFieldTermChar(char character)
{
    if (character == 0)
        return;
    m_FieldTerminator = character;
    m_bFieldTerminatorSet = 1;
}

void CsvReader::SetLineTermChar(char character)
{
    if (character == 0)
        return;
    m_LineTerminator = character;
    m_bLineTerminatorSet = 1;
}

// Collects characters up to the line terminator and then appends m_LineTerminator itself, so "a,b"
// followed by CR LF is stored as "a,b\n" and m_Line is not empty afterwards. With a terminator
// other than '\n', a CR is ordinary data.
void CsvReader::ReadSingleLine()
{
    m_Line.clear();
    if (!m_bMoreRows)
    {
        // Past the end the stream is left alone: its owner may have closed it already, and
        // a stdio stream read after fclose reads freed memory (and may give it a buffer).
        m_Line.push_back(m_LineTerminator);
        return;
    }
    bool sawTerminator = false;
    for (;;)
    {
        int c = m_Stream->GetChar();
        if (c == -1)
        {
            m_bMoreRows = 0;
            break;
        }
        if (char(c) == m_LineTerminator)
        {
            sawTerminator = true;
            break;
        }
        if (c == '\r' && m_LineTerminator == '\n')
        {
            // Sheets saved on other systems end lines with CR LF or a lone CR.
            int32_t at = m_Stream->Tell();
            // Looks one character ahead: an LF belongs to this line end, and anything else is
            // given back by seeking, so the stream must be seekable.
            int next = m_Stream->GetChar();
            if (next == -1)
                m_bMoreRows = 0;
            else if (next != '\n')
                m_Stream->Seek(at, 0);
            sawTerminator = true;
            break;
        }
        m_Line.push_back(char(c));
    }
    // "a\nb\n" thus gives two rows, while an empty line between others still counts as a row.
    if (sawTerminator && m_bMoreRows)
    {
        // A file ending in a terminator has no further row.
        int32_t at = m_Stream->Tell();
        if (m_Stream->GetChar() == -1)
            m_bMoreRows = 0;
        else
            m_Stream->Seek(at, 0);
    }
    m_Line.push_back(m_LineTerminator);
}

// Enclosure characters have no meaning here. "a,,b" gives "a", "" and "b", and an empty line gives
// one empty field.
void CsvReader::SplitWithoutEnclosure(std::vector<std::string>& out) const
{
    size_t end = m_Line.size() - 1;  // the line terminator
    size_t start = 0;
    for (size_t i = 0; i < end; ++i)
    {
        if (m_Line[i] == m_FieldTerminator)
        {
            out.push_back(m_Line.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(m_Line.substr(start, end - start));
}

// Only text between pairs of enclosure characters becomes a field; what lies outside, field
// terminators included, is dropped. An enclosure character right after the escape character does
// not count, and both stay in the text.
void CsvReader::SplitWithEnclosure(std::vector<std::string>& out) const
{
    size_t end = m_Line.size() - 1;
    int count = 0;
    size_t open = 0;
    bool produced = false;
    for (size_t i = 0; i < end; ++i)
    {
        if (m_Line[i] != m_EnclosureChar)
            continue;
        if (i > 0 && m_Line[i - 1] == m_EscapeChar)
            continue;
        ++count;
        if (count == 1)
        {
            open = i;
        }
        else
        {
            out.push_back(m_Line.substr(open + 1, i - open - 1));
            produced = true;
            count = 0;
        }
    }
    // An enclosure left open takes the rest of the line as its field.
    if (count == 1)
    {
        out.push_back(m_Line.substr(open + 1, end - open - 1));
        produced = true;
    }
    if (!produced)
        out.push_back(m_Line);
}

// While enclosed is set, field terminators are plain text: "a,b",c gives a,b and c. An enclosure
// opens only at the start of a field, so x"y keeps its quote. Inside, a doubled enclosure
// character becomes one, while an escaped one keeps its escape character.
void CsvReader::SplitWithOptionalEnclosure(std::vector<std::string>& out) const
{
    size_t end = m_Line.size() - 1;
    bool quoting = m_bEnclosureSet != 0;
    std::string field;
    bool atFieldStart = true;
    bool enclosed = false;
    for (size_t i = 0; i < end; ++i)
    {
        char c = m_Line[i];
        if (enclosed)
        {
            if (c == m_EscapeChar && i + 1 < end && m_Line[i + 1] == m_EnclosureChar)
            {
                field.push_back(c);
                field.push_back(m_Line[++i]);
            }
            else if (c == m_EnclosureChar)
            {
                if (i + 1 < end && m_Line[i + 1] == m_EnclosureChar)
                {
                    field.push_back(c);
                    ++i;
                }
                else
                {
                    enclosed = false;
                }
            }
            else
            {
                field.push_back(c);
            }
            continue;
        }
        if (c == m_FieldTerminator)
        {
            out.push_back(field);
            field.clear();
            atFieldStart = true;
            continue;
        }
        if (atFieldStart && quoting && c == m_EnclosureChar)
        {
            enclosed = true;
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        field.push_back(c);
    }
    // Runs for each line, so "a," ends with an empty field and an empty line gives one.
    out.push_back(field);
}

// Follows the same state rules as SplitWithOptionalEnclosure without building fields. Change both
// together, or GetRow joins lines that the splitter regards as finished.
bool CsvReader::HasOpenEnclosure() const
{
    if (!m_bEnclosureSet)
        return false;
    size_t end = m_Line.size() - 1;
    bool atFieldStart = true;
    bool enclosed = false;
    for (size_t i = 0; i < end; ++i)
    {
        char c = m_Line[i];
        if (enclosed)
        {
            if (c == m_EscapeChar && i + 1 < end && m_Line[i + 1] == m_EnclosureChar)
                ++i;
            else if (c == m_EnclosureChar)
            {
                if (i + 1 < end && m_Line[i + 1] == m_EnclosureChar)
                    ++i;
                else
                    enclosed = false;
            }
            continue;
        }
        if (c == m_FieldTerminator)
            atFieldStart = true;
        else if (atFieldStart && c == m_EnclosureChar)
        {
            enclosed = true;
            atFieldStart = false;
        }
        else
            atFieldStart = false;
    }
    return enclosed;
}

// After the last row it still answers with a single field and raises m_RecordCount, so the
// result's size does not show the end.
std::vector<std::string> CsvReader::GetRow()
{
    std::vector<std::string> fields;
    ReadSingleLine();
    if (m_EnclosureType == CsvPlainFields)
    {
        SplitWithoutEnclosure(fields);
    }
    else if (m_EnclosureType == CsvEnclosedFields)
    {
        SplitWithEnclosure(fields);
    }
    else
    {
        // An enclosed field may hold line breaks: keep reading until it closes.
        while (m_bMoreRows && HasOpenEnclosure())
        {
            // ReadSingleLine clears m_Line, so the part read so far is saved and put back in
            // front. Its line terminator stays and becomes the line break inside the field. An
            // enclosure that does not close takes in the rest of the input.
            std::string head = m_Line;
            ReadSingleLine();
            m_Line.insert(0, head);
        }
        SplitWithOptionalEnclosure(fields);
    }
    m_Line.clear();
    ++m_RecordCount;
    return fields;
}

// Counts lines as read, without regard to enclosures, so a header field holding a line break takes
// two. A negative count works like its positive value.
void CsvReader::SkipLines()
{
    int32_t n = std::abs(m_SkipLines);
    for (int32_t i = 0; i < n && m_bMoreRows; ++i)
        ReadSingleLine();
    m_Line.clear();
    m_RecordCount = 0;
}
