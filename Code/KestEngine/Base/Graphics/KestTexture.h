#pragma once
// Textures: the description of a GPU texture, the handle that shows one and the engine
// half of the shared texture resource.
//
// [SECTION] TextureInfo: sizes, channels, memory, GPU name, sheet frames and locators
// [SECTION] KestTextureHandle: the resource container nodes and sheets hold a texture by
// [SECTION] KestTextureResource: resolving a name to a file, decoding, memory accounting
//
// A texture name becomes a file in a fixed order: a memory block the engine itself
// named ("Addr:%p Size:%d"), the forced platform folder ("PlatformSpecific//%dx%d//",
// also as ".jpg"), the compressed variants of a ".png" the device can draw ("_etc.dds",
// "_atc.dds", ".pvr"), then the name itself. A sheet description (".ini") beside the
// image fills the frames. The decoded pixels go to the renderer half (UploadTexture),
// which uploads them now or keeps its own copy for a later frame.
//
// Threads: a texture loads on the thread that asks for it (main or loader thread). The
// texture manager serialises the loads and reloads of one texture; GLTextureId is read
// by the draw pass while another thread may release the texture, so it is atomic.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KestImage;

// ---------------------------------------------------------------------------
// [SECTION] TextureInfo
// ---------------------------------------------------------------------------

/// How a texture is sampled.
enum KestTextureFilter : int32_t
{
    kTextureFilterNearest = 0,    ///< "NearestNeighbour"
    kTextureFilterBilinear = 1,   ///< "Bilinear"
    kTextureFilterTrilinear = 2,  ///< "Trilinear": mipmapped, a third more memory
};

/// What one channel means.
enum KestTextureFormat : int32_t
{
    kTextureFormatDefault = 0,       ///< "Default": one channel is luminance
    kTextureFormatAlphaTexture = 1,  ///< "AlphaTexture": one channel is alpha
};

/// The depth the sheet asks for, or the 16-bit layout the decoder delivered.
enum KestTextureCompression : int32_t
{
    kTextureCompressionNone = 0,    ///< "None"
    kTextureCompressionFourBit = 1, ///< "FourBit": decode to 16 bits per pixel
    kTextureCompressionR5G6B5 = 2,  ///< "R5G6B5"
};

/// One frame of a sheet: where it lies in the texture and the full frame it was trimmed from.
struct KestTextureFrame
{
    int32_t U;  ///< -1 when the frame has no rectangle
    int32_t V;
    float Width;
    float Height;
    float OffsetX;
    float OffsetY;
    float OriginalWidth;
    float OriginalHeight;
    bool bFlipped;

    /// U, V -1, the six sizes -1.0, not flipped: what a frame index beyond the list reads as.
    static KestTextureFrame Invalid();
};

/// The description of a texture, filled by its load and its sheet description.
struct TextureInfo
{
    TextureInfo();

    int32_t Width;          ///< image width in pixels
    int32_t Height;
    int32_t PaddedWidth;    ///< the GPU texture's width (a power of two when padded)
    int32_t PaddedHeight;
    int32_t FrameBorder;    ///< pixels around every sheet frame
    int32_t NumChannels;    ///< channels of the decoded image
    uint64_t MemorySize;    ///< bytes of the GPU texture
    std::atomic<int32_t> GLTextureId;  ///< the published renderer name; -1 when none
    float InvTexScaleX;     ///< 1 / the sheet's TexScaleX
    float InvTexScaleY;
    std::vector<KestTextureFrame> Frames;
    bool AlreadyAspectCorrect;  ///< the sheet is drawn for the screen's aspect already
    int32_t NumberOfFrames;
    int32_t Filter;         ///< KestTextureFilter
    int32_t Format;         ///< KestTextureFormat
    float TextureColour[4]; ///< tint red, green, blue, alpha
    int32_t Compression;    ///< KestTextureCompression
    float AnimationSpeed;
    std::map<std::string, std::vector<std::pair<float, float>>> Locators;
    std::vector<uint8_t> CollisionMask;  ///< empty: no mask
    bool Releasable;        ///< a release request may free the GPU texture
    int32_t BlendMode;      ///< 0 normal, 1 multiply

private:
    TextureInfo(const TextureInfo&) = delete;
    TextureInfo& operator=(const TextureInfo&) = delete;
};

/// "NearestNeighbour", "Bilinear", "Trilinear", else "Invalid".
const char* GetTextureFilterName(int filter);
/// "Default" or "AlphaTexture" (any other value reads as "Default").
const char* GetTextureFormatName(int format);
/// "None", "FourBit", "R5G6B5", else "Invalid".
const char* GetTextureCompressionName(int compression);

/// Reads a sheet description (".ini") into the info; true when the file was read. The
/// sprite-sheet code installs the reader; without one every texture keeps the one-frame sheet.
typedef bool (*TextureSheetReader)(TextureInfo& info, const char* fileName);
/// Installs the reader (null removes it); answers the previous one.
TextureSheetReader SetTextureSheetReader(TextureSheetReader reader);
TextureSheetReader GetTextureSheetReader();

