/*
 * Builds GL buffer objects for loaded meshes, then animates, skins and draws them through the
 * fixed-function pipeline. A load ends in RebuildGL, which fills one set of buffers per mesh
 * record on a graphics thread; on other threads it queues the mesh, and a frame callback later
 * runs the queue. Each draw starts at the scene node, whose parent handle supplies the instance
 * data: the clip is advanced, bones are posed, skinned positions are computed on the CPU and
 * written over the position buffer, and the sub-meshes are drawn with their materials. Instances
 * of one mesh share its buffers, so skinning must come directly before drawing. The two pending
 * lists are the state shared between threads, guarded by one lock.
 */
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLMesh.h"

#include "KestEngine/Base/EngineCore.h"             // Required for: GetEngine() [Used in Animate()]
#include "KestEngine/Base/Graphics/KestGraphics.h"  // Required for: GetEngineGraphics(), FrameCallback
#include "KestEngine/Base/Graphics/KestTexture.h"   // Required for: KestTextureHandle, TextureInfo
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"
#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLStateCache.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

// ---------------------------------------------------------------------------
// [SECTION] Threads, capabilities and deferred work
// ---------------------------------------------------------------------------

namespace
{
// A texture record's U or V divisor as read from the file; one that divides by zero or is
// not a number draws the coordinates as they are.
float UsableDivisor(float divisor)
{
    return (std::isfinite(divisor) && divisor != 0.0f) ? divisor : 1.0f;
}

// Work that waits for a frame on the main thread; the lock is held while it runs, so a mesh
// destroyed meanwhile waits until its build is over before it leaves the list.
std::mutex g_PendingLock;
// Buffer names given up by meshes off the graphics threads. They outlive the mesh they came from,
// so only the numbers are kept here.
std::vector<GLuint> g_PendingDeletes;                // under g_PendingLock
// Plain pointers that own nothing. An entry stays valid because the destructor of a mesh removes
// it from the list before anything else goes.
std::vector<OpenGLMeshResource*> g_PendingBuilds;   // under g_PendingLock

// Matches the signature a frame callback needs; the upload count plays no part in the work.
void RunPendingMeshWork(int pendingUploads)
{
    (void)pendingUploads;
    ProcessPendingMeshWork();
}

/// Asks the graphics system to run the pending work in its next frame (any thread). Must not
/// be called with g_PendingLock held: the frame runs its callbacks under its own lock.
void RequestFrame()
{
    // Without a graphics system nothing is registered and the queued work stays in its lists,
    // where the next run of ProcessPendingMeshWork picks it up.
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return;
    // Each request adds a record of its own. When several were registered before a frame, the
    // first run empties the lists and the later ones find nothing to do.
    FrameCallback callback;
    callback.event = nullptr;
    callback.function = &RunPendingMeshWork;
    graphics->RegisterFrameCallback(callback);
}

// Taking the lock does two things: it guards the list, and it makes the caller wait for a build
// that is running on this very mesh.
void ForgetPendingBuild(OpenGLMeshResource* mesh)
{
    std::lock_guard<std::mutex> lock(g_PendingLock);
    g_PendingBuilds.erase(std::remove(g_PendingBuilds.begin(), g_PendingBuilds.end(), mesh), g_PendingBuilds.end());
}

// Three floats per vertex, all zero until MeshManager::ProcessDeferred writes the corners. Bone
// boxes drawn before that collapse to points.
float g_UnitCube[kMeshUnitCubeVertexCount * 3];

// Ambient and diffuse of a group without a material; kNoMaterial then serves for its emission and
// specular, so that such a group shows as plain lit grey.
const float kGreyMaterial[4] = {0.5f, 0.5f, 0.5f, 1.0f};
const float kNoMaterial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Units the end of a mesh draw switches off.
const int kClearedUnits = 4;
// Largest shininess GL ES 1.1 accepts.
const float kMaxShininess = 128.0f;
}  // namespace

// Deletes the queued buffer names, then builds the queued meshes, and answers how many names and
// meshes it handled. With 10 names and 2 meshes waiting it answers 12. Off the graphics threads it
// answers 0 and leaves both lists alone.
int ProcessPendingMeshWork()
{
    // A build off the graphics threads would only queue itself again.
    if (!IsOnGraphicsThread())
        return 0;
    std::lock_guard<std::mutex> lock(g_PendingLock);
    int handled = int(g_PendingDeletes.size());
    if (!g_PendingDeletes.empty())
    {
        glDeleteBuffers(GLsizei(g_PendingDeletes.size()), g_PendingDeletes.data());
        g_PendingDeletes.clear();
    }
    std::vector<OpenGLMeshResource*> builds;
    // The swap leaves the shared list empty, so a mesh asking for a build after this pass is
    // queued afresh. The pointers taken over stay valid because the lock is held to the end of the
    // function.
    builds.swap(g_PendingBuilds);
    for (OpenGLMeshResource* mesh : builds)
    {
        // g_PendingLock is held here and is not recursive. That works because RebuildGL and
        // DeleteBuffers take their direct paths on a graphics thread and never touch the lock
        // there; a change that locks in those paths would hang.
        mesh->RebuildGL(mesh->GetPendingFlag());
        ++handled;
    }
    return handled;
}

// ---------------------------------------------------------------------------
// [SECTION] Unit cube and animation steps
// ---------------------------------------------------------------------------

const float* GetMeshUnitCube() { return g_UnitCube; }

