// The frame every game system shares: reading a list file into prototypes, the capped live
// set, the flush of finished objects and the clearing at level exit.

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Exercises the frame of the game systems through the projectile, weapon and particle managers,
// with a counting object in place of real ones. List files are turned into prototypes by a factory
// callback, while CreateLiveObject binds an object to a definition and puts it into a capped live
// set. FlushDead takes out the objects reported as finished, and ClearInstances empties the set
// whatever their state. The tests watch objects through weak references and a static instance
// count, so they can tell an object that merely left the set from one that was destroyed.
const char kGameSystemTag[] = "GameSystemTest";

/// A system object that counts its instances and carries its own finished flag.
class TestShot : public GameObject
{
public:
    TestShot() { ++s_Instances; }
    // The count falls only when an object is really destroyed, which lets the tests notice one
    // that is leaked or still held.
    ~TestShot() override { --s_Instances; }
    bool m_bFinished = false;
    static inline int s_Instances = 0;
};

// Matches the prototype factory's signature and ignores the context pointer. It hands back a bare
// new object and leaves any further set-up to the list that called it.
ResourceContainer* NewTestShot(void*)
{
    return new TestShot();
}

/// The projectile manager with the test objects' finished flag.
class TestProjectileManager : public ProjectileManager
{
protected:
    // The cast is unchecked, so a manager of this type may hold nothing but TestShot objects in
    // its live set.
    int IsLiveObjectFinished(GameObject* object) override { return static_cast<TestShot*>(object)->m_bFinished; }
};

class GameSystemTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        // The counter is static and outlives a test, so it starts from zero each time.
        TestShot::s_Instances = 0;
    }
    // Several tests switch loading off and do not switch it back. Doing it here also covers a test
    // that a fatal assertion ended early.
    void BeforeTearDown() override { GetResourceTracker()->SetLoadingEnabled(true); }

    /// The names of the prototypes' definitions, in list order.
    static std::vector<std::string> PrototypeNames(GameSystemList& list)
    {
        std::vector<std::string> names;
        // Held for the whole walk, so the list cannot change under the iterator.
        KestScopedLock lock(list.GetPrototypes().GetLock());
        for (RefList<ResourceContainer>::Iterator it = list.GetPrototypes().Begin(); !it.AtEnd(); it.Next())
            names.push_back(it.Get()->GetResource() ? it.Get()->GetResource()->GetName() : "<unbound>");
        return names;
    }
};

// The first Definition element opens the entries. Note stands before it and is passed over, while
// Other stands after it and counts despite its name. The comment and the bare text are not
// elements, so three entries remain, with Arrow.xml listed twice.
TEST_F(GameSystemTest, EntriesStartAtTheFirstEntryElementAndTakeEveryFollowingElement)
{
    Write("Projectiles/Projectiles.xml", "<ProjectileList>"
                                         "<Note Path=\"Projectiles/Skipped.xml\"/>"
                                         "<Definition Path=\"Projectiles/Arrow.xml\"/>"
                                         "<!-- a comment -->"
                                         "<Other Path=\"Projectiles/Bolt.xml\"/>"
                                         "text"
                                         "<Definition Path=\"Projectiles/Arrow.xml\"/>"
                                         "</ProjectileList>");
    TestProjectileManager projectiles;
    projectiles.SetPrototypeFactory(NewTestShot, nullptr);
    KestTestLog log;
    EXPECT_TRUE(projectiles.LoadProjectileList());
    EXPECT_EQ(PrototypeNames(projectiles),
              (std::vector<std::string>{"Projectiles/Arrow.xml", "Projectiles/Bolt.xml", "Projectiles/Arrow.xml"}));
    // Both prototypes of one path are listed; the path map keeps the later one.
    GameObject* later = nullptr;
    {
        KestScopedLock lock(projectiles.GetPrototypes().GetLock());
        RefList<ResourceContainer>::Iterator it = projectiles.GetPrototypes().Begin();
        it.Next();
        it.Next();
        later = static_cast<GameObject*>(it.Get());
    }
    // The doubled slash still finds the prototype, so the lookup does not depend on the exact
    // spelling of the path.
    EXPECT_EQ(projectiles.FindPrototype("Projectiles//Arrow.xml"), later);
    EXPECT_EQ(projectiles.FindPrototype("Projectiles/Skipped.xml"), nullptr);
    // One object per listed entry and none for Note.
    EXPECT_EQ(TestShot::s_Instances, 3);
    // Each prototype got 'refr' and holds the definition's defaults.
    EXPECT_NE(later->GetDefinition(), nullptr);
}

