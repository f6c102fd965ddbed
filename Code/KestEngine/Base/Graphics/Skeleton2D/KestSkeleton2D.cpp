// The pose side of the 2D skeleton runtime: host hooks, attachments and their world
// vertices, skins, skeleton data look-ups, bones, slots, IK constraints, the skeleton
// and its bounds.
//
// [SECTION] Host hooks and global settings
// [SECTION] Attachments
// [SECTION] Skins and skeleton data
// [SECTION] Bones and slots
// [SECTION] IK constraints
// [SECTION] Skeleton
// [SECTION] Bounds

#include "KestEngine/Base/Graphics/Skeleton2D/KestSkeleton2D.h"

#include "KestEngine/Base/Misc/KestLog.h"

#include <cfloat>   // Required for: FLT_MAX [Used in KestSkelBounds::Update()]
#include <climits>  // Required for: INT_MAX [Used in ReadFileWithStdio()]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Poses a skeleton and turns the result into vertices. An instance holds raw pointers into the
// skeleton data it was created from, so that data has to outlive it. The setup pose is copied into
// bones and slots, callers change the local values, and then the skeleton's world update computes
// matrices parents first and lets each IK constraint rewrite rotations and re-pose the bones below
// it. Vertex and bounds code reads those matrices, so it must run after the world update. Bone
// world positions leave out the skeleton's own x and y, which are added only as vertices are
// written.
const float kDegRad = 3.14159265358979323846f / 180.0f;
const float kRadDeg = 180.0f / 3.14159265358979323846f;

// A null readFile makes KestSkelReadFile() fall back to stdio.
KestSkelHost g_Host = {nullptr, nullptr, nullptr};
// Shared by all skeletons and read both when matrices are built and when IK undoes mirroring, so
// it must not change between those two steps.
bool g_bBoneYDown = false;

// Returns a malloc'ed buffer that the caller must free, or null on failure, in which case *length
// is left untouched.
char* ReadFileWithStdio(const char* path, int* length)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return nullptr;
    char* buffer = nullptr;
    long size = -1;
    // If either seek or ftell fails, size is negative and the range check below rejects the file.
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    // The strict limit keeps the size, and the size plus the terminator, within an int.
    if (size >= 0 && size < INT_MAX && fseek(file, 0, SEEK_SET) == 0)
    {
        // The extra byte holds a terminating zero, so text can be used as a C string. It also
        // means that an empty file asks for one byte and not zero.
        buffer = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
        // A short read counts as failure, so a caller never gets a partly filled buffer.
        if (buffer && fread(buffer, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size))
        {
            free(buffer);
            buffer = nullptr;
        }
        if (buffer)
        {
            buffer[size] = 0;
            *length = static_cast<int>(size);
        }
    }
    fclose(file);
    return buffer;
}

