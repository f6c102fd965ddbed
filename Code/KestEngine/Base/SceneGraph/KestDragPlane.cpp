/*
 * Lets a finger scroll a scene node within limits, with coasting, snapping to evenly spaced pages
 * and fading of descendants that leave a zone. The work happens on each time message while the
 * node is playing: the touch is converted to world space, then the plane starts a drag, follows
 * one, or coasts and settles. These paths share m_Velocity, an offset per update, and
 * m_CurrentOffset, which is clamped and passed to SetOffset before the fade is recomputed. A
 * listener is told when a drag starts, continues and stops. Touches are read as raw screen
 * positions until a camera is assigned.
 */
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kStartMessage('s', 't', 'a', 'r');
const TypeId kDragMessage('d', 'r', 'a', 'g');
const TypeId kStopMessage('s', 't', 'o', 'p');

// Without an engine this is 0, which makes the decay factor in HandleMessage 1, so velocity is
// kept unchanged.
float FrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

float LengthSquared(const Vector3& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vector3 Scaled(const Vector3& v, float s)
{
    return Vector3(v.x * s, v.y * s, v.z * s);
}

void AssignCameraBelow(KestSceneNode* node, KestCamera* camera)
{
    // The lock guards the child list while it is iterated and stays held through the recursion, so
    // a deep tree holds one lock per level on the current path.
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        if (KestDragPlane* plane = NodeCast<KestDragPlane>(child))
            plane->SetCamera(camera);
        AssignCameraBelow(child, camera);
    }
}
} // namespace

KestDragPlane::KestDragPlane()
    : m_bDragging(false),
      m_ExtentsMin(-100.0f, -100.0f, 0.0f),
      m_ExtentsMax(100.0f, 100.0f, 0.0f),
      m_bTwoFingerDrag(false),
      m_DragAxis(2),
      m_ChildTransparencyLevels(0),
      m_ChildTransparencyDistance(0.0f)
{
    m_Zone[0] = m_Zone[1] = m_Zone[2] = m_Zone[3] = 0.0f;
    EngineCore* engine = GetEngine();
    if (engine)
        m_TimerLink.Bind(engine->GetTimer(0), this);
    if (KestGraphics* graphics = GetEngineGraphics())
        graphics->CreateDefaultPrimitive(KEST_ALLOC_TAG, &m_PageMarkers);
    // HandleMessage moves the plane only in the playing state, so a new plane is started straight
    // away.
    Play();
}

KestDragPlane::~KestDragPlane()
{
    m_TimerLink.Unbind();
}

bool KestDragPlane::RegisterType()
{
    return RegisterSceneNodeType<KestDragPlane>();
}

