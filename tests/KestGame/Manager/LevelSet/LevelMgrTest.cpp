// The level catalogue: reading Levels.xml (merged sets, prototypes, defaults, errors),
// choosing the current level, the running index across lists, unlocking, play time and
// its analytics events, and the "Levels" save element read back.

#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestEngine.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstring>

namespace
{
// Lists, lookups and progress records are all keyed by these ids, not by the text. The save
// element stores them too, as the signed 32-bit form of `code`, so the text here has to match the
// Type text of the catalogue.
const TypeId kStory = LevelSetTypeId("Story");
const TypeId kRunner = LevelSetTypeId("Runner");

// Google Test builds a new fixture for each TEST_F, so each test starts with a freshly read
// catalogue, an empty event list and locked levels. No test may count on progress made in another.
class LevelMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before Load: levels are created from the class name in the XML, and a class
        // that is not registered ends the reading of its set, as the Arctic list shows.
        RegisterTestLevelClass();
        ASSERT_TRUE(m_Files.Write("Levels/Levels.xml", TestCatalogueXml()));
        ASSERT_EQ(m_Levels.Load("Levels//Levels.xml"), 1);
        // The sink records each event as one string, "name|key=value", which is the form the play
        // time tests compare with.
        m_Levels.SetAnalyticsSink(&m_Analytics);
    }

    // Answers null when the list, the set type or the name does not match. The set type is part of
    // the key, so J1 is found under Story but not under Runner.
    Level* Find(const char* list, const TypeId& type, const char* name) { return m_Levels.FindLevel(list, type, name); }
    Level* Story(const char* list, const char* name) { return Find(list, kStory, name); }

    /// Names of the levels of a set type in running order.
    std::vector<std::string> RunningOrder(LevelMgr& levels, const TypeId& type)
    {
        std::vector<std::string> names;
        // The running index counts through the lists without a break. With the test catalogue
        // Story runs from 0 (J1) to 5 (A1), and D1 follows J3 at index 3.
        for (int i = 0; i < levels.CountLevels(type); ++i)
            names.push_back(levels.GetLevelByIndex(type, i)->GetLevelName());
        return names;
    }

    /// Writes the save element under a root and answers the printed document.
    std::string WriteSave(LevelMgr& levels, TiXmlDocument* document)
    {
        // TinyXML inserts a copy of the temporary element, so the root is fetched again from the
        // document. Pass an empty document each time: with a second root, RootElement would still
        // answer the first.
        document->InsertEndChild(TiXmlElement("SaveSlot"));
        // EXPECT rather than ASSERT, because the fatal macros return without a value and this
        // function returns a string. The call does more than write: it also sends the play time
        // range events when a label table is set.
        EXPECT_TRUE(levels.WriteSave(document->RootElement()));
        // The default printer puts line breaks and indentation between elements, so tests should
        // search for text within a single tag and not for a run of several tags.
        TiXmlPrinter printer;
        document->Accept(&printer);
        return printer.CStr();
    }

    // Members are built in this order and destroyed in reverse, so the files and the log are there
    // before the manager and outlast it.
    ScopedLevelFiles m_Files;
    KestTestLog m_Log;
    LevelMgr m_Levels;
    RecordingLevelAnalytics m_Analytics;
};

