// The tile-map resource and handle: loading through the graphics system, bounds, sharing
// one resource between handles with an instance each, the layer nodes (reference layers
// skipped, ids, render layer, stop), layers and object groups through the handle, the
// load state over the tile sets' textures, and the resource's properties.

#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGraphicsTestSupport.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTileMapTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds an id from the FNV-1a hash of the name, with zero as the second part. The lookups by id
// in these tests rest on this: equal names give equal ids, which is why two layers called "Front"
// cannot be told apart by id.
TypeId TileMapIdOf(const char* name) { return TypeId(Fnv1aString(name), 0); }

class KestTileMapTest : public KestEngineFixture<KestTileMapTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        // A sheet of two 32-pixel tiles side by side, red then green, at the root where most tests
        // write their map. A test that puts its map in a subfolder writes its own copy next to it.
        Write("tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}}));
    }

    void BeforeTearDown() override
    {
        // Both settings are global and outlive a test. Without the reset, a later test would start
        // with textures still loading, or with a filter pointer to a local object of a test body
        // that has already returned.
        KestTileMapTestTexture::s_NextState = kResourceLoadReady;
        SetTileMapLoadFilter(nullptr);
    }

    /// A map of w x h 32-pixel tiles with one layer per name (all cells tile 1).
    static KestTmxMap Map(int w, int h, const std::vector<std::string>& layers)
    {
        KestTmxMap map;
        map.width = w;
        map.height = h;
        map.tileSets.push_back(KestTmxTileSet());
        for (const std::string& name : layers)
        {
            KestTmxLayer layer;
            layer.name = name;
            layer.width = w;
            layer.height = h;
            // One cell per tile, row count times row length, so a 4 x 3 map gets 12 cells. Both
            // factors are widened before the multiplication so that it is not done in int.
            layer.cells.assign(size_t(w) * size_t(h), 1u);
            map.layers.push_back(layer);
        }
        // Object groups are given as ready-made XML text. Every map built here therefore carries
        // one group, "Spawns", with a single object, and the object group test counts on exactly
        // that.
        map.objectGroups = " <objectgroup name=\"Spawns\" width=\"2\" height=\"2\">\n"
                           "  <object name=\"Start\" x=\"1\" y=\"2\"/>\n </objectgroup>\n";
        return map;
    }

    // The cast is unchecked, so pass only nodes that come from a tile map's layer list.
    static OpenGLTileMapLayerNode* LayerNode(RenderNode* node) { return static_cast<OpenGLTileMapLayerNode*>(node); }

    KestTestLog m_Log;
};

