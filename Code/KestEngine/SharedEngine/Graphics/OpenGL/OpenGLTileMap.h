#pragma once
// Tile-map drawing on OpenGL ES 1.1: the GL tile-map resource, its manager, and the
// render nodes that draw one layer each.
//
// [SECTION] PendingTileMapBufferDeletes: buffer names whose deletion waits for the main thread
// [SECTION] OpenGLTileMapResource: buffer objects and the layer draw
// [SECTION] OpenGLTileMapLayers and OpenGLTileMapLayerNode: the per-handle layer nodes
// [SECTION] TileMapManager: the tile-map manager and its frame step
//
// A map's layers are arrays of 8-byte quads (16-bit texture coordinates in 1/16384 of the
// texture, 16-bit positions in tiles) with a quad tree each. With buffer objects in use the
// whole map lives in one vertex buffer and one index buffer of the shared quad pattern;
// without them the draw points GL at the arrays and at the shared chunk index buffer. A
// draw takes at most 98298 indices (16383 quads) and moves the vertex pointer on for the
// rest of a run, so 16-bit indices serve any map.
//
// Threads: a map may be loaded on a loader thread; its buffer build then waits for the
// tile-map manager's frame step on the main thread (load state 1 until then). Drawing runs
// on the main thread. Buffer names of maps destroyed off the graphics threads are queued
// and deleted by the frame step.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLGraphics.h"

#include <epoxy/gl.h>  // Required for: GLuint

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] PendingTileMapBufferDeletes
// ---------------------------------------------------------------------------

/// Queues a GL buffer name for deletion by the main thread (any thread; under the list's lock).
void QueuePendingTileMapBufferDelete(GLuint name);
/// Main thread: deletes every queued name with one call and empties the list; answers how many.
int ProcessPendingTileMapBufferDeletes();
/// Names waiting in the list.
int GetPendingTileMapBufferDeleteCount();

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTileMapResource
// ---------------------------------------------------------------------------

/// What the layer draws of one frame did, for the statistics lines and for tests.
struct OpenGLTileMapDrawStats
{
    int layersDrawn;  ///< layers drawn in the current frame
    int drawCalls;    ///< glDrawElements calls of the last layer draw
    int ranges;       ///< visible ranges of the last layer draw
};

/// The tile map of the OpenGL back end (type 'gltm').
class OpenGLTileMapResource : public KestTileMapResource
{
public:
    /// No buffer objects, empty offset table.
    OpenGLTileMapResource();
    /// Deletes the buffer objects at once on a graphics thread, else queues their names.
    ~OpenGLTileMapResource() override;

    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// A new layer set for the handle: one layer node per drawn layer, children of the handle.
    KestTileMapRenderInstance* CreateRenderInstance(ResourceContainer* handle) override;
    /// Finishes the GL build. Without buffer objects (unsupported, switched off, or nothing to
    /// index) the map is ready at once and the answer is 0. On a graphics thread both buffers
    /// are built (ready, or 0 when a build failed); on another thread the flag is kept and
    /// the map waits in load state 1 for the manager's frame step. Answers 1 then.
    int UploadBuffers(int flag) override;

    /// Draws one layer: per tile set, its texture and blend state, then the runs in view
    /// under clip (the node's world matrix times the view-projection), in draw calls of at
    /// most 98298 indices. colour is the node's tint with the combined alpha.
    virtual void DrawLayer(int layerIndex, const Matrix4& clip, const Matrix4& world, const float colour[4]);
    /// Uploads every chunk of every layer into one vertex buffer (a new name when flag is set
    /// or none exists yet) and records the chunks' offsets. 1, or 0 without buffer objects or
    /// when GL could not allocate it.
    virtual int BuildVertexBuffer(int flag);
    /// Uploads the shared draw index buffer into the map's index buffer (named once). 1, or 0.
    virtual int BuildIndexBuffer(int flag);

