/*
 * Turns a .k3d mesh, read from a file or from a memory block, into a resource that scene handles
 * can bind to, and builds the nodes that show it under each handle. Both load paths fill the
 * resource's m_Info, load its textures and end in FinishLoad. Bind works out a handle's bounds
 * from m_Info before it asks for an instance, because the instance's Init reads those bounds back
 * from the handle. The instance keeps one matrix per bone, and BuildBoneLines turns these into
 * line records. Handles reach their instance through the resource, after a type check that makes
 * the casts valid.
 */
#include "KestEngine/Base/Graphics/KestMesh.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"  // Required for: MemFileSystem::OpenMemory [Used in LoadFromMemory()]
#include "KestEngine/Base/Graphics/KestGraphics.h"       // Required for: GetEngineGraphics()
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"    // Required for: KestFileBuffer [Used in LoadFromFile()]
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cstring>

namespace
{
const TypeId kMemoryUsageId('m', 'e', 'm', ' ');
// Init carries on without this font: the failure is logged and the bone names are not listed.
const char* const kBoneNameFont = "Fonts//Tahoma14.fnt";

// Guards the static_casts further down. The ids are compared by value, and a null resource or a
// resource without a type answers false.
bool IsMeshResource(const KestResourceBase* resource)
{
    return resource && resource->GetType() && *resource->GetType() == *KestMeshResource::StaticType();
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] KestMemoryBlock
// ---------------------------------------------------------------------------

KestMemoryBlock::KestMemoryBlock(uint32_t count)
{
    // A refused count still leaves a constructed block, with m_Records empty. Init tests the same
    // limit before it creates one.
    if (count > kMaxRecords)
    {
        KestLog(3, "ERROR: A memory block of %u records is larger than the %u allowed!", unsigned(count),
                unsigned(kMaxRecords));
        return;
    }
    // Value-initialised: every record starts as zeros.
    m_Records.resize(count, KestBoneLine());
}

KestMemoryBlock::~KestMemoryBlock() {}

// ---------------------------------------------------------------------------
// [SECTION] KestMeshInstance
// ---------------------------------------------------------------------------

KestMeshInstance::KestMeshInstance()
{
    // BuildBoneLines adds this offset to both ends of a bone line, so by default the skeleton
    // appears 100 units along x from the joints' real places.
    m_DebugOffset[0] = 100.0f;
    m_DebugOffset[1] = 0.0f;
    m_DebugOffset[2] = 0.0f;
    m_DebugOffset[3] = 0.0f;
}

KestMeshInstance::~KestMeshInstance()
{
    // The handle holds these nodes as children only because of this instance; the text and
    // bounding-box nodes are members and must not stay in a child list once they are gone.
    std::vector<KestStrongRef<RenderNode>> nodes;
    {
        // The lock covers only the copying. The strong references in the vector keep the nodes
        // alive afterwards, so SetParent runs without the list being locked.
        KestScopedLock lock(m_Nodes.GetLock());
        for (RefList<RenderNode>::Iterator it = m_Nodes.Begin(); !it.AtEnd(); it.Next())
            nodes.push_back(KestStrongRef<RenderNode>(it.Get()));
    }
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i]->GetParent())
            nodes[i]->SetParent(nullptr);
    }
    // The local vector still holds a reference to each listed node, so emptying the list destroys
    // none of them yet.
    m_Nodes.Clear();
    if (m_BoundingBoxNode.GetParent())
        m_BoundingBoxNode.SetParent(nullptr);
    if (m_TextNode.GetParent())
        m_TextNode.SetParent(nullptr);
    // The last references go here, after the nodes have left the handle.
    nodes.clear();
}

const KestColour& KestMeshInstance::GetBoxFillColour()
{
    static const KestColour s_Fill(1.0f, 1.0f, 0.0f, 0.5f);
    return s_Fill;
}

const KestColour& KestMeshInstance::GetBoxEdgeColour()
{
    static const KestColour s_Edge(1.0f, 0.0f, 1.0f, 1.0f);
    return s_Edge;
}

// Answers true only when the handle ends up as the node's parent. With a null handle the node is
// just taken from its present parent and the answer is false.
bool KestMeshInstance::AttachToHandle(KestSceneNode* node, ResourceContainer* handle)
{
    if (!node)
        return false;
    // SetParent leaves the former parent and joins the handle only when it accepts the child.
    if (node->GetParent() && node->GetParent() != handle)
        node->SetParent(nullptr);
    if (handle)
        node->SetParent(handle);
    return handle && node->GetParent() == handle;
}

