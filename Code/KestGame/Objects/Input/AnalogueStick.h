#pragma once
// The on-screen analogue stick of the HUD (type 'vast').
//
// The stick shows itself where a finger touches down inside its input bounds, follows
// that finger with its knob and gives two axis values in -1 to 1 with a dead zone. Its
// graphics come from a layout file: a scene node 'stic' (the group) holding the sprites
// 'base' (the ring) and 'stic' (the knob). It steps on the engine's timer 3.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

/// The HUD's virtual analogue stick.
class AnalogueStick : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('v', 'a', 's', 't')

    /// The layout file of an empty ResourcePath.
    static const char* GetDefaultResourcePath() { return "UI/HUD/AnalogueStick/AnalogueStick.xml"; }

    AnalogueStick();
    /// Destroys the layout and drops the parts and the timer.
    ~AnalogueStick() override;
    /// Registers 'vast' as a scene-node type.
    static bool RegisterType();

    void OnLastStrongRelease() override {}
    /// ('levl', 'dact') releases the stick; 'time' runs the per-frame step; the rest goes to
    /// the scene node.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The scene node's properties, then "ResourcePath", the input bounds and "Deadzone".
    void VisitProperties(PropertyVisitor* visitor) override;

    /// LoadLayout, BindParts, Start; the maximum travel becomes the travel radius + 5. 1.
    virtual int Init();
    /// Run after each 'time' message; 1.
    virtual int AfterTimeStep() { return 1; }
    /// Enabled; a tracked touch that has lifted ends the tracking, else the stick shows.
    virtual int Activate();
    /// Disabled, hidden, not tracking.
    virtual void Deactivate();
    /// Reads the layout file into the layout node, under the stick.
    virtual void LoadLayout();
    /// Finds the group, the ring and the knob; the ring's half width is the travel radius.
    virtual void BindParts();
    /// Activate, then not tracking; 0.
    virtual int Start();

    /// Hidden, axes 0, not tracking.
    void Release();
    /// The position (screen-camera coordinates) in a centred 480 x 320 frame lies inside the
    /// input bounds; false without an orthographic screen camera.
    bool IsInInputBounds(const Vector2& position);

    float GetAxisX() const { return m_AxisX; }
    float GetAxisY() const { return m_AxisY; }
    bool IsEnabled() const { return m_bEnabled; }
    int GetTracking() const { return m_Tracking; }
    int GetTrackedTouch() const { return m_TrackedTouch; }
    float GetMaxTravel() const { return m_MaxTravel; }
    float GetTravelRadius() const { return m_TravelRadius; }
    KestSceneNode* GetLayout() { return &m_Layout; }
    KestSceneNode* GetStickGroup() const { return m_StickGroup.Get(); }
    KestSpriteHandle* GetKnobSprite() const { return m_KnobSprite.Get(); }
    KestSpriteHandle* GetBaseSprite() const { return m_BaseSprite.Get(); }

    KestString m_ResourcePath;
    Vector2 m_InputBoundsMin;
    Vector2 m_InputBoundsMax;
    float m_Deadzone;

private:
    AnalogueStick(const AnalogueStick&) = delete;
    AnalogueStick& operator=(const AnalogueStick&) = delete;

    void Step();
    void Show(bool visible);
    float AxisValue(float component) const;

    KestSceneNode m_Layout;  // embedded
    KestStrongRef<KestSceneNode> m_StickGroup;
    KestStrongRef<KestSpriteHandle> m_BaseSprite;
    KestStrongRef<KestSpriteHandle> m_KnobSprite;
    float m_TravelRadius;
    float m_MaxTravel;
    bool m_bEnabled;
    int m_Tracking;
    int m_TrackedTouch;
    float m_AxisX;
    float m_AxisY;
    KestTimerLink m_TimerLink;
};
