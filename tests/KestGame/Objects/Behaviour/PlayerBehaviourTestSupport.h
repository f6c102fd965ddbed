#pragma once
// A player character with the real behaviours on a stepped Box2D floor: a game whose
// control method and runner mode the test sets, a test joystick, a gesture handler whose
// swipe the test sets, a touch and an accelerometer the services report, and a stand-in
// treasure chest ('tche').

#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Behaviour/AirBehaviours.h"
#include "KestGame/Objects/Behaviour/FallBehaviours.h"
#include "KestGame/Objects/Behaviour/FlyingBehaviours.h"
#include "KestGame/Objects/Behaviour/GroundBehaviours.h"
#include "KestGame/Objects/Behaviour/PlayerBehaviour.h"
#include "KestGame/Objects/Behaviour/EventBehaviours.h"
#include "KestGame/Objects/Behaviour/WallBehaviours.h"
#include "KestGame/Objects/Behaviour/WaterBehaviours.h"
#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"
#include "KestGame/Objects/Input/GestureHandler.h"
#include "KestGame/Objects/Input/VirtualControlSystem.h"

#include "KestEngine/Base/Misc/KestTimer.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// A game whose control method and runner mode the test sets.
class PlayerTestGame : public cGameBase
{
public:
    void Use(int method) { m_ControlMethod = method; }
    int IsPlayingRunnerLevel() override { return m_bRunner ? 1 : 0; }

    bool m_bRunner = false;
};

/// A joystick whose buttons and axes the test sets; a press lasts one frame, a hold until
/// released.
class TestJoystick : public VirtualJoystickDevice
{
public:
    int IsButtonPressed(int index, int mode) override
    {
        if (index < 0 || index >= 10)
            return 0;
        return (mode == 1 ? m_Pressed[index] : m_Held[index]) ? 1 : 0;
    }
    float GetAxis(int index) override { return index >= 0 && index < 2 ? m_Axes[index] : 0.0f; }

    void Press(int button)
    {
        m_Pressed[button] = true;
        m_Held[button] = true;
    }
    void Release(int button) { m_Held[button] = false; }
    void EndFrame()
    {
        for (bool& pressed : m_Pressed)
            pressed = false;
    }
    void SetStick(float x, float y)
    {
        m_Axes[0] = x;
        m_Axes[1] = y;
    }

    bool m_Pressed[10] = {};
    bool m_Held[10] = {};
    float m_Axes[2] = {0.0f, 0.0f};
};

/// A treasure chest stand-in: a game object of type 'tche'.
class TestTreasureChest : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'c', 'h', 'e')

    /// A heap chest the returned reference owns.
    static KestStrongRef<TestTreasureChest> Make()
    {
        TestTreasureChest* chest = new TestTreasureChest();
        chest->m_bManaged = true;
        chest->m_bHeapOwned = true;
        return KestStrongRef<TestTreasureChest>(chest);
    }
};

/// The character services with the player's controls and the chest under the test's control.
class PlayerTestServices : public CharacterTestServices
{
public:
    VirtualJoystickDevice* GetPlayerJoystick(GameCharacter*) override { return m_pJoystick; }
    GestureHandler* GetGestureHandler(GameCharacter*) override { return &m_Gestures; }
    int ReadPlayerTouch(Vector2* point) override
    {
        *point = m_Touch;
        return m_bTouchDown ? 1 : 0;
    }
    Vector3 GetAccelerometer() override { return m_Accelerometer; }
    int GetHudStickAxes(float* x, float* y) override
    {
        *x = m_HudStick.x;
        *y = m_HudStick.y;
        return 1;
    }
    int IsCurrentLevelInRunnerSet() override { return m_bRunnerLevel ? 1 : 0; }
    int IsTreasureChestOpen(KestNode*) override { return m_bChestOpen ? 1 : 0; }
    void OpenTreasureChest(KestNode*) override { ++m_ChestOpened; }
    void SetTreasureChestState(KestNode*, int state) override
    {
        m_ChestStates.push_back(state);
    }

    TestJoystick m_Joystick;
    VirtualJoystickDevice* m_pJoystick = &m_Joystick;
    GestureHandler m_Gestures;
    Vector2 m_Touch;
    bool m_bTouchDown = false;
    Vector3 m_Accelerometer = Vector3(0.0f, 0.0f, 0.0f);
    Vector2 m_HudStick;
    bool m_bRunnerLevel = false;
    bool m_bChestOpen = false;
    int m_ChestOpened = 0;
    std::vector<int> m_ChestStates;
};

