// The TMX loader and the layer meshes: maps with internal and external tile sets, flip
// bits, objects and properties, reference layers and tile sets, the loader's failure texts,
// corrupt maps, the load filter, the platform folder, a map as the Tiled editor saves it,
// and the geometry (tile cells in a tile-set image, flips, positions, quad-tree splitting
// and visible ranges).

#include "KestEngine/Base/Graphics/KestTileMap.h"
#include "KestEngine/Base/Graphics/KestTileMapInfo.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestFiles.h"
#include "Support/KestTestLog.h"
#include "Support/KestTileMapTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
const KestTestColour kInfoRed = {255, 0, 0, 255};
const KestTestColour kGreen = {0, 255, 0, 255};

// Builds the id from the hash of the name with 0 as the second part, the form in which the loaded
// records carry their names, so tests can look up layers, groups and objects by text.
TypeId IdOf(const char* name) { return TypeId(Fnv1aString(name), 0); }

// Gives null for a missing key, which keeps "not there" apart from an empty value. The pointer
// belongs to the map's entry, so it must not be used after the map is changed or reloaded.
const char* AttributeText(const AttributeMap& map, const char* key)
{
    AttributeMap::const_iterator found = map.find(KestStringRef(key));
    return found == map.end() ? nullptr : found->second.value.CStr();
}

