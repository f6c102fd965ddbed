// A mission completed by a game event: the analytics it sends, the game object's completion
// stamp, the online report, and the game object's mission queries.
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Achievement/MissionTableFixture.h"

#include "KestEngine/Base/EngineCore.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
std::string MissionTable()
{
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
           "<Achievement Name=\"Achievement\" Guid=\"101\" MissionCategory=\"Mission 12\" GameCenterName=\"grp.first\">"
           "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"1\" CharacterName=\"Sheep\" />"
           "</Achievement></AchievementGroup>"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"20\" GroupName=\"Persistent\">"
           "<Achievement Name=\"GeneratedAchievement\" Guid=\"201\" MissionCategory=\"Contract\" Number=\"2\">"
           "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"1\" CharacterName=\"Sheep\" />"
           "</Achievement></AchievementGroup>"
           "</MissionManager></KestXMLDescriptiveNodeFile>";
}

typedef std::vector<std::pair<std::string, std::string> > Pairs;

std::vector<std::string> Keys(const Pairs& pairs)
{
    std::vector<std::string> keys;
    for (const auto& p : pairs)
        keys.push_back(p.first);
    return keys;
}

std::string Value(const Pairs& pairs, const char* key)
{
    for (const auto& p : pairs)
        if (p.first == key)
            return p.second;
    return "<none>";
}

class MissionCompletionTest : public MissionTableFixture
{
protected:
    std::string MissionTableText() const override { return MissionTable(); }
};

TEST_F(MissionCompletionTest, ACompletionSendsItsEventsStampsThePlayTimeAndReportsTheOnlineName)
{
    PlayerInventory& inventory = User();
    inventory.AddCoins(250, 0);
    static_cast<GeneratedAchievement*>(Missions()->FindAchievementByGuid(201))->SetSeed(12345678901234ULL);
    Missions()->OnLevelEnter();
    Missions()->OnLevelEnter();
    m_Game->SetLastMissionCompleteTime(-1.0f);

    Missions()->OnCharacterDeath("Sheep");

    const std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    ASSERT_EQ(4u, events.size());
    // The persistent group's contract first, then the offered mission.
    EXPECT_EQ("Mission Complete : Programmatic", events[0].name);
    EXPECT_EQ((std::vector<std::string>{"GUID", "RandomSeed", "Attempts", "MissionsComplete", "MissionGroupsComplete",
                                        "CoinTotal", "PlayTime"}),
              Keys(events[0].parameters));
    EXPECT_EQ("201", Value(events[0].parameters, "GUID"));
    EXPECT_EQ("12345678901234", Value(events[0].parameters, "RandomSeed"));
    EXPECT_EQ("0", Value(events[0].parameters, "Attempts"));
    EXPECT_EQ("1", Value(events[0].parameters, "MissionsComplete"));
    EXPECT_EQ("MissionProgress", events[1].name);
    EXPECT_EQ((Pairs{{"MissionNumber", "1"}}), events[1].parameters);

    EXPECT_EQ("Mission Complete : T0.M12", events[2].name);
    EXPECT_EQ((std::vector<std::string>{"GUID", "Attempts", "MissionsComplete", "MissionGroupsComplete", "CoinTotal",
                                        "PlayTime"}),
              Keys(events[2].parameters));
    EXPECT_EQ("101", Value(events[2].parameters, "GUID"));
    EXPECT_EQ("2", Value(events[2].parameters, "Attempts"));
    EXPECT_EQ("2", Value(events[2].parameters, "MissionsComplete"));
    EXPECT_EQ("1", Value(events[2].parameters, "MissionGroupsComplete"));  // Theme 0; the contract has uses left
    EXPECT_EQ(inventory.GetCoinBalanceLabel(), Value(events[2].parameters, "CoinTotal"));
    EXPECT_EQ(m_Game->GetTotalPlayTimeRangeLabel(), Value(events[2].parameters, "PlayTime"));
    EXPECT_EQ((Pairs{{"MissionNumber", "2"}}), events[3].parameters);

    // Met in the level's attempt: the stamp and the online report wait for the results.
    KestOnline* online = GetEngine()->GetOnline();
    ASSERT_NE(nullptr, online);
    EXPECT_EQ(-1.0f, m_Game->GetLastMissionCompleteTime());
    EXPECT_EQ(nullptr, online->FindAchievementEntry("grp.first"));
    Missions()->SettleAttempt();
    // Stamped with the play time the goal was met at; the online name reaches the running
    // engine's online services.
    EXPECT_EQ(m_Game->GetTotalPlayTime(), m_Game->GetLastMissionCompleteTime());
    const AchievementEntry* entry = online->FindAchievementEntry("grp.first");
    ASSERT_NE(nullptr, entry);
    EXPECT_FLOAT_EQ(100.0f, entry->progress);
    // Settled once: a second settle stamps and reports nothing again.
    m_Game->SetLastMissionCompleteTime(-1.0f);
    Missions()->SettleAttempt();
    EXPECT_EQ(-1.0f, m_Game->GetLastMissionCompleteTime());
}

