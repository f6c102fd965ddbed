#pragma once
// Mesh resources, the mesh handle and the per-handle mesh instance.
//
// [SECTION] KestMemoryBlock: a zero-filled block of 24-byte records (the bone lines)
// [SECTION] KestMeshInstance: bone matrices and the debug views of one bound handle
// [SECTION] KestMeshResource: one ".k3d" file, its textures and the binding of handles
// [SECTION] KestMeshHandle: the resource container that shows a mesh (not drawn itself)
//
// A handle's Load asks the graphics system for the mesh by file name (CreateMesh); the
// renderer's mesh manager finds or loads the one resource of that name and binds the
// handle: the handle gets the mesh's KestMeshInfo, bounds covering every mesh, animation
// speed 1 and an instance made by the renderer (CreateInstance, which runs Init). The
// instance keeps one bone-matrix list per skeleton, the bone lines, a bone-name text, a
// primitive node with one box per mesh and the render nodes (the bounds node the renderer
// makes in CreateBoundsNode) that follow the handle's play state, layer and priority.
//
// The renderer derives its resource (CreateInstance, FinishLoad) and its instance
// (CreateBoundsNode, animation, skinning, drawing) from these classes. The resource's type
// is fixed ('pmes', final): the handle tells a mesh resource by it before it reaches the
// resource's instance operations.

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestMeshInfo.h"
#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KestMeshResource;
class KestMeshHandle;

// ---------------------------------------------------------------------------
// [SECTION] KestMemoryBlock
// ---------------------------------------------------------------------------

/// One debug line between two joints: x, y, z of each end (a 24-byte record).
struct KestBoneLine
{
    float from[3];
    float to[3];
};

/// A zero-filled block of records (type 'memb', the record form of the engine's memory block
/// whose byte form is KestFileBuffer). Frees its records when destroyed.
class KestMemoryBlock : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'e', 'm', 'b')

    /// Bytes of one record.
    static const uint32_t kRecordBytes = 24;
    /// Most records a block takes; a larger count makes an empty block (logged).
    static const uint32_t kMaxRecords = 1u << 20;

    /// count zero-filled records (none for 0 or a count above kMaxRecords).
    explicit KestMemoryBlock(uint32_t count);
    ~KestMemoryBlock() override;

    KestBoneLine* GetRecords() { return m_Records.empty() ? nullptr : m_Records.data(); }
    const KestBoneLine* GetRecords() const { return m_Records.empty() ? nullptr : m_Records.data(); }
    uint32_t GetRecordCount() const { return uint32_t(m_Records.size()); }
    /// Records times kRecordBytes.
    size_t GetByteSize() const { return m_Records.size() * size_t(kRecordBytes); }

private:
    KestMemoryBlock(const KestMemoryBlock&) = delete;
    KestMemoryBlock& operator=(const KestMemoryBlock&) = delete;

    std::vector<KestBoneLine> m_Records;
};

// ---------------------------------------------------------------------------
// [SECTION] KestMeshInstance
// ---------------------------------------------------------------------------

