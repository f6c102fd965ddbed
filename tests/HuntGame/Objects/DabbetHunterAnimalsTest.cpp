// The sheep and the super sheep on a stepped physics world: a sheep that touches a character
// explodes at the next step without pushing it, while ground holds it up; the super sheep
// takes the player's height, climbs over what lies ahead for 2 s after the way is free, keeps
// within 15 of its target and at least 25 above the ground, and blends its velocity towards
// the flight's.

#include "HuntGame/Objects/HuntEnemyTestSupport.h"

#include "HuntGame/Objects/DabbetHunterAnimals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

/// A 20 x 40 character body that meets other characters, with the pre-solve question on when
/// asked.
std::string CharacterBody(bool preSolve)
{
    return std::string("<Entity Type='Box' Name='BodyBox' Width='20' Height='40' Density='1' Friction='0.5'>") +
           (preSolve ? "<VolumeOfInterestFunctions PreSolve='true'/>" : "") +
           "<CategoryBits><Bit Type='Character'/></CategoryBits>"
           "<MaskBits><Bit Type='Character'/><Bit Type='Terrain'/></MaskBits></Entity>";
}

class DabbetHunterAnimalsTest : public HuntEnemyFixture
{
protected:
    /// A sheep of type T whose body meets characters and asks about its contacts.
    template <class T>
    T* MakeSheep(float x, float y)
    {
        CharacterDefinition* definition = NewCharacterDefinition(CharacterBody(true));
        AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
        return Make<T>(x, y, "Sheep", 0, definition);
    }

    /// The flight velocity after one step from current towards wanted.
    static float Blended(float current, float wanted)
    {
        return current + (wanted - current) * (1.0f - std::pow(2.0f, -kStep / 0.175f));
    }

    /// Ground whose top is at y 0 under x -2000..2000.
    void MakeGround() { m_World->MakeBlock(0.0f, -50.0f, 4000.0f, 100.0f); }
};

} // namespace

