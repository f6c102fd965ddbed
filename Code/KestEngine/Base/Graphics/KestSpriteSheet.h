#pragma once
// Sprite sheets: a texture cut into frames, with what makes it animate and interact.
//
// [SECTION] KestFileBuffer and KestScopedPugiDocument: whole files in memory, parsed XML
// [SECTION] Sheet descriptions: the ".ini" beside a texture (root "TextureInfo") and frame sizes
// [SECTION] Sprite animation files: the ".ini" that names a texture and how its frames play
// [SECTION] SpriteInfo and KestSpriteResource: the shared sheet behind sprite handles
//
// A sheet description fills the texture's TextureInfo (frames, locators, collision
// mask, tint, filter, blend mode); the texture load reads it through the reader that
// RegisterSpriteTypes installs. A sprite resource is a texture plus the playback
// defaults of its sheet, loaded from an image name or from a sprite animation file.
// The renderer derives the draw half (render object, per-handle instance, memory count).
//
// Threads: sheets load on the thread that asks for them (main or loader thread); the
// handle list of a resource is guarded by its lock like every resource's.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <pugixml.hpp>  // Required for: the parsed document of KestScopedPugiDocument

#include <cstddef>
#include <cstdint>
#include <vector>

class KestSpriteHandle;
class RenderObject;
class ResourceContainer;

// ---------------------------------------------------------------------------
// [SECTION] KestFileBuffer and KestScopedPugiDocument
// ---------------------------------------------------------------------------

/// One heap block holding a whole file (type 'memb'). The XML loaders read a file into one,
/// parse it and free it.
class KestFileBuffer : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'e', 'm', 'b')

    /// Largest file a buffer takes: data files are small, a bigger size is a damaged file.
    static const uint32_t kMaxBytes = 256u * 1024u * 1024u;

    KestFileBuffer() : m_Data(nullptr), m_Size(0) {}
    ~KestFileBuffer() override { ReleaseData(); }

    /// Reads the open file whole (its size from the file system); false, logged and empty on a
    /// size of 0 or above kMaxBytes, a failed allocation or a short read.
    bool ReadWholeFile(KestFileSystem* fileSystem, FileHandle* file, const char* nameForLog);
    /// Frees the block.
    void ReleaseData();

    uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Data;
    size_t m_Size;
};

/// One parsed XML file, by name or over a file that is already open.
class KestScopedPugiDocument : public RefCounted
{
public:
    /// Bytes of the stored file name: at most 511 characters.
    enum
    {
        kNameBytes = 512,
    };

    /// An empty document, not yet read. openFile 0: Load opens the name itself.
    KestScopedPugiDocument(const char* fileName, OpenMode openMode, FileHandle openFile = 0);
    ~KestScopedPugiDocument() override {}

    /// Opens (unless a handle was given), reads and parses the file through the main file
    /// system; 1 when the parse succeeded, else 0. A name too long for the field fails.
    int Load();
    pugi::xml_document& GetDocument() { return m_Document; }
    const char* GetFileName() const { return m_FileName; }

private:
    pugi::xml_document m_Document;
    char m_FileName[kNameBytes];
    FileHandle m_OpenFile;
    OpenMode m_OpenMode;
    bool m_bNameFits;
};

// ---------------------------------------------------------------------------
// [SECTION] Sheet descriptions
// ---------------------------------------------------------------------------

/// Frame-size modes of GetFrameWidth / GetFrameHeight.
enum KestFrameSizeMode
{
    kFrameSizeOriginal = 0,    ///< the untrimmed frame, in sheet units
    kFrameSizeInner = 1,       ///< the stored rectangle less twice the border, in sheet units
    kFrameSizeRaw = 2,         ///< the stored rectangle as it is, in texels
};

/// Most frames a description may declare; more is a damaged file.
const int32_t kMaxSheetFrames = 65536;

/// Reads a sheet description (".ini", root "TextureInfo") into the info; true when it was read.
/// A file that does not open or parse, or has no "TextureInfo" root, changes nothing but the
/// collision mask (which every read starts by freeing).
bool ReadSheetDescription(TextureInfo& info, const char* fileName);

/// The frame record of an index, or the invalid frame for an index outside the list.
KestTextureFrame GetSheetFrame(const TextureInfo* info, int index);
/// Frame sizes by mode (KestFrameSizeMode); 0 without info.
float GetSheetFrameWidth(const TextureInfo* info, int index, int mode);
float GetSheetFrameHeight(const TextureInfo* info, int index, int mode);

