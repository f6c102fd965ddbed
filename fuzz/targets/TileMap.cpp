// TMX maps with an external tile set: the input is the map and, after KEST_FUZZ_SEPARATOR,
// the ".tsx" file its tile sets may name as "ext.tsx". Loaded as the game loads a map (the
// tile-map resource parses it, decodes the tile-set images and builds the layer meshes),
// on a graphics system that never touches GL.
#include "KestFuzz.h"

#include "KestEngine/SharedEngine/Graphics/OpenGL/OpenGLTileMap.h"
#include "Support/KestTileMapTestSupport.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bImage = KestFuzzWriteFile("Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 2, {}));
    (void)s_bImage;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 2);
    parts.resize(2);
    // TinyXML 2.6.2 steps past the end of a text whose last byte is a UTF-8 lead byte; the
    // zero bytes keep this target off that known path (TinyXML stops at the first zero).
    for (std::string& part : parts)
        part.append(4, '\0');
    KestFuzzWriteFile("Maps/map.tmx", parts[0]);
    KestFuzzWriteFile("Maps/ext.tsx", parts[1]);
    std::unique_ptr<OpenGLTileMapResource> map(new OpenGLTileMapResource());
    map->Load("fuzz", "Maps//map.tmx", 0);
    return 0;
}
