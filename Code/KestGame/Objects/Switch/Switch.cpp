/*
 * Turns contact reports into a trigger state, and the trigger state into sprite animation and
 * sound. The contact callbacks set or clear the trigger, or arm a countdown. Update then steps the
 * state machine, which reads the trigger and drives the sprite, and after it the timed release.
 * Refresh builds the body, whose size and place depend on the sprite found by BindSceneGraph.
 * OnLevelEnter puts the switch back up.
 */
#include "KestGame/Objects/Switch/Switch.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>

namespace
{
const char* const kBodyTag = "Code/KestGame/Objects/Switch";
}  // namespace

const TypeName& SwitchInfo::GetStaticTypeName()
{
    static const TypeName s_Name("SwitchInfo");
    return s_Name;
}

Switch::Switch()
    : m_bRemainTriggeredOnceWeighted(true),
      m_RemainTriggeredTime(0.0f),
      m_SwitchState(kSwitchUp),
      m_ReleaseCountdown(0.0f),
      m_PressSoundCount(0)
{
}

Switch::~Switch()
{
    m_Sprite.Reset();
    m_PressSound.Reset();
}

const TypeName& Switch::GetStaticTypeName()
{
    static const TypeName s_Name("Switch");
    return s_Name;
}

bool Switch::RegisterType()
{
    return RegisterManagedObjectType<Switch>();
}

void Switch::VisitProperties(PropertyVisitor* visitor)
{
    GameObject::VisitProperties(visitor);
    static const TypeName once("RemainTriggeredOnceWeighted");
    static const TypeName time("RemainTriggeredTime");
    visitor->VisitBool(&once.id, "RemainTriggeredOnceWeighted", "RemainTriggeredOnceWeighted",
                       &m_bRemainTriggeredOnceWeighted, m_bRemainTriggeredOnceWeighted, false);
    visitor->VisitFloat(&time.id, "RemainTriggeredTime", "RemainTriggeredTime", &m_RemainTriggeredTime,
                        m_RemainTriggeredTime, 0.0f, FLT_MAX, 1.0f);
}

void Switch::BindSceneGraph()
{
    GameObject::BindSceneGraph();
    KestSceneNode* root = GetSceneGraphRoot();
    static const TypeId mainName('m', 'a', 'i', 'n');
    static const TypeId scnn('s', 'c', 'n', 'n');
    KestSceneNode* main = root ? root->FindChild(mainName, 0, scnn) : nullptr;
    // Without a 'main' node both references keep what they held before.
    if (!main)
        return;
    static const TypeId switName('s', 'w', 'i', 't');
    static const TypeId spri('s', 'p', 'r', 'i');
    static const TypeId presName('p', 'r', 'e', 's');
    static const TypeId sfx('s', 'f', 'x', ' ');
    KestSpriteHandle* sprite = AsSpriteHandle(main->FindChild(switName, 0, spri));
    if (sprite != m_Sprite.Get())
        m_Sprite.Set(sprite);
    KestSfxHandle* sound = static_cast<KestSfxHandle*>(main->FindChild(presName, 0, sfx));
    if (sound != m_PressSound.Get())
        m_PressSound.Set(sound);
}

int Switch::Refresh(World* world, Level* level)
{
    PhysicsGameObject::Refresh(world, level);
    CreateSwitchBody(world);
    return 1;
}

void Switch::CreateSwitchBody(World* world)
{
    b2World* physics = GetGameObjectServices()->GetPhysicsWorld(world);
    if (!world || !physics || !m_BodyNode)
        return;
    float w = float(GetDimensionsW());
    float h = float(GetDimensionsH());
    float x = GetCentreX();
    float y = GetCentreY();
    KestSpriteHandle* sprite = m_Sprite.Get();
    // A bound sprite overrides the object's dimensions and shifts the body: with a frame 32 high
    // and a local y of 4, y grows by 4 + 16 = 20.
    if (sprite)
    {
        const SpriteInfo* sheet = sprite->GetSheet();
        w = std::round(KestSpriteResource::GetFrameWidth(sheet, 0, kFrameSizeOriginal));
        h = std::round(KestSpriteResource::GetFrameHeight(sheet, 0, kFrameSizeOriginal));
        const float* local = sprite->GetPosition();
        x += local[0];
        y += local[1] + h * 0.5f;
    }
    if (!m_BodyNode->CreateBody(kBodyTag, this, physics, x, y, GetRotation()))
        return;
    KestWeakRef<KestPhysicsFixture> made =
        m_BodyNode->CreateBoxFixture(0.0f, 0.0f, w * 0.2f, h * 0.5f, 0.0f, true, 0.2f, 0.0f, 0.0f, 0, 0);
    KestPhysicsFixture* sensor = made.Get();
    if (sensor && sensor->GetFixture())
    {
        // Group 0 leaves the decision to the category and mask bits, so the fixture meets just
        // game object handles, characters and vehicles. Presses counts on this, as it accepts
        // whatever is not a character.
        b2Filter filter;
        filter.categoryBits = uint16_t(kCategoryGameObjectHandle);
        filter.maskBits = uint16_t(kCategoryGameObjectHandle | kCategoryCharacter | kCategoryVehicle);
        filter.groupIndex = 0;
        sensor->GetFixture()->SetFilterData(filter);
        sensor->SetContactEvents(true, true, true, false);
    }
    KestSceneNode::SetPosition(GetCentreX(), GetCentreY(), 47.0f);
}

