#pragma once
// The scene node: the base of everything that has a place in the scene.
//
// [SECTION] KestSceneNode: tree, transforms, bounds, opacity, visibility, run state
// [SECTION] Scene-node types: registration and the scene-node test used by the readers
//
// A node owns its children through strong references and knows its parent weakly.
// World matrix, world visibility/opacity and the world box are computed lazily and
// the dirty flags are pushed down the subtree whenever something changes. Every walk
// over a child list holds that list's lock for the whole walk, calls into the
// children included; the lock is re-entrant.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <type_traits>

/// Run states of a scene node.
enum KestSceneNodeState
{
    kSceneNodeStopped = 0,
    kSceneNodePaused = 1,
    kSceneNodePlaying = 2,
};

// ---------------------------------------------------------------------------
// [SECTION] KestSceneNode
// ---------------------------------------------------------------------------

/// A node with a parent, ordered children, a transform, bounds, opacity, visibility and a run state.
class KestSceneNode : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'c', 'n', 'n')

    KestSceneNode();
    /// Registers 'scnn' (a scene-node type); called once by the engine's start-up registration.
    static bool RegisterType();
    /// Releases the children (in list order), then the parent link.
    ~KestSceneNode() override;

    /// 'hide', 'show', 'refr' and 'kill'; answers 0 for anything else.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The transform, visibility, opacity and bounds, then the child count and the children.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Resets every child; the node's own fields stay.
    virtual void Reset();
    /// State 2 for the children ShouldPropagateState allows, then for the node.
    virtual void Play();
    /// State 1, propagated as Play does.
    virtual void Pause();
    /// State 0, propagated as Play does.
    virtual void Stop();
    /// A deep copy made through an in-memory binary node file; empty when it failed.
    virtual KestStrongRef<KestSceneNode> Copy();
    /// Brings this node, once made by Copy of prototype, back to what a new copy of it holds,
    /// without allocating: the properties a copy takes over (transform, offset, scale,
    /// visibility, opacity, bounds and the run state, set as the reader sets them), the rest
    /// as a new node has it, and the listener a copy is read with. The children are not
    /// touched (KestSceneCopy puts them back). False, with nothing changed, when this class
    /// cannot do that (prototype of another class, or a derived class that restores no state
    /// of its own): a new copy is needed then.
    virtual bool RestoreCopiedState(KestSceneNode* prototype, RefCounted* listener);
    /// The fields RestoreCopiedState restores, as a new node has them (no listener, stopped).
    void RestoreNewNodeFields();
    /// 'scal', 'up  ', 'dir ', 'pos ', 'side' or 'offs'; null for any other id.
    /// A caller that writes through the pointer marks the node dirty itself.
    virtual float* GetVectorProperty(const TypeId& id);
    /// True for render nodes (drawn through a render layer).
    virtual bool IsRenderNode() const { return false; }
    /// Whether the child is one the node made for itself and keeps while it is reused (a
    /// sprite's locator nodes); false here.
    virtual bool IsOwnChild(const KestSceneNode* child) const
    {
        (void)child;
        return false;
    }
    /// The world translation (x, y, z, w), brought up to date.
    virtual const float* GetWorldPosition();
    /// The world matrix, brought up to date.
    virtual const Matrix4& GetWorldMatrix();
    /// Sets position x and y only.
    virtual void SetPosition2D(const float xy[2]);
    /// Sets the local box and its centre and radius.
    virtual void SetBounds(const Vector3& minimum, const Vector3& maximum);
    /// The merged world-space box of the descendants (the node's own box is not included).
    virtual void CalculateBounds(Vector3& minimum, Vector3& maximum);
    /// Whether the node accepts the child; true here.
    virtual bool CanAddChild(KestSceneNode* child);
    /// Appends the child to the list (the child's parent link is SetParent's business); true here.
    virtual bool AddChild(KestSceneNode* child);
    /// Whether Play, Pause and Stop reach the child; true here.
    virtual bool ShouldPropagateState(KestSceneNode* child, int newState);

    /// Render nodes keep a draw-order priority and a render layer; other nodes have none,
    /// so these do nothing here and the render node overrides them.
    virtual int GetSortPriority() const { return 0; }
    virtual void SetSortPriority(int priority) { (void)priority; }
    virtual void SetRenderLayer(int layer) { (void)layer; }

    // Tree -------------------------------------------------------------------

    /// The parent, or null at a root (also once the parent has been destroyed).
    KestSceneNode* GetParent() const { return static_cast<KestSceneNode*>(m_Parent.object); }
    /// Attaches the node under a new parent (null detaches it). Every attachment goes through here.
    void SetParent(KestSceneNode* newParent);
    /// Empties the child list; the removed children keep their (weak) parent links.
    void RemoveAllChildren();
    /// Live children.
    int GetChildCount();
    /// The child at an index in list order, or null.
    KestSceneNode* GetChild(int index);
    /// The first child whose name (both words) matches and, unless type is {'????', 0}, whose
    /// type matches; recursive searches the subtrees by name alone after the direct children.
    KestSceneNode* FindChild(const TypeId& name, int recursive, const TypeId& type);
    /// The child list and its lock (hold GetChildren().GetLock() around a walk).
    RefList<KestSceneNode>& GetChildren() { return m_Children; }

    // Transform --------------------------------------------------------------

    /// The position row (x, y, z, w).
    float* GetPosition() { return &m_Local.m[12]; }
    void GetPosition(float& x, float& y, float& z) const;
    void GetPosition(float& x, float& y) const;
    /// Scale x, y, z.
    float* GetScale() { return m_Scale; }
    /// Offset x, y, z, w.
    float* GetOffset() { return m_Offset; }
    Matrix4* GetLocalMatrix() { return &m_Local; }
    void SetPosition(const Vector3& position);
    void SetPosition(float x, float y, float z);
    /// Sets x and y; z and w stay.
    void SetPosition(float x, float y);
    /// All three axes.
    void SetScale(float scale);
    void SetScale(float x, float y, float z);
    void SetScale(const Vector3& scale);
    /// x and y, with z 1.
    void SetScale(float x, float y);
    void SetOffset(const Vector3& offset);
    /// A rotation about z; Scale and Offset stay.
    void SetRotationDegrees(float angle);
    /// Copies the matrix and takes the scale from its row lengths.
    void SetLocalMatrix(const Matrix4& matrix);
    /// Sets worldDirty on the node and every descendant.
    void MarkTransformDirty();
    /// Sets boundsDirty on the node and every descendant.
    void MarkBoundsDirty();
    bool IsWorldDirty() const { return m_bWorldDirty; }
    bool IsBoundsDirty() const { return m_bBoundsDirty; }

    // Visibility, opacity, state --------------------------------------------

    /// Changes the node's own visibility; 0 for a null node, else 1.
    static int SetVisible(KestSceneNode* node, bool visible);
    bool IsVisible() const { return m_bVisibility; }
    /// Visibility combined down the tree, brought up to date.
    bool IsWorldVisible();
    float GetOpacity() const { return m_Opacity; }
    /// The node's own opacity; the subtree is marked world-dirty when it changes.
    void SetOpacity(float opacity);
    /// Opacity combined down the tree, brought up to date.
    float GetWorldOpacity();
    int GetState() const { return m_State; }

    // Bounds -----------------------------------------------------------------

    const float* GetBoundsMin() const { return m_BoundsMin; }
    const float* GetBoundsMax() const { return m_BoundsMax; }
    const float* GetBoundsCentre() const { return m_BoundsCentre; }
    float GetBoundsRadius() const { return m_BoundsRadius; }
    /// {min x, y, z, max x, y, z} of the local box in world space, brought up to date.
    const float* GetWorldBounds();

    // Files, draw order, recursive operations -------------------------------

    /// Reads an XML node file with this node as parent and listener; 1 when it was read.
    int LoadXml(const char* path);
    /// Sort priority := 100000 - world z for this and every render node below; 1.
    int UpdateDepthSort();
    /// Moves the node to depth z and re-sorts the render nodes below; 0 (nothing done) for z 0.
    int SetDepth(int32_t z);
    /// Moves every render node of the subtree by delta in z; 0 (nothing done) for delta 0.
    int OffsetDepth(int32_t delta);
    /// Sets the listener of the node and every descendant; 0 for a null listener.
    int SetListenerRecursive(RefCounted* listener);
    /// Sets the render layer of every render node of the subtree; 1.
    int SetRenderLayerRecursive(int layer);
    /// AnimationStatus := 0 on every sprite handle of the subtree, this node included; 1.
    int StopSpriteAnimationsRecursive();

    /// Calls the target's operation with this node and then, depth first, with every live
    /// descendant; each child list is walked under its lock and its dead entries dropped.
    template <class T, class R>
    void ApplyRecursive(R (T::*operation)(KestSceneNode*), T* target)
    {
        (target->*operation)(this);
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
            it.Get()->ApplyRecursive(operation, target);
    }
    /// Calls the node's own operation with the flag on this node and then on every live
    /// descendant, walked as ApplyRecursive does.
    template <class R, class A>
    void ApplyRecursiveFlag(R (KestSceneNode::*operation)(A), A flag)
    {
        (this->*operation)(flag);
        KestScopedLock lock(m_Children.GetLock());
        for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
            it.Get()->ApplyRecursiveFlag(operation, flag);
    }

    /// World matrices recomputed so far (a per-frame statistic the graphics system reads and resets).
    static uint32_t GetWorldUpdateCount();
    static void ResetWorldUpdateCount();

    /// Bytes of the in-memory file Copy starts with; Copy grows it when a subtree needs more.
    static const uint32_t kCopyBlockSize = 81920;
    /// Largest in-memory file Copy will grow to before it refuses.
    static const uint32_t kCopyBlockLimit = 64u * 1024u * 1024u;

