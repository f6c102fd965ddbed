/*
 * Places child nodes on a grid of rows, layers and pages, with animated gaps that push later items
 * along. Timer messages, added children and new gaps all go through HandleMessage, which calls
 * Layout while the node plays. Layout first advances the gaps, then walks the child list once, so
 * an item's cell depends solely on its index in that list.
 */
#include "KestEngine/Base/SceneGraph/KestGridNode.h"

#include "KestEngine/Base/EngineCore.h"

#include <algorithm>
#include <cfloat>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kRefreshMessage('r', 'e', 'f', 'r');

/// The engine's frame time in seconds (0 without an engine).
float FrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}
} // namespace

Vector3 GridItemGap::GetCurrent() const
{
    // Returning here also keeps a zero duration out of the division below. Otherwise the blend is
    // linear: from x 0 to 100 over 2 seconds, an elapsed time of 0.5 gives t = 0.25 and x = 25.
    if (elapsed == duration)
        return target;
    const float t = elapsed / duration;
    return Vector3(start.x + t * (target.x - start.x), start.y + t * (target.y - start.y),
                   start.z + t * (target.z - start.z));
}

// The spacing, page spacing and grid sizes set here are repeated as the defaults in
// VisitProperties, so change both together.
KestGridNode::KestGridNode() : m_Spacing(50.0f, 50.0f, 0.0f), m_PageSpacing(480.0f, 0.0f, 0.0f)
{
    m_GridSize[0] = 8;
    m_GridSize[1] = 5;
    m_GridSize[2] = 1;
    if (EngineCore* engine = GetEngine())
        m_TimerLink.Bind(engine->GetTimer(0), this);
    Play();
}

KestGridNode::~KestGridNode()
{
    m_TimerLink.Unbind();
}

bool KestGridNode::RegisterType()
{
    return RegisterSceneNodeType<KestGridNode>();
}

void KestGridNode::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kSpacingX('s', 'p', 'a', 'x');
    static const TypeId kSpacingY('s', 'p', 'a', 'y');
    static const TypeId kSpacingZ('s', 'p', 'a', 'z');
    static const TypeId kGridX('g', 'r', 'd', 'x');
    static const TypeId kGridY('g', 'r', 'd', 'y');
    static const TypeId kGridZ('g', 'r', 'd', 'z');
    static const TypeId kPageX('p', 'g', 's', 'x');
    static const TypeId kPageY('p', 'g', 's', 'y');
    static const TypeId kPageZ('p', 'g', 's', 'z');
    const float big = FLT_MAX;
    visitor->VisitFloat(&kSpacingX, "SpacingX", "Spacing between each grid item - x", &m_Spacing.x, 50.0f, -big, big,
                        1.0f);
    visitor->VisitFloat(&kSpacingY, "SpacingY", " - y", &m_Spacing.y, 50.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kSpacingZ, "SpacingZ", " - z", &m_Spacing.z, 0.0f, -big, big, 1.0f);
    visitor->VisitInt32(&kGridX, "GridSizeX", "Number of grid items - x", &m_GridSize[0], 8, -2147483647, 2147483647,
                        1);
    visitor->VisitInt32(&kGridY, "GridSizeY", "Number of grid items - y", &m_GridSize[1], 5, -2147483647, 2147483647,
                        1);
    visitor->VisitInt32(&kGridZ, "GridSizeZ", "Number of grid items - z", &m_GridSize[2], 1, -2147483647, 2147483647,
                        1);
    visitor->VisitFloat(&kPageX, "PageSpacingX", "Spacing between each page of items - x", &m_PageSpacing.x, 480.0f,
                        -big, big, 1.0f);
    visitor->VisitFloat(&kPageY, "PageSpacingY", " - y", &m_PageSpacing.y, 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kPageZ, "PageSpacingZ", " - z", &m_PageSpacing.z, 0.0f, -big, big, 1.0f);
    KestSceneNode::VisitProperties(visitor);
}

bool KestGridNode::AddChild(KestSceneNode* child)
{
    // The child must be in the list before the refresh, or the layout would leave it unplaced.
    KestSceneNode::AddChild(child);
    HandleMessage(&m_Name, &kRefreshMessage);
    return true;
}

