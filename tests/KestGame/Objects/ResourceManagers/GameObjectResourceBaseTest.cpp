// Game-object definitions read once and shared: the manager caches each file's record by
// full path, counts a fixed cost per load, lets a resource go with its last object and binds
// each object to its own copy of the prototype scene graph, hung under the object.

#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
const char kTag[] = "GameObjectResourceBaseTest";

/// A heap node of the class that its last strong holder deletes.
template <class T>
T* NewManaged()
{
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}
typedef GameObjectManager<KestCountingInfo> CrateManager;
typedef CrateManager::Resource CrateResource;

class GameObjectManagerTest : public KestGameObjectFixture
{
protected:
    GameObjectManagerTest() : m_Manager("TestCrateManager") {}

    /// A heap object bound to the named definition (held by the returned reference).
    KestStrongRef<KestTestCrate> Bound(const char* name)
    {
        KestStrongRef<KestTestCrate> crate(NewManaged<KestTestCrate>());
        EXPECT_EQ(m_Manager.CreateObject(kTag, name, crate.Get()), 1);
        return crate;
    }

    CrateManager m_Manager;
};

TEST_F(GameObjectManagerTest, ObjectsOfOneNameShareOneReadAndOneResource)
{
    WriteDefinition("Crate.xml", "DefaultHealth=\"40\"");
    KestStrongRef<KestTestCrate> first = Bound("Crate.xml");
    KestStrongRef<KestTestCrate> second = Bound("Crate.xml");

    EXPECT_EQ(KestCountingInfo::s_Reads, 1);
    ASSERT_NE(first->GetResource(), nullptr);
    EXPECT_EQ(first->GetResource(), second->GetResource());
    EXPECT_EQ(first->GetDefinition(), second->GetDefinition());
    EXPECT_EQ(first->GetDefinition()->m_DefaultHealth, 40);
    CrateResource* resource = m_Manager.Find("Crate.xml");
    ASSERT_NE(resource, nullptr);
    EXPECT_EQ(resource->GetLiveObjectCount(), 2);
    EXPECT_EQ(*resource->GetType(), TypeName("GameObjectResourceBase").id);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
    EXPECT_EQ(m_Manager.GetTotalMemory(), int64_t(CrateResource::GetLoadCost()));
    EXPECT_EQ(m_Manager.GetActiveMemory(), m_Manager.GetTotalMemory());
    EXPECT_EQ(CrateResource::GetLoadCost(), uint64_t(sizeof(CrateResource) + sizeof(KestCountingInfo)));
}

TEST_F(GameObjectManagerTest, MissingAndEmptyDefinitionsKeepTheDefaults)
{
    KestTestLog log;
    KestStrongRef<KestTestCrate> missing = Bound("Missing.xml");
    KestStrongRef<KestTestCrate> again = Bound("Missing.xml");
    EXPECT_EQ(KestCountingInfo::s_Reads, 0);
    EXPECT_EQ(missing->GetResource(), again->GetResource());  // cached, the file not tried again
    EXPECT_EQ(missing->GetDefinition()->m_DefaultHealth, 100);
    EXPECT_EQ(m_Manager.GetTotalMemory(), int64_t(CrateResource::GetLoadCost()));

    // A file without a "Definition" root is read as nothing.
    Write("NotADefinition.xml", "<Something><ComponentInfo><Params DefaultHealth=\"5\"/></ComponentInfo></Something>");
    KestStrongRef<KestTestCrate> other = Bound("NotADefinition.xml");
    EXPECT_EQ(KestCountingInfo::s_Reads, 0);
    EXPECT_EQ(other->GetDefinition()->m_DefaultHealth, 100);

    KestStrongRef<KestTestCrate> unnamed = Bound("");
    CrateResource* empty = m_Manager.Find("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty->GetMemoryUsage(), 0u);
    EXPECT_EQ(m_Manager.GetNumber(), 3);
}

TEST_F(GameObjectManagerTest, LastObjectGoneReleasesTheResourceAndTheNextRequestRereads)
{
    WriteDefinition("Crate.xml", "DefaultScore=\"7\"");
    {
        KestStrongRef<KestTestCrate> first = Bound("Crate.xml");
        KestStrongRef<KestTestCrate> second = Bound("Crate.xml");
        first.Reset();
        EXPECT_EQ(m_Manager.GetNumber(), 1);
    }
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0);
    EXPECT_EQ(m_Manager.GetActiveMemory(), 0);
    EXPECT_EQ(m_Manager.Find("Crate.xml"), nullptr);

    KestStrongRef<KestTestCrate> later = Bound("Crate.xml");
    EXPECT_EQ(KestCountingInfo::s_Reads, 2);
    EXPECT_EQ(later->GetDefinition()->m_DefaultScore, 7);
}