/// What one bound handle keeps of its mesh (type 'pmda'). The renderer derives the class
/// (CreateBoundsNode, its animation, skinning and drawing) and makes it in CreateInstance.
/// Destroying it takes its nodes out of their parents (the handle) and releases them.
class KestMeshInstance : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'm', 'd', 'a')

    /// The bone-name text: 128 print commands, 2048 characters.
    typedef KestFontHandleT<128, 2048> BoneNameText;
    /// One list of bone matrices per skeleton, one matrix per bone, in bone order.
    typedef std::vector<std::vector<Matrix4>> BoneMatrixLists;

    /// The debug offset the bone lines are drawn at: (100, 0, 0, 0).
    KestMeshInstance();
    /// Takes the bounds nodes, the bounding-box node and the text node out of their parents.
    ~KestMeshInstance() override;

    /// The instance dies with its last holder; nothing more happens here.
    void OnLastStrongRelease() override {}

    /// Sets the instance up for the handle bound to the resource: identity bone matrices and
    /// the bone-line block (when the mesh has skeletons), the bone-name text, the boxes of the
    /// meshes, and a bounds node (CreateBoundsNode) as the handle's child in the node list.
    /// Answers 1; 0 (logged) without a handle or resource.
    virtual int Init(KestMeshResource* resource, ResourceContainer* handle);
    /// The renderer's node covering the handle's bounds (w 1); null when it makes none.
    /// Init marks it managed and heap-owned, so make it with new.
    virtual RenderNode* CreateBoundsNode(KestMeshResource* resource, const Vector4& boundsMin,
                                         const Vector4& boundsMax) = 0;
    /// Writes the bone lines: for each skeleton, each bone with a parent in range gives the
    /// joints of the parent and of the bone (their animated matrix times matrix, translation
    /// plus the debug offset). Never more lines than the block holds. Answers the lines written.
    virtual int BuildBoneLines(const Matrix4& matrix, const KestMeshInfo& info);

    // -- Node list (the render nodes that follow the handle) ---------------------------
    /// Play (Pause) on every live node of the list, under its lock.
    void PlayNodes();
    void PauseNodes();
    /// SetRenderLayer on the list's nodes, the text node and the bounding-box node.
    void SetNodesRenderLayer(int layer);
    /// SetSortPriority(priority) on the list's nodes and the text node, priority + 1 on the
    /// bounding-box node.
    void SetNodesSortPriority(int priority);
    /// Appends a node to the list (held strongly).
    void AddNode(RenderNode* node);
    /// Live nodes in the list.
    int GetNodeCount();
    /// The node at a position of the list, or null.
    RenderNode* GetNode(int position);
    /// The list and its lock (hold GetNodeList().GetLock() around a walk).
    RefList<RenderNode>& GetNodeList() { return m_Nodes; }

    // -- Bone matrices and lines ----------------------------------------------------
    /// Skeletons with a bone-matrix list.
    uint32_t GetSkeletonCount() const { return uint32_t(m_BoneMatrices.size()); }
    /// The bone matrices of a skeleton (the renderer writes the animated ones), or null.
    std::vector<Matrix4>* GetBoneMatrices(uint32_t skeleton)
    {
        return skeleton < m_BoneMatrices.size() ? &m_BoneMatrices[skeleton] : nullptr;
    }
    const std::vector<Matrix4>* GetBoneMatrices(uint32_t skeleton) const
    {
        return skeleton < m_BoneMatrices.size() ? &m_BoneMatrices[skeleton] : nullptr;
    }
    BoneMatrixLists& GetBoneMatrixLists() { return m_BoneMatrices; }
    /// The bone-line block, or null (no skeletons, or no bone with a parent).
    KestMemoryBlock* GetBoneLineBlock() const { return m_BoneLines.Get(); }
    /// x, y, z, w added to every bone-line end (w unused).
    const float* GetDebugOffset() const { return m_DebugOffset; }
    void SetDebugOffset(float x, float y, float z, float w = 0.0f);

    // -- Debug views ------------------------------------------------------------------
    /// The bone-name list of the first skeleton ("%02d. %s" per bone).
    BoneNameText& GetTextNode() { return m_TextNode; }
    /// One box per mesh, fill (1, 1, 0, 0.5) and edge (1, 0, 1, 1); a child of the handle.
    KestPrimitiveHandle& GetBoundingBoxNode() { return m_BoundingBoxNode; }

    /// Fill and edge colours of the mesh boxes.
    static const KestColour& GetBoxFillColour();
    static const KestColour& GetBoxEdgeColour();

protected:
    /// Makes node a child of handle (detached from its former parent first); false when the
    /// handle refused it (the node then has no parent).
    static bool AttachToHandle(KestSceneNode* node, ResourceContainer* handle);

    KestStrongRef<KestMemoryBlock> m_BoneLines;
    BoneMatrixLists m_BoneMatrices;
    float m_DebugOffset[4];
    BoneNameText m_TextNode;
    KestPrimitiveHandle m_BoundingBoxNode;
    RefList<RenderNode> m_Nodes;  // strong: the instance owns the nodes it made

private:
    KestMeshInstance(const KestMeshInstance&) = delete;
    KestMeshInstance& operator=(const KestMeshInstance&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] KestMeshResource
// ---------------------------------------------------------------------------

/// The shared mesh (type 'pmes'): one ".k3d" file read into its KestMeshInfo, with a texture
/// handle per texture record of its own. The renderer derives the class that makes the
/// instances (CreateInstance) and uploads the meshes (FinishLoad).
class KestMeshResource : public KestResource<KestMeshInfo>
{
public:
    KestMeshResource();
    ~KestMeshResource() override;

