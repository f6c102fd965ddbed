// The eight game-system managers: a fixed amount per load, their type names, sharing by
// full path, what a missing definition leaves behind, loading switched off, the memory limit,
// the "Resources" listing and a definition that leaves with its last holder.

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Systems/CameraShakeSystem.h"
#include "KestGame/Systems/EmitterSystem.h"
#include "KestGame/Systems/ExplosionSystem.h"
#include "KestGame/Systems/ParticleSystem.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/SceneGraphSystem.h"
#include "KestGame/Systems/WeaponHandleManager.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestIdMapVisitor.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Puts the game-system managers through the same kinds of request and checks what they cache and
// count. A name is resolved to a full path, which either finds a cached resource or loads one and
// adds the manager's fixed amount to its total; binding then points an object at the definition
// inside that resource, and the last release removes it. Cases() drives the test common to all
// managers, while the other tests pick the manager that shows a rule best. The resource tracker's
// loading switch is shared between tests, so tear-down turns it on again.
const char kManagersTag[] = "SystemManagersTest";

/// A heap node of the class that its last strong holder deletes.
template <class T>
T* NewManagedNode()
{
    // T needs a default constructor. The caller must hand the result to a strong reference at
    // once, since that is what deletes it.
    T* node = new T();
    node->m_bManaged = true;
    node->m_bHeapOwned = true;
    return node;
}

/// One manager under test: how to load a name and how to read its counters.
struct ManagerCase
{
    // Shown in the failure trace, and also compared in the test below to single out the scene
    // graph case, so renaming it changes which branch runs.
    const char* label;
    // Each call makes a new manager with an empty cache, owned by the caller.
    std::function<KestResourceManager*()> make;
    // Bytes charged for each load, whatever the file contains.
    int64_t amount;
    const char* resourceType;  // null: the plain node type
    const char* managerName;   // null: base form ('node', no name)
};

/// Collects the labels of the "Resources" listing.
class ResourceListVisitor : public KestIdMapVisitor
{
public:
    // Works on two levels: the manager presents a "Resources" element, whose node is visited with
    // this same visitor, and the elements inside it then arrive here as labels.
    void VisitChildNode(const char* elementName, KestNode* node) override
    {
        if (std::string(elementName) == "Resources")
            node->VisitProperties(this);
        else
            m_Labels.push_back(elementName);
    }
    std::vector<std::string> m_Labels;
};

class SystemManagersTest : public KestGameObjectFixture
{
protected:
    // Done here rather than at the end of the test, because a failed ASSERT leaves the test early
    // and would otherwise leave loading off for the tests after it.
    void BeforeTearDown() override { GetResourceTracker()->SetLoadingEnabled(true); }
};

std::vector<ManagerCase> Cases()
{
    return {
        {"camera shake", [] { return new CameraShakeManager(); }, 456, nullptr, nullptr},
        {"emitter", [] { return new EmitterManager(); }, 1796, "Emitter", "EmitterManager"},
        {"explosion", [] { return new ExplosionManager(); }, 1412, "GameObjectResourceBase", "ExplosionManager"},
        {"particle", [] { return new ParticleManager(); }, 1844, "Particle", "ParticleManager"},
        {"projectile", [] { return new ProjectileManager(); }, 1580, "GameObjectResourceBase", "ProjectileManager"},
        {"weapon", [] { return new WeaponManager(); }, 2516, "GameObjectResourceBase", "WeaponManager"},
        {"weapon handle manager", [] { return new WeaponHandleManagerManager(); }, 1316, "GameObjectResourceBase",
         "WeaponHandleManagerManager"},
        {"scene graph", [] { return new SceneGraphManager(); }, 744, nullptr, nullptr},
    };
}

