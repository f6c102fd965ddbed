/*
 * Writes small mission tables as XML into a test directory, runs a MissionManager over them and
 * checks both the live objects and the files it leaves. The text builders nest achievements in
 * groups and groups in a table, which has to be on disk before Load reads it. Conditions are then
 * either finished by hand or counted down by level and death events. The table sits in
 * Missions/Missions.xml, while the player's progress goes to Missions.xml and ActiveMissions.xml,
 * and a second manager often reads those back so that its state can come only from disk. Derived
 * fixtures run the base setup first and then write their own table.
 */
#include "KestGame/Objects/Achievement/MissionManager.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestFaultFileSystem.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace
{
/// A condition the test completes by hand.
class TestCountCondition : public Condition
{
public:
    // Supplies the StaticType that the registry lookup in AfterSetUp uses. The class name has to
    // match the condition's Name attribute in AchievementXml, since the table creates conditions
    // by that name.
    KEST_DECLARE_ACHIEVEMENT_TYPE(TestCountCondition)
};

/// Lists every achievement for the save slot.
class ListingMissionManager : public MissionManager
{
public:
    // Appends without asking whether an achievement is active or complete, so the entries come out
    // in group and item order and out should start empty.
    bool CollectActiveAchievements(std::vector<Achievement*>* out) override
    {
        for (int i = 0; i < GetGroupCount(); ++i)
            GetGroup(i)->ForEachAchievement([out](Achievement* a) { out->push_back(a); });
        return true;
    }
};

// The count goes into both CountStored and Count, so a fresh condition still has its whole target
// to go: a count of 3 means 3 remaining. The Guid also forms the mission name, 101 giving M101.
std::string AchievementXml(unsigned guid, const char* category, int count = 3, bool accumulative = false)
{
    // snprintf cuts text that does not fit, which would leave the elements unclosed, so a longer
    // category or more attributes need a larger buffer.
    char text[512];
    snprintf(text, sizeof(text),
             "<Achievement Name=\"Achievement\" Guid=\"%u\" MissionCategory=\"%s\" MissionName=\"M%u\">"
             "<Condition Name=\"TestCountCondition\" Guid=\"1\" CountStored=\"%d\" Count=\"%d\" "
             "Accumulative=\"%s\" /></Achievement>",
             guid, category, guid, count, count, accumulative ? "true" : "false");
    return text;
}

// The order of the groups in the string matters: the first one becomes the current group after
// Load.
std::string TableXml(const std::string& groups)
{
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" + groups +
           "</MissionManager></KestXMLDescriptiveNodeFile>";
}

// Name is the class to create, while GroupName is what FindGroup looks up. The children may mix
// achievements with further GroupXml text, which is read as sub-groups.
std::string GroupXml(unsigned guid, const char* name, const std::string& children)
{
    return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" + name +
           "\">" + children + "</AchievementGroup>";
}

// The fault file system in the base lets a test make a chosen file operation fail through m_Main;
// the save test at the end of the contract tests relies on it.
class MissionManagerTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, KestFaultFileSystem>
{
protected:
    void AfterSetUp() override
    {
        // The type registries are shared by all tests in the process, so a type that an earlier
        // test registered must not be registered again.
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        // This runs before each test without a guard, so it has to return true on repeated calls
        // as well.
        ASSERT_TRUE(RegisterMissionManagerTypes());
        if (!NodeTypeRegistry<Condition>::Instance().Find(*TestCountCondition::StaticType()))
            RegisterNodeType<TestCountCondition, Condition>();
    }
    std::string ReadDocument(const std::string& name) { return KestReadFile(m_Dir / name); }
    /// The theme group with three open missions and the persistent group with two.
    void WriteThemeAndPersistent(bool persistentFirst = false)
    {
        const std::string theme = GroupXml(10, "Theme 0",
                                           AchievementXml(101, "Mission 1") + AchievementXml(102, "Mission 2") +
                                               AchievementXml(103, "Mission 3"));
        // Kills starts at 5 and is accumulative; Wins keeps the default of 3 and is not. The
        // progress tests depend on that difference, because only an accumulative count is saved.
        const std::string persistent =
            GroupXml(20, "Persistent", AchievementXml(201, "Kills", 5, true) + AchievementXml(202, "Wins"));
        Write("Missions/Missions.xml", TableXml(persistentFirst ? persistent + theme : theme + persistent));
    }
    // Completes the conditions and leaves the achievement's own flag alone, so its IsComplete has
    // to follow from them. Both setters are needed: a remaining count of 0 does not by itself make
    // a condition complete.
    static void Finish(Achievement* a)
    {
        for (auto& entry : a->GetConditions())
        {
            entry.second->SetRemainingCount(0);
            entry.second->SetComplete(true);
        }
    }
    // Dereferences begin() unchecked, so the achievement must have a condition. Those passed here
    // have exactly one.
    static Condition* First(Achievement* a) { return a->GetConditions().begin()->second.Get(); }
};

TEST_F(MissionManagerTest, TheFirstGroupOffersOneMissionAtATimeBesideThePersistentGroup)
{
    WriteThemeAndPersistent();
    MissionManager manager;
    ASSERT_TRUE(manager.Load());
    ASSERT_EQ(2, manager.GetGroupCount());
    AchievementGroup* theme = manager.GetCurrentGroup();
    ASSERT_NE(nullptr, theme);
    EXPECT_STREQ("Theme 0", theme->GetGroupName());
    EXPECT_EQ(manager.FindGroup("Persistent"), manager.GetPersistentGroup());
    // All three theme missions are open, yet only the first in table order is offered.
    ASSERT_EQ(1, theme->GetNumActiveAchievements());
    EXPECT_EQ(101u, theme->GetActiveAchievement(0)->GetGuid().code);
    EXPECT_EQ(2, manager.GetPersistentGroup()->GetNumActiveAchievements());

    EXPECT_FALSE(manager.RefreshCurrentGroup());  // nothing finished yet
    Finish(theme->GetActiveAchievement(0));
    // True reports that a new mission came in: 101 leaves the list and 102 takes its place, so the
    // length stays 1.
    EXPECT_TRUE(manager.RefreshCurrentGroup());
    ASSERT_EQ(1, theme->GetNumActiveAchievements());
    EXPECT_EQ(102u, theme->GetActiveAchievement(0)->GetGuid().code);
    EXPECT_EQ(1, manager.CountCompletedAchievements());
    // One finished mission out of three does not complete the theme, and the persistent group is
    // untouched.
    EXPECT_EQ(0, manager.CountCompletedGroups());
}

TEST_F(MissionManagerTest, ActiveListsStartWhereAskedAndDropOrReplaceCompletedEntries)
{
    WriteThemeAndPersistent();
    MissionManager manager;
    ASSERT_TRUE(manager.Load());
    AchievementGroup* theme = manager.FindGroup("Theme 0");
    AchievementGroup* persistent = manager.GetPersistentGroup();
    Achievement* m101 = manager.FindAchievementByGuid(101);
    Achievement* m102 = manager.FindAchievementByGuid(102);
    Achievement* m103 = manager.FindAchievementByGuid(103);

    // A chosen mission becomes the one active achievement; a count runs on in item order.
    ASSERT_TRUE(theme->SetActive(true, m102, 1));
    EXPECT_EQ((std::vector<Achievement*>{m102}), theme->GetActiveAchievements());
    // A count of 2 starting at 101 takes 101 and 102 and leaves 103 out.
    ASSERT_TRUE(theme->SetActive(true, m101, 2));
    EXPECT_EQ((std::vector<Achievement*>{m101, m102}), theme->GetActiveAchievements());
    Finish(m101);
    ASSERT_TRUE(theme->SetActive(true, m101, 2));  // a complete start is passed over
    // The count is a number of open achievements, not of positions: with 101 passed over, the two
    // places go to 102 and 103.
    EXPECT_EQ((std::vector<Achievement*>{m102, m103}), theme->GetActiveAchievements());
    // An achievement of another group changes nothing.
    {
        KestTestLog log;
        EXPECT_FALSE(theme->SetActive(true, manager.FindAchievementByGuid(201), 1));
        EXPECT_FALSE(theme->SetActive(true, nullptr, 1));
        EXPECT_TRUE(log.Contains("not in group"));
    }
    // The refused calls must check the group before they touch the list; a call that cleared first
    // would show here.
    EXPECT_EQ((std::vector<Achievement*>{m102, m103}), theme->GetActiveAchievements());
    // Switching off empties the whole list, 103 included, although the call names only 102 and a
    // count of 1.
    ASSERT_TRUE(theme->SetActive(false, m102, 1));
    EXPECT_FALSE(theme->IsActive());
    EXPECT_EQ(0, theme->GetNumActiveAchievements());

    // Dropping completed entries leaves the rest and adds nothing.
    ASSERT_TRUE(theme->SetActive(true, m102, 2));
    Finish(m102);
    // The result is the number of entries dropped: 1 for the finished 102, then 0 when the call is
    // repeated with nothing left to drop.
    EXPECT_EQ(1, theme->RemoveCompletedActive());
    EXPECT_EQ((std::vector<Achievement*>{m103}), theme->GetActiveAchievements());
    EXPECT_EQ(0, theme->RemoveCompletedActive());

    // A refresh of a group that offers all its missions at once lists each open one once.
    Achievement* m201 = manager.FindAchievementByGuid(201);
    Achievement* m202 = manager.FindAchievementByGuid(202);
    ASSERT_EQ((std::vector<Achievement*>{m201, m202}), persistent->GetActiveAchievements());
    Finish(m201);
    // False although 201 has just left the list: nothing new was offered, as 202 was already
    // there. A caller cannot read false as an unchanged list.
    EXPECT_FALSE(persistent->RefreshActive());
    EXPECT_EQ((std::vector<Achievement*>{m202}), persistent->GetActiveAchievements());
}

TEST_F(MissionManagerTest, APersistentGroupFirstInTheFileIsBothAndStaysOnAfterASwitch)
{
    WriteThemeAndPersistent(true);
    MissionManager manager;
    manager.Load();
    AchievementGroup* persistent = manager.GetPersistentGroup();
    ASSERT_NE(nullptr, persistent);
    // A single group object fills both roles here, so code that handles the two in turn can meet
    // the same group twice.
    EXPECT_EQ(persistent, manager.GetCurrentGroup());
    manager.SetCurrentGroup(manager.FindGroup("Theme 0"));
    // A plain group is switched off when it stops being current; the persistent group is exempt
    // and keeps both of its missions.
    EXPECT_TRUE(persistent->IsActive());
    EXPECT_EQ(2, persistent->GetNumActiveAchievements());
    EXPECT_EQ(1, manager.GetCurrentGroup()->GetNumActiveAchievements());
    // Switching away from a plain current group switches it off.
    AchievementGroup* theme = manager.GetCurrentGroup();
    // Makes the persistent group current again, this time coming from a group that has no second
    // role to keep it active.
    manager.SetCurrentGroup(persistent);
    EXPECT_FALSE(theme->IsActive());
    EXPECT_EQ(0, theme->GetNumActiveAchievements());
}

TEST_F(MissionManagerTest, ReadingTakesAchievementsBeforeSubGroupsAndStopsAtAnUnknownClass)
{
    // The sub-group is placed ahead of the achievements in the text, so that the item order
    // checked below can come only from the way the group is read.
    const std::string inner = GroupXml(11, "Hunting Series", AchievementXml(0xFFFFFFFFu, "Mission 12"));
    Write("Missions/Missions.xml",
          TableXml(GroupXml(10, "Theme 0",
                            inner + AchievementXml(101, "Mission 1") +
                                "<Achievement Name=\"NoSuchClass\" Guid=\"5\" />" + AchievementXml(102, "Mission 2")) +
                   "<AchievementGroup Name=\"\" Guid=\"30\" GroupName=\"Late\" />" +
                   GroupXml(40, "Never", "")));
    MissionManager manager;
    manager.Load();
    ASSERT_EQ(1, manager.GetGroupCount());  // the unnamed group ends the list
    AchievementGroup* theme = manager.GetGroup(0);
    // The unknown class only ends one pass: the sub-group is read, then the later achievement;
    // achievements come first in the items.
    ASSERT_EQ(3u, theme->GetItemCount());
    EXPECT_EQ(101u, theme->GetAchievement(0)->GetGuid().code);
    EXPECT_EQ(102u, theme->GetAchievement(1)->GetGuid().code);
    // The sub-group is the last item even though it stands first in the text.
    EXPECT_EQ(int(AchievementGroup::kItemSubGroup), theme->GetItem(2).kind);
    AchievementGroup* series = theme->FindSubGroup("Hunting Series");
    ASSERT_NE(nullptr, series);
    EXPECT_EQ(theme, series->GetParentGroup());
    // The count goes down into sub-groups: 101, 102 and the one in Hunting Series. The item count
    // is also 3, but there it is two achievements and one sub-group.
    EXPECT_EQ(3, theme->CountAchievements());
    // A sub-group item or a bad index answers the shared empty achievement.
    EXPECT_NE(nullptr, theme->GetAchievement(2));
    // The shared empty achievement is not null, so a null test cannot recognise it; the index of
    // -1 can.
    EXPECT_EQ(-1, theme->IndexOfAchievement(theme->GetAchievement(2)));
    EXPECT_NE(nullptr, theme->GetAchievement(-1));

    // 0xFFFFFFFF stays out of the index but the walk finds it.
    EXPECT_EQ(nullptr, manager.FindIndexedAchievement(0xFFFFFFFFu));
    Achievement* twelve = manager.FindAchievementByGuid(0xFFFFFFFFu);
    ASSERT_NE(nullptr, twelve);
    EXPECT_EQ(series, twelve->GetGroup());
    // The code joins the names from the outermost group inwards with dots. Each word gives its
    // first letter and a number is kept whole: Theme 0 becomes T0, Hunting Series HS and Mission
    // 12 M12.
    EXPECT_EQ("T0.HS.M12", manager.GetMissionDisplayName(twelve));
    // Blanks in a row do not end the code early.
    series->SetGroupName("Hunting  Series 2b");
    // The double blank adds nothing to the code, and the word 2b, which starts with a digit, is
    // kept whole: H, S and 2b give HS2b.
    EXPECT_EQ("T0.HS2b.M12", manager.GetMissionDisplayName(twelve));
}

TEST_F(MissionManagerTest, SeenFlagsAreSizedByTheGameAndClearedAtEachLoad)
{
    struct SeenManager : public MissionManager
    {
        // Load asks this hook how many flags to hold. The plain manager above keeps its list empty
        // because it does not override it.
        int SeenFlagCount() override { return 8; }
    };
    WriteThemeAndPersistent();
    MissionManager plain;
    plain.Load();
    EXPECT_TRUE(plain.GetSeenFlags().empty());
    // With no flags at all, both the write and the read of index 0 have to be tolerated, and the
    // read answers false.
    plain.SetSeen(0, true);
    EXPECT_FALSE(plain.IsSeen(0));

    SeenManager manager;
    manager.Load();
    ASSERT_EQ(8u, manager.GetSeenFlags().size());
    manager.SetSeen(3, true);
    // Eight flags have the indexes 0 to 7, so 8 and -1 lie just outside at either end and must be
    // ignored.
    manager.SetSeen(8, true);
    manager.SetSeen(-1, true);
    EXPECT_TRUE(manager.IsSeen(3));
    EXPECT_FALSE(manager.IsSeen(8));
    // Flag 3 was set before, so this also shows that the flags are refilled: a mere resize to 8
    // would keep the old value.
    manager.Load();
    EXPECT_FALSE(manager.IsSeen(3));
}

TEST_F(MissionManagerTest, AMissingTableLeavesNothingLive)
{
    MissionManager manager;
    // A missing table is not a failed load. The manager counts as loaded with no groups, so the
    // calls below have to cope with a null current group.
    EXPECT_TRUE(manager.Load());
    EXPECT_TRUE(manager.IsLoaded());
    EXPECT_EQ(0, manager.GetGroupCount());
    EXPECT_EQ(nullptr, manager.GetCurrentGroup());
    EXPECT_EQ(nullptr, manager.GetPersistentGroup());
    EXPECT_EQ(nullptr, manager.FindAchievementByGuid(1));
    EXPECT_FALSE(manager.RefreshCurrentGroup());
    // A null list is allowed and asks only for the yes or no.
    EXPECT_FALSE(manager.GetNewlyCompleted(nullptr, true));
}

TEST_F(MissionManagerTest, ProgressIsStoredAsCompleteGroupsCompleteAchievementsAndAccumulativeCounts)
{
    WriteThemeAndPersistent();
    {
        // The inner scope ends this manager before the next one loads, so whatever the second one
        // knows has come from the files.
        MissionManager manager;
        manager.Load();
        AchievementGroup* theme = manager.FindGroup("Theme 0");
        // With all three missions finished the group itself is complete and is stored as the
        // single Guid 10 instead of three achievement entries.
        theme->ForEachAchievement([](Achievement* a) { Finish(a); });
        Achievement* kills = manager.FindAchievementByGuid(201);
        First(kills)->SetRemainingCount(3);  // 2 of 5, accumulative
        Achievement* wins = manager.FindAchievementByGuid(202);
        First(wins)->SetRemainingCount(1);  // only non-accumulative progress
        ASSERT_TRUE(manager.SaveProgress());
        AchievementGroupSaveData& record = manager.GetProgressRecord();
        ASSERT_EQ(1u, record.m_CompletedGroups.size());
        EXPECT_EQ(10u, record.m_CompletedGroups[0]->m_Guid);
        // Only Kills needs an entry: the theme's missions are covered by their group, and the
        // partial count of Wins is not accumulative and is left out.
        ASSERT_EQ(1u, record.m_Achievements.size());
        EXPECT_EQ(201u, record.m_Achievements[0]->m_Guid);
        EXPECT_FALSE(record.m_Achievements[0]->m_bComplete);
        ASSERT_EQ(1u, record.m_Achievements[0]->m_Conditions.size());
        EXPECT_STREQ("TestCountCondition", record.m_Achievements[0]->m_Conditions[0]->GetConditionNameText());
        // The stored number is what remains, 3, not the 2 already counted.
        EXPECT_EQ(3u, record.m_Achievements[0]->m_Conditions[0]->m_Count);
    }
    // SaveProgress writes this second file as well, even though the table holds no generated
    // achievement to put in it.
    EXPECT_NE(std::string::npos, ReadDocument("ActiveMissions.xml").find("<MissionManager Name=\"ActiveMissionsIdentifier\""));

    MissionManager again;
    again.Load();
    EXPECT_TRUE(again.FindGroup("Theme 0")->IsComplete());
    // The target is 5, so 3 remaining means that the progress of 2 survived the reload.
    EXPECT_EQ(3, First(again.FindAchievementByGuid(201))->GetRemainingCount());
    EXPECT_EQ(3, First(again.FindAchievementByGuid(202))->GetRemainingCount());  // back at its target
    // The complete theme offers nothing; the persistent group goes on.
    EXPECT_EQ(0, again.GetCurrentGroup()->GetNumActiveAchievements());
    EXPECT_EQ(2, again.GetPersistentGroup()->GetNumActiveAchievements());
}

TEST_F(MissionManagerTest, AManagerThatNeverLoadedLeavesThePlayersFilesAlone)
{
    const std::string progress = "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData "
                                 "Name=\"AchievementGroupSaveData\"><AchievementSaveDataItem "
                                 "Name=\"AchievementSaveDataItem\" Guid=\"101\" /></AchievementGroupSaveData>"
                                 "</KestXMLDescriptiveNodeFile>";
    Write("Missions.xml", progress);
    MissionManager manager;
    // Without a Load the manager's own record is empty, and writing it would wipe the player's
    // progress; the save has to refuse instead.
    EXPECT_FALSE(manager.SaveProgress());
    EXPECT_EQ(progress, ReadDocument("Missions.xml"));
    // ReadDocument gives an empty string for an absent file, so this shows that the second file
    // was not created either.
    EXPECT_EQ("", ReadDocument("ActiveMissions.xml"));
}

TEST_F(MissionManagerTest, SavedRecordsApplyTheirDefaultsAndCounts)
{
    WriteThemeAndPersistent();
    // The four records cover a missing Complete attribute (101), a count of 4294967295, the
    // largest 32-bit value (102), a count of 0 (201) and a Guid that the table does not have
    // (999), which must not disturb the others.
    Write("Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData Name=\"AchievementGroupSaveData\">"
          "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"101\" />"
          "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"102\" Complete=\"false\">"
          "<AchievementSaveDataCondition Name=\"AchievementSaveDataCondition\" ConditionName=\"TestCountCondition\" "
          "Count=\"4294967295\" /></AchievementSaveDataItem>"
          "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"201\" Complete=\"false\">"
          "<AchievementSaveDataCondition Name=\"AchievementSaveDataCondition\" ConditionName=\"TestCountCondition\" "
          "Count=\"0\" /></AchievementSaveDataItem>"
          "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"999\" />"
          "</AchievementGroupSaveData></KestXMLDescriptiveNodeFile>");
    MissionManager manager;
    manager.Load();
    EXPECT_TRUE(manager.FindAchievementByGuid(101)->IsComplete());  // no "Complete": complete
    Achievement* second = manager.FindAchievementByGuid(102);
    EXPECT_FALSE(second->IsComplete());
    EXPECT_EQ(3, First(second)->GetRemainingCount());  // not recorded: at its target
    Achievement* kills = manager.FindAchievementByGuid(201);
    // A stored 0 is taken as it stands and not mistaken for an unrecorded count. It does not set
    // the complete flag either, as the next check shows.
    EXPECT_EQ(0, First(kills)->GetRemainingCount());
    EXPECT_FALSE(First(kills)->IsComplete());
    // The current group moved on past the complete mission.
    EXPECT_EQ(second, manager.GetCurrentGroup()->GetActiveAchievement(0));
}

TEST_F(MissionManagerTest, TheSaveSlotKeepsAttemptsAndReportsMissingElements)
{
    WriteThemeAndPersistent();
    ListingMissionManager manager;
    manager.Load();
    // Mission 102 is not the one on offer, but ListingMissionManager reports it all the same, so
    // its attempts are written.
    manager.FindAchievementByGuid(102)->SetAttempts(4);
    TiXmlElement root("Save");
    EXPECT_FALSE(manager.WriteSaveNode(nullptr));
    ASSERT_TRUE(manager.WriteSaveNode(&root));
    const TiXmlElement* first = root.FirstChildElement("AchievementMgr")->FirstChildElement("Achievement");
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("101", first->Attribute("Guid"));

    // A second manager that loaded the same table has seen no attempts, so the 4 can come only
    // from the element it reads.
    ListingMissionManager other;
    other.Load();
    ASSERT_TRUE(other.ReadSaveNode(&root));
    EXPECT_EQ(4, other.FindAchievementByGuid(102)->GetAttempts());

    KestTestLog log;
    TiXmlElement empty("Save");
    EXPECT_FALSE(other.ReadSaveNode(&empty));
    EXPECT_TRUE(log.Contains("Could not find 'AchievementMgr' node in XML!"));
    // TinyXML's LinkEndChild takes ownership of the node, so neither this element nor the child
    // added to it is deleted here; both go when empty is destroyed.
    TiXmlElement* list = new TiXmlElement("AchievementMgr");
    empty.LinkEndChild(list);
    list->LinkEndChild(new TiXmlElement("Attempt"));
    EXPECT_FALSE(other.ReadSaveNode(&empty));
    EXPECT_TRUE(log.Contains("Could not find 'Achievement' node in XML!"));
    // The two failed reads must leave the attempts from the earlier good read as they were.
    EXPECT_EQ(4, other.FindAchievementByGuid(102)->GetAttempts());
}

TEST_F(MissionManagerTest, AnEmptyListOfAttemptsReadsBackWithoutAnError)
{
    // Nothing loaded: no achievement is listed, and the save slot holds an empty element.
    ListingMissionManager manager;
    TiXmlElement root("Save");
    ASSERT_TRUE(manager.WriteSaveNode(&root));
    ASSERT_NE(nullptr, root.FirstChildElement("AchievementMgr"));
    EXPECT_EQ(nullptr, root.FirstChildElement("AchievementMgr")->FirstChild());
    KestTestLog log;
    EXPECT_TRUE(manager.ReadSaveNode(&root));
    // The log has to stay empty, not merely lack an error text: an element with no children is
    // valid, unlike one that is missing or starts with the wrong child.
    EXPECT_TRUE(log.m_Entries.empty());
}
}  // namespace