/// Every player behaviour class by its key ("AirSpecial" is the air dash unless told; an empty
/// class leaves the key out).
inline void AddPlayerBehaviours(CharacterDefinition* definition, const char* airSpecialClass = "behaviourAirDash")
{
    static const char* const kRows[][2] = {
        {"ReSpawn", "behaviourReSpawn"},
        {"Run", "behaviourRunning"},
        {"Walk", "behaviourWalk"},
        {"RunKnife", "behaviourRunKnife"},
        {"CrouchDown", "behaviourCrouchDown"},
        {"CrouchUp", "behaviourCrouchUp"},
        {"CrouchIdle", "behaviourCrouchIdle"},
        {"CrouchWalk", "behaviourCrouchWalk"},
        {"Slide", "behaviourSlide"},
        {"GroundRoll", "behaviourGroundRoll"},
        {"WallFlip", "behaviourWallFlip"},
        {"WallGrab", "behaviourWallGrab"},
        {"WallSlideDown", "behaviourWallSlideDown"},
        {"WallScurry", "behaviourWallScurry"},
        {"Jump", "behaviourJumping"},
        {"JumpStanding", "behaviourJumpStanding"},
        {"DoubleJump", "behaviourDoubleJump"},
        {"AirSideKick", "behaviourAirSideKick"},
        {"MechHover", "behaviourMechHover"},
        {"JetPackHover", "behaviourJetPackHover"},
        {"JetPack", "behaviourJetPack"},
        {"HeliFly", "behaviourHeliFly"},
        {"HUIFly", "behaviourHUIFly"},
        {"HUIIdle", "behaviourHUIIdle"},
        {"DownwardSlam", "behaviourDownwardSlam"},
        {"SuperDownwardSlam", "behaviourSuperDownwardSlam"},
        {"PropelBackwards", "behaviourPropelBackwards"},
        {"Fall", "behaviourFall"},
        {"TakeHit", "behaviourTakeHit"},
        {"Death", "behaviourGenericDeath"},
        {"Idle", "behaviourIdle"},
        {"IdleNoInput", "behaviourIdleNoInput"},
        {"NoInteraction", "behaviourNoInteraction"},
        {"TreasureChestJumpIn", "behaviourTreasureChestJumpIn"},
        {"TreasureChestExit", "behaviourTreasureChestExit"},
        {"Drown", "behaviourDrowning"},
        {"LevelExit", "behaviourLevelExit"},
        {"SwimCalibrate", "behaviourSwimCalibrate"},
        {"Swim", "behaviourSwim"},
        {"SwimIdle", "behaviourSwimIdle"},
        {"UnderWaterTakeHit", "behaviourUnderWaterTakeHit"},
        {"UnderWaterDeath", "behaviourUnderWaterDeath"},
    };
    for (const auto& row : kRows)
        AddTestBehaviour(definition, row[0], row[1]);
    if (airSpecialClass && airSpecialClass[0])
        AddTestBehaviour(definition, "AirSpecial", airSpecialClass);
}

/// A 20 x 40 body box with three foot circles of radius 4 under it: the origin stands 24
/// above the feet, the solid bounds reach 20 below it.
inline std::string PlayerBody()
{
    return BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()) +
           CircleEntity("FootCircleLeft", 4.0f, -6.0f, -20.0f, CharacterFilter()) +
           CircleEntity("FootCircleCenter", 4.0f, 0.0f, -20.0f, CharacterFilter()) +
           CircleEntity("FootCircleRight", 4.0f, 6.0f, -20.0f, CharacterFilter());
}

/// A floor 4000 wide whose top is at y = 0, a player character with every behaviour (run
/// speed 300, sprint speed 450, walk speed 100), the game, settings, services and a timer.
class PlayerWorld
{
public:
    static const int kFloorTop = 0;

    explicit PlayerWorld(const char* airSpecialClass = "behaviourAirDash", const char* name = "Hero")
        : m_Scene(-850.0f)
    {
        static bool s_bRegistered = false;
        if (!s_bRegistered)
        {
            s_bRegistered = true;
            RegisterPlayerBehaviourTypes();
        }
        m_Services.m_World = m_Scene.m_Services.m_World;
        m_Services.m_Physics = m_Scene.m_Services.m_Physics;
        m_Services.m_WorldPhysics = m_Scene.m_Services.m_WorldPhysics;
        m_PreviousSettings = SetGameSettings(&m_Settings);
        m_Scene.MakeBlock(0.0f, -10.0f, 4000.0f, 20.0f);

        CharacterDefinition* definition = NewCharacterDefinition(PlayerBody());
        definition->m_RunSpeed = 300.0f;
        definition->m_RunSpeedVariationRange = 0.0f;
        definition->m_SprintSpeed = 450.0f;
        definition->m_WalkSpeed = 100.0f;
        definition->m_bCanSwitchDirection = true;
        definition->m_bRequiresDirectionalSensors = true;
        AddPlayerBehaviours(definition, airSpecialClass);
        m_Definition = definition;
        m_Character = m_Scene.MakeCharacter(definition, 0.0f, 24.0f, name, true);
        m_Scene.Activate(m_Character, 0.0f, 24.0f);
        m_Character->SetRunSpeed(300.0f);
        // Making the player applies the game's stored control method: the test's comes after.
        m_Game.Use(kControlJoystick);
        m_Character->BindTimer(&m_Timer);
        m_Timer.Update(1.0f / 60.0f);
    }
    ~PlayerWorld()
    {
        m_Character->BindTimer(nullptr);
        SetGameSettings(m_PreviousSettings);
    }

