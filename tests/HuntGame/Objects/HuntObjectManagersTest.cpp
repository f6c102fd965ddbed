// A hunt object type's manager at work, on the spawn points ('dhsp'): definitions read once
// per full path and shared, counted at the type's cost, let go with their last object; the
// manager's dump; the walks over every live spawn point under the manager's lock; the
// World's character preloading walking the hunt's spawn points; names and keys refused; two
// threads missing on one definition.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/HuntObjectInfo.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/LevelObjectTestWorld.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestResources.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char kManagersTag[] = "HuntObjectManagersTest";
const TypeId kSpawnPointType("dhsp");
typedef GameObjectResourceBase<DabbetHunterSpawnPointInfo> SpawnPointResource;

/// The hunt spawn point, as the hunt table registers it.
typedef DabbetHunterSpawnPoint HuntSpawnPoint;

/// The game object, a World and the services of the level-object tests, with the framework's
/// and the game layer's types registered, and the spawn points' manager.
class HuntSpawnPointManagerTest : public LevelObjectFixture
{
protected:
    void AfterSetUp() override
    {
        LevelObjectFixture::AfterSetUp();
        RegisterHuntGameTypes();
        // Hunt code finds the manager by the class name.
        IGameObjectResourceManager* manager = GetResourceManager(HuntSpawnPoint::GetStaticTypeName().id);
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(GetResourceManager(kSpawnPointType), manager);
        m_Manager = static_cast<KestResourceManager*>(manager);
        ASSERT_EQ(m_Manager->GetNumber(), 0);  // every test lets go of what it loaded
    }

    /// A spawn point bound to the named definition (held by the returned reference).
    KestStrongRef<HuntSpawnPoint> Bound(const char* name)
    {
        KestStrongRef<HuntSpawnPoint> point(New());
        EXPECT_EQ(m_Manager->CreateObject(kManagersTag, name, point.Get()), 1) << name;
        return point;
    }
    static HuntSpawnPoint* New()
    {
        HuntSpawnPoint* point = new HuntSpawnPoint();
        point->m_bManaged = true;
        point->m_bHeapOwned = true;
        return point;
    }
    /// The definition's resource, held so that it stays while nothing is bound to it.
    KestStrongRef<KestResourceBase> Held(const char* name)
    {
        KestStrongRef<KestResourceBase> resource;
        EXPECT_TRUE(m_Manager->AcquireResource(kManagersTag, name, 0, resource)) << name;
        return resource;
    }
    static int64_t Cost() { return int64_t(SpawnPointResource::GetLoadCost()); }

    KestResourceManager* m_Manager = nullptr;
};

/// The objects of a whole walk, in walk order.
std::vector<ResourceContainer*> Walk(IGameObjectResourceManager* manager)
{
    std::vector<ResourceContainer*> seen;
    ResourceAndHandleAccess access(manager);
    for (ResourceAndHandleAccess::Iterator it = access.Begin(); !it.IsEnd(); it = access.Next(it))
        seen.push_back(it.Get());
    return seen;
}

// ---------------------------------------------------------------------------
// Definitions: read once per full path, shared, counted, let go
// ---------------------------------------------------------------------------

TEST_F(HuntSpawnPointManagerTest, OnePathGivesOneSharedResourceUnderItsFirstName)
{
    WriteDefinition("Spawns/Meadow.xml", "DefaultHealth=\"40\"");
    KestStrongRef<HuntSpawnPoint> first = Bound("Spawns/Meadow.xml");
    KestStrongRef<HuntSpawnPoint> second = Bound("Spawns/Meadow.xml");
    KestStrongRef<HuntSpawnPoint> third = Bound("Spawns//./Meadow.xml");  // another name, one full path

    ASSERT_NE(first->GetResource(), nullptr);
    EXPECT_EQ(first->GetResource(), second->GetResource());
    EXPECT_EQ(first->GetResource(), third->GetResource());
    EXPECT_STREQ(first->GetResource()->GetName(), "Spawns/Meadow.xml");
    EXPECT_EQ(first->GetDefinition(), third->GetDefinition());
    EXPECT_EQ(first->GetDefinition()->m_DefaultHealth, 40);
    EXPECT_EQ(m_Manager->GetNumber(), 1);
    EXPECT_EQ(m_Manager->GetTotalMemory(), Cost());
    EXPECT_EQ(m_Manager->GetActiveMemory(), Cost());
}