bool ChooseMeshClipKeys(float time, float keyDuration, uint32_t keyCount, MeshClipKeys& out)
{
    out.key = 0;
    out.nextKey = 0;
    out.factor = 0.0f;
    // A clip without keys or with a duration of zero has no key to stand on (and would divide by zero).
    if (keyCount == 0 || !(keyDuration > 0.0f) || !std::isfinite(keyDuration) || !std::isfinite(time))
        return false;
    // Floor rather than truncation, so that a clip played backwards (negative time) still
    // lands on a key of the clip.
    const double steps = std::floor(double(time) / double(keyDuration));
    // std::fmod keeps the sign of its first argument, hence the correction that follows. Time -0.1
    // with the same clip gives step -1, which becomes key 3, next key 0 and a factor of about 0.8.
    double key = std::fmod(steps, double(keyCount));
    if (key < 0.0)
        key += double(keyCount);
    out.key = int(key) % int(keyCount);
    // The last key blends back into the first, so the clip loops without a stop at its end.
    out.nextKey = (out.key + 1) % int(keyCount);
    float factor = float((double(time) - steps * double(keyDuration)) / double(keyDuration));
    // Rounding in the division can put the step one too high or too low near a key boundary; the
    // clamp keeps the factor within 0..1 so that the blend never overshoots a key.
    out.factor = std::min(std::max(factor, 0.0f), 1.0f);
    return true;
}

// Blends the two rotations, then brings the result back to unit length, since a blended quaternion
// can drift from it and would scale the bone as well as turn it.
Quaternion BlendMeshKeyRotation(const KestMeshAnimKey& a, const KestMeshAnimKey& b, float factor)
{
    // Keys store the quaternion as x, y, z, w (the mesh file's order).
    const Quaternion qa(a.rotation[3], a.rotation[0], a.rotation[1], a.rotation[2]);
    const Quaternion qb(b.rotation[3], b.rotation[0], b.rotation[1], b.rotation[2]);
    Quaternion q;
    Quaternion::Blend(q, qa, qb, factor, 1);
    q.Normalise();
    return q;
}

// Scale and translation are blended linearly, component by component, and only the rotation takes
// the quaternion route. Translations 2 and 6 at factor 0.25 give 0.75 * 2 + 0.25 * 6 = 3.
Matrix4 BlendMeshBoneKeys(const KestMeshAnimKey& a, const KestMeshAnimKey& b, float factor)
{
    const float keep = 1.0f - factor;
    const Quaternion rotation = BlendMeshKeyRotation(a, b, factor);
    const Vector3 scale(keep * a.scale[0] + factor * b.scale[0], keep * a.scale[1] + factor * b.scale[1],
                        keep * a.scale[2] + factor * b.scale[2]);
    const Vector3 translation(keep * a.translation[0] + factor * b.translation[0],
                              keep * a.translation[1] + factor * b.translation[1],
                              keep * a.translation[2] + factor * b.translation[2]);
    return ComposeTRS(rotation, translation, scale);
}

// Turns per-bone local keys into matrices relative to the mesh, in a single forward pass. A child
// multiplies its local matrix by the finished matrix of its parent, so parents must stand before
// their children in the skeleton.
void PoseMeshSkeleton(const KestMeshSkeleton& skeleton, const KestMeshAnimFrame& from, const KestMeshAnimFrame& to,
                      float factor, std::vector<Matrix4>& matrices)
{
    matrices.resize(skeleton.size());
    for (size_t bone = 0; bone < skeleton.size(); ++bone)
    {
        // A bone that either frame has no key for gets the identity as its local matrix and so
        // moves rigidly with its parent.
        const Matrix4 local =
            (bone < from.size() && bone < to.size()) ? BlendMeshBoneKeys(from[bone], to[bone], factor) : Matrix4();
        const uint16_t parent = skeleton[bone].parent;
        // Both the no-bone marker and a parent index past the skeleton make the bone a root, which
        // keeps the lookup in matrices within bounds.
        if (parent == kMeshNoBone || parent >= skeleton.size())
            matrices[bone] = local;
        else
            Matrix4::Multiply(matrices[bone], local, matrices[parent]);
    }
}