    static const TypeId* StaticType();
    /// 'pmes' for every derived resource too: the handle tells a mesh resource by it.
    const TypeId* GetType() const final { return StaticType(); }
    /// 'mem ' "Memory Usage", then the info as child node "KestMeshInfo".
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Resource operations ----------------------------------------------------------
    /// Destroys the handle's instance, then forgets the handle as every resource does.
    void Stop(ResourceContainer* handle) override;
    uint64_t* GetMemoryUsage() override { return &m_MemoryUsage; }
    /// The resource's binding, then animation speed 1 (mesh handles), bounds widened by every
    /// mesh's box (the inverted box of the largest floats without meshes) and a new instance
    /// from CreateInstance in place of the handle's old one. Answers 1 (0 without a handle).
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// A ".k3d" path (extension k3d in any case, further characters not looked at): the file,
    /// its textures, then FinishLoad(false). The tag and mode are not used. 1 on success.
    int Load(const char* tag, const char* name, int mode) override;
    /// The block as a memory file through LoadFromFile(file, "", mode). 1 on success.
    int LoadFromMemory(const char* tag, const void* address, int size, int mode) override;

    // -- Mesh operations ----------------------------------------------------------------
    /// Play on every node of the handle's instance list (nothing without an instance).
    virtual void PlayInstance(ResourceContainer* handle);
    /// Pause on every node of the handle's instance list.
    virtual void PauseInstance(ResourceContainer* handle);
    /// The render layer of the instance's nodes, text node and bounding-box node.
    virtual void SetInstanceRenderLayer(ResourceContainer* handle, int layer);
    /// The priority of the instance's nodes and text node; priority + 1 for the bounding-box node.
    virtual void SetInstanceSortPriority(ResourceContainer* handle, int priority);
    /// The renderer's instance for a handle (new, Init run), or null.
    virtual KestMeshInstance* CreateInstance(ResourceContainer* handle) = 0;
    /// Reads the whole open file as a mesh file, its textures, then FinishLoad(false). 1 on success.
    virtual int LoadFromFile(FileHandle file, const char* name, int flag);
    /// The renderer's step after a successful read (uploads); it sets the load state (ready
    /// once drawable). Here: ready, 1. Load and LoadFromFile succeed whatever it answers.
    virtual int FinishLoad(bool reload);

    // -- Access -------------------------------------------------------------------------
    KestMeshInfo& GetMeshInfo() { return m_Info; }
    /// The handle's instance when the handle is bound to a mesh resource, else null.
    static KestMeshInstance* GetInstanceOf(ResourceContainer* handle);
    /// The mesh info a bound handle points at (its info pointer), else null.
    static KestMeshInfo* GetInfoOf(ResourceContainer* handle);
    /// True when the three characters after the path's last '.' are k, 3, d (any case).
    static bool HasMeshExtension(const char* path);

protected:
    uint64_t m_MemoryUsage;  // the renderer's count of its buffers
};

// ---------------------------------------------------------------------------
// [SECTION] KestMeshHandle
// ---------------------------------------------------------------------------

/// The node a scene shows a mesh by (type 'pmha'). Never drawn: its instance's nodes are.
class KestMeshHandle : public ResourceContainer, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'm', 'h', 'a')

    KestMeshHandle() : m_Info(nullptr), m_AnimationSpeed(1.0f) {}
    ~KestMeshHandle() override {}

    /// Registers 'pmha' as a scene-node type; called once by the engine's start-up registration.
    static bool RegisterType();
    /// The type name of "KestMeshHandle".
    static const TypeName& GetTypeName();

    /// The container's Play, then the resource's PlayInstance.
    void Play() override;
    /// The container's Pause, then the resource's PauseInstance.
    void Pause() override;
    /// The graphics system's CreateMesh for this handle; 1 when bound.
    int Load(const char* name) override;

    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Info); }
    void SetInfo(void* info) override { m_Info = static_cast<KestMeshInfo*>(info); }

    /// The bound mesh's info, or null.
    KestMeshInfo* GetInfo() const { return GetResource() ? m_Info : nullptr; }
    /// The bound mesh resource, or null.
    KestMeshResource* GetMeshResource() const;
    /// The instance the bound resource made for this handle, or null.
    KestMeshInstance* GetMeshInstance() const;

    /// The renderer's instance scales its clip time by it; 1 after every bind.
    float GetAnimationSpeed() const { return m_AnimationSpeed; }
    void SetAnimationSpeed(float speed) { m_AnimationSpeed = speed; }

private:
    KestMeshInfo* m_Info;
    float m_AnimationSpeed;
};