TEST_F(HuntSpawnPointManagerTest, AMissingFileCostsInFullAndTheEmptyNameCostsNothing)
{
    KestStrongRef<HuntSpawnPoint> missing = Bound("Missing.xml");
    EXPECT_EQ(missing->GetDefinition()->m_DefaultHealth, 100);
    EXPECT_EQ(*missing->GetResource()->GetMemoryUsage(), uint64_t(Cost()));
    EXPECT_EQ(m_Manager->GetTotalMemory(), Cost());

    KestStrongRef<HuntSpawnPoint> unnamed = Bound("");
    KestMapVisitor usage;
    unnamed->GetResource()->VisitProperties(&usage);
    EXPECT_EQ(usage.m_Values["Memory Usage"], "0");
    EXPECT_EQ(m_Manager->GetNumber(), 2);
    EXPECT_EQ(m_Manager->GetTotalMemory(), Cost());
}

TEST_F(HuntSpawnPointManagerTest, WithLoadingOffOnlyLoadedPathsAreAnswered)
{
    KestStrongRef<HuntSpawnPoint> held = Bound("Held.xml");
    ScopedLoadingEnabled off(false);
    KestStrongRef<HuntSpawnPoint> again = Bound("Held.xml");
    EXPECT_EQ(again->GetResource(), held->GetResource());

    KestStrongRef<HuntSpawnPoint> fresh(New());
    EXPECT_EQ(m_Manager->CreateObject(kManagersTag, "New.xml", fresh.Get()), 0);
    EXPECT_EQ(fresh->GetResource(), nullptr);
    // The game's creation by type gives nothing: the object it made is let go.
    EXPECT_FALSE(m_World->GetGameObjectSystem().CreateObjectFromDefinition(kManagersTag, "New.xml", kSpawnPointType));
    EXPECT_EQ(m_Manager->GetNumber(), 1);
}

TEST_F(HuntSpawnPointManagerTest, StoppingTheLastObjectLetsTheDefinitionGoAndTheNextRequestRereads)
{
    WriteDefinition("Meadow.xml", "DefaultScore=\"7\"");
    KestStrongRef<HuntSpawnPoint> first = Bound("Meadow.xml");
    KestStrongRef<HuntSpawnPoint> second = Bound("Meadow.xml");
    first->Stop();
    EXPECT_EQ(m_Manager->GetNumber(), 1);
    second->Stop();
    EXPECT_EQ(m_Manager->GetNumber(), 0);
    EXPECT_EQ(m_Manager->GetTotalMemory(), 0);
    EXPECT_EQ(m_Manager->GetActiveMemory(), 0);

    WriteDefinition("Meadow.xml", "DefaultScore=\"9\"");
    KestStrongRef<HuntSpawnPoint> later = Bound("Meadow.xml");
    EXPECT_EQ(later->GetDefinition()->m_DefaultScore, 9);
    EXPECT_EQ(m_Manager->GetTotalMemory(), Cost());
}

TEST_F(HuntSpawnPointManagerTest, TheDumpShowsTheCountersThenEveryDefinitionByItsNamesTail)
{
    const std::string longName = std::string(26, 'm') + ".xml";  // 30 characters
    KestStrongRef<HuntSpawnPoint> first = Bound(longName.c_str());
    KestStrongRef<HuntSpawnPoint> second = Bound("Short.xml");

    KestMapVisitor manager;
    m_Manager->VisitProperties(&manager);
    EXPECT_EQ(manager.m_Order,
              (std::vector<std::string>{"Total Memory", "Active Memory", "Max Memory", "Number", "Load time"}));
    EXPECT_EQ(manager.m_Values["Total Memory"], std::to_string(2 * Cost()));
    EXPECT_EQ(manager.m_Values["Active Memory"], std::to_string(2 * Cost()));
    EXPECT_EQ(manager.m_Values["Max Memory"], "1073741824");
    EXPECT_EQ(manager.m_Values["Number"], "2");
    ASSERT_EQ(manager.m_Children, (std::vector<std::string>{"Resources"}));

    KestMapVisitor list;
    manager.m_ChildNodes[0]->VisitProperties(&list);
    const std::string cost = std::to_string(Cost());
    EXPECT_EQ(list.m_Children, (std::vector<std::string>{"Short.xml : " + cost, longName.substr(5) + " : " + cost}));
    KestMapVisitor resource;
    list.m_ChildNodes[1]->VisitProperties(&resource);
    EXPECT_EQ(resource.m_Values["Memory Usage"], cost);
}

// ---------------------------------------------------------------------------
// Walks over every live spawn point
// ---------------------------------------------------------------------------

