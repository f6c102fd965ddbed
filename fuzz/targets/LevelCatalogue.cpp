// The level catalogue, the game flow and a level's definition: the input is
// "Levels//Levels.xml", "Levels//GameFlow.xml" and "Levels/Fuzz/Definition.xml", separated by
// KEST_FUZZ_SEPARATOR. The catalogue makes its levels (a "FuzzTileMapLevel" at "Levels//Fuzz//"
// reads the definition as a tile-map level does), the flow is read against it, every level is
// walked in running order, and the catalogue's save element must read back into a second
// catalogue of the same file.
#include "KestFuzz.h"

#include "KestGame/Manager/Game/GameFlow.h"
#include "KestGame/Objects/Level/TileMapLevel.h"
#include "Support/KestLevelTestSupport.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

namespace
{
/// A tile-map level under its own catalogue name: it reads both parameter elements of its
/// definition when the catalogue makes it.
class FuzzTileMapLevel : public TileMapLevel
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("FuzzTileMapLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    RegisterTestLevelClass();
    static bool s_bTileMapLevel = RegisterLevelClass<FuzzTileMapLevel>("FuzzTileMapLevel");
    (void)s_bTileMapLevel;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 3);
    parts.resize(3);
    KestFuzzWriteFile("Levels/Levels.xml", parts[0]);
    KestFuzzWriteFile("Levels/GameFlow.xml", parts[1]);
    KestFuzzWriteFile("Levels/Fuzz/Definition.xml", parts[2]);

    LevelMgr levels;
    if (levels.Load("Levels//Levels.xml") != 1)
        return 0;
    GameFlow flow;
    flow.Load("Levels//GameFlow.xml", &levels);
    levels.SetGameFlow(&flow);
    flow.FindCurrentFlowEntry(&levels);
    for (const TypeId& type : {LevelSetTypeId("Story"), LevelSetTypeId("Runner"), LevelSetTypeId("Bonus")})
    {
        for (int i = 0; i < levels.CountLevels(type); ++i)
        {
            Level* level = levels.GetLevelByIndex(type, i);
            if (level)
                levels.SetCurrentLevel(level);
        }
    }
    levels.AddPlayTime(61.0f);

    TiXmlDocument document;
    document.InsertEndChild(TiXmlElement("SaveSlot"));
    if (!levels.WriteSave(document.RootElement()))
        return 0;
    LevelMgr next;
    if (next.Load("Levels//Levels.xml") != 1 || next.ReadSave(document.RootElement()) != 1)
    {
        std::fprintf(stderr, "level catalogue: its own save element does not read back\n");
        std::abort();
    }
    levels.SetGameFlow(nullptr);
    return 0;
}
