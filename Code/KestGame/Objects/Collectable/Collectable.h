#pragma once
// Collectables ('coll', "Collectable"): pick-ups with a sprite body, an optional shadow,
// collect effect and collect sound. They show up after an optional delay, may float and spin
// with pauses, home in on a character whose magnet volume touches them, and are collected by a
// character or vehicle. The player's collections fly an icon to the HUD or message it, count
// for missions and may switch the player's character. TransitionToHUDCollectable is the same
// object under its own type id.
//
// Every setting is a node property. Each collectable type has a manager (a definition record
// with nothing of its own), so map objects and generator items are made by the game-object
// system; live collectables belong to that system.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include <cfloat>
#include <cstdint>
#include <string>

class KestSfxHandle;
class KestSpriteHandle;

/// The collectables' definition record: the physics record under its own type name.
class CollectableInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

/// Transition types ("None" 0, "TransitionToHUD" 1).
enum CollectableTransition
{
    kCollectableTransitionNone = 0,
    kCollectableTransitionToHUD = 1,
};

/// The transition-type value of a name; 0 for an empty or unknown name.
int32_t GetCollectableTransitionType(const char* name);

class Collectable : public DynamicPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('c', 'o', 'l', 'l')
    typedef CollectableInfo InfoType;

    /// The marker of a spin countdown that is not running.
    static constexpr float kSpinDelayIdle = FLT_MIN;

    Collectable();
    ~Collectable() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// "TriggerOn" plays an uncollected item that is not playing; "TriggerOff" pauses; 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    void Reset() override;
    void Play() override;
    void Pause() override;
    /// 0 (nothing done) on a completed level with DisableCreateIfLevelComplete; else the body
    /// object's refresh, the Collectable category and the home position; 1.
    int Refresh(World* world, Level* level) override;
    /// The magnet, character-switch and life-state steps; 1.
    int Update(World* world, Level* level) override;
    int32_t GetDefaultScore() override { return m_ScoreAmount; }
    void OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    int IsBodyActive() override { return 0; }
    void BindSceneGraph() override;

    /// Collection (or its undoing): sound, missions, count, the switch and the notification.
    virtual void SetCollected(bool collected);
    /// Play, then placed at the position.
    virtual void ActivateAt(const Vector2& position);

    /// The contact test of OnBeginContact and OnIntersection: the other fixture's category bits
    /// and the other object.
    void TouchedBy(GameObject* other, uint32_t otherFixtureBits);

    // -- State ---------------------------------------------------------------------------------
    bool IsCollected() const { return m_bCollectedCopy; }
    int32_t GetLifeState() const { return m_LifeState; }
    int32_t GetMagnetState() const { return m_MagnetState; }
    int32_t GetCollectCount() const { return m_CollectCount; }
    Vector2 GetHomingVelocity() const { return m_HomingVelocity; }
    GameObject* GetCollectTarget() const { return m_CollectTarget.Get(); }
    const TypeName& GetItemNameId() const { return m_NameId; }
    /// The HUD item id: the interned Name, or the object's type id without one.
    TypeId GetItemId() const;
    KestSpriteHandle* GetBody() const { return m_Body.Get(); }

    // -- Properties ---------------------------------------------------------------------------
    int32_t m_TransitionType;
    std::string m_Name;
    bool m_bDisableCreateIfLevelComplete;
    bool m_bDisableIfPreviouslyCollected;  // stored only
    bool m_bIgnoreGravity;
    int32_t m_SpawnMax;
    float m_ReSpawnDelay;  // stored only
    float m_InitialSpawnDelay;
    int32_t m_ScoreAmount;
    float m_SpawnVelX, m_SpawnVelY;
    float m_Tint[4];
    bool m_bUseSpinDelay;
    std::string m_TeleporterName;  // stored only
    std::string m_CharacterToSwitchTo;
    TypeName m_CharacterToSwitchToId;
    TypeName m_CharacterSwitchToBehaviourName;
    bool m_bIsMagnetic;  // stored only

protected:
    /// The step of the object's timer (0 without one).
    float GetStep() const;
    void MagnetStep(float dt);
    void SwitchStep();
    void LifeStateStep(float dt);
    /// The collect notification of a player collection.
    void NotifyCollected();
    /// The body's animation frames times its speed (one frame without a sheet).
    float GetAnimationLength() const;
    void SetBodyGravityScale(float scale);

    TypeName m_NameId;
    KestWeakRef<KestSpriteHandle> m_Body;
    KestWeakRef<KestSpriteHandle> m_CollectEffect;
    KestWeakRef<KestSpriteHandle> m_Shadow;
    float m_ShadowScale[3];
    float m_ShadowTint[4];
    KestWeakRef<KestSfxHandle> m_CollectSound;
    KestWeakRef<GameObject> m_CollectTarget;
    bool m_bCollected;
    bool m_bCollectedCopy;
    int32_t m_CollectCount;
    int32_t m_SpawnsLeft;
    Vector2 m_HomePosition;
    float m_SpawnTimer;
    float m_SpinTime;
    float m_SpinDelay;
    int32_t m_LifeState;
    int32_t m_MagnetState;
    Vector2 m_HomingVelocity;
    float m_TurnRate;
    bool m_bSwitchPending;
    bool m_bCollectorWasPlayer;
    bool m_bInPlay;
};

/// The collectable that flies to the HUD: a Collectable under the type id of the interned
/// name "TransitionToHUDCollectable" (its type-name operations still answer "Collectable").
class TransitionToHUDCollectable : public Collectable
{
public:
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }
    static const TypeName& GetRegistryName();
    virtual int IsTransitionToHUD() { return 1; }
    virtual void OnTransitionStarted() {}
    virtual void OnTransitionFinished() {}
};

/// The collectables' start-up registration: their managers ("CollectableManager" under 'coll'
/// and "Collectable", "TransitionToHUDCollectableManager" under its type name), their creators
/// in the node registry, NodeTypeRegistry<Collectable> and NodeTypeRegistry<GameObject>, and
/// the transition-type table. False when a creator was refused (logged).
bool RegisterCollectableTypes();
