// The game's answers about missions and the current level, through a game with its services
// installed, a World on its state list and a current level: kills and pick-ups reach the
// missions and the level's score, a player's death counts for the game and the level, the
// level gives its geometry, music and camera snap, the pause button pushes the pause menu,
// the level holds the online achievement reports while it is played, the kill-time window
// reads the level's clock and coin requirements read the active inventory.

#include "KestGame/Manager/Game/cGame.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/GameObjectTestServices.h"
#include "KestGame/Objects/Level/LevelCamera.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// Graphics that make every font asked for and keep the names.
class FontGraphics : public KestTestGraphics
{
public:
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        (void)tag;
        (void)handle;
        m_Fonts.push_back(name ? name : "");
        return 1;
    }
    std::vector<std::string> m_Fonts;
};

/// A level whose world is 0..600 high and -50..2000 wide, with objects at the top drawn at
/// half size; it counts the plays of its music.
class DepthLevel : public Level
{
public:
    static const TypeId* StaticType()
    {
        static const TypeId s_Type = LevelClassId("DepthLevel");
        return &s_Type;
    }
    const TypeId* GetType() const override { return StaticType(); }
    void GetWorldBounds(float* top, float* bottom, float* left, float* right) override
    {
        *top = 600.0f;
        *bottom = 0.0f;
        *left = -50.0f;
        *right = 2000.0f;
    }
    float GetFarDepthScale() override { return 0.5f; }
    void PlayMusic() override
    {
        ++m_MusicPlays;
        Level::PlayMusic();
    }
    int m_MusicPlays = 0;
};

/// The game with its mission manager, its services installed and the user inventory active.
class LevelServicesGame : public cGame
{
public:
    LevelServicesGame()
    {
        m_PreviousSettings = SetGameSettings(&m_Settings);
        InstallObjectServices();
        InitInventoryCategories(&m_UserInventory);
        m_ActiveInventory = &m_UserInventory;
    }
    ~LevelServicesGame() override
    {
        UninstallObjectServices();
        SetGameSettings(m_PreviousSettings);
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

const char* const kLevels = "<Levels><LeaderboardInfo />"
                            "<LevelList DirectoryName=\"Jungle\" DisplayName=\"Jungle\"><LeaderboardInfo />"
                            "<LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />"
                            "<Level Type=\"DepthLevel\" LevelName=\"J1\" MusicTrackName=\"Jungle\"><LeaderboardInfo />"
                            "</Level></LevelSet></LevelList></Levels>";

/// A mission table whose "Persistent" group holds the achievements given.
std::string Missions(const std::string& achievements)
{
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"20\" GroupName=\"Persistent\">" +
           achievements + "</AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>";
}

/// An achievement of one condition (class and attributes given) to be met count times.
std::string Mission(unsigned guid, const char* condition, const std::string& attributes, int count = 1)
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionCategory=\"M" +
           std::to_string(guid) + "\"><Condition Name=\"" + condition + "\" Guid=\"1\" CountStored=\"" +
           std::to_string(count) + "\" " + attributes + " /></Achievement>";
}

class GameBaseServicesLevelTest : public KestEngineFixture<FontGraphics>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        static const bool s_Registered = RegisterLevelClass<DepthLevel>("DepthLevel");
        ASSERT_TRUE(s_Registered);
        GetPlatformOnline().Reset();
        m_Game.reset(new LevelServicesGame());