/// Wraps an angle difference into [-180, 180].
float WrapDegrees(float angle)
{
    // Past this, taking off 360 may leave the float unchanged and the loops below never end.
    if (!(std::fabs(angle) < 1.0e6f))
        angle = std::fmod(angle, 360.0f);
    // For example 270 becomes -90 and 540 becomes 180. Both -180 and 180 stay as they are, and NaN
    // fails both comparisons and is returned.
    while (angle > 180)
        angle -= 360;
    while (angle < -180)
        angle += 360;
    return angle;
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Host hooks and global settings
// ---------------------------------------------------------------------------

void KestSkelSetHost(const KestSkelHost& host)
{
    // The struct is copied, so the caller's object need not stay alive.
    g_Host = host;
}

const KestSkelHost& KestSkelGetHost()
{
    return g_Host;
}

// Zeroes the length before anything can fail, so callers see 0 and not an old value when no file
// is read. The length pointer may be null.
char* KestSkelReadFile(const char* path, int* length)
{
    int ignored = 0;
    if (!length)
        length = &ignored;
    *length = 0;
    if (!path)
        return nullptr;
    if (g_Host.readFile)
        return g_Host.readFile(path, length);
    return ReadFileWithStdio(path, length);
}

void KestSkelSetBoneYDown(bool yDown)
{
    // Matrices that are already computed keep the old direction until the next world update.
    g_bBoneYDown = yDown;
}

bool KestSkelIsBoneYDown()
{
    return g_bBoneYDown;
}

// ---------------------------------------------------------------------------
// [SECTION] Attachments
// ---------------------------------------------------------------------------

int KestSkelAttachment::WorldVerticesLength() const
{
    // The result counts floats, not points, and is the size an output buffer needs for the Compute
    // functions.
    switch (kind)
    {
    case KestSkelAttachmentKind::Region:
        return 8;
    case KestSkelAttachmentKind::BoundingBox:
        // Clearing the lowest bit drops a trailing x without its y: 5 floats give 4.
        return static_cast<int>(vertices.size() & ~static_cast<size_t>(1));
    case KestSkelAttachmentKind::Mesh:
    case KestSkelAttachmentKind::SkinnedMesh:
        // Meshes are sized by their UVs because a skinned mesh keeps weighted positions per bone,
        // not one position per point. This gives each output point a matching UV.
        return static_cast<int>(uvs.size() & ~static_cast<size_t>(1));
    }
    return 0;
}

void* KestSkelAttachment::GetRendererObject() const
{
    return (region && region->page) ? region->page->rendererObject : nullptr;
}

// Needs room for eight floats, and needs offset filled by UpdateRegionOffset(), since only those
// precomputed corners are read. With a bone turned 90 degrees (m00 0, m01 -1, m10 1, m11 0), the
// corner (10, 0) lands at (x, y + 10).
void KestSkelAttachment::ComputeRegionWorldVertices(const KestSkelBone& bone, float* out) const
{
    float x = bone.worldX, y = bone.worldY;
    if (bone.skeleton)
    {
        x += bone.skeleton->x;
        y += bone.skeleton->y;
    }
    for (int i = 0; i < 8; i += 2)
    {
        out[i] = offset[i] * bone.m00 + offset[i + 1] * bone.m01 + x;
        out[i + 1] = offset[i] * bone.m10 + offset[i + 1] * bone.m11 + y;
    }
}

void KestSkelAttachment::ComputeBoundingBoxWorldVertices(const KestSkelBone& bone, float* out) const
{
    float x = bone.worldX, y = bone.worldY;
    if (bone.skeleton)
    {
        x += bone.skeleton->x;
        y += bone.skeleton->y;
    }
    // Must round down the same way as WorldVerticesLength(), which callers use to size out.
    const size_t n = vertices.size() & ~static_cast<size_t>(1);
    for (size_t i = 0; i < n; i += 2)
    {
        const float vx = vertices[i], vy = vertices[i + 1];
        out[i] = vx * bone.m00 + vy * bone.m01 + x;
        out[i + 1] = vx * bone.m10 + vy * bone.m11 + y;
    }
}

void KestSkelAttachment::ComputeMeshWorldVertices(const KestSkelSlot& slot, float* out) const
{
    const int n = WorldVerticesLength();
    if (!slot.bone)
    {
        // Without a bone there is no transform, but the buffer is still filled so the caller never
        // reads uninitialised floats.
        memset(out, 0, sizeof(float) * n);
        return;
    }
    const KestSkelBone& bone = *slot.bone;
    float x = bone.worldX, y = bone.worldY;
    if (bone.skeleton)
    {
        x += bone.skeleton->x;
        y += bone.skeleton->y;
    }
    const int have = static_cast<int>(vertices.size());
    for (int i = 0; i < n; i += 2)
    {
        // A mesh built in code with fewer positions than UVs gets its missing points at the bone.
        const float vx = i + 1 < have ? vertices[i] : 0, vy = i + 1 < have ? vertices[i + 1] : 0;
        out[i] = vx * bone.m00 + vy * bone.m01 + x;
        out[i + 1] = vx * bone.m10 + vy * bone.m11 + y;
    }
}

// Walks two streams in step. The bones array holds, for each point, an influence count followed by
// that many bone indices, and weights holds x, y, weight for each index. A point with bones {2, 0,
// 3} therefore uses six floats: one triple in the space of bone 0 and one in that of bone 3.
void KestSkelAttachment::ComputeSkinnedMeshWorldVertices(const KestSkelSlot& slot, float* out) const
{
    const int n = WorldVerticesLength();
    // The bone's skeleton stands in when the slot has none, because the indices refer to the
    // skeleton's bone array.
    const KestSkelSkeleton* skeleton = slot.skeleton ? slot.skeleton : (slot.bone ? slot.bone->skeleton : nullptr);
    if (!skeleton)
    {
        memset(out, 0, sizeof(float) * n);
        return;
    }
    const int boneCount = static_cast<int>(skeleton->bones.size());
    const size_t bonesSize = bones.size(), weightsSize = weights.size();
    size_t v = 0, w = 0;
    for (int i = 0; i < n; i += 2)
    {
        float wx = 0, wy = 0;
        // Once the bone stream runs out, the remaining points get no influence and end up at the
        // skeleton's position.
        if (v < bonesSize)
        {
            const int influences = bones[v++];
            // Both cursors advance in the loop header, so skipping a bad influence still consumes
            // its index and its triple. Moving the increments into the body would shift the
            // weights of later points after a skip.
            for (int k = 0; k < influences && v < bonesSize; ++k, ++v, w += 3)
            {
                const int index = bones[v];
                if (index < 0 || index >= boneCount || w + 2 >= weightsSize)
                    continue;
                const KestSkelBone& bone = skeleton->bones[index];
                const float vx = weights[w], vy = weights[w + 1], weight = weights[w + 2];
                // Weights are not normalised here. If they sum to less than 1, the point is pulled
                // towards the skeleton's origin.
                wx += (vx * bone.m00 + vy * bone.m01 + bone.worldX) * weight;
                wy += (vx * bone.m10 + vy * bone.m11 + bone.worldY) * weight;
            }
        }
        // The skeleton position is added once, outside the weighted sum, so it does not depend on
        // the weights.
        out[i] = wx + skeleton->x;
        out[i + 1] = wy + skeleton->y;
    }
}

// Returns the number of floats written, or 0 if the buffer is null or too small. A region or
// bounding box without a bone also gives 0 and leaves the buffer alone, while a mesh that cannot
// be posed writes zeros and returns its full length.
int KestSkelAttachment::ComputeWorldVertices(const KestSkelSlot& slot, float* out, int capacity) const
{
    const int n = WorldVerticesLength();
    if (!out || capacity < n)
        return 0;
    switch (kind)
    {
    case KestSkelAttachmentKind::Region:
        if (!slot.bone)
            return 0;
        ComputeRegionWorldVertices(*slot.bone, out);
        break;
    case KestSkelAttachmentKind::BoundingBox:
        if (!slot.bone)
            return 0;
        ComputeBoundingBoxWorldVertices(*slot.bone, out);
        break;
    case KestSkelAttachmentKind::Mesh:
        ComputeMeshWorldVertices(slot, out);
        break;
    case KestSkelAttachmentKind::SkinnedMesh:
        ComputeSkinnedMeshWorldVertices(slot, out);
        break;
    }
    return n;
}

// Run this again after changing the size, scale, rotation, position or region fields, because
// world vertices are built from the stored offset and not from those fields.
void KestSkelAttachment::UpdateRegionOffset()
{
    // The packed image may be smaller than the original (whitespace stripped): scale from
    // original pixels to attachment units, then place the packed part inside the quad.
    const float originalWidth = regionOriginalWidth > 0 ? regionOriginalWidth : width;
    const float originalHeight = regionOriginalHeight > 0 ? regionOriginalHeight : height;
    const float packedWidth = regionWidth > 0 ? regionWidth : originalWidth;
    const float packedHeight = regionHeight > 0 ? regionHeight : originalHeight;
    // Units per original pixel. A width of 50 for an original of 100 pixels at scaleX 2 gives 50 /
    // 100 * 2 = 1.
    const float regionScaleX = originalWidth != 0 ? width / originalWidth * scaleX : scaleX;
    const float regionScaleY = originalHeight != 0 ? height / originalHeight * scaleY : scaleY;
    // Starts at the corner of the full, centred quad and moves in by the stripped margin.
    // Continuing the example, -25 * 2 + 10 * 1 = -40 for an offset of 10, and a packed width of 80
    // puts the far side at 40.
    const float localX = -width / 2 * scaleX + regionOffsetX * regionScaleX;
    const float localY = -height / 2 * scaleY + regionOffsetY * regionScaleY;
    const float localX2 = localX + packedWidth * regionScaleX;
    const float localY2 = localY + packedHeight * regionScaleY;
    const float radians = rotation * kDegRad;
    const float cosine = cosf(radians), sine = sinf(radians);
    // The translation is folded into the cosine terms only. Each corner below sums one cosine and
    // one sine term, so x and y are added exactly once.
    const float localXCos = localX * cosine + x;
    const float localXSin = localX * sine;
    const float localYCos = localY * cosine + y;
    const float localYSin = localY * sine;
    const float localX2Cos = localX2 * cosine + x;
    const float localX2Sin = localX2 * sine;
    const float localY2Cos = localY2 * cosine + y;
    const float localY2Sin = localY2 * sine;
    // The corners go round the quad: near x with near y, near x with far y, far x with far y, far
    // x with near y. SetRegionUVs() relies on the same order.
    offset[kKestSkelX1] = localXCos - localYSin;
    offset[kKestSkelY1] = localYCos + localXSin;
    offset[kKestSkelX2] = localXCos - localY2Sin;
    offset[kKestSkelY2] = localY2Cos + localXSin;
    offset[kKestSkelX3] = localX2Cos - localY2Sin;
    offset[kKestSkelY3] = localY2Cos + localX2Sin;
    offset[kKestSkelX4] = localX2Cos - localYSin;
    offset[kKestSkelY4] = localYCos + localX2Sin;
}

void KestSkelAttachment::SetRegionUVs(float u, float v, float u2, float v2, bool rotate)
{
    uvs.assign(8, 0.0f);
    if (rotate)
    {
        // Stored turned clockwise: the image's bottom-left sits at the rectangle's bottom-right.
        uvs[kKestSkelX2] = u;
        uvs[kKestSkelY2] = v2;
        uvs[kKestSkelX3] = u;
        uvs[kKestSkelY3] = v;
        uvs[kKestSkelX4] = u2;
        uvs[kKestSkelY4] = v;
        uvs[kKestSkelX1] = u2;
        uvs[kKestSkelY1] = v2;
    }
    else
    {
        // Corner 1 has the low local y and takes v2, because local y grows upwards while v grows
        // down the image.
        uvs[kKestSkelX1] = u;
        uvs[kKestSkelY1] = v2;
        uvs[kKestSkelX2] = u;
        uvs[kKestSkelY2] = v;
        uvs[kKestSkelX3] = u2;
        uvs[kKestSkelY3] = v;
        uvs[kKestSkelX4] = u2;
        uvs[kKestSkelY4] = v2;
    }
}

// Maps UVs relative to the region onto the rectangle it occupies on the page. The source regionUVs
// stay unchanged, so this can be repeated for another rectangle. It also sets the size of uvs, and
// with it how many world vertices a mesh reports.
void KestSkelAttachment::UpdateMeshUVs(float u, float v, float u2, float v2, bool rotate)
{
    const float width = u2 - u, height = v2 - v;
    const size_t n = regionUVs.size() & ~static_cast<size_t>(1);
    uvs.resize(n);
    for (size_t i = 0; i < n; i += 2)
    {
        if (rotate)
        {
            // In a turned region the two axes swap and one is reversed. With u 0.2 to 0.4 and v
            // 0.5 to 0.9, the region UV (0.25, 0.5) becomes (0.3, 0.8), where the unturned branch
            // gives (0.25, 0.7).
            uvs[i] = u + regionUVs[i + 1] * width;
            uvs[i + 1] = v + height - regionUVs[i] * height;
        }
        else
        {
            uvs[i] = u + regionUVs[i] * width;
            uvs[i + 1] = v + regionUVs[i + 1] * height;
        }
    }
}

// ---------------------------------------------------------------------------
// [SECTION] Skins and skeleton data
// ---------------------------------------------------------------------------

void KestSkelSkin::AddAttachment(int slotIndex, const std::string& attachmentName,
                                 std::unique_ptr<KestSkelAttachment> attachment)
{
    // A slot index and name pair stays unique. Adding it again replaces the entry and destroys the
    // old attachment, so no slot may still point to that one.
    for (Entry& entry : entries)
    {
        if (entry.slotIndex == slotIndex && entry.name == attachmentName)
        {
            entry.attachment = std::move(attachment);
            return;
        }
    }
    entries.push_back(Entry{slotIndex, attachmentName, std::move(attachment)});
}

// The skin keeps ownership of the result, which is valid until the entry is replaced or the skin
// destroyed.
const KestSkelAttachment* KestSkelSkin::GetAttachment(int slotIndex, const char* attachmentName) const
{
    if (!attachmentName)
        return nullptr;
    for (const Entry& entry : entries)
    {
        if (entry.slotIndex == slotIndex && entry.name == attachmentName)
            return entry.attachment.get();
    }
    return nullptr;
}

namespace
{
template <typename T>
int FindIndexByName(const std::vector<T>& items, const char* name)
{
    // Comparing a std::string with a null pointer is undefined, so null has to be caught before
    // the loop.
    if (!name)
        return -1;
    // With duplicate names the lowest index wins.
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

template <typename T>
T* FindOwnedByName(const std::vector<std::unique_ptr<T>>& items, const char* name)
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<T>& item : items)
    {
        // Empty owners are skipped, so a null entry in the list does no harm.
        if (item && item->name == name)
            return item.get();
    }
    return nullptr;
}
}  // namespace

