#pragma once
// The tile-map resource and the handle through which a level reaches its map.
//
// [SECTION] KestTileMapRenderInstance: the per-handle drawable layer nodes the renderer makes
// [SECTION] KestTileMapResource: the shared map, its layer meshes and load timers
// [SECTION] KestTileMapHandle: the resource container of a map (not drawn itself)
//
// A handle's Load asks the graphics system for the map by file name (CreateTileMap); the
// renderer's tile-map manager finds or loads the one resource of that name and binds the
// handle: the handle gets the map's KestTileMapInfo, bounds covering the map, and a render
// instance holding one render node per drawn layer, which become the handle's children.
// Two handles of one map share the resource and each has its own instance.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestTileMapInfo.h"
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestLoadTimer.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <map>
#include <vector>

class KestTileMapHandle;

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapRenderInstance
// ---------------------------------------------------------------------------

/// What a bound handle holds of its map's drawing: the render nodes of the drawn layers, in
/// a list and by layer name id. Destroying it takes the nodes out of their parent and
/// releases them. The renderer derives the class that builds the nodes.
class KestTileMapRenderInstance : public RefCounted
{
public:
    KestTileMapRenderInstance();
    /// Takes every node of the map out of its parent, then empties the list and the map.
    ~KestTileMapRenderInstance() override;

    virtual const TypeId* GetType() const = 0;

    /// Appends the node to the list and stores it under the id (a node already stored under
    /// the id is released; it stays in the list).
    void AddLayerNode(const TypeId& id, RenderNode* node);
    /// The node stored under the id, or null.
    RenderNode* FindLayerNode(const TypeId& id);
    /// SetRenderLayer on every node of the list.
    void SetRenderLayerOfNodes(int layer);
    /// Nodes in the list.
    int GetLayerNodeCount();
    /// The node at a position of the list, or null.
    RenderNode* GetLayerNode(int position);

protected:
    RefList<RenderNode> m_LayerNodes;  // "Kest list", with its lock
    std::map<TypeId, KestStrongRef<RenderNode>> m_LayerMap;

private:
    KestTileMapRenderInstance(const KestTileMapRenderInstance&) = delete;
    KestTileMapRenderInstance& operator=(const KestTileMapRenderInstance&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapResource
// ---------------------------------------------------------------------------

/// The shared tile map (type 'ptma'): the parsed map as its info record, one mesh per layer
/// (empty for reference layers) and the load timers. The renderer derives the class that
/// uploads the meshes (UploadBuffers) and makes the render instances.
class KestTileMapResource : public KestResource<KestTileMapInfo>
{
public:
    KestTileMapResource();
    /// The timers, then the meshes, then the resource and its map.
    ~KestTileMapResource() override;

    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    /// 'mem ' "Memory Usage", the child "KestTileMapInfo", then the four load timers.
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Resource operations --------------------------------------------------------
    /// Destroys the handle's render instance, then forgets the handle as every resource does.
    void Stop(ResourceContainer* handle) override;
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// 0 while the map itself is 0, or while a drawn tile set's texture is; 1 while one is
    /// loading; else the map's own state when it is 2, or 1.
    int GetLoadState() override;
    /// The resource's binding, then the handle's bounds cover the map and it gets its own
    /// render instance. Answers 1.
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// Opens the name (first under "PlatformSpecific//%dx%d//" when a forced resolution is
    /// set and that file exists) and loads it through LoadFromFile. 1 on success.
    int Load(const char* tag, const char* name, int mode) override;
    /// Loads the map from a memory block through the memory file system. 1 on success.
    int LoadFromMemory(const char* tag, const void* address, int size, int mode) override;

    // -- Tile-map operations --------------------------------------------------------
    /// The layer node of the handle's instance stored under the id: 1 and the reference set
    /// when found, 0 when not; 1 and nothing set when the handle has no instance.
    int GetLayerNode(ResourceContainer* handle, const TypeId& layerId, KestStrongRef<RenderNode>& out);
    /// SetRenderLayer on every layer node of the handle's instance.
    void SetLayerNodesRenderLayer(ResourceContainer* handle, int layer);
    /// The renderer's instance for a handle, or null.
    virtual KestTileMapRenderInstance* CreateRenderInstance(ResourceContainer* handle) = 0;
    /// Parses the open file and builds the layer meshes; flag 1 only uploads the buffers of a
    /// map already loaded. 1 on success.
    virtual int LoadFromFile(FileHandle file, const char* path, int flag);
    /// Uploads the meshes to the renderer; nothing here (answers 1).
    virtual int UploadBuffers(int flag);

    // -- Access -----------------------------------------------------------------------
    KestTileMapInfo& GetMapInfo() { return m_Info; }
    int GetLayerMeshCount() const { return int(m_LayerMeshes.size()); }
    TileLayerMesh* GetLayerMesh(int index)
    {
        return index >= 0 && index < GetLayerMeshCount() ? &m_LayerMeshes[size_t(index)] : nullptr;
    }
    KestLoadTimer& GetLoadTimer() { return m_LoadTimer; }
    KestLoadTimer& GetCountTilesTimer() { return m_CountTilesTimer; }
    KestLoadTimer& GetBuildVerticesTimer() { return m_BuildVerticesTimer; }
    KestLoadTimer& GetOptimiseTreeTimer() { return m_OptimiseTreeTimer; }

protected:
    /// The parse, the layer meshes, the draw index buffer, then UploadBuffers(0).
    int LoadMap(FileHandle file, const char* path);
    /// The mesh build's view of each tile set's texture (sizes and scale).
    std::vector<TileSetImage> GetTileSetImages();

    std::vector<TileLayerMesh> m_LayerMeshes;
    KestLoadTimer m_LoadTimer;           // 'gltl' "TileMap load"
    KestLoadTimer m_CountTilesTimer;     // 'cspt' "Calculate sprites per tilesheet"
    KestLoadTimer m_BuildVerticesTimer;  // 'bvtx' "Build vertex buffers"
    KestLoadTimer m_OptimiseTreeTimer;   // 'qtro' "Quad tree optimize"
    uint64_t m_MemoryUsage;
};

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapHandle
// ---------------------------------------------------------------------------

/// The node a level holds its map by (type 'tmap'). Never drawn: its layer nodes are.
class KestTileMapHandle : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'm', 'a', 'p')

