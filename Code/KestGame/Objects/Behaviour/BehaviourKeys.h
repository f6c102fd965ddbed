#pragma once
// The behaviour keys and the small per-key functions behaviours and creatures switch and
// test by.
//
// [SECTION] Key lists: which functions exist for which key
// [SECTION] Key ids: BehaviourKey<Key>()
// [SECTION] Per-key functions: SwitchTo<Key>, IsInBehaviour<Key>, WasInBehaviour<Key>,
//           HasBehaviour<Key>, CanAfford<Key>, IsSwitchPending<Key>
//
// Characters request behaviours by key ("Run", "Walk", "AirSpecial", ...), never by class:
// several classes share a key and the character's behaviour set picks the class. Each key's
// TypeName is a function-local static built on first use, so the functions below intern
// nothing and allocate nothing after their first call. Every function answers false for a
// null character or definition.

#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

class CharacterDefinition;
class GameCharacter;

// ---------------------------------------------------------------------------
// [SECTION] Key lists
// ---------------------------------------------------------------------------

/// Keys with a key-id getter BehaviourKey<Key>(): every key the per-key functions use.
#define KEST_BEHAVIOUR_KEYS(X)                                                                                         \
    X(AirSideKick) X(Bounce) X(CrouchDown) X(CrouchIdle) X(CrouchUp) X(CrouchWalk) X(Dash) X(Death) X(DoubleJump)      \
    X(DownwardSlam) X(EnemyJeepDrive) X(EnemyJeepJump) X(Fall) X(GroundRoll) X(Heli01GunnerPullLever) X(Hover)        \
    X(Idle) X(JetPack) X(Jump) X(JumpStanding) X(JumpStart) X(MechHover) X(NoInteraction) X(Run) X(RunKnife)           \
    X(Slide) X(Swim) X(SwimIdle) X(TankGunnerIdleInTank) X(TankGunnerShoot) X(WallFlip) X(WallScurry)                 \
    X(WallSlideDown) X(Walk)

/// SwitchTo<Key>(character): the request with the character's current velocity.
#define KEST_BEHAVIOUR_SWITCH_KEYS(X)                                                                                  \
    X(AirSideKick) X(Bounce) X(CrouchDown) X(CrouchIdle) X(CrouchUp) X(CrouchWalk) X(Dash) X(DownwardSlam)            \
    X(EnemyJeepDrive) X(Fall) X(GroundRoll) X(Heli01GunnerPullLever) X(Hover) X(Idle) X(JetPack) X(Jump)               \
    X(JumpStanding) X(JumpStart) X(MechHover) X(NoInteraction) X(Run) X(RunKnife) X(Slide) X(Swim) X(SwimIdle)        \
    X(TankGunnerIdleInTank) X(TankGunnerShoot) X(WallFlip) X(WallScurry) X(WallSlideDown) X(Walk)

/// SwitchTo<Key>(character, velocity): the request with the given velocity.
#define KEST_BEHAVIOUR_SWITCH_WITH_VELOCITY_KEYS(X) X(DoubleJump) X(EnemyJeepJump) X(JumpStanding)

/// IsInBehaviour<Key>(character): the current behaviour's key is the key.
#define KEST_BEHAVIOUR_IS_IN_KEYS(X)                                                                                   \
    X(AirSideKick) X(Fall) X(GroundRoll) X(Idle) X(Jump) X(Run) X(RunKnife) X(Slide) X(WallFlip) X(Walk)

/// WasInBehaviour<Key>(character): the character's last key other than "Fall" is the key.
#define KEST_BEHAVIOUR_WAS_IN_KEYS(X) X(Run) X(Slide)

/// HasBehaviour<Key>(definition): the behaviour set has an entry for the key.
#define KEST_BEHAVIOUR_HAS_KEYS(X) X(AirSideKick) X(Dash) X(DownwardSlam) X(JumpStart) X(Slide)

/// CanAfford<Key>(definition, energy): the definition's energy rule allows the key.
#define KEST_BEHAVIOUR_CAN_AFFORD_KEYS(X) X(DoubleJump) X(MechHover) X(WallFlip)

/// IsSwitchPending<Key>(character): the character's pending request is for the key.
#define KEST_BEHAVIOUR_PENDING_KEYS(X) X(Death)

// ---------------------------------------------------------------------------
// [SECTION] Key ids
// ---------------------------------------------------------------------------

#define KEST_DECLARE_BEHAVIOUR_KEY(Key) const TypeName& BehaviourKey##Key();
KEST_BEHAVIOUR_KEYS(KEST_DECLARE_BEHAVIOUR_KEY)
#undef KEST_DECLARE_BEHAVIOUR_KEY

/// Builds every key's name once, at start-up: the first switch to a behaviour, in the middle of
/// play, then takes no memory for it.
void BuildBehaviourKeys();

// ---------------------------------------------------------------------------
// [SECTION] Per-key functions
// ---------------------------------------------------------------------------

#define KEST_DECLARE_SWITCH_TO(Key) bool SwitchTo##Key(GameCharacter* character);
KEST_BEHAVIOUR_SWITCH_KEYS(KEST_DECLARE_SWITCH_TO)
#undef KEST_DECLARE_SWITCH_TO

#define KEST_DECLARE_SWITCH_TO_WITH_VELOCITY(Key) bool SwitchTo##Key(GameCharacter* character, const Vector2& velocity);
KEST_BEHAVIOUR_SWITCH_WITH_VELOCITY_KEYS(KEST_DECLARE_SWITCH_TO_WITH_VELOCITY)
#undef KEST_DECLARE_SWITCH_TO_WITH_VELOCITY

#define KEST_DECLARE_IS_IN_BEHAVIOUR(Key) bool IsInBehaviour##Key(const GameCharacter* character);
KEST_BEHAVIOUR_IS_IN_KEYS(KEST_DECLARE_IS_IN_BEHAVIOUR)
#undef KEST_DECLARE_IS_IN_BEHAVIOUR

#define KEST_DECLARE_WAS_IN_BEHAVIOUR(Key) bool WasInBehaviour##Key(const GameCharacter* character);
KEST_BEHAVIOUR_WAS_IN_KEYS(KEST_DECLARE_WAS_IN_BEHAVIOUR)
#undef KEST_DECLARE_WAS_IN_BEHAVIOUR

#define KEST_DECLARE_HAS_BEHAVIOUR(Key) bool HasBehaviour##Key(const CharacterDefinition* definition);
KEST_BEHAVIOUR_HAS_KEYS(KEST_DECLARE_HAS_BEHAVIOUR)
#undef KEST_DECLARE_HAS_BEHAVIOUR

#define KEST_DECLARE_CAN_AFFORD(Key) bool CanAfford##Key(const CharacterDefinition* definition, float energy);
KEST_BEHAVIOUR_CAN_AFFORD_KEYS(KEST_DECLARE_CAN_AFFORD)
#undef KEST_DECLARE_CAN_AFFORD

#define KEST_DECLARE_IS_SWITCH_PENDING(Key) bool IsSwitchPending##Key(const GameCharacter* character);
KEST_BEHAVIOUR_PENDING_KEYS(KEST_DECLARE_IS_SWITCH_PENDING)
#undef KEST_DECLARE_IS_SWITCH_PENDING
