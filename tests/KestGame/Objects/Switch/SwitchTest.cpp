// The floor switch: its sensor (the sprite's frame or the dimensions), who presses it, the
// release rules (at once, stay down, timed), and the state machine of its sprite and sound.

#include "KestGame/Objects/Switch/Switch.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"
#include "Support/KestSpriteTestSupport.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

namespace
{
typedef std::vector<std::pair<std::string, std::string>> Properties;

class Counter : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        static const TypeName on("TriggerOn");
        (*message == on.id ? m_On : m_Off) += 1;
        return 1;
    }
    void Clear() { m_On = m_Off = 0; }
    int m_On = 0;
    int m_Off = 0;
};

class SwitchTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        m_Player = MakeCharacter(true);
        m_Player->SetGrounded(true);
        m_Enemy = MakeCharacter(false);
        m_Crate = &m_CrateObject;
    }
    void BeforeTearDown() override
    {
        m_Sheets.clear();
        LevelObjectFixture::BeforeTearDown();
    }

    Switch* MakeSwitch(const Properties& properties)
    {
        Switch* plate = Make<Switch>(100.0f, 40.0f, 60, 10, properties);
        EXPECT_NE(plate, nullptr);
        plate->AddTriggerListener(&m_Counter);
        plate->OnLevelEnter(m_World.get(), nullptr);
        return plate;
    }

    /// A scene graph 'main' > 'swit' (a sprite of the frame count on 50 x 20 frames) and
    /// 'pres'; the switch binds it and builds its sensor again.
    KestSpriteHandle* GiveSprite(Switch* plate, int frames)
    {
        KestSceneNode* root = new KestSceneNode();
        root->m_bManaged = root->m_bHeapOwned = true;
        plate->SetSceneGraphRoot(root);
        KestSceneNode* main = AddTestNode(root, "main");
        KestSpriteHandle* sprite = AddTestNode<KestSpriteHandle>(main, "swit");
        KestSheetLayout layout;
        layout.frameCount = frames;
        layout.frameWidth = 50.0f;
        layout.frameHeight = 20.0f;
        layout.textureWidth = 50 * frames;
        layout.textureHeight = 20;
        m_Sheets.push_back(KestMakeSheet(layout));
        m_Sheets.back()->Bind(sprite, "test");
        plate->BindSceneGraph();
        static const TypeId refresh('r', 'e', 'f', 'r');
        static const TypeId kiio('k', 'i', 'i', 'o');
        plate->HandleMessage(&kiio, &refresh);
        plate->OnLevelEnter(m_World.get(), nullptr);
        return sprite;
    }

    RecordingCharacter* m_Player = nullptr;
    RecordingCharacter* m_Enemy = nullptr;
    GameObject m_CrateObject;  // category GameObjectHandle
    GameObject* m_Crate = nullptr;
    Counter m_Counter;
    std::vector<KestStrongRef<KestTestSpriteSheet>> m_Sheets;
};

TEST_F(SwitchTest, SensorIsFortyPercentOfTheFrameWidthAndItsFullHeight)
{
    Switch* plate = MakeSwitch({});
    KestPhysicsFixture* sensor = Sensor(plate);
    ASSERT_NE(sensor, nullptr);
    EXPECT_FLOAT_EQ(sensor->AsBoxFixture()->m_Width, 24.0f);  // 40 % of DimensionsW 60
    EXPECT_FLOAT_EQ(sensor->AsBoxFixture()->m_Height, 10.0f);
    EXPECT_EQ(sensor->GetFixture()->GetFilterData().maskBits, 1057);
    EXPECT_EQ(sensor->GetFixture()->GetFilterData().categoryBits, 1);
    float x, y, z;
    plate->GetPosition(x, y, z);
    EXPECT_EQ(z, 47.0f);

    GiveSprite(plate, 2);
    sensor = Sensor(plate);
    ASSERT_NE(sensor, nullptr);
    EXPECT_FLOAT_EQ(sensor->AsBoxFixture()->m_Width, 20.0f);
    EXPECT_FLOAT_EQ(sensor->AsBoxFixture()->m_Height, 20.0f);
}

TEST_F(SwitchTest, ObjectsAndAGroundedPlayerPressIt)
{
    Switch* plate = MakeSwitch({{"RemainTriggeredOnceWeighted", "false"}});
    GameObject vehicle;
    vehicle.SetCategoryBits(kCategoryVehicle);
    struct Case
    {
        GameObject* other;
        bool grounded;
        bool presses;
    };
    const Case cases[] = {{nullptr, true, false}, {m_Enemy, true, false}, {m_Player, false, false},
                          {m_Player, true, true},  {m_Crate, true, true},  {&vehicle, true, true}};
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        m_Player->SetGrounded(c.grounded);
        plate->OnEndContact(m_Crate, nullptr, nullptr, nullptr);
        plate->OnBeginContact(c.other, nullptr, nullptr, nullptr);
        EXPECT_EQ(plate->IsTriggered() != 0, c.presses);
    }
    plate->OnEndContact(nullptr, nullptr, nullptr, nullptr);  // no other object: ignored
    EXPECT_TRUE(plate->IsTriggered());
}

