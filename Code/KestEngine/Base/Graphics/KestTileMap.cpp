/*
 * Turns a tile map file or memory block into one mesh per layer and gives each handle bound to the
 * map its own render nodes. A load parses the map description, collects the tile sets' image
 * sizes, builds the layer meshes from both, then sizes the shared index buffer and asks for the
 * upload. Bind needs that parsed description, because it takes the handle's bounds from it. The
 * map and its meshes are shared between handles, while the layer nodes live in the render instance
 * attached to one handle. The handle's own calls go through the graphics system or the bound map
 * and cope with being unbound.
 */
#include "KestEngine/Base/Graphics/KestTileMap.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"  // Required for: MemFileSystem::OpenMemory [Used in LoadFromMemory()]
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics(), SafeSPrintf()
#include "KestEngine/Base/Graphics/KestTexture.h"   // Required for: TextureInfo [Used in GetTileSetImages()]
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdio>

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapRenderInstance
// ---------------------------------------------------------------------------

KestTileMapRenderInstance::KestTileMapRenderInstance() {}

KestTileMapRenderInstance::~KestTileMapRenderInstance()
{
    // The nodes are the handle's children only through this instance: they leave it with it.
    // The list holds every node, also one whose id a later layer took over in the map.
    std::vector<KestStrongRef<RenderNode>> nodes;
    {
        // Strong references are gathered under the lock, and the parents are changed only after
        // the lock is released.
        KestScopedLock lock(m_LayerNodes.GetLock());
        for (KestRefListBase<RenderNode, kRefStrong>::Iterator it = m_LayerNodes.Begin(); !it.AtEnd(); it.Next())
            nodes.push_back(KestStrongRef<RenderNode>(it.Get()));
    }
    // Most nodes sit in both containers and are gathered twice; the parent test below skips the
    // second visit.
    for (std::map<TypeId, KestStrongRef<RenderNode>>::iterator it = m_LayerMap.begin(); it != m_LayerMap.end(); ++it)
        nodes.push_back(it->second);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i] && nodes[i]->GetParent())
            nodes[i]->SetParent(nullptr);
    }
    m_LayerNodes.Clear();
    m_LayerMap.clear();
    // The last references go here, after the nodes have left their parent.
    nodes.clear();
}

// Keeps the node in two places: the list holds each added node in order, the map only the latest
// per id. Adding A and then B under one id gives a count of 2, while FindLayerNode answers B. A
// null node is ignored.
void KestTileMapRenderInstance::AddLayerNode(const TypeId& id, RenderNode* node)
{
    if (!node)
        return;
    m_LayerNodes.PushBack(node);
    m_LayerMap[id].Set(node);
}

// Answers a borrowed pointer, null for an unknown id; the instance keeps the reference.
RenderNode* KestTileMapRenderInstance::FindLayerNode(const TypeId& id)
{
    std::map<TypeId, KestStrongRef<RenderNode>>::iterator found = m_LayerMap.find(id);
    return found == m_LayerMap.end() ? nullptr : found->second.Get();
}

// Walks the list rather than the map, so a node whose id was taken over still gets the new render
// layer.
void KestTileMapRenderInstance::SetRenderLayerOfNodes(int layer)
{
    KestScopedLock lock(m_LayerNodes.GetLock());
    for (KestRefListBase<RenderNode, kRefStrong>::Iterator it = m_LayerNodes.Begin(); !it.AtEnd(); it.Next())
        it.Get()->SetRenderLayer(layer);
}