void KestDragPlane::VisitProperties(PropertyVisitor* visitor)
{
    struct FloatProperty
    {
        TypeId id;
        const char* name;
        const char* description;
        float* value;
    };
    // Built on each call because the entries point at this instance's own members.
    const FloatProperty vectors[] = {
        {TypeId('d', 'p', 'o', 'x'), "CurrentOffsetX", "Current offset of plane - x", &m_CurrentOffset.x},
        {TypeId('d', 'p', 'o', 'y'), "CurrentOffsetY", "Current offset of plane - y", &m_CurrentOffset.y},
        {TypeId('d', 'p', 'o', 'z'), "CurrentOffsetZ", "Current offset of plane - z", &m_CurrentOffset.z},
        {TypeId('d', 'm', 'i', 'x'), "ExtentsMinX", "Minimum draggable position - x", &m_ExtentsMin.x},
        {TypeId('d', 'm', 'i', 'y'), "ExtentsMinY", "Minimum draggable position - y", &m_ExtentsMin.y},
        {TypeId('d', 'm', 'i', 'z'), "ExtentsMinZ", "Minimum draggable position - z", &m_ExtentsMin.z},
        {TypeId('d', 'm', 'a', 'x'), "ExtentsMaxX", "Maximum draggable position - x", &m_ExtentsMax.x},
        {TypeId('d', 'm', 'a', 'y'), "ExtentsMaxY", "Maximum draggable position - y", &m_ExtentsMax.y},
        {TypeId('d', 'm', 'a', 'z'), "ExtentsMaxZ", "Maximum draggable position - z", &m_ExtentsMax.z},
        // The three lock offsets share one name in the stored files.
        {TypeId('l', 'o', 'f', 'x'), "LockOffsetX", "Lock/page offset - x", &m_LockOffset.x},
        {TypeId('l', 'o', 'f', 'y'), "LockOffsetX", "Lock/page offset - y", &m_LockOffset.y},
        {TypeId('l', 'o', 'f', 'z'), "LockOffsetX", "Lock/page offset - z", &m_LockOffset.z},
        {TypeId('l', 'o', 's', 'x'), "LockSeperationX", "Lock/page seperation - x", &m_LockSeperation.x},
        {TypeId('l', 'o', 's', 'y'), "LockSeperationY", "Lock/page seperation - y", &m_LockSeperation.y},
        {TypeId('l', 'o', 's', 'z'), "LockSeperationZ", "Lock/page seperation - z", &m_LockSeperation.z},
    };
    const float big = FLT_MAX;
    for (const FloatProperty& p : vectors)
        visitor->VisitFloat(&p.id, p.name, p.description, p.value, 0.0f, -big, big, 1.0f);

    static const TypeId kTwoFinger('t', 'w', 'o', 'f');
    static const TypeId kAxis('a', 'x', 'i', 's');
    static const TypeId kLevels('t', 'r', 'o', 'n');
    static const TypeId kDistance('t', 'r', 'd', 's');
    static const TypeId kZoneMaxX('t', 'm', 'a', 'x');
    static const TypeId kZoneMaxY('t', 'm', 'a', 'y');
    static const TypeId kZoneMinX('t', 'm', 'i', 'x');
    static const TypeId kZoneMinY('t', 'm', 'i', 'y');
    visitor->VisitBool(&kTwoFinger, "TwoFingerDrag", "Requires two fingers to drag", &m_bTwoFingerDrag, false, false);
    visitor->VisitInt32(&kAxis, "DragAxis", "Axis (0-Horiz/1-Vert/2-Both)", &m_DragAxis, 2, -2147483647, 2147483647, 1);
    visitor->VisitInt32(&kLevels, "ChildTransparencyLevels",
                        "Enables child transparency for the Nth degree child (1=children, 2=grandchildren etc)",
                        &m_ChildTransparencyLevels, 0, -2147483647, 2147483647, 1);
    visitor->VisitFloat(&kDistance, "ChildTransparencyDistance", "Child fade out distance",
                        &m_ChildTransparencyDistance, 0.0f, -big, big, 1.0f);
    visitor->VisitFloat(&kZoneMaxX, "ChildTransparencyZoneMaxX", "Child opaque zone - max x", &m_Zone[2], 0.0f, -big,
                        big, 1.0f);
    visitor->VisitFloat(&kZoneMaxY, "ChildTransparencyZoneMaxY", "Child opaque zone - max y", &m_Zone[3], 0.0f, -big,
                        big, 1.0f);
    visitor->VisitFloat(&kZoneMinX, "ChildTransparencyZoneMinX", "Child opaque zone - min x", &m_Zone[0], 0.0f, -big,
                        big, 1.0f);
    visitor->VisitFloat(&kZoneMinY, "ChildTransparencyZoneMinY", "Child opaque zone - min y", &m_Zone[1], 0.0f, -big,
                        big, 1.0f);
    KestSceneNode::VisitProperties(visitor);
}

Vector3 KestDragPlane::Clamp(const Vector3& v) const
{
    // Extents describe draggable positions while the offset moves the opposite way, so the signs
    // flip: extents -100..300 allow offsets -300..100. The lower limit is applied last and wins if
    // the extents are reversed.
    return Vector3(std::fmax(std::fmin(v.x, -m_ExtentsMin.x), -m_ExtentsMax.x),
                   std::fmax(std::fmin(v.y, -m_ExtentsMin.y), -m_ExtentsMax.y),
                   std::fmax(std::fmin(v.z, -m_ExtentsMin.z), -m_ExtentsMax.z));
}

