/*
 * The helpers here are what the player's behaviours use to read controls and to move, turn and
 * pose their owner. Nearly all of them work on m_Owner and return a neutral value (0, false, null
 * or a zero vector) when the owner, its body, its timer or its sprite is absent, so callers need
 * few checks of their own. Input flows from joystick, touch or gesture through the settings'
 * limits into a velocity for the owner. The swipe jump also keeps state in the shared settings
 * object: the position of the first jump, from which later ones are weakened. The registration
 * list at the end names the concrete classes, which is why each behaviour family's header is
 * included.
 */
#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Behaviour/AirBehaviours.h"
#include "KestGame/Objects/Behaviour/FallBehaviours.h"
#include "KestGame/Objects/Behaviour/FlyingBehaviours.h"
#include "KestGame/Objects/Behaviour/GroundBehaviours.h"
#include "KestGame/Objects/Behaviour/EventBehaviours.h"
#include "KestGame/Objects/Behaviour/WallBehaviours.h"
#include "KestGame/Objects/Behaviour/WaterBehaviours.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/MeshResourceContainer/MeshResourceContainer.h"

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/IO/KestInput.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------------------
// Game, settings and controls
// ---------------------------------------------------------------------------

GameSettings* PlayerBehaviour::Settings()
{
    // One instance serves every caller while no settings are installed, so values written through
    // the returned pointer, such as the swipe jump's reference position, persist between calls.
    static GameSettings s_Defaults;
    GameSettings* settings = GetGameSettings();
    return settings ? settings : &s_Defaults;
}

bool PlayerBehaviour::IsRunnerMode()
{
    cGameBase* game = GetGame();
    return game && game->IsPlayingRunnerLevel() != 0;
}

bool PlayerBehaviour::IsRunnerLevel()
{
    return GetGameObjectServices()->IsCurrentLevelInRunnerSet() != 0;
}

int PlayerBehaviour::ControlMethod()
{
    cGameBase* game = GetGame();
    return game ? game->GetControlMethod() : kControlGesture;
}

// The lower limit is applied first, so the maximum wins if the two ever cross. With limits 100 and
// 400, an x of -30 gives -100, 650 gives 400, and 0 gives -100.
float PlayerBehaviour::ClampSigned(float x, float minimum, float maximum)
{
    const float magnitude = std::min(std::max(std::fabs(x), minimum), maximum);
    return x > 0.0f ? magnitude : -magnitude;
}

// A step of 0 makes countdowns and blends stand still rather than jump.
float PlayerBehaviour::Step() const
{
    KestTimer* timer = m_Owner ? m_Owner->GetBoundTimer() : nullptr;
    return timer ? timer->GetStep() : 0.0f;
}

// Other characters get null here, so the button helpers read false and the axis helper 0 for them.
KestJoystick* PlayerBehaviour::Joystick() const
{
    if (!m_Owner || !m_Owner->IsPlayer())
        return nullptr;
    return GetGameObjectServices()->GetPlayerJoystick(m_Owner);
}

bool PlayerBehaviour::ButtonHeld(int button) const
{
    KestJoystick* joystick = Joystick();
    return joystick && joystick->IsButtonPressed(button, 0) != 0;
}

// Differs from ButtonHeld only in the second argument, 1 instead of 0.
bool PlayerBehaviour::ButtonPressed(int button) const
{
    KestJoystick* joystick = Joystick();
    return joystick && joystick->IsButtonPressed(button, 1) != 0;
}

float PlayerBehaviour::Axis(int axis) const
{
    KestJoystick* joystick = Joystick();
    return joystick ? joystick->GetAxis(axis) : 0.0f;
}

bool PlayerBehaviour::ReadTouch(Vector2* point) const
{
    return GetGameObjectServices()->ReadPlayerTouch(point) != 0;
}

GestureHandler* PlayerBehaviour::Gestures() const
{
    return m_Owner ? GetGameObjectServices()->GetGestureHandler(m_Owner) : nullptr;
}

