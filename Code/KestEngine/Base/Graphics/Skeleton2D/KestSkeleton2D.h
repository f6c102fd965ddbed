#pragma once
// The engine's 2D skeletal-animation runtime.
//
// Reads the skeleton JSON written by the Spine editor 2.1 (the "skeleton" object's
// "spine" field reads 2.1.x) and the libGDX/Spine texture-atlas text format, and
// animates the result: bones, slots, skins, region / mesh / skinned-mesh /
// bounding-box attachments, IK constraints (one and two bones), rotate / translate /
// scale / colour / attachment / event / draw-order / IK / flipX / flipY timelines with
// linear, stepped and bezier curves, and an animation state with tracks, queued
// entries with loop and delay, and mixing.
// Not read: FFD (deform) timelines of meshes, which are skipped.
//
// [SECTION] Host hooks and global settings
// [SECTION] Atlas: pages and regions
// [SECTION] Skeleton data: bones, slots, IK constraints, events, attachments, skins
// [SECTION] Animations and timelines
// [SECTION] JSON reader
// [SECTION] Pose: bones, slots, IK constraints, skeleton
// [SECTION] Skeleton bounds
// [SECTION] Animation state
//
// Ownership: every object is a plain C++ object; those made by a Create function or
// handed out by the reader are released with delete. Skeleton data keeps pointers to
// the atlas regions it uses (the atlas must outlive it); a skeleton and an animation
// state data keep pointers into their skeleton data (it must outlive them).
// Failures are logged through KestLog and answered with null / false.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] Host hooks and global settings
// ---------------------------------------------------------------------------

struct KestSkelAtlasPage;

/// Functions through which the runtime reaches files and textures. Any of them may be
/// null: files are then read with stdio, and pages get no texture.
struct KestSkelHost
{
    /// Reads a whole file: answers a malloc'd buffer of length + 1 bytes ending in a zero
    /// byte (the runtime frees it with free), or null when the file cannot be read.
    char* (*readFile)(const char* path, int* length);
    /// Makes the texture of an atlas page from the image path (already resolved against
    /// the atlas file's folder); stores it in page->rendererObject and may set
    /// page->width / page->height. Called before the page's regions are read.
    void (*createPageTexture)(KestSkelAtlasPage* page, const char* path);
    /// Releases page->rendererObject; called for each page that has one.
    void (*disposePageTexture)(KestSkelAtlasPage* page);
};

/// Installs the host hooks (copied); later atlases and readers use them.
void KestSkelSetHost(const KestSkelHost& host);
/// The installed hooks (all null until set).
const KestSkelHost& KestSkelGetHost();
/// Reads a file through the host's readFile, or stdio without one; same contract as readFile.
char* KestSkelReadFile(const char* path, int* length);

/// Global: when true, world y and the sense of rotation are flipped (bones grow down).
/// Default false.
void KestSkelSetBoneYDown(bool yDown);
bool KestSkelIsBoneYDown();

// ---------------------------------------------------------------------------
// [SECTION] Atlas
// ---------------------------------------------------------------------------

enum class KestSkelAtlasFormat
{
    Unknown,
    Alpha,
    Intensity,
    LuminanceAlpha,
    RGB565,
    RGBA4444,
    RGB888,
    RGBA8888,
};

enum class KestSkelAtlasFilter
{
    Unknown,
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear,
};

enum class KestSkelAtlasWrap
{
    MirroredRepeat,
    ClampToEdge,
    Repeat,
};

class KestSkelAtlas;

/// One texture page of an atlas.
struct KestSkelAtlasPage
{
    std::string name;  ///< image file name as written in the atlas
    KestSkelAtlasFormat format = KestSkelAtlasFormat::RGBA8888;
    KestSkelAtlasFilter minFilter = KestSkelAtlasFilter::Nearest;
    KestSkelAtlasFilter magFilter = KestSkelAtlasFilter::Nearest;
    KestSkelAtlasWrap uWrap = KestSkelAtlasWrap::ClampToEdge;
    KestSkelAtlasWrap vWrap = KestSkelAtlasWrap::ClampToEdge;
    /// Pixel size: from the atlas "size:" line, or set by createPageTexture.
    int width = 0;
    int height = 0;
    /// The host's texture for this page (set by createPageTexture), or null.
    void* rendererObject = nullptr;
    KestSkelAtlas* atlas = nullptr;
};

