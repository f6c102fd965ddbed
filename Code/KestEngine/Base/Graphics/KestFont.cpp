#include "KestEngine/Base/Graphics/KestFont.h"

#include "KestEngine/Base/File/KestFileSystem.h"   // Required for: reading ".fnt" files
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: CreateFont, CreateTexture, texture overrides
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"  // Required for: the icons of SetTextKeepingSprite, SetTextWithIcon
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"   // Required for: frame sizes
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestString.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

const char* const kBuiltInTahoma = "Fonts//Tahoma14.fnt";
const char* const kBuiltInAgentOrange = "Fonts//AgentOrange.fnt";
const char* const kBuiltInAgentOrangeOutline = "Fonts//AgentOrange_00_Outline.png";
const char* const kOutlineSuffix = "_Outline.png";

/// Fonts are drawn from their coverage as alpha, smoothly scaled.
const int kFontTextureFilter = 2;  // Trilinear
const int kFontTextureFormat = 1;  // AlphaTexture

/// Most "NumPrintCommands" a node file may ask for; more is a damaged file.
const int32_t kMaxPrintCommandsFromData = 1024;

bool IsBuiltInFontName(const char* name)
{
    return std::strcmp(name, kBuiltInTahoma) == 0 || std::strcmp(name, kBuiltInAgentOrange) == 0;
}

// ---------------------------------------------------------------------------
// The text form of BMFont descriptions, turned into the XML form's document
// ---------------------------------------------------------------------------

/// Reads "key=value" pairs (values optionally in double quotes) from one line into the element.
void AddTextAttributes(pugi::xml_node element, const char* p, const char* end)
{
    while (p < end)
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r'))
            ++p;
        const char* keyStart = p;
        while (p < end && *p != '=' && *p != ' ' && *p != '\t' && *p != '\r')
            ++p;
        std::string key(keyStart, size_t(p - keyStart));
        if (p >= end || *p != '=')
            continue;  // a word without a value: nothing to store
        ++p;
        std::string value;
        if (p < end && *p == '"')
        {
            ++p;
            const char* valueStart = p;
            while (p < end && *p != '"')
                ++p;
            value.assign(valueStart, size_t(p - valueStart));
            if (p < end)
                ++p;
        }
        else
        {
            const char* valueStart = p;
            while (p < end && *p != ' ' && *p != '\t' && *p != '\r')
                ++p;
            value.assign(valueStart, size_t(p - valueStart));
        }
        if (!key.empty() && !element.attribute(key.c_str()))
            element.append_attribute(key.c_str()).set_value(value.c_str());
    }
}

/// Builds the XML form's element tree from the text form: "info" and "common" under "font",
/// "page" under "pages", "char" under "chars", "kerning" under "kernings".
void ConvertTextForm(const char* text, size_t size, pugi::xml_document& document)
{
    pugi::xml_node font = document.append_child("font");
    pugi::xml_node pages, chars, kernings;
    const char* p = text;
    const char* end = text + size;
    while (p < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const char* q = p;
        while (q < lineEnd && (*q == ' ' || *q == '\t'))
            ++q;
        const char* tagStart = q;
        while (q < lineEnd && *q != ' ' && *q != '\t' && *q != '\r')
            ++q;
        std::string tag(tagStart, size_t(q - tagStart));
        pugi::xml_node element;
        if (tag == "info" || tag == "common")
            element = font.append_child(tag.c_str());
        else if (tag == "page")
        {
            if (!pages)
                pages = font.append_child("pages");
            element = pages.append_child("page");
        }
        else if (tag == "chars")
        {
            if (!chars)
                chars = font.append_child("chars");
            element = chars;
        }
        else if (tag == "char")
        {
            if (!chars)
                chars = font.append_child("chars");
            element = chars.append_child("char");
        }
        else if (tag == "kernings")
        {
            if (!kernings)
                kernings = font.append_child("kernings");
            element = kernings;
        }
        else if (tag == "kerning")
        {
            if (!kernings)
                kernings = font.append_child("kernings");
            element = kernings.append_child("kerning");
        }
        if (element)
            AddTextAttributes(element, q, lineEnd);
        p = lineEnd + 1;
    }
}

/// True when the description is in the XML form (its first character after a byte-order
/// mark and blanks is '<').
bool IsXmlForm(const char* text, size_t size)
{
    size_t i = 0;
    if (size >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF)
        i = 3;
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return i < size && text[i] == '<';
}

/// The attribute read with atoi; false (logged) when the element lacks it.
bool RequireInt(pugi::xml_node element, const char* name, int32_t& out)
{
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
    {
        KestLog(3, "ERROR: Font description: \"%s\" has no \"%s\"!", element.name(), name);
        return false;
    }
    out = int32_t(std::atoi(attribute.value()));
    return true;
}

