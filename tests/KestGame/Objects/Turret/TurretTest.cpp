// Turrets: reading the definition and the mode names, tracking the player inside the tracking
// volume (turn speed, limits, firing range, the wait and the way back), the ping-pong sweep,
// and what keeps a turret from firing or turning.

#include "KestGame/Objects/Turret/Turret.h"

#include "KestEngine/Base/Graphics/KestSpriteSheet.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsWorld.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestSpriteTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
template <class T>
T* NewManaged()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

/// A turret definition: a small body with the tracking volume, and the "Params" attributes.
std::string TurretText(const std::string& params)
{
    return "<Definition><Physics><Body>"
           "<Entity Type='Box' Width='20' Height='20' Density='1'/>"
           "<Entity Type='Circle' Name='TrackingVolume' Radius='300' IsSensor='1'/>"
           "</Body></Physics><TurretInfo><Params " +
           params + "/></TurretInfo></Definition>";
}

class TurretTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        BuildTurretModeMap();
        KestSheetLayout layout;
        layout.frameCount = 1;
        layout.animated = false;
        m_Sheet = KestMakeSheet(layout);
        m_Services.reset(new TestGameObjectServices());
        m_Services->m_World = TestWorldToken();
        m_Services->UseEmptyLevel();
        m_Services->m_Physics = m_Physics.GetBox2DWorld();
        m_Player.Set(NewManaged<GameObject>());
        m_Player->SetCategoryBits(kCategoryCharacter);
        m_Player->SetPosition(100.0f, 0.0f);
        m_Services->m_Player = m_Player.Get();
    }
    void BeforeTearDown() override
    {
        for (KestStrongRef<Turret>& turret : m_Turrets)
            turret->LeaveFollower();
        m_Turrets.clear();
        m_Services.reset();
        m_Sheet.Reset();
    }

    /// A turret of the parameters at the origin with its barrel, refreshed, entered and playing.
    Turret* MakeTurret(const std::string& params)
    {
        Turret* turret = NewManaged<Turret>();
        m_Turrets.emplace_back(turret);
        KestStrongRef<TestDefinition<TurretInfo>> definition(NewManaged<TestDefinition<TurretInfo>>());
        definition->ReadXml(TurretText(params).c_str());
        definition->Bind(turret, "test");
        KestStrongRef<KestSceneNode> root(NewManaged<KestSceneNode>());
        KestSceneNode* base = AddTestNode(AddTestNode(root.Get(), "main"), "base");
        KestSpriteHandle* barrel = AddTestNode<KestSpriteHandle>(base, "turr");
        m_Sheet->Bind(barrel, "test");
        AddTestNode<KestSpriteHandle>(barrel, "mfla");
        turret->SetSceneGraphRoot(root.Get());
        root->SetParent(turret);
        turret->BindSceneGraph();
        turret->Refresh(m_Services->FindWorldState(), m_Services->GetCurrentLevel());
        turret->BindTimer(&m_Timer);
        turret->OnLevelEnter(m_Services->FindWorldState(), m_Services->GetCurrentLevel());
        return turret;
    }
    /// One step of dt; with inside, the player is inside the tracking volume this step.
    void Step(Turret* turret, float dt, bool inside)
    {
        if (inside)
            turret->OnIntersection(m_Player.Get(), turret->GetTrackingVolume(), nullptr, nullptr);
        m_Timer.Update(dt);
    }

    KestTimer m_Timer;
    PhysicsWorld m_Physics{0.0f, 0.0f};
    std::unique_ptr<TestGameObjectServices> m_Services;
    KestStrongRef<KestTestSpriteSheet> m_Sheet;
    KestStrongRef<GameObject> m_Player;
    std::vector<KestStrongRef<Turret>> m_Turrets;
};

}  // namespace

TEST_F(TurretTest, TheDefinitionReadsItsParamsAndModeNames)
{
    TurretInfo info;
    TiXmlDocument document;
    document.Parse(TurretText("Mode='PingPong' ReturnToInitialPostTracking='false' AngularChangeDegPerSec='45' "
                              "RotationClockMax='30' ReloadTime='1.5' FireAmount='3'><Projectile Path='P.xml'/></Params>"
                              "<Params Ignored='1'")
                       .c_str());
    ASSERT_EQ(1, info.Read(document.FirstChildElement("Definition")));
    EXPECT_EQ(kTurretModePingPong, info.m_Mode);
    EXPECT_FALSE(info.m_bReturnToInitialPostTracking);
    EXPECT_FLOAT_EQ(45.0f, info.m_AngularChangeDegPerSec);
    EXPECT_FLOAT_EQ(30.0f, info.m_RotationClockMax);
    EXPECT_FLOAT_EQ(180.0f, info.m_RotationAntiClockMax);
    EXPECT_FLOAT_EQ(1.5f, info.m_ReloadTime);
    EXPECT_EQ(3, info.m_FireAmount);
    EXPECT_EQ("P.xml", info.m_ProjectilePath);
    EXPECT_EQ(0, info.Read(nullptr));

    EXPECT_EQ(kTurretModeTrackPlayer, TurretModeFromName("TrackPlayer"));
    EXPECT_EQ(kTurretModeNone, TurretModeFromName("Orbit"));
    EXPECT_EQ(kTurretModeNone, TurretModeFromName("trackplayer"));
    EXPECT_EQ(kTurretModeNone, TurretModeFromName(nullptr));

    TurretInfo defaults;
    TiXmlDocument bare;
    bare.Parse("<Definition/>");
    EXPECT_EQ(1, defaults.Read(bare.FirstChildElement("Definition")));
    EXPECT_EQ(kTurretModeNone, defaults.m_Mode);
    EXPECT_FLOAT_EQ(2.5f, defaults.m_ReloadTime);
    EXPECT_FLOAT_EQ(360.0f, defaults.m_TurretAngularFiringRange);
}

