/*
 * Checks the contract between a resource and the handle bound to it: binding, play, pause, stop,
 * destruction and the property visitor. The fixture gives the handle a child node, so a test can
 * tell the handle's own state from what was passed down. Bound() asks the manager for a resource
 * and binds it by hand, while the property-reading test lets the handle load by name, which
 * reaches the manager through the global set in the fixture. The resource counters are static, so
 * the fixture resets them before a test runs.
 */
#include "KestEngine/Base/Resources/KestResourceContainer.h"

#include "Support/KestTestResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const char kTag[] = "KestResourceContainerTest(1)";

/// A manager keyed by names (no file system needed) that the test handles load through.
class ResourceContainerTest : public ::testing::Test
{
protected:
    ResourceContainerTest() : m_Manager("TestResourceManager", KestResourceManager::kKeyName)
    {
        KestTestResource::ResetCounters();
        KestTestHandleManager() = &m_Manager;
        m_Child = new KestSceneNode;
        // The fixture has no delete for this node: it is flagged as managed and heap-owned before
        // the handle becomes its parent.
        m_Child->m_bManaged = true;
        m_Child->m_bHeapOwned = true;
        m_Child->SetParent(&m_Handle);
    }
    ~ResourceContainerTest() override { KestTestHandleManager() = nullptr; }

    // Returns a plain pointer. The handle has the one strong reference, so the pointer dies with
    // the bind; a test that reads the resource after Stop() must take its own KestStrongRef first.
    KestTestResource* Bound()
    {
        KestTestResource* resource = m_Manager.GetResource(kTag, "res");
        EXPECT_EQ(resource->Bind(&m_Handle, kTag), 1);
        return resource;
    }

    // Declared before the handle, so the handle is destroyed first and can still leave a living
    // manager.
    KestTestResourceManager m_Manager;
    KestTestHandle m_Handle;
    KestSceneNode* m_Child;
};

TEST_F(ResourceContainerTest, BindingListsTheHandleAndLeavesItPaused)
{
    KestTestResource* resource = Bound();
    EXPECT_EQ(m_Handle.GetResource(), resource);
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePaused);
    EXPECT_EQ(m_Child->GetState(), kSceneNodePaused);
    EXPECT_STREQ(m_Handle.GetBindTag(), kTag);
    // The handle points at the record inside the resource, not at a copy, which is why the pointer
    // must be dropped when the resource dies.
    ASSERT_EQ(m_Handle.m_Info, &resource->GetInfo());
    EXPECT_EQ(static_cast<KestTestInfo*>(m_Handle.m_Info)->value, 7);
    EXPECT_EQ(resource->GetCount(), 1);
    EXPECT_EQ(resource->GetStrongCount(), 1);
    EXPECT_TRUE(resource->m_bManaged);
    EXPECT_TRUE(resource->m_bHeapOwned);
    EXPECT_EQ(m_Handle.GetLoadState(), kResourceLoadReady);
}

TEST_F(ResourceContainerTest, PlayAndPauseFollowTheResourcesAnswer)
{
    KestTestResource* resource = Bound();
    resource->m_PlayAnswer = 0;
    m_Handle.Play();  // refused: nothing changes
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePaused);
    EXPECT_EQ(m_Child->GetState(), kSceneNodePaused);

    resource->m_PlayAnswer = 1;
    m_Handle.Play();
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePlaying);
    EXPECT_EQ(m_Child->GetState(), kSceneNodePlaying);

    // Stopping the child alone makes it differ from its parent, so a Play() passed down again
    // would show.
    m_Child->Stop();
    m_Handle.Play();  // already playing: the children are not reached again
    EXPECT_EQ(m_Child->GetState(), kSceneNodeStopped);

    resource->m_PauseAnswer = 0;
    m_Handle.Pause();
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePlaying);
    resource->m_PauseAnswer = 1;
    m_Handle.Pause();
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePaused);
    m_Handle.Pause();  // not playing: nothing
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePaused);
}

TEST_F(ResourceContainerTest, WithoutAResourcePlayStops)
{
    // The child is started by itself, so finding it stopped proves that the refused Play() sends a
    // stop down.
    m_Child->Play();
    m_Handle.Play();
    EXPECT_EQ(m_Handle.GetState(), kSceneNodeStopped);
    EXPECT_EQ(m_Child->GetState(), kSceneNodeStopped);
    EXPECT_EQ(m_Handle.GetLoadState(), kResourceLoadNone);
}