/// One packed image of an atlas page.
struct KestSkelAtlasRegion
{
    std::string name;
    KestSkelAtlasPage* page = nullptr;
    /// Position and (unrotated) size in the page, in pixels.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    /// Texture coordinates of the packed rectangle (u, v top-left; u2, v2 bottom-right).
    float u = 0, v = 0, u2 = 0, v2 = 0;
    /// True when the image is stored turned 90 degrees clockwise in the page.
    bool rotate = false;
    /// Whitespace stripped by the packer: offset of the packed image inside the original
    /// image (from its bottom-left), and the original size.
    int offsetX = 0;
    int offsetY = 0;
    int originalWidth = 0;
    int originalHeight = 0;
    /// Frame index of numbered images, -1 for none.
    int index = -1;
    std::vector<int> splits;  ///< nine-patch splits (4 values) when given
    std::vector<int> pads;    ///< nine-patch pads (4 values) when given
};

/// A texture atlas read from libGDX/Spine atlas text. Deleting it releases each page's
/// texture (pages with a rendererObject) through the host's disposePageTexture.
class KestSkelAtlas
{
public:
    /// Reads the atlas file; page images are resolved against the file's folder.
    /// Null (logged) when the file cannot be read or is malformed.
    static KestSkelAtlas* CreateFromFile(const char* path, void* rendererObject = nullptr);
    /// Reads atlas text of the given length; page images are resolved against dir
    /// ("" for none).
    static KestSkelAtlas* Create(const char* text, size_t length, const char* dir, void* rendererObject = nullptr);
    ~KestSkelAtlas();

    /// The first region of that name, or null.
    KestSkelAtlasRegion* FindRegion(const char* name) const;

    std::vector<std::unique_ptr<KestSkelAtlasPage>> pages;
    std::vector<std::unique_ptr<KestSkelAtlasRegion>> regions;
    void* rendererObject = nullptr;

    KestSkelAtlas() = default;
    KestSkelAtlas(const KestSkelAtlas&) = delete;
    KestSkelAtlas& operator=(const KestSkelAtlas&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] Skeleton data
// ---------------------------------------------------------------------------

/// Setup pose of one bone. Bones are stored parents first.
struct KestSkelBoneData
{
    std::string name;
    int parent = -1;  ///< index of the parent bone, -1 for a root
    float length = 0;
    float x = 0;
    float y = 0;
    float rotation = 0;  ///< degrees, counter-clockwise
    float scaleX = 1;
    float scaleY = 1;
    bool flipX = false;
    bool flipY = false;
    bool inheritScale = true;
    bool inheritRotation = true;
};

/// Setup pose of one slot.
struct KestSkelSlotData
{
    std::string name;
    int boneIndex = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName;  ///< setup attachment, "" for none
    bool additiveBlending = false;
};

struct KestSkelIkConstraintData
{
    std::string name;
    std::vector<int> bones;  ///< one or two bone indices (parent first)
    int target = 0;          ///< bone index of the target
    float mix = 1;
    int bendDirection = 1;   ///< 1 when "bendPositive", else -1
};

struct KestSkelEventData
{
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

/// An event as keyed in an event timeline (values default to the event data's).
struct KestSkelEvent
{
    const KestSkelEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

enum class KestSkelAttachmentKind
{
    Region,
    BoundingBox,
    Mesh,
    SkinnedMesh,
};

/// Corner order of a region's world vertices and UVs: x/y pairs of the bottom-left,
/// top-left, top-right and bottom-right corners of the unrotated image.
enum
{
    kKestSkelX1 = 0, kKestSkelY1, kKestSkelX2, kKestSkelY2,
    kKestSkelX3, kKestSkelY3, kKestSkelX4, kKestSkelY4,
};

struct KestSkelBone;
struct KestSkelSlot;

/// An attachment of a skin; which fields are used depends on kind.
struct KestSkelAttachment
{
    KestSkelAttachmentKind kind = KestSkelAttachmentKind::Region;
    std::string name;  ///< name under which the skin holds it
    std::string path;  ///< atlas region name (defaults to name); unused by bounding boxes
    /// Atlas region of region, mesh and skinned-mesh attachments (null when read without atlas).
    KestSkelAtlasRegion* region = nullptr;
    float r = 1, g = 1, b = 1, a = 1;

