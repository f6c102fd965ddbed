// The character's body in a stepped Box2D world: directional sensors, standing, one-way
// platforms, slopes, walking off edges, walls and ledges, velocity with moving platforms,
// the trailing respawn position and the carrying joint.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

// Exercises a character's body against blocks, a moving lift and other characters, in pixels with
// 30 to the Box2D metre. The usual path is to place objects through the shared scene, set a
// velocity on the body node, step the world, and read back ground contacts, countdowns, velocities
// or the pending behaviour. Steps begin and end contacts, while the countdowns for lost ground and
// released contacts are advanced by separate CountDownContacts calls, so tests that depend on them
// interleave the two. Some checks skip the step and hand the character a contact record, a landing
// or a position directly.
const float kFootY = -20.0f;

/// A 20 x 40 body box with three foot circles of radius 4 under it (feet reach y = -24).
std::string FootedBody()
{
    // The outer feet are centred 6 pixels off the middle with radius 4, so they end at x = -10 and
    // 10, flush with the sides of the 20 wide box. A side wall therefore meets feet and box at the
    // same distance.
    return BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) +
           CircleEntity("FootCircleLeft", 4.0f, -6.0f, kFootY, CharacterFilter()) +
           CircleEntity("FootCircleCenter", 4.0f, 0.0f, kFootY, CharacterFilter()) +
           CircleEntity("FootCircleRight", 4.0f, 6.0f, kFootY, CharacterFilter());
}

/// Behaviours with the common entry: one that stays on the ground, one that leaves it.
class behaviourBodyTestStand : public behaviour
{
public:
    // Overrides nothing, so entering it runs the inherited OnEnter unchanged. The class name must
    // match the type string given to AddTestBehaviour below.
    KEST_DECLARE_BEHAVIOUR(behaviourBodyTestStand, "Stand")
};

class behaviourBodyTestLeap : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourBodyTestLeap, "Leap")
    void OnEnter(const Vector2& velocity, bool, bool, bool, bool, bool, bool) override
    {
        // Passes on the velocity but replaces the flags with fixed values. The first one, false,
        // is what takes the character off the ground on entry.
        behaviour::OnEnter(velocity, false, true, true, true, true, true);
    }
};

// Google Test builds a new instance for each test, so every test starts with its own world and
// nothing placed by one is seen by the next.
class GameCharacterBodyTest : public ::testing::Test
{
protected:
    // Creates the character from a fresh definition and activates it at the same point, so it
    // comes back with a Box2D body that can be moved and stepped at once.
    TestCharacter* MakeFooted(float x, float y, const char* name = "Hero", bool player = false)
    {
        TestCharacter* character = m_Scene.MakeCharacter(NewCharacterDefinition(FootedBody()), x, y, name, player);
        m_Scene.Activate(character, x, y);
        return character;
    }

    // Box2D keeps positions in metres; multiplying by 30 gives the pixels that the blocks and
    // expectations are written in.
    static Vector2 BodyPosition(GameCharacter* character)
    {
        const b2Vec2& p = character->GetBox2DBody()->GetPosition();
        return Vector2(p.x * 30.0f, p.y * 30.0f);
    }

    // Box2D puts new fixtures at the head of a body's list, so this is the one fixture of a
    // single-box block, but the last one created on a body that has several.
    static KestPhysicsFixture* FirstFixture(PhysicsGameObject* object)
    {
        return KestPhysicsFixture::FromBox2D(object->GetBox2DBody()->GetFixtureList());
    }

    CharacterWorldFixture m_Scene;
};

} // namespace

