// Shared scene graphs: one template per path, a copy per handle hung under it, handles read
// from node files, and the start-up registration of the game systems.

#include "KestGame/Systems/SceneGraphSystem.h"

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/GameSystemRegistration.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
// Runs SceneGraphManager and SceneGraphHandle along the route the game takes. A handle's Load goes
// to the installed services object, which passes the request to the fixture's own manager; the
// manager binds the definition for that path, and the handle ends up with a copy of its graph as a
// child. The services pointer is shared beyond the fixture, so set-up swaps it in before any
// handle loads and tear-down puts the old one back. Two further tests look at the node factory's
// memory flags and at the keys under which managers are registered.
const char kSceneGraphTag[] = "SceneGraphSystemTest";

/// Binds scene-graph handles through the test's manager, as the game does.
class SceneGraphServices : public GameObjectServices
{
public:
    explicit SceneGraphServices(SceneGraphManager* manager) : m_Manager(manager) {}
    // The static_cast checks nothing at run time, so whoever calls this must pass a
    // SceneGraphHandle. The manager's answer is returned unchanged: 1 when a definition was bound,
    // 0 when not.
    int CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return m_Manager->BindDefinition(tag, name, static_cast<SceneGraphHandle*>(handle));
    }
    // Borrowed, not owned: the fixture passes the address of its own member.
    SceneGraphManager* m_Manager;
};

// The two flags mark the node as reference-managed and created with new, so the last strong
// reference deletes it. Put the result straight into a KestStrongRef, as nothing else frees it.
SceneGraphHandle* NewHandle()
{
    SceneGraphHandle* handle = new SceneGraphHandle();
    handle->m_bManaged = true;
    handle->m_bHeapOwned = true;
    return handle;
}

class SceneGraphSystemTest : public KestGameObjectFixture
{
protected:
    SceneGraphSystemTest() : m_Services(&m_Manager) {}

    // The base set-up comes first, then the type registration, so that later tests can find node
    // types by their tags. The services pointer that was installed before is kept for
    // BeforeTearDown.
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        m_Previous = SetGameObjectServices(&m_Services);
        // One 'trnk' holding one 'leaf': a child count of 1 in the tests below shows that the
        // graph was really read, since an unreadable file gives 0.
        Write("Graphs/Tree.xml",
              "<KestXMLNodeFile Version=\"1\"><scnn Name=\"trnk\"><scnn Name=\"leaf\"/></scnn></KestXMLNodeFile>");
    }
    // Must happen before the members are destroyed, or the installed pointer would outlive
    // m_Services.
    void BeforeTearDown() override { SetGameObjectServices(m_Previous); }

    // Declared before m_Services, which stores its address: members are built in this order and
    // destroyed in reverse, so the manager outlives its user.
    SceneGraphManager m_Manager;
    SceneGraphServices m_Services;
    GameObjectServices* m_Previous = nullptr;
};

TEST_F(SceneGraphSystemTest, EachHandleGetsItsOwnCopyAsAChild)
{
    KestStrongRef<SceneGraphHandle> first(NewHandle());
    KestStrongRef<SceneGraphHandle> second(NewHandle());
    ASSERT_EQ(first->Load("Graphs/Tree.xml"), 1);
    // The doubled slash is deliberate: both spellings must lead to the same definition.
    ASSERT_EQ(second->Load("Graphs//Tree.xml"), 1);

    EXPECT_EQ(m_Manager.GetNumber(), 1);
    // The fixed amount of 744 is charged per definition, not per handle; two handles on one path
    // do not make 1488.
    EXPECT_EQ(m_Manager.GetTotalMemory(), 744);
    ASSERT_NE(first->GetDefinition(), nullptr);
    EXPECT_EQ(first->GetDefinition(), second->GetDefinition());
    EXPECT_EQ(first->GetDefinition()->GetTemplate()->GetChildCount(), 1);

    KestSceneNode* root = first->GetSceneGraphRoot();
    ASSERT_NE(root, nullptr);
    // The definition is shared but the nodes are not, so changing one handle's graph leaves the
    // other's alone.
    EXPECT_NE(root, second->GetSceneGraphRoot());
    EXPECT_EQ(root->GetParent(), first.Get());
    EXPECT_EQ(first->GetChildCount(), 1);
    EXPECT_EQ(root->GetChildCount(), 1);

    // Binding again replaces the copy rather than adding a second.
    ASSERT_EQ(first->Load("Graphs/Tree.xml"), 1);
    EXPECT_EQ(first->GetChildCount(), 1);
    EXPECT_NE(first->GetSceneGraphRoot(), root);
}

TEST_F(SceneGraphSystemTest, AnUnreadableFileStillGivesADefinition)
{
    KestTestLog log;
    // Cut off inside a tag, so the parser cannot finish it. The other path, Missing.xml, is never
    // written at all.
    Write("Graphs/Broken.xml", "<KestXMLNodeFile Version=\"1\"><scnn");
    KestStrongRef<SceneGraphHandle> handle(NewHandle());
    KestStrongRef<SceneGraphHandle> other(NewHandle());
    EXPECT_EQ(other->Load("Graphs/Broken.xml"), 1);
    EXPECT_EQ(handle->Load("Graphs/Missing.xml"), 1);
    EXPECT_EQ(m_Manager.GetNumber(), 2);
    // Each failed path gets its own definition at the full charge: 2 * 744 = 1488, though no graph
    // was read.
    EXPECT_EQ(m_Manager.GetTotalMemory(), 2 * 744);
    ASSERT_NE(handle->GetSceneGraphRoot(), nullptr);
    // The handle still receives a root, only without children, so callers need not treat a failed
    // file as a null root.
    EXPECT_EQ(handle->GetSceneGraphRoot()->GetChildCount(), 0);
}

