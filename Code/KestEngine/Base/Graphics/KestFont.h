#pragma once
// Bitmap fonts and the text handles that show them.
//
// [SECTION] KestFontInfo: metrics, glyphs and kerning read from a ".fnt" file
// [SECTION] Reading fonts: SplitPath and the ".fnt" reader (XML and text forms)
// [SECTION] KestFontResource: the shared font with its page and outline textures
// [SECTION] Print commands and text storage
// [SECTION] KestFontHandleBase: printing, layout into glyph quads, bounds, node operations
// [SECTION] KestFontHandleT and the sized handles
//
// A font is loaded once per name by the renderer's font manager and bound to any number
// of text handles. A handle holds a short list of print commands, each one line of text
// with its own position, colours and alignments; it turns every character into a quad
// of four 10-byte vertices as soon as the command is added, so drawing only submits them.
// Records, texts and vertices live inside the handle: printing never allocates.
//
// The two fonts the engine itself uses, "Fonts//Tahoma14.fnt" and "Fonts//AgentOrange.fnt",
// are built into the program and load with no file present.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Misc/KestColour.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] KestFontInfo
// ---------------------------------------------------------------------------

/// One glyph: the "char" attributes of the font file.
struct FontGlyph
{
    int32_t id;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t xoffset;
    int32_t yoffset;
    int32_t xadvance;
    int32_t page;
    int32_t chnl;
};

/// The metrics and tables of a bitmap font. Layout and drawing use scale, invScale, padding,
/// spacing[0], lineHeight, base, scaleW, scaleH, the glyphs, charIndex, the kerning rows and
/// hasOutline; the other attributes are kept as read.
struct KestFontInfo
{
    enum
    {
        kTextBytes = 256,
        kCharCodes = 256,
    };

    KestFontInfo();
    /// Back to the state of a new record (charIndex all 0).
    void Reset();
    /// The kerning amount of the pair, 0 when the table has none.
    int GetKerning(int first, int second) const;
    /// The glyph of a character code (0..255), or null when the font has none.
    const FontGlyph* FindGlyph(int code) const;

    float scale;     ///< page texture width / scaleW
    float invScale;  ///< 1 / scale
    char face[kTextBytes];
    int32_t size;
    int32_t bold;
    int32_t italic;
    int32_t unicode;
    int32_t smooth;
    int32_t aa;
    int32_t outline;
    int32_t stretchH;
    int32_t padding[4];  ///< up, right, down, left
    int32_t spacing[2];  ///< horizontal, vertical
    int32_t lineHeight;
    int32_t base;
    int32_t scaleW;
    int32_t scaleH;
    int32_t pages;
    int32_t packed;
    int32_t alphaChnl;
    int32_t redChnl;
    int32_t greenChnl;
    int32_t blueChnl;
    char pageFile[kTextBytes];  ///< the font file's directory followed by the page's "file"
    int32_t glyphCount;
    std::vector<FontGlyph> glyphs;
    int32_t charIndex[kCharCodes];  ///< glyph index by code, -1 where the font has none
    uint8_t hasKerning;
    /// kerningLast - kerningFirst + 1 rows of 256 amounts, indexed [first - kerningFirst][second].
    std::vector<std::vector<int32_t>> kerningRows;
    int32_t kerningFirst;
    int32_t kerningLast;
    uint8_t hasOutline;
};

// ---------------------------------------------------------------------------
// [SECTION] Reading fonts
// ---------------------------------------------------------------------------

/// Splits a path into drive, directory (up to and including the last '/' or '\'), name and
/// extension (from the last '.' after the directory), each into a caller buffer of the given
/// size. Answers 0, or -1 with every part emptied when the path is null, a buffer and its size
/// disagree (one null or 0, the other not) or a part does not fit its buffer.
int SplitPath(const char* path, char* drive, size_t driveSize, char* directory, size_t directorySize, char* name,
              size_t nameSize, char* extension, size_t extensionSize);

/// Reads a font description (BMFont's XML form, or its text form) into the info; the directory
/// prefixes the page file. Fails (false, with a log line naming what is wrong) on a missing
/// element or attribute, more than one page, fewer "char" entries than "count", a kerning
/// entry without its three values, or a page path that would not fit.
bool ParseFontDescription(const char* text, size_t size, const char* directory, KestFontInfo& info);

