// The creature behaviours' base on hunt characters in a stepped physics world: the compass,
// the direction nodes taken from the scene graph and shown one at a time, the band rules of
// a direction change, depth-scaled motion, the hit-box rebuilds spread over the frames (and
// never inside a physics step), and the registration of the hunt's behaviours.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetBehaviourTestSupport.h"
#include "HuntGame/Objects/DabbetRunBehaviours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

/// What the test runner is told to do and what it saw.
struct RunnerScript
{
    int32_t choice = -1;                 // ChooseDirection's pick; -1 keeps the direction
    int32_t turnInPreSolve = -1;         // KeepContact turns to it; -1 does nothing
    int preSolves = 0;
    bool lockedInPreSolve = false;

    static RunnerScript& Get()
    {
        static RunnerScript s_Script;
        return s_Script;
    }
};

/// A creature behaviour as the running classes build on the base: entered at its own speed.
class DabbetTestRunner : public DabbetBehaviourBase
{
public:
    KEST_DECLARE_BEHAVIOUR(DabbetTestRunner, "Run")

    void OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool) override
    {
        EnterAtSpeed(Vector2(GetSpeed(), GetSpeed()));
    }
    void ChooseDirection() override
    {
        if (RunnerScript::Get().choice >= 0)
            m_Direction = RunnerScript::Get().choice;
    }
    float GetSpeed() override { return 40.0f; }
    float GetDuration() override { return 3.0f; }
    bool KeepContact(const PhysicsContactRecord&) override
    {
        RunnerScript& script = RunnerScript::Get();
        ++script.preSolves;
        script.lockedInPreSolve = GetOwner()->GetBox2DBody()->GetWorld()->IsLocked();
        if (script.turnInPreSolve >= 0)
            SetDirection(script.turnInPreSolve, false, false, true);
        return false;
    }
};

class DabbetBehavioursTest : public DabbetBehaviourFixture
{
protected:
    /// The width in pixels of the character's body box; 0 without a box.
    static float BoxWidth(GameCharacter* character)
    {
        KestPhysicsFixture* fixture = BodyBoxFixture(character);
        return fixture && fixture->AsBoxFixture() ? fixture->AsBoxFixture()->m_Width : 0.0f;
    }

    DabbetBehavioursTest()
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<DabbetTestRunner>();
        }
        RunnerScript::Get() = RunnerScript();
    }
};

// ---------------------------------------------------------------------------
// Compass and registration
// ---------------------------------------------------------------------------

TEST(DabbetCompassTest, TheTableHoldsTheEightUnitVectorsAndZeroForAnyOtherValue)
{
    const float r = 0.70710678f;
    const Vector2 expected[8] = {Vector2(0, 1),  Vector2(r, r),   Vector2(1, 0),  Vector2(r, -r),
                                 Vector2(0, -1), Vector2(-r, -r), Vector2(-1, 0), Vector2(-r, r)};
    const TypeId names[8] = {TypeId("nort"), TypeId("neas"), TypeId("east"), TypeId("seas"),
                             TypeId("sout"), TypeId("swes"), TypeId("west"), TypeId("nwes")};
    for (int32_t d = 0; d < 8; ++d)
    {
        EXPECT_NEAR(GetCompassVector(d).x, expected[d].x, 0.002f) << d;
        EXPECT_NEAR(GetCompassVector(d).y, expected[d].y, 0.002f) << d;
        EXPECT_EQ(GetCompassNodeName(d), names[d]) << d;
        EXPECT_EQ(FindCompassDirection(GetCompassDirectionName(d)), d);
    }
    // The fast sine: close to, not exactly, the diagonal.
    EXPECT_NE(GetCompassVector(kCompassNorthEast).x, r);
    for (int32_t other : {int32_t(kCompassNum), int32_t(kCompassInvalid), int32_t(-1), int32_t(100)})
    {
        EXPECT_EQ(GetCompassVector(other).x, 0.0f) << other;
        EXPECT_EQ(GetCompassVector(other).y, 0.0f) << other;
    }
    EXPECT_EQ(FindCompassDirection("Invalid"), kCompassInvalid);
    EXPECT_EQ(FindCompassDirection("Sideways"), kCompassInvalid);
    EXPECT_EQ(FindCompassDirection(nullptr), kCompassInvalid);
}

