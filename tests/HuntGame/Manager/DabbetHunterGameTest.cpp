// The hunt game object: the creatures a hunt is composed from, its answers to the framework's
// hooks, the floating numbers and sounds, the way it travels and ends a hunt early, the
// theme-select element of its save and its services' mission queries.

#include "HuntGame/Manager/DabbetHunterGame.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/Manager/DabbetHunterGameServices.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
/// The hunt game with the framework's instant loading screen, its services installed as Init
/// does, and a record of the sounds it plays.
class TestHuntGame : public DabbetHunterGame
{
public:
    // Takes the services table away with the game. A test that makes a second game has to call
    // Install on it before asking through the table.
    ~TestHuntGame() override { UninstallObjectServices(); }
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    void Install() { InstallObjectServices(); }
    /// The default inventory, its categories named, as the active one.
    void UseDefaultInventory()
    {
        // The categories are set up before the inventory becomes the active one. m_ActiveInventory
        // points at the game's own member, so nothing here has to be freed.
        InitInventoryCategories(&m_DefaultInventory);
        m_ActiveInventory = &m_DefaultInventory;
    }
    bool ReadGameFlow(const char* path) { return LoadGameFlow(path); }
    // The sound accessors hand out the addresses of the game's handles, so a test can tell by
    // identity which sound was asked for.
    KestSfxHandle* MissionDenied() { return &m_MissionDeniedSound; }
    KestSfxHandle* SniperShot() { return &m_SniperShotSound; }

    // The handles in the order they were asked for. They belong to the game, so the list must not
    // be read after the game is gone.
    std::vector<KestSfxHandle*> m_Played;

protected:
    // Records the request in place of playing it, so the button test can check the choice of sound
    // without any audio.
    void PlayHuntSound(KestSfxHandle* sound) override { m_Played.push_back(sound); }
};

/// Records the particles the game asks for (none is made).
class ParticleServices : public GameObjectServices
{
public:
    // One request as it arrived. The parent is reduced to whether there was one, so no node
    // pointer is kept beyond the call.
    struct Made
    {
        std::string path;
        Vector3 position, velocity, acceleration;
        bool parented;
    };
    // Hands back null, so the game's spawn methods have to cope without a node; the score calls
    // then answer 0. The value and attach arguments are dropped and cannot be checked through this
    // record.
    KestSceneNode* CreateParticle(const char* path, const Vector3& position, const Vector3& velocity,
                                  const Vector3& acceleration, int value, KestSceneNode* parent, bool attach) override
    {
        (void)value, (void)attach;
        m_Made.push_back(Made{path, position, velocity, acceleration, parent != nullptr});
        return nullptr;
    }
    std::vector<Made> m_Made;
};

// Builds a mission completed by one kill of the given creature. The guid serves for the mission,
// its condition and its name: 100 gives mission "M100" with condition 100. Callers therefore have
// to keep their guid ranges apart.
std::string MissionXml(unsigned guid, const char* creature = "DabbetBuck")
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionName=\"M" +
           std::to_string(guid) + "\"><Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(guid) +
           "\" CountStored=\"1\" Count=\"1\" CharacterName=\"" + creature + "\"/></Achievement>";
}

// The children go in as finished XML, either missions or further groups, so nested calls build the
// tree from the inside out.
std::string GroupXml(unsigned guid, const char* name, const std::string& children)
{
    return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" + name +
           "\">" + children + "</AchievementGroup>";
}

/// Missions 1..count of a group, guids from first.
std::string MissionList(unsigned first, int count)
{
    // MissionList(260, 3) gives M260, M261 and M262 in that order, and a mission's place in the
    // string becomes its index in the group. A count of 0 gives an empty string.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += MissionXml(first + unsigned(i));
    return out;
}

/// Three level lists: Forest (Story F1, Runner FR1), Plains and Savanna.
const char* kCatalogue = R"(<?xml version="1.0" ?>
<Levels>
  <LevelList DirectoryName="Forest" DisplayName="Forest">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="F1" Unlocked="true"/></LevelSet>
    <LevelSet Type="Runner" DisplayName="Run"><Level Type="TestLevel" LevelName="FR1"/></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Plains" DisplayName="Plains">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="P1"/></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Savanna" DisplayName="Savanna">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="S1"/></LevelSet>
  </LevelList>
</Levels>
)";

