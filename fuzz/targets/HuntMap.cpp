// The hunt level's maps through the hunt's own level class: the input is a play mode (its
// first byte), then the TMX map, the ".tsx" file its tile sets may name as "ext.tsx", a
// shooting-target generator's definition ("Components/Fuzz/Generator.xml"), a gallery
// target's definition ("Components/Fuzz/Target.xml") and a spawn point's definition
// ("Components/Fuzz/SpawnPoint.xml"), separated by KEST_FUZZ_SEPARATOR. The sample game's data
// is there (its characters, tile sets and components). A hunt game's current mission has the
// play mode; a "DabbetHunterStory" level loads the map and makes its objects (spawn points,
// gallery targets and their generators among them), starts a hunt, plays the generators and
// is left again.
#include "KestFuzz.h"
#include "KestFuzzHuntGame.h"

#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstdio>
#include <memory>
#include <string>

namespace
{
/// The hunt level on the map the target writes.
class FuzzHuntLevel : public DabbetHunterStory
{
public:
    void UseMap(const char* path) { m_TileMapPathOverride = path; }
};

/// One mission in "Theme 0" whose hunt information has the play mode (and night lighting when
/// asked).
std::string MissionTable(int32_t playMode, bool night)
{
    const char* mode = GetPlayModeName(playMode);
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
                  "<AchievementGroup Name=\"AchievementGroup\" Guid=\"1\" GroupName=\"Theme 0\">"
                  "<Achievement Name=\"Achievement\" Guid=\"11\" MissionName=\"M1\">"
                  "<Condition Name=\"CharacterDeathCondition\" Guid=\"9\" CharacterName=\"DabbetBuck\" "
                  "CountStored=\"2\" Count=\"2\" />"
                  "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"%s\"%s "
                  "CharacterToUse=\"DabbetBuck\" /></Achievement></AchievementGroup>"
                  "</MissionManager></KestXMLDescriptiveNodeFile>",
                  mode ? mode : "", night ? " LightingMode=\"Night\"" : "");
    return text;
}

struct HuntWorld
{
    HuntWorld() : list("Fuzz", "Fuzz"), set(&list, "Story", "Story") {}
    LevelList list;
    LevelSet set;
    World world;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static const bool s_bReady = KestFuzzRegisterGameTypes() && KestFuzzCopyGameData();
    if (!s_bReady || size == 0)
        return 0;
    static HuntWorld* s_World = new HuntWorld();
    const int32_t playMode = int32_t(data[0] % 12);
    const bool night = (data[0] & 0x80) != 0;
    std::vector<std::string> parts = KestFuzzSplit(data + 1, size - 1, 5);
    parts.resize(5);
    // TinyXML stops at the first zero byte.
    for (std::string& part : parts)
        part.append(4, '\0');
    KestFuzzWriteFile("TileMaps/Theme0/Fuzz.tmx", parts[0]);
    KestFuzzWriteFile("TileMaps/Theme0/ext.tsx", parts[1]);
    KestFuzzWriteFile("Components/Fuzz/Generator.xml", parts[2]);
    KestFuzzWriteFile("Components/Fuzz/Target.xml", parts[3]);
    KestFuzzWriteFile("Components/Fuzz/SpawnPoint.xml", parts[4]);
    KestFuzzWriteFile("Missions/Missions.xml", MissionTable(playMode, night));

    std::unique_ptr<KestFuzzHuntGame> game(new KestFuzzHuntGame());
    game->LoadCharacterDefinitionList();
    MissionManager* missions = game->GetMissionManager();
    if (missions && game->LoadMissions())
        missions->SetCurrentGroup(missions->FindGroup("Theme 0"));

    FuzzHuntLevel level;
    if (level.Init(&s_World->set, "Levels//Fuzz//", "Fuzz", "", 60.0f, 0, false) != 1)
        return 0;
    level.UseMap("TileMaps//Theme0//Fuzz.tmx");
    World& world = s_World->world;
    level.OnLevelCreate(&world);
    level.ResetCamera(&world);
    level.OnLevelEnter(&world);
    level.StartTargetGenerator(true);
    level.StartTargetGenerator(true);
    level.OnLevelExit(&world);
    world.GetGameObjectSystem().Clear();
    return 0;
}
