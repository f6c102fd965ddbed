// The player's 44 behaviour classes enter both behaviour registries at start-up in their
// order, each created by its class name under its key; the downward slam sets the size of
// the characters' behaviour block; a character switching Run, Jump and Fall every frame
// builds each in that block without allocating.

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Behaviour/AirBehaviours.h"
#include "KestGame/Objects/Behaviour/FallBehaviours.h"
#include "KestGame/Objects/Behaviour/FlyingBehaviours.h"
#include "KestGame/Objects/Behaviour/GroundBehaviours.h"
#include "KestGame/Objects/Behaviour/EventBehaviours.h"
#include "KestGame/Objects/Behaviour/WallBehaviours.h"
#include "KestGame/Objects/Behaviour/WaterBehaviours.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <algorithm>
#include <memory>
#include <string>

namespace
{

// What a class is expected to report once registered. The size is taken from the class itself, for
// comparison with the one its factory gives.
struct Row
{
    const char* className;
    const char* key;
    size_t size;
};

// Name and size come from the same token, so they cannot drift apart: `PLAYER_ROW(behaviourWalk,
// "Walk")` becomes {"behaviourWalk", "Walk", sizeof(behaviourWalk)}. Only the key is written by
// hand.
#define PLAYER_ROW(ClassName, Key) {#ClassName, Key, sizeof(ClassName)}

/// The classes in start-up order.
const Row kRows[] = {
    PLAYER_ROW(behaviourReSpawn, "ReSpawn"),
    PLAYER_ROW(behaviourRunning, "Run"),
    PLAYER_ROW(behaviourWalk, "Walk"),
    PLAYER_ROW(behaviourRunKnife, "RunKnife"),
    PLAYER_ROW(behaviourCrouchDown, "CrouchDown"),
    PLAYER_ROW(behaviourCrouchUp, "CrouchUp"),
    PLAYER_ROW(behaviourCrouchIdle, "CrouchIdle"),
    PLAYER_ROW(behaviourCrouchWalk, "CrouchWalk"),
    PLAYER_ROW(behaviourSlide, "Slide"),
    PLAYER_ROW(behaviourGroundRoll, "GroundRoll"),
    PLAYER_ROW(behaviourWallFlip, "WallFlip"),
    PLAYER_ROW(behaviourWallGrab, "WallGrab"),
    PLAYER_ROW(behaviourWallSlideDown, "WallSlideDown"),
    PLAYER_ROW(behaviourWallScurry, "WallScurry"),
    PLAYER_ROW(behaviourJumping, "Jump"),
    PLAYER_ROW(behaviourJumpStanding, "JumpStanding"),
    PLAYER_ROW(behaviourDoubleJump, "DoubleJump"),
    PLAYER_ROW(behaviourAirSideKick, "AirSideKick"),
    PLAYER_ROW(behaviourMechHover, "MechHover"),
    PLAYER_ROW(behaviourJetPackHover, "JetPackHover"),
    PLAYER_ROW(behaviourJetPack, "JetPack"),
    PLAYER_ROW(behaviourHeliFly, "HeliFly"),
    PLAYER_ROW(behaviourHUIFly, "HUIFly"),
    PLAYER_ROW(behaviourHUIIdle, "HUIIdle"),
    PLAYER_ROW(behaviourAirDash, "AirSpecial"),
    PLAYER_ROW(behaviourDownwardSlam, "DownwardSlam"),
    PLAYER_ROW(behaviourSuperDownwardSlam, "SuperDownwardSlam"),
    PLAYER_ROW(behaviourPropelBackwards, "PropelBackwards"),
    PLAYER_ROW(behaviourFall, "Fall"),
    PLAYER_ROW(behaviourTakeHit, "TakeHit"),
    PLAYER_ROW(behaviourGenericDeath, "Death"),
    PLAYER_ROW(behaviourIdle, "Idle"),
    PLAYER_ROW(behaviourIdleNoInput, "IdleNoInput"),
    PLAYER_ROW(behaviourNoInteraction, "NoInteraction"),
    PLAYER_ROW(behaviourTreasureChestJumpIn, "TreasureChestJumpIn"),
    PLAYER_ROW(behaviourTreasureChestExit, "TreasureChestExit"),
    PLAYER_ROW(behaviourParachute, "AirSpecial"),
    PLAYER_ROW(behaviourDrowning, "Drown"),
    PLAYER_ROW(behaviourLevelExit, "LevelExit"),
    PLAYER_ROW(behaviourSwimCalibrate, "SwimCalibrate"),
    PLAYER_ROW(behaviourSwim, "Swim"),
    PLAYER_ROW(behaviourSwimIdle, "SwimIdle"),
    PLAYER_ROW(behaviourUnderWaterTakeHit, "UnderWaterTakeHit"),
    PLAYER_ROW(behaviourUnderWaterDeath, "UnderWaterDeath"),
};

// The registries are shared by the whole process and refuse a second registration with an error,
// so the tests here go through this guard and can run in either order or alone. The player's
// behaviours come in with these calls, which is why registering them once more is expected to
// fail.
void RegisterOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    RegisterEngineTypes();
    RegisterPhysicsTypeNames();
    RegisterGameTypes();
}

} // namespace