        WriteCharacter("Hunter", "");
        WriteCharacter("Wolf", "DefaultScore=\"40\"");
        WriteCharacter("Fox", "");
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions>"
              "<Definition Name=\"Hunter\" DirPath=\"Character/Hunter/\"/>"
              "<Definition Name=\"Wolf\" DirPath=\"Character/Wolf/\"/>"
              "<Definition Name=\"Fox\" DirPath=\"Character/Fox/\">"
              "<UnlockRequirement LevelSetType=\"Story\" MedalValue=\"1\" CoinsRequired=\"200\"/></Definition>"
              "</CharacterDefinitions>");
        ASSERT_EQ(1, m_Game->LoadResidentAssets());
        m_Game->GetCharacterResourceManager().LoadDefinitions({"Hunter", "Wolf"}, false);

        Write("Levels/Levels.xml", kLevels);
        LevelMgr& levels = m_Game->GetLevelMgr();
        ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
        m_Level = static_cast<DepthLevel*>(levels.FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        ASSERT_NE(nullptr, m_Level);
        m_World = new World();
        m_Game->PushState(m_World, kPlaceBottom);
        levels.SetCurrentLevel(m_Level);
        ResetLevelCameraState();
    }
    void BeforeTearDown() override
    {
        m_Game.reset();
        GetPlatformOnline().Reset();
    }

    void WriteCharacter(const std::string& name, const std::string& params)
    {
        Write("Character/" + name + "/Definition.xml", "<Definition><Params " + params + "/></Definition>");
        Write("Character/" + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
    }
    void LoadMissions(const std::string& achievements)
    {
        Write("Missions/Missions.xml", Missions(achievements));
        ASSERT_TRUE(m_Game->GetMissionManager()->Load());
    }
    bool IsComplete(unsigned guid)
    {
        Achievement* achievement = m_Game->GetMissionManager()->FindAchievementByGuid(guid);
        EXPECT_NE(nullptr, achievement) << guid;
        return achievement && achievement->IsComplete();
    }
    GameCharacter* Spawn(const char* definition, const std::string& instance, bool player)
    {
        return m_World->GetCharacterMgr().CreateCharacter(TypeName(definition), TypeName(instance.c_str()), 0.0f,
                                                          0.0f, 0.0f, player, 1, 0, 0, nullptr);
    }
    /// The player, hitting three shots of four (75 percent).
    GameCharacter* SpawnSharpHunter()
    {
        m_Game->GetUserInventory().SetPlayerName("Hunter");
        GameCharacter* hunter = Spawn("Hunter", "Hunter", true);
        if (hunter)
        {
            for (int i = 0; i < 3; ++i)
                hunter->RecordHit();
            hunter->RecordMiss();
        }
        return hunter;
    }

    std::unique_ptr<LevelServicesGame> m_Game;
    World* m_World = nullptr;
    DepthLevel* m_Level = nullptr;
};

}  // namespace

TEST_F(GameBaseServicesLevelTest, KillsAndPickUpsReachTheMissionsAndTheLevelScoreTimesItsMultiplier)
{
    LoadMissions(Mission(301, "CharacterDeathCondition", "CharacterName=\"Wolf\"") +
                 Mission(302, "GameObjectDestroyCondition", "LocalTypeName=\"TestCrate\"") +
                 Mission(303, "LevelScoreCondition", "Score=\"420\" PlayerOneAccuracy=\"75\"") +
                 Mission(304, "CollectablePickupCondition", "CollectableType=\"TransitionToHUDCollectable\""));
    m_Level->SetScoreMultiplier(3);
    ASSERT_EQ(m_Level, GetGameObjectServices()->GetCurrentLevel());
    GameCharacter* hunter = SpawnSharpHunter();
    ASSERT_NE(nullptr, hunter);
    ASSERT_EQ(hunter, m_Game->GetPlayerCharacter());

    // The player's kill of a wolf: the mission counts it, the level adds 40 x 3.
    GameCharacter* wolf = Spawn("Wolf", "Wolf1", false);
    ASSERT_NE(nullptr, wolf);
    wolf->BeginDying();
    EXPECT_TRUE(IsComplete(301));
    EXPECT_EQ(120, m_Level->GetScore());
    EXPECT_FALSE(IsComplete(303));  // a character's kill tells the missions no score

    // A destroyed crate worth 100: the level reaches 420 and tells the missions with the
    // player's 75 percent.
    KestStrongRef<KestTestCrate> crate(new KestTestCrate());
    crate->m_bManaged = true;
    crate->m_bHeapOwned = true;
    TestDefinition<GameObjectInfo>* definition = new TestDefinition<GameObjectInfo>();
    definition->GetInfo().m_DefaultScore = 100;
    definition->Bind(crate.Get(), "test");
    EXPECT_FALSE(IsComplete(302));
    crate->Kill();
    EXPECT_TRUE(IsComplete(302));
    EXPECT_EQ(420, m_Level->GetScore());
    EXPECT_TRUE(IsComplete(303));

    EXPECT_FALSE(IsComplete(304));
    GetGameObjectServices()->ReportCollectablePickup(TransitionToHUDCollectable::GetRegistryName());
    EXPECT_TRUE(IsComplete(304));
}