// Gives every test a fresh game with its services installed but with no levels or missions; a test
// that needs those writes and loads them itself. The front end's values are globals outside the
// game object, so the set-up also clears the theme markers.
class DabbetHunterGameTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterHuntGameTypes();
        RegisterTestLevelClass();
        // Clears the markers that an earlier test in the same process may have left, before the
        // new game is made.
        InitThemeSelectProgressTable();
        m_Game.reset(new TestHuntGame());
        m_Game->Install();
    }
    void BeforeTearDown() override
    {
        // The game pointer is empty if set-up stopped early, and RemoveAllStates must not be
        // called through it then.
        if (!m_Game)
            return;
        // The states go first, while the game they were pushed on still exists.
        m_Game->RemoveAllStates();
        m_Game.reset();
    }

    /// Theme 0's series (30 missions), theme 2 with its series and three trophy hunts, a
    /// theme without a series, a "Contracts" group and the persistent group; loaded.
    void LoadMissions()
    {
        // Group guids run from 10 to 50 and mission guids start at 100, with the two long series
        // at 100 to 129 and 200 to 229, so no two elements share a guid. There is no theme 1.
        const std::string groups =
            GroupXml(10, "Theme 0", GroupXml(11, "Hunting Series", MissionList(100, 30))) +
            GroupXml(20, "Theme 2",
                     GroupXml(21, "Hunting Series", MissionList(200, 30)) + GroupXml(22, "Trophy Hunt", MissionList(260, 3))) +
            GroupXml(30, "Theme 3", MissionList(300, 1)) + GroupXml(40, "Contracts", MissionList(400, 1)) +
            GroupXml(50, "Persistent", MissionList(500, 1));
        // Load takes no path, so the file has to lie where the mission manager looks for it.
        Write("Missions/Missions.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                                           groups + "</MissionManager></KestXMLDescriptiveNodeFile>");
        ASSERT_TRUE(Missions()->Load());
    }
    MissionManager* Missions() { return m_Game->GetMissionManager(); }
    // Follows the groups without null checks, so LoadMissions must have succeeded and the theme
    // must have a series; "Theme 3" has none.
    AchievementGroup* Series(const char* theme) { return Missions()->FindGroup(theme)->FindSubGroup("Hunting Series"); }
    // Finishes a mission without any kill being reported. The conditions are brought to zero and
    // marked before the mission itself, so both levels agree whichever of them a query looks at.
    static void Finish(Achievement* a)
    {
        for (auto& entry : a->GetConditions())
        {
            entry.second->SetRemainingCount(0);
            entry.second->SetComplete(true);
        }
        a->SetComplete(true);
    }
    // Counts from the start of the group, and finishing a mission twice changes nothing. Calls
    // with growing counts therefore add up, while a smaller count does not reopen missions.
    static void FinishFirst(AchievementGroup* group, int count)
    {
        for (int i = 0; i < count; ++i)
            Finish(group->GetAchievement(i));
    }
    // Copies the creature names into strings that can be compared as a whole row. The query's own
    // yes or no is dropped here, so a missing hunt shows up as a row of empty names.
    std::vector<std::string> Creatures(Achievement* achievement)
    {
        HuntCreatureTypes types;
        m_Game->GetHuntCreatureTypes(achievement, &types);
        return std::vector<std::string>(types.m_Names, types.m_Names + kHuntCreatureCount);
    }
    // Writes the definition file before adding the definition, so the file is there whenever it is
    // read. With predator set the creature also gets the ChargePlayer behaviour, which is what the
    // contract-target test relies on to rule it out.
    void WriteCreature(const char* name, int score, int health, bool predator = false)
    {
        const std::string dir = std::string("Character/") + name + "/";
        Write(dir + "Definition.xml", "<Definition><Params DefaultScore=\"" + std::to_string(score) +
                                          "\" DefaultHealth=\"" + std::to_string(health) + "\"/></Definition>");
        CharacterDefinition* definition =
            m_Game->GetCharacterResourceManager().AddDefinition(name, dir.c_str(), name);
        ASSERT_NE(nullptr, definition);
        if (predator)
            definition->AddBehaviour(TypeName("ChargePlayer").id, "behaviourNone", "", "", "", "", 0, 0.0f, 0.0f);
    }

    // Owns the game. Resetting it directly to a new object builds the new game before the old one
    // is destroyed, which matters wherever a destructor touches something shared.
    std::unique_ptr<TestHuntGame> m_Game;
};
} // namespace

// -- Creatures ------------------------------------------------------------------------------

TEST_F(DabbetHunterGameTest, ASeriesMissionHuntsTheCreaturesOfItsThemeAndItsPlaceInTheSeries)
{
    LoadMissions();
    AchievementGroup* series = Series("Theme 0");
    // A row lists the six creature slots in order, and the same creature may fill several of them.
    // The numbers in the names are zero-based places in the series.
    const std::vector<std::string> band2to6{"DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetBuck", "SeitanBird",
                                            "BeanBurger"};
    const std::vector<std::string> band7to15{"DabbetGolden", "DabbetBuck", "DabbetBuck", "DabbetOryx", "SeitanBird",
                                             "DabbetDog"};
    const std::vector<std::string> band16to30{"DabbetGolden", "DabbetBuck", "DabbetDisguise", "DabbetOryx",
                                              "SeitanBird", "DabbetDog"};
    // The theme page offers the first three missions not done: a mission is hunted with the
    // creatures it has as the first of them, from the second and third cards too.
    const struct
    {
        int place;
        int done;
        const std::vector<std::string>* row;
    } kCases[] = {
        {2, 0, &band2to6},   {2, 1, &band2to6},   {2, 2, &band2to6},   {7, 5, &band7to15},  {7, 6, &band7to15},
        {7, 7, &band7to15},  {16, 14, &band16to30}, {16, 15, &band16to30}, {29, 16, &band16to30},
    };
    // The cases share one series and nothing is reopened between them, so the done column has to
    // keep rising. With 14 done the page offers 14, 15 and 16, and mission 16 already has its late
    // row. With 16 done, mission 29 is not offered yet and still has its own row.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE("mission " + std::to_string(c.place) + " with " + std::to_string(c.done) + " done");
        FinishFirst(series, c.done);
        EXPECT_EQ(*c.row, Creatures(series->GetAchievement(c.place)));
    }
    // Left behind while the missions after it are done, a mission is still the hunt it was.
    AchievementGroup* later = Series("Theme 2");
    // Leaves mission 0 open with the 19 after it done. Counting finished missions would put it in
    // the row from 16 on, but the first open mission is still at place 0, so the theme's opening
    // row is expected.
    for (int i = 1; i < 20; ++i)
        Finish(later->GetAchievement(i));
    EXPECT_EQ((std::vector<std::string>{"DabbetBuffalo", "DabbetGolden", "DabbetBuffalo", "DabbetUnicorn", "SeitanBird",
                                        "EggPlant"}),
              Creatures(later->GetAchievement(0)));
}

