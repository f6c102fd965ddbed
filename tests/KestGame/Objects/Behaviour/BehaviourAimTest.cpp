// The player's aiming: the aiming switch, the stick's direction, the auto-target choice between
// the live objects and the live characters, switching targets with the stick (once per
// deflection), dropping a target left of the owner, the choice of the aiming touch, tap
// detection and what a tap picks or aims at.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include "KestEngine/Base/Misc/KestTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

/// A behaviour with nothing of its own: the base aiming runs.
class behaviourAimProbe : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourAimProbe, "Idle")
    void OnEnter(const Vector2&, bool, bool, bool, bool, bool, bool) override {}
};

namespace
{

/// A pad whose buttons and stick the test sets.
class AimJoystick : public VirtualJoystickDevice
{
public:
    int IsButtonPressed(int index, int) override { return index >= 0 && index < 8 && m_Held[index] ? 1 : 0; }
    float GetAxis(int index) override { return index >= 0 && index < 2 ? m_Axes[index] : 0.0f; }

    bool m_Held[8] = {};
    float m_Axes[2] = {0.0f, 0.0f};
};

/// The aiming questions answered by the test: the switch, the control method, the pad, two
/// touches and the candidates the World's queries would give; the queries' arguments are kept.
class AimServices : public CharacterTestServices
{
public:
    int IsAimingSwitchOn() override { return m_bAiming ? 1 : 0; }
    int GetControlMethod() override { return m_Method; }
    VirtualJoystickDevice* GetPlayerJoystick(GameCharacter*) override { return &m_Joystick; }
    int ReadAimTouch(int index, Vector2* point) override
    {
        *point = m_Touch[index];
        return m_bTouchDown[index] ? 1 : 0;
    }
    GameObject* FindNearestLiveObject(const Vector2&, float squaredLimit) override
    {
        m_ObjectRadii.push_back(squaredLimit);
        return m_NearestObject;
    }
    GameObject* FindLiveObjectAbove(const Vector2&, int side, const std::vector<GameObject*>* exclusions) override
    {
        m_Side = side;
        m_ObjectExclusions = *exclusions;
        return m_ObjectAbove;
    }
    GameObject* FindLiveObjectAhead(const Vector2&, int, const Vector2&, const Vector2& direction, bool,
                                    const std::vector<GameObject*>* exclusions) override
    {
        m_AheadDirection = direction;
        m_ObjectExclusions = *exclusions;
        return m_ObjectAhead;
    }
    GameCharacter* FindNearestLiveCharacter(const Vector2&, float maxDistanceSq, GameCharacter*,
                                            const std::vector<GameCharacter*>& exclusions) override
    {
        m_CharacterRadii.push_back(maxDistanceSq);
        m_CharacterExclusions = exclusions;
        return maxDistanceSq == 90000.0f ? m_NearestCharacter : nullptr;
    }
    GameCharacter* FindLiveCharacterOverhead(GameCharacter*, const Vector2&,
                                             const std::vector<GameCharacter*>& exclusions) override
    {
        m_CharacterExclusions = exclusions;
        return m_CharacterOverhead;
    }
    GameCharacter* FindLiveCharacterAlong(GameCharacter*, const Vector2&, const Vector2&, bool,
                                          const std::vector<GameCharacter*>& exclusions) override
    {
        m_CharacterExclusions = exclusions;
        return m_CharacterAlong;
    }
    GameCharacter* FindLiveCharacter(const TypeName& name) override
    {
        return name.id == TypeName("HUI").id ? m_Hui : nullptr;
    }

    bool m_bAiming = true;
    int m_Method = kControlJoystick;
    AimJoystick m_Joystick;
    Vector2 m_Touch[2];
    bool m_bTouchDown[2] = {false, false};
    GameObject* m_NearestObject = nullptr;
    GameObject* m_ObjectAbove = nullptr;
    GameObject* m_ObjectAhead = nullptr;
    GameCharacter* m_NearestCharacter = nullptr;
    GameCharacter* m_CharacterOverhead = nullptr;
    GameCharacter* m_CharacterAlong = nullptr;
    GameCharacter* m_Hui = nullptr;
    int m_Side = -1;
    Vector2 m_AheadDirection;
    std::vector<GameObject*> m_ObjectExclusions;
    std::vector<GameCharacter*> m_CharacterExclusions;
    std::vector<float> m_ObjectRadii;
    std::vector<float> m_CharacterRadii;
};

class BehaviourAimTest : public ::testing::Test
{
protected:
    BehaviourAimTest()
    {
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourAimProbe>();
        }
        m_Services.m_World = m_Scene.m_Services.m_World;
        m_Services.m_Physics = m_Scene.m_Services.m_Physics;
        m_Services.m_WorldPhysics = m_Scene.m_Services.m_WorldPhysics;
        m_Player = MakeCharacter("Hero", 0.0f, 100.0f, true);
        m_Player->BindTimer(&m_Timer);
        m_Services.m_Hui = MakeCharacter("HUI", 50.0f, 300.0f, false);
    }
    ~BehaviourAimTest() override { m_Player->BindTimer(nullptr); }