TEST_F(LevelMgrTest, CatalogueMergesSetsOfOneTypeAndLeavesPrototypesOut)
{
    const std::vector<LevelList*>& lists = m_Levels.GetLevelLists();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_STREQ(lists[0]->GetDirectoryName(), "Jungle");
    EXPECT_STREQ(lists[1]->GetDirectoryName(), "Desert");
    EXPECT_STREQ(lists[2]->GetDirectoryName(), "Arctic");
    EXPECT_EQ(m_Levels.FindLevelList("Proto"), nullptr);

    // The second Story element adds J3 after J1 and J2; its display name is ignored.
    LevelSet* jungleStory = lists[0]->FindLevelSet(kStory);
    // Fatal, since the next lines dereference the pointer; a plain EXPECT would go on into a null
    // access.
    ASSERT_NE(jungleStory, nullptr);
    EXPECT_STREQ(jungleStory->GetDisplayName(), "Story Mode");
    EXPECT_STREQ(jungleStory->GetDirName(), "JungleStory");
    EXPECT_EQ(jungleStory->GetLevelList(), lists[0]);
    EXPECT_EQ(lists[0]->GetSets().size(), 2u);  // Story and Runner; the prototype Bonus set is absent
    EXPECT_EQ(lists[0]->FindLevelSet(LevelSetTypeId("Bonus")), nullptr);

    // Running order: the lists in file order; prototypes and the levels after an
    // unregistered class are in no index.
    EXPECT_EQ(RunningOrder(m_Levels, kStory), (std::vector<std::string>{"J1", "J2", "J3", "D1", "D2", "A1"}));
    EXPECT_EQ(RunningOrder(m_Levels, kRunner), (std::vector<std::string>{"JR1"}));
    EXPECT_EQ(Story("Jungle", "JP"), nullptr);
    EXPECT_EQ(Story("Arctic", "A2"), nullptr);
    EXPECT_TRUE(m_Log.Contains("NoSuchLevelClass"));

    // One progress record per set type met, named by its Type text.
    ASSERT_EQ(m_Levels.GetProgress().size(), 2u);
    ASSERT_NE(m_Levels.FindProgress(kRunner), nullptr);
    EXPECT_EQ(m_Levels.FindProgress(kRunner)->typeName, "Runner");
    EXPECT_EQ(m_Levels.FindProgress(LevelSetTypeId("Bonus")), nullptr);

    // The list's own fields: the first requirement of a type stays, the coins of the last count.
    LevelList* jungle = lists[0];
    EXPECT_STREQ(jungle->GetDisplayName(), "Jungle Theme");
    EXPECT_STREQ(jungle->GetLoadingScreenName(), "JungleLoading");
    EXPECT_STREQ(jungle->GetIconSceneGraphPath(), "UI//JungleIcon.xml");
    // A list can have no loading screen name, and the answer is then null and not an empty string.
    // Callers have to test for it before using the text.
    EXPECT_EQ(lists[1]->GetLoadingScreenName(), nullptr);
    ASSERT_EQ(jungle->GetUnlockRequirements().size(), 1u);
    EXPECT_EQ(jungle->GetUnlockRequirements().begin()->second.medalValue, 3);
    EXPECT_EQ(jungle->GetCoinsRequired(), 250);
    // The catalogue has a leaderboard entry of its own, separate from the one each level carries;
    // J1's is checked in the attribute test.
    EXPECT_EQ(m_Levels.GetLeaderboardInfo().name, "AllLevels");
    EXPECT_EQ(m_Levels.GetLeaderboardInfo().scoreloopGameMode, 2);
}

TEST_F(LevelMgrTest, LevelAttributesAndTheirDefaults)
{
    // The cast is unchecked and relies on the catalogue creating this level as a TestLevel. A null
    // result stays null through static_cast, so testing it afterwards is enough.
    TestLevel* j1 = static_cast<TestLevel*>(Story("jungle", "j1"));  // names compare without case
    TestLevel* j2 = static_cast<TestLevel*>(Story("Jungle", "J2"));
    ASSERT_NE(j1, nullptr);
    ASSERT_NE(j2, nullptr);
    EXPECT_EQ(*j1->GetType(), LevelClassId("TestLevel"));
    EXPECT_STREQ(j1->GetPath(), "Levels//J1");
    EXPECT_STREQ(j1->GetMusicTrackName(), "Jungle");
    EXPECT_FLOAT_EQ(j1->GetDuration(), 90.5f);
    EXPECT_EQ(j1->GetEntryFee(), 5);
    // TestLevel keeps the flag it was created with, while IsUnlocked answers from the level's
    // progress record. Checking both shows that the flag arrived and still did not unlock the
    // level.
    EXPECT_TRUE(j1->m_bUnlockedArgument);
    EXPECT_FALSE(j1->IsUnlocked());  // the record does not take the catalogue's flag
    EXPECT_EQ(j1->GetLeaderboardInfo().name, "J1Board");
    EXPECT_EQ(j1->GetLeaderboardInfo().scoreloopGameMode, 4);

    // J2 shows the defaults. Duration and game mode fall back to -1, so 0 remains usable as a real
    // value, while the entry fee falls back to 0.
    EXPECT_FLOAT_EQ(j2->GetDuration(), -1.0f);
    EXPECT_EQ(j2->GetEntryFee(), 0);
    EXPECT_FALSE(j2->m_bUnlockedArgument);
    EXPECT_EQ(j2->GetLeaderboardInfo().scoreloopGameMode, -1);
}

