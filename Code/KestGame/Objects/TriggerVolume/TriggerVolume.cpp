/*
 * Turns a player entering a sensor box into a trigger state, a music change, an optional hit and
 * delayed messages. Refresh builds the sensor; contact reports then reach OnIntersection and
 * OnEndContact, which filter for the player and go through SetTriggerState. Entering also arms the
 * messages, and Update counts their delay down and sends them once the level is ready for them.
 * The pending flag and the countdown carry that request from the contact report to later updates,
 * so leaving the box does not cancel it.
 */
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"

#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <box2d/box2d.h>

#include <cfloat>

namespace
{
const char* const kBodyTag = "Code/KestGame/Objects/TriggerVolume";

const char* Text(const KestString& text)
{
    return text.CStr() ? text.CStr() : "";
}

void VisitFlag(PropertyVisitor* visitor, const char* key, bool* value, bool readOnly)
{
    const TypeName id(key);
    visitor->VisitBool(&id.id, key, key, value, *value, readOnly);
}

void VisitText(PropertyVisitor* visitor, const char* key, KestString* value)
{
    const TypeName id(key);
    visitor->VisitString(&id.id, key, key, value);
}
}  // namespace

const TypeName& TriggerVolumeInfo::GetStaticTypeName()
{
    static const TypeName s_Name("TriggerVolumeInfo");
    return s_Name;
}

TriggerVolumeBase::TriggerVolumeBase()
    : m_bRemainTriggered(false),
      m_bRequiresPlayerOnGroundToTrigger(false),
      m_HUDMessageTriggerDelay(0.0f),
      m_MessageCountdown(0.0f),
      m_bMessagesPending(false),
      m_bResetOnCheckPointSpawn(true),
      m_bKillPlayerOnContact(false)
{
}

TriggerVolumeBase::~TriggerVolumeBase() {}

const TypeName& TriggerVolumeBase::GetStaticTypeName()
{
    static const TypeName s_Name("TriggerVolumeBase");
    return s_Name;
}

const TypeName& TriggerVolume::GetStaticTypeName()
{
    static const TypeName s_Name("TriggerVolume");
    return s_Name;
}

bool TriggerVolume::RegisterType()
{
    return RegisterManagedObjectType<TriggerVolume>();
}

void TriggerVolumeBase::VisitProperties(PropertyVisitor* visitor)
{
    GameObject::VisitProperties(visitor);
    const bool reading = visitor->IsReading();
    VisitFlag(visitor, "RemainTriggered", &m_bRemainTriggered, true);
    VisitFlag(visitor, "ResetOnCheckPointSpawn", &m_bResetOnCheckPointSpawn, true);
    VisitFlag(visitor, "KillPlayerOnContact", &m_bKillPlayerOnContact, false);
    VisitFlag(visitor, "RequiresPlayerOnGroundToTrigger", &m_bRequiresPlayerOnGroundToTrigger, true);
    VisitText(visitor, "MusicTrack", &m_MusicTrack);
    VisitText(visitor, "HUDSenderName", &m_HUDSenderName);
    VisitText(visitor, "HUDMessageName", &m_HUDMessageName);
    static const TypeName delay("HUDMessageTriggerDelay");
    visitor->VisitFloat(&delay.id, "HUDMessageTriggerDelay", "HUDMessageTriggerDelay", &m_HUDMessageTriggerDelay,
                        m_HUDMessageTriggerDelay, 0.0f, FLT_MAX, 1.0f);
    // A pair is taken over when both texts are filled; with a sender but no message, the ids keep
    // what they held before.
    if (reading && Text(m_HUDSenderName)[0] && Text(m_HUDMessageName)[0])
    {
        m_HudSender = TypeName(Text(m_HUDSenderName));
        m_HudMessage = TypeName(Text(m_HUDMessageName));
    }
    // The level texts are not kept, only their ids.
    KestString levelSender;
    KestString levelMessage;
    // When not reading, the texts are filled from the ids' names so that the visitor sees the
    // current values. When reading they start empty, so a property the visitor leaves alone does
    // not change the ids.
    if (!reading)
    {
        levelSender.Assign(m_LevelSender.name.CStr() ? m_LevelSender.name.CStr() : "");
        levelMessage.Assign(m_LevelMessage.name.CStr() ? m_LevelMessage.name.CStr() : "");
    }
    VisitText(visitor, "LevelSenderName", &levelSender);
    VisitText(visitor, "LevelMessageName", &levelMessage);
    if (reading && Text(levelSender)[0] && Text(levelMessage)[0])
    {
        m_LevelSender = TypeName(Text(levelSender));
        m_LevelMessage = TypeName(Text(levelMessage));
    }
}

int TriggerVolumeBase::HandleMessage(const TypeId* sender, const TypeId* message)
{
    GameObject::HandleMessage(sender, message);
    static const TypeName checkPointSpawn("CheckPointSpawn");
    if (message && *message == checkPointSpawn.id && m_bResetOnCheckPointSpawn)
    {
        GameObjectServices* services = GetGameObjectServices();
        // The qualified name bypasses virtual dispatch, so an OnLevelEnter override in a derived
        // class does not run on a respawn.
        GameObject::OnLevelEnter(services->FindWorldState(), services->GetCurrentLevel());
    }
    return 1;
}

