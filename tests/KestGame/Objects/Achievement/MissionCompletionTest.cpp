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

    EXPECT_EQ(m_Game->GetTotalPlayTime(), m_Game->GetLastMissionCompleteTime());
    // The online name reaches the running engine's online services.
    KestOnline* online = GetEngine()->GetOnline();
    ASSERT_NE(nullptr, online);
    const AchievementEntry* entry = online->FindAchievementEntry("grp.first");
    ASSERT_NE(nullptr, entry);
    EXPECT_FLOAT_EQ(100.0f, entry->progress);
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