TEST(LevelMgrLoad, BrokenCataloguesAnswerZeroWithTheirMessage)
{
    // This test does not use the fixture, because each case needs its own catalogue, so it has to
    // register the level class itself.
    RegisterTestLevelClass();
    struct Case
    {
        const char* xml;
        const char* message;
        size_t listsKept;
    };
    // The first two messages differ only in the quotes around LevelList, so the texts must match
    // exactly. In the third case list A is complete and list B has no set, yet both stay in the
    // manager: an answer of 0 from Load does not mean that the catalogue is empty.
    const Case cases[] = {
        {"<Catalogue />", "Could not find 'LevelList' node in XML!", 0},
        {"<Levels><LeaderboardInfo /></Levels>", "Could not find LevelList node in XML!", 0},
        {"<Levels><LeaderboardInfo /><LevelList DirectoryName=\"A\"><LevelSet Type=\"Story\"><Level Type=\"TestLevel\" "
         "LevelName=\"L\" /></LevelSet></LevelList><LevelList DirectoryName=\"B\" /></Levels>",
         "Could not find LevelSet node in XML!", 2},
        {"<Levels><LevelList", "Failed to parse", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        // Files, log and manager are new for each case, so a message or a list left by one case
        // cannot satisfy the next.
        ScopedLevelFiles files;
        ASSERT_TRUE(files.Write("Levels.xml", c.xml));
        KestTestLog log;
        LevelMgr levels;
        EXPECT_EQ(levels.Load("Levels.xml"), 0);
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_EQ(levels.GetLevelLists().size(), c.listsKept);
    }

    // A missing file answers 0 and is named in one line, once however often it is asked for.
    ScopedLevelFiles files;
    KestTestLog log;
    LevelMgr levels;
    EXPECT_EQ(levels.Load("Levels//NoSuchLevels.xml"), 0);
    EXPECT_EQ(levels.Load("Levels//NoSuchLevels.xml"), 0);
    // Two failed loads, one entry: the second attempt adds no line. The check is fatal because the
    // first entry is read next.
    ASSERT_EQ(log.m_Entries.size(), 1u);
    EXPECT_EQ(log.m_Entries[0].line, "ERROR: Missing game data file Levels//NoSuchLevels.xml\n");
}

TEST_F(LevelMgrTest, CurrentLevelFollowsSetTypeAndListAndOutOfRangeIndicesSelectTheFirst)
{
    m_Levels.SetCurrentLevel(Story("Desert", "D2"));
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Desert", "D2"));
    EXPECT_EQ(m_Levels.GetCurrentSetType(), kStory);
    // Three different numbers describe D2. Its running index is 4 (J1, J2 and J3 are 0 to 2, D1 is
    // 3), its list index is 1 for Desert, and its place within its own set is 1.
    EXPECT_EQ(m_Levels.GetCurrentRunningIndex(), 4);
    EXPECT_EQ(m_Levels.GetCurrentListIndex(), 1);
    EXPECT_EQ(m_Levels.GetCurrentLevelIndex(), 1);
    // Starting with an empty string keeps the comparison below well defined even if the call
    // copies nothing.
    char name[256] = "";
    m_Levels.GetCurrentLevelName(name);
    EXPECT_STREQ(name, "D2");
    EXPECT_EQ(m_Levels.IsCurrentLevelInRunnerSet(), 0);

    // Another set type and another list.
    m_Levels.SetCurrentLevel(Find("Jungle", kRunner, "JR1"));
    EXPECT_EQ(m_Levels.GetCurrentSetType(), kRunner);
    // Running indices are counted separately for each set type, so JR1 is 0 again although it
    // stands in the same list as three Story levels.
    EXPECT_EQ(m_Levels.GetCurrentRunningIndex(), 0);
    EXPECT_EQ(m_Levels.GetCurrentListIndex(), 0);
    EXPECT_EQ(m_Levels.IsCurrentLevelInRunnerSet(), 1);

    // Makes Story the current set type again, which SetCurrentLevelIndex needs because it is given
    // only an index. It also moves the list index to 2, so the return to list 0 in the first pass
    // is a visible change.
    m_Levels.SetCurrentLevel(Story("Arctic", "A1"));
    EXPECT_EQ(m_Levels.GetCurrentListIndex(), 2);
    // Story has six levels, 0 to 5, so 6 is the first index past the end. Out of range values are
    // not clamped to the nearest end: 100 selects J1, not A1.
    for (int index : {-1, 6, 100})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(m_Levels.SetCurrentLevelIndex(index), Story("Jungle", "J1"));
        EXPECT_EQ(m_Levels.GetCurrentRunningIndex(), 0);
        EXPECT_EQ(m_Levels.GetCurrentListIndex(), 0);
    }
    EXPECT_EQ(m_Levels.SetCurrentLevelIndex(3), Story("Desert", "D1"));
    EXPECT_EQ(m_Levels.GetCurrentListIndex(), 1);

    // A level in no list: the running index becomes 0 after the message.
    LevelList stray("Stray", "Stray");
    bool created = false;
    // The set hangs on a list that was never added to the manager, so the level has a valid set
    // type but no running index.
    LevelSet* straySet = stray.FindOrCreateLevelSet("Story", "Story", &created);
    Level* strayLevel = straySet->CreateLevel(TypeName("TestLevel"), "", "S1", "", -1.0f, 0, false);
    ASSERT_NE(strayLevel, nullptr);
    // Empties the log so that the message can only come from the call that follows.
    m_Log.Clear();
    m_Levels.SetCurrentLevel(strayLevel);
    EXPECT_TRUE(m_Log.Contains("Not a valid Level!"));
    EXPECT_EQ(m_Levels.GetCurrentRunningIndex(), 0);
    // The stray level itself does not become current. The current level goes with the running
    // index, and index 0 of Story is J1, although D1 was selected before.
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Jungle", "J1"));

    // Null and set-less levels change nothing.
    m_Levels.SetCurrentLevel(nullptr);
    // This level belongs to no set, so there is no set type to switch to, and the call must leave
    // the selection as it was.
    TestLevel loose;
    m_Levels.SetCurrentLevel(&loose);
    EXPECT_EQ(m_Levels.GetCurrentLevel(), Story("Jungle", "J1"));
}

