// The tile-map levels over the sample map of tools/make_level_fixtures.py: the map path from
// the level's place in its set, the baked layers and the freed index arrays, the parallax,
// the world bounds and depth scale, the object loader's terrain boxes, tile objects, placed
// objects, links, camera volumes and meshes, a level made by the level list and played from
// create to exit, and the maps that do not load.

#include "KestGame/Objects/Level/TileMapLevel.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Level/CameraVolume.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"
#include "KestGame/Objects/Switch/Switch.h"
#include "KestGame/Objects/TriggerVolume/TriggerVolume.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestTestLog.h"
#include "Support/KestTileMapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::string LevelDataDir()
{
    const char* root = std::getenv("KEST_TEST_DATA");
    return std::string(root ? root : ".") + "/KestGame/Objects/data";
}

/// Reads the loader's texts of an object through its property reader.
class PropertyProbe : public KestNode
{
public:
    void VisitProperties(PropertyVisitor* visitor) override
    {
        static const char* const kNames[] = {"TopSurfaceCollision", "DefinitionPath", "CollisionMesh",
                                             "CollisionMeshClosed", "CollisionType", "Colour", "ClassName"};
        for (size_t i = 0; i < 7; ++i)
        {
            const TypeName id(kNames[i]);
            visitor->VisitString(&id.id, kNames[i], kNames[i], &m_Values[i]);
        }
    }
    std::string Get(int i) const { return m_Values[i].CStr() ? m_Values[i].CStr() : ""; }
    KestString m_Values[7];
};

struct MadeObject
{
    TypeId type;
    float x;
    float y;
    int32_t width;
    int32_t height;
    std::string top;
    std::string definition;
    std::string mesh;
    std::string closed;
    std::string colour;
    KestTestCrate* object;
};

/// The sample level, recording every object the loader makes (each a test crate).
class SampleLevel : public TileMapFileLevel
{
public:
    const TypeId* GetType() const override
    {
        static const TypeId s_Type = LevelClassId("SampleLevel");
        return &s_Type;
    }
    GameObject* CreateMapObject(World* world, const TypeId& type, float x, float y, int32_t width, int32_t height,
                                PropertyVisitor* properties, int flag) override
    {
        (void)world;
        (void)flag;
        PropertyProbe probe;
        probe.VisitProperties(properties);
        KestTestCrate* crate = new KestTestCrate();
        crate->m_bManaged = crate->m_bHeapOwned = true;
        m_Keep.push_back(KestStrongRef<KestTestCrate>(crate));
        m_Made.push_back(MadeObject{type, x, y, width, height, probe.Get(0), probe.Get(1), probe.Get(2),
                                    probe.Get(3), probe.Get(5), crate});
        return crate;
    }
    /// A parallax node as LoadParallax keeps one, scaled by the map.
    void AttachParallax()
    {
        KestParallax* parallax = new KestParallax();
        parallax->m_bManaged = parallax->m_bHeapOwned = true;
        m_pParallax = parallax;
        ScaleParallax();
    }
    std::vector<const MadeObject*> OfType(const TypeId& type) const
    {
        std::vector<const MadeObject*> out;
        for (const MadeObject& made : m_Made)
        {
            if (made.type == type)
                out.push_back(&made);
        }
        return out;
    }
    const MadeObject* At(const TypeId& type, float x, float y) const
    {
        for (const MadeObject& made : m_Made)
        {
            if (made.type == type && made.x == x && made.y == y)
                return &made;
        }
        return nullptr;
    }

    std::vector<MadeObject> m_Made;
    std::vector<KestStrongRef<KestTestCrate>> m_Keep;
};

/// The World with its level steps in reach.
class TestWorld : public World
{
public:
    using World::LevelOnEnter;
    using World::LevelResetCamera;
    using World::LevelExit;
    using World::OnLevelCreate;
};

class TileMapLevelTest : public KestEngineFixture<KestTileMapTestGraphics>
{
protected:
    TileMapLevelTest() : KestEngineFixture<KestTileMapTestGraphics>(LevelDataDir()) {}

    void AfterSetUp() override
    {
        RegisterEngineTypes();
        static bool s_Registered = RegisterLevelClass<SampleLevel>("SampleLevel");
        (void)s_Registered;
        m_List.reset(new LevelList("Sample", "Sample"));
        m_Set = new LevelSet(m_List.get(), "Story", "Story");
    }
    void BeforeTearDown() override
    {
        m_Levels.clear();
        delete m_Set;
        m_List.reset();
        SetTileMapLoadFilter(nullptr);
    }