TEST_F(SwitchTest, ReleaseRules)
{
    // Defaults: once down it stays down and triggered...
    Switch* plate = MakeSwitch({});
    plate->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
    Step(0.1f);
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchGoingDown);
    plate->OnEndContact(m_Crate, nullptr, nullptr, nullptr);
    EXPECT_TRUE(plate->IsTriggered());
    EXPECT_EQ(m_Counter.m_Off, 0);
    // ...but an object that leaves before the next step releases it at once.
    Switch* quick = MakeSwitch({});
    quick->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
    quick->OnEndContact(m_Crate, nullptr, nullptr, nullptr);
    EXPECT_FALSE(quick->IsTriggered());

    // Not weighted, no time: off at once, on again.
    m_Counter.Clear();
    Switch* plain = MakeSwitch({{"RemainTriggeredOnceWeighted", "false"}});
    plain->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    Step(0.1f);
    plain->OnEndContact(m_Player, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Counter.m_Off, 1);
    plain->OnIntersection(m_Player, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_Counter.m_On, 2);
}

TEST_F(SwitchTest, TimedReleaseRestartsOnEveryEndOfContact)
{
    for (bool weighted : {false, true})
    {
        SCOPED_TRACE(weighted);
        m_Counter.Clear();
        Switch* plate =
            MakeSwitch({{"RemainTriggeredOnceWeighted", weighted ? "true" : "false"}, {"RemainTriggeredTime", "3"}});
        plate->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
        Step(0.1f);
        plate->OnEndContact(m_Crate, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(plate->GetReleaseCountdown(), 3.0f);
        Step(2.0f);
        plate->OnEndContact(m_Crate, nullptr, nullptr, nullptr);  // restarts the countdown
        Step(2.0f);
        EXPECT_TRUE(plate->IsTriggered());
        Step(1.1f);
        EXPECT_FALSE(plate->IsTriggered());
        EXPECT_EQ(m_Counter.m_Off, 1);
        Step(0.1f);
        if (weighted)
        {
            // The sprite stays down and the switch cannot be pressed again.
            EXPECT_NE(plate->GetSwitchState(), Switch::kSwitchUp);
            plate->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
            EXPECT_FALSE(plate->IsTriggered());
        }
        plate->SetOnLevelEnterEnable(false);
        plate->Pause();
    }
}

TEST_F(SwitchTest, SpriteGoesDownAndUpWithTheSound)
{
    Switch* plate = MakeSwitch({{"RemainTriggeredOnceWeighted", "false"}});
    KestSpriteHandle* sprite = GiveSprite(plate, 4);
    ASSERT_EQ(plate->GetSwitchSprite(), sprite);
    plate->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
    plate->UpdateSwitchState();
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchGoingDown);
    EXPECT_EQ(sprite->GetPlaybackMode(), kSpriteForwardOnce);
    EXPECT_EQ(sprite->GetAnimationStatus(), 1);
    EXPECT_EQ(plate->GetPressSoundCount(), 1);
    plate->UpdateSwitchState();
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchGoingDown);  // still animating
    sprite->SetAnimationStatus(0);
    plate->UpdateSwitchState();
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchDown);

    plate->OnEndContact(m_Crate, nullptr, nullptr, nullptr);
    plate->UpdateSwitchState();
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchGoingUp);
    EXPECT_EQ(sprite->GetPlaybackMode(), kSpriteBackwardOnce);
    EXPECT_EQ(plate->GetPressSoundCount(), 2);
    sprite->SetAnimationStatus(0);
    plate->UpdateSwitchState();
    EXPECT_EQ(plate->GetSwitchState(), Switch::kSwitchUp);

    // A one-frame sheet pauses the sprite and is down on the next step.
    Switch* single = MakeSwitch({});
    KestSpriteHandle* still = GiveSprite(single, 1);
    single->OnIntersection(m_Crate, nullptr, nullptr, nullptr);
    single->UpdateSwitchState();
    EXPECT_EQ(still->GetState(), kSceneNodePaused);
    single->UpdateSwitchState();
    EXPECT_EQ(single->GetSwitchState(), Switch::kSwitchDown);
}
}  // namespace
