/*
 * Saves a tree of KestNode objects as XML and reads it back, both through the same visitor calls
 * that a node's VisitProperties makes. The writer builds a TiXmlDocument in memory: Open or
 * OpenInMemory starts it, each Visit call sets an attribute on the current element or descends
 * into a child, and Close or CloseInto turns the finished tree into bytes. The reader parses the
 * whole document first, then answers the visits by name from stacks that hold one level per open
 * element. Text that is unread, odd or out of range is collected as a problem and does not stop
 * the read; a parse failure, wrong root or wrong version does.
 */
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"

#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <tinyxml.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// [SECTION] Writer
// [SECTION] Reader

namespace
{
// Size of the stack buffers for names without their spaces, so a stripped name is cut after 255
// characters.
enum { NameBytes = 256 };

// The element and attribute that hold a child whose name cannot be a tag.
const char kKeptNameElement[] = "Node";
// Writer and reader must agree on this pair: the writer hides an unusable name here and the reader
// files the element under it again.
const char kKeptNameAttribute[] = "ElementName";

// Printing a null pointer with "%s" is undefined, so a visible placeholder stands in for it.
const char* TextOrNull(const char* text)
{
    return text ? text : "(null)";
}

// Whether the reader can take the text as an element's name: a letter, '_' or a byte of a
// UTF-8 sequence first, then those, digits, '-', '.' or ':'.
bool IsReadableElementName(const char* name)
{
    // The cctype functions are undefined for negative values, so the bytes are widened as
    // unsigned. An empty name fails here as well, since its first byte is the NUL.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (!(std::isalpha(first) || first == '_' || first >= 0x80))
        return false;
    for (const char* p = name + 1; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80))
            return false;
    }
    return true;
}

// Whether the text is whole UTF-8: every sequence of the right length, no stray continuation byte.
bool IsUtf8Text(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        // Leads 0xC0 and 0xC1 could only start overlong forms and those above 0xF4 would pass
        // U+10FFFF, so they fall through to the refusal, as does a continuation byte met where a
        // lead is due.
        const unsigned char lead = *p++;
        int follow = 0;
        if (lead < 0x80)
            continue;
        if (lead >= 0xC2 && lead <= 0xDF)
            follow = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            follow = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            follow = 3;
        else
            return false;
        // A sequence cut short by the end of the text stops here before p can pass the NUL: for
        // 0xC3 followed by NUL, 0x00 & 0xC0 is 0, not 0x80, and the text is refused.
        for (int i = 0; i < follow; ++i, ++p)
            if ((*p & 0xC0) != 0x80)
                return false;
    }
    return true;
}

// The text the writer prints for a number of that type ("%d", "%u", "%lld", "%llu", "%f").
template <class T>
std::string WrittenNumber(T value)
{
    // Enough for the longest float: -FLT_MAX under "%f" takes 47 characters, namely a sign, 39
    // digits, the point and 6 decimals.
    char text[64];
    if constexpr (std::is_floating_point<T>::value)
        std::snprintf(text, sizeof(text), "%f", double(value));
    else if constexpr (std::is_signed<T>::value)
        std::snprintf(text, sizeof(text), "%lld", (long long)value);
    else
        std::snprintf(text, sizeof(text), "%llu", (unsigned long long)value);
    return text;
}

// A number as the C conversions take it: the leading digits, wrapped to the type.
template <class T>
T LenientNumber(const char* text)
{
    // Types below 32 bits go through int and are then narrowed, so "300" read as uint8_t becomes
    // 44. Text without leading digits gives 0.
    if constexpr (std::is_floating_point<T>::value)
        return T(std::atof(text));
    else if constexpr (sizeof(T) < 4)
        return T(std::atoi(text));
    else if constexpr (std::is_same<T, int32_t>::value)
        return int32_t(std::atoi(text));
    else if constexpr (std::is_same<T, uint32_t>::value)
        return uint32_t(std::strtoul(text, nullptr, 10));
    else if constexpr (std::is_signed<T>::value)
        return T(std::strtoll(text, nullptr, 10));
    else
        return T(std::strtoull(text, nullptr, 10));
}