bool FailFont(const char* what)
{
    KestLog(3, "ERROR: Font description: %s!", what);
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// KestFontInfo
// ---------------------------------------------------------------------------

KestFontInfo::KestFontInfo()
{
    Reset();
}

void KestFontInfo::Reset()
{
    scale = 1.0f;
    invScale = 1.0f;
    face[0] = '\0';
    size = bold = italic = unicode = smooth = aa = outline = stretchH = 0;
    for (int i = 0; i < 4; ++i)
        padding[i] = 0;
    spacing[0] = spacing[1] = 0;
    lineHeight = base = scaleW = scaleH = pages = packed = 0;
    alphaChnl = redChnl = greenChnl = blueChnl = 0;
    pageFile[0] = '\0';
    glyphCount = 0;
    glyphs.clear();
    for (int i = 0; i < kCharCodes; ++i)
        charIndex[i] = 0;
    hasKerning = 0;
    kerningRows.clear();
    kerningFirst = 0;
    kerningLast = 0;
    hasOutline = 0;
}

int KestFontInfo::GetKerning(int first, int second) const
{
    if (!hasKerning || first < kerningFirst || first > kerningLast || second < 0 || second >= kCharCodes)
        return 0;
    const size_t row = size_t(first - kerningFirst);
    if (row >= kerningRows.size())
        return 0;
    return kerningRows[row][size_t(second)];
}

const FontGlyph* KestFontInfo::FindGlyph(int code) const
{
    if (code < 0 || code >= kCharCodes)
        return nullptr;
    const int index = charIndex[code];
    if (index < 0 || size_t(index) >= glyphs.size())
        return nullptr;
    return &glyphs[size_t(index)];
}

// ---------------------------------------------------------------------------
// Reading fonts
// ---------------------------------------------------------------------------

int SplitPath(const char* path, char* drive, size_t driveSize, char* directory, size_t directorySize, char* name,
              size_t nameSize, char* extension, size_t extensionSize)
{
    char* parts[4] = {drive, directory, name, extension};
    const size_t sizes[4] = {driveSize, directorySize, nameSize, extensionSize};
    bool usable = path != nullptr;
    for (int i = 0; i < 4; ++i)
    {
        if ((parts[i] == nullptr) != (sizes[i] == 0))
            usable = false;
    }
    // Every part the caller gave a buffer for starts empty, so a refusal leaves them empty.
    for (int i = 0; i < 4; ++i)
    {
        if (parts[i] && sizes[i] > 0)
            parts[i][0] = '\0';
    }
    if (!usable)
        return -1;

    const size_t length = std::strlen(path);
    size_t driveLength = 0;
    if (length >= 9 && std::memchr(path, '\0', 8) == nullptr && path[8] == ':')
        driveLength = 9;
    size_t directoryEnd = driveLength;  // one past the last separator
    for (size_t i = driveLength; i < length; ++i)
    {
        if (path[i] == '/' || path[i] == '\\')
            directoryEnd = i + 1;
    }
    size_t extensionStart = length;
    for (size_t i = length; i > directoryEnd; --i)
    {
        if (path[i - 1] == '.')
        {
            extensionStart = i - 1;
            break;
        }
    }
    const size_t starts[4] = {0, driveLength, directoryEnd, extensionStart};
    const size_t ends[4] = {driveLength, directoryEnd, extensionStart, length};
    for (int i = 0; i < 4; ++i)
    {
        const size_t partLength = ends[i] - starts[i];
        if (parts[i] && partLength >= sizes[i])
        {
            for (int j = 0; j < 4; ++j)
            {
                if (parts[j] && sizes[j] > 0)
                    parts[j][0] = '\0';
            }
            return -1;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        if (!parts[i])
            continue;
        const size_t partLength = ends[i] - starts[i];
        std::memcpy(parts[i], path + starts[i], partLength);
        parts[i][partLength] = '\0';
    }
    return 0;
}

bool ParseFontDescription(const char* text, size_t size, const char* directory, KestFontInfo& info)
{
    info.Reset();
    if (!text || size == 0)
        return FailFont("the file is empty");

    pugi::xml_document document;
    if (IsXmlForm(text, size))
    {
        if (!document.load_buffer(text, size, pugi::parse_default, pugi::encoding_auto))
            return FailFont("the XML does not parse");
    }
    else
    {
        ConvertTextForm(text, size, document);
    }

    pugi::xml_node font = document.child("font");
    pugi::xml_node infoNode = font.child("info");
    if (!font || !infoNode)
        return FailFont("no \"font\" element with an \"info\"");
    pugi::xml_attribute face = infoNode.attribute("face");
    if (!face)
        return FailFont("\"info\" has no \"face\"");
    std::snprintf(info.face, sizeof(info.face), "%s", face.value());
    if (!RequireInt(infoNode, "size", info.size) || !RequireInt(infoNode, "bold", info.bold) ||
        !RequireInt(infoNode, "italic", info.italic) || !RequireInt(infoNode, "unicode", info.unicode) ||
        !RequireInt(infoNode, "stretchH", info.stretchH) || !RequireInt(infoNode, "smooth", info.smooth) ||
        !RequireInt(infoNode, "aa", info.aa))
        return false;
    std::sscanf(infoNode.attribute("padding").as_string(), "%d,%d,%d,%d", &info.padding[0], &info.padding[1],
                &info.padding[2], &info.padding[3]);
    std::sscanf(infoNode.attribute("spacing").as_string(), "%d,%d", &info.spacing[0], &info.spacing[1]);
    if (!RequireInt(infoNode, "outline", info.outline))
        return false;

    pugi::xml_node common = font.child("common");
    if (!common)
        return FailFont("no \"common\" element");
    if (!RequireInt(common, "lineHeight", info.lineHeight) || !RequireInt(common, "base", info.base) ||
        !RequireInt(common, "scaleW", info.scaleW) || !RequireInt(common, "scaleH", info.scaleH) ||
        !RequireInt(common, "pages", info.pages))
        return false;
    if (info.pages > 1)
        return FailFont("more than one page");
    if (!RequireInt(common, "packed", info.packed) || !RequireInt(common, "alphaChnl", info.alphaChnl) ||
        !RequireInt(common, "redChnl", info.redChnl) || !RequireInt(common, "greenChnl", info.greenChnl) ||
        !RequireInt(common, "blueChnl", info.blueChnl))
        return false;

    pugi::xml_attribute pageFile = font.child("pages").child("page").attribute("file");
    if (!pageFile)
        return FailFont("no \"page\" with a \"file\"");
    // A page path that does not fit would name another file.
    const int written = std::snprintf(info.pageFile, sizeof(info.pageFile), "%s%s", directory ? directory : "",
                                      pageFile.value());
    if (written < 0 || size_t(written) >= sizeof(info.pageFile))
    {
        info.pageFile[0] = '\0';
        return FailFont("the page path is too long");
    }

    pugi::xml_node chars = font.child("chars");
    int32_t count = 0;
    if (!RequireInt(chars, "count", count))
        return false;
    pugi::xml_node glyphNode = chars.child("char");
    if (!glyphNode)
        return FailFont("no \"char\" element");
    if (count > 0)
    {
        // Reserved up to what the file holds: a count larger than the entries fails below.
        size_t present = 0;
        for (pugi::xml_node n = glyphNode; n && present < size_t(count); n = n.next_sibling("char"))
            ++present;
        info.glyphs.reserve(present);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!glyphNode)
            return FailFont("fewer \"char\" elements than \"count\"");
        FontGlyph glyph;
        if (!RequireInt(glyphNode, "id", glyph.id) || !RequireInt(glyphNode, "x", glyph.x) ||
            !RequireInt(glyphNode, "y", glyph.y) || !RequireInt(glyphNode, "width", glyph.width) ||
            !RequireInt(glyphNode, "height", glyph.height) || !RequireInt(glyphNode, "xoffset", glyph.xoffset) ||
            !RequireInt(glyphNode, "yoffset", glyph.yoffset) || !RequireInt(glyphNode, "xadvance", glyph.xadvance) ||
            !RequireInt(glyphNode, "page", glyph.page) || !RequireInt(glyphNode, "chnl", glyph.chnl))
            return false;
        info.glyphs.push_back(glyph);
        glyphNode = glyphNode.next_sibling("char");
    }
    info.glyphCount = int32_t(info.glyphs.size());

    for (int i = 0; i < KestFontInfo::kCharCodes; ++i)
        info.charIndex[i] = -1;
    for (size_t i = 0; i < info.glyphs.size(); ++i)
    {
        const int32_t id = info.glyphs[i].id;
        if (id >= 0 && id < KestFontInfo::kCharCodes)
            info.charIndex[id] = int32_t(i);
    }

    // Kerning: the rows cover the smallest to the largest first character of all pairs,
    // whatever order the file lists them in. Only first characters 0..255 can ever be
    // looked up, so pairs outside that range neither widen the table nor get stored.
    info.hasKerning = 0;
    pugi::xml_node kernings = font.child("kernings");
    pugi::xml_node firstPair = kernings.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; });
    if (firstPair)
    {
        info.hasKerning = 1;
        int32_t lowest = KestFontInfo::kCharCodes;
        int32_t highest = -1;
        for (pugi::xml_node pair = firstPair; pair; pair = pair.next_sibling())
        {
            if (pair.type() != pugi::node_element)
                continue;
            int32_t first = 0, second = 0, amount = 0;
            if (!RequireInt(pair, "first", first) || !RequireInt(pair, "second", second) ||
                !RequireInt(pair, "amount", amount))
                return false;
            if (first >= 0 && first < KestFontInfo::kCharCodes)
            {
                lowest = std::min(lowest, first);
                highest = std::max(highest, first);
            }
        }
        if (highest >= lowest)
        {
            info.kerningFirst = lowest;
            info.kerningLast = highest;
            info.kerningRows.assign(size_t(highest - lowest + 1),
                                    std::vector<int32_t>(size_t(KestFontInfo::kCharCodes), 0));
        }
        else
        {
            // Nothing can be looked up: an empty range.
            info.kerningFirst = 0;
            info.kerningLast = -1;
        }
        for (pugi::xml_node pair = firstPair; pair; pair = pair.next_sibling())
        {
            if (pair.type() != pugi::node_element)
                continue;
            const int32_t first = int32_t(std::atoi(pair.attribute("first").value()));
            const int32_t second = int32_t(std::atoi(pair.attribute("second").value()));
            if (first < info.kerningFirst || first > info.kerningLast || second < 0 ||
                second >= KestFontInfo::kCharCodes)
                continue;
            info.kerningRows[size_t(first - info.kerningFirst)][size_t(second)] =
                int32_t(std::atoi(pair.attribute("amount").value()));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// KestFontResource
// ---------------------------------------------------------------------------

KestFontResource::KestFontResource() : m_MemoryUsage(0), m_DefaultRenderLayer(0), m_DefaultSortPriority(0) {}

KestFontResource::~KestFontResource()
{
    // The textures go before the font's info and handle list.
    m_PageTexture.Stop();
    m_OutlineTexture.Stop();
}

int KestFontResource::GetLoadState()
{
    KestTextureHandle* textures[2] = {&m_OutlineTexture, &m_PageTexture};
    return CombineTextureLoadStates(KestResourceBase::GetLoadState(), textures, 2);
}

int KestFontResource::Bind(ResourceContainer* handle, const char* tag)
{
    if (!KestResourceBase::Bind(handle, tag))
        return 0;
    handle->SetRenderLayer(m_DefaultRenderLayer);
    handle->SetSortPriority(m_DefaultSortPriority);
    if (handle->IsRenderNode())
        static_cast<RenderNode*>(handle)->SetRenderObject(GetRenderObject());
    return 1;
}

int KestFontResource::OnVerticesChanged(KestFontHandleBase* handle, int index)
{
    (void)handle;
    (void)index;
    return 1;
}

RefCounted* KestFontResource::CreateInstance(ResourceContainer* handle)
{
    (void)handle;
    return nullptr;
}

bool KestFontResource::CreateTextures(const char* tag, const char* name, bool builtIn)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        LogError("ERROR: No graphics system to create font textures!");
        return false;
    }
    graphics->SetForcedTextureFilter(kFontTextureFilter);
    graphics->SetForcedTextureFormat(kFontTextureFormat);

    bool pageCreated = false;
    if (builtIn)
    {
        const uint8_t* data = nullptr;
        size_t size = 0;
        if (FindBuiltInFontFile(m_Info.pageFile, &data, &size))
            pageCreated = graphics->CreateTextureFromMemory(tag, data, size, &m_PageTexture) == 1;
        if (pageCreated && std::strcmp(name, kBuiltInAgentOrange) == 0 &&
            FindBuiltInFontFile(kBuiltInAgentOrangeOutline, &data, &size) &&
            graphics->CreateTextureFromMemory(tag, data, size, &m_OutlineTexture) == 1)
            m_Info.hasOutline = 1;
    }
    else
    {
        pageCreated = graphics->CreateTexture(tag, m_Info.pageFile, &m_PageTexture) == 1;
        const char* dot = std::strrchr(m_Info.pageFile, '.');
        if (pageCreated && dot)
        {
            char outlineName[KestFontInfo::kTextBytes];
            const int stem = int(dot - m_Info.pageFile);
            const int written =
                std::snprintf(outlineName, sizeof(outlineName), "%.*s%s", stem, m_Info.pageFile, kOutlineSuffix);
            // An outline name that would be cut names no outline: the font draws without one.
            if (written > 0 && size_t(written) < sizeof(outlineName) &&
                graphics->CreateTexture(tag, outlineName, &m_OutlineTexture) == 1)
                m_Info.hasOutline = 1;
        }
    }

    graphics->SetForcedTextureFilter(-1);
    graphics->SetForcedTextureFormat(-1);
    if (!pageCreated)
        KestLog(3, "ERROR: Font %s: its page texture %s could not be created!", name, m_Info.pageFile);
    return pageCreated;
}