    TestCharacter* MakeCharacter(const char* name, float x, float y, bool player)
    {
        CharacterDefinition* definition =
            NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
        AddTestBehaviour(definition, "Idle", "behaviourAimProbe");
        TestCharacter* character = m_Scene.MakeCharacter(definition, x, y, name, player);
        character->Respawn(x, y, 1, TypeName("Idle"), 0);
        const float xy[2] = {x, y};
        character->SetPosition2D(xy);
        return character;
    }
    GameObject* MakeObject(float x, float y) { return m_Scene.MakeBlock(x, y, 10.0f, 10.0f, "GameObjectHandle"); }

    behaviour* Behaviour() { return m_Player->GetCurrentBehaviour(); }
    /// One frame of dt, then the aim.
    bool Aim(float dt = 1.0f / 60.0f)
    {
        m_Timer.Update(dt);
        return Behaviour()->Aim(false);
    }
    void Stick(float x, float y, bool autoTarget)
    {
        m_Services.m_Joystick.m_Axes[0] = x;
        m_Services.m_Joystick.m_Axes[1] = y;
        m_Services.m_Joystick.m_Held[4] = autoTarget;
    }

    KestTimer m_Timer;  // outlives the characters bound to it
    CharacterWorldFixture m_Scene;
    AimServices m_Services;
    TestCharacter* m_Player = nullptr;
};

template <class T>
bool Contains(const std::vector<T*>& list, const void* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST_F(BehaviourAimTest, AimAnswersFalseAndChangesNothingWhileTheSwitchIsOff)
{
    m_Services.m_bAiming = false;
    Stick(0.0f, 1.0f, false);
    m_Player->SetFirstWeaponSlotAim(Vector2(0.0f, -1.0f), Vector2(0.0f, 0.0f));
    EXPECT_FALSE(Aim());
    EXPECT_FLOAT_EQ(-1.0f, m_Player->GetWeaponSlotAimDirection(0).y);
    m_Services.m_bAiming = true;
    EXPECT_TRUE(Aim());
    EXPECT_GT(m_Player->GetWeaponSlotAimDirection(0).y, 0.5f);
}

TEST_F(BehaviourAimTest, TheStickAimsInTheFacingDirectionAndAHorizontalStickStaysLevel)
{
    struct Case
    {
        int facing;
        float x, y;
        Vector2 aim;
    } cases[] = {
        {1, 1.0f, 0.0f, Vector2(1.0f, 0.0f)},
        {-1, -1.0f, 0.0f, Vector2(-1.0f, 0.0f)},
        {1, 0.0f, 0.0f, Vector2(1.0f, 0.0f)},
        {1, 0.0f, 1.0f, Vector2(0.70710677f, 0.70710677f)},
        {-1, 0.0f, -1.0f, Vector2(-0.70710677f, -0.70710677f)},
    };
    for (const Case& c : cases)
    {
        m_Player->SetFacing(c.facing);
        Stick(c.x, c.y, false);
        ASSERT_TRUE(Aim());
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_NEAR(c.aim.x, m_Player->GetWeaponSlotAimDirection(slot).x, 1e-3f) << c.x << "," << c.y;
            EXPECT_NEAR(c.aim.y, m_Player->GetWeaponSlotAimDirection(slot).y, 1e-3f) << c.x << "," << c.y;
        }
    }
}

