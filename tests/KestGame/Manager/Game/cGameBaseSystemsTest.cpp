// The game object's game systems: the list files read at the first start of play, the
// binding of scene graphs through the game's own scene-graph system, the per-frame flush
// and the clearing of the live objects a level leaves behind.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestGame.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "Platform/PlatformOfferWall.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestEngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char kTag[] = "cGameBaseSystemsTest";

// Handed to the weapon and projectile managers, which make their prototypes through it. The
// argument is the context given at registration, nullptr in this test, so it is ignored.
ResourceContainer* NewPrototype(void*)
{
    return new GameObject();
}

/// The framework's game with the systems of cGameBase; its flushes are recorded on their way
/// to the managers.
class SystemsGame : public cGame
{
public:
    // The names stand in call order and nothing clears them, so a test that compares the whole
    // list must run exactly one Update on a fresh game.
    std::vector<std::string> m_Flushes;

protected:
    // The six overrides note their name first and then forward to cGame, so the real managers
    // still do their flush. Without the forwarding, the checks on what stays in the live sets
    // would prove nothing.
    void FlushDeadParticles() override { Flush("particles"), cGame::FlushDeadParticles(); }
    void FlushDeadExplosions() override { Flush("explosions"), cGame::FlushDeadExplosions(); }
    void FlushDeadEmitters() override { Flush("emitters"), cGame::FlushDeadEmitters(); }
    void FlushDeadCameraShakes() override { Flush("camerashakes"), cGame::FlushDeadCameraShakes(); }
    void FlushDeadProjectiles() override { Flush("projectiles"), cGame::FlushDeadProjectiles(); }
    void FlushDeadWeapons() override { Flush("weapons"), cGame::FlushDeadWeapons(); }

private:
    void Flush(const char* system) { m_Flushes.push_back(system); }
};

/// Binds scene-graph handles through the game object, as the game's services do.
class GameSceneGraphServices : public GameObjectServices
{
public:
    // Answers 0 when no game exists. The cast to SceneGraphHandle is unchecked, so a caller must
    // pass a handle of that class.
    int CreateSceneGraph(const char* tag, const char* name, ResourceContainer* handle) override
    {
        return GetGame() ? GetGame()->CreateSceneGraph(tag, name, static_cast<SceneGraphHandle*>(handle)) : 0;
    }
};

// Both flags are set before the first strong reference takes the object, so no reference ever sees
// it without them. Objects that the tests hold through KestStrongRef are made here.
template <class T>
KestStrongRef<T> NewManaged()
{
    T* object = new T();
    object->m_bManaged = true;
    object->m_bHeapOwned = true;
    return KestStrongRef<T>(object);
}

class GameSystemsTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, CountingFileSystem>
{
protected:
    // Engine types are registered only if they are not yet known, because another test in the same
    // process may have done it. The platform's online and offer-wall objects are reached through
    // global getters and outlive a test, so they are reset before the game is built. The services
    // that were installed before are kept for the teardown.
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        GetPlatformOnline().Reset();
        GetPlatformOfferWall().Reset();
        m_Game.reset(new SystemsGame());
        m_Previous = SetGameObjectServices(&m_Services);
    }
    // The earlier services go back first, because m_Services is a member of this fixture and must
    // not stay installed once the fixture is gone.
    void BeforeTearDown() override
    {
        SetGameObjectServices(m_Previous);
        m_Game.reset();
    }

    /// The list files opened so far, in order, with their folders separated by one '/'.
    std::vector<std::string> OpenedListFiles()
    {
        // Acts as a filter: the file system also records definition files such as Weapons/Bow.xml,
        // and those must not show up in the order of the lists.
        static const char* const kLists[] = {"Weapons/Weapons.xml",        "Weapons/WeaponManagers.xml",
                                             "CameraShakes/CameraShakes.xml", "Particles/Particles.xml",
                                             "Particles/Emitters/Emitters.xml", "Explosions/Explosions.xml",
                                             "Projectiles/Projectiles.xml"};
        std::vector<std::string> opened;
        // The record of opened names is shared with the file system, so it is read under that
        // object's own mutex.
        std::lock_guard<std::mutex> lock(m_Main.m_Mutex);
        // Each name is copied, since the loop body shortens it and the file system's record has to
        // stay as it is.
        for (std::string name : m_Main.m_Opened)
        {
            // One slash goes per pass and the search starts again from the front, so longer runs
            // shrink too: "a///b" becomes "a//b" and then "a/b".
            for (size_t at = name.find("//"); at != std::string::npos; at = name.find("//"))
                name.erase(at, 1);
            if (std::find(std::begin(kLists), std::end(kLists), name) != std::end(kLists))
                opened.push_back(name);
        }
        return opened;
    }

    GameSceneGraphServices m_Services;
    GameObjectServices* m_Previous = nullptr;
    std::unique_ptr<SystemsGame> m_Game;
};

