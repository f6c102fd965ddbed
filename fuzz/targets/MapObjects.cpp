// TMX maps through the level's map object loader: the input is the map and, after
// KEST_FUZZ_SEPARATOR, the ".tsx" file its tile sets may name as "ext.tsx". A tile-map level
// loads it as its map, and the loader makes the World's objects from it (terrain boxes, tile
// objects, placed objects and their links, camera volumes, free-form terrain); the level is
// then left and the objects freed.
#include "KestFuzz.h"

#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Level/TileMapLevel.h"
#include "Support/KestTileMapTestSupport.h"

namespace
{
/// A file level on the map the target writes.
class FuzzMapLevel : public TileMapFileLevel
{
public:
    void UseMap(const char* path) { m_TileMapPathOverride = path; }
};

struct MapWorld
{
    MapWorld() : list("Fuzz", "Fuzz"), set(&list, "Story", "Story")
    {
        RegisterGameTypes();
        KestFuzzWriteFile("Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 2, {}));
    }
    LevelList list;
    LevelSet set;
    World world;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static MapWorld* s_World = new MapWorld();
    std::vector<std::string> parts = KestFuzzSplit(data, size, 2);
    parts.resize(2);
    // As for the tile-map target: TinyXML stops at the first zero byte.
    for (std::string& part : parts)
        part.append(4, '\0');
    KestFuzzWriteFile("Maps/map.tmx", parts[0]);
    KestFuzzWriteFile("Maps/ext.tsx", parts[1]);

    FuzzMapLevel level;
    if (level.Init(&s_World->set, "Levels//Fuzz//", "Fuzz", "", -1.0f, 0, false) != 1)
        return 0;
    level.UseMap("Maps//map.tmx");
    level.OnLevelCreate(&s_World->world);
    level.OnLevelExit(&s_World->world);
    s_World->world.GetGameObjectSystem().Clear();
    return 0;
}
