// The level catalogue and the game flow: the input is "Levels//Levels.xml" and, after
// KEST_FUZZ_SEPARATOR, "Levels//GameFlow.xml". The catalogue makes its levels, the flow is
// read against it, every level is walked in running order, and the catalogue's save element
// must read back into a second catalogue of the same file.
#include "KestFuzz.h"

#include "KestGame/Manager/Game/GameFlow.h"
#include "Support/KestLevelTestSupport.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    RegisterTestLevelClass();
    std::vector<std::string> parts = KestFuzzSplit(data, size, 2);
    parts.resize(2);
    KestFuzzWriteFile("Levels/Levels.xml", parts[0]);
    KestFuzzWriteFile("Levels/GameFlow.xml", parts[1]);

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