// Writes all seven lists, some of them empty, so that every read finds a file and the order of
// opening can be compared as a whole. The weapon and projectile lists have entries, which shows
// that the files they name are followed as well.
TEST_F(GameSystemsTest, TheFirstStartOfPlayReadsTheSystemListsInOrder)
{
    // Two entries give the prototype count of 2 checked below. The weapons are looked up by the
    // Identifier inside their own files, not by these paths.
    Write("Weapons/Weapons.xml", "<WeaponList><WeaponDefinition Path=\"Weapons/Bow.xml\"/>"
                                 "<WeaponDefinition Path=\"Weapons/Axe.xml\"/></WeaponList>");
    Write("Weapons/Bow.xml", "<Definition><WeaponInfo Identifier=\"bow\" Cost=\"7\"/></Definition>");
    Write("Weapons/Axe.xml", "<Definition><WeaponInfo Identifier=\"axe\" Cost=\"9\"/></Definition>");
    Write("Weapons/WeaponManagers.xml", "<WeaponManagerList><WeaponManagerDefinition Path=\"Weapons/Hands.xml\"/>"
                                        "</WeaponManagerList>");
    Write("CameraShakes/CameraShakes.xml", "<CameraShakeList/>");
    Write("Particles/Particles.xml", "<ParticleList/>");
    Write("Particles/Emitters/Emitters.xml", "<EmitterList/>");
    Write("Explosions/Explosions.xml", "<ExplosionList/>");
    Write("Projectiles/Projectiles.xml", "<ProjectileList><Definition Path=\"Projectiles/Arrow.xml\"/>"
                                         "</ProjectileList>");
    Write("Projectiles/Arrow.xml", "<Definition><ProjectileInfo/></Definition>");
    GameSystems& systems = m_Game->GetSystems();
    // The factories must be in place before StartPlay, because the managers make their prototypes
    // while the lists are being read.
    systems.m_WeaponManager.SetPrototypeFactory(NewPrototype, nullptr);
    systems.m_ProjectileManager.SetPrototypeFactory(NewPrototype, nullptr);

    EXPECT_EQ(0, m_Game->StartPlay(nullptr));

    EXPECT_EQ((std::vector<std::string>{"Weapons/Weapons.xml", "Weapons/WeaponManagers.xml",
                                        "CameraShakes/CameraShakes.xml", "Particles/Particles.xml",
                                        "Particles/Emitters/Emitters.xml", "Explosions/Explosions.xml",
                                        "Projectiles/Projectiles.xml"}),
              OpenedListFiles());
    EXPECT_EQ(systems.m_WeaponManager.GetPrototypeCount(), 2);
    // The pointer is asserted before the next line reads the cost through it. Weapons are found by
    // the code of their identifier, while the projectile further down is found by its path.
    ASSERT_NE(systems.m_WeaponManager.FindWeaponInfo(TypeName("bow").id.code), nullptr);
    EXPECT_EQ(systems.m_WeaponManager.FindWeaponInfo(TypeName("bow").id.code)->m_Cost, 7);
    ASSERT_NE(systems.m_WeaponManager.FindWeaponInfo(TypeName("axe").id.code), nullptr);
    EXPECT_EQ(systems.m_WeaponManager.FindWeaponInfo(TypeName("axe").id.code)->m_Cost, 9);
    EXPECT_STREQ(systems.m_WeaponManager.FindWeaponPath(TypeName("axe").id.code), "Weapons/Axe.xml");
    EXPECT_NE(systems.m_ProjectileManager.FindPrototype("Projectiles/Arrow.xml"), nullptr);
    // Without the game's weapon-handle-manager class the entries are skipped.
    EXPECT_EQ(systems.m_WeaponHandleManagerManager.GetPrototypeCount(), 0);

    // A second start of play reads nothing again.
    EXPECT_EQ(0, m_Game->StartPlay(nullptr));
    // The record of opened files is not cleared between the two starts, so a total that is still
    // seven means the second start opened none of the lists.
    EXPECT_EQ(7u, OpenedListFiles().size());
    EXPECT_EQ(systems.m_WeaponManager.GetPrototypeCount(), 2);
}

