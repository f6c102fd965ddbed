#pragma once
// Trigger volumes: invisible rectangular sensors that the player character triggers by
// entering ("TriggerOn" to their listeners) and untriggers by leaving ("TriggerOff", unless
// they stay triggered). Triggering can switch the music, kill the player and, after a delay,
// send one message to the level's HUD and one to the level; leaving gives the level its own
// music back; a check-point respawn resets them.
//
// TriggerVolumeBase ('tvba') holds all of it; TriggerVolume ('tvol', "TriggerVolume") is the
// class levels place.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

class GameCharacter;

/// The trigger volume's definition record: the physics object's, under its own type name.
class TriggerVolumeInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

class TriggerVolumeBase : public StaticPhysicsGameObject
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'v', 'b', 'a')
    typedef TriggerVolumeInfo InfoType;

    TriggerVolumeBase();
    ~TriggerVolumeBase() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// The game object's handling first; then "CheckPointSpawn" with ResetOnCheckPointSpawn
    /// resets the volume as at level entry. 1.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The sensor body: DimensionsW x DimensionsH, category 1, mask 32 (characters). 1.
    int Refresh(World* world, Level* level) override;
    /// The physics object's step, then the pending messages. 1.
    int Update(World* world, Level* level) override;
    /// The leave rule.
    void OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                      b2Contact* contact) override;
    /// The enter rule.
    void OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                        b2Contact* contact) override;
    int CanBeTargeted() const override { return 0; }

    /// The trigger state, unless the volume stays triggered and already is.
    virtual void SetTriggerState(int state);
    /// Triggering: the messages are armed.
    virtual void OnTriggered();
    /// Arms the messages when a pair (HUD or level) is fully set.
    virtual void ArmMessages();
    /// Either pair of ids is fully set.
    bool HasMessages() const;
    /// The armed messages go out once their delay has run on the volume's timer (dt seconds
    /// this step), the level has a HUD, the player stands where it must and the level's fade
    /// is going out.
    void UpdatePendingMessages(float dt);

    bool AreMessagesPending() const { return m_bMessagesPending; }
    float GetMessageCountdown() const { return m_MessageCountdown; }
    const TypeName& GetHudSender() const { return m_HudSender; }
    const TypeName& GetHudMessage() const { return m_HudMessage; }
    const TypeName& GetLevelSender() const { return m_LevelSender; }
    const TypeName& GetLevelMessage() const { return m_LevelMessage; }

    KestString m_MusicTrack;
    bool m_bRemainTriggered;
    bool m_bRequiresPlayerOnGroundToTrigger;
    TypeName m_LevelSender;
    TypeName m_LevelMessage;
    KestString m_HUDSenderName;
    KestString m_HUDMessageName;
    TypeName m_HudSender;
    TypeName m_HudMessage;
    float m_HUDMessageTriggerDelay;
    float m_MessageCountdown;
    bool m_bMessagesPending;
    bool m_bResetOnCheckPointSpawn;
    bool m_bKillPlayerOnContact;

protected:
    /// The other object as the player character, or null (a report without an other object,
    /// anything not of the character category only, a character not played).
    static GameCharacter* AsPlayer(GameObject* other);
};

class TriggerVolume : public TriggerVolumeBase
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'v', 'o', 'l')
    typedef TriggerVolumeInfo InfoType;

    TriggerVolume() {}
    ~TriggerVolume() override {}

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// Registers the type, its manager ("TriggerVolumeManager") and creators; start-up only.
    static bool RegisterType();
};