// Writes four floats per position: the weighted sum of the bind position moved by up to three
// bones. The source is always the bind pose in the record, so errors do not build up from one
// frame to the next.
void SkinMeshPositions(const KestMeshRecord& mesh, const KestMeshSkeleton& skeleton,
                       const std::vector<Matrix4>& matrices, std::vector<float>& out)
{
    const uint32_t vertices = mesh.GetPositionCount();
    out.assign(size_t(vertices) * 4u, 0.0f);
    // One skinning matrix per bone, made once for all vertices.
    const size_t bones = std::min(skeleton.size(), matrices.size());
    std::vector<Matrix4> skin(bones);
    // The inverse bind matrix comes first: it takes a vertex from the mesh into the space of the
    // bone, and the posed matrix then carries it to where the bone is now.
    for (size_t bone = 0; bone < bones; ++bone)
        Matrix4::Multiply(skin[bone], skeleton[bone].inverseBindMatrix, matrices[bone]);

    const uint32_t weighted = std::min(vertices, mesh.GetSkinWeightCount());
    for (uint32_t v = 0; v < weighted; ++v)
    {
        const float* p = &mesh.positions[size_t(v) * 4u];
        const Vector4 bind(p[0], p[1], p[2], p[3]);
        const KestMeshSkinWeight& weight = mesh.skinWeights[v];
        float* o = &out[size_t(v) * 4u];
        for (int i = 0; i < 3; ++i)
        {
            const float w = weight.weights[i];
            // The first negligible weight ends the vertex, so used weights must be packed at the
            // front. Weights 0.5, 0, 0.5 would apply only the first.
            if (w < FLT_EPSILON)
                break;
            const int32_t bone = weight.bones[i];
            // A bone outside the skeleton loses its share without ending the vertex. Because w is
            // summed with the same weights and the position is drawn with four components, GL's
            // division by w evens out a total below 1.
            if (bone < 0 || size_t(bone) >= bones)
                continue;
            Vector4 moved;
            Transform(moved, skin[size_t(bone)], bind);
            // With weights 0.75 and 0.25 and moved x values of 4 and 8, x becomes 3 + 2 = 5.
            o[0] += w * moved.x;
            o[1] += w * moved.y;
            o[2] += w * moved.z;
            o[3] += w * moved.w;
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshResource
// ---------------------------------------------------------------------------

OpenGLMeshBuffers::OpenGLMeshBuffers() : indexCount(0), bIndicesInRange(false)
{
    // -1 stands for a slot without a buffer object, and the draw and build code test for it before
    // using a name.
    for (int i = 0; i < kSlotCount; ++i)
        names[i] = -1;
}

OpenGLMeshResource::OpenGLMeshResource() : m_PendingFlag(0) {}

// The queue entry must go first. Otherwise a frame could start building this mesh while its
// buffers and members are being torn down.
OpenGLMeshResource::~OpenGLMeshResource()
{
    ForgetPendingBuild(this);
    DeleteBuffers();
}

const TypeId* OpenGLMeshResource::GetGLType()
{
    static const TypeId s_Type('g', 'l', 'm', 'e');
    return &s_Type;
}

// Collects the buffer names of all records and deletes them at once on a graphics thread, or hands
// them to the pending list elsewhere, since GL calls need the context. Safe to repeat: with no
// names left it returns early.
void OpenGLMeshResource::DeleteBuffers()
{
    std::vector<GLuint> names;
    for (const OpenGLMeshBuffers& buffers : m_Buffers)
    {
        for (int32_t name : buffers.names)
        {
            if (name != -1)
                names.push_back(GLuint(name));
        }
    }
    // Emptied before either path, so this mesh no longer refers to names that are deleted now or
    // in a later frame.
    m_Buffers.clear();
    if (names.empty())
        return;
    if (IsOnGraphicsThread())
    {
        glDeleteBuffers(GLsizei(names.size()), names.data());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_PendingLock);
        g_PendingDeletes.insert(g_PendingDeletes.end(), names.begin(), names.end());
    }
    RequestFrame();
}

// Makes the per-handle state (clock, bone matrices, skinning scratch) while the buffers stay with
// the resource. The new object passes to the caller.
KestMeshInstance* OpenGLMeshResource::CreateInstance(ResourceContainer* handle)
{
    OpenGLMeshData* data = new OpenGLMeshData();
    data->Init(this, handle);
    return data;
}

int OpenGLMeshResource::FinishLoad(bool reload)
{
    (void)reload;
    // A first load and a reload take the same way: flag 0 means that the context still exists, so
    // buffers of an earlier build are deleted rather than just forgotten.
    return RebuildGL(0);
}

// Follows a texture index to its texture, through at most one reference to another record. The
// supplier is the record that really holds the texture, which matters because its divisors, not
// those of the referring record, scale the coordinates. It is set only when a texture is found.
TextureInfo* OpenGLMeshResource::ResolveTexture(KestMeshInfo& info, int32_t index,
                                                const KestMeshTextureRecord** supplier)
{
    if (supplier)
        *supplier = nullptr;
    if (index < 0)
        return nullptr;
    KestMeshTextureRecord* record = info.GetTexture(uint32_t(index));
    if (record && record->RefersToOther())
        record = record->referencedTextureIndex >= 0 ? info.GetTexture(uint32_t(record->referencedTextureIndex))
                                                     : nullptr;
    if (!record)
        return nullptr;
    KestTextureHandle* handle = NodeCast<KestTextureHandle>(record->texture.Get());
    TextureInfo* texture = handle ? handle->GetTextureInfo() : nullptr;
    if (texture && supplier)
        *supplier = record;
    return texture;
}

// Sets the wrap modes of the mesh's textures and rebuilds all its buffers. A nonzero flag says the
// GL context was lost. Answers 0 when buffer objects are not in use; off the graphics threads it
// answers 1 as soon as the build is queued, so 1 does not mean the mesh is ready.
int OpenGLMeshResource::RebuildGL(int flag)
{
    if (!AreBufferObjectsInUse())
    {
        // Meshes are drawn from buffer objects only: without them the mesh is never ready.
        SetLoadState(kResourceLoadNone);
        return 0;
    }
    if (!IsOnGraphicsThread())
    {
        // Flag and load state are written before the mesh joins the queue. A frame may run the
        // build as soon as the lock is free, and setting the loading state after that would
        // overwrite the ready state.
        m_PendingFlag = flag;
        SetLoadState(kResourceLoading);
        {
            std::lock_guard<std::mutex> lock(g_PendingLock);
            // A mesh stands in the list at most once, however often it asks; the build then uses
            // the flag of the latest request.
            if (std::find(g_PendingBuilds.begin(), g_PendingBuilds.end(), this) == g_PendingBuilds.end())
                g_PendingBuilds.push_back(this);
        }
        RequestFrame();
        return 1;
    }

    KestMeshInfo& info = GetMeshInfo();
    for (uint32_t i = 0; i < info.GetTextureCount(); ++i)
    {
        KestMeshTextureRecord* record = info.GetTexture(i);
        KestTextureHandle* handle = record ? NodeCast<KestTextureHandle>(record->texture.Get()) : nullptr;
        TextureInfo* texture = handle ? handle->GetTextureInfo() : nullptr;
        // A texture without a GL name yet is passed over, as there is no texture object whose wrap
        // mode could be set.
        const int name = texture ? texture->GLTextureId.load(std::memory_order_acquire) : -1;
        if (name < 0)
            continue;
        // The binding may already be in place, and glTexParameteri acts on the active unit's texture.
        g_OpenGLStateCache.SetActiveTexture(0);
        g_OpenGLStateCache.BindTexture(0, GLuint(name));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, record->wrapU ? GL_REPEAT : GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, record->wrapV ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    }

    if (flag)
    {
        // The names belonged to a context that is gone.
        m_Buffers.clear();
    }
    else
    {
        // A second build must not leak the first one's buffers.
        DeleteBuffers();
    }
    // One entry per mesh record, at the same index, which is how the draw code pairs a record with
    // its buffers.
    m_Buffers.resize(info.GetMeshCount());
    BuildVertexBuffers();
    BuildIndexBuffers();
    return 1;
}

int OpenGLMeshResource::BuildVertexBuffers()
{
    KestMeshInfo& info = GetMeshInfo();
    m_Buffers.resize(info.GetMeshCount());
    for (uint32_t i = 0; i < info.GetMeshCount(); ++i)
    {
        const KestMeshRecord* mesh = info.GetMesh(i);
        OpenGLMeshBuffers& buffers = m_Buffers[i];
        GLuint names[OpenGLMeshBuffers::kSlotCount] = {0, 0, 0, 0, 0};
        // All slots receive a name, even where the record has no normals or UVs. A name therefore
        // does not prove there is data behind it, and the draw code checks the record as well.
        glGenBuffers(OpenGLMeshBuffers::kSlotCount, names);
        for (int slot = 0; slot < OpenGLMeshBuffers::kSlotCount; ++slot)
            buffers.names[slot] = int32_t(names[slot]);

        glBindBuffer(GL_ARRAY_BUFFER, names[OpenGLMeshBuffers::kPositions]);
        // For a skinned record this is only the bind pose; Skin replaces the contents before each
        // draw.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->positions.size() * sizeof(float)), mesh->positions.data(),
                     GL_STATIC_DRAW);
        if (mesh->HasNormals())
        {
            glBindBuffer(GL_ARRAY_BUFFER, names[OpenGLMeshBuffers::kNormals]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh->normals.size() * sizeof(float)), mesh->normals.data(),
                         GL_STATIC_DRAW);
        }
        // Two sets at most, since the slots hold two UV buffers. An empty set is skipped but keeps
        // its slot, so set 1 never moves into the place of set 0.
        for (uint32_t set = 0; set < 2 && set < mesh->GetUvSetCount(); ++set)
        {
            const std::vector<float>& uvs = mesh->uvSets[set].uvs;
            if (uvs.empty())
                continue;
            glBindBuffer(GL_ARRAY_BUFFER, names[OpenGLMeshBuffers::kUvSet0 + set]);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(uvs.size() * sizeof(float)), uvs.data(), GL_STATIC_DRAW);
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    SetLoadState(kResourceLoadReady);
    return 1;
}

int OpenGLMeshResource::BuildIndexBuffers()
{
    KestMeshInfo& info = GetMeshInfo();
    for (uint32_t i = 0; i < info.GetMeshCount() && i < m_Buffers.size(); ++i)
    {
        const KestMeshRecord* mesh = info.GetMesh(i);
        OpenGLMeshBuffers& buffers = m_Buffers[i];
        if (buffers.names[OpenGLMeshBuffers::kIndices] == -1)
            continue;
        // An index past the positions would make GL read outside the position buffer.
        const uint32_t positions = mesh->GetPositionCount();
        // Every index is checked once here, so that drawing needs just this flag. With 24
        // positions, index 23 passes and 24 bars the whole record from drawing.
        buffers.bIndicesInRange = true;
        for (uint16_t index : mesh->indices)
        {
            if (index >= positions)
            {
                buffers.bIndicesInRange = false;
                KestLog(3, "ERROR: Mesh %s of %s has index %u past its %u positions; it is not drawn!",
                        mesh->name.c_str(), GetName(), unsigned(index), unsigned(positions));
                break;
            }
        }
        // Kept for DrawMeshes, which measures each sub-mesh against it before drawing.
        buffers.indexCount = mesh->GetIndexCount();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(buffers.names[OpenGLMeshBuffers::kIndices]));
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * sizeof(uint16_t)),
                     mesh->indices.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return 1;
}

