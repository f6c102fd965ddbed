/*
 * Keeps a tree of nodes with local state and works out world matrix, visibility, opacity and
 * bounds only when they are asked for. Setters write local values and set dirty flags down the
 * subtree; the next query recomputes, bringing dirty ancestors up to date first, so a change made
 * past the setters must be marked too. Saving and loading share one property walk, and a copy is
 * that walk written to a memory block and read back. The restore functions must therefore
 * reproduce what that walk carries plus what the constructor sets. Draw priority is not lazy: it
 * changes only when a sort or depth call pushes it.
 */
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include "KestEngine/Base/File/KestMemoryFileSystem.h"  // Copy's in-memory file
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"  // StopSpriteAnimationsRecursive
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"  // Copy and LoadXml

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

namespace
{
// Serves both as the limit of unbounded float properties and as the start value of min/max
// searches, where any real coordinate replaces it.
const float kLargestFloat = 3.4028235e38f;

// Counts UpdateWorld runs across the whole tree since the last reset. Relaxed ordering is enough
// because no other data is published through the counter.
std::atomic<uint32_t> s_WorldUpdates{0};

// The set lives inside a function so that it is constructed on first use; registration from
// another file's static initialiser then works whatever the initialisation order.
std::set<TypeId>& SceneNodeTypes()
{
    static std::set<TypeId> s_Types;
    return s_Types;
}

const TypeId kStateId("stat");
const TypeId kSideXId("sidx");
const TypeId kSideYId("sidy");
const TypeId kSideZId("sidz");
const TypeId kUpXId("upvx");
const TypeId kUpYId("upvy");
const TypeId kUpZId("upvz");
const TypeId kDirXId("dirx");
const TypeId kDirYId("diry");
const TypeId kDirZId("dirz");
const TypeId kPosXId("posx");
const TypeId kPosYId("posy");
const TypeId kPosZId("posz");
const TypeId kOffXId("offx");
const TypeId kOffYId("offy");
const TypeId kOffZId("offz");
const TypeId kScaleXId("sclx");
const TypeId kScaleYId("scly");
const TypeId kScaleZId("sclz");
const TypeId kVisibilityId("visi");
const TypeId kOpacityId("opac");
const TypeId kMinXId("minx");
const TypeId kMinYId("miny");
const TypeId kMinZId("minz");
const TypeId kMaxXId("maxx");
const TypeId kMaxYId("maxy");
const TypeId kMaxZId("maxz");
const TypeId kNumChildrenId("numc");

/// p.x*row0 + p.y*row1 + p.z*row2 + row3, without division by w.
void TransformByRows(float out[3], const Matrix4& m, float x, float y, float z)
{
    for (int i = 0; i < 3; ++i)
        out[i] = x * m.m[i] + y * m.m[4 + i] + z * m.m[8 + i] + m.m[12 + i];
}

/// An int from a float, truncated toward zero and held inside the int range (NaN gives 0).
int32_t ClampedTruncate(float value)
{
    // NaN is the one value unequal to itself. It must be caught first, since it would fail both
    // range tests below and reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // 2147483520 is the largest float below 2^31; the next one, 2147483648, no longer fits an
    // int32_t and casting it would be undefined.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

/// The draw-order priority of a render node at a world depth: nearer (larger z) draws earlier.
int32_t SortPriorityForDepth(float z)
{
    // Computed in 64 bits because the result can leave the int range: a depth of 250.7 gives
    // 100000 - 250 = 99750, but a depth of -2147483648 gives 2147583648, which is held at
    // INT32_MAX.
    return ClampToInt32(int64_t(100000) - int64_t(ClampedTruncate(z)));
}
} // namespace

// ---------------------------------------------------------------------------
// Construction and registration
// ---------------------------------------------------------------------------

KestSceneNode::KestSceneNode()
    : m_BoundsRadius(0.0f),
      m_Opacity(1.0f),
      m_WorldOpacity(1.0f),
      m_State(kSceneNodeStopped),
      m_bVisibility(true),
      m_bWorldVisible(true),
      m_bWorldDirty(true),
      m_bBoundsDirty(true)
{
    // An empty box at the origin and unit scale. Both dirty flags start set, so the cached world
    // values are never served before a first computation.
    for (int i = 0; i < 3; ++i)
    {
        m_BoundsMin[i] = 0.0f;
        m_BoundsMax[i] = 0.0f;
        m_BoundsCentre[i] = 0.0f;
        m_Scale[i] = 1.0f;
        m_Offset[i] = 0.0f;
    }
    m_Offset[3] = 1.0f;
    for (int i = 0; i < 6; ++i)
        m_WorldBounds[i] = 0.0f;
}

KestSceneNode::~KestSceneNode()
{
    // The children go first, then the parent link, which is released with the same weak kind
    // SetParent assigned it with.
    m_Children.ClearForDestruction();
    m_Parent.Unlink(kRefWeak);
}

bool KestSceneNode::RegisterType()
{
    return RegisterSceneNodeType<KestSceneNode>();
}

void AddSceneNodeType(const TypeId& id)
{
    SceneNodeTypes().insert(id);
}

// True only for types passed to AddSceneNodeType; the lookup goes by exact id and knows nothing of
// inheritance.
bool IsSceneNodeType(const TypeId& id)
{
    const std::set<TypeId>& types = SceneNodeTypes();
    return types.find(id) != types.end();
}

// The cast is unchecked and rests on the registry: only classes derived from KestSceneNode may be
// registered, and a derived class that was not registered gives null here.
KestSceneNode* AsSceneNode(KestNode* node)
{
    if (!node || !IsSceneNodeType(*node->GetType()))
        return nullptr;
    return static_cast<KestSceneNode*>(node);
}

uint32_t KestSceneNode::GetWorldUpdateCount()
{
    return s_WorldUpdates.load(std::memory_order_relaxed);
}

void KestSceneNode::ResetWorldUpdateCount()
{
    s_WorldUpdates.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Messages and run state
// ---------------------------------------------------------------------------

int KestSceneNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message)
        return 0;
    switch (message->code)
    {
    case KestFourCC('h', 'i', 'd', 'e'):
        // Descendants cache their world visibility, so a change has to dirty the whole subtree;
        // repeating the message skips that walk.
        if (m_bVisibility)
        {
            MarkTransformDirty();
            m_bVisibility = false;
        }
        return 1;
    case KestFourCC('s', 'h', 'o', 'w'):
        if (!m_bVisibility)
        {
            MarkTransformDirty();
            m_bVisibility = true;
        }
        return 1;
    // Changes no local state, only forces the subtree to be recomputed, for instance after a write
    // through a pointer from GetVectorProperty.
    case KestFourCC('r', 'e', 'f', 'r'):
        MarkTransformDirty();
        return 1;
    case KestFourCC('k', 'i', 'l', 'l'):
        // Derived classes act on it; the scene node only acknowledges.
        return 1;
    default:
        return 0;
    }
}

