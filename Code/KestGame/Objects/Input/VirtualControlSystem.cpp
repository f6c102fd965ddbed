/*
 * Presents an on-screen pad as a joystick that callers poll by index. Init sizes the device, loads
 * the XML layouts under two anchor nodes, looks up the sticks, slides and gauge in them and hides
 * the controls. From then on messages drive it: the layout's buttons set and clear the device's
 * buttons, a 'time' message starts a new step and copies the left stick into axes 0 and 1, and the
 * level's 'dact' and 'ract' hide and show the pad. The parts are optional, so a layout without one
 * leaves its reference null and the code skips it.
 */
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Graphics/KestRenderNode.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestCamera.h"

#include <algorithm>
#include <cstdio>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
const TypeId kLevelSender('l', 'e', 'v', 'l');
const TypeId kDeactivateMessage('d', 'a', 'c', 't');
const TypeId kReactivateMessage('r', 'a', 'c', 't');
const TypeId kDownMessage('d', 'o', 'w', 'n');
const TypeId kReleaseMessage('r', 'e', 'l', ' ');
const TypeId kIdleMessage('i', 'd', 'l', 'e');
const char* const kLayoutBase = "UI//HUD//VirtualControlSystem//";
/// The anchor cells the pad uses.
const int kBottomRow = 2;
const int kLeftColumn = 0;
const int kRightColumn = 4;
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] VirtualJoystickDevice
// ---------------------------------------------------------------------------

bool VirtualJoystickDevice::Init()
{
    // The counts are what the index checks test, and they are 0 until this runs, so before Init
    // each query answers 0 instead of reading an empty vector.
    m_ButtonCount = kButtonCount;
    m_AxisCount = kAxisCount;
    m_ButtonsNow.assign(size_t(m_ButtonCount), 0);
    m_ButtonsBefore.assign(size_t(m_ButtonCount), 0);
    m_Axes.assign(size_t(m_AxisCount), 0.0f);
    return true;
}

// Only indices 0, 2 and 5 have a sender; the other buttons of the device stay 0. The -1 makes
// HandleMessage ignore senders that are not buttons.
int VirtualJoystickDevice::ButtonIndexOf(const TypeId& sender)
{
    if (sender == TypeId('A', ' ', ' ', ' '))
        return 0;
    if (sender == TypeId('X', ' ', ' ', ' '))
        return 2;
    if (sender == TypeId('B', ' ', ' ', ' '))
        return 5;
    return -1;
}

int VirtualJoystickDevice::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!message)
        return 0;
    if (*message == kTimeMessage)
    {
        // A new step: an axis that nobody sets again reads 0, and the button states are copied
        // before this step's presses arrive. That copy is what the pressed and released edges are
        // measured against.
        std::fill(m_Axes.begin(), m_Axes.end(), 0.0f);
        m_ButtonsBefore = m_ButtonsNow;
    }
    const int index = sender ? ButtonIndexOf(*sender) : -1;
    if (index >= 0 && index < m_ButtonCount)
    {
        if (*message == kDownMessage)
            m_ButtonsNow[size_t(index)] = 1;
        else if (*message == kReleaseMessage || *message == kIdleMessage)
            m_ButtonsNow[size_t(index)] = 0;
    }
    return 0;
}

int VirtualJoystickDevice::IsButtonPressed(int index, int mode)
{
    if (index < 0 || index >= m_ButtonCount)
        return 0;
    const bool now = m_ButtonsNow[size_t(index)] != 0;
    // Mode 1 reports the edge: with now 1 and before 0 it gives 1, and after the next 'time' both
    // are 1 and it gives 0. It has to be tested ahead of the even modes, which report the held
    // state; mode 3 falls through to 0.
    if (mode == 1)
        return now && !m_ButtonsBefore[size_t(index)] ? 1 : 0;
    if (mode % 2 == 0)
        return now ? 1 : 0;
    return 0;
}

