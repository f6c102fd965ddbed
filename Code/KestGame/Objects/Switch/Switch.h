#pragma once
// The floor switch (type 'swit', type name "Switch"): a pressure plate pressed by weight.
// Objects of the GameObjectHandle and Vehicle categories press it, and the player character
// while it stands on the ground; other characters do not. Pressing sets its trigger state
// ("TriggerOn" to its listeners); releasing sends "TriggerOff", at once or after
// RemainTriggeredTime, unless RemainTriggeredOnceWeighted keeps it down. The switch sprite
// plays forward when pressed and backward when released, with the press sound each time.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

/// The switch's definition record: the physics object's, under its own type name.
class SwitchInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

class Switch : public StaticPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('s', 'w', 'i', 't')
    typedef SwitchInfo InfoType;

    enum SwitchState
    {
        kSwitchUp = 0,
        kSwitchGoingDown = 1,
        kSwitchDown = 2,
        kSwitchGoingUp = 3,
    };

    Switch();
    ~Switch() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// Registers the type, its manager ("SwitchManager") and creators; start-up only.
    static bool RegisterType();

    /// The game object's properties, then "RemainTriggeredOnceWeighted" and "RemainTriggeredTime".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The physics object's refresh, then the sensor body. 1.
    int Refresh(World* world, Level* level) override;
    /// The game object's entry reset, the sprite back to its first frame, the switch up.
    void OnLevelEnter(World* world, Level* level) override;
    /// The physics object's step, the switch state, then the timed release. 1.
    int Update(World* world, Level* level) override;
    /// The press rule.
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The release rule.
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    /// The press rule.
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    /// The game object's binding, then 'main' > 'swit' (sprite) and 'main' > 'pres' (sound).
    void BindSceneGraph() override;

    /// Whether the object presses the switch (a report without an object never does).
    bool Presses(GameObject* other) const;
    /// The press rule for the object.
    void Press(GameObject* other);
    /// The release rule.
    void Release();
    /// The state machine's step.
    void UpdateSwitchState();
    /// The timed release's step of dt seconds.
    void UpdateTimedRelease(float dt);
    /// The sensor body in the World's physics world.
    void CreateSwitchBody(World* world);

    int32_t GetSwitchState() const { return m_SwitchState; }
    float GetReleaseCountdown() const { return m_ReleaseCountdown; }
    KestSpriteHandle* GetSwitchSprite() const { return m_Sprite.Get(); }
    KestSfxHandle* GetPressSound() const { return m_PressSound.Get(); }
    /// How often the press sound was started (the sound may be missing).
    int32_t GetPressSoundCount() const { return m_PressSoundCount; }

    bool m_bRemainTriggeredOnceWeighted;
    float m_RemainTriggeredTime;

private:
    void PlayPressSound();
    /// Frames of the sprite's sheet; 0 without a sprite or sheet.
    int SpriteFrameCount() const;

    KestWeakRef<KestSpriteHandle> m_Sprite;
    KestWeakRef<KestSfxHandle> m_PressSound;
    int32_t m_SwitchState;
    float m_ReleaseCountdown;
    int32_t m_PressSoundCount;
};