namespace
{
// CountStored alone sets how many deaths of a Sheep are needed. There is no Accumulative
// attribute, so a test that wants progress kept over levels has to insert it.
std::string DeathXml(unsigned guid, int count)
{
    char text[512];
    snprintf(text, sizeof(text),
             "<Achievement Name=\"Achievement\" Guid=\"%u\" MissionCategory=\"Mission %u\">"
             "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"%d\" CharacterName=\"Sheep\" />"
             "</Achievement>",
             guid, guid, count);
    return text;
}

class MissionEventTest : public MissionManagerTest
{
protected:
    void AfterSetUp() override
    {
        // The base setup has to come first: it registers the group and achievement types that the
        // table below names.
        MissionManagerTest::AfterSetUp();
        // One condition type stands for the whole set: if it is registered, RegisterConditionKinds
        // has already run in this process.
        if (!NodeTypeRegistry<Condition>::Instance().Find(*CharacterDeathCondition::StaticType()))
            RegisterConditionKinds();
        // Mission 101 needs two sheep, 102 one and the persistent 201 three, so two deaths finish
        // 101 and leave 201 with one to go.
        Write("Missions/Missions.xml", TableXml(GroupXml(10, "Theme 0", DeathXml(101, 2) + DeathXml(102, 1)) +
                                                GroupXml(20, "Persistent", DeathXml(201, 3))));
    }
};

TEST_F(MissionEventTest, EventsReachThePersistentGroupAndTheOneOfferedMission)
{
    MissionManager manager;
    manager.Load();
    manager.OnLevelEnter();
    EXPECT_EQ(1, manager.FindAchievementByGuid(101)->GetAttempts());
    // Mission 102 belongs to the current group but is not offered yet, so entering the level is no
    // attempt at it.
    EXPECT_EQ(0, manager.FindAchievementByGuid(102)->GetAttempts());
    EXPECT_EQ(0, manager.FindAchievementByGuid(201)->GetAttempts());  // only the current group counts attempts

    // Neither another character's name nor an empty one may move a count; otherwise 101 would be
    // complete before its second sheep.
    manager.OnCharacterDeath("Wolf");
    manager.OnCharacterDeath("");
    manager.OnCharacterDeath("Sheep");
    EXPECT_FALSE(manager.GetNewlyCompleted(nullptr, false));
    manager.OnCharacterDeath("Sheep");
    std::vector<Achievement*> done;
    // Passing true hands the list over and clears it. The earlier calls passed false, which only
    // looks, so this one still finds 101.
    ASSERT_TRUE(manager.GetNewlyCompleted(&done, true));
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(101u, done[0]->GetGuid().code);
    EXPECT_FALSE(manager.GetNewlyCompleted(nullptr, false));  // cleared
    EXPECT_FALSE(manager.FindAchievementByGuid(102)->IsComplete());  // not offered yet
    // Both sheep also counted for the persistent mission: 3 - 2 = 1.
    EXPECT_EQ(1, First(manager.FindAchievementByGuid(201))->GetRemainingCount());

    // The refresh puts 102 on offer. Without it the next death would pass 102 by, just as the
    // first two did.
    ASSERT_TRUE(manager.RefreshCurrentGroup());
    manager.OnCharacterDeath("Sheep");  // completes 102 and the persistent mission
    EXPECT_TRUE(manager.FindAchievementByGuid(102)->IsComplete());
    EXPECT_TRUE(manager.GetPersistentGroup()->IsComplete());
    EXPECT_EQ(2, manager.CountCompletedGroups());
}

TEST_F(MissionEventTest, ACompletePersistentGroupIsPassedOverAndTheOfferedMissionStillCounts)
{
    MissionManager manager;
    manager.Load();
    // Completes 201 without any event, so the deaths that follow find nothing to count in that
    // group.
    manager.GetPersistentGroup()->SetAllComplete();
    manager.OnCharacterDeath("Sheep");
    EXPECT_EQ(1, First(manager.FindAchievementByGuid(101))->GetRemainingCount());
    manager.OnCharacterDeath("Sheep");
    EXPECT_TRUE(manager.FindAchievementByGuid(101)->IsComplete());
    std::vector<Achievement*> done;
    ASSERT_TRUE(manager.GetNewlyCompleted(&done, true));
    // Only 101 is reported: completing a group through SetAllComplete does not enter its missions
    // among the newly completed.
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(101u, done[0]->GetGuid().code);

    // A complete current group likewise leaves the persistent group counting.
    MissionManager other;
    other.Load();
    other.GetCurrentGroup()->SetAllComplete();
    other.OnCharacterDeath("Sheep");
    EXPECT_EQ(2, First(other.FindAchievementByGuid(201))->GetRemainingCount());
}

/// Whether some achievement of the manager has its attempt open.
bool AnyAttemptOpen(const MissionManager& manager)
{
    // The walk returns nothing, so the answer is gathered here; once true, it stays true for the
    // remaining achievements and groups.
    bool open = false;
    for (int i = 0; i < manager.GetGroupCount(); ++i)
        manager.GetGroup(i)->ForEachAchievement([&open](Achievement* a) { open = open || a->IsAttemptOpen(); });
    return open;
}

/// The progress record's entry of the Guid, or null.
const AchievementSaveDataItem* RecordOf(MissionManager& manager, uint32_t guid)
{
    // The pointer handed out belongs to the manager's record. SaveProgress can drop the entry, so
    // look it up again after each save.
    for (const std::unique_ptr<AchievementSaveDataItem>& item : manager.GetProgressRecord().m_Achievements)
        if (item->m_Guid == guid)
            return item.get();
    return nullptr;
}

TEST_F(MissionEventTest, ALevelsSavesWriteTheMissionsAsTheLevelFoundThemUntilItsResultIsSettled)
{
    // The persistent mission counts its sheep over levels.
    std::string accumulative = DeathXml(201, 3);
    // Inserting the attribute in front of CharacterName keeps the XML well formed, as the inserted
    // text ends with its own blank.
    accumulative.insert(accumulative.find("CharacterName"), "Accumulative=\"true\" ");
    Write("Missions/Missions.xml", TableXml(GroupXml(10, "Theme 0", DeathXml(101, 2) + DeathXml(102, 1)) +
                                            GroupXml(20, "Persistent", accumulative)));
    MissionManager manager;
    manager.Load();
    Achievement* twoSheep = manager.FindAchievementByGuid(101);
    Achievement* threeSheep = manager.FindAchievementByGuid(201);
    ASSERT_TRUE(First(threeSheep)->IsAccumulative());
    First(threeSheep)->SetRemainingCount(2);  // one from an earlier level
    // Entering the level fixes the state that later saves go back to: 101 with 2 to go and 201
    // with 2 of its 3 to go.
    manager.OnLevelEnter();
    EXPECT_TRUE(AnyAttemptOpen(manager));
    // Two sheep finish both missions at once, each going from 2 to 0.
    manager.OnCharacterDeath("Sheep");
    manager.OnCharacterDeath("Sheep");
    ASSERT_TRUE(twoSheep->IsComplete());
    ASSERT_EQ(0, First(threeSheep)->GetRemainingCount());

    // A save in the middle of the level: both as the level found them, the level's own state kept.
    ASSERT_TRUE(manager.SaveProgress());
    // At the level's start 101 had no progress worth storing, so it has no entry at all.
    EXPECT_EQ(nullptr, RecordOf(manager, 101));
    const AchievementSaveDataItem* kills = RecordOf(manager, 201);
    ASSERT_NE(nullptr, kills);
    EXPECT_FALSE(kills->m_bComplete);
    ASSERT_EQ(1u, kills->m_Conditions.size());
    // This is the count at the level's start, not the live 0.
    EXPECT_EQ(2u, kills->m_Conditions[0]->m_Count);
    // In play the persistent group is complete, since its only mission is met, but that too has to
    // stay out of the record until the result is settled.
    EXPECT_EQ(0u, manager.GetProgressRecord().m_CompletedGroups.size());
    EXPECT_TRUE(twoSheep->IsComplete());
    EXPECT_TRUE(First(twoSheep)->IsComplete());
    EXPECT_TRUE(threeSheep->IsComplete());
    EXPECT_EQ(0, First(threeSheep)->GetRemainingCount());

    // A mission paid on its own is the player's from then on; the rest waits for the result.
    twoSheep->GrantRewards();
    ASSERT_TRUE(manager.SaveProgress());
    ASSERT_NE(nullptr, RecordOf(manager, 101));
    EXPECT_TRUE(RecordOf(manager, 101)->m_bComplete);
    ASSERT_NE(nullptr, RecordOf(manager, 201));
    EXPECT_FALSE(RecordOf(manager, 201)->m_bComplete);

    // The result settled: the save that follows writes everything as it stands.
    manager.SettleAttempt();
    EXPECT_FALSE(AnyAttemptOpen(manager));
    ASSERT_TRUE(manager.SaveProgress());
    // The entry for 201 has not been lost: its group is now complete, so the record holds the
    // group's Guid 20 in its place.
    EXPECT_EQ(nullptr, RecordOf(manager, 201));
    ASSERT_EQ(1u, manager.GetProgressRecord().m_CompletedGroups.size());
    EXPECT_EQ(20u, manager.GetProgressRecord().m_CompletedGroups[0]->m_Guid);

    MissionManager again;
    again.Load();
    EXPECT_TRUE(again.FindAchievementByGuid(101)->IsComplete());
    EXPECT_TRUE(again.GetPersistentGroup()->IsComplete());
}

TEST_F(MissionEventTest, LeavingALevelWithoutItsResultTakesBackWhatItMet)
{
    MissionManager manager;
    manager.Load();
    Achievement* twoSheep = manager.FindAchievementByGuid(101);
    manager.OnLevelEnter();
    manager.OnCharacterDeath("Sheep");
    manager.OnCharacterDeath("Sheep");
    ASSERT_TRUE(twoSheep->IsComplete());
    manager.RefreshCurrentGroup();  // the met mission leaves the active list
    // Mission 101 has already left the active list, so the restore cannot rely on that list to
    // find what it must take back.
    manager.RestoreUnsavedProgress();
    EXPECT_FALSE(AnyAttemptOpen(manager));
    EXPECT_FALSE(twoSheep->IsComplete());
    EXPECT_EQ(2, First(twoSheep)->GetRemainingCount());
    // In this table 201 is not accumulative and started at 3, so both sheep are taken back.
    EXPECT_EQ(3, First(manager.FindAchievementByGuid(201))->GetRemainingCount());
    ASSERT_TRUE(manager.SaveProgress());
    EXPECT_EQ(nullptr, RecordOf(manager, 101));

    // After a settled result the way home keeps what was paid (the next mission is offered now).
    Achievement* oneSheep = manager.FindAchievementByGuid(102);
    manager.OnLevelEnter();
    manager.OnCharacterDeath("Sheep");
    ASSERT_TRUE(oneSheep->IsComplete());
    // The order matters: settling closes the attempt, so the restore that follows has nothing left
    // to undo. The other way round, 102 would be lost.
    manager.SettleAttempt();
    manager.RestoreUnsavedProgress();
    EXPECT_TRUE(oneSheep->IsComplete());
}

TEST_F(MissionEventTest, AnAbandonedAttemptGoesBackToTheLevelStart)
{
    MissionManager manager;
    manager.Load();
    manager.OnLevelEnter();
    manager.OnCharacterDeath("Sheep");
    // The pointer is read again after the restore, so the count has to be put back in the same
    // condition object and not in a replacement.
    Condition* kills = First(manager.FindAchievementByGuid(201));
    EXPECT_EQ(2, kills->GetRemainingCount());
    manager.RestoreActiveProgress();
    EXPECT_EQ(3, kills->GetRemainingCount());
    EXPECT_EQ(2, First(manager.FindAchievementByGuid(101))->GetRemainingCount());
}
}  // namespace