protected:
    /// The scene node's part of RestoreCopiedState, for every class (no class check): the
    /// source's fields (its world matrix brought up to date first by the caller).
    void RestoreSceneNodeFields(const KestSceneNode& source, RefCounted* listener);
    void PropagateState(int newState, void (KestSceneNode::*operation)());
    void UpdateWorld();
    void SortRenderNodes();

    RefHolder m_Parent;  // weak
    RefList<KestSceneNode> m_Children;
    float m_BoundsMin[3];
    float m_BoundsMax[3];
    float m_BoundsCentre[3];
    float m_BoundsRadius;
    float m_WorldBounds[6];  // min x, y, z, max x, y, z
    float m_Offset[4];
    float m_Scale[3];
    Matrix4 m_Local;  // rows: side, up, direction, position
    Matrix4 m_World;
    float m_Opacity;
    float m_WorldOpacity;
    int32_t m_State;
    bool m_bVisibility;
    bool m_bWorldVisible;
    bool m_bWorldDirty;
    bool m_bBoundsDirty;
};

// ---------------------------------------------------------------------------
// [SECTION] Scene-node types
// ---------------------------------------------------------------------------

/// Records that nodes of the type id are scene nodes, so that node files attach them.
void AddSceneNodeType(const TypeId& id);
/// True for type ids registered through RegisterSceneNodeType.
bool IsSceneNodeType(const TypeId& id);
/// The node as a scene node when its type was registered as one, else null.
KestSceneNode* AsSceneNode(KestNode* node);

/// Registers a scene-node class in the node registry and records it as a scene node.
/// Every class derived from KestSceneNode registers through this (or the id form).
template <class T>
bool RegisterSceneNodeType()
{
    static_assert(std::is_base_of<KestSceneNode, T>::value, "scene-node types derive from KestSceneNode");
    if (!RegisterNodeType<T>())
        return false;
    AddSceneNodeType(*T::StaticType());
    return true;
}

/// The same under an explicit id.
template <class T>
bool RegisterSceneNodeType(const TypeId& id)
{
    static_assert(std::is_base_of<KestSceneNode, T>::value, "scene-node types derive from KestSceneNode");
    if (!RegisterNodeType<T>(id))
        return false;
    AddSceneNodeType(id);
    return true;
}