    // Region: placement on the bone and size, then what the atlas region adds.
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 32, height = 32;
    float regionOffsetX = 0, regionOffsetY = 0;
    float regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    /// Local corners on the bone (kKestSkelX1.. order).
    float offset[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    /// Texture coordinates: 8 (region corners) or 2 per vertex (meshes).
    std::vector<float> uvs;

    /// Mesh: local x/y pairs on the slot's bone. Bounding box: the polygon's x/y pairs.
    /// Skinned mesh: unused (see bones / weights).
    std::vector<float> vertices;
    /// Meshes: the file's UVs (0..1 within the region) before mapping into the page.
    std::vector<float> regionUVs;
    /// Meshes: vertex indices, three per triangle; each below VertexCount().
    std::vector<int> triangles;
    /// Skinned mesh, per vertex: bone count n, then n skeleton bone indices.
    std::vector<int> bones;
    /// Skinned mesh, per bone influence in the order of bones: x, y (in that bone's
    /// space) and weight.
    std::vector<float> weights;
    int hullLength = 0;
    std::vector<int> edges;
    float meshWidth = 0, meshHeight = 0;  ///< nonessential size from the file

    /// Floats of world vertices this attachment produces: 8 for regions, 2 per vertex
    /// for meshes and bounding boxes.
    int WorldVerticesLength() const;
    /// Vertices of a mesh or skinned mesh (uvs.size() / 2), 4 for regions, polygon
    /// points of a bounding box.
    int VertexCount() const { return WorldVerticesLength() / 2; }
    /// The page texture of the attachment's region (page->rendererObject), or null.
    void* GetRendererObject() const;

    /// Region: the four world corners (8 floats) on the bone, skeleton x/y included.
    void ComputeRegionWorldVertices(const KestSkelBone& bone, float* out) const;
    /// Mesh: 2 * VertexCount() floats on the slot's bone.
    void ComputeMeshWorldVertices(const KestSkelSlot& slot, float* out) const;
    /// Skinned mesh: 2 * VertexCount() floats, weighted over the skeleton's bones.
    void ComputeSkinnedMeshWorldVertices(const KestSkelSlot& slot, float* out) const;
    /// Bounding box: the polygon on the bone, 2 floats per point.
    void ComputeBoundingBoxWorldVertices(const KestSkelBone& bone, float* out) const;
    /// Any kind, on the slot (its bone): writes WorldVerticesLength() floats and answers
    /// that count, or 0 (nothing written) when capacity (in floats) is too small.
    int ComputeWorldVertices(const KestSkelSlot& slot, float* out, int capacity) const;

    /// Region: recomputes offset[] from placement and region fields.
    void UpdateRegionOffset();
    /// Region: sets the corner UVs from a packed rectangle.
    void SetRegionUVs(float u, float v, float u2, float v2, bool rotate);
    /// Meshes: maps regionUVs into the page rectangle into uvs.
    void UpdateMeshUVs(float u, float v, float u2, float v2, bool rotate);
};

/// Attachments by slot index and name.
struct KestSkelSkin
{
    struct Entry
    {
        int slotIndex;
        std::string name;
        std::unique_ptr<KestSkelAttachment> attachment;
    };

    std::string name;
    std::vector<Entry> entries;