TEST_F(SceneGraphSystemTest, AHandleReadFromANodeFileWhilePlayingPlaysItsGraph)
{
    // The two handles differ in name and in stat. They name the same graph, which is why the
    // manager holds just one definition at the end.
    Write("Level/Scene.xml", "<KestXMLNodeFile Version=\"1\">"
                             "<sgrh Name=\"play\" resr=\"Graphs/Tree.xml\" stat=\"2\"/>"
                             "<sgrh Name=\"stil\" resr=\"Graphs/Tree.xml\" stat=\"1\"/>"
                             "</KestXMLNodeFile>");
    KestStrongRef<KestSceneNode> scene(new KestSceneNode());
    scene->m_bManaged = true;
    scene->m_bHeapOwned = true;
    ASSERT_EQ(scene->LoadXml("Level/Scene.xml"), 1);
    ASSERT_EQ(scene->GetChildCount(), 2);

    // Children keep the order of the file, so index 0 is the handle with stat 2. NodeCast gives
    // null for a node of another type, hence the checks before use.
    SceneGraphHandle* playing = NodeCast<SceneGraphHandle>(scene->GetChild(0));
    SceneGraphHandle* paused = NodeCast<SceneGraphHandle>(scene->GetChild(1));
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(paused, nullptr);
    ASSERT_NE(playing->GetSceneGraphRoot(), nullptr);
    // The state read for the handle has to reach the copied root as well, not just the handle
    // itself.
    EXPECT_EQ(playing->GetSceneGraphRoot()->GetState(), 2);
    ASSERT_NE(paused->GetSceneGraphRoot(), nullptr);
    EXPECT_NE(paused->GetSceneGraphRoot()->GetState(), 2);
    EXPECT_EQ(m_Manager.GetNumber(), 1);
}

TEST_F(SceneGraphSystemTest, AHandleInCallerMemoryIsManagedButNotHeapOwned)
{
    NodeFactoryBase<KestNode>* factory = NodeTypeRegistry<KestNode>::Instance().Find(TypeId('s', 'g', 'r', 'h'));
    ASSERT_NE(factory, nullptr);
    // Placement construction needs storage with the alignment and size of the type; the next check
    // compares the buffer with the size the factory reports.
    alignas(SceneGraphHandle) unsigned char memory[sizeof(SceneGraphHandle)];
    ASSERT_GE(sizeof(memory), factory->GetNodeSize());
    KestNode* inPlace = factory->Create(kSceneGraphTag, memory);
    EXPECT_TRUE(inPlace->m_bManaged);
    EXPECT_FALSE(inPlace->m_bHeapOwned);
    // The buffer is on the stack, so only the destructor may run and nothing may be deleted. That
    // is what the cleared m_bHeapOwned stands for.
    inPlace->~KestNode();

    // With null memory the factory allocates the node itself and sets both flags, so the strong
    // reference can delete it.
    KestStrongRef<KestNode> onHeap(factory->Create(kSceneGraphTag, nullptr));
    EXPECT_TRUE(onHeap->m_bManaged);
    EXPECT_TRUE(onHeap->m_bHeapOwned);
    EXPECT_EQ(*onHeap->GetType(), TypeId('s', 'g', 'r', 'h'));
}

TEST_F(SceneGraphSystemTest, WithoutTheGamesSystemAHandleStaysUnbound)
{
    SetGameObjectServices(nullptr);
    KestStrongRef<SceneGraphHandle> handle(NewHandle());
    EXPECT_EQ(handle->Load("Graphs/Tree.xml"), 0);
    EXPECT_EQ(handle->GetDefinition(), nullptr);
    // Installed again before the handle goes out of scope, so its destruction and the tear-down
    // run with the services in place.
    SetGameObjectServices(&m_Services);
}

TEST_F(SceneGraphSystemTest, TheStartUpRegistrationEntersTheRegisteredManagers)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    // One manager is entered under several keys: the four-letter tag, the handle's class name, the
    // creatable types and the manager's own class name. The checks that follow expect the same
    // pointer from each.
    IGameObjectResourceManager* weapons = registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId("weap"));
    ASSERT_NE(weapons, nullptr);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeName("WeaponHandle").id), weapons);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kCreatableTypes, TypeId("weap")), weapons);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kManagerTypes, TypeName("WeaponManager").id), weapons);
    EXPECT_STREQ(weapons->GetName(), "WeaponManager");

    IGameObjectResourceManager* projectiles = registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId("proj"));
    ASSERT_NE(projectiles, nullptr);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeName("ProjectileHandle").id), projectiles);
    EXPECT_STREQ(projectiles->GetName(), "ProjectileManager");
    EXPECT_NE(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId("expl")), nullptr);
    EXPECT_NE(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId("whmh")), nullptr);
    EXPECT_STREQ(registry.Find(ResourceManagerRegistry::kResourceTypes, ParticleResource::GetStaticTypeName().id)
                     ->GetName(),
                 "ParticleManager");
    // The shared resource-type key keeps the last manager entered.
    EXPECT_STREQ(registry.Find(ResourceManagerRegistry::kResourceTypes, TypeName("GameObjectResourceBase").id)
                     ->GetName(),
                 "WeaponHandleManagerManager");

    // A second registration creates nothing and refuses the node type with the engine's message.
    KestTestLog log;
    EXPECT_EQ(RegisterSystemManager<WeaponManager>(TypeId("weap"), "WeaponHandle", TypeName("X").id), 0);
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId("weap")), weapons);
    // False because the node types were already registered; the log was opened before these calls
    // so that it catches the message.
    EXPECT_FALSE(RegisterGameSystemTypes());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
}
} // namespace