TEST_F(LevelMgrTest, NextLevelStopsAtTheEndOfASetOrContinuesIntoTheNextList)
{
    m_Levels.SetCurrentLevel(Story("Jungle", "J2"));
    EXPECT_EQ(m_Levels.GetNextLevel(false), Story("Jungle", "J3"));
    m_Levels.SetCurrentLevel(Story("Jungle", "J3"));
    // GetNextLevel does not move the selection, so both calls start from J3. With false the search
    // ends with Jungle's set; with true it goes on to running index 3, D1. After A1, the last
    // index, both ways would have nothing left.
    EXPECT_EQ(m_Levels.GetNextLevel(false), nullptr);
    EXPECT_EQ(m_Levels.GetNextLevel(true), Story("Desert", "D1"));
    m_Levels.SetCurrentLevel(Story("Arctic", "A1"));
    EXPECT_EQ(m_Levels.GetNextLevel(true), nullptr);
    EXPECT_FALSE(m_Levels.UnlockNextLevel(true, true));

    m_Levels.SetCurrentLevel(Story("Desert", "D2"));
    // D2 has running index 4, so the level unlocked is index 5, A1, in the next list. From A1 the
    // same call answered false, as no level follows.
    ASSERT_TRUE(m_Levels.UnlockNextLevel(true, true));
    EXPECT_TRUE(Story("Arctic", "A1")->IsUnlocked());
}

TEST_F(LevelMgrTest, LookupsAnswerTheirStatedFallbacks)
{
    EXPECT_EQ(m_Levels.GetLevelListIndexByName("DESERT"), 1);
    m_Log.Clear();
    EXPECT_EQ(m_Levels.GetLevelListIndexByName("Nowhere"), -1);
    EXPECT_TRUE(m_Log.Contains("Can't find LevelList!"));
    EXPECT_EQ(m_Levels.FindLevelList(""), nullptr);
    // The arguments are list index, set type and place in the set. Desert has two Story levels and
    // no Runner set, and the lists end at index 2, so each of the next three calls misses by one
    // argument and answers null.
    EXPECT_EQ(m_Levels.GetLevel(1, kStory, 1), Story("Desert", "D2"));
    EXPECT_EQ(m_Levels.GetLevel(1, kStory, 2), nullptr);
    EXPECT_EQ(m_Levels.GetLevel(1, kRunner, 0), nullptr);
    EXPECT_EQ(m_Levels.GetLevel(3, kStory, 0), nullptr);
    EXPECT_EQ(m_Levels.GetGlobalLevelIndex(Story("Arctic", "A1"), kStory), 5);
    m_Log.Clear();
    // The fallback 0 is also the index of a real first level, so only the logged message tells the
    // two apart. GetLevelIndexOfLevel answers -1 instead.
    EXPECT_EQ(m_Levels.GetLevelIndex(nullptr), 0);
    EXPECT_TRUE(m_Log.Contains("No valid Level!"));
    EXPECT_EQ(Find("Jungle", kRunner, "J1"), nullptr);  // a name of another set type

    // A level named by list, set type and name: its place in its set, -1 (logged) when there is none.
    EXPECT_EQ(m_Levels.GetLevelIndexOfLevel("Desert", kStory, "D2"), 1);
    EXPECT_EQ(m_Levels.GetLevelIndexOfLevel("Jungle", kStory, "J3"), 2);  // the merged second element
    EXPECT_EQ(m_Levels.GetLevelIndexOfLevel("Jungle", kRunner, "JR1"), 0);
    m_Log.Clear();
    EXPECT_EQ(m_Levels.GetLevelIndexOfLevel("Jungle", kRunner, "J1"), -1);
    // Null names are accepted and give the same -1 as a name that is not found.
    EXPECT_EQ(m_Levels.GetLevelIndexOfLevel(nullptr, kStory, nullptr), -1);
    EXPECT_TRUE(m_Log.Contains("no level \"J1\" in list \"Jungle\""));
}