    /// Adds or replaces the attachment under (slot, name); the skin takes ownership.
    void AddAttachment(int slotIndex, const std::string& name, std::unique_ptr<KestSkelAttachment> attachment);
    /// The attachment under (slot, name), or null.
    const KestSkelAttachment* GetAttachment(int slotIndex, const char* name) const;
};

struct KestSkelAnimation;

/// Everything read from one skeleton file.
struct KestSkelData
{
    std::string hash;
    std::string version;  ///< the file's "spine" version text
    float width = 0, height = 0;
    std::vector<KestSkelBoneData> bones;
    std::vector<KestSkelSlotData> slots;
    std::vector<std::unique_ptr<KestSkelSkin>> skins;
    KestSkelSkin* defaultSkin = nullptr;  ///< the skin named "default", or null
    std::vector<std::unique_ptr<KestSkelEventData>> events;
    std::vector<std::unique_ptr<KestSkelAnimation>> animations;
    std::vector<KestSkelIkConstraintData> ikConstraints;

    /// Index of the named bone / slot / IK constraint, or -1.
    int FindBoneIndex(const char* name) const;
    int FindSlotIndex(const char* name) const;
    int FindIkConstraintIndex(const char* name) const;
    const KestSkelBoneData* FindBone(const char* name) const;
    const KestSkelSlotData* FindSlot(const char* name) const;
    const KestSkelSkin* FindSkin(const char* name) const;
    const KestSkelEventData* FindEvent(const char* name) const;
    /// The named animation, or null.
    KestSkelAnimation* FindAnimation(const char* name) const;
};

// ---------------------------------------------------------------------------
// [SECTION] Animations and timelines
// ---------------------------------------------------------------------------

class KestSkelSkeleton;

enum class KestSkelTimelineKind
{
    Rotate,       ///< frames: time, angle
    Translate,    ///< frames: time, x, y
    Scale,        ///< frames: time, x, y
    Color,        ///< frames: time, r, g, b, a
    Attachment,   ///< frames: time; attachmentNames per frame
    Event,        ///< frames: time; events per frame
    DrawOrder,    ///< frames: time; drawOrders per frame
    IkConstraint, ///< frames: time, mix, bend direction
    FlipX,        ///< frames: time, flip (0 / 1)
    FlipY,
};

enum
{
    kKestSkelCurveLinear = 0,
    kKestSkelCurveStepped = 1,
    kKestSkelCurveBezier = 2,
    /// Floats per frame in KestSkelTimeline::curves: the type, then 9 x/y points.
    kKestSkelBezierSize = 19,
};

/// One keyed property of an animation.
struct KestSkelTimeline
{
    KestSkelTimelineKind kind = KestSkelTimelineKind::Rotate;
    int boneIndex = -1;          ///< rotate, translate, scale, flip timelines
    int slotIndex = -1;          ///< colour and attachment timelines
    int ikConstraintIndex = -1;  ///< IK timelines
    std::vector<float> frames;
    /// Curve of each frame to the next (kKestSkelBezierSize floats per frame).
    std::vector<float> curves;
    std::vector<std::string> attachmentNames;   ///< "" clears the slot
    std::vector<KestSkelEvent> events;
    std::vector<std::vector<int>> drawOrders;   ///< empty = setup order

    /// Floats per frame for the kind.
    int FrameStride() const;
    int FrameCount() const;
    void SetLinear(int frame);
    void SetStepped(int frame);
    void SetCurve(int frame, float cx1, float cy1, float cx2, float cy2);
    /// Eased percent (0..1) of the frame's curve at linear percent.
    float GetCurvePercent(int frame, float percent) const;

    /// Applies the timeline for time, blending by alpha (1 = set); event timelines
    /// append the events keyed in (lastTime, time] to events when it is not null.
    void Apply(KestSkelSkeleton& skeleton, float lastTime, float time,
               std::vector<const KestSkelEvent*>* events, float alpha) const;
};

struct KestSkelAnimation
{
    std::string name;
    float duration = 0;
    std::vector<KestSkelTimeline> timelines;