TEST_F(TurretTest, ATrackingTurretFiresOnceAReloadCycleWhileThePlayerIsInside)
{
    Turret* turret = MakeTurret("Mode='TrackPlayer'");
    ASSERT_NE(nullptr, turret->GetTrackingVolume());
    ASSERT_NE(nullptr, turret->GetBarrel());
    EXPECT_EQ(kSceneNodePlaying, turret->GetState());
    EXPECT_EQ(1, turret->CanBeTargeted());
    for (int i = 0; i < 20; ++i)
        Step(turret, 0.5f, false);
    EXPECT_EQ(0, turret->GetShotCount());  // nobody inside: no firing
    EXPECT_EQ(Turret::kTrackingIdle, turret->GetTrackingState());

    // It has reloaded while waiting: the first shot goes at once, then one every 2.5 s.
    for (int i = 0; i < 12; ++i)
        Step(turret, 0.5f, true);
    EXPECT_EQ(3, turret->GetShotCount());

    // Another character is ignored.
    KestStrongRef<GameObject> stranger(NewManaged<GameObject>());
    stranger->SetCategoryBits(kCategoryCharacter);
    Turret* calm = MakeTurret("Mode='TrackPlayer'");
    for (int i = 0; i < 12; ++i)
    {
        calm->OnIntersection(stranger.Get(), calm->GetTrackingVolume(), nullptr, nullptr);
        m_Timer.Update(0.5f);
    }
    EXPECT_EQ(Turret::kTrackingIdle, calm->GetTrackingState());
    EXPECT_FLOAT_EQ(0.0f, calm->GetAimAngle());
    // Another fixture of the turret's own is not the tracking volume.
    calm->OnIntersection(m_Player.Get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(Turret::kTrackingIdle, calm->GetTrackingState());
}

TEST_F(TurretTest, TheAimTurnsAtItsSpeedWithinItsLimitsAndFiresWithinItsRange)
{
    // The player is at -90 degrees (to the right); the aim starts at 0 and turns 45 a step.
    Turret* turret = MakeTurret("Mode='TrackPlayer' TurretAngularFiringRange='10' ReloadTime='0.5'");
    Step(turret, 0.5f, true);
    EXPECT_NEAR(-45.0f, turret->GetAimAngle(), 1e-3f);
    EXPECT_FALSE(turret->IsInRange());  // measured before the turn: 90 degrees off
    Step(turret, 0.5f, true);
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 1e-3f);
    EXPECT_EQ(0, turret->GetShotCount());
    Step(turret, 0.5f, true);  // now 0 degrees off: in range and ready
    EXPECT_TRUE(turret->IsInRange());
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 1e-3f);  // stops exactly on the target
    EXPECT_EQ(1, turret->GetShotCount());

    // Limits of 45 hold, even for a player behind the turret.
    Turret* limited = MakeTurret("Mode='TrackPlayer' RotationClockMax='45' RotationAntiClockMax='45'");
    for (int i = 0; i < 6; ++i)
        Step(limited, 0.5f, true);
    EXPECT_NEAR(-45.0f, limited->GetAimAngle(), 1e-3f);
    m_Player->SetPosition(0.0f, -100.0f);  // straight behind
    for (int i = 0; i < 6; ++i)
    {
        Step(limited, 0.5f, true);
        EXPECT_GE(limited->GetAimAngle(), -45.0f - 1e-3f);
        EXPECT_LE(limited->GetAimAngle(), 45.0f + 1e-3f);
    }
}