TEST_F(DabbetHunterAnimalsTest, ASheepTouchingACharacterExplodesAtTheNextStepWithoutPushingIt)
{
    TestCharacter* player = MakePlayer(15.0f, 100.0f, CharacterBody(false));
    m_World->m_Scene.Activate(player, 15.0f, 100.0f);
    player->GetBox2DBody()->SetGravityScale(0.0f);
    DabbetHunterSheep* sheep = MakeSheep<DabbetHunterSheep>(0.0f, 100.0f);
    const size_t deaths = m_Services->m_Deaths.size();

    m_World->m_Scene.Step(5);
    EXPECT_EQ(GameCharacter::kLifeDeathRequested, sheep->GetLifeState());
    EXPECT_FLOAT_EQ(0.0f, player->GetBox2DBody()->GetLinearVelocity().x);
    EXPECT_FLOAT_EQ(0.0f, sheep->GetBox2DBody()->GetLinearVelocity().x);
    EXPECT_NEAR(15.0f, player->GetBox2DBody()->GetPosition().x * kPhysicsPixelsPerMetre, 1e-3f);

    Step();
    EXPECT_NE(GameCharacter::kLifeAlive, sheep->GetLifeState());
    EXPECT_NE(GameCharacter::kLifeDeathRequested, sheep->GetLifeState());
    EXPECT_FALSE(sheep->IsActive());
    EXPECT_EQ(deaths + 1, m_Services->m_Deaths.size());

    // Touched again while dying, it asks for no second death.
    const int32_t dying = sheep->GetLifeState();
    EXPECT_EQ(0, sheep->OnPreSolve(player, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(dying, sheep->GetLifeState());
    Step();
    EXPECT_EQ(deaths + 1, m_Services->m_Deaths.size());
}

TEST_F(DabbetHunterAnimalsTest, GroundUnderASheepIsTheEnemysContact)
{
    MakeGround();
    Sheep* sheep = MakeSheep<Sheep>(0.0f, 30.0f);
    sheep->GetBox2DBody()->SetLinearVelocity(b2Vec2(0.0f, -200.0f / kPhysicsPixelsPerMetre));
    m_World->m_Scene.Step(30);
    EXPECT_EQ(GameCharacter::kLifeAlive, sheep->GetLifeState());
    // Held up by the ground: its centre stays 20 over it.
    EXPECT_GT(sheep->GetBox2DBody()->GetPosition().y * kPhysicsPixelsPerMetre, 15.0f);
}

TEST_F(DabbetHunterAnimalsTest, TheSuperSheepTakesThePlayersHeightAndStartsClimbingAtFullSpeed)
{
    TestCharacter* player = MakePlayer(0.0f, 100.0f);
    DabbetHunterSuperSheep* sheep = MakeSheep<DabbetHunterSuperSheep>(800.0f, 300.0f);
    EXPECT_FLOAT_EQ(0.0f, sheep->GetFlightTarget().x);
    EXPECT_FLOAT_EQ(100.0f, sheep->GetFlightTarget().y);
    EXPECT_TRUE(sheep->IsClimbing());
    const Vector2 velocity = sheep->GetCharacterVelocity();
    EXPECT_NEAR(-275.0f, velocity.x, 1e-2f);
    EXPECT_NEAR(450.0f, velocity.y, 1e-2f);

    // On the ground the player's height is the top of its body.
    player->SetGrounded(true);
    sheep->Respawn(800.0f, 300.0f, -1, TypeName("Idle"), 0);
    EXPECT_FLOAT_EQ(120.0f, sheep->GetFlightTarget().y);
}

TEST_F(DabbetHunterAnimalsTest, TheSuperSheepKeepsWithin15OfItsTargetAndAtLeast25AboveTheGround)
{
    MakeGround();
    MakePlayer(-1000.0f, 100.0f);
    DabbetHunterSuperSheep* sheep = MakeSheep<DabbetHunterSuperSheep>(800.0f, 300.0f);
    ASSERT_FLOAT_EQ(100.0f, sheep->GetFlightTarget().y);

    struct Case
    {
        float y;
        bool climbingBefore;
        bool climbingAfter;
    } cases[] = {
        {85.0f, false, true},     // exactly 15 below the target
        {85.1f, false, false},    // within the band: unchanged
        {85.1f, true, true},
        {115.0f, true, false},    // exactly 15 above
        {114.9f, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "at y " << c.y << (c.climbingBefore ? " climbing" : " descending"));
        // Descending from high above, or climbing from low down, first.
        Place(sheep, 800.0f, c.climbingBefore ? 60.0f : 200.0f);
        Step();
        ASSERT_EQ(c.climbingBefore, sheep->IsClimbing());
        Place(sheep, 800.0f, c.y);
        Step();
        EXPECT_EQ(c.climbingAfter, sheep->IsClimbing());
    }

    // Near the ground, within the band of a target there: under 25 above it the sheep is
    // forced up, at 25 it is not.
    MakePlayer(-1000.0f, 25.0f);
    sheep->Respawn(800.0f, 300.0f, -1, TypeName("Idle"), 0);
    for (float y : {25.05f, 24.95f})
    {
        SCOPED_TRACE(testing::Message() << "at y " << y);
        Place(sheep, 800.0f, 300.0f);
        Step();
        ASSERT_FALSE(sheep->IsClimbing());
        Place(sheep, 800.0f, y);
        Step();
        EXPECT_EQ(y < 25.0f, sheep->IsClimbing());
    }
}

TEST_F(DabbetHunterAnimalsTest, TheSuperSheepClimbsFor2SecondsOnceTheWayAheadIsFree)
{
    MakeGround();
    MakePlayer(-1000.0f, 100.0f);
    DabbetHunterSuperSheep* sheep = MakeSheep<DabbetHunterSuperSheep>(800.0f, 300.0f);
    Step();
    ASSERT_FALSE(sheep->IsClimbing());  // 200 above its target

    // A wall 200 ahead at its height: the decision stands while the ray meets it.
    m_World->MakeBlock(600.0f, 300.0f, 20.0f, 100.0f);
    Step(3);
    EXPECT_FALSE(sheep->IsClimbing());
    EXPECT_FLOAT_EQ(2.0f, sheep->GetClimbTimer());

    // Over the wall: 16 steps of 0.125 s climbing, then the height decides again.
    Place(sheep, 800.0f, 400.0f);
    for (int i = 0; i < 16; ++i)
    {
        Step();
        ASSERT_TRUE(sheep->IsClimbing()) << "step " << i;
    }
    EXPECT_FLOAT_EQ(0.0f, sheep->GetClimbTimer());
    Step();
    EXPECT_FALSE(sheep->IsClimbing());
}

TEST_F(DabbetHunterAnimalsTest, TheSuperSheepBlendsItsVelocityTowardsTheFlights)
{
    MakeGround();
    MakePlayer(-1000.0f, 100.0f);
    // 200 above its target: the activation's flight step descends at once at full speed.
    DabbetHunterSuperSheep* sheep = MakeSheep<DabbetHunterSuperSheep>(800.0f, 300.0f);
    EXPECT_FALSE(sheep->IsClimbing());
    EXPECT_NEAR(-275.0f, sheep->GetCharacterVelocity().x, 1e-2f);
    EXPECT_NEAR(-450.0f, sheep->GetCharacterVelocity().y, 1e-2f);

    // 50 below it: climbing, the velocity blends with half-life 0.175 s.
    Place(sheep, 800.0f, 50.0f);
    Step();
    ASSERT_TRUE(sheep->IsClimbing());
    const float first = Blended(-450.0f, 450.0f);
    EXPECT_NEAR(-275.0f, sheep->GetCharacterVelocity().x, 1e-2f);
    EXPECT_NEAR(first, sheep->GetCharacterVelocity().y, 1e-2f);
    Step();
    const float second = Blended(first, 450.0f);
    EXPECT_NEAR(second, sheep->GetCharacterVelocity().y, 1e-2f);

    // Without a World it keeps its decision (high above the target now) and flies on.
    m_Services->m_World = nullptr;
    Place(sheep, 800.0f, 300.0f);
    Step();
    EXPECT_TRUE(sheep->IsClimbing());
    EXPECT_NEAR(Blended(second, 450.0f), sheep->GetCharacterVelocity().y, 1e-2f);

    // Without a player its velocity is no longer driven.
    m_Services->m_World = m_World->m_Services.m_World;
    m_Services->m_Player = nullptr;
    sheep->GetBox2DBody()->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    Step();
    EXPECT_NEAR(0.0f, sheep->GetCharacterVelocity().x, 1e-3f);
    EXPECT_NEAR(0.0f, sheep->GetCharacterVelocity().y, 1e-3f);
}