    /// The set's next level, created by the set's factory as the level list does.
    SampleLevel* MakeLevel(const char* name)
    {
        Level* level =
            m_Set->CreateLevel(TypeName("SampleLevel"), "Levels//Sample//", name, "SampleMusic", -1.0f, 0, true);
        return static_cast<SampleLevel*>(level);
    }

    static TypeId Id(const char* name) { return TypeName(name).id; }

    std::unique_ptr<LevelList> m_List;
    LevelSet* m_Set = nullptr;
    std::vector<Level*> m_Levels;
    TestWorld m_World;
    KestTestLog m_Log;
};

TEST_F(TileMapLevelTest, SampleLevelPlaysFromCreateToExit)
{
    // The level list makes the level of its "Type".
    LevelMgr levels;
    ASSERT_EQ(levels.Load("Levels//Levels.xml"), 1) << ::testing::PrintToString(m_Log.Messages());
    Level* made = levels.GetLevelByIndex(LevelSetTypeId("Story"), 0);
    ASSERT_NE(made, nullptr) << ::testing::PrintToString(m_Log.Messages());
    ASSERT_EQ(*made->GetType(), LevelClassId("SampleLevel"));
    SampleLevel* level = static_cast<SampleLevel*>(made);
    EXPECT_EQ(level->GetMode(), kLevelModeTutorial);
    EXPECT_FALSE(level->IsUnlocked());

    m_World.OnLevelCreate(level);
    ASSERT_EQ(level->GetMapCells().size(), 1u);
    EXPECT_EQ(level->GetMapPath(0, 0), "TileMaps//Sample//Level0.tmx");
    KestTileMapHandle* handle = level->GetMapCells()[0].handle.Get();
    ASSERT_NE(handle->GetInfo(), nullptr) << ::testing::PrintToString(m_Log.Messages());
    EXPECT_EQ(handle->GetState(), kSceneNodePlaying);

    // Tile layers outside the reference groups lose their indices.
    KestTileMapInfo* info = handle->GetInfo();
    EXPECT_TRUE(info->FindLayer(TypeId(Fnv1aString("Background"), 0))->Tiles.empty());
    EXPECT_FALSE(info->FindLayer(TypeId(Fnv1aString("Ref_Terrain"), 0))->Tiles.empty());

    // Baked layers at their depths.
    KestStrongRef<RenderNode> baked;
    ASSERT_EQ(handle->GetLayerNode(TypeId(Fnv1aString("Baked_BG"), 0), baked), 1);
    ASSERT_TRUE(baked);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    baked->GetPosition(x, y, z);
    EXPECT_EQ(z, 79999.0f);
    ASSERT_NE(level->GetBakedForeground(), nullptr);
    level->GetBakedForeground()->GetPosition(x, y, z);
    EXPECT_EQ(z, 29999.0f);
    EXPECT_EQ(level->GetBakedForeground2(), nullptr);

    // Bounds, parallax and depth scale.
    float top, bottom, left, right;
    level->GetWorldBounds(&top, &bottom, &left, &right);
    EXPECT_EQ(top, 640.0f);
    EXPECT_EQ(bottom, 0.0f);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 640.0f);
    // The background file was read under the scene root ('main'); its parallax node needs a
    // renderer's primitives, which the test graphics lack, so the test attaches one.
    ASSERT_EQ(level->GetSceneRoot().GetChildCount(), 1);
    level->AttachParallax();
    ASSERT_NE(level->GetParallax(), nullptr);
    EXPECT_EQ(level->GetParallax()->GetScale()[0], 2.0f);
    float ratio = -1.0f;
    EXPECT_EQ(level->GetScaleForWorldPosY(10.0f, 20.0f, -10.0f, &ratio), 1.0f);
    EXPECT_EQ(ratio, 0.0f);

    // Entry starts the clock and stops resource loading until the exit.
    m_World.LevelResetCamera(level);
    m_World.LevelOnEnter(level);
    EXPECT_TRUE(IsLevelClockRunning());
    EXPECT_FALSE(GetEngine()->GetResourceTracker()->IsLoadingEnabled());
    m_World.LevelExit(level);
    EXPECT_TRUE(GetEngine()->GetResourceTracker()->IsLoadingEnabled());
    EXPECT_TRUE(level->GetMapCells().empty());
    EXPECT_EQ(level->GetParallax(), nullptr);
    EXPECT_TRUE(level->GetCameraVolumes().empty());
}