TEST_F(BehaviourAimTest, AutoTargetTakesTheCandidateClosestToStraightUp)
{
    // From the player at (0, 100): the object at (100, 500) is 14 degrees off vertical, the
    // character at (300, 400) 45.
    GameObject* object = MakeObject(100.0f, 500.0f);
    TestCharacter* character = MakeCharacter("Poacher", 300.0f, 400.0f, false);
    m_Services.m_ObjectAbove = object;
    m_Services.m_CharacterOverhead = character;
    Stick(0.0f, 0.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(object, m_Player->GetTarget());
    EXPECT_EQ(0, m_Services.m_Side);
    // Neither the owner nor "HUI" may be picked.
    EXPECT_TRUE(Contains(m_Services.m_ObjectExclusions, m_Player));
    EXPECT_TRUE(Contains(m_Services.m_ObjectExclusions, m_Services.m_Hui));
    EXPECT_TRUE(Contains(m_Services.m_CharacterExclusions, m_Player));
    EXPECT_TRUE(Contains(m_Services.m_CharacterExclusions, m_Services.m_Hui));

    // The nearer to vertical wins whichever set it comes from.
    m_Player->SetTarget(nullptr);
    const float xy[2] = {20.0f, 600.0f};
    character->SetPosition2D(xy);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(character, m_Player->GetTarget());

    // Letting go of the button lets go of the target.
    Stick(0.0f, 0.0f, false);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nullptr, m_Player->GetTarget());
}

TEST_F(BehaviourAimTest, ATargetLeftOfTheOwnerIsDropped)
{
    TestCharacter* behind = MakeCharacter("Poacher", -200.0f, 400.0f, false);
    m_Services.m_CharacterOverhead = behind;
    Stick(0.0f, 0.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nullptr, m_Player->GetTarget());

    // A kept target that moves behind goes at once, with the stick as with touches.
    TestCharacter* ahead = MakeCharacter("Ranger", 200.0f, 400.0f, false);
    m_Services.m_CharacterOverhead = nullptr;
    m_Player->SetTarget(ahead);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(ahead, m_Player->GetTarget());
    const float xy[2] = {-10.0f, 400.0f};
    ahead->SetPosition2D(xy);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nullptr, m_Player->GetTarget());
}