TEST_F(GameCharacterBodyTest, SensorRowsLineTheFourSidesAndFollowTheirContacts)
{
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 40.0f, 50.0f, CharacterFilter()));
    definition->m_bRequiresDirectionalSensors = true;
    StaticPhysicsGameObject* ground = m_Scene.MakeBlock(0.0f, 0.0f, 400.0f, 20.0f);
    TestCharacter* character = m_Scene.MakeCharacter(definition, 0.0f, 35.0f);
    m_Scene.Activate(character, 0.0f, 35.0f);
    // Half the height is 25, so at y = 35 the box ends at 10, exactly the top of the ground.
    // Without gravity it stays there while the sensors find their contacts.
    character->GetBox2DBody()->SetGravityScale(0.0f);

    // One row for each direction, holding the offset of every sensor along its side of the box.
    std::vector<float> rows[4];
    for (RefList<KestPhysicsFixture>::Iterator it = character->GetBodyNode()->GetFixtures().Begin(); !it.AtEnd();
         it.Next())
    {
        KestPhysicsFixture* fixture = it.Get();
        const int direction = character->GetSensorDirection(fixture);
        // A negative direction marks a fixture that is not a directional sensor, such as the body
        // box itself, and must be skipped before the value is used as an index into rows.
        if (direction < 0)
            continue;
        b2Fixture* box = fixture->GetFixture();
        EXPECT_TRUE(box->IsSensor());
        EXPECT_EQ(8, box->GetFilterData().categoryBits);
        EXPECT_EQ(19, box->GetFilterData().maskBits);
        // Half size 0.1 x 1.5 pixels, the long side pointing out of the character.
        const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(box->GetShape());
        float extentX = 0.0f;
        float extentY = 0.0f;
        for (int i = 0; i < shape->m_count; ++i)
        {
            // The polygon's vertices are in body coordinates, so the fixture's centre is
            // subtracted first; what remains is the half size, turned into pixels.
            extentX = std::max(extentX, std::fabs(shape->m_vertices[i].x - fixture->GetCentreX()) * 30.0f);
            extentY = std::max(extentY, std::fabs(shape->m_vertices[i].y - fixture->GetCentreY()) * 30.0f);
        }
        const bool side = direction == GameCharacter::kSensorLeft || direction == GameCharacter::kSensorRight;
        EXPECT_NEAR(side ? 1.5f : 0.1f, extentX, 1e-3f);
        EXPECT_NEAR(side ? 0.1f : 1.5f, extentY, 1e-3f);
        // Left and right sensors are spread along y, top and bottom ones along x, so the
        // coordinate that varies is the one collected.
        rows[direction].push_back(side ? fixture->GetCentreY() * 30.0f : fixture->GetCentreX() * 30.0f);
        if (side)
        {
            EXPECT_NEAR(direction == GameCharacter::kSensorRight ? 20.0f : -20.0f, fixture->GetCentreX() * 30.0f,
                        1e-3f);
        }
    }
    // The half height is 25, so the outer sensors sit 1 pixel inside the corners at -24 and 24.
    // The middle one is 32 above the lower end: -24 + 32 = 8.
    const std::vector<float> sides = {-24.0f, 8.0f, 24.0f};
    // The same along the half width of 20: the ends are at -19 and 19, and -19 + 32 = 13.
    const std::vector<float> ends = {-19.0f, 13.0f, 19.0f};
    for (int direction = 0; direction < 4; ++direction)
    {
        // Fixtures come in whatever order the body node holds them, so each row is sorted before
        // it is compared by index.
        std::sort(rows[direction].begin(), rows[direction].end());
        // Relies on the left and right directions being the values 0 and 1; renumbering the enum
        // would swap the two expectations.
        const std::vector<float>& expected = direction < 2 ? sides : ends;
        ASSERT_EQ(expected.size(), rows[direction].size()) << "direction " << direction;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], rows[direction][i], 1e-3f);
    }

    m_Scene.Step(2);
    EXPECT_EQ(int32_t(kCategoryTerrain), character->GetTouchingCategories(GameCharacter::kSensorBottom));
    EXPECT_TRUE(character->IsSensorTouching(kCategoryTerrain, GameCharacter::kSensorBottom, true));
    EXPECT_FALSE(character->IsSensorTouching(kCategoryPlatform, GameCharacter::kSensorBottom, false));
    EXPECT_FALSE(character->IsSensorTouching(kCategoryTerrain, GameCharacter::kSensorTop, false));
    (void)ground;

    // Far above the ground, so the contacts found before must end and the touching categories must
    // go back to 0 rather than keep the old terrain bit.
    const float away[2] = {0.0f, 300.0f};
    character->SetPosition2D(away);
    m_Scene.Step(2);
    EXPECT_EQ(0, character->GetTouchingCategories(GameCharacter::kSensorBottom));
    EXPECT_FALSE(character->IsSensorTouching(kCategoryTerrain, GameCharacter::kSensorBottom, false));
}