void OpenGLMeshResource::DrawNode(const Matrix4& clip, const Matrix4& world, KestMeshHandle* handle)
{
    (void)clip;
    // Only a handle of this mesh: another mesh's instance would be drawn from these buffers.
    if (!handle || handle->GetResource() != this)
        return;
    OpenGLMeshData* data = NodeCast<OpenGLMeshData>(handle->GetMeshInstance());
    if (!data)
        return;
    // The order matters: Animate poses the bones and builds the lines that the next two calls
    // draw, Skin needs the posed bones, and DrawMeshes needs the positions Skin uploads. Skinning
    // again for each handle is required because another instance may have left its own pose in the
    // shared buffers.
    data->Animate(handle);
    data->DrawBoneBoxes(handle);
    data->DrawDebugLines(handle);
    data->Skin(handle, this);
    data->DrawMeshes(handle, this, world, 1);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshData
// ---------------------------------------------------------------------------

OpenGLMeshData::OpenGLMeshData() : m_KeyIndex(0), m_NextKeyIndex(0), m_Time(0.0f) {}

OpenGLMeshData::~OpenGLMeshData() {}

const TypeName& OpenGLMeshData::GetTypeName()
{
    static const TypeName s_Name("OpenGLMeshData");
    return s_Name;
}

RenderNode* OpenGLMeshData::CreateBoundsNode(KestMeshResource* resource, const Vector4& boundsMin,
                                             const Vector4& boundsMax)
{
    // Only the GL mesh makes this instance.
    return new OpenGLMeshNode(static_cast<OpenGLMeshResource*>(resource), 0,
                              Vector3(boundsMin.x, boundsMin.y, boundsMin.z),
                              Vector3(boundsMax.x, boundsMax.y, boundsMax.z));
}

// Advances the clock, poses each skeleton that has a clip, turns the bone labels to the camera,
// moves them to the joints and rebuilds the bone lines. It runs as part of drawing, so a draw that
// Draw abandons for zero opacity does not move the clock. A negative speed plays backwards.
void OpenGLMeshData::Animate(KestMeshHandle* handle)
{
    KestMeshInfo* info = handle ? handle->GetInfo() : nullptr;
    if (!info)
        return;
    EngineCore* engine = GetEngine();
    const float seconds = engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
    m_Time += seconds * handle->GetAnimationSpeed();

    for (uint32_t g = 0; g < info->GetSkeletonCount() && g < GetSkeletonCount(); ++g)
    {
        const KestMeshSkeleton* skeleton = info->GetSkeleton(g);
        const KestMeshSkinnedClip* clip = info->GetSkinnedClip(g);
        if (!skeleton || !clip)
            continue;
        MeshClipKeys keys;
        // When no key can be chosen, the bone matrices keep what they held before.
        if (!ChooseMeshClipKeys(m_Time, clip->frameDuration, uint32_t(clip->frames.size()), keys))
            continue;
        // The instance has one pair of key indices, so with several skeletons the last one posed
        // decides their values.
        m_KeyIndex = keys.key;
        m_NextKeyIndex = keys.nextKey;
        PoseMeshSkeleton(*skeleton, clip->frames[size_t(keys.key)], clip->frames[size_t(keys.nextKey)], keys.factor,
                         *GetBoneMatrices(g));
    }

    KestGraphics* graphics = GetEngineGraphics();
    KestCamera* camera = graphics ? graphics->GetCurrentCamera() : nullptr;
    if (camera && camera->IsPerspective())
    {
        // The bone names face the camera.
        const Matrix4& orientation = *camera->GetCameraMatrix();
        Matrix4 local;
        for (int row = 0; row < 3; ++row)
        {
            // Rows 0 to 2 take the camera's orientation at a quarter of its size. The translation
            // sits in row 3 and is filled in separately, so the position of the camera does not
            // leak into the labels.
            for (int column = 0; column < 4; ++column)
                local.At(row, column) = orientation.At(row, column) * 0.25f;
        }
        for (int axis = 0; axis < 3; ++axis)
            local.At(3, axis) = m_DebugOffset[axis];
        local.At(3, 3) = 1.0f;
        m_TextNode.SetLocalMatrix(local);
    }

    const Matrix4& world = handle->GetWorldMatrix();
    const std::vector<Matrix4>* bones = GetBoneMatrices(0);
    TextPrintCommand* commands = m_TextNode.GetStorage()->GetRecords();
    const int printed = m_TextNode.GetNumPrintCommands();
    // Label i belongs to bone i of the first skeleton; the loop ends with whichever list is
    // shorter.
    for (int i = 0; bones && i < printed && size_t(i) < bones->size(); ++i)
    {
        // Bone first, then world, gives the joint in world space, whose position is read from row
        // 3.
        const Matrix4 joint((*bones)[size_t(i)], world);
        commands[i].x = joint.At(3, 0);
        commands[i].y = joint.At(3, 1);
        commands[i].z = joint.At(3, 2);
    }

    BuildBoneLines(world, *info);
}

// Draws a small magenta box at each joint of the bone lines, sized to the mesh. The test for zero
// meshes also protects the division by the mesh count below.
void OpenGLMeshData::DrawBoneBoxes(KestMeshHandle* handle)
{
    KestMeshInfo* info = handle ? handle->GetInfo() : nullptr;
    KestMemoryBlock* block = GetBoneLineBlock();
    if (!info || !block || block->GetRecordCount() < 1 || info->GetMeshCount() == 0)
        return;
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
    g_OpenGLStateCache.EnableTexturing(0, false);
    g_OpenGLStateCache.EnableBlend(false);
    g_OpenGLStateCache.SetColour(1.0f, 0.0f, 1.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    // With no array buffer bound, glVertexPointer takes an address in client memory; with one
    // bound it would read the cube's address as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, 0, GetMeshUnitCube());

    float extents[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < info->GetMeshCount(); ++i)
    {
        const KestMeshRecord* mesh = info->GetMesh(i);
        for (int axis = 0; axis < 3; ++axis)
            extents[axis] += std::fabs(mesh->boundsMax[axis] - mesh->boundsMin[axis]);
    }
    const float meshes = float(info->GetMeshCount());
    for (int axis = 0; axis < 3; ++axis)
        extents[axis] /= meshes;
    // One hundredth of the diagonal of the average bounds. Average extents of 3, 4 and 0 have a
    // diagonal of 5 and give 0.05; as the cube runs from -1 to 1, the box is 0.1 wide.
    const float size =
        FastSqrt(extents[0] * extents[0] + extents[1] * extents[1] + extents[2] * extents[2]) / 100.0f;

    const KestBoneLine* lines = block->GetRecords();
    const uint32_t count = block->GetRecordCount();
    // One box more than there are lines: the start of the first line, then the end of each. Three
    // lines give four boxes.
    for (uint32_t i = 0; i <= count; ++i)
    {
        const float* at = i == 0 ? lines[0].from : lines[i - 1].to;
        Matrix4 box = Matrix4::MakeScale(size, size, size);
        box.At(3, 0) = at[0];
        box.At(3, 1) = at[1];
        box.At(3, 2) = at[2];
        g_OpenGLStateCache.LoadModelView(box.m);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, kMeshUnitCubeVertexCount);
    }
}

// Draws the bone lines in green under an identity model-view, so their end points must already be
// in world space.
void OpenGLMeshData::DrawDebugLines(KestMeshHandle* handle)
{
    (void)handle;
    KestMemoryBlock* block = GetBoneLineBlock();
    if (!block || block->GetRecordCount() < 1)
        return;
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
    g_OpenGLStateCache.LoadModelViewIdentity();
    g_OpenGLStateCache.SetColour(0.0f, 1.0f, 0.0f, 1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The records are read directly as vertices with stride 0, so a KestBoneLine must be exactly
    // two packed points of three floats. Another member in it would shift all points after the
    // first line.
    glVertexPointer(3, GL_FLOAT, 0, block->GetRecords());
    glDisable(GL_LIGHTING);
    glDrawArrays(GL_LINES, 0, GLsizei(block->GetRecordCount() * 2u));
}

// Skins each skinned record with the first skeleton and writes the result over the position buffer
// in the resource. Records without skinning keep the positions from the build.
void OpenGLMeshData::Skin(KestMeshHandle* handle, OpenGLMeshResource* mesh)
{
    KestMeshInfo* info = handle ? handle->GetInfo() : nullptr;
    const KestMeshSkeleton* skeleton = info ? info->GetSkeleton(0) : nullptr;
    const std::vector<Matrix4>* matrices = GetBoneMatrices(0);
    if (!info || !mesh || !skeleton || !matrices)
        return;
    bool bound = false;
    for (uint32_t i = 0; i < info->GetMeshCount(); ++i)
    {
        const KestMeshRecord* record = info->GetMesh(i);
        const OpenGLMeshBuffers* buffers = mesh->GetBuffers(i);
        if (!record->IsSkinned() || !buffers || buffers->names[OpenGLMeshBuffers::kPositions] == -1)
            continue;
        // m_Skinned is scratch reused from record to record; its contents must reach GL before the
        // next pass of the loop overwrites them.
        SkinMeshPositions(*record, *skeleton, *matrices, m_Skinned);
        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffers->names[OpenGLMeshBuffers::kPositions]));
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_Skinned.size() * sizeof(float)), m_Skinned.data(),
                     GL_DYNAMIC_DRAW);
        bound = true;
    }
    if (bound)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Sets textures, blending and lighting colours for one sub-mesh. As the previous group may have
