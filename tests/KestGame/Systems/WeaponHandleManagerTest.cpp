// Weapon handle managers: the timed firing cycle (looping or not), nodes that do not fire,
// manual control, one node a step, an empty cycle, the weapon set-up and the catalogue; and
// the system objects made by type from the start-up registration.

#include "KestGame/Systems/WeaponHandleManager.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Systems/ExplosionSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/WeaponTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Writes weapon, projectile and manager definitions as XML text, binds handles to them, and judges
// the firing cycle by the shots a carrier object counts. Each handle goes through the same order:
// bind a definition, set up the weapon, play. After that the fixture's ticks advance the cycle.
// Weapons report back to their carrier, and the tests compare its count before and after each step
// to get a list of shot times. The later tests leave the timing aside and look at set-up failures,
// the loaded catalogue and objects created from the type registries.
const char kHandleManagerTag[] = "WeaponHandleManagerTest";

/// A carrier that counts the shots its weapons fired on their own.
class Carrier : public GameObject
{
public:
    void OnWeaponFired(GameObject* weapon) override
    {
        ++m_Shots;
        m_LastWeapon = weapon;
    }
    int m_Shots = 0;
    GameObject* m_LastWeapon = nullptr;
};

/// A manager definition: the attributes and the fire nodes (delay, can fire).
std::string ManagerText(const std::string& attributes, const std::vector<std::pair<float, bool>>& nodes,
                        bool withNodes = true)
{
    // The attributes are pasted into the opening tag after the weapon path, so callers pass whole
    // pairs such as LoopFireNodesEnabled='0', or an empty string to leave the defaults in force.
    std::string text = "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Gun.xml' " +
                       attributes + ">";
    // Without nodes the FireNodes element is left out altogether, which is a different input from
    // an element with no children.
    if (withNodes)
    {
        text += "<FireNodes>";
        for (const auto& node : nodes)
            text += "<Node FireDelay='" + std::to_string(node.first) + "' CanFire='" + (node.second ? "1" : "0") +
                    "'/>";
        text += "</FireNodes>";
    }
    return text + "</WeaponHandleManagerInfo></Definition>";
}

class WeaponHandleManagerTest : public SystemsFixture
{
protected:
    void AfterSetUp() override
    {
        SystemsFixture::AfterSetUp();
        // The gun has no delay of its own, so the measured times come from the manager's nodes.
        Write("Weapons/Gun.xml", "<Definition><WeaponInfo Name='Gun'/><FireParams FireDelay='0'/></Definition>");
        Write("Projectiles/Bullet.xml", "<Definition><ProjectileInfo Name='Bullet'/></Definition>");
        // Unlike the gun, this weapon launches a bullet, so the direction of a shot can be read
        // from the live projectile's rotation.
        Write("Weapons/Shooter.xml", "<Definition><WeaponInfo Name='Shooter'/><FireParams FireDelay='0'/>"
                                     "<Projectile Path='Projectiles/Bullet.xml' LaunchForce='100'/></Definition>");
    }
    void BeforeTearDown() override
    {
        // The handles are released before the base teardown runs, so that they do not outlive what
        // it takes down.
        m_Handles.clear();
        SystemsFixture::BeforeTearDown();
    }

    /// A handle bound to the definition text (refreshed: phase 2), carrying its weapon for the
    /// carrier, playing.
    WeaponHandleManagerHandle* MakeHandle(const std::string& text, GameObject* carrier,
                                          const Vector2& resting = Vector2(1.0f, 0.0f))
    {
        // The number of handles made so far names the file: Manager0.xml, then Manager1.xml. Two
        // handles in one test therefore never share or overwrite a definition.
        const std::string path = "Weapons/Manager" + std::to_string(m_Handles.size()) + ".xml";
        Write(path, text);
        WeaponHandleManagerHandle* handle = m_Services->NewWeaponHandleManager();
        // The list holds the strong reference; the pointer returned to the test is borrowed and
        // stays good until teardown clears the list.
        m_Handles.emplace_back(handle);
        // Binding has to come before the weapon set-up, which returns 0 on a handle without a
        // definition.
        EXPECT_EQ(1, m_Systems->m_WeaponHandleManagerManager.BindDefinition(kHandleManagerTag, path.c_str(), handle));
        EXPECT_EQ(WeaponHandleManagerHandle::kPhaseRestart, handle->GetPhase());
        EXPECT_EQ(1, handle->SetupWeapon(carrier, resting, nullptr, 3, true));
        handle->Play();
        return handle;
    }
    /// The times (multiples of dt) at which the carrier saw a shot, over the steps.
    std::vector<float> ShotTimes(Carrier* carrier, float dt, int steps)
    {
        // Times count from the start of this call, not of the test. A step adds at most one entry,
        // however many shots fell in it. The tests use steps such as 0.25, 0.5 and 1.0, which
        // floats hold exactly, so the lists can be compared for equality.
        std::vector<float> times;
        for (int i = 1; i <= steps; ++i)
        {
            const int before = carrier->m_Shots;
            Tick(dt);
            if (carrier->m_Shots != before)
                times.push_back(dt * float(i));
        }
        return times;
    }
    float FirstProjectileAngle()
    {
        auto& live = m_Systems->m_ProjectileManager.GetLiveObjects().GetObjects();
        // With no live projectile the result is an angle no test expects, so the comparison fails
        // instead of reading past the end. The value is only clear-cut while a single projectile
        // is alive.
        return live.empty() ? -999.0f : live.begin()->first->GetRotation();
    }

