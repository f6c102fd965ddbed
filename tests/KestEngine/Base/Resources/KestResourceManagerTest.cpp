/*
 * Drives a resource manager through lookup, loading, caching, memory accounting, removal, last
 * release and destruction, and walks its resources and their handles. Most tests share a fixture
 * whose manager resolves names against a temporary folder; handles find that manager through a
 * global the fixture sets. Outcomes are read from static counters in KestTestResource, and its
 * static hooks and costs let a test act in the middle of a load or a last release. The closing
 * tests build their own engine and manager and let real threads compete for one name.
 */
#include "KestEngine/Base/Resources/KestResourceManager.h"

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTestResources.h"
#include "Support/KestTestThreading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const char kManagerTag[] = "KestResourceManagerTest";

/// An engine (for the resource tracker) over a file system rooted in a temporary folder,
/// and a manager keyed by full paths, as the game-object managers are.
class ResourceManagerTest : public ::testing::Test
{
protected:
    // The initialisers depend on the order the members are declared in: the file system needs the
    // folder's path, and the engine's options point at the file system. Options() runs while the
    // object is still being built, which works because it uses just m_FileSystem, already
    // constructed by then.
    ResourceManagerTest()
        : m_FileSystem(m_Dir.Path()), m_Engine(Options()), m_Manager("TestResourceManager")
    {
        KestTestResource::ResetCounters();
        KestTestHandleManager() = &m_Manager;
    }
    ~ResourceManagerTest() override { KestTestHandleManager() = nullptr; }

    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_FileSystem;
        return options;
    }

    /// Total, active, max and number as the manager's properties show them.
    std::map<std::string, std::string> Properties()
    {
        KestMapVisitor visitor;
        m_Manager.VisitProperties(&visitor);
        return visitor.m_Values;
    }

    // Destruction runs the other way: the manager goes while the engine still exists, and the
    // folder goes last. Keep this order when adding members.
    KestTempDir m_Dir;
    KestRootedFileSystem m_FileSystem;
    KestTestEngine m_Engine;
    KestTestResourceManager m_Manager;
};

TEST_F(ResourceManagerTest, SameNameTwiceGivesOneResourceAndOneLoad)
{
    KestTestResource* first = m_Manager.GetResource(kManagerTag, "Defs/Dummy.xml");
    KestTestResource* second = m_Manager.GetResource(kManagerTag, "Defs//./Dummy.xml");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // one key: the full path
    EXPECT_EQ(KestTestResource::s_Loads.load(), 1);
    // The name keeps the spelling of the first request; the full path, with the doubled slash and
    // the dot folded away, serves as the key.
    EXPECT_STREQ(first->GetName(), "Defs/Dummy.xml");
    EXPECT_EQ(first->GetKey(), m_Dir.Path() + "/Defs/Dummy.xml");
    EXPECT_EQ(first->GetManager(), &m_Manager);
    EXPECT_TRUE(first->m_bManaged);
    EXPECT_TRUE(first->m_bHeapOwned);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
    // No cost was set for this name, so it counts with the test resource's default of 100.
    EXPECT_EQ(m_Manager.GetTotalMemory(), 100);
}

TEST_F(ResourceManagerTest, LoadingDisabledAnswersHeldNamesOnly)
{
    KestTestResource* held = m_Manager.GetResource(kManagerTag, "held");
    ASSERT_NE(held, nullptr);
    {
        // Loading is off just inside this block. A held name is still answered, while a new one
        // gives null and leaves a handle passed to CreateObject() unbound.
        ScopedLoadingEnabled off(false);
        EXPECT_EQ(m_Manager.GetResource(kManagerTag, "held"), held);
        EXPECT_EQ(m_Manager.GetResource(kManagerTag, "new"), nullptr);
        KestTestHandle handle;
        EXPECT_EQ(m_Manager.CreateObject(kManagerTag, "new", &handle), 0);
        EXPECT_EQ(handle.GetResource(), nullptr);
    }
    // Still the one load from before the block: the refused requests did not start a load and then
    // drop it.
    EXPECT_EQ(KestTestResource::s_Loads.load(), 1);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
}

TEST_F(ResourceManagerTest, FailedLoadIsDeletedAndNotCounted)
{
    EXPECT_EQ(m_Manager.GetResource(kManagerTag, "failing.xml"), nullptr);
    // An object is made for the attempt and destroyed when its load fails, so both counters read 1
    // while the manager's number and memory stay at 0.
    EXPECT_EQ(KestTestResource::s_Created.load(), 1);
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 1);
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0);
}