// left any of these behind, each path sets both the on and the off case. It leaves the client
// texture unit wherever the last textured unit put it; DrawMeshes returns it to unit 0.
void OpenGLMeshData::ApplyMaterial(KestMeshInfo& info, const KestMeshRecord& record, const OpenGLMeshBuffers& buffers,
                                   const KestMeshMaterialRecord* material)
{
    const int units = std::min(2, g_OpenGLStateCache.GetTextureUnitCount());
    if (!material)
    {
        g_OpenGLStateCache.EnableBlend(false);
        // Unit 1 too: a textured group drawn before must not texture this one.
        for (int unit = 0; unit < units; ++unit)
        {
            g_OpenGLStateCache.EnableTexCoordArray(unit, false);
            g_OpenGLStateCache.EnableTexturing(unit, false);
        }
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kNoMaterial);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kGreyMaterial);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kGreyMaterial);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kNoMaterial);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
        return;
    }

    int channels = 0;  // of the last unit whose texture resolves; 0 when none does
    const uint32_t positions = record.GetPositionCount();
    for (int unit = 0; unit < units; ++unit)
    {
        const KestMeshTextureRecord* supplier = nullptr;
        TextureInfo* texture = OpenGLMeshResource::ResolveTexture(info, material->diffuse.textureIndex[unit], &supplier);
        // The last resolved texture decides on blending: four channels on unit 0 followed by three
        // on unit 1 leave 3, and the group is drawn opaque.
        if (texture)
            channels = texture->NumChannels;
        const int name = texture ? texture->GLTextureId.load(std::memory_order_acquire) : -1;

        // Only UV sets 0 and 1 have buffers, and a set shorter than the positions would be
        // read past its end.
        int uvBuffer = -1;
        for (uint32_t set = 0; set < 2 && set < record.GetUvSetCount(); ++set)
        {
            // Sets are matched by their id, not by their place in the list. The first match ends
            // the search even if it is too short: 20 coordinates for 24 positions leave the unit
            // untextured.
            if (record.uvSets[set].id != uint32_t(material->diffuse.uvSetId[unit]))
                continue;
            if (record.uvSets[set].GetUvCount() >= positions)
                uvBuffer = buffers.names[OpenGLMeshBuffers::kUvSet0 + set];
            break;
        }

        // A valid name implies that ResolveTexture found a texture and set the supplier, which is
        // why the supplier is used below without a test.
        if (name >= 0 && uvBuffer != -1)
        {
            g_OpenGLStateCache.EnableTexturing(unit, true);
            g_OpenGLStateCache.BindTexture(unit, GLuint(name));
            g_OpenGLStateCache.EnableTexCoordArray(unit, true);
            // The divisors divide the coordinates: the cache scales by the inverse of what it is given.
            g_OpenGLStateCache.SetTextureMatrixScale(unit, UsableDivisor(supplier->uDivisor),
                                                     UsableDivisor(supplier->vDivisor));
            // glTexCoordPointer records the buffer bound at the time of the call, so the UV buffer
            // must be bound first; the null pointer then means offset 0 in it.
            glBindBuffer(GL_ARRAY_BUFFER, GLuint(uvBuffer));
            glClientActiveTexture(GLenum(GL_TEXTURE0 + unit));
            glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        }
        else
        {
            g_OpenGLStateCache.EnableTexCoordArray(unit, false);
            g_OpenGLStateCache.EnableTexturing(unit, false);
        }
    }
    if (channels == 4)
    {
        g_OpenGLStateCache.SetBlendMode(OpenGLStateCache::kBlendAlpha);
        g_OpenGLStateCache.EnableBlend(true);
    }
    else
    {
        g_OpenGLStateCache.EnableBlend(false);
    }

    const KestMeshColourEntry* entries[4] = {&material->emissive, &material->ambient, &material->diffuse,
                                             &material->specular};
    // Runs parallel to the entries above: the same position in both arrays must name the same
    // material property.
    const GLenum parameters[4] = {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR};
    for (int i = 0; i < 4; ++i)
    {
        const float colour[4] = {entries[i]->red, entries[i]->green, entries[i]->blue, entries[i]->alpha};
        glMaterialfv(GL_FRONT_AND_BACK, parameters[i], colour);
    }
    // GL refuses a shininess outside 0..128 and would keep the previous material's.
    const float shininess = std::isfinite(material->shininess)
                                ? std::min(std::max(material->shininess, 0.0f), kMaxShininess)
                                : 0.0f;
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
}