TEST_F(GameBaseServicesLevelTest, TheCurrentLevelKeepsDeathsScoreAndGivesItsGeometryMusicAndCameraSnap)
{
    GameObjectServices* services = GetGameObjectServices();
    Level* level = services->GetCurrentLevel();
    ASSERT_EQ(m_Level, level);

    // Without a level the neutral answers stand.
    int32_t score = -1;
    float scale = -1.0f;
    float left = 0.0f;
    float right = 0.0f;
    EXPECT_EQ(0, services->AddLevelScore(nullptr, 10, &score));
    EXPECT_EQ(-1, score);
    EXPECT_EQ(0, services->GetScaleForWorldPosY(nullptr, 0.0f, 100.0f, 250.0f, &scale));
    EXPECT_EQ(1, services->GetLevelFlag(nullptr));
    EXPECT_EQ(0, services->GetLevelWorldBounds(nullptr, &left, &right));
    services->JumpLevelCameraToPlayer(nullptr);
    EXPECT_FALSE(GetLevelCameraState().snapRequested);

    m_Level->SetScoreMultiplier(2);
    EXPECT_EQ(1, services->AddLevelScore(level, 50, &score));
    EXPECT_EQ(100, score);
    EXPECT_EQ(100, m_Level->GetScore());
    // A score past 32 bits stops at the largest one instead of wrapping negative.
    m_Level->SetScore(INT32_MAX - 10);
    EXPECT_EQ(1, services->AddLevelScore(level, 50, &score));
    EXPECT_EQ(INT32_MAX, score);
    // Half way up the world (less the object's height) is half way to the far scale.
    EXPECT_EQ(1, services->GetScaleForWorldPosY(level, 0.0f, 100.0f, 250.0f, &scale));
    EXPECT_FLOAT_EQ(0.75f, scale);
    m_Level->SetLevelFlag(0);
    EXPECT_EQ(0, services->GetLevelFlag(level));
    m_Level->SetLevelFlag(1);
    EXPECT_EQ(1, services->GetLevelFlag(level));
    EXPECT_EQ(1, services->GetLevelWorldBounds(level, &left, &right));
    EXPECT_FLOAT_EQ(-50.0f, left);
    EXPECT_FLOAT_EQ(2000.0f, right);
    services->ReplayLevelMusic(level);
    EXPECT_EQ(1, m_Level->m_MusicPlays);
    services->JumpLevelCameraToPlayer(level);
    EXPECT_TRUE(GetLevelCameraState().snapRequested);

    // The player's death counts for the game and in both of the level's counters.
    GameCharacter* hunter = Spawn("Hunter", "Hunter", true);
    ASSERT_NE(nullptr, hunter);
    const int killed = m_Game->GetKilledCharacterCount();
    hunter->BeginDying();
    EXPECT_EQ(killed + 1, m_Game->GetKilledCharacterCount());
    EXPECT_EQ(1, m_Level->GetDeathCount(0));
    EXPECT_EQ(1, m_Level->GetDeathCount(1));
    // Another character's death is neither.
    Spawn("Wolf", "Wolf1", false)->BeginDying();
    EXPECT_EQ(killed + 1, m_Game->GetKilledCharacterCount());
    EXPECT_EQ(1, m_Level->GetDeathCount(0));
}

