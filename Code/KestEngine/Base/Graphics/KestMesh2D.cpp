/*
 * Loads a 2D skeleton from an atlas and a JSON file, poses it on each timer message and turns the
 * pose into coloured triangles batched by texture. Binding a handle to a resource stores a
 * per-handle instance, which owns the pose, animation state and bounds, while the skeleton data
 * stays in the resource. A "time" message runs from the handle into the instance's update, which
 * advances the animation, sends events through one process-wide callback map and rebuilds vertices
 * and batches. The handle's animation and bone calls work through that instance, so they do
 * nothing until a bind has supplied one.
 */
#include "KestEngine/Base/Graphics/KestMesh2D.h"

#include "KestEngine/Base/EngineCore.h"                 // Required for: GetEngine()->GetTimer
#include "KestEngine/Base/File/KestFileSystem.h"        // Required for: KestMesh2DReadFile
#include "KestEngine/Base/Graphics/KestGraphics.h"      // Required for: CreateSkeleton, CreateTexture
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"   // Required for: KestSpriteVertex
#include "KestEngine/Base/Graphics/KestTexture.h"       // Required for: KestTextureHandle
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestScratchStringBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace
{

const TypeId kTimeMessage("time");
const TypeId kTimerIdId("tmid");
const TypeId kAnimationName0Id("aan0");

/// Bytes of the block the two file names of a load are formatted into.
const uint32_t kLoadNameBytes = 0x4000;

/// One colour channel of a vertex: the integer part of the combined channel in 0..255, scaled
/// by the handle's tint and rounded half away from zero. A tint above 1 (or below 0) would
/// wrap the byte round to another colour, so the result is held to 0..255.
uint8_t ColourByte(float combined, float tint)
{
    // Truncation comes before the tint and rounding after it, and the order shows in the result:
    // combined 0.5 gives 127.5, cut to 127; a tint of 0.5 makes that 63.5, rounded to 64.
    const float k = std::trunc(combined * 255.0f);
    const float value = std::round(tint * k);
    // The negated comparison also catches NaN, which fails every ordered comparison. NaN thus ends
    // as 0 and never reaches the byte cast below, where converting it would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    return uint8_t(value);
}

void PushVertex(std::vector<KestMesh2DVertex>& out, float x, float y, float u, float v, const uint8_t colour[4])
{
    KestMesh2DVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    vertex.r = colour[0];
    vertex.g = colour[1];
    vertex.b = colour[2];
    vertex.a = colour[3];
    out.push_back(vertex);
}

// A function-local static is made on first use, so a type can be registered from another file's
// static initialiser, whatever order the globals are built in.
std::mutex& Mesh2DTypesMutex()
{
    static std::mutex s_Mutex;
    return s_Mutex;
}

// Types besides KestMesh2DHandle itself whose nodes AsMesh2DHandle may cast. Hold Mesh2DTypesMutex
// around each use, as the set has no lock of its own.
std::set<TypeId>& Mesh2DTypes()
{
    static std::set<TypeId> s_Types;
    return s_Types;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Vertices, batches and bone records
// ---------------------------------------------------------------------------

bool KestMesh2DSplitBoneName(const char* boneName, const char* prefix, std::string* key, std::string* tag)
{
    // Splits prefix, key, optional '_' part and '-' tag. With prefix "hit_", "hit_arm_2-left-top"
    // gives key "arm" and tag "top", while "hit_arm-left" gives "arm" and "left". Either output
    // pointer may be null, and neither output is written when the answer is false.
    if (!boneName)
        return false;
    if (!prefix)
        prefix = "";
    const std::string name(boneName);
    const size_t found = name.find(prefix);
    if (found == std::string::npos)
        return false;
    // The prefix may stand anywhere in the name, not just at its start; what comes before it is
    // ignored.
    const size_t p = found + std::strlen(prefix);
    const size_t d = name.find('-', p);
    std::string foundTag;
    // A '-' directly after the prefix yields an empty key and no tag, yet the split still
    // succeeds: "hit_-left" with prefix "hit_" has p = 4 and d = 4.
    if (d != std::string::npos && d > p)
    {
        // With two dashes the tag starts after the second one, so the text between them is
        // dropped; further dashes stay part of the tag.
        const size_t second = name.find('-', d + 1);
        foundTag = second != std::string::npos ? name.substr(second + 1) : name.substr(d + 1);
    }
    std::string foundKey = d != std::string::npos ? name.substr(p, d - p) : name.substr(p);
    const size_t underscore = foundKey.find('_');
    if (underscore != std::string::npos)
        foundKey.erase(underscore);
    if (key)
        *key = foundKey;
    if (tag)
        *tag = foundTag;
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DEventCallbackMap and KestMesh2DEventListener
// ---------------------------------------------------------------------------

KestMesh2DEventCallbackMap& KestMesh2DEventCallbackMap::Get()
{
    static KestMesh2DEventCallbackMap s_Map;
    return s_Map;
}

void KestMesh2DEventCallbackMap::Register(const KestSkelAnimationState* state, const char* eventName,
                                          KestMesh2DEventCallback callback, void* user)
{
    if (!state || !callback)
        return;
    std::lock_guard<std::mutex> lock(m_Lock);
    // The subscripts create missing levels, so registering the same state and name again replaces
    // the callback and its user pointer. A null name is filed under the catch-all key that
    // Dispatch looks up after the event's own name.
    Entry& entry = m_Map[state][eventName ? eventName : ""];
    entry.callback = callback;
    entry.user = user;
}

// The map is keyed by the state's address, so this must run before the state is freed. A later
// state allocated at the same address would otherwise inherit the old callbacks.
void KestMesh2DEventCallbackMap::UnregisterAll(const KestSkelAnimationState* state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Map.erase(state);
}

bool KestMesh2DEventCallbackMap::Find(const KestSkelAnimationState* state, const char* eventName, Entry* out)
{
    // The entry is copied out under the lock and the callback runs after the lock is gone. The
    // mutex is not recursive, so calling back while holding it would deadlock as soon as a
    // callback registers or unregisters.
    std::lock_guard<std::mutex> lock(m_Lock);
    auto names = m_Map.find(state);
    if (names == m_Map.end())
        return false;
    auto found = names->second.find(eventName);
    if (found == names->second.end())
        return false;
    *out = found->second;
    return true;
}

int KestMesh2DEventCallbackMap::Dispatch(const KestSkelAnimationState* state, const char* eventName,
                                         const char* stringValue, int intValue, float floatValue)
{
    if (!eventName)
        eventName = "";
    if (!stringValue)
        stringValue = "";
    // Each callback is looked up just before it runs: the first may unregister the second
    // (an object going away in answer to the event) and the second must then not be called.
    int called = 0;
    Entry entry;
    // The named callback runs before the catch-all one, and the answer is 2 when both exist. An
    // event without a name skips this lookup, so its answer is at most 1.
    if (*eventName && Find(state, eventName, &entry))
    {
        entry.callback(entry.user, eventName, stringValue, intValue, floatValue);
        ++called;
    }
    if (Find(state, "", &entry))
    {
        entry.callback(entry.user, eventName, stringValue, intValue, floatValue);
        ++called;
    }
    return called;
}

int KestMesh2DEventCallbackMap::GetCount(const KestSkelAnimationState* state)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // A null state asks for the total over all states: two states with 2 and 3 registered names
    // give 5.
    if (!state)
    {
        int count = 0;
        for (const auto& names : m_Map)
            count += int(names.second.size());
        return count;
    }
    auto names = m_Map.find(state);
    return names == m_Map.end() ? 0 : int(names->second.size());
}

// Installed on each animation state by the instance's constructor. Notifications of other kinds
// are dropped here. Callbacks receive pointers into the event's own strings, so one that keeps the
// text must copy it.
void KestMesh2DEventListener(KestSkelAnimationState* state, int trackIndex, int kind, const KestSkelEvent* event,
                             int loopCount)
{
    (void)trackIndex;
    (void)loopCount;
    if (kind != kKestSkelEventEvent || !event || !event->data)
        return;
    KestMesh2DEventCallbackMap::Get().Dispatch(state, event->data->name.c_str(), event->stringValue.c_str(),
                                               event->intValue, event->floatValue);
}

// ---------------------------------------------------------------------------
// [SECTION] Host callbacks
// ---------------------------------------------------------------------------

char* KestMesh2DReadFile(const char* path, int* length)
{
    if (length)
        *length = 0;
    if (!path)
        return nullptr;
    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
    {
        KestLog(3, "ERROR: No file system to read the skeleton file %s!", path);
        return nullptr;
    }
    FileHandle file = fs->Open(path, OpenModeRead, FileLocationBundle, 1);
    if (!file)
        return nullptr;
    const uint32_t size = fs->GetFileSize(&file);
    // The length is reported as an int, so a size that does not fit is refused. The limit also
    // keeps the extra byte for the terminator from overflowing the allocation size.
    if (size >= uint32_t(INT_MAX))
    {
        fs->Close(&file);
        KestLog(3, "ERROR: Skeleton file %s is too large (%u bytes)!", path, size);
        return nullptr;
    }
    // The buffer comes from malloc and passes to the caller, so it has to be released with free,
    // not delete.
    char* buffer = static_cast<char*>(std::malloc(size_t(size) + 1u));
    if (!buffer)
    {
        fs->Close(&file);
        KestLog(3, "ERROR: No memory to read the skeleton file %s!", path);
        return nullptr;
    }
    // An empty file is a success: it gives a non-null buffer holding just the terminator and
    // length 0, which the caller can tell from the null of a failure.
    const size_t read = size ? fs->Read(buffer, 1, size, &file) : 0;
    fs->Close(&file);
    // A file that ends early would be parsed as if it were whole.
    if (read != size_t(size))
    {
        std::free(buffer);
        KestLog(3, "ERROR: Skeleton file %s read short (%zu of %u bytes)!", path, read, size);
        return nullptr;
    }
    buffer[size] = '\0';
    if (length)
        *length = int(size);
    return buffer;
}

void KestMesh2DCreatePageTexture(KestSkelAtlasPage* page, const char* path)
{
    if (!page)
        return;
    // Cleared before anything can fail, so a page without a texture holds null, which the dispose
    // callback can delete without effect. The page's own size is left as it was in that case.
    page->rendererObject = nullptr;
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics || !path)
        return;
    KestTextureHandle* handle = new KestTextureHandle();
    TextureInfo* info = nullptr;
    if (graphics->CreateTexture(KEST_ALLOC_TAG, path, handle) == 1)
        info = handle->GetTextureInfo();
    if (!info)
    {
        delete handle;
        return;
    }
    // From here the page owns the handle, until KestMesh2DDisposePageTexture deletes it. The
    // vertex code later reads the same pointer back as the texture of a batch.
    page->rendererObject = handle;
    // Region coordinates become texture coordinates by the page size: a texture padded to a
    // power of two must be measured by its padded size, or every region would be stretched.
    page->width = info->PaddedWidth > 0 ? info->PaddedWidth : info->Width;
    // The plain size serves when no padded size is recorded. For a 600 by 300 image padded to 1024
    // by 512, a region edge at x = 300 lands at u = 300 / 1024 = 0.293, not at 0.5.
    page->height = info->PaddedHeight > 0 ? info->PaddedHeight : info->Height;
}

void KestMesh2DDisposePageTexture(KestSkelAtlasPage* page)
{
    if (!page)
        return;
    // The cast names the type that was allocated for the page, so the right destructor runs.
    // Clearing the pointer afterwards makes a second call harmless.
    delete static_cast<KestTextureHandle*>(page->rendererObject);
    page->rendererObject = nullptr;
}

void InstallKestMesh2DHostCallbacks()
{
    // Both type registration and each skeleton load come through here, possibly on different
    // threads. The first caller installs the host, and callers arriving meanwhile wait until it is
    // in place.
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        KestSkelHost host;
        host.readFile = &KestMesh2DReadFile;
        host.createPageTexture = &KestMesh2DCreatePageTexture;
        host.disposePageTexture = &KestMesh2DDisposePageTexture;
        KestSkelSetHost(host);
    });
}

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DInstance
// ---------------------------------------------------------------------------