// ---------------------------------------------------------------------------
// [SECTION] KestTextureHandle
// ---------------------------------------------------------------------------

/// The node that holds a texture (type 'txtr'); not drawn itself. Sheets and fonts embed them.
class KestTextureHandle : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'x', 't', 'r')

    KestTextureHandle() : m_TextureInfo(nullptr) {}
    ~KestTextureHandle() override {}

    /// Registers 'txtr' in the node registry; called once by the engine's start-up registration.
    static bool RegisterType();

    /// The graphics system's CreateTexture for this handle; 1 when bound.
    int Load(const char* name) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return &m_TextureInfo; }
    void SetInfo(void* info) override { m_TextureInfo = info; }

    /// The bound texture's description, or null while unbound.
    TextureInfo* GetTextureInfo() const { return GetResource() ? static_cast<TextureInfo*>(m_TextureInfo) : nullptr; }

private:
    void* m_TextureInfo;  // the bound resource's TextureInfo
};

/// The load state of a resource that waits for its textures: none when its own state or a
/// bound texture's is none, ready when it is ready and no bound texture is still loading,
/// loading otherwise. Unbound textures are not asked.
int CombineTextureLoadStates(int ownState, KestTextureHandle* const* textures, int count);

// ---------------------------------------------------------------------------
// [SECTION] KestTextureResource
// ---------------------------------------------------------------------------

/// The shared texture: the engine half (names, decoding, accounting). The renderer derives
/// the GPU half (UploadTexture, DeleteTexture) from it.
class KestTextureResource : public KestResource<TextureInfo>
{
public:
    /// Bytes of the name buffers; names that need more are refused.
    enum
    {
        kPathBytes = 260,
        kDescriptionBytes = 512,
    };

    KestTextureResource();
    ~KestTextureResource() override;

    /// 'mem ' "Memory Usage", the sizes, channels, filter, format, compression, tint and GL name.
    void VisitProperties(PropertyVisitor* visitor) override;

    uint64_t* GetMemoryUsage() override { return &m_MemoryTotal; }
    /// "%s (%dx%d, %dbpp, %s)": name, padded size, bits per pixel, filter name.
    KestString GetDescription() override;
    /// The engine-made memory name reads back its block; any other name is a file. 1 on success.
    int Load(const char* tag, const char* name, int mode) override;
    /// Decodes the block through a memory file; MemoryTotal grows by MemorySize. 1 on success.
    int LoadFromMemory(const char* tag, const void* address, int size, int mode) override;
    /// When Releasable, DeleteTexture(0) and its answer; else 1.
    int ReleaseIfAllowed() override;

    // -- Renderer half ---------------------------------------------------------------
    /// Uploads the pixels (or takes a copy and defers the upload to the main thread's frames).
    /// kind is the decoder's layout (1-6), fourcc and compressed describe block data, dataSize
    /// the bytes at data, budget the clock ticks the call may spend. 1 when uploaded or
    /// deferred (load state 2 or 1), 0 when refused.
    virtual int UploadTexture(const uint8_t* data, int width, int height, int channels, int kind, uint32_t fourcc,
                              uint8_t compressed, uint64_t dataSize, int filter, int64_t* budget) = 0;
    /// Frees the GPU texture (or drops a pending upload); contextLost 1 forgets the name
    /// without a GL call. Answers 1.
    virtual int DeleteTexture(int contextLost) = 0;

    // -- Engine half -------------------------------------------------------------------
    /// Decodes an open file into the texture and hands it to UploadTexture; 1 on success.
    int LoadFromFile(const char* tag, FileHandle file, int mode);

    TextureInfo& GetTextureInfo() { return m_Info; }
    const TextureInfo& GetTextureInfo() const { return m_Info; }
    /// The file the last load by name opened ("" before one, or for memory textures).
    const char* GetLoadedFileName() const { return m_LoadedFile; }

    /// Bits per pixel of the base level (rounded half away from zero); 0 without a size.
    int GetBitsPerPixel() const;

protected:
    /// Adds the loaded bytes to the engine's "Gfx memory Usage"; the renderer half's
    /// DeleteTexture gives back exactly what was added (TakeGfxBytes).
    void CountGfxBytes(uint64_t bytes);
    /// Lowers "Gfx memory Usage" by what this texture added; answers the amount.
    uint64_t TakeGfxBytes();

    uint64_t m_MemoryTotal;

private:
    /// Names the first file that opens for the name (steps of the resolution order); 0 when none.
    FileHandle OpenByName(const char* name, char* openedName);
    /// The one-frame sheet covering the image.
    void SetDefaultSheet();

    std::atomic<uint64_t> m_GfxBytesCounted;
    char m_LoadedFile[kPathBytes];
};