Vector2 PlayerBehaviour::GestureVelocity() const
{
    GestureHandler* handler = Gestures();
    return handler ? handler->Velocity : Vector2(0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// Motion
// ---------------------------------------------------------------------------

Vector2 PlayerBehaviour::Velocity() const
{
    return m_Owner ? m_Owner->GetCharacterVelocity() : Vector2(0.0f, 0.0f);
}

// Box2D works in metres, so the body's position is scaled to pixels to match the world position
// used without a body. At 100 pixels per metre, a body at x = 2.5 would give 250.
Vector2 PlayerBehaviour::OwnerPosition() const
{
    if (!m_Owner)
        return Vector2(0.0f, 0.0f);
    if (b2Body* body = m_Owner->GetBox2DBody())
        return Vector2(body->GetPosition().x * kPhysicsPixelsPerMetre, body->GetPosition().y * kPhysicsPixelsPerMetre);
    const float* position = m_Owner->GetWorldPosition();
    return Vector2(position[0], position[1]);
}

void PlayerBehaviour::SetOwnerVelocity(const Vector2& velocity)
{
    if (m_Owner)
        m_Owner->SetVelocity(velocity, false, false);
}

// The vertical part is read back from the current velocity, so steering in the air does not cut a
// jump or fall short.
void PlayerBehaviour::Steer(float x)
{
    SetOwnerVelocity(Vector2(x, Velocity().y));
}

void PlayerBehaviour::SetGravityScale(float scale)
{
    if (b2Body* body = m_Owner ? m_Owner->GetBox2DBody() : nullptr)
        body->SetGravityScale(scale);
}

// 1 is Box2D's own default scale, so a caller that saves and restores the value gets normal
// gravity without a body.
float PlayerBehaviour::GetGravityScale() const
{
    b2Body* body = m_Owner ? m_Owner->GetBox2DBody() : nullptr;
    return body ? body->GetGravityScale() : 1.0f;
}

void PlayerBehaviour::FacingCorrection()
{
    if (m_Owner && !m_Owner->IsGrounded() && !m_Owner->IsFacingMotion())
        TurnAround(false, true);
}

// With no gesture the x is 0, which ClampSigned treats as negative, so the result is
// -SwipeJumpMinX and not 0.
float PlayerBehaviour::SwipeSidewaysSpeed() const
{
    GameSettings* settings = Settings();
    return ClampSigned(GestureVelocity().x, settings->SwipeJumpMinX, settings->SwipeJumpMaxX);
}

bool PlayerBehaviour::WallAhead() const
{
    if (!m_Owner)
        return false;
    // Any facing other than -1 counts as right.
    const int side = m_Owner->GetFacing() == -1 ? GameCharacter::kSensorLeft : GameCharacter::kSensorRight;
    return m_Owner->IsSensorTouching(kCategoryGameObjectHandle | kCategoryTerrain, side, true);
}

// Taking the larger speed keeps a fast runner's momentum: a pair of (300, 500) at vx = -420 with
// sign 1 gives (420, 500).
void PlayerBehaviour::JumpWithPair(float sign)
{
    float pairX = 0.0f;
    float pairY = 0.0f;
    Settings()->GetJumpPair(&pairX, &pairY);
    Jump(Vector2(std::max(pairX, std::fabs(Velocity().x)) * sign, pairY));
}

// This is more than a query: outside runner mode it attempts the chest jump, so call it only when
// a jump is really about to start. In runner mode the short circuit skips the attempt.
bool PlayerBehaviour::MayJump()
{
    if (!m_Owner)
        return false;
    return IsRunnerMode() || !m_Owner->TryTreasureChestJumpIn();
}

// Calling this has side effects: it can turn the owner and record the reference position in the
// settings, so call it once per jump.
Vector2 PlayerBehaviour::GetSwipeJumpVelocity()
{
    GameCharacter* owner = m_Owner;
    if (!owner)
        return Vector2(0.0f, 0.0f);
    GameSettings* settings = Settings();
    GestureHandler* handler = Gestures();
    const Vector2 swipe = handler ? handler->Velocity : Vector2(0.0f, 0.0f);
    const bool inProgress = handler && handler->State != GestureHandler::Idle;
    const Vector2 v = owner->GetCharacterVelocity();
    Vector2 jump;
    if (!settings->SwipeJumpScaling)
    {
        // A gesture under way decides the direction, with a swipe x of 0 counting as right;
        // otherwise the facing does.
        const float sign = inProgress ? (swipe.x < 0.0f ? -1.0f : 1.0f) : float(owner->GetFacing());
        jump.x = settings->SwipeJumpMaxX * sign;
        // Speed above the run speed is added only when it points the same way as the jump. With a
        // maximum of 300, a run speed of 200 and vx = 260, a jump to the right gets 360; one to
        // the left stays at -300.
        const float beyond = std::fabs(v.x) - owner->GetRunSpeed();
        if (beyond > 0.0f && v.x * sign > 0.0f)
            jump.x += beyond * sign;
        jump.y = settings->SwipeJumpMaxY;
    }
    else
    {
        jump.x = ClampSigned(swipe.x, settings->SwipeJumpMinX, settings->SwipeJumpMaxX);
        jump.y = std::min(std::max(swipe.y, settings->SwipeJumpMinY), settings->SwipeJumpMaxY);
        // Each jump of a run of swipe jumps is lower and shorter the further it lands from the
        // first one, down to half over the distance of one full sideways swipe speed.
        const Vector2 position = OwnerPosition();
        // The first jump measures a distance of 0 and keeps full strength. The flag is only set
        // here, so later jumps use the same point for as long as it stays set.
        if (!settings->SwipeJumpReferenceSet)
        {
            settings->SwipeJumpReferenceSet = true;
            settings->SwipeJumpReferencePosition[0] = position.x;
            settings->SwipeJumpReferencePosition[1] = position.y;
        }
        const float distance = std::fabs(position.x - settings->SwipeJumpReferencePosition[0]);
        // The fallback of 1 avoids dividing by zero.
        const float reach = settings->SwipeJumpMaxX > 0.0f ? settings->SwipeJumpMaxX : 1.0f;
        // With a reach of 400, landing 200 away gives 0.75, and 400 or more gives 0.5. The factor
        // is applied after the clamping, so the result may fall below the configured minimum.
        const float factor = 1.0f - 0.5f * std::min(distance / reach, 1.0f);
        jump.x *= factor;
        jump.y *= factor;
    }
    // Facing is taken from x before the idle check below can clear it, so a straight-up jump can
    // still turn the owner.
    if (jump.x < 0.0f)
        owner->SetFacing(-1);
    else if (jump.x > 0.0f)
        owner->SetFacing(1);
    behaviour* current = owner->GetCurrentBehaviour();
    if (settings->NoSidewaysJumpFromIdle && owner->IsGrounded() && !inProgress && current && current->IsIdle())
        jump.x = 0.0f;
    return jump;
}

// ---------------------------------------------------------------------------
// The body sprite
// ---------------------------------------------------------------------------

bool PlayerBehaviour::IsBodyAnimationPlaying() const
{
    KestSpriteHandle* sprite = m_BodySprite.Get();
    return sprite && sprite->GetAnimationStatus() == 1;
}

// Not the plain opposite of IsBodyAnimationPlaying: without a sprite both answer false, so a
// behaviour waiting for the end needs another way out in that case.
bool PlayerBehaviour::IsBodyAnimationFinished() const
{
    KestSpriteHandle* sprite = m_BodySprite.Get();
    return sprite && sprite->GetAnimationStatus() != 1;
}

// The new depth must be in place before the sort priority is derived from it; x and y are read
// back so that only z changes.
void PlayerBehaviour::SetBodyDepth(float z)
{
    KestSpriteHandle* sprite = m_BodySprite.Get();
    if (!sprite)
        return;
    float x = 0.0f;
    float y = 0.0f;
    sprite->GetPosition(x, y);
    sprite->SetPosition(x, y, z);
    sprite->SetSortPriorityFromDepth();
}

void PlayerBehaviour::ApplyDeathPose()
{
    if (m_Owner)
        m_Owner->SetScale(0.6f, 0.6f, 1.0f);
    SetBodyDepth(-17.0f);
}

KestMesh2DHandle* PlayerBehaviour::SkeletalMesh() const
{
    MeshResourceContainer* container = m_Owner ? m_Owner->GetMeshContainer() : nullptr;
    return container ? container->GetMesh() : nullptr;
}

// A non-null mesh proves that the owner and its container exist, which is why the replay uses both
// unchecked. The replay plays the owner's current animation name, not the name passed in.
void PlayerBehaviour::PlaySkeletalAnimation(const char* name, bool loop, bool replay)
{
    KestMesh2DHandle* mesh = SkeletalMesh();
    if (!mesh)
        return;
    mesh->SetAnimation(name, loop, 0);
    if (replay)
        m_Owner->GetMeshContainer()->PlayAnimation(m_Owner->GetCurrentAnimationName(), true);
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

namespace
{
/// The player's behaviour classes in start-up order.
const BehaviourRegistration kPlayerBehaviours[] = {
    &RegisterBehaviourType<behaviourReSpawn>,
    &RegisterBehaviourType<behaviourRunning>,
    &RegisterBehaviourType<behaviourWalk>,
    &RegisterBehaviourType<behaviourRunKnife>,
    &RegisterBehaviourType<behaviourCrouchDown>,
    &RegisterBehaviourType<behaviourCrouchUp>,
    &RegisterBehaviourType<behaviourCrouchIdle>,
    &RegisterBehaviourType<behaviourCrouchWalk>,
    &RegisterBehaviourType<behaviourSlide>,
    &RegisterBehaviourType<behaviourGroundRoll>,
    &RegisterBehaviourType<behaviourWallFlip>,
    &RegisterBehaviourType<behaviourWallGrab>,
    &RegisterBehaviourType<behaviourWallSlideDown>,
    &RegisterBehaviourType<behaviourWallScurry>,
    &RegisterBehaviourType<behaviourJumping>,
    &RegisterBehaviourType<behaviourJumpStanding>,
    &RegisterBehaviourType<behaviourDoubleJump>,
    &RegisterBehaviourType<behaviourAirSideKick>,
    &RegisterBehaviourType<behaviourMechHover>,
    &RegisterBehaviourType<behaviourJetPackHover>,
    &RegisterBehaviourType<behaviourJetPack>,
    &RegisterBehaviourType<behaviourHeliFly>,
    &RegisterBehaviourType<behaviourHUIFly>,
    &RegisterBehaviourType<behaviourHUIIdle>,
    &RegisterBehaviourType<behaviourAirDash>,
    &RegisterBehaviourType<behaviourDownwardSlam>,
    &RegisterBehaviourType<behaviourSuperDownwardSlam>,
    &RegisterBehaviourType<behaviourPropelBackwards>,
    &RegisterBehaviourType<behaviourFall>,
    &RegisterBehaviourType<behaviourTakeHit>,
    &RegisterBehaviourType<behaviourGenericDeath>,
    &RegisterBehaviourType<behaviourIdle>,
    &RegisterBehaviourType<behaviourIdleNoInput>,
    &RegisterBehaviourType<behaviourNoInteraction>,
    &RegisterBehaviourType<behaviourTreasureChestJumpIn>,
    &RegisterBehaviourType<behaviourTreasureChestExit>,
    &RegisterBehaviourType<behaviourParachute>,
    &RegisterBehaviourType<behaviourDrowning>,
    &RegisterBehaviourType<behaviourLevelExit>,
    &RegisterBehaviourType<behaviourSwimCalibrate>,
    &RegisterBehaviourType<behaviourSwim>,
    &RegisterBehaviourType<behaviourSwimIdle>,
    &RegisterBehaviourType<behaviourUnderWaterTakeHit>,
    &RegisterBehaviourType<behaviourUnderWaterDeath>,
    nullptr,
};
} // namespace

bool RegisterPlayerBehaviourTypes()
{
    // The list is passed without a count and ends with nullptr, so new classes must be added
    // before that entry.
    return RegisterBehaviourTypes(kPlayerBehaviours);
}