TEST_F(ResourceContainerTest, StopUnbindsReleasesAndClearsTheTag)
{
    KestTestResource* resource = Bound();
    KestStrongRef<KestTestResource> keep(resource);  // observe it after the handle lets go
    m_Handle.Play();
    m_Handle.Stop();
    EXPECT_EQ(resource->m_Stops, 1);
    EXPECT_EQ(m_Handle.GetResource(), nullptr);
    EXPECT_EQ(m_Handle.GetBindTag(), nullptr);
    EXPECT_EQ(m_Handle.GetState(), kSceneNodeStopped);
    EXPECT_EQ(m_Child->GetState(), kSceneNodeStopped);
    // The two counts differ here: no handle is listed any more, but keep still holds the object.
    EXPECT_EQ(resource->GetCount(), 0);
    EXPECT_EQ(resource->GetStrongCount(), 1);
}

// A game object's definition is its resource's info record. Stopping a handle that held the
// resource's last reference destroys the record; the handle must not keep pointing at it.
TEST_F(ResourceContainerTest, StopForgetsTheInfoRecordOnlyWhenTheResourceIsGone)
{
    for (const bool keptElsewhere : {true, false})
    {
        SCOPED_TRACE(keptElsewhere ? "kept elsewhere" : "the handle's was the last hold");
        // Needed in the second round: the first round's keep destroys its resource at the end of
        // the loop body, so without a reset the count would read 2 instead of 1.
        KestTestResource::ResetCounters();
        KestTestResource* resource = Bound();
        KestStrongRef<KestTestResource> keep;
        if (keptElsewhere)
            keep = resource;
        int record = 0;
        m_Handle.SetInfo(&record);  // as a resource with an info record binds it
        m_Handle.Stop();
        EXPECT_EQ(KestTestResource::s_Destroyed.load(), keptElsewhere ? 0 : 1);
        EXPECT_EQ(m_Handle.m_Info, keptElsewhere ? static_cast<void*>(&record) : nullptr);
    }
}

TEST_F(ResourceContainerTest, SetResourcePausesAlsoForTheSameResource)
{
    KestTestResource* resource = Bound();
    m_Handle.Play();
    m_Handle.SetResource(resource);
    EXPECT_EQ(m_Handle.GetState(), kSceneNodePaused);
    EXPECT_EQ(resource->GetStrongCount(), 1);
}

TEST_F(ResourceContainerTest, DestructionTellsTheResource)
{
    KestTestResource* resource = m_Manager.GetResource(kTag, "res");
    KestStrongRef<KestTestResource> keep(resource);
    {
        KestTestHandle handle;
        ASSERT_EQ(resource->Bind(&handle, kTag), 1);
        EXPECT_EQ(resource->GetCount(), 1);
    }
    EXPECT_EQ(resource->m_Stops, 1);
    EXPECT_EQ(resource->GetCount(), 0);
    EXPECT_EQ(resource->GetStrongCount(), 1);
    keep.Reset();  // the last holder: it leaves the manager and is deleted
    EXPECT_EQ(KestTestResource::s_Destroyed.load(), 1);
    EXPECT_EQ(m_Manager.GetNumber(), 0);
}

TEST_F(ResourceContainerTest, ResourcePropertyWritesTheNameOrInvalid)
{
    KestMapVisitor unbound;
    m_Handle.VisitProperties(&unbound);
    EXPECT_EQ(unbound.m_Values["Resource"], "Invalid");
    ASSERT_FALSE(unbound.m_Order.empty());
    EXPECT_EQ(unbound.m_Order[0], "Resource");

    Bound();
    KestMapVisitor bound;
    m_Handle.VisitProperties(&bound);
    EXPECT_EQ(bound.m_Values["Resource"], "res");
    // The state is written as its number: 1 is the paused state that binding leaves, and 2 in the
    // next test reads back as playing.
    EXPECT_EQ(bound.m_Values["State"], "1");
}

TEST_F(ResourceContainerTest, ReadingTheResourcePropertyLoadsAtOnce)
{
    struct Case
    {
        const char* name;
        bool loads;
        bool bound;
    };
    // "Invalid" is what an unbound handle writes, so reading it back must not even try to load;
    // "fails.xml" is tried once and leaves the handle unbound.
    const Case cases[] = {
        {"Invalid", false, false},
        {"sprite.xml", true, true},
        {"fails.xml", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KestTestHandle handle;
        KestMapVisitor reader(true);
        reader.m_Values["Resource"] = c.name;
        reader.m_Values["State"] = "2";
        handle.VisitProperties(&reader);
        EXPECT_EQ(handle.m_Loads, c.loads ? 1 : 0);
        EXPECT_EQ(handle.GetResource() != nullptr, c.bound);
        // Bound: the state read after the resource stands; unbound: forced to stopped.
        EXPECT_EQ(handle.GetState(), c.bound ? kSceneNodePlaying : kSceneNodeStopped);
    }
}
} // namespace
