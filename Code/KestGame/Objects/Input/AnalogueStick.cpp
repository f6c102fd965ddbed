/*
 * Turns raw touches into a floating thumb stick with two axis values. Init loads the layout, binds
 * its sprites and enables the stick; after that each 'time' message runs Step while the stick is
 * enabled and playing. Step works in two phases chosen by m_Tracking: at 0 it looks for a touch
 * inside the input bounds and moves the layout under it, at 1 it measures that touch from the
 * layout's centre and derives the knob position and the axes. Tracking cannot start without an
 * orthographic screen camera.
 */
#include "KestGame/Objects/Input/AnalogueStick.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/GameCharacterMgr/ScreenToWorld.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <cfloat>
#include <cmath>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kLevelSender('l', 'e', 'v', 'l');
const TypeId kDeactivateMessage('d', 'a', 'c', 't');
/// The screen camera of the game object.
const int kScreenCamera = 1;
/// The engine timer the stick steps on.
const uint32_t kStickTimer = 3;

KestCamera* ScreenCamera()
{
    cGameBase* game = GetGame();
    return game ? game->GetCamera(kScreenCamera) : nullptr;
}
}  // namespace

AnalogueStick::AnalogueStick()
    : m_InputBoundsMin(0.0f, 0.0f),
      m_InputBoundsMax(480.0f, 320.0f),
      m_Deadzone(0.15f),
      m_TravelRadius(30.0f),
      m_MaxTravel(35.0f),
      m_bEnabled(false),
      m_Tracking(0),
      m_TrackedTouch(0),
      m_AxisX(0.0f),
      m_AxisY(0.0f)
{
    m_Layout.SetName(TypeId('s', 'c', 'n', 'g'));
    m_TimerLink.BindEngineTimer(kStickTimer, this);
}

AnalogueStick::~AnalogueStick()
{
    // The timer goes first so that it no longer refers to a stick being torn down, and the part
    // references go before the children they point at. The layout is a member, so it must leave
    // its parent before it is destroyed with the stick.
    m_TimerLink.Unbind();
    m_KnobSprite.Reset();
    m_BaseSprite.Reset();
    m_StickGroup.Reset();
    m_Layout.Stop();
    m_Layout.RemoveAllChildren();
    if (m_Layout.GetParent())
        m_Layout.SetParent(nullptr);
}

bool AnalogueStick::RegisterType()
{
    return RegisterSceneNodeType<AnalogueStick>();
}

void AnalogueStick::VisitProperties(PropertyVisitor* visitor)
{
    KestSceneNode::VisitProperties(visitor);
    if (!visitor)
        return;
    static const TypeId kPath('r', 'p', 'a', 't');
    static const TypeId kMinX('i', 'm', 'i', 'x');
    static const TypeId kMinY('i', 'm', 'i', 'y');
    static const TypeId kMaxX('i', 'm', 'a', 'x');
    static const TypeId kMaxY('i', 'm', 'a', 'y');
    static const TypeId kDeadzone('d', 'z', 'o', 'n');
    visitor->VisitString(&kPath, "ResourcePath", "ResourcePath", &m_ResourcePath);
    visitor->VisitFloat(&kMinX, "InputBoundsMinX", "InputBoundsMinX", &m_InputBoundsMin.x, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kMinY, "InputBoundsMinY", "InputBoundsMinY", &m_InputBoundsMin.y, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kMaxX, "InputBoundsMaxX", "InputBoundsMaxX", &m_InputBoundsMax.x, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kMaxY, "InputBoundsMaxY", "InputBoundsMaxY", &m_InputBoundsMax.y, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
    visitor->VisitFloat(&kDeadzone, "Deadzone", "Deadzone", &m_Deadzone, 0.0f, -FLT_MAX, FLT_MAX, 0.0f);
}

int AnalogueStick::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (sender && message && *sender == kLevelSender && *message == kDeactivateMessage)
    {
        Release();
        return 1;
    }
    if (message && *message == kTimeMessage)
    {
        // AfterTimeStep runs even when the stick is disabled or not playing; only Step is held
        // back. Neither case passes 'time' on to the scene node.
        if (m_bEnabled && m_State == kSceneNodePlaying)
            Step();
        return AfterTimeStep();
    }
    return KestSceneNode::HandleMessage(sender, message);
}

int AnalogueStick::Init()
{
    LoadLayout();
    BindParts();
    Start();
    // Must follow BindParts, which measures the radius: a ring frame 80 wide gives a radius of 40
    // and a maximum travel of 45.
    m_MaxTravel = m_TravelRadius + 5.0f;
    return 1;
}

void AnalogueStick::LoadLayout()
{
    // Emptying the layout first lets a second load replace the old nodes instead of adding to
    // them.
    m_Layout.Stop();
    m_Layout.RemoveAllChildren();
    const char* path = m_ResourcePath.IsEmpty() ? GetDefaultResourcePath() : m_ResourcePath.CStr();
    m_Layout.LoadXml(path);
    if (KestCamera* camera = ScreenCamera())
        KestButton::AssignCamera(&m_Layout, camera);
    if (m_Layout.GetParent() != this && CanAddChild(&m_Layout))
        m_Layout.SetParent(this);
    // The layout takes over the state the stick is already in, so a load during play or pause does
    // not leave the two out of step.
    if (m_State == kSceneNodePlaying)
        m_Layout.Play();
    else if (m_State == kSceneNodePaused)
        m_Layout.Pause();
}

