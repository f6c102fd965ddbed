#pragma once
// 2D skeletal animation as a render node: the shared skeleton resource, the handle that
// plays one animation instance of it, and what the runtime needs from the engine.
//
// [SECTION] Vertices, batches and bone records
// [SECTION] KestMesh2DEventCallbackMap and KestMesh2DEventListener: animation events to callbacks
// [SECTION] Host callbacks: files and page textures for the skeleton runtime
// [SECTION] KestMesh2DInstance: one pose, its animation state and this frame's triangles
// [SECTION] KestMesh2DResource: skeleton data, atlas and bounds read from "<name>.atlas" / "<name>.json"
// [SECTION] KestMesh2DHandle: the render node ('me2d') the game drives by animation name
//
// A resource is read once per name and shared; every handle gets its own instance (pose,
// animation state, vertex and batch lists), made by the renderer's resource. Each 'time'
// message of the handle's engine timer steps the instance, which rebuilds the triangle list
// of the visible attachments and groups consecutive attachments of one atlas page and one
// blend mode into a batch; the renderer draws one call per batch.
//
// Threads: handles are loaded on a loader thread as well as the main thread, so the event
// callback map has its own lock; everything else here is main-thread work once bound.

#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

class KestMesh2DHandle;
class KestMesh2DResource;
class KestTextureHandle;

// ---------------------------------------------------------------------------
// [SECTION] Vertices, batches and bone records
// ---------------------------------------------------------------------------

/// One vertex as the renderer hands it to GL: interleaved at a stride of 20 bytes.
struct KestMesh2DVertex
{
    float x, y;  ///< skeleton space
    float u, v;
    uint8_t r, g, b, a;
};
static_assert(sizeof(KestMesh2DVertex) == 20, "skeleton vertices are drawn at a stride of 20 bytes");

/// A run of consecutive triangles drawn with one texture and one blend mode.
struct KestMesh2DBatch
{
    KestTextureHandle* texture;  ///< the atlas page's texture, or null (draws nothing)
    int32_t firstVertex;
    int32_t vertexCount;
    bool bAdditive;  ///< (GL_SRC_ALPHA, GL_ONE) instead of (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
};

/// How a bone is reported to the game (weapon mounts, emitters, hit targets).
struct KestMesh2DBoneInfo
{
    float worldX = 0.0f;
    float worldY = 0.0f;
    /// World rotation when found by index, local rotation when found by name.
    float rotation = 0.0f;
    float worldScaleX = 0.0f;
    float worldScaleY = 0.0f;
    int32_t worldFlipX = 0;
    int32_t worldFlipY = 0;
    float length = 0.0f;
    std::string name;
    /// Only filled when found by index.
    float parentWorldRotation = 0.0f;
    /// Only filled by CollectBones.
    int32_t boneIndex = 0;
    std::string tag;
};

/// Bones gathered by CollectBones under their keys, in bone order.
typedef std::map<std::string, std::vector<KestMesh2DBoneInfo>> BoneInfoMap;

/// How CollectBones reads a bone name: after the first occurrence of prefix comes the key up
/// to the first "-" (cut before its first "_"), then an optional tag: the text after the
/// second "-" when there is one, else the text after the first. False when the name does not
/// contain the prefix.
bool KestMesh2DSplitBoneName(const char* boneName, const char* prefix, std::string* key, std::string* tag);

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DEventCallbackMap and KestMesh2DEventListener
// ---------------------------------------------------------------------------

/// Called for an animation event: (user object, event name, string, integer and float values).
typedef void (*KestMesh2DEventCallback)(void* user, const char* eventName, const char* stringValue, int intValue,
                                        float floatValue);

/// The process-wide registrations of event callbacks, per animation state and event name.
/// A registration under "" receives every event of its state, after the one under the
/// event's own name. Callbacks run without the map's lock held, so a callback may register
/// or unregister (its own state's included) while it is being called.
class KestMesh2DEventCallbackMap
{
public:
    /// The one map of the process.
    static KestMesh2DEventCallbackMap& Get();

    /// Registers the callback for the state and event name, replacing an earlier one of that name.
    void Register(const KestSkelAnimationState* state, const char* eventName, KestMesh2DEventCallback callback,
                  void* user);
    /// Erases every registration of the state.
    void UnregisterAll(const KestSkelAnimationState* state);
    /// Calls the callback of the event's name, then the one under "" (each looked up again just
    /// before its call). Answers how many were called.
    int Dispatch(const KestSkelAnimationState* state, const char* eventName, const char* stringValue, int intValue,
                 float floatValue);
    /// Registrations of the state (all of them for null).
    int GetCount(const KestSkelAnimationState* state);

private:
    struct Entry
    {
        KestMesh2DEventCallback callback;
        void* user;
    };
    bool Find(const KestSkelAnimationState* state, const char* eventName, Entry* out);