int KestSkelData::FindBoneIndex(const char* name) const
{
    return FindIndexByName(bones, name);
}

int KestSkelData::FindSlotIndex(const char* name) const
{
    return FindIndexByName(slots, name);
}

int KestSkelData::FindIkConstraintIndex(const char* name) const
{
    return FindIndexByName(ikConstraints, name);
}

const KestSkelBoneData* KestSkelData::FindBone(const char* name) const
{
    const int index = FindBoneIndex(name);
    // The pointer refers to a vector element and becomes invalid if the bones vector reallocates.
    return index < 0 ? nullptr : &bones[index];
}

const KestSkelSlotData* KestSkelData::FindSlot(const char* name) const
{
    const int index = FindSlotIndex(name);
    return index < 0 ? nullptr : &slots[index];
}

const KestSkelSkin* KestSkelData::FindSkin(const char* name) const
{
    return FindOwnedByName(skins, name);
}

const KestSkelEventData* KestSkelData::FindEvent(const char* name) const
{
    return FindOwnedByName(events, name);
}

KestSkelAnimation* KestSkelData::FindAnimation(const char* name) const
{
    return FindOwnedByName(animations, name);
}

// ---------------------------------------------------------------------------
// [SECTION] Bones and slots
// ---------------------------------------------------------------------------