TEST_F(ResourceManagerTest, LookupsAndLoadsAreTimedOnTheMainThreadTimer)
{
    // The hook moves the test clock by two seconds in the middle of the load, so the timer can be
    // compared with an exact tick count. The other threads' timer must stay at 0, since the load
    // ran on this thread.
    KestTestResource::s_OnLoad = [this] { m_Engine.Clock().Advance(2.0); };
    m_Manager.GetResource(kManagerTag, "slow");
    int64_t afterLoad = *m_Manager.GetMainThreadLoadTimer().GetTotalTicks();
    EXPECT_EQ(afterLoad, m_Engine.Clock().SecondsToTicks(2.0));
    EXPECT_EQ(*m_Manager.GetOtherThreadLoadTimer().GetTotalTicks(), 0);
    KestMapVisitor visitor;
    m_Manager.VisitProperties(&visitor);
    // The property shows raw ticks, not seconds.
    EXPECT_EQ(visitor.m_Values["Load time"], std::to_string(afterLoad));
}

TEST_F(ResourceManagerTest, PropertiesShowTheCounters)
{
    KestTestResource::SetCost("a", 300);
    KestTestResource::SetCost("b", 45);
    m_Manager.GetResource(kManagerTag, "a");
    m_Manager.GetResource(kManagerTag, "b");
    std::map<std::string, std::string> values = Properties();
    // 300 + 45 = 345. Both resources are registered, so total and active memory agree.
    EXPECT_EQ(values["Total Memory"], "345");
    EXPECT_EQ(values["Active Memory"], "345");
    // This is 0x40000000 in decimal, the limit that the next test crosses.
    EXPECT_EQ(values["Max Memory"], "1073741824");
    EXPECT_EQ(values["Number"], "2");
    EXPECT_EQ(values.count("Load time"), 1u);
}

TEST_F(ResourceManagerTest, MemoryLimitIsLoggedOnlyWhenExceeded)
{
    KestTestLog log;
    // One byte under the limit. Adding "byte" reaches 0x40000000 exactly, which is still allowed,
    // and "over" makes it 0x40000001, the first total that is logged.
    KestTestResource::SetCost("big", 0x40000000 - 1);
    KestTestResource::SetCost("byte", 1);
    KestTestResource::SetCost("over", 1);
    m_Manager.GetResource(kManagerTag, "big");
    m_Manager.GetResource(kManagerTag, "byte");
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0x40000000);
    EXPECT_FALSE(log.Contains("memory limit"));

    // Going over the limit is reported but not enforced: the resource is returned, stays findable
    // and is counted.
    KestTestResource* over = m_Manager.GetResource(kManagerTag, "over");
    ASSERT_NE(over, nullptr);
    EXPECT_TRUE(log.Contains("ERROR: Resource manager memory limit exceeded!"));
    EXPECT_EQ(m_Manager.Find("over"), over);  // kept
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0x40000001);
}

TEST_F(ResourceManagerTest, RemoveDetachesAndUncountsButNeverDestroys)
{
    KestTestResource* resource = m_Manager.GetResource(kManagerTag, "r");
    ASSERT_NE(resource, nullptr);
    // Remove() takes the entry out and clears the resource's manager but leaves the object alive,
    // so the caller owns it from here on. A second removal answers 0, just as for a name that was
    // not there.
    EXPECT_EQ(m_Manager.Remove("r"), 1);
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 0);
    EXPECT_EQ(resource->GetManager(), nullptr);
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0);
    EXPECT_EQ(m_Manager.GetActiveMemory(), 0);
    EXPECT_EQ(m_Manager.Remove("r"), 0);
    EXPECT_EQ(m_Manager.Remove("never"), 0);
    // No handle or strong reference ever held this resource, so the test has to delete it.
    delete resource;
}

TEST_F(ResourceManagerTest, LastStrongReleaseDetachesRemovesAndDeletes)
{
    KestTestResource::SetCost("shared", 250);
    // Held by pointer so that each handle can be ended at a chosen moment.
    std::unique_ptr<KestTestHandle> a(new KestTestHandle);
    std::unique_ptr<KestTestHandle> b(new KestTestHandle);
    ASSERT_EQ(a->Load("shared"), 1);
    ASSERT_EQ(b->Load("shared"), 1);
    KestTestResource* resource = static_cast<KestTestResource*>(a->GetResource());
    EXPECT_EQ(b->GetResource(), resource);
    EXPECT_EQ(resource->GetCount(), 2);
    EXPECT_EQ(KestTestResource::s_Loads.load(), 1);

    a.reset();
    EXPECT_EQ(m_Manager.GetNumber(), 1);
    EXPECT_EQ(resource->GetCount(), 1);
    // The last holder goes here and the resource with it. The plain pointer is dangling from now
    // on, so the checks below ask the counters and the manager instead.
    b.reset();
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 1);
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0);
    EXPECT_EQ(m_Manager.GetActiveMemory(), 0);

    // The next request reads it again.
    ASSERT_NE(m_Manager.GetResource(kManagerTag, "shared"), nullptr);
    // The counter is cumulative: one load was shared by both handles, and one more came after the
    // entry had gone.
    EXPECT_EQ(KestTestResource::s_Loads.load(), 2);
}