int KestFontResource::Load(const char* tag, const char* name, int mode)
{
    (void)mode;
    if (!name || name[0] == '\0')
        return 0;
    const bool builtIn = IsBuiltInFontName(name);

    KestFileBuffer fileBytes;
    const char* text = nullptr;
    size_t size = 0;
    if (builtIn)
    {
        const uint8_t* data = nullptr;
        if (!FindBuiltInFontFile(name, &data, &size))
            return 0;
        text = reinterpret_cast<const char*>(data);
    }
    else
    {
        KestFileSystem* files = GetMainFileSystem();
        FileHandle file = files ? files->Open(name, OpenModeRead, FileLocationBundle, 1) : 0;
        if (file == 0)
        {
            KestLog(3, "ERROR: Font file %s could not be opened!", name);
            return 0;
        }
        const bool read = fileBytes.ReadWholeFile(files, &file, name);
        files->Close(&file);
        if (!read)
            return 0;
        text = reinterpret_cast<const char*>(fileBytes.GetData());
        size = fileBytes.GetSize();
    }

    char drive[10];
    char directory[256];
    char baseName[256];
    char extension[10];
    if (SplitPath(name, drive, sizeof(drive), directory, sizeof(directory), baseName, sizeof(baseName), extension,
                  sizeof(extension)) != 0)
    {
        KestLog(3, "ERROR: Font name %s does not split into directory, name and extension!", name);
        return 0;
    }

    const bool parsed = ParseFontDescription(text, size, directory, m_Info);
    fileBytes.ReleaseData();
    if (!parsed)
        return 0;
    if (m_Info.scaleW <= 0)
    {
        KestLog(3, "ERROR: Font %s has no page width!", name);
        return 0;
    }
    if (!CreateTextures(tag, name, builtIn))
        return 0;

    const TextureInfo* page = m_PageTexture.GetTextureInfo();
    const int pageWidth = page ? page->Width : 0;
    if (pageWidth <= 0)
    {
        KestLog(3, "ERROR: Font %s has a page texture without a width!", name);
        return 0;
    }
    m_Info.scale = float(pageWidth) / float(m_Info.scaleW);
    m_Info.invScale = 1.0f / m_Info.scale;
    SetLoadState(kResourceLoadReady);
    return 1;
}

