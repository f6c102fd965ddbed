// The per-key functions: requests by key with the current or a given velocity, the current,
// last and pending keys, and the behaviour-set and energy queries of a definition.

#include "KestGame/Objects/Behaviour/BehaviourKeys.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

/// A game whose energy rules are on.
class EnergyGame : public cGameBase
{
public:
    int UsesBehaviourEnergy() override { return 1; }
};

// Tests hold the character as a raw pointer and never delete it; m_Scene lives as long as the test
// and does the building. MakeCharacter gives a known key set, and several tests depend on which
// keys are absent from it.
class BehaviourKeysTest : public ::testing::Test
{
protected:
    /// A character with the keys Idle, Run, Fall and Jump and a Slide that needs 40 energy,
    /// standing in Idle.
    TestCharacter* MakeCharacter()
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        AddTestBehaviour(definition, "Run", "behaviourTestRun");
        AddTestBehaviour(definition, "Fall", "behaviourTestFall");
        AddTestBehaviour(definition, "Jump", "behaviourTestJump");
        // WallFlip is the key with a cost: the 40.0f is the requirement that CanAffordWallFlip
        // compares with the energy it is given. Slide, JumpStanding, DoubleJump and Death stay out
        // of this set on purpose of the tests that expect a refusal, so adding one here would
        // break them.
        definition->AddBehaviour(TypeName("WallFlip").id, "behaviourTestWallFlip", "Behaviours/Test.xml", "", "", "",
                                 0, 40.0f, 0.0f);
        TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 100.0f);
        // Respawn enters Idle at once, with no ApplyPendingBehaviour needed, so tests can check
        // the current key straight away.
        character->Respawn(0.0f, 100.0f, 1, TypeName("Idle"), 0);
        return character;
    }

    // Copies the name into a std::string so that EXPECT_EQ compares the text; on two char pointers
    // it would compare addresses.
    static std::string Key(const TypeName& key) { return key.name.CStr(); }

    CharacterWorldFixture m_Scene;
};

} // namespace

TEST_F(BehaviourKeysTest, KeyIdsAreInternedOnceAndSharedByEveryCaller)
{
    // Comparing addresses shows that repeated calls return a reference to one stored key, not
    // equal copies.
    EXPECT_EQ(&BehaviourKeyRun(), &BehaviourKeyRun());
    EXPECT_EQ(TypeName("Run").id, BehaviourKeyRun().id);
    EXPECT_STREQ("Run", BehaviourKeyRun().name.CStr());
    EXPECT_STREQ("Heli01GunnerPullLever", BehaviourKeyHeli01GunnerPullLever().name.CStr());
    EXPECT_NE(BehaviourKeyJump().id, BehaviourKeyJumpStanding().id);
}

TEST_F(BehaviourKeysTest, EverythingIsFalseWithoutACharacterOrADefinition)
{
    // The first five take a character and the last two a definition; each has to test its pointer
    // before reading through it.
    EXPECT_FALSE(SwitchToRun(nullptr));
    EXPECT_FALSE(SwitchToDoubleJump(nullptr, Vector2(1.0f, 2.0f)));
    EXPECT_FALSE(IsInBehaviourWalk(nullptr));
    EXPECT_FALSE(WasInBehaviourRun(nullptr));
    EXPECT_FALSE(IsSwitchPendingDeath(nullptr));
    EXPECT_FALSE(HasBehaviourSlide(nullptr));
    EXPECT_FALSE(CanAffordWallFlip(nullptr, 100.0f));
}

TEST_F(BehaviourKeysTest, IsInBehaviourIsFalseForACharacterWithoutABehaviour)
{
    // The definition has no behaviours and Respawn is not called, so the character exists with a
    // null current behaviour, which the queries must handle apart from a null character.
    TestCharacter* character = m_Scene.MakeCharacter(
        NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter())), 0.0f, 100.0f);
    ASSERT_EQ(nullptr, character->GetCurrentBehaviour());
    EXPECT_FALSE(IsInBehaviourIdle(character));
    EXPECT_FALSE(IsInBehaviourWalk(character));
    EXPECT_FALSE(IsInBehaviourFall(character));
}