TEST_F(ResourceManagerTest, RebindingToTheHeldResourceKeepsItRegistered)
{
    KestTestHandle handle;
    ASSERT_EQ(handle.Load("same"), 1);
    KestResourceBase* resource = handle.GetResource();
    // The handle is the sole holder. If it let go of the old reference before taking the new one,
    // the count would touch 0 and the resource would be destroyed in the middle of the bind; the 0
    // destructions below rule that out.
    ASSERT_EQ(handle.Load("same"), 1);
    EXPECT_EQ(handle.GetResource(), resource);
    EXPECT_EQ(m_Manager.Find("same"), resource);
    EXPECT_EQ(resource->GetCount(), 1);
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 0);
}

TEST_F(ResourceManagerTest, LeavingResourceRemovesOnlyItsOwnEntry)
{
    // An entry dropped through the access interface leaves the resource registered with
    // its manager; a newer resource then takes the name.
    KestTestHandle oldHolder;
    ASSERT_EQ(oldHolder.Load("name"), 1);
    KestResourceBase* old = oldHolder.GetResource();
    // Clear() needs the token from Lock(). It empties the map, but the old resource stays alive
    // through its holder.
    AccessToken* token = m_Manager.Lock();
    m_Manager.Clear(token);
    m_Manager.Unlock(token);
    KestTestHandle newHolder;
    ASSERT_EQ(newHolder.Load("name"), 1);
    KestResourceBase* newer = newHolder.GetResource();
    ASSERT_NE(newer, old);

    // Both resources carry the same name, so the old one's leaving must compare the entry's
    // resource and not just its key; otherwise it would throw out the newer one.
    oldHolder.Stop();  // the old resource's last holder goes
    EXPECT_EQ(m_Manager.Find("name"), newer);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
    EXPECT_EQ(m_Manager.Remove("name"), 1);
    // Safe to read after the removal, because newHolder still has its strong reference.
    EXPECT_EQ(newer->GetManager(), nullptr);
}

TEST_F(ResourceManagerTest, ALookupInTheLastReleaseWindowLoadsTheNameAnew)
{
    // Between the release that takes the count to 0 and the resource's leaving the map,
    // a lookup on another thread finds it there: it must neither hand it out nor keep it.
    KestTestResource::SetCost("window", 300);
    KestTestHandle handle;
    ASSERT_EQ(handle.Load("window"), 1);
    KestResourceBase* dying = handle.GetResource();
    KestStrongRef<KestResourceBase> acquired;
    KestResourceBase* plain = nullptr;
    int calls = 0;
    // Runs inside handle.Stop() below, on the same thread, exactly in the window between the count
    // reaching 0 and the removal from the map. This reproduces the race every time, without a
    // second thread.
    KestTestResource::s_OnLastRelease = [&](KestTestResource* resource) {
        ++calls;
        EXPECT_EQ(resource, dying);
        EXPECT_TRUE(resource->IsReleased());
        EXPECT_EQ(m_Manager.GetNumber(), 1) << "still in the map";
        // The manager still counts the entry, yet a lookup treats a released resource as absent.
        EXPECT_EQ(m_Manager.FindBase("window"), nullptr);
        KestStrongRef<KestResourceBase> found;
        EXPECT_FALSE(m_Manager.AcquireFound("window", found));
        // Loads a fresh resource that takes over the map entry while the dying one is still on its
        // way out.
        EXPECT_TRUE(m_Manager.AcquireResource(kManagerTag, "window", 0, acquired));
        // By now the entry belongs to the new resource, so a plain lookup finds it and does not
        // load a third time.
        plain = m_Manager.GetResourceBase(kManagerTag, "window");
    };
    handle.Stop();
    // Must be cleared before acquired.Reset() below: that is a last release too, and the hook
    // would run again for a resource it does not expect.
    KestTestResource::s_OnLastRelease = nullptr;

    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(acquired);
    EXPECT_NE(acquired.Get(), dying);
    EXPECT_EQ(plain, acquired.Get());
    EXPECT_EQ(KestTestResource::s_Loads.load(), 2);
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 1);
    // The dying one's leaving did not take the new one's entry or memory with it.
    EXPECT_EQ(m_Manager.FindBase("window"), acquired.Get());
    EXPECT_EQ(acquired->GetManager(), &m_Manager);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
    // 300, not 600 or 0: the dying resource's cost was taken off once and the new one's stays.
    EXPECT_EQ(m_Manager.GetTotalMemory(), 300);
    EXPECT_EQ(m_Manager.GetActiveMemory(), 300);
    // The one reference is the test's own; the plain lookup in the hook added none.
    EXPECT_EQ(acquired->GetStrongCount(), 1);

    acquired.Reset();
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 2);
    EXPECT_EQ(m_Manager.GetNumber(), 0);
    EXPECT_EQ(m_Manager.GetTotalMemory(), 0);
}