TEST_F(LevelMgrTest, UnlockingTheEntryLevelAndEveryLevel)
{
    // Without a game flow the entry level is the first list's first level (sets in key order).
    Level* first = m_Levels.GetLevelLists()[0]->GetFirstLevel();
    ASSERT_NE(first, nullptr);
    // Sets are ordered by their type id and not by their place in the file, so the expected level
    // is taken from the map rather than named. It may belong to either set type.
    EXPECT_EQ(first, m_Levels.GetLevelLists()[0]->GetSets().begin()->second->GetLevels()[0]);
    m_Levels.UnlockEntryLevel();
    EXPECT_TRUE(first->IsUnlocked());

    // Goes further than the entry level: the levels of both running orders are unlocked
    // afterwards.
    m_Levels.UnlockAtFirstStart(false);
    for (int i = 0; i < m_Levels.CountLevels(kStory); ++i)
        EXPECT_TRUE(m_Levels.GetLevelByIndex(kStory, i)->IsUnlocked()) << i;
    EXPECT_TRUE(Find("Jungle", kRunner, "JR1")->IsUnlocked());

    // Locks the levels again, but the entry level is still open afterwards, so a player always has
    // one level to start with.
    m_Levels.SetAllLevelsUnlocked(false);
    EXPECT_TRUE(first->IsUnlocked());
    EXPECT_FALSE(Story("Arctic", "A1")->IsUnlocked());

    LevelList* desert = m_Levels.FindLevelList("Desert");
    // Opens only the first level of this list. The locking above has to come first, or D2 would
    // still be open from the earlier step.
    desert->UnlockFirstLevel();
    EXPECT_TRUE(Story("Desert", "D1")->IsUnlocked());
    EXPECT_FALSE(Story("Desert", "D2")->IsUnlocked());
}

TEST_F(LevelMgrTest, PlayTimeReportsEachMinuteWithItsGameMode)
{
    m_Levels.AddPlayTime(10.0f);  // no current set type yet: nothing is counted
    EXPECT_EQ(m_Levels.FindProgress(kStory)->totalPlayTime, 0.0f);

    // Selecting a level sets the current set type, and that decides which progress record the
    // seconds are added to.
    m_Levels.SetCurrentLevel(Story("Jungle", "J1"));
    m_Levels.AddPlayTime(30.0f);
    m_Levels.AddPlayTime(30.0f);
    EXPECT_TRUE(m_Analytics.m_Events.empty());  // exactly 60 s is not past the minute
    m_Levels.AddPlayTime(0.5f);
    ASSERT_EQ(m_Analytics.m_Events, std::vector<std::string>{"PlayTimeInMinutes|GameMode=Story"});
    EXPECT_FLOAT_EQ(m_Levels.FindProgress(kStory)->totalPlayTime, 60.5f);
    // The counter goes back to exactly 0 after a report. The half second beyond the minute stays
    // in the total but is not carried into the next minute.
    EXPECT_EQ(m_Levels.FindProgress(kStory)->sinceLastReport, 0.0f);
    EXPECT_EQ(m_Levels.FindProgress(kRunner)->totalPlayTime, 0.0f);

    // The World's step takes the engine's last frame time.
    KestTestEngine engine;
    m_Levels.SetCurrentLevel(Find("Jungle", kRunner, "JR1"));
    // The frame time is held in ticks, so the 61 seconds are converted before UpdatePlayTime reads
    // them back. One long step is enough to pass the minute.
    engine.SetFrameDeltaTicks(engine.SecondsToTicks(61.0));
    m_Levels.UpdatePlayTime();
    EXPECT_FLOAT_EQ(m_Levels.FindProgress(kRunner)->totalPlayTime, 61.0f);
    EXPECT_EQ(m_Analytics.m_Events.back(), "PlayTimeInMinutes|GameMode=Runner");
}