// ---------------------------------------------------------------------------
// Print commands
// ---------------------------------------------------------------------------

void TextPrintCommand::ResetSettings()
{
    length = 0;
    width = 0.0f;
    height = 0.0f;
    for (int i = 0; i < 4; ++i)
        colour[i] = 1.0f;
    outlineColour[0] = outlineColour[1] = outlineColour[2] = 0.0f;
    outlineColour[3] = 1.0f;
    alignH = kTextAlignLeft;
    alignV = kTextAlignBaseline;
    drawn = 1;
}

void ToColourBytes(uint8_t out[4], float r, float g, float b, float a)
{
    KestColour colour(r, g, b, a);
    ColourToRGBA8(out, colour);
}

// ---------------------------------------------------------------------------
// KestFontHandleBase: printing
// ---------------------------------------------------------------------------

namespace
{

const TypeId kAutoBoundsId('a', 'b', 'n', 'd');
const TypeId kNumPrintCommandsId('n', 't', 'x', 't');
const char* const kInvalidHandleMessage =
    "Attempt add print command to an invalid text handle! You must initialise a valid handle first!";

/// A command's position, colours and alignment in the form the printing operations take.
void CommandSettings(const TextPrintCommand& record, Vector3& position, uint8_t colour[4], uint8_t outline[4])
{
    position = Vector3(record.x, record.y, record.z);
    ToColourBytes(colour, record.colour[0], record.colour[1], record.colour[2], record.colour[3]);
    ToColourBytes(outline, record.outlineColour[0], record.outlineColour[1], record.outlineColour[2],
                  record.outlineColour[3]);
}

/// A code as layout reads it: a signed byte, where 0 and codes of 128 and above are 0.
int LayoutCode(char c)
{
    const int code = int(static_cast<signed char>(c));
    return code > 0 ? code : 0;
}

/// Font units x scale as a 16-bit vertex value, truncated toward zero and held to the range.
int16_t ToVertexValue(float value)
{
    if (!(value > -32768.0f))
        return value != value ? 0 : -32768;
    if (value >= 32767.0f)
        return 32767;
    return int16_t(value);
}

}  // namespace

KestFontHandleBase::KestFontHandleBase() : m_FontInfo(nullptr), m_NumPrintCommands(0), m_AutoBounds(1) {}

KestFontHandleBase::~KestFontHandleBase() {}

bool KestFontHandleBase::RegisterType()
{
    return RegisterSceneNodeType<KestFontHandle>();
}

int KestFontHandleBase::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "Failed to load font %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateFont(KEST_ALLOC_TAG, name, this);
}

const TextPrintCommand* KestFontHandleBase::GetPrintCommand(int index) const
{
    const TextStorage* storage = GetStorage();
    if (index < 0 || index >= storage->GetCommandCapacity())
        return nullptr;
    return &storage->GetRecords()[index];
}