// Two handles ask for the same file by different routes, one through its own Load and one through
// the game. They must end up sharing one definition while each gets a node tree of its own.
TEST_F(GameSystemsTest, SceneGraphHandlesBindThroughTheGamesSceneGraphSystem)
{
    Write("Graphs/Tree.xml",
          "<KestXMLNodeFile Version=\"1\"><scnn Name=\"trnk\"><scnn Name=\"leaf\"/></scnn></KestXMLNodeFile>");
    KestStrongRef<SceneGraphHandle> loaded(NewManaged<SceneGraphHandle>());
    KestStrongRef<SceneGraphHandle> created(NewManaged<SceneGraphHandle>());

    ASSERT_EQ(1, loaded->Load("Graphs/Tree.xml"));
    // The doubled slash is deliberate: the path must be brought to one form before the lookup, or
    // the manager would hold two definitions for one file and the count below would be 2.
    ASSERT_EQ(1, m_Game->CreateSceneGraph(kTag, "Graphs//Tree.xml", created.Get()));

    SceneGraphManager& manager = m_Game->GetSystems().m_SceneGraphManager;
    EXPECT_EQ(manager.GetNumber(), 1);
    ASSERT_NE(loaded->GetDefinition(), nullptr);
    EXPECT_EQ(loaded->GetDefinition(), created->GetDefinition());
    ASSERT_NE(created->GetSceneGraphRoot(), nullptr);
    // The trees are separate copies, so a change to one handle's nodes does not reach the other's.
    // The root hangs below the handle that asked for it.
    EXPECT_NE(created->GetSceneGraphRoot(), loaded->GetSceneGraphRoot());
    EXPECT_EQ(created->GetSceneGraphRoot()->GetParent(), created.Get());

    // With loading switched off an uncached graph is refused and nothing is bound.
    GetEngine()->GetResourceTracker()->SetLoadingEnabled(false);
    KestStrongRef<SceneGraphHandle> refused(NewManaged<SceneGraphHandle>());
    EXPECT_EQ(0, m_Game->CreateSceneGraph(kTag, "Graphs/Other.xml", refused.Get()));
    EXPECT_EQ(refused->GetDefinition(), nullptr);
    EXPECT_EQ(manager.GetNumber(), 1);
}

// The graph passed in serves as a pattern. The particle gets a copy as its scene-graph root, and
// its main node is the copy of the child named "main".
TEST_F(GameSystemsTest, AParticleGivenASceneGraphShowsACopyOfIt)
{
    Write("Particles/Spark.xml", "<Definition><ParticleInfo/></Definition>");
    KestStrongRef<KestSceneNode> graph = NewManaged<KestSceneNode>();
    KestStrongRef<KestSceneNode> main = NewManaged<KestSceneNode>();
    main->SetName("main");
    main->SetParent(graph.Get());
    KestStrongRef<GameObject> particle = NewManaged<GameObject>();

    ASSERT_EQ(1, m_Game->CreateParticle(kTag, "Particles/Spark.xml", particle.Get(), graph.Get()));

    EXPECT_NE(ParticleManager::GetDefinitionOf(particle.Get()), nullptr);
    KestSceneNode* root = particle->GetSceneGraphRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, graph.Get());
    EXPECT_EQ(root->GetParent(), particle.Get());
    ASSERT_NE(particle->GetMainNode(), nullptr);
    EXPECT_NE(particle->GetMainNode(), main.Get());
    EXPECT_EQ(particle->GetMainNode()->GetParent(), root);
    // The source still has its one child, so "main" was copied and not moved over to the particle.
    EXPECT_EQ(1, graph->GetChildCount());

    // Without a graph the particle keeps what its definition gave.
    KestStrongRef<GameObject> plain = NewManaged<GameObject>();
    ASSERT_EQ(1, m_Game->CreateParticle(kTag, "Particles/Spark.xml", plain.Get(), nullptr));
    EXPECT_EQ(plain->GetMainNode(), nullptr);
}