    std::vector<KestStrongRef<WeaponHandleManagerHandle>> m_Handles;
};

}  // namespace

TEST_F(WeaponHandleManagerTest, TheCycleFiresAtTheNodesDelaysAndLoops)
{
    KestStrongRef<Carrier> carrier(NewManaged<Carrier>());
    WeaponHandleManagerHandle* handle =
        MakeHandle(ManagerText("", {{0.5f, true}, {0.5f, true}, {1.0f, true}}), carrier.Get());
    ASSERT_NE(nullptr, handle->GetWeapon());
    EXPECT_EQ(carrier.Get(), handle->GetWeapon()->GetOwner());
    EXPECT_EQ(kSceneNodePlaying, handle->GetWeapon()->GetState());
    EXPECT_EQ(TypeId('w', 'h', 'm', 'h'), *handle->GetType());
    // Ten steps of 0.25 cover 2.5 seconds. The delays 0.5, 0.5 and 1.0 add up to shots at 0.5, 1.0
    // and 2.0, and the shot at 2.5 is the first node again after the wrap.
    EXPECT_EQ(std::vector<float>({0.5f, 1.0f, 2.0f, 2.5f}), ShotTimes(carrier.Get(), 0.25f, 10));
    EXPECT_EQ(handle->GetWeapon(), carrier->m_LastWeapon);

    // Not looping: after the last node the handle stops until it is reset.
    KestStrongRef<Carrier> once(NewManaged<Carrier>());
    WeaponHandleManagerHandle* single =
        MakeHandle(ManagerText("LoopFireNodesEnabled='0'", {{0.5f, true}, {0.5f, false}}), once.Get());
    EXPECT_EQ(0, single->IsCurrentNodeNonFiring());
    // Two steps stop exactly at 0.5, when the first node has just fired and the cycle has moved
    // on, so the next check sees the second node as current.
    EXPECT_EQ(std::vector<float>({0.5f}), ShotTimes(once.Get(), 0.25f, 2));
    EXPECT_EQ(1, single->IsCurrentNodeNonFiring());  // the second node does not fire
    // The second node runs out at 1.0 without a shot, and the rest of these two seconds passes
    // with the handle stopped.
    EXPECT_TRUE(ShotTimes(once.Get(), 0.25f, 8).empty());
    EXPECT_EQ(WeaponHandleManagerHandle::kPhaseStopped, single->GetPhase());
    // A reset is enough to start again, with no new call to Play: the first node fires 0.5 after
    // it.
    single->Reset();
    EXPECT_EQ(WeaponHandleManagerHandle::kPhaseRestart, single->GetPhase());
    EXPECT_EQ(std::vector<float>({0.5f}), ShotTimes(once.Get(), 0.25f, 4));
}

TEST_F(WeaponHandleManagerTest, OneNodeAStepAndAnEmptyCycleStaysSilent)
{
    KestStrongRef<Carrier> carrier(NewManaged<Carrier>());
    MakeHandle(ManagerText("", {{0.01f, true}, {0.01f, true}, {0.01f, true}}), carrier.Get());
    // A step of 1.0 is a hundred times a node's delay, yet the surplus time is not spent on
    // further nodes.
    EXPECT_EQ(std::vector<float>({1.0f, 2.0f, 3.0f}), ShotTimes(carrier.Get(), 1.0f, 3));

    KestStrongRef<Carrier> idle(NewManaged<Carrier>());
    WeaponHandleManagerHandle* empty = MakeHandle(ManagerText("", {}, false), idle.Get());
    // With no nodes, a bound handle counts as being on a non-firing node, whereas an unbound
    // handle answers 0 to the same question.
    EXPECT_EQ(1, empty->IsCurrentNodeNonFiring());
    EXPECT_TRUE(ShotTimes(idle.Get(), 0.5f, 20).empty());
    EXPECT_EQ(0, empty->GetNodeIndex());  // the index does not run away
}