TEST_F(KestTileMapTest, HandlesShareOneResourceWithAnInstanceEach)
{
    Write("Maps/big.tmx", KestTmxWrite(Map(100, 20, {"Ground"})));
    Write("Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}}));
    KestTileMapHandle first;
    KestTileMapHandle second;
    // The doubled slash still finds the file written with a single one. Both loads use the same
    // spelling, so the sharing checked below says nothing about paths that are spelled
    // differently.
    ASSERT_EQ(first.Load("Maps//big.tmx"), 1) << ::testing::PrintToString(m_Log.Messages());
    ASSERT_EQ(second.Load("Maps//big.tmx"), 1);

    EXPECT_EQ(first.GetResource(), second.GetResource());
    EXPECT_EQ(m_Graphics->m_TileMaps.GetNumber(), 1);
    EXPECT_EQ(*first.GetResource()->GetType(), *OpenGLTileMapResource::StaticType());
    EXPECT_EQ(first.GetInfo(), &static_cast<OpenGLTileMapResource*>(first.GetResource())->GetMapInfo());
    const float* minimum = first.GetBoundsMin();
    const float* maximum = first.GetBoundsMax();
    EXPECT_FLOAT_EQ(minimum[0], 0.0f);
    EXPECT_FLOAT_EQ(minimum[1], 0.0f);
    // Bounds are in pixels: 100 tiles of 32 give 3200 and 20 tiles of 32 give 640. The map is
    // flat, so the third component stays 0.
    EXPECT_FLOAT_EQ(maximum[0], 3200.0f);
    EXPECT_FLOAT_EQ(maximum[1], 640.0f);
    EXPECT_FLOAT_EQ(maximum[2], 0.0f);

    ASSERT_NE(first.GetInstance(), nullptr);
    ASSERT_NE(second.GetInstance(), nullptr);
    EXPECT_NE(first.GetInstance(), second.GetInstance());
    ASSERT_EQ(first.GetChildCount(), 1);
    ASSERT_EQ(second.GetChildCount(), 1);
    EXPECT_NE(first.GetChild(0), second.GetChild(0));
    // The layer node covers the map and holds it.
    EXPECT_FLOAT_EQ(first.GetChild(0)->GetBoundsMax()[0], 3200.0f);
    EXPECT_EQ(static_cast<RenderNode*>(first.GetChild(0))->GetResource(), first.GetResource());

    // Stopping one handle leaves the other's map and nodes alone.
    KestWeakRef<KestSceneNode> firstNode(first.GetChild(0));
    first.Stop();
    EXPECT_FALSE(firstNode);
    EXPECT_EQ(first.GetResource(), nullptr);
    EXPECT_EQ(first.GetInfo(), nullptr);
    EXPECT_EQ(second.GetChildCount(), 1);
    // The second handle still uses the resource, so the count stays at one after the first lets
    // go.
    EXPECT_EQ(m_Graphics->m_TileMaps.GetNumber(), 1);
}

TEST_F(KestTileMapTest, LayerNodesSkipReferenceLayers)
{
    Write("map.tmx", KestTmxWrite(Map(4, 3, {"Back", "Ref_Collision", "Front", "Front"})));
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);
    KestTileMapRenderInstance* instance = static_cast<KestTileMapRenderInstance*>(handle.GetInstance());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(*instance->GetType(), *OpenGLTileMapLayers::StaticType());

    // Three drawn layers: indices 0, 2 and 3; the two "Front" layers share one id, the map
    // keeps the later and the list keeps both.
    ASSERT_EQ(instance->GetLayerNodeCount(), 3);
    EXPECT_EQ(LayerNode(instance->GetLayerNode(0))->GetLayerIndex(), 0);
    // The position in the node list and the layer index differ once a layer is skipped: the index
    // still counts "Ref_Collision", so the second node reports 2.
    EXPECT_EQ(LayerNode(instance->GetLayerNode(1))->GetLayerIndex(), 2);
    EXPECT_EQ(LayerNode(instance->GetLayerNode(2))->GetLayerIndex(), 3);
    EXPECT_EQ(*instance->GetLayerNode(0)->GetType(), *OpenGLTileMapLayerNode::StaticType());
    EXPECT_EQ(handle.GetChildCount(), 3);

    KestStrongRef<RenderNode> node;
    EXPECT_EQ(handle.GetLayerNode(TileMapIdOf("Front"), node), 1);
    EXPECT_EQ(LayerNode(node.Get())->GetLayerIndex(), 3);
    EXPECT_EQ(handle.GetLayerNode(TileMapIdOf("Ref_Collision"), node), 0);
    EXPECT_EQ(LayerNode(node.Get())->GetLayerIndex(), 3);  // untouched

    handle.SetLayerNodesRenderLayer(5);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(instance->GetLayerNode(i)->GetRenderLayer(), 5u);

    // Playing the handle plays the layer nodes: they are ready to draw.
    handle.Play();
    EXPECT_EQ(instance->GetLayerNode(0)->GetState(), kSceneNodePlaying);
    EXPECT_EQ(instance->GetLayerNode(0)->GetLoadState(), kResourceLoadReady);

    // Gives up the test's own reference to the "Front" node first, so that nothing here holds it
    // across Stop.
    node.Reset();
    handle.Stop();
    KestStrongRef<RenderNode> after;
    // With no map loaded the lookup returns 1 but hands back no node, whereas an unknown id in a
    // loaded map returns 0. Callers must check the node as well as the result.
    EXPECT_EQ(handle.GetLayerNode(TileMapIdOf("Back"), after), 1);
    EXPECT_FALSE(after);
    EXPECT_EQ(handle.GetChildCount(), 0);
}

TEST_F(KestTileMapTest, LayersAndObjectGroupsThroughTheHandle)
{
    struct Filter : public TileMapLoadFilter
    {
        // The comparison converts to 1 or 0, and 0 turns the layer away, so "Hidden" never becomes
        // findable by id.
        int AcceptLayer(const char* name) override { return std::string(name) != "Hidden"; }
        int AcceptTileSet(const char*) override { return 1; }
    } filter;
    SetTileMapLoadFilter(&filter);
    Write("map.tmx", KestTmxWrite(Map(2, 2, {"Ground", "Hidden"})));
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);

    KestStrongRef<TileMapLayer> layer;
    ASSERT_EQ(handle.GetLayer(TileMapIdOf("Ground"), layer), 1);
    EXPECT_EQ(layer->Name, "Ground");
    // A failed lookup returns 0 and leaves the reference as it was, so the layer found earlier is
    // still there.
    EXPECT_EQ(handle.GetLayer(TileMapIdOf("Hidden"), layer), 0);
    EXPECT_EQ(layer->Name, "Ground");
    KestStrongRef<TileMapObjectGroup> group;
    ASSERT_EQ(handle.GetObjectGroup(TileMapIdOf("Spawns"), group), 1);
    EXPECT_EQ(group->Objects.size(), 1u);
    EXPECT_EQ(handle.GetObjectGroup(TileMapIdOf("Nothing"), group), 0);

    // The records die with the map; references to them then read null.
    handle.Stop();
    EXPECT_FALSE(layer);
    EXPECT_FALSE(group);
    // Unlike the layer node lookup, this one returns 0 once the map is gone.
    EXPECT_EQ(handle.GetLayer(TileMapIdOf("Ground"), layer), 0);
}