    std::mutex m_Lock;
    std::map<const KestSkelAnimationState*, std::map<std::string, Entry>> m_Map;
};

/// The listener every instance installs on its animation state: animation events (kind 3) go
/// to the registered callbacks; start, end and completion are ignored.
void KestMesh2DEventListener(KestSkelAnimationState* state, int trackIndex, int kind, const KestSkelEvent* event,
                             int loopCount);

// ---------------------------------------------------------------------------
// [SECTION] Host callbacks
// ---------------------------------------------------------------------------

/// Reads a whole file through the main file system (bundle, archives allowed): a malloc'd
/// buffer of length + 1 bytes ending in a zero byte (freed by the runtime), or null.
char* KestMesh2DReadFile(const char* path, int* length);
/// Gives the atlas page a texture handle bound to the texture of the path and the texture's
/// size; leaves the page without a texture when the texture cannot be had.
void KestMesh2DCreatePageTexture(KestSkelAtlasPage* page, const char* path);
/// Deletes the page's texture handle, if any.
void KestMesh2DDisposePageTexture(KestSkelAtlasPage* page);
/// Installs the three into the skeleton runtime, once per process (resource loads call it).
void InstallKestMesh2DHostCallbacks();

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DInstance
// ---------------------------------------------------------------------------

/// One handle's animation instance: its pose, its animation state and the triangles and
/// batches of the last update. The renderer's resource makes it (a subclass adds the type).
class KestMesh2DInstance : public RefCounted
{
public:
    /// Floats the world-vertex scratch starts with.
    static const size_t kWorldVertexScratch = 10000;

    /// Builds pose and animation state from the handle's resource (nothing when the handle
    /// is not bound to a skeleton resource) and poses the skeleton once.
    explicit KestMesh2DInstance(KestMesh2DHandle* owner);
    /// Unregisters the state's callbacks, then frees state, state data and skeleton.
    ~KestMesh2DInstance() override;

    /// Steps pose and animation, sets the owner's bounds and rebuilds vertices and batches.
    /// 0 (nothing done) without a skeleton or when the owner is bound elsewhere now; else 1.
    virtual int Update(float step);

    /// Appends the triangles of the slot's attachment to out; answers the page texture (null
    /// for bounding boxes, unknown kinds and attachments without a texture).
    KestTextureHandle* AppendAttachmentVertices(const KestSkelSlot* slot, std::vector<KestMesh2DVertex>& out);
    /// Sets the owner's bounds to the box of the bounding-box attachments.
    void UpdateBounds();

