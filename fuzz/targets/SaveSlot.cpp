// The game's save slot: the input is "SaveSlot0.xml" as a game finds it in its documents
// folder. A game with its level and character catalogues loads it, saves, and a second game
// must load what the first one saved.
#include "KestFuzz.h"

#include "KestGame/Manager/Game/SaveTestGame.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "save slot: %s\n", what);
        std::abort();
    }
}

// The caller owns the returned game. Both catalogues are fixed text from WriteCatalogues, so a
// failure to load them cannot be blamed on the input and aborts.
SaveTestGame* NewGame()
{
    SaveTestGame* game = new SaveTestGame();
    Check(game->GetLevelMgr().Load("Levels//Levels.xml") == 1, "the level catalogue does not load");
    Check(game->GetCharacterResourceManager().LoadDefinitionList(), "the character catalogue does not load");
    return game;
}

// The && chain stops at the first failed write and carries the failure to the caller.
bool WriteCatalogues()
{
    RegisterTestLevelClass();
    bool written = KestFuzzWriteFile("Levels/Levels.xml", SaveTestCatalogueXml()) &&
                   KestFuzzWriteFile("Character/CharacterDefinitions.xml",
                                     "<CharacterDefinitions>"
                                     "<Definition Name=\"Hero\" DirPath=\"Character/Hero/\">"
                                     "<UnlockRequirement CoinsRequired=\"900\"/></Definition>"
                                     "</CharacterDefinitions>");
    written = written && KestFuzzWriteFile("Character/Hero/Definition.xml", "<Definition><Params/></Definition>");
    return written && KestFuzzWriteFile("Character/Hero/Behaviours.xml", "<Behaviours/>");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    // Runs once per process; later inputs replace only the save slot's files.
    static bool s_bCatalogues = WriteCatalogues();
    Check(s_bCatalogues, "the catalogues could not be written");
    // A lock or backup left by an earlier input could change what LoadGame reads, so each run
    // starts with the save file alone.
    KestFuzzRemoveFile("SaveSlot0_lock.txt");
    KestFuzzRemoveFile("SaveSlot0.bk0");
    KestFuzzRemoveFile("SaveSlot0.bk1");
    KestFuzzWriteFile("SaveSlot0.xml", data, size);

    std::unique_ptr<SaveTestGame> game(NewGame());
    game->GetPlayTimeLabelTable() = {{-1, "Under a minute"}, {1, "A minute"}, {60, "An hour"}};
    // Refusing a malformed save is a valid outcome; only a save that loads must survive the round
    // trip.
    if (game->LoadGame(0) != 1)
        return 0;
    game->GetLevelMgr().AddPlayTime(1.5f);
    game->ReportPlayTime();
    Check(game->SaveGame() == 1, "a loaded save could not be saved again");

    // NewGame runs before reset deletes the old game, so both exist for a moment. The new one has
    // loaded only its catalogues, so its progress must come from the saved file.
    game.reset(NewGame());
    Check(game->LoadGame(0) == 1, "the game's own save does not load");
    return 0;
}
