#pragma once
// Render nodes and the draw lists of the render layers.
//
// [SECTION] RenderObject: the draw interface a resource gives its bound render nodes
// [SECTION] RenderLayerList and RenderLayerSet: the 32 draw lists render nodes enter
// [SECTION] RenderNode: a resource container that is drawn
//
// A render node keeps itself in the draw list of its layer while it plays, and as soon
// as it is given a layer or priority; Pause and Stop take it out, Play puts it back.
// The lists hold no reference, so a node leaves its list in its destructor. A node may
// enter or leave a list on a loader thread while the draw pass walks it: each list has
// its own lock, held by Insert, Remove and the whole of a walk.
//
// The graphics system owns the one RenderLayerSet of the process and installs it with
// SetRenderLayerSet; render nodes enter the lists of the installed set. A node given a
// layer while no set is installed counts as listed but stands in no list.

#include "KestEngine/Base/Misc/KestList.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Resources/KestResourceContainer.h"

#include <cstdint>

class RenderNode;

// ---------------------------------------------------------------------------
// [SECTION] RenderObject
// ---------------------------------------------------------------------------

/// What a resource supplies to draw its bound render nodes (a sprite sheet's or primitive's draw).
class RenderObject
{
public:
    virtual ~RenderObject() {}
    /// Draws the node; clipMatrix maps the world to the viewport, drawMatrix to the screen.
    virtual void Draw(RenderNode* node, const Matrix4& clipMatrix, const Matrix4& drawMatrix) = 0;
};

// ---------------------------------------------------------------------------
// [SECTION] RenderLayerList and RenderLayerSet
// ---------------------------------------------------------------------------

/// Orders render nodes by sort priority, ascending.
struct RenderNodePriorityLess
{
    bool operator()(const RenderNode* a, const RenderNode* b) const;
};

/// The draw list of one render layer: render nodes by sort priority, equal priorities in the
/// order they entered. Holds no references. Its tree nodes come from a pool (1024 at first,
/// then 256 at a time), so entering and leaving allocate only when the pool is empty.
class RenderLayerList
{
public:
    typedef KestMultiset<RenderNode*, RenderNodePriorityLess> NodeSet;
    typedef NodeSet::iterator Entry;

    RenderLayerList() {}
    /// Empties the list under its lock; nodes still in it are told they stand in no list.
    ~RenderLayerList();

    /// Under the lock: inserts the node after every node of equal or lower priority and stores
    /// its position in the node; answers 1. A node already in a list is refused (0).
    int Insert(RenderNode* node);
    /// Under the lock: removes the node through its stored position; 0 when the list is empty
    /// or the node stands in another list (or none), else 1.
    int Remove(RenderNode* node);

    /// Nodes in the list.
    int GetCount();
    /// The list's lock: hold it around a walk over begin() to end().
    KestLazyCriticalSection& GetLock() { return m_Nodes.GetLock(); }
    NodeSet::iterator begin() { return m_Nodes.begin(); }
    NodeSet::iterator end() { return m_Nodes.end(); }
    NodeSet& GetNodes() { return m_Nodes; }

private:
    RenderLayerList(const RenderLayerList&) = delete;
    RenderLayerList& operator=(const RenderLayerList&) = delete;

    NodeSet m_Nodes;
};

/// The 32 draw lists and the offsets added to every layer and priority a node is given.
class RenderLayerSet
{
public:
    enum
    {
        kLayerCount = 32,
    };

    RenderLayerSet() : m_LayerOffset(0), m_PriorityOffset(0) {}
    /// Uninstalls itself when installed.
    ~RenderLayerSet();

    /// The list of a layer 0 to 31, or null for any other layer.
    RenderLayerList* GetList(uint32_t layer) { return layer < uint32_t(kLayerCount) ? &m_Lists[layer] : nullptr; }

    int32_t GetLayerOffset() const { return m_LayerOffset; }
    void SetLayerOffset(int32_t offset) { m_LayerOffset = offset; }
    int32_t GetPriorityOffset() const { return m_PriorityOffset; }
    void SetPriorityOffset(int32_t offset) { m_PriorityOffset = offset; }

private:
    RenderLayerSet(const RenderLayerSet&) = delete;
    RenderLayerSet& operator=(const RenderLayerSet&) = delete;

    RenderLayerList m_Lists[kLayerCount];
    int32_t m_LayerOffset;
    int32_t m_PriorityOffset;
};

