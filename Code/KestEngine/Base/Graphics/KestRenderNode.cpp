/*
 * Keeps render nodes in the draw lists of their layers, ordered by sort priority, and moves them
 * when either value changes. The setters share one path: add the offsets of the installed set,
 * leave the old list, store the new values, enter again. Two fields track membership:
 * m_bInLayerList says the node counts as entered, while m_LayerList is set only when a list really
 * holds it. The list's Insert and Remove change m_LayerList under the list's lock; the node
 * changes the flag itself.
 */
#include "KestEngine/Base/Graphics/KestRenderNode.h"

#include <atomic>
#include <cstdint>

namespace
{
// Only the pointer swap is atomic; holding the pointer does not keep the set alive.
std::atomic<RenderLayerSet*> g_RenderLayerSet{nullptr};

const float kLargestFloat = 3.4028235e38f;

const TypeId kTintRId("tntr");
const TypeId kTintGId("tntg");
const TypeId kTintBId("tntb");
const TypeId kTintAId("tnta");
const TypeId kRenderLayerId("layr");
const TypeId kSortPriorityId("sort");
const TypeId kZTestId("ztst");
const TypeId kZWriteId("zwri");

// Callers add priority and offset in 64 bits first, so 2147483647 plus an offset of 10 is held at
// 2147483647 instead of overflowing.
int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

/// A float truncated toward zero and held inside the int range (NaN gives 0).
int32_t ClampedTruncate(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // The largest float below 2^31. Converting a float outside the int range is undefined, so both
    // ends are caught before the cast.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}
} // namespace

// ---------------------------------------------------------------------------
// RenderLayerList and RenderLayerSet
// ---------------------------------------------------------------------------

bool RenderNodePriorityLess::operator()(const RenderNode* a, const RenderNode* b) const
{
    return a->m_SortPriority < b->m_SortPriority;
}

RenderLayerList::~RenderLayerList()
{
    // Clearing the back pointers keeps a node that outlives the list from calling Remove on it
    // later. The node's own flag stays as it was.
    KestScopedLock lock(m_Nodes.GetLock());
    for (NodeSet::iterator it = m_Nodes.begin(); it != m_Nodes.end(); ++it)
        (*it)->m_LayerList = nullptr;
    m_Nodes.Clear();
}

int RenderLayerList::Insert(RenderNode* node)
{
    if (!node)
        return 0;
    KestScopedLock lock(m_Nodes.GetLock());
    // A node stores a single entry position, so it can stand in one list at a time; a second
    // insert into this same list is refused too.
    if (node->m_LayerList)
        return 0;
    // A multiset inserts after the elements that compare equal, so equal priorities keep
    // the order in which they entered.
    node->m_LayerListEntry = m_Nodes.Insert(node);
    node->m_LayerList = this;
    return 1;
}

int RenderLayerList::Remove(RenderNode* node)
{
    if (!node)
        return 0;
    KestScopedLock lock(m_Nodes.GetLock());
    // The stored position is only valid in the list that made it, so ownership is checked, under
    // the lock, before the erase.
    if (m_Nodes.Size() == 0 || node->m_LayerList != this)
        return 0;
    m_Nodes.Erase(node->m_LayerListEntry);
    node->m_LayerList = nullptr;
    return 1;
}

int RenderLayerList::GetCount()
{
    KestScopedLock lock(m_Nodes.GetLock());
    return int(m_Nodes.Size());
}

RenderLayerSet::~RenderLayerSet()
{
    // Uninstalls only if this set is still the installed one; a set installed since then stays.
    // This runs before the member lists are destroyed.
    RenderLayerSet* expected = this;
    g_RenderLayerSet.compare_exchange_strong(expected, nullptr);
}

RenderLayerSet* SetRenderLayerSet(RenderLayerSet* set)
{
    return g_RenderLayerSet.exchange(set);
}

RenderLayerSet* GetRenderLayerSet()
{
    return g_RenderLayerSet.load();
}

// ---------------------------------------------------------------------------
// RenderNode
// ---------------------------------------------------------------------------

RenderNode::RenderNode()
    : m_bCullEnabled(true),
      m_RenderObject(nullptr),
      m_RenderLayer(0),
      m_SortPriority(0),
      m_bInLayerList(false),
      m_LayerList(nullptr),
      m_LastDrawTime(kInitialLastDrawTime),
      m_ZTest(1),
      m_ZWrite(2)
{
    m_TintColour[0] = 1.0f;
    m_TintColour[1] = 1.0f;
    m_TintColour[2] = 1.0f;
    m_TintColour[3] = 1.0f;
}

RenderNode::~RenderNode()
{
    // The lists hold no reference: a node that is destroyed must not stay in one.
    if (m_bInLayerList || m_LayerList)
        LeaveLayerList();
}

void RenderNode::EnterLayerList()
{
    // Returns before the flag is raised, so a node with negative priority does not count as
    // entered.
    if (m_SortPriority < 0)
        return;
    RenderLayerSet* set = GetRenderLayerSet();
    RenderLayerList* list = set ? set->GetList(m_RenderLayer) : nullptr;
    // The list is null without an installed set or for a layer such as 40; the flag is still
    // raised below.
    if (list && !m_LayerList)
        list->Insert(this);
    m_bInLayerList = true;
}

void RenderNode::LeaveLayerList()
{
    if (RenderLayerList* list = m_LayerList)
        list->Remove(this);
    m_bInLayerList = false;
}

void RenderNode::Play()
{
    ResourceContainer::Play();
    // The state is tested after the container's Play, since only a node that really reached
    // playing may enter.
    if (m_State == kSceneNodePlaying && !m_bInLayerList)
        EnterLayerList();
}

void RenderNode::Pause()
{
    ResourceContainer::Pause();
    if (m_bInLayerList)
        LeaveLayerList();
}

void RenderNode::Stop()
{
    if (m_bInLayerList)
        LeaveLayerList();
}

void RenderNode::SetSortPriority(int priority)
{
    RenderLayerSet* set = GetRenderLayerSet();
    int32_t result = ClampToInt32(int64_t(priority) + (set ? set->GetPriorityOffset() : 0));
    if (m_bInLayerList)
    {
        // An unchanged priority keeps the node's place; leaving and entering again would put it
        // behind its equals.
        if (result == m_SortPriority)
            return;
        // Leave before the priority is stored: the list is sorted by this field, so it must not
        // change while the node is listed.
        LeaveLayerList();
    }
    m_SortPriority = result;
    if (result < 0)
        return;
    EnterLayerList();
}

void RenderNode::SetRenderLayer(int layer)
{
    RenderLayerSet* set = GetRenderLayerSet();
    // Layers are unsigned: the offset wraps as the unsigned field does.
    uint32_t result = uint32_t(layer) + uint32_t(set ? set->GetLayerOffset() : 0);
    if (m_bInLayerList)
    {
        if (result == m_RenderLayer)
            return;
        LeaveLayerList();
    }
    m_RenderLayer = result;
    // A wrapped layer also passes here: layer 2 with offset -3 becomes 4294967295, which has no
    // list, so the node only counts as entered.
    if (m_SortPriority >= 0)
        EnterLayerList();
}

void RenderNode::SetLayerAndPriority(uint32_t layer, int32_t priority)
{
    RenderLayerSet* set = GetRenderLayerSet();
    uint32_t newLayer = layer + uint32_t(set ? set->GetLayerOffset() : 0);
    int32_t newPriority = ClampToInt32(int64_t(priority) + (set ? set->GetPriorityOffset() : 0));
    if (m_bInLayerList)
    {
        // Both values must match to skip the move; a change in one alone needs a new entry.
        if (newLayer == m_RenderLayer && newPriority == m_SortPriority)
            return;
        LeaveLayerList();
    }
    m_RenderLayer = newLayer;
    m_SortPriority = newPriority;
    if (newPriority >= 0)
        EnterLayerList();
}

bool RenderNode::RestoreRenderFields(RenderNode* prototype, RefCounted* listener)
{
    // The container's part comes first; if it fails, no render field has been touched.
    if (!RestoreContainerFields(prototype, listener))
        return false;
    for (int i = 0; i < 4; ++i)
        m_TintColour[i] = prototype->m_TintColour[i];
    // Leaving first forces a new entry. With equal values SetLayerAndPriority would otherwise
    // return early and the node would keep its old place.
    if (m_bInLayerList || m_LayerList)
        LeaveLayerList();
    SetLayerAndPriority(prototype->m_RenderLayer, prototype->m_SortPriority);
    m_ZTest = prototype->m_ZTest;
    m_ZWrite = prototype->m_ZWrite;
    m_bCullEnabled = prototype->m_bCullEnabled;
    m_LastDrawTime = kInitialLastDrawTime;
    return true;
}

// A world z of 250 gives priority 99750, before the set's offset. With no offset, a z of 100001
// gives -1, which keeps the node out of the lists. The depth is read once, at the call.
void RenderNode::SetSortPriorityFromDepth()
{
    // Nearer nodes (larger z) draw earlier. Depths beyond the int range are held at its ends
    // rather than wrapped.
    SetSortPriority(ClampedTruncate(100000.0f - GetWorldPosition()[2]));
}

void RenderNode::SetTintColour(float r, float g, float b, float a)
{
    m_TintColour[0] = r;
    m_TintColour[1] = g;
    m_TintColour[2] = b;
    m_TintColour[3] = a;
}

void RenderNode::VisitProperties(PropertyVisitor* visitor)
{
    ResourceContainer::VisitProperties(visitor);
    const float big = kLargestFloat;
    visitor->VisitFloat(&kTintRId, "TintColourR", "TintColourR", &m_TintColour[0], 1.0f, -big, big, 0.05f);
    visitor->VisitFloat(&kTintGId, "TintColourG", "TintColourG", &m_TintColour[1], 1.0f, -big, big, 0.05f);
    visitor->VisitFloat(&kTintBId, "TintColourB", "TintColourB", &m_TintColour[2], 1.0f, -big, big, 0.05f);
    visitor->VisitFloat(&kTintAId, "TintColourA", "TintColourA", &m_TintColour[3], 1.0f, -big, big, 0.05f);
    // Reading goes through locals, because writing the fields directly would change the sort key
    // of a listed node. They start from the current values, so a property the visitor leaves alone
    // keeps its value.
    if (visitor->IsReading())
    {
        uint32_t layer = m_RenderLayer;
        int32_t priority = m_SortPriority;
        visitor->VisitUInt32(&kRenderLayerId, "RenderLayer", "RenderLayer", &layer, 0, 0, 4294967295u, 1);
        visitor->VisitInt32(&kSortPriorityId, "SortPriority", "SortPriority", &priority, 0, -2147483647, 2147483647,
                            1);
        SetLayerAndPriority(layer, priority);
    }
    else
    {
        visitor->VisitUInt32(&kRenderLayerId, "RenderLayer", "RenderLayer", &m_RenderLayer, 0, 0, 4294967295u, 1);
        visitor->VisitInt32(&kSortPriorityId, "SortPriority", "SortPriority", &m_SortPriority, 0, -2147483647,
                            2147483647, 1);
    }
    visitor->VisitInt32(&kZTestId, "ZTest", "ZTest", &m_ZTest, m_ZTest, 0, 1, 1);
    visitor->VisitInt32(&kZWriteId, "ZWrite", "ZWrite", &m_ZWrite, m_ZWrite, 0, 2, 1);
}