// Seconds as written: converted in double precision, then narrowed to float.
float TicksToSecondsFloat(int64_t ticks)
{
    // At 100 nanoseconds per tick, for example, 15000000 ticks give 1.5 seconds. Float keeps about
    // seven significant digits, so long times lose their finest ticks.
    return float(double(ticks) * GetEngineNanosecondsPerTick() / 1000000000.0);
}

// Ticks from seconds read back; text such as "inf" or "1e30" must not overflow the conversion.
int64_t SecondsToTicks(float seconds)
{
    // The inverse of TicksToSecondsFloat, worked in double so that the large product does not lose
    // more than the float already did.
    double ticks = double(seconds) * 1000000000.0 / GetEngineNanosecondsPerTick();
    // NaN compares false with both limits below and would reach the integer conversion, which is
    // undefined for it.
    if (std::isnan(ticks))
        return 0;
    // The constant is 2^63 as a double, one more than INT64_MAX, so equality must already
    // saturate. On the negative side -2^63 is INT64_MIN itself.
    if (ticks >= 9.2233720368547758e18)
        return INT64_MAX;
    if (ticks <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(ticks);
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Writer
// ---------------------------------------------------------------------------

DescriptiveXmlWriter::DescriptiveXmlWriter()
    : m_Handle(0), m_bInMemory(false), m_CurrentElement(nullptr), m_Document(new TiXmlDocument()),
      m_bStripSpaces(false)
{
    m_Value[0] = 0;
}

// A file still open is written out here, though its result is lost to the caller. A document begun
// in memory and not fetched with CloseInto is dropped.
DescriptiveXmlWriter::~DescriptiveXmlWriter()
{
    if (m_Handle)
        Close();
    delete m_Document;
}

// Starts a document bound to a file. Nothing is written until Close, so the file stays without
// content while nodes are being visited. Without a file system or a name the writer keeps its
// present state.
bool DescriptiveXmlWriter::Open(const char* fileName, FileLocation location)
{
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs || !fileName)
        return false;
    // A second Open would otherwise leave the first file open and give the document two roots.
    if (m_Handle)
        Close();
    // The handle is stored only once the open succeeded. After a failure a previously open file is
    // already written and closed, and m_Handle is 0.
    FileHandle handle = fs->Open(fileName, OpenModeWrite, location, 1);
    if (!handle)
        return false;
    m_Handle = handle;
    m_bInMemory = false;
    m_FileName = fileName;
    StartDocument();
    return true;
}

// Starts a document that only CloseInto can deliver. A file that is still open is finished first,
// because StartDocument would wipe its tree.
void DescriptiveXmlWriter::OpenInMemory()
{
    if (m_Handle)
        Close();
    m_bInMemory = true;
    m_FileName.clear();
    StartDocument();
}

// Clear deletes the old elements, so m_CurrentElement must be pointed at the new root before the
// next visit. LinkEndChild passes ownership of the root to the document.
void DescriptiveXmlWriter::StartDocument()
{
    m_Document->Clear();
    TiXmlElement* root = new TiXmlElement(KEST_DESCRIPTIVE_XML_ROOT);
    root->SetAttribute("Version", "1");
    m_Document->LinkEndChild(root);
    m_CurrentElement = root;
}

// Ends an in-memory document and puts its text into out. The vector is emptied even when false is
// answered because no in-memory document is open, so old bytes cannot be taken for a result.
bool DescriptiveXmlWriter::CloseInto(std::vector<uint8_t>& out)
{
    out.clear();
    if (!m_bInMemory)
        return false;
    // The same bytes Close writes into a file.
    TiXmlPrinter printer;
    // The printer owns the text that CStr points to, so the bytes are copied into out before the
    // document is cleared.
    m_Document->Accept(&printer);
    out.assign(printer.CStr(), printer.CStr() + printer.Size());
    m_bInMemory = false;
    // Clear frees the element this points to; as null it makes later visits do nothing until a new
    // document is started.
    m_CurrentElement = nullptr;
    m_Document->Clear();
    return true;
}

// Prints the tree into the file and ends the document. Answers false with no file open, which
// includes an in-memory document, and in that case leaves the document as it is.
bool DescriptiveXmlWriter::Close()
{
    if (!m_Handle)
        return false;
    // The handle is closed even after a failed write, so it is not leaked; the two results are
    // judged together once the state has been reset.
    bool written = KestXmlSaveToHandle(m_Document, m_Handle);
    // Buffered bytes reach the disk only at close: a full disk may show only there.
    bool closed = XmlFileClose(m_Handle) == 0;
    m_Handle = 0;
    m_CurrentElement = nullptr;
    m_Document->Clear();
    if (!written || !closed)
    {
        KestLog(3, "ERROR: Failed to write XML file %s!", m_FileName.c_str());
        return false;
    }
    return true;
}

// Copies the text without its ' ' characters, so "Max Speed" becomes "MaxSpeed"; tabs and other
// white space stay. A null text counts as empty. Answers false if there is no buffer or the text
// had to be cut, and a cut text is still terminated.
bool DescriptiveXmlWriter::StripSpaces(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return false;
    size_t length = 0;
    bool fits = true;
    for (const char* p = text ? text : ""; *p; ++p)
    {
        if (*p == ' ')
            continue;
        // One byte is kept back for the NUL: a size of 4 takes three characters. Spaces are
        // skipped before this test, so trailing ones do not count as text that did not fit.
        if (length + 1 >= size)
        {
            fits = false;
            break;
        }
        out[length++] = *p;
    }
    out[length] = 0;
    return fits;
}

// Leaves the text in m_Value, which every value visit shares, so SetValueAttribute must follow
// before the next value is formatted. Text longer than the buffer is cut.
void DescriptiveXmlWriter::FormatValue(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(m_Value, sizeof(m_Value), format, args);
    va_end(args);
}

// Puts the text last left by FormatValue onto the current element. Without an open document the
// value is dropped silently.
void DescriptiveXmlWriter::SetValueAttribute(const char* name)
{
    if (!m_CurrentElement)
        return;
    // Declared outside the block because name points into it until SetAttribute has been called.
    char stripped[NameBytes];
    if (m_bStripSpaces && name)
    {
        StripSpaces(stripped, sizeof(stripped), name);
        name = stripped;
    }
    // An attribute without a name cannot be read back and would make the whole file unreadable.
    if (!name || !name[0])
    {
        LogError("ERROR: Property without a name skipped when writing descriptive XML file!");
        return;
    }
    // TinyXML keeps one attribute per name: a second property whose name is equal, perhaps only
    // after stripping, replaces the value of the first.
    m_CurrentElement->SetAttribute(name, m_Value);
}

// Times are stored as seconds with six decimals, so 1.5 seconds is written as "1.500000" and
// anything under half a microsecond as zero.
void DescriptiveXmlWriter::WriteTime(const char* name, int64_t ticks)
{
    FormatValue("%f", double(TicksToSecondsFloat(ticks)));
    SetValueAttribute(name);
}

// A null text is written as "(null)", while VisitString below writes a null string as an empty
// value.
void DescriptiveXmlWriter::VisitCString(const TypeId*, const char* name, const char*, char* value)
{
    FormatValue("%s", TextOrNull(value));
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitString(const TypeId*, const char* name, const char*, KestString* value)
{
    FormatValue("%s", value ? value->CStr() : "");
    SetValueAttribute(name);
}

// Writes the exact words the reader accepts without reporting a problem. A null pointer counts as
// false.
void DescriptiveXmlWriter::VisitBool(const TypeId*, const char* name, const char*, bool* value, bool, bool)
{
    FormatValue("%s", value && *value ? "true" : "false");
    SetValueAttribute(name);
}

// The number visits ignore the default and the range: the value is written as it is, even outside
// its range, and a null pointer is written as 0.
void DescriptiveXmlWriter::VisitInt8(const TypeId*, const char* name, const char*, int8_t* value, int8_t, int8_t,
                                     int8_t, int8_t)
{
    FormatValue("%d", value ? int(*value) : 0);
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitUInt8(const TypeId*, const char* name, const char*, uint8_t* value, uint8_t,
                                      uint8_t, uint8_t, uint8_t)
{
    FormatValue("%u", value ? unsigned(*value) : 0u);
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitInt32(const TypeId*, const char* name, const char*, int32_t* value, int32_t,
                                      int32_t, int32_t, int32_t)
{
    FormatValue("%d", value ? int(*value) : 0);
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitUInt32(const TypeId*, const char* name, const char*, uint32_t* value, uint32_t,
                                       uint32_t, uint32_t, uint32_t)
{
    FormatValue("%u", value ? unsigned(*value) : 0u);
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitInt64(const TypeId*, const char* name, const char*, int64_t* value, int64_t,
                                      int64_t, int64_t, int64_t)
{
    FormatValue("%lld", value ? (long long)*value : 0LL);
    SetValueAttribute(name);
}

void DescriptiveXmlWriter::VisitUInt64(const TypeId*, const char* name, const char*, uint64_t* value, uint64_t,
                                       uint64_t, uint64_t, uint64_t)
{
    FormatValue("%llu", value ? (unsigned long long)*value : 0ULL);
    SetValueAttribute(name);
}

// Six decimals are fixed, so small values lose digits: 0.0000001 is written as "0.000000" and
// reads back as 0.
void DescriptiveXmlWriter::VisitFloat(const TypeId*, const char* name, const char*, float* value, float, float,
                                      float, float)
{
    FormatValue("%f", value ? double(*value) : 0.0);
    SetValueAttribute(name);
}

// Editable and read-only byte counts share one written form, a plain decimal number of bytes.
void DescriptiveXmlWriter::VisitByteCount(const TypeId* id, const char* name, const char* description,
                                          uint64_t* value, uint64_t, uint64_t, uint64_t, uint64_t)
{
    VisitReadOnlyByteCount(id, name, description, value);
}

void DescriptiveXmlWriter::VisitTime(const TypeId* id, const char* name, const char* description, int64_t* value,
                                     int64_t, int64_t, int64_t)
{
    VisitReadOnlyTime(id, name, description, value);
}

// Writes a child as a new element under the current one and lets the node fill it through further
// visits, which may come back here for its own children. A null node writes nothing.
void DescriptiveXmlWriter::VisitChildNode(const char* elementName, KestNode* node)
{
    char stripped[NameBytes];
    if (m_bStripSpaces && elementName)
    {
        StripSpaces(stripped, sizeof(stripped), elementName);
        elementName = stripped;
    }
    if (!node)
        return;
    if (!m_CurrentElement)
    {
        KestLog(3, "ERROR: No open descriptive XML file to write node %s into!", TextOrNull(elementName));
        return;
    }
    // A child whose name is not an XML name ("", "Texture Manager", "defs/./Dummy.xml : 628")
    // would make the whole file unreadable as a tag: it is written as a "Node" element that keeps
    // its name in "ElementName", and the reader files it under that name again.
    const char* name = elementName ? elementName : "";
    // Judged after stripping: with m_bStripSpaces set, "Texture Manager" has become
    // "TextureManager" and can serve as the tag itself.
    const bool bReadable = IsReadableElementName(name);

    TiXmlElement* parent = m_CurrentElement;
    TiXmlElement* element = new TiXmlElement(bReadable ? name : kKeptNameElement);
    // The parent owns the element from here on, so nothing has to be deleted when the visit ends.
    parent->LinkEndChild(element);
    m_CurrentElement = element;

    // "Name" holds the text found for the node's type code, or the child's own name if none is
    // found. The reader does not use it to match elements.
    const char* typeName = KestStringRef::FindString(node->GetType()->code);
    element->SetAttribute("Name", typeName ? typeName : name);
    if (!bReadable)
        element->SetAttribute(kKeptNameAttribute, name);

    // The node's visits write into m_CurrentElement, so it had to be switched to the new element
    // first.
    node->VisitProperties(this);
    // Without this the parent's remaining properties and its next children would land inside this
    // child.
    m_CurrentElement = parent;
}

// The cast is sound because the writer's VisitCString only reads the text.
void DescriptiveXmlWriter::VisitReadOnlyCString(const TypeId* id, const char* name, const char* description,
                                                const char* value)
{
    VisitCString(id, name, description, const_cast<char*>(value));
}

void DescriptiveXmlWriter::VisitReadOnlyTime(const TypeId*, const char* name, const char*, const int64_t* value)
{
    WriteTime(name, value ? *value : 0);
}

void DescriptiveXmlWriter::VisitReadOnlyByteCount(const TypeId*, const char* name, const char*,
                                                  const uint64_t* value)
{
    FormatValue("%llu", value ? (unsigned long long)*value : 0ULL);
    SetValueAttribute(name);
}

// ---------------------------------------------------------------------------
// [SECTION] Reader
// ---------------------------------------------------------------------------

DescriptiveXmlReader::DescriptiveXmlReader() : m_ProblemsLeftOut(0), m_bCheckDeclaredRanges(false), m_Handle(0) {}

DescriptiveXmlReader::~DescriptiveXmlReader() {}

// Opens the file, reads it into root and closes it again whether or not the read worked. True
// means the document was accepted, not that it was free of problems.
bool DescriptiveXmlReader::ReadFile(const char* fileName, FileLocation location, KestNode* root)
{
    KestFileSystem* fs = GetMainFileSystem();
    FileHandle handle = (fs && fileName) ? fs->Open(fileName, OpenModeRead, location, 1) : 0;
    if (!handle)
    {
        KestLog(3, "ERROR: Failed to open XML file %s!", TextOrNull(fileName));
        return false;
    }
    // A file that opened but cannot be read says why, with its name, as it fails.
    m_FileName = fileName;
    // Set by ReadFromHandle when it has already logged the failure under the file's name, which
    // keeps the message below from repeating it.
    m_bFailureNamed = false;
    const bool ok = ReadFromHandle(handle, root);
    m_FileName = nullptr;
    // ReadFromHandle leaves the handle open, so closing it is up to whoever opened it.
    fs->Close(&handle);
    if (!ok && !m_bFailureNamed)
        KestLog(3, "ERROR: Failed to read XML file %s!", TextOrNull(fileName));
    return ok;
}

// Reads from a handle the caller keeps and must close. The problems of an earlier read are dropped
// first, so they can only be looked at until the next read starts.
bool DescriptiveXmlReader::ReadFromHandle(FileHandle handle, KestNode* root)
{
    m_Problems.clear();
    m_ProblemsLeftOut = 0;
    m_Path.clear();
    if (handle == 0)
    {
        LogError("ERROR: Invalid file handle when attempting to read XML file!");
        return false;
    }
    m_Handle = handle;

    TiXmlDocument document;
    std::string error;
    if (!KestXmlLoadFromHandle(&document, handle, &error, m_FileName))
    {
        // m_FileName is set only while ReadFile is running; a direct caller gets the parser's
        // message without a name.
        if (m_FileName)
        {
            KestXmlLogParseFailure(m_FileName, &document);
            m_bFailureNamed = true;
        }
        else if (!KestXmlRefusedAsTooDeep(&document))  // logged as it was refused
            KestLog(3, "ERROR: Failed to parse XML file with error \"%s\"", error.c_str());
        return false;
    }
    return ReadDocument(document, root);
}

// Reads a document from memory, with the same rules as a file. The quiet flag silences the
// messages about a bad text, but problems are still collected.
bool DescriptiveXmlReader::ReadFromText(const char* text, size_t length, KestNode* root, bool quiet)
{
    m_Problems.clear();
    m_ProblemsLeftOut = 0;
    m_Path.clear();
    m_Handle = 0;
    if (!text)
        return false;
    TiXmlDocument document;
    std::string error;
    // A text nested too deep is logged as it is refused, quiet or not: it is never a file the
    // game wrote.
    if (!KestXmlParseText(&document, text, length, nullptr, &error))
    {
        if (!quiet && !KestXmlRefusedAsTooDeep(&document))
            KestLog(3, "ERROR: Failed to parse XML text with error \"%s\"", error.c_str());
        return false;
    }
    // Held only for this one read, so that a later read from a handle logs its failures again.
    m_bQuiet = quiet;
    const bool read = ReadDocument(document, root);
    m_bQuiet = false;
    return read;
}

// Checks the root tag and version before any node is touched, so a refused document leaves root
// unchanged. A valid root without child elements answers true and changes nothing either.
bool DescriptiveXmlReader::ReadDocument(const TiXmlDocument& document, KestNode* root)
{
    const TiXmlElement* rootElement = document.RootElement();
    if (!rootElement)
    {
        if (!m_bQuiet)
            LogError("ERROR: Failed to retrieve root element of XML file!");
        return false;
    }
    if (std::strcmp(rootElement->Value(), KEST_DESCRIPTIVE_XML_ROOT) != 0)
    {
        if (!m_bQuiet)
            LogError("ERROR: Invalid root node in XML file!");
        return false;
    }
    int version = 0;
    // A missing version, one that is not a number and any number but 1 are all refused alike.
    if (rootElement->QueryIntAttribute("Version", &version) != TIXML_SUCCESS || version != 1)
    {
        if (!m_bQuiet)
            LogError("ERROR: Incompatible XML file version in file!");
        return false;
    }

    // Only the first element under the root is the node; its tag is not looked at.
    const TiXmlElement* first = rootElement->FirstChildElement();
    if (first)
    {
        // A made-up top level files the first element under the empty name, whatever its tag, so
        // that the ordinary VisitChildNode can find it and no separate path for the root node is
        // needed.
        ChildElements top;
        ChildEntry entry = {false, first};
        top[std::string()].entries.push_back(entry);
        m_ChildStack.push_back(std::move(top));
        VisitChildNode("", root);
        m_ChildStack.pop_back();
        // Whatever follows the node under the root was not read either.
        for (const TiXmlElement* other = first->NextSiblingElement(); other; other = other->NextSiblingElement())
            AddProblem(std::string("element <") + other->Value() + "> after the first one was not read");
    }
    return true;
}

// Looks up an attribute of the innermost open element and marks it as read, which keeps
// ReportUnread from listing it. Null means it is absent. The pointer belongs to the stack level
// and ends when that element is left.
const char* DescriptiveXmlReader::Find(const char* name)
{
    if (m_AttributeStack.empty() || !name)
        return nullptr;
    AttributeValues& values = m_AttributeStack.back();
    AttributeValues::iterator found = values.find(name);
    if (found == values.end())
        return nullptr;
    found->second.read = true;
    return found->second.text.c_str();
}

void DescriptiveXmlReader::AddProblem(const std::string& text)
{
    // A garbage file may hold a million misnamed elements: the first ones tell enough.
    static const size_t kMostProblems = 40;
    if (m_Problems.size() >= kMostProblems)
    {
        ++m_ProblemsLeftOut;
        m_Problems.back() = "... and " + std::to_string(m_ProblemsLeftOut) + " more";
        return;
    }
    // The problem is prefixed with the open tags from the outside in, as in "<Engine><Timer>:
    // attribute ...". At the top level there is no prefix.
    std::string path;
    for (const std::string& tag : m_Path)
        path += "<" + tag + ">";
    m_Problems.push_back(path.empty() ? text : path + ": " + text);
}

// Lists what the node left behind in its element. It relies on the stacks still having that
// element on top, so it runs after VisitProperties and before the pops.
void DescriptiveXmlReader::ReportUnread()
{
    if (m_AttributeStack.empty() || m_ChildStack.empty())
        return;
    // The two skipped attributes are the writer's own additions, which no property asks for.
    for (const AttributeValues::value_type& attribute : m_AttributeStack.back())
        if (!attribute.second.read && attribute.first != "Name" && attribute.first != kKeptNameAttribute)
            AddProblem("attribute " + attribute.first + "=\"" + attribute.second.text + "\" was not read");
    // The key is the name an element was filed under, so a kept name is shown in place of "Node".
    for (const ChildElements::value_type& children : m_ChildStack.back())
        for (const ChildEntry& entry : children.second.entries)
            if (!entry.used)
                AddProblem("element <" + children.first + "> was not read");
}

// Shared by all number visits. A missing attribute gives the default, while outside an element the
// value is left alone. With m_bCheckDeclaredRanges the checked number is stored; without it the
// lenient conversion is, and the check only supplies problems.
template <class T>
void DescriptiveXmlReader::ReadNumber(const char* name, T* value, T defaultValue, T minimum, T maximum)
{
    if (!value || !IsInsideElement())
        return;
    const char* text = Find(name);
    if (!text)
    {
        *value = defaultValue;
        return;
    }
    // A minimum above the maximum stands for no range, which is also why the call below passes 1
    // and 0 to switch the limits off.
    const bool ranged = m_bCheckDeclaredRanges && minimum <= maximum;
    T read = defaultValue;
    std::string problem;
    CheckedNumber result =
        ReadCheckedNumber<T>(text, ranged ? minimum : T(1), ranged ? maximum : T(0), &read, &problem);
    // A float property's default may lie outside its range on purpose (FLT_MAX for "no limit"):
    // it is read as it was written.
    T whole = defaultValue;
    // With a range of 0 to 100 and a default of FLT_MAX, a saved default would come back clamped.
    // It is read again without limits and accepted if it equals the default exactly.
    if (result == kNumberClamped && ranged && std::is_floating_point<T>::value &&
        ReadCheckedNumber<T>(text, &whole) == kNumberRead && whole == defaultValue)
    {
        read = whole;
        result = kNumberRead;
    }
    // A player's file holds its numbers as the writer prints them: any other text of the same
    // number ("0x10", "+5", "1e3", " 7") is a changed byte, not the number that was saved.
    if (result == kNumberRead && m_bCheckDeclaredRanges && WrittenNumber(read) != text)
    {
        result = kNumberRefused;
        problem = std::string("\"") + text + "\" is not written as the game writes a number";
    }
    // A clamped or refused number is reported here and the read goes on, so one bad attribute does
    // not cost the rest of the node.
    if (result != kNumberRead)
        AddProblem(std::string(name) + " " + problem);
    // Files the game ships keep the conversions they were made for; the problems are told all the same.
    *value = m_bCheckDeclaredRanges ? read : LenientNumber<T>(text);
}

// The call carries no buffer size, so nothing is copied into the text. Find is not called either,
// so the attribute is listed as not read.
void DescriptiveXmlReader::VisitCString(const TypeId*, const char*, const char*, char*) {}

// There is no default to fall back on: a missing attribute keeps the string's present text. Text
// that is not UTF-8 is reported but still assigned.
void DescriptiveXmlReader::VisitString(const TypeId*, const char* name, const char*, KestString* value)
{
    const char* text = Find(name);
    if (!text || !value)
        return;
    if (!IsUtf8Text(text))
        AddProblem(std::string(name) + " \"" + text + "\" is not UTF-8 text");
    value->Assign(text);
}

// Only the first letter decides: "TRUE" gives true and "1" gives false, both with a problem. A
// missing attribute gives the default without one.
void DescriptiveXmlReader::VisitBool(const TypeId*, const char* name, const char*, bool* value, bool defaultValue,
                                     bool)
{
    if (!value || !IsInsideElement())
        return;
    const char* text = Find(name);
    *value = text ? (text[0] == 't' || text[0] == 'T') : defaultValue;
    if (text && std::strcmp(text, "true") != 0 && std::strcmp(text, "false") != 0 && std::strcmp(text, "True") != 0 &&
        std::strcmp(text, "False") != 0)
        AddProblem(std::string(name) + " \"" + text + "\" is neither true nor false; " +
                   (*value ? "true" : "false") + " is used");
}

void DescriptiveXmlReader::VisitInt8(const TypeId*, const char* name, const char*, int8_t* value,
                                     int8_t defaultValue, int8_t minimum, int8_t maximum, int8_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitUInt8(const TypeId*, const char* name, const char*, uint8_t* value,
                                      uint8_t defaultValue, uint8_t minimum, uint8_t maximum, uint8_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitInt32(const TypeId*, const char* name, const char*, int32_t* value,
                                      int32_t defaultValue, int32_t minimum, int32_t maximum, int32_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitUInt32(const TypeId*, const char* name, const char*, uint32_t* value,
                                       uint32_t defaultValue, uint32_t minimum, uint32_t maximum, uint32_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitInt64(const TypeId*, const char* name, const char*, int64_t* value,
                                      int64_t defaultValue, int64_t minimum, int64_t maximum, int64_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitUInt64(const TypeId*, const char* name, const char*, uint64_t* value,
                                       uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitFloat(const TypeId*, const char* name, const char*, float* value,
                                      float defaultValue, float minimum, float maximum, float)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

void DescriptiveXmlReader::VisitByteCount(const TypeId*, const char* name, const char*, uint64_t* value,
                                          uint64_t defaultValue, uint64_t minimum, uint64_t maximum, uint64_t)
{
    ReadNumber(name, value, defaultValue, minimum, maximum);
}

// Reads seconds and stores ticks. The declared limits are not applied here, and SecondsToTicks
// saturates values too large for the tick count.
void DescriptiveXmlReader::VisitTime(const TypeId*, const char* name, const char*, int64_t* value,
                                     int64_t defaultValue, int64_t, int64_t)
{
    if (!value || !IsInsideElement())
        return;
    const char* text = Find(name);
    if (!text)
    {
        *value = defaultValue;
        return;
    }
    // Seconds are read as float because the writer narrowed them to float before printing;
    // comparing the printed texts works only at the same precision.
    float seconds = 0.0f;
    std::string problem;
    const CheckedNumber result = ReadCheckedNumber<float>(text, &seconds, &problem);
    if (result == kNumberRead && m_bCheckDeclaredRanges && WrittenNumber(seconds) != text)
        AddProblem(std::string(name) + " \"" + text + "\" is not written as the game writes a time");
    if (result != kNumberRead)
        AddProblem(std::string(name) + " " + problem);
    // Three outcomes: without range checks any text is converted leniently; with them a number
    // that could be read is converted, and a refused text leaves the value as it was.
    if (!m_bCheckDeclaredRanges)
        *value = SecondsToTicks(LenientNumber<float>(text));
    else if (result != kNumberRefused)
        *value = SecondsToTicks(seconds);
}

// Finds the next unused element of that name, opens it as a new level and lets the node pick its
// properties from it. If none is left, the node keeps its present values and no problem is
// recorded.
void DescriptiveXmlReader::VisitChildNode(const char* elementName, KestNode* node)
{
    if (!node || m_ChildStack.empty())
        return;
    ChildElements& children = m_ChildStack.back();
    ChildElements::iterator found = children.find(elementName ? elementName : "");
    if (found == children.end())
        return;
    // The children of a name are taken in order: the first untaken one is the next.
    ChildList& list = found->second;
    // With two elements named "Item", the first two visits for "Item" take them in file order and
    // a third returns here.
    if (list.firstUntaken >= list.entries.size())
        return;
    ChildEntry& entry = list.entries[list.firstUntaken++];
    entry.used = true;
    // Taken out now because the references above point into m_ChildStack, and pushing a new level
    // further down may move its contents.
    const TiXmlElement* element = entry.element;

    AttributeValues attributes;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
    {
        AttributeEntry value = {a->Value(), false};
        attributes[a->Name()] = value;
    }
    ChildElements grandChildren;
    for (const TiXmlElement* c = element->FirstChildElement(); c; c = c->NextSiblingElement())
    {
        const char* name = c->Value();
        // An element tagged "Node" without the attribute is an ordinary child of that name and is
        // filed under "Node".
        const char* kept = std::strcmp(name, kKeptNameElement) == 0 ? c->Attribute(kKeptNameAttribute) : nullptr;
        ChildEntry entry = {false, c};
        grandChildren[kept ? kept : name].entries.push_back(entry);
    }
    // The three stacks grow and shrink together, one level per open element; Find, ReportUnread
    // and AddProblem all rely on their tops belonging to the same element.
    m_AttributeStack.push_back(std::move(attributes));
    m_ChildStack.push_back(std::move(grandChildren));
    m_Path.push_back(element->Value());

    node->VisitProperties(this);
    // Must come before the pops, while the read and used marks of this element are still at hand.
    ReportUnread();

    m_Path.pop_back();
    m_ChildStack.pop_back();
    m_AttributeStack.pop_back();
}

// Read-only values come as const pointers, so there is nothing to store into. The writer does
// print them, and as Find is not called, their attributes count as unread.
void DescriptiveXmlReader::VisitReadOnlyCString(const TypeId*, const char*, const char*, const char*) {}

void DescriptiveXmlReader::VisitReadOnlyTime(const TypeId*, const char*, const char*, const int64_t*) {}

void DescriptiveXmlReader::VisitReadOnlyByteCount(const TypeId*, const char*, const char*, const uint64_t*) {}