TEST(DabbetRegistrationTest, BothBehavioursAreInBothRegistriesWithTheirKinds)
{
    size_t count = 0;
    const HuntTypeRow* rows = GetHuntTypeRows(&count);
    const HuntTypeRow* row = nullptr;
    for (size_t i = 0; i < count && !row; ++i)
        row = std::string(rows[i].m_pName) == "HuntBehaviours" ? &rows[i] : nullptr;
    ASSERT_NE(row, nullptr);
    // The row registers the hunt's behaviours (a second run is refused and keeps the first).
    ASSERT_EQ(row->m_pRegisterClass, &RegisterHuntBehaviours);
    row->m_pRegisterClass();

    struct Case
    {
        const char* className;
        const char* kind;
        size_t size;
    } cases[] = {
        {"DabbetBehaviourBase", "Run", sizeof(DabbetBehaviourBase)},
        {"DabbetPlayerBehaviour", "DabbetPlayer", sizeof(DabbetPlayerBehaviour)},
        {"DabbetRun", "Run", sizeof(DabbetRun)},
        {"DabbetRunPanic", "RunPanic", sizeof(DabbetRunPanic)},
        {"DabbetStampede", "Stampede", sizeof(DabbetStampede)},
        {"DabbetChargePlayer", "ChargePlayer", sizeof(DabbetChargePlayer)},
    };
    for (const Case& c : cases)
    {
        const TypeId id = TypeName(c.className).id;
        BehaviourFactoryBase* first = BehaviourTypeRegistry::Instance().Find(id);
        ASSERT_NE(first, nullptr) << c.className;
        EXPECT_EQ(NodeTypeRegistry<behaviour>::Instance().Find(id), first) << c.className;
        EXPECT_STREQ(first->GetTypeName().name.CStr(), c.kind);
        EXPECT_GE(LargestBehaviourSize(), c.size);
        behaviour* made = CreateBehaviourOnHeap(id, nullptr, Vector2(0.0f, 0.0f));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetKey(), c.kind);
        DestroyBehaviour(made);
    }
}

// ---------------------------------------------------------------------------
// Scene nodes
// ---------------------------------------------------------------------------

TEST_F(DabbetBehavioursTest, EntryTakesTheDirectChildDirectionNodesAndShowsOnlyTheCurrentOne)
{
    CharacterDefinition* definition = Definition({"nort", "east", "west"});
    // A direction node below another node is not one of the creature's.
    KestSceneNode* graph = definition->FindBehaviourEntry(HuntKind::Run().id)->GetVariants()[0]->GetSceneGraph();
    KestSceneNode* misc = Named(new KestSceneNode(), TypeId("misc"));
    misc->SetParent(graph);
    Named(new KestSceneNode(), TypeId("sout"))->SetParent(misc);
    // East's 'body' is no sprite: it is not taken.
    KestSceneNode* east = graph->FindChild(TypeId("east"), 0, TypeId());
    east->FindChild(TypeId("body"), 0, TypeId())->SetParent(nullptr);
    Named(new KestSceneNode(), TypeId("body"))->SetParent(east);

    DabbetHunterGameCharacter* creature = Make(definition, 300.0f, 100.0f);
    DabbetBehaviourBase* run = Behaviour(creature);
    KestSceneNode* root = creature->GetSceneGraphRoot();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root, creature);

    ASSERT_EQ(run->GetAvailableDirectionCount(), 3);
    EXPECT_EQ(run->GetAvailableDirection(0), kCompassNorth);
    EXPECT_EQ(run->GetAvailableDirection(1), kCompassEast);
    EXPECT_EQ(run->GetAvailableDirection(2), kCompassWest);
    EXPECT_FALSE(run->HasDirectionNode(kCompassSouth));

    // The constructor's East is shown; the others are out of the graph and paused.
    EXPECT_EQ(run->GetDirection(), kCompassEast);
    EXPECT_EQ(creature->GetDirection(), kCompassEast);
    EXPECT_EQ(run->GetDirectionNode(kCompassEast)->GetParent(), root);
    EXPECT_EQ(run->GetDirectionNode(kCompassNorth)->GetParent(), nullptr);
    EXPECT_EQ(run->GetDirectionNode(kCompassNorth)->GetState(), kSceneNodePaused);
    EXPECT_EQ(run->GetBodySprite(), nullptr);
    EXPECT_NE(run->GetCurrentShadow(), nullptr);

    ASSERT_TRUE(run->SetDirection(kCompassNorth, false, true, false));
    KestSceneNode* north = run->GetDirectionNode(kCompassNorth);
    EXPECT_EQ(north->GetParent(), root);
    EXPECT_EQ(run->GetDirectionNode(kCompassEast)->GetParent(), nullptr);
    EXPECT_EQ(run->GetBodySprite(), north->FindChild(TypeId("body"), 0, TypeId()));
    EXPECT_EQ(run->GetCurrentShadow(), north->FindChild(TypeId("shad"), 0, TypeId()));
    EXPECT_NE(north->GetState(), kSceneNodePaused);
    EXPECT_EQ(creature->GetDirection(), kCompassNorth);
}