    /// Poses the skeleton at time (wrapped by the duration when looping); events keyed
    /// after lastTime up to time are appended to events (may be null). When looping
    /// wraps (lastTime > time after wrapping), the events to the end are fired, then
    /// those from 0.
    void Apply(KestSkelSkeleton& skeleton, float lastTime, float time, bool loop,
               std::vector<const KestSkelEvent*>* events) const;
    /// As Apply, blended with the current pose by alpha.
    void Mix(KestSkelSkeleton& skeleton, float lastTime, float time, bool loop,
             std::vector<const KestSkelEvent*>* events, float alpha) const;
};

// ---------------------------------------------------------------------------
// [SECTION] JSON reader
// ---------------------------------------------------------------------------

/// Reads skeleton JSON; region, mesh and skinned-mesh attachments take their regions
/// from the atlas (a missing region fails the read). With a null atlas, attachments are
/// made without regions.
class KestSkelJson
{
public:
    explicit KestSkelJson(KestSkelAtlas* atlas);
    ~KestSkelJson();

    /// Reads the file through the host; null (error text set and logged) on failure.
    KestSkelData* ReadSkeletonDataFile(const char* path);
    /// Reads JSON text of the given length.
    KestSkelData* ReadSkeletonData(const char* json, size_t length);
    /// Text of the last failure, "" after a success.
    const char* GetError() const { return m_Error.c_str(); }

    /// Multiplies positions, lengths and sizes read (1 by default).
    float m_Scale = 1;

private:
    KestSkelAtlas* m_Atlas;
    std::string m_Error;
};

// ---------------------------------------------------------------------------
// [SECTION] Pose
// ---------------------------------------------------------------------------

/// A posed bone. Local values are animated; world values come from
/// KestSkelSkeleton::UpdateWorldTransform and exclude the skeleton's x / y.
struct KestSkelBone
{
    const KestSkelBoneData* data = nullptr;
    KestSkelSkeleton* skeleton = nullptr;
    KestSkelBone* parent = nullptr;
    float x = 0, y = 0;
    float rotation = 0;    ///< local rotation in degrees
    float rotationIK = 0;  ///< rotation after IK; what the world transform uses
    float scaleX = 1, scaleY = 1;
    bool flipX = false, flipY = false;

    /// 2x2 world matrix (columns: bone x axis, bone y axis).
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;
    float worldX = 0, worldY = 0;
    float worldRotation = 0;
    float worldScaleX = 1, worldScaleY = 1;
    bool worldFlipX = false, worldFlipY = false;

    void SetToSetupPose();
    /// World values from the local ones and the parent's world values.
    void UpdateWorldTransform();
    /// Point in skeleton (world) space to this bone's local space, and back.
    void WorldToLocal(float worldPosX, float worldPosY, float* localX, float* localY) const;
    void LocalToWorld(float localX, float localY, float* worldPosX, float* worldPosY) const;
};

struct KestSkelSlot
{
    const KestSkelSlotData* data = nullptr;
    KestSkelBone* bone = nullptr;
    KestSkelSkeleton* skeleton = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    const KestSkelAttachment* attachment = nullptr;
    float attachmentTime = 0;  ///< skeleton time when the attachment was last set

    /// Sets the attachment (null for none) and stamps attachmentTime.
    void SetAttachment(const KestSkelAttachment* attachment);
    /// Seconds since the attachment was set.
    float GetAttachmentTime() const;
    void SetToSetupPose();
};

struct KestSkelIkConstraint
{
    const KestSkelIkConstraintData* data = nullptr;
    std::vector<KestSkelBone*> bones;  ///< one or two (parent first)
    KestSkelBone* target = nullptr;
    float mix = 1;
    int bendDirection = 1;

    /// Sets rotationIK of the bones so they reach for the target's world position.
    void Apply();
    /// One bone pointing at (targetX, targetY) in skeleton space, by alpha.
    static void Apply1(KestSkelBone& bone, float targetX, float targetY, float alpha);
    /// Parent and child bones reaching (targetX, targetY), bending by bendDirection.
    static void Apply2(KestSkelBone& parent, KestSkelBone& child, float targetX, float targetY,
                       int bendDirection, float alpha);
};

/// A posed skeleton made from skeleton data (which must outlive it).
class KestSkelSkeleton
{
public:
    /// Null (logged) when data is null.
    static KestSkelSkeleton* Create(const KestSkelData* data);
    explicit KestSkelSkeleton(const KestSkelData* data);
    ~KestSkelSkeleton();

