/*
 * Runs a button as a small state machine driven by timer messages. Each 'time' message reaches
 * HandleMessage, which first settles whether the button is enabled, then advances the state time
 * and polls the selected touches. IsPointInside tests a touch against the bounds, and the result
 * picks the next state. SetButtonState carries out the change: it swaps the visuals, tells the
 * listener and restarts the state time. AddChild fills the visuals by name and keeps the bounds
 * fitted, so the children must be added before touches can have an effect.
 */
#include "KestEngine/Base/SceneGraph/KestButton.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <cfloat>
#include <cmath>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kRefreshMessage('r', 'e', 'f', 'r');
const TypeId kDecalType('d', 'e', 'c', 'a');
// Indexed by state, so the order must match the ButtonState enum. The same ids serve as child
// names in AddChild and as listener messages.
const TypeId kStateMessages[KestButton::kStateCount] = {
    TypeId('i', 'd', 'l', 'e'),
    TypeId('d', 'o', 'w', 'n'),
    TypeId('r', 'e', 'l', ' '),
    TypeId('d', 'i', 's', 'a'),
};
/// Squared distance beyond which a press is cancelled (15 units).
const float kMoveLimitSquared = 225.0f;

float FrameSeconds()
{
    EngineCore* engine = GetEngine();
    return engine ? float(engine->TicksToSeconds(engine->GetFrameDeltaTicks())) : 0.0f;
}

// Stays squared to save a root; callers compare with kMoveLimitSquared. An offset of (9, 12, 0)
// gives 81 + 144 = 225, which is exactly the limit and not yet beyond it.
float DistanceSquared3(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Walks the whole subtree, holding the child list's lock of each level while it descends. The
// starting node itself is not assigned, so AssignCamera handles the root separately.
void AssignCameraBelow(KestSceneNode* node, KestCamera* camera)
{
    KestScopedLock lock(node->GetChildren().GetLock());
    for (RefList<KestSceneNode>::Iterator it = node->GetChildren().Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        if (KestButton* button = NodeCast<KestButton>(child))
            button->SetCamera(camera);
        AssignCameraBelow(child, camera);
    }
}
} // namespace

template <>
KestButton* NodeCast<KestButton>(KestNode* node)
{
    if (!node)
        return nullptr;
    const TypeId& type = *node->GetType();
    if (type != *KestButton::StaticType() && type != kDecalType)
        return nullptr;
    // static_cast checks nothing, so a node with either accepted type id has to be a KestButton or
    // derive from it.
    return static_cast<KestButton*>(node);
}

const TypeId& KestButton::GetStateMessage(int state)
{
    // Static, so the returned reference stays valid after the call.
    static const TypeId s_None;
    return state >= 0 && state < kStateCount ? kStateMessages[state] : s_None;
}

KestButton::KestButton()
    : m_ButtonState(kIdle),
      m_StateTime(0.0f),
      m_bTracking(false),
      m_PressedInput(-1),
      m_ReleaseAnimTime(1.0f),
      m_bUseChildBounds(true),
      m_InputId(0)
{
    m_CameraStart[0] = m_CameraStart[1] = m_CameraStart[2] = 0.0f;
    m_CameraStart[3] = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        m_TouchStart[i][0] = m_TouchStart[i][1] = m_TouchStart[i][2] = 0.0f;
        m_TouchStart[i][3] = 1.0f;
    }
    if (EngineCore* engine = GetEngine())
        m_TimerLink.Bind(engine->GetTimer(0), this);
    // A button that isn't playing would be disabled by its first 'time' message.
    Play();
}

KestButton::~KestButton()
{
    // Leaves the timer while the members still exist, so it can't call into a half-destroyed
    // button.
    m_TimerLink.Unbind();
}

bool KestButton::RegisterType()
{
    return RegisterSceneNodeType<KestButton>();
}

void KestButton::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId kStateId('b', 's', 't', 'a');
    static const TypeId kStateTimeId('s', 't', 't', 'i');
    static const TypeId kReleaseTimeId('r', 'e', 't', 'i');
    static const TypeId kChildBoundsId('c', 'b', 'n', 'd');
    static const TypeId kInputId('i', 'n', 'i', 'd');
    const float big = FLT_MAX;
    // The visitor gets the field's address, so a value it writes bypasses SetButtonState and may
    // lie outside 0..3. The visuals follow only when the state is applied, for instance by 'refr'.
    visitor->VisitInt32(&kStateId, "ButtonState", "Button state (0=Idle, 1=Down, 2=Released, 3=Disabled)",
                        &m_ButtonState, 0, -2147483647, 2147483647, 1);
    visitor->VisitFloat(&kStateTimeId, "StateTime", "Time button has been in current state", &m_StateTime, 0.0f,
                        -big, big, 0.1f);
    visitor->VisitFloat(&kReleaseTimeId, "ReleaseAnimTime", "Time button will remain in 'Released' state",
                        &m_ReleaseAnimTime, 0.0f, -big, big, 0.1f);
    visitor->VisitBool(&kChildBoundsId, "UseChildBounds",
                       "If true the hit area of the button will be determined by the childrens bounds, else the "
                       "bounds must be manually defined for this button",
                       &m_bUseChildBounds, true, false);
    visitor->VisitInt32(&kInputId, "InputID", "Which inputs affect button, -1 for all, 0 for Input_A, 1 for Input_B etc.",
                        &m_InputId, m_InputId, -1, 2, 1);
    KestSceneNode::VisitProperties(visitor);
}