void KestSkelBone::SetToSetupPose()
{
    if (!data)
        return;
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    // World transforms read rotationIK, not rotation, so it has to be reset as well or the bone
    // would keep its last solved angle.
    rotationIK = rotation;
    scaleX = data->scaleX;
    scaleY = data->scaleY;
    flipX = data->flipX;
    flipY = data->flipY;
}

// Reads the parent's world values, so the parent must be updated first. The skeleton's flips enter
// only at bones without a parent, and the rest receive them through the parent chain.
void KestSkelBone::UpdateWorldTransform()
{
    const bool yDown = g_bBoneYDown;
    if (parent)
    {
        worldX = x * parent->m00 + y * parent->m01 + parent->worldX;
        worldY = x * parent->m10 + y * parent->m11 + parent->worldY;
        // Turning off inherited scale affects only this bone's own axes. Its position above still
        // went through the parent's scaled matrix.
        if (!data || data->inheritScale)
        {
            worldScaleX = parent->worldScaleX * scaleX;
            worldScaleY = parent->worldScaleY * scaleY;
        }
        else
        {
            worldScaleX = scaleX;
            worldScaleY = scaleY;
        }
        worldRotation = (!data || data->inheritRotation) ? parent->worldRotation + rotationIK : rotationIK;
        // Inequality acts as exclusive or, so a flipped bone under a flipped parent is unflipped
        // again.
        worldFlipX = parent->worldFlipX != flipX;
        worldFlipY = parent->worldFlipY != flipY;
    }
    else
    {
        const bool skeletonFlipX = skeleton && skeleton->flipX;
        const bool skeletonFlipY = skeleton && skeleton->flipY;
        worldX = skeletonFlipX ? -x : x;
        // A vertical flip and a downward y axis cancel out, leaving y as it is.
        worldY = (skeletonFlipY != yDown) ? -y : y;
        worldScaleX = scaleX;
        worldScaleY = scaleY;
        worldRotation = rotationIK;
        worldFlipX = skeletonFlipX != flipX;
        worldFlipY = skeletonFlipY != flipY;
    }
    const float radians = worldRotation * kDegRad;
    const float cosine = cosf(radians), sine = sinf(radians);
    // Mirroring negates a whole matrix row after rotation and scale are applied. worldRotation
    // itself stays unmirrored, which is why the IK code has to undo the mirror before it compares
    // angles.
    if (worldFlipX)
    {
        m00 = -cosine * worldScaleX;
        m01 = sine * worldScaleY;
    }
    else
    {
        m00 = cosine * worldScaleX;
        m01 = -sine * worldScaleY;
    }
    // The y direction is mixed in here and not stored in worldFlipY. If it were stored, children
    // would inherit it and then apply it a second time.
    if (worldFlipY != yDown)
    {
        m10 = -sine * worldScaleX;
        m11 = -cosine * worldScaleY;
    }
    else
    {
        m10 = sine * worldScaleX;
        m11 = cosine * worldScaleY;
    }
}

// Inverts the bone matrix. Input positions must leave out the skeleton's x and y, as worldX and
// worldY do. With 90 degrees and scale 2 (m01 -2, m10 2, the others 0), det is 4 and a delta of
// (0, 4) gives local (2, 0).
void KestSkelBone::WorldToLocal(float worldPosX, float worldPosY, float* localX, float* localY) const
{
    const float dx = worldPosX - worldX, dy = worldPosY - worldY;
    const float det = m00 * m11 - m01 * m10;
    float lx = 0, ly = 0;
    // A zero scale flattens the matrix so that it has no inverse. The result is then (0, 0) and
    // not a division by almost zero.
    if (fabsf(det) > 1e-12f)
    {
        lx = (m11 * dx - m01 * dy) / det;
        ly = (m00 * dy - m10 * dx) / det;
    }
    if (localX)
        *localX = lx;
    if (localY)
        *localY = ly;
}