TEST_F(TurretTest, ALostPlayerIsWaitedForThenTheAimReturns)
{
    Turret* turret = MakeTurret("Mode='TrackPlayer'");
    Turret* staying = MakeTurret("Mode='TrackPlayer' ReturnToInitialPostTracking='0'");
    for (int i = 0; i < 3; ++i)
    {
        Step(turret, 0.5f, true);
        Step(staying, 0.0f, true);
    }
    staying->OnIntersection(m_Player.Get(), staying->GetTrackingVolume(), nullptr, nullptr);
    for (int i = 0; i < 2; ++i)
        m_Timer.Update(0.5f);
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 1e-3f);
    turret->OnEndContact(m_Player.Get(), turret->GetTrackingVolume(), nullptr, nullptr);
    staying->OnEndContact(m_Player.Get(), staying->GetTrackingVolume(), nullptr, nullptr);
    EXPECT_EQ(Turret::kTrackingLost, turret->GetTrackingState());
    EXPECT_EQ(Turret::kTrackingIdle, staying->GetTrackingState());
    const float stayed = staying->GetAimAngle();

    for (int i = 0; i < 3; ++i)
        m_Timer.Update(0.5f);  // 1.5 s of the 2 s wait
    EXPECT_NEAR(-90.0f, turret->GetAimAngle(), 1e-3f);
    EXPECT_EQ(Turret::kTrackingReturning, turret->GetTrackingState());
    m_Timer.Update(0.5f);  // the wait is over: back at 90 degrees a second
    EXPECT_NEAR(-45.0f, turret->GetAimAngle(), 1e-3f);
    m_Timer.Update(0.5f);
    EXPECT_FLOAT_EQ(turret->GetInitialAngle(), turret->GetAimAngle());  // exactly back
    EXPECT_FLOAT_EQ(0.0f, turret->GetAimDirection().x);
    EXPECT_FLOAT_EQ(stayed, staying->GetAimAngle());
}

TEST_F(TurretTest, APingPongTurretSweepsAfterEachReloadAndFiresAtTheLimits)
{
    Turret* turret = MakeTurret("Mode='PingPong' RotationClockMax='45' RotationAntiClockMax='45' ReloadTime='1'");
    for (int i = 0; i < 4; ++i)
        Step(turret, 0.25f, false);
    EXPECT_FLOAT_EQ(0.0f, turret->GetAimAngle());  // holding while it reloads
    Step(turret, 0.25f, false);  // ready: the sweep runs, 22.5 a step
    EXPECT_NEAR(22.5f, turret->GetAimAngle(), 1e-3f);
    EXPECT_EQ(0, turret->GetShotCount());
    Step(turret, 0.25f, false);
    EXPECT_NEAR(45.0f, turret->GetAimAngle(), 1e-3f);
    Step(turret, 0.25f, false);  // past the limit: turns back and fires
    EXPECT_NEAR(45.0f, turret->GetAimAngle(), 1e-3f);
    EXPECT_EQ(1, turret->GetShotCount());
    for (int i = 0; i < 4; ++i)
        Step(turret, 0.25f, false);  // reloading again: no move
    EXPECT_NEAR(45.0f, turret->GetAimAngle(), 1e-3f);
    Step(turret, 0.25f, false);
    EXPECT_NEAR(22.5f, turret->GetAimAngle(), 1e-3f);

    // Limits 0: a shot at every readiness, without moving.
    Turret* fixed = MakeTurret("Mode='PingPong' RotationClockMax='0' RotationAntiClockMax='0' ReloadTime='1'");
    for (int i = 0; i < 10; ++i)
        Step(fixed, 0.5f, false);
    EXPECT_EQ(3, fixed->GetShotCount());
    EXPECT_FLOAT_EQ(0.0f, fixed->GetAimAngle());
}

TEST_F(TurretTest, TriggeredOrModelessTurretsDoNotFireOrTurn)
{
    Turret* triggered = MakeTurret("Mode='None' ReloadTime='0.5'");
    triggered->SetTriggered(1);
    Turret* none = MakeTurret("Mode='Orbit' ReloadTime='0.5'");
    for (int i = 0; i < 8; ++i)
    {
        Step(triggered, 0.5f, true);
        none->OnIntersection(m_Player.Get(), none->GetTrackingVolume(), nullptr, nullptr);
    }
    EXPECT_EQ(0, triggered->GetShotCount());
    EXPECT_FLOAT_EQ(0.0f, triggered->GetAimAngle());
    // An unknown mode is None: it fires at every readiness (each step here: the reload time is
    // the step) and never turns.
    EXPECT_EQ(8, none->GetShotCount());
    EXPECT_FLOAT_EQ(0.0f, none->GetAimAngle());
    EXPECT_EQ(Turret::kTrackingIdle, none->GetTrackingState());

    // Without World or level the fire step does nothing.
    m_Services->m_Level = nullptr;
    Turret* orphan = MakeTurret("Mode='None' ReloadTime='0.5'");
    for (int i = 0; i < 4; ++i)
        m_Timer.Update(0.5f);
    EXPECT_EQ(0, orphan->GetShotCount());
    m_Services->UseEmptyLevel();

    // A dead turret is no target.
    orphan->SetHealth(0);
    EXPECT_EQ(0, orphan->CanBeTargeted());
}