// Only passes the call down; the node's own state, such as its run state and transform, is left as
// it is.
void KestSceneNode::Reset()
{
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->Reset();
}

// Shared walk behind Play, Pause and Stop. The children are switched before this node's own state
// changes, and a child that ShouldPropagateState refuses is skipped together with its whole
// subtree, because the walk goes down only through the operation called on the child.
void KestSceneNode::PropagateState(int newState, void (KestSceneNode::*operation)())
{
    {
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        {
            KestSceneNode* child = it.Get();
            if (ShouldPropagateState(child, newState))
                (child->*operation)();
        }
    }
    m_State = newState;
}

void KestSceneNode::Play()
{
    PropagateState(kSceneNodePlaying, &KestSceneNode::Play);
}

void KestSceneNode::Pause()
{
    PropagateState(kSceneNodePaused, &KestSceneNode::Pause);
}

void KestSceneNode::Stop()
{
    PropagateState(kSceneNodeStopped, &KestSceneNode::Stop);
}

bool KestSceneNode::ShouldPropagateState(KestSceneNode* child, int newState)
{
    (void)child;
    (void)newState;
    return true;
}

// ---------------------------------------------------------------------------
// Tree
// ---------------------------------------------------------------------------

bool KestSceneNode::CanAddChild(KestSceneNode* child)
{
    (void)child;
    return true;
}

// Only appends to the list and does not set the child's parent link. Hang nodes through SetParent,
// which keeps both sides in step.
bool KestSceneNode::AddChild(KestSceneNode* child)
{
    m_Children.PushBack(child);
    return true;
}

// Moves the node to the end of the new parent's children, or takes it off the tree when the new
// parent is null or refuses it. In that last case the old parent has already let go, so a node
// nobody else holds is destroyed when this returns.
void KestSceneNode::SetParent(KestSceneNode* newParent)
{
    KestSceneNode* oldParent = GetParent();
    // Setting the same parent again is a no-op, so the node also keeps its place among its
    // siblings.
    if (newParent == oldParent)
        return;
    // A node under itself would make every walk up or down the tree endless.
    for (KestSceneNode* up = newParent; up; up = up->GetParent())
    {
        if (up == this)
        {
            LogError("ERROR: A scene node cannot become a child of itself or of its own descendant!");
            return;
        }
    }

    // Leaving the old parent must not destroy the node on the way.
    RefHolder keep;
    // Holds the node between its removal from one list and its insertion in the next, and while
    // its members are still written below.
    keep.Assign(this, kRefStrong);
    if (oldParent && oldParent->m_Children.Remove(this))
        MarkTransformDirty();
    if (newParent && newParent->CanAddChild(this) && newParent->AddChild(this))
    {
        // The link upward is weak so that parent and child do not keep each other alive.
        m_Parent.Assign(newParent, kRefWeak);
        MarkTransformDirty();
    }
    else
    {
        m_Parent.Unlink(kRefWeak);
        if (oldParent)
            MarkTransformDirty();
    }
    // Must stay the last step: this may drop the final reference, after which no member may be
    // touched.
    keep.Unlink(kRefStrong);
}