TEST_F(LevelMgrTest, SavingSendsThePlayTimeRangeEventsAndWritesTheNextKey)
{
    // Keys are minutes, and each label is sent once its key has been reached. Story starts at -1
    // with 30 s, or 0.5 minutes: keys -1 and 0 are sent as "0" and "0-1", key 1 is not reached,
    // and 1 is stored as the next key.
    const PlayTimeLabelTable labels = {{-1, "0"}, {0, "0-1"}, {1, "1-2"}, {5, "5-10"}, {INT_MAX, "End"}};
    m_Levels.SetPlayTimeLabels(&labels);
    // Story starts at -1 with 30 s; Runner is already at the table's last key.
    m_Levels.SetCurrentLevel(Story("Jungle", "J1"));
    m_Levels.AddPlayTime(30.0f);
    // With its next key at INT_MAX, Runner sends nothing on saving, even with 100000 s on record.
    // This keeps the expected events to Story alone.
    m_Levels.FindProgress(kRunner)->playingTimeRangeIndex = INT_MAX;
    m_Levels.FindProgress(kRunner)->totalPlayTime = 100000.0f;

    TiXmlDocument first;
    WriteSave(m_Levels, &first);
    EXPECT_EQ(m_Analytics.m_Events, (std::vector<std::string>{"Story Play Time|Time=0", "Story Play Time|Time=0-1"}));
    EXPECT_EQ(m_Levels.FindProgress(kStory)->playingTimeRangeIndex, 1);

    // Six minutes later the keys 1 and 5 are reported once each.
    m_Analytics.m_Events.clear();
    // The total is now 390 s, or 6.5 minutes, which reaches keys 1 and 5 and leaves INT_MAX as the
    // next one. The per-minute event comes first and only once, because one step sends one report
    // however many minutes it covers.
    m_Levels.AddPlayTime(360.0f);
    TiXmlDocument second;
    WriteSave(m_Levels, &second);
    EXPECT_EQ(m_Analytics.m_Events,
              (std::vector<std::string>{"PlayTimeInMinutes|GameMode=Story", "Story Play Time|Time=1-2",
                                        "Story Play Time|Time=5-10"}));
    EXPECT_EQ(m_Levels.FindProgress(kStory)->playingTimeRangeIndex, INT_MAX);
}