TEST_F(DabbetHunterGameTest, TrophyHuntsUseTheirFixedSeriesPositionsAndNoHuntGivesSixEmptyNames)
{
    LoadMissions();
    AchievementGroup* trophies = Missions()->FindGroup("Theme 2")->FindSubGroup("Trophy Hunt");
    Achievement* trophy = trophies->GetAchievement(2);
    // The first trophy hunt of theme 2 is its 2-6 row, the third its 16-30 row, whatever the series says.
    FinishFirst(Series("Theme 2"), 20);
    // The trophy asked for is the third, yet with none done the answer is the row of the first:
    // here the row follows the first trophy still open, not the place of the one passed in.
    EXPECT_EQ((std::vector<std::string>{"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetUnicorn",
                                        "SeitanBird", "EggPlant"}),
              Creatures(trophy));
    // With two trophies done the third is the first open one, so the same object now gives the
    // later row.
    FinishFirst(trophies, 2);
    EXPECT_EQ((std::vector<std::string>{"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBoar", "DabbetZebra",
                                        "SeitanBird", "EggPlant"}),
              Creatures(trophy));

    const std::vector<std::string> none(kHuntCreatureCount, "");
    // With all three trophies done there is no open one to take a row from, so even a valid trophy
    // gives no hunt.
    FinishFirst(trophies, 3);
    EXPECT_EQ(none, Creatures(trophy));
    // No theme up the chain, and a theme without a series (m = -1).
    EXPECT_EQ(none, Creatures(Missions()->FindGroup("Contracts")->GetAchievement(0)));
    EXPECT_EQ(none, Creatures(Missions()->FindGroup("Theme 3")->GetAchievement(0)));
    // A null mission is accepted and answered like any other mission without a hunt.
    EXPECT_EQ(none, Creatures(nullptr));
    HuntCreatureTypes types;
    // The return value also reports the missing hunt, which the Creatures helper does not show.
    EXPECT_FALSE(m_Game->GetHuntCreatureTypes(Missions()->FindGroup("Theme 3")->GetAchievement(0), &types));
}

TEST_F(DabbetHunterGameTest, AContractFindsItsThemeByTheLevelListItStartsIn)
{
    Write("Levels/Levels.xml", kCatalogue);
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    LoadMissions();
    GeneratedAchievement* made = new GeneratedAchievement();
    // Both flags are set before the strong reference takes the object, so it is already marked as
    // managed and heap-owned when counting begins.
    made->m_bManaged = true;
    made->m_bHeapOwned = true;
    KestStrongRef<GeneratedAchievement> contract(made);
    // The start condition is the contract's one link to a theme: its group is "Contracts", which
    // by itself leads to no hunt. Savanna is the third level list, so its zero-based index 2
    // selects "Theme 2".
    contract->AddLevelStartCondition(false, false, "Savanna");
    Missions()->FindGroup("Contracts")->AddAchievement(contract.Get());
    // The first open mission of that series is now at place 3, so the contract is expected to have
    // the row for places 2 to 6.
    FinishFirst(Series("Theme 2"), 3);
    EXPECT_EQ((std::vector<std::string>{"DabbetBuffalo", "DabbetFourHornedGoat", "DabbetBuffalo", "DabbetUnicorn",
                                        "SeitanBird", "EggPlant"}),
              Creatures(contract.Get()));
}

TEST_F(DabbetHunterGameTest, AveragesDivideTheSixCreaturesBySixAndContractTargetsSkipPredators)
{
    LoadMissions();
    // Theme 0, band 0-1: four bucks, the bird and the dog; the dog has no definition.
    WriteCreature("DabbetBuck", 5, 12);
    WriteCreature("SeitanBird", 5, 6);
    // Mission 0 has four bucks, one bird and one dog. The scores are 4 * 5 + 5 + 0 = 25, and 25 /
    // 6 is cut to 4. Dividing by the five defined creatures would give 5, so the undefined dog
    // adds nothing but still counts as one of the six.
    Achievement* mission = Series("Theme 0")->GetAchievement(0);
    EXPECT_EQ(4, m_Game->GetHuntAverageScore(mission));
    // The health sum is 48 + 6 + 0 = 54, which gives 9.
    EXPECT_EQ((4 * 12 + 6) / 6, m_Game->GetHuntAverageHealth(mission));

    WriteCreature("DabbetTiger", 50, 50, true);
    // The tiger drops out through its ChargePlayer behaviour, while the bird, dog, egg plant and
    // burger are refused without having one. Carrot, RunnerBean and DabbetZebra have no definition
    // in this test and are still accepted, so a missing definition does not rule a creature out.
    const struct
    {
        const char* name;
        bool target;
    } kCases[] = {{"DabbetBuck", true},  {"DabbetTiger", false}, {"SeitanBird", false}, {"DabbetDog", false},
                  {"EggPlant", false},   {"BeanBurger", false},  {"Carrot", true},      {"RunnerBean", true},
                  {"DabbetZebra", true}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.target, IsContractTargetCreature(TypeName(c.name))) << c.name;
    EXPECT_TRUE(IsSmallCreature(TypeName("EggPlant")));
    // The bird is refused as a contract target although it is not small, so the two questions
    // cannot stand in for each other.
    EXPECT_FALSE(IsSmallCreature(TypeName("SeitanBird")));
}

// -- Hooks ----------------------------------------------------------------------------------

TEST_F(DabbetHunterGameTest, TheHooksAnswerTheHuntsValues)
{
    // The questions go through the base class, as the framework puts them, so an override that no
    // longer matched its base method would show up here.
    cGameBase* game = m_Game.get();
    // The game keeps the hunt's missions and answers the hunt's questions about its creatures.
    ASSERT_NE(nullptr, game->GetMissionManager());
    EXPECT_EQ(*DabbetHunterMissionManager::StaticType(), *game->GetMissionManager()->GetType());
    // The cast gives the address of the query interface inside the game object, which is the
    // pointer that gets published.
    EXPECT_EQ(static_cast<HuntCreatureQueries*>(m_Game.get()), GetHuntCreatureQueries());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, game->GetGameSwitch(i)) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, game->GetFrontEndUnloadSwitch(i)) << i;
    EXPECT_EQ(1, game->GetTuningCount());
    EXPECT_FLOAT_EQ(2.0f, game->GetRewardFactor());
    EXPECT_EQ(20, game->GetExperienceBase());
    EXPECT_EQ(1, game->GetSecondSwitch());
    EXPECT_EQ(1, game->GetCharacterSwitch1());
    EXPECT_EQ(0, game->GetCharacterSwitch3());
    EXPECT_EQ(11, game->GetFrontEndPageAfterLevel());
    EXPECT_EQ(TypeName("DabbetHunterFrontEndState").id, game->GetFrontEndStateType());
    EXPECT_EQ(TypeName("DabbetHunterGameCompleteState").id, game->GetGameCompleteStateType());
    EXPECT_EQ(TypeName("DabbetHunterCharacterTestState").id, game->GetCharacterTestStateType());
    EXPECT_EQ(TypeId("dhsp"), game->GetSpawnPointType());
    EXPECT_EQ(TypeId("pgch"), game->GetPlayerCharacterType());
    EXPECT_EQ(TypeId("dhwh"), game->GetWeaponType());
    EXPECT_EQ(TypeName("DabbetHunterGame").id, *game->GetType());

    // The rows fit 25 points per level with a floor of 35: level 1 would give 25 and is raised to
    // 35, level 2 gives 50, level 7 gives 175 and level 10 gives 250. Level 0 is a valid question
    // and gets the floor.
    const int levels[][2] = {{0, 35}, {1, 35}, {2, 50}, {7, 175}, {10, 250}};
    for (const auto& row : levels)
        EXPECT_EQ(row[1], game->GetXpForLevel(row[0])) << row[0];
}