int KestTileMapRenderInstance::GetLayerNodeCount()
{
    KestScopedLock lock(m_LayerNodes.GetLock());
    int count = 0;
    for (KestRefListBase<RenderNode, kRefStrong>::Iterator it = m_LayerNodes.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}

// Positions follow the order of AddLayerNode: with three nodes 0 to 2 are valid, and a negative or
// larger position answers null.
RenderNode* KestTileMapRenderInstance::GetLayerNode(int position)
{
    KestScopedLock lock(m_LayerNodes.GetLock());
    int index = 0;
    for (KestRefListBase<RenderNode, kRefStrong>::Iterator it = m_LayerNodes.Begin(); !it.AtEnd(); it.Next(), ++index)
    {
        if (index == position)
            return it.Get();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapResource
// ---------------------------------------------------------------------------

namespace
{
// The visitor receives these ids by address, so they are constants with static lifetime rather
// than temporaries.
const TypeId kMemoryUsageId('m', 'e', 'm', ' ');
const TypeId kLoadTimerId('g', 'l', 't', 'l');
const TypeId kCountTilesId('c', 's', 'p', 't');
const TypeId kBuildVerticesId('b', 'v', 't', 'x');
const TypeId kOptimiseTreeId('q', 't', 'r', 'o');
}  // namespace

KestTileMapResource::KestTileMapResource() : m_MemoryUsage(0) {}

KestTileMapResource::~KestTileMapResource() { m_LayerMeshes.clear(); }

const TypeId* KestTileMapResource::StaticType()
{
    static const TypeId s_Type('p', 't', 'm', 'a');
    return &s_Type;
}

void KestTileMapResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitReadOnlyByteCount(&kMemoryUsageId, "Memory Usage", "Memory Usage", GetMemoryUsage());
    visitor->VisitChildNode("KestTileMapInfo", &m_Info);
    visitor->VisitReadOnlyTime(&kLoadTimerId, "TileMap load", "TileMap load", m_LoadTimer.GetTotalTicks());
    visitor->VisitReadOnlyTime(&kCountTilesId, "Calculate sprites per tilesheet", "Calculate sprites per tilesheet",
                               m_CountTilesTimer.GetTotalTicks());
    visitor->VisitReadOnlyTime(&kBuildVerticesId, "Build vertex buffers", "Build vertex buffers",
                               m_BuildVerticesTimer.GetTotalTicks());
    visitor->VisitReadOnlyTime(&kOptimiseTreeId, "Quad tree optimize", "Quad tree optimize",
                               m_OptimiseTreeTimer.GetTotalTicks());
}

// Undoes Bind in reverse order: the handle loses its render instance first, then the base class
// lets go. A null handle skips the first step and is passed on.
void KestTileMapResource::Stop(ResourceContainer* handle)
{
    if (handle && handle->GetInstance())
        handle->SetInstance(nullptr);
    KestResource<KestTileMapInfo>::Stop(handle);
}

// Combines the map's state with its textures': none beats loading, and loading beats ready. A
// ready map with one ready and one loading texture therefore reports loading.
int KestTileMapResource::GetLoadState()
{
    const int own = KestResourceBase::GetLoadState();
    if (own == kResourceLoadNone)
        return kResourceLoadNone;
    bool loading = false;
    for (size_t i = 0; i < m_Info.TileSets.size(); ++i)
    {
        const TileSet& set = m_Info.TileSets[i];
        // Tile sets that are references or hold no texture have nothing to wait for and do not
        // hold the map back.
        if (set.IsReference || !set.Texture)
            continue;
        const int state = set.Texture->GetLoadState();
        if (state == kResourceLoadNone)
            return kResourceLoadNone;
        // Only noted, not returned at once, since a later tile set may still answer none, which
        // takes precedence.
        if (state == kResourceLoading)
            loading = true;
    }
    if (loading)
        return kResourceLoading;
    return own == kResourceLoadReady ? kResourceLoadReady : kResourceLoading;
}

int KestTileMapResource::Bind(ResourceContainer* handle, const char* tag)
{
    if (!KestResource<KestTileMapInfo>::Bind(handle, tag))
        return 0;
    // Converted to float before multiplying, so a large map cannot overflow an int. 100 tiles of
    // 32 pixels give bounds from 0 to 3200; depth stays 0.
    const float width = float(m_Info.Width) * float(m_Info.TileWidth);
    const float height = float(m_Info.Height) * float(m_Info.TileHeight);
    handle->SetBounds(Vector3(0.0f, 0.0f, 0.0f), Vector3(width, height, 0.0f));
    // A null instance is accepted: Bind still answers 1 and the handle simply has no layer nodes.
    // The flags are set before the handle receives the instance, so it never holds one without
    // them.
    if (KestTileMapRenderInstance* instance = CreateRenderInstance(handle))
    {
        instance->m_bManaged = true;
        instance->m_bHeapOwned = true;
        handle->SetInstance(instance);
    }
    return 1;
}

int KestTileMapResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    if (!name || !*name)
    {
        LogError("ERROR: No tile map name to load!");
        return 0;
    }
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
    {
        LogError("ERROR: No file system to load a tile map from!");
        return 0;
    }
    char platformPath[512];
    const char* path = name;
    KestGraphics* graphics = GetEngineGraphics();
    // Either dimension at -1 means no platform folder is in force. With 1024 and 768, "a.tmx" is
    // looked for as "PlatformSpecific//1024x768//a.tmx" first, and the plain name is used when
    // that file does not exist.
    if (graphics && graphics->GetTexPackWidth() != -1 && graphics->GetTexPackHeight() != -1)
    {
        const int written = SafeSPrintf(platformPath, sizeof(platformPath), "PlatformSpecific//%dx%d//%s",
                                        graphics->GetTexPackWidth(), graphics->GetTexPackHeight(), name);
        // A platform path that would be cut names another file: it is not tried.
        if (written > 0 && size_t(written) < sizeof(platformPath) && fs->FileExists(platformPath, FileLocationBundle))
            path = platformPath;
    }
    FileHandle file = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!file)
    {
        KestLog(3, "Failed to open tile map %s", path);
        return 0;
    }
    const int result = LoadFromFile(file, path, mode);
    fs->Close(&file);
    return result;
}