void KestGridNode::SetItemGap(uint32_t item, const Vector3& offset, float duration)
{
    GridItemGap& gap = m_ItemGaps[item];  // a new gap starts from (0, 0, 0)
    // A re-aimed gap starts from its old target even when it had not arrived there: one halfway
    // from 0 to 100 continues from 100, not 50.
    gap.start = gap.target;
    gap.target = offset;
    gap.duration = duration;
    gap.elapsed = 0.0f;
    HandleMessage(&m_Name, &kRefreshMessage);
}

int KestGridNode::IsItemGapDone(uint32_t item)
{
    std::map<uint32_t, GridItemGap>::const_iterator found = m_ItemGaps.find(item);
    // The exact float comparison works because Layout clamps elapsed to duration. An item without
    // a gap answers 0, the same as one still moving.
    return found != m_ItemGaps.end() && found->second.elapsed == found->second.duration ? 1 : 0;
}

Vector3 KestGridNode::GetTotalItemGap()
{
    Vector3 total;
    for (const std::pair<const uint32_t, GridItemGap>& entry : m_ItemGaps)
        total = total + entry.second.GetCurrent();
    return total;
}

int KestGridNode::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || (*message != kTimeMessage && *message != kRefreshMessage))
        return 0;
    // The message counts as handled, yet while the node is not playing neither the gaps nor the
    // child positions change.
    if (m_State != kSceneNodePlaying)
        return 1;
    Layout(FrameSeconds());
    return 1;
}

void KestGridNode::Layout(float step)
{
    for (std::pair<const uint32_t, GridItemGap>& entry : m_ItemGaps)
    {
        GridItemGap& gap = entry.second;
        // Clamping makes elapsed land exactly on duration, which GetCurrent and IsItemGapDone test
        // for equality: 0.49 plus a step of 0.02 becomes 0.5 for a duration of 0.5.
        if (gap.elapsed != gap.duration)
            gap.elapsed = std::min(gap.duration, gap.elapsed + step);
    }

    KestScopedLock lock(m_Children.GetLock());
    int32_t col = 0, row = 0, layer = 0, page = 0;
    float gx = 0.0f, gy = 0.0f, gz = 0.0f;
    uint32_t item = 0;
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next(), ++item)
    {
        KestSceneNode* child = it.Get();
        const float fpage = float(page);
        // Taken before this item's own gap is added, so a gap shifts the items after it and never
        // the item itself. With the default sizes and no gaps, item 9 is column 1, row 1 at (50,
        // 50, 0), and item 40 opens page 1 at (480, 0, 0).
        const Vector3 position(m_Spacing.x * float(col) + m_PageSpacing.x * fpage + gx,
                               m_Spacing.y * float(row) + m_PageSpacing.y * fpage + gy,
                               m_Spacing.z * float(layer) + m_PageSpacing.z * fpage + gz);
        // Gaps are keyed by list index, not by node, so a gap stays with its slot when the
        // children before it change.
        std::map<uint32_t, GridItemGap>::const_iterator gap = m_ItemGaps.find(item);
        if (gap != m_ItemGaps.end())
        {
            const Vector3 current = gap->second.GetCurrent();
            gx += current.x;
            gy += current.y;
            gz += current.z;
        }
        child->SetPosition(position);

        // A size of 0 or less never ends its row, layer or page.
        const int32_t rowEnd = (col + 1 == m_GridSize[0]) ? 1 : 0;
        // With positive sizes the ends carry upwards like digits: item 39 of an 8 by 5 by 1 grid
        // ends its row, layer and page together.
        const int32_t layerEnd = (row + rowEnd == m_GridSize[1]) ? 1 : 0;
        const int32_t pageEnd = (layer + layerEnd == m_GridSize[2]) ? 1 : 0;
        page += pageEnd;
        row = layerEnd ? 0 : row + rowEnd;
        col = rowEnd ? 0 : col + 1;
        layer = pageEnd ? 0 : layer + layerEnd;
        // Each shift is dropped where its own axis restarts, so an x gap after the last item of a
        // row moves nothing.
        if (rowEnd)
            gx = 0.0f;
        if (layerEnd)
            gy = 0.0f;
        if (pageEnd)
            gz = 0.0f;
    }
}
