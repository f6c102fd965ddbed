// The garden creatures: the carrot's jump, fall, planting and coming out again, the runner
// bean's pause when the crosshair comes near, and the egg plant's turning away, hiding and
// peeking. The crosshair is the level HUD's; the game object converts positions to the screen
// and answers whether a creature is on it.

#include "HuntGame/Objects/DabbetBehaviourTestSupport.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetPlantBehaviours.h"

#include "KestGame/GameStates/HUD.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "Support/KestSpriteTestSupport.h"

#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The names a creature gets when a test does not restrict it. Tests that need a forced choice pass
// a shorter list to MakeCreature, such as west alone, so that the direction picked has a single
// possible answer.
const std::vector<const char*> kAllDirections = {"nort", "neas", "east", "seas", "sout", "swes", "west", "nwes"};

/// The game object: the world camera sees x 0..960, y 0..640; the HUD's 480 x 320.
class PlantTestGame : public cGameBase
{
public:
    PlantTestGame()
    {
        m_Settings.m_bCameraZoom = false;
        // SetGameSettings hands back the settings that were installed before. They are kept for
        // the destructor to put back, since otherwise the installed pointer would outlive the
        // m_Settings member it points to.
        m_PreviousSettings = SetGameSettings(&m_Settings);
        LookAt(0.0f);
        GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    }
    ~PlantTestGame() override { SetGameSettings(m_PreviousSettings); }