void KestSkelBone::LocalToWorld(float localX, float localY, float* worldPosX, float* worldPosY) const
{
    // Either output may be null when only one coordinate is wanted.
    if (worldPosX)
        *worldPosX = localX * m00 + localY * m01 + worldX;
    if (worldPosY)
        *worldPosY = localX * m10 + localY * m11 + worldY;
}

void KestSkelSlot::SetAttachment(const KestSkelAttachment* newAttachment)
{
    attachment = newAttachment;
    // The time is stamped even when the same attachment is set again, so GetAttachmentTime()
    // restarts on each call.
    attachmentTime = skeleton ? skeleton->time : 0;
}

float KestSkelSlot::GetAttachmentTime() const
{
    return (skeleton ? skeleton->time : 0) - attachmentTime;
}

void KestSkelSlot::SetToSetupPose()
{
    if (!data)
        return;
    r = data->r;
    g = data->g;
    b = data->b;
    a = data->a;
    const KestSkelAttachment* setup = nullptr;
    if (skeleton && !data->attachmentName.empty() && !skeleton->slots.empty())
    {
        // The index comes from the slot's address, so this must run on an element of the
        // skeleton's slots vector and not on a copy of one.
        const int index = static_cast<int>(this - skeleton->slots.data());
        setup = skeleton->GetAttachment(index, data->attachmentName.c_str());
    }
    // A setup name that is empty or not found clears the slot.
    SetAttachment(setup);
}

// ---------------------------------------------------------------------------
// [SECTION] IK constraints
// ---------------------------------------------------------------------------

namespace
{
/// The mirroring a bone's world matrix carries (its matrix is mirror * rotation * scale).
void BoneMirror(const KestSkelBone& bone, float* mirrorX, float* mirrorY)
{
    *mirrorX = bone.worldFlipX ? -1.0f : 1.0f;
    *mirrorY = (bone.worldFlipY != g_bBoneYDown) ? -1.0f : 1.0f;
}

/// World rotation of the bone's parent as it affects the bone (0 when not inherited).
float InheritedRotation(const KestSkelBone& bone)
{
    // Must follow the same rule as the worldRotation line in UpdateWorldTransform(), or solved
    // local angles would not reproduce the intended world angles.
    return (bone.parent && (!bone.data || bone.data->inheritRotation)) ? bone.parent->worldRotation : 0.0f;
}
}  // namespace

// Needs current world transforms for the target and the bones. It writes only rotationIK, so the
// affected bones have to be updated afterwards for the result to show.
void KestSkelIkConstraint::Apply()
{
    if (!target)
        return;
    if (bones.size() == 1 && bones[0])
        Apply1(*bones[0], target->worldX, target->worldY, mix);
    else if (bones.size() == 2 && bones[0] && bones[1])
        Apply2(*bones[0], *bones[1], target->worldX, target->worldY, bendDirection, mix);
}

void KestSkelIkConstraint::Apply1(KestSkelBone& bone, float targetX, float targetY, float alpha)
{
    // Work in the bone's unmirrored frame, where its x axis points along its world rotation.
    float mirrorX, mirrorY;
    BoneMirror(bone, &mirrorX, &mirrorY);
    // Multiplying by the mirror signs undoes them, as each sign is its own inverse.
    const float dx = (targetX - bone.worldX) * mirrorX, dy = (targetY - bone.worldY) * mirrorY;
    // A target exactly on the bone gives no direction. atan2f would return 0 and snap the bone to
    // that angle, so it keeps its unsolved rotation.
    if (dx == 0 && dy == 0)
    {
        bone.rotationIK = bone.rotation;
        return;
    }
    const float worldRotation = atan2f(dy, dx) * kRadDeg;
    const float local = worldRotation - InheritedRotation(bone);
    // Wrapping makes the blend take the shorter way round. From 170 to -170 the raw difference is
    // -340, which wraps to 20, so an alpha of 0.5 gives 180 and not 0.
    bone.rotationIK = bone.rotation + WrapDegrees(local - bone.rotation) * alpha;
}