int KestTileMapResource::LoadFromMemory(const char* tag, const void* address, int size, int mode)
{
    (void)tag;
    // The size must be positive before it is cast to unsigned below; a negative one would become a
    // huge length.
    if (!address || size <= 0)
    {
        KestLog(3, "ERROR: No memory block to load a tile map from (%d bytes)!", size);
        return 0;
    }
    MemFileSystem* memory = static_cast<MemFileSystem*>(GetMemFileSystem());
    KestFileSystem* fs = GetMainFileSystem();
    if (!memory || !fs)
    {
        LogError("ERROR: No memory file system to load a tile map from memory!");
        return 0;
    }
    // The memory file only reads: the block stays the caller's.
    FileHandle file = memory->OpenMemory(const_cast<void*>(address), uint32_t(size));
    if (!file)
    {
        LogError("ERROR: No free memory file to load a tile map from memory!");
        return 0;
    }
    // The empty path marks a map without a file name; LoadMap then logs "from memory" in its
    // place.
    const int result = LoadFromFile(file, "", mode);
    fs->Close(&file);
    return result;
}

int KestTileMapResource::LoadFromFile(FileHandle file, const char* path, int flag)
{
    // Flag 1 repeats only the buffer upload and leaves the parsed map and meshes as they are. Any
    // other value parses the file anew.
    if (flag == 1)
    {
        UploadBuffers(1);
        return 1;
    }
    return LoadMap(file, path);
}

int KestTileMapResource::LoadMap(FileHandle file, const char* path)
{
    // A fresh parse replaces the map; meshes of the old one must not outlive it.
    SetLoadState(kResourceLoadNone);
    m_LayerMeshes.clear();
    if (!m_Info.LoadFromFile(file, path))
        return 0;

    // Started after the parse, so this timer covers the image sizes, mesh building and upload but
    // not the reading of the file.
    ScopedLoadTimer timer(m_LoadTimer);
    const std::vector<TileSetImage> images = GetTileSetImages();
    TileMeshBuildTimers timers = {&m_CountTilesTimer, &m_BuildVerticesTimer, &m_OptimiseTreeTimer};
    // One mesh per layer, at the layer's own index.
    m_LayerMeshes.resize(size_t(m_Info.GetLayerCount()));
    int largest = 0;
    for (int i = 0; i < m_Info.GetLayerCount(); ++i)
    {
        if (!m_LayerMeshes[size_t(i)].Build(m_Info, i, images, timers))
        {
            KestLog(3, "Failed to build tile map %s", path && *path ? path : "from memory");
            // One failed layer drops the meshes of them all, so a half-built map is never left
            // behind.
            m_LayerMeshes.clear();
            return 0;
        }
        const int count = m_LayerMeshes[size_t(i)].GetLargestVertexCount();
        if (count > largest)
            largest = count;
    }
    // The index buffer is shared by the layers, so only the largest vertex count matters. Each
    // quad has 4 vertices and 6 indices: 400 vertices need 600 indices.
    GrowTileDrawIndexBuffer(largest / 4 * 6);
    UploadBuffers(0);
    return 1;
}