int VirtualJoystickDevice::WasButtonReleased(int index)
{
    if (index < 0 || index >= m_ButtonCount)
        return 0;
    return !m_ButtonsNow[size_t(index)] && m_ButtonsBefore[size_t(index)] ? 1 : 0;
}

float VirtualJoystickDevice::GetAxis(int index)
{
    return index >= 0 && index < m_AxisCount ? m_Axes[size_t(index)] : 0.0f;
}

void VirtualJoystickDevice::SetAxis(int index, float value)
{
    if (index >= 0 && index < m_AxisCount)
        m_Axes[size_t(index)] = value;
}

void VirtualJoystickDevice::ReleaseButtons()
{
    // The previous states are kept, so a button that was down here still counts as released until
    // the next 'time'.
    std::fill(m_ButtonsNow.begin(), m_ButtonsNow.end(), 0);
}

// ---------------------------------------------------------------------------
// [SECTION] VirtualJoystick
// ---------------------------------------------------------------------------

const TypeId* VirtualJoystick::StaticType()
{
    static const TypeName s_Type("VirtualJoystick");
    return &s_Type.id;
}

// The 40s only hold until BindParts finds a gauge and reads its real size and position.
VirtualJoystick::VirtualJoystick()
    : m_GaugeFullSize(40.0f), m_GaugeBaseY(40.0f), m_GaugeShown(0.0f), m_GaugeTarget(0.0f)
{
    m_BottomLeft.SetName(TypeId('b', 'l', 'e', 'f'));
    m_BottomRight.SetName(TypeId('b', 'r', 'i', 'g'));
    m_BottomLeft.SetParent(&m_Grid);
    m_BottomRight.SetParent(&m_Grid);
    m_Grid.SetParent(this);
}

VirtualJoystick::~VirtualJoystick()
{
    // The grid and anchors are members, destroyed before the base class. They are unlinked here so
    // that the base destructor no longer finds them among its children.
    m_Gauge.Reset();
    m_LeftStick.Reset();
    m_RightStick.Reset();
    m_LeftSlide.Reset();
    m_RightSlide.Reset();
    m_BottomLeft.RemoveAllChildren();
    m_BottomRight.RemoveAllChildren();
    m_BottomLeft.SetParent(nullptr);
    m_BottomRight.SetParent(nullptr);
    m_Grid.SetParent(nullptr);
}

void VirtualJoystick::OnLastStrongRelease()
{
    m_BottomLeft.RemoveAllChildren();
    m_BottomRight.RemoveAllChildren();
}

KestSceneNode* VirtualJoystick::GetAnchor(int column, int row)
{
    // Only the two bottom corners have a node; any other cell gives null.
    if (row != kBottomRow)
        return nullptr;
    if (column == kLeftColumn)
        return &m_BottomLeft;
    if (column == kRightColumn)
        return &m_BottomRight;
    return nullptr;
}

// The order matters: BindParts searches the nodes that LoadLayout created, and HideControls acts
// on the slides and sticks that BindParts found.
int VirtualJoystick::Init()
{
    m_Device.Init();
    LoadLayout(0);
    BindParts();
    HideControls(false);
    return 1;
}

void VirtualJoystick::ResetGauge()
{
    // Only the numbers change here; the gauge node keeps its look until UpdateGauge next applies a
    // size.
    m_GaugeShown = m_GaugeTarget = 1.0f;
}

void VirtualJoystick::LoadLayout(int reload)
{
    LoadAnchorLayouts(kLayoutBase, reload);
}

