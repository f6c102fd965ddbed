#include "KestEngine/Base/Misc/KestTinyXml.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <new>

namespace
{
// What TinyXML's own file loading does before it parses: CR LF and lone CR become LF. The
// bytes the text no longer fills are zeroed, as the padding is: TinyXML may step past the
// terminator, and must find zeros there, not what the text held before. Answers the new length.
size_t NormaliseLineEnds(char* text, size_t length)
{
    size_t out = 0;
    for (size_t in = 0; in < length; ++in)
    {
        char c = text[in];
        if (c == '\r')
        {
            if (in + 1 < length && text[in + 1] == '\n')
                ++in;
            c = '\n';
        }
        text[out++] = c;
    }
    std::memset(text + out, 0, length - out + 1);
    return out;
}

const char kTooDeepText[] = "Elements nest deeper than the XML reader allows";

// How TinyXML 2.6.2 reads a text, step for step, with a count of open elements in place of its
// recursion. Every position is an index; a byte at or past the length reads as zero (the
// padding). Where TinyXML's parse would fail, the scan ends (kStop): TinyXML goes no deeper.
class NestingScan
{
public:
    NestingScan(const char* text, size_t length) : m_Text(reinterpret_cast<const unsigned char*>(text)), m_Length(length)
    {
    }

    int Run();

private:
    static constexpr size_t kStop = ~size_t(0);

    unsigned char At(size_t i) const { return i < m_Length ? m_Text[i] : 0; }

    // TinyXML's character classes (the C library's, with every byte from 127 up a letter).
    static bool IsSpace(unsigned char c) { return std::isspace(c) || c == '\n' || c == '\r'; }
    static bool IsAlpha(unsigned char c) { return c < 127 ? std::isalpha(c) != 0 : true; }
    static bool IsAlphaNum(unsigned char c) { return c < 127 ? std::isalnum(c) != 0 : true; }
    static bool IsNameChar(unsigned char c) { return IsAlphaNum(c) || c == '_' || c == '-' || c == '.' || c == ':'; }
    static int Lower(unsigned char c) { return c < 128 ? std::tolower(c) : c; }

    bool Equals(size_t p, const char* tag) const;
    bool EqualsIgnoringCase(size_t p, const char* tag) const;
    size_t SkipSpace(size_t p) const;
    size_t ReadName(size_t p) const;
    size_t Char(size_t p, bool keepValue);
    size_t Entity(size_t p, bool keepValue);
    size_t QuotedText(size_t p, unsigned char quote, bool keepValue);
    size_t Attribute(size_t p, bool keepValue);
    size_t Declaration(size_t p);
    size_t Text(size_t p);
    size_t OpenElement(size_t p);
    size_t EndTag(size_t p);
    void Keep(unsigned char c);