TEST_F(GameCharacterBodyTest, ACharacterRisesThroughAOneWayPlatformAndStandsOnItWhenItLands)
{
    StaticPhysicsGameObject* platform = m_Scene.MakeBlock(0.0f, 100.0f, 200.0f, 10.0f, "Platform", "TopSurface");
    TestCharacter* character = MakeFooted(0.0f, 50.0f);
    // Starting at y = 50 with 600 pixels per second against a gravity of about 900, the rise is
    // 600 x 600 / (2 x 900) = 200 pixels, to about 250. That is well clear of the platform's top
    // at 105.
    const float up[2] = {0.0f, 600.0f};
    character->GetBodyNode()->SetLinearVelocity(up);
    float highest = 0.0f;
    for (int i = 0; i < 240; ++i)
    {
        m_Scene.Step();
        highest = std::max(highest, BodyPosition(character).y);
        // Ages the released contacts once per step, as a running game would; by the end none may
        // be left over from the way up.
        character->CountDownContacts();
    }
    EXPECT_GT(highest, 105.0f + 24.0f + 50.0f);  // passed up through the platform
    EXPECT_TRUE(character->IsGrounded());
    EXPECT_NEAR(105.0f + 24.0f, BodyPosition(character).y, 1.5f);  // stands on its top
    EXPECT_TRUE(character->IsGroundContact(character->GetBodyFixture(GameCharacter::kFootCircleCenter),
                                           FirstFixture(platform)));
    EXPECT_EQ(0u, character->GetReleasedContactCount());
}

TEST_F(GameCharacterBodyTest, FeetSlipOffSlopesAndTheBodyBoxDoesNotRestWhileTheFeetAreOn)
{
    // A slope of 45 degrees: no contact of the character holds it, so it falls past.
    StaticPhysicsGameObject* slope = m_Scene.MakeBlock(0.0f, 0.0f, 60.0f, 60.0f, "Terrain", "Solid", 45.0f);
    TestCharacter* character = MakeFooted(15.0f, 70.0f);
    bool grounded = false;
    for (int i = 0; i < 90; ++i)
    {
        // The ground state is gathered after every step, because a character held for a single
        // frame and then let go would look the same at the end.
        m_Scene.Step();
        grounded = grounded || character->IsGrounded();
    }
    EXPECT_FALSE(grounded);
    EXPECT_LT(BodyPosition(character).y, 0.0f);

    // From here the contact is made up and passed straight to the character, so fixture and normal
    // can be chosen freely whatever the body is touching in the world.
    PhysicsContactRecord record = {};
    record.ownObject = character;
    record.otherObject = slope;
    record.otherFixture = FirstFixture(slope);
    record.pointCount = 1;
    record.ownFixture = character->GetBodyFixture(GameCharacter::kFootCircleLeft);
    record.otherNormal = Vector2(-0.70710677f, 0.70710677f);
    // A normal leaning 45 degrees has y = 0.707, which is too little for a foot to stand on. False
    // means the contact is not to hold the character.
    EXPECT_FALSE(character->OnPreSolveContact(record));
    record.ownFixture = character->GetBodyFixture(GameCharacter::kBodyBox);
    record.otherNormal = Vector2(0.0f, 1.0f);
    // The normal is now straight up, so the only reason left to refuse is that the feet are
    // active.
    EXPECT_FALSE(character->OnPreSolveContact(record));
    EXPECT_EQ(0u, character->GetGroundContactCount());
    // Without active feet the body box stands.
    for (int foot = GameCharacter::kFootCircleLeft; foot <= GameCharacter::kFootCircleRight; ++foot)
        character->GetBodyFixture(GameCharacter::BodyFixture(foot))->SetGroupIndex(-1);
    // A non-zero value is put in so that the check for 0 below proves an accepted standing contact
    // clears it. Fixture and normal are still the body box and straight up from before.
    record.tangentSpeed = 3.0f;
    EXPECT_TRUE(character->OnPreSolveContact(record));
    EXPECT_TRUE(character->IsGrounded());
    EXPECT_EQ(0.0f, record.tangentSpeed);
}