void VirtualJoystick::LoadAnchorLayouts(const char* base, int reload)
{
    struct Cell
    {
        KestSceneNode* anchor;
        const char* name;
    } cells[] = {{&m_BottomLeft, "BottomLeft"}, {&m_BottomRight, "BottomRight"}};
    cGameBase* game = GetGame();
    // Without a game or a screen camera the layouts still load, but their buttons get no camera
    // assigned.
    KestCamera* camera = game ? game->GetCamera(1) : nullptr;
    KestFileSystem* files = GetMainFileSystem();
    for (const Cell& cell : cells)
    {
        char path[260];
        const int written = std::snprintf(path, sizeof(path), "%s%s.xml", base, cell.name);
        // snprintf returns the length it needed, so a result of 260 or more means the path was
        // cut. The cell is skipped rather than opened under a wrong name.
        if (written < 0 || size_t(written) >= sizeof(path))
            continue;
        if (!files || !files->FileExists(path, FileLocationBundle))
        {
            // A reload empties the anchor even when its file is missing, so no old controls remain
            // from the previous layout.
            if (reload == 1)
                cell.anchor->RemoveAllChildren();
            continue;
        }
        if (reload == 1)
            cell.anchor->RemoveAllChildren();
        cell.anchor->Play();
        cell.anchor->LoadXml(path);
        // Must follow LoadXml, since only nodes that already exist can be given this joystick as
        // their listener.
        cell.anchor->SetListenerRecursive(this);
        if (camera)
            KestButton::AssignCamera(cell.anchor, camera);
    }
}

// Finds each part by name and type below its anchor. The type passed to FindChild is what
// justifies the static_cast, so the two must be changed together.
void VirtualJoystick::BindParts()
{
    static const TypeId kLeftStickName('l', 's', 't', 'i');
    static const TypeId kRightStickName('r', 's', 't', 'i');
    static const TypeId kSlideName('s', 'l', 'i', 'd');
    static const TypeId kGaugeButton('B', ' ', ' ', ' ');
    static const TypeId kGaugeName('s', 'w', 'u', 'c');
    static const TypeId kAnyType;

    KestSceneNode* left = GetAnchor(kLeftColumn, kBottomRow);
    KestSceneNode* right = GetAnchor(kRightColumn, kBottomRow);
    m_LeftStick = static_cast<AnalogueStick*>(left->FindChild(kLeftStickName, 0, *AnalogueStick::StaticType()));
    if (AnalogueStick* stick = m_LeftStick.Get())
        stick->Init();
    m_LeftSlide = static_cast<SlideTransitionNode*>(left->FindChild(kSlideName, 0, *SlideTransitionNode::StaticType()));
    m_RightStick = static_cast<AnalogueStick*>(right->FindChild(kRightStickName, 0, *AnalogueStick::StaticType()));
    if (AnalogueStick* stick = m_RightStick.Get())
        stick->Init();
    m_RightSlide =
        static_cast<SlideTransitionNode*>(right->FindChild(kSlideName, 0, *SlideTransitionNode::StaticType()));

    // Cleared first because the assignment below is reached only when both slide and button exist;
    // otherwise a rebind would keep the gauge of an earlier layout.
    m_Gauge.Reset();
    if (SlideTransitionNode* slide = m_RightSlide.Get())
    {
        if (KestSceneNode* button = slide->FindChild(kGaugeButton, 1, *KestButton::StaticType()))
            m_Gauge = static_cast<KestPrimitiveHandle*>(
                button->FindChild(kGaugeName, 0, *KestPrimitiveHandle::StaticType()));
    }
    if (KestPrimitiveHandle* gauge = m_Gauge.Get())
    {
        // The full size is read from the X scale, which UpdateGauge passes back unchanged while it
        // alters the Y scale.
        m_GaugeFullSize = gauge->GetScale()[0];
        m_GaugeBaseY = gauge->GetPosition()[1];
    }
}

void VirtualJoystick::HideControls(bool instant)
{
    Slide(m_LeftSlide.Get(), true, instant);
    Slide(m_RightSlide.Get(), true, instant);
    if (AnalogueStick* stick = m_LeftStick.Get())
        stick->Deactivate();
    if (AnalogueStick* stick = m_RightStick.Get())
        stick->Deactivate();
    // A button held while the pad hides would otherwise stay pressed until its own release message
    // came.
    m_Device.ReleaseButtons();
}

void VirtualJoystick::ShowControls(bool instant)
{
    cGameBase* game = GetGame();
    // Under another control method the pad stays as it is, so a 'ract' message cannot bring it up.
    if (!game || game->GetControlMethod() != kControlVirtualPad)
        return;
    Slide(m_LeftSlide.Get(), false, instant);
    UpdateGauge(true);
    if (SlideTransitionNode* slide = m_RightSlide.Get())
        slide->Pause();
}

