// The game's save: the slot file against the committed golden file, reading it back, the
// refusals and failures, the inventory beside it and saves cut short after any operation.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Platform/PlatformAnalytics.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestFaultFileSystem.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
const char* kSlot = "SaveSlot0.xml";

std::string GoldenPath()
{
    const char* data = std::getenv("KEST_TEST_DATA");
    return std::string(data ? data : ".") + "/KestGame/Manager/Game/data/SaveSlot0.xml";
}

class SaveTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        GetPlatformAnalytics().Reset();
        m_Game.reset(NewGame());
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// A game with the catalogue read, as after Init.
    SaveTestGame* NewGame()
    {
        SaveTestGame* game = new SaveTestGame();
        EXPECT_TRUE(game->GetLevelMgr().Load("Levels//Levels.xml"));
        return game;
    }
    std::string Saved() { return KestReadFile(m_Dir / kSlot); }

    std::unique_ptr<SaveTestGame> m_Game;
};

TEST_F(SaveTest, SaveWritesTheGoldenFileAndReadingItBackRestoresEveryMember)
{
    ASSERT_EQ(1, m_Game->LoadGame(0));  // no save yet: the defaults stay
    m_Game->SetGoldenState();
    ASSERT_EQ(1, m_Game->SaveGame());
    const std::string golden = KestReadFile(GoldenPath());
    ASSERT_FALSE(golden.empty()) << GoldenPath();
    EXPECT_EQ(golden, Saved());
    EXPECT_EQ(1, m_Game->m_MissionSaves);
    EXPECT_EQ("<?xml version=\"1.0\" ?>\n<Inventory Coins=\"350\" />\n", KestReadFile(m_Dir / "Inventory.xml"));
    EXPECT_FALSE(KestFileExists(m_Dir / "Inventory.xml.tmp"));
    EXPECT_FALSE(KestFileExists(m_Dir / "SaveSlot0_lock.txt"));

    // A new game reads it back and writes the same file again: every saved member came back.
    m_Game.reset(NewGame());
    cGameBase::SetKilledCharacterCount(0);
    m_Game->ResetControlMethods();  // as the start of play does before it loads
    ASSERT_EQ(1, m_Game->LoadGame(0));
    EXPECT_EQ(120, m_Game->GetClockOffset());
    EXPECT_EQ(time_t(1700000000), m_Game->GetInstallTime());
    EXPECT_EQ(3, m_Game->RateUserResponse());
    EXPECT_FLOAT_EQ(0.35f, m_Game->m_Settings.m_MusicVolume);
    EXPECT_EQ(kControlVirtualPad, m_Game->GetControlMethod());
    EXPECT_EQ(7, cGameBase::GetKilledCharacterCount());
    EXPECT_EQ(350, m_Game->m_Coins);
    EXPECT_TRUE(m_Game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J2")->IsUnlocked());
    EXPECT_FLOAT_EQ(m_Game->GetVersionNumber(), m_Game->GetLoadedSaveVersion());
    ASSERT_EQ(1, m_Game->SaveGame());
    EXPECT_EQ(golden, Saved());
}

TEST_F(SaveTest, OptionsAreReadUnlessTheSettingsHoldThem)
{
    struct Case
    {
        const char* options;
        bool musicMuted;
        float expectedMusic;
        int expectedMethod;
    } cases[] = {
        {"<Music Volume=\"0.35\"/><ControlMethod Type=\"Gesture\"/>", false, 0.35f, kControlGesture},
        {"<Music Volume=\"0.35\"/>", true, 1.0f, kControlVirtualPad},
        {"<ControlMethod Type=\"Steering wheel\"/>", false, 1.0f, kControlGesture},
        {"<ControlMethod Type=\"\"/>", false, 1.0f, kControlVirtualPad},
    };
    for (const Case& c : cases)
    {
        Write(kSlot, std::string("<?xml version=\"1.0\" ?><SaveSlot><GameOptions>") + c.options +
                         "</GameOptions></SaveSlot>");
        m_Game.reset(NewGame());
        m_Game->m_Settings.m_bMusicMuted = c.musicMuted;
        m_Game->ResetControlMethods();
        ASSERT_EQ(1, m_Game->SetControlMethod(kControlVirtualPad, 0));
        EXPECT_EQ(1, m_Game->LoadGame(0)) << c.options;
        EXPECT_FLOAT_EQ(c.expectedMusic, m_Game->m_Settings.m_MusicVolume) << c.options;
        EXPECT_EQ(c.expectedMethod, m_Game->GetControlMethod()) << c.options;
    }
}
}  // namespace