TEST_F(WeaponHandleManagerTest, ManualControlFiresAlongTheAimOnlyWhenAsked)
{
    KestStrongRef<Carrier> carrier(NewManaged<Carrier>());
    // The node gives no CanFire, and the timed half of this test shows that such a node fires.
    const std::string text = "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Shooter.xml' "
                             "FiringIsManuallyControlled='1' LaunchFromRestingDirection='1'><FireNodes>"
                             "<Node FireDelay='0.25'/></FireNodes></WeaponHandleManagerInfo></Definition>";
    WeaponHandleManagerHandle* handle = MakeHandle(text, carrier.Get(), Vector2(1.0f, 0.0f));
    EXPECT_EQ(1, handle->IsFiringManuallyControlled());
    handle->FireManually();  // phase 2: not cycling yet
    EXPECT_TRUE(handle->IsManualFirePending());
    // Two seconds pass, far beyond the node's 0.25, and neither the timer nor the early request
    // produces a shot.
    EXPECT_TRUE(ShotTimes(carrier.Get(), 0.5f, 4).empty());
    EXPECT_EQ(WeaponHandleManagerHandle::kPhaseCycling, handle->GetPhase());
    handle->SetAimDirection(Vector2(0.0f, 1.0f));
    // Once the handle is cycling, the request is carried out within the call: the count rises
    // without a tick and nothing is left pending.
    handle->FireManually();
    EXPECT_FALSE(handle->IsManualFirePending());
    EXPECT_EQ(1, carrier->m_Shots);
    // The aim (0, 1) gives 90 degrees; the resting direction (1, 0) would give 0, although the
    // definition sets LaunchFromRestingDirection.
    EXPECT_NEAR(90.0f, FirstProjectileAngle(), 1e-3f);  // the aim, not the resting direction
    // A manual shot does not advance the cycle.
    EXPECT_EQ(0, handle->GetNodeIndex());

    // The timed cycle fires along the resting direction when told.
    m_Systems->m_ProjectileManager.ClearInstances();
    KestStrongRef<Carrier> timed(NewManaged<Carrier>());
    const std::string resting = "<Definition><WeaponHandleManagerInfo WeaponHandleDefinitionPath='Weapons/Shooter.xml' "
                                "LaunchFromRestingDirection='1'><FireNodes><Node FireDelay='0.25'/></FireNodes>"
                                "</WeaponHandleManagerInfo></Definition>";
    WeaponHandleManagerHandle* sweeper = MakeHandle(resting, timed.Get(), Vector2(-1.0f, 0.0f));
    sweeper->SetAimDirection(Vector2(0.0f, 1.0f));
    EXPECT_EQ(std::vector<float>({0.25f}), ShotTimes(timed.Get(), 0.25f, 1));
    // The direction (-1, 0) may come out as 180 or -180, so the sign is dropped. The aim would
    // have given 90.
    EXPECT_NEAR(180.0f, std::fabs(FirstProjectileAngle()), 1e-3f);
}

TEST_F(WeaponHandleManagerTest, SetUpNeedsADefinitionAndAWeaponClass)
{
    KestStrongRef<WeaponHandleManagerHandle> unbound(NewManaged<WeaponHandleManagerHandle>());
    EXPECT_EQ(0, unbound->SetupWeapon(nullptr, Vector2(1.0f, 0.0f), nullptr, 0, true));
    EXPECT_EQ(0, unbound->IsCurrentNodeNonFiring());
    const TypeId time('t', 'i', 'm', 'e');
    EXPECT_EQ(0, unbound->HandleMessage(&time, &time));

    Write("Weapons/Manager.xml", ManagerText("", {{0.5f, true}}));
    KestStrongRef<WeaponHandleManagerHandle> handle(m_Services->NewWeaponHandleManager());
    ASSERT_EQ(1, m_Systems->m_WeaponHandleManagerManager.BindDefinition(kHandleManagerTag, "Weapons/Manager.xml", handle.Get()));
    // This switch makes the services unable to supply a weapon, so set-up fails on a properly
    // bound handle and leaves it without one. The failure is not final: the same handle is set up
    // successfully below.
    m_Services->m_bWeaponClass = false;
    EXPECT_EQ(0, handle->SetupWeapon(nullptr, Vector2(1.0f, 0.0f), nullptr, 0, true));
    EXPECT_EQ(nullptr, handle->GetWeapon());
    m_Services->m_bWeaponClass = true;

    // The weapon goes under the parent with its graph at the depth.
    KestSceneNode parent;
    ASSERT_EQ(1, handle->SetupWeapon(nullptr, Vector2(0.0f, 1.0f), &parent, 7, false));
    EXPECT_EQ(&parent, handle->GetWeapon()->GetParent());
    EXPECT_FLOAT_EQ(1.0f, handle->GetRestingDirection().y);
    // The parent is a local declared after the handle, so it is destroyed first. Detaching the
    // weapon keeps it from pointing at a dead parent.
    handle->GetWeapon()->SetParent(nullptr);
}

