// A game started on a data folder without its tables: each table the start-up reads is
// named once in the log, and the inventory save without the game's default inventory
// reports its failure. (The report is once per program run, so this file has one test.)

#include "KestGame/Manager/LevelSet/GameTableXml.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class BareGame : public cGame
{
public:
    BareGame() { SetGameSettings(&m_Settings); }
    ~BareGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }

    GameSettings m_Settings;
};

class GameTableXmlTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        RegisterTestLevelClass();
    }
    int CountLines(const std::string& text)
    {
        int count = 0;
        for (const KestTestLog::Entry& entry : m_Log.m_Entries)
            count += entry.line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    KestTestLog m_Log;
};
} // namespace

TEST_F(GameTableXmlTest, AStartWithoutItsTablesNamesEachMissingFileOnce)
{
    // The catalogue is there, with one level whose own definition is not.
    Write("Levels/Levels.xml",
          "<Levels><LevelList DirectoryName=\"Theme0\" DisplayName=\"Theme 0\">"
          "<LevelSet Type=\"Story\" DisplayName=\"Story\">"
          "<Level Type=\"TestLevel\" LevelName=\"L1\" Path=\"Levels/Theme0/L1/\"/>"
          "</LevelSet></LevelList></Levels>");
    BareGame game;
    ASSERT_EQ(1, game.Init(1));
    LoadingScreen* screen = game.FindLoadingScreenState();
    ASSERT_NE(nullptr, screen);
    game.StartPlay(screen);
    game.StartPlay(screen);  // a second start reads no table again and names nothing again

    const char* const missing[] = {
        "Levels/Theme0/L1/Definition.xml", "Character//CharacterDefinitions.xml", "Weapons//Weapons.xml",
        "Weapons//WeaponManagers.xml",     "Levels//GameFlow.xml",                "audio//music//Music.xml",
        "Inventory/Inventory.xml",
    };
    for (const char* name : missing)
        EXPECT_EQ(1, CountLines(std::string("ERROR: Missing game data file ") + name)) << name;
    EXPECT_EQ(0, CountLines("Missing game data file Levels//Levels.xml"));
    // The game's five system lists, whatever their files are called.
    EXPECT_EQ(int(sizeof(missing) / sizeof(missing[0])) + 5, CountLines("Missing game data file "));

    // Without the default inventory there is none to save: the save says so.
    EXPECT_EQ(0, game.SaveInventory());
    EXPECT_GE(CountLines("No inventory to save to Inventory.xml"), 1);
    game.Shutdown();
}