// Each step has its own block, and so its own log, which keeps a message from one step from
// satisfying the check of the next. A missing file and a wrong root element both answer false; a
// valid root without entries answers true.
TEST_F(GameSystemTest, ListFileFailuresAndEmptyLists)
{
    ProjectileManager projectiles;
    projectiles.SetPrototypeFactory(NewTestShot, nullptr);
    {
        KestTestLog log;
        EXPECT_FALSE(projectiles.LoadProjectileList());  // no file: at most the one missing-file line of the run
        for (const std::string& message : log.Messages())
            EXPECT_NE(std::string::npos, message.find("Missing game data file")) << message;
    }
    {
        Write("Projectiles/Projectiles.xml", "<Wrong/>");
        KestTestLog log;
        EXPECT_FALSE(projectiles.LoadProjectileList());
        EXPECT_TRUE(log.Contains("Could not find 'ProjectileList' node in XML!"));
    }
    {
        // Other would count only after a first Definition element, and there is none here.
        Write("Projectiles/Projectiles.xml", "<ProjectileList><Other Path=\"Projectiles/A.xml\"/></ProjectileList>");
        EXPECT_TRUE(projectiles.LoadProjectileList());  // no entry element: no prototypes, still true
        EXPECT_EQ(projectiles.GetPrototypeCount(), 0);
    }
    {
        // The weapon-handle-manager list names the weapon list when its element is missing.
        Write("Weapons/WeaponManagers.xml", "<WeaponList/>");
        WeaponHandleManagerManager managers;
        KestTestLog log;
        EXPECT_FALSE(managers.LoadWeaponManagerList());
        EXPECT_TRUE(log.Contains("Could not find 'WeaponList' node in XML!"));
    }
    EXPECT_EQ(TestShot::s_Instances, 0);
}

TEST_F(GameSystemTest, AnEntryThatCannotBindIsDeletedAndOneWithoutAPrototypeIsSkipped)
{
    Write("Projectiles/Projectiles.xml", "<ProjectileList><Definition Path=\"Projectiles/A.xml\"/>"
                                         "<Definition Path=\"Projectiles/B.xml\"/></ProjectileList>");
    ProjectileManager projectiles;
    // B has to be fetched while loading is still enabled. Its later bind is then served from the
    // cache, whereas A, which was never fetched, fails.
    ASSERT_NE(projectiles.GetResource(kGameSystemTag, "Projectiles/B.xml"), nullptr);
    GetResourceTracker()->SetLoadingEnabled(false);  // A cannot be bound, B is cached
    projectiles.SetPrototypeFactory(NewTestShot, nullptr);
    // One entry that fails to bind does not fail the list. The list file itself is still read with
    // loading switched off.
    EXPECT_TRUE(projectiles.LoadProjectileList());
    EXPECT_EQ(PrototypeNames(projectiles), (std::vector<std::string>{"Projectiles/B.xml"}));
    // The factory ran for A as well, so a count of 1 shows that A's object was deleted and not
    // just left out.
    EXPECT_EQ(TestShot::s_Instances, 1);

    ProjectileManager withoutFactory;
    EXPECT_TRUE(withoutFactory.LoadProjectileList());
    EXPECT_EQ(withoutFactory.GetPrototypeCount(), 0);
}