TEST_F(WeaponHandleManagerTest, TheCatalogueReportsAMissingListAsTheWeaponList)
{
    // The log has to exist before the load in order to catch its message.
    KestTestLog log;
    Write("Weapons/WeaponManagers.xml", "<Other/>");
    EXPECT_FALSE(m_Systems->m_WeaponHandleManagerManager.LoadWeaponManagerList());
    EXPECT_TRUE(log.Contains("Could not find 'WeaponList' node in XML!"));

    Write("Weapons/Manager.xml", ManagerText("", {{0.5f, true}, {0.25f, false}}));
    // The same path is rewritten and loaded again, so a failed load must not block a later one.
    Write("Weapons/WeaponManagers.xml", "<WeaponManagerList><WeaponManagerDefinition Path='Weapons/Manager.xml'/>"
                                        "</WeaponManagerList>");
    EXPECT_TRUE(m_Systems->m_WeaponHandleManagerManager.LoadWeaponManagerList());
    ASSERT_EQ(1, m_Systems->m_WeaponHandleManagerManager.GetPrototypeCount());
    WeaponHandleManagerInfo* info = WeaponHandleManagerManager::GetDefinitionOf(
        static_cast<GameObject*>(m_Systems->m_WeaponHandleManagerManager.GetPrototypes().Begin().Get()));
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(2u, info->m_FireNodes.size());
    EXPECT_FLOAT_EQ(0.25f, info->m_FireNodes[1].m_FireDelay);
    EXPECT_FALSE(info->m_FireNodes[1].m_bCanFire);
    EXPECT_EQ("Weapons/Gun.xml", info->m_WeaponHandleDefinitionPath);
    // The definition sets no loop attribute, so looping is the default.
    EXPECT_TRUE(info->m_bLoopFireNodesEnabled);
}

TEST_F(WeaponHandleManagerTest, TheSystemObjectsAreMadeByTypeAndByDefinitionPath)
{
    // The registries are shared by the whole process, and an earlier test may already have filled
    // them.
    if (!AreGameTypesRegistered())
    {
        ASSERT_TRUE(RegisterGameTypes());
    }
    KestStrongRef<WeaponHandleManagerHandle> byFactory(
        NewWeaponHandleManagerOfType(TypeId('w', 'h', 'm', 'h')));
    EXPECT_NE(nullptr, byFactory.Get());
    for (const char* name : {"WeaponHandleManagerHandle", "ProjectileHandle", "ExplosionHandle"})
    {
        // This registry is keyed by the id derived from the class name, while the node registry
        // below uses the four-character type ids that the objects themselves report.
        KestStrongRef<GameObject> made(NodeTypeRegistry<GameObject>::Instance().Create(kHandleManagerTag, TypeName(name).id));
        ASSERT_NE(nullptr, made.Get()) << name;
        EXPECT_STREQ(name, made->GetTypeName());
    }
    for (TypeId id : {TypeId('w', 'h', 'm', 'h'), TypeId('p', 'r', 'o', 'j'), TypeId('e', 'x', 'p', 'l')})
    {
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(kHandleManagerTag, id));
        ASSERT_NE(nullptr, node.Get());
        EXPECT_EQ(id, *node->GetType());
    }

    // By definition path: the projectile and explosion bind through the game's systems.
    Write("Explosions/Puff.xml", "<Definition><ExplosionInfo/></Definition>");
    // No manager is named here: loading by path alone has to find the right system and leave the
    // definition's info on the handle.
    KestStrongRef<ProjectileHandle> projectile(NewManaged<ProjectileHandle>());
    EXPECT_EQ(1, projectile->Load("Projectiles/Bullet.xml"));
    ASSERT_NE(nullptr, projectile->GetProjectileInfo());
    EXPECT_EQ("Bullet", projectile->GetProjectileInfo()->m_Name);
    KestStrongRef<ExplosionHandle> explosion(NewManaged<ExplosionHandle>());
    EXPECT_EQ(1, explosion->Load("Explosions/Puff.xml"));
    EXPECT_NE(nullptr, explosion->GetExplosionInfo());
    KestStrongRef<WeaponHandle> weapon(NewManaged<WeaponHandle>());
    EXPECT_EQ(1, weapon->Load("Weapons/Gun.xml"));
    EXPECT_STREQ("Gun", weapon->GetWeaponName());
    projectile->LeaveFollower();
    explosion->LeaveFollower();
}