TEST_F(DabbetBehavioursTest, ReEnteringABehaviourRestoresTheCreaturesOwnCopyAsANewCopyStands)
{
    CharacterDefinition* definition = Definition({"nort", "east", "west"});
    AddTestBehaviour(definition, "RunPanic", "DabbetTestRunner");
    GiveDirections(definition, HuntKind::RunPanic(), {"east"});
    DabbetHunterGameCharacter* creature = Make(definition, 300.0f, 100.0f);
    DabbetHunterGameCharacter* once = Make(definition, 300.0f, 100.0f);  // entered once only
    KestSceneNode* runRoot = creature->GetSceneGraphRoot();
    ASSERT_NE(runRoot, nullptr);
    ASSERT_NE(runRoot, creature);

    // The run changes its copy: north shown, the root scaled, the shown body mirrored, moved
    // in depth, faded, its frame moved on and its animation stopped.
    DabbetBehaviourBase* run = Behaviour(creature);
    ASSERT_TRUE(run->SetDirection(kCompassNorth, false, true, false));
    KestSpriteHandle* northBody = run->GetBodySprite();
    ASSERT_NE(northBody, nullptr);
    runRoot->SetScale(0.3f, 0.3f);
    northBody->SetScale(-1.0f, 1.0f);
    northBody->SetPosition(0.0f, 0.0f, 9.0f);
    northBody->SetOpacity(0.2f);
    northBody->SetCurrentFrame(2);
    northBody->SetAnimationStatus(0);
    runRoot->StopSpriteAnimationsRecursive();

    creature->SwitchBehaviourNow(HuntKind::RunPanic());
    KestSceneNode* chargeRoot = creature->GetSceneGraphRoot();
    ASSERT_NE(chargeRoot, nullptr);
    EXPECT_NE(chargeRoot, runRoot);
    EXPECT_EQ(runRoot->GetParent(), nullptr);

    creature->SwitchBehaviourNow(HuntKind::Run());
    EXPECT_EQ(creature->GetSceneGraphRoot(), runRoot);  // the same nodes again
    EXPECT_EQ(chargeRoot->GetParent(), nullptr);
    EXPECT_EQ(creature->GetKeptSceneGraphCount(), 2u);
    EXPECT_EQ(creature->GetKeptSceneNodeCount(), 14u);  // 1 + 3 x 3 and 1 + 1 x 3
    // The waiting copy is drawn by no list.
    std::vector<KestSceneNode*> waiting = {chargeRoot};
    for (size_t i = 0; i < waiting.size(); ++i)
    {
        for (int c = 0; c < waiting[i]->GetChildCount(); ++c)
            waiting.push_back(waiting[i]->GetChild(c));
        if (KestSpriteHandle* sprite = AsSpriteHandle(waiting[i]))
        {
            EXPECT_FALSE(sprite->IsInLayerList());
        }
    }

    // It stands as the creature that entered the run once: the entry's direction alone hangs
    // under the root, the others are taken and paused, and nothing of the last use is left.
    run = Behaviour(creature);
    DabbetBehaviourBase* first = Behaviour(once);
    KestSceneNode* onceRoot = once->GetSceneGraphRoot();
    ASSERT_EQ(run->GetDirection(), first->GetDirection());
    const int32_t shown = run->GetDirection();
    EXPECT_EQ(runRoot->GetChildCount(), 1);
    EXPECT_EQ(run->GetDirectionNode(shown)->GetParent(), runRoot);
    for (int32_t d : {int32_t(kCompassNorth), int32_t(kCompassEast), int32_t(kCompassWest)})
    {
        ASSERT_TRUE(run->HasDirectionNode(d)) << d;
        KestSceneNode* node = run->GetDirectionNode(d);
        KestSceneNode* expected = first->GetDirectionNode(d);
        EXPECT_EQ(node->GetState(), expected->GetState()) << d;
        EXPECT_EQ(node->GetParent() == runRoot, expected->GetParent() == onceRoot) << d;
        KestSpriteHandle* body = AsSpriteHandle(node->FindChild(TypeId("body"), 0, TypeId()));
        KestSpriteHandle* expectedBody = AsSpriteHandle(expected->FindChild(TypeId("body"), 0, TypeId()));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetScale()[0], expectedBody->GetScale()[0]) << d;
        EXPECT_EQ(body->GetPosition()[2], expectedBody->GetPosition()[2]) << d;
        EXPECT_EQ(body->GetOpacity(), expectedBody->GetOpacity()) << d;
        EXPECT_EQ(body->GetCurrentFrame(), expectedBody->GetCurrentFrame()) << d;
        EXPECT_EQ(body->GetAnimationStatus(), expectedBody->GetAnimationStatus()) << d;
        EXPECT_EQ(body->GetState(), expectedBody->GetState()) << d;
        EXPECT_EQ(body->GetSortPriority(), expectedBody->GetSortPriority()) << d;
    }
    EXPECT_EQ(runRoot->GetScale()[0], onceRoot->GetScale()[0]);
    EXPECT_EQ(runRoot->GetState(), onceRoot->GetState());
    EXPECT_EQ(runRoot->GetParent(), creature);
}