void KestSceneNode::RemoveAllChildren()
{
    m_Children.Clear();
}

// Walks the list, so the cost grows with the number of children; don't call it as a loop
// condition.
int KestSceneNode::GetChildCount()
{
    KestScopedLock lock(m_Children.GetLock());
    int count = 0;
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        ++count;
    return count;
}

// Null for a negative index or one past the end. Each call walks from the first child, and the
// pointer is returned unheld after the lock is gone.
KestSceneNode* KestSceneNode::GetChild(int index)
{
    KestScopedLock lock(m_Children.GetLock());
    int i = 0;
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next(), ++i)
    {
        if (i == index)
            return it.Get();
    }
    return nullptr;
}

// Tests the direct children before going deeper, so a direct child wins over a deeper node of the
// same name even if that one sits under an earlier sibling. It descends only when recursive is
// exactly 1, and a default TypeId as the type accepts any class.
KestSceneNode* KestSceneNode::FindChild(const TypeId& name, int recursive, const TypeId& type)
{
    static const TypeId s_AnyType;
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        if (child->GetName() == name && (type == s_AnyType || *child->GetType() == type))
            return child;
    }
    if (recursive == 1)
    {
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        {
            if (KestSceneNode* found = it.Get()->FindChild(name, 1, s_AnyType))
                return found;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Transform
// ---------------------------------------------------------------------------

void KestSceneNode::MarkTransformDirty()
{
    m_bWorldDirty = true;
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->MarkTransformDirty();
}

// World bounds have a flag of their own because they are cached separately: fetching the world
// matrix clears the transform flag but leaves the bounds stale.
void KestSceneNode::MarkBoundsDirty()
{
    m_bBoundsDirty = true;
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->MarkBoundsDirty();
}

// The position is the fourth row of the local matrix, relative to the parent and without the
// offset.
void KestSceneNode::GetPosition(float& x, float& y, float& z) const
{
    x = m_Local.m[12];
    y = m_Local.m[13];
    z = m_Local.m[14];
}

void KestSceneNode::GetPosition(float& x, float& y) const
{
    x = m_Local.m[12];
    y = m_Local.m[13];
}

void KestSceneNode::SetPosition(const Vector3& position)
{
    SetPosition(position.x, position.y, position.z);
}

void KestSceneNode::SetPosition(float x, float y, float z)
{
    float* p = &m_Local.m[12];
    // Exact comparison on purpose: setting an unchanged position each frame then costs no walk
    // over the subtree.
    if (p[0] == x && p[1] == y && p[2] == z)
        return;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = 1.0f;
    MarkTransformDirty();
    MarkBoundsDirty();
}

// Leaves the depth in m[14] untouched, so a 2D move does not disturb the draw order.
void KestSceneNode::SetPosition(float x, float y)
{
    float* p = &m_Local.m[12];
    if (p[0] == x && p[1] == y)
        return;
    p[0] = x;
    p[1] = y;
    MarkTransformDirty();
    MarkBoundsDirty();
}

void KestSceneNode::SetPosition2D(const float xy[2])
{
    SetPosition(xy[0], xy[1]);
}

void KestSceneNode::SetScale(float scale)
{
    SetScale(scale, scale, scale);
}

// The scale is kept beside the local matrix rather than in its rows, because UpdateWorld brings
// those rows to unit length and would lose it.
void KestSceneNode::SetScale(float x, float y, float z)
{
    if (m_Scale[0] == x && m_Scale[1] == y && m_Scale[2] == z)
        return;
    m_Scale[0] = x;
    m_Scale[1] = y;
    m_Scale[2] = z;
    MarkTransformDirty();
    MarkBoundsDirty();
}

void KestSceneNode::SetScale(const Vector3& scale)
{
    SetScale(scale.x, scale.y, scale.z);
}

void KestSceneNode::SetScale(float x, float y)
{
    // Depth scale is set back to 1 rather than kept, unlike the two-value SetPosition, which
    // preserves z.
    SetScale(x, y, 1.0f);
}

// The offset is measured along the node's own rotated axes and added to the position in
// UpdateWorld.
void KestSceneNode::SetOffset(const Vector3& offset)
{
    if (m_Offset[0] == offset.x && m_Offset[1] == offset.y && m_Offset[2] == offset.z)
        return;
    m_Offset[0] = offset.x;
    m_Offset[1] = offset.y;
    m_Offset[2] = offset.z;
    m_Offset[3] = 1.0f;
    MarkTransformDirty();
    MarkBoundsDirty();
}

// Replaces the whole orientation by a turn in the xy plane, so an earlier tilt is lost while
// position and scale stay. At 90 degrees r is -pi/2, giving c = 0 and s = -1: the side row becomes
// (0, 1, 0) and the up row (-1, 0, 0).
void KestSceneNode::SetRotationDegrees(float angle)
{
    float c = 1.0f;
    float s = 0.0f;
    // Zero skips the trigonometry and gives exact identity rows.
    if (angle != 0.0f)
    {
        const float r = angle * -kDegreesToRadians;
        c = std::cos(r);
        s = std::sin(r);
    }
    float* m = m_Local.m;
    m[0] = c;
    m[1] = -s;
    m[2] = 0.0f;
    m[3] = 0.0f;
    m[4] = s;
    m[5] = c;
    m[6] = 0.0f;
    m[7] = 0.0f;
    m[8] = 0.0f;
    m[9] = 0.0f;
    m[10] = 1.0f;
    m[11] = 0.0f;
    m[15] = 1.0f;
    MarkTransformDirty();
    MarkBoundsDirty();
}

void KestSceneNode::SetLocalMatrix(const Matrix4& matrix)
{
    m_Local = matrix;
    // The scale must be taken out here, while the rows still have their given lengths; UpdateWorld
    // later normalises them and multiplies m_Scale back in, so it is applied once.
    const Vector3 scale = m_Local.GetScale();
    m_Scale[0] = scale.x;
    m_Scale[1] = scale.y;
    m_Scale[2] = scale.z;
    MarkTransformDirty();
    MarkBoundsDirty();
}

// Hands out a pointer into the live members, or null for an unknown name. Writing through it sets
// no dirty flag, so the caller has to mark the change. Names shorter than four letters are padded
// with spaces.
float* KestSceneNode::GetVectorProperty(const TypeId& id)
{
    switch (id.code)
    {
    case KestFourCC('s', 'c', 'a', 'l'):
        return m_Scale;
    case KestFourCC('u', 'p', ' ', ' '):
        return &m_Local.m[4];
    case KestFourCC('d', 'i', 'r', ' '):
        return &m_Local.m[8];
    case KestFourCC('p', 'o', 's', ' '):
        return &m_Local.m[12];
    case KestFourCC('s', 'i', 'd', 'e'):
        return &m_Local.m[0];
    case KestFourCC('o', 'f', 'f', 's'):
        return m_Offset;
    default:
        return nullptr;
    }
}

// Recomputes the cached world matrix, visibility and opacity from the local state and the parent.
// It also rewrites m_Local with normalised rows, which VisitProperties and RestoreCopiedState rely
// on.
void KestSceneNode::UpdateWorld()
{
    float* local = m_Local.m;
    for (int row = 0; row < 3; ++row)
    {
        float* r = local + row * 4;
        const float squared = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        // A zero row has no direction and stays zero instead of being divided by zero. A row (3,
        // 4, 0) has squared length 25, so it is multiplied by about 0.2 and becomes (0.6, 0.8, 0).
        if (squared > 0.0f)
        {
            const float inverse = 1.0f / FastSqrt(squared);
            for (int i = 0; i < 4; ++i)
                r[i] *= inverse;
        }
    }
    s_WorldUpdates.fetch_add(1, std::memory_order_relaxed);

    float* world = m_World.m;
    for (int row = 0; row < 3; ++row)
    {
        for (int i = 0; i < 4; ++i)
            world[row * 4 + i] = local[row * 4 + i] * m_Scale[row];
    }
    // The offset runs along the unscaled rows, so the node's own scale does not stretch it:
    // position 5, offset 10 and scale 2 along an unrotated x give 15, not 25.
    for (int i = 0; i < 4; ++i)
        world[12 + i] = local[12 + i] + m_Offset[0] * local[i] + m_Offset[1] * local[4 + i] + m_Offset[2] * local[8 + i];

    // These values stand for a root; a parent, if there is one, overrides them below.
    m_bWorldVisible = m_bVisibility;
    m_WorldOpacity = m_Opacity;
    if (KestSceneNode* parent = GetParent())
    {
        // Own matrix times parent's, in row-vector order. Fetching the parent's matrix recurses up
        // through dirty ancestors and also refreshes the parent's visibility and opacity, so it
        // has to come before those are read. The output is also the first operand, so Multiply
        // must go on allowing that.
        Matrix4::Multiply(m_World, m_World, parent->GetWorldMatrix());
        if (m_bVisibility)
        {
            if (parent->m_bWorldDirty)
                parent->UpdateWorld();
            m_bWorldVisible = parent->m_bWorldVisible;
        }
        else
        {
            // A hidden node is invisible whatever its parent says, and passes that on to its
            // descendants through this flag.
            m_bWorldVisible = false;
        }
        // Opacities multiply down the tree: 0.5 under a parent at 0.5 gives 0.25.
        m_WorldOpacity = m_Opacity * parent->m_WorldOpacity;
    }
    m_bWorldDirty = false;
}

const Matrix4& KestSceneNode::GetWorldMatrix()
{
    if (m_bWorldDirty)
        UpdateWorld();
    return m_World;
}

// Points into the cached matrix, so the values change under the caller with the next update.
const float* KestSceneNode::GetWorldPosition()
{
    return &GetWorldMatrix().m[12];
}

// ---------------------------------------------------------------------------
// Visibility and opacity
// ---------------------------------------------------------------------------

int KestSceneNode::SetVisible(KestSceneNode* node, bool visible)
{
    // Null is answered with 0; otherwise the result is 1 whether or not the flag changed.
    if (!node)
        return 0;
    if (node->m_bVisibility != visible)
    {
        node->MarkTransformDirty();
        node->m_bVisibility = visible;
    }
    return 1;
}

bool KestSceneNode::IsWorldVisible()
{
    // Called for its side effect: it refreshes m_bWorldVisible along with the matrix.
    GetWorldMatrix();
    return m_bWorldVisible;
}

void KestSceneNode::SetOpacity(float opacity)
{
    if (m_Opacity == opacity)
        return;
    MarkTransformDirty();
    m_Opacity = opacity;
}

float KestSceneNode::GetWorldOpacity()
{
    GetWorldMatrix();
    return m_WorldOpacity;
}

// ---------------------------------------------------------------------------
// Bounds
// ---------------------------------------------------------------------------

void KestSceneNode::SetBounds(const Vector3& minimum, const Vector3& maximum)
{
    const float lo[3] = {minimum.x, minimum.y, minimum.z};
    const float hi[3] = {maximum.x, maximum.y, maximum.z};
    for (int i = 0; i < 3; ++i)
    {
        m_BoundsMin[i] = lo[i];
        m_BoundsMax[i] = hi[i];
        m_BoundsCentre[i] = lo[i] + (hi[i] - lo[i]) * 0.5f;
    }
    const float e = std::max(std::max(hi[0] - lo[0], hi[1] - lo[1]), hi[2] - lo[2]);
    // The largest extent stands for all three axes, so q is 3e² and the radius is e times the
    // square root of 3. Extents 2, 4 and 1 give e = 4, q = 48 and a radius of about 6.93.
    const float q = e * e + 2.0f * e * e;
    m_BoundsRadius = q > 0.0f ? FastSqrt(q) : 0.0f;
    m_bBoundsDirty = true;
}

// World-aligned box around this node's own local box, children not included: the minimum in
// elements 0 to 2, the maximum in 3 to 5. The result is cached until the bounds are marked dirty.
const float* KestSceneNode::GetWorldBounds()
{
    if (!m_bBoundsDirty)
        return m_WorldBounds;
    for (int i = 0; i < 3; ++i)
    {
        m_WorldBounds[i] = kLargestFloat;
        m_WorldBounds[3 + i] = -kLargestFloat;
    }
    const Matrix4& world = GetWorldMatrix();
    // A flat box has the same corners on both layers, so four transforms are enough.
    const int layers = m_BoundsMin[2] != m_BoundsMax[2] ? 2 : 1;
    for (int layer = 0; layer < layers; ++layer)
    {
        const float z = layer == 0 ? m_BoundsMin[2] : m_BoundsMax[2];
        // Bit 0 picks the x side and bit 1 the y side. Every corner is needed because a rotation
        // can make any of them extreme: a box from (0, 0) to (2, 1) turned by 90 degrees spans
        // (-1, 0) to (0, 2).
        for (int corner = 0; corner < 4; ++corner)
        {
            const float x = (corner & 1) ? m_BoundsMax[0] : m_BoundsMin[0];
            const float y = (corner & 2) ? m_BoundsMax[1] : m_BoundsMin[1];
            float p[3];
            TransformByRows(p, world, x, y, z);
            for (int i = 0; i < 3; ++i)
            {
                m_WorldBounds[i] = std::min(m_WorldBounds[i], p[i]);
                m_WorldBounds[3 + i] = std::max(m_WorldBounds[3 + i], p[i]);
            }
        }
    }
    m_bBoundsDirty = false;
    return m_WorldBounds;
}

// World-space box around the descendants, leaving out this node's own box. Without children, or
// with nothing but points below, the minimum stays at the largest float and the maximum at its
// negative; callers must expect that inverted box.
void KestSceneNode::CalculateBounds(Vector3& minimum, Vector3& maximum)
{
    float lo[3] = {kLargestFloat, kLargestFloat, kLargestFloat};
    float hi[3] = {-kLargestFloat, -kLargestFloat, -kLargestFloat};
    {
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        {
            KestSceneNode* child = it.Get();
            const Matrix4& world = child->GetWorldMatrix();
            float c1[3];
            float c2[3];
            TransformByRows(c1, world, child->m_BoundsMin[0], child->m_BoundsMin[1], child->m_BoundsMin[2]);
            TransformByRows(c2, world, child->m_BoundsMax[0], child->m_BoundsMax[1], child->m_BoundsMax[2]);
            Vector3 childMin;
            Vector3 childMax;
            // A childless child returns the inverted box, which the min and max below absorb,
            // leaving just its own two corners.
            child->CalculateBounds(childMin, childMax);
            const float cmin[3] = {childMin.x, childMin.y, childMin.z};
            const float cmax[3] = {childMax.x, childMax.y, childMax.z};
            float combinedLo[3];
            float combinedHi[3];
            bool point = true;
            for (int i = 0; i < 3; ++i)
            {
                // c1 and c2 are not re-sorted: under a rotation c1 may exceed c2 and still counts as low.
                combinedLo[i] = std::min(cmin[i], c1[i]);
                combinedHi[i] = std::max(cmax[i], c2[i]);
                if (combinedHi[i] - combinedLo[i] != 0.0f)
                    point = false;
            }
            // A child that comes down to a single point, such as an empty group node, does not
            // stretch the box to its position.
            if (point)
                continue;
            for (int i = 0; i < 3; ++i)
            {
                lo[i] = std::min(lo[i], combinedLo[i]);
                hi[i] = std::max(hi[i], combinedHi[i]);
            }
        }
    }
    minimum = Vector3(lo[0], lo[1], lo[2]);
    maximum = Vector3(hi[0], hi[1], hi[2]);
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void KestSceneNode::VisitProperties(PropertyVisitor* visitor)
{
    const bool reading = visitor->IsReading();
    if (!reading)
        GetWorldMatrix();  // normalises the direction rows before they are written

    const float big = kLargestFloat;
    float* m = m_Local.m;
    int32_t state = m_State;
    visitor->VisitInt32(&kStateId, "State", "State", &state, 0, -2147483647, 2147483647, 0);
    m_State = state;
    // Only three values of each matrix row are visited. The fourth column stays as constructed,
    // which RestoreSceneNodeFields reproduces.
    visitor->VisitFloat(&kSideXId, "SideVecX", "SideVecX", &m[0], 1.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kSideYId, "SideVecY", "SideVecY", &m[1], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kSideZId, "SideVecZ", "SideVecZ", &m[2], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kUpXId, "UpVecX", "UpVecX", &m[4], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kUpYId, "UpVecY", "UpVecY", &m[5], 1.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kUpZId, "UpVecZ", "UpVecZ", &m[6], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kDirXId, "DirectionX", "DirectionX", &m[8], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kDirYId, "DirectionY", "DirectionY", &m[9], 0.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kDirZId, "DirectionZ", "DirectionZ", &m[10], 1.0f, -big, big, 0.0f);
    visitor->VisitFloat(&kPosXId, "PositionX", "PositionX", &m[12], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kPosYId, "PositionY", "PositionY", &m[13], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kPosZId, "PositionZ", "PositionZ", &m[14], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kOffXId, "OffsetX", "OffsetX", &m_Offset[0], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kOffYId, "OffsetY", "OffsetY", &m_Offset[1], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kOffZId, "OffsetZ", "OffsetZ", &m_Offset[2], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kScaleXId, "ScaleX", "ScaleX", &m_Scale[0], 1.0f, -big, big, 0.1f);
    visitor->VisitFloat(&kScaleYId, "ScaleY", "ScaleY", &m_Scale[1], 1.0f, -big, big, 0.1f);
    visitor->VisitFloat(&kScaleZId, "ScaleZ", "ScaleZ", &m_Scale[2], 1.0f, -big, big, 0.1f);
    visitor->VisitBool(&kVisibilityId, "Visibility", "Visibility", &m_bVisibility, true, false);
    visitor->VisitFloat(&kOpacityId, "Opacity", "Opacity", &m_Opacity, 1.0f, 0.0f, 1.0f, 0.05f);
    visitor->VisitFloat(&kMinXId, "BoundsMinX", "BoundsMinX", &m_BoundsMin[0], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kMinYId, "BoundsMinY", "BoundsMinY", &m_BoundsMin[1], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kMinZId, "BoundsMinZ", "BoundsMinZ", &m_BoundsMin[2], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kMaxXId, "BoundsMaxX", "BoundsMaxX", &m_BoundsMax[0], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kMaxYId, "BoundsMaxY", "BoundsMaxY", &m_BoundsMax[1], 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kMaxZId, "BoundsMaxZ", "BoundsMaxZ", &m_BoundsMax[2], 0.0f, -big, big, 1.0f);

    const int32_t current = GetChildCount();
    int32_t numChildren = current;
    visitor->VisitInt32(&kNumChildrenId, "NumChildren", "NumChildren", &numChildren, 0, -2147483647, 2147483647, 0);
    // Always the case when writing. When reading, an equal count fills the existing children in
    // place; any other count replaces them. A new node has none, so a stored count of 3 drops
    // nothing and asks the reader for three nodes, while a negative count makes none.
    if (numChildren == current)
    {
        KestScopedLock lock(m_Children.GetLock());
        int32_t visited = 0;
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        {
            KestSceneNode* child = it.Get();
            char name[5];
            FourCCToString(child->GetName().code, name);
            visitor->VisitChildNode(name, child);
            ++visited;
        }
        if (visited != numChildren)
            LogError("ERROR: More children were identified than was expected!!!!");
    }
    else
    {
        RemoveAllChildren();
        for (int32_t i = 0; i < numChildren; ++i)
        {
            visitor->VisitChildNode("Child", nullptr);
            // A damaged count must not keep asking a reader that has nothing left.
            if (visitor->HandleMessage(StaticType(), &kNodeReaderExhaustedMessage))
                break;
        }
    }

    // The box just read makes the cached world bounds stale.
    if (reading)
        m_bBoundsDirty = true;
}

// ---------------------------------------------------------------------------
// Copy and files
// ---------------------------------------------------------------------------

KestStrongRef<KestSceneNode> KestSceneNode::Copy()
{
    KestStrongRef<KestSceneNode> result;
    // The engine's memory file system is always a MemFileSystem.
    MemFileSystem* memory = static_cast<MemFileSystem*>(GetMemFileSystem());
    if (!memory)
    {
        LogError("ERROR: No memory file system to copy a scene node through!");
        return result;
    }
    static const char kMarker[] = "KestSceneNodeCopy";
    char name[5];
    FourCCToString(GetName().code, name);

    // The block starts at the usual copy size and doubles whenever the subtree does not
    // fit, so a large subtree is copied whole instead of being cut at the block's end.
    for (uint32_t size = kCopyBlockSize;; size *= 2)
    {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
        if (!block)
        {
            KestLog(3, "ERROR: Failed to allocate %u bytes to copy a scene node!", size);
            return result;
        }
        std::memcpy(block + size - sizeof(kMarker), kMarker, sizeof(kMarker));

        FileHandle writeHandle = memory->OpenMemory(block, size);
        if (!writeHandle)
        {
            LogError("ERROR: No memory file free to copy a scene node!");
            std::free(block);
            return result;
        }
        BinaryNodeWriter writer;
        bool written = writer.SetFile(writeHandle, memory) == 1;
        if (written)
            writer.VisitChildNode(name, this);
        // A failed write cannot be told from a full block here, so any failure leads to a larger
        // try until the limit is reached.
        written = written && !writer.HasFailed();
        const int32_t length = memory->Tell(&writeHandle);
        writer.Close();

        if (!written)
        {
            // The file still refers to the block, so it is closed before the block is freed.
            memory->Close(&writeHandle);
            std::free(block);
            if (size >= kCopyBlockLimit)
            {
                KestLog(3, "ERROR: Scene node is too large to copy (more than %u bytes)!", size);
                return result;
            }
            continue;
        }

        // Opened over the written length only, so that the reader meets the end of the data rather
        // than unused bytes of the block.
        FileHandle readHandle = memory->OpenMemory(block, uint32_t(length));
        memory->Close(&writeHandle);
        if (!readHandle)
        {
            LogError("ERROR: No memory file free to copy a scene node!");
            std::free(block);
            return result;
        }
        {
            // A temporary parent gives the reader somewhere to hang the copy. The strong reference
            // must be taken inside this scope, since the parent lets go of its children at the
            // closing brace.
            KestSceneNode parent;
            BinaryNodeReader reader;
            memory->Seek(&readHandle, 0, SeekFromStart);
            reader.ReadFile(readHandle, &parent, GetListener(), memory);
            memory->Close(&readHandle);
            if (parent.GetChildCount() == 1)
                result = parent.GetChild(0);
        }
        std::free(block);
        return result;
    }
}

// Restores this node's own fields and leaves the children to the caller, KestSceneCopy::Restore.
// When it answers false, nothing in this node has been touched.
bool KestSceneNode::RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener)
{
    // Exactly this class: a derived class that does not restore its own state would keep it.
    if (!prototype || *GetType() != *StaticType() || *prototype->GetType() != *StaticType())
        return false;
    // The copy's writer normalises the prototype's direction rows before it writes them.
    prototype->GetWorldMatrix();
    RestoreSceneNodeFields(*prototype, listener);
    return true;
}

// Brings the fields back to those of a newly constructed node and clears the listener, for objects
// that are reused without a prototype.
void KestSceneNode::RestoreNewNodeFields()
{
    // Made once, in storage of its own, and never destroyed: the first object reused in a
    // frame allocates nothing for it either.
    alignas(KestSceneNode) static unsigned char s_Storage[sizeof(KestSceneNode)];
    static const KestSceneNode* const s_NewNode = new (s_Storage) KestSceneNode();
    RestoreSceneNodeFields(*s_NewNode, nullptr);
}

// Writes straight into the members, without allocating. The source's direction rows must already
// be normalised, as a written copy would hold them.
void KestSceneNode::RestoreSceneNodeFields(const KestSceneNode& source, RefCounted* listener)
{
    // What the copy's writer and reader carry over, then the fields a new node starts with.
    const Matrix4 identity;
    // Indexes 3, 7, 11 and 15 form the fourth column, which the property walk leaves out; a new
    // copy has the identity's values there.
    for (int i = 0; i < 16; ++i)
        m_Local.m[i] = (i % 4 == 3) ? identity.m[i] : source.m_Local.m[i];
    m_State = source.m_State;
    for (int i = 0; i < 3; ++i)
    {
        m_Offset[i] = source.m_Offset[i];
        m_Scale[i] = source.m_Scale[i];
        m_BoundsMin[i] = source.m_BoundsMin[i];
        m_BoundsMax[i] = source.m_BoundsMax[i];
        // Centre and radius are not visited properties, so a new copy has them at zero even where
        // the source does not.
        m_BoundsCentre[i] = 0.0f;
    }
    m_Offset[3] = 1.0f;
    m_BoundsRadius = 0.0f;
    for (int i = 0; i < 6; ++i)
        m_WorldBounds[i] = 0.0f;
    m_bVisibility = source.m_bVisibility;
    m_Opacity = source.m_Opacity;
    // Cached values go back to their constructed state and are then marked dirty. The full walk is
    // used because the node may already have its children, whose world values depend on it.
    m_World = identity;
    m_WorldOpacity = 1.0f;
    m_bWorldVisible = true;
    m_bBoundsDirty = true;
    SetListener(listener);
    MarkTransformDirty();
}

int KestSceneNode::LoadXml(const char* path)
{
    XmlNodeReader reader;
    if (!reader.ReadFile(path, this, this))
        return 0;
    // Draw priorities follow from world depth, which the loaded positions have just changed. A
    // failed load returns before this.
    UpdateDepthSort();
    return 1;
}

// ---------------------------------------------------------------------------
// Draw order and recursive operations
// ---------------------------------------------------------------------------

void KestSceneNode::SortRenderNodes()
{
    if (IsRenderNode())
        SetSortPriority(SortPriorityForDepth(GetWorldPosition()[2]));
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->SortRenderNodes();
}

int KestSceneNode::UpdateDepthSort()
{
    SortRenderNodes();
    return 1;
}

// Sets the local depth and refreshes priorities below. Zero is treated as no request and answers
// 0. The children keep their local depth and are only sorted again, since their world depth moved
// with this node. Depths beyond 2^24 are rounded by the float: 16777217 becomes 16777216.
int KestSceneNode::SetDepth(int32_t z)
{
    if (z == 0)
        return 0;
    const float* p = GetPosition();
    SetPosition(p[0], p[1], float(z));
    if (IsRenderNode())
        SetSortPriority(SortPriorityForDepth(GetWorldPosition()[2]));
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->SortRenderNodes();
    return 1;
}

// Shifts render nodes only; other nodes just pass the call down.
int KestSceneNode::OffsetDepth(int32_t delta)
{
    if (delta == 0)
        return 0;
    if (IsRenderNode())
    {
        const float* p = GetPosition();
        SetPosition(p[0], p[1], p[2] + float(delta));
        // Shifts the current priority instead of deriving it from the depth, so one set by hand
        // keeps its relative place: 99750 with a delta of 10 becomes 99740. The 64-bit difference
        // avoids overflow near the int limits.
        SetSortPriority(ClampToInt32(int64_t(GetSortPriority()) - int64_t(delta)));
    }
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->OffsetDepth(delta);
    return 1;
}

int KestSceneNode::SetListenerRecursive(RefCounted* listener)
{
    // Null is refused before anything changes, so this cannot be used to clear the listeners of a
    // subtree.
    if (!listener)
        return 0;
    SetListener(listener);
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->SetListenerRecursive(listener);
    return 1;
}

int KestSceneNode::StopSpriteAnimationsRecursive()
{
    // Null for nodes that are not sprites; their children are still visited.
    if (KestSpriteHandle* sprite = AsSpriteHandle(this))
        sprite->SetAnimationStatus(0);
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->StopSpriteAnimationsRecursive();
    return 1;
}

int KestSceneNode::SetRenderLayerRecursive(int layer)
{
    // A group node has no layer to set but still hands the value to the render nodes below it.
    if (IsRenderNode())
        SetRenderLayer(layer);
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
        it.Get()->SetRenderLayerRecursive(layer);
    return 1;
}