    const unsigned char* m_Text;
    size_t m_Length;
    bool m_bUtf8 = false;
    bool m_bEncodingKnown = false;
    int m_Depth = 0;
    int m_Deepest = 0;
    // Where the name of every open element starts and how long it is, for its end tag.
    size_t m_NameStart[kKestXmlMostNesting];
    size_t m_NameLength[kKestXmlMostNesting];
    // Where the last ';' search ended (a ';' or a zero), for entities: TinyXML looks for the
    // next ';' from every "&#", and the scan must stay linear.
    size_t m_SemicolonFrom = 0;
    size_t m_SemicolonAt = 0;
    bool m_bSemicolonKnown = false;
    // The first bytes of the value of a declaration's "encoding" attribute, as TinyXML keeps them.
    unsigned char m_Value[5] = {};
    size_t m_ValueLength = 0;
};

bool NestingScan::Equals(size_t p, const char* tag) const
{
    for (; *tag; ++p, ++tag)
        if (At(p) == 0 || At(p) != static_cast<unsigned char>(*tag))
            return false;
    return true;
}

bool NestingScan::EqualsIgnoringCase(size_t p, const char* tag) const
{
    for (; *tag; ++p, ++tag)
        if (At(p) == 0 || Lower(At(p)) != Lower(static_cast<unsigned char>(*tag)))
            return false;
    return true;
}

size_t NestingScan::SkipSpace(size_t p) const
{
    while (At(p))
    {
        // Once the text is UTF-8, TinyXML steps over byte order marks and the two
        // non-characters U+FFFE and U+FFFF as if they were blanks.
        if (m_bUtf8 && At(p) == 0xEF &&
            ((At(p + 1) == 0xBB && At(p + 2) == 0xBF) || (At(p + 1) == 0xBF && (At(p + 2) == 0xBE || At(p + 2) == 0xBF))))
        {
            p += 3;
            continue;
        }
        if (!IsSpace(At(p)))
            break;
        ++p;
    }
    return p;
}

size_t NestingScan::ReadName(size_t p) const
{
    if (!(IsAlpha(At(p)) || At(p) == '_'))
        return kStop;
    while (At(p) && IsNameChar(At(p)))
        ++p;
    return p;
}

void NestingScan::Keep(unsigned char c)
{
    if (m_ValueLength < sizeof(m_Value))
        m_Value[m_ValueLength] = c;
    ++m_ValueLength;
}

size_t NestingScan::Char(size_t p, bool keepValue)
{
    // TinyXML's lead byte table: 0xC2-0xDF two bytes, 0xE0-0xEF three, 0xF0-0xF4 four; the
    // bytes of the sequence are taken whatever they are, a quote, a '<' or a zero.
    const unsigned char c = At(p);
    size_t length = 1;
    if (m_bUtf8)
        length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    if (length > 1)
        return p + length;
    if (c == '&')
        return Entity(p, keepValue);
    if (keepValue)
        Keep(c);
    return p + 1;
}

size_t NestingScan::Entity(size_t p, bool keepValue)
{
    if (At(p + 1) == '#' && At(p + 2))
    {
        // A character reference runs to the next ';' anywhere further on (TinyXML's strchr),
        // and only the characters between that ';' and the nearest 'x' (or '#') before it
        // must be digits: whatever lies before them, quotes and '<' included, is stepped over.
        const bool hex = At(p + 2) == 'x';
        const size_t from = hex ? p + 3 : p + 2;
        if (hex && !At(p + 3))
            return kStop;
        if (!m_bSemicolonKnown || from < m_SemicolonFrom || from > m_SemicolonAt)
        {
            size_t q = from;
            while (At(q) && At(q) != ';')
                ++q;
            m_SemicolonFrom = from;
            m_SemicolonAt = q;
            m_bSemicolonKnown = true;
        }
        const size_t semicolon = m_SemicolonAt;
        if (At(semicolon) != ';')
            return kStop;
        unsigned long ucs = 0;
        unsigned mult = 1;
        for (size_t q = semicolon - 1; At(q) != (hex ? 'x' : '#'); --q)
        {
            const unsigned char c = At(q);
            unsigned digit = 0;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return kStop;
            ucs += mult * digit;
            mult *= hex ? 16 : 10;
        }
        // Read before the encoding is known, a reference gives one byte (its low one).
        if (keepValue)
            Keep(static_cast<unsigned char>(ucs));
        return semicolon + 1;
    }
    static const struct
    {
        const char* text;
        char value;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kEntities)
        if (Equals(p, entity.text))
        {
            if (keepValue)
                Keep(static_cast<unsigned char>(entity.value));
            return p + std::strlen(entity.text);
        }
    // An '&' that starts no entity is dropped from the value.
    return p + 1;
}

size_t NestingScan::QuotedText(size_t p, unsigned char quote, bool keepValue)
{
    while (At(p) && At(p) != quote)
    {
        p = Char(p, keepValue);
        if (p == kStop)
            return kStop;
    }
    // TinyXML gives up on a value the text ends in, or that ends the text.
    if (!At(p) || !At(p + 1))
        return kStop;
    return p + 1;
}

size_t NestingScan::Attribute(size_t p, bool keepValue)
{
    p = SkipSpace(p);
    if (!At(p))
        return kStop;
    p = ReadName(p);
    if (p == kStop || !At(p))
        return kStop;
    p = SkipSpace(p);
    if (At(p) != '=')
        return kStop;
    p = SkipSpace(p + 1);
    if (!At(p))
        return kStop;
    if (At(p) == '\'' || At(p) == '"')
        return QuotedText(p + 1, At(p), keepValue);
    // An unquoted value runs to a blank, a '/' or a '>'; a quote in it is an error.
    while (At(p) && !IsSpace(At(p)) && At(p) != '/' && At(p) != '>')
    {
        if (At(p) == '\'' || At(p) == '"')
            return kStop;
        if (keepValue)
            Keep(At(p));
        ++p;
    }
    return p;
}

size_t NestingScan::Declaration(size_t p)
{
    p += 5;  // "<?xml"
    while (At(p))
    {
        if (At(p) == '>')
            return p + 1;
        p = SkipSpace(p);
        if (EqualsIgnoringCase(p, "version") || EqualsIgnoringCase(p, "standalone"))
            p = Attribute(p, false);
        else if (EqualsIgnoringCase(p, "encoding"))
        {
            m_ValueLength = 0;
            p = Attribute(p, !m_bEncodingKnown);
        }
        else
        {
            while (At(p) && At(p) != '>' && !IsSpace(At(p)))
                ++p;
        }
        if (p == kStop)
            return kStop;
    }
    return kStop;
}

size_t NestingScan::Text(size_t p)
{
    while (At(p) && At(p) != '<')
    {
        if (IsSpace(At(p)))
            ++p;
        else if ((p = Char(p, false)) == kStop)
            return kStop;
    }
    // Text the document ends in, or that a last '<' ends, ends the parse.
    if (!At(p) || !At(p + 1))
        return kStop;
    return p;
}

size_t NestingScan::OpenElement(size_t p)
{
    // TinyXML goes down a level for the element before it reads its name.
    if (m_Depth + 1 > m_Deepest)
        m_Deepest = m_Depth + 1;
    if (m_Depth >= kKestXmlMostNesting)
        return kStop;
    const size_t name = SkipSpace(p + 1);
    p = ReadName(name);
    if (p == kStop || !At(p))
        return kStop;
    m_NameStart[m_Depth] = name;
    m_NameLength[m_Depth] = p - name;
    ++m_Depth;
    while (At(p))
    {
        p = SkipSpace(p);
        if (!At(p))
            return kStop;
        if (At(p) == '/')
        {
            if (At(p + 1) != '>')
                return kStop;
            --m_Depth;
            return p + 2;
        }
        if (At(p) == '>')
            return p + 1;  // the element's content follows
        p = Attribute(p, false);
        if (p == kStop || !At(p))
            return kStop;
    }
    return kStop;
}

size_t NestingScan::EndTag(size_t p)
{
    // TinyXML wants "</" and the name of the element it is in, then blanks and '>'.
    const size_t start = m_NameStart[m_Depth - 1];
    const size_t length = m_NameLength[m_Depth - 1];
    p += 2;
    for (size_t i = 0; i < length; ++i)
        if (At(p + i) == 0 || At(p + i) != At(start + i))
            return kStop;
    p = SkipSpace(p + length);
    if (At(p) != '>')
        return kStop;
    --m_Depth;
    return p + 1;
}

int NestingScan::Run()
{
    if (At(0) == 0xEF && At(1) == 0xBB && At(2) == 0xBF)
        m_bUtf8 = m_bEncodingKnown = true;
    size_t p = SkipSpace(0);
    while (p != kStop && At(p))
    {
        if (At(p) != '<')
        {
            // Outside every element TinyXML stops at anything but markup; inside one it is text.
            if (m_Depth == 0)
                break;
            p = Text(p);
        }
        else if (m_Depth > 0 && At(p + 1) == '/')
            p = EndTag(p);
        else if (EqualsIgnoringCase(p, "<?xml"))
        {
            const bool setsEncoding = m_Depth == 0 && !m_bEncodingKnown;
            m_ValueLength = 0;
            p = Declaration(p);
            if (setsEncoding)
            {
                // No encoding, or one that starts "UTF-8" or "UTF8" (any case), is UTF-8.
                const unsigned char* v = m_Value;
                const size_t n = m_ValueLength < sizeof(m_Value) ? m_ValueLength : sizeof(m_Value);
                auto starts = [&](const char* with) {
                    for (size_t i = 0; with[i]; ++i)
                        if (i >= n || v[i] == 0 || Lower(v[i]) != Lower(static_cast<unsigned char>(with[i])))
                            return false;
                    return true;
                };
                m_bUtf8 = n == 0 || v[0] == 0 || starts("utf-8") || starts("utf8");
                m_bEncodingKnown = true;
            }
        }
        else if (Equals(p, "<!--"))
        {
            p += 4;
            while (At(p) && !Equals(p, "-->"))
                ++p;
            if (At(p))
                p += 3;
        }
        else if (Equals(p, "<![CDATA["))
        {
            // Unterminated, or the last thing in the text, a CDATA section ends the parse.
            p += 9;
            while (At(p) && !Equals(p, "]]>"))
                ++p;
            p = At(p) && At(p + 3) ? p + 3 : kStop;
        }
        else if (!Equals(p, "<!") && (IsAlpha(At(p + 1)) || At(p + 1) == '_'))
        {
            p = OpenElement(p);
            if (m_Deepest > kKestXmlMostNesting)
                break;
        }
        else
        {
            // Anything else TinyXML keeps as an unknown node up to the first '>'.
            ++p;
            while (At(p) && At(p) != '>')
                ++p;
            if (At(p) == '>')
                ++p;
        }
        if (p != kStop)
            p = SkipSpace(p);
    }
    return m_Deepest;
}

bool Fail(TiXmlDocument* document, int error, std::string* errorText)
{
    document->SetError(error, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    if (errorText)
        *errorText = document->ErrorDesc();
    return false;
}
} // namespace

bool KestXmlParseText(TiXmlDocument* document, const char* text, size_t length, const char* name,
                      std::string* errorText)
{
    if (!document)
        return false;
    if (!text)
    {
        document->Clear();
        document->ClearError();
        return Fail(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, errorText);
    }
    char* buffer = new (std::nothrow) char[length + kKestXmlTextPadding];
    if (!buffer)
    {
        document->Clear();
        document->ClearError();
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);
    }
    if (length)
        std::memcpy(buffer, text, length);
    const bool parsed = KestXmlParseBuffer(document, buffer, length, errorText, name);
    delete[] buffer;
    return parsed;
}