void Switch::OnLevelEnter(World* world, Level* level)
{
    GameObject::OnLevelEnter(world, level);
    if (KestSpriteHandle* sprite = m_Sprite.Get())
    {
        sprite->Play();
        sprite->SetPlaybackMode(kSpriteForwardOnce);
        sprite->ResetFrame();
    }
    // The press sound count is not reset here, so it keeps adding up over level entries.
    m_ReleaseCountdown = 0.0f;
    m_SwitchState = kSwitchUp;
}

int Switch::Update(World* world, Level* level)
{
    PhysicsGameObject::Update(world, level);
    // The state machine goes first, so a trigger whose countdown runs out in this frame is still
    // seen as pressed and starts the way down before it is cleared.
    UpdateSwitchState();
    KestTimer* timer = GetBoundTimer();
    UpdateTimedRelease(timer ? timer->GetStep() : 0.0f);
    return 1;
}

bool Switch::Presses(GameObject* other) const
{
    // A report without an other object presses nothing.
    if (!other)
        return false;
    // The cast below relies on the category being exactly the character one.
    if (other->GetCategoryBits() == uint32_t(kCategoryCharacter))
    {
        GameCharacter* character = static_cast<GameCharacter*>(other);
        return character->IsPlayer() && character->IsGrounded();
    }
    return true;
}

void Switch::Press(GameObject* other)
{
    if (!Presses(other))
        return;
    // With the flag set, reports count only while the switch is up; once UpdateSwitchState has
    // moved it on, further ones leave the trigger as it is.
    if (m_bRemainTriggeredOnceWeighted && m_SwitchState > kSwitchUp)
        return;
    SetTriggered(1);
}

void Switch::Release()
{
    // The flag holds the trigger only after the state machine has left kSwitchUp. With no time
    // set, a contact that begins and ends between two Updates still clears it.
    const bool allowed = !m_bRemainTriggeredOnceWeighted || m_SwitchState == kSwitchUp;
    // A positive time comes first: each release restarts the countdown at its full value, and
    // UpdateTimedRelease clears the trigger later.
    if (m_RemainTriggeredTime > 0.0f)
    {
        m_ReleaseCountdown = m_RemainTriggeredTime;
        return;
    }
    if (allowed)
        SetTriggered(0);
}

void Switch::OnBeginContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                            b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    Press(other);
}

void Switch::OnIntersection(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                            b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // A player who was refused in OnBeginContact for being in the air can still press through a
    // later report here, once on the ground.
    Press(other);
}

void Switch::OnEndContact(GameObject* other, KestPhysicsFixture* ownFixture, KestPhysicsFixture* otherFixture,
                          b2Contact* contact)
{
    (void)ownFixture;
    (void)otherFixture;
    (void)contact;
    // A report without an other object releases nothing.
    if (!other)
        return;
    Release();
}

int Switch::SpriteFrameCount() const
{
    KestSpriteHandle* sprite = m_Sprite.Get();
    const SpriteInfo* sheet = sprite ? sprite->GetSheet() : nullptr;
    return sheet ? sheet->NumberOfFrames : 0;
}

void Switch::PlayPressSound()
{
    ++m_PressSoundCount;
    if (KestSfxHandle* sound = m_PressSound.Get())
        sound->Play(0.0f, true);
}

// Takes at most one transition per call, so a press needs at least two Updates to reach
// kSwitchDown. The resting states wait for the trigger, the moving ones for the sprite.
void Switch::UpdateSwitchState()
{
    KestSpriteHandle* sprite = m_Sprite.Get();
    switch (m_SwitchState)
    {
    case kSwitchUp:
        if (IsTriggered() != 1)
            return;
        if (sprite && SpriteFrameCount() >= 2)
        {
            sprite->Play();
            sprite->RestartAnimation();
            sprite->SetPlaybackMode(kSpriteForwardOnce);
        }
        else if (sprite)
        {
            // With fewer than two frames there is nothing to animate. The going-down case treats a
            // paused sprite as finished, so the switch can still reach kSwitchDown.
            sprite->Pause();
        }
        PlayPressSound();
        m_SwitchState = kSwitchGoingDown;
        return;
    case kSwitchGoingDown:
        if (!sprite || (sprite->GetAnimationStatus() == 1 && sprite->GetState() != kSceneNodePaused))
            return;
        m_SwitchState = kSwitchDown;
        return;
    case kSwitchDown:
        // With the flag set, the down state lasts until OnLevelEnter resets it.
        if (m_bRemainTriggeredOnceWeighted || IsTriggered() != 0)
            return;
        if (sprite)
        {
            sprite->Play();
            if (SpriteFrameCount() >= 2)
            {
                sprite->RestartAnimation();
                sprite->SetPlaybackMode(kSpriteBackwardOnce);
            }
        }
        PlayPressSound();
        m_SwitchState = kSwitchGoingUp;
        return;
    case kSwitchGoingUp:
        if (sprite && sprite->GetAnimationStatus() != 1)
            m_SwitchState = kSwitchUp;
        return;
    default:
        return;
    }
}

// Counts down only while the trigger is set. With a time of 0.5 and steps of 0.2 the countdown
// goes 0.3, 0.1, -0.1, so the third step clears the trigger; the value left at or below zero then
// keeps later calls from acting until Release arms it again.
void Switch::UpdateTimedRelease(float dt)
{
    if (IsTriggered() != 1 || !(m_ReleaseCountdown > 0.0f))
        return;
    m_ReleaseCountdown -= dt;
    if (m_ReleaseCountdown <= 0.0f)
        SetTriggered(0);
}