TEST_F(DabbetHunterGameTest, TheWeaponIncentiveFollowsTheFirstThemesSeries)
{
    // Asked before any mission is loaded, so the query has to cope with a missing theme group.
    EXPECT_EQ(0, m_Game->IsMissionProgressShown());  // no missions at all
    LoadMissions();
    AchievementGroup* series = Series("Theme 0");
    FinishFirst(series, 1);
    EXPECT_EQ(0, m_Game->IsMissionProgressShown());
    FinishFirst(series, 2);
    // Makes one mission of the series active. As the first two are done it has to be the third,
    // which the next line confirms before the query is tried.
    series->SetActive(true, 1);
    ASSERT_EQ(series->GetAchievement(2), series->GetActiveAchievement(0));
    EXPECT_EQ(1, m_Game->IsMissionProgressShown());
    // Finishing the active mission does not switch the answer back.
    FinishFirst(series, 3);
    EXPECT_EQ(1, m_Game->IsMissionProgressShown());
}

TEST_F(DabbetHunterGameTest, SelfPauseAndPlayerStatsWaitForTutorialsAndCreaturePopUps)
{
    Write("Levels/Levels.xml", kCatalogue);
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    Level* level = m_Game->GetLevelMgr().FindLevel("Forest", LevelSetTypeId("Story"), "F1");
    ASSERT_NE(nullptr, level);
    // The level is made current before the world is pushed, so the world has a level from the
    // start.
    m_Game->GetLevelMgr().SetCurrentLevel(level);
    m_Game->PushState(new World(), kPlaceBottom);
    // With a level, a world and nothing else on the stack both questions answer yes, so each 0
    // further down has a single cause.
    EXPECT_EQ(1, m_Game->IsPauseAllowed());
    EXPECT_EQ(1, m_Game->CanShowPlayerStats());

    level->SetTutorialShown(true);
    EXPECT_EQ(0, m_Game->IsPauseAllowed());
    level->SetTutorialShown(false);
    // A plain TestState with this name is enough to block the pause, so the game recognises the
    // tutorial by its state name and not by its class. Renaming the real state would break the
    // match.
    GameState* tutorial = new TestState("TutorialState", nullptr);
    m_Game->PushState(tutorial, kPlaceTop);
    EXPECT_EQ(0, m_Game->IsPauseAllowed());
    m_Game->RemoveState(tutorial);

    for (const char* popUp : {"DabbetHunterKilledADoeState", "DabbetHunterKilledByAPredatorState"})
    {
        GameState* state = new TestState(popUp, nullptr);
        m_Game->PushState(state, kPlaceTop);
        EXPECT_EQ(0, m_Game->CanShowPlayerStats()) << popUp;
        // Taken off before the next round, so the second pop-up is tested on its own.
        m_Game->RemoveState(state);
    }
}

// -- Effects --------------------------------------------------------------------------------

TEST_F(DabbetHunterGameTest, ButtonsPlayTheHuntsOwnSoundsOrNone)
{
    // This button is silent as far as the hunt's own sounds go; the record covers what passes
    // through PlayHuntSound.
    m_Game->PlayButtonSound(TypeId("deca"));
    EXPECT_TRUE(m_Game->m_Played.empty());
    m_Game->PlayButtonSound(TypeId("gsho"));
    m_Game->PlayButtonSound(TypeId("mden"));
    // Compares handles and order: "gsho" gives the sniper shot and "mden" the mission-denied
    // sound.
    EXPECT_EQ((std::vector<KestSfxHandle*>{m_Game->SniperShot(), m_Game->MissionDenied()}), m_Game->m_Played);
    // A button the hunt has no sound for adds nothing, so the record stays at the two from before.
    m_Game->PlayButtonSound(TypeId("okay"));
    EXPECT_EQ(2u, m_Game->m_Played.size());
}

