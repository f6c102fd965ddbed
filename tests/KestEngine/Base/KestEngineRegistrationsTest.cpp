/*
 * Tests what engine start-up registers: node types that can be created by id, handle class sizes,
 * named colours and the reference tile-set names. The tests call RegisterEngineTypes on a freshly
 * initialised engine and then read the results back through the shared registries and lookup
 * functions. Registration takes effect once and its results outlast a single fixture, so a test
 * may find the types already registered and must not depend on being the first to register them.
 */
#include "KestEngine/Base/KestEngineRegistrations.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestMesh.h"
#include "KestEngine/Base/Graphics/KestTexture.h"
#include "KestEngine/Base/KestHardwareResourceReloader.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
class RegistrationsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Engine.Init(480, 320); }
    KestTestEngine m_Engine;
};

TEST_F(RegistrationsTest, EveryEngineNodeTypeIsCreatableByIdAfterStartUp)
{
    KestTestLog log;
    ASSERT_TRUE(RegisterEngineTypes());
    EXPECT_TRUE(AreEngineTypesRegistered());
    const char* const ids[] = {"camr", "txtr", "spri", "font", "prim", "tmap", "view", "ptar",
                               "ppsn", "butt", "drag", "grid", "plxb", "plxl", "scnn", "snwh",
                               "pmha", "me2d", "skyb"};
    for (const char* text : ids)
    {
        // Each four-letter text becomes the registry key, and the created node must report that
        // same id as its type. The strong reference releases the node at the end of the pass.
        TypeId id;
        id.FourCCFromString(text);
        KestStrongRef<KestNode> node(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, id));
        ASSERT_TRUE(node) << text;
        EXPECT_EQ(*node->GetType(), id) << text;
        // 'ptar' is the attribute reader: it can be created as a node, but it is left out of the
        // scene node check.
        if (std::string(text) != "ptar")
        {
            EXPECT_TRUE(IsSceneNodeType(id)) << text;
        }
    }
    TypeId unknown;
    unknown.FourCCFromString("zzzz");
    // An id that nobody registered gives null, which the caller has to check for.
    EXPECT_EQ(NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, unknown), nullptr);
    EXPECT_FALSE(log.Contains("existing node"));

    // Start-up runs once: a second call registers nothing again and reports nothing.
    log.Clear();
    EXPECT_TRUE(RegisterEngineTypes());
    EXPECT_TRUE(log.m_Entries.empty());
}

TEST_F(RegistrationsTest, StartUpRecordsTheSizesOfTheHandleClassesThatExist)
{
    ASSERT_TRUE(RegisterEngineTypes());
    // Sizes are looked up by class name and must equal the compiler's sizeof, so a handle class
    // that grows is still reported correctly.
    EXPECT_EQ(sizeof(KestTextureHandle), KestHandleSizeNode::GetHandleClassSize("KestTextureHandle"));
    EXPECT_EQ(sizeof(KestFontHandleLarge), KestHandleSizeNode::GetHandleClassSize("KestFontHandleLarge"));
    EXPECT_EQ(sizeof(KestMeshHandle), KestHandleSizeNode::GetHandleClassSize("KestMeshHandle"));
    EXPECT_NE(KestHandleSizeNode::GetHandleClassSize("KestFontHandleSmall"),
              KestHandleSizeNode::GetHandleClassSize("KestFontHandleLarge"));
    // No particle-system or height-map handle exists: their rows stay 0.
    EXPECT_EQ(0u, KestHandleSizeNode::GetHandleClassSize("KestParticleSystemHandle"));
    EXPECT_EQ(0u, KestHandleSizeNode::GetHandleClassSize("KestHeightMapHandle"));
}

TEST_F(RegistrationsTest, RegisteringATypeTwiceKeepsTheFirstAndSaysSo)
{
    RegisterEngineTypes();
    // The factory's address is kept so that the last check can tell the first registration from an
    // equal replacement.
    NodeFactoryBase<KestNode>* first = NodeTypeRegistry<KestNode>::Instance().Find(*KestTextureHandle::StaticType());
    ASSERT_TRUE(first);
    KestTestLog log;
    // A second registration under the same id answers false and logs an error; the registry entry
    // stays untouched.
    EXPECT_FALSE(KestTextureHandle::RegisterType());
    EXPECT_TRUE(log.Contains("ERROR: Attempting to register a node type with the name of an existing node!"));
    EXPECT_EQ(NodeTypeRegistry<KestNode>::Instance().Find(*KestTextureHandle::StaticType()), first);
}

TEST_F(RegistrationsTest, NamedColoursAndReferenceNames)
{
    RegisterEngineTypes();
    const KestNamedColour* red = GetNamedColour(kNamedColourRed);
    const KestNamedColour* black = GetNamedColour(kNamedColourBlack);
    ASSERT_TRUE(red && black);
    EXPECT_STREQ(red->name, "red");
    // Adding 0 promotes the component to int, so that a failure prints a number and not a
    // character.
    EXPECT_EQ(red->r + 0, 255);
    EXPECT_EQ(red->g + red->b + 0, 0);
    EXPECT_EQ(red->a + 0, 255);
    EXPECT_STREQ(black->name, "black");
    EXPECT_EQ(black->r + black->g + black->b + 0, 0);
    // Valid indices run from 0 to kNamedColourCount - 1; the count itself and -1 answer null
    // instead of reading outside the table.
    EXPECT_STREQ(GetNamedColour(0)->name, "maroon");
    EXPECT_STREQ(GetNamedColour(kNamedColourCount - 1)->name, "whitesmoke");
    EXPECT_EQ(GetNamedColour(kNamedColourCount), nullptr);
    EXPECT_EQ(GetNamedColour(-1), nullptr);
    const KestNamedColour* teal = FindNamedColour("teal");
    ASSERT_TRUE(teal);
    EXPECT_EQ(teal->g + 0, 128);
    for (int i = 0; i < kNamedColourCount; ++i)
        EXPECT_EQ(GetNamedColour(i)->a + 0, 255) << i;

    const std::vector<TypeName>& names = GetReferenceTileSetNames();
    // The list keeps its duplicate: entries 0 and 14 carry the same name, so the size is 19
    // although there are fewer distinct names.
    ASSERT_EQ(names.size(), 19u);
    EXPECT_EQ(names[0].id, names[14].id);  // "Ref_Terrain" twice, one interned name
    EXPECT_EQ(names[0].id, TypeName("Ref_Terrain").id);
    EXPECT_EQ(names[18].id, TypeName("Ref_PolyComponents").id);
    // The "none" id equals a default-constructed one, so a fresh TypeId can be compared with it.
    EXPECT_EQ(kTypeIdNone, TypeId());
}
} // namespace
