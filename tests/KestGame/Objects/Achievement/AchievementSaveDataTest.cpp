/*
 * Writes and reads the save record of achievement progress and checks that nothing is lost,
 * reordered or left half written. A record holds completed groups and achievements, and an
 * achievement holds its conditions with their counts. The tests cover the file layout, the
 * defaults for missing attributes, long lists, unreadable files and a file system that fails at a
 * chosen operation. They use the name Missions.xml in the documents directory of the fixture, so
 * each test builds its own content there before reading.
 */
#include "KestGame/Objects/Achievement/AchievementSaveData.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestFaultFileSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The fixture runs on a file system that can be told to fail, reached through m_Main. Until a test
// arms it, files behave normally.
class AchievementSaveDataTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, KestFaultFileSystem>
{
protected:
    void AfterSetUp() override
    {
        // Engine types may have been registered by an earlier test of the same process, so this is
        // done only when needed.
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        ASSERT_TRUE(RegisterAchievementSaveDataTypes());
    }
    std::string ReadDocument(const std::string& name) { return KestReadFile(m_Dir / name); }
};

TEST_F(AchievementSaveDataTest, RecordsRoundTripInTheDescriptiveLayout)
{
    AchievementGroupSaveData record;
    record.AddCompletedGroup(7);
    record.AddAchievement(11, true);
    // The Guid has its top bit set and would read as -2 if it went through a signed number on the
    // way. The read below expects it unchanged.
    AchievementSaveDataItem* open = record.AddAchievement(0xFFFFFFFEu, false);
    open->m_Conditions.emplace_back(new AchievementSaveDataCondition("CharacterDeathCondition", 2));
    // A count of 0 is a recorded value. It must come back as 0 and not as
    // kAchievementCountNotRecorded.
    open->m_Conditions.emplace_back(new AchievementSaveDataCondition("LevelCompleteCondition", 0));
    ASSERT_TRUE(record.Write("Missions.xml"));

    const std::string text = ReadDocument("Missions.xml");
    EXPECT_NE(std::string::npos, text.find("<KestXMLDescriptiveNodeFile Version=\"1\""));
    EXPECT_NE(std::string::npos, text.find("<AchievementGroupSaveData Name=\"AchievementGroupSaveData\""));
    EXPECT_NE(std::string::npos, text.find("<AchievementGroupSaveDataItem Name=\"AchievementGroupSaveDataItem\" "
                                           "Guid=\"7\""));
    // "Complete" only appears on the unfinished record.
    EXPECT_EQ(text.find("Complete="), text.rfind("Complete="));
    // The comparison above would also hold if the attribute were missing altogether, since both
    // searches would then return npos. This line rules that out.
    EXPECT_NE(std::string::npos, text.find("Complete=\"false\""));
    // Groups are written before achievements. The second name is not contained in the first,
    // because "Group" stands in the middle, so the two searches cannot hit the same element.
    EXPECT_LT(text.find("AchievementGroupSaveDataItem"), text.find("AchievementSaveDataItem"));
    // After a successful write no temporary file with content may remain beside the real one.
    EXPECT_FALSE(ReadDocument("Missions.xml.tmp").size());

    AchievementGroupSaveData back;
    ASSERT_TRUE(back.Read("Missions.xml"));
    ASSERT_EQ(1u, back.m_CompletedGroups.size());
    EXPECT_EQ(7u, back.m_CompletedGroups[0]->m_Guid);
    ASSERT_EQ(2u, back.m_Achievements.size());
    EXPECT_EQ(11u, back.m_Achievements[0]->m_Guid);
    EXPECT_TRUE(back.m_Achievements[0]->m_bComplete);
    EXPECT_TRUE(back.m_Achievements[0]->m_Conditions.empty());
    const AchievementSaveDataItem& item = *back.m_Achievements[1];
    EXPECT_EQ(0xFFFFFFFEu, item.m_Guid);
    EXPECT_FALSE(item.m_bComplete);
    ASSERT_EQ(2u, item.m_Conditions.size());
    EXPECT_STREQ("CharacterDeathCondition", item.m_Conditions[0]->GetConditionNameText());
    EXPECT_EQ(TypeName("CharacterDeathCondition").id, item.m_Conditions[0]->GetConditionName().id);
    EXPECT_EQ(2u, item.m_Conditions[0]->m_Count);
    EXPECT_EQ(0u, item.m_Conditions[1]->m_Count);
}

TEST_F(AchievementSaveDataTest, HandWrittenFilesReadWithTheirDefaultsAndStopAtAnUnnamedChild)
{
    Write("Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\">\n"
          " <AchievementGroupSaveData Name=\"AchievementGroupSaveData\">\n"
          "  <AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"5\" />\n"
          "  <AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"6\" Complete=\"false\">\n"
          "   <AchievementSaveDataCondition Name=\"AchievementSaveDataCondition\" ConditionName=\"A\" />\n"
          "  </AchievementSaveDataItem>\n"
          "  <AchievementSaveDataItem Guid=\"8\" />\n"
          "  <AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"9\" />\n"
          " </AchievementGroupSaveData>\n"
          "</KestXMLDescriptiveNodeFile>\n");
    AchievementGroupSaveData record;
    ASSERT_TRUE(record.Read("Missions.xml"));
    // Guids 5 and 6 are kept. Guid 8 has no name and ends the list, so the well-formed Guid 9
    // after it is lost too.
    ASSERT_EQ(2u, record.m_Achievements.size());  // the list ends at the element without "Name"
    // A missing "Complete" means complete, which matches the writer: it leaves the attribute out
    // for finished achievements.
    EXPECT_TRUE(record.m_Achievements[0]->m_bComplete);
    ASSERT_EQ(1u, record.m_Achievements[1]->m_Conditions.size());
    // A missing count is kept apart from a count of 0 by its own constant.
    EXPECT_EQ(kAchievementCountNotRecorded, record.m_Achievements[1]->m_Conditions[0]->m_Count);
}