TEST_F(DabbetHunterGameTest, ScoresAndDamageNumbersRiseFromTheHitOnFannedVelocities)
{
    ParticleServices services;
    // The recording table takes the place of the game's own services while the particles are
    // spawned. The previous table is kept so that it can be put back.
    GameObjectServices* previous = SetGameObjectServices(&services);
    // A negative score takes its own particle definition; 0 counts as an ordinary score.
    EXPECT_EQ(0, m_Game->SpawnScoreParticle(Vector2(10.0f, 20.0f), -5, 1.0f));
    EXPECT_EQ(0, m_Game->SpawnScoreParticle(Vector2(10.0f, 20.0f), 0, 1.0f));
    // Seven calls carry both velocity patterns past the point where they start again.
    for (int i = 0; i < 7; ++i)
        m_Game->SpawnDamageParticle(Vector2(3.0f, 4.0f), 7, 1.0f);
    // Put back before the first ASSERT, because a failing one leaves the test at once and the
    // global pointer would then refer to a local object that is gone.
    SetGameObjectServices(previous);

    ASSERT_EQ(9u, services.m_Made.size());
    EXPECT_EQ("Particles/NegativeScore/Definition.xml", services.m_Made[0].path);
    EXPECT_EQ("Particles/Score/Definition.xml", services.m_Made[1].path);
    for (int i = 0; i < 2; ++i)
    {
        const ParticleServices::Made& score = services.m_Made[size_t(i)];
        EXPECT_FLOAT_EQ(10.0f, score.position.x);
        EXPECT_FLOAT_EQ(20.0f, score.position.y);
        EXPECT_FLOAT_EQ(0.0f, score.velocity.x);
        EXPECT_FLOAT_EQ(120.0f, score.velocity.y);
        EXPECT_FLOAT_EQ(-50.0f, score.acceleration.y);
        EXPECT_FALSE(score.parented);
    }
    // The sideways speed runs through -40, 0, 40 and 80 and then starts again, so numbers from
    // quick hits spread out instead of covering one another.
    const float xs[] = {-40.0f, 0.0f, 40.0f, 80.0f, -40.0f, 0.0f, 40.0f};
    // The upward speed grows by 25 a call and drops to 55 when it would pass 150: 125, 150, then
    // 55 in place of 175, up to 130, and 55 again in place of 155. Its cycle starts at a different
    // call from the sideways one.
    const float ys[] = {125.0f, 150.0f, 55.0f, 80.0f, 105.0f, 130.0f, 55.0f};
    for (size_t i = 0; i < 7; ++i)
    {
        // The first two records are the scores, so the damage numbers start at index 2.
        const ParticleServices::Made& damage = services.m_Made[2 + i];
        EXPECT_EQ("Particles/Damage/Definition.xml", damage.path);
        EXPECT_FLOAT_EQ(xs[i], damage.velocity.x) << i;
        EXPECT_FLOAT_EQ(ys[i], damage.velocity.y) << i;
        EXPECT_FLOAT_EQ(-50.0f, damage.acceleration.y);
    }
}

// -- Flow -----------------------------------------------------------------------------------

// The front end's choices belong to the game that made them: a new game object begins from
// their start values (its save brings back the markers), whatever game ran before it.
TEST_F(DabbetHunterGameTest, ANewGameBeginsFromTheFrontEndsStartValues)
{
    // Every value is moved away from its start value, so the checks below cannot pass on something
    // left untouched.
    SelectedThemeIndex = 2;
    SelectedHuntKind = 1;
    ThemeLevelMarkers[1][2] = 7;
    BountyBoardTutorialPlayed = true;
    DisclaimerPushed = true;
    m_Game->RemoveAllStates();
    // The old game is gone before the new one is made, so its destructor cannot change the values
    // after the new game has set them.
    m_Game.reset();
    m_Game.reset(new TestHuntGame());
    m_Game->Install();
    // Nothing in the test clears the values between the two games, so the start values have to
    // come from making the new game.
    EXPECT_EQ(-1, SelectedThemeIndex);
    EXPECT_EQ(0, SelectedHuntKind);
    EXPECT_EQ(-1, ThemeLevelMarkers[1][2]);
    EXPECT_FALSE(BountyBoardTutorialPlayed);
    EXPECT_FALSE(DisclaimerPushed);
}

// The first loading screen of the game is its first screen, also after the game was shut
// down and initialised again; a new game object starts with a first screen again, whatever
// game ran before it in the process.
TEST_F(DabbetHunterGameTest, TravellingPushesOneLoadingScreenOnTopAndOnlyTheGamesFirstIsAFirstScreen)
{
    m_Game->PushState(new TestState("Below", nullptr), kPlaceBottom);
    EXPECT_EQ(1, m_Game->GoTo(2));
    // One state lay below and GoTo added exactly one, leaving the old state in place.
    ASSERT_EQ(2u, m_Game->GetStates().size());
    EXPECT_EQ(m_Game->FindLoadingScreenState(), m_Game->GetTopState());
    EXPECT_TRUE(m_Game->WasLastLoadingScreenFirst());
    m_Game->RemoveAllStates();
    // The stack is empty again, yet this screen is not a first screen: what counts is that this
    // game has already made one, not whether other states are present.
    EXPECT_EQ(1, m_Game->GoTo(0));
    EXPECT_FALSE(m_Game->WasLastLoadingScreenFirst());

    // A new game object of the same process starts as the first did.
    m_Game->RemoveAllStates();
    m_Game.reset();
    m_Game.reset(new TestHuntGame());
    EXPECT_EQ(1, m_Game->GoTo(0));
    EXPECT_TRUE(m_Game->WasLastLoadingScreenFirst());
    m_Game->RemoveAllStates();
    EXPECT_EQ(1, m_Game->GoTo(0));
    EXPECT_FALSE(m_Game->WasLastLoadingScreenFirst());
}

TEST_F(DabbetHunterGameTest, ACreaturePopUpEndsTheHuntOnTheThemeSelectWithoutResults)
{
    Write("Levels/Levels.xml", kCatalogue);
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    for (const char* popUp : {"DabbetHunterKilledADoeState", "DabbetHunterKilledByAPredatorState"})
    {
        Level* level = m_Game->GetLevelMgr().FindLevel("Plains", LevelSetTypeId("Story"), "P1");
        ASSERT_NE(nullptr, level);
        m_Game->GetLevelMgr().SetCurrentLevel(level);
        // The index and the page are set to values the test does not expect, so they can only
        // match below if the pop-up's end has set them.
        m_Game->SetFrontEndLevelListIndex(-1);
        m_Game->SetFrontEndPageToOpen(0);
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        TestState* state = new TestState(popUp, nullptr);
        m_Game->PushState(state, kPlaceTop);

        // The answer 1 means the game dealt with the finished state itself.
        EXPECT_EQ(1, m_Game->OnStateFinished(state)) << popUp;
        // The front end is to open on the list the hunt was played in, so the player comes back to
        // the same theme.
        EXPECT_EQ(m_Game->GetLevelMgr().GetLevelListIndexByName("Plains"), m_Game->GetFrontEndLevelListIndex());
        EXPECT_EQ(11, m_Game->GetFrontEndPageToOpen());
        // The world is not taken off the stack here; it is told to leave, and its phase says where
        // to.
        EXPECT_EQ(World::kPhaseLeaveToFrontEnd, world->GetPhase());
        EXPECT_EQ(nullptr, m_Game->FindLevelWinState());
        // Clears the stack so that the second pop-up starts without the first one's world.
        m_Game->RemoveAllStates();
    }
}