TEST_F(MissionCompletionTest, AGoalMetInAHuntLeftWithoutItsResultsIsNeitherStampedNorReported)
{
    KestOnline* online = GetEngine()->GetOnline();
    ASSERT_NE(nullptr, online);
    Missions()->OnLevelEnter();
    m_Game->SetLastMissionCompleteTime(-1.0f);
    Missions()->OnCharacterDeath("Sheep");
    ASSERT_TRUE(Missions()->FindAchievementByGuid(101)->IsComplete());
    // A save in the middle of the hunt (pause, a refill) writes no stamp.
    Missions()->SaveProgress();
    EXPECT_EQ(-1.0f, m_Game->GetLastMissionCompleteTime());
    // Left for the front end without the results: nothing of the goal is kept, now or later.
    Missions()->RestoreUnsavedProgress();
    Missions()->SettleAttempt();
    Missions()->SaveProgress();
    EXPECT_FALSE(Missions()->FindAchievementByGuid(101)->IsComplete());
    EXPECT_EQ(-1.0f, m_Game->GetLastMissionCompleteTime());
    EXPECT_EQ(nullptr, online->FindAchievementEntry("grp.first"));

    // A restart takes the goal back before the results: they find it unmet, and report nothing.
    Missions()->OnLevelEnter();
    Missions()->OnCharacterDeath("Sheep");
    ASSERT_TRUE(Missions()->FindAchievementByGuid(101)->IsComplete());
    Missions()->RestoreActiveProgress();
    Missions()->SettleAttempt();
    EXPECT_EQ(-1.0f, m_Game->GetLastMissionCompleteTime());
    EXPECT_EQ(nullptr, online->FindAchievementEntry("grp.first"));
}

TEST_F(MissionCompletionTest, AGoalPaidByItsOwnRewardIsStampedAndReportedByTheSaveThatWritesIt)
{
    KestOnline* online = GetEngine()->GetOnline();
    ASSERT_NE(nullptr, online);
    Missions()->OnLevelEnter();
    m_Game->SetLastMissionCompleteTime(-1.0f);
    Missions()->OnCharacterDeath("Sheep");
    Achievement* mission = Missions()->FindAchievementByGuid(101);
    ASSERT_TRUE(mission->IsComplete());
    EXPECT_EQ(nullptr, online->FindAchievementEntry("grp.first"));
    // Its reward settles its attempt (a contract's screen pays it), and its save follows.
    mission->GrantRewards();
    Missions()->SaveProgress();
    EXPECT_EQ(m_Game->GetTotalPlayTime(), m_Game->GetLastMissionCompleteTime());
    ASSERT_NE(nullptr, online->FindAchievementEntry("grp.first"));
    // Going home then keeps what was paid.
    Missions()->RestoreUnsavedProgress();
    EXPECT_TRUE(mission->IsComplete());
}