void KestFontHandleBase::AddPrintCommand(const PrintSettings& settings, const char* format, va_list arguments)
{
    TextStorage* storage = GetStorage();
    TextPrintCommand* records = storage->GetRecords();
    char* buffer = storage->GetTextBuffer();
    const int capacity = storage->GetCommandCapacity();
    const int bytes = storage->GetCharCapacity();

    // A full list replaces its last command.
    if (m_NumPrintCommands >= capacity)
        m_NumPrintCommands = capacity - 1;
    const int index = m_NumPrintCommands;
    TextPrintCommand& record = records[index];
    record.text = index == 0 ? buffer : records[index - 1].text + records[index - 1].length;

    if (settings.bPosition)
    {
        record.x = settings.x;
        record.y = settings.y;
        record.z = settings.z;
    }
    if (settings.bColour)
    {
        for (int i = 0; i < 4; ++i)
            record.colour[i] = float(settings.colour[i]) / 255.0f;
    }
    if (settings.bOutline)
    {
        for (int i = 0; i < 4; ++i)
            record.outlineColour[i] = float(settings.outline[i]) / 255.0f;
    }
    if (settings.bAlign)
    {
        record.alignH = settings.alignH;
        record.alignV = settings.alignV;
    }

    const ptrdiff_t left = (buffer + bytes) - record.text;
    if (left <= 0)
        return;  // cannot happen: every text leaves room for its terminator
    std::vsnprintf(record.text, size_t(left), format ? format : "", arguments);

    if (GetState() == kSceneNodeStopped)
    {
        LogError(kInvalidHandleMessage);
        // The text of the command before stays terminated where it ends.
        record.text[0] = '\0';
        return;
    }

    const void* terminator = std::memchr(record.text, '\0', size_t(left));
    record.length = terminator ? int32_t(static_cast<const char*>(terminator) - record.text) : int32_t(left - 1);
    record.width = float(GetTextWidth(record.text, record.length));
    record.height = float(GetLineHeight());
    ++m_NumPrintCommands;

    BuildVertices(index);
    if (m_AutoBounds)
        UpdateAutoBounds();
}

void KestFontHandleBase::Print(const char* format, ...)
{
    PrintSettings settings = {};
    va_list arguments;
    va_start(arguments, format);
    AddPrintCommand(settings, format, arguments);
    va_end(arguments);
}

void KestFontHandleBase::PrintAt(float x, float y, float z, const char* format, ...)
{
    PrintSettings settings = {};
    settings.bPosition = true;
    settings.x = x;
    settings.y = y;
    settings.z = z;
    va_list arguments;
    va_start(arguments, format);
    AddPrintCommand(settings, format, arguments);
    va_end(arguments);
}

void KestFontHandleBase::Printf(const Vector3& position, const uint8_t colour[4], int alignH, int alignV,
                                const char* format, ...)
{
    PrintSettings settings = {};
    settings.bPosition = true;
    settings.x = position.x;
    settings.y = position.y;
    settings.z = position.z;
    settings.bColour = true;
    std::memcpy(settings.colour, colour, 4);
    settings.bAlign = true;
    settings.alignH = alignH;
    settings.alignV = alignV;
    va_list arguments;
    va_start(arguments, format);
    AddPrintCommand(settings, format, arguments);
    va_end(arguments);
}

void KestFontHandleBase::PrintfOutlined(const Vector3& position, const uint8_t colour[4],
                                        const uint8_t outlineColour[4], int alignH, int alignV, const char* format,
                                        ...)
{
    va_list arguments;
    va_start(arguments, format);
    PrintfV(position, colour, outlineColour, alignH, alignV, format, arguments);
    va_end(arguments);
}

void KestFontHandleBase::PrintfV(const Vector3& position, const uint8_t colour[4], const uint8_t outlineColour[4],
                                 int alignH, int alignV, const char* format, va_list arguments)
{
    PrintSettings settings = {};
    settings.bPosition = true;
    settings.x = position.x;
    settings.y = position.y;
    settings.z = position.z;
    settings.bColour = true;
    std::memcpy(settings.colour, colour, 4);
    settings.bOutline = true;
    std::memcpy(settings.outline, outlineColour, 4);
    settings.bAlign = true;
    settings.alignH = alignH;
    settings.alignV = alignV;
    AddPrintCommand(settings, format, arguments);
}

void KestFontHandleBase::ClearPrintCommands()
{
    TextStorage* storage = GetStorage();
    TextPrintCommand* records = storage->GetRecords();
    for (int i = 0; i < m_NumPrintCommands; ++i)
        records[i].ResetSettings();
    m_NumPrintCommands = 0;
    storage->GetTextBuffer()[0] = '\0';
}

void KestFontHandleBase::RemoveLastPrintCommand()
{
    if (m_NumPrintCommands <= 0)
        return;
    --m_NumPrintCommands;
    TextPrintCommand& record = GetStorage()->GetRecords()[m_NumPrintCommands];
    record.ResetSettings();
    if (record.text)
        record.text[0] = '\0';
}

// ---------------------------------------------------------------------------
// KestFontHandleBase: layout and measuring
// ---------------------------------------------------------------------------

float KestFontHandleBase::MeasureUnscaled(const char* text, int length) const
{
    const KestFontInfo* info = GetFontInfo();
    if (!info || !text)
        return 0.0f;
    float sum = 0.0f;
    int previous = -1;
    for (int k = 0; k < length; ++k)
    {
        const int code = LayoutCode(text[k]);
        const FontGlyph* glyph = info->FindGlyph(code);
        if (!glyph)
            glyph = info->FindGlyph(' ');
        if (glyph)
        {
            if (previous >= 0)
                sum += float(info->GetKerning(previous, code));
            sum += float(info->spacing[0]) + float(glyph->xadvance);
        }
        previous = code;
    }
    return sum;
}

int KestFontHandleBase::GetTextWidth(const char* text)
{
    return text ? GetTextWidth(text, int(std::strlen(text))) : 0;
}

int KestFontHandleBase::GetTextWidth(const char* text, int length)
{
    const KestFontInfo* info = GetFontInfo();
    if (!info)
        return 0;
    return int(MeasureUnscaled(text, length) * info->scale);
}

int KestFontHandleBase::GetLineHeight()
{
    const KestFontInfo* info = GetFontInfo();
    return info ? int(float(info->lineHeight) * info->scale) : 0;
}