    /// True while pose and data may be used: a skeleton, its resource alive, an owner bound to it.
    bool IsUsable() const;
    KestMesh2DHandle* GetOwner() const { return m_Owner.Get(); }
    /// The owner is going: the instance forgets it.
    void ClearOwner() { m_Owner.Reset(); }
    KestMesh2DResource* GetMesh2DResource() const { return m_Resource.Get(); }
    KestSkelSkeleton* GetSkeleton() const { return m_Skeleton; }
    KestSkelAnimationState* GetAnimationState() const { return m_State; }
    const std::vector<KestMesh2DVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<KestMesh2DBatch>& GetBatches() const { return m_Batches; }
    float GetTimeScale() const { return m_TimeScale; }
    void SetTimeScale(float scale) { m_TimeScale = scale; }
    size_t GetWorldVertexScratchSize() const { return m_WorldVertices.size(); }

protected:
    std::vector<KestMesh2DVertex> m_Vertices;
    std::vector<KestMesh2DBatch> m_Batches;
    KestWeakRef<KestMesh2DHandle> m_Owner;
    // Holds the data the pose points into: a resource that lost its last handle must not
    // take the skeleton data away from an instance still held elsewhere.
    KestStrongRef<KestMesh2DResource> m_Resource;
    KestSkelSkeleton* m_Skeleton;
    bool m_bOwnsStateData;
    KestSkelAnimationStateData* m_StateData;
    KestSkelAnimationState* m_State;
    float m_TimeScale;
    std::vector<float> m_WorldVertices;
    // The box of this pose's bounding boxes; the resource's bounds object is shared by every
    // handle of the skeleton, and handles may be read on a loader thread while others update.
    KestSkelBounds* m_Bounds;

private:
    KestMesh2DInstance(const KestMesh2DInstance&) = delete;
    KestMesh2DInstance& operator=(const KestMesh2DInstance&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DResource
// ---------------------------------------------------------------------------

/// What a skeleton resource holds and its bound handles point at.
struct KestMesh2DResourceInfo
{
    int32_t RenderLayerOffset = 0;
    int32_t SortPriorityOffset = 0;
    KestSkelData* SkeletonData = nullptr;
    KestSkelAtlas* Atlas = nullptr;
    KestSkelBounds* Bounds = nullptr;
};

/// The shared skeleton (type 'pm2d'): skeleton data, atlas and bounds. Bound handles keep
/// it as their render object; the renderer's resource draws them and makes their instances.
class KestMesh2DResource : public KestResource<KestMesh2DResourceInfo>, public RenderObject
{
public:
    KEST_DECLARE_NODE_TYPE('p', 'm', '2', 'd')

    KestMesh2DResource();
    /// Frees skeleton data, bounds and atlas (the atlas releases the page textures).
    ~KestMesh2DResource() override;

    /// Always ready.
    int GetLoadState() override { return kResourceLoadReady; }
    /// The base binding, layer and priority offsets, the render object, no callbacks left on
    /// the handle and a new instance (the old one goes in any case). Answers the base's result.
    int Bind(ResourceContainer* handle, const char* tag) override;
    /// Reads "<name>.atlas" and "<name>.json"; mode 1 (after the GPU context was rebuilt)
    /// only runs FinishLoad(1). 0 (nothing kept) when atlas, skeleton or bounds cannot be made.
    int Load(const char* tag, const char* name, int mode) override;

    /// The handle's instance; none here (the renderer's resource makes them).
    virtual KestMesh2DInstance* CreateInstance(KestMesh2DHandle* handle);
    /// GPU work after a load (reload 0) or context rebuild (reload 1); 1 here.
    virtual int FinishLoad(int reload);

    KestSkelData* GetSkeletonData() const { return m_Info.SkeletonData; }
    KestSkelAtlas* GetAtlas() const { return m_Info.Atlas; }
    KestSkelBounds* GetBounds() const { return m_Info.Bounds; }

private:
    void FreeRuntimeObjects();
};

/// True when the resource is a skeleton resource (by its type id).
bool IsMesh2DResource(const KestResourceBase* resource);

// ---------------------------------------------------------------------------
// [SECTION] KestMesh2DHandle
// ---------------------------------------------------------------------------

/// The render node that plays one animation instance of a skeleton resource (type 'me2d').
class KestMesh2DHandle : public RenderNode, public IResourceInfoAccess
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'e', '2', 'd')

    /// The engine timer a handle steps on unless told otherwise.
    static const uint32_t kDefaultTimerId = 2;

    KestMesh2DHandle();
    /// Unregisters the callbacks, lets the instance forget it and releases the timer.
    ~KestMesh2DHandle() override;

    /// On 'time' (from any sender) steps by the bound timer's step; answers 1 for every message.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The render node's properties, "TimerId" and "AnimationName0"; after reading, queues that
    /// animation on track 0 (looping), sets the bounds and plays a playing handle again.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The render node's Play; a playing handle binds to its timer (timer 0 for an id above 31).
    void Play() override;
    /// The render node's Pause, then the timer binding goes.
    void Pause() override;
    /// The graphics system's CreateSkeleton for this handle; 1 when bound.
    int Load(const char* name) override;
    /// Steps the instance; answers 1.
    virtual int Update(float step);

    // -- Resource info (the second interface) ------------------------------------------
    IResourceInfoAccess* GetInfoAccess() override { return this; }
    void** GetInfoAddress() override { return reinterpret_cast<void**>(&m_Info); }
    void SetInfo(void* info) override { m_Info = static_cast<KestMesh2DResourceInfo*>(info); }
    /// The bound resource's record, or null.
    KestMesh2DResourceInfo* GetResourceInfo() const { return GetResource() ? m_Info : nullptr; }
    /// The instance the resource made for this handle, or null.
    KestMesh2DInstance* GetMesh2DInstance() const;
    /// Holds the instance (null holds none; the old one is released) and knows it as this
    /// handle's skeleton instance. Used by the resource's Bind.
    void SetMesh2DInstance(KestMesh2DInstance* instance);