TEST_F(MissionCompletionTest, AGoalMetOutsideAnyAttemptIsStampedAndReportedAtOnce)
{
    // No level entered: an event of the front end (a weapon bought) completes it.
    m_Game->SetLastMissionCompleteTime(-1.0f);
    Missions()->OnCharacterDeath("Sheep");
    EXPECT_EQ(m_Game->GetTotalPlayTime(), m_Game->GetLastMissionCompleteTime());
    ASSERT_NE(nullptr, GetEngine()->GetOnline()->FindAchievementEntry("grp.first"));
}

TEST_F(MissionCompletionTest, AGameDispatchLogsItsCompletionAsAnEventMadeOneIs)
{
    // A game's own event walk completes the mission and logs it through the manager.
    AchievementGroup* theme = Missions()->FindGroup("Theme 0");
    Achievement* mission = Missions()->FindAchievementByGuid(101);
    mission->SetComplete(true);
    std::vector<uint32_t> completed;
    Missions()->LogMissionComplete(theme, mission, &completed);

    EXPECT_EQ((std::vector<uint32_t>{101u}), completed);
    std::vector<Achievement*> newly;
    ASSERT_TRUE(theme->GetNewlyCompleted(&newly, true));
    EXPECT_EQ((std::vector<Achievement*>{mission}), newly);
    const std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("Mission Complete : T0.M12", events[0].name);
    EXPECT_EQ("MissionProgress", events[1].name);
    EXPECT_EQ(m_Game->GetTotalPlayTime(), m_Game->GetLastMissionCompleteTime());

    // Without a list only the group records it; without a group nothing happens.
    Missions()->LogMissionComplete(theme, mission, nullptr);
    ASSERT_TRUE(theme->GetNewlyCompleted(&newly, true));
    KestTestLog log;
    Missions()->LogMissionComplete(nullptr, mission, &completed);
    EXPECT_EQ(1u, completed.size());
    EXPECT_EQ(4u, GetPlatformAnalytics().GetEvents().size());
    EXPECT_TRUE(log.Contains("LogMissionComplete"));
}

TEST_F(MissionCompletionTest, AFailedMissionIsOneLogLineAndNothingElse)
{
    KestTestLog log;
    Achievement* contract = Missions()->FindAchievementByGuid(201);
    contract->SetMissionName("Kill %d sheep");
    contract->SetArgument(0, "1");
    contract->ResolveArguments();
    m_Game->GetEventLog().MissionFailed(contract, "Quota not met");
    m_Game->GetEventLog().MissionFailed(nullptr, nullptr);
    ASSERT_EQ(2u, log.m_Entries.size());
    EXPECT_EQ("INFO: Failed : Kill 1 sheep : Quota not met\n", log.m_Entries[0].line);
    EXPECT_EQ("INFO: Failed :  : \n", log.m_Entries[1].line);
    EXPECT_TRUE(GetPlatformAnalytics().GetEvents().empty());
    EXPECT_EQ(nullptr, GetEngine()->GetOnline()->FindAchievementEntry("grp.first"));
}

TEST_F(MissionCompletionTest, TheGameObjectAsksTheMissionManagerForItsAnalyticsMissionAndOnlineNames)
{
    std::string name;
    int attempts = -1;
    Missions()->OnLevelEnter();
    ASSERT_TRUE(m_Game->GetAnalyticsMission(&name, &attempts));
    EXPECT_EQ("T0.M12", name);
    EXPECT_EQ(1, attempts);
    EXPECT_EQ(Missions()->FindAchievementByGuid(101), m_Game->FindMissionAchievement("grp.first"));
    EXPECT_EQ(nullptr, m_Game->FindMissionAchievement("grp.unknown"));

    // The event context carries the mission only while there is a current group.
    std::map<std::string, std::string> parameters;
    m_Game->LogAnalyticsEventWithContext("Test", parameters, false, false, false, false);
    ASSERT_EQ(1u, GetPlatformAnalytics().GetEvents().size());
    EXPECT_EQ("T0.M12", parameters["Mission"]);
    EXPECT_EQ("1", parameters["Mission Attempts"]);
    Missions()->SetCurrentGroup(nullptr);
    EXPECT_FALSE(m_Game->GetAnalyticsMission(&name, &attempts));
}
}  // namespace