void KestFontHandleBase::BuildVertices(int index)
{
    const KestFontInfo* info = GetFontInfo();
    TextStorage* storage = GetStorage();
    if (!info || index < 0 || index >= storage->GetCommandCapacity())
        return;
    const TextPrintCommand& record = storage->GetRecords()[index];
    if (record.length <= 0)
        return;
    const int offset = int(record.text - storage->GetTextBuffer());
    KestFontVertex* vertices = storage->GetVertices() + size_t(offset) * 4u;

    float h = 0.0f;
    if (record.alignH == kTextAlignRight)
        h = -record.width;
    else if (record.alignH == kTextAlignCentre)
        h = -record.width * 0.5f;
    float v = 0.0f;
    if (record.alignV == kTextAlignBottom)
        v = float(info->lineHeight);
    else if (record.alignV == kTextAlignBaseline)
        v = float(info->base);
    else if (record.alignV == kTextAlignHalfBase)
        v = float(info->base) * 0.5f;
    h *= info->invScale;
    v *= info->invScale;

    const float up = float(info->padding[0]);
    const float right = float(info->padding[1]);
    const float down = float(info->padding[2]);
    const float left = float(info->padding[3]);
    const float scaleW = float(info->scaleW);
    const float scaleH = info->scaleH != 0 ? float(info->scaleH) : 1.0f;
    int previous = -1;
    for (int k = 0; k < record.length; ++k)
    {
        const int code = LayoutCode(record.text[k]);
        const FontGlyph* glyph = info->FindGlyph(code);
        if (!glyph)
            glyph = info->FindGlyph(' ');
        if (!glyph)
        {
            previous = code;
            continue;
        }
        if (previous >= 0)
            h += float(info->GetKerning(previous, code));
        previous = code;

        const float w = float(glyph->width) - right - left;
        const float hh = float(glyph->height) - up - down;
        const float uL = (float(glyph->x) + left) / scaleW;
        const float uR = uL + w / scaleW;
        const float vT = (float(glyph->y) + up) / scaleH;
        const float vB = vT + hh / scaleH;
        const float x0 = h + left + float(glyph->xoffset);
        const float x1 = x0 + w;
        const float y0 = v - up - float(glyph->yoffset);
        const float y1 = y0 - hh;

        KestFontVertex* quad = vertices + size_t(k) * 4u;
        const float xs[4] = {x0, x1, x0, x1};
        const float ys[4] = {y0, y0, y1, y1};
        const float us[4] = {uL, uR, uL, uR};
        const float vs[4] = {vT, vT, vB, vB};
        for (int c = 0; c < 4; ++c)
        {
            quad[c].x = ToVertexValue(xs[c] * 8.0f);
            quad[c].y = ToVertexValue(ys[c] * 8.0f);
            quad[c].z = 0;
            quad[c].u = ToVertexValue(us[c] * 32767.0f);
            quad[c].v = ToVertexValue(vs[c] * 32767.0f);
        }
        h += float(glyph->xadvance) + float(info->spacing[0]);
    }

    if (KestResourceBase* resource = GetResource())
        static_cast<KestFontResource*>(resource)->OnVerticesChanged(this, index);
}

void KestFontHandleBase::UpdateAutoBounds()
{
    const TextPrintCommand* records = GetStorage()->GetRecords();
    Vector3 lo(FLT_MAX, FLT_MAX, 0.0f);
    Vector3 hi(-FLT_MAX, -FLT_MAX, 0.0f);
    for (int i = 0; i < m_NumPrintCommands; ++i)
    {
        const TextPrintCommand& r = records[i];
        Vector3 corner(0.0f, 0.0f, 0.0f);
        if (r.alignH == kTextAlignLeft)
            corner = Vector3(r.x, r.y, r.z);
        else if (r.alignH == kTextAlignCentre)
            corner = Vector3(r.x - r.width * 0.5f, r.y - r.height * 0.5f, r.z);
        else if (r.alignH == kTextAlignRight)
            corner = Vector3(r.x - r.width, r.y - r.height, r.z);
        lo.x = std::min(lo.x, corner.x);
        lo.y = std::min(lo.y, corner.y);
        lo.z = std::min(lo.z, corner.z);
        hi.x = std::max(hi.x, corner.x + r.width);
        hi.y = std::max(hi.y, corner.y + r.height);
        hi.z = std::max(hi.z, corner.z);
    }
    SetBounds(lo, hi);
}

void KestFontHandleBase::GetPrintCommandBounds(int index, Vector3& min, Vector3& max)
{
    const TextPrintCommand* record = GetPrintCommand(index);
    const float width = record ? record->width : 0.0f;
    const float height = float(GetLineHeight());
    min.x = std::min(min.x, 0.0f);
    min.y = std::min(min.y, 0.0f);
    min.z = std::min(min.z, 0.0f);
    max.x = std::max(max.x, width);
    max.y = std::max(max.y, height);
    max.z = std::max(max.z, 0.0f);
}

void KestFontHandleBase::GetTextBounds(int index, Vector3& min, Vector3& max)
{
    min = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    max = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    if (index < 0)
    {
        if (m_NumPrintCommands <= 0)
        {
            min = max = Vector3(0.0f, 0.0f, 0.0f);
            return;
        }
        for (int i = 0; i < m_NumPrintCommands; ++i)
            GetPrintCommandBounds(i, min, max);
        return;
    }
    if (index >= m_NumPrintCommands)
    {
        min = max = Vector3(0.0f, 0.0f, 0.0f);
        return;
    }
    GetPrintCommandBounds(index, min, max);
}

Vector3 KestFontHandleBase::GetTextWorldSize(int index)
{
    Vector3 min, max;
    GetTextBounds(index, min, max);
    const Matrix4& world = GetWorldMatrix();
    Vector4 a, b;
    TransformPoint(a, world, min);
    TransformPoint(b, world, max);
    return Vector3(b.x - a.x, b.y - a.y, b.z - a.z);
}

// ---------------------------------------------------------------------------
// KestFontHandleBase: properties
// ---------------------------------------------------------------------------

namespace
{

TypeId CommandPropertyId(const char* prefix, int index)
{
    return TypeId(prefix[0], prefix[1], prefix[2], char(uint8_t('1' + index)));
}

/// A stored text back to what it shows: every "%%" becomes "%"; any other '%' stays as it is.
void UndoublePercent(const char* in, char* out, size_t outSize)
{
    size_t o = 0;
    for (size_t i = 0; in[i] != '\0' && o + 1 < outSize; ++i)
    {
        out[o++] = in[i];
        if (in[i] == '%' && in[i + 1] == '%')
            ++i;
    }
    out[o] = '\0';
}

/// The first length bytes with every '%' doubled, so the stored text reads back unchanged;
/// a pair is never split when the buffer runs out.
void DoublePercent(const char* in, int length, char* out, size_t outSize)
{
    size_t o = 0;
    for (int i = 0; i < length && in[i] != '\0'; ++i)
    {
        const size_t need = in[i] == '%' ? 2 : 1;
        if (o + need + 1 > outSize)
            break;
        out[o++] = in[i];
        if (in[i] == '%')
            out[o++] = '%';
    }
    out[o] = '\0';
}

}  // namespace