void AnalogueStick::BindParts()
{
    static const TypeId kStick('s', 't', 'i', 'c');
    static const TypeId kBase('b', 'a', 's', 'e');
    // Cleared before the search, so a layout without the group leaves the parts empty rather than
    // pointing into the previous layout.
    m_StickGroup.Reset();
    m_BaseSprite.Reset();
    m_KnobSprite.Reset();
    KestSceneNode* group = m_Layout.FindChild(kStick, 0, *KestSceneNode::StaticType());
    if (!group)
        return;
    m_StickGroup = group;
    m_BaseSprite = static_cast<KestSpriteHandle*>(group->FindChild(kBase, 0, *KestSpriteHandle::StaticType()));
    // The knob shares the id 'stic' with its group; searching below the group for a sprite type
    // tells them apart.
    m_KnobSprite = static_cast<KestSpriteHandle*>(group->FindChild(kStick, 0, *KestSpriteHandle::StaticType()));
    if (KestSpriteHandle* base = m_BaseSprite.Get())
    {
        // Without a ring or its sheet the radius keeps its earlier value, 30 from the constructor.
        if (const SpriteInfo* sheet = base->GetSheet())
            m_TravelRadius = KestSpriteResource::GetFrameWidth(sheet, 0, 0) * 0.5f;
    }
}

int AnalogueStick::Start()
{
    Activate();
    // Cleared after Activate, so a finger that is still down has to be picked up again by Step,
    // which centres the stick on it anew.
    m_Tracking = 0;
    return 0;
}

int AnalogueStick::Activate()
{
    m_bEnabled = true;
    // Matters only for a call made during tracking, since Deactivate and Release both clear
    // m_Tracking.
    if (m_Tracking == 1)
    {
        TouchRecord touch;
        ScreenToWorld(&touch, kScreenCamera, m_TrackedTouch);
        if (!touch.down)
            m_Tracking = 0;
        else
            Show(true);
    }
    return m_Tracking;
}

void AnalogueStick::Deactivate()
{
    m_bEnabled = false;
    Show(false);
    m_Tracking = 0;
}

void AnalogueStick::Release()
{
    Show(false);
    m_AxisX = m_AxisY = 0.0f;
    m_Tracking = 0;
}

void AnalogueStick::Show(bool visible)
{
    if (IsVisible() == visible)
        return;
    SetVisible(this, visible);
    MarkTransformDirty();
}

bool AnalogueStick::IsInInputBounds(const Vector2& position)
{
    KestCamera* camera = ScreenCamera();
    CameraBounds bounds;
    if (!camera || !camera->GetOrthographic(bounds))
        return false;
    const float w = bounds.right - bounds.left;
    const float h = bounds.top - bounds.bottom;
    if (w == 0.0f || h == 0.0f)
        return false;
    // Scales about the frame's centre: with a camera 960 wide, x = -240 maps to 0, 240 stays 240
    // and 720 maps to 480.
    const float x = 480.0f / w * (position.x + (w - 480.0f) * 0.5f);
    const float y = 320.0f / h * (position.y + (h - 320.0f) * 0.5f);
    return m_InputBoundsMin.x <= x && x <= m_InputBoundsMax.x && m_InputBoundsMin.y <= y && y <= m_InputBoundsMax.y;
}

float AnalogueStick::AxisValue(float component) const
{
    // Rescales what lies beyond the dead zone so that the value rises from 0 at its edge without a
    // jump. With a dead zone of 0.15 and a travel of 35, dead is 5.25 and range 29.75: a component
    // of 20 gives 14.75 / 29.75, about 0.5, and 35 gives 1.
    const float dead = m_Deadzone * m_MaxTravel;
    const float range = m_MaxTravel * (1.0f - m_Deadzone);
    const float magnitude = std::fabs(component);
    if (magnitude < dead)
        return 0.0f;
    const float beyond = magnitude - dead;
    if (beyond == 0.0f || range == 0.0f)
        return 0.0f;
    const float value = beyond / range;
    return component < 0.0f ? -value : value;
}

void AnalogueStick::Step()
{
    if (m_Tracking == 0)
    {
        for (int i = 0; i < 3; ++i)
        {
            TouchRecord touch;
            ScreenToWorld(&touch, kScreenCamera, i);
            if (!touch.down || !IsInInputBounds(Vector2(touch.x, touch.y)))
                continue;
            if (KestSceneNode* parent = GetParent())
            {
                // Cancels the parent's world position, so the layout below can be placed directly
                // in touch coordinates.
                const float* world = parent->GetWorldPosition();
                SetPosition(-world[0], -world[1]);
            }
            m_Layout.SetPosition(touch.x, touch.y);
            Show(true);
            m_AxisX = m_AxisY = 0.0f;
            // A layout without a knob still gives axes; there is just nothing to move.
            if (KestSpriteHandle* knob = m_KnobSprite.Get())
                knob->SetPosition(0.0f, 0.0f);
            m_Tracking = 1;
            m_TrackedTouch = i;
        }
        if (m_Tracking == 0)
            return;
    }

    TouchRecord touch;
    ScreenToWorld(&touch, kScreenCamera, m_TrackedTouch);
    if (!touch.down)
    {
        Release();
        return;
    }
    const float* centre = m_Layout.GetWorldPosition();
    Vector2 v(touch.x - centre[0], touch.y - centre[1]);
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // Limits the length, not each component, so the knob stays in a circle. A full 45 degree push
    // leaves about 24.7 on each axis, which AxisValue turns into about 0.66 rather than 1.
    if (length > m_MaxTravel)
        v = v * (m_MaxTravel / length);
    if (KestSpriteHandle* knob = m_KnobSprite.Get())
        knob->SetPosition(v.x, v.y);
    m_AxisX = AxisValue(v.x);
    m_AxisY = AxisValue(v.y);
}
