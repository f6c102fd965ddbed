// The game flow over the shared test catalogue: reading GameFlow.xml, the entry level,
// the redirect before a level starts and the choice of the next level after a win.

#include "KestGame/Manager/Game/GameFlow.h"

#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

namespace
{
const TypeId kStory = LevelSetTypeId("Story");
const TypeId kRunner = LevelSetTypeId("Runner");

const char kFlowXml[] = R"(<?xml version="1.0" ?>
<GameFlowEntries>
  <EntryLevel LevelListDirName="desert" LevelSetType="Story" LevelName="d1" />
  <FlowEntry LevelListDirName="Jungle" LevelSetType="Story" LevelName="J1">
    <OnPreLevelStart>
      <GoToCutscene Name="Intro" />
      <GoToLevel LevelListDirName="Jungle" LevelSetType="Runner" LevelName="JR1" />
      <GoToTutorial Name="HowToAim" />
    </OnPreLevelStart>
    <OnLevelExit>
      <GoToLevel LevelListDirName="Jungle" LevelSetType="Story" LevelName="J3" />
    </OnLevelExit>
    <OnLevelExit>
      <GoToLevel LevelListDirName="Desert" LevelSetType="Story" LevelName="D2" />
      <GoToCutscene Name="Outro" />
    </OnLevelExit>
    <UnLockList>
      <UnLockLevel LevelListDirName="Arctic" LevelSetType="Story" LevelName="A1" />
      <UnLockLevel LevelListDirName="Arctic" LevelSetType="Story" LevelName="Missing" />
    </UnLockList>
  </FlowEntry>
  <FlowEntry LevelListDirName="jungle" LevelSetType="Story" LevelName="j2">
    <OnPreLevelStart><GoToCutscene Name="OnlyACutscene" /></OnPreLevelStart>
    <OnLevelExit><GoToTutorial Name="OnlyATutorial" /></OnLevelExit>
    <UnLockList><UnLockLevel LevelListDirName="Desert" LevelSetType="Story" LevelName="D2" /></UnLockList>
  </FlowEntry>
</GameFlowEntries>
)";

class GameFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestLevelClass();
        ASSERT_TRUE(m_Files.Write("Levels/Levels.xml", TestCatalogueXml()));
        ASSERT_TRUE(m_Files.Write("Levels/GameFlow.xml", kFlowXml));
        ASSERT_EQ(m_Levels.Load("Levels//Levels.xml"), 1);
        ASSERT_TRUE(m_Flow.Load("Levels//GameFlow.xml", &m_Levels));
        m_Levels.SetGameFlow(&m_Flow);
    }

    Level* Story(const char* list, const char* name) { return m_Levels.FindLevel(list, kStory, name); }
    Level* JR1() { return m_Levels.FindLevel("Jungle", kRunner, "JR1"); }

    ScopedLevelFiles m_Files;
    KestTestLog m_Log;
    LevelMgr m_Levels;
    GameFlow m_Flow;
};