// The particle in the live set has not finished, so the flush must pass over it: it stays in the
// set and keeps its parent. The recorded names prove that the flush really ran.
TEST_F(GameSystemsTest, UpdateFlushesTheSystemsInOrderAndKeepsUnfinishedObjects)
{
    GameSystems& systems = m_Game->GetSystems();
    KestStrongRef<KestSceneNode> level = NewManaged<KestSceneNode>();
    ParticleHandle* particle = new ParticleHandle();
    // Insert answers whether the object was added. Without that check, a particle missing after
    // Update could not be told from one that never got in.
    ASSERT_TRUE(systems.m_ParticleManager.GetLiveObjects().Insert(particle));
    particle->SetParent(level.Get());

    EXPECT_EQ(1, m_Game->Update());

    EXPECT_EQ((std::vector<std::string>{"particles", "explosions", "emitters", "camerashakes", "projectiles",
                                        "weapons"}),
              m_Game->m_Flushes);
    EXPECT_TRUE(systems.m_ParticleManager.GetLiveObjects().Contains(particle));
    EXPECT_EQ(particle->GetParent(), level.Get());
}

// Runs the clearing twice on the same game, once as an exit and once as a restart, and expects the
// same result from both. The second pass also shows that the sets can be filled again after a
// clearing.
TEST_F(GameSystemsTest, ClearingAfterALevelEmptiesTheLiveSetsAndTheWorldCameraShakes)
{
    for (bool restart : {false, true})
    {
        SCOPED_TRACE(restart ? "restart" : "exit");
        GameSystems& systems = m_Game->GetSystems();
        KestStrongRef<KestSceneNode> level = NewManaged<KestSceneNode>();
        GameObject* particle = new GameObject();
        GameObject* explosion = new GameObject();
        GameObject* projectile = new GameObject();
        // A weak reference notices if the explosion is destroyed without keeping it alive itself.
        // A strong one would hide a lost owner.
        KestWeakRef<GameObject> explosionSeen(explosion);
        ASSERT_TRUE(systems.m_ParticleManager.GetLiveObjects().Insert(particle));
        ASSERT_TRUE(systems.m_ExplosionManager.GetLiveObjects().Insert(explosion));
        ASSERT_TRUE(systems.m_ProjectileManager.GetLiveObjects().Insert(projectile));
        ASSERT_TRUE(systems.m_CameraShakeManager.AddLiveObject(new GameObject()));
        particle->SetParent(level.Get());
        explosion->SetParent(level.Get());
        // The shakes on camera 0 are kept apart from the camera-shake manager's live objects, so
        // both need an entry here and both are checked after the clearing.
        m_Game->GetCamera(0)->AddShake(CameraShake());
        ASSERT_EQ(1, m_Game->GetCamera(0)->GetShakeCount());

        m_Game->ClearSystemInstances(restart);

        EXPECT_EQ(0u, systems.m_ParticleManager.GetLiveObjects().GetCount());
        EXPECT_EQ(0u, systems.m_ExplosionManager.GetLiveObjects().GetCount());
        EXPECT_EQ(0u, systems.m_ProjectileManager.GetLiveObjects().GetCount());
        EXPECT_EQ(0u, systems.m_CameraShakeManager.GetLiveObjects().GetCount());
        EXPECT_EQ(0, m_Game->GetCamera(0)->GetShakeCount());
        // The particles leave the level; an explosion stays where the level holds it.
        EXPECT_EQ(1, level->GetChildCount());
        ASSERT_TRUE(explosionSeen);
        EXPECT_EQ(explosionSeen.Get()->GetParent(), level.Get());
        // The explosion is still attached to this pass's level, so it is detached before the next
        // pass builds its own objects.
        level->RemoveAllChildren();
    }
}
}  // namespace