TEST_F(GameObjectManagerTest, RebindingToTheHeldResourceKeepsItRegistered)
{
    KestStrongRef<KestTestCrate> crate = Bound("Crate.xml");
    CrateResource* resource = m_Manager.Find("Crate.xml");
    ASSERT_EQ(m_Manager.CreateObject(kTag, "Crate.xml", crate.Get()), 1);
    EXPECT_EQ(m_Manager.Find("Crate.xml"), resource);
    EXPECT_EQ(crate->GetResource(), resource);
    EXPECT_EQ(resource->GetManager(), &m_Manager);
    EXPECT_EQ(resource->GetLiveObjectCount(), 1);  // listed once
}

TEST_F(GameObjectManagerTest, LoadingOffCreatesFromCachedNamesOnly)
{
    KestStrongRef<KestTestCrate> held = Bound("Held.xml");
    ScopedLoadingEnabled off(false);
    KestStrongRef<KestTestCrate> cached = Bound("Held.xml");
    EXPECT_EQ(cached->GetResource(), held->GetResource());

    KestStrongRef<KestTestCrate> fresh(NewManaged<KestTestCrate>());
    EXPECT_EQ(m_Manager.CreateObject(kTag, "New.xml", fresh.Get()), 0);
    EXPECT_EQ(fresh->GetResource(), nullptr);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
}

TEST_F(GameObjectManagerTest, LevelEnterReachesEveryLiveObject)
{
    KestStrongRef<KestTestCrate> first = Bound("Crate.xml");
    KestStrongRef<KestTestCrate> second = Bound("Crate.xml");
    KestStrongRef<KestTestCrate> gone = Bound("Crate.xml");
    gone.Reset();
    CrateResource* resource = m_Manager.Find("Crate.xml");
    resource->OnLevelEnterLiveObjects(nullptr, nullptr);
    // OnLevelEnter resets (health from the definition) and plays both switches allowing.
    EXPECT_EQ(first->GetState(), kSceneNodePlaying);
    EXPECT_EQ(second->GetState(), kSceneNodePlaying);
    EXPECT_EQ(first->GetHealth(), 100);
    EXPECT_EQ(resource->GetLiveObjectCount(), 2);  // the dead node was erased on the way

    AccessToken* token = resource->Lock();
    int walked = 0;
    for (CrateResource::Iterator it = resource->Begin(token); !it.IsEnd(); it = resource->Next(token, it))
    {
        KestTestCrate* crate = CrateResource::GetLiveObject<KestTestCrate>(it);
        EXPECT_TRUE(crate == first.Get() || crate == second.Get());
        ++walked;
    }
    resource->Unlock(token);
    EXPECT_EQ(walked, 2);
}

// ---------------------------------------------------------------------------
// Binding: the prototype's copy, the parts, the depth
// ---------------------------------------------------------------------------

TEST_F(GameObjectManagerTest, EachObjectGetsItsOwnCopyHungUnderIt)
{
    WritePartsSceneGraph("Crate.scene.xml");
    WriteDefinition("Crate.xml", "SceneGraphPath=\"Crate.scene.xml\"");
    KestStrongRef<KestTestCrate> first = Bound("Crate.xml");
    KestStrongRef<KestTestCrate> second = Bound("Crate.xml");

    KestSceneNode* prototype = first->GetDefinition()->GetPrototype();
    KestSceneNode* rootA = first->GetSceneGraphRoot();
    KestSceneNode* rootB = second->GetSceneGraphRoot();
    ASSERT_NE(rootA, nullptr);
    ASSERT_NE(rootB, nullptr);
    EXPECT_NE(rootA, rootB);
    EXPECT_NE(rootA, prototype);
    EXPECT_EQ(rootA->GetParent(), first.Get());
    EXPECT_EQ(first->GetChild(0), rootA);
    EXPECT_EQ(rootB->GetParent(), second.Get());

    ASSERT_NE(first->GetMainNode(), nullptr);
    EXPECT_EQ(first->GetMainNode()->GetName(), TypeId("main"));
    EXPECT_EQ(first->GetMainNode()->GetParent(), rootA);
    EXPECT_NE(first->GetMainNode(), second->GetMainNode());
    EXPECT_NE(first->GetMainNode(), prototype->GetChild(0));
    ASSERT_NE(first->GetDestructionNode(), nullptr);
    EXPECT_EQ(first->GetDestructionNode()->GetName(), TypeId("dest"));
    ASSERT_NE(first->GetTakeHitNode(), nullptr);
    EXPECT_EQ(first->GetTakeHitNode()->GetName(), TypeId("thit"));
    EXPECT_EQ(prototype->GetChildCount(), 3);  // the prototype itself is untouched
}