// ---------------------------------------------------------------------------
// [SECTION] Sprite animation files
// ---------------------------------------------------------------------------

/// Bits of SpriteAnimationInfo::Flags.
enum SpriteAnimationFlags
{
    kSpriteAnimLoaded = 1 << 0,
    kSpriteAnimAnimated = 1 << 1,
    kSpriteAnimHFlip = 1 << 2,
    kSpriteAnimVFlip = 1 << 3,
    kSpriteAnimDirectionShift = 4,  ///< bits 4-5: the direction (3 plays backward)
    kSpriteAnimDirectionMask = 3 << 4,
};

/// What a sprite animation file says of one animated sprite.
struct SpriteAnimationInfo
{
    /// Bytes of TextureName: at most 255 characters.
    enum
    {
        kTextureNameBytes = 256,
    };

    char TextureName[kTextureNameBytes];  ///< the animation file's folder followed by "filename"
    uint8_t Flags;                        ///< SpriteAnimationFlags
    int32_t X, Y, Z;                      ///< "testing" "position"; 0, 0, 50 without "testing"
    float Rotation;
    int32_t FrameCount;   ///< -1: the texture's NumberOfFrames
    int32_t StartFrame;   ///< 0-based
    int32_t Width, Height;
    int32_t PivotX, PivotY;  ///< -1: the frame's centre
    int32_t PingPong;
    float Speed;             ///< -1: the texture's own animation speed
    int32_t Looping;         ///< 0 or 1

    /// Zero-filled, as the reader expects from its caller.
    SpriteAnimationInfo();
    /// The direction bits (1 when the reader ran without "attributes").
    int GetDirection() const { return (Flags & kSpriteAnimDirectionMask) >> kSpriteAnimDirectionShift; }
};

/// Reads a sprite animation file; true when the "animation" element with a "filename" was found.
/// A texture name that would not fit (folder and filename over 255 characters) fails, logged.
bool ReadSpriteAnimation(const char* fileName, SpriteAnimationInfo& record);

// ---------------------------------------------------------------------------
// [SECTION] SpriteInfo and KestSpriteResource
// ---------------------------------------------------------------------------

/// One vertex of a sprite quad or of an image-data sprite's triangles (20 bytes).
struct KestSpriteVertex
{
    float x, y;    ///< sprite units
    float u, v;    ///< 0..1 texture coordinates
    uint32_t colour;  ///< all bits set; drawing does not read it
};

/// Bits of SpriteInfo::Flags.
enum SpriteInfoFlags
{
    kSpriteAnimated = 1 << 0,
    kSpriteFlipX = 1 << 1,
    kSpriteFlipY = 1 << 2,
    kSpriteDirectionShift = 3,  ///< bits 3-4: the direction (3 plays backward)
    kSpriteDirectionMask = 3 << 3,
    kSpritePingPong = 1 << 5,
};

class KestSpriteResource;

/// The sheet record of a sprite resource: its playback defaults and its texture. A bound
/// sprite handle points at it (its Sheet field).
struct SpriteInfo
{
    SpriteInfo();
    ~SpriteInfo();

    int32_t PositionX, PositionY, Depth;  ///< where a test scene places the sprite; 0, 0, 50
    float Rotation;                       ///< degrees
    int32_t DefaultDepthPriority;         ///< 100000 - 50
    int32_t NumberOfFrames;
    int32_t StartFrame;  ///< the renderer draws CurrentFrame + StartFrame
    float PivotX, PivotY;
    float AnimationSpeed;
    bool Looping;        ///< shared by every handle of the sheet (SetPlaybackMode writes it)
    bool ReturnToStart;  ///< likewise
    uint8_t Flags;       ///< SpriteInfoFlags
    KestTextureHandle Texture;                         ///< the sheet's texture
    KestStrongRef<KestTextureResource> ExternalTexture;  ///< given directly (image-data sprites)
    std::vector<KestSpriteVertex> ImageFrames;         ///< triangles given with image data
    KestSpriteResource* Resource;                      ///< the resource this record belongs to

    bool IsAnimated() const { return (Flags & kSpriteAnimated) != 0; }
    bool IsFlipX() const { return (Flags & kSpriteFlipX) != 0; }
    bool IsFlipY() const { return (Flags & kSpriteFlipY) != 0; }
    bool IsPingPong() const { return (Flags & kSpritePingPong) != 0; }
    int GetDirection() const { return (Flags & kSpriteDirectionMask) >> kSpriteDirectionShift; }
    void SetFlag(uint8_t flag, bool on) { Flags = uint8_t(on ? (Flags | flag) : (Flags & ~flag)); }
    void SetDirection(int direction)
    {
        Flags = uint8_t((Flags & ~kSpriteDirectionMask) | ((direction & 3) << kSpriteDirectionShift));
    }