/// The bytes of a file built into the program ("Fonts//Tahoma14.fnt", its page and the
/// AgentOrange files, by their names under "Fonts//"); false for any other name.
bool FindBuiltInFontFile(const char* name, const uint8_t** data, size_t* size);

// ---------------------------------------------------------------------------
// [SECTION] KestFontResource
// ---------------------------------------------------------------------------

class KestFontHandleBase;

/// The shared bitmap font. The renderer derives its draw from it.
class KestFontResource : public KestResource<KestFontInfo>
{
public:
    KestFontResource();
    ~KestFontResource() override;

    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// The lower of the font's own state and its textures' (0 when a texture failed, 1 while
    /// one is loading).
    int GetLoadState() override;
    /// The resource's binding, then the handle's layer and priority from the font's defaults
    /// and the font's render object. Answers 1.
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// Reads the font and creates its page texture and, when its image exists, the outline
    /// texture. 1 on success, 0 on failure.
    int Load(const char* tag, const char* name, int mode) override;

    /// A handle rebuilt the vertices of one print command; answers 1 (the renderer may use it).
    virtual int OnVerticesChanged(KestFontHandleBase* handle, int index);
    /// A font attaches no second object to its handles.
    virtual RefCounted* CreateInstance(ResourceContainer* handle);
    /// The draw interface handed to bound handles; none here (such handles are not drawn).
    virtual RenderObject* GetRenderObject() { return nullptr; }

    KestTextureHandle& GetOutlineTexture() { return m_OutlineTexture; }
    KestTextureHandle& GetPageTexture() { return m_PageTexture; }
    int32_t GetDefaultRenderLayer() const { return m_DefaultRenderLayer; }
    int32_t GetDefaultSortPriority() const { return m_DefaultSortPriority; }

protected:
    uint64_t m_MemoryUsage;
    int32_t m_DefaultRenderLayer;
    int32_t m_DefaultSortPriority;
    KestTextureHandle m_OutlineTexture;
    KestTextureHandle m_PageTexture;

private:
    /// Creates the page and outline textures with the font's filter and format forced.
    bool CreateTextures(const char* tag, const char* name, bool builtIn);
};

// ---------------------------------------------------------------------------
// [SECTION] Print commands and text storage
// ---------------------------------------------------------------------------

/// One glyph-quad corner: font units x 8 and texture coordinates x 32767, truncated.
struct KestFontVertex
{
    int16_t x;
    int16_t y;
    int16_t z;
    int16_t u;
    int16_t v;
};
static_assert(sizeof(KestFontVertex) == 10, "the renderer draws font vertices at a stride of 10 bytes");

/// Horizontal alignment of a print command's x.
enum KestTextAlignH
{
    kTextAlignLeft = 0,
    kTextAlignCentre = 1,
    kTextAlignRight = 2,
};

/// Vertical alignment of a print command's y.
enum KestTextAlignV
{
    kTextAlignTop = 0,
    kTextAlignHalfBase = 1,  ///< half the base height below the top
    kTextAlignBaseline = 2,
    kTextAlignBottom = 3,    ///< one line height below the top
};

/// One line of text of a handle.
struct TextPrintCommand
{
    /// Puts back the colours, alignments and sizes of a fresh command; the position stays.
    void ResetSettings();

    char* text;  ///< into the handle's text buffer; earlier commands end where the next begins
    int32_t length;
    float width;   ///< text width in the font, times the font scale (integral)
    float height;  ///< line height times the font scale (integral)
    float x;
    float y;
    float z;
    float colour[4];
    float outlineColour[4];
    int32_t alignH;
    int32_t alignV;
    uint8_t drawn;  ///< read by the renderer for the first command
};

/// The records, texts and vertices of a handle, at the handle's capacities.
class TextStorage
{
public:
    virtual ~TextStorage() {}
    virtual KestFontVertex* GetVertices() = 0;
    virtual const KestFontVertex* GetVertices() const = 0;
    virtual TextPrintCommand* GetRecords() = 0;
    virtual char* GetTextBuffer() = 0;
    virtual const TextPrintCommand* GetRecords() const = 0;
    virtual const char* GetTextBuffer() const = 0;
    /// C: bytes of the text buffer (characters + 1).
    virtual int GetCharCapacity() const = 0;
    /// N: print commands.
    virtual int GetCommandCapacity() const = 0;
};