// Solves a two-link chain whose first link runs from the parent's origin to the child's origin,
// and whose second is the child's own length. The child need not hang directly on the parent.
void KestSkelIkConstraint::Apply2(KestSkelBone& parent, KestSkelBone& child, float targetX, float targetY,
                                  int bendDirection, float alpha)
{
    if (alpha == 0)
    {
        child.rotationIK = child.rotation;
        parent.rotationIK = parent.rotation;
        return;
    }
    float mirrorX, mirrorY;
    BoneMirror(parent, &mirrorX, &mirrorY);
    // Target relative to the parent bone, in the parent's unmirrored frame.
    const float tx = (targetX - parent.worldX) * mirrorX, ty = (targetY - parent.worldY) * mirrorY;

    // Child's position on the parent (through any bones in between), scaled as the
    // parent's world scale scales it: the first link of the chain.
    float childLocalX = child.x, childLocalY = child.y;
    if (child.parent != &parent && child.parent)
    {
        float wx, wy;
        // The detour through world space uses the current pose of the bones in between, so these
        // are treated as rigid while solving.
        child.parent->LocalToWorld(child.x, child.y, &wx, &wy);
        parent.WorldToLocal(wx, wy, &childLocalX, &childLocalY);
    }
    const float cx = childLocalX * parent.worldScaleX, cy = childLocalY * parent.worldScaleY;
    // The first link need not lie along the parent's x axis. A child at (3, 4) gives a length of 5
    // and an offset of about 53.13 degrees, which is taken off again when the parent's rotation is
    // derived.
    const float offset = atan2f(cy, cx);
    const float len1 = sqrtf(cx * cx + cy * cy);
    const float len2 = (child.data ? child.data->length : 0) * child.worldScaleX;
    const float targetAngle = atan2f(ty, tx);

    float parentWorld;  // new world rotation of the parent, degrees
    float childWorld;   // new world rotation of the child, degrees
    if (len1 < 1e-4f)
    {
        // The child sits on the parent's origin: only the child can aim.
        parentWorld = parent.worldRotation;
        childWorld = targetAngle * kRadDeg;
    }
    else if (fabsf(len2) < 1e-4f)
    {
        // A child without length: bring the child's origin onto the line to the target.
        parentWorld = (targetAngle - offset) * kRadDeg;
        childWorld = child.worldRotation + (parentWorld - parent.worldRotation);
    }
    else
    {
        // Law of cosines for the bend between the links, where 0 degrees means straight. Links of
        // 3 and 4 with a target 5 away give (25 - 9 - 16) / 24 = 0, a bend of 90 degrees.
        float cosine = (tx * tx + ty * ty - len1 * len1 - len2 * len2) / (2 * len1 * len2);
        // A target out of reach gives a value above 1 and the chain stretches straight, and one
        // too close gives a value below -1 and it folds back. Without the clamp acosf would return
        // NaN.
        cosine = cosine < -1 ? -1 : (cosine > 1 ? 1 : cosine);
        const float childAngle = acosf(cosine) * (bendDirection < 0 ? -1.0f : 1.0f);
        // The chain's tip as seen along the first link. In the example it is (3, 4), so the first
        // link turns back about 53.13 degrees from the target direction and the tip lands on the
        // target.
        const float adjacent = len1 + len2 * cosine, opposite = len2 * sinf(childAngle);
        const float firstLink = targetAngle - atan2f(opposite, adjacent);
        parentWorld = (firstLink - offset) * kRadDeg;
        childWorld = (firstLink + childAngle) * kRadDeg;
    }

    // worldRotation still holds the pose from before solving, and the difference to the new value
    // tells how far everything below the parent turns.
    const float oldParentWorld = parent.worldRotation;
    const float parentLocal = parentWorld - InheritedRotation(parent);
    parent.rotationIK = parent.rotation + WrapDegrees(parentLocal - parent.rotation) * alpha;
    // Uses the blended rotation, not the goal, so at a partial alpha the child is solved against
    // where the parent really ends up.
    const float newParentWorld = parent.rotationIK + InheritedRotation(parent);

    // The child's parent turns with the parent (it is the parent or hangs below it).
    float childInherited = 0;
    if (child.parent && (!child.data || child.data->inheritRotation))
        childInherited = child.parent->worldRotation + (newParentWorld - oldParentWorld);
    // If the child's parent stood at 30 and the first bone turns from 30 to 50, the inherited
    // angle is 50, and a child goal of 80 becomes a local 30.
    const float childLocal = childWorld - childInherited;
    child.rotationIK = child.rotation + WrapDegrees(childLocal - child.rotation) * alpha;
}

// ---------------------------------------------------------------------------
// [SECTION] Skeleton
// ---------------------------------------------------------------------------

KestSkelSkeleton* KestSkelSkeleton::Create(const KestSkelData* skeletonData)
{
    // The caller owns the new skeleton and must keep the data alive as long as it is used.
    if (!skeletonData)
    {
        KestLog(3, "Skeleton: no skeleton data to create a skeleton from");
        return nullptr;
    }
    return new KestSkelSkeleton(skeletonData);
}

KestSkelSkeleton::KestSkelSkeleton(const KestSkelData* skeletonData) : data(skeletonData)
{
    if (!data)
        return;
    const int boneCount = static_cast<int>(data->bones.size());
    // The vector gets its final size before any addresses are taken. Parent links, slots and
    // constraints point at its elements, so it must not be resized later.
    bones.resize(boneCount);
    for (int i = 0; i < boneCount; ++i)
    {
        KestSkelBone& bone = bones[i];
        bone.data = &data->bones[i];
        // Bones and slots keep the skeleton's address, so a copied or moved skeleton would still
        // be referred to at its old place.
        bone.skeleton = this;
        const int parent = bone.data->parent;
        // Parents come first; anything else (data built in code) is treated as a root.
        if (parent >= 0 && parent < i)
            bone.parent = &bones[parent];
        else if (parent != -1)
            KestLog(3, "Skeleton: bone \"%s\" has an invalid parent %d", bone.data->name.c_str(), parent);
    }

    const int slotCount = static_cast<int>(data->slots.size());
    slots.resize(slotCount);
    drawOrder.resize(slotCount);
    for (int i = 0; i < slotCount; ++i)
    {
        KestSkelSlot& slot = slots[i];
        slot.data = &data->slots[i];
        slot.skeleton = this;
        const int boneIndex = slot.data->boneIndex;
        if (boneIndex >= 0 && boneIndex < boneCount)
            slot.bone = &bones[boneIndex];
        else
        {
            KestLog(3, "Skeleton: slot \"%s\" has an invalid bone %d", slot.data->name.c_str(), boneIndex);
            // Falling back to the first bone means that a slot has no bone only when the skeleton
            // has none at all.
            slot.bone = boneCount > 0 ? &bones[0] : nullptr;
        }
        drawOrder[i] = &slot;
    }

    const int ikCount = static_cast<int>(data->ikConstraints.size());
    ikConstraints.resize(ikCount);
    // Runs parallel to ikConstraints: entry i lists the bones to update again after constraint i.
    m_IkUpdateBones.resize(ikCount);
    for (int i = 0; i < ikCount; ++i)
    {
        const KestSkelIkConstraintData& ikData = data->ikConstraints[i];
        KestSkelIkConstraint& ik = ikConstraints[i];
        ik.data = &ikData;
        ik.mix = ikData.mix;
        ik.bendDirection = ikData.bendDirection;
        bool valid = (ikData.bones.size() == 1 || ikData.bones.size() == 2) && ikData.target >= 0 &&
                     ikData.target < boneCount;
        for (int boneIndex : ikData.bones)
            valid = valid && boneIndex >= 0 && boneIndex < boneCount;
        if (!valid)
        {
            KestLog(3, "Skeleton: IK constraint \"%s\" has invalid bones", ikData.name.c_str());
            // The skipped constraint stays in the array without a target, which the world update
            // checks for. Removing it would break the match with the indices in the data.
            continue;
        }
        for (int boneIndex : ikData.bones)
            ik.bones.push_back(&bones[boneIndex]);
        ik.target = &bones[ikData.target];
        // Bones posed by this constraint: its first bone and everything below it.
        const KestSkelBone* top = ik.bones[0];
        // Ascending order keeps parents ahead of children in the list. With a chain 0, 1, 2 and a
        // bone 3 under 0, a constraint starting at bone 1 lists 1 and 2.
        for (int b = 0; b < boneCount; ++b)
        {
            // The walk always ends, because an accepted parent has a lower index than its child.
            for (const KestSkelBone* walk = &bones[b]; walk; walk = walk->parent)
            {
                if (walk == top)
                {
                    m_IkUpdateBones[i].push_back(b);
                    break;
                }
            }
        }
    }
    // Has to come last, since slots look up their attachments through the skeleton pointers set
    // above. World transforms are not computed here.
    SetToSetupPose();
}