TEST_F(GameCharacterBodyTest, WalkingOffABoxDropsTheGroundAtOnceAndIgnoresItForSixtyFrames)
{
    StaticPhysicsGameObject* box = m_Scene.MakeBlock(0.0f, 0.0f, 100.0f, 20.0f);
    KestPhysicsFixture* top = FirstFixture(box);
    TestCharacter* character = MakeFooted(30.0f, 35.0f);
    m_Scene.Step(30);
    ASSERT_TRUE(character->IsGrounded());

    int frames = 0;
    // The frame limit keeps the test from hanging if the ground is never lost; the assertion after
    // the loop then reports it.
    while (character->IsGrounded() && frames < 300)
    {
        // Only x is driven. The vertical speed is read back and passed on, so gravity still acts
        // on the character once it passes the edge.
        const float walk[2] = {90.0f, character->GetBodyNode()->GetLinearVelocity().y};
        character->GetBodyNode()->SetLinearVelocity(walk);
        m_Scene.Step();
        ++frames;
    }
    ASSERT_FALSE(character->IsGrounded());
    EXPECT_EQ(-1, character->GetLeaveGroundCountdown());  // dropped at once, not counting down
    for (int foot = GameCharacter::kFootCircleLeft; foot <= GameCharacter::kFootCircleRight; ++foot)
        EXPECT_EQ(60, character->GetReleasedCountdown(character->GetBodyFixture(GameCharacter::BodyFixture(foot)),
                                                       top));
    // Of the 60 frames, 59 calls leave 1. The sixtieth ends the entry, and the query then answers
    // -2 instead of 0.
    for (int i = 0; i < 59; ++i)
        character->CountDownContacts();
    KestPhysicsFixture* left = character->GetBodyFixture(GameCharacter::kFootCircleLeft);
    EXPECT_EQ(1, character->GetReleasedCountdown(left, top));
    character->CountDownContacts();
    EXPECT_EQ(-2, character->GetReleasedCountdown(left, top));
}

TEST_F(GameCharacterBodyTest, LosingTheGroundOverThePlatformKeepsTheCharacterGroundedFiveFrames)
{
    m_Scene.MakeBlock(0.0f, 0.0f, 100.0f, 20.0f);
    TestCharacter* character = MakeFooted(0.0f, 35.0f);
    m_Scene.Step(30);
    ASSERT_TRUE(character->IsGrounded());
    // Straight up, so the character loses its contacts while still above the block. That is what
    // separates this case from walking off the edge, where the ground is dropped without a
    // countdown.
    const float jump[2] = {0.0f, 300.0f};
    character->GetBodyNode()->SetLinearVelocity(jump);
    m_Scene.Step(3);
    ASSERT_EQ(0u, character->GetGroundContactCount());
    EXPECT_EQ(5, character->GetLeaveGroundCountdown());
    // Four calls take the countdown from 5 to 1 with the character still grounded; the fifth,
    // after the loop, drops the ground.
    for (int i = 0; i < 4; ++i)
    {
        character->CountDownContacts();
        EXPECT_TRUE(character->IsGrounded());
    }
    character->CountDownContacts();
    EXPECT_FALSE(character->IsGrounded());
}

TEST_F(GameCharacterBodyTest, SettingThePositionAlwaysLeavesTheGround)
{
    m_Scene.MakeBlock(0.0f, 0.0f, 100.0f, 20.0f);
    TestCharacter* character = MakeFooted(0.0f, 35.0f);
    m_Scene.Step(30);
    ASSERT_TRUE(character->IsGrounded());
    // The target is the position it already has, so leaving the ground cannot be put down to
    // having moved.
    const float same[2] = {BodyPosition(character).x, BodyPosition(character).y};
    character->SetPosition2D(same);
    EXPECT_FALSE(character->IsGrounded());
    EXPECT_EQ(0u, character->GetGroundContactCount());
}