TEST_F(LevelMgrTest, SaveElementRoundTripsAndCountsGrowAcrossRuns)
{
    Story("Jungle", "J1")->SetUnlocked(true);
    Story("Jungle", "J1")->SetCompleted(true);
    Story("Jungle", "J1")->SetHiScore(1234);
    Story("Desert", "D2")->SetUnlocked(true);
    Story("Desert", "D2")->SetContinuesUsed(3);
    m_Levels.CountLevelCompleted();
    m_Levels.CountLevelCompleted();
    m_Levels.CountLevelFailed();
    // Needed before adding play time, as without a current set type nothing is counted. Selecting
    // J2 rather than J1 or D2 leaves the levels with progress alone.
    m_Levels.SetCurrentLevel(Story("Jungle", "J2"));
    // 42.25 is exact in binary, so it prints as 42.250000 and comes back unchanged. It also stays
    // below the minute, so no event is due.
    m_Levels.AddPlayTime(42.25f);

    TiXmlDocument document;
    std::string text = WriteSave(m_Levels, &document);
    // Integers as "%d", floats as "%f", set types as their signed hash, lists in file order.
    EXPECT_NE(text.find("<Levels TotalLevelsCompleted=\"2\" TotalLevelsFailed=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("TotalPlayTime=\"42.250000\""), std::string::npos) << text;
    // The id is cast to a signed number because that is how the save writes it; an id with its top
    // bit set appears with a minus sign.
    std::string storyType = "Type=\"" + std::to_string(int32_t(kStory.code)) + "\"";
    EXPECT_NE(text.find(storyType), std::string::npos) << text;
    EXPECT_LT(text.find("DirectoryName=\"Jungle\""), text.find("DirectoryName=\"Desert\""));
    // Fixes the order of the attributes as well as their values. The text stops before the end of
    // the tag, so further attributes may follow.
    EXPECT_NE(text.find("<Level LevelName=\"J1\" Unlocked=\"1\" Completed=\"1\" Attempted=\"0\" "
                        "HiScore=\"1234\" ContinuesUsed=\"0\""),
              std::string::npos)
        << text;

    // A second run of the game reads it into a fresh catalogue and counts on.
    LevelMgr next;
    ASSERT_EQ(next.Load("Levels//Levels.xml"), 1);
    // Load has to come first, since ReadSave fills in levels the catalogue already holds. It is
    // given the parent of "Levels", the same element WriteSave was given.
    ASSERT_EQ(next.ReadSave(document.RootElement()), 1);
    EXPECT_EQ(next.GetTotalLevelsCompleted(), 2);
    EXPECT_EQ(next.GetTotalLevelsFailed(), 1);
    EXPECT_FLOAT_EQ(next.FindProgress(kStory)->totalPlayTime, 42.25f);
    // No label table was set in this run, so saving moved no range key and the starting value -1
    // comes back.
    EXPECT_EQ(next.FindProgress(kStory)->playingTimeRangeIndex, -1);
    Level* j1 = next.FindLevel("Jungle", kStory, "J1");
    EXPECT_TRUE(j1->IsUnlocked());
    EXPECT_TRUE(j1->IsCompleted());
    EXPECT_EQ(j1->GetHiScore(), 1234);
    EXPECT_TRUE(next.FindLevel("Desert", kStory, "D2")->IsUnlocked());
    EXPECT_EQ(next.FindLevel("Desert", kStory, "D2")->GetContinuesUsed(), 3);
    EXPECT_FALSE(next.FindLevel("Desert", kStory, "D1")->IsUnlocked());
    // New results are added to the totals that were read, 2 + 1 and 1 + 1; they do not start again
    // from 0.
    next.CountLevelCompleted();
    next.CountLevelFailed();
    EXPECT_EQ(next.GetTotalLevelsCompleted(), 3);
    EXPECT_EQ(next.GetTotalLevelsFailed(), 2);
}

