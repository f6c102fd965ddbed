#pragma once
// The grid node: lays its children out on a regular grid.
//
// Items run along x, rows along y, layers along z, then whole pages, each with its own
// spacing. A gap opened after an item moves the items that follow it in the same row
// (x), layer (y) or page (z), growing over a given time. The layout is recomputed on
// every 'time' (engine timer 0) and 'refr' while the node plays.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <map>

/// An extra offset opened after one item, animated from start to target over duration.
struct GridItemGap
{
    Vector3 target;
    float duration = 0.0f;
    Vector3 start;
    float elapsed = 0.0f;

    /// target once the animation has ended, else the linear blend.
    Vector3 GetCurrent() const;
};

/// A scene node of type 'grid' that places its children on a grid.
class KestGridNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('g', 'r', 'i', 'd')

    /// Defaults, joins engine timer 0 and plays.
    KestGridNode();
    ~KestGridNode() override;
    /// Registers 'grid' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    /// 'time' and 'refr' lay the children out while playing; other messages answer 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// Appends the child, then lays the grid out at once.
    bool AddChild(KestSceneNode* child) override;

    /// Opens (or re-aims) the gap after the item: from its previous target to offset over duration.
    virtual void SetItemGap(uint32_t item, const Vector3& offset, float duration);
    /// 1 when the item has a gap whose animation has ended.
    virtual int IsItemGapDone(uint32_t item);
    /// The sum of the current values of every gap.
    virtual Vector3 GetTotalItemGap();
    virtual Vector3& GetSpacing() { return m_Spacing; }

    Vector3& GetPageSpacing() { return m_PageSpacing; }
    void SetGridSize(int32_t x, int32_t y, int32_t z)
    {
        m_GridSize[0] = x;
        m_GridSize[1] = y;
        m_GridSize[2] = z;
    }

private:
    /// Advances the gaps by the frame time (0 for 'refr') and places the children.
    void Layout(float step);

    KestTimerLink m_TimerLink;
    std::map<uint32_t, GridItemGap> m_ItemGaps;
    Vector3 m_Spacing;
    Vector3 m_PageSpacing;
    int32_t m_GridSize[3];
};