TEST_F(GameCharacterBodyTest, LeavingTheGroundRebuildsTheFloorContactsSoAStandingCharacterLandsAtTheNextStep)
{
    // A function-local static registers both types once per process, so running the test again in
    // the same process does not register them twice.
    static const bool s_bRegistered =
        RegisterBehaviourType<behaviourBodyTestStand>() && RegisterBehaviourType<behaviourBodyTestLeap>();
    ASSERT_TRUE(s_bRegistered);
    m_Scene.MakeBlock(0.0f, 0.0f, 400.0f, 20.0f);
    TestCharacter* character = MakeFooted(0.0f, 35.0f);
    AddTestBehaviour(character->GetCharacterDefinition(), "Stand", "behaviourBodyTestStand");
    AddTestBehaviour(character->GetCharacterDefinition(), "Leap", "behaviourBodyTestLeap");
    m_Scene.Step(30);
    ASSERT_TRUE(character->IsGrounded());
    // The number of contacts at rest is kept, so each round can show that all of them come back
    // and not just one.
    const size_t feet = character->GetGroundContactCount();
    ASSERT_GT(feet, 0u);
    b2Body* body = character->GetBox2DBody();

    // Left by hand and by entering a behaviour that leaves the ground, with the feet still on
    // the floor: its contacts end now and begin again at the next step.
    for (int round = 0; round < 2; ++round)
    {
        if (round == 0)
            character->SetGrounded(false);
        else
            character->SwitchBehaviourNow(TypeName("Leap"));
        EXPECT_FALSE(character->IsGrounded()) << round;
        EXPECT_EQ(0u, character->GetGroundContactCount()) << round;
        EXPECT_TRUE(body->IsEnabled()) << round;
        // Contacts may stay in the body's list while their boxes overlap, so the touching flag is
        // checked and not the length of the list. An empty list passes too.
        for (b2ContactEdge* edge = body->GetContactList(); edge; edge = edge->next)
            EXPECT_FALSE(edge->contact->IsTouching()) << round;
        m_Scene.Step();
        EXPECT_TRUE(character->IsGrounded()) << round;
        EXPECT_EQ(feet, character->GetGroundContactCount()) << round;
    }

    // Entering stands a tilted body upright where it is; an upright one stays as it was.
    body->SetTransform(body->GetPosition(), 0.5f);
    const b2Vec2 at = body->GetPosition();
    character->SwitchBehaviourNow(TypeName("Stand"));
    EXPECT_EQ(0.0f, body->GetAngle());
    EXPECT_EQ(at.x, body->GetPosition().x);
    EXPECT_EQ(at.y, body->GetPosition().y);
    character->SwitchBehaviourNow(TypeName("Leap"));
    EXPECT_EQ(0.0f, body->GetAngle());
    EXPECT_EQ(at.x, body->GetPosition().x);
    EXPECT_TRUE(character->IsInBehaviourKey(TypeName("Leap")));
}

TEST_F(GameCharacterBodyTest, AnAirborneFootAgainstAClimbableWallGrabsItOrFlipsOntoItsLedge)
{
    struct Case
    {
        float wallHeight;
        bool hasWallGrab;
        const char* expected;
    };
    // Both walls have their near face at x = 90. The first reaches up to y = 150, far above the
    // head; the second stops at 20, below the head at 30 but above the feet, so a foot still meets
    // it.
    const Case cases[] = {{300.0f, true, "WallGrab"}, {40.0f, false, "WallFlip"}};
    for (const Case& test : cases)
    {
        // Each case has its own scene, so the wall and character of the first cannot get in the
        // way of the second.
        CharacterWorldFixture scene(0.0f);
        StaticPhysicsGameObject* wall =
            scene.MakeBlock(100.0f, 0.0f, 20.0f, test.wallHeight, "Terrain", "Solid,Climbable");
        wall->SetDimensions(20, int32_t(test.wallHeight));
        CharacterDefinition* definition = NewCharacterDefinition(FootedBody());
        if (test.hasWallGrab)
            AddTestBehaviour(definition, "WallGrab", "behaviourTestWallGrab");
        AddTestBehaviour(definition, "WallFlip", "behaviourTestWallFlip");
        TestCharacter* character = scene.MakeCharacter(definition, 70.0f, 10.0f);
        scene.Activate(character, 70.0f, 10.0f);
        character->GetBox2DBody()->SetGravityScale(0.0f);
        // The switch is only left pending by the step, so the loop stops at the first step that
        // sets a key. Thirty steps without one end in a failed comparison below.
        for (int i = 0; i < 30 && GameCharacter::IsEmptyKey(character->GetPendingKey()); ++i)
        {
            const float push[2] = {120.0f, 0.0f};
            // Set again before each step, since hitting the wall takes the speed away and the foot
            // has to keep pressing against it.
            character->GetBodyNode()->SetLinearVelocity(push);
            scene.Step();
        }
        EXPECT_STREQ(test.expected, character->GetPendingKey().name.CStr());
        if (!test.hasWallGrab)
        {
            // The target is 16 pixels in from the wall's near face at 90, so x = 106, at the
            // height of the wall's top.
            EXPECT_FLOAT_EQ(100.0f - 10.0f + 16.0f, character->GetClimbTarget().x);
            EXPECT_FLOAT_EQ(20.0f, character->GetClimbTarget().y);
        }
    }

    // Without the settings' wall grab a wall ahead is no grab.
    CharacterWorldFixture scene(0.0f);
    // Same tall wall, body and push as the first case above, so the setting is what keeps the
    // pending key empty.
    scene.m_Services.m_bAllowsWallGrab = false;
    scene.MakeBlock(100.0f, 0.0f, 20.0f, 300.0f, "Terrain", "Solid,Climbable");
    CharacterDefinition* definition = NewCharacterDefinition(FootedBody());
    AddTestBehaviour(definition, "WallGrab", "behaviourTestWallGrab");
    TestCharacter* character = scene.MakeCharacter(definition, 70.0f, 10.0f);
    scene.Activate(character, 70.0f, 10.0f);
    character->GetBox2DBody()->SetGravityScale(0.0f);
    for (int i = 0; i < 30; ++i)
    {
        const float push[2] = {120.0f, 0.0f};
        character->GetBodyNode()->SetLinearVelocity(push);
        scene.Step();
    }
    EXPECT_TRUE(GameCharacter::IsEmptyKey(character->GetPendingKey()));
}

