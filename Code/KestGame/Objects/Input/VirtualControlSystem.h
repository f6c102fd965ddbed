#pragma once
// On-screen controls of the "VirtualPad" control method.
//
// [SECTION] VirtualJoystickDevice: the buttons and axes as a joystick input device
// [SECTION] VirtualJoystick: the layout, its sticks, slides and gauge, and the device
// [SECTION] VirtualControlSystem: the node the HUD creates by type and keeps
//
// The HUD creates the control system and calls Init once. The joystick loads the layout of
// its screen anchors, listens to the layout's buttons ('A   ', 'X   ', 'B   ') and reads the
// left stick, and presents them as a joystick with 10 buttons and 10 axes that the player
// character's behaviours read like a hardware joystick.

#include "KestGame/Objects/Input/AnalogueStick.h"
#include "KestGame/Objects/Transition/SlideTransitionNode.h"

#include "KestEngine/Base/Graphics/KestPrimitive.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// [SECTION] VirtualJoystickDevice
// ---------------------------------------------------------------------------

/// The virtual pad as a joystick device.
class VirtualJoystickDevice : public KestJoystick
{
public:
    enum
    {
        kButtonCount = 10,
        kAxisCount = 10,
    };

    VirtualJoystickDevice() : m_ButtonCount(0), m_AxisCount(0) {}

    /// 10 buttons and 10 axes, all 0; 1.
    bool Init() override;
    /// 'time': the axes cleared and the buttons' previous state taken; a button's 'down' sets
    /// it, 'rel ' or 'idle' clears it. 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    virtual bool IsAvailable() { return true; }
    int GetButtonCount() override { return m_ButtonCount; }
    /// Mode 1: newly pressed this step; mode 0 or any even mode: pressed; other odd modes: 0.
    int IsButtonPressed(int index, int mode) override;
    /// Not pressed now, pressed at the previous step.
    int WasButtonReleased(int index) override;
    virtual int QueryA() { return 0; }
    virtual int QueryB() { return 0; }
    virtual int QueryC() { return 0; }
    int GetAxisCount() override { return m_AxisCount; }
    /// 0 out of range.
    float GetAxis(int index) override;

    /// Every button released now.
    void ReleaseButtons();
    void SetAxis(int index, float value);
    /// The button index of a sender ('A   ' 0, 'X   ' 2, 'B   ' 5), or -1.
    static int ButtonIndexOf(const TypeId& sender);

private:
    int m_ButtonCount;
    std::vector<uint8_t> m_ButtonsNow;
    std::vector<uint8_t> m_ButtonsBefore;
    int m_AxisCount;
    std::vector<float> m_Axes;
};

// ---------------------------------------------------------------------------
// [SECTION] VirtualJoystick
// ---------------------------------------------------------------------------

/// The layout of the virtual pad and its device (type name "VirtualJoystick").
class VirtualJoystick : public KestSceneNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    VirtualJoystick();
    ~VirtualJoystick() override;

    /// Removes the anchors' children.
    void OnLastStrongRelease() override;
    /// ('levl', 'dact') hides the controls and tells the sticks; ('levl', 'ract') shows them;
    /// the device sees the rest; on 'time' the gauge and the left stick's axes follow. 1 for
    /// the deactivation, else 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;

    /// The device, the layout, the parts, the controls hidden. 1.
    virtual int Init();
    virtual void ResetGauge();
    virtual void LoadLayout(int reload);
    virtual void BindParts();

    void HideControls(bool instant);
    void ShowControls(bool instant);
    void UpdateGauge(bool full);

    VirtualJoystickDevice& GetDevice() { return m_Device; }
    AnalogueStick* GetLeftStick() const { return m_LeftStick.Get(); }
    AnalogueStick* GetRightStick() const { return m_RightStick.Get(); }
    SlideTransitionNode* GetLeftSlide() const { return m_LeftSlide.Get(); }
    SlideTransitionNode* GetRightSlide() const { return m_RightSlide.Get(); }
    KestPrimitiveHandle* GetGauge() const { return m_Gauge.Get(); }
    float GetGaugeShown() const { return m_GaugeShown; }
    float GetGaugeTarget() const { return m_GaugeTarget; }
    float GetGaugeFullSize() const { return m_GaugeFullSize; }
    /// The anchor node of a grid cell that the layout filled (bottom-left and bottom-right).
    KestSceneNode* GetAnchor(int column, int row);

protected:
    /// The player character's gauge fraction; false without a player character.
    virtual bool GetPlayerGaugeFraction(float* fraction);
    /// A slide node slides out (out) or in.
    virtual void Slide(SlideTransitionNode* node, bool out, bool instant);
    /// Reads the anchors' layout files ("<base>BottomLeft.xml", "<base>BottomRight.xml") with
    /// the screen camera assigned to their buttons; the buttons report to this joystick.
    virtual void LoadAnchorLayouts(const char* base, int reload);

private:
    VirtualJoystick(const VirtualJoystick&) = delete;
    VirtualJoystick& operator=(const VirtualJoystick&) = delete;

    KestSceneNode m_Grid;             // embedded
    KestSceneNode m_BottomLeft;       // embedded anchors of the layout
    KestSceneNode m_BottomRight;
    KestStrongRef<SlideTransitionNode> m_LeftSlide;
    KestStrongRef<SlideTransitionNode> m_RightSlide;
    KestStrongRef<AnalogueStick> m_LeftStick;
    KestStrongRef<AnalogueStick> m_RightStick;
    VirtualJoystickDevice m_Device;   // embedded
    KestStrongRef<KestPrimitiveHandle> m_Gauge;
    float m_GaugeFullSize;
    float m_GaugeBaseY;
    float m_GaugeShown;
    float m_GaugeTarget;
};

// ---------------------------------------------------------------------------
// [SECTION] VirtualControlSystem
// ---------------------------------------------------------------------------

/// The node the HUD creates for the virtual pad (type name "VirtualControlSystem").
class VirtualControlSystem : public KestSceneNode
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    /// Registers "VirtualControlSystem" in the control-system registry and the node registry.
    static bool RegisterType();

    VirtualControlSystem() {}
    ~VirtualControlSystem() override;

    /// Removes its children.
    void OnLastStrongRelease() override { RemoveAllChildren(); }
    /// Forwarded to the joystick.
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        return m_Joystick.HandleMessage(sender, message);
    }

    /// The joystick's Init; 1.
    virtual int Init()
    {
        m_Joystick.Init();
        return 1;
    }
    virtual void HookA() {}
    virtual void HookB() {}
    /// The HUD's reset: the joystick's gauge refilled (the scene node's own Reset stays).
    virtual void ResetControls() { m_Joystick.ResetGauge(); }
    virtual int HookC() { return 1; }
    virtual int HookD() { return 0; }

    VirtualJoystick& GetJoystick() { return m_Joystick; }
    /// The joystick device the player character reads.
    VirtualJoystickDevice& GetDevice() { return m_Joystick.GetDevice(); }

private:
    VirtualJoystick m_Joystick;  // embedded
};