    /// The texture's description: the external texture's when there is one, else the embedded
    /// texture's; null while neither is bound.
    TextureInfo* GetTextureInfo() const;
    /// True for sprites drawn from a list of triangles (image data) rather than sheet frames.
    bool HasImageFrames() const { return ExternalTexture.Get() != nullptr; }

private:
    SpriteInfo(const SpriteInfo&) = delete;
    SpriteInfo& operator=(const SpriteInfo&) = delete;
};

/// The per-handle object a sprite resource makes for each bound handle (the renderer's quads).
class KestSpriteInstance : public RefCounted
{
public:
    /// Recomputes what depends on the sheet; reload 1 after the graphics context was rebuilt.
    virtual void Rebuild(int reload) = 0;
    /// The handle's pivot changed (in sprite units).
    virtual void SetPivot(float x, float y) = 0;
    /// The handle's one-to-one-pixel flag changed.
    virtual void SetPixelMode(bool onePixel) = 0;
};

/// The shared sprite sheet: texture plus playback defaults. The renderer derives the draw half.
class KestSpriteResource : public KestResource<SpriteInfo>
{
public:
    KestSpriteResource();
    ~KestSpriteResource() override;

    /// 0 when the texture or the resource itself is not loaded, 2 when both are ready, else 1.
    int GetLoadState() override;
    /// The base binding, then the sheet's layer and priority, render object, the frame of a
    /// backward handle, a new instance and, in one-to-one mode, the handle's bounds.
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// Loads an image name (".png", ".dds", ".pvr", ".jpg") or a sprite animation file (".ini").
    /// Reload (mode 1) only rebuilds the instances of the handles that are not stopped.
    int Load(const char* tag, const char* name, int mode) override;
    /// The sheet from an image in memory (a one-frame sheet of the texture made from the block).
    int LoadFromMemory(const char* tag, const void* address, int size, int mode) override;
    /// A one-frame sprite drawn as triangles of a texture given directly.
    virtual int SetFromImageData(const char* tag, KestTextureResource* texture, const KestSpriteVertex* vertices,
                                 int vertexCount, int mode);
    /// Tells the handle's instance, then bounds (-x, -y, 0) to (W - x, H - y, 0) of frame 0.
    virtual void SetHandlePivot(KestSpriteHandle* handle, float x, float y);
    /// Tells the handle's instance.
    virtual void SetHandleOneToOnePixel(KestSpriteHandle* handle, bool onePixel);

    // -- Renderer half ---------------------------------------------------------------
    /// A new instance for the handle (held by the handle), or null.
    virtual KestSpriteInstance* CreateInstance(KestSpriteHandle* handle) = 0;
    /// Marks the resource ready (its own load state 2); reload 1 after a context rebuild.
    virtual int MarkReady(int reload) = 0;

    // -- Sheet access ------------------------------------------------------------------
    SpriteInfo& GetSheet() { return m_Info; }
    /// The sheet texture's description, or null.
    TextureInfo* GetTextureInfo() const { return m_Info.GetTextureInfo(); }
    /// Frame sizes of the sheet's texture (KestFrameSizeMode); 0 without texture info.
    static float GetFrameWidth(const SpriteInfo* sheet, int index, int mode);
    static float GetFrameHeight(const SpriteInfo* sheet, int index, int mode);

    RenderObject* GetRenderObject() const { return m_RenderObject; }
    int32_t GetDefaultRenderLayer() const { return m_DefaultRenderLayer; }
    int32_t GetDefaultSortPriority() const { return m_DefaultSortPriority; }
    /// Whether the sheet blends (set at load from the texture's channels and format).
    bool HasAlpha() const { return m_bHasAlpha; }

protected:
    /// Tells every bound handle's instance to rebuild; onlyActive skips stopped handles.
    void RebuildInstances(bool onlyActive);
    /// The steps of an image load after the texture exists (alpha, frames, defaults).
    void TakeImageDefaults();

    RenderObject* m_RenderObject;  // set by the renderer half
    int32_t m_DefaultRenderLayer;
    int32_t m_DefaultSortPriority;
    bool m_bHasAlpha;
};

/// Registers the sprite handle node type ('spri', also as sprite-like) and installs the
/// sheet-description reader of textures. Called once by the engine's
/// start-up registration.
bool RegisterSpriteTypes();
