// The hunt game's whole save as the documents folder holds it: "SaveSlot0.xml" (the
// framework's elements and the hunt's "ThemeSelect"), the player's mission progress
// "Missions.xml", the saved contracts "ActiveMissions.xml" and the inventory "Inventory.xml",
// separated by KEST_FUZZ_SEPARATOR. The sample game's tables are there (level catalogue, game
// flow, characters, mission table, default inventory). A hunt game starts as the game does
// (catalogues, inventories, missions, then the save), saves, and a second hunt game must load
// what the first one saved.
#include "KestFuzz.h"
#include "KestFuzzHuntGame.h"

#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "hunt save: %s\n", what);
        std::abort();
    }
}

/// A hunt game through the start of play's loading steps; the save's answer in loaded.
KestFuzzHuntGame* StartGame(int* loaded)
{
    InitThemeSelectProgressTable();
    KestFuzzHuntGame* game = new KestFuzzHuntGame();
    game->LoadLevelLists("Levels//Levels.xml");
    game->LoadCharacterDefinitionList();
    game->LoadInventories(0);
    game->LoadGameFlow("Levels//GameFlow.xml");
    game->UnlockStartLevels(true);
    game->LoadMissions();
    *loaded = game->LoadGame(0);
    game->ApplyCharacterUnlocks();
    game->OnGameLoaded();
    return game;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static const bool s_bReady = KestFuzzRegisterGameTypes() && KestFuzzCopyGameData();
    Check(s_bReady, "the types or the game data are missing");
    std::vector<std::string> parts = KestFuzzSplit(data, size, 4);
    parts.resize(4);
    for (const char* name : {"SaveSlot0_lock.txt", "SaveSlot0.bk0", "SaveSlot0.bk1"})
        KestFuzzRemoveFile(name);
    KestFuzzWriteFile("SaveSlot0.xml", parts[0]);
    KestFuzzWriteFile("Missions.xml", parts[1]);
    KestFuzzWriteFile("ActiveMissions.xml", parts[2]);
    KestFuzzWriteFile("Inventory.xml", parts[3]);

    int loaded = 0;
    std::unique_ptr<KestFuzzHuntGame> game(StartGame(&loaded));
    if (loaded != 1)
        return 0;
    game->GetLevelMgr().AddPlayTime(1.5f);
    Check(game->SaveGame() == 1, "a loaded save could not be saved again");

    game.reset();
    game.reset(StartGame(&loaded));
    Check(loaded == 1, "the game's own save does not load");
    Check(game->GetMissionManager() && game->GetMissionManager()->IsLoaded(),
          "the mission table no longer loads beside the saved progress");
    return 0;
}