TEST_F(ResourceManagerTest, AcquiredResourcesComeHeldAndAnUnheldOneStaysCached)
{
    KestStrongRef<KestResourceBase> first;
    ASSERT_TRUE(m_Manager.AcquireResource(kManagerTag, "held", 0, first));
    EXPECT_EQ(first->GetStrongCount(), 1);
    KestStrongRef<KestResourceBase> second;
    ASSERT_TRUE(m_Manager.AcquireResource(kManagerTag, "held", 0, second));
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(first->GetStrongCount(), 2);
    EXPECT_EQ(KestTestResource::s_Loads.load(), 1);
    // second still refers to "held" at this point. The failed call must empty it, not leave the
    // earlier resource to be mistaken for the answer.
    EXPECT_FALSE(m_Manager.AcquireResource(kManagerTag, "fail.xml", 0, second));
    EXPECT_FALSE(second) << "a failed lookup leaves the reference empty";

    // A resource loaded by a plain lookup was never held: it is handed out, not reloaded.
    KestResourceBase* cached = m_Manager.GetResourceBase(kManagerTag, "cached");
    ASSERT_NE(cached, nullptr);
    KestStrongRef<KestResourceBase> held;
    // The strong count is 0 here as well, but it was never raised, so the resource is not
    // released. Judging by the count alone would wrongly treat a cached resource as dying.
    ASSERT_TRUE(m_Manager.AcquireFound("cached", held));
    EXPECT_EQ(held.Get(), cached);
    // The loads are "held", the failed "fail.xml" and "cached": a failed load counts too.
    EXPECT_EQ(KestTestResource::s_Loads.load(), 3);
}

TEST_F(ResourceManagerTest, NamesLongerThanTheFieldAreRefused)
{
    KestTestLog log;
    // 255 characters is the longest name taken; one more is refused rather than cut. The limit
    // applies to the name and not to the key, which is longer here because it has the folder in
    // front.
    std::string fits(255, 'n');
    std::string tooLong(256, 'n');
    KestTestResource* kept = m_Manager.GetResource(kManagerTag, fits.c_str());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(kept->GetName()), fits);
    EXPECT_EQ(m_Manager.GetResource(kManagerTag, tooLong.c_str()), nullptr);
    EXPECT_TRUE(log.Contains("refused"));
    EXPECT_EQ(m_Manager.GetNumber(), 1);

    // Without any manager, a refused text also leaves the name empty instead of storing the part
    // that fits.
    KestTestResource own;
    EXPECT_FALSE(own.SetNameText(tooLong.c_str()));
    EXPECT_STREQ(own.GetName(), "");
}

TEST_F(ResourceManagerTest, ReloadAllLoadsEveryResourceWithTheMode)
{
    KestTestResource* a = m_Manager.GetResource(kManagerTag, "a");
    KestTestResource* b = m_Manager.GetResource(kManagerTag, "b");
    // The resources are loaded again in place, so a and b stay valid. Two first loads and two
    // reloads make the 4 below.
    EXPECT_EQ(m_Manager.ReloadAll(3), 1);
    EXPECT_EQ(a->m_LastMode, 3);
    EXPECT_EQ(b->m_LastMode, 3);
    EXPECT_EQ(KestTestResource::s_Loads.load(), 4);
}