// Square root for non-negative input. Shifting and adding on the float's bits gives a first guess,
// and the last two lines fold two Newton steps into one expression. For x = 2 the guess is 1.5, g
// is 2.8333 and the result 1.41422. An input of 0 gives a tiny positive number, about 2e-20, not
// exactly 0.
float KestDragPlane::ApproxSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    bits = (bits >> 1) + 532676608;
    float e;
    std::memcpy(&e, &bits, sizeof(e));
    const float g = e + x / e;
    return x / g + 0.25f * g;
}

void KestDragPlane::SetPage(int page)
{
    // Higher pages lie at lower offsets: with lock offset 0 and separation 320, page 2 is at -640,
    // if the extents allow it. The plane jumps there without gliding, and its velocity is kept.
    const float p = float(page);
    m_CurrentOffset = Clamp(Vector3(m_LockOffset.x - p * m_LockSeperation.x, m_LockOffset.y - p * m_LockSeperation.y,
                                    m_LockOffset.z - p * m_LockSeperation.z));
    SetOffset(m_CurrentOffset);
    UpdateChildTransparency();
}

void KestDragPlane::SetCamera(KestCamera* camera)
{
    m_Camera = camera;
}

int KestDragPlane::AssignCamera(KestSceneNode* root, KestCamera* camera)
{
    // The type must equal KestCamera's own, so a camera with a type id of its own is refused. Null
    // arguments also return 0 and change nothing.
    if (!root || !camera || *camera->GetType() != *KestCamera::StaticType())
        return 0;
    if (KestDragPlane* plane = NodeCast<KestDragPlane>(root))
        plane->SetCamera(camera);
    AssignCameraBelow(root, camera);
    return 1;
}

void KestDragPlane::SetChildTransparency(int32_t levels, float distance, float minX, float minY, float maxX,
                                         float maxY)
{
    // The new values take effect at the next fade. Levels below 1 stop the fading but leave
    // opacities already set as they are.
    m_ChildTransparencyLevels = levels;
    m_ChildTransparencyDistance = distance;
    m_Zone[0] = minX;
    m_Zone[1] = minY;
    m_Zone[2] = maxX;
    m_Zone[3] = maxY;
}

void KestDragPlane::Notify(const TypeId& message)
{
    if (RefCounted* listener = GetListener())
        listener->HandleMessage(&m_Name, &message);
}

void KestDragPlane::UpdatePageMarkers()
{
    const bool pages = m_LockSeperation.x != 0.0f || m_LockSeperation.y != 0.0f || m_LockSeperation.z != 0.0f;
    if (!pages || m_DragAxis == 2)
    {
        if (m_PageMarkers.GetNumPrimitives() > 0)
            m_PageMarkers.ClearPrimitives();
        return;
    }
    // One marker per page along the drag axis: extents -640..0 with separation 320 give q = 2 and
    // n = 3. An axis without a positive separation keeps a single marker.
    int n = 1;
    if (m_DragAxis == 1 && m_LockSeperation.y > 0.0f)
    {
        const float q = (m_ExtentsMax.y - m_ExtentsMin.y) / m_LockSeperation.y;
        if (q < 0.0f)
            return;
        n = int(q) + 1;
    }
    else if (m_DragAxis == 0 && m_LockSeperation.x > 0.0f)
    {
        const float q = (m_ExtentsMax.x - m_ExtentsMin.x) / m_LockSeperation.x;
        if (q < 0.0f)
            return;
        n = int(q) + 1;
    }
    // This runs on each time message, so the markers are rebuilt only when their number changes;
    // the row's position depends on n alone.
    if (m_PageMarkers.GetNumPrimitives() == n)
        return;
    // Markers sit 10 apart from this start: three of them begin at 225 and reach 245.
    m_PageMarkers.SetPosition(240.0f - 5.0f * float(n), 50.0f, 1.0f);
    m_PageMarkers.SetBounds(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f));
    m_PageMarkers.ClearPrimitives();
    for (int i = 0; i < n; ++i)
    {
        Primitive marker;
        marker.m_PrimType = kPrimCircle;
        for (int c = 0; c < 3; ++c)
        {
            marker.GetSide()[c] *= 10.0f;
            marker.GetUp()[c] *= 10.0f;
            marker.GetDirection()[c] *= 10.0f;
        }
        marker.GetPosition()[0] = 10.0f * float(i);
        m_PageMarkers.AddPrimitive(marker);
    }
}

