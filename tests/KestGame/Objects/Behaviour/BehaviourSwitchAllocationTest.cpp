// Switching behaviours allocates nothing: every behaviour is built in the character's own
// block. The program replaces the global allocation functions to count the allocations made
// while a character switches back and forth between two registered behaviours.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{

class behaviourSwitchTestIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSwitchTestIdle, "Idle")
};

/// A larger class, so the two do not simply share one size.
class behaviourSwitchTestRun : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourSwitchTestRun, "Run")
    float m_Speeds[32] = {};
};

} // namespace

TEST(BehaviourSwitchAllocationTest, SwitchingBuildsInTheCharactersBlockWithoutAllocating)
{
    RegisterEngineTypes();
    RegisterPhysicsTypeNames();
    ASSERT_TRUE(RegisterBehaviourType<behaviourSwitchTestIdle>());
    ASSERT_TRUE(RegisterBehaviourType<behaviourSwitchTestRun>());

    // Definitions without scene graphs: entering copies nothing.
    std::unique_ptr<CharacterDefinition> definition(new CharacterDefinition());
    definition->AddBehaviour(TypeName("Idle").id, "behaviourSwitchTestIdle", "Behaviours/None.xml", "", "", "", 0,
                             0.0f, 0.0f);
    definition->AddBehaviour(TypeName("Run").id, "behaviourSwitchTestRun", "Behaviours/None.xml", "", "", "", 0,
                             0.0f, 0.0f);

    GameCharacter* character = new GameCharacter();
    character->m_bManaged = true;
    character->m_bHeapOwned = true;
    KestStrongRef<GameCharacter> holder(character);
    character->SetCharacterDefinition(definition.get());
    character->SetGrounded(true);

    const TypeName idle("Idle");
    const TypeName run("Run");
    // The first switch may build the function-local statics of the path.
    character->SwitchBehaviourNow(idle);
    character->SwitchBehaviourNow(run);
    ASSERT_NE(nullptr, character->GetCurrentBehaviour());

    const int kSwitches = 10000;
    const uint64_t allocationsBefore = KestAllocationCount();
    int switched = 0;
    for (int i = 0; i < kSwitches; ++i)
    {
        character->SwitchBehaviourNow((i & 1) ? run : idle);
        behaviour* current = character->GetCurrentBehaviour();
        switched += current && current->GetKeyId().id == ((i & 1) ? run.id : idle.id);
    }
    const uint64_t allocations = KestAllocationCount() - allocationsBefore;
    EXPECT_EQ(kSwitches, switched);
    EXPECT_EQ(0u, allocations);

    // The behaviour lives in the block: the last one is not heap-owned.
    EXPECT_FALSE(character->GetCurrentBehaviour()->m_bHeapOwned);
    holder.Reset();
}