KestMesh2DInstance::KestMesh2DInstance(KestMesh2DHandle* owner)
    : m_Owner(owner),
      m_Skeleton(nullptr),
      m_bOwnsStateData(true),
      m_StateData(nullptr),
      m_State(nullptr),
      m_TimeScale(1.0f),
      m_WorldVertices(kWorldVertexScratch, 0.0f),
      m_Bounds(nullptr)
{
    // The owner must already be bound, since the skeleton data is taken from its current resource.
    // On each early return the pose pointers stay null and IsUsable answers false.
    KestResourceBase* resource = owner ? owner->GetResource() : nullptr;
    if (!IsMesh2DResource(resource))
        return;
    KestMesh2DResource* skeleton = static_cast<KestMesh2DResource*>(resource);
    KestSkelData* data = skeleton->GetSkeletonData();
    if (!data)
        return;

    // A global of the runtime; written only when it differs, as instances may be made on a
    // loader thread and on the main thread at once.
    if (KestSkelIsBoneYDown())
        KestSkelSetBoneYDown(false);
    m_Skeleton = KestSkelSkeleton::Create(data);
    m_StateData = KestSkelAnimationStateData::Create(data);
    m_State = m_StateData ? KestSkelAnimationState::Create(m_StateData) : nullptr;
    m_Bounds = KestSkelBounds::Create();
    // The instance has all of its runtime objects or none. A missing m_StateData shows up here as
    // a null m_State, and the state is deleted before the data it refers to.
    if (!m_Skeleton || !m_State || !m_Bounds)
    {
        LogError("ERROR: Could not make the pose of a 2D skeleton!");
        delete m_State;
        delete m_StateData;
        delete m_Skeleton;
        delete m_Bounds;
        m_State = nullptr;
        m_StateData = nullptr;
        m_Skeleton = nullptr;
        m_Bounds = nullptr;
        return;
    }
    // Set only after every object exists, because IsUsable compares this resource with the one the
    // owner is bound to.
    m_Resource = skeleton;
    m_State->listener = &KestMesh2DEventListener;
    // A starting capacity, not a limit: 30 bones reserve 120 vertices, while each region
    // attachment adds 6, so the vector may still grow.
    m_Vertices.reserve(4u * data->bones.size());
    // Computes world values for the initial pose, so bone queries, bounds and CreateSpriteFromSlot
    // have something to read before the first Update.
    m_Skeleton->UpdateWorldTransform();
}

