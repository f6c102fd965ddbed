#pragma once
// The button node: turns touches into button presses.
//
// A KestButton ('butt') shows one of its children according to its state (children
// named 'idle', 'down', 'rel ' and 'disa'), follows one selected touch or all three,
// and tells its listener every state change by the state's message, sent with the
// button's name id. It is stepped by 'time' from engine timer 0. A camera maps screen
// touches into the world; without one touches are taken as world points.

#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

class KestCamera;

/// A scene node of type 'butt' that turns touches into presses.
class KestButton : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('b', 'u', 't', 't')

    enum ButtonState
    {
        kIdle = 0,
        kDown = 1,
        kReleased = 2,
        kDisabled = 3,
        kStateCount = 4,
    };

    /// Defaults, joins engine timer 0 and plays.
    KestButton();
    ~KestButton() override;
    /// Registers 'butt' as a scene-node type; called by the engine's start-up registration.
    static bool RegisterType();

    /// 'refr' applies the stored state; 'time' follows the touches; others answer 0.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    bool CanAddChild(KestSceneNode* child) override;
    /// Appends the child; a child named after a state becomes that state's (hidden) visual;
    /// the current state is applied again and the bounds are refitted to the children.
    bool AddChild(KestSceneNode* child) override;

    /// Hides the old state's visual, shows the new one, tells the listener, resets the state
    /// time. A state outside 0..3 is refused with a log line and Idle is applied. Answers 0.
    virtual int SetButtonState(int state);
    /// 1 when the screen point lies inside the button's bounds.
    virtual int IsPointInside(float x, float y);

    int GetButtonState() const { return m_ButtonState; }
    float GetStateTime() const { return m_StateTime; }
    /// Replaces the weak camera reference (null clears it).
    void SetCamera(KestCamera* camera);
    KestCamera* GetCamera() const;
    void SetReleaseAnimTime(float seconds) { m_ReleaseAnimTime = seconds; }
    void SetInputId(int32_t input) { m_InputId = input; }
    void SetUseChildBounds(bool use) { m_bUseChildBounds = use; }
    /// The child shown for a state, or null.
    KestSceneNode* GetVisual(int state) const;

    /// Gives the camera to the root and every button or Decal below it, when the camera is
    /// of type 'camr'; answers 1, else 0.
    static int AssignCamera(KestSceneNode* root, KestCamera* camera);

    /// The state's message id: 'idle', 'down', 'rel ', 'disa'.
    static const TypeId& GetStateMessage(int state);

private:
    void FitBoundsToChildren();
    /// The camera's translation row, or (0, 0, 0) without a camera.
    void GetCameraPosition(float out[3]) const;

    KestTimerLink m_TimerLink;
    KestStrongRef<KestSceneNode> m_Visuals[kStateCount];
    KestWeakRef<KestCamera> m_Camera;
    int32_t m_ButtonState;
    float m_StateTime;
    float m_CameraStart[4];
    float m_TouchStart[3][4];
    bool m_bTracking;
    int32_t m_PressedInput;
    float m_ReleaseAnimTime;
    bool m_bUseChildBounds;
    int32_t m_InputId;
};

/// The node as a button when its exact type is 'butt' or the game's Decal ('deca').
template <>
KestButton* NodeCast<KestButton>(KestNode* node);