void KestFontHandleBase::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    RenderNode::VisitProperties(visitor);

    bool autoBounds = m_AutoBounds != 0;
    visitor->VisitBool(&kAutoBoundsId, "AutoBounds", "AutoBounds", &autoBounds, true, false);
    m_AutoBounds = autoBounds ? 1 : 0;

    const float big = FLT_MAX;
    if (visitor->IsReading())
    {
        ClearPrintCommands();
        int32_t count = 0;
        visitor->VisitInt32(&kNumPrintCommandsId, "NumPrintCommands", "NumPrintCommands", &count, 0, -2147483647,
                            2147483647, 1);
        if (count > kMaxPrintCommandsFromData)
        {
            KestLog(3, "ERROR: A text node asks for %d print commands; none are read!", int(count));
            count = 0;
        }
        for (int i = 0; i < count; ++i)
        {
            char text[kSavedTextBytes];
            text[0] = '\0';
            float position[3] = {0.0f, 0.0f, 0.0f};
            KestColour colour(1.0f, 1.0f, 1.0f, 1.0f);
            KestColour outline(0.0f, 0.0f, 0.0f, 1.0f);
            int32_t alignH = 0;
            int32_t alignV = 2;

            const TypeId textId = CommandPropertyId("txt", i);
            visitor->VisitCString(&textId, "PrintCommand", "PrintCommand", text);
            text[sizeof(text) - 1] = '\0';
            const char* positionNames[3] = {"TxtPositionX", "TxtPositionY", "TxtPositionZ"};
            const char* positionIds[3] = {"psx", "psy", "psz"};
            for (int a = 0; a < 3; ++a)
            {
                const TypeId id = CommandPropertyId(positionIds[a], i);
                visitor->VisitFloat(&id, positionNames[a], positionNames[a], &position[a], 0.0f, -big, big, 1.0f);
            }
            float* colours[8] = {&colour.r, &colour.g, &colour.b, &colour.a, &outline.r, &outline.g, &outline.b,
                                 &outline.a};
            const char* colourNames[8] = {"TxtColourR",        "TxtColourG",        "TxtColourB",
                                          "TxtColourA",        "TxtColourOutlineR", "TxtColourOutlineG",
                                          "TxtColourOutlineB", "TxtColourOutlineA"};
            const char* colourIds[8] = {"clr", "clg", "clb", "cla", "cor", "cog", "cob", "coa"};
            for (int c = 0; c < 8; ++c)
            {
                const TypeId id = CommandPropertyId(colourIds[c], i);
                visitor->VisitFloat(&id, colourNames[c], colourNames[c], colours[c], *colours[c], -big, big, 0.05f);
            }
            const TypeId alignHId = CommandPropertyId("ali", i);
            visitor->VisitInt32(&alignHId, "TxtAlignmentH", "TxtAlignmentH", &alignH, 1, -2147483647, 2147483647, 1);
            const TypeId alignVId = CommandPropertyId("alv", i);
            visitor->VisitInt32(&alignVId, "TxtAlignmentV", "TxtAlignmentV", &alignV, 2, -2147483647, 2147483647, 1);

            PrintSavedCommand(text, position, colour, outline, alignH, alignV);
        }
    }
    else
    {
        int32_t count = m_NumPrintCommands;
        visitor->VisitInt32(&kNumPrintCommandsId, "NumPrintCommands", "NumPrintCommands", &count, 0, -2147483647,
                            2147483647, 1);
        TextPrintCommand* records = GetStorage()->GetRecords();
        for (int i = 0; i < m_NumPrintCommands; ++i)
        {
            TextPrintCommand& r = records[i];
            char text[kSavedTextBytes];
            DoublePercent(r.text, r.length, text, sizeof(text));
            const TypeId textId = CommandPropertyId("txt", i);
            visitor->VisitCString(&textId, "PrintCommand", "PrintCommand", text);
            float* values[3] = {&r.x, &r.y, &r.z};
            const char* positionNames[3] = {"TxtPositionX", "TxtPositionY", "TxtPositionZ"};
            const char* positionIds[3] = {"psx", "psy", "psz"};
            for (int a = 0; a < 3; ++a)
            {
                const TypeId id = CommandPropertyId(positionIds[a], i);
                visitor->VisitFloat(&id, positionNames[a], positionNames[a], values[a], 0.0f, -big, big, 1.0f);
            }
            float* colours[8] = {&r.colour[0],        &r.colour[1],        &r.colour[2],        &r.colour[3],
                                 &r.outlineColour[0], &r.outlineColour[1], &r.outlineColour[2], &r.outlineColour[3]};
            const char* colourNames[8] = {"TxtColourR",        "TxtColourG",        "TxtColourB",
                                          "TxtColourA",        "TxtColourOutlineR", "TxtColourOutlineG",
                                          "TxtColourOutlineB", "TxtColourOutlineA"};
            const char* colourIds[8] = {"clr", "clg", "clb", "cla", "cor", "cog", "cob", "coa"};
            for (int c = 0; c < 8; ++c)
            {
                const TypeId id = CommandPropertyId(colourIds[c], i);
                visitor->VisitFloat(&id, colourNames[c], colourNames[c], colours[c], 255.0f, -big, big, 0.05f);
            }
            const TypeId alignHId = CommandPropertyId("ali", i);
            visitor->VisitInt32(&alignHId, "TxtAlignment", "TxtAlignment", &r.alignH, 1, -2147483647, 2147483647, 1);
            const TypeId alignVId = CommandPropertyId("alv", i);
            visitor->VisitInt32(&alignVId, "TxtAlignmentV", "TxtAlignmentV", &r.alignV, 2, -2147483647, 2147483647,
                                1);
        }
    }
}