TEST_F(ResourceManagerTest, ResourceListShowsTheTailOfLongNames)
{
    // The cost is 2^32 + 5, so its low 32 bits are 5. Of the 30 characters the last 25 are shown,
    // which drops "abcde".
    KestTestResource::SetCost("abcdefghijklmnopqrstuvwxyz0123", 0x100000005ull);  // 30 characters
    KestTestResource::SetCost("short", 12);
    m_Manager.GetResource(kManagerTag, "abcdefghijklmnopqrstuvwxyz0123");
    m_Manager.GetResource(kManagerTag, "short");
    KestMapVisitor manager;
    m_Manager.VisitProperties(&manager);
    ASSERT_EQ(manager.m_Children.size(), 1u);
    EXPECT_EQ(manager.m_Children[0], "Resources");
    KestMapVisitor list;
    // The tree is visited one level at a time: the manager gives the "Resources" node, that node
    // gives one child per resource in key order, and a child gives the resource's own properties.
    // m_ChildNodes and m_Children share their indexes.
    manager.m_ChildNodes[0]->VisitProperties(&list);
    ASSERT_EQ(list.m_Children.size(), 2u);
    EXPECT_EQ(list.m_Children[0], "fghijklmnopqrstuvwxyz0123 : 5");  // last 25, low 32 bits
    EXPECT_EQ(list.m_Children[1], "short : 12");

    KestMapVisitor resource;
    list.m_ChildNodes[1]->VisitProperties(&resource);
    EXPECT_EQ(resource.m_Values["Memory Usage"], "12");
}

TEST_F(ResourceManagerTest, OnlyNamesMadeFromMemoryReadAsAddresses)
{
    static const char block[64] = {0};
    KestTestResource* fromMemory = m_Manager.GetResourceFromMemory(kManagerTag, block, int(sizeof(block)));
    ASSERT_NE(fromMemory, nullptr);
    char expected[64];
    // The text of %p differs between platforms, so the expected name is built with the same format
    // instead of being written out.
    std::snprintf(expected, sizeof(expected), "Addr:%p Size:%d", static_cast<const void*>(block), 64);
    EXPECT_STREQ(fromMemory->GetName(), expected);
    // The name is made from address and size, so asking for the same block again hits the existing
    // entry and does not load.
    EXPECT_EQ(m_Manager.GetResourceFromMemory(kManagerTag, block, int(sizeof(block))), fromMemory);
    EXPECT_EQ(KestTestResource::s_Loads.load(), 1);

    const void* address = nullptr;
    int size = 0;
    EXPECT_TRUE(m_Manager.ReadMemoryName(expected, &address, &size));
    EXPECT_EQ(address, static_cast<const void*>(block));
    EXPECT_EQ(size, 64);

    // The same text coming from data names a file, not a block.
    const char* forged = "Addr:0x1234 Size:16";
    // This loads as an ordinary name. ReadMemoryName() must therefore know which names the manager
    // made itself; parsing the text alone would turn outside data into a pointer.
    ASSERT_NE(m_Manager.GetResource(kManagerTag, forged), nullptr);
    EXPECT_FALSE(m_Manager.ReadMemoryName(forged, &address, &size));

    // Once the block's resource has left, its name is no address any more.
    EXPECT_EQ(m_Manager.Remove(expected), 1);
    EXPECT_FALSE(m_Manager.ReadMemoryName(expected, &address, &size));
    delete fromMemory;
}

TEST_F(ResourceManagerTest, DestroyedManagerDeletesItsResources)
{
    // Declared outside the block so that it outlives the manager. Its strong reference does not
    // keep the resource alive: the manager's end destroys it, and the handle must then read null
    // rather than a dangling pointer.
    KestTestHandle handle;
    {
        KestTestResourceManager local("LocalManager", KestResourceManager::kKeyName);
        KestTestResource* resource = local.GetResource(kManagerTag, "x");
        ASSERT_NE(resource, nullptr);
        ASSERT_EQ(resource->Bind(&handle, kManagerTag), 1);
        // The type's code is the one derived from the name given to the constructor.
        EXPECT_EQ(local.GetType()->code, TypeName("LocalManager").id.code);
        EXPECT_STREQ(local.GetName(), "LocalManager");
    }
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 1);
    EXPECT_EQ(handle.GetResource(), nullptr);  // its holder reads null
}

// ---------------------------------------------------------------------------
// Scoped access
// ---------------------------------------------------------------------------