// ---------------------------------------------------------------------------
// Direction changes and the band
// ---------------------------------------------------------------------------

TEST_F(DabbetBehavioursTest, DirectionChangesFollowTheNodesAndTheBand)
{
    const std::vector<const char*> all = {"nort", "neas", "east", "seas", "sout", "swes", "west", "nwes"};
    struct Case
    {
        const char* what;
        float y;  // 100 in the band, 280 across its top, -40 across its bottom (at either scale)
        bool predator;
        bool meetsTerrain;
        int32_t direction;
        bool accepted;
    } cases[] = {
        {"inside the band", 100.0f, false, true, kCompassWest, true},
        {"at the top, West", 280.0f, false, true, kCompassWest, false},
        {"at the top, North", 280.0f, true, true, kCompassNorth, false},
        {"at the top, South", 280.0f, false, true, kCompassSouth, true},
        {"at the bottom, South", -40.0f, false, true, kCompassSouth, false},
        {"at the bottom, North", -40.0f, false, true, kCompassNorth, true},
        {"predator at the bottom, South", -40.0f, true, true, kCompassSouth, true},
        {"at the top, not meeting terrain", 280.0f, false, false, kCompassWest, true},
        {"already East", 100.0f, false, true, kCompassEast, false},
        {"Num", 100.0f, false, true, kCompassNum, false},
        {"Invalid", 100.0f, false, true, kCompassInvalid, false},
        {"negative", 100.0f, false, true, -1, false},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = Make(Definition(all, c.predator, BodyBox(c.meetsTerrain)), 300.0f, c.y);
        DabbetBehaviourBase* run = Behaviour(creature);
        EXPECT_EQ(run->SetDirection(c.direction, false, false, false), c.accepted) << c.what;
        EXPECT_EQ(run->GetDirection(), c.accepted ? c.direction : int32_t(kCompassEast)) << c.what;
        EXPECT_EQ(creature->GetDirection(), run->GetDirection()) << c.what;
    }

    // A creature without a 'west' node never turns West.
    DabbetHunterGameCharacter* eastOnly = Make(Definition({"east", "nort"}), 300.0f, 100.0f);
    EXPECT_FALSE(Behaviour(eastOnly)->SetDirection(kCompassWest, false, false, true));
    EXPECT_EQ(Behaviour(eastOnly)->GetDirection(), kCompassEast);
}