// Only a null resource or handle gives 0. A missing font, a missing box primitive, too many bone
// lines or no renderer node leaves that part out, and the answer is still 1.
int KestMeshInstance::Init(KestMeshResource* resource, ResourceContainer* handle)
{
    if (!resource || !handle)
    {
        LogError("ERROR: A mesh instance needs its resource and its handle!");
        return 0;
    }
    // GetInfoOf answers null while the handle is not bound to a mesh resource or offers no info;
    // the resource's own record then serves instead.
    KestMeshInfo* info = KestMeshResource::GetInfoOf(handle);
    if (!info)
        info = &resource->GetMeshInfo();
    KestGraphics* graphics = GetEngineGraphics();

    // Bone matrices and the bone-line block.
    m_BoneMatrices.clear();
    // The old block goes first, so a mesh without lines cannot go on using the records of an
    // earlier Init.
    m_BoneLines.Reset();
    const uint32_t skeletons = info->GetSkeletonCount();
    if (skeletons)
    {
        m_BoneMatrices.resize(skeletons);
        // Signed and 64 bits wide, so that the subtraction below may go under zero: skeletons of
        // 20 and 15 bones give 35 - 2 = 33 lines, while a single skeleton without bones gives 0 -
        // 1 = -1 and no block.
        int64_t bones = 0;
        for (uint32_t a = 0; a < skeletons; ++a)
        {
            const KestMeshSkeleton* skeleton = info->GetSkeleton(a);
            const size_t count = skeleton ? skeleton->size() : 0;
            // A null skeleton still gets an empty entry, which keeps matrix lists and skeletons
            // under the same index. The size set here is also the limit for bone and parent
            // indices in BuildBoneLines.
            m_BoneMatrices[a].assign(count, Matrix4());
            bones += int64_t(count);
        }
        // Each skeleton's root has no line. A skeleton without bones would make the count
        // negative: then there is no line to draw at all.
        const int64_t lines = bones - int64_t(skeletons);
        if (lines > 0)
        {
            // Tested before the block is made, as the constructor would only log and hand back a
            // block without records. Past the limit m_BoneLines stays reset.
            if (lines > int64_t(KestMemoryBlock::kMaxRecords))
            {
                KestLog(3, "ERROR: A mesh with %lld bone lines has too many to show!", (long long)lines);
            }
            else
            {
                KestMemoryBlock* block = new KestMemoryBlock(uint32_t(lines));
                // Both flags are set before m_BoneLines takes its reference, so the block is
                // already marked as heap-owned when counting starts.
                block->m_bManaged = true;
                block->m_bHeapOwned = true;
                m_BoneLines.Set(block);
            }
        }
    }

    // The bone-name list of the first skeleton.
    m_TextNode.ClearPrintCommands();
    if (m_TextNode.GetState() == kSceneNodeStopped && skeletons)
    {
        if (graphics && graphics->CreateFont(KEST_ALLOC_TAG, kBoneNameFont, &m_TextNode))
        {
            m_TextNode.SetPosition(0.0f, 0.0f, 0.0f);
            // The returned matrix is dropped: the call matters only for what it does to a dirty
            // world matrix, and it comes before Play.
            if (m_TextNode.IsWorldDirty())
                m_TextNode.GetWorldMatrix();
            m_TextNode.Play();
            const KestMeshSkeleton* first = info->GetSkeleton(0);
            // A null skeleton ends the loop at once. Bone 3 named "hip" is listed as "03. hip", so
            // the number is the index that parent fields refer to.
            for (size_t bone = 0; first && bone < first->size(); ++bone)
                m_TextNode.Print("%02d. %s", int(bone), (*first)[bone].name);
        }
        else
        {
            KestLog(3, "ERROR: No bone-name font %s for the mesh %s!", kBoneNameFont, resource->GetName());
        }
    }

    // One box per mesh.
    m_BoundingBoxNode.SetBounds(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f));
    m_BoundingBoxNode.ClearPrimitives();
    if (m_BoundingBoxNode.GetState() == kSceneNodeStopped)
    {
        if (graphics && graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, &m_BoundingBoxNode))
        {
            // The node stays at zero under the handle because the box positions below are taken
            // straight from the mesh bounds.
            m_BoundingBoxNode.SetPosition(0.0f, 0.0f, 0.0f);
            AttachToHandle(&m_BoundingBoxNode, handle);
            if (m_BoundingBoxNode.IsWorldDirty())
                m_BoundingBoxNode.GetWorldMatrix();
            m_BoundingBoxNode.Play();
            for (uint32_t i = 0; i < info->GetMeshCount(); ++i)
            {
                const KestMeshRecord* mesh = info->GetMesh(i);
                Primitive box;
                box.m_PrimType = kPrimCube;
                float* side = box.GetSide();
                float* up = box.GetUp();
                float* direction = box.GetDirection();
                float* position = box.GetPosition();
                float half[3];
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Bounds of -2 to 6 on an axis give a half length of 4 and a centre of -2 + 4
                    // = 2.
                    half[axis] = (mesh->boundsMax[axis] - mesh->boundsMin[axis]) / 2.0f;
                    position[axis] = mesh->boundsMin[axis] + half[axis];
                }
                // The three vectors carry the half lengths along x, y and z. Only these diagonal
                // entries are written, so the box is axis-aligned as long as a new Primitive has
                // zeros in the others.
                side[0] = half[0];
                up[1] = half[1];
                direction[2] = half[2];
                box.m_bFill = true;
                box.m_bEdge = true;
                box.m_FillColour = GetBoxFillColour();
                box.m_EdgeColour = GetBoxEdgeColour();
                m_BoundingBoxNode.AddPrimitive(box);
            }
        }
        else
        {
            KestLog(3, "ERROR: No primitive for the boxes of the mesh %s!", resource->GetName());
        }
    }

    // The renderer's node over the handle's bounds.
    const float* boundsMin = handle->GetBoundsMin();
    const float* boundsMax = handle->GetBoundsMax();
    // The fourth component is 1 because both corners are points, not directions.
    RenderNode* node = CreateBoundsNode(resource, Vector4(boundsMin[0], boundsMin[1], boundsMin[2], 1.0f),
                                        Vector4(boundsMax[0], boundsMax[1], boundsMax[2], 1.0f));
    if (node)
    {
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        // Holds the new node until m_Nodes has its own entry, even if the handle refuses it as a
        // child.
        KestStrongRef<RenderNode> keep(node);
        AttachToHandle(node, handle);
        AddNode(node);
        node->SetResource(resource);
    }
    return 1;
}