TEST_F(SystemManagersTest, EachLoadAddsItsSystemsAmountAndTheTypesAnswerTheirNames)
{
    // One file serves all the managers. It holds only a camera shake record, yet the others load
    // it too and charge their usual amount.
    Write("Defs/Present.xml", "<Definition><CameraShakeInfo/></Definition>");
    for (const ManagerCase& c : Cases())
    {
        SCOPED_TRACE(c.label);
        std::unique_ptr<KestResourceManager> manager(c.make());
        // 0x40000000 is 1,073,741,824 bytes, or 1 GiB, the limit a manager starts with.
        EXPECT_EQ(manager->GetMaxMemory(), int64_t(0x40000000));

        KestResourceBase* present = manager->GetResourceBase(kManagersTag, "Defs/Present.xml");
        ASSERT_NE(present, nullptr);
        // GetMemoryUsage returns a pointer to the counter, so it is dereferenced and widened
        // before the comparison.
        EXPECT_EQ(int64_t(*present->GetMemoryUsage()), c.amount);
        EXPECT_EQ(manager->GetTotalMemory(), c.amount);
        EXPECT_EQ(manager->GetActiveMemory(), c.amount);

        // A missing file is still counted (the camera shake counts it but caches nothing).
        KestResourceBase* missing = manager->GetResourceBase(kManagersTag, "Defs/Missing.xml");
        // True for every case but the camera shake. The scene graph has no resource type name of
        // its own, so it must be named here to join the managers that keep a definition for a
        // missing file. For the emitter the total then becomes 2 * 1796 = 3592.
        if (c.resourceType || std::string(c.label) == "scene graph")
        {
            ASSERT_NE(missing, nullptr);
            EXPECT_EQ(int64_t(*missing->GetMemoryUsage()), c.amount);
            EXPECT_EQ(manager->GetTotalMemory(), 2 * c.amount);
            EXPECT_EQ(manager->GetNumber(), 2);
        }
        else
        {
            // The camera shake manager answers null and its counters stay where the first load
            // left them: 456 bytes and one resource.
            EXPECT_EQ(missing, nullptr);
            EXPECT_EQ(manager->GetTotalMemory(), c.amount);
            EXPECT_EQ(manager->GetNumber(), 1);
        }

        // Managers without a type name of their own answer the plain node type, so the expected
        // value falls back to KestNode's.
        const TypeId resourceType = c.resourceType ? TypeName(c.resourceType).id : *KestNode::StaticType();
        EXPECT_EQ(*present->GetType(), resourceType);
        if (c.managerName)
        {
            EXPECT_EQ(*manager->GetType(), TypeName(c.managerName).id);
            EXPECT_STREQ(manager->GetName(), c.managerName);
        }
        else
        {
            EXPECT_EQ(*manager->GetType(), *KestNode::StaticType());
            EXPECT_STREQ(manager->GetName(), "");
        }
    }
}

TEST_F(SystemManagersTest, AnEmptyNameAddsNothing)
{
    ProjectileManager projectiles;
    SceneGraphManager graphs;
    EXPECT_NE(projectiles.GetResource(kManagersTag, ""), nullptr);
    EXPECT_NE(graphs.GetResource(kManagersTag, ""), nullptr);
    EXPECT_EQ(projectiles.GetTotalMemory(), 0);
    EXPECT_EQ(graphs.GetTotalMemory(), 0);
}

TEST_F(SystemManagersTest, RecordsDefaultsAndTheirTypeNames)
{
    ProjectileManager projectiles;
    // This file is never written, so the record that comes back holds nothing but defaults.
    ProjectileResource* missing = projectiles.GetResource(kManagersTag, "Projectiles/Missing.xml");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetInfo().m_DefaultHealth, 100);  // the record's defaults
    EXPECT_EQ(projectiles.GetNumber(), 1);
    EXPECT_EQ(projectiles.GetTotalMemory(), 1580);

    EXPECT_EQ(ProjectileInfo().GetTypeNameId().id, TypeName("ProjectileInfo").id);
    EXPECT_EQ(ParticleInfo().GetTypeNameId().id, TypeName("ParticleInfo").id);
    EXPECT_EQ(EmitterInfo().GetTypeNameId().id, TypeName("EmitterInfo").id);
    // Some records answer the name of a more general type: explosions that of the dynamic physics
    // record, weapons and weapon handle managers both GameObjectInfo. The type name alone
    // therefore cannot tell the last two apart.
    EXPECT_EQ(ExplosionInfo().GetTypeNameId().id, TypeName("DynamicPhysicsGameObjectInfo").id);
    EXPECT_EQ(WeaponInfo().GetTypeNameId().id, TypeName("GameObjectInfo").id);
    EXPECT_EQ(WeaponHandleManagerInfo().GetTypeNameId().id, TypeName("GameObjectInfo").id);
}

TEST_F(SystemManagersTest, NamesWithOneFullPathShareOneResource)
{
    Write("Projectiles/Arrow.xml", "<Definition><ProjectileInfo/></Definition>");
    ProjectileManager projectiles;
    ProjectileResource* first = projectiles.GetResource(kManagersTag, "Projectiles/Arrow.xml");
    // Same file, different spelling. The cache goes by the resolved path, so the second request
    // finds the first resource and the total stays at one charge of 1580.
    ProjectileResource* second = projectiles.GetResource(kManagersTag, "Projectiles//Arrow.xml");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(projectiles.GetNumber(), 1);
    EXPECT_EQ(projectiles.GetTotalMemory(), 1580);
}