TEST(ScopedAccessItTest, CopiesShareOneHelperUntilTheLastGoes)
{
    // Counts its own destruction, which shows when the last iterator sharing it has gone. Get()
    // returns a non-null pointer, so an iterator over it is not at the end.
    struct CountingHelper : IScopedAccessItHelper
    {
        explicit CountingHelper(int* deleted) : m_Deleted(deleted) {}
        ~CountingHelper() override { ++*m_Deleted; }
        void* Get() override { return this; }
        const void* GetPosition() const override { return this; }
        int* m_Deleted;
    };
    int deleted = 0;
    // The iterator takes over the helper; nothing else in the test deletes it.
    std::unique_ptr<ScopedAccessIt<int>> first(new ScopedAccessIt<int>(new CountingHelper(&deleted)));
    ScopedAccessIt<int> copy(*first);
    EXPECT_EQ(copy.GetShareCount(), 2);
    first.reset();
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(copy.IsEnd());

    // The copy is now the helper's sole owner. Assigning it to itself must not drop that share
    // first, or the helper would be deleted while still in use.
    ScopedAccessIt<int>& self = copy;
    copy = self;
    EXPECT_EQ(copy.GetShareCount(), 1);

    ScopedAccessIt<int> end;
    ScopedAccessIt<int> otherEnd;
    EXPECT_TRUE(end == otherEnd);
    EXPECT_FALSE(end == copy);
    EXPECT_EQ(end.Get(), nullptr);
    EXPECT_EQ(*ScopedAccessItBase::StaticType(), TypeName("ScopedAccessIt").id);

    copy = end;  // the last share of the helper goes
    EXPECT_EQ(deleted, 1);
    // End iterators share as well: end and copy now stand at the same position, giving 2.
    EXPECT_EQ(end.GetShareCount(), 2);
}