// The factory doubles as a probe: it is called once per entry in the middle of the read and
// records the loaded flag it sees there. The flag is 1 before the first load too, so it does not
// tell whether a list has ever been read.
TEST_F(GameSystemTest, TheWeaponListIsMarkedNotLoadedWhileItIsRead)
{
    Write("Weapons/Weapons.xml", "<WeaponList><WeaponDefinition Path=\"Weapons/Bow.xml\"/>"
                                 "<WeaponDefinition Path=\"Weapons/Axe.xml\"/></WeaponList>");
    WeaponManager weapons;
    EXPECT_EQ(weapons.IsLoaded(), 1);
    // Static so that the lambda can use it without a capture, which keeps the lambda convertible
    // to a plain function pointer. It is cleared because it would survive a repeated run of the
    // test.
    static std::vector<int> s_Seen;
    s_Seen.clear();
    weapons.SetPrototypeFactory(
        [](void* context) -> ResourceContainer* {
            s_Seen.push_back(static_cast<WeaponManager*>(context)->IsLoaded());
            return new TestShot();
        },
        &weapons);
    // The context must be passed as the same pointer type that the lambda casts back to, since
    // void* carries no type.
    EXPECT_TRUE(weapons.LoadWeaponList());
    EXPECT_EQ(s_Seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(weapons.IsLoaded(), 1);
    EXPECT_EQ(weapons.GetPrototypeCount(), 2);
}

TEST_F(GameSystemTest, TheLiveSetRefusesPastItsLimitUntilAFlushMakesRoom)
{
    TestProjectileManager projectiles;
    // Weak references leave the live set as the sole owner, so an entry reads null as soon as the
    // set lets its object go.
    std::vector<KestWeakRef<TestShot>> shots;
    for (size_t i = 0; i < ProjectileManager::kMaxLiveProjectiles; ++i)
    {
        shots.push_back(projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml"));
        ASSERT_TRUE(shots.back());
    }
    EXPECT_EQ(shots.front()->GetState(), 2);  // playing
    EXPECT_NE(shots.front()->GetDefinition(), nullptr);

    // Opened after the set is full, so it covers just the refused call, which must stay silent.
    KestTestLog log;
    EXPECT_FALSE(projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml"));  // the 1025th
    EXPECT_TRUE(log.Messages().empty());
    // The refused call left no object behind: the count is still that of the 1024 accepted ones.
    EXPECT_EQ(TestShot::s_Instances, 1024);

    EXPECT_EQ(projectiles.FlushDead(), 0);  // nothing finished: nothing goes
    shots[10]->m_bFinished = true;
    EXPECT_EQ(projectiles.FlushDead(), 1);
    EXPECT_FALSE(shots[10]);  // the caller's weak reference reads null
    // The flush brought the set down to 1023, so one more object fits.
    EXPECT_TRUE(projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml"));

    // None of the remaining objects is finished; clearing drops them all the same.
    projectiles.ClearInstances();
    EXPECT_EQ(projectiles.GetLiveObjects().GetCount(), 0u);
    EXPECT_FALSE(shots[0]);
    EXPECT_EQ(TestShot::s_Instances, 0);
}

TEST_F(GameSystemTest, AFinishedChildIsDetachedBeforeItIsDropped)
{
    TestProjectileManager projectiles;
    KestStrongRef<KestSceneNode> parent(new KestSceneNode());
    parent->m_bManaged = true;
    parent->m_bHeapOwned = true;
    KestWeakRef<TestShot> shot = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml");
    ASSERT_TRUE(shot);
    // The parent now holds the shot as well. Without the detach in the flush, that hold would keep
    // a finished object alive and in the scene.
    shot->SetParent(parent.Get());
    ASSERT_EQ(parent->GetChildCount(), 1);

    shot->m_bFinished = true;
    EXPECT_EQ(projectiles.FlushDead(), 1);
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_FALSE(shot);

    // The projectile clearing leaves children attached; the particle clearing detaches them.
    KestWeakRef<TestShot> kept = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml");
    kept->SetParent(parent.Get());
    projectiles.ClearInstances();
    EXPECT_EQ(parent->GetChildCount(), 1);
    EXPECT_TRUE(kept);  // the parent still holds it
    // Releases the last hold on the object and leaves the parent without children, so the particle
    // half starts from a count of 0.
    kept->SetParent(nullptr);

    ParticleManager particles;
    KestWeakRef<TestShot> spark = particles.CreateLiveObject<TestShot>(kGameSystemTag, "Particles/Spark.xml");
    spark->SetParent(parent.Get());
    particles.ClearInstances();
    EXPECT_EQ(parent->GetChildCount(), 0);
    EXPECT_FALSE(spark);
}

// A definition counts the objects bound to it, and that count follows the objects' lifetime and
// not their place in the live set. Of three arrows, a is destroyed, b stays live and c leaves the
// set but is held by keep, so the arrow's count goes from 3 to 2 and then to 1.
TEST_F(GameSystemTest, FlushedObjectsLeaveTheirDefinitionsLiveLists)
{
    TestProjectileManager projectiles;
    KestWeakRef<TestShot> a = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml");
    KestWeakRef<TestShot> b = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml");
    KestWeakRef<TestShot> c = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Arrow.xml");
    KestWeakRef<TestShot> bolt = projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Bolt.xml");
    // A borrowed pointer. It stays usable to the end because b is never finished and keeps the
    // definition in use.
    ProjectileResource* arrow = projectiles.Find("Projectiles/Arrow.xml");
    ASSERT_NE(arrow, nullptr);
    ASSERT_EQ(arrow->GetLiveObjectCount(), 3);

    KestStrongRef<TestShot> keep(c.Get());  // held elsewhere: it outlives the flush, still bound
    a->m_bFinished = true;
    c->m_bFinished = true;
    bolt->m_bFinished = true;
    // Counts objects taken out of the live set: a, c and the bolt, although c itself survives.
    EXPECT_EQ(projectiles.FlushDead(), 3);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_FALSE(bolt);
    EXPECT_EQ(keep->GetResource(), arrow);
    EXPECT_EQ(arrow->GetLiveObjectCount(), 2);
    // The bolt's definition went with its last object; the arrow's stays.
    EXPECT_EQ(projectiles.GetNumber(), 1);
    EXPECT_EQ(projectiles.GetTotalMemory(), 1580);
    keep.Reset();
    EXPECT_EQ(arrow->GetLiveObjectCount(), 1);
}

TEST_F(GameSystemTest, ALiveObjectThatCannotBeBoundIsDroppedAtOnce)
{
    TestProjectileManager projectiles;
    GetResourceTracker()->SetLoadingEnabled(false);
    int setUps = 0;
    KestWeakRef<TestShot> shot =
        projectiles.CreateLiveObject<TestShot>(kGameSystemTag, "Projectiles/Unknown.xml", [&](TestShot*) { ++setUps; });
    EXPECT_FALSE(shot);
    // The set-up callback is not run for an object whose bind failed, so callbacks can rely on a
    // bound definition.
    EXPECT_EQ(setUps, 0);
    EXPECT_EQ(projectiles.GetLiveObjects().GetCount(), 0u);
    EXPECT_EQ(TestShot::s_Instances, 0);
}

TEST_F(GameSystemTest, TheDefinitionViewReadsTheBoundRecordOrNull)
{
    ProjectileManager projectiles;
    KestStrongRef<GameObject> object(new TestShot());
    object->m_bManaged = true;
    object->m_bHeapOwned = true;
    // The view is given the address of the object's record pointer and not the record, so the same
    // view reads null now and the record once the object is bound.
    DefinitionView<ProjectileInfo> view(object->GetInfoAddress());
    EXPECT_EQ(view.Get(), nullptr);
    ASSERT_EQ(projectiles.BindDefinition(kGameSystemTag, "Projectiles/Arrow.xml", object.Get()), 1);
    ProjectileResource* resource = projectiles.Find("Projectiles/Arrow.xml");
    ASSERT_NE(resource, nullptr);
    // Compares addresses: the view leads to the resource's own record and not to a copy.
    EXPECT_EQ(view.Get(), &resource->GetInfo());
}
} // namespace