    /// World values of every bone, applying the IK constraints in order.
    void UpdateWorldTransform();
    void SetToSetupPose();
    /// Bones and IK constraints to their setup values.
    void SetBonesToSetupPose();
    /// Draw order, slot colours and setup attachments.
    void SetSlotsToSetupPose();
    /// Advances time (attachment times count from it).
    void Update(float delta) { time += delta; }

    KestSkelBone* GetRootBone();
    /// The named object, or null / -1.
    KestSkelBone* FindBone(const char* name);
    int FindBoneIndex(const char* name) const;
    KestSkelSlot* FindSlot(const char* name);
    int FindSlotIndex(const char* name) const;
    KestSkelIkConstraint* FindIkConstraint(const char* name);

    /// Changes skin: slots showing the old skin's attachments get the new skin's of the
    /// same name; without an old skin, setup attachments come from the new skin.
    void SetSkin(const KestSkelSkin* skin);
    /// False (logged) for an unknown name; null name / "" clears the skin.
    bool SetSkinByName(const char* name);
    /// The attachment of that name for the slot: current skin first, then the default
    /// skin; null when neither has it.
    const KestSkelAttachment* GetAttachment(int slotIndex, const char* attachmentName) const;
    const KestSkelAttachment* GetAttachment(const char* slotName, const char* attachmentName) const;
    /// Sets the slot's attachment by name (null / "" clears); false for an unknown slot
    /// or attachment.
    bool SetAttachment(const char* slotName, const char* attachmentName);

    const KestSkelData* data;
    std::vector<KestSkelBone> bones;
    std::vector<KestSkelSlot> slots;
    std::vector<KestSkelSlot*> drawOrder;
    std::vector<KestSkelIkConstraint> ikConstraints;
    const KestSkelSkin* skin = nullptr;
    float r = 1, g = 1, b = 1, a = 1;
    float time = 0;
    bool flipX = false, flipY = false;
    float x = 0, y = 0;

    KestSkelSkeleton(const KestSkelSkeleton&) = delete;
    KestSkelSkeleton& operator=(const KestSkelSkeleton&) = delete;

private:
    /// Per IK constraint: indices of the bones to update again after it applied.
    std::vector<std::vector<int>> m_IkUpdateBones;
};

// ---------------------------------------------------------------------------
// [SECTION] Skeleton bounds
// ---------------------------------------------------------------------------

/// World polygons of the bounding-box attachments of a skeleton's current slots.
class KestSkelBounds
{
public:
    static KestSkelBounds* Create() { return new KestSkelBounds(); }

    /// Collects the bounding boxes of the skeleton's slots (in slot order) and their world
    /// polygons; with updateAabb the box around them (all 0 when there are none).
    void Update(const KestSkelSkeleton& skeleton, bool updateAabb = true);
    bool AabbContainsPoint(float px, float py) const;
    /// The first bounding box whose polygon contains the point, or null.
    const KestSkelAttachment* ContainsPoint(float px, float py) const;

    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    /// The first `count` entries are valid (storage is kept between updates).
    int count = 0;
    std::vector<const KestSkelAttachment*> boundingBoxes;
    std::vector<std::vector<float>> polygons;
};

// ---------------------------------------------------------------------------
// [SECTION] Animation state
// ---------------------------------------------------------------------------

class KestSkelAnimationState;

/// Listener kinds.
enum KestSkelEventType
{
    kKestSkelEventStart = 0,
    kKestSkelEventEnd = 1,
    kKestSkelEventComplete = 2,
    kKestSkelEventEvent = 3,
};

/// Called with the state, the track, the kind, the event (kind 3 only, else null) and,
/// for kind 2, the number of completed loops.
typedef void (*KestSkelStateListener)(KestSkelAnimationState* state, int trackIndex, int kind,
                                      const KestSkelEvent* event, int loopCount);

/// Mix durations between pairs of animations.
class KestSkelAnimationStateData
{
public:
    static KestSkelAnimationStateData* Create(const KestSkelData* data);
    explicit KestSkelAnimationStateData(const KestSkelData* data);