TEST_F(HuntSpawnPointManagerTest, AWalkYieldsEveryLiveObjectByDefinitionKeyThenBindOrder)
{
    // Loaded out of key order: C (one object), B (none), A (two).
    KestStrongRef<HuntSpawnPoint> c1 = Bound("C.xml");
    KestStrongRef<KestResourceBase> b = Held("B.xml");
    KestStrongRef<HuntSpawnPoint> a1 = Bound("A.xml");
    KestStrongRef<HuntSpawnPoint> a2 = Bound("A.xml");

    IGameObjectResourceManager* manager = GetResourceManager(TypeName("DabbetHunterSpawnPoint").id);
    EXPECT_EQ(Walk(manager), (std::vector<ResourceContainer*>{a1.Get(), a2.Get(), c1.Get()}));
    ResourceAndHandleAccess access(manager);
    EXPECT_EQ(access.Count(), 3);
}

TEST_F(HuntSpawnPointManagerTest, NextPassesOverDefinitionsWithoutLiveObjects)
{
    KestStrongRef<HuntSpawnPoint> a1 = Bound("A.xml");
    KestStrongRef<KestResourceBase> b = Held("B.xml");
    KestStrongRef<KestResourceBase> c = Held("C.xml");
    KestStrongRef<HuntSpawnPoint> d1 = Bound("D.xml");
    KestStrongRef<HuntSpawnPoint> d2 = Bound("D.xml");

    ResourceAndHandleAccess access(m_Manager);
    ResourceAndHandleAccess::Iterator it = access.Begin();
    ASSERT_EQ(it.Get(), a1.Get());
    it = access.Next(it);
    EXPECT_EQ(it.Get(), d1.Get());
    it = access.Next(it);
    EXPECT_EQ(it.Get(), d2.Get());
    it = access.Next(it);
    EXPECT_TRUE(it.IsEnd());
}

TEST_F(HuntSpawnPointManagerTest, AnObjectGoneWhileListedIsNotYieldedAndLeavesTheList)
{
    KestStrongRef<HuntSpawnPoint> first = Bound("A.xml");
    KestStrongRef<HuntSpawnPoint> second = Bound("A.xml");
    KestResourceBase* resource = first->GetResource();
    {
        HuntSpawnPoint gone;  // listed, then destroyed without leaving the list
        KestScopedLock lock(resource->GetHandlesLock());
        resource->GetHandles().PushBack(&gone);
    }
    EXPECT_EQ(resource->GetCount(), 3);
    EXPECT_EQ(Walk(m_Manager), (std::vector<ResourceContainer*>{first.Get(), second.Get()}));
    EXPECT_EQ(resource->GetCount(), 2);
}

TEST_F(HuntSpawnPointManagerTest, AnEmptyManagerEndsAtOnceAndIsUnlockedAfterwards)
{
    {
        ResourceAndHandleAccess access(m_Manager);
        EXPECT_TRUE(access.Begin().IsEnd());
        EXPECT_EQ(access.Count(), 0);
    }
    std::atomic<bool> locked{false};
    std::thread other([&] {
        AccessToken* token = m_Manager->Lock();
        locked = true;
        m_Manager->Unlock(token);
    });
    other.join();
    EXPECT_TRUE(locked.load());
}

// The World's preloading walks the game's spawn-point type: with the hunt's, the hunt manager's
// live spawn points, made by type as the level loader makes them.
TEST_F(HuntSpawnPointManagerTest, TheWorldPreloadsTheCharactersTheHuntSpawnPointsName)
{
    WriteDefinition("Spawns/Ghost.xml", "");
    const std::string dir = "Character/Ghost/";
    Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
    Write(dir + "Behaviours.xml", "<Behaviours/>");
    CharacterDefinition* ghost = m_Game->GetCharacterResourceManager().AddDefinition("Ghost", dir.c_str(), "Ghost");
    ASSERT_NE(ghost, nullptr);
    ASSERT_FALSE(ghost->AreResourcesLoaded());

    HuntSpawnPoint* point = Make<HuntSpawnPoint>(
        0.0f, 0.0f, 10, 10,
        {{"DefinitionPath", "Spawns/Ghost.xml"}, {"CharacterToCreateName", "Ghost"}, {"SpawnBehaviourBaseType", "Walk"}});
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(*point->GetType(), kSpawnPointType);
    EXPECT_EQ(m_Manager->GetNumber(), 1);
    EXPECT_STREQ(point->GetResource()->GetName(), "Spawns/Ghost.xml");

    m_World->GetGameObjectSystem().LoadCharacterDefinitions(kSpawnPointType);
    EXPECT_TRUE(ghost->AreResourcesLoaded());
}

