// A resource leaving its manager takes no heap memory: a character that goes in a frame of the
// hunt lets go of its sprites' resources, and that frame must allocate nothing. The program
// counts allocations (tests/Support/KestCountingNew.h).

#include "KestEngine/Base/Resources/KestResourceManager.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>
#include <cstdio>
#include "tests/Support/KestCountingNew.h"

namespace
{
const char kTag[] = "KestResourceLeavingTest";
// Longer than any string keeps in place.
const char kName[] = "Character/Enemies/SoldierFlamethrower/Sprites/Flamethrower.png";

TEST(KestResourceLeavingTest, AResourceLeavesItsManagerWithoutTakingHeapMemory)
{
    // Alone, and beside a resource made from a memory block (whose name the manager keeps).
    for (const bool besideMemoryResource : {false, true})
    {
        SCOPED_TRACE(besideMemoryResource ? "beside a resource made from memory" : "alone");
        KestTempDir dir;
        KestRootedFileSystem files(dir.Path());
        KestTestEngineOptions options;
        options.fileSystem = &files;
        KestTestEngine engine(options);
        KestTestResourceManager manager("TestResourceManager");
        KestTestResource::ResetCounters();
        KestTestHandleManager() = &manager;

        static const char kBlock[64] = {};
        KestTestResource* fromMemory =
            besideMemoryResource ? manager.GetResourceFromMemory(kTag, kBlock, int(sizeof(kBlock))) : nullptr;
        ASSERT_EQ(besideMemoryResource, fromMemory != nullptr);
        KestTestResource* resource = manager.GetResource(kTag, kName);
        ASSERT_NE(resource, nullptr);
        // As a resource container's destruction lets go of it.
        const uint64_t before = KestAllocationCount();
        EXPECT_EQ(manager.RemoveResource(resource), 1);
        EXPECT_EQ(KestAllocationCount() - before, 0u);
        EXPECT_EQ(resource->GetManager(), nullptr);
        EXPECT_EQ(manager.GetNumber(), besideMemoryResource ? 1 : 0);
        delete resource;
        if (fromMemory)
        {
            // The memory resource's name is still known, and goes with it.
            char name[64];
            std::snprintf(name, sizeof(name), "Addr:%p Size:%d", static_cast<const void*>(kBlock), int(sizeof(kBlock)));
            const void* address = nullptr;
            int size = 0;
            EXPECT_TRUE(manager.ReadMemoryName(name, &address, &size));
            EXPECT_EQ(manager.RemoveResource(fromMemory), 1);
            EXPECT_FALSE(manager.ReadMemoryName(name, &address, &size));
            delete fromMemory;
        }
        KestTestHandleManager() = nullptr;
    }
}
} // namespace
