// Registering a managed game-object type: one manager under both of its keys, the creators
// in the node registry and the game-object registry, creation by FourCC, type name and
// definition path, exact-type casts and the parameter documentation of the registry.

#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"

#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{
const char kTag[] = "ResourceManagerRegistryTest";

// Called from each test's set-up, but the flag lets it act once per process, since the registries
// keep their entries from test to test.
void RegisterRegistryTestTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // Other tests of the run may have registered the crate already (the barrel must come last).
    if (!GetResourceManager(TypeId("tcrt")))
    {
        EXPECT_TRUE(RegisterManagedObjectType<KestTestCrate>());
    }
    // Comes after the crate because a later registration replaces the entry in the resource-type
    // map, and the first test expects the barrel's manager there.
    EXPECT_TRUE(RegisterManagedObjectType<KestTestBarrel>());
}

class ResourceManagerRegistryTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterRegistryTestTypes();
    }
};

TEST_F(ResourceManagerRegistryTest, OneManagerStandsUnderItsFourCCAndItsTypeName)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    IGameObjectResourceManager* crates = GetResourceManager(TypeId("tcrt"));
    ASSERT_NE(crates, nullptr);
    EXPECT_STREQ(crates->GetName(), "TestCrateManager");
    EXPECT_EQ(GetResourceManager(TypeName("TestCrate").id), crates);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kCreatableTypes, TypeId("tcrt")), crates);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kCreatableTypes, TypeName("TestCrate").id), crates);
    // This map is keyed by the manager's own type name, unlike the creatable-type map above, which
    // is keyed by the ids of the objects it makes.
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kManagerTypes, TypeName("TestCrateManager").id), crates);
    EXPECT_EQ(*crates->GetType(), TypeName("TestCrateManager").id);

    IGameObjectResourceManager* barrels = GetResourceManager(TypeId("tbar"));
    ASSERT_NE(barrels, nullptr);
    EXPECT_NE(barrels, crates);
    // The resource-type map holds the manager registered last.
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kResourceTypes, TypeName("GameObjectResourceBase").id), barrels);

    EXPECT_EQ(GetResourceManager(TypeId("zzzz")), nullptr);
    // A map number the registry does not have is answered with null, even for a type id that is
    // registered.
    EXPECT_EQ(registry.Find(7, TypeId("tcrt")), nullptr);
}

TEST_F(ResourceManagerRegistryTest, RegisteringATypeAgainKeepsTheFirstManagerAndCreators)
{
    IGameObjectResourceManager* crates = GetResourceManager(TypeId("tcrt"));
    EXPECT_EQ(RegisterObjectManager<KestTestCrate>(), 0);
    EXPECT_EQ(GetResourceManager(TypeId("tcrt")), crates);

    // Must exist before the call below, so that the error line is written while the log is
    // capturing.
    KestTestLog log;
    EXPECT_FALSE(RegisterGameObjectCreators<KestTestCrate>());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
}

TEST_F(ResourceManagerRegistryTest, CreatorsSetManagedAndHeapOwnedOnlyWhenTheyAllocate)
{
    // No memory is passed, so the creator allocates and sets both flags. The pointer is raw and no
    // strong reference is taken, so the test deletes it itself.
    KestNode* heap = NodeTypeRegistry<KestNode>::Instance().Create(kTag, TypeId("tcrt"));
    ASSERT_NE(NodeCast<KestTestCrate>(heap), nullptr);
    EXPECT_TRUE(heap->m_bManaged);
    EXPECT_TRUE(heap->m_bHeapOwned);
    delete heap;

    // The creator builds the crate in this buffer, which therefore needs the size and alignment of
    // the full class and not just of GameObject.
    alignas(KestTestCrate) unsigned char memory[sizeof(KestTestCrate)];
    GameObject* placed = NodeTypeRegistry<GameObject>::Instance().Create(kTag, TypeName("TestCrate").id, memory);
    ASSERT_EQ(static_cast<void*>(placed), static_cast<void*>(memory));
    EXPECT_TRUE(placed->m_bManaged);
    EXPECT_FALSE(placed->m_bHeapOwned);
    // Only the destructor is run: the storage is on the stack and delete would hand it to the
    // heap. The cleared m_bHeapOwned flag marks this case.
    placed->~GameObject();

    EXPECT_EQ(NodeTypeRegistry<GameObject>::Instance().Create(kTag, TypeName("Unknown").id), nullptr);
}

