// Switching behaviours allocates nothing: every behaviour is built in the character's own
// block. The program replaces the global allocation functions to count the allocations made
// while a character switches back and forth between two registered behaviours.

#include "KestGame/Objects/Behaviour/Behaviour.h"

#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace
{
std::atomic<bool> s_bCounting(false);
std::atomic<long> s_Allocations(0);

void* Allocate(size_t size)
{
    if (s_bCounting.load(std::memory_order_relaxed))
    {
        s_Allocations.fetch_add(1, std::memory_order_relaxed);
        // Run under a debugger with this set to see where an allocation comes from.
        if (std::getenv("KEST_ABORT_ON_ALLOC"))
            std::abort();
    }
    void* memory = std::malloc(size ? size : 1);
    if (!memory)
        std::abort();
    return memory;
}

void* AllocateAligned(size_t size, std::align_val_t alignment)
{
    if (s_bCounting.load(std::memory_order_relaxed))
        s_Allocations.fetch_add(1, std::memory_order_relaxed);
    const size_t align = static_cast<size_t>(alignment);
    const size_t rounded = ((size ? size : 1) + align - 1) / align * align;
    void* memory = std::aligned_alloc(align, rounded);
    if (!memory)
        std::abort();
    return memory;
}
} // namespace

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return AllocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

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
    s_Allocations = 0;
    s_bCounting = true;
    int switched = 0;
    for (int i = 0; i < kSwitches; ++i)
    {
        character->SwitchBehaviourNow((i & 1) ? run : idle);
        behaviour* current = character->GetCurrentBehaviour();
        switched += current && current->GetKeyId().id == ((i & 1) ? run.id : idle.id);
    }
    s_bCounting = false;
    EXPECT_EQ(kSwitches, switched);
    EXPECT_EQ(0, s_Allocations.load());

    // The behaviour lives in the block: the last one is not heap-owned.
    EXPECT_FALSE(character->GetCurrentBehaviour()->m_bHeapOwned);
    holder.Reset();
}