Vector3 KestDragPlane::GetTouchPoint(IOSystem* io)
{
    TouchRecord record;
    io->GetTouch(&record, 0);
    KestCamera* camera = m_Camera.Get();
    if (!camera)
        return Vector3(record.x, record.y, 0.0f);
    KestGraphics* graphics = GetEngineGraphics();
    const float width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
    const float height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
    if (width <= 0.0f || height <= 0.0f)
        return Vector3(record.x, record.y, 0.0f);
    // Maps the screen to -1..1 before undoing the projection: x = 80 on a width of 320 becomes
    // -0.5. Under an orthographic camera w stays 1, so the result needs no divide.
    Vector4 world;
    Transform(world, camera->GetInverseViewProjectionMatrix(),
              Vector4(2.0f * record.x / width - 1.0f, 2.0f * record.y / height - 1.0f, 0.0f, 1.0f));
    return Vector3(world.x, world.y, world.z);
}

int KestDragPlane::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeMessage)
        return 0;
    if (m_State != kSceneNodePlaying)
        return 1;

    UpdatePageMarkers();

    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (!io)
        return 1;
    const Vector3 p = GetTouchPoint(io);
    const bool held = m_bTwoFingerDrag ? io->AreTwoTouchesHeldFor(0.0f) != 0 : io->IsTouchHeldFor(-1, 0.0f) != 0;
    Vector4 minimum;
    TransformPoint(minimum, GetWorldMatrix(), Vector3(m_BoundsMin[0], m_BoundsMin[1], m_BoundsMin[2]));
    const float rx = p.x - minimum.x;
    const float ry = p.y - minimum.y;
    const bool inside =
        rx >= 0.0f && rx <= m_BoundsMax[0] - m_BoundsMin[0] && ry >= 0.0f && ry <= m_BoundsMax[1] - m_BoundsMin[1];
    bool inZone = true;
    if (m_ChildTransparencyLevels >= 1)
    {
        // While fading is on, a drag may start only inside the opaque zone widened by the fade
        // distance, beyond which children are fully transparent.
        const float d = m_ChildTransparencyDistance;
        inZone = m_Zone[0] - d <= p.x && p.x <= m_Zone[2] + d && m_Zone[1] - d <= p.y && p.y <= m_Zone[3] + d;
    }
    // Decay that does not depend on the frame rate: 0.95 for a 1/60 s frame and 0.9025, two such
    // steps, for 1/30 s.
    const float k = std::pow(0.95f, 60.0f * FrameSeconds());

    if (!m_bDragging && held && inside && inZone)
    {
        // The first touch only records the anchor; movement begins with the next message, which
        // also replaces any velocity left from coasting.
        m_Anchor = p;
        m_bDragging = true;
        Notify(kStartMessage);
        return 1;
    }

    if (!m_bDragging)
    {
        const bool pages = m_LockSeperation.x != 0.0f || m_LockSeperation.y != 0.0f || m_LockSeperation.z != 0.0f;
        if (!pages)
        {
            m_Velocity = Scaled(m_Velocity, k);
            m_CurrentOffset = Clamp(m_CurrentOffset + m_Velocity);
            SetOffset(m_CurrentOffset);
        }
        else if (LengthSquared(m_Velocity) >= 2.0f)
        {
            m_CurrentOffset = Clamp(m_CurrentOffset + m_Velocity);
            SetOffset(m_CurrentOffset);
            m_Velocity = Scaled(m_Velocity, k);
        }
        else
        {
            float target[3];
            const float offset[3] = {m_CurrentOffset.x, m_CurrentOffset.y, m_CurrentOffset.z};
            const float lock[3] = {m_LockOffset.x, m_LockOffset.y, m_LockOffset.z};
            const float separation[3] = {m_LockSeperation.x, m_LockSeperation.y, m_LockSeperation.z};
            for (int a = 0; a < 3; ++a)
            {
                // Lock 0, separation 320 and offset -500 give -1.5625, rounded to -2, so the
                // target is -640. An axis with no separation aims at its lock offset.
                const float page = separation[a] != 0.0f ? std::round((offset[a] - lock[a]) / separation[a]) : 0.0f;
                target[a] = lock[a] + page * separation[a];
            }
            const Vector3 goal(target[0], target[1], target[2]);
            // Covers a share 1 - k of the remaining way: from -500 towards -640 with k = 0.95 this
            // is -507, a step of -7.
            const Vector3 wanted = Clamp(Scaled(goal, 1.0f - k) + Scaled(m_CurrentOffset, k));
            Vector3 step = wanted - m_CurrentOffset;
            const float stepLength = ApproxSqrt(LengthSquared(step));
            // The remaining velocity caps the step, so the glide does not outrun the coasting
            // before it, and a plane with almost no velocity hardly moves.
            const float speed = ApproxSqrt(LengthSquared(m_Velocity));
            if (stepLength > speed)
                step = stepLength > 0.0f ? Scaled(step, speed / stepLength) : Vector3();
            m_CurrentOffset = m_CurrentOffset + step;
            SetOffset(m_CurrentOffset);
            // Velocity is held until the page is within 20 units; decaying it earlier would shrink
            // the cap and stall the glide between pages.
            if (ApproxSqrt(LengthSquared(goal - m_CurrentOffset)) < 20.0f)
                m_Velocity = Scaled(m_Velocity, k);
        }
    }
    else
    {
        // The anchor stays where the touch began, so distance from it acts as speed: 100 units
        // away at k = 0.95 moves the plane 5 per update for as long as the finger stays there. The
        // last value carries on into coasting after release.
        m_Velocity = Scaled(p - m_Anchor, 1.0f - k);
        // Axis 0 keeps x, 1 keeps y, 2 keeps both and 3 blocks both.
        if (m_DragAxis == 0 || m_DragAxis == 3)
            m_Velocity.y = 0.0f;
        if (m_DragAxis == 1 || m_DragAxis == 3)
            m_Velocity.x = 0.0f;
        m_CurrentOffset = Clamp(m_CurrentOffset + m_Velocity);
        SetOffset(m_CurrentOffset);
        if (held)
            Notify(kDragMessage);
        else
        {
            // The flag is cleared after the message, so m_bDragging is still true while the
            // listener handles the stop, as it is for the start.
            Notify(kStopMessage);
            m_bDragging = false;
        }
    }
    UpdateChildTransparency();
    return 1;
}