TEST_F(GameBaseServicesLevelTest, ThePauseButtonPushesThePauseMenuAboveTheWorld)
{
    HUD hud;
    hud.GetAnchors().GetAnchor(4, 0)->Start(TransitionNode::kDirectionIn, 1);  // its panel shows
    m_World->SetActive(true);
    ASSERT_EQ(nullptr, m_Game->FindPauseMenuState());
    const TypeId pause('p', 'a', 'u', 's');
    EXPECT_EQ(1, hud.HandleMessage(&pause, &ButtonDownMessageId()));
    GameState* menu = m_Game->FindPauseMenuState();
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(menu, m_Game->GetTopState());
    EXPECT_EQ(1, m_Game->IsStateBefore(m_World, menu));
}

TEST_F(GameBaseServicesLevelTest, APlayedLevelHoldsAchievementReportsShowsItsFontAndReportsThePlayersAccuracy)
{
    LoadMissions(Mission(401, "LevelCompleteCondition", "PlayerOneAccuracy=\"75\""));
    ASSERT_NE(nullptr, SpawnSharpHunter());

    m_Level->OnLevelCreate(m_World);
    EXPECT_EQ(std::vector<std::string>{"Fonts//AgentOrange.fnt"}, m_Graphics->m_Fonts);
    ASSERT_NE(nullptr, GetLevelTextFont());
    EXPECT_EQ(0u, GetLevelTextFont()->GetRenderLayer());

    EXPECT_FALSE(GetActiveOnline().AreSubmissionsPaused());
    m_Level->OnLevelEnter(m_World);
    EXPECT_TRUE(GetActiveOnline().AreSubmissionsPaused());
    m_Level->Complete(m_World, 1, 1);
    EXPECT_TRUE(IsComplete(401));  // 75 percent reached the level-complete event
    m_Level->OnLevelExit(m_World);
    EXPECT_FALSE(GetActiveOnline().AreSubmissionsPaused());
}

TEST_F(GameBaseServicesLevelTest, KillsWithinTheWindowOfTheLevelsClockComplete)
{
    const struct
    {
        float times[3];
        bool complete;
    } kCases[] = {
        {{0.0f, 4.0f, 9.0f}, true},
        {{0.0f, 4.0f, 15.0f}, false},  // the first kill falls out of the window
        {{0.0f, 10.0f, 10.0f}, true},  // the window's edge still counts
        {{5.0f, 12.0f, 20.0f}, false},
    };
    int wolves = 0;
    for (const auto& c : kCases)
    {
        LoadMissions(Mission(501, "CharacterDeathCondition", "CharacterName=\"Wolf\" KilledWithinTime=\"10\"", 3));
        Achievement* mission = m_Game->GetMissionManager()->FindAchievementByGuid(501);
        ASSERT_NE(nullptr, mission);
        for (const float t : c.times)
        {
            m_Level->SetElapsedTime(t);
            GameCharacter* wolf = Spawn("Wolf", "Wolf" + std::to_string(++wolves), false);
            ASSERT_NE(nullptr, wolf);
            wolf->BeginDying();
        }
        EXPECT_EQ(c.complete, mission->IsComplete()) << c.times[0] << " " << c.times[1] << " " << c.times[2];
    }
}

TEST_F(GameBaseServicesLevelTest, ACoinRequirementOpensWithTheActiveInventorysCoins)
{
    CharacterResourceManager& catalogue = m_Game->GetCharacterResourceManager();
    CharacterDefinition* fox = catalogue.FindDefinition(TypeName("Fox"));
    ASSERT_NE(nullptr, fox);
    ASSERT_TRUE(fox->m_bLocked);
    m_Game->GetActiveInventory()->AddCoins(150, 0);
    catalogue.ApplyUnlocks();
    EXPECT_TRUE(fox->m_bLocked);
    m_Game->GetActiveInventory()->AddCoins(50, 0);
    catalogue.ApplyUnlocks();
    EXPECT_FALSE(fox->m_bLocked);
}