void VirtualJoystick::Slide(SlideTransitionNode* node, bool out, bool instant)
{
    if (node)
        node->Start(out ? TransitionNode::kDirectionOut : TransitionNode::kDirectionIn, instant ? 1 : 0);
}

// As long as this returns false UpdateGauge leaves the gauge untouched; a derived class that
// supplies a fraction switches it on.
bool VirtualJoystick::GetPlayerGaugeFraction(float* fraction)
{
    // The gauge fraction is a value of the hunt game's player character; the framework's
    // characters carry none, so there is no gauge to show.
    (void)fraction;
    return false;
}

void VirtualJoystick::UpdateGauge(bool full)
{
    KestPrimitiveHandle* gauge = m_Gauge.Get();
    float fraction = 0.0f;
    if (!gauge || !GetPlayerGaugeFraction(&fraction))
        return;
    // The fraction is clamped to the gauge's range: with a full size of 40, 0.25 gives 10 and 1.5
    // gives 40.
    const float target = std::min(std::max(m_GaugeFullSize * fraction, 0.0f), m_GaugeFullSize);
    m_GaugeTarget = target;
    bool green = true;
    if (full)
        m_GaugeShown = m_GaugeFullSize;
    else
    {
        // Green is kept for a full gauge, so 10 of 40 shows red. With full set the gauge is drawn
        // full and green whatever the target is.
        m_GaugeShown = target;
        green = !(m_GaugeFullSize > target);
    }
    if (green)
        gauge->SetTintColour(0.0f, 1.0f, 0.0f, 0.5f);
    else
        gauge->SetTintColour(1.0f, 0.0f, 0.0f, 0.5f);
    float* scale = gauge->GetScale();
    gauge->SetScale(scale[0], m_GaugeShown, scale[2]);
    // Position minus scale stays constant, which keeps one edge in place as the gauge shrinks.
    // With base 40 and full size 40, a shown size of 10 puts Y at 10 and a size of 40 puts it back
    // at 40.
    gauge->SetPosition(gauge->GetPosition()[0], m_GaugeShown + (m_GaugeBaseY - m_GaugeFullSize));
}

int VirtualJoystick::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // Deactivation ends here and never reaches the device, whose buttons HideControls has already
    // released. Reactivation below does go on to the device and returns 0.
    if (sender && message && *sender == kLevelSender && *message == kDeactivateMessage)
    {
        HideControls(false);
        if (AnalogueStick* stick = m_LeftStick.Get())
            stick->HandleMessage(sender, message);
        if (AnalogueStick* stick = m_RightStick.Get())
            stick->HandleMessage(sender, message);
        return 1;
    }
    if (sender && message && *sender == kLevelSender && *message == kReactivateMessage)
        ShowControls(false);
    // The device goes first because it clears its axes on 'time'; stick values written before that
    // would be lost.
    m_Device.HandleMessage(sender, message);
    if (message && *message == kTimeMessage)
    {
        UpdateGauge(false);
        if (AnalogueStick* stick = m_LeftStick.Get())
        {
            m_Device.SetAxis(0, stick->GetAxisX());
            m_Device.SetAxis(1, stick->GetAxisY());
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] VirtualControlSystem
// ---------------------------------------------------------------------------

const TypeId* VirtualControlSystem::StaticType()
{
    static const TypeName s_Type("VirtualControlSystem");
    return &s_Type.id;
}

VirtualControlSystem::~VirtualControlSystem()
{
    RemoveAllChildren();
}

bool VirtualControlSystem::RegisterType()
{
    bool registered = RegisterNodeType<VirtualControlSystem, VirtualControlSystem>();
    // The call stands before the && so that the second registration runs even when the first one
    // failed.
    registered = RegisterSceneNodeType<VirtualControlSystem>() && registered;
    return registered;
}