    /// The world camera's view starts at x.
    void LookAt(float x)
    {
        // The world view is 960 wide against the HUD's 480, so one screen unit covers two world
        // units: with the view starting at 0, a creature at world x 500 stands at screen x 250.
        // Tests that state screen distances rely on this ratio.
        GetCamera(0)->SetOrthographic(x, x + 960.0f, 0.0f, 640.0f);
        UpdateCameras();
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

/// The band level with a HUD of its own.
class HudLevel : public BandLevel
{
public:
    HudLevel()
    {
        // The level is a plain member of the fixture, so it is marked unmanaged. The HUD comes
        // from new and is marked managed and heap owned before m_pHud takes it.
        m_bManaged = false;
        HUD* hud = new HUD();
        hud->m_bManaged = true;
        hud->m_bHeapOwned = true;
        m_pHud = hud;
    }
};

/// The behaviour services whose screen questions the game object answers.
class PlantServices : public HuntBehaviourServices
{
public:
    // Both answers are passed on to m_Game without a null check, so m_Game has to be set before a
    // behaviour asks; the fixture's constructor does that.
    Vector2 WorldToScreen(const Vector2& point) override { return m_Game->WorldToScreen(point); }
    int IsNodeOnScreen(GameObject* object, const float extra[3]) override
    {
        return m_Game->IsNodeOnScreen(object, extra);
    }
    cGameBase* m_Game = nullptr;
};

/// Which class each kind a creature has is played by.
typedef std::vector<std::pair<const char*, const char*>> Keys;

// The first entry has to be the running class: MakeCreature hands it to the definition as the
// starting behaviour and adds the remaining entries afterwards.
const Keys kCarrot = {{"Run", "CarrotRun"},       {"Stampede", "CarrotStampede"}, {"PreJump", "CarrotPreJump"},
                      {"Jump", "CarrotJump"},     {"Fall", "CarrotFall"},         {"Plant", "CarrotPlant"},
                      {"JumpOutOfGround", "CarrotJumpOutOfGround"}};
// RunPanic is a kind of its own here because a pause has to return to whichever of Run and
// RunPanic it interrupted.
const Keys kRunnerBean = {{"Run", "RunnerBeanRun"},
                          {"Stampede", "RunnerBeanStampede"},
                          {"RunPanic", "RunnerBeanRunPanic"},
                          {"Pause", "RunnerBeanPause"}};
const Keys kEggPlant = {{"Run", "EggPlantRun"},
                        {"RunPanic", "EggPlantRunPanic"},
                        {"Peek", "EggPlantPeek"},
                        {"Hide", "EggPlantHide"},
                        {"Look", "EggPlantLook"}};

// Joins the base fixture's world and physics to a game and a level HUD that the tests can steer. A
// test places the crosshair in screen units, moves time with Step and then reads the creature's
// kind, direction or position.
class DabbetPlantTest : public DabbetBehaviourFixture
{
protected:
    DabbetPlantTest()
    {
        m_Engine.Graphics().m_Width = 480;
        m_Engine.Graphics().m_Height = 320;
        // The m_Game member was constructed before this body set the graphics size and before its
        // own HUD camera was configured for an update, so the view is set and the cameras are
        // updated once more here.
        m_Game.LookAt(0.0f);
        m_Plant.m_Game = &m_Game;
        // The world and physics are the ones the base fixture already built, so creatures made by
        // its helpers and the behaviours' services work on the same objects.
        m_Plant.m_World = m_Services.m_World;
        m_Plant.m_Physics = m_Services.m_Physics;
        m_Plant.m_WorldPhysics = m_Services.m_WorldPhysics;
        m_Plant.m_Level = &m_HudLevel;
        // Movement is scaled by this half. It is why the carrot's 550 per second shows up as 275
        // in the positions expected below, while GetSpeeds is still compared with the unscaled
        // definition values.
        m_Plant.m_DepthScale = 0.5f;
        // Nothing on screen yet.
        SetCrosshair(Vector2(-1000.0f, -1000.0f));
    }
    // m_Timer belongs to this derived fixture and is destroyed before the base fixture's
    // creatures, so each creature is unbound first and none keeps a pointer to a dead timer.
    ~DabbetPlantTest() override
    {
        for (KestStrongRef<DabbetHunterGameCharacter>& creature : m_Creatures)
            creature->BindTimer(nullptr);
    }

    /// A creature at (x, y) whose kinds are the classes, walking at 40, running at 100 and
    /// sprinting at 200 (half of each at the depth scale), entered into its first kind.
    DabbetHunterGameCharacter* MakeCreature(const Keys& keys, float x, float y,
                                            const std::vector<const char*>& directions = kAllDirections)
    {
        CharacterDefinition* definition = Definition(directions, false, BodyBox(), keys[0].second);
        // The three speeds are different from one another, so a test that reads a speed can tell
        // which of walking, running and sprinting a behaviour chose.
        definition->m_WalkSpeed = 40.0f;
        definition->m_RunSpeed = 100.0f;
        definition->m_SprintSpeed = 200.0f;
        // Starts at 1 because the class of entry 0 was already given to Definition above.
        for (size_t i = 1; i < keys.size(); ++i)
        {
            AddTestBehaviour(definition, keys[i].first, keys[i].second);
            // Every added kind gets the same directions as the first, so a creature can keep its
            // facing when it switches between kinds.
            GiveDirections(definition, TypeName(keys[i].first), directions);
        }
        // The creature is made only after the definition is complete, because making it already
        // enters the first kind. That entry may draw random numbers, so tests that seed have to
        // mind whether they do so before or after this call.
        DabbetHunterGameCharacter* creature = Make(definition, x, y);
        creature->BindTimer(&m_Timer);
        // What the creature draws, for the view tests: 40 x 60 above its position.
        AddTestNode(creature, "look")->SetBounds(Vector3(-20.0f, 0.0f, 0.0f), Vector3(20.0f, 60.0f, 0.0f));
        return creature;
    }

    /// One step of the character as the World runs it, after the timer's step.
    void Step(DabbetHunterGameCharacter* creature, float seconds)
    {
        // The timer goes first so that the Update after it sees the new elapsed time. The timer is
        // shared by all creatures of the test, but only the one passed in is updated.
        m_Timer.Update(seconds);
        creature->Update(TestWorldToken());
    }

    void SetCrosshair(const Vector2& point) { m_HudLevel.GetHud()->SetCrosshairPosition(point); }
    /// The crosshair offset from the creature's place on screen.
    void SetCrosshairNear(GameCharacter* creature, float dx, float dy)
    {
        // The offset is applied to where the creature is now. The crosshair does not follow it
        // afterwards, so tests with a moving creature call this again before a step that depends
        // on the distance.
        const float* position = creature->GetWorldPosition();
        const Vector2 screen = m_Game.WorldToScreen(Vector2(position[0], position[1]));
        SetCrosshair(Vector2(screen.x + dx, screen.y + dy));
    }

    // This is the name of the kind, such as Run, and not of the class playing it, such as
    // CarrotRun. Tests that need the class compare GetType instead.
    static std::string Key(GameCharacter* character) { return character->GetCurrentKey().name.CStr(); }
    static DabbetBehaviourBase* Current(GameCharacter* character)
    {
        // The cast is unchecked. Tests that go on to a concrete class compare GetType with that
        // class's StaticType, or the key, to confirm what is current.
        return static_cast<DabbetBehaviourBase*>(character->GetCurrentBehaviour());
    }
    static float Y(GameCharacter* character) { return character->GetWorldPosition()[1]; }

    // m_Plant points at m_Game and m_HudLevel. Members are destroyed in reverse order, so with
    // this declaration order the services go before the objects they point to.
    PlantTestGame m_Game;
    HudLevel m_HudLevel;
    PlantServices m_Plant;
    KestTimer m_Timer;
};

/// A C library seed whose first two rand() fractions satisfy the test.
template <class Test>
unsigned RandSeedWhere(Test test)
{
    // There is no upper limit, so a condition that no seed can satisfy would loop for ever. The
    // fractions are passed in the order they are drawn, which has to match the order in which the
    // tested behaviour uses them.
    for (unsigned seed = 1;; ++seed)
    {
        std::srand(seed);
        const float first = RandFraction();
        const float second = RandFraction();
        if (test(first, second))
        {
            // The two trial draws have used up the start of the sequence. Seeding again makes the
            // next two draws of the caller the very ones that were accepted.
            std::srand(seed);
            return seed;
        }
    }
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

TEST(DabbetPlantRegistrationTest, TheSixteenClassesFollowEachOtherInBothRegistriesWithTheirKinds)
{
    RegisterHuntBehaviours();
    struct Case
    {
        const char* className;
        const char* kind;
        size_t size;
    } cases[] = {
        {"CarrotRun", "Run", sizeof(CarrotRun)},
        {"CarrotStampede", "Stampede", sizeof(CarrotStampede)},
        {"CarrotPreJump", "PreJump", sizeof(CarrotPreJump)},
        {"CarrotJump", "Jump", sizeof(CarrotJump)},
        {"CarrotFall", "Fall", sizeof(CarrotFall)},
        {"CarrotPlant", "Plant", sizeof(CarrotPlant)},
        {"CarrotJumpOutOfGround", "JumpOutOfGround", sizeof(CarrotJumpOutOfGround)},
        {"RunnerBeanRun", "Run", sizeof(RunnerBeanRun)},
        {"RunnerBeanStampede", "Stampede", sizeof(RunnerBeanStampede)},
        {"RunnerBeanRunPanic", "RunPanic", sizeof(RunnerBeanRunPanic)},
        {"RunnerBeanPause", "Pause", sizeof(RunnerBeanPause)},
        {"EggPlantRun", "Run", sizeof(EggPlantRun)},
        {"EggPlantRunPanic", "RunPanic", sizeof(EggPlantRunPanic)},
        {"EggPlantPeek", "Peek", sizeof(EggPlantPeek)},
        {"EggPlantHide", "Hide", sizeof(EggPlantHide)},
        {"EggPlantLook", "Look", sizeof(EggPlantLook)},
    };
    // In the start-up list one after the other, in this order.
    size_t first = 0;
    // The list ends with a null entry, and the search stops there too. A missing CarrotRun then
    // fails the assertion below instead of reading past the end.
    while (kHuntBehaviours[first] && kHuntBehaviours[first] != &RegisterBehaviourType<CarrotRun>)
        ++first;
    ASSERT_NE(kHuntBehaviours[first], nullptr);
    // Holds the same sixteen classes in the same order as the cases above, because the loop below
    // uses one index for both and takes the name in a failure message from cases.
    const BehaviourRegistration order[] = {
        &RegisterBehaviourType<CarrotRun>,          &RegisterBehaviourType<CarrotStampede>,
        &RegisterBehaviourType<CarrotPreJump>,      &RegisterBehaviourType<CarrotJump>,
        &RegisterBehaviourType<CarrotFall>,         &RegisterBehaviourType<CarrotPlant>,
        &RegisterBehaviourType<CarrotJumpOutOfGround>, &RegisterBehaviourType<RunnerBeanRun>,
        &RegisterBehaviourType<RunnerBeanStampede>, &RegisterBehaviourType<RunnerBeanRunPanic>,
        &RegisterBehaviourType<RunnerBeanPause>,    &RegisterBehaviourType<EggPlantRun>,
        &RegisterBehaviourType<EggPlantRunPanic>,   &RegisterBehaviourType<EggPlantPeek>,
        &RegisterBehaviourType<EggPlantHide>,       &RegisterBehaviourType<EggPlantLook>,
    };
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i)
        EXPECT_EQ(kHuntBehaviours[first + i], order[i]) << cases[i].className;

    for (const Case& c : cases)
    {
        const TypeId id = TypeName(c.className).id;
        BehaviourFactoryBase* factory = BehaviourTypeRegistry::Instance().Find(id);
        ASSERT_NE(factory, nullptr) << c.className;
        // The same factory object has to be found in both registries, not merely one that makes
        // the same class.
        EXPECT_EQ(NodeTypeRegistry<behaviour>::Instance().Find(id), factory) << c.className;
        // The class name is the lookup key, but the factory reports the kind: looking up CarrotRun
        // gives a factory named Run. Several classes therefore share a kind name, and only the
        // class name tells them apart.
        EXPECT_STREQ(factory->GetTypeName().name.CStr(), c.kind) << c.className;
        // Whatever relies on the reported largest size has to have room for each of these classes,
        // so none may be bigger than it.
        EXPECT_GE(LargestBehaviourSize(), c.size) << c.className;
        behaviour* made = CreateBehaviourOnHeap(id, nullptr, Vector2(0.0f, 0.0f));
        ASSERT_NE(made, nullptr) << c.className;
        EXPECT_STREQ(made->GetKey(), c.kind) << c.className;
        // Made without an owner, the behaviour has nobody to take a direction from and starts out
        // facing East.
        EXPECT_EQ(static_cast<DabbetBehaviourBase*>(made)->GetDirection(), kCompassEast) << c.className;
        DestroyBehaviour(made);
    }
}

// ---------------------------------------------------------------------------
// Carrot
// ---------------------------------------------------------------------------

TEST_F(DabbetPlantTest, ACarrotJumpsHangsFallsBackOntoItsGroundLineAndPlants)
{
    DabbetHunterGameCharacter* carrot = MakeCreature(kCarrot, 500.0f, 100.0f);
    ASSERT_EQ(*Current(carrot)->GetType(), *CarrotRun::StaticType());
    carrot->SwitchBehaviourNow(HuntKind::Jump());
    CarrotJump* jump = static_cast<CarrotJump*>(Current(carrot));
    ASSERT_EQ(*jump->GetType(), *CarrotJump::StaticType());
    // The test never stores a ground position itself, so entering the jump must have done it. The
    // fall later needs it to know where to stop.
    EXPECT_TRUE(carrot->IsGroundPositionStored());
    // The pair shows that the refusal is selective: a panic may not interrupt the jump, but a
    // death may.
    EXPECT_FALSE(jump->CanSwitchTo(HuntKind::RunPanic().id));
    EXPECT_TRUE(jump->CanSwitchTo(HuntKind::Death().id));
    KestSpriteHandle* shadow = jump->GetCurrentShadow();
    ASSERT_NE(shadow, nullptr);

    // Up at 550 x 0.5 per second until 90 x 0.5 above the ground line: four steps of 0.05 s.
    Step(carrot, 0.05f);
    // 550 x 0.5 x 0.05 is 13.75 for each step, added to the ground line at 100.
    EXPECT_NEAR(Y(carrot), 113.75f, 1e-3f);
    EXPECT_NEAR(carrot->GetCharacterVelocity().y, 0.0f, 1e-4f);  // moved, not pushed
    // The shadow's position is relative to the carrot, so it has to sink by exactly what the
    // carrot has risen.
    EXPECT_NEAR(shadow->GetPosition()[1], -13.75f, 1e-3f);     // the shadow stays on the ground
    // The limit is 45 above the ground. Three steps reach 41.25 and the fourth 55, and the
    // overshoot is kept, so the apex is at 155 and not at 145.
    for (int i = 0; i < 3; ++i)
        Step(carrot, 0.05f);
    EXPECT_TRUE(jump->IsApexReached());
    const float apex = Y(carrot);
    EXPECT_NEAR(apex, 155.0f, 1e-3f);
    // It hangs there for 0.295 s.
    for (int i = 0; i < 4; ++i)
        Step(carrot, 0.05f);
    EXPECT_EQ(Key(carrot), "Jump");
    EXPECT_FLOAT_EQ(Y(carrot), apex);
    // The four steps above make 0.2 s of hanging. These two bring it to 0.25 and 0.3, and only the
    // last total exceeds 0.295.
    Step(carrot, 0.05f);
    Step(carrot, 0.05f);
    ASSERT_EQ(Key(carrot), "Fall");
    CarrotFall* fall = static_cast<CarrotFall*>(Current(carrot));
    EXPECT_FALSE(fall->CanSwitchTo(HuntKind::RunPanic().id));

    // Down at 665 x 0.5 per second; it lands exactly on its ground line and plants.
    const float before = Y(carrot);
    Step(carrot, 0.05f);
    // 665 x 0.5 x 0.05 is 16.625, which takes the carrot from 155 to 138.375.
    EXPECT_NEAR(Y(carrot), before - 16.625f, 1e-3f);
    ASSERT_NE(fall->GetCurrentShadow(), nullptr);  // each behaviour shows its own copy
    // The ground line minus the height: at 138.375 the shadow lies at -38.375. The fall has to
    // place its own shadow anew, since the jump's copy is no longer the one shown.
    EXPECT_NEAR(fall->GetCurrentShadow()->GetPosition()[1], 100.0f - Y(carrot), 1e-3f);
    // From 138.375 the carrot needs three more steps. The third would end at 88.5 and is cut off
    // at the ground line, which is why exactly 100 can be expected below. The limit of ten makes a
    // carrot that never lands fail instead of hanging the test.
    for (int i = 0; i < 10 && Key(carrot) == "Fall"; ++i)
        Step(carrot, 0.05f);
    EXPECT_FLOAT_EQ(Y(carrot), 100.0f);
    EXPECT_FLOAT_EQ(carrot->GetWorldPosition()[0], 500.0f);
    EXPECT_EQ(Key(carrot), "Plant");
}

TEST_F(DabbetPlantTest, APlantedCarrotRefusesHitsOnceUnderAndComesOutWhenTheCrosshairIsAway)
{
    DabbetHunterGameCharacter* carrot = MakeCreature(kCarrot, 500.0f, 100.0f);
    carrot->SwitchBehaviourNow(HuntKind::Plant());
    CarrotPlant* plant = static_cast<CarrotPlant*>(Current(carrot));
    ASSERT_EQ(*plant->GetType(), *CarrotPlant::StaticType());
    // The stay underground is drawn from four up to, but not including, five seconds, so a single
    // step of five seconds outlasts whatever was drawn.
    EXPECT_GE(plant->GetTimerDuration(), 4.0f);
    EXPECT_LT(plant->GetTimerDuration(), 5.0f);
    EXPECT_FALSE(plant->CanSwitchTo(HuntKind::RunPanic().id));

    // While the planting animation plays it can be hit; once over it cannot.
    KestSpriteHandle* body = plant->GetBodySprite();
    ASSERT_NE(body, nullptr);
    // The tests set the status by hand instead of playing an animation: 1 stands for still
    // playing, and 0 here for finished.
    body->SetAnimationStatus(1);
    EXPECT_FALSE(plant->RefusesHits());
    body->SetAnimationStatus(0);
    EXPECT_TRUE(plant->RefusesHits());

    // The crosshair within 75 on screen keeps it in the ground after its timer.
    SetCrosshairNear(carrot, 44.0f, 60.0f);  // 74.4
    // This one step uses up the timer completely. From here on only the crosshair can be what
    // keeps the carrot planted.
    Step(carrot, 5.0f);
    Step(carrot, 0.1f);
    EXPECT_EQ(Key(carrot), "Plant");
    // The two offsets lie just on either side of 75, while neither x nor y reaches 75 alone, so
    // the test also shows that the straight distance counts and not each axis separately.
    SetCrosshairNear(carrot, 46.0f, 60.0f);  // 75.6
    Step(carrot, 0.1f);
    ASSERT_EQ(Key(carrot), "JumpOutOfGround");

    // Out of the ground once the animation is over, then running on the ground line.
    KestSpriteHandle* out = Current(carrot)->GetBodySprite();
    // The sprite is fetched again after the switch, because the body used above belonged to the
    // planting behaviour.
    ASSERT_NE(out, nullptr);
    out->SetAnimationStatus(1);
    Step(carrot, 0.1f);
    EXPECT_EQ(Key(carrot), "JumpOutOfGround");
    // Status 1 held the carrot in this kind one step earlier with the same step length, so the
    // change of status alone lets it go.
    out->SetAnimationStatus(2);
    Step(carrot, 0.1f);
    EXPECT_EQ(*Current(carrot)->GetType(), *CarrotRun::StaticType());

    // It comes out facing one of the directions it has.
    DabbetHunterGameCharacter* westward = MakeCreature(kCarrot, 500.0f, 100.0f, {"west"});
    // With west as its only direction the choice is forced. The direction has to arrive in both
    // the behaviour and the character, which are read separately below.
    westward->SwitchBehaviourNow(HuntKind::JumpOutOfGround());
    EXPECT_EQ(Current(westward)->GetDirection(), kCompassWest);
    EXPECT_EQ(westward->GetDirection(), kCompassWest);
}

TEST_F(DabbetPlantTest, ARunningCarrotJumpsOnAnEvenDrawAfterItsCrouch)
{
    DabbetHunterGameCharacter* carrot = MakeCreature(kCarrot, 500.0f, 100.0f);
    // Stored by hand so that there is something to clear. Entering Run again, although the carrot
    // already runs, has to drop it.
    carrot->StoreGroundPosition(Vector2(500.0f, 100.0f));
    carrot->SwitchBehaviourNow(HuntKind::Run());
    EXPECT_FALSE(carrot->IsGroundPositionStored());  // a running carrot is on the ground
    CarrotRun* run = static_cast<CarrotRun*>(Current(carrot));
    // The call may report no success when the carrot already faces East, so the direction itself
    // is accepted as well.
    ASSERT_TRUE(run->SetDirection(kCompassEast, false, false, true) || run->GetDirection() == kCompassEast);

    struct Case
    {
        // An even first draw means a jump, and the second draw is then of no interest, marked by
        // -1. After an odd first draw the second decides: odd runs on, even turns.
        int firstParity;
        int secondParity;
        const char* key;
        bool turned;
    } cases[] = {{0, -1, "PreJump", false}, {1, 1, "Run", false}, {1, 0, "Run", true}};
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = MakeCreature(kCarrot, 500.0f, 100.0f);
        CarrotRun* running = static_cast<CarrotRun*>(Current(creature));
        const int32_t before = running->GetDirection();
        // Looks for a seed whose first two draws have the wanted parities. This depends on
        // ChooseNextAction using its draws in exactly this order; an extra draw in front would
        // make the cases test something else.
        for (uint64_t seed = 1;; ++seed)
        {
            KestRandom::Seed(seed);
            const uint32_t first = KestRandom::Next();
            const uint32_t second = KestRandom::Next();
            if (int(first & 1) == c.firstParity && (c.secondParity < 0 || int(second & 1) == c.secondParity))
            {
                // Seeding again rewinds the sequence, so the behaviour gets the draws that were
                // just inspected.
                KestRandom::Seed(seed);
                break;
            }
        }
        running->ChooseNextAction();
        // ChooseNextAction only asks for a new kind. The switch happens here, and without it the
        // key would still be Run in the PreJump case.
        creature->ApplyPendingBehaviour();
        EXPECT_EQ(Key(creature), c.key) << c.key << c.secondParity;
        // After a switch to PreJump, running is no longer the current behaviour, so its direction
        // is compared only when the carrot stayed in Run.
        if (std::string(c.key) == "Run")
        {
            EXPECT_EQ(running->GetDirection() != before, c.turned) << c.secondParity;
        }
    }

    // The crouch lasts a tenth of a second, then the carrot jumps.
    carrot->SwitchBehaviourNow(HuntKind::PreJump());
    EXPECT_FLOAT_EQ(Current(carrot)->GetTimerDuration(), 0.1f);
    // Two steps make 0.08 s, still within the tenth of a second, and the third makes 0.12 s.
    Step(carrot, 0.04f);
    Step(carrot, 0.04f);
    EXPECT_EQ(Key(carrot), "PreJump");
    Step(carrot, 0.04f);
    EXPECT_EQ(Key(carrot), "Jump");
}

TEST_F(DabbetPlantTest, ACarrotOrABeanTurnsNearAnEndWithoutLookingForTheMiddle)
{
    // Where a wandering creature would turn East, towards the middle, these take the other of
    // their two directions.
    for (const Keys* keys : {&kCarrot, &kRunnerBean})
    {
        // At x 100 the creature is close to the left end, and East would lead it to the middle. It
        // has only two directions, so a turn away from East can end only in West.
        DabbetHunterGameCharacter* creature = MakeCreature(*keys, 100.0f, 100.0f, {"east", "west"});
        DabbetRunningBehaviour* run = static_cast<DabbetRunningBehaviour*>(Current(creature));
        ASSERT_TRUE(run->SetDirection(kCompassEast, false, false, true) || run->GetDirection() == kCompassEast);
        // First draw odd (no jump), second even (a turn).
        for (uint64_t seed = 1;; ++seed)
        {
            KestRandom::Seed(seed);
            const uint32_t first = KestRandom::Next();
            // The second number is drawn only if the first was odd. The bean ignores its first
            // draw, so the same search serves both creatures.
            if ((first & 1) == 1 && (KestRandom::Next() & 1) == 0)
            {
                KestRandom::Seed(seed);
                break;
            }
        }
        SeedRandForNearLevelEnd();
        run->ChooseNextAction();
        creature->ApplyPendingBehaviour();
        // A turn happens inside the running behaviour, so the object stays the same and only its
        // direction changes.
        EXPECT_EQ(Current(creature), run);
        EXPECT_EQ(run->GetDirection(), kCompassWest);
    }
}

TEST_F(DabbetPlantTest, SideCreaturesTakeTheirDirectionFromTheSpawnPointWhenTheyHaveNone)
{
    KestStrongRef<DabbetHunterSpawnPoint> spawn(new DabbetHunterSpawnPoint());
    spawn->m_bManaged = spawn->m_bHeapOwned = true;
    // The order of precedence, one step per row: the creature's own direction, then the spawn
    // point's compass direction, then the sign of its spawn direction, with -1 for West and 1 for
    // East. The last row has no spawn point, so its -1 counts for nothing and the result is East.
    struct Case
    {
        int32_t owner;
        int32_t pointed;
        float spawnDirection;
        bool withSpawn;
        int32_t direction;
    } cases[] = {
        {kCompassNorthWest, kCompassEast, 1.0f, true, kCompassNorthWest},
        {kCompassInvalid, kCompassSouth, 1.0f, true, kCompassSouth},
        {kCompassInvalid, kCompassInvalid, -1.0f, true, kCompassWest},
        {kCompassInvalid, kCompassInvalid, 1.0f, true, kCompassEast},
        {kCompassInvalid, kCompassInvalid, -1.0f, false, kCompassEast},
    };
    const Keys* kinds[] = {&kCarrot, &kEggPlant};
    for (const Keys* keys : kinds)
    {
        for (const Case& c : cases)
        {
            DabbetHunterGameCharacter* creature = MakeCreature(*keys, 500.0f, 100.0f);
            spawn->m_CompassDirection = c.pointed;
            spawn->m_SpawnDirection = c.spawnDirection;
            creature->SetSpawnPoint(c.withSpawn ? spawn.Get() : nullptr);
            creature->SetDirection(c.owner);
            // The creature is already running from MakeCreature. Entering Run again makes it
            // choose a direction from the values just set.
            creature->SwitchBehaviourNow(HuntKind::Run());
            // An egg plant with a direction draws East or West instead.
            if (keys == &kEggPlant && c.owner != kCompassInvalid)
            {
                // The draw is not seeded here, so either side is accepted. The case's own North
                // West must be replaced, unlike with the carrot.
                const int32_t d = Current(creature)->GetDirection();
                EXPECT_TRUE(d == kCompassEast || d == kCompassWest) << d;
            }
            else
            {
                EXPECT_EQ(Current(creature)->GetDirection(), c.direction)
                    << (*keys)[0].second << " " << c.owner << " " << c.pointed << " " << c.spawnDirection;
            }
            // The spawn point is shared by all cases and changed for the next one, so the creature
            // lets go of it first.
            creature->SetSpawnPoint(nullptr);
        }
    }

    // A carrot herd is herded by the spawn point too, and keeps to its heading's rules.
    DabbetHunterGameCharacter* herd = MakeCreature(kCarrot, 500.0f, 100.0f);
    herd->StoreGroundPosition(Vector2(500.0f, 100.0f));
    herd->SetDirection(kCompassInvalid);
    spawn->m_CompassDirection = kCompassInvalid;
    spawn->m_SpawnDirection = -1.0f;
    herd->SetSpawnPoint(spawn.Get());
    herd->SwitchBehaviourNow(HuntKind::Stampede());
    CarrotStampede* stampede = static_cast<CarrotStampede*>(Current(herd));
    ASSERT_EQ(*stampede->GetType(), *CarrotStampede::StaticType());
    EXPECT_FALSE(herd->IsGroundPositionStored());
    EXPECT_EQ(stampede->GetDirection(), kCompassWest);
    // The heading is kept apart from the direction, and both have to start out as the spawn
    // point's West.
    EXPECT_EQ(stampede->GetHeading(), kCompassWest);
    // A herd moves at the sprint speed of the definition, reported before the depth scale of a
    // half is applied.
    EXPECT_FLOAT_EQ(stampede->GetSpeeds().x, 200.0f);
    EXPECT_FALSE(stampede->CanSwitchTo(HuntKind::RunPanic().id));
    herd->SetSpawnPoint(nullptr);

    // A runner-bean herd with a direction draws East or West; without one the spawn point
    // decides as for the carrot.
    struct Bean
    {
        // With a direction of its own the bean draws: odd gives East, even gives West. The last
        // row has none, and West comes from the spawn direction of -1 that the carrot herd above
        // left in the spawn point.
        int32_t owner;
        uint32_t odd;  // 1: the draw is odd
        int32_t direction;
    } beans[] = {{kCompassNorth, 1, kCompassEast}, {kCompassNorth, 0, kCompassWest}, {kCompassInvalid, 0, kCompassWest}};
    for (const Bean& b : beans)
    {
        DabbetHunterGameCharacter* bean = MakeCreature(kRunnerBean, 500.0f, 150.0f);
        bean->SetSpawnPoint(spawn.Get());
        bean->SetDirection(b.owner);
        // Seeded after the bean is made and directly before the switch, so that entering the herd
        // uses the chosen draw and nothing done while making the bean can take it.
        for (uint64_t seed = 1;; ++seed)
        {
            KestRandom::Seed(seed);
            if ((KestRandom::Next() & 1) == b.odd)
            {
                KestRandom::Seed(seed);
                break;
            }
        }
        bean->SwitchBehaviourNow(HuntKind::Stampede());
        ASSERT_EQ(*Current(bean)->GetType(), *RunnerBeanStampede::StaticType());
        EXPECT_EQ(Current(bean)->GetDirection(), b.direction) << b.owner << " " << b.odd;
        bean->SetSpawnPoint(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Runner bean
// ---------------------------------------------------------------------------

TEST_F(DabbetPlantTest, ARunnerBeanFacingSidewaysPausesWhenTheCrosshairIsLeftOfAndBelowItsReach)
{
    // The first and the third and fourth rows put the reach between 74 and 76 in x and between 34
    // and 36 in y. The second row is far away yet pauses, so these are one-sided limits and not a
    // distance. The last two rows show that a bean facing North or South East does not pause even
    // with the crosshair right on it.
    struct Case
    {
        int32_t direction;
        float dx;
        float dy;
        bool pauses;
    } cases[] = {
        {kCompassEast, 74.0f, 34.0f, true},   {kCompassWest, -300.0f, -200.0f, true},
        {kCompassEast, 76.0f, 0.0f, false},   {kCompassEast, 0.0f, 36.0f, false},
        {kCompassNorth, 0.0f, 0.0f, false},   {kCompassSouthEast, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        // A run longer than four seconds, the first pause possible after one to two seconds.
        RandSeedWhere([](float duration, float pause) { return duration > 0.5f && pause < 0.3f; });
        // Made straight after seeding, because entering Run takes the first fraction for its
        // duration and the second for the pause countdown. The assertions below check that the two
        // did go there.
        DabbetHunterGameCharacter* bean = MakeCreature(kRunnerBean, 500.0f, 150.0f);
        RunnerBeanRun* run = static_cast<RunnerBeanRun*>(Current(bean));
        ASSERT_EQ(*run->GetType(), *RunnerBeanRun::StaticType());
        ASSERT_GT(run->GetTimerDuration(), 4.0f);
        ASSERT_GT(run->GetPauseCountdown(), 1.0f);
        ASSERT_LT(run->GetPauseCountdown(), 1.9f);
        // Set after the bean was made, since the direction taken on entry is not controlled here.
        run->SetDirection(c.direction, false, false, false);
        ASSERT_EQ(run->GetDirection(), c.direction);
        SetCrosshairNear(bean, c.dx, c.dy);
        // The countdown was asserted to lie between 1 and 1.9 s, so one second is too early and
        // two seconds are enough. The run lasts more than four, so it cannot end in between.
        Step(bean, 1.0f);
        EXPECT_EQ(Key(bean), "Run") << "not before the countdown";
        // The bean has moved during the first step, so the crosshair is placed again to keep the
        // offset exact at the moment of the decision.
        SetCrosshairNear(bean, c.dx, c.dy);
        Step(bean, 1.0f);
        EXPECT_EQ(Key(bean) == "Pause", c.pauses) << c.direction << " " << c.dx << " " << c.dy;
    }
}

TEST_F(DabbetPlantTest, ARunnerBeanGoesBackToTheKindItPausedOutOf)
{
    const char* kinds[] = {"Run", "RunPanic"};
    for (const char* kind : kinds)
    {
        DabbetHunterGameCharacter* bean = MakeCreature(kRunnerBean, 500.0f, 150.0f);
        bean->SwitchBehaviourNow(TypeName(kind));
        ASSERT_EQ(Key(bean), kind);
        bean->SwitchBehaviourNow(HuntKind::Pause());
        DabbetBehaviourBase* pause = Current(bean);
        ASSERT_EQ(*pause->GetType(), *RunnerBeanPause::StaticType());
        EXPECT_GE(pause->GetTimerDuration(), 0.45f);
        EXPECT_LT(pause->GetTimerDuration(), 0.7f);
        EXPECT_NEAR(bean->GetCharacterVelocity().x, 0.0f, 1e-4f);
        // 0.4 s is less than the shortest pause of 0.45, and 0.7 s in total is beyond the longest,
        // so both checks hold whatever was drawn.
        Step(bean, 0.4f);
        EXPECT_EQ(Key(bean), "Pause");
        Step(bean, 0.3f);
        EXPECT_EQ(Key(bean), kind);
    }

    // Out of time at the end of its cycle a bean runs on or turns, after one unused draw.
    struct Next
    {
        uint32_t secondParity;
        bool turns;
    } next[] = {{1, false}, {0, true}};
    for (const Next& n : next)
    {
        DabbetHunterGameCharacter* bean = MakeCreature(kRunnerBean, 500.0f, 150.0f);
        RunnerBeanRun* run = static_cast<RunnerBeanRun*>(Current(bean));
        const int32_t before = run->GetDirection();
        for (uint64_t seed = 1;; ++seed)
        {
            KestRandom::Seed(seed);
            // Skips the draw that the bean takes and ignores, so that the parity tested next
            // belongs to the number that decides.
            KestRandom::Next();
            if ((KestRandom::Next() & 1) == n.secondParity)
            {
                KestRandom::Seed(seed);
                break;
            }
        }
        run->ChooseNextAction();
        bean->ApplyPendingBehaviour();
        EXPECT_EQ(Current(bean), run);
        EXPECT_EQ(run->GetDirection() != before, n.turns) << n.secondParity;
    }

    // A panicking bean runs at its run speed for a second and a half, the way it faced.
    DabbetHunterGameCharacter* bean = MakeCreature(kRunnerBean, 500.0f, 150.0f);
    // North is set before the panic because the panic takes over the facing; East could not be
    // told from the fallback for a creature without a direction.
    ASSERT_TRUE(Current(bean)->SetDirection(kCompassNorth, false, false, false));
    bean->SwitchBehaviourNow(HuntKind::RunPanic());
    RunnerBeanRunPanic* panic = static_cast<RunnerBeanRunPanic*>(Current(bean));
    ASSERT_EQ(*panic->GetType(), *RunnerBeanRunPanic::StaticType());
    EXPECT_EQ(panic->GetDirection(), kCompassNorth);
    EXPECT_FLOAT_EQ(panic->GetTimerDuration(), 1.5f);
    EXPECT_FLOAT_EQ(panic->GetSpeeds().y, 100.0f);
    // Its next action is running again, never a rest.
    KestRandom::Seed(7);
    panic->ChooseNextAction();
    // As with the carrot, the chosen kind takes effect only when the pending behaviour is applied.
    bean->ApplyPendingBehaviour();
    EXPECT_EQ(Key(bean), "Run");
}

// ---------------------------------------------------------------------------
// Egg plant
// ---------------------------------------------------------------------------

TEST_F(DabbetPlantTest, AnEggPlantOnScreenTurnsAwayFromTheCrosshairAndPanicsAtMostOncePerCooldown)
{
    DabbetHunterGameCharacter* plant = MakeCreature(kEggPlant, 500.0f, 150.0f);
    EggPlantRun* run = static_cast<EggPlantRun*>(Current(plant));
    ASSERT_EQ(*run->GetType(), *EggPlantRun::StaticType());
    // Hiding needs at least three seconds on screen. The panic tested here comes after little more
    // than one, so hiding cannot get in first.
    EXPECT_GE(run->GetHideThreshold(), 3.0f);
    EXPECT_LT(run->GetHideThreshold(), 6.0f);
    // The timer is so long that the run cannot end by it during this test; what happens on screen
    // has to end it.
    EXPECT_GE(run->GetTimerDuration(), 99.0f);
    // Facing North makes the later West a real turn and not a direction it already had.
    ASSERT_TRUE(run->SetDirection(kCompassNorth, false, false, false));

    SetCrosshairNear(plant, 100.0f, 0.0f);  // to its right
    for (int i = 0; i < 4; ++i)
        Step(plant, 0.25f);
    // Four steps of 0.25 add up to exactly 1. The plant still runs at that point, so the time has
    // to go beyond a second, which the fifth step does.
    EXPECT_FLOAT_EQ(run->GetOnScreenTime(), 1.0f);
    EXPECT_EQ(Key(plant), "Run");
    Step(plant, 0.25f);
    ASSERT_EQ(Key(plant), "RunPanic");
    EggPlantRunPanic* panic = static_cast<EggPlantRunPanic*>(Current(plant));
    // The crosshair is to the right, so away from it means West.
    EXPECT_EQ(panic->GetDirection(), kCompassWest);
    EXPECT_FLOAT_EQ(panic->GetSpeeds().x, 100.0f);

    // In the panic: another second on screen, a turn, then none until the cooldown is over.
    SetCrosshairNear(plant, 100.0f, 0.0f);
    // Stops at the step in which the cooldown starts, so that its full length can be read. Eleven
    // steps make 1.1 s, just over the second on screen that the turn needs.
    for (int i = 0; i < 11 && panic->GetTurnCooldown() <= 0.0f; ++i)
        Step(plant, 0.1f);
    const float cooldown = panic->GetTurnCooldown();
    EXPECT_GE(cooldown, 0.5f);
    EXPECT_LE(cooldown, 1.7f);
    // The turn was away from a crosshair on the right and the plant already faced West, so the
    // direction is unchanged and only the cooldown shows that it took place.
    EXPECT_EQ(panic->GetDirection(), kCompassWest);
    SetCrosshairNear(plant, -100.0f, 0.0f);  // now to its left
    float waited = 0.0f;
    // The crosshair is on the other side now, so a turn to East is due but has to wait. Two
    // seconds are longer than the longest cooldown of 1.7, and the limit ends the loop if no turn
    // comes.
    while (panic->GetDirection() == kCompassWest && waited < 2.0f)
    {
        SetCrosshairNear(plant, -100.0f, 0.0f);
        Step(plant, 0.05f);
        waited += 0.05f;
    }
    EXPECT_EQ(panic->GetDirection(), kCompassEast);
    // The turn can happen only at the end of a step, so it may come up to one step of 0.05 s late;
    // the remaining 0.001 is for rounding.
    EXPECT_NEAR(waited, cooldown, 0.051f);
    // The turn takes place within the same panic; it is not entered again.
    EXPECT_EQ(Current(plant), panic);
}

TEST_F(DabbetPlantTest, APanickingEggPlantCalmsDownOffScreenAndRunsAwayFromTheCrosshair)
{
    DabbetHunterGameCharacter* plant = MakeCreature(kEggPlant, 500.0f, 150.0f);
    plant->SwitchBehaviourNow(HuntKind::RunPanic());
    ASSERT_EQ(Key(plant), "RunPanic");
    // The view now covers x 3000 to 3960, far from the plant near 500. Moving the view instead of
    // the plant leaves its position and the level's ends out of the matter.
    m_Game.LookAt(3000.0f);
    Step(plant, 1.0f);
    EXPECT_FLOAT_EQ(static_cast<EggPlantRun*>(Current(plant))->GetOffScreenTime(), 1.0f);
    EXPECT_EQ(Key(plant), "RunPanic");
    SetCrosshair(Vector2(-2000.0f, 150.0f));  // left of it on screen
    // One second off screen was not enough and a second and a half is, so the plant calms down
    // somewhere between the two.
    Step(plant, 0.5f);
    ASSERT_EQ(Key(plant), "Run");
    // Out of a panic it runs away from the crosshair.
    EXPECT_EQ(Current(plant)->GetDirection(), kCompassEast);
}

TEST_F(DabbetPlantTest, AnEggPlantHidesAfterItsTimeOnScreenAndPeeksOutWhenTheCrosshairHasLeft)
{
    DabbetHunterGameCharacter* plant = MakeCreature(kEggPlant, 500.0f, 150.0f);
    // It turns away and panics after a second on screen; each kind counts three to six
    // seconds on screen from its entry before it hides.
    SetCrosshair(Vector2(470.0f, 310.0f));
    float onScreen = 0.0f;
    // A little over a second of running and less than six seconds of panic stay well below the
    // limit of ten, which only stops a plant that never hides.
    while (Key(plant) != "Hide" && onScreen < 10.0f)
    {
        Step(plant, 0.1f);
        onScreen += 0.1f;
        // The panic counts from its own entry, so the time spent running before it cannot bring
        // the hiding forward to less than three seconds.
        EXPECT_TRUE(Key(plant) != "Hide" || plant->GetOnScreenTime() >= 3.0f) << plant->GetOnScreenTime();
    }
    ASSERT_EQ(Key(plant), "Hide");
    // About a second of running before the panic, with a few steps of slack, plus the longest
    // threshold of six.
    EXPECT_LE(plant->GetOnScreenTime(), 1.2f + 6.0f);

    EggPlantHide* hide = static_cast<EggPlantHide*>(Current(plant));
    EXPECT_GE(hide->GetTimerDuration(), 3.0f);
    EXPECT_LT(hide->GetTimerDuration(), 4.0f);
    EXPECT_FALSE(hide->CanSwitchTo(HuntKind::RunPanic().id));
    KestSpriteHandle* body = hide->GetBodySprite();
    ASSERT_NE(body, nullptr);
    body->SetAnimationStatus(1);
    EXPECT_FALSE(hide->RefusesHits());
    // Four seconds outlast any timer below four, so only the unfinished animation can hold the
    // plant here.
    Step(plant, 4.0f);
    EXPECT_EQ(Key(plant), "Hide") << "not while the hiding animation plays";
    body->SetAnimationStatus(0);
    EXPECT_TRUE(hide->RefusesHits());
    // 30 and 30 make a distance of 42.4. The timer and the animation are both over, so the near
    // crosshair is the only thing left that keeps it hidden.
    SetCrosshairNear(plant, 30.0f, 30.0f);
    Step(plant, 0.1f);
    EXPECT_EQ(Key(plant), "Hide") << "not with the crosshair near";
    SetCrosshairNear(plant, 80.0f, 0.0f);
    Step(plant, 0.1f);
    ASSERT_EQ(Key(plant), "Peek");

    // The same pattern as the carrot coming out of the ground: status 1 holds the plant in this
    // kind and status 2 lets it go on.
    Current(plant)->GetBodySprite()->SetAnimationStatus(1);
    Step(plant, 0.1f);
    EXPECT_EQ(Key(plant), "Peek");
    Current(plant)->GetBodySprite()->SetAnimationStatus(2);
    Step(plant, 0.1f);
    EXPECT_EQ(Key(plant), "Look");
}

TEST_F(DabbetPlantTest, ALookingEggPlantShowsItsLastFrameThenHidesFromANearCrosshairOrRuns)
{
    // The two offsets lie on either side of the distance that counts as near, and the crosshair is
    // the only difference between the cases.
    struct Case
    {
        float dx;
        const char* key;
    } cases[] = {{70.0f, "Hide"}, {80.0f, "Run"}};
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* plant = MakeCreature(kEggPlant, 500.0f, 150.0f);
        plant->SwitchBehaviourNow(HuntKind::Look());
        EggPlantLook* look = static_cast<EggPlantLook*>(Current(plant));
        ASSERT_EQ(*look->GetType(), *EggPlantLook::StaticType());
        KestSpriteHandle* body = look->GetBodySprite();
        ASSERT_NE(body, nullptr);
        // On entry the animation is not running and rests on its first frame. The behaviour itself
        // changes the frame later, when its first timer is over.
        EXPECT_EQ(body->GetAnimationStatus(), 0);
        EXPECT_EQ(body->GetCurrentFrame(), 0);
        const float first = look->GetTimerDuration();
        EXPECT_GE(first, 0.35f);
        EXPECT_LT(first, 0.5f);
        KestSheetLayout layout;
        // Six frames, numbered from 0, make 5 the last one, which the check below expects to be
        // shown.
        layout.frameCount = 6;
        KestStrongRef<KestTestSpriteSheet> sheet = KestMakeSheet(layout);
        sheet->Bind(body, "test");

        SetCrosshairNear(plant, c.dx, 0.0f);
        // 0.3 s is below the shortest timer of 0.35, and the next step brings the total to 0.55,
        // beyond the longest.
        Step(plant, 0.3f);
        EXPECT_FALSE(look->HasLookedRound());
        Step(plant, 0.25f);
        EXPECT_TRUE(look->HasLookedRound());
        EXPECT_EQ(body->GetCurrentFrame(), 5);
        // The timer starts afresh for the second half of the look, with nothing used up yet. It is
        // compared with the current duration and not with the first one.
        EXPECT_FLOAT_EQ(look->GetTimeLeft(), look->GetTimerDuration());
        Step(plant, 0.5f);
        EXPECT_EQ(Key(plant), c.key) << c.dx;
    }
}

// ---------------------------------------------------------------------------
// Directions that are none of the eight
// ---------------------------------------------------------------------------

TEST_F(DabbetPlantTest, ClassesTakingTheOwnersDirectionFaceEastWhenItHasNone)
{
    // No spawn point is set in these cases, so East is the last resort in each of them. The kinds
    // that choose a direction of their own, such as Run and Stampede, are not listed.
    struct Case
    {
        const Keys* keys;
        const char* kind;
    } cases[] = {
        {&kCarrot, "PreJump"},  {&kCarrot, "Jump"},     {&kCarrot, "Fall"},      {&kCarrot, "Plant"},
        {&kRunnerBean, "RunPanic"}, {&kRunnerBean, "Pause"}, {&kEggPlant, "RunPanic"}, {&kEggPlant, "Peek"},
        {&kEggPlant, "Hide"},   {&kEggPlant, "Look"},
    };
    for (const Case& c : cases)
    {
        DabbetHunterGameCharacter* creature = MakeCreature(*c.keys, 500.0f, 150.0f);
        // Entered as a spawn behaviour the creature has no direction yet.
        creature->SetDirection(kCompassInvalid);
        // MakeCreature has already given the creature a direction by entering its first kind,
        // which is why it was cleared just before this second entry.
        creature->SwitchBehaviourNow(TypeName(c.kind));
        ASSERT_EQ(Key(creature), c.kind);
        EXPECT_EQ(Current(creature)->GetDirection(), kCompassEast) << c.kind;
        // The fallback also has to reach the character, so that the next kind it enters finds a
        // usable direction.
        EXPECT_EQ(creature->GetDirection(), kCompassEast) << c.kind;
    }
}

TEST_F(DabbetPlantTest, ACreatureBroughtUpStillFromItsSpawnPointFacesTheSpawnPointsSide)
{
    // An egg plant peeks out of the ground where its spawn point stands: it has no direction
    // of its own yet and faces the side its spawn point gives, without a complaint.
    KestStrongRef<DabbetHunterSpawnPoint> spawn(new DabbetHunterSpawnPoint());
    spawn->m_bManaged = spawn->m_bHeapOwned = true;
    // The first row has the compass direction and the spawn direction disagree, and the compass
    // direction wins. The other two have no compass direction, so the sign decides.
    struct Case
    {
        int32_t pointed;
        float spawnDirection;
        int32_t direction;
    } cases[] = {{kCompassWest, 1.0f, kCompassWest},
                 {kCompassInvalid, -1.0f, kCompassWest},
                 {kCompassInvalid, 1.0f, kCompassEast}};
    const char* kinds[] = {"Peek", "Hide", "Look"};
    for (const char* kind : kinds)
        for (const Case& c : cases)
        {
            // A new log for each case, opened before the creature is made, so that a complaint is
            // counted only against the case that caused it.
            KestTestLog log;
            DabbetHunterGameCharacter* creature = MakeCreature(kEggPlant, 500.0f, 150.0f);
            spawn->m_CompassDirection = c.pointed;
            spawn->m_SpawnDirection = c.spawnDirection;
            creature->SetSpawnPoint(spawn.Get());
            creature->SetDirection(kCompassInvalid);
            creature->SwitchBehaviourNow(TypeName(kind));
            ASSERT_EQ(Key(creature), kind);
            EXPECT_EQ(creature->GetDirection(), c.direction) << kind << " " << c.pointed;
            // The right direction alone would not be enough: the plant has to ask its spawn point
            // before the missing direction is reported as an invalid one.
            EXPECT_FALSE(log.Contains("none of the eight")) << kind << " " << c.pointed;
            creature->SetSpawnPoint(nullptr);
        }
}

} // namespace