TEST_F(GameCharacterBodyTest, TheFirstProbeFixesTheLengthForAllAndOwnerlessHitsAreNoLedge)
{
    TestCharacter* narrow = MakeFooted(0.0f, 0.0f, "Narrow");
    TestCharacter* wide =
        m_Scene.MakeCharacter(NewCharacterDefinition(BoxEntity("BodyBox", 60.0f, 40.0f, CharacterFilter())), 300.0f,
                              0.0f, "Wide");
    m_Scene.Activate(wide, 300.0f, 0.0f);
    // Both start as true, so finding them false shows that the probe writes them even when it hits
    // nothing.
    bool wall = true;
    bool ledge = true;
    Vector2 point;
    EXPECT_FALSE(narrow->ProbeLedge(&wall, &ledge, &point));
    EXPECT_FALSE(wall);
    EXPECT_FALSE(ledge);
    // Half the narrow body's width plus 16 gives 26. The length is kept for the class, not for
    // each character, so it depends on which body probes first.
    EXPECT_FLOAT_EQ(10.0f + 16.0f, GameCharacter::GetLedgeProbeLength());
    // The wide body alone would give 30 + 16 = 46; the length staying at 26 shows that a later
    // probe does not work it out again.
    wide->ProbeLedge(&wall, &ledge, &point);
    EXPECT_FLOAT_EQ(10.0f + 16.0f, GameCharacter::GetLedgeProbeLength());

    // A body that belongs to no game object under the probe: no ledge, nothing read.
    KestPhysicsStaticBody loose;
    loose.CreateBody("test", nullptr, m_Scene.m_Physics.GetBox2DWorld(), 20.0f, -20.0f, 0.0f);
    KestPhysicsFixture* block = loose.CreateBoxFixture(0.0f, 0.0f, 10.0f, 10.0f, 0.0f, false, 0.2f, 0.0f, 1.0f, 2, 0).Get();
    b2Filter filter;
    // Only the category is changed; the mask and group keep the b2Filter defaults. The block
    // counts as terrain, which leaves its missing owner as the reason it is no ledge.
    filter.categoryBits = kCategoryTerrain;
    block->GetFixture()->SetFilterData(filter);
    EXPECT_FALSE(narrow->ProbeLedge(&wall, &ledge, &point));
    EXPECT_FALSE(ledge);
    loose.DestroyBox2DBody();
}