TEST_F(ResourceManagerTest, ManagerAndResourceWalksSkipDeadHandles)
{
    std::vector<std::unique_ptr<KestTestHandle>> handles;
    // All three handles bind to "b", "c" gets one and "a" none, so the walks meet a full, a single
    // and an empty resource.
    for (int i = 0; i < 3; ++i)
    {
        handles.emplace_back(new KestTestHandle);
        ASSERT_EQ(handles.back()->Load("b"), 1);
    }
    KestTestHandle lone;
    ASSERT_EQ(lone.Load("c"), 1);
    KestTestResource* empty = m_Manager.GetResource(kManagerTag, "a");  // cached, nothing bound
    ASSERT_NE(empty, nullptr);

    // Resources in key order, yielded as their handle access.
    AccessToken* token = m_Manager.Lock();
    // Loaded as b, c, a, but yielded as a, b, c. The token from Lock() is passed to each step and
    // is valid until Unlock().
    std::vector<std::string> names;
    for (KestTestResourceManager::Iterator it = m_Manager.Begin(token); it != m_Manager.End(token);
         it = m_Manager.Next(token, it))
        names.push_back(it.GetAs<KestTestResource>()->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(KestTestResourceManager::Iterator::Count(&m_Manager, token), 3);
    m_Manager.Unlock(token);

    // A handle destroyed without unbinding leaves a dead node; walks erase it.
    KestTestResource* b = m_Manager.Find("b");
    handles[1].reset();  // unbinds: its node goes at once
    EXPECT_EQ(b->GetCount(), 2);
    {
        // This handle is listed by hand and was never bound, so its destructor has nothing to
        // unbind and the node stays. The lock is declared after it and is therefore released
        // before the handle is destroyed.
        KestTestHandle dying;  // listed, then destroyed without unbinding
        KestScopedLock lock(b->GetHandlesLock());
        b->GetHandles().PushBack(&dying);
    }
    // GetCount() counts nodes, dead ones included. The walk below skips the dead node and erases
    // it, so the same call gives 2 afterwards.
    EXPECT_EQ(b->GetCount(), 3);  // two live and the dead one
    token = b->Lock();
    std::vector<ResourceContainer*> seen;
    for (KestResourceBase::Iterator it = b->Begin(token); !it.IsEnd(); it = b->Next(token, it))
        seen.push_back(it.Get());
    b->Unlock(token);
    EXPECT_EQ(seen, (std::vector<ResourceContainer*>{handles[0].get(), handles[2].get()}));
    EXPECT_EQ(b->GetCount(), 2);
}

TEST_F(ResourceManagerTest, TwoLevelWalkVisitsEveryHandleOnce)
{
    // The empty resources lie before, between and after the ones with handles, so the walk has to
    // skip some at its start, in the middle and just before its end.
    KestTestHandle h1, h2, h3;
    m_Manager.GetResource(kManagerTag, "a");  // no handles
    ASSERT_EQ(h1.Load("b"), 1);
    ASSERT_EQ(h2.Load("b"), 1);
    m_Manager.GetResource(kManagerTag, "c");  // no handles
    ASSERT_EQ(h3.Load("d"), 1);
    m_Manager.GetResource(kManagerTag, "e");  // no handles at the end
    {
        // The block ends this access, and the manager lock it holds, before the list is changed
        // below.
        ResourceAndHandleAccess access(&m_Manager);
        std::vector<ResourceContainer*> seen;
        for (ResourceAndHandleAccess::Iterator it = access.Begin(); it != access.End(); it = access.Next(it))
            seen.push_back(it.Get());
        EXPECT_EQ(seen, (std::vector<ResourceContainer*>{&h1, &h2, &h3}));
        EXPECT_EQ(access.Count(), 3);
    }
    // Erase unlinks the entry: the handle keeps its resource but is no longer listed.
    KestTestResource* b = m_Manager.Find("b");
    AccessToken* token = b->Lock();
    // Begin() is h1's entry, so this unlists h1 without unbinding it, and the next walk starts at
    // h2.
    b->Erase(token, b->Begin(token));
    b->Unlock(token);
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(h1.GetResource(), b);
    ResourceAndHandleAccess access(&m_Manager);
    EXPECT_EQ(access.Begin().Get(), &h2);
}

TEST_F(ResourceManagerTest, TwoLevelWalkOverEmptyResourcesEndsAtOnce)
{
    m_Manager.GetResource(kManagerTag, "a");
    m_Manager.GetResource(kManagerTag, "b");
    KestTestThreading threading;  // real locks, so a held one would block the other thread
    {
        ResourceAndHandleAccess access(&m_Manager);
        // To find the end, Begin() has to pass through both resources; a lock taken on an empty
        // one must be given back on the way.
        EXPECT_TRUE(access.Begin().IsEnd());
    }
    std::atomic<bool> locked{false};
    KestTestResource* a = m_Manager.Find("a");
    std::thread other([&] {
        AccessToken* token = a->Lock();
        locked = true;
        a->Unlock(token);
    });
    // If the walk had left a's lock held, the thread would block and this join would not return:
    // the failure is a hang, not a failed check.
    other.join();
    EXPECT_TRUE(locked.load());
}

TEST_F(ResourceManagerTest, WalkHoldsTheManagerLock)
{
    // Declared before the threading object, which is given its address and so must go first.
    KestWatchedLocks watched;  // shows when the other thread is blocked on a lock
    KestTestThreading threading(true, &watched);
    KestTestHandle handle;
    ASSERT_EQ(handle.Load("held"), 1);
    std::atomic<bool> found{false};
    // Declared outside the block because it can be joined only after the access has given up its
    // lock; joining inside would deadlock.
    std::thread other;
    {
        ResourceAndHandleAccess access(&m_Manager);
        ResourceAndHandleAccess::Iterator it = access.Begin();
        ASSERT_EQ(it.Get(), &handle);
        other = std::thread([&] {
            found = m_Manager.Find("held") != nullptr;  // needs the manager's lock
        });
        // The walk's locks are the only ones held: the other thread blocks on the manager's.
        EXPECT_TRUE(KestWaitUntil([&] { return watched.Blocked() > 0 || found.load(); }));
        // The wait above ends in either case, blocked or found. These two checks tell which:
        // nothing was found and exactly one thread is waiting.
        EXPECT_FALSE(found.load());
        EXPECT_EQ(watched.Blocked(), 1);
    }
    other.join();
    EXPECT_TRUE(found.load());
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

TEST(ResourceManagerThreadTest, ThreadsMissingOnOneNameEndWithOneEntry)
{
    KestTestThreading threading;
    KestTempDir dir;
    KestRootedFileSystem fileSystem(dir.Path());
    KestTestEngineOptions options;
    options.fileSystem = &fileSystem;
    options.threads = &threading.m_Linux;
    KestTestEngine engine(options);
    // Stops the test if the engine fails to start, as the scenario relies on it.
    ASSERT_TRUE(engine.Init(0, 0));  // the engine now knows its main thread
    // The threads are not always scheduled to overlap: run the scenario until they
    // did, checking the outcome every time.
    bool raced = false;
    for (int attempt = 0; attempt < 20 && !raced; ++attempt)
    {
        // A new manager for every attempt, so the name is missing again when the threads start.
        KestTestResourceManager manager("ThreadedManager");
        KestTestHandleManager() = &manager;
        KestTestResource::ResetCounters();
        KestTestResource::SetCost("contended", 700);
        KestTestResource::s_LoadDelayMicroseconds = 2000;  // every thread misses before any adds

        const int kThreads = 6;
        // A start gate: each thread adds itself and spins until all 6 have arrived, so their
        // lookups begin close together.
        std::atomic<int> ready{0};
        std::vector<KestTestResource*> answers(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // Each thread writes its own slot of a vector sized beforehand, so the answers
                // need no lock. The index is captured by value because the loop goes on changing
                // it.
                answers[i] = manager.GetResource(kManagerTag, "contended");
            });
        }
        for (std::thread& t : threads)
            t.join();

        ASSERT_NE(answers[0], nullptr);
        for (KestTestResource* answer : answers)
            EXPECT_EQ(answer, answers[0]);
        // Two or more loads mean that at least two threads missed before either had added its
        // resource.
        raced = KestTestResource::s_Loads.load() >= 2;
        // All loads but one lose and are deleted: 6 loads give 5 destructions, and a run without
        // overlap gives 1 and 0.
        EXPECT_EQ(KestTestResource::s_Destroyed.load(), KestTestResource::s_Loads.load() - 1);
        EXPECT_EQ(manager.GetNumber(), 1);
        // 700 is the cost of one copy; the losers must leave nothing in the totals.
        EXPECT_EQ(manager.GetTotalMemory(), 700);
        EXPECT_EQ(manager.GetActiveMemory(), 700);

        // The survivor's last holder removes it and its memory.
        {
            // The threads used plain lookups, so the survivor has had no holder yet. This handle
            // becomes its first and last.
            KestTestHandle handle;
            ASSERT_EQ(handle.Load("contended"), 1);
        }
        EXPECT_EQ(manager.GetNumber(), 0);
        EXPECT_EQ(manager.GetTotalMemory(), 0);
        // The manager ends with this attempt, so the global must not go on pointing at it.
        KestTestHandleManager() = nullptr;
    }
    EXPECT_TRUE(raced) << "two loads of one name never overlapped";
    KestTestHandleManager() = nullptr;
}