TEST_F(GameFlowTest, EntriesHoldTheirActionsGroupedByKind)
{
    ASSERT_EQ(m_Flow.GetEntries().size(), 2u);
    EXPECT_EQ(m_Flow.GetEntryLevel(), Story("Desert", "D1"));

    FlowEntry* entry = m_Flow.FindFlowEntry("JUNGLE", kStory, "j1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(m_Flow.FindFlowEntry("Jungle", kRunner, "J1"), nullptr);
    EXPECT_EQ(m_Flow.FindFlowEntry("Desert", kStory, "J1"), nullptr);

    // GoToLevel first, then cut scenes, then tutorials, whatever the file order.
    const std::vector<FlowAction*>& pre = entry->GetStateSet(FlowEntry::kOnPreLevelStart)->m_Actions;
    ASSERT_EQ(pre.size(), 3u);
    EXPECT_EQ(pre[0]->GetKind(), int(FlowAction::kGoToLevel));
    EXPECT_EQ(pre[1]->GetKind(), int(FlowAction::kGoToCutscene));
    EXPECT_EQ(pre[2]->GetKind(), int(FlowAction::kGoToTutorial));
    EXPECT_EQ(static_cast<GoToTutorialAction*>(pre[2])->m_Name, "HowToAim");

    // Two "OnLevelExit" elements append to one set; the last GoToLevel is the target.
    StateSet* exit = entry->GetStateSet(FlowEntry::kOnLevelExit);
    ASSERT_EQ(exit->m_Actions.size(), 3u);
    ASSERT_NE(exit->GetLastGoToLevel(), nullptr);
    EXPECT_EQ(exit->GetLastGoToLevel()->m_LevelName, "D2");
    EXPECT_EQ(entry->GetStateSet(2), nullptr);
    EXPECT_EQ(entry->m_Unlocks.size(), 2u);

    EXPECT_EQ(GetStateSetIndex("onlevelexit"), 1);
    m_Log.Clear();
    EXPECT_EQ(GetStateSetIndex("OnLevelEnter"), 3);
    EXPECT_TRUE(m_Log.Contains("StateSetTypeName OnLevelEnter Doesn't exist in m_kNameToStateSetTypeMap!"));
}

TEST_F(GameFlowTest, PreLevelRedirectNeedsTutorialsAGoToLevelAndALevelNotLoadedInTheWorld)
{
    m_Levels.SetCurrentLevel(Story("Jungle", "J1"));
    // Tutorials off, or the World restarting the level it has loaded: no redirect.
    EXPECT_EQ(m_Flow.ApplyPreLevelRedirect(&m_Levels, false, nullptr), nullptr);
    EXPECT_EQ(m_Flow.ApplyPreLevelRedirect(&m_Levels, true, Story("Jungle", "J1")), nullptr);
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Jungle", "J1"));
    EXPECT_FALSE(JR1()->IsUnlocked());

    EXPECT_EQ(m_Flow.ApplyPreLevelRedirect(&m_Levels, true, Story("Desert", "D1")), JR1());
    EXPECT_TRUE(JR1()->IsUnlocked());
    EXPECT_EQ(m_Levels.GetCurrentLevel(), JR1());
    EXPECT_EQ(m_Levels.GetCurrentSetType(), kRunner);

    // A set of cut scenes only, and a level without an entry, redirect nothing.
    m_Levels.SetCurrentLevel(Story("Jungle", "J2"));
    EXPECT_EQ(m_Flow.ApplyPreLevelRedirect(&m_Levels, true, nullptr), nullptr);
    m_Levels.SetCurrentLevel(Story("Desert", "D1"));
    EXPECT_EQ(m_Flow.ApplyPreLevelRedirect(&m_Levels, true, nullptr), nullptr);
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Desert", "D1"));
}

TEST_F(GameFlowTest, AfterAWinTheExitTargetPlaysWhenUnlockedAndTheEntryUnlocksRun)
{
    // J1's exit names D2, a locked level of another list: the game is complete.
    m_Levels.SetCurrentLevel(Story("Jungle", "J1"));
    EXPECT_EQ(m_Flow.ChooseLevelAfterWin(&m_Levels), nullptr);
    EXPECT_TRUE(Story("Arctic", "A1")->IsUnlocked());  // the entry's unlock list ran
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Jungle", "J1"));

    Story("Desert", "D2")->SetUnlocked(true);
    EXPECT_EQ(m_Flow.ChooseLevelAfterWin(&m_Levels), Story("Desert", "D2"));
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Desert", "D2"));
    EXPECT_EQ(m_Levels.GetCurrentListIndex(), 1);
}

TEST_F(GameFlowTest, AfterAWinWithoutAnExitTargetPlayGoesOnByRunningIndex)
{
    // J2's entry has only a tutorial on exit: its unlocks run, and the next level by index
    // (J3, same list) plays although it is locked.
    m_Levels.SetCurrentLevel(Story("Jungle", "J2"));
    EXPECT_EQ(m_Flow.ChooseLevelAfterWin(&m_Levels), Story("Jungle", "J3"));
    EXPECT_TRUE(Story("Desert", "D2")->IsUnlocked());
    EXPECT_FALSE(Story("Jungle", "J3")->IsUnlocked());

    // J3 has no entry: the next level by running index (D1, another list) is unlocked and plays.
    EXPECT_FALSE(Story("Desert", "D1")->IsUnlocked());
    EXPECT_EQ(m_Flow.ChooseLevelAfterWin(&m_Levels), Story("Desert", "D1"));
    EXPECT_TRUE(Story("Desert", "D1")->IsUnlocked());

    // The last level of the last list: the game is complete.
    m_Levels.SetCurrentLevel(Story("Arctic", "A1"));
    EXPECT_EQ(m_Flow.ChooseLevelAfterWin(&m_Levels), nullptr);
}

TEST_F(GameFlowTest, AnUnknownEntryLevelFallsBackToTheFirstLevelOfTheFirstList)
{
    ASSERT_TRUE(m_Files.Write("Levels/Other.xml", "<GameFlowEntries><EntryLevel LevelListDirName=\"Desert\" "
                                                 "LevelSetType=\"Story\" LevelName=\"D9\" /><FlowEntry "
                                                 "LevelListDirName=\"Desert\" LevelSetType=\"Story\" "
                                                 "LevelName=\"D1\" /></GameFlowEntries>"));
    GameFlow other;
    m_Log.Clear();
    EXPECT_TRUE(other.Load("Levels//Other.xml", &m_Levels));
    EXPECT_TRUE(m_Log.Contains("Could not find Entry Level in level manager!"));
    EXPECT_EQ(other.GetEntryLevel(), nullptr);
    m_Levels.SetGameFlow(&other);
    m_Levels.UnlockEntryLevel();
    Level* first = m_Levels.GetLevelLists()[0]->GetFirstLevel();
    EXPECT_TRUE(first->IsUnlocked());
    EXPECT_FALSE(Story("Desert", "D1")->IsUnlocked());

    // With the flow's entry level, that one is unlocked.
    m_Levels.SetGameFlow(&m_Flow);
    m_Levels.SetAllLevelsUnlocked(false);
    EXPECT_TRUE(Story("Desert", "D1")->IsUnlocked());
    EXPECT_FALSE(first->IsUnlocked());
}

TEST(GameFlowLoad, BrokenFlowFilesAnswerFalseAndKeepWhatWasRead)
{
    struct Case
    {
        const char* xml;
        const char* message;
    };
    const Case cases[] = {
        {"<Flow />", "Could not find 'GameFlowEntries' node in XML!"},
        {"<GameFlowEntries><EntryLevel /></GameFlowEntries>", "Could not find FlowEntry node in XML!"},
        {"<GameFlowEntries><FlowEntry", "Failed to parse"},
    };
    LevelMgr levels;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        ScopedLevelFiles files;
        ASSERT_TRUE(files.Write("GameFlow.xml", c.xml));
        KestTestLog log;
        GameFlow flow;
        EXPECT_FALSE(flow.Load("GameFlow.xml", &levels));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(flow.GetEntries().empty());
    }
    ScopedLevelFiles files;
    KestTestLog log;
    GameFlow flow;
    EXPECT_FALSE(flow.Load("Levels//GameFlow.xml", &levels));
    // A missing flow file is named once in the run, and nothing else is said.
    for (const std::string& message : log.Messages())
        EXPECT_NE(std::string::npos, message.find("Missing game data file")) << message;
}

} // namespace