TEST_F(TileMapLevelTest, LoaderTurnsTheSampleMapIntoObjects)
{
    SampleLevel* level = MakeLevel("S0");
    ASSERT_NE(level, nullptr);
    level->OnLevelCreate(&m_World);
    const TypeId box = Id("CollisionBox");

    // The 3 x 2 block: one box of 3 x 2 tiles.
    const MadeObject* block = level->At(box, 80.0f, 640.0f - 128.0f + 32.0f);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->width, 96);
    EXPECT_EQ(block->height, 64);
    EXPECT_EQ(block->top, "False");
    EXPECT_EQ(block->definition, "Components/Common/Terrain/Definition.xml");
    // The row with a top-surface tile in its middle: three boxes.
    const float rowY = 640.0f - 224.0f + 16.0f;
    ASSERT_NE(level->At(box, 48.0f, rowY), nullptr);
    ASSERT_NE(level->At(box, 80.0f, rowY), nullptr);
    ASSERT_NE(level->At(box, 112.0f, rowY), nullptr);
    EXPECT_EQ(level->At(box, 80.0f, rowY)->top, "True");
    EXPECT_EQ(level->At(box, 48.0f, rowY)->width, 32);
    // Lower half only; the "NoCollision" tile gives nothing.
    const MadeObject* lower = level->At(box, 48.0f, 640.0f - 320.0f + 8.0f);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->height, 16);
    EXPECT_EQ(lower->width, 32);
    // Unequal stacked runs stay apart.
    const MadeObject* wide = level->At(box, 96.0f, 640.0f - 416.0f + 16.0f);
    const MadeObject* narrow = level->At(box, 64.0f, 640.0f - 448.0f + 16.0f);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(wide->width, 128);
    EXPECT_EQ(narrow->width, 64);
    EXPECT_EQ(wide->height, 32);

    // Free-form terrain: the polygon and the polyline.
    const MadeObject* polygon = level->At(box, 10.0f, 620.0f);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->mesh, "0.00,0.00 32.00,0.00 32.00,32.00");
    EXPECT_EQ(polygon->closed, "true");
    const MadeObject* polyline = level->At(box, 300.0f, 620.0f);
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->mesh, "0.00,0.00 16.50,8.00");
    EXPECT_EQ(polyline->closed, "false");
    EXPECT_EQ(level->OfType(box).size(), 9u);

    // Five continuous tiles: one object five tiles wide at the first, with the extra
    // properties of its tile.
    const std::vector<const MadeObject*> crates = level->OfType(Id("Crate"));
    const MadeObject* run = level->At(Id("Crate"), 144.0f, 112.0f);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->width, 160);
    EXPECT_EQ(run->colour, "Red");
    // Placed objects: centred, or aligned at their bottom centre.
    ASSERT_NE(level->At(Id("Crate"), 132.0f, 574.0f), nullptr);
    ASSERT_NE(level->At(Id("Crate"), 132.0f, 558.0f), nullptr);
    EXPECT_EQ(crates.size(), 4u);  // the run, the two doors, the lever

    // "ClassName4CC": the first four characters, the first in the lowest byte, zero padded.
    const TypeId padded(uint32_t('t') | (uint32_t('c') << 8) | (uint32_t('r') << 16), 0);
    ASSERT_EQ(level->OfType(padded).size(), 1u);
    const std::vector<const MadeObject*> spawns = level->OfType(TypeId('s', 'p', 'o', 'i'));
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0]->width, 64);
    EXPECT_EQ(spawns[0]->height, 96);

    // The quick-spawn tile and the camera volume.
    EXPECT_TRUE(level->HasQuickSpawn());
    EXPECT_EQ(level->GetQuickSpawnPosition().x, 48.0f);
    EXPECT_EQ(level->GetQuickSpawnPosition().y, 80.0f);
    ASSERT_EQ(level->GetCameraVolumes().size(), 1u);
    const CameraVolume* volume = level->GetCameraVolumes()[0];
    EXPECT_EQ(volume->m_Priority, 100);
    EXPECT_EQ(volume->m_DefaultZoom, 0.5f);
    EXPECT_EQ(volume->m_Max.y, 640.0f);
    EXPECT_EQ(volume->m_Min.y, 320.0f);

    // "ListensTo" names the door and an absent object: one link, one "ListenerAdded".
    const MadeObject* door = level->At(Id("Crate"), 132.0f, 574.0f);
    const MadeObject* lever = level->At(Id("Crate"), 216.0f, 524.0f);
    ASSERT_NE(lever, nullptr);
    EXPECT_EQ(lever->object->Count(TypeName("ListenerAdded").id), 1);
    EXPECT_EQ(door->object->GetTriggerListeners().Begin().Get(), lever->object);
}