// Writes one record for each bone with a usable parent and answers how many were written. Records
// past that number keep whatever an earlier call left there, so only the answered count may be
// drawn. The matrices in m_BoneMatrices must be up to date before the call.
int KestMeshInstance::BuildBoneLines(const Matrix4& matrix, const KestMeshInfo& info)
{
    KestMemoryBlock* block = m_BoneLines.Get();
    if (!block || info.GetSkeletonCount() == 0)
        return 0;
    KestBoneLine* lines = block->GetRecords();
    const uint32_t capacity = block->GetRecordCount();
    uint32_t written = 0;
    // The second limit matters when info is not the record that Init sized the matrices from.
    for (uint32_t a = 0; a < info.GetSkeletonCount() && a < m_BoneMatrices.size(); ++a)
    {
        const KestMeshSkeleton* skeleton = info.GetSkeleton(a);
        const std::vector<Matrix4>& matrices = m_BoneMatrices[a];
        if (!skeleton)
            continue;
        for (size_t bone = 0; bone < skeleton->size() && bone < matrices.size(); ++bone)
        {
            const uint16_t parent = (*skeleton)[bone].parent;
            // A parent index from the file that names no bone of the skeleton has no joint to draw from.
            if (parent == kMeshNoBone || parent >= matrices.size())
                continue;
            // The block was sized for one root per skeleton. A file may break that: three bones
            // that all name a parent would need three lines where 3 - 1 = 2 were reserved, so the
            // third stops here.
            if (written >= capacity)
                return int(written);
            // Elements 12 to 14 of the combined matrix are its translation, which gives the
            // joint's position. The debug offset is added after that, so it is not turned or
            // scaled by the matrix.
            const Matrix4 from(matrices[parent], matrix);
            const Matrix4 to(matrices[bone], matrix);
            KestBoneLine& line = lines[written];
            for (int axis = 0; axis < 3; ++axis)
            {
                line.from[axis] = from.m[12 + axis] + m_DebugOffset[axis];
                line.to[axis] = to.m[12 + axis] + m_DebugOffset[axis];
            }
            ++written;
        }
    }
    return int(written);
}