TEST_F(KestTileMapTest, LoadStateFollowsTheTileSetTextures)
{
    KestTmxMap map = Map(2, 2, {"Ground"});
    KestTmxTileSet reference;
    reference.name = "Ref_Markers";
    // The sheet's two tiles take ids 1 and 2, so the next set starts at 3.
    reference.firstGid = 3;
    // No such file is written. The load succeeds and the state still reaches ready below, which
    // shows that a reference tile set's image does not hold the map back.
    reference.image = "never.png";
    map.tileSets.push_back(reference);
    Write("map.tmx", KestTmxWrite(map));

    // Has to be set before Load, because the textures made during the load take their state from
    // it.
    KestTileMapTestTexture::s_NextState = kResourceLoading;  // an upload that waits for the main thread
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);
    OpenGLTileMapResource* resource = static_cast<OpenGLTileMapResource*>(handle.GetResource());
    // The qualified call reads the resource's own state, which is ready, while the handle reports
    // loading because a texture is still pending.
    EXPECT_EQ(resource->KestResourceBase::GetLoadState(), kResourceLoadReady);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoading);
    KestResourceBase* texture = resource->GetMapInfo().GetTileSet(0)->Texture->GetResource();
    texture->SetLoadState(kResourceLoadReady);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadReady);
    texture->SetLoadState(kResourceLoadNone);
    EXPECT_EQ(handle.GetLoadState(), kResourceLoadNone);
    // The texture is made ready again so that the resource's own state alone decides the last
    // result.
    texture->SetLoadState(kResourceLoadReady);
    resource->SetLoadState(kResourceLoading);  // buffers still being built
    EXPECT_EQ(handle.GetLoadState(), kResourceLoading);
}

TEST_F(KestTileMapTest, FailedLoadLeavesTheHandleUnbound)
{
    // Two ways to fail on one handle: a file that exists but has an unsupported orientation, then
    // a file that does not exist. Neither may leave a resource behind in the manager.
    Write("bad.tmx", "<map orientation=\"isometric\"/>");
    KestTileMapHandle handle;
    EXPECT_EQ(handle.Load("bad.tmx"), 0);
    EXPECT_EQ(handle.Load("missing.tmx"), 0);
    EXPECT_EQ(handle.GetResource(), nullptr);
    EXPECT_EQ(handle.GetInfo(), nullptr);
    EXPECT_EQ(m_Graphics->m_TileMaps.GetNumber(), 0);
    KestStrongRef<RenderNode> node;
    // As after Stop, an unbound handle answers 1 with an empty node.
    EXPECT_EQ(handle.GetLayerNode(TileMapIdOf("Ground"), node), 1);
    EXPECT_FALSE(node);
}

TEST_F(KestTileMapTest, ResourcePropertiesAndNodeType)
{
    Write("map.tmx", KestTmxWrite(Map(2, 2, {"Ground"})));
    KestTileMapHandle handle;
    ASSERT_EQ(handle.Load("map.tmx"), 1);
    KestPropertyNameVisitor visitor;
    handle.GetResource()->VisitProperties(&visitor);
    // The whole list is compared in order, so adding, renaming or moving a property means changing
    // it here too.
    EXPECT_EQ(visitor.m_Names, (std::vector<std::string>{"Memory Usage", "child KestTileMapInfo", "TileMap load",
                                                         "Calculate sprites per tilesheet", "Build vertex buffers",
                                                         "Quad tree optimize"}));
    KestPropertyNameVisitor infoVisitor;
    // The nested map info was recorded as a child during the first visit, and its own properties
    // are listed separately.
    visitor.m_Children[0]->VisitProperties(&infoVisitor);
    EXPECT_EQ(infoVisitor.m_Names, (std::vector<std::string>{"Load timer"}));
    EXPECT_EQ(*handle.GetResource()->GetMemoryUsage(), 0u);

    KestTileMapHandle::RegisterType();  // a second registration is refused, the first stays
    KestNode* made = NodeTypeRegistry<KestNode>::Instance().Create("test", *KestTileMapHandle::StaticType());
    // The registry hands back a bare pointer that this test owns and deletes at the end. The two
    // flags below are expected to be set already on a node created this way.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->m_bManaged);
    EXPECT_TRUE(made->m_bHeapOwned);
    EXPECT_TRUE(IsSceneNodeType(*KestTileMapHandle::StaticType()));
    delete made;
}
}  // namespace