KestSkelSkeleton::~KestSkelSkeleton() = default;

void KestSkelSkeleton::UpdateWorldTransform()
{
    // Clears the previous solve, so constraints start from the unsolved pose on each update and do
    // not build on their own earlier results.
    for (KestSkelBone& bone : bones)
        bone.rotationIK = bone.rotation;
    // One forward pass is enough, because the constructor accepts only parents with a lower index.
    for (KestSkelBone& bone : bones)
        bone.UpdateWorldTransform();
    // Each constraint sees the world pose left by those before it.
    for (size_t i = 0; i < ikConstraints.size(); ++i)
    {
        if (!ikConstraints[i].target)
            continue;
        ikConstraints[i].Apply();
        // Only the bones below the constraint's first bone are recomputed, but this must happen
        // before the next constraint, whose target may be among them.
        for (int boneIndex : m_IkUpdateBones[i])
            bones[boneIndex].UpdateWorldTransform();
    }
}

void KestSkelSkeleton::SetToSetupPose()
{
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void KestSkelSkeleton::SetBonesToSetupPose()
{
    for (KestSkelBone& bone : bones)
        bone.SetToSetupPose();
    for (KestSkelIkConstraint& ik : ikConstraints)
    {
        if (!ik.data)
            continue;
        // Mix and bend direction belong to the pose too, so changes made to them since creation
        // are undone along with the bones.
        ik.mix = ik.data->mix;
        ik.bendDirection = ik.data->bendDirection;
    }
}

void KestSkelSkeleton::SetSlotsToSetupPose()
{
    // Restores the draw order to slot order. drawOrder has to keep the size it got in the
    // constructor.
    for (size_t i = 0; i < slots.size(); ++i)
        drawOrder[i] = &slots[i];
    for (KestSkelSlot& slot : slots)
        slot.SetToSetupPose();
}

KestSkelBone* KestSkelSkeleton::GetRootBone()
{
    return bones.empty() ? nullptr : &bones[0];
}

int KestSkelSkeleton::FindBoneIndex(const char* name) const
{
    return data ? data->FindBoneIndex(name) : -1;
}

KestSkelBone* KestSkelSkeleton::FindBone(const char* name)
{
    const int index = FindBoneIndex(name);
    return index < 0 ? nullptr : &bones[index];
}

int KestSkelSkeleton::FindSlotIndex(const char* name) const
{
    return data ? data->FindSlotIndex(name) : -1;
}

KestSkelSlot* KestSkelSkeleton::FindSlot(const char* name)
{
    const int index = FindSlotIndex(name);
    return index < 0 ? nullptr : &slots[index];
}

KestSkelIkConstraint* KestSkelSkeleton::FindIkConstraint(const char* name)
{
    const int index = data ? data->FindIkConstraintIndex(name) : -1;
    return index < 0 ? nullptr : &ikConstraints[index];
}

// Changes the attachments on display only where the new skin has a counterpart. The caller keeps
// ownership, and the skin must stay alive while it is set. Passing null changes later look-ups but
// leaves the slots showing what they had.
void KestSkelSkeleton::SetSkin(const KestSkelSkin* newSkin)
{
    if (newSkin)
    {
        if (skin)
        {
            for (const KestSkelSkin::Entry& entry : skin->entries)
            {
                if (entry.slotIndex < 0 || entry.slotIndex >= static_cast<int>(slots.size()))
                    continue;
                KestSkelSlot& slot = slots[entry.slotIndex];
                // A slot is switched only if it shows this very attachment of the old skin. Slots
                // that were cleared or given something else keep their state.
                if (slot.attachment != entry.attachment.get())
                    continue;
                const KestSkelAttachment* replacement = newSkin->GetAttachment(entry.slotIndex, entry.name.c_str());
                // If the new skin lacks the name, the slot goes on showing the old skin's
                // attachment.
                if (replacement)
                    slot.SetAttachment(replacement);
            }
        }
        else
        {
            // With no earlier skin to compare against, the setup names decide, and this replaces
            // whatever those slots currently show if the new skin has the name.
            for (size_t i = 0; i < slots.size(); ++i)
            {
                KestSkelSlot& slot = slots[i];
                if (!slot.data || slot.data->attachmentName.empty())
                    continue;
                const KestSkelAttachment* attachment =
                    newSkin->GetAttachment(static_cast<int>(i), slot.data->attachmentName.c_str());
                if (attachment)
                    slot.SetAttachment(attachment);
            }
        }
    }
    skin = newSkin;
}

bool KestSkelSkeleton::SetSkinByName(const char* name)
{
    // An empty name is a valid request to remove the skin, while an unknown one fails and leaves
    // the current skin in place.
    if (!name || !*name)
    {
        SetSkin(nullptr);
        return true;
    }
    const KestSkelSkin* found = data ? data->FindSkin(name) : nullptr;
    if (!found)
    {
        KestLog(3, "Skeleton: unknown skin \"%s\"", name);
        return false;
    }
    SetSkin(found);
    return true;
}

const KestSkelAttachment* KestSkelSkeleton::GetAttachment(int slotIndex, const char* attachmentName) const
{
    if (!attachmentName || !*attachmentName || slotIndex < 0 || slotIndex >= static_cast<int>(slots.size()))
        return nullptr;
    // The current skin takes precedence, and the default skin fills in the names it lacks.
    if (skin)
    {
        const KestSkelAttachment* found = skin->GetAttachment(slotIndex, attachmentName);
        if (found)
            return found;
    }
    if (data && data->defaultSkin)
        return data->defaultSkin->GetAttachment(slotIndex, attachmentName);
    return nullptr;
}

const KestSkelAttachment* KestSkelSkeleton::GetAttachment(const char* slotName, const char* attachmentName) const
{
    // An unknown slot name yields -1, which the range check in the other overload turns into null.
    return GetAttachment(FindSlotIndex(slotName), attachmentName);
}

bool KestSkelSkeleton::SetAttachment(const char* slotName, const char* attachmentName)
{
    const int index = FindSlotIndex(slotName);
    if (index < 0)
    {
        KestLog(3, "Skeleton: unknown slot \"%s\"", slotName ? slotName : "(null)");
        return false;
    }
    // An empty attachment name deliberately clears the slot and succeeds. An unknown one fails and
    // leaves the slot unchanged.
    if (!attachmentName || !*attachmentName)
    {
        slots[index].SetAttachment(nullptr);
        return true;
    }
    const KestSkelAttachment* attachment = GetAttachment(index, attachmentName);
    if (!attachment)
    {
        KestLog(3, "Skeleton: slot \"%s\" has no attachment \"%s\"", slotName, attachmentName);
        return false;
    }
    slots[index].SetAttachment(attachment);
    return true;
}

// ---------------------------------------------------------------------------
// [SECTION] Bounds
// ---------------------------------------------------------------------------

void KestSkelBounds::Update(const KestSkelSkeleton& skeleton, bool updateAabb)
{
    // Only the first count entries are current. The arrays never shrink, so polygon buffers are
    // reused between updates and entries beyond count are left over from earlier ones.
    count = 0;
    for (const KestSkelSlot& slot : skeleton.slots)
    {
        const KestSkelAttachment* attachment = slot.attachment;
        if (!attachment || attachment->kind != KestSkelAttachmentKind::BoundingBox || !slot.bone)
            continue;
        if (static_cast<int>(polygons.size()) <= count)
        {
            polygons.emplace_back();
            boundingBoxes.push_back(nullptr);
        }
        boundingBoxes[count] = attachment;
        std::vector<float>& polygon = polygons[count];
        polygon.resize(attachment->WorldVerticesLength());
        if (!polygon.empty())
            attachment->ComputeBoundingBoxWorldVertices(*slot.bone, polygon.data());
        ++count;
    }
    // The box then keeps the values of an earlier update, even though the polygons are new.
    if (!updateAabb)
        return;
    // Start from the extremes of the float range so all-negative polygons keep their maximum.
    float lowX = FLT_MAX, lowY = FLT_MAX, highX = -FLT_MAX, highY = -FLT_MAX;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        const std::vector<float>& polygon = polygons[i];
        for (size_t k = 0; k + 1 < polygon.size(); k += 2)
        {
            lowX = fminf(lowX, polygon[k]);
            lowY = fminf(lowY, polygon[k + 1]);
            highX = fmaxf(highX, polygon[k]);
            highY = fmaxf(highY, polygon[k + 1]);
            any = true;
        }
    }
    // Without any points the box collapses to the origin instead of keeping the inverted extremes,
    // so AabbContainsPoint() still accepts the point (0, 0).
    if (!any)
        lowX = lowY = highX = highY = 0;
    minX = lowX;
    minY = lowY;
    maxX = highX;
    maxY = highY;
}