int TriggerVolumeBase::Refresh(World* world, Level* level)
{
    PhysicsGameObject::Refresh(world, level);
    b2World* physics = GetGameObjectServices()->GetPhysicsWorld(world);
    if (!m_BodyNode || !physics)
        return 1;
    const float* position = GetWorldPosition();
    if (!m_BodyNode->CreateBody(kBodyTag, this, physics, position[0], position[1], 0.0f))
        return 1;
    // The box takes half sizes around the body's own position: a 64 by 32 volume passes 32 and 16.
    KestWeakRef<KestPhysicsFixture> made =
        m_BodyNode->CreateBoxFixture(0.0f, 0.0f, float(GetDimensionsW()) * 0.5f, float(GetDimensionsH()) * 0.5f, 0.0f,
                                     true, 0.2f, 0.0f, 0.0f, 0, 0);
    KestPhysicsFixture* sensor = made.Get();
    if (!sensor || !sensor->GetFixture())
        return 1;
    // Box2D lets two fixtures of group 0 meet when each one's mask holds the other's category, so
    // this mask shuts out whatever is not a character.
    b2Filter filter;
    filter.categoryBits = uint16_t(kCategoryGameObjectHandle);
    filter.maskBits = uint16_t(kCategoryCharacter);
    filter.groupIndex = 0;
    sensor->GetFixture()->SetFilterData(filter);
    sensor->SetContactEvents(true, true, true, false);
    return 1;
}

int TriggerVolumeBase::Update(World* world, Level* level)
{
    PhysicsGameObject::Update(world, level);
    KestTimer* timer = GetBoundTimer();
    // Without a bound timer the step is 0, so a running delay stands still, while one already at 0
    // can still send.
    UpdatePendingMessages(timer ? timer->GetStep() : 0.0f);
    return 1;
}

GameCharacter* TriggerVolumeBase::AsPlayer(GameObject* other)
{
    // The cast below has no run-time check, so this test must come first. It wants exactly the
    // character category; an object with further bits is turned away.
    if (!other || other->GetCategoryBits() != uint32_t(kCategoryCharacter))
        return nullptr;
    GameCharacter* character = static_cast<GameCharacter*>(other);
    return character->IsPlayer() ? character : nullptr;
}

void TriggerVolumeBase::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture,
                                       KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // A triggered volume ignores further reports, so the music, the hit and the messages start
    // once until the state is cleared.
    if (IsTriggered())
        return;
    GameCharacter* player = AsPlayer(other);
    if (!player)
        return;
    // Returning before the state changes leaves the volume untriggered, so a later report can
    // still trigger it once the player has landed.
    if (m_bRequiresPlayerOnGroundToTrigger && !player->IsGrounded())
        return;
    GameObjectServices* services = GetGameObjectServices();
    if (Text(m_MusicTrack)[0])
        services->PlayMusicTrack(Text(m_MusicTrack));
    OnTriggered();
    if (m_bKillPlayerOnContact)
    {
        static const TypeName hitKind(*StaticType());
        const Vector2 zero(0.0f, 0.0f);
        player->TakeHit(this, &hitKind.id, "", 1, 0, 0, &zero, &zero, &zero, 0, nullptr, nullptr);
    }
    SetTriggerState(1);
}

void TriggerVolumeBase::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture,
                                     KestPhysicsFixture* otherFixture, b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    if (!AsPlayer(other))
        return;
    // A volume that stays triggered keeps its state here, yet the music below still goes back to
    // the level's own.
    SetTriggerState(0);
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    if (Text(m_MusicTrack)[0] && level)
        level->PlayMusic();
}

void TriggerVolumeBase::SetTriggerState(int state)
{
    // Once such a volume is triggered, both 0 and 1 are ignored; the first 1 gets through because
    // IsTriggered() is still false then.
    if (m_bRemainTriggered && IsTriggered())
        return;
    SetTriggered(state);
}

void TriggerVolumeBase::OnTriggered()
{
    ArmMessages();
}

bool TriggerVolumeBase::HasMessages() const
{
    // A default TypeId counts as unset. A sender without its message, or the reverse, is no pair,
    // but one full pair is enough.
    const TypeId none;
    return (m_HudSender.id != none && m_HudMessage.id != none) ||
           (m_LevelSender.id != none && m_LevelMessage.id != none);
}

void TriggerVolumeBase::ArmMessages()
{
    if (!HasMessages())
        return;
    // Arming again before the messages went out restarts the countdown: with a delay of 3 and 1
    // left, it goes back to 3, and one round is sent, not two.
    m_bMessagesPending = true;
    m_MessageCountdown = m_HUDMessageTriggerDelay;
}

void TriggerVolumeBase::UpdatePendingMessages(float dt)
{
    if (!m_bMessagesPending)
        return;
    m_MessageCountdown -= dt;
    // With a delay of 0.5 and steps of 0.25, the countdown reaches 0 in the second update and
    // passes. The returns below leave the pending flag set, so the conditions are tried again in
    // later updates and the messages are not lost.
    if (m_MessageCountdown > 0.0f)
        return;
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    HUD* hud = level ? level->GetHud() : nullptr;
    if (!hud)
        return;
    GameObject* player = services->GetPlayerCharacter();
    bool ok = true;
    if (player && m_bRequiresPlayerOnGroundToTrigger)
    {
        GameCharacter* character = AsPlayer(player);
        ok = character && character->IsGrounded();
    }
    KestStrongRef<TransitionNode> fade = level->GetFadeNode();
    if (fade)
    {
        // The messages wait until the screen is being uncovered (or is).
        if (!ok || !(fade->IsOut() || fade->IsTransitioningOut()))
            return;
    }
    else if (!ok)
    {
        return;
    }
    hud->HandleMessage(&m_HudSender.id, &m_HudMessage.id);
    level->HandleMessage(&m_LevelSender.id, &m_LevelMessage.id);
    m_bMessagesPending = false;
}