bool KestButton::CanAddChild(KestSceneNode* child)
{
    (void)child;
    return true;
}

bool KestButton::AddChild(KestSceneNode* child)
{
    KestSceneNode::AddChild(child);
    for (int state = 0; state < kStateCount; ++state)
    {
        if (child->GetName() == kStateMessages[state])
        {
            m_Visuals[state] = child;
            KestSceneNode::SetVisible(child, false);
            break;
        }
    }
    // The new child may be the visual of the current state and was just hidden, so the state is
    // applied again to show it. This also sends the listener the state's message again and
    // restarts the state time.
    SetButtonState(m_ButtonState);
    if (m_bUseChildBounds)
        FitBoundsToChildren();
    return true;
}

void KestButton::FitBoundsToChildren()
{
    // The x and y limits start inverted so that the first child replaces them, while z starts at 0
    // and the range always includes it. A child spanning -10 to 10 that is shifted by 5
    // contributes -5 to 15. Hidden children count too.
    Vector3 minimum(FLT_MAX, FLT_MAX, 0.0f);
    Vector3 maximum(-FLT_MAX, -FLT_MAX, 0.0f);
    KestScopedLock lock(m_Children.GetLock());
    for (RefList<KestSceneNode>::Iterator it = m_Children.Begin(); !it.AtEnd(); it.Next())
    {
        KestSceneNode* child = it.Get();
        const float* bmin = child->GetBoundsMin();
        const float* bmax = child->GetBoundsMax();
        Vector4 a, b;
        TransformPoint(a, *child->GetLocalMatrix(), Vector3(bmin[0], bmin[1], bmin[2]));
        TransformPoint(b, *child->GetLocalMatrix(), Vector3(bmax[0], bmax[1], bmax[2]));
        minimum = Vector3(std::fmin(minimum.x, a.x), std::fmin(minimum.y, a.y), std::fmin(minimum.z, a.z));
        maximum = Vector3(std::fmax(maximum.x, b.x), std::fmax(maximum.y, b.y), std::fmax(maximum.z, b.z));
    }
    SetBounds(minimum, maximum);
}

KestSceneNode* KestButton::GetVisual(int state) const
{
    return state >= 0 && state < kStateCount ? m_Visuals[state].Get() : nullptr;
}

int KestButton::SetButtonState(int state)
{
    if (state < 0 || state >= kStateCount)
    {
        // The state picks one of four visuals; a value from data outside them falls back to Idle.
        KestLog(3, "ERROR: Button state %d is not one of 0 to 3; the button becomes idle.", state);
        state = kIdle;
    }
    // Goes through GetVisual because the stored state may come from data and be out of range.
    // Hiding comes before showing, so applying the same state again leaves its visual visible.
    if (KestSceneNode* old = GetVisual(m_ButtonState))
    {
        KestSceneNode::SetVisible(old, false);
        old->Pause();
    }
    m_ButtonState = state;
    if (KestSceneNode* shown = m_Visuals[state].Get())
    {
        shown->Play();
        KestSceneNode::SetVisible(shown, true);
    }
    // The state is stored by now, so a listener that asks for it gets the new one. The message is
    // sent even if the state did not change.
    if (RefCounted* listener = GetListener())
        listener->HandleMessage(&m_Name, &kStateMessages[state]);
    m_StateTime = 0.0f;
    return 0;
}

void KestButton::SetCamera(KestCamera* camera)
{
    m_Camera = camera;
}

KestCamera* KestButton::GetCamera() const
{
    return m_Camera.Get();
}

int KestButton::AssignCamera(KestSceneNode* root, KestCamera* camera)
{
    // The type must match exactly; a camera with another type id is refused, and no button is
    // touched.
    if (!root || !camera || *camera->GetType() != *KestCamera::StaticType())
        return 0;
    if (KestButton* button = NodeCast<KestButton>(root))
        button->SetCamera(camera);
    AssignCameraBelow(root, camera);
    return 1;
}

void KestButton::GetCameraPosition(float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    if (KestCamera* camera = m_Camera.Get())
    {
        const Matrix4& world = camera->GetWorldMatrix();
        out[0] = world.m[12];
        out[1] = world.m[13];
        out[2] = world.m[14];
    }
}