TEST_F(GameCharacterBodyTest, TheMechLandsWithAShakeOnlyAsThePlayerFallingFastEnough)
{
    struct Case
    {
        const char* name;
        bool player;
        float vy;
        size_t shakes;
    };
    // The first two rows place the speed limit between 24 and 25 pixels per second downward. The
    // last two fall much faster, but one is not the player and the other does not have the name,
    // so neither may shake.
    const Case cases[] = {{"Mech", true, -25.0f, 1}, {"Mech", true, -24.0f, 0}, {"Mech", false, -90.0f, 0},
                          {"Hero", true, -90.0f, 0}};
    for (const Case& test : cases)
    {
        // The scene is shared by all cases here, so shakes recorded by the previous one have to go
        // before they are counted.
        m_Scene.m_Services.m_Shakes.clear();
        TestCharacter* character = MakeFooted(0.0f, 0.0f, test.name, test.player);
        const float fall[2] = {0.0f, test.vy};
        character->GetBodyNode()->SetLinearVelocity(fall);
        // Landing is called directly after the velocity is set, because the fall speed is judged
        // at this moment. No step runs, so the characters placed on the same spot never collide.
        character->SetGrounded(true);
        EXPECT_EQ(test.shakes, m_Scene.m_Services.m_Shakes.size()) << test.name << " " << test.vy;
        if (test.shakes)
        {
            const CameraShake& shake = m_Scene.m_Services.m_Shakes[0];
            EXPECT_FLOAT_EQ(3.0f, shake.amplitude[0]);
            EXPECT_FLOAT_EQ(0.12f, shake.period[1]);
            EXPECT_FLOAT_EQ(-0.045f, shake.amplitudeStep[1]);
            EXPECT_FLOAT_EQ(0.003f, shake.periodStep[1]);
            EXPECT_FLOAT_EQ(3.5f, shake.amplitudeFloor[0]);
        }
    }
}

TEST_F(GameCharacterBodyTest, VelocityBlendsByHalfLifeAndAddsMovingPlatforms)
{
    TestCharacter* character = MakeFooted(0.0f, 200.0f);
    character->GetBox2DBody()->SetGravityScale(0.0f);
    KestTimer timer;
    character->BindTimer(&timer);
    timer.Update(0.1f);
    // Blending is on, so 0.1 seconds of timer time covers only part of the way from 0 to 100.
    character->SetVelocity(Vector2(100.0f, 0.0f), true, false);
    EXPECT_NEAR(100.0f * HalfLifeBlend(0.25f, 0.1f), character->GetCharacterVelocity().x, 1e-3f);
    // With the last argument true the blend is skipped and the whole 100 is reached in the same
    // frame.
    character->SetVelocity(Vector2(100.0f, 0.0f), true, true);
    EXPECT_NEAR(100.0f, character->GetCharacterVelocity().x, 1e-3f);
    EXPECT_FALSE(character->IsOnMovingPlatform());
    // The timer is local to this test while the character lives on in the scene, so it is unbound
    // before the timer goes out of scope.
    character->BindTimer(nullptr);

    KinematicPhysicsGameObject* lift = m_Scene.MakeObject<KinematicPhysicsGameObject>(
        BoxEntity("Lift", 200.0f, 20.0f, TerrainFilter("Platform", "Solid")), 0.0f, 0.0f);
    const float moving[2] = {40.0f, 0.0f};
    lift->GetBodyNode()->SetLinearVelocity(moving);
    TestCharacter* rider = MakeFooted(0.0f, 35.0f, "Rider");
    // The feet start at y = 11, one pixel above the lift's top, so the rider must fall onto it
    // before it has a platform to take velocity from.
    for (int i = 0; i < 30 && !rider->IsGrounded(); ++i)
        m_Scene.Step();
    ASSERT_TRUE(rider->IsGrounded());
    rider->SetVelocity(Vector2(10.0f, 0.0f), false, false);
    EXPECT_TRUE(rider->IsOnMovingPlatform());
    EXPECT_NEAR(40.0f, rider->GetPlatformVelocity().x, 1e-3f);
    // The lift has no vertical speed of its own, so the whole -50 comes from the downward speed
    // added while riding.
    EXPECT_NEAR(-50.0f, rider->GetPlatformVelocity().y, 1e-3f);
    const Vector2 body = rider->GetBodyNode()->GetLinearVelocity();
    // The body gets the sum, 10 of its own plus 40 from the lift, while the character velocity
    // checked below stays at 10 without the platform's share.
    EXPECT_NEAR(50.0f, body.x, 1e-3f);
    EXPECT_NEAR(-50.0f, body.y, 1e-3f);
    EXPECT_NEAR(10.0f, rider->GetCharacterVelocity().x, 1e-3f);
    EXPECT_NEAR(10.0f, rider->GetDesiredVelocity().x, 1e-6f);
}