TEST_F(DabbetBehavioursTest, AnAcceptedTurnTakesTheSpeedAndRestartsTheTimerOnlyWhenAsked)
{
    KestTimer timer;
    DabbetHunterGameCharacter* creature = Make(Definition({"nort", "east", "west"}), 300.0f, 100.0f);
    creature->BindTimer(&timer);
    DabbetBehaviourBase* run = Behaviour(creature);
    EXPECT_FLOAT_EQ(run->GetTimeLeft(), 3.0f);
    timer.Update(0.5f);
    creature->UpdateBehaviour(TestWorldToken());
    EXPECT_FLOAT_EQ(run->GetTimeLeft(), 2.5f);

    ASSERT_TRUE(run->SetDirection(kCompassNorth, false, false, false));
    EXPECT_FLOAT_EQ(run->GetTimeLeft(), 2.5f);
    EXPECT_FLOAT_EQ(run->GetSpeeds().x, 40.0f);
    EXPECT_FLOAT_EQ(run->GetSpeeds().y, 40.0f);
    ASSERT_TRUE(run->SetDirection(kCompassWest, false, false, true));
    EXPECT_FLOAT_EQ(run->GetTimeLeft(), 3.0f);
    EXPECT_FLOAT_EQ(run->GetTimerDuration(), 3.0f);
    creature->BindTimer(nullptr);
}

// ---------------------------------------------------------------------------
// Motion
// ---------------------------------------------------------------------------

TEST_F(DabbetBehavioursTest, ACreatureMovesAtItsSpeedScaledByItsDepth)
{
    DabbetHunterGameCharacter* creature = Make(Definition({"nort", "east", "sout"}), 300.0f, 100.0f);
    DabbetBehaviourBase* run = Behaviour(creature);
    // Entered East at 40 at depth scale 0.5.
    EXPECT_NEAR(creature->GetCharacterVelocity().x, 20.0f, 1e-3f);
    EXPECT_NEAR(creature->GetCharacterVelocity().y, 0.0f, 1e-3f);
    EXPECT_EQ(creature->GetBox2DBody()->GetGravityScale(), 0.0f);

    ASSERT_TRUE(run->SetDirection(kCompassNorth, false, false, true));
    creature->UpdateBehaviour(TestWorldToken());
    EXPECT_NEAR(creature->GetCharacterVelocity().x, 0.0f, 1e-3f);
    EXPECT_NEAR(creature->GetCharacterVelocity().y, 20.0f, 1e-3f);

    // Across the top of the band the update turns it South.
    const float xy[2] = {300.0f, 280.0f};
    creature->SetPosition2D(xy);
    creature->UpdateBehaviour(TestWorldToken());
    EXPECT_EQ(run->GetDirection(), kCompassSouth);
    EXPECT_NEAR(creature->GetCharacterVelocity().y, -20.0f, 1e-3f);
}

TEST_F(DabbetBehavioursTest, AnEntryThatChoosesNoDirectionFacesEast)
{
    for (int32_t choice : {int32_t(kCompassInvalid), int32_t(kCompassNum), int32_t(kCompassWest)})
    {
        RunnerScript::Get().choice = choice;
        DabbetHunterGameCharacter* creature = Make(Definition({"east", "west"}), 300.0f, 100.0f);
        const int32_t expected = choice == kCompassWest ? int32_t(kCompassWest) : int32_t(kCompassEast);
        EXPECT_EQ(Behaviour(creature)->GetDirection(), expected) << choice;
        EXPECT_EQ(creature->GetDirection(), expected) << choice;
        EXPECT_EQ(Behaviour(creature)->GetDirectionNode(expected)->GetParent(), creature->GetSceneGraphRoot());
    }
}

TEST_F(DabbetBehavioursTest, AnOwnerThatIsNoHuntCharacterKeepsItsSpeedsAtZero)
{
    TestCharacter* plain = m_Scene.MakeCharacter(Definition({"east", "west"}), 300.0f, 100.0f);
    m_Definitions.back().release();  // the scene owns it now
    m_Scene.Activate(plain, 300.0f, 100.0f);
    plain->GetBox2DBody()->SetGravityScale(0.0f);
    plain->SwitchBehaviourNow(HuntKind::Run());
    DabbetBehaviourBase* run = Behaviour(plain);
    EXPECT_FLOAT_EQ(run->GetSpeeds().x, 0.0f);
    EXPECT_FLOAT_EQ(run->GetVelocity().x, 0.0f);
    plain->UpdateBehaviour(TestWorldToken());
    EXPECT_FLOAT_EQ(plain->GetCharacterVelocity().x, 0.0f);
    EXPECT_FLOAT_EQ(plain->GetCharacterVelocity().y, 0.0f);
}

