#pragma once
// 3D meshes on OpenGL ES 1.1: the GL mesh resource, its per-handle instance, the render
// node that draws it, and the mesh manager.
//
// [SECTION] Unit cube and animation steps: the shared cube table, clip keys, bone poses, skinning
// [SECTION] OpenGLMeshResource: buffer objects per mesh and the draw of a node
// [SECTION] OpenGLMeshData: the per-handle instance (animation, skinning, debug views, drawing)
// [SECTION] OpenGLMeshNode: the render node of a mesh handle
// [SECTION] MeshManager: the mesh manager and its one step at Init
//
// Meshes are drawn only from buffer objects: five buffers per mesh (positions as 4 floats,
// normals, UV sets 0 and 1, 16-bit indices). Without buffer objects (unsupported, or the
// "VBO" setting off) the mesh loads but never becomes ready, so the layer loop never draws
// it. Every draw advances the instance's clip time, poses the bones on the CPU, skins the
// skinned meshes into their position buffers and draws each sub-mesh with fixed-function
// lighting and its material.
//
// Animation keys hold their rotation as x, y, z, w, as the mesh file stores it.
//
// Threads: buffers are built and deleted where GL is usable. A mesh loaded on another
// thread waits in load state 1 until the next frame of the graphics system builds it (a
// frame callback), and the buffer names of a mesh destroyed off the graphics threads are
// deleted by that frame too.

#include "KestEngine/Base/Graphics/KestMesh.h"
#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <epoxy/gl.h>  // Required for: GLuint

#include <cstdint>
#include <vector>

class OpenGLMeshResource;
struct TextureInfo;

// ---------------------------------------------------------------------------
// [SECTION] Unit cube and animation steps
// ---------------------------------------------------------------------------

/// Vertices of the shared unit cube (x, y, z floats each).
const int kMeshUnitCubeVertexCount = 36;
/// The unit cube from -1 to 1: six vertices per face, the faces of x, y and z in turn, each
/// axis's negative side first. All zeros until MeshManager::ProcessDeferred has built it.
const float* GetMeshUnitCube();

/// The keys of a clip at a time and the blend factor between them.
struct MeshClipKeys
{
    int key;       ///< floor(time / duration) modulo the key count
    int nextKey;   ///< (key + 1) modulo the key count
    float factor;  ///< how far from key towards nextKey, 0..1
};

/// The keys of a clip of keyCount keys of keyDuration seconds each at time (seconds).
/// False when the clip cannot be played: no keys, or a duration that is not a positive number.
bool ChooseMeshClipKeys(float time, float keyDuration, uint32_t keyCount, MeshClipKeys& out);
/// The rotation between two keys: (1 - f) a + f b, with b negated when a . b < 0, divided by
/// its fast length.
Quaternion BlendMeshKeyRotation(const KestMeshAnimKey& a, const KestMeshAnimKey& b, float factor);
/// A bone's local matrix between two keys (row vectors): the blended rotation with row i
/// scaled by the blended scale i, the blended translation as the fourth row.
Matrix4 BlendMeshBoneKeys(const KestMeshAnimKey& a, const KestMeshAnimKey& b, float factor);
/// Poses a skeleton between two frames of its clip: every bone in stored order gets local ×
/// its parent's matrix as held at that moment (a root, or a parent index naming no bone: the
/// local matrix alone). A bone without a key in either frame gets the identity as local.
/// matrices is resized to the skeleton.
void PoseMeshSkeleton(const KestMeshSkeleton& skeleton, const KestMeshAnimFrame& from, const KestMeshAnimFrame& to,
                      float factor, std::vector<Matrix4>& matrices);
/// The skinned positions (x, y, z, w per vertex) of a mesh: each vertex's bind position
/// through (inverse bind × current matrix) of up to three bones, weighted, stopping at the
/// first weight below the float epsilon. Influences naming no bone are skipped; vertices
/// without skin weights end at zero.
void SkinMeshPositions(const KestMeshRecord& mesh, const KestMeshSkeleton& skeleton,
                       const std::vector<Matrix4>& matrices, std::vector<float>& out);

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshResource
// ---------------------------------------------------------------------------

/// The buffer objects of one mesh; -1 where there is none.
struct OpenGLMeshBuffers
{
    enum Slot
    {
        kPositions = 0,
        kNormals = 1,
        kUvSet0 = 2,
        kUvSet1 = 3,
        kIndices = 4,
        kSlotCount = 5,
    };
    int32_t names[kSlotCount];
    /// Indices uploaded, and whether every one names a position of the mesh.
    uint32_t indexCount;
    bool bIndicesInRange;

    OpenGLMeshBuffers();
};

/// The mesh of the OpenGL back end. Its engine type stays 'pmes' (the handles tell mesh
/// resources by it); GetGLType answers the renderer's own 'glme'.
class OpenGLMeshResource : public KestMeshResource
{
public:
    OpenGLMeshResource();
    /// Deletes the buffer objects (at once on a graphics thread, else by the next frame).
    ~OpenGLMeshResource() override;

    /// 'glme'.
    static const TypeId* GetGLType();

    /// A new OpenGLMeshData for the handle, set up (Init) for this mesh.
    KestMeshInstance* CreateInstance(ResourceContainer* handle) override;
    /// The GL rebuild with flag 0; its answer.
    int FinishLoad(bool reload) override;