// Reaches only the listed nodes. The text and box nodes are started by Init and are not touched
// here or in PauseNodes, whereas render layer and sort priority are passed on to them too.
void KestMeshInstance::PlayNodes()
{
    m_Nodes.ForEach(&RenderNode::Play);
}

void KestMeshInstance::PauseNodes()
{
    m_Nodes.ForEach(&RenderNode::Pause);
}

void KestMeshInstance::SetNodesRenderLayer(int layer)
{
    m_Nodes.ForEach(&RenderNode::SetRenderLayer, layer);
    m_TextNode.SetRenderLayer(layer);
    m_BoundingBoxNode.SetRenderLayer(layer);
}

// A priority of 5 puts the boxes at 6. At INT_MAX adding one would overflow, which is undefined
// for int, so there the boxes share the mesh's priority.
void KestMeshInstance::SetNodesSortPriority(int priority)
{
    m_Nodes.ForEach(&RenderNode::SetSortPriority, priority);
    m_TextNode.SetSortPriority(priority);
    // The boxes draw over the mesh they outline.
    m_BoundingBoxNode.SetSortPriority(priority == INT_MAX ? priority : priority + 1);
}

void KestMeshInstance::AddNode(RenderNode* node)
{
    if (node)
        m_Nodes.PushBack(node);
}

// The list is walked under its lock, and the count may be out of date as soon as the lock is
// released.
int KestMeshInstance::GetNodeCount()
{
    KestScopedLock lock(m_Nodes.GetLock());
    int count = 0;
    for (RefList<RenderNode>::Iterator it = m_Nodes.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}

// A negative position or one past the end gives null. The pointer carries no reference and the
// lock is gone on return, so the caller must know that something else keeps the node alive.
RenderNode* KestMeshInstance::GetNode(int position)
{
    KestScopedLock lock(m_Nodes.GetLock());
    int index = 0;
    for (RefList<RenderNode>::Iterator it = m_Nodes.Begin(); !it.AtEnd(); it.Next(), ++index)
    {
        if (index == position)
            return it.Get();
    }
    return nullptr;
}

// Shows only after the next BuildBoneLines, which is where the offset is added.
void KestMeshInstance::SetDebugOffset(float x, float y, float z, float w)
{
    m_DebugOffset[0] = x;
    m_DebugOffset[1] = y;
    m_DebugOffset[2] = z;
    m_DebugOffset[3] = w;
}

// ---------------------------------------------------------------------------
// [SECTION] KestMeshResource
// ---------------------------------------------------------------------------

KestMeshResource::KestMeshResource() : m_MemoryUsage(0) {}

KestMeshResource::~KestMeshResource() {}

const TypeId* KestMeshResource::StaticType()
{
    static const TypeId s_Type('p', 'm', 'e', 's');
    return &s_Type;
}

void KestMeshResource::VisitProperties(PropertyVisitor* visitor)
{
    if (!visitor)
        return;
    visitor->VisitReadOnlyByteCount(&kMemoryUsageId, "Memory Usage", "Memory Usage", GetMemoryUsage());
    visitor->VisitChildNode("KestMeshInfo", &m_Info);
}

void KestMeshResource::Stop(ResourceContainer* handle)
{
    // Taken away before the base class stops the handle, so no mesh instance stays behind on a
    // handle that has left this mesh.
    if (handle && handle->GetInstance())
        handle->SetInstance(nullptr);
    // A stopped handle no longer holds this mesh: it leaves the handle list now, so a
    // later bind cannot list it twice and no walk reaches a handle bound elsewhere.
    KestResource<KestMeshInfo>::Stop(handle);
}

int KestMeshResource::Bind(ResourceContainer* handle, const char* tag)
{
    // When the base class refuses the handle, its speed, bounds and instance are left as they
    // were.
    if (!KestResource<KestMeshInfo>::Bind(handle, tag))
        return 0;
    // Any ResourceContainer can be passed in, and only a handle with exactly this type id may be
    // cast. Each successful bind puts its speed back to 1.
    if (handle->GetType() && *handle->GetType() == *KestMeshHandle::StaticType())
        static_cast<KestMeshHandle*>(handle)->SetAnimationSpeed(1.0f);

    // The box starts inside out, so the first mesh replaces both corners: meshes covering -1 to 2
    // and 0 to 5 on x give -1 to 5. Without any mesh the inverted box goes to the handle as it is.
    Vector3 boundsMin(FLT_MAX, FLT_MAX, FLT_MAX);
    Vector3 boundsMax(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < m_Info.GetMeshCount(); ++i)
    {
        const KestMeshRecord* mesh = m_Info.GetMesh(i);
        // Pointers to the components let one loop over the axes compare them with the arrays of
        // the mesh record.
        float* low[3] = {&boundsMin.x, &boundsMin.y, &boundsMin.z};
        float* high[3] = {&boundsMax.x, &boundsMax.y, &boundsMax.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            if (mesh->boundsMin[axis] < *low[axis])
                *low[axis] = mesh->boundsMin[axis];
            if (mesh->boundsMax[axis] > *high[axis])
                *high[axis] = mesh->boundsMax[axis];
        }
    }
    // Has to come before CreateInstance, as KestMeshInstance::Init sizes the renderer's node from
    // the handle's bounds.
    handle->SetBounds(boundsMin, boundsMax);

    // A null instance is allowed: the handle is then bound without nodes and the answer is still
    // 1.
    if (KestMeshInstance* instance = CreateInstance(handle))
    {
        instance->m_bManaged = true;
        instance->m_bHeapOwned = true;
        handle->SetInstance(instance);
    }
    return 1;
}

bool KestMeshResource::HasMeshExtension(const char* path)
{
    if (!path || !*path)
        return false;
    // Judged from the last dot, so "ship.v2.K3D" passes and "ship.k3" does not. The tests below
    // stop at the first mismatch and so never read past the terminator, and the casts are there
    // because tolower is undefined for negative char values.
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    // Characters after the three of the extension are not looked at (".k3dx" passes).
    return std::tolower(static_cast<unsigned char>(dot[1])) == 'k' && dot[2] == '3' &&
           std::tolower(static_cast<unsigned char>(dot[3])) == 'd';
}

// A name without the extension is refused before m_Info or the load state is touched. Once reading
// has begun, a failure sets the state back to none.
int KestMeshResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    (void)mode;
    if (!HasMeshExtension(name))
    {
        KestLog(3, "ERROR: %s is not a mesh file (.k3d)!", name ? name : "(no name)");
        return 0;
    }
    if (!m_Info.ReadFile(name))
    {
        KestLog(3, "ERROR: Failed to read the mesh %s!", name);
        SetLoadState(kResourceLoadNone);
        return 0;
    }
    if (!m_Info.LoadTextures())
    {
        KestLog(3, "ERROR: Failed to load the textures of the mesh %s!", name);
        SetLoadState(kResourceLoadNone);
        return 0;
    }
    // The renderer's step decides when the mesh is ready (it may defer its uploads).
    FinishLoad(false);
    // Tells that the file and its textures were read; the answer of FinishLoad is not passed on.
    return 1;
}