// ---------------------------------------------------------------------------
// Hit-box rebuilds
// ---------------------------------------------------------------------------

TEST_F(DabbetBehavioursTest, ConsecutiveBehavioursRebuildInConsecutiveFramesOnlyInTheirOwn)
{
    // Made at the scale of their definition, so an entry in its frame rebuilds nothing.
    m_Services.m_DepthScale = 1.0f;
    DabbetHunterGameCharacter* first = Make(Definition({"east"}), 300.0f, 100.0f);
    DabbetHunterGameCharacter* second = Make(Definition({"east"}), 500.0f, 100.0f);
    m_Services.m_DepthScale = 0.5f;
    const int32_t slot = Behaviour(first)->GetFrameSlot();
    EXPECT_EQ(Behaviour(second)->GetFrameSlot(), (slot + 1) % DabbetBehaviourBase::kRebuildFrameSpread);

    RunToFrameSlot((slot + 29) % 30);
    KestPhysicsFixture* before = BodyBoxFixture(first);
    Behaviour(first)->UpdateScale();
    EXPECT_FLOAT_EQ(BoxWidth(first), 40.0f);  // not its frame

    RunToFrameSlot(slot);
    KestPhysicsFixture* secondBefore = BodyBoxFixture(second);
    first->UpdateBehaviour(TestWorldToken());
    second->UpdateBehaviour(TestWorldToken());
    KestPhysicsFixture* after = BodyBoxFixture(first);
    // Reshaped in place: the creature keeps its fixture.
    ASSERT_EQ(after, before);
    EXPECT_FLOAT_EQ(BoxWidth(second), 40.0f);  // the next frame is the second's
    EXPECT_EQ(first->GetBodyFixture(GameCharacter::kBodyBox), after);
    EXPECT_FLOAT_EQ(Behaviour(first)->GetHitBoxScale(), 0.5f);

    // Half the definition's box, with everything else of the old fixture.
    ASSERT_NE(after->AsBoxFixture(), nullptr);
    EXPECT_FLOAT_EQ(after->AsBoxFixture()->m_Width, 20.0f);
    EXPECT_FLOAT_EQ(after->AsBoxFixture()->m_Height, 30.0f);
    EXPECT_FLOAT_EQ(after->GetCentreX() * 30.0f, 15.0f);  // kept in metres
    EXPECT_FLOAT_EQ(after->GetCentreY() * 30.0f, 30.0f);
    const b2Fixture* made = after->GetFixture();
    const b2Fixture* kept = BodyBoxFixture(second)->GetFixture();
    EXPECT_FLOAT_EQ(made->GetDensity(), kept->GetDensity());
    EXPECT_FLOAT_EQ(made->GetFriction(), 0.25f);
    EXPECT_FLOAT_EQ(made->GetRestitution(), 0.5f);
    EXPECT_EQ(made->IsSensor(), kept->IsSensor());
    EXPECT_EQ(made->GetFilterData().categoryBits, kept->GetFilterData().categoryBits);
    EXPECT_EQ(made->GetFilterData().maskBits, kept->GetFilterData().maskBits);
    EXPECT_EQ(after->GetContactEvents(), BodyBoxFixture(second)->GetContactEvents());
    EXPECT_EQ(after->GetCollisionTypeBits(), BodyBoxFixture(second)->GetCollisionTypeBits());

    // The Box2D shape is the new box, and the body's mass follows its area.
    const b2PolygonShape* shape = static_cast<const b2PolygonShape*>(made->GetShape());
    EXPECT_NEAR(shape->m_vertices[2].x - shape->m_vertices[0].x, 20.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(shape->m_vertices[2].y - shape->m_vertices[0].y, 30.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(first->GetBox2DBody()->GetMass() * 4.0f, second->GetBox2DBody()->GetMass(),
                1e-4f * second->GetBox2DBody()->GetMass());

    m_Engine.BeginFrame();
    second->UpdateBehaviour(TestWorldToken());
    EXPECT_EQ(BodyBoxFixture(second), secondBefore);
    EXPECT_FLOAT_EQ(BoxWidth(second), 20.0f);
}

TEST_F(DabbetBehavioursTest, ATurnInsideAPhysicsStepRebuildsNothing)
{
    // Made at the scale of their definition, so an entry in its frame rebuilds nothing.
    m_Services.m_DepthScale = 1.0f;
    DabbetHunterGameCharacter* creature = Make(Definition({"east", "west"}), 300.0f, 100.0f);
    m_Services.m_DepthScale = 0.5f;
    m_Scene.MakeBlock(330.0f, 160.0f, 100.0f, 100.0f);  // overlaps the body box
    RunToFrameSlot(Behaviour(creature)->GetFrameSlot());
    KestPhysicsFixture* before = BodyBoxFixture(creature);
    RunnerScript::Get().turnInPreSolve = kCompassWest;
    m_Scene.Step();
    ASSERT_GT(RunnerScript::Get().preSolves, 0);
    EXPECT_TRUE(RunnerScript::Get().lockedInPreSolve);
    EXPECT_EQ(Behaviour(creature)->GetDirection(), kCompassWest);
    EXPECT_EQ(BodyBoxFixture(creature), before);
    EXPECT_FLOAT_EQ(BoxWidth(creature), 40.0f);
    EXPECT_FLOAT_EQ(Behaviour(creature)->GetHitBoxScale(), 1.0f);

    // Outside the step the same frame rebuilds.
    Behaviour(creature)->UpdateScale();
    EXPECT_FLOAT_EQ(BoxWidth(creature), 20.0f);
}

TEST_F(DabbetBehavioursTest, ADepthScaleOfZeroOrLessKeepsTheOldHitBox)
{
    // Made at the scale of their definition, so an entry in its frame rebuilds nothing.
    m_Services.m_DepthScale = 1.0f;
    DabbetHunterGameCharacter* creature = Make(Definition({"east"}), 300.0f, 100.0f);
    m_Services.m_DepthScale = 0.5f;
    DabbetBehaviourBase* run = Behaviour(creature);
    KestPhysicsFixture* before = BodyBoxFixture(creature);
    for (float scale : {0.0f, -0.5f, std::nanf("")})
    {
        EXPECT_FALSE(run->RebuildHitBox(scale)) << scale;
        EXPECT_EQ(BodyBoxFixture(creature), before) << scale;
        EXPECT_FLOAT_EQ(BoxWidth(creature), 40.0f) << scale;
    }
    // Through the frame's update, with a level whose depth scale reaches 0.
    m_Services.m_DepthScale = 0.0f;
    RunToFrameSlot(run->GetFrameSlot());
    creature->UpdateBehaviour(TestWorldToken());
    EXPECT_EQ(BodyBoxFixture(creature), before);
    EXPECT_FLOAT_EQ(BoxWidth(creature), 40.0f);
    EXPECT_FLOAT_EQ(run->GetHitBoxScale(), 1.0f);
}

TEST_F(DabbetBehavioursTest, ACircleBodyBoxKeepsItsRadiusAtTheScale)
{
    // Made at the scale of their definition, so an entry in its frame rebuilds nothing.
    m_Services.m_DepthScale = 1.0f;
    DabbetHunterGameCharacter* creature =
        Make(Definition({"east"}, false, CircleEntity("BodyBox", 20.0f, 6.0f, 30.0f, CharacterFilter())), 300.0f,
             100.0f);
    m_Services.m_DepthScale = 0.5f;
    ASSERT_TRUE(Behaviour(creature)->RebuildHitBox(0.5f));
    KestPhysicsFixture* after = BodyBoxFixture(creature);
    ASSERT_NE(after->AsCircleFixture(), nullptr);
    EXPECT_FLOAT_EQ(after->AsCircleFixture()->m_Radius, 10.0f);
    EXPECT_FLOAT_EQ(after->GetCentreX() * 30.0f, 3.0f);
    EXPECT_FLOAT_EQ(after->GetCentreY() * 30.0f, 15.0f);
    // At the scale it already has, nothing is rebuilt.
    EXPECT_FALSE(Behaviour(creature)->RebuildHitBox(0.5f));
    EXPECT_EQ(BodyBoxFixture(creature), after);
}

} // namespace