// A long list of records under one name: each visit takes the next record at once (the reader
// keeps its place in the list), so every record is read, once and in order, and the file is
// written back as it was. Its time is the benchmark's (bench/LargeSlotBench.cpp).
TEST_F(AchievementSaveDataTest, TensOfThousandsOfRecordsReadEachOnceInTheirOrder)
{
    const uint32_t kRecords = 30000;
    AchievementGroupSaveData record;
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        record.AddCompletedGroup(7 + i);
        // The index modulo 3 mixes three shapes: 0 is complete, 1 is open with one condition, 2 is
        // open without conditions. Index 4, for example, is open with a condition count of 4.
        // Group and achievement Guids come from separate ranges, so a mix-up between the lists
        // would show.
        AchievementSaveDataItem* item = record.AddAchievement(100000 + i, i % 3 == 0);
        if (i % 3 == 1)
            item->m_Conditions.emplace_back(new AchievementSaveDataCondition("CharacterDeathCondition", i % 5));
    }
    ASSERT_TRUE(record.Write("Missions.xml"));
    const std::string written = ReadDocument("Missions.xml");

    AchievementGroupSaveData back;
    ASSERT_TRUE(back.Read("Missions.xml"));
    ASSERT_EQ(size_t(kRecords), back.m_CompletedGroups.size());
    ASSERT_EQ(size_t(kRecords), back.m_Achievements.size());
    for (uint32_t i = 0; i < kRecords; ++i)
    {
        // These are fatal checks, so the first wrong record ends the test and does not produce
        // thousands of messages.
        ASSERT_EQ(7 + i, back.m_CompletedGroups[i]->m_Guid) << i;
        ASSERT_EQ(100000 + i, back.m_Achievements[i]->m_Guid) << i;
        ASSERT_EQ(i % 3 == 0, back.m_Achievements[i]->m_bComplete) << i;
        ASSERT_EQ(i % 3 == 1 ? 1u : 0u, back.m_Achievements[i]->m_Conditions.size()) << i;
    }
    ASSERT_TRUE(back.Write("Missions.xml"));
    // Writing back what was read must give the same text to the last character, which also covers
    // the condition counts not compared above.
    EXPECT_EQ(written, ReadDocument("Missions.xml"));
}

TEST_F(AchievementSaveDataTest, MissingOrBrokenFilesReadEmpty)
{
    AchievementGroupSaveData record;
    // The record is filled before the failing read. An empty list afterwards proves that Read
    // clears old content even when there is no file.
    record.AddCompletedGroup(1);
    EXPECT_FALSE(record.Read("Missions.xml"));
    EXPECT_TRUE(record.m_CompletedGroups.empty());

    // The document breaks off inside an opening tag. The record is filled again so that this
    // failure, too, has something to clear.
    Write("Missions.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData");
    record.AddCompletedGroup(1);
    EXPECT_FALSE(record.Read("Missions.xml"));
    EXPECT_TRUE(record.m_CompletedGroups.empty());
    EXPECT_TRUE(record.m_Achievements.empty());
}

TEST_F(AchievementSaveDataTest, ASaveCutAtAnyFileOperationLeavesTheOldOrTheNewFile)
{
    AchievementGroupSaveData old;
    old.AddCompletedGroup(1);
    ASSERT_TRUE(old.Write("Missions.xml"));

    // The new state differs from the old one in both lists: two groups against one, and 40
    // achievements against none. A mixture of the two files could therefore not pass as either.
    AchievementGroupSaveData next;
    next.AddCompletedGroup(1);
    next.AddCompletedGroup(2);
    for (int i = 0; i < 40; ++i)
        next.AddAchievement(100 + uint32_t(i), false)
            ->m_Conditions.emplace_back(new AchievementSaveDataCondition("CountCondition", uint32_t(i)));

    int failures = 0;
    // The cut moves one file operation further each round until a save gets through without
    // reaching it. The bound of 200 only keeps the loop finite.
    for (int n = 1; n < 200; ++n)
    {
        m_Main.Arm(n);
        const bool written = next.Write("Missions.xml");
        const bool failed = m_Main.HasFailed();
        // Disarmed before anything else touches the files, so that the read below and the
        // restoring write are not cut themselves.
        m_Main.Arm(0);
        // The return value must tell the truth: false when an operation failed and true when none
        // did.
        EXPECT_EQ(written, !failed) << "cut at operation " << n;
        AchievementGroupSaveData back;
        ASSERT_TRUE(back.Read("Missions.xml")) << "cut at operation " << n;
        // One group means the old file survived, which is allowed only after a failure. Otherwise
        // the new file must be there in full. A failed save may still leave the new file, so that
        // branch does not look at the flag.
        if (back.m_CompletedGroups.size() == 1)
        {
            EXPECT_TRUE(failed) << n;
            EXPECT_TRUE(back.m_Achievements.empty()) << n;
        }
        else
        {
            ASSERT_EQ(2u, back.m_CompletedGroups.size()) << n;
            EXPECT_EQ(40u, back.m_Achievements.size()) << n;
        }
        if (!failed)
            break;
        ++failures;
        // Puts the old file back, because the failed save may already have replaced it. The next
        // round needs the same starting point.
        ASSERT_TRUE(old.Write("Missions.xml"));
    }
    // Guards the loop itself: if the fault never triggered, the first round would succeed and the
    // checks for a cut save would prove nothing.
    EXPECT_GT(failures, 2);
}
}  // namespace