int KestButton::IsPointInside(float x, float y)
{
    Vector3 point(x, y, 0.0f);
    if (KestCamera* camera = m_Camera.Get())
    {
        KestGraphics* graphics = GetEngineGraphics();
        const float width = graphics ? float(graphics->GetScreenWidth(5)) : 0.0f;
        const float height = graphics ? float(graphics->GetScreenHeight(5)) : 0.0f;
        // Without graphics or a screen size the point can't be mapped, and the divisions below
        // would be by zero.
        if (width <= 0.0f || height <= 0.0f)
            return 0;
        Vector4 world;
        // Maps the screen range to -1..1 before going to world space: at a width of 800, x = 600
        // gives 2 * 600 / 800 - 1 = 0.5.
        Transform(world, camera->GetInverseViewProjectionMatrix(),
                  Vector4(2.0f * x / width - 1.0f, 2.0f * y / height - 1.0f, 0.0f, 1.0f));
        point = Vector3(world.x, world.y, world.z);
    }
    // The point is taken into the button's own space, where the bounds are a plain rectangle even
    // if the button is turned or scaled. Edges count as inside and z is ignored.
    Matrix4 inverse = GetWorldMatrix();
    inverse.Invert();
    Vector4 local;
    TransformPoint(local, inverse, point);
    return m_BoundsMin[0] <= local.x && local.x <= m_BoundsMax[0] && m_BoundsMin[1] <= local.y &&
                   local.y <= m_BoundsMax[1]
               ? 1
               : 0;
}

int KestButton::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    if (*message == kRefreshMessage)
    {
        SetButtonState(m_ButtonState);
        return 1;
    }
    if (*message != kTimeMessage)
    {
        (void)sender;
        return 0;
    }

    if (m_State != kSceneNodePlaying || !IsWorldVisible())
    {
        // Disabling happens once, so the listener gets one message and not one per tick.
        if (m_ButtonState != kDisabled)
        {
            m_bTracking = false;
            SetButtonState(kDisabled);
        }
        return 1;
    }

    // Playing and visible again, so the button wakes up. A kDisabled set from outside therefore
    // lasts only until the next such tick.
    if (m_ButtonState == kDisabled)
        SetButtonState(kIdle);
    // Without an idle visual the button ignores touches, and its state time stands still.
    if (!m_Visuals[kIdle])
        return 0;
    m_StateTime += FrameSeconds();

    EngineCore* engine = GetEngine();
    IOSystem* io = engine ? engine->GetIOSystem() : nullptr;
    if (io)
    {
        const int first = m_InputId == -1 ? 0 : m_InputId;
        const int last = m_InputId == -1 ? 2 : m_InputId;
        for (int i = first; i <= last; ++i)
        {
            // Keeps an InputID outside -1..2 from indexing past m_TouchStart.
            if (i < 0 || i > 2)
                break;
            TouchRecord record;
            io->GetTouch(&record, i);
            const int began = io->WasTouchBegan(i);
            // Stays true for a touch that is up, and the release test below relies on that: a
            // lifted touch counts as outside with record.down false.
            bool outside = true;
            if (record.down || began)
                outside = !IsPointInside(record.x, record.y);

            bool moved = false;
            if (m_bTracking)
            {
                float cameraNow[3];
                GetCameraPosition(cameraNow);
                const bool cameraMoved = m_Camera && DistanceSquared3(cameraNow, m_CameraStart) > kMoveLimitSquared;
                // m_TouchStart holds where the button was when the touch began, not where the
                // touch was. A button carried more than 15 units away under a held touch thus
                // loses its press.
                if (i == m_PressedInput && DistanceSquared3(GetWorldPosition(), m_TouchStart[i]) > kMoveLimitSquared)
                    moved = io->IsTouchHeldFor(i, 0.0f) || cameraMoved;
                else
                    moved = cameraMoved;
            }
            // Comes after the movement test, which must compare with the earlier start positions.
            // A touch that begins elsewhere also sets tracking; the end of the tick clears it
            // unless the button is down.
            if (began)
            {
                const float* position = GetWorldPosition();
                for (int c = 0; c < 4; ++c)
                    m_TouchStart[i][c] = position[c];
                m_bTracking = true;
                if (m_Camera)
                    GetCameraPosition(m_CameraStart);
            }

            float drag[2];
            io->GetTouchDragTotal(drag, i);
            // At most one change per touch and tick, with cancelling by movement first. A press
            // needs a touch that began this tick, so sliding onto the button does nothing. Only
            // the pressing touch can end the press: sliding off gives Idle, lifting gives
            // Released. Released then lasts until the state time exceeds m_ReleaseAnimTime, 1
            // second by default.
            if (moved && m_ButtonState != kIdle)
                SetButtonState(kIdle);
            else if (drag[0] * drag[0] + drag[1] * drag[1] < 1.0f && !outside && m_ButtonState != kDown && began)
            {
                m_PressedInput = i;
                SetButtonState(kDown);
            }
            else if (m_ButtonState == kDown && outside && i == m_PressedInput)
                SetButtonState(record.down ? kIdle : kReleased);
            else if (m_ButtonState == kReleased && m_StateTime > m_ReleaseAnimTime)
                SetButtonState(kIdle);
        }
    }
    // Movement matters only during a press, so the start positions go out of use once the button
    // is not down.
    if (m_ButtonState != kDown)
        m_bTracking = false;
    return 1;
}