// Draws each record that has buffers and valid indices, one call per sub-mesh. Flag 1 says that
// the position buffers hold freshly skinned vertices, which changes how skinned records are
// placed.
void OpenGLMeshData::DrawMeshes(KestMeshHandle* handle, OpenGLMeshResource* mesh, const Matrix4& world, int flag)
{
    KestMeshInfo* info = handle ? handle->GetInfo() : nullptr;
    if (!info || !mesh)
        return;
    glEnable(GL_LIGHTING);
    const int clearedUnits = std::min(kClearedUnits, g_OpenGLStateCache.GetTextureUnitCount());
    for (uint32_t i = 0; i < info->GetMeshCount(); ++i)
    {
        const KestMeshRecord* record = info->GetMesh(i);
        const OpenGLMeshBuffers* buffers = mesh->GetBuffers(i);
        if (!buffers || buffers->names[OpenGLMeshBuffers::kPositions] == -1 ||
            buffers->names[OpenGLMeshBuffers::kIndices] == -1 || !buffers->bIndicesInRange)
            continue;

        Matrix4 model;
        const std::vector<Matrix4>* bones = GetBoneMatrices(record->skeletonIndex);
        if (record->IsRigid() && record->HasBone() && bones && record->boneIndex < bones->size())
        {
            // A rigid record rides on one bone: its own matrix, then the bone, then the world. If
            // the bone is missing or out of range, it falls through to plain placement by its own
            // matrix.
            const Matrix4 onBone(record->matrix, (*bones)[record->boneIndex]);
            Matrix4::Multiply(model, onBone, world);
        }
        else if (record->IsSkinned() && flag == 1)
        {
            // The bones have already moved these vertices, so the record's own matrix is left out
            // and only the world is applied.
            model = world;
        }
        else
        {
            Matrix4::Multiply(model, record->matrix, world);
        }
        g_OpenGLStateCache.LoadModelView(model.m);

        glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffers->names[OpenGLMeshBuffers::kPositions]));
        glVertexPointer(4, GL_FLOAT, 0, nullptr);
        // Fewer normals than positions would make GL read past the normal buffer, so the array is
        // then switched off.
        if (record->HasNormals() && record->GetNormalCount() >= record->GetPositionCount())
        {
            g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, true);
            glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffers->names[OpenGLMeshBuffers::kNormals]));
            glNormalPointer(GL_FLOAT, 0, nullptr);
        }
        else
        {
            g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
        }
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, GLuint(buffers->names[OpenGLMeshBuffers::kIndices]));

        for (const KestSubMesh& group : record->subMeshes)
        {
            // A group must lie inside the index buffer.
            const uint32_t count = 3u * uint32_t(group.triangleCount);
            // First index 30 with 4 triangles needs 42 indices; against a buffer of 36 that group
            // is logged and skipped, while the others of the record are still drawn.
            if (uint32_t(group.firstIndex) + count > buffers->indexCount)
            {
                KestLog(3, "ERROR: A sub-mesh of %s in %s reaches past its %u indices!", record->name.c_str(),
                        mesh->GetName(), unsigned(buffers->indexCount));
                continue;
            }
            // A negative index means no material and leads to the grey defaults of ApplyMaterial.
            const KestMeshMaterialRecord* material =
                group.materialIndex < 0 ? nullptr : info->GetMaterial(uint32_t(group.materialIndex));
            ApplyMaterial(*info, *record, *buffers, material);
            // With an index buffer bound, the last argument is a byte offset, hence the
            // multiplication: first index 30 starts at byte 60.
            glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(group.firstIndex) * sizeof(uint16_t)));
        }

        for (int unit = 0; unit < clearedUnits; ++unit)
        {
            g_OpenGLStateCache.EnableTexturing(unit, false);
            // Name 0, the default texture: no texture name is left bound to the unit.
            const OpenGLStateCache::TextureUnit* state = g_OpenGLStateCache.GetTextureUnit(unit);
            if (state && state->boundTexture != -1)
                g_OpenGLStateCache.BindTexture(unit, 0);
            g_OpenGLStateCache.EnableTexCoordArray(unit, false);
        }
        // Draws that pass client memory rely on no buffer being bound, as the bone boxes and lines
        // of the next instance would otherwise be read from these.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Texture-coordinate pointers of the draws after this one go to unit 0, as after a reset.
    glClientActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------------------