    /// False (logged) when either name is unknown.
    bool SetMix(const char* fromName, const char* toName, float duration);
    void SetMix(const KestSkelAnimation* from, const KestSkelAnimation* to, float duration);
    /// The pair's mix duration, else defaultMix.
    float GetMix(const KestSkelAnimation* from, const KestSkelAnimation* to) const;

    const KestSkelData* skeletonData;
    float defaultMix = 0;

private:
    struct Mix
    {
        const KestSkelAnimation* from;
        const KestSkelAnimation* to;
        float duration;
    };
    std::vector<Mix> m_Mixes;
};

/// One animation played (or queued) on a track. Owned by the state.
struct KestSkelTrackEntry
{
    KestSkelTrackEntry* next = nullptr;      ///< queued after this one
    KestSkelTrackEntry* previous = nullptr;  ///< being mixed out
    const KestSkelAnimation* animation = nullptr;
    bool loop = false;
    /// Seconds after the start of the entry before it, at which this one starts.
    float delay = 0;
    float time = 0;
    float lastTime = -1;
    float endTime = 0;  ///< the animation's duration
    float timeScale = 1;
    float mixTime = 0;
    float mixDuration = 0;
    float mix = 1;  ///< weight of this track's animation over the tracks below
    KestSkelStateListener listener = nullptr;
    void* userData = nullptr;
};

/// Plays animations on tracks (higher tracks applied over lower ones).
class KestSkelAnimationState
{
public:
    /// The state keeps data (not owned; must outlive it).
    static KestSkelAnimationState* Create(KestSkelAnimationStateData* data);
    explicit KestSkelAnimationState(KestSkelAnimationStateData* data);
    ~KestSkelAnimationState();

    /// Advances every track by delta * timeScale * entry timeScale. A queued entry becomes
    /// current once the current entry's time (as of the last Apply) reaches the entry's
    /// delay; the replaced entry is mixed out over the pair's mix duration. A finished
    /// non-looping entry stays current, holding its last pose.
    void Update(float delta);
    /// Poses the skeleton from every track, then reports the track's events, then
    /// completion (kind 2) when the entry reached its end or finished a loop.
    void Apply(KestSkelSkeleton& skeleton);
    void ClearTracks();
    void ClearTrack(int trackIndex);

    /// Replaces the track's current and queued entries; null (logged) for a null
    /// animation, an unknown name or a bad track.
    KestSkelTrackEntry* SetAnimation(int trackIndex, const KestSkelAnimation* animation, bool loop);
    KestSkelTrackEntry* SetAnimationByName(int trackIndex, const char* animationName, bool loop);
    /// Queues after the track's last entry (or makes it current on an empty track).
    /// delay <= 0: delay += last entry's duration - mix duration (0 on an empty track).
    KestSkelTrackEntry* AddAnimation(int trackIndex, const KestSkelAnimation* animation, bool loop, float delay);
    KestSkelTrackEntry* AddAnimationByName(int trackIndex, const char* animationName, bool loop, float delay);
    /// The track's current entry; null for an empty or unknown track.
    KestSkelTrackEntry* GetCurrent(int trackIndex) const;

    KestSkelAnimationStateData* data;
    float timeScale = 1;
    KestSkelStateListener listener = nullptr;
    void* userData = nullptr;
    /// Current entry per track (null = empty); grows as tracks are used.
    std::vector<KestSkelTrackEntry*> tracks;

    KestSkelAnimationState(const KestSkelAnimationState&) = delete;
    KestSkelAnimationState& operator=(const KestSkelAnimationState&) = delete;

private:
    void SetCurrent(int index, KestSkelTrackEntry* entry);
    bool ExpandToIndex(int index);
    void DisposeEntry(KestSkelTrackEntry* entry);
    void DisposeChain(KestSkelTrackEntry* entry);
    void FlushDisposed();
    void Notify(int trackIndex, KestSkelTrackEntry* entry, int kind, const KestSkelEvent* event, int loopCount);

    std::vector<const KestSkelEvent*> m_Events;
    /// Entries released while a listener may still see them; freed at the end of the
    /// outermost public call.
    std::vector<KestSkelTrackEntry*> m_Disposed;
    int m_Depth = 0;
};