// Answers one entry per tile set at the same index, so the mesh builder can look images up by tile
// set. Sets without a usable texture keep their place with bPresent false, zero sizes and scale 1.
std::vector<TileSetImage> KestTileMapResource::GetTileSetImages()
{
    std::vector<TileSetImage> images(m_Info.TileSets.size());
    for (size_t i = 0; i < m_Info.TileSets.size(); ++i)
    {
        TileSetImage& image = images[i];
        image.bPresent = false;
        image.Width = image.Height = image.PaddedWidth = image.PaddedHeight = 0;
        image.ScaleX = image.ScaleY = 1.0f;
        const TileSet& set = m_Info.TileSets[i];
        const TextureInfo* info = (!set.IsReference && set.Texture) ? set.Texture->GetTextureInfo() : nullptr;
        if (!info)
            continue;
        image.bPresent = true;
        image.Width = info->Width;
        image.Height = info->Height;
        image.PaddedWidth = info->PaddedWidth;
        image.PaddedHeight = info->PaddedHeight;
        // The texture stores the inverse scale, so it is turned back here: 0.5 becomes 2. Zero or
        // a negative value gives 0 instead of a division by zero.
        image.ScaleX = info->InvTexScaleX > 0.0f ? 1.0f / info->InvTexScaleX : 0.0f;
        image.ScaleY = info->InvTexScaleY > 0.0f ? 1.0f / info->InvTexScaleY : 0.0f;
    }
    return images;
}

// Does no work at this level and reports success, whatever the flag.
int KestTileMapResource::UploadBuffers(int flag)
{
    (void)flag;
    return 1;
}

// Answers 0 only when an instance exists but lacks the id. Without a handle or instance it answers
// 1 and leaves out untouched, so callers must check out as well as the result. The cast is
// unchecked: the handle's instance must be a tile map's.
int KestTileMapResource::GetLayerNode(ResourceContainer* handle, const TypeId& layerId, KestStrongRef<RenderNode>& out)
{
    KestTileMapRenderInstance* instance =
        handle ? static_cast<KestTileMapRenderInstance*>(handle->GetInstance()) : nullptr;
    if (!instance)
        return 1;
    RenderNode* node = instance->FindLayerNode(layerId);
    if (!node)
        return 0;
    out.Set(node);
    return 1;
}

void KestTileMapResource::SetLayerNodesRenderLayer(ResourceContainer* handle, int layer)
{
    KestTileMapRenderInstance* instance =
        handle ? static_cast<KestTileMapRenderInstance*>(handle->GetInstance()) : nullptr;
    if (instance)
        instance->SetRenderLayerOfNodes(layer);
}

// ---------------------------------------------------------------------------
// [SECTION] KestTileMapHandle
// ---------------------------------------------------------------------------

bool KestTileMapHandle::RegisterType() { return RegisterSceneNodeType<KestTileMapHandle>(); }

const TypeName& KestTileMapHandle::GetTypeName()
{
    static const TypeName s_Name("KestTileMapHandle");
    return s_Name;
}

int KestTileMapHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "ERROR: No graphics system to load the tile map %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateTileMap(KEST_ALLOC_TAG, name, this);
}

// Unlike GetLayerNode, an unbound handle counts as a failure here: 0 covers both a missing
// description and an unknown id, and out keeps its old value.
int KestTileMapHandle::GetLayer(const TypeId& layerId, KestStrongRef<TileMapLayer>& out)
{
    KestTileMapInfo* info = GetInfo();
    TileMapLayer* layer = info ? info->FindLayer(layerId) : nullptr;
    if (!layer)
        return 0;
    out.Set(layer);
    return 1;
}

int KestTileMapHandle::GetObjectGroup(const TypeId& groupId, KestStrongRef<TileMapObjectGroup>& out)
{
    KestTileMapInfo* info = GetInfo();
    TileMapObjectGroup* group = info ? info->FindObjectGroup(groupId) : nullptr;
    if (!group)
        return 0;
    out.Set(group);
    return 1;
}

// Answers 1 without a bound map too, matching the resource's answer for a handle that has no
// instance yet.
int KestTileMapHandle::GetLayerNode(const TypeId& layerId, KestStrongRef<RenderNode>& out)
{
    KestTileMapResource* map = GetTileMap();
    return map ? map->GetLayerNode(this, layerId, out) : 1;
}

// Has no effect while no map is bound; the layer is not remembered for a later Bind.
void KestTileMapHandle::SetLayerNodesRenderLayer(int layer)
{
    if (KestTileMapResource* map = GetTileMap())
        map->SetLayerNodesRenderLayer(this, layer);
}