// [SECTION] OpenGLMeshNode
// ---------------------------------------------------------------------------

OpenGLMeshNode::OpenGLMeshNode(OpenGLMeshResource* mesh, int index, const Vector3& minimum, const Vector3& maximum)
    : m_Mesh(mesh), m_Index(index)
{
    // The node is its own render object, so its Draw is the one called.
    SetRenderObject(this);
    SetBounds(minimum, maximum);
}

OpenGLMeshNode::~OpenGLMeshNode() { m_Mesh.Reset(); }

// Sets up culling and vertex arrays, lets the mesh resource draw the parent handle's instance, and
// switches the state off again. The transform comes from the node's own world matrix. If the
// parent is not a mesh handle, the cast gives null and DrawNode returns at once.
void OpenGLMeshNode::Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix)
{
    (void)node;
    (void)drawMatrix;
    // While lighting is on, colours then come from the glMaterial calls of ApplyMaterial and not
    // from the current colour set below.
    glDisable(GL_COLOR_MATERIAL);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);

    const Matrix4& world = GetWorldMatrix();
    Matrix4 clip;
    Matrix4::Multiply(clip, world, clipMatrix);
    const float* tint = GetTintColour();
    // Tint alpha 0.5 at world opacity 0.5 gives 0.25. An alpha of practically zero ends the draw
    // early, after undoing the culling enabled above.
    const float alpha = tint[3] * GetWorldOpacity();
    if (std::fabs(alpha) <= FLT_MIN)
    {
        glDisable(GL_CULL_FACE);
        return;
    }

    // The bone boxes, the lines and the meshes all use the vertex array but do not enable it
    // themselves, so it must be on before DrawNode.
    g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, true);
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
    // Arrays another draw left on would be read with stale pointers.
    g_OpenGLStateCache.EnableClientArray(GL_COLOR_ARRAY, false);
    g_OpenGLStateCache.SetColour(tint[0], tint[1], tint[2], alpha);

    if (OpenGLMeshResource* mesh = m_Mesh.Get())
        mesh->DrawNode(clip, world, NodeCast<KestMeshHandle>(GetParent()));

    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    g_OpenGLStateCache.EnableClientArray(GL_VERTEX_ARRAY, false);
    g_OpenGLStateCache.EnableTexCoordArray(0, false);
    g_OpenGLStateCache.EnableClientArray(GL_NORMAL_ARRAY, false);
}