TEST_F(LevelMgrTest, ASavedLevelTheCatalogueNoLongerHasIsKeptAsReadAndTheRestIsRead)
{
    std::string story = std::to_string(int32_t(kStory.code));
    // Play time records carry the set type id in Name, level sets carry it in Type. The ids 77 and
    // 5 match no set here. The text also mixes "true" with "1" and uses other letter case for
    // jungle and j3, all of which must be read.
    std::string save = "<SaveSlot><Levels TotalLevelsCompleted=\"4\">"
                       "<LevelSetProgressData><LevelSet Name=\"" + story + "\" TotalPlayTime=\"12.5\" />"
                       "<LevelSet Name=\"77\" TotalPlayTime=\"99\" /></LevelSetProgressData>"
                       "<LevelList DirectoryName=\"Gone\"><LevelSet Type=\"" + story + "\">"
                       "<Level LevelName=\"J1\" Unlocked=\"true\" /></LevelSet></LevelList>"
                       "<LevelList DirectoryName=\"jungle\"><LevelSet Type=\"" + story + "\">"
                       "<Level LevelName=\"Removed\" Unlocked=\"true\" />"
                       "<!-- a comment -->"
                       "<Level LevelName=\"J2\" Unlocked=\"true\" HiScore=\"7\" />"
                       "<Level LevelName=\"j3\" Completed=\"1\" /></LevelSet>"
                       "<LevelSet Type=\"5\"><Level LevelName=\"J1\" Unlocked=\"true\" /></LevelSet>"
                       "</LevelList></Levels></SaveSlot>";
    TiXmlDocument document;
    document.Parse(save.c_str());
    ASSERT_FALSE(document.Error());
    ASSERT_EQ(m_Levels.ReadSave(document.RootElement()), 1);
    EXPECT_EQ(m_Levels.GetTotalLevelsCompleted(), 4);
    EXPECT_EQ(m_Levels.GetTotalLevelsFailed(), 0);  // absent: unchanged
    EXPECT_FLOAT_EQ(m_Levels.FindProgress(kStory)->totalPlayTime, 12.5f);
    EXPECT_FALSE(Story("Jungle", "J1")->IsUnlocked());  // only a list and a set type the catalogue lacks name it
    EXPECT_TRUE(Story("Jungle", "J2")->IsUnlocked());
    EXPECT_EQ(Story("Jungle", "J2")->GetHiScore(), 7);
    EXPECT_TRUE(Story("Jungle", "J3")->IsCompleted());

    // The next save keeps the progress of the levels after the missing one, and the records of
    // the list, the set, the level and the play time the catalogue lacks as they were read (a
    // catalogue that comes back with them reads them again).
    TiXmlDocument written;
    std::string text = WriteSave(m_Levels, &written);
    // J2 is written anew from its record, so its "true" becomes "1". The kept records below still
    // say "true", which shows they were copied and not rebuilt.
    EXPECT_NE(text.find("<Level LevelName=\"J2\" Unlocked=\"1\""), std::string::npos) << text;
    for (const char* kept : {"<Level LevelName=\"Removed\" Unlocked=\"true\" />", "<LevelSet Name=\"77\" TotalPlayTime=\"99\" />",
                             "<LevelList DirectoryName=\"Gone\">", "<LevelSet Type=\"5\">"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " in " << text;
    TiXmlDocument second;
    // Saving again must give the same text: writing the kept records neither uses them up nor adds
    // them twice.
    const std::string again = WriteSave(m_Levels, &second);
    EXPECT_EQ(text, again);
}

TEST_F(LevelMgrTest, SavesWithoutTheirElementsAnswerZero)
{
    TiXmlDocument document;
    document.Parse("<SaveSlot><Levels TotalLevelsCompleted=\"3\" /></SaveSlot>");
    m_Log.Clear();
    EXPECT_EQ(m_Levels.ReadSave(document.RootElement()), 0);
    EXPECT_TRUE(m_Log.Contains("Could not find LevelList node in XML!"));
    // The totals are read before the lists are looked for, so they are already changed when
    // ReadSave answers 0. A failed read does not restore the old values.
    EXPECT_EQ(m_Levels.GetTotalLevelsCompleted(), 3);

    TiXmlDocument empty;
    // Here "Levels" itself is absent, which gives the message with quotes; above, the element was
    // there without a list.
    empty.Parse("<SaveSlot />");
    m_Log.Clear();
    EXPECT_EQ(m_Levels.ReadSave(empty.RootElement()), 0);
    EXPECT_TRUE(m_Log.Contains("Could not find 'LevelList' node in XML!"));
}

TEST_F(LevelMgrTest, ACatalogueWithoutListsReadsItsOwnSaveBack)
{
    // Only a prototype list: the catalogue has no lists, and its save has no "LevelList".
    ScopedLevelFiles files;
    ASSERT_TRUE(files.Write("Levels.xml", "<Levels><LevelList DirectoryName=\"P\" Prototype=\"true\"><LevelSet "
                                          "Type=\"Story\"><Level Type=\"TestLevel\" LevelName=\"P1\" />"
                                          "</LevelSet></LevelList></Levels>"));
    LevelMgr levels;
    ASSERT_EQ(levels.Load("Levels.xml"), 1);
    ASSERT_TRUE(levels.GetLevelLists().empty());
    levels.AddPlayTime(5.0f);
    TiXmlDocument document;
    std::string text = WriteSave(levels, &document);
    // Fatal, because reading the save back proves the point only if it really has no list element.
    ASSERT_EQ(text.find("LevelList"), std::string::npos) << text;

    LevelMgr next;
    ASSERT_EQ(next.Load("Levels.xml"), 1);
    // The same lack of a "LevelList" answered 0 in the test before. It is accepted here because
    // the catalogue has no lists either.
    EXPECT_EQ(next.ReadSave(document.RootElement()), 1);
}

TEST_F(LevelMgrTest, ClearDeletesTheCatalogueAndForgetsTheLevels)
{
    m_Levels.SetCurrentLevel(Story("Desert", "D1"));
    // Stores the current level and its list index as the "last" ones, so that Clear has something
    // to reset in both pairs.
    m_Levels.RememberCurrentLevel();
    EXPECT_EQ(m_Levels.GetLastLevel(), Story("Desert", "D1"));
    EXPECT_EQ(m_Levels.GetLastListIndex(), 1);
    // Level pointers obtained earlier are invalid from here on, since the catalogue owns the
    // levels and deletes them. That is why the current and last level must both become null, and
    // the list index -1, as 0 would name a real list.
    m_Levels.Clear();
    EXPECT_TRUE(m_Levels.GetLevelLists().empty());
    EXPECT_TRUE(m_Levels.GetProgress().empty());
    EXPECT_EQ(m_Levels.GetCurrentLevel(), nullptr);
    EXPECT_EQ(m_Levels.GetLastLevel(), nullptr);
    EXPECT_EQ(m_Levels.GetLastListIndex(), -1);
}

} // namespace