TEST_F(BehaviourAimTest, TheStickSwitchesTargetOncePerDeflection)
{
    TestCharacter* current = MakeCharacter("Poacher", 200.0f, 300.0f, false);
    GameObject* nearObject = MakeObject(250.0f, 350.0f);              // 50 above
    TestCharacter* farCharacter = MakeCharacter("Ranger", 210.0f, 420.0f, false);  // 120 above
    m_Player->SetTarget(current);
    m_Services.m_ObjectAhead = nearObject;
    m_Services.m_CharacterAlong = farCharacter;

    Stick(0.0f, 1.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nearObject, m_Player->GetTarget());  // the smaller vertical distance
    EXPECT_FLOAT_EQ(1.0f, m_Services.m_AheadDirection.y);
    EXPECT_TRUE(Contains(m_Services.m_ObjectExclusions, current));
    EXPECT_TRUE(Contains(m_Services.m_CharacterExclusions, current));

    // Held up: no further switch until the stick comes back.
    m_Services.m_ObjectAhead = nullptr;
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nearObject, m_Player->GetTarget());
    Stick(0.0f, 0.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(nearObject, m_Player->GetTarget());
    Stick(0.0f, 1.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(farCharacter, m_Player->GetTarget());

    // Nothing further along the stick: the target stays.
    m_Services.m_CharacterAlong = nullptr;
    Stick(0.0f, 0.0f, true);
    ASSERT_TRUE(Aim());
    Stick(0.0f, -1.0f, true);
    ASSERT_TRUE(Aim());
    EXPECT_EQ(farCharacter, m_Player->GetTarget());
    EXPECT_FLOAT_EQ(-1.0f, m_Services.m_AheadDirection.y);
}

TEST_F(BehaviourAimTest, TheAimingTouchIsTheDownOneUnlessItSteersThePad)
{
    m_Services.m_Method = kControlVirtualPad;
    struct Case
    {
        bool down0, down1;
        Vector2 at0, at1;
        bool padButton;
        int32_t choice;
    } cases[] = {
        {false, true, Vector2(500.0f, 500.0f), Vector2(600.0f, 500.0f), false, 1},
        {false, false, Vector2(500.0f, 500.0f), Vector2(600.0f, 500.0f), false, 1},  // the previous choice
        {true, true, Vector2(500.0f, 500.0f), Vector2(600.0f, 500.0f), false, 0},
        {true, true, Vector2(50.0f, 80.0f), Vector2(600.0f, 500.0f), true, 1},  // touch 0 steers
        {true, true, Vector2(50.0f, 80.0f), Vector2(600.0f, 500.0f), false, 0},
        {true, true, Vector2(500.0f, 500.0f), Vector2(100.0f, 100.0f), true, 0},  // touch 1 steers
    };
    for (const Case& c : cases)
    {
        m_Services.m_bTouchDown[0] = c.down0;
        m_Services.m_bTouchDown[1] = c.down1;
        m_Services.m_Touch[0] = c.at0;
        m_Services.m_Touch[1] = c.at1;
        m_Services.m_Joystick.m_Held[0] = c.padButton;
        ASSERT_TRUE(Aim());
        EXPECT_EQ(c.choice, Behaviour()->GetAimTouch()) << c.down0 << c.down1 << c.padButton;
    }
}

TEST_F(BehaviourAimTest, ATouchHeldAQuarterSecondIsNoTap)
{
    m_Services.m_Method = kControlGesture;
    const Vector2 point(400.0f, 300.0f);
    m_Services.m_Touch[0] = point;
    struct Case
    {
        int frames;
        bool tap;
    } cases[] = {{3, false}, {2, false}, {1, true}};  // the tap last: its aim point stays set
    for (const Case& c : cases)
    {
        m_Player->SetTarget(nullptr);
        m_Player->SetFirstWeaponSlotAim(Vector2(1.0f, 0.0f), Vector2(0.0f, 0.0f));
        m_Player->SetTouchAimActive(false);
        m_Services.m_bTouchDown[0] = true;
        for (int i = 0; i < c.frames; ++i)
            ASSERT_TRUE(Aim(0.125f));  // 0.125 s a frame: 2 frames are 0.25 s exactly
        EXPECT_FLOAT_EQ(0.125f * float(c.frames), Behaviour()->GetAimTouchHoldTime());
        m_Services.m_bTouchDown[0] = false;
        ASSERT_TRUE(Aim(0.125f));
        EXPECT_FLOAT_EQ(0.0f, Behaviour()->GetAimTouchHoldTime());
        // A tap right of the aim origin with nothing near it aims both slots at the point and
        // hands it to the mesh container; a longer hold aims at nothing.
        EXPECT_EQ(c.tap, m_Player->GetWeaponSlotAimTarget(0).x == point.x) << c.frames;
        EXPECT_EQ(c.tap, m_Player->GetWeaponSlotAimTarget(1).x == point.x) << c.frames;
        EXPECT_EQ(c.tap, m_Player->IsTouchAimActive()) << c.frames;
        EXPECT_EQ(c.tap, m_Player->IsTouchAimPointSet() && m_Player->GetTouchAimPoint().x == point.x) << c.frames;
    }
}

TEST_F(BehaviourAimTest, ATapPicksTheNearerOfTheObjectAndTheCharacterNearIt)
{
    m_Services.m_Method = kControlGesture;
    const Vector2 point(400.0f, 300.0f);
    m_Services.m_Touch[0] = point;
    GameObject* object = MakeObject(450.0f, 300.0f);                 // 50 from the tap
    TestCharacter* character = MakeCharacter("Poacher", 400.0f, 380.0f, false);  // 80 from it
    m_Services.m_NearestObject = object;
    m_Services.m_NearestCharacter = character;
    auto Tap = [&]() {
        m_Services.m_bTouchDown[0] = true;
        Aim(0.05f);
        m_Services.m_bTouchDown[0] = false;
        Aim(0.05f);
    };
    Tap();
    EXPECT_EQ(object, m_Player->GetTarget());
    EXPECT_TRUE(m_Player->IsTouchAimActive());
    // Both slots aim at the target (it stands still: no lead), from the aim offset.
    EXPECT_NEAR(450.0f, m_Player->GetWeaponSlotAimTarget(0).x, 1e-3f);
    EXPECT_NEAR(450.0f, m_Player->GetWeaponSlotAimTarget(1).x, 1e-3f);
    // The searches: the hint within 280 of the owner, the tap's within 300.
    EXPECT_TRUE(std::find(m_Services.m_CharacterRadii.begin(), m_Services.m_CharacterRadii.end(), 78400.0f) !=
                m_Services.m_CharacterRadii.end());
    EXPECT_EQ(90000.0f, m_Services.m_ObjectRadii.back());

    m_Player->SetTarget(nullptr);
    const float xy[2] = {410.0f, 300.0f};
    character->SetPosition2D(xy);
    Tap();
    EXPECT_EQ(character, m_Player->GetTarget());

    // A tap that finds nothing keeps the target.
    m_Services.m_NearestObject = nullptr;
    m_Services.m_NearestCharacter = nullptr;
    Tap();
    EXPECT_EQ(character, m_Player->GetTarget());

    // Without a target, a tap left of the aim origin aims at nothing.
    m_Player->SetTarget(nullptr);
    m_Services.m_Touch[0] = Vector2(-300.0f, 300.0f);
    Tap();
    EXPECT_EQ(nullptr, m_Player->GetTarget());
    EXPECT_FALSE(m_Player->IsTouchAimActive());
}