void KestFontHandleBase::PrintSavedCommand(const char* text, const float position[3], KestColour colour,
                                           KestColour outline, int alignH, int alignV)
{
    uint8_t colourBytes[4];
    uint8_t outlineBytes[4];
    ColourToRGBA8(colourBytes, colour);
    ColourToRGBA8(outlineBytes, outline);
    // The stored text is shown, never used as a format: only its doubled percent signs are
    // undone.
    char shown[kSavedTextBytes];
    UndoublePercent(text, shown, sizeof(shown));
    PrintfOutlined(Vector3(position[0], position[1], position[2]), colourBytes, outlineBytes, alignH, alignV, "%s",
                   shown);
}

bool KestFontHandleBase::RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener)
{
    // Exactly 'font': a derived type ('rfnt') keeps state of its own.
    if (!prototype || *GetType() != *StaticType() || *prototype->GetType() != *StaticType())
        return false;
    KestFontHandleBase* source = static_cast<KestFontHandleBase*>(prototype);
    if (!RestoreRenderFields(source, listener))
        return false;
    m_AutoBounds = source->m_AutoBounds ? 1 : 0;

    // Every record as a new handle has it (a later Print starts from its position), then the
    // source's commands printed as the copy's reader prints what the writer saved.
    TextStorage* storage = GetStorage();
    TextPrintCommand* records = storage->GetRecords();
    char* buffer = storage->GetTextBuffer();
    for (int i = 0; i < storage->GetCommandCapacity(); ++i)
    {
        records[i].text = buffer;
        records[i].x = records[i].y = records[i].z = 0.0f;
        records[i].ResetSettings();
    }
    m_NumPrintCommands = 0;
    buffer[0] = '\0';

    const TextPrintCommand* saved = source->GetStorage()->GetRecords();
    for (int i = 0; i < source->m_NumPrintCommands; ++i)
    {
        const TextPrintCommand& r = saved[i];
        char text[kSavedTextBytes];
        DoublePercent(r.text, r.length, text, sizeof(text));
        const float position[3] = {r.x, r.y, r.z};
        PrintSavedCommand(text, position, KestColour(r.colour[0], r.colour[1], r.colour[2], r.colour[3]),
                          KestColour(r.outlineColour[0], r.outlineColour[1], r.outlineColour[2], r.outlineColour[3]),
                          r.alignH, r.alignV);
    }
    return true;
}

// ---------------------------------------------------------------------------
// KestFontHandleBase: operations on any node
// ---------------------------------------------------------------------------

KestFontHandleBase* KestFontHandleBase::AsTextNode(KestNode* node)
{
    static const TypeId kFont('f', 'o', 'n', 't');
    static const TypeId kColourCycleBounce('r', 'f', 'n', 't');
    if (!node)
        return nullptr;
    const TypeId& type = *node->GetType();
    // Every class answering these types derives from KestFontHandleBase.
    if (type == kFont || type == kColourCycleBounce)
        return static_cast<KestFontHandleBase*>(static_cast<KestSceneNode*>(node));
    return nullptr;
}

int KestFontHandleBase::SetTextV(KestNode* node, const char* format, va_list arguments)
{
    KestFontHandleBase* text = AsTextNode(node);
    if (!text)
        return 0;
    if (text->m_NumPrintCommands == 0)
    {
        char buffer[kFormatBytes];
        std::vsnprintf(buffer, sizeof(buffer), format ? format : "", arguments);
        text->ClearPrintCommands();
        text->Print("%s", buffer);
        return 1;
    }
    Vector3 position;
    uint8_t colour[4];
    uint8_t outline[4];
    const TextPrintCommand& first = text->GetStorage()->GetRecords()[0];
    CommandSettings(first, position, colour, outline);
    const int alignH = first.alignH;
    const int alignV = first.alignV;
    text->ClearPrintCommands();
    text->PrintfV(position, colour, outline, alignH, alignV, format, arguments);
    return 1;
}

int KestFontHandleBase::SetText(KestNode* node, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = SetTextV(node, format, arguments);
    va_end(arguments);
    return result;
}

int KestFontHandleBase::SetTextKeepingSprite(KestNode* textNode, KestNode* spriteNode, const char* format, ...)
{
    KestFontHandleBase* text = AsTextNode(textNode);
    KestSpriteHandle* sprite = AsSpriteHandle(spriteNode);
    if (!text || text->m_NumPrintCommands < 1 || !sprite)
        return 0;
    char buffer[kFormatBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format ? format : "", arguments);
    va_end(arguments);

    const TextPrintCommand& first = text->GetStorage()->GetRecords()[0];
    const float before = float(text->GetTextWidth(first.text, first.length));
    const float after = float(text->GetTextWidth(buffer));
    SetText(text, "%s", buffer);
    float x, y, z;
    sprite->GetPosition(x, y, z);
    sprite->SetPosition(x + (after - before) * 0.5f * text->GetScale()[0], y, z);
    return 1;
}

int KestFontHandleBase::SetTextWithIcon(float centreX, float gap, KestNode* spriteNode, KestNode* textNode,
                                        const char* format, ...)
{
    KestSpriteHandle* sprite = AsSpriteHandle(spriteNode);
    KestFontHandleBase* text = AsTextNode(textNode);
    if (!sprite || !sprite->GetResource() || !text || text->m_NumPrintCommands < 1)
        return 0;
    char buffer[kFormatBytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format ? format : "", arguments);
    va_end(arguments);

    const float t = float(text->GetTextWidth(buffer)) * text->GetScale()[0];
    const float s = GetSheetFrameWidth(sprite->GetTextureInfo(), 0, kFrameSizeOriginal) * sprite->GetScale()[0];
    const float g = (gap + t + s) * 0.5f;
    SetText(text, "%s", buffer);
    float x, y, z;
    text->GetPosition(x, y, z);
    text->SetPosition(centreX + g - t * 0.5f, y, z);
    sprite->GetPosition(x, y, z);
    sprite->SetPosition(centreX - g + s * 0.5f, y, z);
    return 1;
}

int SetChildText(KestSceneNode* node, const TypeId& childName, int recursive, const char* text)
{
    if (!node)
        return 0;
    KestSceneNode* child = node->FindChild(childName, recursive, *KestFontHandleBase::StaticType());
    if (!child)
        return 0;
    return KestFontHandleBase::SetText(child, "%s", text ? text : "");
}
