// The middle game class: a game may put a mission manager of its own class in place of the
// framework's, and the mission events of the game's services and the game's own mission steps
// (the save's achievements) then reach that manager.

#include "KestGame/Manager/Game/cGame.h"

#include "KestGame/GameStates/RunningWorldTestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <utility>
#include <vector>

namespace
{

/// A mission manager that records the events that reach it.
class RecordingMissions : public MissionManager
{
public:
    bool CollectActiveAchievements(std::vector<Achievement*>* out) override
    {
        ++m_Collects;
        return MissionManager::CollectActiveAchievements(out);
    }
    void OnLevelScore(int32_t score, float accuracy) override
    {
        m_Scores.push_back(std::make_pair(score, accuracy));
        MissionManager::OnLevelScore(score, accuracy);
    }

    int m_Collects = 0;
    std::vector<std::pair<int32_t, float>> m_Scores;
};

/// A game with its own mission manager, installed as a game installs it.
class OwnMissionsGame : public RunningWorldGame
{
public:
    OwnMissionsGame() { SetMissionManager(&m_Missions); }
    ~OwnMissionsGame() override
    {
        RemoveAllStates();
        SetMissionManager(nullptr);
    }
    using cGame::SetMissionManager;
    MissionManager* GetFrameworkMissions() { return &m_MissionManager; }

    RecordingMissions m_Missions;
};

class cGameTest : public RunningWorldFixture
{
};

}  // namespace

TEST_F(cGameTest, AGamesOwnMissionManagerHearsTheMissionEventsAndTheSave)
{
    m_Game.reset();
    OwnMissionsGame* game = new OwnMissionsGame();
    m_Game.reset(game);
    ASSERT_TRUE(game->GetLevelMgr().Load("Levels//Levels.xml"));
    game->GetLevelMgr().SetCurrentLevel(game->GetLevelMgr().FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
    EXPECT_EQ(&game->m_Missions, game->GetMissionManager());
    StartWorld();

    // A score event of the level's objects goes through the game's services to its manager.
    GetGameObjectServices()->ReportLevelScore(1500, 40.0f);
    EXPECT_EQ((std::vector<std::pair<int32_t, float>>{{1500, 40.0f}}), game->m_Missions.m_Scores);

    // The save asks the game's manager which achievements keep their attempts.
    TiXmlElement root("SaveSlot");
    game->WriteSave(&root);
    EXPECT_EQ(1, game->m_Missions.m_Collects);
    EXPECT_NE(nullptr, root.FirstChildElement("AchievementMgr"));
}

TEST_F(cGameTest, WithoutItsOwnTheGameUsesTheFrameworksManager)
{
    m_Game.reset();
    OwnMissionsGame* game = new OwnMissionsGame();
    m_Game.reset(game);
    game->m_Missions.m_Scores.clear();
    // Taking the game's own away puts the framework's back, never nothing.
    game->SetMissionManager(nullptr);
    EXPECT_EQ(game->GetFrameworkMissions(), game->GetMissionManager());
    GetGameObjectServices()->ReportLevelScore(10, 1.0f);
    EXPECT_TRUE(game->m_Missions.m_Scores.empty());
}