TEST_F(DabbetHunterGameTest, TheHuntLevelsHooksMakeTheHuntsOwnScreensAndAPopUpsEndReturnsToTheThemeSelect)
{
    Write("Levels/Levels.xml", kCatalogue);
    ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Plains", LevelSetTypeId("Story"), "P1"));
    m_Game->SetFrontEndPageToOpen(0);
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    DabbetHunterStoryHooks& hooks = GetDabbetHunterStoryHooks();
    // The hooks build states without pushing them, so a state that is not pushed stays with the
    // caller, which deletes the briefing and the predator screen itself.
    GameState* briefing = hooks.CreatePreHuntState();
    ASSERT_NE(nullptr, briefing);
    EXPECT_STREQ("DabbetHunterPreHuntState", briefing->GetName());
    delete briefing;
    GameState* doe = hooks.CreateKilledADoeState();
    ASSERT_NE(nullptr, doe);
    // Once pushed, this state is left to the game and the test does not delete it. Its end has the
    // same effect as the named test states show, this time with the screen the hook really makes.
    m_Game->PushState(doe, kPlaceAbove, world);
    EXPECT_EQ(1, m_Game->OnStateFinished(doe));
    EXPECT_EQ(11, m_Game->GetFrontEndPageToOpen());
    // The predator is passed by name alone; no definition for it has been written in this test.
    GameState* predator = hooks.CreateKilledByAPredatorState(TypeName("Wolf"));
    ASSERT_NE(nullptr, predator);
    EXPECT_STREQ("DabbetHunterKilledByAPredatorState", predator->GetName());
    delete predator;
}

TEST_F(DabbetHunterGameTest, OnAfterAHuntPlaysTheNextLevelOfTheSetOrGoesBackToTheThemeSelect)
{
    // Forest's story set holds two levels; Plains' one (the next list's, locked).
    Write("Levels/Levels.xml", R"(<?xml version="1.0" ?>
<Levels>
  <LevelList DirectoryName="Forest" DisplayName="Forest">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="F1" Unlocked="true"/><Level Type="TestLevel" LevelName="F2"/></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Plains" DisplayName="Plains">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="P1"/></LevelSet>
  </LevelList>
</Levels>
)");
    LevelMgr& levels = m_Game->GetLevelMgr();
    ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
    Level* second = levels.FindLevel("Forest", LevelSetTypeId("Story"), "F2");
    ASSERT_NE(nullptr, second);

    // Not the last level of its set: 'On' starts the next one.
    levels.SetCurrentLevel(levels.FindLevel("Forest", LevelSetTypeId("Story"), "F1"));
    TestState* results = new TestState("LevelWin", nullptr);
    // Status 3 is how the finished results state reports the player's choice of 'On'.
    results->m_Status = 3;
    m_Game->PushState(results, kPlaceTop);
    EXPECT_EQ(1, m_Game->OnStateFinished(results));
    EXPECT_EQ(second, levels.GetCurrentLevel());
    // The catalogue does not mark F2 as unlocked, so going on has to unlock it as well as make it
    // current.
    EXPECT_TRUE(second->IsUnlocked());
    EXPECT_EQ(m_Game->FindLoadingScreenState(), m_Game->GetTopState());
    m_Game->RemoveAllStates();

    // The last level of its set: back to the theme select on its list, never the game-complete
    // screen (the next list's level stays locked).
    m_Game->SetFrontEndPageToOpen(0);
    m_Game->SetFrontEndLevelListIndex(-1);
    // F2 is still the current level from the first half, and it is the last of its set. The second
    // half depends on that and does not set a level itself.
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    results = new TestState("LevelWin", nullptr);
    results->m_Status = 3;
    m_Game->PushState(results, kPlaceTop);
    EXPECT_EQ(1, m_Game->OnStateFinished(results));
    EXPECT_EQ(11, m_Game->GetFrontEndPageToOpen());
    EXPECT_EQ(levels.GetLevelListIndexByName("Forest"), m_Game->GetFrontEndLevelListIndex());
    // Going back to the theme select leaves the finished level current.
    EXPECT_EQ(second, levels.GetCurrentLevel());
    EXPECT_FALSE(levels.FindLevel("Plains", LevelSetTypeId("Story"), "P1")->IsUnlocked());
    EXPECT_EQ(World::kPhaseLeaveToFrontEnd, world->GetPhase());
    m_Game->RemoveAllStates();
}