class KestTileMapInfoTest : public KestEngineFixture<KestTileMapTestGraphics>
{
protected:
    // Two 32-pixel tiles, each with a 2-pixel border on every side, make an image of 72 x 36. The
    // default tile set refers to this file, so it has to exist before any test loads a map.
    void AfterSetUp() override { Write("tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {kInfoRed, kGreen})); }

    void BeforeTearDown() override
    {
        // Tests install filters that are local variables. The global pointer is cleared so that no
        // later load calls a filter that is gone, and the map is dropped while the fixture is
        // still set up.
        SetTileMapLoadFilter(nullptr);
        m_Map.reset();
    }

    /// Writes the document as map.tmx and loads it into a fresh resource; its answer.
    int LoadText(const std::string& text, const std::string& name = "map.tmx")
    {
        Write(name, text);
        // A new resource for each load means that a failure case starts empty, and that references
        // from Info() or GetLayerMesh() taken before this call are no longer valid.
        m_Map.reset(new OpenGLTileMapResource());
        return m_Map->Load("test", name.c_str(), 0);
    }
    int Load(const KestTmxMap& map) { return LoadText(KestTmxWrite(map)); }

    /// A 3 x 2 map of 32-pixel tiles over the two-tile set, one layer.
    static KestTmxMap SmallMap(std::vector<uint32_t> cells = {1, 2, 1, 2, 1, 2})
    {
        // Cells run row by row from the top: the first three are row 0, the next three row 1. The
        // size stays 3 x 2 whatever list is passed, so a caller with more cells has to change the
        // width of both map and layer.
        KestTmxMap map;
        map.width = 3;
        map.height = 2;
        map.tileSets.push_back(KestTmxTileSet());
        KestTmxLayer layer;
        layer.width = 3;
        layer.height = 2;
        layer.cells = cells;
        map.layers.push_back(layer);
        return map;
    }

    KestTileMapInfo& Info() { return m_Map->GetMapInfo(); }

    KestTestLog m_Log;
    std::unique_ptr<OpenGLTileMapResource> m_Map;
};

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

TEST_F(KestTileMapInfoTest, LoadsTileSetsLayersObjectsAndProperties)
{
    Write("art/props.png", KestMakeTileSetPng(32, 32, 2, 1, {kGreen, kInfoRed}));
    KestTmxTileSet props;
    props.name = "Props";
    props.image = "../art/props.png";
    // The id inside a tile set counts from 0 and is not a gid: tile 1 of this set, which starts at
    // gid 3, is gid 4 in the map. The second property has no value and is expected to be dropped.
    props.children = "  <tile id=\"1\">\n   <properties>\n    <property name=\"Solid\" value=\"1\"/>\n"
                     "    <property name=\"NoValue\"/>\n   </properties>\n  </tile>\n";
    Write("sets/props.tsx", KestTsxWrite(props));

    // Each cell holds a gid with its flip flags in the upper bits. Gids 1 and 2 belong to the
    // first set, 3 and 4 to the external one, 5 to the reference set, and 0 is an empty cell, so
    // this layer touches all sets and all three flips.
    KestTmxMap map = SmallMap({1, 2 | kTileFlipHorizontal, 3 | kTileFlipVertical, 4 | kTileFlipDiagonal, 0, 5});
    map.tileSets[0].firstGid = 1;
    KestTmxTileSet external;
    external.firstGid = 3;
    external.source = "sets/props.tsx";
    map.tileSets.push_back(external);
    KestTmxTileSet collision;
    collision.name = "Ref_Collision";
    collision.firstGid = 5;
    // This image is never written. The load can succeed only because a set whose name begins with
    // "Ref_" does not open its picture.
    collision.image = "never-loaded.png";
    map.tileSets.push_back(collision);
    KestTmxLayer markers;
    markers.name = "ref_Markers";
    markers.width = 3;
    markers.height = 2;
    markers.cells = {5, 5, 0, 0, 0, 5};
    map.layers.push_back(markers);
    // Copies size and cells of the markers but not the prefix: "Ref" without the underscore is an
    // ordinary layer.
    KestTmxLayer plain = markers;
    plain.name = "Ref";
    map.layers.push_back(plain);
    map.properties = " <properties>\n  <property name=\"Music\" value=\"Jungle.ogg\"/>\n  <property name=\"Lost\"/>\n"
                     " </properties>\n";
    // Five objects cover the ways a kind is chosen: width and height give a rectangle, a gid a
    // tile, point lists a polygon or polyline, and the last has none of these and becomes a tile.
    // The last one also carries its own "Name" property, to set it against the name attribute.
    map.objectGroups = " <objectgroup name=\"Spawns\" width=\"3\" height=\"2\">\n"
                       "  <object name=\"Start\" type=\"Spawn\" x=\"10\" y=\"20\" width=\"30\" height=\"40\">\n"
                       "   <properties><property name=\"Facing\" value=\"Left\"/></properties>\n  </object>\n"
                       "  <object gid=\"2\" x=\"64\" y=\"32\"/>\n"
                       "  <object name=\"Hill\" x=\"0\" y=\"0\"><polygon points=\"0,0 32,-16.5 64,0\"/></object>\n"
                       "  <object x=\"1\" y=\"2\"><polyline points=\"0,0 8,8\"/></object>\n"
                       "  <object name=\"Marker\" x=\"5\" y=\"6\">\n"
                       "   <properties><property name=\"Name\" value=\"Renamed\"/></properties>\n  </object>\n"
                       " </objectgroup>\n";
    ASSERT_EQ(Load(map), 1) << ::testing::PrintToString(m_Log.Messages());

    KestTileMapInfo& info = Info();
    EXPECT_EQ(info.Orientation, 0);
    EXPECT_EQ(info.Width, 3);
    EXPECT_EQ(info.Height, 2);
    EXPECT_EQ(info.TileWidth, 32);
    EXPECT_EQ(info.TileHeight, 32);
    EXPECT_EQ(info.FilePath.GetFullPath(), "map.tmx");
    ASSERT_NE(info.FindProperty("Music"), nullptr);
    EXPECT_STREQ(info.FindProperty("Music"), "Jungle.ogg");
    EXPECT_EQ(info.FindProperty("Lost"), nullptr);

    ASSERT_EQ(info.GetTileSetCount(), 3);
    const TileSet* tiles = info.GetTileSet(0);
    EXPECT_EQ(tiles->Name, "Tiles");
    EXPECT_EQ(tiles->FirstGid, 1);
    EXPECT_EQ(tiles->ImagePath, "tiles.png");
    ASSERT_TRUE(tiles->Texture);
    ASSERT_NE(tiles->Texture->GetTextureInfo(), nullptr);
    EXPECT_EQ(tiles->Texture->GetTextureInfo()->Width, 72);
    // The external set's image is placed from the folder of its own file.
    const TileSet* external_ = info.GetTileSet(1);
    EXPECT_EQ(external_->Name, "Props");
    EXPECT_EQ(external_->FirstGid, 3);
    EXPECT_EQ(external_->ImageSource, "../art/props.png");
    // The folder of the tile-set file and the image source are joined as they stand; ".." is not
    // folded away. A test that expected "art/props.png" would fail although the same file is
    // meant.
    EXPECT_EQ(external_->ImagePath, "sets/../art/props.png");
    EXPECT_TRUE(external_->Texture && external_->Texture->GetResource());
    ASSERT_EQ(external_->TileProperties.count(1), 1u);
    EXPECT_STREQ(AttributeText(external_->TileProperties.at(1), "Solid"), "1");
    EXPECT_EQ(AttributeText(external_->TileProperties.at(1), "NoValue"), nullptr);
    const TileSet* reference = info.GetTileSet(2);
    EXPECT_TRUE(reference->IsReference);
    EXPECT_FALSE(reference->Texture);

    ASSERT_EQ(info.GetLayerCount(), 3);
    const TileMapLayer* ground = info.GetLayer(0);
    EXPECT_EQ(ground->NameId, IdOf("Ground"));
    EXPECT_EQ(ground->Tiles,
              (std::vector<uint32_t>{1, 2 | kTileFlipHorizontal, 3 | kTileFlipVertical, 4 | kTileFlipDiagonal, 0, 5}));
    // The column comes first, then the row: (2, 0) is the third entry of the list. The flip bits
    // are still in the cell, so a user of GetCell has to mask them to get a gid.
    EXPECT_EQ(ground->GetCell(2, 0), 3 | kTileFlipVertical);
    EXPECT_FALSE(ground->IsReference);
    EXPECT_TRUE(info.GetLayer(1)->IsReference);   // "ref_" in lower case counts
    EXPECT_FALSE(info.GetLayer(2)->IsReference);  // "Ref" alone does not
    EXPECT_EQ(info.FindLayer(IdOf("ref_Markers")), info.GetLayer(1));

    // Reference layers get no mesh; drawn layers skip cells of the reference tile set.
    EXPECT_TRUE(m_Map->GetLayerMesh(1)->VertexArrays.empty());
    // One vertex array for each tile set that is drawn: "Tiles" and "Props". The last cell, gid 5,
    // lies in the reference set and accounts for the single skipped cell in the log.
    EXPECT_EQ(m_Map->GetLayerMesh(0)->VertexArrays.size(), 2u);
    EXPECT_TRUE(m_Log.Contains("1 cells lie in tile sets without a texture"));

    int index = -1;
    // A set's range runs up to the first gid of the next one: 1 and 2 lead to set 0, 3 and 4 to
    // set 1, and from 5 on to set 2, however large the gid.
    EXPECT_TRUE(info.GetTileSetIndexOfGid(2, &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(info.GetTileSetIndexOfGid(4, &index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(info.GetTileSetIndexOfGid(100000, &index));  // the last range is open-ended
    EXPECT_EQ(index, 2);
    // Put back to -1 so that the check after the failed lookup shows the output was left untouched
    // and does not just see the previous answer.
    index = -1;
    EXPECT_FALSE(info.GetTileSetIndexOfGid(0, &index));
    EXPECT_EQ(index, -1);

    TileMapObjectGroup* group = info.FindObjectGroup(IdOf("Spawns"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Objects.size(), 5u);
    const TileMapObject& start = group->Objects[0];
    EXPECT_EQ(start.Kind, kTileObjectRectangle);
    EXPECT_EQ(start.NameId, IdOf("Start"));
    EXPECT_EQ(start.ObjectTypeId, IdOf("Spawn"));
    EXPECT_EQ(start.X, 10);
    EXPECT_EQ(start.Height, 40);
    EXPECT_STREQ(AttributeText(start.Properties, "Facing"), "Left");
    // The name attribute is also entered among the properties as "Name". A property of that name
    // in the file takes precedence, as the "Renamed" object at the end shows.
    EXPECT_STREQ(AttributeText(start.Properties, "Name"), "Start");
    EXPECT_EQ(group->Objects[1].Kind, kTileObjectTile);
    EXPECT_EQ(group->Objects[1].Gid, 2);
    // An object without a name gets the empty id, not the hash of an empty text.
    EXPECT_EQ(group->Objects[1].NameId, TypeId());
    const TileMapObject& hill = group->Objects[2];
    EXPECT_EQ(hill.Kind, kTileObjectPolygon);
    ASSERT_EQ(hill.Points.size(), 3u);
    // The second point is negative and has a fraction, so reading the points as whole or unsigned
    // numbers would show up here.
    EXPECT_FLOAT_EQ(hill.Points[1].x, 32.0f);
    EXPECT_FLOAT_EQ(hill.Points[1].y, -16.5f);
    EXPECT_EQ(group->Objects[3].Kind, kTileObjectPolyline);
    EXPECT_EQ(group->Objects[3].Points.size(), 2u);
    EXPECT_EQ(group->Objects[4].Kind, kTileObjectTile);  // neither size nor points
    EXPECT_STREQ(AttributeText(group->Objects[4].Properties, "Name"), "Renamed");
}

TEST_F(KestTileMapInfoTest, MapAsTheTiledEditorSavesItLoads)
{
    const char* root = std::getenv("KEST_TEST_DATA");
    // A missing variable gives a null pointer, and building a std::string from null is undefined,
    // so the test stops here.
    ASSERT_NE(root, nullptr);
    const std::string data = std::string(root) + "/KestEngine/Base/Graphics/data/TileMaps/";
    bool found = false;
    // Each read overwrites the same flag, which is why it is asserted after each file and not once
    // at the end.
    Write("Levels/TiledSample.tmx", KestReadFile(data + "TiledSample.tmx", &found));
    ASSERT_TRUE(found);
    Write("Levels/TiledSample.tsx", KestReadFile(data + "TiledSample.tsx", &found));
    ASSERT_TRUE(found);
    Write("Levels/TiledSample.png", KestMakeTileSetPng(16, 16, 2, 1, {kInfoRed, kGreen}));

    m_Map.reset(new OpenGLTileMapResource());
    ASSERT_EQ(m_Map->Load("test", "Levels//TiledSample.tmx", 0), 1) << ::testing::PrintToString(m_Log.Messages());
    KestTileMapInfo& info = Info();
    EXPECT_EQ(info.GetTileSetCount(), 1);
    // The doubled slash of the request is carried over into the image path, so comparisons with
    // paths made from a map name have to expect it.
    EXPECT_EQ(info.GetTileSet(0)->ImagePath, "Levels//TiledSample.png");
    ASSERT_EQ(info.GetLayerCount(), 2);
    EXPECT_EQ(info.GetLayer(0)->Tiles,
              (std::vector<uint32_t>{1, 1, 2, 2, 1, 2 | kTileFlipHorizontal, 1 | kTileFlipVertical, 2, 2, 2,
                                     1 | kTileFlipDiagonal, 0}));
    // Twelve cells with one empty give 11 tiles of 4 vertices each. The flip bits must be masked
    // before the set is looked up, or the three flipped cells would be missing from this count.
    EXPECT_EQ(m_Map->GetLayerMesh(0)->VertexArrays[0].size(), 11u * 4u);
    EXPECT_STREQ(AttributeText(info.GetTileSet(0)->TileProperties.at(1), "Solid"), "true");
    TileMapObjectGroup* objects = info.FindObjectGroup(IdOf("Objects"));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->Width, 4);  // the map's size stands in for the size Tiled no longer writes
    ASSERT_EQ(objects->Objects.size(), 2u);
    EXPECT_EQ(objects->Objects[0].Type, "Spawn");  // Tiled's "class"
    EXPECT_EQ(objects->Objects[1].Kind, kTileObjectPolyline);
}

// A case spoils a good map in one of two ways: change edits the map before it is written, and
// from/to edits the finished text. With from left null, the text step is skipped.
struct FailureCase
{
    const char* what;
    std::function<void(KestTmxMap&)> change;
    const char* message;
    /// A text replaced in the written document (for what the writer always writes).
    const char* from = nullptr;
    const char* to = nullptr;
};

TEST_F(KestTileMapInfoTest, MapsTheLoaderRefusesFailWithTheirMessage)
{
    // Each row breaks one thing in a map that otherwise loads, so the expected message can come
    // from that fault alone. The tile set name needs the text replacement, because the writer puts
    // it out in any case.
    const std::vector<FailureCase> cases = {
        {"isometric", [](KestTmxMap& m) { m.orientation = "isometric"; },
         "Attempted to load non orthogonal map which is not supported as present"},
        {"layer opacity", [](KestTmxMap& m) { m.layers[0].attributes = " opacity=\"0.5\""; },
         "Failed to find layer 0 'opacity'"},
        {"tile set name", [](KestTmxMap&) {}, "Failed to find tileset 'name'", " name=\"Tiles\"", ""},
        {"external file", [](KestTmxMap& m) { m.tileSets[0].source = "missing.tsx"; },
         "Failed to load sub XML file : missing.tsx"},
        {"gzip",
         [](KestTmxMap& m)
         {
             // The block holds the map's real cells, so the compression's name is what the loader
             // has to object to and not the data behind it.
             m.layers[0].data = "<data encoding=\"base64\" compression=\"gzip\">" +
                                KestTestBase64(KestTestDeflate(KestTestCellBytes(m.layers[0].cells), true)) + "</data>";
         },
         "Non zlib compression not supported : gzip"},
        {"csv", [](KestTmxMap& m) { m.layers[0].data = "<data encoding=\"csv\">1,2,1,2,1,2</data>"; },
         "Non base64 encoding not supported : csv"},
        {"uncompressed",
         [](KestTmxMap& m) {
             // Here the data is proper base64 without a compression attribute. It is reported as a
             // missing attribute, because uncompressed cells are not an accepted form.
             m.layers[0].data =
                 "<data encoding=\"base64\">" + KestTestBase64(KestTestCellBytes(m.layers[0].cells)) + "</data>";
         },
         "Failed to find layer 0 'compression'"},
        {"no layer", [](KestTmxMap& m) { m.layers.clear(); }, "Failed to find 'layer' node in map"},
        {"no tile set", [](KestTmxMap& m) { m.tileSets.clear(); }, "No tile sets found in this map"},
        {"texture", [](KestTmxMap& m) { m.tileSets[0].image = "nothere.png"; }, "Failed to load texture : nothere.png"},
        {"object group name",
         [](KestTmxMap& m) { m.objectGroups = "<objectgroup><object x=\"1\" y=\"1\"/></objectgroup>"; },
         "Failed to read objectgroup 0 'name'"},
        {"object group half size", [](KestTmxMap& m) { m.objectGroups = "<objectgroup name=\"G\" width=\"3\"/>"; },
         "Failed to read objectgroup 0 'height'"},
        {"rectangle height",
         [](KestTmxMap& m)
         { m.objectGroups = "<objectgroup name=\"G\"><object x=\"1\" y=\"1\" width=\"4\"/></objectgroup>"; },
         "Failed to read object 0 'gid', 'width' AND 'height'"},
        {"object y", [](KestTmxMap& m) { m.objectGroups = "<objectgroup name=\"G\"><object x=\"1\"/></objectgroup>"; },
         "Failed to read object 0 'y'"},
        {"tile size", [](KestTmxMap& m) { m.tileWidth = 0; }, "Map tile size 0 x 32 is not supported"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTmxMap map = SmallMap();
        c.change(map);
        std::string text = KestTmxWrite(map);
        if (c.from)
        {
            // If the writer's format changes, the search text would no longer occur and the case
            // would test an undamaged map; the assertion makes that visible. Only the first
            // occurrence is replaced.
            ASSERT_NE(text.find(c.from), std::string::npos);
            text.replace(text.find(c.from), std::strlen(c.from), c.to);
        }
        // The log is searched for a part of the text, so messages of the row before must be gone
        // or they could satisfy this one.
        m_Log.Clear();
        EXPECT_EQ(LoadText(text), 0);
        EXPECT_TRUE(m_Log.Contains(c.message)) << ::testing::PrintToString(m_Log.Messages());
        // A refused map must leave no meshes, also when the fault is found after tile sets and
        // layers were already read.
        EXPECT_EQ(m_Map->GetLayerMeshCount(), 0);
    }

    m_Log.Clear();
    // Three documents that the map writer cannot produce: well-formed XML with another root, text
    // that is not XML, and a map element that lacks its width. Each fails at a different stage and
    // has its own message.
    EXPECT_EQ(LoadText("<?xml version=\"1.0\"?>\n<tileset name=\"x\"/>\n"), 0);
    EXPECT_TRUE(m_Log.Contains("Failed to find 'map' node in XML"));
    m_Log.Clear();
    EXPECT_EQ(LoadText("this is not XML <"), 0);
    EXPECT_TRUE(m_Log.Contains("Failed to load map.tmx"));
    m_Log.Clear();
    EXPECT_EQ(LoadText("<map orientation=\"orthogonal\" height=\"2\"/>"), 0);
    EXPECT_TRUE(m_Log.Contains("Failed to read map width"));
}

TEST_F(KestTileMapInfoTest, CorruptMapsFailCleanly)
{
    // Six cells of 4 bytes make 24 bytes, the exact length that the loader needs for a 3 x 2 layer
    // after decompression.
    const std::string cells = KestTestCellBytes({1, 2, 1, 2, 1, 2});
    const std::string stream = KestTestDeflate(cells);
    // Puts the text into a correct data element with line breaks and blanks around it, so the
    // damage lies in the encoded cells and not in the element.
    auto data = [](const std::string& text)
    { return "<data encoding=\"base64\" compression=\"zlib\">\n   " + text + "\n  </data>"; };
    Write("narrow.png", KestMakeTileSetPng(16, 32, 1, 1, {kInfoRed}));  // 20 pixels: no whole 32-pixel tile
    Write("empty.png", "");
    // A tile-set file that ends inside a UTF-8 sequence, in an attribute value.
    Write("cut.tsx", std::string("<?xml version=\"1.0\"?><tileset name=\"x") + char(0xF4));
    // The damaged blocks miss the 24 bytes from both sides: 20 bytes is one cell short, and the
    // doubled cells give 48. The cut stream loses its last 6 bytes, which is the 4-byte checksum
    // that ends a zlib stream and 2 bytes of packed data. Gid 9 with a first gid of 1 is tile 8,
    // far beyond the two tiles in the image.
    const std::vector<FailureCase> cases = {
        {"tile-set file cut in a UTF-8 sequence", [&](KestTmxMap& m) { m.tileSets[0].source = "cut.tsx"; },
         "Failed to load sub XML file : cut.tsx"},
        {"bad base64",
         [&](KestTmxMap& m)
         {
             // The star is not a base64 character. It replaces a character and does not add one,
             // so the text keeps its length and the fault is the character alone.
             std::string text = KestTestBase64(stream);
             text[5] = '*';
             m.layers[0].data = data(text);
         },
         "Failed to decompress layer data"},
        {"tab inside", [&](KestTmxMap& m) { m.layers[0].data = data(KestTestBase64(stream).insert(8, "\t")); },
         "Failed to decompress layer data"},
        {"short data",
         [&](KestTmxMap& m) { m.layers[0].data = data(KestTestBase64(KestTestDeflate(cells.substr(0, 20)))); },
         "Failed to decompress layer data"},
        {"long data", [&](KestTmxMap& m) { m.layers[0].data = data(KestTestBase64(KestTestDeflate(cells + cells))); },
         "Failed to decompress layer data"},
        {"cut stream",
         [&](KestTmxMap& m) { m.layers[0].data = data(KestTestBase64(stream.substr(0, stream.size() - 6))); },
         "Failed to decompress layer data"},
        {"not zlib", [&](KestTmxMap& m) { m.layers[0].data = data(KestTestBase64(cells)); },
         "Failed to decompress layer data"},
        {"empty text",
         [&](KestTmxMap& m) { m.layers[0].data = "<data encoding=\"base64\" compression=\"zlib\"></data>"; },
         "Failed to get text for data element"},
        {"gid past the tile sets", [&](KestTmxMap& m) { m.layers[0].cells[3] = 9; },
         "Layer 'Ground': tile 8 of tile set 'Tiles' lies outside its 72 x 36 image tiles.png"},
        {"image narrower than a tile", [&](KestTmxMap& m) { m.tileSets[0].image = "narrow.png"; },
         "lies outside its 20 x 36 image narrow.png"},
        {"empty image", [&](KestTmxMap& m) { m.tileSets[0].image = "empty.png"; },
         "Failed to load texture : empty.png"},
        {"huge layer",
         [&](KestTmxMap& m)
         {
             // 30000 x 30000 is 900 million cells, 3.6 billion bytes, which no longer fits a
             // signed 32-bit size. The document holds just six cells, so the refusal has to come
             // from the stated size.
             m.layers[0].width = 30000;
             m.layers[0].height = 30000;
         },
         "Layer 'Ground' size 30000 x 30000 is not supported"},
        {"negative map", [&](KestTmxMap& m) { m.width = -3; }, "Map size -3 x 2 is not supported"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        KestTmxMap map = SmallMap();
        c.change(map);
        m_Log.Clear();
        EXPECT_EQ(Load(map), 0);
        EXPECT_TRUE(m_Log.Contains(c.message)) << ::testing::PrintToString(m_Log.Messages());
        EXPECT_EQ(m_Map->GetLayerMeshCount(), 0);
        // Names the base class to read the load state that is kept there. A refused map must be
        // back at "none", as if no load had been tried.
        EXPECT_EQ(m_Map->KestResourceBase::GetLoadState(), kResourceLoadNone);
    }
    // The map itself cut off after a lead byte, in an attribute value and in text.
    for (const char* cut : {"<?xml version=\"1.0\"?><map orientation=\"\xC5", "<map><properties>x\xF4"})
    {
        // Both texts end after the first byte of a multi-byte UTF-8 character. A parser that
        // trusts the lead byte would read on past the end of the buffer; the load has to fail with
        // the usual message instead.
        m_Log.Clear();
        EXPECT_EQ(LoadText(cut), 0);
        EXPECT_TRUE(m_Log.Contains("Failed to load map.tmx")) << ::testing::PrintToString(m_Log.Messages());
    }
}

TEST_F(KestTileMapInfoTest, FilterDropsLayersAndTileSets)
{
    struct Filter : public TileMapLoadFilter
    {
        int AcceptLayer(const char* name) override { return std::string(name) != "Hidden"; }
        int AcceptTileSet(const char* name) override { return std::string(name) != "Props"; }
    } filter;
    SetTileMapLoadFilter(&filter);

    // Gids 3 and 4 of the dropped set become tiles 2 and 3 of the set before it.
    Write("tiles4.png", KestMakeTileSetPng(32, 32, 2, 2, {kInfoRed, kGreen, kInfoRed, kGreen}));
    // Gids 3 and 4 are declared by the set that will be dropped, and gid 5 by the one after it.
    // The set before it uses an image of four tiles, since otherwise tiles 2 and 3 would lie
    // outside and the load would fail.
    KestTmxMap map = SmallMap({1, 2, 3, 4, 5, 0});
    map.tileSets[0].image = "tiles4.png";
    KestTmxTileSet props;
    props.name = "Props";
    props.firstGid = 3;
    props.image = "nothere.png";  // never opened: the set is dropped first
    map.tileSets.push_back(props);
    KestTmxTileSet more;
    more.name = "More";
    more.firstGid = 5;
    map.tileSets.push_back(more);
    KestTmxLayer hidden = map.layers[0];
    // The layer is a copy of a valid one, so its name is the only ground for leaving it out.
    hidden.name = "Hidden";
    map.layers.push_back(hidden);  // a rejected first layer is the next test's
    ASSERT_EQ(Load(map), 1) << ::testing::PrintToString(m_Log.Messages());

    // The kept sets close up: "More" was third in the file and is now at index 1. Indices from the
    // file cannot be used after filtering.
    ASSERT_EQ(Info().GetTileSetCount(), 2);
    EXPECT_EQ(Info().GetTileSet(1)->Name, "More");
    ASSERT_EQ(Info().GetLayerCount(), 1);
    EXPECT_EQ(Info().FindLayer(IdOf("Hidden")), nullptr);
    // The range of the set before a dropped one runs on to the next kept set.
    int index = -1;
    EXPECT_TRUE(Info().GetTileSetIndexOfGid(4, &index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(Info().GetTileSetIndexOfGid(5, &index));
    EXPECT_EQ(index, 1);
    // Gids 1 to 4 all land in the first set's array, 4 tiles of 4 vertices. Gid 5 belongs to the
    // other array and the last cell is empty.
    EXPECT_EQ(m_Map->GetLayerMesh(0)->VertexArrays[0].size(), 4u * 4u);
}

TEST_F(KestTileMapInfoTest, ARejectedFirstElementLeavesTheLastSlotEmpty)
{
    struct Filter : public TileMapLoadFilter
    {
        int AcceptLayer(const char* name) override { return std::string(name) != "Hidden"; }
        int AcceptTileSet(const char* name) override { return std::string(name) != "Props"; }
    } filter;
    SetTileMapLoadFilter(&filter);

    // The cells use gids 3 and 4, because the kept set is given a first gid of 3 below. They are
    // its tiles 0 and 1.
    KestTmxMap map = SmallMap({3, 4, 3, 4, 3, 4});
    KestTmxTileSet props;
    props.name = "Props";
    props.image = "nothere.png";
    map.tileSets.insert(map.tileSets.begin(), props);
    // Index 1, because the insertion in front moved the original set up by one.
    map.tileSets[1].firstGid = 3;
    KestTmxLayer hidden = map.layers[0];
    hidden.name = "Hidden";
    map.layers.insert(map.layers.begin(), hidden);
    ASSERT_EQ(Load(map), 1) << ::testing::PrintToString(m_Log.Messages());

    // One slot for the first element and one per further element kept: the kept
    // element takes slot 0 and the last slot stays as it was made.
    ASSERT_EQ(Info().GetTileSetCount(), 2);
    EXPECT_EQ(Info().GetTileSet(0)->Name, "Tiles");
    EXPECT_EQ(Info().GetTileSet(0)->FirstGid, 3);
    const TileSet* spare = Info().GetTileSet(1);
    // A first gid of -1 marks the slot as unused. Code that walks the tile sets has to expect such
    // a slot, with no name and no texture.
    EXPECT_EQ(spare->FirstGid, -1);
    EXPECT_EQ(spare->Name, "");
    EXPECT_EQ(spare->ImagePath, "");
    EXPECT_FALSE(spare->Texture);
    EXPECT_FALSE(spare->IsReference);

    ASSERT_EQ(Info().GetLayerCount(), 2);
    EXPECT_EQ(Info().GetLayer(0)->Name, "Ground");
    const TileMapLayer* spareLayer = Info().GetLayer(1);
    EXPECT_EQ(spareLayer->Name, "");
    EXPECT_EQ(spareLayer->Width, 0);
    EXPECT_TRUE(spareLayer->Tiles.empty());
    EXPECT_FALSE(spareLayer->IsReference);
    EXPECT_EQ(Info().FindLayer(IdOf("Hidden")), nullptr);

    int index = -1;
    // Gid 1 belonged to the dropped first set and there is no kept set before it, so unlike a set
    // dropped in the middle its range is not taken over and the lookup fails.
    EXPECT_FALSE(Info().GetTileSetIndexOfGid(1, &index));
    EXPECT_TRUE(Info().GetTileSetIndexOfGid(4, &index));
    EXPECT_EQ(index, 0);
    // Meshes follow the layer slots one to one, so the spare layer has a mesh too, and that mesh
    // is empty.
    ASSERT_EQ(m_Map->GetLayerMeshCount(), 2);
    EXPECT_EQ(m_Map->GetLayerMesh(0)->VertexArrays[0].size(), 6u * 4u);
    EXPECT_TRUE(m_Map->GetLayerMesh(1)->VertexArrays.empty());

    // A filter that keeps everything but the first leaves one spare slot even with nothing else kept.
    map.tileSets.resize(1);
    // Just the rejected elements are left now. The image is exchanged for one that exists and the
    // cells are emptied, and the load still has to succeed with one unused slot of each sort.
    map.layers.resize(1);
    map.tileSets[0].image = "tiles.png";
    map.layers[0].cells.assign(6, 0u);
    ASSERT_EQ(Load(map), 1) << ::testing::PrintToString(m_Log.Messages());
    EXPECT_EQ(Info().GetTileSetCount(), 1);
    EXPECT_EQ(Info().GetTileSet(0)->FirstGid, -1);
    EXPECT_EQ(Info().GetLayerCount(), 1);
    EXPECT_EQ(Info().GetLayer(0)->Name, "");
}

TEST_F(KestTileMapInfoTest, ForcedResolutionReadsThePlatformFolderFirst)
{
    KestTmxMap wide = SmallMap({1, 1, 1, 1, 1, 1, 1, 1});
    // The platform map is 4 wide and the plain one 3, so the width alone tells which file was
    // read. Map and layer must be widened together to match the eight cells.
    wide.width = 4;
    wide.layers[0].width = 4;
    Write("PlatformSpecific/1024x768/Maps/map.tmx", KestTmxWrite(wide));
    Write("PlatformSpecific/1024x768/Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {kInfoRed, kGreen}));
    Write("Maps/map.tmx", KestTmxWrite(SmallMap()));
    Write("Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {kInfoRed, kGreen}));

    m_Graphics->SetTexPackSize(1024, 768);
    m_Map.reset(new OpenGLTileMapResource());
    ASSERT_EQ(m_Map->Load("test", "Maps//map.tmx", 0), 1);
    EXPECT_EQ(Info().Width, 4);
    // The image is looked for beside the map that was opened, so a map from the platform folder
    // brings its own pictures from there.
    EXPECT_EQ(Info().GetTileSet(0)->ImagePath, "PlatformSpecific//1024x768//Maps//tiles.png");

    // There is no folder for this size, so the plain file answers. A new resource is used so that
    // nothing of the first map can remain.
    m_Graphics->SetTexPackSize(800, 600);
    m_Map.reset(new OpenGLTileMapResource());
    ASSERT_EQ(m_Map->Load("test", "Maps//map.tmx", 0), 1);
    EXPECT_EQ(Info().Width, 3);
    m_Graphics->SetTexPackSize(-1, -1);
}

TEST_F(KestTileMapInfoTest, LoadsFromMemory)
{
    // Images of a map in memory are found from the bundle root.
    const std::string text = KestTmxWrite(SmallMap({2, 2, 2, 1, 1, 1}));
    m_Map.reset(new OpenGLTileMapResource());
    ASSERT_EQ(m_Map->LoadFromMemory("test", text.data(), int(text.size()), 0), 1);
    EXPECT_EQ(Info().GetLayer(0)->Tiles[0], 2u);
    EXPECT_EQ(Info().GetTileSet(0)->ImagePath, "tiles.png");
    // The same buffer with a length of 0 is refused. The length decides, since the text carries no
    // other mark of its end for the loader.
    EXPECT_EQ(m_Map->LoadFromMemory("test", text.data(), 0, 0), 0);
}

TEST_F(KestTileMapInfoTest, ReloadWithFlagKeepsTheMapAndFullReloadReplacesIt)
{
    ASSERT_EQ(Load(SmallMap()), 1);
    TileMapLayer* layer = Info().GetLayer(0);
    // Taken on the layer before both reloads, as a witness of its life: still set after the reload
    // with the flag, empty after the full one. The raw pointer alone could not show the second.
    KestStrongRef<TileMapLayer> held(layer);
    EXPECT_EQ(m_Map->Load("test", "map.tmx", 1), 1);  // buffers only
    EXPECT_EQ(Info().GetLayer(0), layer);
    EXPECT_EQ(held.Get(), layer);

    // The file changes between the two reloads, so the full one must show gid 2 in the first cell;
    // the old map began with 1.
    Write("map.tmx", KestTmxWrite(SmallMap({2, 2, 2, 2, 2, 2})));
    EXPECT_EQ(m_Map->Load("test", "map.tmx", 0), 1);
    EXPECT_FALSE(held);  // the old records went with the old map
    EXPECT_EQ(Info().GetLayerCount(), 1);
    EXPECT_EQ(Info().GetLayer(0)->Tiles[0], 2u);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TileSetImage Image(int width, int height, int paddedWidth, int paddedHeight)
{
    // The picture's own size decides how many cells fit and which tiles exist, while the padded
    // size is the divisor for texture coordinates. Mixing the two up would shift coordinates on
    // every image that is padded.
    TileSetImage image;
    image.bPresent = true;
    image.Width = width;
    image.Height = height;
    image.PaddedWidth = paddedWidth;
    image.PaddedHeight = paddedHeight;
    image.ScaleX = 1.0f;
    image.ScaleY = 1.0f;
    return image;
}

TEST(KestTileMapGeometry, TileCellsInATileSetImageLaidOutWithBorders)
{
    // 260 pixels hold 7 cells of 36 (32 + a 2-pixel border each side); tile 7 starts row 1.
    const TileSetImage image = Image(260, 72, 512, 128);
    // Corners are numbered bottom-left, bottom-right, top-left, top-right. The expected values in
    // these tests and the swaps for flips depend on that order.
    float u[4], v[4];
    // 260 / 36 gives 7 columns with 8 pixels left over, so tile 7 is column 0 of row 1. Its
    // picture starts 2 pixels inside the cell: x from 2 to 34, y from 36 + 2 = 38 to 70.
    ASSERT_TRUE(ComputeTileTexCoords(image, 32, 32, 7, 0, u, v));
    EXPECT_FLOAT_EQ(u[0], 2.0f / 512.0f);
    EXPECT_FLOAT_EQ(u[1], 34.0f / 512.0f);
    EXPECT_FLOAT_EQ(v[2], 38.0f / 128.0f);  // top corners: the image's upper edge of the tile
    EXPECT_FLOAT_EQ(v[0], 70.0f / 128.0f);  // bottom corners: its lower edge
    ASSERT_TRUE(ComputeTileTexCoords(image, 32, 32, 6, 0, u, v));
    EXPECT_FLOAT_EQ(u[0], (6.0f * 36.0f + 2.0f) / 512.0f);
    // Tile 14 would begin at pixel 72, exactly where the image ends.
    EXPECT_FALSE(ComputeTileTexCoords(image, 32, 32, 14, 0, u, v));                  // row 2 is not in the image
    // 30 pixels are less than one cell of 36, so there are no columns. This has to be refused
    // before the tile number is divided by the column count.
    EXPECT_FALSE(ComputeTileTexCoords(Image(30, 72, 32, 128), 32, 32, 0, 0, u, v));  // no whole cell
    TileSetImage none = image;
    none.bPresent = false;
    EXPECT_FALSE(ComputeTileTexCoords(none, 32, 32, 0, 0, u, v));
    TileSetImage scaled = image;
    // The tile is scaled but the border is not: 32 * 0.5 + 4 = 20 pixels for a cell, and 260 / 20
    // = 13 columns. Tile 12 is the last in row 0 and begins at 12 * 20 + 2 = 242.
    scaled.ScaleX = 0.5f;  // a half-size sheet: cells of 20 pixels, 13 columns
    ASSERT_TRUE(ComputeTileTexCoords(scaled, 32, 32, 12, 0, u, v));
    EXPECT_FLOAT_EQ(u[0], (12.0f * 20.0f + 2.0f) / 512.0f);
}

TEST(KestTileMapGeometry, FlipsExchangeTextureCorners)
{
    // Gid 5 in a set with FirstGid 1 is tile image 4.
    const TileSetImage image = Image(180, 36, 256, 64);
    float u[4], v[4];
    ASSERT_TRUE(ComputeTileTexCoords(image, 32, 32, 5 - 1, 0, u, v));
    // The unflipped call supplies the four edges, so the table below describes pure exchanges of
    // corners and no new numbers.
    const float uMin = u[0], uMax = u[1], vMin = v[2], vMax = v[0];
    EXPECT_FLOAT_EQ(uMin, (4.0f * 36.0f + 2.0f) / 256.0f);
    EXPECT_EQ(v[1], vMax);

    struct Case
    {
        uint32_t flags;
        float u[4];
        float v[4];
    };
    // The diagonal exchange is applied first, then horizontal, then vertical. For diagonal and
    // horizontal, the bottom-left corner first takes the picture's top-right, and the horizontal
    // swap then gives it the bottom-right: uMax, vMax. In the other order it would get the
    // top-left, so the order cannot be changed.
    const Case cases[] = {
        {kTileFlipHorizontal, {uMax, uMin, uMax, uMin}, {vMax, vMax, vMin, vMin}},
        {kTileFlipVertical, {uMin, uMax, uMin, uMax}, {vMin, vMin, vMax, vMax}},
        // Diagonal alone mirrors about the main diagonal: bottom-left and top-right swap.
        {kTileFlipDiagonal, {uMax, uMax, uMin, uMin}, {vMin, vMax, vMin, vMax}},
        // Diagonal and horizontal turn the tile a quarter clockwise.
        {kTileFlipDiagonal | kTileFlipHorizontal, {uMax, uMax, uMin, uMin}, {vMax, vMin, vMax, vMin}},
        {kTileFlipDiagonal | kTileFlipHorizontal | kTileFlipVertical,
         {uMin, uMin, uMax, uMax},
         {vMax, vMin, vMax, vMin}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        ASSERT_TRUE(ComputeTileTexCoords(image, 32, 32, 4, c.flags, u, v));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(u[i], c.u[i]) << "corner " << i;
            EXPECT_FLOAT_EQ(v[i], c.v[i]) << "corner " << i;
        }
    }
}

TEST(KestTileMapGeometry, QuadTreeLeafSplitsAtTheThirtyThirdTile)
{
    TileQuadTree tree;
    tree.Start(16 * 32.0f, 16 * 32.0f);
    for (int i = 0; i < 33; ++i)
    {
        // Spreads the tiles over x 0 to 14 and y 0, 5 and 10, so that no quarter of the 16 x 16
        // field gets them all. Tile 13 sits at x = 2 + 4 = 6, y = 5, and its first vertex is 52,
        // four for each tile before it.
        TileRef ref = {i % 11 + (i % 2) * 4, i / 11 * 5, i * 4};
        tree.Insert(ref, 32, 32);
        // A leaf holds 32 tiles. The 33rd, i = 32, splits the root and the count goes from one
        // node to five: the root and its four children.
        ASSERT_EQ(tree.BuildNodes.size(), i < 32 ? 1u : 5u) << "after tile " << i;
    }
    EXPECT_EQ(tree.BuildNodes[0].Node.IsLeaf, 0);
    std::set<int32_t> found;
    for (int c = 0; c < 4; ++c)
    {
        const TileQuadTreeBuildNode& child = tree.BuildNodes[size_t(tree.BuildNodes[0].Node.Children[c])];
        EXPECT_EQ(child.Node.IsLeaf, 1);
        for (int32_t item : child.Items)
        {
            // Negative entries are unused places in the leaf's item list; used as an index they
            // would become a huge number.
            if (item < 0)
                continue;
            const TileRef& ref = tree.TileRefs[size_t(item)];
            // The lower bound counts as inside and the upper one does not, so a tile on the line
            // between two quarters belongs to exactly one of them.
            EXPECT_GE(ref.X * 32.0f, child.Node.Min[0]);
            EXPECT_LT(ref.X * 32.0f, child.Node.Max[0]);
            EXPECT_GE(ref.Y * 32.0f, child.Node.Min[1]);
            EXPECT_LT(ref.Y * 32.0f, child.Node.Max[1]);
            found.insert(item);
        }
    }
    // Items left behind in the root or lost in the split would lower this number, since just the
    // children were searched.
    EXPECT_EQ(found.size(), 33u);
    // Outside the tree: left out, nothing split.
    tree.Insert(TileRef{16, 0, 132}, 32, 32);
    EXPECT_EQ(tree.BuildNodes.size(), 5u);
}

Matrix4 PixelClip(float x0, float y0, float x1, float y1)
{
    // Maps the pixel box onto -1..1 in x and y (row vectors).
    Matrix4 m;
    // For a box from 100 to 300 the scale is 0.01 and the shift -2, so 100 becomes -1 and 300
    // becomes 1. With row vectors the shift belongs in elements 12 and 13.
    m.m[0] = 2.0f / (x1 - x0);
    m.m[5] = 2.0f / (y1 - y0);
    m.m[12] = -(x1 + x0) / (x1 - x0);
    m.m[13] = -(y1 + y0) / (y1 - y0);
    return m;
}

/// Every quad of the ranges lies in its array and near the pixel box: a leaf that is partly
/// in view is drawn whole, so slack is the size of the largest leaf.
void ExpectQuadsNear(const std::vector<TileVertex>& vertices, const TileVisibleRange* ranges, int count, float x0,
                     float y0, float x1, float y1, float slack)
{
    for (int i = 0; i < count; ++i)
    {
        // A quad takes 6 indices but 4 vertices, so the index count is divided by 6 and the quad
        // number multiplied by 4 to find its corners.
        for (int q = 0; q < ranges[i].IndexCount / 6; ++q)
        {
            const size_t v = size_t(ranges[i].FirstVertex) + size_t(q) * 4;
            // Stops before the reads below could leave the array; a plain EXPECT would report the
            // range and then read past it anyway.
            ASSERT_LT(v + 3, vertices.size());
            // Positions are stored in tiles and the box is in pixels, hence the factor 32. Vertex
            // 0 is the corner with the smallest x and y, vertex 3 the one with the largest.
            EXPECT_GE(vertices[v].X * 32.0f, x0 - slack);
            EXPECT_LE(vertices[v + 3].X * 32.0f, x1 + slack);
            EXPECT_GE(vertices[v].Y * 32.0f, y0 - slack);
            EXPECT_LE(vertices[v + 3].Y * 32.0f, y1 + slack);
        }
    }
}

}  // namespace

TEST_F(KestTileMapInfoTest, CellPositionsAndVisibleRanges)
{
    // 3 x 2 map of 32-pixel tiles: the cell in row 0, column 2 spans x 2..3 and y 1..2 in tiles.
    ASSERT_EQ(Load(SmallMap({0, 0, 2, 0, 0, 0})), 1);
    // Refers into the current map, so it may be used until the next Load call below replaces the
    // resource.
    TileLayerMesh& small = *m_Map->GetLayerMesh(0);
    ASSERT_EQ(small.VertexArrays.size(), 1u);
    const std::vector<TileVertex>& quad = small.VertexArrays[0];
    ASSERT_EQ(quad.size(), 4u);
    EXPECT_EQ(quad[0].X, 2);
    // Rows count down from the top of the map, y counts up from its bottom: row 0 of 2 rows spans
    // y from 1 to 2.
    EXPECT_EQ(quad[0].Y, 1);
    EXPECT_EQ(quad[3].X, 3);
    EXPECT_EQ(quad[3].Y, 2);
    // Coordinates are stored as whole numbers in which 16384 stands for 1.0. Tile 1 begins at
    // pixel 38 of 128, which gives 4864.
    EXPECT_EQ(quad[0].U, int16_t((36.0f + 2.0f) / 128.0f * 16384.0f));  // tile 1, padded to 128
    // Each side of the tree is rounded up to a power of two on its own, 3 to 4 while 2 stays, so
    // the root's box reaches 4 * 32 = 128 pixels and is larger than the map.
    EXPECT_EQ(small.TreeWidth, 4u);
    EXPECT_EQ(small.TreeHeight, 2u);
    EXPECT_FLOAT_EQ(small.Trees[0].Nodes[0].Max[0], 128.0f);

    // 40 x 40 map: in full view one run holds every quad; a corner view gives runs near it.
    std::vector<uint32_t> cells(40 * 40, 1);
    KestTmxMap big;
    big.width = 40;
    big.height = 40;
    big.tileSets.push_back(KestTmxTileSet());
    KestTmxLayer layer;
    layer.width = layer.height = 40;
    layer.cells = cells;
    big.layers.push_back(layer);
    ASSERT_EQ(Load(big), 1);
    TileLayerMesh& mesh = *m_Map->GetLayerMesh(0);
    const std::vector<TileVertex>& vertices = mesh.VertexArrays[0];
    ASSERT_EQ(vertices.size(), 1600u * 4u);
    TileVisibleRange ranges[kTileVisibleRangeCapacity];
    // The box covers the whole 64 x 64 tree that 40 x 40 is rounded up to. With the root wholly in
    // view, the whole array comes back as one range and not leaf by leaf.
    int count = mesh.VisibleRanges(0, PixelClip(0, 0, 64 * 32, 64 * 32), ranges, kTileVisibleRangeCapacity);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ranges[0].FirstVertex, 0);
    EXPECT_EQ(ranges[0].IndexCount, 1600 * 6);

    count = mesh.VisibleRanges(0, PixelClip(100, 100, 300, 260), ranges, kTileVisibleRangeCapacity);
    ASSERT_GT(count, 0);
    int quads = 0;
    for (int i = 0; i < count; ++i)
        quads += ranges[i].IndexCount / 6;
    // Shows that tiles are really left out: a result that draws the whole map would pass the other
    // checks on coverage.
    EXPECT_LT(quads, 1600 / 4);
    EXPECT_GE(quads, 5 * 4);  // at least the tiles wholly inside 100..300 x 100..260
    // The slack of 4 tiles follows from the leaf size here: a full 8 x 8 block has 64 tiles and
    // must split, a 4 x 4 block has 16 and fits a leaf.
    ExpectQuadsNear(vertices, ranges, count, 100, 100, 300, 260, 4 * 32.0f);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < count; ++i)
        for (int q = 0; q < ranges[i].IndexCount / 6; ++q)
            seen.insert(
                {vertices[size_t(ranges[i].FirstVertex + q * 4)].X, vertices[size_t(ranges[i].FirstVertex + q * 4)].Y});
    // Tiles 4 to 8 span 128 to 288 pixels across, tiles 4 to 7 span 128 to 256 upwards. Column 9
    // would end at 320 and row 8 at 288, beyond the box, so they are not demanded.
    for (int x = 4; x < 9; ++x)
        for (int y = 4; y < 8; ++y)
            EXPECT_EQ(seen.count({x, y}), 1u) << x << ", " << y;

    // A list too short for the runs: the last entry stretches over the rest, nothing is lost.
    TileVisibleRange two[2];
    EXPECT_EQ(mesh.VisibleRanges(0, PixelClip(100, 100, 300, 260), two, 2), 2);
    EXPECT_EQ(two[0].FirstVertex, ranges[0].FirstVertex);
    // Compares where the last ranges end. A first vertex is turned into an index position by 6 /
    // 4, so vertex 8 becomes index 12, and the index count is added to it.
    EXPECT_EQ(two[1].FirstVertex * 6 / 4 + two[1].IndexCount,
              ranges[count - 1].FirstVertex * 6 / 4 + ranges[count - 1].IndexCount);
    EXPECT_EQ(mesh.VisibleRanges(0, PixelClip(5000, 5000, 6000, 6000), ranges, kTileVisibleRangeCapacity), 0);
    // The layer has no vertex array number 3. The answer is no ranges, the same as for a view that
    // misses the map.
    EXPECT_EQ(mesh.VisibleRanges(3, PixelClip(0, 0, 64, 64), ranges, kTileVisibleRangeCapacity), 0);
}

TEST_F(KestTileMapInfoTest, LayerWithSeveralTileSetsKeepsEveryRunInsideItsArray)
{
    Write("more.png", KestMakeTileSetPng(32, 32, 2, 1, {kGreen, kGreen}));
    KestTmxMap map;
    map.width = 20;
    map.height = 20;
    map.tileSets.push_back(KestTmxTileSet());
    KestTmxTileSet more;
    more.name = "More";
    more.firstGid = 3;
    more.image = "more.png";
    map.tileSets.push_back(more);
    KestTmxLayer layer;
    layer.width = layer.height = 20;
    // Nine in ten cells from the first set, the rest from the second, spread over the map.
    for (int i = 0; i < 400; ++i)
        layer.cells.push_back(i % 10 == 3 ? 4 : 1);
    // With 20 columns, every tenth cell falls in columns 3 and 13 of each row. Gid 4 is the second
    // set's tile 1, as that set starts at gid 3; both sets together fill all 400 cells.
    map.layers.push_back(layer);
    ASSERT_EQ(Load(map), 1);
    TileLayerMesh& mesh = *m_Map->GetLayerMesh(0);
    ASSERT_EQ(mesh.VertexArrays.size(), 2u);
    EXPECT_EQ(mesh.VertexArrays[0].size(), 360u * 4u);
    EXPECT_EQ(mesh.VertexArrays[1].size(), 40u * 4u);
    // Maps the number of a vertex array to the tile set whose texture it needs. The two need not
    // agree in general, because sets without drawn cells get no array.
    EXPECT_EQ(mesh.TileSetOfArray.at(1), 1);
    for (int a = 0; a < 2; ++a)
    {
        SCOPED_TRACE(a);
        TileVisibleRange ranges[kTileVisibleRangeCapacity];
        const int count = mesh.VisibleRanges(a, PixelClip(0, 0, 1024, 1024), ranges, kTileVisibleRangeCapacity);
        ASSERT_EQ(count, 1);
        // The single range must cover its own array exactly. One that ran on by the other array's
        // count would read vertices that are not there.
        EXPECT_EQ(size_t(ranges[0].IndexCount / 6 * 4), mesh.VertexArrays[size_t(a)].size());
        const int partial = mesh.VisibleRanges(a, PixelClip(0, 0, 200, 150), ranges, kTileVisibleRangeCapacity);
        // The slack is 16 tiles because the second array is thin: columns 3 and 13 over 16 rows
        // give 32 tiles in a 16 x 16 quarter, just what one leaf holds, so that quarter is not
        // split and is drawn whole.
        ExpectQuadsNear(mesh.VertexArrays[size_t(a)], ranges, partial, 0, 0, 200, 150, 16 * 32.0f);
    }
}
