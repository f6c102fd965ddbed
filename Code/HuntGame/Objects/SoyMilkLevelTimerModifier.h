#pragma once
// The hunt's time pickup: hidden in the ground of the map until the hunt level plays it, it
// rises, stays up for 3 seconds and sinks back. Shooting it adds its definition's "Time" to
// the level's time limit (the timer modifier's kill) and sends it back down.

#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestGame/Objects/LevelObjects/LevelObjects.h"

class SoyMilkLevelTimerModifier : public LevelTimerModifier
{
public:
    KEST_LEVEL_OBJECT_IDENTITY('s', 'm', 'l', 't', "SoyMilkLevelTimerModifier", SoyMilkLevelTimerModifierInfo)

    enum PickupState
    {
        kStart = 0,
        kRising = 1,
        kUp = 2,
        kStartSinking = 3,
        kSinking = 4,
        kDone = 5,
    };

    SoyMilkLevelTimerModifier();
    ~SoyMilkLevelTimerModifier() override {}
    /// The creators in the scene-node and game-object registries.
    static bool RegisterType();

    /// The game object's handling, then on 'time' while playing one step of the timer's step.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The body activated, back at the hidden point, ready to rise.
    void Play() override;
    /// The ground sort point from the map position, the timer modifier's entry, then the
    /// hidden and shown points from the body's height; the pickup waits at the hidden point.
    void OnLevelEnter(World* world, Level* level) override;
    /// The timer modifier's kill (the time added), then the pickup sinks.
    void Kill() override;
    Vector2 GetYSortPosition() override { return m_YSortPosition; }

    /// One step of dt seconds of the rise, the wait and the sinking.
    void Step(float dt);

    int32_t GetPickupState() const { return m_PickupState; }
    const Vector2& GetHiddenPosition() const { return m_HiddenPosition; }
    const Vector2& GetShownPosition() const { return m_ShownPosition; }
    float GetStateTime() const { return m_StateTime; }
    /// Where the pickup is: its body's position (the body moves it), else its world position.
    Vector2 GetCurrentPosition();

    /// Seconds the pickup stays up; units per second it rises and sinks.
    static constexpr float kUpTime = 3.0f;
    static constexpr float kRiseSpeed = 150.0f;
    /// Seconds a pickup whose destruction plays waits before it sinks.
    static constexpr float kSinkDelay = 1.0f;

private:
    void MoveTo(const Vector2& position);
    void SetBodyVelocity(const Vector2& velocity);
    /// A pickup without a destruction node sinks as one whose destruction has played.
    bool IsDestructionPlaying() const;

    Vector2 m_HiddenPosition;
    Vector2 m_ShownPosition;
    Vector2 m_RiseVelocity;
    Vector2 m_YSortPosition;
    int32_t m_PickupState;
    float m_StateTime;
    bool m_bSinkStarted;
};