TEST_F(DabbetHunterGameTest, OnAfterAHuntFollowsTheGameFlowWhereItNamesTheNextLevel)
{
    // Forest's story set: F1, F2, F3; Plains and Savanna hold one locked level each.
    const char* catalogue = R"(<?xml version="1.0" ?>
<Levels>
  <LevelList DirectoryName="Forest" DisplayName="Forest">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="F1" Unlocked="true"/><Level Type="TestLevel" LevelName="F2"/><Level Type="TestLevel" LevelName="F3"/></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Plains" DisplayName="Plains">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="P1"/></LevelSet>
  </LevelList>
  <LevelList DirectoryName="Savanna" DisplayName="Savanna">
    <LevelSet Type="Story" DisplayName="Story"><Level Type="TestLevel" LevelName="S1"/></LevelSet>
  </LevelList>
</Levels>
)";
    // One line of the decision after a hunt. A level named by the flow is tried first. If the flow
    // names none, the next level of the set starts, and if the named level is still locked the
    // player returns to the theme select, not to the next level of the set.
    struct Case
    {
        const char* what;
        const char* entryBody;  // F1's flow entry; null: F1 has none
        const char* next;       // the level that starts; null: the theme select on Forest
        // The expected lock of P1 shows whether the entry's unlock list was carried out, whichever
        // way the flow then went.
        bool plainsUnlocked;
    };
    // Where an entry names two levels, the later one starts: F2 and then F3 gives F3. Unlocks are
    // carried out before the target's lock matters, which is how P1 can start in the second case
    // while S1 cannot in the third.
    const Case cases[] = {
        {"the flow skips a level of the set", R"(<OnLevelExit><GoToLevel LevelListDirName="Forest" LevelSetType="Story" LevelName="F2"/><GoToLevel LevelListDirName="Forest" LevelSetType="Story" LevelName="F3"/></OnLevelExit>)",
         "F3", false},
        {"the flow leaves the set for a level it unlocks",
         R"(<OnLevelExit><GoToLevel LevelListDirName="Plains" LevelSetType="Story" LevelName="P1"/></OnLevelExit><UnLockList><UnLockLevel LevelListDirName="Plains" LevelSetType="Story" LevelName="P1"/></UnLockList>)",
         "P1", true},
        {"the flow's level is locked in another list",
         R"(<OnLevelExit><GoToLevel LevelListDirName="Savanna" LevelSetType="Story" LevelName="S1"/></OnLevelExit>)", nullptr,
         false},
        {"an entry with unlocks only", R"(<UnLockList><UnLockLevel LevelListDirName="Plains" LevelSetType="Story" LevelName="P1"/></UnLockList>)",
         "F2", true},
        {"an entry without actions (the sample's own)", "", "F2", false},
        {"a cut scene is no level", R"(<OnLevelExit><GoToCutscene Name="Intro"/></OnLevelExit>)", "F2", false},
        {"no entry", nullptr, "F2", false},
    };
    Write("Levels/Levels.xml", catalogue);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a new game, so levels unlocked by one case are locked again for the next.
        m_Game->RemoveAllStates();
        m_Game.reset(new TestHuntGame());
        // The new game was built before reset destroyed the old one, and the old one's destructor
        // uninstalls the services. Installing has to come after both.
        m_Game->Install();
        LevelMgr& levels = m_Game->GetLevelMgr();
        ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
        std::string flow = "<GameFlowEntries>";
        // An empty body still writes an entry for F1, just without children, while null writes
        // none. In that case an entry for F3 takes its place, so the file holds a valid flow that
        // says nothing about F1.
        if (c.entryBody)
            flow += std::string(R"(<FlowEntry LevelListDirName="Forest" LevelSetType="Story" LevelName="F1">)") +
                    c.entryBody + "</FlowEntry>";
        else
            flow += R"(<FlowEntry LevelListDirName="Forest" LevelSetType="Story" LevelName="F3"/>)";
        Write("Levels/GameFlow.xml", flow + "</GameFlowEntries>");
        ASSERT_TRUE(m_Game->ReadGameFlow("Levels//GameFlow.xml"));
        Level* first = levels.FindLevel("Forest", LevelSetTypeId("Story"), "F1");
        levels.SetCurrentLevel(first);
        // Page 0 and index -1 are markers: they stay as they are when a level starts and are
        // replaced when the game returns to the theme select.
        m_Game->SetFrontEndPageToOpen(0);
        m_Game->SetFrontEndLevelListIndex(-1);
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        TestState* results = new TestState("LevelWin", nullptr);
        results->m_Status = 3;
        m_Game->PushState(results, kPlaceTop);
        EXPECT_EQ(1, m_Game->OnStateFinished(results));

        EXPECT_EQ(c.plainsUnlocked, levels.FindLevel("Plains", LevelSetTypeId("Story"), "P1")->IsUnlocked());
        EXPECT_FALSE(levels.FindLevel("Savanna", LevelSetTypeId("Story"), "S1")->IsUnlocked());
        // Leaving the set early or finding a locked level must not be taken for the end of the
        // game.
        EXPECT_NE(World::kPhaseLeaveToGameComplete, world->GetPhase());
        if (c.next)
        {
            ASSERT_NE(nullptr, levels.GetCurrentLevel());
            EXPECT_STREQ(c.next, levels.GetCurrentLevel()->GetLevelName());
            EXPECT_EQ(m_Game->FindLoadingScreenState(), m_Game->GetTopState());
            // Page 0 is still the marker from above, so starting a level did not also prepare the
            // front end.
            EXPECT_EQ(0, m_Game->GetFrontEndPageToOpen());
        }
        else
        {
            // With a locked target the current level stays F1, though F2 would have been next in
            // the set.
            EXPECT_EQ(first, levels.GetCurrentLevel());
            EXPECT_EQ(11, m_Game->GetFrontEndPageToOpen());
            EXPECT_EQ(levels.GetLevelListIndexByName("Forest"), m_Game->GetFrontEndLevelListIndex());
            EXPECT_EQ(World::kPhaseLeaveToFrontEnd, world->GetPhase());
        }
    }
    m_Game->RemoveAllStates();
}

// -- Save -----------------------------------------------------------------------------------

TEST_F(DabbetHunterGameTest, TheSaveCarriesTheThemeSelectElementAfterTheFrameworksElements)
{
    TiXmlElement root("Save");
    m_Game->ReadSave(&root);  // a save from before the element: the markers stay unset
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
            EXPECT_EQ(-1, ThemeLevelMarkers[theme][slot]);

    ThemeLevelMarkers[2][1] = 7;
    BountyBoardTutorialPlayed = true;
    TiXmlElement written("Save");
    m_Game->WriteSave(&written);
    ASSERT_NE(nullptr, written.FirstChildElement("GameOptions"));
    // The missing child is ruled out first, because the next line reads its value.
    ASSERT_NE(nullptr, written.LastChild());
    EXPECT_STREQ("ThemeSelect", written.LastChild()->Value());

    // Clears the markers in memory, so the 7 read back can only come from the written element.
    InitThemeSelectProgressTable();
    m_Game->ReadSave(&written);
    EXPECT_EQ(7, ThemeLevelMarkers[2][1]);
    // A marker that was not set is still unset after the round trip.
    EXPECT_EQ(-1, ThemeLevelMarkers[2][0]);
    EXPECT_TRUE(BountyBoardTutorialPlayed);
    m_Game->ReadSave(nullptr);  // logged, nothing read
}