TEST_F(ResourceManagerRegistryTest, ATypeIsCreatedByFourCCTypeNameAndDefinitionPath)
{
    WriteDefinition("Crate.xml", "DefaultHealth=\"30\"");
    // Declared before the strong references, so it is destroyed after them and outlives the
    // objects it made.
    GameObjectSystem system;
    KestStrongRef<GameObject> byFourCC = system.CreateObjectFromDefinition(kTag, "Crate.xml", TypeId("tcrt"));
    KestStrongRef<GameObject> byName = system.CreateObjectFromDefinition(kTag, "Crate.xml", TypeName("TestCrate").id);
    ASSERT_TRUE(byFourCC);
    ASSERT_TRUE(byName);
    EXPECT_NE(NodeCast<KestTestCrate>(byFourCC.Get()), nullptr);
    EXPECT_NE(NodeCast<KestTestCrate>(byName.Get()), nullptr);
    // Both objects share one resource for the same path. The first creation reads Crate.xml and
    // the second reuses the result, which is why the read count below is 1 and not 2.
    EXPECT_EQ(byFourCC->GetResource(), byName->GetResource());
    EXPECT_EQ(byName->GetDefinition()->m_DefaultHealth, 30);
    EXPECT_EQ(KestCountingInfo::s_Reads, 1);

    // A node made by the node registry binds itself through its Load (the "Resource" property).
    KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(kTag, TypeId("tcrt")));
    KestTestCrate* loaded = NodeCast<KestTestCrate>(node.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Load("Crate.xml"), 1);
    EXPECT_EQ(loaded->GetResource(), byName->GetResource());

    // No manager or no creator: nothing is made.
    EXPECT_FALSE(system.CreateObjectFromDefinition(kTag, "Crate.xml", TypeId("zzzz")));
}

TEST_F(ResourceManagerRegistryTest, CreateObjectOfTypeRefusesThePlainTypeAndUnmanagedTypes)
{
    KestStrongRef<GameObject> plain(new GameObject());
    // The object comes from new and not from a registered creator, so the flags a creator would
    // set are set by hand.
    plain->m_bManaged = plain->m_bHeapOwned = true;
    EXPECT_EQ(CreateObjectOfType(kTag, "Crate.xml", plain.Get(), TypeId("comp")), 0);
    EXPECT_EQ(CreateObjectOfType(kTag, "Crate.xml", plain.Get(), TypeId("zzzz")), 0);
    // Neither refusal has left a resource on the object, so the successful call further down
    // starts from an unbound one.
    EXPECT_EQ(plain->GetResource(), nullptr);
    EXPECT_EQ(plain->Load("Crate.xml"), 0);
    // The manager is chosen by the type id passed in, not by the object's class: the same plain
    // object that was refused above is bound once the crate's id is given.
    EXPECT_EQ(CreateObjectOfType(kTag, "Crate.xml", plain.Get(), TypeId("tcrt")), 1);
    EXPECT_NE(plain->GetResource(), nullptr);
}

TEST_F(ResourceManagerRegistryTest, CastsTestTheExactTypeOnly)
{
    // The barrel derives from the crate and from GameObject, so a dynamic_cast would accept all
    // three targets. NodeCast compares type ids and accepts only the barrel, so code that wants
    // derived types too cannot rely on it.
    KestStrongRef<KestNode> barrel(NodeTypeRegistry<KestNode>::Instance().Create(kTag, TypeId("tbar")));
    ASSERT_TRUE(barrel);
    EXPECT_NE(NodeCast<KestTestBarrel>(barrel.Get()), nullptr);
    EXPECT_EQ(NodeCast<KestTestCrate>(barrel.Get()), nullptr);  // derived, with an id of its own
    EXPECT_EQ(NodeCast<GameObject>(barrel.Get()), nullptr);
    EXPECT_EQ(NodeCast<KestTestCrate>(static_cast<KestNode*>(nullptr)), nullptr);
}

TEST_F(ResourceManagerRegistryTest, ParameterDumpWritesEveryGameObjectType)
{
    EXPECT_FALSE(DumpGameObjectParameters(0));
    KestFileSystem* files = GetMainFileSystem();
    FileHandle handle = files->Open("types.txt", OpenModeWrite, FileLocationBundle, 0);
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(DumpGameObjectParameters(handle));
    // Closed before the file is read back, so that everything written has reached it.
    files->Close(&handle);

    std::ifstream in(m_Dir / "types.txt");
    std::stringstream text;
    text << in.rdbuf();
    // Looks for single tags instead of comparing the whole text, because other tests of the run
    // may have registered further types that are dumped as well.
    EXPECT_NE(text.str().find("<tcrt>"), std::string::npos);
    EXPECT_NE(text.str().find("<tbar>"), std::string::npos);
}
} // namespace
