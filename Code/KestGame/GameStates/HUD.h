#pragma once
// The in-level heads-up display ("HUD") and its fly-to-HUD items.
//
// [SECTION] TransitionToHUDItem, LerpToHUDItem, SeekToHUDItem: sprites flying to a counter
// [SECTION] HUD: layout, crosshair, analogue stick, control system, pause and restart
//
// The current level creates its HUD and calls Init; the level shows and hides it with
// ('levl','ract') and ('levl','dact'). The HUD is stepped by engine timer 6: each 'time'
// runs its Tick, which moves the fly-to-HUD items. An item that arrives tells its listener
// ("TransitionToHUDItem", key) and, unless its key is the game's "Coin", the HUD itself; a
// coin calls OnCoinArrived with the item's payload. All 128 items live inside the HUD and
// are reused.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/GameStates/ScreenAlignedNodes.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include <cstdint>
#include <set>
#include <utility>

class AnalogueStick;
class HUD;
class Shop;
class World;

// ---------------------------------------------------------------------------
// [SECTION] TransitionToHUDItem
// ---------------------------------------------------------------------------

/// A sprite flying from the playfield to a HUD counter.
class TransitionToHUDItem : public KestNode
{
public:
    TransitionToHUDItem();
    ~TransitionToHUDItem() override;

    /// The type name "TransitionToHUDItem" (the sender of the arrival message).
    static const TypeName& StaticTypeName();
    /// Pauses the sprite.
    void OnLastStrongRelease() override;
    /// One step of the flight (real frame time).
    virtual void Update(HUD* hud) = 0;

    /// Arrival: the listener and the HUD are told, the item stops.
    void Finish(HUD* hud);
    /// Stops without telling anyone.
    void Stop();

    bool IsActive() const { return m_bActive; }
    const Vector2& GetPosition() const { return m_Position; }
    const Vector2& GetTarget() const { return m_Target; }
    const TypeId& GetKey() const { return m_Key; }
    KestSpriteHandle& GetSprite() { return m_Sprite; }
    float GetScale() const { return m_CurrentScale; }

protected:
    KestWeakRef<KestNode> m_Listener;
    TypeId m_Key;
    KestSpriteHandle m_Sprite;
    bool m_bActive;
    Vector2 m_Position;
    Vector2 m_Start;
    Vector2 m_Target;
    float m_FirstScale;
    float m_SecondScale;
    int32_t m_Payload;
    float m_CurrentScale;

    friend class HUD;
};

/// An item on an eased straight line (sine ease-out over its duration).
class LerpToHUDItem : public TransitionToHUDItem
{
public:
    LerpToHUDItem() : m_Elapsed(0.0f), m_Duration(0.0f) {}
    static const TypeName& StaticTypeName();
    const TypeId* GetType() const override { return &StaticTypeName().id; }
    void Update(HUD* hud) override;

    /// Starts a flight of the duration (the sprite must have been made).
    void Start(KestNode* listener, const TypeId& key, const Vector2& start, const Vector2& target, float duration,
               float firstScale, float secondScale, int32_t payload);

private:
    float m_Elapsed;
    float m_Duration;
};

/// An item that steers towards its target, accelerating up to a maximum speed.
class SeekToHUDItem : public TransitionToHUDItem
{
public:
    SeekToHUDItem();
    static const TypeName& StaticTypeName();
    const TypeId* GetType() const override { return &StaticTypeName().id; }
    void Update(HUD* hud) override;

    const Vector2& GetVelocity() const { return m_Velocity; }
    float GetMaxSpeed() const { return m_MaxSpeed; }

private:
    bool m_bShrinkMode;
    Vector2 m_Velocity;
    float m_Acceleration;
    float m_MaxSpeed;
    float m_AngularAcceleration;
    float m_MaxAngularSpeed;
    float m_AngularSpeed;
    float m_InitialDistance;

    friend class HUD;
};

// ---------------------------------------------------------------------------
// [SECTION] HUD
// ---------------------------------------------------------------------------

/// The level's heads-up display.
class HUD : public KestSceneNode
{
public:
    enum
    {
        kItemCount = 64,
        kTouchCount = 3,
    };
    /// A function called with its argument when the HUD is released.
    typedef void (*ReleaseCallback)(void* argument);

    HUD();
    ~HUD() override;

    /// The type name "HUD".
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// The release callbacks (once each), the children, the game registrations.
    void OnLastStrongRelease() override;
    /// 'time', ('levl','dact'/'ract'), the 'paus' and 'rest' buttons, any 'down'; the control
    /// system sees every message first. 0 without a current level or a "World" state.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// Visible, then OnPlay (children are not played).
    void Play() override;
    /// Hidden, then OnPause (children are not paused).
    void Pause() override;