/// Installs the set render nodes enter (the graphics system installs its own); null uninstalls.
/// Answers the set installed before.
RenderLayerSet* SetRenderLayerSet(RenderLayerSet* set);
/// The installed set, or null.
RenderLayerSet* GetRenderLayerSet();

// ---------------------------------------------------------------------------
// [SECTION] RenderNode
// ---------------------------------------------------------------------------

/// A resource container that is drawn (type id 'resc' too): tint colour, render layer, sort
/// priority, depth settings and its place in its layer's draw list.
class RenderNode : public ResourceContainer
{
public:
    /// The draw list a node with this layer can stand in: layers 0 to 31.
    static const uint32_t kMaxDrawnLayer = 31;
    /// LastDrawTime before the first draw.
    static constexpr float kInitialLastDrawTime = 10.0f;

    RenderNode();
    /// Leaves its list, then the container's destruction.
    ~RenderNode() override;

    /// The container's properties, the tint, "RenderLayer" and "SortPriority" (applied
    /// together when read), "ZTest" and "ZWrite".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The container's Play; a node now playing enters its list.
    void Play() override;
    /// The container's Pause; the node leaves its list whatever the result.
    void Pause() override;
    /// Only leaves the list: the resource, the State and the children stay.
    void Stop() override;
    bool IsRenderNode() const override { return true; }

    /// The stored priority.
    int GetSortPriority() const override { return m_SortPriority; }
    /// Priority (plus the priority offset); a node not playing enters its list too; a negative
    /// priority keeps it out of every list.
    void SetSortPriority(int priority) override;
    /// Layer (plus the layer offset); enters the list when the priority is not negative.
    void SetRenderLayer(int layer) override;
    /// Both at once, leaving and entering at most once.
    void SetLayerAndPriority(uint32_t layer, int32_t priority);
    /// SetSortPriority(100000 - world z), clamped to the 32-bit range.
    void SetSortPriorityFromDepth();

    uint32_t GetRenderLayer() const { return m_RenderLayer; }
    /// True while the node counts as entered in its layer list.
    bool IsInLayerList() const { return m_bInLayerList; }
    /// The list the node stands in, or null (also for layers above 31).
    RenderLayerList* GetLayerList() const { return m_LayerList; }

    int GetZTest() const { return m_ZTest; }
    int GetZWrite() const { return m_ZWrite; }
    void SetZTest(int value) { m_ZTest = value; }
    void SetZWrite(int value) { m_ZWrite = value; }

    /// R, G, B, A.
    const float* GetTintColour() const { return m_TintColour; }
    void SetTintColour(float r, float g, float b, float a);

    bool IsCullEnabled() const { return m_bCullEnabled; }
    void SetCullEnabled(bool enabled) { m_bCullEnabled = enabled; }

    /// The bound resource's draw interface; null means the node is never drawn.
    RenderObject* GetRenderObject() const { return m_RenderObject; }
    void SetRenderObject(RenderObject* renderObject) { m_RenderObject = renderObject; }

    /// Engine-clock seconds of the last layer draw that reached the node (drawn or clipped).
    float GetLastDrawTime() const { return m_LastDrawTime; }
    void SetLastDrawTime(float seconds) { m_LastDrawTime = seconds; }

protected:
    /// The render node's part of RestoreCopiedState: the container's, then the tint, layer and
    /// priority (the node re-enters its list at the end of its priority, as a new node does),
    /// depth settings, culling and the time of the last draw as a new node has it.
    bool RestoreRenderFields(RenderNode* prototype, RefCounted* listener);
    /// Enters the list of the layer unless the priority is negative.
    void EnterLayerList();
    /// Leaves the list it stands in; InLayerList becomes false.
    void LeaveLayerList();

    float m_TintColour[4];
    bool m_bCullEnabled;
    RenderObject* m_RenderObject;
    uint32_t m_RenderLayer;
    int32_t m_SortPriority;
    bool m_bInLayerList;
    RenderLayerList* m_LayerList;           // the list the entry belongs to, null when none
    RenderLayerList::Entry m_LayerListEntry;  // valid while m_LayerList is set
    float m_LastDrawTime;
    int32_t m_ZTest;
    int32_t m_ZWrite;

private:
    friend class RenderLayerList;
    friend struct RenderNodePriorityLess;
};