KestMesh2DInstance::~KestMesh2DInstance()
{
    if (m_State)
        KestMesh2DEventCallbackMap::Get().UnregisterAll(m_State);
    // The state refers to its data, so it goes first.
    delete m_State;
    // When the flag is off, the state data belongs to someone else, who must keep it alive until
    // the state above is gone.
    if (m_bOwnsStateData)
        delete m_StateData;
    delete m_Skeleton;
    delete m_Bounds;
}

bool KestMesh2DInstance::IsUsable() const
{
    KestMesh2DHandle* owner = m_Owner.Get();
    KestMesh2DResource* resource = m_Resource.Get();
    // The last comparison catches a handle that has been bound to another resource: the pose still
    // points into the skeleton data it was made from and must not be used for the new one.
    return m_Skeleton && m_State && resource && owner && owner->GetResource() == resource;
}

void KestMesh2DInstance::UpdateBounds()
{
    KestMesh2DHandle* owner = m_Owner.Get();
    if (!owner || !IsUsable())
        return;
    // Reads the world pose, so UpdateWorldTransform must have run for the current bone values. The
    // box given to the handle is flat, with z 0 at both ends.
    m_Bounds->Update(*m_Skeleton, true);
    owner->SetBounds(Vector3(m_Bounds->minX, m_Bounds->minY, 0.0f), Vector3(m_Bounds->maxX, m_Bounds->maxY, 0.0f));
}

int KestMesh2DInstance::Update(float step)
{
    if (!IsUsable())
        return 0;
    // An event callback may release the handle and with it this instance.
    KestStrongRef<KestMesh2DInstance> keep(this);

    // The order matters: advance the time, apply the animations to the bones, derive world
    // transforms, then read bounds and vertices from them. The skeleton's clock takes the plain
    // step; only the animation state is scaled, so a step of 0.04 at time scale 0.5 advances it by
    // 0.02.
    m_Skeleton->Update(step);
    m_State->Update(step * m_TimeScale);
    m_State->Apply(*m_Skeleton);
    // Asked again because a callback may have released or rebound the handle meanwhile. The strong
    // reference above keeps this object alive, but not its owner or the binding.
    if (!IsUsable())
        return 0;
    m_Skeleton->UpdateWorldTransform();
    UpdateBounds();

    // Batches hold positions in m_Vertices, so both are emptied and rebuilt together. After an
    // early return above, both still describe the previous pose.
    m_Vertices.clear();
    m_Batches.clear();
    for (const KestSkelSlot* slot : m_Skeleton->drawOrder)
    {
        if (!slot || !slot->attachment)
            continue;
        const size_t before = m_Vertices.size();
        KestTextureHandle* texture = AppendAttachmentVertices(slot, m_Vertices);
        const int32_t added = int32_t(m_Vertices.size() - before);
        const bool additive = slot->data && slot->data->additiveBlending;
        // Only neighbours in draw order are merged, as joining slots further apart would change
        // what overlaps what. Slots with textures A, A, B, A and 6 vertices each give three
        // batches: A at 0 with 12, B at 12 with 6, A at 18 with 6.
        if (!m_Batches.empty() && m_Batches.back().texture == texture && m_Batches.back().bAdditive == additive)
        {
            m_Batches.back().vertexCount += added;
        }
        else
        {
            KestMesh2DBatch batch;
            batch.texture = texture;
            batch.firstVertex = int32_t(before);
            batch.vertexCount = added;
            batch.bAdditive = additive;
            m_Batches.push_back(batch);
        }
    }
    return 1;
}

