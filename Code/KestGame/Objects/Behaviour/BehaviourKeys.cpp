/*
 * Turns lists of behaviour keys into small free functions, so that callers name a behaviour by a
 * function instead of by text. One list yields the shared key names; the others yield helpers that
 * look up such a name and pass it on, either to a character (request a switch, ask about the
 * current, past or pending behaviour) or to a character definition (has it, can afford it). The
 * helpers hold no state of their own beyond those names. Each one answers false for a null
 * pointer, so false can also mean that there was nobody to ask.
 */
#include "KestGame/Objects/Behaviour/BehaviourKeys.h"

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

// The name is a function-local static: it is constructed on the first call, and later calls return
// a reference to the same object. The text is the list entry exactly as spelled, so an entry Walk
// would give BehaviourKeyWalk() holding "Walk"; renaming an entry changes the key text as well as
// the function.
#define KEST_DEFINE_BEHAVIOUR_KEY(Key)                                                                                 \
    const TypeName& BehaviourKey##Key()                                                                                \
    {                                                                                                                  \
        static const TypeName s_Key(#Key);                                                                             \
        return s_Key;                                                                                                  \
    }
// The helpers further down call BehaviourKey##Key(), so a key in one of their lists needs its
// function from this list too, or the helper does not compile.
KEST_BEHAVIOUR_KEYS(KEST_DEFINE_BEHAVIOUR_KEY)
#undef KEST_DEFINE_BEHAVIOUR_KEY

void BuildBehaviourKeys()
{
// The returned reference is dropped on purpose: the call matters only because it constructs the
// static name now, not at its first use later. The semicolon belongs to the macro, so the list
// expands to a run of statements.
#define KEST_BUILD_BEHAVIOUR_KEY(Key) BehaviourKey##Key();
    KEST_BEHAVIOUR_KEYS(KEST_BUILD_BEHAVIOUR_KEY)
#undef KEST_BUILD_BEHAVIOUR_KEY
}

// The null test must stay on the left of &&, because the right side reads the character's velocity
// through the same pointer. This form carries the current velocity into the new behaviour.
#define KEST_DEFINE_SWITCH_TO(Key)                                                                                     \
    bool SwitchTo##Key(GameCharacter* character)                                                                       \
    {                                                                                                                  \
        return character && character->RequestCharacterState(BehaviourKey##Key(), character->GetCharacterVelocity()); \
    }
// Keys also present in the velocity list below get a second SwitchTo overload, told apart by its
// extra parameter.
KEST_BEHAVIOUR_SWITCH_KEYS(KEST_DEFINE_SWITCH_TO)
#undef KEST_DEFINE_SWITCH_TO

#define KEST_DEFINE_SWITCH_TO_WITH_VELOCITY(Key)                                                                       \
    bool SwitchTo##Key(GameCharacter* character, const Vector2& velocity)                                              \
    {                                                                                                                  \
        return character && character->RequestCharacterState(BehaviourKey##Key(), velocity);                          \
    }
KEST_BEHAVIOUR_SWITCH_WITH_VELOCITY_KEYS(KEST_DEFINE_SWITCH_TO_WITH_VELOCITY)
#undef KEST_DEFINE_SWITCH_TO_WITH_VELOCITY

#define KEST_DEFINE_IS_IN_BEHAVIOUR(Key)                                                                               \
    bool IsInBehaviour##Key(const GameCharacter* character)                                                            \
    {                                                                                                                  \
        return character && character->IsInBehaviourKey(BehaviourKey##Key());                                         \
    }
KEST_BEHAVIOUR_IS_IN_KEYS(KEST_DEFINE_IS_IN_BEHAVIOUR)
#undef KEST_DEFINE_IS_IN_BEHAVIOUR

#define KEST_DEFINE_WAS_IN_BEHAVIOUR(Key)                                                                              \
    bool WasInBehaviour##Key(const GameCharacter* character)                                                           \
    {                                                                                                                  \
        return character && character->WasInBehaviour(BehaviourKey##Key());                                           \
    }
KEST_BEHAVIOUR_WAS_IN_KEYS(KEST_DEFINE_WAS_IN_BEHAVIOUR)
#undef KEST_DEFINE_WAS_IN_BEHAVIOUR

#define KEST_DEFINE_HAS_BEHAVIOUR(Key)                                                                                 \
    bool HasBehaviour##Key(const CharacterDefinition* definition)                                                      \
    {                                                                                                                  \
        return definition && definition->HasBehaviour(BehaviourKey##Key().id);                                        \
    }
KEST_BEHAVIOUR_HAS_KEYS(KEST_DEFINE_HAS_BEHAVIOUR)
#undef KEST_DEFINE_HAS_BEHAVIOUR

#define KEST_DEFINE_CAN_AFFORD(Key)                                                                                    \
    bool CanAfford##Key(const CharacterDefinition* definition, float energy)                                           \
    {                                                                                                                  \
        return definition && definition->CanAffordBehaviour(BehaviourKey##Key().id, energy);                          \
    }
KEST_BEHAVIOUR_CAN_AFFORD_KEYS(KEST_DEFINE_CAN_AFFORD)
#undef KEST_DEFINE_CAN_AFFORD

#define KEST_DEFINE_IS_SWITCH_PENDING(Key)                                                                             \
    bool IsSwitchPending##Key(const GameCharacter* character)                                                          \
    {                                                                                                                  \
        return character && character->IsSwitchPending(BehaviourKey##Key());                                          \
    }
KEST_BEHAVIOUR_PENDING_KEYS(KEST_DEFINE_IS_SWITCH_PENDING)
#undef KEST_DEFINE_IS_SWITCH_PENDING
