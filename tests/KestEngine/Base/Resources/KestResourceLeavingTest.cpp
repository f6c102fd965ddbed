// A resource leaving its manager takes no heap memory: a character that goes in a frame of the
// hunt lets go of its sprites' resources, and that frame must allocate nothing. The program
// counts allocations (tests/Support/KestCountingNew.h).

#include "KestEngine/Base/Resources/KestResourceManager.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestResources.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

namespace
{
const char kTag[] = "KestResourceLeavingTest";
// Longer than any string keeps in place.
const char kName[] = "Character/Enemies/SoldierFlamethrower/Sprites/Flamethrower.png";

TEST(KestResourceLeavingTest, AResourceLeavesItsManagerWithoutTakingHeapMemory)
{
    KestTempDir dir;
    KestRootedFileSystem files(dir.Path());
    KestTestEngineOptions options;
    options.fileSystem = &files;
    KestTestEngine engine(options);
    KestTestResourceManager manager("TestResourceManager");
    KestTestResource::ResetCounters();
    KestTestHandleManager() = &manager;

    KestTestResource* resource = manager.GetResource(kTag, kName);
    ASSERT_NE(resource, nullptr);
    // As a resource container's destruction lets go of it.
    const uint64_t before = KestAllocationCount();
    EXPECT_EQ(manager.RemoveResource(resource), 1);
    EXPECT_EQ(KestAllocationCount() - before, 0u);
    EXPECT_EQ(resource->GetManager(), nullptr);
    EXPECT_EQ(manager.GetNumber(), 0);
    delete resource;
    KestTestHandleManager() = nullptr;
}
} // namespace