TEST_F(GameObjectManagerTest, AnExistingRootMovesUnderTheObjectAndItsOldParentLosesIt)
{
    KestStrongRef<KestSceneNode> elsewhere(NewManaged<KestSceneNode>());
    KestSceneNode* root = NewManaged<KestSceneNode>();
    root->SetParent(elsewhere.Get());
    KestStrongRef<KestTestCrate> crate(NewManaged<KestTestCrate>());
    crate->SetSceneGraphRoot(root);

    ASSERT_EQ(m_Manager.CreateObject(kTag, "Plain.xml", crate.Get()), 1);  // no prototype
    EXPECT_EQ(crate->GetSceneGraphRoot(), root);
    EXPECT_EQ(root->GetParent(), crate.Get());
    EXPECT_EQ(elsewhere->GetChildCount(), 0);
    EXPECT_EQ(crate->GetChildCount(), 1);

    // Rebinding to a definition with a prototype replaces the root, and the old one leaves.
    WritePartsSceneGraph("Crate.scene.xml");
    WriteDefinition("Crate.xml", "SceneGraphPath=\"Crate.scene.xml\"");
    KestStrongRef<KestSceneNode> old(root);
    ASSERT_EQ(m_Manager.CreateObject(kTag, "Crate.xml", crate.Get()), 1);
    EXPECT_NE(crate->GetSceneGraphRoot(), root);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(crate->GetChildCount(), 1);
}

TEST_F(GameObjectManagerTest, ZDepthAboveMinusOneSetsTheRootsZ)
{
    WritePartsSceneGraph("Crate.scene.xml");
    struct Case
    {
        const char* params;
        float z;
    } cases[] = {
        {"SceneGraphPath=\"Crate.scene.xml\" ZDepth=\"120\"", 120.0f},
        {"SceneGraphPath=\"Crate.scene.xml\" ZDepth=\"-1\"", 0.0f},
        {"SceneGraphPath=\"Crate.scene.xml\"", 0.0f},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        std::string name = "Depth" + std::to_string(index++) + ".xml";
        WriteDefinition(name, c.params);
        KestStrongRef<KestTestCrate> crate = Bound(name.c_str());
        ASSERT_NE(crate->GetSceneGraphRoot(), nullptr) << c.params;
        EXPECT_EQ(crate->GetSceneGraphRoot()->GetPosition()[2], c.z) << c.params;
    }
}

// ---------------------------------------------------------------------------
// Threads: a resource leaving its manager never holds its live-object lock meanwhile
// ---------------------------------------------------------------------------

TEST_F(GameObjectManagerTest, StopLeavesTheManagerAfterUnlockingTheLiveObjects)
{
    // Locks that show whether the other thread is blocked and what it holds meanwhile.
    KestWatchedLocks watched;
    KestTestThreading threading(true, &watched);

    // A resource nobody holds, with one listed object: its Stop for that object erases it and
    // then leaves the manager, which waits for the walker below.
    CrateResource* resource = m_Manager.GetResource(kTag, "Loose.xml");
    ASSERT_NE(resource, nullptr);
    ASSERT_EQ(resource->GetStrongCount(), 0);
    KestStrongRef<KestTestCrate> crate(NewManaged<KestTestCrate>());
    {
        KestScopedLock lock(resource->GetHandlesLock());
        resource->GetHandles().PushBack(crate.Get());
    }

    std::atomic<bool> stopped{false};
    std::thread other;
    {
        ResourceAndHandleAccess walk(&m_Manager);
        other = std::thread([&] {
            resource->Stop(crate.Get());
            stopped = true;
        });
        // The manager's lock is the only one held here: the other thread blocks on it.
        const bool blocked = KestWaitUntil([&] { return watched.Blocked() > 0 || stopped.load(); });
        EXPECT_TRUE(blocked && !stopped.load()) << "Stop leaves the manager, which the walk holds";
        // Blocked there, it must hold none of the resource's locks: a walker takes them next.
        const int held = watched.HeldByOtherThreads();
        EXPECT_EQ(held, 0) << "Stop waits for the manager while holding the live-object lock";
        if (blocked && held == 0)
        {
            // Takes the resource's live-object lock while the other thread waits for the manager.
            EXPECT_EQ(walk.Count(), 0);
            EXPECT_FALSE(stopped.load());
        }
    }
    other.join();
    EXPECT_TRUE(stopped.load());
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(resource->GetManager(), nullptr);
    delete resource;  // detached and never held: nobody else deletes it
}
} // namespace
