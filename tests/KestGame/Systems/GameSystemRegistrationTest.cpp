// The game systems' start-up registration: node types creatable by FourCC and type name, the
// registered particle manager and the eight name tables.

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Systems/GameSystemRegistration.h"
#include "KestGame/Systems/ParticleTestSupport.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <gtest/gtest.h>

namespace
{
// Checks what can be looked up by id once RegisterGameTypes has run: node factories, resource
// managers and name tables. The fixture registers the types after the particle fixture's own
// set-up, and the tests then query the registries through their shared instances or through free
// functions. Ids come as four-character codes or are derived from type names; the node registry is
// asked with the former and the game object registry with the latter. The node-file test then uses
// the codes as XML element names and gets typed nodes back.
const char kTag[] = "GameSystemRegistrationTest";

class GameSystemRegistrationTest : public ParticleSystemFixture
{
protected:
    void AfterSetUp() override
    {
        ParticleSystemFixture::AfterSetUp();
        RegisterGameTypes();
    }
};

TEST_F(GameSystemRegistrationTest, AParticleInCallerMemoryIsManagedButNotHeapOwned)
{
    NodeFactoryBase<KestNode>* factory = NodeTypeRegistry<KestNode>::Instance().Find(TypeId('p', 'a', 'r', 't'));
    ASSERT_NE(factory, nullptr);
    // An unsigned char array has no alignment of its own, so alignas is what makes it fit for
    // building a ParticleHandle in place.
    alignas(ParticleHandle) unsigned char memory[sizeof(ParticleHandle)];
    // Fatal on purpose: Create would write past the array if the factory's node were larger.
    ASSERT_GE(sizeof(memory), factory->GetNodeSize());
    KestNode* inPlace = factory->Create(kTag, memory);
    EXPECT_TRUE(inPlace->m_bManaged);
    EXPECT_FALSE(inPlace->m_bHeapOwned);
    EXPECT_EQ(*inPlace->GetType(), TypeId('p', 'a', 'r', 't'));
    // The object lives in a stack array that must not be deleted, so its destructor is run by
    // hand.
    inPlace->~KestNode();

    KestStrongRef<KestNode> onHeap(factory->Create(kTag, nullptr));
    EXPECT_TRUE(onHeap->m_bManaged);
    EXPECT_TRUE(onHeap->m_bHeapOwned);
    EXPECT_NE(NodeTypeRegistry<GameObject>::Instance().Find(TypeName("ParticleHandle").id), nullptr);
    // Emitters are scene nodes only.
    EXPECT_NE(NodeTypeRegistry<KestNode>::Instance().Find(TypeId('e', 'm', 'i', 't')), nullptr);
    EXPECT_EQ(NodeTypeRegistry<GameObject>::Instance().Find(TypeName("EmitterHandle").id), nullptr);
    EXPECT_NE(NodeTypeRegistry<KestNode>::Instance().Find(TypeId('c', 's', 'h', 'a')), nullptr);
}

TEST_F(GameSystemRegistrationTest, TheRegisteredParticleManagerIsNotTheGames)
{
    IGameObjectResourceManager* registered = GetResourceManager(TypeId('p', 'a', 'r', 't'));
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(GetResourceManager(TypeName("ParticleHandle").id), registered);
    // The cast brings both sides to the same interface type, so the addresses can be compared
    // directly.
    EXPECT_NE(registered, static_cast<IGameObjectResourceManager*>(&m_Particles));
    EXPECT_STREQ(registered->GetName(), "ParticleManager");
    EXPECT_EQ(ResourceManagerRegistry::Instance().Find(ResourceManagerRegistry::kObjectTypes, TypeId('e', 'm', 'i', 't')),
              nullptr);
}

TEST_F(GameSystemRegistrationTest, NodeFilesCreateEmittersAndParticles)
{
    Write("Particles/Emitters/Node.xml", "<Definition><EmitterInfo/></Definition>");
    WriteParticle("Particles/Node.xml", "<Life Time=\"1\"/>");
    Write("Graphs/Systems.xml", "<KestXMLNodeFile Version=\"1\">"
                                "<emit Name=\"emt1\" resr=\"Particles/Emitters/Node.xml\"/>"
                                "<part Name=\"prt1\"/></KestXMLNodeFile>");
    KestStrongRef<KestSceneNode> graph(new KestSceneNode());
    // The factory sets both flags on its heap nodes; a node made with plain new gets them by hand.
    graph->m_bManaged = true;
    graph->m_bHeapOwned = true;
    ASSERT_EQ(graph->LoadXml("Graphs/Systems.xml"), 1);
    ASSERT_EQ(graph->GetChildCount(), 2);
    EmitterHandle* emitter = NodeCast<EmitterHandle>(graph->GetChild(0));
    ASSERT_NE(emitter, nullptr);
    EXPECT_NE(emitter->GetEmitterInfo(), nullptr);
    ParticleHandle* particle = NodeCast<ParticleHandle>(graph->GetChild(1));
    ASSERT_NE(particle, nullptr);
    // The 'part' element carries no resr attribute, unlike the 'emit' one, so the particle's
    // definition is loaded in a separate step.
    EXPECT_EQ(particle->Load("Particles/Node.xml"), 1);
    EXPECT_NE(particle->GetParticleInfo(), nullptr);
}

TEST_F(GameSystemRegistrationTest, NameTablesMatchTextsExactly)
{
    int32_t mode = -1;
    EXPECT_TRUE(LookUpSystemName(GetEmitterRotationModeTable(), "Randomize", &mode));
    EXPECT_EQ(mode, 1);
    // A failed lookup leaves the output as it was, so the 1 from the previous call is still there.
    EXPECT_FALSE(LookUpSystemName(GetEmitterRotationModeTable(), "randomize", &mode));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(GetEmitterRotationModeTable().at("ChangeDirOnBurst"), 3);
    EXPECT_EQ(GetEmitterRotationModeTable().size(), 4u);
    for (const SystemNameTable* table :
         {&GetEmitterVelocityModeTable(), &GetEmitterAccelerationModeTable(), &GetEmitterOffsetModeTable()})
        EXPECT_EQ(*table, (SystemNameTable{{"None", 0}, {"Randomize", 1}, {"PingPong", 2}}));
    EXPECT_EQ(GetEmitterParticleOrderTable(), (SystemNameTable{{"Sequential", 0}, {"Randomize", 1}}));
    EXPECT_EQ(GetTintLerpModeTable(), (SystemNameTable{{"Lerp", 0}, {"Snap", 1}}));
    // Index 5 has no name although index 6 does, so callers must expect null in the middle of the
    // range.
    EXPECT_EQ(GetWeaponUpgradeStatName(5), nullptr);
    EXPECT_STREQ(GetWeaponUpgradeStatName(6), "None");
}
} // namespace
