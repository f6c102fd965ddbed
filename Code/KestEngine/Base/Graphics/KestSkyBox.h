#pragma once
// The sky box: the textures of a large cube drawn around the current camera, and the
// render node that shows one.
//
// [SECTION] KestSkyBoxTextures: the all-faces texture and the six face textures
// [SECTION] KestSkyBoxResource: loading a folder's textures, the load state, binding handles
// [SECTION] KestSkyBoxHandle: the render node a scene holds a sky box by
//
// A sky box is named by a folder. When the folder holds "all.png" (every face laid out
// as a 4 x 3 cross) that one texture is used; otherwise the folder must hold all six
// face images, and a folder missing one of them is refused before any texture is made,
// so a half-made box never reaches the texture manager. The renderer derives the class
// that draws the box, makes its GPU data (FinishLoad) and the per-handle instance.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// [SECTION] KestSkyBoxTextures
// ---------------------------------------------------------------------------

enum
{
    kSkyBoxFaceCount = 6,
    kSkyBoxTextureCount = 7,  ///< the all-faces texture and the six faces
};

/// The face files in face order: +y, -x, +z, +x, -z, -y.
extern const char* const KestSkyBoxFaceNames[kSkyBoxFaceCount];

/// The file of the single texture that holds every face, after the folder name.
extern const char* const KestSkyBoxAllFacesName;

/// The textures of a sky box: the all-faces texture, then the faces in face order.
struct KestSkyBoxTextures
{
    KestSkyBoxTextures() {}

    KestTextureHandle Textures[kSkyBoxTextureCount];

    KestTextureHandle& GetAllFaces() { return Textures[0]; }
    /// The texture of face 0 to 5 (face order).
    KestTextureHandle& GetFace(int face) { return Textures[1 + face]; }

private:
    KestSkyBoxTextures(const KestSkyBoxTextures&) = delete;
    KestSkyBoxTextures& operator=(const KestSkyBoxTextures&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] KestSkyBoxResource
// ---------------------------------------------------------------------------

/// The shared sky box: its textures as the info record, and the draw interface its bound
/// handles get as their render object (the renderer supplies Draw).
class KestSkyBoxResource : public KestResource<KestSkyBoxTextures>, public RenderObject
{
public:
    KestSkyBoxResource();
    /// The texture handles go with the info record.
    ~KestSkyBoxResource() override;

    // -- Resource operations --------------------------------------------------------
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// 0 when the box's own state is 0 or a bound face texture's is; 2 when the box is ready
    /// and no bound face is still loading; else 1. The all-faces texture is not asked.
    int GetLoadState() override;
    /// The resource's binding, then the handle takes the layer and priority offsets and this
    /// resource as its render object, and holds the instance CreateInstance makes (or none).
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// Mode 1 (after the GPU context was rebuilt) only runs FinishLoad(1). Otherwise the
    /// folder's "/all.png" texture, or its six face textures when that cannot be made; 1
    /// and load state 2 when the textures were made, else 0 with the state unchanged.
    int Load(const char* tag, const char* name, int mode) override;

    // -- Renderer half ----------------------------------------------------------------
    /// The per-handle object of a bound handle, or null.
    virtual RefCounted* CreateInstance(ResourceContainer* handle) = 0;
    /// Makes the GPU side of the loaded textures; reload 1 after the GPU context was rebuilt.
    virtual int FinishLoad(int reload) = 0;

    // -- Access -------------------------------------------------------------------------
    KestSkyBoxTextures& GetTextures() { return m_Info; }
    /// True when the box is drawn from the one all-faces texture.
    bool IsSingleTexture() const { return m_Info.Textures[0].GetResource() != nullptr; }

    int32_t GetRenderLayerOffset() const { return m_RenderLayerOffset; }
    void SetRenderLayerOffset(int32_t offset) { m_RenderLayerOffset = offset; }
    int32_t GetSortPriorityOffset() const { return m_SortPriorityOffset; }
    void SetSortPriorityOffset(int32_t offset) { m_SortPriorityOffset = offset; }

protected:
    int32_t m_RenderLayerOffset;
    int32_t m_SortPriorityOffset;
    uint64_t m_MemoryUsage;

private:
    KestSkyBoxResource(const KestSkyBoxResource&) = delete;
    KestSkyBoxResource& operator=(const KestSkyBoxResource&) = delete;

    /// The six face textures; false (the faces made so far stopped) when one is missing or fails.
    bool LoadFaces(const char* tag, const char* folder);
};

// ---------------------------------------------------------------------------
// [SECTION] KestSkyBoxHandle
// ---------------------------------------------------------------------------

/// The render node that shows a sky box (type 'skyb'). The box surrounds whatever camera
/// draws it, so the node is never culled against the view.
class KestSkyBoxHandle : public RenderNode, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'k', 'y', 'b')

    KestSkyBoxHandle();
    ~KestSkyBoxHandle() override {}

    /// Registers 'skyb' as a scene-node type; called once by the engine's start-up registration.
    static bool RegisterType();

    /// The graphics system's CreateSkyBox for the folder; 1 when bound.
    int Load(const char* name) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Textures); }
    void SetInfo(void* info) override { m_Textures = static_cast<KestSkyBoxTextures*>(info); }

    /// The bound box's textures, or null.
    KestSkyBoxTextures* GetTextures() const { return GetResource() ? m_Textures : nullptr; }

private:
    KestSkyBoxTextures* m_Textures;  // the bound resource's info record
};