TEST_F(TileMapLevelTest, MapsThatDoNotLoadLeaveTheLevelEmpty)
{
    SampleLevel* first = MakeLevel("S0");
    SampleLevel* corrupt = MakeLevel("S1");  // Level1.tmx: its terrain layer is corrupt
    SampleLevel* missing = MakeLevel("S2");  // Level2.tmx does not exist
    ASSERT_NE(first, nullptr);
    for (SampleLevel* level : {corrupt, missing})
    {
        ASSERT_NE(level, nullptr);
        level->OnLevelCreate(&m_World);
        EXPECT_TRUE(level->m_Made.empty());
        float top = 1.0f, bottom = 1.0f, left = 1.0f, right = 1.0f;
        level->GetWorldBounds(&top, &bottom, &left, &right);
        EXPECT_EQ(top, 0.0f);
        EXPECT_EQ(bottom, 0.0f);
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(right, 0.0f);
        level->AttachParallax();
        EXPECT_EQ(level->GetParallax()->GetScale()[0], 1.0f);
        const Vector3 before = GetLevelCameraState().position;
        level->UpdateCamera(&m_World);
        EXPECT_EQ(GetLevelCameraState().position.x, before.x);
        level->OnLevelExit(&m_World);
    }
    EXPECT_TRUE(m_Log.Contains("did not load"));
}
/// A file level on the map of linked level objects, its objects made by the World.
class ObjectsLevel : public TileMapFileLevel
{
public:
    void UseObjectsMap() { m_TileMapPathOverride = "TileMaps//Sample//Objects.tmx"; }
};

TEST_F(TileMapLevelTest, LevelObjectsComeFromTheMapByFourCCAndNameAndAreLinked)
{
    ASSERT_TRUE(RegisterGameTypes());
    ObjectsLevel level;
    ASSERT_EQ(level.Init(m_Set, "Levels//Sample//", "Objects", "", -1.0f, 0, false), 1);
    level.UseObjectsMap();
    level.OnLevelCreate(&m_World);
    GameObjectSystem& objects = m_World.GetGameObjectSystem();
    GameObject* gate = objects.FindNamedObject(TypeName("Gate"));
    GameObject* plate = objects.FindNamedObject(TypeName("Plate"));
    GameObject* spawner = objects.FindNamedObject(TypeName("Spawner"));
    ASSERT_NE(gate, nullptr) << ::testing::PrintToString(m_Log.Messages());
    ASSERT_NE(plate, nullptr);
    ASSERT_NE(spawner, nullptr);
    EXPECT_EQ(*gate->GetType(), *TriggerVolume::StaticType());
    EXPECT_EQ(*plate->GetType(), *Switch::StaticType());
    EXPECT_EQ(*spawner->GetType(), *SpawnPoint::StaticType());
    EXPECT_EQ(static_cast<SpawnPoint*>(spawner)->GetCharacterToCreateNameId().id, TypeName("Hunter").id);

    // The spawn point listens to both; the gate's trigger reaches it.
    EXPECT_TRUE(spawner->IsListenerAdded());
    EXPECT_EQ(gate->GetTriggerListeners().Begin().Get(), spawner);
    EXPECT_EQ(plate->GetTriggerListeners().Begin().Get(), spawner);
    gate->SetTriggered(1);
    EXPECT_EQ(spawner->IsTriggered(), 1);
    gate->SetTriggered(0);
    EXPECT_EQ(spawner->IsTriggered(), 0);
    level.OnLevelExit(&m_World);
    m_World.GetGameObjectSystem().Clear();
}
}  // namespace

namespace
{
/// Maps written by the test into the fixture's own folder.
class MapFaultTest : public KestEngineFixture<KestTileMapTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterEngineTypes();
        m_List.reset(new LevelList("Sample", "Sample"));
        m_Set = new LevelSet(m_List.get(), "Story", "Story");
    }
    void BeforeTearDown() override
    {
        delete m_Set;
        m_List.reset();
    }

    /// A reference terrain tile set of two 32-pixel tiles (its image has room for two).
    static KestTmxTileSet TerrainTiles()
    {
        KestTmxTileSet set;
        set.name = "Ref_Terrain";
        set.image = "none.png";
        return set;
    }

    std::unique_ptr<LevelList> m_List;
    LevelSet* m_Set = nullptr;
    TestWorld m_World;
};