namespace
{
TEST_F(MissionManagerTest, TheFilesClassesAreCreatableByTypeName)
{
    for (const char* name : {"AchievementGroupSaveData", "AchievementGroupSaveDataItem", "AchievementSaveDataItem",
                             "AchievementSaveDataCondition", "ActiveMissionsIdentifier", "AchievementGroup"})
    {
        // The caller owns the node that Create returns, hence the delete at the end of each round.
        KestNode* node = NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, TypeName(name).id);
        ASSERT_NE(nullptr, node) << name;
        // Comparing the id with the object's own type catches a name that is registered to the
        // wrong class.
        EXPECT_EQ(TypeName(name).id, *node->GetType()) << name;
        delete node;
    }
    // Generated achievements are created through the Achievement registry here, not the KestNode
    // one used above.
    Achievement* generated =
        NodeTypeRegistry<Achievement>::Instance().Create(KEST_ALLOC_TAG, TypeName("GeneratedAchievement").id);
    ASSERT_NE(nullptr, generated);
    EXPECT_TRUE(generated->IsGenerated());
    delete generated;
}
}  // namespace

namespace
{
// The place text is pasted straight into the start tag behind Number, so any attributes in it must
// begin with a blank. Number is how many uses the contract has left.
std::string ContractXml(unsigned guid, const char* name, int number, const char* place = "")
{
    char text[640];
    snprintf(text, sizeof(text),
             "<Achievement Name=\"GeneratedAchievement\" Guid=\"%u\" MissionCategory=\"Contract\" MissionName=\"%s\" "
             "Number=\"%d\"%s><Condition Name=\"TestCountCondition\" Guid=\"1\" CountStored=\"2\" /></Achievement>",
             guid, name, number, place);
    return text;
}

const char kContractPlace[] = " LevelListDirName=\"Theme0\" LevelSetType=\"Story\" LevelName=\"Level 01\"";

// Contract 301 comes ahead of the plain mission 101, so it is the one on offer after Load. Its
// Number of 2 is also the old value in the test that cuts saves.
class ContractTest : public MissionManagerTest
{
protected:
    void AfterSetUp() override
    {
        MissionManagerTest::AfterSetUp();
        Write("Missions/Missions.xml",
              TableXml(GroupXml(10, "Theme 0", ContractXml(301, "Table", 2, kContractPlace) +
                                                   AchievementXml(101, "Mission 1"))));
    }
};

TEST_F(ContractTest, TheSavedContractTakesThePlaceOfTheTablesOne)
{
    // The saved contract shares the Guid but has another name and number and no level, so each
    // check below can tell which source a value came from.
    Write("ActiveMissions.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager "
                                "Name=\"ActiveMissionsIdentifier\">" +
                                    ContractXml(301, "Saved", 5) + "</MissionManager></KestXMLDescriptiveNodeFile>");
    MissionManager manager;
    manager.Load();
    Achievement* contract = manager.FindAchievementByGuid(301);
    ASSERT_NE(nullptr, contract);
    EXPECT_STREQ("Saved", contract->GetMissionNameFormat());
    // The saved contract plays the level the table names (the player's file keeps none).
    EXPECT_STREQ("Theme0", contract->GetLevelListDirName());
    EXPECT_STREQ("Story", contract->GetLevelSetType().CStr());
    EXPECT_STREQ("Level 01", contract->GetLevelName());
    // The index, the owning group, the position and the active list must all lead to the new
    // object; an entry left behind would still point to the one it replaced.
    EXPECT_EQ(contract, manager.FindIndexedAchievement(301));
    EXPECT_EQ(manager.GetGroup(0), contract->GetGroup());
    EXPECT_EQ(0, manager.GetGroup(0)->IndexOfAchievement(contract));
    EXPECT_EQ(contract, manager.GetCurrentGroup()->GetActiveAchievement(0));
    // Load saved the contract again in full.
    EXPECT_NE(std::string::npos, ReadDocument("ActiveMissions.xml").find("MissionName=\"Saved\""));
}

TEST_F(ContractTest, ACompleteContractWithUsesLeftIsNotRecordedComplete)
{
    MissionManager manager;
    manager.Load();
    GeneratedAchievement* contract = static_cast<GeneratedAchievement*>(manager.FindAchievementByGuid(301));
    Finish(contract);
    ASSERT_TRUE(contract->IsComplete());
    EXPECT_FALSE(manager.GetGroup(0)->IsComplete());
    // With 101 done, the contract is all that can keep the group open; the check before this one
    // would have been false for 101 alone.
    manager.FindAchievementByGuid(101)->SetComplete(true);
    EXPECT_FALSE(manager.GetGroup(0)->IsComplete());  // the contract still has uses left
    ASSERT_TRUE(manager.SaveProgress());
    AchievementGroupSaveData& record = manager.GetProgressRecord();
    EXPECT_TRUE(record.m_CompletedGroups.empty());
    // The contract answers IsComplete with true but gets no entry, because it still has 2 uses
    // left.
    ASSERT_EQ(1u, record.m_Achievements.size());
    EXPECT_EQ(101u, record.m_Achievements[0]->m_Guid);
}

TEST_F(ContractTest, ASaveCutAtAnyFileOperationLeavesEachFileOldOrNew)
{
    MissionManager manager;
    manager.Load();  // writes both files: the old state
    // The new state differs from the old by one value in each file: one achievement entry instead
    // of none, and Number 7 instead of 2. That lets each file be judged on its own.
    manager.FindAchievementByGuid(101)->SetComplete(true);
    static_cast<GeneratedAchievement*>(manager.FindAchievementByGuid(301))->SetNumber(7);

    int failures = 0;
    // Each round fails a later file operation. The 200 is only an upper limit: the loop ends at
    // the first save that has fewer than n operations and so goes through.
    for (int n = 1; n < 200; ++n)
    {
        m_Main.Arm(n);
        const bool saved = manager.SaveProgress();
        const bool failed = m_Main.HasFailed();
        // Disarmed before the files are read back, so that the checks themselves cannot hit the
        // fault.
        m_Main.Arm(0);
        // The return value must report each cut; a save that swallowed the failure would answer
        // true here.
        EXPECT_EQ(saved, !failed) << n;
        AchievementGroupSaveData record;
        ASSERT_TRUE(record.Read(MissionManager::kProgressFile)) << "cut at operation " << n;
        // No entry is the old file and one entry the new. The two files may disagree after a cut,
        // since each is replaced separately.
        EXPECT_LE(record.m_Achievements.size(), 1u) << n;
        ActiveMissions active;
        ASSERT_TRUE(active.Read()) << "cut at operation " << n;
        ASSERT_EQ(1u, active.GetCount()) << n;
        const int32_t number = static_cast<GeneratedAchievement*>(active.Get(0))->GetNumber();
        EXPECT_TRUE(number == 2 || number == 7) << n;
        if (!failed)
        {
            EXPECT_EQ(1u, record.m_Achievements.size());
            EXPECT_EQ(7, number);
            break;
        }
        ++failures;
        // Back to the old files for the next cut.
        manager.FindAchievementByGuid(101)->SetComplete(false);
        static_cast<GeneratedAchievement*>(manager.FindAchievementByGuid(301))->SetNumber(2);
        // This save runs without a fault and must succeed over whatever the cut one left behind,
        // so each round starts from the same files.
        ASSERT_TRUE(manager.SaveProgress());
        manager.FindAchievementByGuid(101)->SetComplete(true);
        static_cast<GeneratedAchievement*>(manager.FindAchievementByGuid(301))->SetNumber(7);
    }
    // Guards the test itself: if the fault never struck, the loop would stop at n = 1 and nothing
    // would have been cut.
    EXPECT_GT(failures, 4);
}
}  // namespace