    /// The layout, the stick, the crosshair, the control system, the registrations and
    /// engine timer 6.
    virtual void Init(int reload);
    /// Reads "UI/HUD/CrossHair.xml" under the crosshair node, centred on the HUD camera;
    /// false when it does not read.
    virtual bool LoadCrosshair();
    /// The control system's reset, no button pressed, no dragging touch.
    virtual void Reset(int argument);
    /// Every item stops.
    virtual void ResetFlyingItems();
    /// One step of every active item; the button-pressed flag clears.
    virtual void Tick(World* world);
    virtual void TickHook() {}
    /// The type name of the virtual control system the HUD creates ("VirtualControlSystem").
    virtual const TypeName& GetControlSystemType();
    /// Interns argv[0] and handles it as a message from the sender (argc); 0 without text.
    virtual int HandleCommand(int argc, const char* const* argv);
    /// The level's entry and restart steps; the game's HUDs act on them.
    virtual void OnLevelEnter(World* world) { (void)world; }
    virtual void OnLevelRestart(World* world) { (void)world; }
    virtual void Hook1() {}
    virtual void Hook2() {}
    virtual void Hook3() {}
    virtual void Hook4() {}
    virtual void AddReleaseCallback(ReleaseCallback function, void* argument);
    virtual void RemoveReleaseCallback(ReleaseCallback function, void* argument);
    virtual void OnCoinArrived(int32_t amount) { (void)amount; }
    virtual void OnGameEvent(int value) { (void)value; }
    /// A claimed touch never drags the crosshair (0 here).
    virtual bool IsTouchClaimed(int touch)
    {
        (void)touch;
        return false;
    }
    /// Shows the stick for the virtual pad.
    virtual void OnPlay();
    /// Hides the stick.
    virtual void OnPause();
    /// "UI//HUD//HUD" on the anchor grid with the HUD camera.
    virtual void LoadLayout(int reload);
    /// Finds and initialises the 'vast' stick on the bottom-left anchor.
    virtual void BindAnalogueStick();
    virtual void Hide() { Pause(); }
    virtual void Show() { Play(); }
    /// The crosshair movement scale ((1, 1) here).
    virtual Vector2 GetScale() { return Vector2(1.0f, 1.0f); }
    /// The screen position of the counter items with this key fly to (unchanged here).
    virtual void GetTargetPosition(const TypeId& key, Vector2* position)
    {
        (void)key;
        (void)position;
    }

    /// Starts the first idle seek item; false when all are busy, the sprite cannot be made
    /// or a required target stays at (0, 0). Angles in degrees.
    bool AddFlyingItem(KestNode* listener, const char* spriteName, const float colour[4], const TypeId& key,
                       const Vector2& start, const Vector2& unused, float acceleration, float maxSpeed,
                       float angularAcceleration, float maxAngularSpeed, float firstScale, float secondScale,
                       int32_t payload, bool requireTarget, bool shrinkMode);
    /// Mode 0 world coordinates, mode 1 HUD coordinates, else (0, 0).
    void GetCrosshairPosition(Vector2* out, int mode);
    void SetCrosshairPosition(const Vector2& position);
    /// Follows the dragging finger; the gain grows from 1 (800 HUD units/s) to 2 (2400).
    void DragCrosshairByTouch();
    /// Moves the crosshair by 7 x the stick's axes (once per call).
    void MoveCrosshairWithStick();

    bool IsVisible() const { return m_bVisible; }
    bool WasButtonPressed() const { return m_bButtonPressed; }
    ScreenAlignedNodes& GetAnchors() { return m_Anchors; }
    KestSceneNode& GetCrosshair() { return m_Crosshair; }
    AnalogueStick* GetAnalogueStick() const;
    VirtualControlSystem* GetControlSystem() const { return m_ControlSystem.Get(); }
    SeekToHUDItem& GetSeekItem(int index) { return m_SeekItems[index]; }
    LerpToHUDItem& GetLerpItem(int index) { return m_LerpItems[index]; }
    int GetDraggingTouch() const { return m_DraggingTouch; }
    bool AreCallbacksRegistered() const { return m_bCallbacksRegistered; }

protected:
    /// Whether the anchor is sliding now (the slide node's query).
    virtual bool IsAnchorSliding(SlideTransitionNode* anchor);
    /// Whether the anchor has slid off the screen.
    virtual bool IsAnchorSlidOff(SlideTransitionNode* anchor);
    /// The HUD camera's converted movement of the dragging touch since the last frame, in
    /// HUD units; false without input.
    virtual bool GetTouchMovement(int touch, Vector2* movement);
    /// HUD units per screen pixel across the HUD camera's width and height (1 without a camera
    /// or a screen size).
    Vector2 GetTouchToHudScale();
    /// Whether the touch is down now.
    virtual bool IsTouchDown(int touch);
    /// Makes an item's sprite through the graphics system; false when it cannot be made.
    virtual bool CreateItemSprite(KestSpriteHandle* sprite, const char* name);

private:
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    static void OnShopValue(uint32_t user, int value);
    static void OnShopGone(uint32_t user);
    void RegisterWithGame();
    void UnregisterFromGame();

    LerpToHUDItem m_LerpItems[kItemCount];
    SeekToHUDItem m_SeekItems[kItemCount];
    bool m_bVisible;
    ScreenAlignedNodes m_Anchors;
    KestSceneNode m_Crosshair;
    KestTimerLink m_Timer;
    KestWeakRef<KestNode> m_Stick;
    bool m_bButtonPressed;
    std::multiset<std::pair<ReleaseCallback, void*> > m_ReleaseCallbacks;
    bool m_bCallbacksRegistered;
    uint32_t m_RegistrationId;
    Shop* m_ListenedShop;  // the shop the HUD's listener was added to; null when none
    KestStrongRef<VirtualControlSystem> m_ControlSystem;
    bool m_TouchWasDown[kTouchCount];
    int m_DraggingTouch;
};