bool KestXmlLoadFromHandle(TiXmlDocument* document, FileHandle handle, std::string* errorText, const char* name)
{
    if (!document)
        return false;
    document->Clear();
    document->ClearError();
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || handle == 0)
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);

    FileHandle h = handle;
    uint32_t size = fs->GetFileSize(&h);
    int32_t position = fs->Tell(&h);
    if (position > 0)
        size = uint32_t(position) >= size ? 0 : size - uint32_t(position);
    if (size == 0)
        return Fail(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, errorText);

    // Sizes come from files and archive directories: an impossible one must fail, not abort.
    char* buffer = new (std::nothrow) char[size_t(size) + kKestXmlTextPadding];
    if (!buffer)
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);
    size_t got = XmlFileRead(buffer, 1, size, handle);
    if (got != size)
    {
        delete[] buffer;
        return Fail(document, TiXmlBase::TIXML_ERROR_OPENING_FILE, errorText);
    }
    bool parsed = KestXmlParseBuffer(document, buffer, size, errorText, name);
    delete[] buffer;
    return parsed;
}

int KestXmlNestingDepth(const char* text, size_t length)
{
    if (!text)
        return 0;
    NestingScan scan(text, length);
    return scan.Run();
}

bool KestXmlRefusedAsTooDeep(const TiXmlDocument* document)
{
    return document && document->Error() && document->ErrorId() == TiXmlBase::TIXML_ERROR;
}

