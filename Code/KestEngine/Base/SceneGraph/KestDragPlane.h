#pragma once
// The drag plane: a scene node whose offset the player drags with a touch.
//
// The plane scrolls its children along one or both axes inside fixed extents, keeps
// gliding with a decaying velocity when the touch ends, can lock onto evenly spaced
// pages, shows a row of page markers, and can fade out the children that leave an
// opaque zone. Its listener hears 'star', 'drag' and 'stop' with the plane's name id.
// It is stepped by 'time' from engine timer 0.

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

class IOSystem;
class KestCamera;

/// A scene node of type 'drag' scrolled by touch.
class KestDragPlane : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('d', 'r', 'a', 'g')

    /// Defaults, joins engine timer 0, creates the page-marker handle and plays.
    KestDragPlane();
    ~KestDragPlane() override;
    /// Registers 'drag' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    /// 'time' moves the plane while playing; other messages answer 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Offset := clamp(LockOffset - page x LockSeperation), then the child fade is updated.
    void SetPage(int page);
    /// Replaces the weak camera reference (null clears it).
    void SetCamera(KestCamera* camera);
    /// Gives the camera to the root and every drag plane below it, when the camera is of
    /// type 'camr'; answers 1, else 0.
    static int AssignCamera(KestSceneNode* root, KestCamera* camera);

    /// clamp(v) = max(min(v, -ExtentsMin), -ExtentsMax) per axis.
    Vector3 Clamp(const Vector3& offset) const;

    Vector3& GetCurrentOffset() { return m_CurrentOffset; }
    Vector3& GetExtentsMin() { return m_ExtentsMin; }
    Vector3& GetExtentsMax() { return m_ExtentsMax; }
    Vector3& GetLockOffset() { return m_LockOffset; }
    Vector3& GetLockSeperation() { return m_LockSeperation; }
    Vector3& GetVelocity() { return m_Velocity; }
    bool IsDragging() const { return m_bDragging; }
    void SetTwoFingerDrag(bool on) { m_bTwoFingerDrag = on; }
    void SetDragAxis(int32_t axis) { m_DragAxis = axis; }
    int32_t GetDragAxis() const { return m_DragAxis; }
    void SetChildTransparency(int32_t levels, float distance, float minX, float minY, float maxX, float maxY);
    KestPrimitiveHandle& GetPageMarkers() { return m_PageMarkers; }

    /// The plane's square root approximation (two Newton steps from a bit-pattern estimate).
    static float ApproxSqrt(float x);

private:
    void UpdatePageMarkers();
    void UpdateChildTransparency();
    void FadeNodesAtDepth(KestSceneNode* node, int depth);
    /// Touch 0 in world space (through the camera when there is one).
    Vector3 GetTouchPoint(IOSystem* io);
    void Notify(const TypeId& message);

    KestTimerLink m_TimerLink;
    Vector3 m_Anchor;
    Vector3 m_Velocity;
    bool m_bDragging;
    Vector3 m_CurrentOffset;
    Vector3 m_ExtentsMin;
    Vector3 m_ExtentsMax;
    Vector3 m_LockOffset;
    Vector3 m_LockSeperation;
    bool m_bTwoFingerDrag;
    int32_t m_DragAxis;
    KestWeakRef<KestCamera> m_Camera;
    int32_t m_ChildTransparencyLevels;
    float m_ChildTransparencyDistance;
    float m_Zone[4];  // min x, min y, max x, max y
    KestPrimitiveHandle m_PageMarkers;
};