/// The sample level's recorder on a map the test names.
class FaultLevel : public SampleLevel
{
public:
    void UseMap(const char* path) { m_TileMapPathOverride = path; }
};

TEST_F(MapFaultTest, TerrainCellsThatNameNoTileAreNotTerrain)
{
    // Beside tiles 1 and 2: the hexagonal rotation bit Tiled can save, and an id near the top.
    KestTmxMap map;
    map.width = map.height = 2;
    map.tileSets.push_back(TerrainTiles());
    KestTmxLayer terrain;
    terrain.name = "Ref_Terrain";
    terrain.width = terrain.height = 2;
    terrain.cells = {1, 0x10000001u, 0x1FFFFFF0u, 2};
    map.layers.push_back(terrain);
    Write("Maps/terrain.tmx", KestTmxWrite(map));

    FaultLevel level;
    ASSERT_EQ(level.Init(m_Set, "Levels//Sample//", "Terrain", "", -1.0f, 0, false), 1);
    level.UseMap("Maps//terrain.tmx");
    KestTestLog log;
    level.OnLevelCreate(&m_World);
    const TypeId box = TypeName("CollisionBox").id;
    EXPECT_EQ(level.OfType(box).size(), 2u) << ::testing::PrintToString(log.Messages());
    EXPECT_NE(level.At(box, 16.0f, 48.0f), nullptr);
    EXPECT_NE(level.At(box, 48.0f, 16.0f), nullptr);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.find("names no tile of its tile sets") != std::string::npos; }),
              1);
    level.OnLevelExit(&m_World);
}

TEST_F(MapFaultTest, MapsTooLargeInPixelsHaveNoObjectsAndFarCameraVolumesStayInRange)
{
    KestTmxMap huge;
    huge.width = 2000;
    huge.height = 1;
    huge.tileWidth = huge.tileHeight = 2000000;
    KestTmxTileSet tiles = TerrainTiles();
    tiles.tileWidth = tiles.tileHeight = 2000000;
    huge.tileSets.push_back(tiles);
    KestTmxLayer terrain;
    terrain.name = "Ref_Terrain";
    terrain.width = 2000;
    terrain.height = 1;
    terrain.cells.assign(2000, 1);
    huge.layers.push_back(terrain);
    Write("Maps/huge.tmx", KestTmxWrite(huge));

    // A small map whose camera volume lies at the far end of the coordinates.
    KestTmxMap far;
    far.width = far.height = 2;
    far.tileWidth = far.tileHeight = 2;
    far.tileSets.push_back(TerrainTiles());
    KestTmxLayer empty;
    empty.name = "Ref_Terrain";
    empty.width = empty.height = 2;
    empty.cells.assign(4, 0);
    far.layers.push_back(empty);
    far.objectGroups = " <objectgroup name=\"Ref_CameraVolumes\"><object type=\"CameraVolume\" x=\"2147483647\" "
                       "y=\"2147483647\" width=\"10\" height=\"10\"/></objectgroup>\n";
    Write("Maps/far.tmx", KestTmxWrite(far));

    KestTestLog log;
    FaultLevel level;
    ASSERT_EQ(level.Init(m_Set, "Levels//Sample//", "Huge", "", -1.0f, 0, false), 1);
    level.UseMap("Maps//huge.tmx");
    level.OnLevelCreate(&m_World);
    EXPECT_TRUE(level.m_Made.empty());
    EXPECT_TRUE(log.Contains("too large in pixels")) << ::testing::PrintToString(log.Messages());
    level.OnLevelExit(&m_World);

    FaultLevel farLevel;
    ASSERT_EQ(farLevel.Init(m_Set, "Levels//Sample//", "Far", "", -1.0f, 0, false), 1);
    farLevel.UseMap("Maps//far.tmx");
    farLevel.OnLevelCreate(&m_World);
    ASSERT_EQ(farLevel.GetCameraVolumes().size(), 1u) << ::testing::PrintToString(log.Messages());
    EXPECT_GT(farLevel.GetCameraVolumes()[0]->m_Max.x, 2.0e9f);
    farLevel.OnLevelExit(&m_World);
}
}  // namespace