TEST_F(SystemManagersTest, LoadingSwitchedOffGivesOnlyCachedDefinitions)
{
    ProjectileManager projectiles;
    // No such file exists, but the default definition made for it is cached like a real one, which
    // is all this test needs.
    ProjectileResource* cached = projectiles.GetResource(kManagersTag, "Projectiles/Cached.xml");
    ASSERT_NE(cached, nullptr);
    GetResourceTracker()->SetLoadingEnabled(false);
    EXPECT_EQ(projectiles.GetResource(kManagersTag, "Projectiles/Cached.xml"), cached);
    // With loading on, this name would have given a default definition as well; null here comes
    // from the switch alone.
    EXPECT_EQ(projectiles.GetResource(kManagersTag, "Projectiles/Uncached.xml"), nullptr);

    KestStrongRef<GameObject> object(NewManagedNode<GameObject>());
    // A refused binding answers 0 and leaves the object without a definition.
    EXPECT_EQ(projectiles.BindDefinition(kManagersTag, "Projectiles/Uncached.xml", object.Get()), 0);
    EXPECT_EQ(object->GetDefinition(), nullptr);
    EXPECT_EQ(projectiles.BindDefinition(kManagersTag, "Projectiles/Cached.xml", object.Get()), 1);
    // The object points at the record inside the cached resource, not at a copy, so a change to
    // that record is seen by every object bound to it.
    EXPECT_EQ(object->GetDefinition(), &cached->GetInfo());
}

TEST_F(SystemManagersTest, AMissingCameraShakeLeavesNoEntryAndBindingAnswersZero)
{
    // Only some attributes are given, so that the checks below can tell values that were read from
    // defaults that were kept.
    Write("CameraShakes/Big.xml", "<Definition><CameraShakeInfo><Amplitude X=\"9\" CutOffY=\"3\"/>"
                                  "<Frequency Y=\"0.5\"/><Time Time=\"0.25\"/></CameraShakeInfo></Definition>");
    CameraShakeManager shakes;
    // Any resource container will do for the binding; a scene graph handle is used simply because
    // it is one.
    KestStrongRef<ResourceContainer> node(NewManagedNode<SceneGraphHandle>());
    EXPECT_EQ(shakes.BindDefinition(kManagersTag, "CameraShakes/None.xml", node.Get()), 0);
    EXPECT_EQ(shakes.GetNumber(), 0);
    EXPECT_EQ(shakes.GetTotalMemory(), 0);

    // This file exists and parses, but its root is not Definition; that also gives null.
    Write("CameraShakes/NoRoot.xml", "<Other/>");
    EXPECT_EQ(shakes.GetResource(kManagersTag, "CameraShakes/NoRoot.xml"), nullptr);

    CameraShakeResource* big = shakes.GetResource(kManagersTag, "CameraShakes/Big.xml");
    ASSERT_NE(big, nullptr);
    const CameraShake& shake = big->GetInfo().m_Shake;
    EXPECT_FLOAT_EQ(shake.amplitude[0], 9.0f);
    // Not in the file: Amplitude sets only X, so Y keeps its default of 4.
    EXPECT_FLOAT_EQ(shake.amplitude[1], 4.0f);
    // The Frequency element fills the period field, and CutOffY of Amplitude fills the amplitude
    // floor.
    EXPECT_FLOAT_EQ(shake.period[1], 0.5f);
    EXPECT_FLOAT_EQ(shake.amplitudeFloor[1], 3.0f);
    EXPECT_FLOAT_EQ(shake.elapsed, 0.25f);
}

TEST_F(SystemManagersTest, TheMemoryLimitIsLoggedOnlyWhenExceededAndTheResourceIsKept)
{
    ProjectileManager projectiles;
    // 2 * 1580 - 1 = 3159, so a first load of 1580 stays well below the limit.
    projectiles.SetMaxMemory(2 * 1580 - 1);
    KestTestLog log;
    ASSERT_NE(projectiles.GetResource(kManagersTag, "A.xml"), nullptr);  // 1580: below
    EXPECT_FALSE(log.Contains("ERROR: Resource manager memory limit exceeded!"));

    // Raised to 3160 before the second load, which brings the total to exactly 3160. Reaching the
    // limit is allowed; only going past it is logged.
    projectiles.SetMaxMemory(1580 + 1580);
    ASSERT_NE(projectiles.GetResource(kManagersTag, "B.xml"), nullptr);  // exactly the limit
    EXPECT_FALSE(log.Contains("ERROR: Resource manager memory limit exceeded!"));

    // The limit is now 4739 and the third load makes 4740.
    projectiles.SetMaxMemory(3 * 1580 - 1);  // one byte under the next total
    ProjectileResource* over = projectiles.GetResource(kManagersTag, "C.xml");
    // The limit only warns: the resource is still returned, cached and counted, so memory use can
    // go on growing past it.
    EXPECT_NE(over, nullptr);
    EXPECT_TRUE(log.Contains("ERROR: Resource manager memory limit exceeded!"));
    EXPECT_EQ(projectiles.GetNumber(), 3);
}