bool KestXmlParseBuffer(TiXmlDocument* document, char* buffer, size_t length, std::string* errorText,
                        const char* name)
{
    if (!document)
        return false;
    document->Clear();
    document->ClearError();
    if (!buffer)
        return Fail(document, TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, errorText);
    std::memset(buffer + length, 0, kKestXmlTextPadding);
    length = NormaliseLineEnds(buffer, length);
    // TinyXML recurses for every level: a text nested too deep would take the thread's whole stack.
    if (KestXmlNestsTooDeep(buffer, length))
    {
        if (name && name[0])
            KestLog(3, "ERROR: Failed to parse XML file %s: its elements nest deeper than %d levels", name,
                    kKestXmlMostNesting);
        else
            KestLog(3, "ERROR: Failed to parse XML text: its elements nest deeper than %d levels",
                    kKestXmlMostNesting);
        document->SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        if (errorText)
            *errorText = kTooDeepText;
        return false;
    }
    document->Parse(buffer, nullptr, TIXML_DEFAULT_ENCODING);
    if (document->Error())
    {
        if (errorText)
            *errorText = document->ErrorDesc();
        return false;
    }
    return true;
}

bool KestXmlLoadFile(TiXmlDocument* document, const char* name, FileLocation location)
{
    if (!document || !name)
    {
        LogError("ERROR: No XML document or file name given to load!");
        return false;
    }
    FileHandle handle = XmlFileOpen(name, "r", &location);
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s!", name);
        return false;
    }
    bool ok = KestXmlLoadFromHandle(document, handle, nullptr, name);
    XmlFileClose(handle);
    if (!ok)
        KestXmlLogParseFailure(name, document);
    return ok;
}