    KestTileMapHandle() : m_Info(nullptr) {}
    ~KestTileMapHandle() override {}

    /// Registers 'tmap' as a scene-node type; called once by the engine's start-up registration.
    static bool RegisterType();
    /// The type name of "KestTileMapHandle".
    static const TypeName& GetTypeName();

    /// The graphics system's CreateTileMap for this handle; 1 when bound.
    int Load(const char* name) override;
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Info); }
    void SetInfo(void* info) override { m_Info = static_cast<KestTileMapInfo*>(info); }

    /// The bound map, or null.
    KestTileMapInfo* GetInfo() const { return GetResource() ? m_Info : nullptr; }
    /// The map's layer of the id: 1 and the reference set (the old referent released), else 0.
    int GetLayer(const TypeId& layerId, KestStrongRef<TileMapLayer>& out);
    /// The map's object group of the id, as GetLayer.
    int GetObjectGroup(const TypeId& groupId, KestStrongRef<TileMapObjectGroup>& out);
    /// The render node of the layer of the id; see KestTileMapResource::GetLayerNode.
    int GetLayerNode(const TypeId& layerId, KestStrongRef<RenderNode>& out);
    /// Puts every layer node on the render layer.
    void SetLayerNodesRenderLayer(int layer);

private:
    KestTileMapResource* GetTileMap() const { return static_cast<KestTileMapResource*>(GetResource()); }

    KestTileMapInfo* m_Info;
};