TEST_F(SystemManagersTest, TheResourcesListingShowsTheLast25CharactersAndTheMemory)
{
    ParticleManager particles;
    // The listing drops the first five characters, "Abcde", and keeps the remaining 25, giving
    // "/Particles/Spark_01.xml__ : 1844". The name leads to no file, but its default definition is
    // listed all the same.
    const std::string name = "Abcde/Particles/Spark_01.xml__";  // 30 characters
    ASSERT_EQ(name.size(), 30u);
    ASSERT_NE(particles.GetResource(kManagersTag, name.c_str()), nullptr);
    ResourceListVisitor visitor;
    particles.VisitProperties(&visitor);
    ASSERT_EQ(visitor.m_Labels.size(), 1u);
    EXPECT_EQ(visitor.m_Labels[0], name.substr(5) + " : 1844");
}

TEST_F(SystemManagersTest, TheLastReleaseTakesTheDefinitionOutAndTheNextRequestReadsAgain)
{
    Write("Weapons/Bow.xml", "<Definition><WeaponInfo Cost=\"5\"/></Definition>");
    WeaponManager weapons;
    {
        // The only strong holder of the object, and the object is the only one bound to the
        // definition. Leaving the block destroys the object, which releases the definition.
        KestStrongRef<GameObject> bow(NewManagedNode<GameObject>());
        ASSERT_EQ(weapons.BindWeapon(kManagersTag, "Weapons/Bow.xml", bow.Get(), nullptr), 1);
        EXPECT_EQ(weapons.GetNumber(), 1);
        EXPECT_EQ(weapons.GetTotalMemory(), 2516);
    }
    // The manager does not keep an unused definition after its last release: the entry goes and
    // its charge is taken off the total.
    EXPECT_EQ(weapons.GetNumber(), 0);
    EXPECT_EQ(weapons.GetTotalMemory(), 0);

    WeaponResource* again = weapons.GetResource(kManagersTag, "Weapons/Bow.xml");
    ASSERT_NE(again, nullptr);
    // The cost comes from the file, which shows that the definition was read afresh and did not
    // fall back to defaults.
    EXPECT_EQ(again->GetInfo().m_Cost, 5);
    EXPECT_EQ(weapons.GetTotalMemory(), 2516);
}

TEST_F(SystemManagersTest, NamesOver255CharactersAreRefusedWithALogLine)
{
    ProjectileManager projectiles;
    // 300 letters plus ".xml" make 304 characters, over the limit of 255.
    const std::string longName = std::string(300, 'a') + ".xml";
    KestTestLog log;
    // A short name without a file would give a default definition here, so null shows that the
    // length itself is refused and nothing is cached.
    EXPECT_EQ(projectiles.GetResource(kManagersTag, longName.c_str()), nullptr);
    KestStrongRef<GameObject> object(NewManagedNode<GameObject>());
    EXPECT_EQ(projectiles.BindDefinition(kManagersTag, longName.c_str(), object.Get()), 0);
    // Only the presence of a message is checked, so its wording can change freely.
    EXPECT_FALSE(log.Messages().empty());
    EXPECT_EQ(projectiles.GetNumber(), 0);
}

TEST_F(SystemManagersTest, TheGamesManagerAndAnotherInstanceKeepSeparateCaches)
{
    ExplosionManager game;
    ExplosionManager registered;
    ExplosionResource* first = game.GetResource(kManagersTag, "Explosions/Boom.xml");
    ExplosionResource* second = registered.GetResource(kManagersTag, "Explosions/Boom.xml");
    // The cache belongs to the instance, not to the class: the same path is loaded once by each
    // manager, and each charges its own 1412.
    EXPECT_NE(first, second);
    EXPECT_EQ(game.GetTotalMemory(), 1412);
    EXPECT_EQ(registered.GetTotalMemory(), 1412);
}
} // namespace
