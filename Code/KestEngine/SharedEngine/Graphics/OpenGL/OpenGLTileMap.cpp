/*
 * Draws the layers of tile maps and manages the GL buffers behind them. BuildLayers makes one node
 * for each layer that is not a reference; a node's Draw prepares matrices and client state through
 * g_OpenGLStateCache and then calls DrawLayer on the shared map resource. DrawLayer reads vertices
 * from buffer objects when both buffers exist, and from the map's own arrays otherwise.
 * UploadBuffers fills the buffers at once on a graphics thread; elsewhere it marks the map as
 * loading, and ProcessDeferred does the work later, after deleting the buffer names other threads
 * queued.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"

#include "KestEngine/Base/EngineCore.h"             // Required for: GetEngine() [Used in DrawLayer()]
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics(), SafeSPrintf()
#include "KestEngine/Base/Graphics/KestTexture.h"   // Required for: TextureInfo [Used in DrawLayer()]
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <mutex>

// ---------------------------------------------------------------------------
// [SECTION] Deferred buffer deletes and draw statistics
// ---------------------------------------------------------------------------

namespace
{
std::mutex g_PendingDeletesLock;
std::vector<GLuint> g_PendingDeletes;  // under g_PendingDeletesLock

// DrawLayer writes these without a lock, so drawing and reading them belong on the same thread.
OpenGLTileMapDrawStats g_DrawStats = {0, 0, 0};
// Starts at -1 so that the first draw, even at frame 0, counts as a new frame.
int g_StatsFrame = -1;

const uint8_t kStatsColour[4] = {255, 0, 255, 255};
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] PendingTileMapBufferDeletes
// ---------------------------------------------------------------------------

void QueuePendingTileMapBufferDelete(GLuint name)
{
    std::lock_guard<std::mutex> lock(g_PendingDeletesLock);
    g_PendingDeletes.push_back(name);
}

int ProcessPendingTileMapBufferDeletes()
{
    // The list is swapped out so that the lock is held only for a moment and not during the GL
    // call. A name queued after the swap waits for the next call.
    std::vector<GLuint> names;
    {
        std::lock_guard<std::mutex> lock(g_PendingDeletesLock);
        names.swap(g_PendingDeletes);
    }
    if (!names.empty())
        glDeleteBuffers(GLsizei(names.size()), names.data());
    return int(names.size());
}

int GetPendingTileMapBufferDeleteCount()
{
    std::lock_guard<std::mutex> lock(g_PendingDeletesLock);
    return int(g_PendingDeletes.size());
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTileMapResource
// ---------------------------------------------------------------------------

OpenGLTileMapResource::OpenGLTileMapResource() : m_VertexBuffer(-1), m_IndexBuffer(-1), m_PendingFlag(0) {}

// Buffers can be deleted directly only where GL may be used; from any other thread the names go to
// the queue that ProcessDeferred empties.
OpenGLTileMapResource::~OpenGLTileMapResource()
{
    const bool graphicsThread = IsOnGraphicsThread();
    int32_t* names[2] = {&m_VertexBuffer, &m_IndexBuffer};
    for (int i = 0; i < 2; ++i)
    {
        // A value of -1 means that the buffer was never made, which is normal for a map that draws
        // from its arrays.
        if (*names[i] == -1)
            continue;
        const GLuint name = GLuint(*names[i]);
        if (graphicsThread)
            glDeleteBuffers(1, &name);
        else
            QueuePendingTileMapBufferDelete(name);
        *names[i] = -1;
    }
    m_ChunkOffsets.clear();
}

const TypeId* OpenGLTileMapResource::StaticType()
{
    static const TypeId s_Type('g', 'l', 't', 'm');
    return &s_Type;
}

const OpenGLTileMapDrawStats& OpenGLTileMapResource::GetDrawStats() { return g_DrawStats; }

// The container is passed on as the parent, so the new layer nodes are attached to it and take
// over its bounds.
KestTileMapRenderInstance* OpenGLTileMapResource::CreateRenderInstance(ResourceContainer* handle)
{
    OpenGLTileMapLayers* layers = new OpenGLTileMapLayers();
    layers->BuildLayers(this, handle);
    return layers;
}

int OpenGLTileMapResource::UploadBuffers(int flag)
{
    // The inner scope ends this access to the shared indices before BuildIndexBuffer opens its
    // own.
    bool indicesEmpty;
    {
        TileDrawIndexBufferAccess indices;
        indicesEmpty = indices.GetCount() == 0;
    }
    // Here 0 is not a failure: there is nothing to upload, and the map is ready to draw from its
    // arrays.
    if (!AreBufferObjectsInUse() || indicesEmpty)
    {
        SetLoadState(kResourceLoadReady);
        return 0;
    }
    if (IsOnGraphicsThread())
    {
        // Both buffers are attempted even if the first one fails, and the map becomes ready only
        // when both succeed. The answer is 1 either way, so a failure shows only in the load
        // state.
        const int vertices = BuildVertexBuffer(flag);
        const int indices = BuildIndexBuffer(flag);
        SetLoadState(vertices == 1 && indices == 1 ? kResourceLoadReady : kResourceLoadNone);
        return 1;
    }
    // Stored before the state changes, because ProcessDeferred reads the flag as soon as it finds
    // the map loading.
    m_PendingFlag = flag;
    SetLoadState(kResourceLoading);
    return 1;
}

int OpenGLTileMapResource::BuildVertexBuffer(int flag)
{
    if (!AreBufferObjectsInUse())
        return 0;
    // A non-zero flag takes a new name even when one is held. With flag 0 an existing name is kept
    // and glBufferData below gives it new storage.
    if (flag || m_VertexBuffer == -1)
    {
        GLuint name = 0;
        glGenBuffers(1, &name);
        m_VertexBuffer = int32_t(name);
    }
    // Old errors have to be read away first, or the check after the allocation would blame them on
    // it.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_VertexBuffer));
    // The arrays of all layers share one buffer, so their sizes are summed before it is allocated.
    size_t total = 0;
    for (size_t l = 0; l < m_LayerMeshes.size(); ++l)
    {
        const TileLayerMesh& mesh = m_LayerMeshes[l];
        for (size_t c = 0; c < mesh.VertexArrays.size(); ++c)
            total += mesh.VertexArrays[c].size() * sizeof(TileVertex);
    }
    // The null pointer only reserves the storage; the arrays are copied into it one by one below.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total), nullptr, GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR)
    {
        // The offsets of an earlier build are not touched on this path, since they are rebuilt
        // only after the allocation succeeded.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        KestLog(3, "Failed to allocate %zu bytes of tile-map vertex buffer for %s", total, GetName());
        return 0;
    }

    m_ChunkOffsets.assign(m_LayerMeshes.size(), std::vector<int32_t>());
    size_t offset = 0;
    for (size_t l = 0; l < m_LayerMeshes.size(); ++l)
    {
        const TileLayerMesh& mesh = m_LayerMeshes[l];
        // The slots start at -1, the value GetChunkOffset also gives for a chunk it does not know.
        m_ChunkOffsets[l].assign(mesh.VertexArrays.size(), -1);
        for (size_t c = 0; c < mesh.VertexArrays.size(); ++c)
        {
            const size_t bytes = mesh.VertexArrays[c].size() * sizeof(TileVertex);
            if (bytes > 0)
                glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(bytes), mesh.VertexArrays[c].data());
            // Empty arrays get an offset too, the same as the array after them: sizes of 800, 0
            // and 400 bytes give offsets 0, 800 and 800. Offsets are 32-bit signed, so the whole
            // buffer has to stay below 2 GB.
            m_ChunkOffsets[l][c] = int32_t(offset);
            offset += bytes;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return 1;
}

int OpenGLTileMapResource::BuildIndexBuffer(int flag)
{
    (void)flag;
    if (!AreBufferObjectsInUse())
        return 0;
    // An existing name is reused whatever the flag says; only the contents are replaced.
    if (m_IndexBuffer == -1)
    {
        GLuint name = 0;
        glGenBuffers(1, &name);
        m_IndexBuffer = int32_t(name);
    }
    while (glGetError() != GL_NO_ERROR)
    {
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(m_IndexBuffer));
    {
        // The access has to stay open across glBufferData, which copies from the pointer during
        // the call.
        TileDrawIndexBufferAccess indices;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(indices.GetCount()) * sizeof(uint16_t)),
                     indices.GetData(), GL_STATIC_DRAW);
    }
    // The result is read before the unbinding, so the buffer is released on the failing path as
    // well.
    const bool failed = glGetError() != GL_NO_ERROR;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (failed)
    {
        KestLog(3, "Failed to upload the tile-map index buffer for %s", GetName());
        return 0;
    }
    return 1;
}

// Answers -1 for a layer or chunk out of range, also when no vertex buffer was built; DrawLayer
// then skips the chunk.
int OpenGLTileMapResource::GetChunkOffset(int layer, int chunk) const
{
    if (layer < 0 || size_t(layer) >= m_ChunkOffsets.size())
        return -1;
    const std::vector<int32_t>& row = m_ChunkOffsets[size_t(layer)];
    return chunk >= 0 && size_t(chunk) < row.size() ? row[size_t(chunk)] : -1;
}

bool OpenGLTileMapResource::DrawsFromBufferObjects() const
{
    // A map built before buffer objects were switched on (or with nothing to index) has no
    // buffers: it keeps drawing from its arrays.
    return AreBufferObjectsInUse() && m_VertexBuffer != -1 && m_IndexBuffer != -1;
}

// The argument is the decision DrawLayer made when it started, so only buffers it bound itself are
// released.
void OpenGLTileMapResource::UnbindBuffers(bool bound)
{
    if (!bound)
        return;
    // Later client-array draws would otherwise read their pointers as offsets into these.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void OpenGLTileMapResource::DrawLayer(int layerIndex, const Matrix4& clip, const Matrix4& world, const float colour[4])
{
    (void)world;
    TileLayerMesh* mesh = GetLayerMesh(layerIndex);
    if (!mesh || !colour)
        return;
    KestGraphics* graphics = GetEngineGraphics();
    const bool stats = graphics && graphics->IsDrawingClippingStats();
    EngineCore* engine = GetEngine();
    const int frame = engine ? engine->GetFrameCount() : 0;
    // The layer count runs on through a frame and restarts at 1 with the next one, while draw
    // calls and ranges restart for each layer and so describe the last layer drawn.
    if (frame != g_StatsFrame)
    {
        g_StatsFrame = frame;
        g_DrawStats.layersDrawn = 1;
    }
    else
    {
        ++g_DrawStats.layersDrawn;
    }
    g_DrawStats.drawCalls = 0;
    g_DrawStats.ranges = 0;

    // Decided once for the whole layer, so that binding, pointer arithmetic and unbinding agree.
    const bool buffers = DrawsFromBufferObjects();
    if (buffers)
    {
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(m_VertexBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(m_IndexBuffer));
    }
    const uint16_t* chunkIndices = GetTileChunkIndexBuffer();

    for (size_t chunk = 0; chunk < mesh->VertexArrays.size(); ++chunk)
    {
        const std::vector<TileVertex>& vertices = mesh->VertexArrays[chunk];
        // Each vertex array belongs to one tile set and so to one texture. An array without an
        // owner, a tile set or a texture is skipped.
        std::map<int32_t, int32_t>::const_iterator owner = mesh->TileSetOfArray.find(int32_t(chunk));
        const TileSet* tileSet = owner == mesh->TileSetOfArray.end() ? nullptr : m_Info.GetTileSet(owner->second);
        const TextureInfo* texture = (tileSet && tileSet->Texture) ? tileSet->Texture->GetTextureInfo() : nullptr;
        if (!texture)
            continue;

        float r = colour[0] * texture->TextureColour[0];
        float g = colour[1] * texture->TextureColour[1];
        float b = colour[2] * texture->TextureColour[2];
        float a = colour[3] * texture->TextureColour[3];
        // This return leaves the chunk loop early, so the buffers have to be released here as well
        // as at the end.
        if (std::fabs(a) <= FLT_MIN)
        {
            UnbindBuffers(buffers);
            return;
        }
        // The name is negative while the texture's upload is unfinished. The chunk is left out for
        // now and appears once the name is published.
        const int textureName = texture->GLTextureId.load(std::memory_order_acquire);
        if (textureName < 0)
            continue;
        g_OpenGLStateCache.SetColour(r, g, b, a);
        g_OpenGLStateCache.BindTexture(0, GLuint(textureName));
        // Four channels are blended as premultiplied colour, three are drawn opaque, and one or
        // two use plain alpha blending. Any other count keeps the blend state that was set before.
        switch (texture->NumChannels)
        {
        case 4:
            g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendPremultiplied);
            g_OpenGLStateCache.EnableBlend(true);
            break;
        case 3:
            g_OpenGLStateCache.EnableBlend(false);
            break;
        case 1:
        case 2:
            g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendAlpha);
            g_OpenGLStateCache.EnableBlend(true);
            break;
        default:
            break;
        }

        TileVisibleRange ranges[kTileVisibleRangeCapacity];
        // Only the runs of tiles that meet the clip volume come back, at most as many as the array
        // can hold.
        const int rangeCount = mesh->VisibleRanges(int(chunk), clip, ranges, kTileVisibleRangeCapacity);
        const int offset = buffers ? GetChunkOffset(layerIndex, int(chunk)) : 0;
        if (buffers && offset < 0)
            continue;
        // With buffers bound, GL takes pointers as byte offsets into them, so both bases are null
        // and the chunk's place in the buffer comes from its offset.
        const char* arrayBase = buffers ? nullptr : reinterpret_cast<const char*>(vertices.data());
        const void* indices = buffers ? nullptr : static_cast<const void*>(chunkIndices);

        int drawnIndices = 0;
        int extraCalls = 0;
        int rangesDrawn = 0;
        for (int i = 0; i < rangeCount; ++i)
        {
            int64_t count = ranges[i].IndexCount;
            // Four vertices and six indices make a tile, so a count of 600 needs 400 vertices;
            // starting at vertex 40, the array must hold at least 440.
            const int64_t first = ranges[i].FirstVertex;
            // A run must lie inside its array.
            if (count <= 0 || first < 0 || first + count / 6 * 4 > int64_t(vertices.size()))
                continue;
            ++rangesDrawn;
            // In array mode the offset is 0, and the sum is simply the run's distance from the
            // start of the chunk's array.
            size_t base = size_t(first) * sizeof(TileVertex) + size_t(offset);
            bool firstCall = true;
            for (;;)
            {
                // One call can use no more than the shared index list holds. A run two and a half
                // times that long takes three calls, two of which count as extra.
                const int n = int(count < int64_t(kTileChunkIndexCount) ? count : int64_t(kTileChunkIndexCount));
                const char* pointer = buffers ? reinterpret_cast<const char*>(uintptr_t(base)) : arrayBase + base;
                // Texture coordinates come first in a vertex and the position follows at byte 4,
                // both as pairs of shorts.
                glVertexPointer(2, GL_SHORT, GLsizei(sizeof(TileVertex)), pointer + 4);
                // glTexCoordPointer applies to the client unit selected last, so unit 0 is chosen
                // before it.
                glClientActiveTexture(GL_TEXTURE0);
                glTexCoordPointer(2, GL_SHORT, GLsizei(sizeof(TileVertex)), pointer);
                glDrawElements(GL_TRIANGLES, n, GL_UNSIGNED_SHORT, indices);
                ++g_DrawStats.drawCalls;
                if (!firstCall)
                    ++extraCalls;
                firstCall = false;
                drawnIndices += n;
                if (n == count)
                    break;
                count -= n;
                // The indices start at 0 again in each call, so the vertex pointer moves on
                // instead. This holds only while the two chunk constants describe the same number
                // of tiles.
                base += size_t(kTileChunkVertexCount) * sizeof(TileVertex);
            }
        }
        g_DrawStats.ranges += rangesDrawn;

        if (stats)
        {
            const int width = graphics->GetScreenWidth(5);
            const int height = graphics->GetScreenHeight(5);
            const float x = float(width - 10);
            // The first layer of a frame prints at height - 110 and the second at height - 140;
            // the 30 pixels leave room for the two lines, 15 apart.
            const float y = float(height - 110 - 30 * (g_DrawStats.layersDrawn - 1));
            char line[128];
            SafeSPrintf(line, sizeof(line), "%d+%d=%d draw calls", rangesDrawn, extraCalls, rangesDrawn + extraCalls);
            graphics->PrintDebugText(x, y, kStatsColour, 2, 2, line);
            // Converts the array to an index count, to compare with drawnIndices: 400 vertices of
            // 8 bytes are 3200 bytes, and 3200 / 8 * 6 / 4 gives 600.
            const int full = int(vertices.size() * sizeof(TileVertex) / 8 * 6 / 4);
            SafeSPrintf(line, sizeof(line), "%d/%d verts (%3.2f%%)", drawnIndices, full,
                        full > 0 ? double(drawnIndices) * 100.0 / double(full) : 0.0);
            graphics->PrintDebugText(x, y - 15.0f, kStatsColour, 2, 2, line);
        }
    }
    UnbindBuffers(buffers);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLTileMapLayers and OpenGLTileMapLayerNode
// ---------------------------------------------------------------------------

const TypeId* OpenGLTileMapLayers::StaticType()
{
    static const TypeId s_Type('p', 'l', 'm', 'd');
    return &s_Type;
}

// Answers 1 even without a map, in which case no nodes are made. Nodes are added to the lists
// already held; nothing is cleared first.
int OpenGLTileMapLayers::BuildLayers(OpenGLTileMapResource* tileMap, KestSceneNode* parent)
{
    if (!tileMap)
        return 1;
    Vector3 minimum;
    Vector3 maximum;
    // Every layer node gets the parent's bounds, not bounds of its own.
    if (parent)
    {
        minimum = Vector3(parent->GetBoundsMin()[0], parent->GetBoundsMin()[1], parent->GetBoundsMin()[2]);
        maximum = Vector3(parent->GetBoundsMax()[0], parent->GetBoundsMax()[1], parent->GetBoundsMax()[2]);
    }
    KestTileMapInfo& info = tileMap->GetMapInfo();
    for (int i = 0; i < info.GetLayerCount(); ++i)
    {
        const TileMapLayer* layer = info.GetLayer(i);
        // Reference layers get no node, so a node's position in the list can differ from its layer
        // index; the node stores the index itself.
        if (layer->IsReference)
            continue;
        RenderNode* node = CreateLayerNode(tileMap, i, minimum, maximum);
        if (!node)
            continue;
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        // Keeps the node alive while it is handed to the parent, the list and the map below.
        KestStrongRef<RenderNode> keep(node);
        if (parent && parent != node && node->GetParent() != parent)
            node->SetParent(parent);
        m_LayerNodes.PushBack(node);
        node->SetResource(tileMap);
        // If two layers share a name id, the later one takes the map entry, while both nodes stay
        // in m_LayerNodes and are drawn.
        m_LayerMap[layer->NameId].Set(node);
    }
    return 1;
}

RenderNode* OpenGLTileMapLayers::CreateLayerNode(OpenGLTileMapResource* tileMap, int layerIndex, const Vector3& minimum,
                                                 const Vector3& maximum)
{
    return new OpenGLTileMapLayerNode(tileMap, layerIndex, minimum, maximum);
}

OpenGLTileMapLayerNode::OpenGLTileMapLayerNode(OpenGLTileMapResource* tileMap, int layerIndex, const Vector3& minimum,
                                               const Vector3& maximum)
    : m_TileMap(tileMap), m_LayerIndex(layerIndex)
{
    // The node is its own render object, which is how its Draw method gets called.
    SetRenderObject(this);
    SetBounds(minimum, maximum);
}

OpenGLTileMapLayerNode::~OpenGLTileMapLayerNode() { m_TileMap.Reset(); }

void OpenGLTileMapLayerNode::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)node;
    (void)drawMatrix;
    OpenGLTileMapResource* tileMap = m_TileMap.Get();
    if (!tileMap)
        return;
    const Matrix4& world = GetWorldMatrix();
    Matrix4 clip;
    // Built from the world matrix before the tile size is applied; the scaled matrix further down
    // goes only to GL.
    Matrix4::Multiply(clip, world, clipMatrix);

    const TileMapLayer* layer = tileMap->GetMapInfo().GetLayer(m_LayerIndex);
    if (!layer)
        return;
    // Tint, inherited opacity and layer opacity multiply: 1.0 * 0.5 * 0.5 gives 0.25. An invisible
    // layer returns before any GL state is changed.
    const float* tint = GetTintColour();
    const float alpha = tint[3] * GetWorldOpacity() * layer->Opacity;
    if (std::fabs(alpha) <= FLT_MIN)
        return;

    // Positions are in tiles: the first two rows of the world matrix take them to map pixels.
    Matrix4 modelView(world);
    const float tileWidth = float(tileMap->GetMapInfo().TileWidth);
    const float tileHeight = float(tileMap->GetMapInfo().TileHeight);
    // Elements 0 to 3 are what x is multiplied by, and 4 to 7 belong to y. With an identity world
    // matrix and tiles of 32x32, the corner (3, 2) lands at (96, 64).
    for (int column = 0; column < 4; ++column)
    {
        modelView.m[column] *= tileWidth;
        modelView.m[4 + column] *= tileHeight;
    }
    g_OpenGLStateCache.LoadModelView(modelView.m);
    g_OpenGLStateCache.EnableTexturing(0, true);
    // The texture coordinates are passed as shorts, so the texture matrix has to carry their
    // scale.
    g_OpenGLStateCache.SetTextureMatrixScale(0, 16384.0f, 16384.0f);
    g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
    g_OpenGLStateCache.EnableTexCoordArray(0, true);
    // Arrays another draw left on would be read with stale pointers.
    g_OpenGLStateCache.EnableClientArray(GL_COLOR_ARRAY, false);
    g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);

    const float colour[4] = {tint[0], tint[1], tint[2], alpha};
    tileMap->DrawLayer(m_LayerIndex, clip, world, colour);
}

// ---------------------------------------------------------------------------
// [SECTION] TileMapManager
// ---------------------------------------------------------------------------

TileMapManager::TileMapManager() : GameObjectResourceManager<OpenGLTileMapResource>("TileMapManager", kKeyFullPath) {}

TileMapManager::~TileMapManager() {}

// Belongs on a graphics thread: it deletes buffers directly, and on any other thread UploadBuffers
// would merely mark the maps as loading again.
int TileMapManager::ProcessDeferred()
{
    ProcessPendingTileMapBufferDeletes();
    // Held during the uploads as well, so the resource list stays unchanged while the loop walks
    // it.
    KestScopedLock lock(GetLock());
    const ResourceMap& resources = GetResources();
    for (ResourceMap::const_iterator it = resources.begin(); it != resources.end(); ++it)
    {
        OpenGLTileMapResource* map = static_cast<OpenGLTileMapResource*>(it->second);
        // The map's own state: its textures' states do not hold up its buffers.
        if (map && map->KestResourceBase::GetLoadState() == kResourceLoading)
            map->UploadBuffers(map->GetPendingFlag());
    }
    return 0;
}

KestResourceManager* CreateTileMapManager() { return new TileMapManager(); }