TEST_F(GameCharacterBodyTest, TheRespawnPositionTrailsSixteenGroundedRecordings)
{
    TestCharacter* character = MakeFooted(0.0f, 0.0f);
    for (int i = 0; i < 15; ++i)
        character->RecordGroundedPosition(Vector2(float(i), 1.0f));
    // The first recording also has x = 0, so it is y that tells them apart: 0 for the spawn
    // position, 1 for a recording.
    EXPECT_EQ(0.0f, character->GetRespawnPosition().x);  // Spawn's position still
    EXPECT_EQ(0.0f, character->GetRespawnPosition().y);
    character->RecordGroundedPosition(Vector2(15.0f, 1.0f));
    EXPECT_EQ(0.0f, character->GetRespawnPosition().x);
    EXPECT_EQ(1.0f, character->GetRespawnPosition().y);
    // Recordings 16 to 19 push out 0 to 3, so the oldest of the sixteen still held is 4.
    for (int i = 16; i < 20; ++i)
        character->RecordGroundedPosition(Vector2(float(i), 1.0f));
    EXPECT_EQ(4.0f, character->GetRespawnPosition().x);
    // Standing where the oldest recording was records nothing.
    character->RecordGroundedPosition(Vector2(4.0f, 1.0f));
    // Had the repeated position been stored, it would have pushed out 4 and the answer would be 5.
    EXPECT_EQ(4.0f, character->GetRespawnPosition().x);
    character->RecordGroundedPosition(Vector2(21.0f, 1.0f));
    EXPECT_EQ(5.0f, character->GetRespawnPosition().x);
}

TEST_F(GameCharacterBodyTest, AJointCarriesAnotherCharacterAndItsReleaseRestoresTheMass)
{
    TestCharacter* carrier = MakeFooted(0.0f, 100.0f, "Carrier");
    TestCharacter* carried = MakeFooted(30.0f, 100.0f, "Carried");
    // Taken before the joint exists, because carrying lowers the carrier's mass to 0.01 and this
    // is the value the release has to bring back.
    const float mass = carrier->GetBox2DBody()->GetMass();
    carrier->AttachWithJoint(carried, true);
    ASSERT_NE(nullptr, carrier->GetJoint());
    EXPECT_EQ(carried, carrier->GetJointPartner());
    EXPECT_NEAR(0.01f, carrier->GetBox2DBody()->GetMass(), 1e-6f);
    EXPECT_EQ(1, m_Scene.m_Physics.GetBox2DWorld()->GetJointCount());
    carrier->ReleaseJoint(true);
    EXPECT_NEAR(mass, carrier->GetBox2DBody()->GetMass(), 1e-5f);
    EXPECT_EQ(nullptr, carrier->GetJoint());
    EXPECT_EQ(nullptr, carrier->GetJointPartner());
    EXPECT_EQ(0, m_Scene.m_Physics.GetBox2DWorld()->GetJointCount());

    // A joint whose other body went with its owner's deactivation is not destroyed twice.
    carrier->AttachWithJoint(carried, false);
    // Box2D destroys a body's joints together with the body, so the joint is gone here without the
    // carrier having released it. The release that follows must still restore the mass.
    carried->Deactivate(false);
    EXPECT_EQ(0, m_Scene.m_Physics.GetBox2DWorld()->GetJointCount());
    carrier->ReleaseJoint(true);
    EXPECT_NEAR(mass, carrier->GetBox2DBody()->GetMass(), 1e-5f);
}

TEST_F(GameCharacterBodyTest, AFloorTheCharacterRisesFromDoesNotHoldItUpUntilItLandsAgain)
{
    m_Scene.MakeBlock(0.0f, 0.0f, 400.0f, 20.0f);
    TestCharacter* character = MakeFooted(0.0f, 35.0f);
    m_Scene.Step(30);
    ASSERT_TRUE(character->IsGrounded());
    // A jump: the ground is left and the body thrown up while its feet still touch the floor.
    character->SetGrounded(false);
    const float up[2] = {0.0f, 300.0f};
    // A character at rest would land again at the next step, as its floor contacts begin anew; the
    // upward speed is what makes the floor let it go.
    character->GetBodyNode()->SetLinearVelocity(up);
    // Counts the steps until landing. If the floor caught the character while it was rising, the
    // loop would end after the first few steps and the check at the end would fail.
    int airborne = 0;
    for (int i = 0; i < 120 && !character->IsGrounded(); ++i)
    {
        m_Scene.Step();
        character->CountDownContacts();
        ++airborne;
    }
    EXPECT_TRUE(character->IsGrounded());
    EXPECT_GT(airborne, 30);  // about 2 x 300 / 900 s in the air
}