    /// Builds the GL side: texture wrap modes, then the vertex and index buffers (flag 1 first
    /// forgets names of a lost context). Answers 1; 0 without buffer objects, and the mesh
    /// then stays not ready. Off the graphics threads the build waits for the next frame
    /// (load state 1).
    virtual int RebuildGL(int flag);
    /// Animates, skins and draws the handle's instance: clip is the node's world matrix ×
    /// view-projection (not used), world the node's world matrix. Nothing without a handle
    /// bound to this mesh.
    virtual void DrawNode(const Matrix4& clip, const Matrix4& world, KestMeshHandle* handle);
    /// Five buffer names per mesh; positions, normals and UV sets uploaded. The mesh is ready
    /// (load state 2) afterwards. Answers 1.
    virtual int BuildVertexBuffers();
    /// Uploads each mesh's indices. Answers 1.
    virtual int BuildIndexBuffers();

    /// The buffers of a mesh, or null.
    const OpenGLMeshBuffers* GetBuffers(uint32_t mesh) const
    {
        return mesh < m_Buffers.size() ? &m_Buffers[mesh] : nullptr;
    }
    uint32_t GetBufferTableSize() const { return uint32_t(m_Buffers.size()); }
    /// The flag a deferred build keeps for the frame that runs it.
    int GetPendingFlag() const { return m_PendingFlag; }

    /// The GL texture of a texture record (following a reference to another record): its
    /// description, and the record that supplied it; null when it has none.
    static TextureInfo* ResolveTexture(KestMeshInfo& info, int32_t index, const KestMeshTextureRecord** supplier);

private:
    OpenGLMeshResource(const OpenGLMeshResource&) = delete;
    OpenGLMeshResource& operator=(const OpenGLMeshResource&) = delete;

    /// Deletes (or queues) every buffer name and empties the table.
    void DeleteBuffers();

    std::vector<OpenGLMeshBuffers> m_Buffers;
    int32_t m_PendingFlag;
};

/// Main thread: deletes the buffer names of meshes destroyed off the graphics threads and
/// builds the meshes loaded there. Answers how many names and meshes it handled.
int ProcessPendingMeshWork();

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshData
// ---------------------------------------------------------------------------

/// The per-handle instance of a GL mesh (type "OpenGLMeshData").
class OpenGLMeshData : public KestMeshInstance
{
public:
    OpenGLMeshData();
    ~OpenGLMeshData() override;

    static const TypeName& GetTypeName();
    static const TypeId* StaticType() { return &GetTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// An OpenGLMeshNode over the handle's bounds.
    RenderNode* CreateBoundsNode(KestMeshResource* resource, const Vector4& boundsMin,
                                 const Vector4& boundsMax) override;

    /// Advances the clip time by the frame time × the handle's speed, poses every skeleton from
    /// its clip, faces the bone names to a 3D camera, places them at their bones and writes
    /// the bone lines.
    virtual void Animate(KestMeshHandle* handle);
    /// A small magenta cube at each joint of the bone lines (nothing without lines).
    virtual void DrawBoneBoxes(KestMeshHandle* handle);
    /// The bone lines in green (nothing without lines).
    virtual void DrawDebugLines(KestMeshHandle* handle);
    /// Skins every skinned mesh against the first skeleton into its position buffer.
    virtual void Skin(KestMeshHandle* handle, OpenGLMeshResource* mesh);
    /// Draws every mesh with lighting on; with flag 1 skinned meshes take the world matrix alone.
    virtual void DrawMeshes(KestMeshHandle* handle, OpenGLMeshResource* mesh, const Matrix4& world, int flag);

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    /// The key of the last skeleton posed, and the one it blends towards.
    int GetKeyIndex() const { return m_KeyIndex; }
    int GetNextKeyIndex() const { return m_NextKeyIndex; }

private:
    /// Sets units 0 and 1 and the blending for a sub-mesh's material.
    void ApplyMaterial(KestMeshInfo& info, const KestMeshRecord& record, const OpenGLMeshBuffers& buffers,
                       const KestMeshMaterialRecord* material);

    int32_t m_KeyIndex;
    int32_t m_NextKeyIndex;
    float m_Time;
    std::vector<float> m_Skinned;  // scratch for the skinned positions
};

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshNode
// ---------------------------------------------------------------------------

/// The render node of a mesh handle (type 'glmr'), a child of the handle; it is its own
/// draw object and holds its mesh weakly.
class OpenGLMeshNode : public RenderNode, public RenderObject
{
public:
    KEST_DECLARE_NODE_TYPE('g', 'l', 'm', 'r')

    /// The node of the mesh (weakly held) with the bounds given; index is kept, not read.
    OpenGLMeshNode(OpenGLMeshResource* mesh, int index, const Vector3& minimum, const Vector3& maximum);
    ~OpenGLMeshNode() override;

    /// Binds nothing: the node is made by its mesh. Answers 1.
    int Load(const char* name) override
    {
        (void)name;
        return 1;
    }
    /// Culls back faces, sets the arrays and the tint, and has the mesh draw for the parent
    /// handle (null when the parent is not a mesh handle); lighting and culling end off.
    /// A node of alpha 0 draws nothing.
    void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) override;

    OpenGLMeshResource* GetMesh() const { return m_Mesh.Get(); }
    int GetIndex() const { return m_Index; }

private:
    KestWeakRef<OpenGLMeshResource> m_Mesh;
    int32_t m_Index;
};

// ---------------------------------------------------------------------------
// [SECTION] MeshManager
// ---------------------------------------------------------------------------

/// The manager of the GL meshes ("Mesh Manager"); keys are the names' full paths. Meshes
/// count no memory.
class MeshManager : public GameObjectResourceManager<OpenGLMeshResource>
{
public:
    MeshManager();
    ~MeshManager() override;

    /// Once, at the graphics system's Init: builds the shared unit cube. Answers 1.
    static int ProcessDeferred();
};

/// A new mesh manager, for the platform graphics system's table of manager factories.
KestResourceManager* CreateMeshManager();