KestTextureHandle* KestMesh2DInstance::AppendAttachmentVertices(const KestSkelSlot* slot,
                                                                 std::vector<KestMesh2DVertex>& out)
{
    // Adds to out without clearing it, so Update can gather all slots in one vector while
    // CreateSpriteFromSlot passes its own. Both share the m_WorldVertices scratch, so calls on one
    // instance must not overlap.
    if (!slot || !slot->attachment)
        return nullptr;
    const KestSkelAttachment* attachment = slot->attachment;

    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float opacity = 1.0f;
    if (KestMesh2DHandle* owner = m_Owner.Get())
    {
        // Called for its effect alone, as the result is dropped: the handle's world state has to
        // be current before its opacity is read below.
        if (owner->IsWorldDirty())
            owner->GetWorldMatrix();
        const float* t = owner->GetTintColour();
        for (int i = 0; i < 4; ++i)
            tint[i] = t[i];
        opacity = owner->GetWorldOpacity();
    }
    float sr = 1.0f, sg = 1.0f, sb = 1.0f, sa = 1.0f;
    // The slot's own skeleton supplies the overall colour, with this instance's skeleton as the
    // fallback; white is used if there is neither.
    if (const KestSkelSkeleton* skeleton = slot->skeleton ? slot->skeleton : m_Skeleton)
    {
        sr = skeleton->r;
        sg = skeleton->g;
        sb = skeleton->b;
        sa = skeleton->a;
    }
    // Opacity goes into alpha alone and the colour channels are not multiplied by it. Full alpha
    // with a tint of 0.8 and an opacity of 0.5 gives 255 * 0.4 = 102.
    const uint8_t colour[4] = {
        ColourByte(attachment->r * sr * slot->r, tint[0]),
        ColourByte(attachment->g * sg * slot->g, tint[1]),
        ColourByte(attachment->b * sb * slot->b, tint[2]),
        ColourByte(attachment->a * sa * slot->a, tint[3] * opacity),
    };

    switch (attachment->kind)
    {
    case KestSkelAttachmentKind::Region:
    {
        if (!slot->bone || attachment->uvs.size() < 8u)
            return nullptr;
        float corners[8];
        attachment->ComputeRegionWorldVertices(*slot->bone, corners);
        const float* uvs = attachment->uvs.data();
        // Vertices are written out without an index list, so the four corners become two
        // triangles, 0-1-2 and 0-2-3, that share the diagonal from 0 to 2.
        static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
        for (int corner : kOrder)
            PushVertex(out, corners[2 * corner], corners[2 * corner + 1], uvs[2 * corner], uvs[2 * corner + 1],
                       colour);
        return static_cast<KestTextureHandle*>(attachment->GetRendererObject());
    }
    case KestSkelAttachmentKind::Mesh:
    case KestSkelAttachmentKind::SkinnedMesh:
    {
        const int floats = attachment->WorldVerticesLength();
        if (floats <= 0)
            return nullptr;
        // The scratch grows to the largest mesh met and is never shrunk, which spares an
        // allocation for each mesh and frame.
        if (m_WorldVertices.size() < size_t(floats))
            m_WorldVertices.resize(size_t(floats), 0.0f);
        // A different count means the scratch was not filled for this mesh and may still hold
        // positions of an earlier one, so nothing is drawn from it.
        if (attachment->ComputeWorldVertices(*slot, m_WorldVertices.data(), int(m_WorldVertices.size())) != floats)
            return nullptr;
        // Indices were checked when the file was read; a triangle naming a vertex that has no
        // position or texture coordinate is dropped rather than read past the arrays.
        const int count = floats / 2;
        const int uvCount = int(attachment->uvs.size() / 2u);
        const std::vector<int>& triangles = attachment->triangles;
        const float* world = m_WorldVertices.data();
        const float* uvs = attachment->uvs.data();
        // An incomplete last triangle is left out: with 8 indices the loop runs for t = 0 and 3
        // and stops at 6, since 9 is more than 8.
        for (size_t t = 0; t + 3u <= triangles.size(); t += 3u)
        {
            bool valid = true;
            for (size_t k = 0; k < 3u; ++k)
            {
                const int index = triangles[t + k];
                valid = valid && index >= 0 && index < count && index < uvCount;
            }
            if (!valid)
                continue;
            for (size_t k = 0; k < 3u; ++k)
            {
                const int index = triangles[t + k];
                PushVertex(out, world[2 * index], world[2 * index + 1], uvs[2 * index], uvs[2 * index + 1], colour);
            }
        }
        return static_cast<KestTextureHandle*>(attachment->GetRendererObject());
    }
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DResource
// ---------------------------------------------------------------------------

bool IsMesh2DResource(const KestResourceBase* resource)
{
    if (!resource)
        return false;
    // Type ids are compared by value, and callers rely on the answer for an unchecked static_cast
    // to KestMesh2DResource.
    const TypeId* type = resource->GetType();
    return type && *type == *KestMesh2DResource::StaticType();
}

KestMesh2DResource::KestMesh2DResource() {}

KestMesh2DResource::~KestMesh2DResource()
{
    FreeRuntimeObjects();
}

void KestMesh2DResource::FreeRuntimeObjects()
{
    // Skeleton data points into the atlas's regions: the atlas goes last.
    delete m_Info.Bounds;
    delete m_Info.SkeletonData;
    delete m_Info.Atlas;
    m_Info.Bounds = nullptr;
    m_Info.SkeletonData = nullptr;
    m_Info.Atlas = nullptr;
}

int KestMesh2DResource::Bind(ResourceContainer* handle, const char* tag)
{
    if (!handle)
        return 0;
    // The base binding comes first because the instance's constructor finds its skeleton data
    // through the handle's resource.
    const int bound = KestResourceBase::Bind(handle, tag);
    if (!bound)
        return 0;
    if (handle->IsRenderNode())
    {
        RenderNode* node = static_cast<RenderNode*>(handle);
        node->SetLayerAndPriority(uint32_t(m_Info.RenderLayerOffset), m_Info.SortPriorityOffset);
        node->SetRenderObject(this);
    }
    KestMesh2DHandle* skeleton = AsMesh2DHandle(handle);
    // A container that is not a skeleton handle still counts as bound; it just keeps no instance.
    if (!skeleton)
    {
        handle->SetInstance(nullptr);
        return bound;
    }
    // Done while the old instance is still in place, since the callbacks are found through the
    // handle's current instance. Registrations therefore do not survive a rebind.
    skeleton->UnregisterEventCallbacks();
    KestMesh2DInstance* instance = CreateInstance(skeleton);
    if (instance)
    {
        // The flags declare the instance heap-owned and managed by its references, so an override
        // of CreateInstance has to make it with new.
        instance->m_bManaged = true;
        instance->m_bHeapOwned = true;
    }
    // The old instance goes even when no new one was made: its pose points into the skeleton
    // data of the resource the handle was bound to before.
    skeleton->SetMesh2DInstance(instance);
    return bound;
}

int KestMesh2DResource::Load(const char* tag, const char* name, int mode)
{
    (void)tag;
    // Mode 1 reads no files and ignores the name: the skeleton data stays as it is and only the
    // finishing step runs again.
    if (mode == 1)
        return FinishLoad(1);
    if (!name || !*name)
    {
        LogError("ERROR: No 2D skeleton name to load!");
        return 0;
    }
    // Must come before the atlas is read, as the runtime opens files and makes page textures
    // through these callbacks.
    InstallKestMesh2DHostCallbacks();

    ScratchStringBuffer names(kLoadNameBytes);
    const char* atlasPath = names.Format("%s.atlas", name);
    const char* jsonPath = names.Format("%s.json", name);
    // The suffixes ".atlas" and ".json" add 6 and 5 characters, so "hero" must give lengths 10 and
    // 9. Any other length means the name did not fit the buffer.
    const size_t length = std::strlen(name);
    // A cut path names another file.
    if (std::strlen(atlasPath) != length + 6u || std::strlen(jsonPath) != length + 5u)
    {
        KestLog(3, "ERROR: 2D skeleton name too long: %s", name);
        return 0;
    }

    KestSkelAtlas* atlas = KestSkelAtlas::CreateFromFile(atlasPath);
    if (!atlas)
    {
        KestLog(3, "Failed to load skeleton atlas %s", atlasPath);
        return 0;
    }
    KestSkelData* data = nullptr;
    {
        // The reader refers to the atlas, so its scope ends before the failure path below can
        // delete the atlas.
        KestSkelJson reader(atlas);
        data = reader.ReadSkeletonDataFile(jsonPath);
    }
    if (!data)
    {
        KestLog(3, "Failed to load skeleton %s", jsonPath);
        delete atlas;
        return 0;
    }
    KestSkelBounds* bounds = KestSkelBounds::Create();
    if (!bounds)
    {
        delete data;
        delete atlas;
        return 0;
    }
    // The old objects go only once all three new ones exist, so a failed load leaves the previous
    // skeleton intact.
    FreeRuntimeObjects();
    m_Info.Atlas = atlas;
    m_Info.SkeletonData = data;
    m_Info.Bounds = bounds;
    FinishLoad(0);
    return 1;
}

KestMesh2DInstance* KestMesh2DResource::CreateInstance(KestMesh2DHandle* handle)
{
    (void)handle;
    // Makes no instance, so a handle bound through this version has no pose and its animation and
    // bone calls do nothing.
    return nullptr;
}

int KestMesh2DResource::FinishLoad(int reload)
{
    (void)reload;
    return 1;
}

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DHandle
// ---------------------------------------------------------------------------

KestMesh2DHandle::KestMesh2DHandle() : m_Info(nullptr), m_TimerId(kDefaultTimerId) {}

KestMesh2DHandle::~KestMesh2DHandle()
{
    UnregisterEventCallbacks();
    // Someone else may still hold the instance, for example the reference Update takes on itself.
    // Without an owner it answers IsUsable with false and stops touching this handle.
    if (KestMesh2DInstance* instance = m_Mesh2DInstance.Get())
        instance->ClearOwner();
    m_TimerLink.Unbind();
}

int KestMesh2DHandle::Load(const char* name)
{
    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
    {
        KestLog(3, "ERROR: No graphics system to load the 2D skeleton %s!", name ? name : "");
        return 0;
    }
    return graphics->CreateSkeleton(KEST_ALLOC_TAG, name, this);
}

KestMesh2DInstance* KestMesh2DHandle::GetMesh2DInstance() const
{
    KestMesh2DInstance* instance = m_Mesh2DInstance.Get();
    // The handle refers to its instance twice, here and in the container's general slot. If the
    // general one was replaced or cleared, the typed one is stale and counts as none. The cast
    // brings both pointers to the same base type before they are compared.
    return (instance && static_cast<RefCounted*>(instance) == GetInstance()) ? instance : nullptr;
}

void KestMesh2DHandle::SetMesh2DInstance(KestMesh2DInstance* instance)
{
    if (KestMesh2DInstance* old = m_Mesh2DInstance.Get())
    {
        // Setting the same instance again must not cut it off from its owner; a replaced one is
        // cut off even if others still hold it.
        if (old != instance)
            old->ClearOwner();
    }
    m_Mesh2DInstance = instance;
    SetInstance(instance);
}

KestSkelSkeleton* KestMesh2DHandle::UsableSkeleton() const
{
    // The gate for the public animation and bone calls: a null answer, for an unbound or rebound
    // handle, turns them into no-ops or default answers.
    KestMesh2DInstance* instance = GetMesh2DInstance();
    return (instance && instance->IsUsable()) ? instance->GetSkeleton() : nullptr;
}

KestSkelAnimationState* KestMesh2DHandle::UsableState() const
{
    KestMesh2DInstance* instance = GetMesh2DInstance();
    return (instance && instance->IsUsable()) ? instance->GetAnimationState() : nullptr;
}

int KestMesh2DHandle::Update(float step)
{
    if (KestMesh2DInstance* instance = GetMesh2DInstance())
        instance->Update(step);
    return 1;
}

int KestMesh2DHandle::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (message && *message == kTimeMessage)
    {
        if (KestTimer* timer = m_TimerLink.GetTimer())
            Update(timer->GetStep());
    }
    return 1;
}

void KestMesh2DHandle::Play()
{
    RenderNode::Play();
    // The timer is bound only if the base class really entered the playing state, so a handle that
    // did not start gets no time messages.
    if (m_State == kSceneNodePlaying)
        m_TimerLink.BindEngineTimer(m_TimerId, this);
}

void KestMesh2DHandle::Pause()
{
    RenderNode::Pause();
    m_TimerLink.Unbind();
}

void KestMesh2DHandle::SetTimerId(uint32_t id)
{
    // While the handle is not playing the id is just stored, and the next Play binds the timer
    // with it.
    m_TimerId = id;
    if (m_State == kSceneNodePlaying)
        m_TimerLink.BindEngineTimer(m_TimerId, this);
}

void KestMesh2DHandle::VisitProperties(PropertyVisitor* visitor)
{
    RenderNode::VisitProperties(visitor);
    visitor->VisitUInt32(&kTimerIdId, "TimerId", "TimerId", &m_TimerId, kDefaultTimerId, 0, 32, 1);
    visitor->VisitString(&kAnimationName0Id, "AnimationName0", "AnimationName0", &m_AnimationName0);
    // The rest applies values that were just read; when properties are written or listed there is
    // nothing to apply.
    if (!visitor->IsReading())
        return;
    if (!m_AnimationName0.IsEmpty())
    {
        AddAnimation(m_AnimationName0.CStr(), true, 0.0f, 0);
        if (KestSkelAnimationState* state = UsableState())
        {
            if (KestSkelTrackEntry* entry = state->GetCurrent(0))
                entry->timeScale = 1.0f;
        }
    }
    // Gives the handle its bounds right away instead of leaving them unset until the first time
    // message arrives.
    if (KestMesh2DInstance* instance = GetMesh2DInstance())
        instance->UpdateBounds();
    // Playing again binds the timer under the id just read, which may differ from the one bound
    // before.
    if (m_State == kSceneNodePlaying)
        Play();
}

void KestMesh2DHandle::AddAnimation(const char* name, bool loop, float delay, int track)
{
    KestSkelAnimationState* state = UsableState();
    if (!state || !name)
        return;
    // The name is looked up in the data the state was made from, so the animation always fits this
    // skeleton. An unknown name leaves the track unchanged.
    const KestSkelAnimation* animation = state->data->skeletonData->FindAnimation(name);
    if (animation)
        state->AddAnimation(track, animation, loop, delay);
}

void KestMesh2DHandle::SetAnimation(const char* name, bool loop, int track)
{
    KestSkelAnimationState* state = UsableState();
    if (!state || !name)
        return;
    const KestSkelAnimation* animation = state->data->skeletonData->FindAnimation(name);
    if (animation)
        state->SetAnimation(track, animation, loop);
}

void KestMesh2DHandle::FinishAnimation(int track)
{
    KestSkelAnimationState* state = UsableState();
    KestSkelTrackEntry* entry = state ? state->GetCurrent(track) : nullptr;
    if (!entry || !entry->animation)
        return;
    // Jumps to the end and stops looping, but the bones do not move here: the final pose appears
    // when the next Update applies the state.
    entry->loop = false;
    entry->time = entry->animation->duration;
}

std::string KestMesh2DHandle::GetAnimationName(int track) const
{
    KestSkelAnimationState* state = UsableState();
    KestSkelTrackEntry* entry = state ? state->GetCurrent(track) : nullptr;
    return (entry && entry->animation) ? entry->animation->name : std::string();
}

float KestMesh2DHandle::GetAnimationSpeed(int track) const
{
    KestSkelAnimationState* state = UsableState();
    KestSkelTrackEntry* entry = state ? state->GetCurrent(track) : nullptr;
    return entry ? entry->timeScale : 1.0f;
}

void KestMesh2DHandle::SetAnimationSpeed(float speed, int track)
{
    KestSkelAnimationState* state = UsableState();
    if (KestSkelTrackEntry* entry = state ? state->GetCurrent(track) : nullptr)
        entry->timeScale = speed;
}

std::vector<std::string> KestMesh2DHandle::FindAnimationNames(const char* text) const
{
    std::vector<std::string> names;
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (!skeleton)
        return names;
    for (const auto& animation : skeleton->data->animations)
    {
        // Matches the text anywhere in the name and by exact case: "run" finds "run_fast" and
        // "overrun" but not "Run".
        if (animation && animation->name.find(text ? text : "") != std::string::npos)
            names.push_back(animation->name);
    }
    return names;
}

std::vector<std::string> KestMesh2DHandle::GetAnimationEventNames(const char* animationName) const
{
    std::vector<std::string> names;
    KestSkelSkeleton* skeleton = UsableSkeleton();
    const KestSkelAnimation* animation =
        (skeleton && animationName) ? skeleton->data->FindAnimation(animationName) : nullptr;
    if (!animation)
        return names;
    for (const KestSkelTimeline& timeline : animation->timelines)
    {
        if (timeline.kind != KestSkelTimelineKind::Event)
            continue;
        for (const KestSkelEvent& event : timeline.events)
        {
            // An event fired several times in the animation is listed once, at the place of its
            // first appearance.
            if (event.data && std::find(names.begin(), names.end(), event.data->name) == names.end())
                names.push_back(event.data->name);
        }
    }
    return names;
}

std::vector<const KestSkelSlotData*> KestMesh2DHandle::GetAnimationSlots(const char* animationName) const
{
    std::vector<const KestSkelSlotData*> slots;
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (!skeleton || !animationName)
        return slots;
    const KestSkelAnimation* animation = skeleton->data->FindAnimation(animationName);
    if (!animation)
        return slots;
    for (const KestSkelTimeline& timeline : animation->timelines)
    {
        if (timeline.kind != KestSkelTimelineKind::Attachment)
            continue;
        // Slots are not made unique: two attachment timelines for one slot list it twice. The
        // pointers lead into the shared skeleton data and last only as long as the resource keeps
        // it.
        if (timeline.slotIndex >= 0 && size_t(timeline.slotIndex) < skeleton->data->slots.size())
            slots.push_back(&skeleton->data->slots[size_t(timeline.slotIndex)]);
    }
    return slots;
}

bool KestMesh2DHandle::GetBoneInfo(KestMesh2DBoneInfo* info, int index) const
{
    if (!info)
        return false;
    *info = KestMesh2DBoneInfo();
    KestSkelSkeleton* skeleton = UsableSkeleton();
    // Bone 0 is the root: it is never reported by index.
    if (!skeleton || index < 1 || size_t(index) >= skeleton->bones.size())
        return false;
    const KestSkelBone& bone = skeleton->bones[size_t(index)];
    // World values come from the last UpdateWorldTransform, so changes made since then by the bone
    // setters do not show yet.
    info->worldX = bone.worldX;
    info->worldY = bone.worldY;
    info->rotation = bone.worldRotation;
    info->worldScaleX = bone.worldScaleX;
    info->worldScaleY = bone.worldScaleY;
    info->worldFlipX = bone.worldFlipX ? 1 : 0;
    info->worldFlipY = bone.worldFlipY ? 1 : 0;
    if (bone.data)
    {
        info->length = bone.data->length;
        info->name = bone.data->name;
    }
    info->parentWorldRotation = bone.parent ? bone.parent->worldRotation : 0.0f;
    return true;
}

bool KestMesh2DHandle::GetBoneWorldPosition(int index, float* x, float* y) const
{
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (!skeleton || index < 1 || size_t(index) >= skeleton->bones.size())
        return false;
    const KestSkelBone& bone = skeleton->bones[size_t(index)];
    if (x)
        *x = bone.worldX;
    if (y)
        *y = bone.worldY;
    return true;
}

bool KestMesh2DHandle::GetBoneInfoByName(KestMesh2DBoneInfo* info, const char* name) const
{
    if (!info)
        return false;
    *info = KestMesh2DBoneInfo();
    KestSkelSkeleton* skeleton = UsableSkeleton();
    const KestSkelBone* bone = (skeleton && name) ? skeleton->FindBone(name) : nullptr;
    if (!bone)
        return false;
    info->worldX = bone->worldX;
    info->worldY = bone->worldY;
    // This is the bone's local rotation, whereas GetBoneInfo reports the world rotation. The
    // parent's rotation is left at its default here, and the root bone can be found by name.
    info->rotation = bone->rotation;
    info->worldScaleX = bone->worldScaleX;
    info->worldScaleY = bone->worldScaleY;
    info->worldFlipX = bone->worldFlipX ? 1 : 0;
    info->worldFlipY = bone->worldFlipY ? 1 : 0;
    if (bone->data)
    {
        info->length = bone->data->length;
        info->name = bone->data->name;
    }
    return true;
}

void KestMesh2DHandle::CollectBones(const char* prefix, BoneInfoMap& map) const
{
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (!skeleton)
        return;
    for (size_t i = 0; i < skeleton->bones.size(); ++i)
    {
        const KestSkelBoneData* data = skeleton->bones[i].data;
        if (!data)
            continue;
        std::string key;
        std::string tag;
        if (!KestMesh2DSplitBoneName(data->name.c_str(), prefix, &key, &tag))
            continue;
        KestMesh2DBoneInfo info;
        // GetBoneInfo resets the record, so tag, index and name must be set after it. For bone 0
        // it fails and leaves defaults, yet the root is still collected with those three fields.
        GetBoneInfo(&info, int(i));
        info.tag = tag;
        info.boneIndex = int32_t(i);
        info.name = data->name;
        map[key].push_back(info);
    }
}

void KestMesh2DHandle::SetBoneRotation(const char* boneName, float degrees)
{
    KestSkelSkeleton* skeleton = UsableSkeleton();
    // Changes the local rotation only; the world transform, bounds and vertices follow at the next
    // Update.
    if (KestSkelBone* bone = (skeleton && boneName) ? skeleton->FindBone(boneName) : nullptr)
        bone->rotation = degrees;
}

void KestMesh2DHandle::SetBonePosition(const char* boneName, float x, float y)
{
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (KestSkelBone* bone = (skeleton && boneName) ? skeleton->FindBone(boneName) : nullptr)
    {
        bone->x = x;
        bone->y = y;
    }
}

void KestMesh2DHandle::SetIkTarget(const char* constraintName, float x, float y)
{
    KestSkelSkeleton* skeleton = UsableSkeleton();
    KestSkelIkConstraint* constraint = (skeleton && constraintName) ? skeleton->FindIkConstraint(constraintName) : nullptr;
    if (!constraint || !constraint->target)
        return;
    // The constraint is steered by moving its target bone. The coordinates are the bone's local
    // ones, so they are relative to the target's parent and not to the world.
    constraint->target->x = x;
    constraint->target->y = y;
}

void KestMesh2DHandle::RegisterEventCallback(void* user, const char* eventName, KestMesh2DEventCallback callback)
{
    KestMesh2DInstance* instance = GetMesh2DInstance();
    if (!instance || !instance->GetAnimationState())
        return;
    // Registrations belong to the current instance's animation state, so they must be made again
    // after each bind. Without an instance the request is dropped.
    KestMesh2DEventCallbackMap::Get().Register(instance->GetAnimationState(), eventName, callback, user);
}

void KestMesh2DHandle::UnregisterEventCallbacks()
{
    KestMesh2DInstance* instance = GetMesh2DInstance();
    if (instance && instance->GetAnimationState())
        KestMesh2DEventCallbackMap::Get().UnregisterAll(instance->GetAnimationState());
}

bool KestMesh2DHandle::CreateSpriteFromSlot(const char* slotName, ResourceContainer* target)
{
    KestMesh2DInstance* instance = GetMesh2DInstance();
    KestSkelSkeleton* skeleton = UsableSkeleton();
    if (!skeleton || !slotName || !target)
        return false;
    const KestSkelSlot* slot = skeleton->FindSlot(slotName);
    if (!slot)
        return false;
    std::vector<KestMesh2DVertex> vertices;
    // The instance cannot be null here, since a usable skeleton is only ever obtained through it.
    KestTextureHandle* texture = instance->AppendAttachmentVertices(slot, vertices);
    KestResourceBase* textureResource = texture ? texture->GetResource() : nullptr;
    if (!textureResource || vertices.empty())
        return false;

    float minX = vertices[0].x, maxX = vertices[0].x;
    float minY = vertices[0].y, maxY = vertices[0].y;
    for (const KestMesh2DVertex& v : vertices)
    {
        minX = v.x < minX ? v.x : minX;
        maxX = v.x > maxX ? v.x : maxX;
        minY = v.y < minY ? v.y : minY;
        maxY = v.y > maxY ? v.y : maxY;
    }
    // The sprite is centred on its bounding box: x values from 10 to 30 give a centre of 20 and
    // vertices from -10 to 10, and the translation below adds the 20 back.
    const float centreX = minX + (maxX - minX) * 0.5f;
    const float centreY = minY + (maxY - minY) * 0.5f;
    std::vector<KestSpriteVertex> centred(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const KestMesh2DVertex& v = vertices[i];
        centred[i].x = v.x - centreX;
        centred[i].y = v.y - centreY;
        centred[i].u = v.u;
        centred[i].v = v.v;
        // Red sits in the lowest byte and alpha in the highest: r 255, g 128, b 0, a 255 pack to
        // 0xFF0080FF.
        centred[i].colour = uint32_t(v.r) | (uint32_t(v.g) << 8) | (uint32_t(v.b) << 16) | (uint32_t(v.a) << 24);
    }

    // Row vectors: the centre's translation applies first, then the handle's world matrix.
    Matrix4 translation;
    translation.m[12] = centreX;
    translation.m[13] = centreY;
    const Matrix4 local(translation, GetWorldMatrix());
    // The target takes the handle's placement of this moment and does not follow later moves. It
    // is placed before the sprite is made, so a failure further down leaves the new matrix set.
    target->SetLocalMatrix(local);

    KestGraphics* graphics = GetEngineGraphics();
    if (!graphics)
        return false;
    KestSpriteImageData data;
    data.texture = static_cast<KestTextureResource*>(textureResource);
    data.vertices = centred.data();
    data.vertexCount = int(centred.size());
    // The texture tells image-data sprites of the same triangles apart.
    const uint64_t address = uint64_t(uintptr_t(textureResource));
    // Folds both halves of the address into 32 bits: 0x120000040 gives 0x20000040 ^ 1 =
    // 0x20000041. The key depends on an address, so it means nothing outside this run.
    const uint32_t key = uint32_t(address) ^ uint32_t(address >> 32);
    return graphics->CreateSpriteFromImageData(KEST_ALLOC_TAG, key, data, target) == 1;
}

// ---------------------------------------------------------------------------
// Skeleton-handle types
// ---------------------------------------------------------------------------

void AddMesh2DHandleType(const TypeId& id)
{
    // Adding a type is a promise that its nodes derive from KestMesh2DHandle, because
    // AsMesh2DHandle casts on the strength of this set alone. Adding it twice changes nothing.
    std::lock_guard<std::mutex> lock(Mesh2DTypesMutex());
    Mesh2DTypes().insert(id);
}

KestMesh2DHandle* AsMesh2DHandle(KestNode* node)
{
    if (!node)
        return nullptr;
    const TypeId* type = node->GetType();
    if (!type)
        return nullptr;
    // The common type is answered without taking the lock; only other types need the shared set.
    if (*type == *KestMesh2DHandle::StaticType())
        return static_cast<KestMesh2DHandle*>(node);
    std::lock_guard<std::mutex> lock(Mesh2DTypesMutex());
    return Mesh2DTypes().count(*type) ? static_cast<KestMesh2DHandle*>(node) : nullptr;
}

bool RegisterMesh2DTypes()
{
    InstallKestMesh2DHostCallbacks();
    return RegisterMesh2DHandleType<KestMesh2DHandle>();
}