    /// Lets the character settle on the floor.
    void Settle(int frames = 20)
    {
        for (int i = 0; i < frames; ++i)
            m_Scene.Step();
    }

    /// Puts the character at (x, y) in the air (gravity on, not grounded).
    void PlaceInAir(float x, float y)
    {
        const float xy[2] = {x, y};
        m_Character->SetPosition2D(xy);
    }

    /// Requests the key with the velocity and applies it at once; the behaviour entered.
    behaviour* Enter(const char* key, const Vector2& velocity = Vector2(0.0f, 0.0f))
    {
        m_Character->RequestCharacterState(TypeName(key), velocity);
        return m_Character->ApplyPendingBehaviour();
    }

    template <class T>
    T* Current() const
    {
        behaviour* current = m_Character->GetCurrentBehaviour();
        return current && *current->GetType() == *T::StaticType() ? static_cast<T*>(current) : nullptr;
    }

    /// One frame: the timer, the character's update (behaviour and switch), the physics step.
    void Frame(float dt = 1.0f / 60.0f)
    {
        m_Timer.Update(dt);
        m_Character->Update(TestWorldToken());
        m_Scene.m_Physics.Step(dt);
        m_Services.m_Joystick.EndFrame();
    }
    /// Frames until the key is the current one (at most limit); the frames it took, or -1.
    int FramesUntil(const char* key, int limit, float dt = 1.0f / 60.0f)
    {
        for (int i = 1; i <= limit; ++i)
        {
            Frame(dt);
            if (CurrentKey() == key)
                return i;
        }
        return -1;
    }
    /// Only the behaviour's own step, its request left pending.
    void UpdateBehaviourOnly(float dt = 1.0f / 60.0f)
    {
        m_Timer.Update(dt);
        m_Character->GetCurrentBehaviour()->Update(TestWorldToken());
    }

    /// A hit pushing by direction (the character's own hit path): it requests "TakeHit", or
    /// "UnderWaterTakeHit" under water, and keeps the direction.
    void Hit(const Vector2& direction)
    {
        m_Definition->m_bTakeHitVelocityAllowed = true;
        m_Character->SetHealth(100);
        const Vector2 at(0.0f, 0.0f);
        m_Character->OnHit(nullptr, nullptr, "", &at, &direction, 0, 0);
    }

    /// Gives the behaviour of the key a scene graph whose 'main' > 'body' sprite its entries
    /// take as their body sprite (each entry copies the graph).
    void GiveBodySprite(const char* key)
    {
        float cost = 0.0f;
        BehaviourDefinition* entry = m_Definition->PickBehaviour(TypeName(key).id, &cost);
        ASSERT_NE(nullptr, entry) << key;
        KestSceneNode* main = new KestSceneNode();
        main->m_bManaged = true;
        main->m_bHeapOwned = true;
        main->SetName(TypeId("main"));
        main->SetParent(entry->GetSceneGraph());
        KestSpriteHandle* body = new KestSpriteHandle();
        body->m_bManaged = true;
        body->m_bHeapOwned = true;
        body->SetName(TypeId("body"));
        body->SetParent(main);
        entry->GetSceneGraph()->Play();
    }

    static std::string Key(const TypeName& key) { return GameCharacter::IsEmptyKey(key) ? "" : key.name.CStr(); }
    std::string CurrentKey() const { return Key(m_Character->GetCurrentKey()); }
    std::string PendingKey() const { return Key(m_Character->GetPendingKey()); }
    Vector2 Velocity() const { return m_Character->GetCharacterVelocity(); }
    b2Body* Body() const { return m_Character->GetBox2DBody(); }
    /// Sets the body's velocity outright.
    void SetBodyVelocity(const Vector2& v) { Body()->SetLinearVelocity(b2Vec2(v.x / 30.0f, v.y / 30.0f)); }

    KestTimer m_Timer;  // outlives the character bound to it
    CharacterWorldFixture m_Scene;
    PlayerTestServices m_Services;
    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
    PlayerTestGame m_Game;
    CharacterDefinition* m_Definition = nullptr;
    TestCharacter* m_Character = nullptr;
};

/// A test that makes a fresh world per case: only one game object answers GetGame at a time.
class PlayerBehaviourTest : public ::testing::Test
{
protected:
    /// A new world (the previous one goes first) with the character settled on the floor.
    PlayerWorld& NewWorld(const char* airSpecialClass = "behaviourAirDash", const char* name = "Hero")
    {
        m_World.reset();
        m_World.reset(new PlayerWorld(airSpecialClass, name));
        m_World->Settle();
        EXPECT_TRUE(m_World->m_Character->IsGrounded());
        return *m_World;
    }

    std::unique_ptr<PlayerWorld> m_World;
};