/// Inline storage of N commands and C characters.
template <int N, int C>
class TextStorageT : public TextStorage
{
public:
    TextStorageT()
    {
        for (int i = 0; i < N; ++i)
        {
            m_Records[i].text = m_Text;
            m_Records[i].x = m_Records[i].y = m_Records[i].z = 0.0f;
            m_Records[i].ResetSettings();
        }
        for (int i = 0; i < C; ++i)
            m_Text[i] = '\0';
        for (int i = 0; i < C * 4; ++i)
            m_Vertices[i] = KestFontVertex{0, 0, 0, 0, 0};
    }
    KestFontVertex* GetVertices() override { return m_Vertices; }
    const KestFontVertex* GetVertices() const override { return m_Vertices; }
    TextPrintCommand* GetRecords() override { return m_Records; }
    char* GetTextBuffer() override { return m_Text; }
    const TextPrintCommand* GetRecords() const override { return m_Records; }
    const char* GetTextBuffer() const override { return m_Text; }
    int GetCharCapacity() const override { return C; }
    int GetCommandCapacity() const override { return N; }

private:
    TextPrintCommand m_Records[N];
    char m_Text[C];
    KestFontVertex m_Vertices[C * 4];
};

// ---------------------------------------------------------------------------
// [SECTION] KestFontHandleBase
// ---------------------------------------------------------------------------