    // -- Animations ----------------------------------------------------------------------
    /// Queues the named animation on the track (delay in seconds); unknown names are ignored.
    void AddAnimation(const char* name, bool loop, float delay, int track);
    /// Plays the named animation on the track at once; unknown names are ignored.
    void SetAnimation(const char* name, bool loop, int track);
    /// Makes the track's current entry finish at its next update (loop off, time at the end).
    void FinishAnimation(int track);
    /// The name of the track's current animation, "" when there is none.
    std::string GetAnimationName(int track) const;
    /// The current entry's time scale; 1 when there is none.
    float GetAnimationSpeed(int track) const;
    void SetAnimationSpeed(float speed, int track);
    /// Names of the animations containing the text (case-sensitive), in the data's order.
    std::vector<std::string> FindAnimationNames(const char* text) const;
    /// The names of the events the named animation keys, each once, in the order its event
    /// timelines first key them; empty for an unknown name.
    std::vector<std::string> GetAnimationEventNames(const char* animationName) const;
    /// Per attachment timeline of the named animation, in timeline order, the slot it drives;
    /// empty for an unknown name.
    std::vector<const KestSkelSlotData*> GetAnimationSlots(const char* animationName) const;

    // -- Bones ---------------------------------------------------------------------------
    /// Bone 1 to count - 1 by index (world values, parent's world rotation); any other index
    /// leaves the record empty (false).
    bool GetBoneInfo(KestMesh2DBoneInfo* info, int index) const;
    /// The world position of bone 1 to count - 1 by index, as GetBoneInfo gives it, without
    /// copying the bone's name (per-frame callers); false for any other index.
    bool GetBoneWorldPosition(int index, float* x, float* y) const;
    /// The named bone (local rotation, no parent rotation); unknown names leave it empty (false).
    bool GetBoneInfoByName(KestMesh2DBoneInfo* info, const char* name) const;
    /// Every bone whose name contains prefix, by key (see KestMesh2DSplitBoneName), with its
    /// index, name and tag.
    void CollectBones(const char* prefix, BoneInfoMap& map) const;
    /// The named bone's local rotation in degrees.
    void SetBoneRotation(const char* boneName, float degrees);
    /// The named bone's local position (in its parent's space); unknown names do nothing.
    void SetBonePosition(const char* boneName, float x, float y);
    /// Moves the target bone of the named IK constraint to (x, y) in its parent's space.
    void SetIkTarget(const char* constraintName, float x, float y);

    // -- Events and sprites ----------------------------------------------------------------
    /// Registers the callback for the event name on this instance's animation state.
    void RegisterEventCallback(void* user, const char* eventName, KestMesh2DEventCallback callback);
    /// Erases every registration of this instance's animation state.
    void UnregisterEventCallbacks();
    /// Makes the target a sprite of the slot's current attachment, centred on it and placed
    /// where the handle shows it; true when the sprite was made.
    bool CreateSpriteFromSlot(const char* slotName, ResourceContainer* target);

    // -- Timer and properties ------------------------------------------------------------
    /// Moves the binding of a playing handle to the timer.
    void SetTimerId(uint32_t id);
    uint32_t GetTimerId() const { return m_TimerId; }
    KestTimer* GetBoundTimer() const { return m_TimerLink.GetTimer(); }
    const KestString& GetAnimationName0() const { return m_AnimationName0; }

private:
    /// The bound instance's skeleton when it may be used, else null.
    KestSkelSkeleton* UsableSkeleton() const;
    KestSkelAnimationState* UsableState() const;

    KestMesh2DResourceInfo* m_Info;  // the bound resource's record
    // The held instance when a skeleton resource made it: the container's Instance may come
    // from a resource of another kind, which is no skeleton instance.
    KestWeakRef<KestMesh2DInstance> m_Mesh2DInstance;
    KestTimerLink m_TimerLink;
    uint32_t m_TimerId;
    KestString m_AnimationName0;
};

/// Records that nodes of the type id derive from KestMesh2DHandle ('me2d' is recorded by
/// RegisterMesh2DTypes; game classes record theirs when they register).
void AddMesh2DHandleType(const TypeId& id);
/// The node as a skeleton handle when its type was recorded, else null.
KestMesh2DHandle* AsMesh2DHandle(KestNode* node);

/// Registers a class derived from KestMesh2DHandle as a scene-node type and as a skeleton handle.
template <class T>
bool RegisterMesh2DHandleType()
{
    static_assert(std::is_base_of<KestMesh2DHandle, T>::value, "skeleton handles derive from KestMesh2DHandle");
    if (!RegisterSceneNodeType<T>())
        return false;
    AddMesh2DHandleType(*T::StaticType());
    return true;
}

/// Start-up registration: the 'me2d' node type and the runtime's host callbacks.
bool RegisterMesh2DTypes();