void KestXmlLogParseFailure(const char* name, const char* error, int row, int column)
{
    const char* file = name && name[0] ? name : "(unnamed)";
    if (row > 0 && column > 0)
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\" at line %d, column %d", file,
                error ? error : "", row, column);
    else if (row > 0)
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\" at line %d", file, error ? error : "", row);
    else
        KestLog(3, "ERROR: Failed to parse XML file %s with error \"%s\"", file, error ? error : "");
}

void KestXmlLogParseFailure(const char* name, const TiXmlDocument* document)
{
    if (KestXmlRefusedAsTooDeep(document))
        return;
    // An empty or unreadable text has no place in it to name.
    const bool placed = document && document->ErrorId() != TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY &&
                        document->ErrorId() != TiXmlBase::TIXML_ERROR_OPENING_FILE;
    if (document)
        KestXmlLogParseFailure(name, document->ErrorDesc(), placed ? document->ErrorRow() : 0, document->ErrorCol());
    else
        KestXmlLogParseFailure(name, "no document", 0, 0);
}

bool KestXmlSaveToHandle(const TiXmlDocument* document, FileHandle handle)
{
    if (!document || handle == 0)
        return false;
    TiXmlPrinter printer;
    document->Accept(&printer);
    size_t size = printer.Size();
    if (size == 0)
        return true;
    return XmlFileWrite(printer.CStr(), 1, size, handle) == size;
}

bool KestXmlSaveFile(const TiXmlDocument* document, const char* name, FileLocation location)
{
    if (!document || !name)
    {
        LogError("ERROR: No XML document or file name given to save!");
        return false;
    }
    FileHandle handle = XmlFileOpen(name, "w", &location);
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s for writing!", name);
        return false;
    }
    bool written = KestXmlSaveToHandle(document, handle);
    // Buffered data reaches the disk only at close, so a full disk may show only there.
    bool closed = XmlFileClose(handle) == 0;
    if (!written || !closed)
    {
        KestLog(3, "ERROR: Failed to write XML file %s!", name);
        return false;
    }
    return true;
}