    /// The flag a deferred build keeps for the frame step.
    int GetPendingFlag() const { return m_PendingFlag; }
    int GetVertexBuffer() const { return m_VertexBuffer; }
    int GetIndexBuffer() const { return m_IndexBuffer; }
    /// Byte offset of a layer's chunk in the vertex buffer, or -1.
    int GetChunkOffset(int layer, int chunk) const;
    /// True when the layer draws go through buffer objects.
    bool DrawsFromBufferObjects() const;

    /// The figures of the draws so far (process-wide, main thread).
    static const OpenGLTileMapDrawStats& GetDrawStats();

private:
    OpenGLTileMapResource(const OpenGLTileMapResource&) = delete;
    OpenGLTileMapResource& operator=(const OpenGLTileMapResource&) = delete;

    void UnbindBuffers(bool bound);

    std::vector<std::vector<int32_t>> m_ChunkOffsets;  // per layer, per chunk; -1 none
    int32_t m_VertexBuffer;                            // -1 none
    int32_t m_IndexBuffer;                             // -1 none
    int32_t m_PendingFlag;
};

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTileMapLayers and OpenGLTileMapLayerNode
// ---------------------------------------------------------------------------

/// The layer nodes of one tile-map handle (type 'plmd').
class OpenGLTileMapLayers : public KestTileMapRenderInstance
{
public:
    OpenGLTileMapLayers() {}
    ~OpenGLTileMapLayers() override {}

    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// One node per drawn layer of the map (reference layers are skipped but keep their
    /// index), each covering the parent's bounds, a child of the parent, held in the list
    /// and under its layer id (a later layer of the same id replaces the earlier there), and
    /// holding the map. Answers 1.
    virtual int BuildLayers(OpenGLTileMapResource* tileMap, KestSceneNode* parent);
    /// A new node for the layer index with the given bounds.
    virtual RenderNode* CreateLayerNode(OpenGLTileMapResource* tileMap, int layerIndex, const Vector3& minimum,
                                        const Vector3& maximum);
};

/// The render node of one tile-map layer (type 'gltr'); it is its own draw object.
class OpenGLTileMapLayerNode : public RenderNode, public RenderObject
{
public:
    KEST_DECLARE_NODE_TYPE('g', 'l', 't', 'r')

    /// The node of a layer of the map (weakly held), with the bounds given.
    OpenGLTileMapLayerNode(OpenGLTileMapResource* tileMap, int layerIndex, const Vector3& minimum,
                           const Vector3& maximum);
    ~OpenGLTileMapLayerNode() override;

    /// Binds nothing: the node is made by its map. Answers 1.
    int Load(const char* name) override
    {
        (void)name;
        return 1;
    }
    /// Sets the model-view (tile units to world), texture matrix and arrays, then the map's
    /// layer draw with the node's tint and its alpha times its opacity and the layer's.
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;

    OpenGLTileMapResource* GetTileMap() const { return m_TileMap.Get(); }
    int GetLayerIndex() const { return m_LayerIndex; }

private:
    KestWeakRef<OpenGLTileMapResource> m_TileMap;
    int32_t m_LayerIndex;
};

// ---------------------------------------------------------------------------
// [SECTION] TileMapManager
// ---------------------------------------------------------------------------

/// The manager of the GL tile maps ("Tile Map Manager"); keys are the names' full paths.
class TileMapManager : public GameObjectResourceManager<OpenGLTileMapResource>, public OpenGLPendingUploads
{
public:
    TileMapManager();
    ~TileMapManager() override;

    /// Main thread, once per frame: deletes the queued buffer names, then under the lock
    /// finishes the buffer builds of maps waiting in load state 1. Answers 0: maps never
    /// hold up the frame callbacks.
    int ProcessDeferred();
    int GetPendingUploadCount() override { return ProcessDeferred(); }
};

/// A new tile-map manager, for the platform graphics system's table of manager factories.
KestResourceManager* CreateTileMapManager();