// ---------------------------------------------------------------------------
// [SECTION] MeshManager
// ---------------------------------------------------------------------------

MeshManager::MeshManager() : GameObjectResourceManager<OpenGLMeshResource>("MeshManager", kKeyFullPath) {}

MeshManager::~MeshManager() {}

// Fills the shared cube used for the bone boxes: 3 axes, 2 sides and 6 corners make 36 vertices,
// for which g_UnitCube must have room. Repeated calls write the same values.
int MeshManager::ProcessDeferred()
{
    // Per face: the axis it faces and the two axes spanning it; corners as two triangles.
    static const int kFaces[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    static const float kCorners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
    int v = 0;
    for (const int* face : kFaces)
    {
        for (int side = -1; side <= 1; side += 2)
        {
            for (const float* corner : kCorners)
            {
                float* p = &g_UnitCube[v * 3];
                // For the face row 1, 2, 0 with side -1 and corner 1, -1, this sets y to -1, z to
                // 1 and x to -1.
                p[face[0]] = float(side);
                p[face[1]] = corner[0];
                p[face[2]] = corner[1];
                ++v;
            }
        }
    }
    return 1;
}

// The caller receives the new manager and with it the duty to delete it.
KestResourceManager* CreateMeshManager() { return new MeshManager(); }