// A loader thread binds handles to a resource while the main thread binds and releases its
// own: every bind must get a whole, registered resource, and every resource must be deleted
// exactly once. Before lookups took their reference under the manager's lock, a lookup could
// answer a resource whose last holder went just then (and the bind then revived a deleted
// object); the thread sanitizer run shows any such race.
TEST(ResourceManagerThreadTest, ALoaderThreadBindsWhileTheMainThreadReleases)
{
    KestTestThreading threading;
    KestTempDir dir;
    KestRootedFileSystem fileSystem(dir.Path());
    KestTestEngineOptions options;
    options.fileSystem = &fileSystem;
    options.threads = &threading.m_Linux;
    KestTestEngine engine(options);
    ASSERT_TRUE(engine.Init(0, 0));
    KestTestResourceManager manager("ThreadedManager");
    KestTestHandleManager() = &manager;
    KestTestResource::ResetCounters();
    KestTestResource::SetCost("contended", 64);

    const int kRounds = 3000;
    std::atomic<int> ready{0};
    // Run by both threads. Binds are counted per thread, while broken is shared, so all the
    // counters are atomic.
    auto bindAndRelease = [&](std::atomic<int>& binds, std::atomic<int>& broken) {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i)
        {
            // A new handle in each round makes a bind and a release in each round. If the other
            // thread holds nothing at that moment, the release is the last one and the next Load()
            // must read the name again.
            KestTestHandle handle;
            if (handle.Load("contended") != 1)
                continue;
            ++binds;
            KestResourceBase* resource = handle.GetResource();
            // Checked while this handle holds the resource, so it has to be loaded, named, held at
            // least once and not released, whatever the other thread does. A failed Load() is not
            // counted here; it shows below as fewer than 3000 binds.
            if (!resource || resource->GetLoadState() != kResourceLoadReady ||
                std::strcmp(resource->GetName(), "contended") != 0 || resource->GetStrongCount() < 1 ||
                resource->IsReleased())
                ++broken;
        }  // the handle's end releases the resource, often its last holder
    };
    std::atomic<int> loaderBinds{0}, mainBinds{0}, broken{0};
    std::thread loader([&] { bindAndRelease(loaderBinds, broken); });
    // The main thread runs the same rounds itself, and the gate inside lets neither side start
    // alone.
    bindAndRelease(mainBinds, broken);
    loader.join();

    EXPECT_EQ(loaderBinds.load(), kRounds);
    EXPECT_EQ(mainBinds.load(), kRounds);
    EXPECT_EQ(broken.load(), 0);
    EXPECT_EQ(manager.GetNumber(), 0);
    EXPECT_EQ(manager.GetTotalMemory(), 0);
    // How often the count reaches 0 depends on scheduling, so just a lower bound is fixed. Equal
    // numbers created and destroyed show that nothing leaked or was deleted twice.
    EXPECT_GE(KestTestResource::s_Destroyed.load(), 1);
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), KestTestResource::s_Created.load());
    KestTestHandleManager() = nullptr;
}
} // namespace