// Wraps the block in a memory file so that LoadFromFile can parse it in the same way as any open
// file. The block has to stay valid for the length of the call.
int KestMeshResource::LoadFromMemory(const char* tag, const void* address, int size, int mode)
{
    (void)tag;
    if (!address || size <= 0)
    {
        KestLog(3, "ERROR: No memory block to load a mesh from (%d bytes)!", size);
        return 0;
    }
    MemFileSystem* memory = static_cast<MemFileSystem*>(GetMemFileSystem());
    KestFileSystem* fileSystem = GetMainFileSystem();
    // Both are needed: the memory file system opens the handle, while the main one reads and
    // closes it.
    if (!memory || !fileSystem)
    {
        LogError("ERROR: No memory file system to load a mesh from memory!");
        return 0;
    }
    // The memory file only reads: the block stays the caller's.
    FileHandle file = memory->OpenMemory(const_cast<void*>(address), uint32_t(size));
    if (!file)
    {
        LogError("ERROR: No free memory file to load a mesh from memory!");
        return 0;
    }
    // The empty name makes the messages show "(memory)". The result is kept so that the handle
    // opened above is closed on success and failure alike.
    const int result = LoadFromFile(file, "", mode);
    fileSystem->Close(&file);
    return result;
}

// No extension is tested here, since a memory load has no name; ReadFromMemory alone decides
// whether the bytes are a mesh.
int KestMeshResource::LoadFromFile(FileHandle file, const char* name, int flag)
{
    (void)flag;
    const char* shown = name && *name ? name : "(memory)";
    // Reading nothing and answering success would leave a ready mesh without meshes.
    KestFileBuffer buffer;
    if (!buffer.ReadWholeFile(GetMainFileSystem(), &file, shown))
    {
        KestLog(3, "ERROR: Failed to read the mesh %s!", shown);
        return 0;
    }
    if (!m_Info.ReadFromMemory(buffer.GetData(), buffer.GetSize(), shown))
    {
        SetLoadState(kResourceLoadNone);
        return 0;
    }
    // The file's bytes are given up once parsed and before the textures are loaded, so m_Info must
    // not keep pointers into them.
    buffer.ReleaseData();
    if (!m_Info.LoadTextures())
    {
        KestLog(3, "ERROR: Failed to load the textures of the mesh %s!", shown);
        SetLoadState(kResourceLoadNone);
        return 0;
    }
    FinishLoad(false);
    return 1;
}

