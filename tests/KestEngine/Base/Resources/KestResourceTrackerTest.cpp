/*
 * Drives the resource tracker through a test engine and a test resource manager. The engine
 * supplies the tracker, the manager records into it whenever it hands out a resource, and the
 * Recorded helper reads back what is still alive. Recording starts out suppressed, so a test that
 * wants entries lifts the suppression first and sets it again at the end. The loading flag is
 * checked separately, through nested scope guards.
 */
#include "KestEngine/Base/Resources/KestResourceTracker.h"

#include "KestEngine/Base/Resources/KestResourceManager.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const char kTrackerTag[] = "KestResourceTrackerTest";

class ResourceTrackerTest : public ::testing::Test
{
protected:
    ResourceTrackerTest() : m_FileSystem(m_Dir.Path()), m_Engine(Options()), m_Manager("TestResourceManager")
    {
        KestTestResource::ResetCounters();
    }
    KestTestEngineOptions Options()
    {
        KestTestEngineOptions options;
        options.fileSystem = &m_FileSystem;
        return options;
    }
    /// The live recorded resources, in order.
    std::vector<RefCounted*> Recorded()
    {
        std::vector<RefCounted*> live;
        WeakRefList<RefCounted>& list = m_Engine.GetResourceTracker()->GetRecorded();
        // The list's own lock is held for the whole walk, so the entries cannot change under the
        // iterator.
        KestScopedLock lock(list.GetLock());
        for (WeakRefList<RefCounted>::Iterator it = list.Begin(); !it.AtEnd(); it.Next())
            live.push_back(it.Get());
        return live;
    }

    // Declaration order matters: the file system is built from the directory's path, and Options()
    // gives the engine a pointer to the file system. Destruction runs in reverse, so the engine
    // goes before what it points to.
    KestTempDir m_Dir;
    KestRootedFileSystem m_FileSystem;
    KestTestEngine m_Engine;
    KestTestResourceManager m_Manager;
};

TEST_F(ResourceTrackerTest, GuardsNestAndRestoreOnlyWhatTheyChanged)
{
    ResourceTracker* tracker = GetResourceTracker();
    ASSERT_EQ(tracker, m_Engine.GetResourceTracker());
    EXPECT_TRUE(tracker->IsLoadingEnabled());
    {
        ScopedLoadingEnabled outer(false);
        EXPECT_FALSE(tracker->IsLoadingEnabled());
        {
            ScopedLoadingEnabled inner(true);
            EXPECT_TRUE(tracker->IsLoadingEnabled());
        }
        EXPECT_FALSE(tracker->IsLoadingEnabled());
    }
    EXPECT_TRUE(tracker->IsLoadingEnabled());
    {
        // Loading is already enabled here, so this guard changes nothing; the false set inside its
        // scope must survive its end.
        ScopedLoadingEnabled same(true);
        tracker->SetLoadingEnabled(false);
    }
    EXPECT_FALSE(tracker->IsLoadingEnabled());  // a guard that changed nothing restores nothing
    tracker->SetLoadingEnabled(true);
}

TEST_F(ResourceTrackerTest, NothingIsRecordedWhileSuppressed)
{
    ResourceTracker* tracker = m_Engine.GetResourceTracker();
    EXPECT_TRUE(tracker->IsRecordingSuppressed());
    ASSERT_NE(m_Manager.GetResource(kTrackerTag, "a"), nullptr);
    KestNode node;
    EXPECT_EQ(tracker->Record(&node), 1);
    // A null pointer gets the same answer, 1, as a real node, and neither leaves an entry while
    // recording is suppressed.
    EXPECT_EQ(tracker->Record(nullptr), 1);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(ResourceTrackerTest, ManagersRecordWhatTheyAddAndHandOutAgainWeakly)
{
    ResourceTracker* tracker = m_Engine.GetResourceTracker();
    tracker->SetRecordingSuppressed(false);
    KestTestResource* a = m_Manager.GetResource(kTrackerTag, "a");  // loaded and added
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(m_Manager.GetResource(kTrackerTag, "a"), a);  // found again
    // The same resource appears twice, because a repeated request is recorded again rather than
    // merged with the first.
    EXPECT_EQ(Recorded(), std::vector<RefCounted*>({a, a}));

    {
        KestNode* passing = new KestNode();
        passing->m_bManaged = true;
        passing->m_bHeapOwned = true;
        // This strong reference is the node's owner, so the node dies at the closing brace and the
        // count falls from 3 back to 2.
        KestStrongRef<KestNode> keep(passing);
        EXPECT_EQ(tracker->Record(passing), 1);
        EXPECT_EQ(Recorded().size(), 3u);
    }
    // The list never kept it alive; the walk drops it.
    EXPECT_EQ(Recorded(), std::vector<RefCounted*>({a, a}));
    tracker->SetRecordingSuppressed(true);
}
} // namespace