TEST(PlayerBehaviourRegistrationTest, EveryClassIsCreatedByItsNameUnderItsKeyAndTheSlamSizesTheBlock)
{
    RegisterOnce();
    EXPECT_EQ(44u, sizeof(kRows) / sizeof(kRows[0]));
    size_t largest = 0;
    for (const Row& row : kRows)
    {
        // The lookup goes by class name because keys are not unique: "AirSpecial" belongs to both
        // the air dash and the parachute.
        const TypeName className(row.className);
        BehaviourFactoryBase* factory = BehaviourTypeRegistry::Instance().Find(className.id);
        ASSERT_NE(nullptr, factory) << row.className;
        // Both registries must hold the same factory object, not two that look alike. The cast
        // brings the pointer to the base type that the node registry returns.
        EXPECT_EQ(static_cast<NodeFactoryBase<behaviour>*>(factory),
                  NodeTypeRegistry<behaviour>::Instance().Find(className.id))
            << row.className;
        EXPECT_EQ(row.size, factory->GetNodeSize()) << row.className;
        // Built without a character, so a constructor that needs one would fail here. Each object
        // is destroyed in the same pass by the matching call.
        behaviour* created = CreateBehaviourOnHeap(className.id, nullptr, Vector2(0.0f, 0.0f));
        ASSERT_NE(nullptr, created) << row.className;
        EXPECT_EQ(className.id, *created->GetType()) << row.className;
        EXPECT_STREQ(row.key, created->GetKey()) << row.className;
        EXPECT_EQ(TypeName(row.key).id, created->GetKeyId().id) << row.className;
        DestroyBehaviour(created);
        largest = std::max(largest, row.size);
    }
    // The characters' block has to hold the largest class. If another class outgrows the downward
    // slam, this line fails and names the assumption to revise; the next one checks that the
    // registry found the same maximum.
    EXPECT_EQ(sizeof(behaviourDownwardSlam), largest);
    EXPECT_EQ(sizeof(behaviourDownwardSlam), LargestBehaviourSize());
    // The flying classes' shared name ids were built when their classes were registered.
    EXPECT_STREQ("MechHoverFlame", behaviourMechHover::FlameName().name.CStr());
    EXPECT_STREQ("DirectionalJet", behaviourJetPackHover::JetName().name.CStr());
    // A second registration is refused and changes nothing.
    KestTestLog log;
    EXPECT_FALSE(RegisterPlayerBehaviourTypes());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    EXPECT_EQ(sizeof(behaviourDownwardSlam), LargestBehaviourSize());
}

TEST(PlayerBehaviourRegistrationTest, RunJumpAndFallSwitchInTheCharactersBlockWithoutAllocating)
{
    RegisterOnce();
    // Declared before the character, which gets only a bare pointer to it, so the definition
    // outlives the character. The same goes for the timer below.
    std::unique_ptr<CharacterDefinition> definition(new CharacterDefinition());
    const char* const keys[][2] = {{"Run", "behaviourRunning"}, {"Jump", "behaviourJumping"}, {"Fall", "behaviourFall"}};
    for (const auto& key : keys)
        definition->AddBehaviour(TypeName(key[0]).id, key[1], "Behaviours/None.xml", "", "", "", 0, 0.0f, 0.0f);
    definition->m_bCanSwitchDirection = true;

    KestTimer timer;
    GameCharacter* character = new GameCharacter();
    // The character is made with plain `new`, so its ownership flags are set by hand before the
    // strong reference takes it.
    character->m_bManaged = true;
    character->m_bHeapOwned = true;
    KestStrongRef<GameCharacter> holder(character);
    character->SetCharacterDefinition(definition.get());
    character->BindTimer(&timer);
    // The timer is advanced just once, so each later update sees the same step of a sixtieth.
    timer.Update(1.0f / 60.0f);
    const TypeName order[3] = {TypeName("Run"), TypeName("Jump"), TypeName("Fall")};
    // Only a non-null address, with no `World` behind it. The behaviours updated in this test must
    // not read through it.
    static char s_World;
    World* world = reinterpret_cast<World*>(&s_World);
    // The first round builds the function-local statics of the path.
    for (int i = 0; i < 6; ++i)
    {
        // Ground is restored before each switch, so that what the previous behaviour did to it
        // does not carry over.
        character->SetGrounded(true);
        character->SwitchBehaviourNow(order[i % 3]);
        character->UpdateBehaviour(world);
    }

    const int kSwitches = 3000;
    // No test macro stands between the two readings of the counter, since one that allocated would
    // be counted too. Successes are summed up and checked afterwards.
    const uint64_t before = KestAllocationCount();
    int switched = 0;
    for (int i = 0; i < kSwitches; ++i)
    {
        character->SetGrounded(true);
        character->SwitchBehaviourNow(order[i % 3]);
        // Adds 1 when the requested behaviour is current. It is read before the update, which may
        // itself ask for another one.
        switched += character->GetCurrentKey().id == order[i % 3].id;
        character->UpdateBehaviour(world);
    }
    EXPECT_EQ(0u, KestAllocationCount() - before);
    EXPECT_EQ(kSwitches, switched);
    // The zero count shows that switching does not allocate; this shows that the last behaviour,
    // "Fall", lies in the character's block and not on the heap.
    EXPECT_FALSE(character->GetCurrentBehaviour()->m_bHeapOwned);
    // Unbound first, so that the character does not hold a local timer while it is released. Both
    // the timer and the definition still exist at that point.
    character->BindTimer(nullptr);
    holder.Reset();
}