// Both load paths call this last, so the state turns ready only after meshes and textures are in.
int KestMeshResource::FinishLoad(bool reload)
{
    (void)reload;
    // Without a renderer there is nothing to upload: the mesh is ready as read.
    SetLoadState(kResourceLoadReady);
    return 1;
}

// A handle without a mesh instance is left alone, here and in the three calls that follow.
void KestMeshResource::PlayInstance(ResourceContainer* handle)
{
    if (KestMeshInstance* instance = GetInstanceOf(handle))
        instance->PlayNodes();
}

void KestMeshResource::PauseInstance(ResourceContainer* handle)
{
    if (KestMeshInstance* instance = GetInstanceOf(handle))
        instance->PauseNodes();
}

void KestMeshResource::SetInstanceRenderLayer(ResourceContainer* handle, int layer)
{
    if (KestMeshInstance* instance = GetInstanceOf(handle))
        instance->SetNodesRenderLayer(layer);
}

void KestMeshResource::SetInstanceSortPriority(ResourceContainer* handle, int priority)
{
    if (KestMeshInstance* instance = GetInstanceOf(handle))
        instance->SetNodesSortPriority(priority);
}

KestMeshInstance* KestMeshResource::GetInstanceOf(ResourceContainer* handle)
{
    // Only a mesh resource sets a mesh instance on its handles.
    if (!handle || !IsMeshResource(handle->GetResource()))
        return nullptr;
    return static_cast<KestMeshInstance*>(handle->GetInstance());
}

KestMeshInfo* KestMeshResource::GetInfoOf(ResourceContainer* handle)
{
    if (!handle || !IsMeshResource(handle->GetResource()))
        return nullptr;
    IResourceInfoAccess* access = handle->GetInfoAccess();
    // The access object gives the address of a pointer to the info, hence the single dereference
    // below. A cast from void* adjusts nothing, so that pointer must have been stored as a
    // KestMeshInfo pointer.
    void** address = access ? access->GetInfoAddress() : nullptr;
    return address ? static_cast<KestMeshInfo*>(*address) : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] KestMeshHandle
// ---------------------------------------------------------------------------

bool KestMeshHandle::RegisterType() { return RegisterSceneNodeType<KestMeshHandle>(); }

const TypeName& KestMeshHandle::GetTypeName()
{
    static const TypeName s_Name("KestMeshHandle");
    return s_Name;
}

void KestMeshHandle::Play()
{
    // The container changes its own state first, then the nodes of the instance follow. With no
    // mesh bound, only the container plays.
    ResourceContainer::Play();
    if (KestMeshResource* mesh = GetMeshResource())
        mesh->PlayInstance(this);
}

void KestMeshHandle::Pause()
{
    ResourceContainer::Pause();
    if (KestMeshResource* mesh = GetMeshResource())
        mesh->PauseInstance(this);
}

int KestMeshHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "ERROR: No graphics system to load the mesh %s!", name ? name : "");
        return 0;
    }
    // The handle passes itself as the one to fill and answers whatever CreateMesh does. A null
    // name is replaced only in the message above and is passed on here unchanged.
    return graphics->CreateMesh(KEST_ALLOC_TAG, name, this);
}

// Answers null for a handle that is unbound or bound to another kind of resource, so callers need
// only test the pointer.
KestMeshResource* KestMeshHandle::GetMeshResource() const
{
    KestResourceBase* resource = GetResource();
    return IsMeshResource(resource) ? static_cast<KestMeshResource*>(resource) : nullptr;
}

KestMeshInstance* KestMeshHandle::GetMeshInstance() const
{
    // GetInstanceOf takes a non-const handle but only calls getters on it, so this method changes
    // nothing.
    return KestMeshResource::GetInstanceOf(const_cast<KestMeshHandle*>(this));
}