TEST_F(HuntSpawnPointManagerTest, ASecondRegistrationOfTheClassIsRefusedAndTheFirstStays)
{
    IGameObjectResourceManager* first = GetResourceManager(kSpawnPointType);
    KestTestLog log;
    EXPECT_FALSE(RegisterManagedObjectType<HuntSpawnPoint>());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    EXPECT_EQ(GetResourceManager(kSpawnPointType), first);
    EXPECT_EQ(RegisterObjectManager<HuntSpawnPoint>(), 0);
}

// ---------------------------------------------------------------------------
// Names and keys that do not fit
// ---------------------------------------------------------------------------

TEST_F(HuntSpawnPointManagerTest, NamesOfTheFieldsLengthAndKeysOverTheBufferAreRefused)
{
    KestTestLog log;
    const std::string fits(255, 'n');
    KestStrongRef<HuntSpawnPoint> kept = Bound(fits.c_str());
    EXPECT_EQ(std::string(kept->GetResource()->GetName()), fits);

    KestStrongRef<HuntSpawnPoint> refused(New());
    const std::string tooLong(256, 'n');
    EXPECT_EQ(m_Manager->CreateObject(kManagersTag, tooLong.c_str(), refused.Get()), 0);
    EXPECT_TRUE(log.Contains("Resource name longer than 255 characters refused"));

    // A short name whose full path would not fit the 512-byte key.
    const std::string root = m_Main.m_Root;
    m_Main.m_Root = root + "/" + std::string(500, 'r');
    EXPECT_EQ(m_Manager->CreateObject(kManagersTag, "Meadow.xml", refused.Get()), 0);
    m_Main.m_Root = root;
    EXPECT_TRUE(log.Contains("No full path for the resource name Meadow.xml"));
    EXPECT_EQ(refused->GetResource(), nullptr);
    EXPECT_EQ(m_Manager->GetNumber(), 1);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

/// A rooted file system that holds the first thread asking after a contended definition until
/// a second thread asks after it too, so that threads asking for one definition at once all
/// miss before any has added it however they are scheduled; it counts the threads per name.
class SlowFileSystem : public KestRootedFileSystem
{
public:
    explicit SlowFileSystem(const std::string& root) : KestRootedFileSystem(root) {}
    int FileExists(const char* name, FileLocation location) override
    {
        const std::string asked(name);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Askers[asked].insert(std::this_thread::get_id());
        }
        // Loads that cannot overlap leave the first asker alone: it goes on after the bound.
        if (asked.find("Contended") != std::string::npos)
            KestWaitUntil([&] { return Askers(asked) >= 2; }, 2000);
        return KestRootedFileSystem::FileExists(name, location);
    }
    /// The threads that asked after the name.
    int Askers(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return int(m_Askers[name].size());
    }

private:
    std::mutex m_Mutex;
    std::map<std::string, std::set<std::thread::id>> m_Askers;
};

TEST(HuntObjectManagerThreadTest, ThreadsMissingOnOneDefinitionEndWithOneResource)
{
    KestTestThreading threading;
    KestTempDir dir;
    SlowFileSystem files(dir.Path());
    KestTestEngineOptions options;
    options.fileSystem = &files;
    options.threads = &threading.m_Linux;
    KestTestEngine engine(options);
    ASSERT_TRUE(engine.Init(0, 0));
    RegisterHuntGameTypes();
    KestResourceManager* manager = static_cast<KestResourceManager*>(GetResourceManager(kSpawnPointType));
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetNumber(), 0);

    // The file system makes the threads' loads overlap; should they not, the run is repeated.
    bool raced = false;
    for (int attempt = 0; attempt < 20 && !raced; ++attempt)
    {
        const std::string name = "Contended" + std::to_string(attempt) + ".xml";
        const int kThreads = 6;
        std::atomic<int> ready{0};
        std::vector<KestStrongRef<KestResourceBase>> held(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                manager->AcquireResource("HuntObjectManagerThreadTest", name.c_str(), 0, held[i]);
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        ASSERT_TRUE(held[0]);
        for (const KestStrongRef<KestResourceBase>& resource : held)
            EXPECT_EQ(resource.Get(), held[0].Get());
        raced = files.Askers(name) >= 2;
        EXPECT_EQ(manager->GetNumber(), 1);
        EXPECT_EQ(manager->GetTotalMemory(), int64_t(SpawnPointResource::GetLoadCost()));
        EXPECT_EQ(manager->GetActiveMemory(), manager->GetTotalMemory());
        held.clear();  // the last holder takes the survivor out
        EXPECT_EQ(manager->GetNumber(), 0);
        EXPECT_EQ(manager->GetTotalMemory(), 0);
    }
    EXPECT_TRUE(raced) << "two loads of one definition never overlapped";
}
} // namespace