bool KestSkelBounds::AabbContainsPoint(float px, float py) const
{
    // Edges count as inside. The answer is only as recent as the last Update() that had updateAabb
    // set.
    return px >= minX && px <= maxX && py >= minY && py <= maxY;
}

// Counts how many edges lie to the left of the point at its height, and an odd number means
// inside. Where polygons overlap, the first in slot order is returned.
const KestSkelAttachment* KestSkelBounds::ContainsPoint(float px, float py) const
{
    for (int i = 0; i < count; ++i)
    {
        const std::vector<float>& polygon = polygons[i];
        const int n = static_cast<int>(polygon.size() / 2);
        bool inside = false;
        // b trails a by one and starts at the last point, which closes the polygon. With no points
        // the loop does not run.
        for (int a = 0, b = n - 1; a < n; b = a++)
        {
            const float ax = polygon[2 * a], ay = polygon[2 * a + 1];
            const float bx = polygon[2 * b], by = polygon[2 * b + 1];
            // One end must be strictly below and the other at or above py, so a corner shared by
            // two edges is not counted twice. Horizontal edges never pass, which keeps by - ay
            // from being zero in the division.
            if ((ay < py && by >= py) || (by < py && ay >= py))
            {
                // For a square from 0 to 10 and the point (5, 5), the left edge crosses at 0 and
                // toggles, the right one at 10 does not, so the point is inside.
                if (ax + (py - ay) / (by - ay) * (bx - ax) < px)
                    inside = !inside;
            }
        }
        if (inside)
            return boundingBoxes[i];
    }
    return nullptr;
}