/// The behaviour every text handle shares (type 'font'), written against its storage.
/// Colours passed to the printing operations are bytes R, G, B, A (each / 255).
class KestFontHandleBase : public RenderNode, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('f', 'o', 'n', 't')

    /// Bytes of the buffer the node operations format into.
    enum
    {
        kFormatBytes = 2048,
        kSavedTextBytes = 256,
    };

    KestFontHandleBase();
    ~KestFontHandleBase() override;

    /// The render-node properties, "AutoBounds", then the print commands.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The graphics system's CreateFont for this handle; 1 when bound.
    int Load(const char* name) override;
    /// Exactly 'font' on both: the render node's fields, then "AutoBounds" and the print
    /// commands as a copy reads them (each text as written, the colours as bytes, the
    /// positions and alignments), printed into the storage the handle has, so the glyph
    /// quads and the automatic bounds are built again; every other record as a new handle
    /// has it. Allocates nothing.
    bool RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_FontInfo); }
    void SetInfo(void* info) override { m_FontInfo = static_cast<KestFontInfo*>(info); }

    // -- Storage -------------------------------------------------------------------------
    virtual KestFontVertex* GetVertexBuffer() { return GetStorage()->GetVertices(); }
    virtual int GetCharCapacity() { return GetStorage()->GetCharCapacity(); }
    virtual int GetCommandCapacity() { return GetStorage()->GetCommandCapacity(); }
    virtual TextStorage* GetStorage() = 0;
    /// Merges (0, 0, 0) into min and (width, line height x scale, 0) into max.
    virtual void GetPrintCommandBounds(int index, Vector3& min, Vector3& max);
    virtual const TextStorage* GetStorage() const = 0;

    // -- Printing ------------------------------------------------------------------------
    /// Adds a command with the record's current position, colours and alignments.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintAt(float x, float y, float z, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void Printf(const Vector3& position, const uint8_t colour[4], int alignH, int alignV, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void PrintfOutlined(const Vector3& position, const uint8_t colour[4], const uint8_t outlineColour[4], int alignH,
                        int alignV, const char* format, ...) __attribute__((format(printf, 7, 8)));
    void PrintfV(const Vector3& position, const uint8_t colour[4], const uint8_t outlineColour[4], int alignH,
                 int alignV, const char* format, va_list arguments) __attribute__((format(printf, 7, 0)));
    /// Every command back to a fresh one (positions kept); no command left.
    void ClearPrintCommands();
    void RemoveLastPrintCommand();
    int GetNumPrintCommands() const { return m_NumPrintCommands; }
    /// A command's record (null outside 0..N-1).
    const TextPrintCommand* GetPrintCommand(int index) const;

    // -- Measuring -----------------------------------------------------------------------
    /// The text's width in the bound font, times the font scale, truncated; 0 without a font.
    int GetTextWidth(const char* text);
    /// The same for the first length bytes.
    int GetTextWidth(const char* text, int length);
    /// Line height times the font scale; 0 without a font.
    int GetLineHeight();
    /// The box of one command (or of all when index < 0) by GetPrintCommandBounds; (0, 0, 0)
    /// for both when the index names no command in use.
    void GetTextBounds(int index, Vector3& min, Vector3& max);
    /// max - min of GetTextBounds after the node's world matrix.
    Vector3 GetTextWorldSize(int index);

    /// Rebuilds the quads of command i (the font is told through OnVerticesChanged).
    void BuildVertices(int index);

    bool GetAutoBounds() const { return m_AutoBounds != 0; }
    void SetAutoBounds(bool on) { m_AutoBounds = on ? 1 : 0; }
    /// The bound font's info, or null.
    const KestFontInfo* GetFontInfo() const { return GetResource() ? m_FontInfo : nullptr; }

    // -- Operations on any node (they do nothing and answer 0 unless it is a text node) ---
    /// The node as a text handle when its type is 'font' or 'rfnt', else null.
    static KestFontHandleBase* AsTextNode(KestNode* node);
    /// Replaces the node's text, keeping the first command's settings when there is one.
    static int SetText(KestNode* node, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static int SetTextV(KestNode* node, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    /// Sets the text and moves the sprite by half the change of width (times the text's x scale).
    static int SetTextKeepingSprite(KestNode* textNode, KestNode* spriteNode, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    /// Sets the text and places icon and text side by side, the gap between them, centred on centreX.
    static int SetTextWithIcon(float centreX, float gap, KestNode* spriteNode, KestNode* textNode,
                               const char* format, ...) __attribute__((format(printf, 5, 6)));

    // -- Text fitting (KestTextFitting.cpp) ---------------------------------------------------
    /// The text on single (1), split over line1 and line2 (2), or -1 when a node is missing or
    /// not a text node, or the second line had to be cut.
    static int FitTextToTwoLines(float maxWidth, KestNode* single, KestNode* line1, KestNode* line2,
                                 const char* text);
    /// 1 when the text fits on up to three lines, 0 when a node is missing or not a text node
    /// or the third line had to be cut.
    static int FitTextToThreeLines(float maxWidth, KestNode* line1, KestNode* line2, KestNode* line3,
                                   const char* text);
    /// Spreads the text over the nodes in order; true when every word was placed.
    static bool FitTextToLines(float maxWidth, const std::vector<KestNode*>& lines, const char* text);

    /// Registers 'font' (the KestFontHandle) as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

protected:
    /// What a printing operation sets besides the text.
    struct PrintSettings
    {
        bool bPosition;
        float x, y, z;
        bool bColour;
        uint8_t colour[4];
        bool bOutline;
        uint8_t outline[4];
        bool bAlign;
        int alignH;
        int alignV;
    };
    void AddPrintCommand(const PrintSettings& settings, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));
    /// Prints one command as a copy's reader does from its saved form: the text shown as
    /// stored (doubled percent signs undone), the colours as bytes.
    void PrintSavedCommand(const char* text, const float position[3], KestColour colour, KestColour outline,
                           int alignH, int alignV);
    /// Width over the bytes in font units before scaling (sum of kerning, spacing and advances).
    float MeasureUnscaled(const char* text, int length) const;
    void UpdateAutoBounds();

    KestFontInfo* m_FontInfo;
    int32_t m_NumPrintCommands;
    uint8_t m_AutoBounds;
};

// ---------------------------------------------------------------------------
// [SECTION] KestFontHandleT and the sized handles
// ---------------------------------------------------------------------------

/// A text handle of N print commands and C characters (C - 1 printable).
template <int N, int C>
class KestFontHandleT : public KestFontHandleBase
{
public:
    static_assert(N > 0 && C > 1, "a text handle holds at least one command and one character");
    TextStorage* GetStorage() override { return &m_TextStorage; }
    const TextStorage* GetStorage() const override { return &m_TextStorage; }

private:
    TextStorageT<N, C> m_TextStorage;
};

/// The text node made from data (10 commands, 127 characters).
class KestFontHandle : public KestFontHandleT<10, 128>
{
};

/// 2 commands, 31 characters.
class KestFontHandleSmall : public KestFontHandleT<2, 32>
{
};

/// 16 commands, 511 characters.
class KestFontHandleLarge : public KestFontHandleT<16, 512>
{
};

/// Packs a copy of the colour (clamped to 0..1) into bytes R, G, B, A.
void ToColourBytes(uint8_t out[4], float r, float g, float b, float a);

/// Sets the text of the node's first child of type 'font' with the name id (searching the
/// subtrees too when recursive); 0 when there is none. The text is shown as it is.
int SetChildText(KestSceneNode* node, const TypeId& childName, int recursive, const char* text);
