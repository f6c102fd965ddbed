#pragma once
// The terms the player's behaviours share: the controls they read (joystick, touch, the
// owner's gesture), the game's runner mode, the settings, steering, gravity, and the
// registration list of the player's behaviour classes.
//
// [SECTION] PlayerBehaviour: the shared terms, as a base without virtual operations
// [SECTION] Registration: the player's classes in start-up order
//
// The player's behaviour classes are grouped by family: GroundBehaviours, WallBehaviours,
// AirBehaviours, FlyingBehaviours, WaterBehaviours, EventBehaviours and FallBehaviours.

#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

class GameSettings;
class KestMesh2DHandle;
class GestureHandler;
class KestJoystick;

// ---------------------------------------------------------------------------
// [SECTION] PlayerBehaviour
// ---------------------------------------------------------------------------

/// The joystick buttons the behaviours read.
enum PlayerButton
{
    kButtonJump = 0,
    kButtonAttack = 1,
    kButtonSlide = 2,
    kButtonSprint = 5,
};

/// The base of the player's behaviour classes. It adds neither a virtual operation nor a
/// member to behaviour, only the terms the classes share.
class PlayerBehaviour : public behaviour
{
public:
    /// The swipe jump's velocity from the owner's last swipe (see PlayerBehaviour.cpp).
    Vector2 GetSwipeJumpVelocity();

    /// The game's settings; a default set while none is installed, so never null.
    static GameSettings* Settings();
    /// The game plays a runner level (always running to the right).
    static bool IsRunnerMode();
    /// The current level belongs to a "Runner" level set.
    static bool IsRunnerLevel();
    /// The game's control method (Gesture without a game).
    static int ControlMethod();
    /// The magnitude of x limited to [minimum, maximum] with the sign kept; 0 or below
    /// counts as negative.
    static float ClampSigned(float x, float minimum, float maximum);

protected:
    /// The owner's timer step in seconds (0 without a timer).
    float Step() const;
    /// The owner's joystick: only for the player character; null without one.
    KestJoystick* Joystick() const;
    bool ButtonHeld(int button) const;
    bool ButtonPressed(int button) const;
    float Axis(int axis) const;
    /// Touch 0 through the screen camera: true while down, the point in point.
    bool ReadTouch(Vector2* point) const;
    /// The owner's gesture handler, or null.
    GestureHandler* Gestures() const;
    /// The gesture handler's velocity ((0, 0) without a handler).
    Vector2 GestureVelocity() const;
    /// The owner's velocity.
    Vector2 Velocity() const;
    /// The owner's position: its body's while it has one, else its world position.
    Vector2 OwnerPosition() const;
    /// The owner's velocity set (blended towards while BlendsVelocity answers true).
    void SetOwnerVelocity(const Vector2& velocity);
    /// Sets the horizontal velocity and keeps the vertical.
    void Steer(float x);
    /// The gravity scale of the owner's Box2D body.
    void SetGravityScale(float scale);
    float GetGravityScale() const;
    /// Turns round when not grounded and moving against the facing.
    void FacingCorrection();
    /// The gesture velocity's x, its magnitude limited to [SwipeJumpMinX, SwipeJumpMaxX].
    float SwipeSidewaysSpeed() const;
    /// A solid terrain or game-object fixture touches the sensors on the facing side.
    bool WallAhead() const;
    /// Jumps with the settings' jump pair: (max(pair x, |vx|) x sign, pair y).
    void JumpWithPair(float sign);
    /// The chest jump goes first outside runner mode: false when the character jumped into
    /// a chest instead.
    bool MayJump();
    /// The body sprite's animation is playing.
    bool IsBodyAnimationPlaying() const;
    /// The body sprite's animation is no longer playing (false without a body sprite).
    bool IsBodyAnimationFinished() const;
    /// The body sprite's local z, its sort priority from its depth.
    void SetBodyDepth(float z);
    /// The owner at 0.6 scale, its body sprite behind the others.
    void ApplyDeathPose();
    /// The owner's skeletal mesh, or null when it draws sprites.
    KestMesh2DHandle* SkeletalMesh() const;
    /// With a skeletal mesh: the animation on track 0, then the owner's mesh container
    /// plays the owner's current animation again when replay is set.
    void PlaySkeletalAnimation(const char* name, bool loop, bool replay);
};

// ---------------------------------------------------------------------------
// [SECTION] Registration
// ---------------------------------------------------------------------------

/// Registers the 44 player behaviour classes in start-up order (a behaviour registration
/// row). False when a class was refused.
bool RegisterPlayerBehaviourTypes();