// The hunt game's own elements are the slot's, in the one description its writer, reader and the
// start's judge share: its save is judged whole, and a marker or a flag it would not write as it
// stands is damage (the start puts the backups back), not a value silently rewritten.
TEST_F(DabbetHunterGameTest, TheThemeSelectElementIsJudgedByTheSlotsDescription)
{
    ThemeLevelMarkers[2][1] = 7;
    BountyBoardTutorialPlayed = true;
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    // InsertEndChild stores a copy of the element and returns that copy, so the save is written
    // into the document itself and not into the temporary.
    m_Game->WriteSave(document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement());
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string slot = printer.CStr();
    // Asks the file set for its verdict on a slot held in memory. The file name is what tells it
    // which description to judge the bytes by.
    auto judged = [](const std::string& bytes) {
        return cGameBase::GetSaveFileSet()->readsWhole("SaveSlot0.xml", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    };
    // The undamaged slot has to be judged whole first; otherwise the loop below would pass even if
    // every slot were refused. A failure prints the slot.
    ASSERT_EQ(int(SaveFileSet::kWhole), judged(slot)) << slot;

    // Pairs of text to find and text to put in its place. 2147483648 is one above the largest
    // 32-bit int; 0x10, 07 and TRUE are spellings the writer does not use; the last two add an
    // unknown element and a second BountyBoard.
    const std::pair<const char*, const char*> damages[] = {
        {"MissionIndex=\"7\"", "MissionIndex=\"2147483648\""},
        {"MissionIndex=\"7\"", "MissionIndex=\"0x10\""},
        {"MissionIndex=\"7\"", "MissionIndex=\"07\""},
        {"TutorialPlayed=\"1\"", "TutorialPlayed=\"TRUE\""},
        {"<BountyBoard ", "<Horses /><BountyBoard "},
        {"</ThemeSelect>", "<BountyBoard TutorialPlayed=\"1\" /></ThemeSelect>"},
    };
    for (const auto& damage : damages)
    {
        // A new copy for each round, so a slot carries one damage at a time.
        std::string bytes = slot;
        const size_t at = bytes.find(damage.first);
        // Makes sure the text to damage is really there. If the writer changed its spelling, this
        // stops the test with the text that was not found.
        ASSERT_NE(std::string::npos, at) << damage.first;
        bytes.replace(at, std::strlen(damage.first), damage.second);
        EXPECT_NE(int(SaveFileSet::kWhole), judged(bytes)) << damage.second;
    }
}

TEST_F(DabbetHunterGameTest, TheLoadedGameHasThePlayerInTheFirstCategory)
{
    // OnGameLoaded puts the player into the active inventory, so that inventory has to exist
    // first.
    m_Game->UseDefaultInventory();
    m_Game->OnGameLoaded();
    // A second load must not add the player again; the count of one item at the end depends on
    // this call.
    m_Game->OnGameLoaded();
    InventoryCategory* players = m_Game->GetActiveInventory()->GetCategory(0);
    ASSERT_NE(nullptr, players);
    EXPECT_NE(nullptr, players->FindItem(TypeName("Player1").id));
    std::vector<InventoryItem*> items;
    players->GetItems(&items);
    EXPECT_EQ(1u, items.size());
}

// -- Services -------------------------------------------------------------------------------

TEST_F(DabbetHunterGameTest, ObjectsAskTheGameForTheOpenKillTargetsOfTheCurrentMission)
{
    std::vector<TypeName> targets;
    // With no missions loaded the query leaves the list empty and does not fail.
    GetGameObjectServices()->CollectOpenKillTargets(&targets);
    EXPECT_TRUE(targets.empty());  // no missions, no current group

    const std::string mission =
        "<Achievement Name=\"Achievement\" Guid=\"1\" MissionName=\"Two\">"
        "<Condition Name=\"CharacterDeathCondition\" Guid=\"11\" CountStored=\"2\" Count=\"2\" CharacterName=\"DabbetOryx\"/>"
        "<Condition Name=\"CharacterDeathCondition\" Guid=\"12\" CountStored=\"1\" Count=\"1\" CharacterName=\"DabbetBuck\"/>"
        "</Achievement>";
    Write("Missions/Missions.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                                       GroupXml(10, "Theme 0", mission) + "</MissionManager></KestXMLDescriptiveNodeFile>");
    ASSERT_TRUE(Missions()->Load());
    // The targets come from the current group's active mission, so loading alone is not enough:
    // the group has to be made current.
    Missions()->SetCurrentGroup(Missions()->FindGroup("Theme 0"));
    Achievement* current = Missions()->GetCurrentGroup()->GetActiveAchievement(0);
    ASSERT_NE(nullptr, current);

    GetGameObjectServices()->CollectOpenKillTargets(&targets);
    // Two open conditions give two targets. DabbetOryx still needs two kills but is listed once,
    // so the list holds creatures and not kills.
    ASSERT_EQ(2u, targets.size());
    std::vector<std::string> names;
    for (const TypeName& name : targets)
        names.push_back(name.name.CStr());
    // Sorted because the test does not rely on the order in which the conditions are visited.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"DabbetBuck", "DabbetOryx"}), names);

    // The buck's condition goes from 1 to 0 and closes, while the oryx still has 2 to go, so the
    // mission stays open with one target left.
    for (CharacterDeathCondition* condition : current->GetChildrenOfType<CharacterDeathCondition>())
    {
        if (std::string(condition->GetCharacterName()) == "DabbetBuck")
            condition->Decrement();
    }
    // Emptied by hand, so the count below comes from the second call alone.
    targets.clear();
    GetGameObjectServices()->CollectOpenKillTargets(&targets);
    ASSERT_EQ(1u, targets.size());
    EXPECT_STREQ("DabbetOryx", targets[0].name.CStr());
}