TEST_F(BehaviourKeysTest, SwitchToRequestsTheKeyWithTheCurrentOrTheGivenVelocity)
{
    TestCharacter* character = MakeCharacter();
    EXPECT_TRUE(IsInBehaviourIdle(character));
    EXPECT_FALSE(IsInBehaviourRun(character));

    character->SetVelocity(Vector2(120.0f, 0.0f), false, true);
    // Read back instead of assuming 120, so the expected value holds whatever SetVelocity makes of
    // its input.
    const Vector2 current = character->GetCharacterVelocity();
    EXPECT_TRUE(SwitchToRun(character));
    EXPECT_EQ("Run", Key(character->GetPendingKey()));
    EXPECT_FLOAT_EQ(current.x, character->GetPendingParameter().x);
    EXPECT_TRUE(IsInBehaviourIdle(character));  // a request, not a switch

    // A later request replaces the earlier one; keys outside the set are refused.
    EXPECT_FALSE(SwitchToJumpStanding(character, Vector2(0.0f, 500.0f)));  // not in the set
    // A refused request must leave the pending key alone: JumpStanding returns false and Run is
    // still waiting.
    EXPECT_EQ("Run", Key(character->GetPendingKey()));
    EXPECT_TRUE(SwitchToJump(character));
    EXPECT_EQ("Jump", Key(character->GetPendingKey()));
    EXPECT_FALSE(SwitchToSlide(character));
    EXPECT_EQ("Jump", Key(character->GetPendingKey()));

    character->ApplyPendingBehaviour();
    EXPECT_TRUE(IsInBehaviourJump(character));
    // Jump was requested without a velocity, so the one handed to its entry is the character's own
    // x.
    EXPECT_FLOAT_EQ(current.x, BehaviourScript::Get().enterVelocity.x);
}

TEST_F(BehaviourKeysTest, WasInBehaviourReadsTheLastKeyOtherThanFall)
{
    TestCharacter* character = MakeCharacter();
    EXPECT_FALSE(WasInBehaviourRun(character));
    // The last key goes Idle on leaving Idle, Run on leaving Run, stays Run on leaving Fall, and
    // becomes Idle again when Jump is entered.
    character->SwitchBehaviourNow(BehaviourKeyRun());
    character->SwitchBehaviourNow(BehaviourKeyFall());
    EXPECT_TRUE(WasInBehaviourRun(character));
    character->SwitchBehaviourNow(BehaviourKeyIdle());  // leaving Fall keeps Run
    EXPECT_TRUE(WasInBehaviourRun(character));
    EXPECT_FALSE(WasInBehaviourSlide(character));
    character->SwitchBehaviourNow(BehaviourKeyJump());  // leaving Idle
    EXPECT_FALSE(WasInBehaviourRun(character));
}

TEST_F(BehaviourKeysTest, PendingAndDefinitionQueries)
{
    TestCharacter* character = MakeCharacter();
    CharacterDefinition* definition = character->GetCharacterDefinition();
    EXPECT_FALSE(IsSwitchPendingDeath(character));
    // Death has to join the set before it can be requested. Its class is the one Idle uses, since
    // key and class are chosen separately.
    definition->AddBehaviour(BehaviourKeyDeath().id, "behaviourTestIdle", "Behaviours/Test.xml", "", "", "", 0, 0.0f,
                             0.0f);
    EXPECT_TRUE(character->RequestCharacterState(BehaviourKeyDeath(), Vector2()));
    EXPECT_TRUE(IsSwitchPendingDeath(character));

    EXPECT_FALSE(HasBehaviourSlide(definition));
    EXPECT_FALSE(HasBehaviourDownwardSlam(definition));
    definition->AddBehaviour(BehaviourKeySlide().id, "behaviourTestRun", "Behaviours/Test.xml", "", "", "", 0, 0.0f,
                             0.0f);
    EXPECT_TRUE(HasBehaviourSlide(definition));

    // Without energy rules a key in the set is always affordable; with them, its requirement counts.
    EXPECT_TRUE(CanAffordWallFlip(definition, 0.0f));
    // DoubleJump is not in the set, so no amount of energy makes it affordable.
    EXPECT_FALSE(CanAffordDoubleJump(definition, 100.0f));
    // Constructing the game is enough to turn the energy rules on, so it must come after the check
    // with 0 energy and stay alive for the two below.
    EnergyGame game;
    EXPECT_FALSE(CanAffordWallFlip(definition, 39.0f));
    // The limit is inclusive: 39 is short of 40, while exactly 40 is enough.
    EXPECT_TRUE(CanAffordWallFlip(definition, 40.0f));
}