void KestDragPlane::UpdateChildTransparency()
{
    if (m_ChildTransparencyLevels < 1)
        return;
    FadeNodesAtDepth(this, m_ChildTransparencyLevels);
}

void KestDragPlane::FadeNodesAtDepth(KestSceneNode* node, int depth)
{
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        // Only nodes exactly at the requested depth are faded; levels passed on the way keep their
        // opacity.
        if (depth > 1)
        {
            FadeNodesAtDepth(child, depth - 1);
            continue;
        }
        const Matrix4& world = child->GetWorldMatrix();
        const float* bmin = child->GetBoundsMin();
        const float* bmax = child->GetBoundsMax();
        Vector4 a, b;
        TransformPoint(a, world, Vector3(bmin[0], bmin[1], bmin[2]));
        TransformPoint(b, world, Vector3(bmax[0], bmax[1], bmax[2]));
        const float cx = (a.x + b.x) * 0.5f;
        const float cy = (a.y + b.y) * 0.5f;
        // Distance of the child's centre outside the zone per axis, 0 when within it; the larger
        // axis counts. With zone x 0..320 and fade distance 100, a centre at x = 350 is 30 outside
        // and gets opacity 0.7, and from 420 on it gets 0.
        const float ex = std::fmax(std::fmax(cx - m_Zone[2], 0.0f), m_Zone[0] - cx);
        const float ey = std::fmax(std::fmax(cy - m_Zone[3], 0.0f), m_Zone[1] - cy);
        const float d = (ex > 0.0f || ey > 0.0f) ? std::fmax(ex, ey) : 0.0f;
        float opacity;
        if (m_ChildTransparencyDistance > 0.0f)
        {
            const float t = d / m_ChildTransparencyDistance;
            opacity = t < 1.0f ? 1.0f - t : 0.0f;
        }
        else
            opacity = d == 0.0f ? 1.0f : 0.0f;
        if (child->GetOpacity() != opacity)
            child->SetOpacity(opacity);
    }
}
